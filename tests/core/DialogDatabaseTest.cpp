/*
 * Writes small dialogue files to a temporary disc, loads them into a database and checks either
 * the entries found by tag or the exact error message. A file holds one "tag, text" record per
 * line, and the loader also handles comments, continued lines and nested includes. Each load
 * replaces what the database held, and a failed one leaves it empty. One test goes through the
 * script virtual machine instead, where an entry is passed to a native as a 32-bit address and
 * must belong to a loaded program.
 */
#include "core/DialogDatabase.h"

#include "core/Address32.h"
#include "core/Language.h"
#include "script/OstrelExport.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

class DialogDatabaseTest : public ::testing::Test {
 protected:
  // The language is a global that picks the folder to read from, so it is saved here and put back
  // in TearDown; otherwise the test that switches to French would affect later ones.
  void SetUp() override { m_eLanguage = currentLanguage; currentLanguage = eLanguageEnglish; }
  void TearDown() override { currentLanguage = m_eLanguage; }

  void write(const std::string& name, const std::string& text, const char* code = "en") {
    m_disc.write(std::string("world/") + code + "/" + name + ".txt", text);
  }
  // A missing entry gives a marker instead of "", so that it can be told from an entry whose text
  // is empty.
  std::string text(const char* tag) const {
    const CDialogDatabaseEntry* entry = m_database.find(tag);
    return entry ? std::string(entry->text) : std::string("<none>");
  }
  // Loads the database and expects it to fail with exactly this message, empty.
  void expectError(const char* name, const std::string& message) {
    FastString error;
    EXPECT_FALSE(m_database.load(name, error)) << message;
    EXPECT_EQ(message, std::string(error));
    // Many of the bad files begin with a valid record tagged "a". The count must still be 0,
    // because records read before the error are dropped as well.
    EXPECT_EQ(0, m_database.getCount());
    EXPECT_EQ(nullptr, m_database.find("a"));
  }

  CTempDisc m_disc;
  CDialogDatabase m_database;
  ELanguage m_eLanguage = eLanguageEnglish;
};

TEST_F(DialogDatabaseTest, RecordsAreFoundByTagWithoutCaseOrExtension) {
  write("lines",
        "\xEF\xBB\xBF"
        "greeting.wav, Hello there  \r\n"
        "\n"
        "   // a whole comment line\n"
        "  zebra ,  Last // not part of the text\n"
        "Alpha,Tab\\tand \\\"quote\\\" and 100%s %n\n"
        "empty,\n"
        "url,http://cut\n"
        "cr1, old line ends\rcr2, of one carriage return\r"
        "inc, text with #include \"nothing\"\n");
  // A text holding "#include" makes its line an include line.
  write("nothing", "inner, from the include\n");
  FastString error;
  // The extension of the requested name is dropped too: "lines.dlg" reads lines.txt.
  ASSERT_TRUE(m_database.load("lines.dlg", error)) << error;
  // The eight are greeting, zebra, alpha, empty, url, cr1, cr2 and inner. The byte order mark, the
  // blank line and the comment line add nothing, a lone carriage return ends a line, and the inc
  // line is replaced by the record of the file it includes.
  EXPECT_EQ(8, m_database.getCount());
  for (const char* tag : {"greeting", "GREETING", "Greeting"}) EXPECT_EQ("Hello there", text(tag)) << tag;
  // The extension is cut from the tag when the file is read, not from the name being looked up.
  EXPECT_EQ("<none>", text("greeting.wav"));
  // The tag, without its extension, names the entry's sound.
  HSound greeting;
  greeting.find("GREETING");
  EXPECT_NE(0u, greeting.getEventId());
  EXPECT_EQ(greeting.getEventId(), m_database.find("greeting")->sound.getEventId());
  EXPECT_FLOAT_EQ(0.0f, m_database.find("greeting")->getDuration());  // no length before it plays
  EXPECT_EQ("Last", text("zebra"));
  // Message texts are plain text, never formats.
  EXPECT_EQ("Tab\tand \"quote\" and 100%s %n", text("alpha"));
  EXPECT_EQ("", text("empty"));
  // A comment starts at the first pair of slashes, even within a web address, so the rest of the
  // text is lost.
  EXPECT_EQ("http:", text("url"));
  EXPECT_EQ("old line ends", text("cr1"));
  EXPECT_EQ("of one carriage return", text("cr2"));
  EXPECT_EQ("from the include", text("inner"));
  EXPECT_EQ("<none>", text("inc"));
  EXPECT_EQ("<none>", text(""));
  // "aaa" sorts before the first tag and "zz" after the last, so the search runs off each end of
  // the sorted entries.
  EXPECT_EQ("<none>", text("aaa"));
  EXPECT_EQ("<none>", text("zz"));
}

TEST_F(DialogDatabaseTest, EstimatedDurationCountsCharacters) {
  CDialogDatabaseEntry entry;
  // The estimate is one second plus 0.04 for each character: 1 for empty text and 1 + 50 * 0.04 =
  // 3 for fifty characters.
  EXPECT_FLOAT_EQ(1.0f, entry.estimateDurationBasedOnText());
  entry.text = std::string(50, 'x').c_str();
  EXPECT_FLOAT_EQ(3.0f, entry.estimateDurationBasedOnText());
}

// Calls a method's native with the entry's reference; the float result, or NAN when the
// native raised an error (its message then in message).
float callMethod(void (*proxy)(void*), uint32_t reference, std::string& message) {
  // The block holds the result in its first four bytes and the object reference in the next four.
  // The result starts as -1, so a native that returns without writing one shows up as a wrong
  // value.
  uint8_t block[8];
  float result = -1.0f;
  std::memcpy(block, &result, 4);
  std::memcpy(block + 4, &reference, 4);
  // The error code is a global that outlives a call, so it is cleared before the call and again
  // after an error; a stale code would make the next good call look failed.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  proxy(block);
  message = static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage);
  if (OstrelVirtualMachine::nativeFunctionExceptionCode != 0) {
    EXPECT_EQ(eProcessTickNativeError, OstrelVirtualMachine::nativeFunctionExceptionCode);
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    return __builtin_nanf("");
  }
  std::memcpy(&result, block, 4);
  return result;
}

TEST_F(DialogDatabaseTest, ScriptMethodsTakeOnlyEntriesOfLoadedPrograms) {
  OstrelVirtualMachine::init();
  // The exports looked up below are registered by this call, after the machine is initialised.
  CDialogDatabaseEntry::initClass();
  const OstrelExport* tag = OstrelVirtualMachine::findExport("string CDialogDatabaseEntry::tag");
  const OstrelExport* text = OstrelVirtualMachine::findExport("string CDialogDatabaseEntry::text");
  ASSERT_NE(nullptr, tag);
  ASSERT_NE(nullptr, text);
  // For a field, the export's value is its byte offset within the entry, so scripts read the
  // member directly at that place.
  EXPECT_EQ(static_cast<int>(offsetof(CDialogDatabaseEntry, tag)), tag->value);
  EXPECT_EQ(static_cast<int>(offsetof(CDialogDatabaseEntry, text)), text->value);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("sizeof(CDialogDatabaseEntry)"));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("float CDialogDatabaseEntry::getDuration{@CDialogDatabaseEntry}()"));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("float CDialogDatabaseEntry::estimateDurationBasedOnText{@CDialogDatabaseEntry}()"));

  write("level1", "hello, Hello there\n");
  FastString error;
  OstrelProgram* program = OstrelVirtualMachine::createProgram("level1", nullptr, error);
  ASSERT_NE(nullptr, program) << error;
  // The entry has to come from a program's own database. The same file loaded into m_database
  // would not do, since the natives accept only entries of loaded programs.
  ASSERT_TRUE(program->getDialogDatabase()->load("level1", error)) << error;
  uint32_t hello = pointerToAddress32(program->getDialogDatabase()->find("hello"));
  std::string message;
  // "Hello there" has 11 characters, so the estimate is 1 + 11 * 0.04 = 1.44.
  EXPECT_FLOAT_EQ(1.44f, callMethod(CDialogDatabaseEntry_estimateDurationBasedOnText_proxy, hello, message));
  EXPECT_FLOAT_EQ(0.0f, callMethod(CDialogDatabaseEntry_getDuration_proxy, hello, message));

  EXPECT_TRUE(std::isnan(callMethod(CDialogDatabaseEntry_getDuration_proxy, 0, message)));
  EXPECT_EQ("CDialogDatabaseEntry::getDuration - called on NULL object", message);
  EXPECT_TRUE(std::isnan(callMethod(CDialogDatabaseEntry_estimateDurationBasedOnText_proxy, 0, message)));
  EXPECT_EQ("CDialogDatabaseEntry::estimateDurationBasedOnText - called on NULL object", message);
  // A reference to anything but a loaded entry is refused, never read.
  static CDialogDatabaseEntry s_loose;
  // Three kinds of wrong reference: a real entry that no program owns, an address four bytes into
  // a loaded entry, and a number that came from no object. The second shows that lying within the
  // entries is not enough; the address must be the start of one.
  for (uint32_t wild : {pointerToAddress32(&s_loose), hello + 4, 0x10000u}) {
    EXPECT_TRUE(std::isnan(callMethod(CDialogDatabaseEntry_getDuration_proxy, wild, message)));
    EXPECT_EQ("CDialogDatabaseEntry::getDuration - called on an object that is not a dialogue entry", message);
  }
  OstrelVirtualMachine::kill();
}

TEST_F(DialogDatabaseTest, TheEnglishFileStandsInForAMissingLanguage) {
  write("menu", "title, Title\n");
  write("menu", "title, Titre\n", "fr");
  write("only", "word, English word\n");
  currentLanguage = eLanguageFrench;
  FastString error;
  // Both languages have this file and the French one wins; the English one is read only where the
  // French is missing, as with "only" below.
  ASSERT_TRUE(m_database.load("menu", error));
  EXPECT_EQ("Titre", text("title"));
  ASSERT_TRUE(m_database.load("only", error));
  EXPECT_EQ("English word", text("word"));
  // Neither file: an empty database, and no error.
  write("full", "a, b\n");
  // A file with a record is loaded first, so that the zero count afterwards proves the absent file
  // emptied the database.
  ASSERT_TRUE(m_database.load("full", error));
  ASSERT_TRUE(m_database.load("absent", error));
  EXPECT_EQ(0, m_database.getCount());
  ASSERT_TRUE(m_database.load(nullptr, error));
  EXPECT_EQ(nullptr, m_database.find("a"));
}

TEST_F(DialogDatabaseTest, ContinuationJoinsLinesAndEvenBackslashesDoNot) {
  // An odd number of backslashes at the end of a line continues it, and an even number does not.
  // The blanks that start the next line are dropped, while those before the backslash stay, which
  // gives "Hello world and". In "three", the first two of the three backslashes are an escaped one
  // that stays in the text and the last joins the lines.
  write("joined",
        "one, Hello \\\n"
        "   world \\\n"
        "and // kept: a continuation line keeps its comment\n"
        "two, ends in one backslash\\\\\n"
        "three, odd\\\\\\\n"
        "  next\n"
        "four, a\\\n"
        "b\n");
  FastString error;
  ASSERT_TRUE(m_database.load("joined", error)) << error;
  EXPECT_EQ(4, m_database.getCount());
  EXPECT_EQ("Hello world and // kept: a continuation line keeps its comment", text("one"));
  EXPECT_EQ("ends in one backslash\\", text("two"));
  EXPECT_EQ("odd\\next", text("three"));
  EXPECT_EQ("ab", text("four"));
}

TEST_F(DialogDatabaseTest, MalformedFilesFailWithTheirMessage) {
  struct SCase {
    const char* text;
    const char* message;
  } cases[] = {
      {"a, b\nno comma here\n", "Error parsing dialog database bad record 1 on line 2"},
      {"a, b\n\n, no tag\n", "Error parsing dialog database bad record 1 on line 3"},
      {"#include nothing\n", "Error parsing dialog database bad record 0 on line 1"},
      {"a, b\n#include \"unclosed\n", "Error parsing dialog database bad record 1 on line 2"},
      {"a, b\\\n", "Error parsing dialog database bad. Line 1 ends in line-continuation escape character, but "
                   "nothing follows"},
      {"a, b\\\n  \nc, d\n", "Error parsing dialog database bad. Line 1 ends in line-continuation escape "
                             "character, but nothing follows"},
      {"x, y\na, b\\\n// comment\n", "Error parsing dialog database bad. Illegal comment on line 3, previous line "
                                     "uses line-continuation escape character"},
  };
  for (const SCase& c : cases) {
    write("bad", c.text);
    expectError("bad", c.message);
  }
  std::string longTag(256, 't');
  write("bad", longTag + ", text\n");
  expectError("bad", "Error parsing dialog database bad record 0 on line 1");
  // Without its first character the tag has 255, the longest allowed.
  write("bad", longTag.substr(1) + ", text\n");
  FastString error;
  EXPECT_TRUE(m_database.load("bad", error));
  // A line that would be cut is refused, not shortened into another text.
  write("bad", "a, " + std::string(2044, 'x') + "\nb, " + std::string(2045, 'x') + "\n");
  expectError("bad", "Error parsing dialog database bad. Line 2 is longer than 2047 characters");
}

TEST_F(DialogDatabaseTest, IncludesJoinInPlaceAtAnyDepth) {
  // An include name may use a backslash as separator and carry an extension, and whatever follows
  // the closing quote is ignored.
  write("main", "m1, main\n#include \"sub\\first.txt\"   // comment\nm2, after\n");
  // The name "second" is looked up from the language folder, not from the folder of the including
  // file, so it finds second.txt and not sub/second.txt.
  write("sub/first", "f1, first\n  #include   \"second\" trailing\n");
  write("second", "s1, second\\\n continued\n");
  FastString error;
  ASSERT_TRUE(m_database.load("main", error)) << error;
  EXPECT_EQ(4, m_database.getCount());
  EXPECT_EQ("main", text("m1"));
  EXPECT_EQ("first", text("f1"));
  EXPECT_EQ("secondcontinued", text("s1"));
  EXPECT_EQ("after", text("m2"));
  // The same file twice side by side is no loop.
  write("twice", "#include \"second\"\n#include \"second\"\n");
  ASSERT_TRUE(m_database.load("twice", error)) << error;
  // Both readings add their record, so the count is 2 although the tags are equal.
  EXPECT_EQ(2, m_database.getCount());

  // Errors inside an include name the included file and its own line.
  write("second", "s1, ok\nbroken\n");
  expectError("main", "Error parsing dialog database second record 3 on line 2");
}

TEST_F(DialogDatabaseTest, HostileIncludesEndWithAnError) {
  // The loop has to be recognised although the name differs in case and has an extension; the
  // message repeats it as written.
  write("self", "a, b\n#include \"SELF.txt\"\n");
  expectError("self", "Error parsing dialog database self. Line 2 includes SELF.txt, which is already being read");

  write("ping", "#include \"pong\"\n");
  write("pong", "x, y\n#include \"ping\"\n");
  // The file named is the one holding the include that closes the loop, not the one the load began
  // with.
  expectError("ping", "Error parsing dialog database pong. Line 2 includes ping, which is already being read");

  write("outer", "a, b\n#include \"missing\"\n");
  expectError("outer", "Error parsing dialog database outer. Line 2 includes missing, which is missing");

  // A chain of distinct files deeper than the limit.
  for (int i = 0; i <= CDialogDatabase::kMaxIncludeDepth; ++i)
    write("deep" + std::to_string(i), "#include \"deep" + std::to_string(i + 1) + "\"\n");
  write("deep" + std::to_string(CDialogDatabase::kMaxIncludeDepth + 1), "a, b\n");
  expectError("deep0", "Error parsing dialog database deep16. Include of deep17 on line 1 nests deeper than 16 files");
  FastString error;
  // Starting one file later, deep17 is only 16 levels down and loads, so the limit itself is
  // allowed.
  ASSERT_TRUE(m_database.load("deep1", error)) << error;
  EXPECT_EQ("b", text("a"));

  // Fan-out without a loop: every level includes the next one four times, 4^5 files.
  for (int i = 0; i < 5; ++i) {
    std::string line = "#include \"fan" + std::to_string(i + 1) + "\"\n";
    write("fan" + std::to_string(i), line + line + line + line);
  }
  write("fan5", "a, b\n");
  // The starting file counts as well. Each fan2 brings in 85 files counting itself, so after fan0
  // and fan1 the third one ends at file 2 + 3 * 85 = 257. That is a fan5 included from the fourth
  // line of a fan4, the first file past the limit.
  expectError("fan0", "Error parsing dialog database fan4. Include of fan5 on line 4 takes the load past 256 files");

  // The include name has a length limit, like the tag.
  write("long", "#include \"" + std::string(128, 'n') + "\"\n");
  expectError("long", "Error parsing dialog database long record 0 on line 1");
}

TEST_F(DialogDatabaseTest, ReloadingReplacesTheEntries) {
  write("one", "a, first\nb, second\n");
  write("two", "c, third\n");
  FastString error;
  ASSERT_TRUE(m_database.load("one", error));
  EXPECT_EQ(2, m_database.getCount());
  ASSERT_TRUE(m_database.load("two", error));
  EXPECT_EQ(1, m_database.getCount());
  // Tags of the earlier file must be gone, since a load does not merge.
  EXPECT_EQ(nullptr, m_database.find("a"));
  EXPECT_EQ("third", text("c"));
  // Searching stays allowed after the memory is freed, and finds nothing.
  m_database.freeMemory();
  EXPECT_EQ(nullptr, m_database.find("c"));
}

TEST_F(DialogDatabaseTest, ManyRecordsSortAndBisect) {
  std::string content;
  // The records are written from 499 down to 0, so the file is not in tag order and the search
  // works only if loading sorts them.
  for (int i = 499; i >= 0; --i) content += "Tag" + std::to_string(i) + ", text " + std::to_string(i) + "\n";
  // This tag differs from "Tag7" only in case. Both records are kept, hence 501, but which of them
  // a search meets is not fixed; the loop skips 7 and the last check accepts either text.
  content += "tag7, duplicate\n";
  write("many", content);
  FastString error;
  ASSERT_TRUE(m_database.load("many", error));
  EXPECT_EQ(501, m_database.getCount());
  for (int i = 0; i < 500; ++i) {
    if (i == 7) continue;
    EXPECT_EQ("text " + std::to_string(i), text(("TAG" + std::to_string(i)).c_str()));
  }
  std::string seven = text("tag7");
  EXPECT_TRUE(seven == "text 7" || seven == "duplicate") << seven;
}

}  // namespace

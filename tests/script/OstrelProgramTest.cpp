/*
 * Loads small program texts into the Ostrel virtual machine and checks the outcome: the exact
 * message and a clean machine for a bad text, relocated exports, code and data for a good one.
 * Some texts are spelled out line by line where the line number in the message matters, others are
 * built by COstrelWriter, and the last tests read files from the source tree or a temporary disc.
 * The tests work on the machine's static state (program list, export table, code and data heaps),
 * so a program must be unloaded before its name or symbols can be used again. Program 0 is the
 * native one, which is why an empty machine counts one program and the first loaded program sits
 * at position 1.
 */
#include "OstrelTestMachine.h"

#include "core/Address32.h"
#include "tests/TestPaths.h"

namespace {

// Header lines and an init function at code address 0 (RET), before the section under test.
std::string program(int dataSize, int codeSize, const std::string& sections) {
  return "1\n" + std::to_string(dataSize) + "\n" + std::to_string(codeSize) + "\n" + sections + "END PROGRAM\n";
}
const std::string kInit = "BEGIN EXPORTS\nC 0 \"void __t_init()\"\nEND EXPORTS\n";
// One instruction word at address 0. A program using it as it stands must declare a code size of
// 1, or the loader complains about a premature or a missing END CODE.
const std::string kRetCode = "BEGIN CODE\n0 : 0\nEND CODE\n";

// Adds nothing to the base fixture; the separate type gives these tests their own suite name.
class OstrelProgramTest : public OstrelTestMachine {};

// Each case breaks one rule of the text format. Because messages are compared whole, the reported
// line, the spelling of the symbol and the closing newlines are all part of what is pinned.
TEST_F(OstrelProgramTest, CorruptFilesFailWithTheirMessage) {
  struct SCase {
    const char* name;
    std::string text;
    // The loader's own text, without the "Can't load" prefix and the last newline, which the
    // comparison below adds.
    std::string message;
  };
  const std::string init = kInit + kRetCode;
  const SCase cases[] = {
      {"version", "2\n0\n0\nEND PROGRAM\n", "Incorrect version 2, current version is 1\n"},
      {"header number", "1\nx\n0\n", "Corrupt near line 2\n"},
      {"negative size", "1\n0\n-1\nEND PROGRAM\n", "Corrupt near line 3\n"},
      {"stray line", program(0, 1, init + "HELLO\n"), "Corrupt near line 10\n"},
      {"no end", "1\n0\n1\n" + init, "Corrupt near line 10\n"},
      {"blank line", "1\n0\n1\n\n" + init + "END PROGRAM\n", "Corrupt near line 4\n"},
      {"string address", program(8, 1, "BEGIN STRINGS\n4 \"a\\\"b\"\nEND STRINGS\n" + init),
       "Corrupt reading STRING near line 5.  Address was 4, expected 0\n"},
      {"string escape", program(8, 1, "BEGIN STRINGS\n0 \"a\\qb\"\nEND STRINGS\n" + init),
       "Corrupt reading STRING near line 5.  Invalid escape sequence \\q\n"},
      {"string unterminated", program(8, 1, "BEGIN STRINGS\n0 \"ab\nEND STRINGS\n" + init),
       "Corrupt reading STRING near line 5\n"},
      {"string unreadable", program(8, 1, "BEGIN STRINGS\n0\"ab\"\nEND STRINGS\n" + init),
       "Corrupt reading STRING near line 5\n"},
      {"string outside data", program(4, 1, "BEGIN STRINGS\n0 \"a\"\n4 \"b\"\nEND STRINGS\n" + init),
       "Corrupt reading STRING near line 6\n"},
      {"strings at end", "1\n8\n1\nBEGIN STRINGS\n0 \"a\"\n", "Corrupt reading STRING near line 6\n"},
      {"assumption unreadable", program(0, 1, "BEGIN ASSUMPTIONS\nS sizeof(Vector) 12\nEND ASSUMPTIONS\n" + init),
       "Corrupt reading ASSUMPTION near line 5\n"},
      {"assumption missing", program(0, 1, "BEGIN ASSUMPTIONS\nS \"sizeof(Nothing)\" 12\nEND ASSUMPTIONS\n" + init),
       "Assumption sizeof(Nothing)=12 at line 5 cannot be verified, symbol 'sizeof(Nothing)' not found\n"},
      {"assumption value", program(0, 1, "BEGIN ASSUMPTIONS\nS \"sizeof(Vector)\" 16\nEND ASSUMPTIONS\n" + init),
       "Script is out of date and must be recompiled.  Assumption sizeof(Vector)=16 at line 5 failed\n"},
      {"assumption kind", program(0, 1, "BEGIN ASSUMPTIONS\nI \"sizeof(Vector)\" 12\nEND ASSUMPTIONS\n" + init),
       "Script is out of date and must be recompiled.  Assumption sizeof(Vector)=12 at line 5 failed\n"},
      {"assumptions at end", "1\n0\n1\nBEGIN ASSUMPTIONS\n", "Corrupt reading ASSUMPTION near line 5\n"},
      {"export kind", program(0, 1, "BEGIN EXPORTS\nx 0 \"v\"\nEND EXPORTS\n"), "Invalid EXPORT code 'x' near line 5\n"},
      {"export unreadable", program(0, 1, "BEGIN EXPORTS\nC zz \"v\"\nEND EXPORTS\n"), "Corrupt reading EXPORT near line 5\n"},
      {"export twice", program(0, 1, "BEGIN EXPORTS\nI 1 \"v\"\nI 2 \"V\"\nEND EXPORTS\n"),
       "EXPORT 'V' on line 6 was multiply defined\n"},
      {"export of the native program", program(0, 1, "BEGIN EXPORTS\nS 4 \"SIZEOF(vector)\"\nEND EXPORTS\n"),
       "EXPORT 'SIZEOF(vector)' on line 5 was multiply defined\n"},
      {"export past the code", program(0, 1, "BEGIN EXPORTS\nC 1 \"void f()\"\nEND EXPORTS\n"),
       "Corrupt reading EXPORT near line 5\n"},
      {"exports at end", "1\n0\n1\nBEGIN EXPORTS\n", "Corrupt reading EXPORT near line 5\n"},
      {"code address", program(0, 2, kInit + "BEGIN CODE\n0 : 0\n2 : 0\nEND CODE\n"),
       "Expected CODE address 00000001 but read 00000002 near line 9\n"},
      {"code premature end", program(0, 2, kInit + kRetCode), "Premature END CODE near line 9\n"},
      {"code past size", program(0, 1, kInit + "BEGIN CODE\n0 : 0\n1 : 0\nEND CODE\n"),
       "Expected END CODE near line 9\n"},
      {"code missing operand", program(0, 3, kInit + "BEGIN CODE\n0 : 906 5\nEND CODE\n"),
       "Corrupt reading CODE address 00000000 near line 8\n"},
      {"code extra word", program(0, 4, kInit + "BEGIN CODE\n0 : 906 5 6 7\nEND CODE\n"),
       "Corrupt reading CODE address 00000000 near line 8\n"},
      {"code operands past size", program(0, 2, kInit + "BEGIN CODE\n0 : 906 5 6\nEND CODE\n"),
       "Corrupt reading CODE address 00000000 near line 8\n"},
      {"code word too wide", program(0, 1, kInit + "BEGIN CODE\n0 : 10000\nEND CODE\n"),
       "Corrupt reading CODE address 00000000 near line 8\n"},
      {"code unreadable", program(0, 1, kInit + "BEGIN CODE\n0 - 0\nEND CODE\n"),
       "Corrupt reading CODE address 00000000 near line 8\n"},
      {"code at end", "1\n0\n1\n" + kInit + "BEGIN CODE\n0 : 0\n", "Corrupt reading CODE address 00000001 near line 9\n"},
      {"fixup before symbol", program(0, 1, init + "BEGIN FIXUPS\n@0.16\nEND FIXUPS\n"), "Corrupt reading FIXUP near line 11\n"},
      {"fixup width", program(0, 1, init + "BEGIN FIXUPS\nI \"void __t_init()\"\n@0.8\nEND FIXUPS\n"),
       "'void __t_init()' referenced as type 'I', but not exported as 'C' line 11\n"},
      {"fixup bad width", program(0, 1, init + "BEGIN FIXUPS\nC \"void __t_init()\"\n@0.8\nEND FIXUPS\n"),
       "Corrupt reading FIXUP near line 12\n"},
      {"fixup undefined", program(0, 1, init + "BEGIN FIXUPS\nc \"nothing\"\n@0\nEND FIXUPS\n"),
       "'nothing' referenced but not defined at line 11\n"},
      {"fixup unreadable", program(0, 1, init + "BEGIN FIXUPS\nC nothing\nEND FIXUPS\n"), "Corrupt reading FIXUP near line 11\n"},
      {"fixups at end", "1\n0\n1\n" + init + "BEGIN FIXUPS\n", "Corrupt reading FIXUP near line 11\n"},
      {"fixup 16 past code", program(0, 1, init + "BEGIN FIXUPS\nC \"void __t_init()\"\n@1.16\nEND FIXUPS\n"),
       "Code address 00000001 is out of range.  The program's code size is 00000001  (FIXUP error near line 12.)"},
      {"fixup 32 past code", program(0, 1, init + "BEGIN FIXUPS\nC \"void __t_init()\"\n@0\nEND FIXUPS\n"),
       "Code address 00000000 is out of range.  The program's code size is 00000001  (FIXUP error near line 12.)"},
      {"fixup negative", program(0, 1, init + "BEGIN FIXUPS\nC \"void __t_init()\"\n@ffffffff.16\nEND FIXUPS\n"),
       "Code address FFFFFFFF is out of range.  The program's code size is 00000001  (FIXUP error near line 12.)"},
  };
  for (const SCase& c : cases) {
    // Messages that end in their own newline therefore finish with two, the out of range ones with
    // a single one.
    EXPECT_EQ("Can't load t.ostrel.  " + c.message + "\n", loadError(c.text)) << c.name;
    // A refused program must also be off the list, otherwise the next case would find the name "t"
    // taken.
    EXPECT_EQ(-1, OstrelVirtualMachine::findProgramByName("t")) << c.name;
  }
}

// Follows one program with every kind of section content into memory: string words, relocated and
// plain exports, and the encoded code words.
TEST_F(OstrelProgramTest, SectionsLoadIntoTheProgram) {
  COstrelWriter writer;
  // Each string takes one 4-byte word, at 0, 4 and 8, which leaves the word at 12 for "int
  // counter".
  writer.setDataSize(16);
  writer.addString("first");
  writer.addString("a\"b");
  writer.addString("tab\there\\");
  // Both assumptions must agree in kind and value with symbols the machine already exports, or the
  // load would stop here.
  writer.addAssumption('S', "sizeof(Vector)", 12);
  writer.addAssumption('m', "float Vector::y", 4);
  // Takes four words: the instruction, one for the frame offset and two for the 32-bit immediate.
  // The next instruction therefore starts at word 4.
  writer.emit(eOpMOV, ostrelFrame16(0), ostrelImm32(0x12345678));
  writer.emit(eOpADDI, ostrelImm32(0x10002), ostrelImm32(0x30004), ostrelImm32(0x50006));  // the longest form
  writer.addExport('C', 0, "void f()");
  writer.addExport('D', 12, "int counter");
  // Written as unsigned, but must come back as the signed value -1.
  writer.addExport('I', 0xFFFFFFFF, "EColour eRed");
  writer.addExport('M', 8, "int Thing::count");
  writer.addExport('S', 16, "sizeof(Thing)");
  FastString error;
  OstrelProgram* program = loadRunnable(writer, error);
  ASSERT_NE(nullptr, program) << static_cast<const char*>(error);

  EXPECT_EQ(3, program->getStringCount());
  const uint8_t* data = OstrelVirtualMachine::data + program->getDataStart();
  // The data word holds the script address of the text, not the text itself. The bytes are copied
  // into a vector because getSlot reads from one.
  EXPECT_EQ("first", scriptString(getSlot<uint32_t>(std::vector<uint8_t>(data, data + 16), 0)));
  EXPECT_EQ("a\"b", scriptString(getSlot<uint32_t>(std::vector<uint8_t>(data, data + 16), 4)));
  EXPECT_EQ("tab\there\\", scriptString(getSlot<uint32_t>(std::vector<uint8_t>(data, data + 16), 8)));

  // Found in capitals although exported in lower case: symbol lookup ignores case. The value 0
  // from the file has become a position in the whole code memory.
  EXPECT_EQ(program->getCodeStart(), OstrelVirtualMachine::findExport("VOID F()")->value);
  // A 'D' value is an offset into the program's data in the file and a full 32-bit address once
  // loaded.
  EXPECT_EQ(static_cast<int>(pointerToAddress32(data + 12)), OstrelVirtualMachine::findExport("int counter")->value);
  // The test adds no such export itself; it stands for the start of the program's data.
  EXPECT_EQ(static_cast<int>(pointerToAddress32(data)), OstrelVirtualMachine::findExport("__t_data")->value);
  EXPECT_EQ(-1, OstrelVirtualMachine::findExport("EColour eRed")->value);
  // Member offsets, like constants and sizes, are not relocated and keep the value in the file.
  EXPECT_EQ(8, OstrelVirtualMachine::findExport("int Thing::count")->value);
  EXPECT_EQ(program->getIndex(), OstrelVirtualMachine::findExport("sizeof(Thing)")->programIndex);
  const uint16_t* code = OstrelVirtualMachine::code + program->getCodeStart();
  EXPECT_EQ(makeOstrelInstruction(eOpMOV, eModeFrame16, eModeImm32, eModeZero), code[0]);
  // A 32-bit operand is stored with its high word first.
  EXPECT_EQ(0x1234, code[2]);
  EXPECT_EQ(0x5678, code[3]);
  // One instruction word and three operands of two words each. 0x10002 splits into 1 and 2,
  // 0x30004 into 3 and 4, 0x50006 into 5 and 6, so a swapped half or operand shows up.
  const uint16_t longest[7] = {makeOstrelInstruction(eOpADDI, eModeImm32, eModeImm32, eModeImm32), 1, 2, 3, 4, 5, 6};
  for (int word = 0; word < 7; ++word) EXPECT_EQ(longest[word], code[4 + word]) << word;
}

TEST_F(OstrelProgramTest, NoDataMeansNoDataExportAndNoCodeMeansEmptySection) {
  FastString error;
  COstrelWriter writer;
  writer.addInitFunction("t");
  ASSERT_NE(nullptr, load("t", writer.text(), error)) << static_cast<const char*>(error);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("__t_data"));
  EXPECT_EQ("Can't load u.ostrel.  Corrupt reading EXPORT near line 5\n\n",
            std::string(load("u", program(0, 0, "BEGIN EXPORTS\nC 0 \"void __u_init()\"\nEND EXPORTS\nBEGIN CODE\nEND CODE\n"),
                             error) ? "" : static_cast<const char*>(error)));
}

// The symbol's value is added to what the operand already holds. A 16-bit operand has a limit, a
// 32-bit one takes the full sum.
TEST_F(OstrelProgramTest, FixupsAddTheSymbolAtTheirWidthAndLimit) {
  struct SCase {
    int word;    // the 16-bit operand before the fixup
    int value;   // the symbol's value
    bool bFits;  // sum and value both within 32,766
  };
  // The pairs sit on both sides of the limit: 5 + 32761 = 32766 fits, 5 + 32762 = 32767 does not,
  // and -5 - 32762 = -32767 fails the same way below zero. The word counts as signed: 40000 is
  // stored as -25536, and -25537 fits, whereas 39999 would not.
  const SCase cases[] = {{0, 32766, true},  {0, 32767, false},  {5, 32761, true},    {5, 32762, false},
                         {0, -32766, true}, {-5, -32762, false}, {40000, -1, true},  {-1, 0, true}};
  for (const SCase& c : cases) {
    FastString error;
    COstrelWriter writer;
    writer.emit(eOpMOV, ostrelFrame16(0), ostrelImm16(c.word));
    // The low half is all ones so that a positive value carries into the high word: 0x1FFFF +
    // 32766 = 0x27FFD turns the high word from 1 into 2. Adding to the halves separately would
    // lose that carry.
    writer.emit(eOpMOV, ostrelFrame16(0), ostrelImm32(0x0001FFFF));
    writer.addExport('I', static_cast<uint32_t>(c.value), "int k");
    // The first MOV fills words 0 to 2 with its immediate in word 2; the second starts at word 3
    // and keeps its immediate in words 5 and 6.
    writer.addFixup('I', "int k", {{2, 16}, {5, 32}});
    writer.addInitFunction("t");
    OstrelProgram* loaded = load("t", writer.text(), error);
    ASSERT_EQ(c.bFits, loaded != nullptr) << c.word << " + " << c.value;
    if (!c.bFits) {
      // The message gives the symbol's value, not the sum: for 5 + 32762 it says 32762, although
      // that value alone would fit.
      EXPECT_EQ("Can't load t.ostrel.  16-bit fixup overflow involving symbol 'int k' (address or offset is " +
                    std::to_string(c.value) + ")  (FIXUP error near line 15.)\n",
                std::string(error));
      // The failed load left no program behind, so there is nothing to unload.
      continue;
    }
    const uint16_t* code = OstrelVirtualMachine::code + loaded->getCodeStart();
    // Both sides are cut to 16 bits, since 40000 - 1 does not fit a signed word as it stands.
    EXPECT_EQ(static_cast<int16_t>(c.word + c.value), static_cast<int16_t>(code[2]));
    EXPECT_EQ(0x0001FFFFu + static_cast<uint32_t>(c.value), static_cast<uint32_t>(code[5]) << 16 | code[6]);
    // Releases the name "t" and the symbol "int k", which the next case defines again.
    OstrelVirtualMachine::unloadProgramByName("t");
  }
}

// The file itself is read without error in these cases, so the messages lack the "Can't load"
// prefix. They cover an init function that is missing, one exported as something other than code,
// and one that fails while running.
TEST_F(OstrelProgramTest, InitialisationFailuresAreReported) {
  EXPECT_EQ("Error calling initialization function.  'void __t_init()' not found",
            loadError(program(0, 1, kRetCode)));
  EXPECT_EQ("Error calling initialization function.  'void __t_init()' is not a VM function",
            loadError(program(0, 1, "BEGIN EXPORTS\nI 0 \"void __t_init()\"\nEND EXPORTS\n" + kRetCode)));
  COstrelWriter writer;
  // Divides one by zero, so the init thread stops with an error before it reaches RET.
  writer.emit(eOpDIVI, ostrelFrame16(8), ostrelOne(), ostrelZero());
  writer.emit(eOpRET);
  writer.addExport('C', 0, "void __t_init()");
  EXPECT_EQ("Error calling initialization function.  Thread didn't complete successfully.  Divide by zero",
            loadError(writer.text()));
  // A program that fails this late already owns code and has had a thread; neither may be left
  // over.
  EXPECT_EQ(0, OstrelVirtualMachine::vmCodeHeap.getUsedBytes());
  EXPECT_EQ(-1, OstrelVirtualMachine::findThreadByHandle(1));
}

TEST_F(OstrelProgramTest, AFailedLoadLeavesNothingAndLoadsAfreshTheSecondTime) {
  COstrelWriter writer;
  writer.setDataSize(8);
  writer.addString("kept?");
  writer.addExport('I', 7, "int seven");
  writer.addInitFunction("t");
  std::string good = writer.text();
  std::string bad = good;
  // A fixup with no symbol before it, placed right before the end, fails after the other sections
  // have been read. By then strings, exports, code and data all exist and have to be undone.
  bad.replace(bad.find("END PROGRAM"), 11, "BEGIN FIXUPS\n@0\nEND FIXUPS\nEND PROGRAM");
  // Taken before error is declared, so that the count holds no block of the message.
  int poolBlocks = String::getFastHeap().getUsedBlocks();
  FastString error;
  EXPECT_EQ(nullptr, load("t", bad, error));
  // The text of the message may itself occupy the string pool, which would upset the block count
  // below.
  error.empty();
  // The native program is the one that remains.
  EXPECT_EQ(1, OstrelVirtualMachine::programCount);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("int seven"));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("__t_data"));
  EXPECT_EQ(0, OstrelVirtualMachine::vmCodeHeap.getUsedBytes());
  EXPECT_EQ(0, OstrelVirtualMachine::vmDataHeap.getUsedBytes());
  EXPECT_EQ(poolBlocks, String::getFastHeap().getUsedBlocks());
  // The same name and symbols must be accepted again, which a forgotten export or list entry would
  // prevent.
  OstrelProgram* program = load("t", good, error);
  ASSERT_NE(nullptr, program) << static_cast<const char*>(error);
  EXPECT_EQ(7, OstrelVirtualMachine::findExport("int seven")->value);
}

TEST_F(OstrelProgramTest, ProgramListRefusals) {
  FastString error;
  EXPECT_EQ(nullptr, OstrelVirtualMachine::createProgram("", nullptr, error));
  EXPECT_STREQ("Program must have a name", error);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::createProgram("a", "missing", error));
  EXPECT_STREQ("Parent program 'missing' not loaded", error);
  // Folder and extension are dropped from the name and case is ignored, so this program is found
  // as "A" and later blocks a second "a".
  ASSERT_NE(nullptr, OstrelVirtualMachine::createProgram("world\\a.ostrel", nullptr, error));
  EXPECT_EQ(1, OstrelVirtualMachine::findProgramByName("A"));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::createProgram("a", nullptr, error));
  EXPECT_STREQ("Program already loaded", error);
  // Together with the native program and "a" these fill the five places, so "e" is one too many.
  for (const char* name : {"b", "c", "d"}) ASSERT_NE(nullptr, OstrelVirtualMachine::createProgram(name, "a", error));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::createProgram("e", nullptr, error));
  EXPECT_STREQ("Max number of programs (5) reached", error);
}

TEST_F(OstrelProgramTest, UnloadingCascadesToDependentsOnly) {
  FastString error;
  // Each name with its parent: c depends on b and b on a, while d stands alone. Removing a must
  // therefore reach c through b.
  const char* names[][2] = {{"a", nullptr}, {"b", "a"}, {"c", "b"}, {"d", nullptr}};
  for (const auto& entry : names) {
    COstrelWriter writer;
    writer.addExport('I', 1, std::string("int ") + entry[0]);
    writer.addInitFunction(entry[0]);
    ASSERT_NE(nullptr, load(entry[0], writer.text(), error, entry[1])) << static_cast<const char*>(error);
  }
  EXPECT_TRUE(OstrelVirtualMachine::unloadProgramByName("a"));
  EXPECT_FALSE(OstrelVirtualMachine::unloadProgramByName("a"));
  // The native program and d remain, with d moved up to position 1.
  ASSERT_EQ(2, OstrelVirtualMachine::programCount);
  EXPECT_STREQ("d", OstrelVirtualMachine::programList[1]->getName());
  for (const char* gone : {"int a", "int b", "int c"}) EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport(gone));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("int d"));
  OstrelVirtualMachine::unloadAllUserPrograms();
  EXPECT_EQ(1, OstrelVirtualMachine::programCount);
  EXPECT_EQ(0, OstrelVirtualMachine::vmCodeHeap.getUsedBytes());
}

// A program's index is not its place in the list: it has to stay the same when the list closes up,
// because exports refer to their program by it.
TEST_F(OstrelProgramTest, ProgramIndicesStayUniqueAfterARemovalFromTheMiddle) {
  FastString error;
  for (const char* name : {"a", "b", "c"}) ASSERT_NE(nullptr, OstrelVirtualMachine::createProgram(name, nullptr, error));
  // Position 3, as the native program holds 0 and a and b come next.
  int indexOfC = OstrelVirtualMachine::programList[3]->getIndex();
  OstrelVirtualMachine::unloadProgramByName("b");
  OstrelProgram* d = OstrelVirtualMachine::createProgram("d", nullptr, error);
  ASSERT_NE(nullptr, d);
  // An index taken from the program count would clash here: c was created when there were three
  // programs, and after b is gone there are three again.
  EXPECT_NE(indexOfC, d->getIndex());
  EXPECT_NE(0, d->getIndex());
  EXPECT_NE(OstrelVirtualMachine::programList[1]->getIndex(), d->getIndex());
}

}  // namespace

namespace {

TEST_F(OstrelProgramTest, TheFuzzSeedsLoad) {
  // The fuzz target's one native.
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void idle()", [](void* block) {});
  // Each seed has to be a program the loader accepts in full, including the run of its init
  // function.
  for (const char* seed : {"least", "full", "failing_main"}) {
    std::string path = std::string(GAME_SOURCE_DIR) + "/fuzz/corpus/ostrel_program/" + seed;
    // Binary mode hands the loader the bytes as they are in the file, with no line ending
    // conversion.
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file) << path;
    std::string text;
    char buffer[1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    std::fclose(file);
    FastString error;
    EXPECT_NE(nullptr, load("fuzz", text, error)) << seed << ": " << static_cast<const char*>(error);
    // All seeds load under the one name, so each has to go before the next.
    OstrelVirtualMachine::unloadProgramByName("fuzz");
  }
}

}  // namespace

#include "core/DialogDatabaseEntry.h"
#include "core/Language.h"
#include "tests/sdk/dvd/TempDisc.h"

namespace {

// Gives the tests a temporary disc to load from and pins the language, because the dialogue file
// is looked up in a folder of that language.
class OstrelProgramDiscTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    // The language is a global shared with other tests, so it is saved here and put back in
    // TearDown.
    m_eLanguage = currentLanguage;
    currentLanguage = eLanguageEnglish;
  }
  void TearDown() override {
    currentLanguage = m_eLanguage;
    OstrelTestMachine::TearDown();
  }
  CTempDisc m_disc;
  ELanguage m_eLanguage = eLanguageEnglish;
};

TEST_F(OstrelProgramDiscTest, ProgramsLoadFromTheWorldFolderWithTheirDialogue) {
  COstrelWriter writer;
  writer.addInitFunction("level1");
  m_disc.write("world/level1.ostrel", writer.text());
  // One entry per line, the tag before the comma and the text after it. The name matches the
  // program's, with the language folder in between.
  m_disc.write("world/en/level1.txt", "hello, Hello there\nbye, Goodbye\n");
  FastString error;
  // This only enters the program in the list; its name then leads to both files.
  OstrelProgram* program = OstrelVirtualMachine::createProgram("level1", nullptr, error);
  ASSERT_NE(nullptr, program);
  ASSERT_TRUE(program->loadDialogDatabase(error)) << static_cast<const char*>(error);
  const OstrelExport* hello = OstrelVirtualMachine::findExport("CDialogDatabaseEntry hello");
  ASSERT_NE(nullptr, hello);
  // The export and the tag lookup must lead to the same entry, and the tag is found whatever its
  // case.
  EXPECT_EQ(OstrelVirtualMachine::findDialogEntryByTag("HELLO"), address32ToPointer(hello->value));
  EXPECT_STREQ("Goodbye", OstrelVirtualMachine::findDialogEntryByTag("bye")->text);
  // Scripts read an entry's members in place: the whole entry is addressable.
  EXPECT_NE(nullptr, OstrelVirtualMachine::resolveAddress(hello->value + offsetof(CDialogDatabaseEntry, text), 4));
  // The first address past the entry must not resolve, so the readable range ends exactly with the
  // entry.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::resolveAddress(hello->value + sizeof(CDialogDatabaseEntry), 4));
  ASSERT_TRUE(program->load(error)) << static_cast<const char*>(error);
  OstrelVirtualMachine::unloadProgramByName("level1");
  // Unloading takes the dialogue along: both the exported symbol and the tag have to disappear.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("CDialogDatabaseEntry hello"));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findDialogEntryByTag("hello"));

  // A tag already exported is the load's error.
  program = OstrelVirtualMachine::createProgram("level1", nullptr, error);
  // Claims the symbol for program 0 first. The "hello" line still goes in, so the clash comes at
  // the second entry.
  OstrelVirtualMachine::addExport(0, 'I', "CDialogDatabaseEntry bye", 1, nullptr);
  EXPECT_FALSE(program->loadDialogDatabase(error));
  EXPECT_STREQ("Symbol CDialogDatabaseEntry bye already exported", error);
}

TEST_F(OstrelProgramDiscTest, AMissingFileCannotBeOpened) {
  FastString error;
  // Creating a program does not look for its file, so the absence shows up in load.
  OstrelProgram* program = OstrelVirtualMachine::createProgram("nothing", nullptr, error);
  ASSERT_NE(nullptr, program);
  EXPECT_FALSE(program->load(error));
  EXPECT_STREQ("Can't open 'nothing.ostrel'", error);
  // The failed load takes the program off the list, so the pointer from createProgram must not be
  // used after it.
  EXPECT_EQ(-1, OstrelVirtualMachine::findProgramByName("nothing"));
}

}  // namespace

/*
 * Exercises the table of tweak variables behind the global gGVars: registering, finding, setting
 * and removing entries, and loading values from tweak text. An entry does not hold the value
 * itself but points at the caller's storage, so the tests check both the entry's fields and their
 * own locals. Because one table serves all the tests, the fixture empties it before and after each
 * of them. Text reaches the parser either through a memory stream, with the warnings caught from
 * stderr, or from a file on a temporary disc. The limits and the fatal registrations are checked
 * in child processes, which leave the table of the running test untouched.
 */
#include "framework/GlobalVarTable.h"

#include "io/MemoryStream.h"
#include "sdk/os/OSHost.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

class GlobalVarTableTest : public ::testing::Test {
 protected:
  // Tests that fill the table to its limit need it empty at the start: one leftover category would
  // make the last insert fatal.
  void SetUp() override { gGVars->kill(); }
  // By now the locals of the test body are gone, so the entries pointing at them must not be left
  // for the next test to find.
  void TearDown() override { gGVars->kill(); }

  // Parses the text and returns the warnings it gave, one per line.
  static std::string loadText(const std::string& text) {
    // The option has to be on before the parse, and the capture has to start before it too, as the
    // warnings go to stderr.
    OSHostSetOption("warnings", "1");
    ::testing::internal::CaptureStderr();
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    gGVars->loadIni(stream);
    std::string warnings = ::testing::internal::GetCapturedStderr();
    OSHostSetOption("warnings", "0");
    return warnings;
  }
  // Counts line feeds, so a last line without one would not count. Compared with the number of
  // expected warnings, it shows that no further warning was given.
  static int countLines(const std::string& text) {
    int count = 0;
    for (char c : text) count += c == '\n';
    return count;
  }
};

// The second call matches the first without regard to case and gets the same entry back. Only
// poVariable changes: the range stays 1 to 32 rather than 0 to 5, and the entry stays persistent
// although insertInt alone would not make it so.
TEST_F(GlobalVarTableTest, ASecondRegistrationInAnyCaseOnlyMovesTheStorage) {
  int first = 7, second = 9;
  CGlobalVariable* entry = gGVars->insertPersistentInt("Glass", "Ring Count", &first, 1, 32, 1);
  ASSERT_NE(nullptr, entry);
  EXPECT_STREQ("Glass", entry->szCategory);
  EXPECT_STREQ("Ring Count", entry->szLabel);
  EXPECT_EQ(eGlobalVarInt, entry->nType);
  // The default is not an argument; it is read from the storage at registration, here 7.
  EXPECT_FLOAT_EQ(7.0f, entry->fDefault);
  EXPECT_TRUE(entry->isPersistent());

  EXPECT_EQ(entry, gGVars->insertInt("GLASS", "ring count", &second, 0, 5, 2));
  EXPECT_EQ(&second, entry->poVariable);
  EXPECT_EQ(eGlobalVarInt, entry->nType);
  EXPECT_FLOAT_EQ(32.0f, entry->fMaximum);
  EXPECT_FLOAT_EQ(1.0f, entry->fIncrement);
  EXPECT_TRUE(entry->isPersistent());
  EXPECT_EQ(entry, gGVars->findMember("glass", "RING COUNT"));
  // Both texts have to match: a known category with another label finds nothing, nor does a known
  // label in another category.
  EXPECT_EQ(nullptr, gGVars->findMember("Glass", "Radial Count"));
  EXPECT_EQ(nullptr, gGVars->findMember("Other", "Ring Count"));
}

TEST_F(GlobalVarTableTest, RegistrationRecordsTypeRangeAndDefault) {
  bool bFlag = true;
  // Signed on purpose: where plain char is unsigned, -5 would be held as 251 and the default below
  // would differ.
  signed char cValue = -5;
  float fValue = 2.5f;
  CGlobalVariable* flag = gGVars->insert("Debug", "Flag", &bFlag);
  EXPECT_EQ(eGlobalVarBool, flag->nType);
  EXPECT_FALSE(flag->isPersistent());
  EXPECT_FLOAT_EQ(1.0f, flag->fDefault);
  EXPECT_FLOAT_EQ(1.0f, flag->fMaximum);
  CGlobalVariable* character = gGVars->insert("Debug", "Char", &cValue, eGlobalVarChar, -10.0f, 10.0f, 3.0f,
                                              false, eUnitDimensionNone, nullptr);
  EXPECT_FLOAT_EQ(-5.0f, character->fDefault);
  EXPECT_FLOAT_EQ(3.0f, character->fIncrement);
  // The same bFlag is registered under a second label. Entries are told apart by category and
  // label, not by the address of their storage.
  CGlobalVariable* boolean = gGVars->insert("Debug", "Bool", &bFlag, eGlobalVarBool, 0.0f, 1.0f, 0.25f, true,
                                            eUnitDimensionNone, nullptr);
  EXPECT_FLOAT_EQ(1.0f, boolean->fIncrement);  // a bool always steps by one
  CGlobalVariable* number = gGVars->insertPersistentFloat("Physics", "Gravity", &fValue, 1.0f, 100.0f, 0.25f,
                                                          eUnitDimensionNone);
  EXPECT_FLOAT_EQ(2.5f, number->fDefault);
  EXPECT_FLOAT_EQ(0.25f, number->fIncrement);
  EXPECT_EQ(eGlobalVarFloat, number->nType);
}

TEST_F(GlobalVarTableTest, RemovingTheLastVariableFreesItsCategory) {
  static int s_value;
  char name[16];
  // Takes every category slot, c0 to c147. From here a new category fits only once a slot has been
  // freed.
  for (int i = 0; i < CGlobalVarTable::kMaxCategories; ++i) {
    snprintf(name, sizeof name, "c%d", i);
    gGVars->insertInt(name, "a", &s_value, 0, 1, 1);
  }
  // Goes into the existing category c5, so it needs no slot even though all of them are taken.
  gGVars->insertInt("c5", "b", &s_value, 0, 1, 1);
  // "b" still belongs to c5, so this removal must not free the category.
  gGVars->remove("C5", "A");
  EXPECT_EQ(nullptr, gGVars->findMember("c5", "a"));
  EXPECT_NE(nullptr, gGVars->findMember("c5", "b"));
  gGVars->remove("c5", "a");  // not registered: nothing happens
  // Removing through the entry's own texts, which the removal releases, is safe.
  CGlobalVariable* last = gGVars->findMember("c5", "b");
  gGVars->remove(last->szCategory, last->szLabel);
  // Every slot was taken; the freed one makes room for a new category.
  CGlobalVariable* entry = gGVars->insertInt("New", "a", &s_value, 0, 1, 1);
  EXPECT_STREQ("New", entry->szCategory);
  // c147 took the last slot. Freeing and refilling the one of c5 must neither move nor hide the
  // categories after it.
  EXPECT_NE(nullptr, gGVars->findMember("c147", "a"));
}

TEST_F(GlobalVarTableTest, RemoveAllKeepsPersistentVariablesWhenAsked) {
  int kept = 1, dropped = 2, other = 3;
  gGVars->insertPersistentInt("Mixed", "kept", &kept, 0, 9, 1);
  gGVars->insertInt("Mixed", "dropped", &dropped, 0, 9, 1);
  gGVars->insertInt("Temporary", "other", &other, 0, 9, 1);
  // False spares the persistent entries. "Mixed" loses one of its two and stays, while "Temporary"
  // loses its only one and is freed.
  gGVars->removeAll(false);
  EXPECT_NE(nullptr, gGVars->findMember("Mixed", "kept"));
  EXPECT_EQ(nullptr, gGVars->findMember("Mixed", "dropped"));
  EXPECT_EQ(nullptr, gGVars->findMember("Temporary", "other"));
  // "Temporary" was freed: registering it again reuses the second slot, so it is not
  // confused with the kept category.
  CGlobalVariable* again = gGVars->insertInt("Temporary", "other", &other, 0, 9, 1);
  EXPECT_STREQ("Temporary", again->szCategory);
  gGVars->removeAll(true);
  EXPECT_EQ(nullptr, gGVars->findMember("Mixed", "kept"));
}

TEST_F(GlobalVarTableTest, SetConvertsByTypeAndMovesTheDefaultOnRequest) {
  struct SCase {
    int nType;
    float fValue;
    // Floats near 2^31 lie more than 1 apart, so 2147483647.0f is really 2147483648 and the
    // comparison is only as fine as a float.
    float fStored;  // read back as a float
  } cases[] = {
      {eGlobalVarInt, 2.7f, 2.0f},          {eGlobalVarInt, -2.7f, -2.0f},
      {eGlobalVarInt, 3.0e9f, 2147483647.0f}, {eGlobalVarInt, -3.0e9f, -2147483648.0f},
      {eGlobalVarFloat, -2.7f, -2.7f},      {eGlobalVarBool, 0.5f, 1.0f},
      {eGlobalVarBool, 0.0f, 0.0f},         {eGlobalVarBool, -0.0f, 0.0f},
      {eGlobalVarChar, 300.0f, 44.0f},      {eGlobalVarChar, -1.9f, -1.0f},
      {eGlobalVarChar, 200.0f, -56.0f},
  };
  // Int drops the fraction towards zero and stops at the ends of its range. Char drops the
  // fraction and then wraps into eight bits: 300 - 256 = 44 and 200 - 256 = -56. Bool is true for
  // anything unequal to zero, so 0.5 gives true and -0.0 gives false.
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.nType << " value " << c.fValue);
    // Eight zeroed bytes are large enough and aligned for each of the types, and read as 0 in all
    // of them, which makes the default 0.
    int64_t storage = 0;
    // The range given is 0 to 1, yet 2.7 is stored as 2: set does not clamp to the range of the
    // entry, unlike the loading of tweak text.
    CGlobalVariable* entry =
        gGVars->insert("Set", "v", &storage, c.nType, 0.0f, 1.0f, 1.0f, false, eUnitDimensionNone, nullptr);
    gGVars->set("SET", "V", c.fValue, false);
    EXPECT_FLOAT_EQ(c.fStored, entry->getValue());
    EXPECT_FLOAT_EQ(0.0f, entry->fDefault);
    // With true the default follows, and it takes the converted value: 44 for the char case, not
    // 300.
    gGVars->set("Set", "v", c.fValue, true);
    EXPECT_FLOAT_EQ(c.fStored, entry->fDefault);
    // The next case may use another type, and registering the same names with a different type is
    // fatal.
    gGVars->remove("Set", "v");
  }
  bool bNan = false;
  gGVars->insertBool("Set", "nan", &bNan);
  // NaN is unequal to zero, so a bool becomes true.
  gGVars->set("Set", "nan", __builtin_nanf(""), false);
  EXPECT_TRUE(bNan);
  int nNan = 5;
  gGVars->insertInt("Set", "int nan", &nNan, 0, 9, 1);
  // C++ leaves the conversion of NaN to int undefined, so the table has to settle on a value
  // itself: 0.
  gGVars->set("Set", "int nan", __builtin_nanf(""), false);
  EXPECT_EQ(0, nNan);

  float fValue = 0.0f;
  gGVars->insert("Set", "callback", &fValue, eGlobalVarFloat, 0.0f, 1.0f, 0.1f, false, eUnitDimensionNone,
                 [](CGlobalVariable* variable) { *static_cast<float*>(variable->poVariable) += 10.0f; });
  // The callback runs after the value is stored: 0.5 + 10 = 10.5. Run before, its addition would
  // be overwritten and 0.5 would remain.
  gGVars->set("Set", "callback", 0.5f, false);
  EXPECT_FLOAT_EQ(10.5f, fValue);
  gGVars->set("Set", "unknown", 1.0f, true);  // nothing registered: nothing happens
}

TEST_F(GlobalVarTableTest, TweakTextSetsPersistentVariablesAndReportsTheRest) {
  // The starting values differ from what the text sets, so an untouched variable can be told from
  // a changed one.
  int nRings = 16, nRadials = 24, nNotSaved = 5, nSpaced = 0;
  bool bParallel = false, bOff = true;
  float fGravity = 32.0f, fWord = 1.0f;
  gGVars->insertPersistentInt("Glass", "Ring Count", &nRings, 1, 32, 1);
  gGVars->insertPersistentInt("Glass", "Radial Count", &nRadials, 1, 48, 1);
  gGVars->insertInt("Glass", "Not Saved", &nNotSaved, 0, 9, 1);
  gGVars->insertPersistentBool("Rendering", "Render in parallel with simulation", &bParallel);
  gGVars->insertPersistentBool("Rendering", "Off", &bOff);
  gGVars->insertPersistentFloat("Physics", "Gravity (ft/sec^2)", &fGravity, 1.0f, 100.0f, 0.25f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("Physics", "Word", &fWord, 0.0f, 0.0f, 0.0f, eUnitDimensionNone);
  gGVars->insertPersistentInt("Spaced Name", "x", &nSpaced, -100, 100, 1);

  // The number in each note is the line number a warning would carry; empty lines count as well.
  std::string text =
      "Ring Count = 3\n"                             // 1: before any category
      "[ Glass ]   trailing words\r\n"               // 2: opens "Glass"
      "ring count= 2.7\n"                            // 3: 2
      "Radial Count =99\n"                           // 4: clamped to 48
      "Not Saved = 1\n"                              // 5: not persistent
      "Missing = 1\n"                                // 6: unknown
      "\n"                                           // 7: empty, silent
      "[Rendering\n"                                 // 8: no ']': still "Glass"
      "Radial Count = -2.7\n"                        // 9: clamped to 1
      "[RENDERING]\n"                                // 10
      "  Render in parallel with simulation = 0.5  \n"  // 11: true
      "Off=0\n"                                      // 12: false
      "no equals sign\n"                             // 13
      " = 4\n"                                       // 14: empty label
      "[Physics]\n"                                  // 15
      "Gravity (ft/sec^2) = many\n"                  // 16: not a number
      "Word = -12.5e1 feet\n"                        // 17: -125, no range to clamp to
      "[ spaced name]\n"                             // 18
      "x = -2.7\n";                                  // 19: -2
  std::string warnings = loadText(text);
  EXPECT_EQ(2, nRings);
  EXPECT_EQ(1, nRadials);
  EXPECT_EQ(5, nNotSaved);
  EXPECT_TRUE(bParallel);
  EXPECT_FALSE(bOff);
  EXPECT_FLOAT_EQ(32.0f, fGravity);
  EXPECT_FLOAT_EQ(-125.0f, fWord);
  EXPECT_EQ(-2, nSpaced);
  // Loading moves the default along with the value, as set does when its last argument is true.
  EXPECT_FLOAT_EQ(2.0f, gGVars->findMember("Glass", "Ring Count")->fDefault);
  EXPECT_FLOAT_EQ(0.0f, gGVars->findMember("Rendering", "Off")->fDefault);

  for (int line : {1, 4, 5, 6, 8, 9, 13, 14, 16})
    EXPECT_NE(std::string::npos, warnings.find("line " + std::to_string(line) + ":")) << line << "\n" << warnings;
  EXPECT_EQ(9, countLines(warnings)) << warnings;
  EXPECT_NE(std::string::npos, warnings.find("99 is outside 1 to 48; \"Radial Count\" set to 48"));
  EXPECT_NE(std::string::npos, warnings.find("no variable \"Missing\" in category \"Glass\""));
  EXPECT_NE(std::string::npos, warnings.find("\"Not Saved\" of category \"Glass\" is not persistent"));
}

TEST_F(GlobalVarTableTest, OverLongLinesAndNamesSetNothing) {
  // 63 characters is the longest name the text may use, so these two lie on either side of the
  // limit.
  std::string longName(64, 'n');
  std::string longestName(63, 'm');
  int nLong = 0, nLongest = 0, nAfter = 0;
  // Registration accepts the 64-character name; it is the reader of the text that refuses it.
  gGVars->insertPersistentInt("Names", longName.c_str(), &nLong, 0, 9, 1);
  gGVars->insertPersistentInt("Names", longestName.c_str(), &nLongest, 0, 9, 1);
  gGVars->insertPersistentInt("Names", "after", &nAfter, 0, 9, 1);
  gGVars->insertPersistentInt(longestName.c_str(), "after", &nAfter, 0, 9, 1);
  std::string text = "[Names]\n" + longName + " = 1\n" + longestName + " = 2\n" +
                     "after = 1" + std::string(510, ' ') + "9\n" +  // 520 characters: not cut to "1"
                     "[" + longName + "]\n" + "after = 3\n" +       // no category open
                     "[" + longestName + "]\n" + "after = 4\n";
  std::string warnings = loadText(text);
  EXPECT_EQ(0, nLong);
  EXPECT_EQ(2, nLongest);
  EXPECT_EQ(4, nAfter);
  EXPECT_EQ(4, countLines(warnings)) << warnings;
  EXPECT_NE(std::string::npos, warnings.find("line 4 is longer than 511 characters"));
}

TEST_F(GlobalVarTableTest, TheTweakFileIsReadFromTheDisc) {
  CTempDisc disc;
  int nValue = 1;
  gGVars->insertPersistentInt("Disc", "value", &nValue, 0, 100, 1);
  // Without a stream, loadIni reads data/tweak.txt from the disc.
  gGVars->loadIni();  // no file: nothing changes
  EXPECT_EQ(1, nValue);
  disc.write("data/tweak.txt", "");
  gGVars->loadIni();
  EXPECT_EQ(1, nValue);
  disc.write("data/tweak.txt", "[Disc]\r\nvalue = 42");  // last line without a line feed
  gGVars->loadIni();
  EXPECT_EQ(42, nValue);
  EXPECT_FLOAT_EQ(42.0f, gGVars->findMember("Disc", "value")->fDefault);
}

// Death tests run first, before any test starts the disc's worker thread.
using GlobalVarTableDeathTest = GlobalVarTableTest;

TEST_F(GlobalVarTableDeathTest, OverflowAndBadRegistrationsAreFatal) {
  // The statement runs in a child process, so the table stays empty here for the checks that
  // follow. The loop goes one past the limit: c148 is the 149th category.
  EXPECT_DEATH(
      {
        static int s_value;
        char name[16];
        for (int i = 0; i <= CGlobalVarTable::kMaxCategories; ++i) {
          snprintf(name, sizeof name, "c%d", i);
          gGVars->insertInt(name, "v", &s_value, 0, 1, 1);
        }
      },
      "Too many tweak categories: no room for \"c148\" \\(148 in use\\)");
  // One category takes all the variables, so it is the limit on variables that is met and not the
  // one on categories.
  EXPECT_DEATH(
      {
        static int s_value;
        char name[16];
        for (int i = 0; i <= CGlobalVarTable::kMaxVariables; ++i) {
          snprintf(name, sizeof name, "v%d", i);
          gGVars->insertInt("Full", name, &s_value, 0, 1, 1);
        }
      },
      "Too many tweak variables: no room for \"v2890\" of category \"Full\" \\(2890 in use\\)");
  int value = 0;
  EXPECT_DEATH(gGVars->insertInt("", "v", &value, 0, 1, 1), "Bad tweak variable \"v\" of category \"\"");
  // A null label is refused like an empty one, and the message prints it as empty text.
  EXPECT_DEATH(gGVars->insertInt("c", nullptr, &value, 0, 1, 1), "Bad tweak variable \"\" of category \"c\"");
  EXPECT_DEATH(gGVars->insertInt("c", "v", nullptr, 0, 1, 1), "storage null");
  EXPECT_DEATH(gGVars->insert("c", "v", &value, 4, 0.0f, 1.0f, 1.0f, false, eUnitDimensionNone, nullptr),
               "type 4");
  // Registering again is allowed only with the same type, since the entry would otherwise read its
  // storage as the wrong type. The names still match without regard to case, and the message shows
  // them as the second call wrote them.
  EXPECT_DEATH(
      {
        bool bFlag = false;
        gGVars->insertInt("Twice", "v", &value, 0, 1, 1);
        gGVars->insertBool("twice", "V", &bFlag);
      },
      "Tweak variable \"V\" of category \"twice\" registered again with type 3 instead of 1");
}

// Fills both tables at once: 2890 variables over 148 categories give 19 each and 78 left over, so
// c0 to c77 hold 20.
TEST_F(GlobalVarTableTest, TheTablesHoldTheirFullSize) {
  static int s_values[CGlobalVarTable::kMaxVariables];
  char name[16];
  for (int i = 0; i < CGlobalVarTable::kMaxVariables; ++i) {
    snprintf(name, sizeof name, "c%d", i % CGlobalVarTable::kMaxCategories);
    char label[16];
    snprintf(label, sizeof label, "v%d", i);
    ASSERT_NE(nullptr, gGVars->insertInt(name, label, &s_values[i], 0, 1, 1));
  }
  gGVars->removeAll(true);
  EXPECT_EQ(nullptr, gGVars->findMember("c0", "v0"));
}

}  // namespace

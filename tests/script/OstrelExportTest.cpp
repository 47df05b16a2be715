/*
 * Exercises the export table that links script keys to natives, code, data, types and constants,
 * and the built-in String and Vector natives reached through it. Registration turns a declaration
 * into a key, findExport looks the key up, and findNative turns the export's value into a function
 * to run on an argument block. The fixture builds those blocks in the last thread's stack, which
 * must therefore stay unused by running scripts. Errors go to the caller's string where one is
 * given; without one, a failed registration ends the process, which the death tests rely on.
 */
#include "OstrelTestMachine.h"

#include "core/Address32.h"
#include "core/CString.h"
#include "core/DialogDatabaseEntry.h"
#include "framework/GameBase.h"
#include "tests/TestGameBase.h"

namespace {

// Stands in wherever only the registration matters; the tests that export it do not run it.
void nothing(void* block) {}

class OstrelExportTest : public OstrelTestMachine {
 protected:
  // Calls the native exported under the key with a block in script memory (a spare
  // thread stack), so references into the block are addresses scripts may use.
  uint8_t* callNative(const char* key, const std::vector<uint32_t>& words) {
    // Blocks start at the bottom of the stack, vectors sit at offset 2000 and string slots at
    // 4000, so the argument words must stay short of 2000 bytes to leave the others intact.
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(nullptr, record) << key;
    // EXPECT does not stop the test, so a missing key must be guarded against here; the block then
    // comes back with just the words passed in.
    OstrelNativeFunction native = record ? OstrelVirtualMachine::findNative(record->value, nullptr) : nullptr;
    EXPECT_NE(nullptr, native) << key;
    if (native) native(block);
    return block;
  }
  // A String slot holding the text, at the end of the spare stack; its address.
  uint32_t stringObject(const char* text) {
    // There is only one such slot, so a second call replaces the text of the first and both
    // addresses are equal.
    uint8_t* slot = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1] + 4000;
    // The slot must hold a null reference before the assignment, not whatever bytes the stack had
    // left there.
    std::memset(slot, 0, 4);
    OstrelVirtualMachine::assignString(slot, text);
    return pointerToAddress32(slot);
  }
};

TEST_F(OstrelExportTest, NativeKeysAreTypesOnlyAndIgnoreCase) {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "int iRand(int min, int max)", nothing);
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("int iRand(int,int)"));
  // Both spellings must give the very same record, not merely two equal ones.
  EXPECT_EQ(OstrelVirtualMachine::findExport("int iRand(int,int)"), OstrelVirtualMachine::findExport("INT IRAND(INT,INT)"));
  EXPECT_EQ(OstrelExport::eKindNative, OstrelVirtualMachine::findExport("int iRand(int,int)")->kind);
  // The default value and the closing semicolon are dropped from the key, while the function type
  // keeps its own parentheses.
  OstrelVirtualMachine::exportNativeFunction(nullptr, "int beginThread((void()) threadProc, bool allowDuplicateFunction=false);",
                                             nothing);
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("int beginThread((void()),bool)"));
  // For a method the key gains the class name and, in braces, the object's type; the spacing and
  // the parameter names vanish.
  OstrelVirtualMachine::exportNativeFunction("CActor", "  void  hurt ( float amount , Vector at )", nothing);
  const OstrelExport* method = OstrelVirtualMachine::findExport("void CActor::hurt{@CActor}(float,Vector)");
  ASSERT_NE(nullptr, method);
  int bytes = 0;
  EXPECT_NE(nullptr, OstrelVirtualMachine::findNative(method->value, &bytes));
  // The object reference takes 4 bytes, the float 4 and the Vector 12, 20 in all; a void function
  // has no result slot.
  EXPECT_EQ(4 + 4 + 12, bytes);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findNative(method->value + 1000, nullptr));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findNative(0x10000, nullptr));
  // Only the parameter names differ from the first registration, so the keys collide, and a
  // duplicate is fatal.
  EXPECT_DEATH(OstrelVirtualMachine::exportNativeFunction(nullptr, "int iRand(int lo, int hi)", nothing),
               "OstrelVirtualMachine::addExport - Symbol int iRand\\(int,int\\) already exported");
}

TEST_F(OstrelExportTest, MalformedEngineRegistrationsAreFatal) {
  // Each entry breaks one part of the grammar, such as an unnamed parameter, a missing result
  // type, a word after the closing parenthesis or a doubled semicolon.
  const char* declarations[] = {"int f(int)", "f()", "int f(int a) extra", "int f(int a", "int f(() x)",
                                "int f(int a,)", "int f(int a);;", "int f"};
  for (const char* declaration : declarations)
    EXPECT_DEATH(OstrelVirtualMachine::exportNativeFunction(nullptr, declaration, nothing),
                 "Invalid native function declaration '")
        << declaration;
  EXPECT_DEATH(OstrelVirtualMachine::exportMemberVariable("K", "count", 4), "Invalid member variable declaration 'count'");
  // An offset of 2, the data address 0x10002 and a class size of 6 are not multiples of four, and
  // each is refused.
  EXPECT_DEATH(OstrelVirtualMachine::exportMemberVariable("K", "int count", 2),
               "Invalid member variable offset 2 for symbol 'int K::count'");
  // A code address can be neither 0 nor 65536; the two calls probe both ends of the range.
  EXPECT_DEATH(OstrelVirtualMachine::addExport(0, 'C', "void f()", 0, nullptr), "Invalid VM code address 0x0 for symbol 'void f\\(\\)'");
  EXPECT_DEATH(OstrelVirtualMachine::addExport(0, 'C', "void f()", 65536, nullptr), "Invalid VM code address 0x10000");
  EXPECT_DEATH(OstrelVirtualMachine::addExport(0, 'D', "int x", 0x10002, nullptr), "Invalid data address 0x10002 for symbol 'int x'");
  EXPECT_DEATH(OstrelVirtualMachine::exportClass("K", nullptr, 6), "Invalid class size 6 for symbol 'sizeof\\(K\\)'");
}

TEST_F(OstrelExportTest, EngineExportsHaveTheirKeys) {
  OstrelVirtualMachine::exportClass("K", "Base", 16);
  // A class of size 0 is accepted but gets no sizeof symbol, so the lookup below finds nothing.
  OstrelVirtualMachine::exportClass("Empty", nullptr, 0);
  OstrelVirtualMachine::exportEnumValue("EColour", "eRed", -2);
  // Only the first two words, type and name, go into the key.
  OstrelVirtualMachine::exportMemberVariable("K", "float speed ignored words", 8);
  EXPECT_EQ(16, OstrelVirtualMachine::findExport("sizeof(K)")->value);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("sizeof(Empty)"));
  EXPECT_EQ(-2, OstrelVirtualMachine::findExport("EColour eRed")->value);
  EXPECT_EQ(8, OstrelVirtualMachine::findExport("float K::speed")->value);
  // The Vector symbols and kHugeFloat are not exported by this test; they are there from the
  // machine's setup. Three floats make 12 bytes, with y at offset 4.
  EXPECT_EQ(12, OstrelVirtualMachine::findExport("sizeof(Vector)")->value);
  EXPECT_EQ(4, OstrelVirtualMachine::findExport("float Vector::y")->value);
  EXPECT_EQ(OstrelExport::eKindData, OstrelVirtualMachine::findExport("float kHugeFloat")->kind);
  float huge;
  // The export's value is the 32-bit address of the float, not the float itself, so it has to be
  // turned into a pointer before reading.
  std::memcpy(&huge, address32ToPointer(OstrelVirtualMachine::findExport("float kHugeFloat")->value), 4);
  EXPECT_EQ(1e32f, huge);
  // Sorted by hash as signed numbers, so a bisection finds every one.
  for (int index = 1; index < OstrelVirtualMachine::exportCount; ++index)
    EXPECT_LT(OstrelVirtualMachine::exportList[index - 1].nameHash, OstrelVirtualMachine::exportList[index].nameHash);
}

TEST_F(OstrelExportTest, TheTableHoldsFiveThousandOneHundredAndTwenty) {
  FastString error;
  // The machine's own exports already take up slots, so filling starts at the current count. Each
  // value equals its index, which makes the last one 5119.
  int count = OstrelVirtualMachine::exportCount;
  for (int i = count; i < kOstrelMaxExports; ++i) {
    FastString key("EFill e%d", i);
    ASSERT_NE(nullptr, OstrelVirtualMachine::addExport(0, 'I', key, i, &error)) << static_cast<const char*>(error);
  }
  // The same overflow is tried twice: with an error string it returns null and explains, without
  // one it is fatal.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::addExport(0, 'I', "EFill last", 0, &error));
  EXPECT_STREQ("Export table full.  Need to increase OSTREL_MAX_EXPORTS.", error);
  EXPECT_DEATH(OstrelVirtualMachine::addExport(0, 'I', "EFill last", 0, nullptr),
               "OstrelVirtualMachine::addExport - Export table full.  Need to increase OSTREL_MAX_EXPORTS.");
  // The entry that took the last slot can still be found after the refused additions.
  EXPECT_EQ(kOstrelMaxExports - 1, OstrelVirtualMachine::findExport("EFill e5119")->value);
}

TEST_F(OstrelExportTest, PersistentGlobalsBecomeSpecialVariables) {
  // These are static because scripts name a variable by a 32-bit address, which a local on the
  // native stack need not fit.
  static int score = 0;
  static double odd = 0;
  FastString error;
  OstrelProgram* owner = OstrelVirtualMachine::createProgram("p", nullptr, error);
  ASSERT_NE(nullptr, OstrelVirtualMachine::exportGlobalVariable("persistent int gScore", &score, owner, &error));
  ASSERT_EQ(1, OstrelVirtualMachine::specialVariableCount);
  EXPECT_STREQ("gScore", OstrelVirtualMachine::specialVariableList[0].name);
  EXPECT_EQ(OstrelSpecialVariable::eTypeInt, OstrelVirtualMachine::specialVariableList[0].type);
  EXPECT_EQ(1, OstrelVirtualMachine::specialVariableList[0].flag);
  // A persistent variable needs a supported type. The double is refused as a special variable, yet
  // its plain export was already added and stays, as the lookup below shows.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::exportGlobalVariable("persistent double gOdd", &odd, owner, &error));
  EXPECT_STREQ("Invalid data type 'double' in Ostrel special variable declaration 'persistent double gOdd'", error);
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("persistent double gOdd"));
  // The keyword alone has no type or name to parse.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::exportGlobalVariable("PERSISTENT", &odd, owner, &error));
  EXPECT_STREQ("Error parsing persistent value declaration: 'PERSISTENT'", error);
  EXPECT_NE(nullptr, OstrelVirtualMachine::exportGlobalVariable("Persistent BOOL gFlag", &odd, owner, nullptr));
  // Keyword and type are matched without regard to case. The flag lands at index 1, so the two
  // refused declarations took no place in the list.
  EXPECT_EQ(OstrelSpecialVariable::eTypeBool, OstrelVirtualMachine::specialVariableList[1].type);
  EXPECT_DEATH(OstrelVirtualMachine::exportGlobalVariable("persistent int gScore", &score, nullptr, nullptr),
               "Error exporting global variable declaration 'persistent int gScore'.  Symbol persistent int gScore already exported");
  // The engine global is addressable for its type's size, and goes with its program.
  uint32_t address = pointerToAddress32(&score);
  EXPECT_NE(nullptr, OstrelVirtualMachine::resolveAddress(address, 4));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::resolveAddress(address, 8));
  // Both special variables belong to this program, so unloading it must empty the list as well as
  // remove the exports.
  OstrelVirtualMachine::unloadProgramByName("p");
  EXPECT_EQ(0, OstrelVirtualMachine::specialVariableCount);
  EXPECT_EQ(nullptr, OstrelVirtualMachine::resolveAddress(address, 4));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findExport("persistent int gScore"));
}

TEST_F(OstrelExportTest, StringNatives) {
  struct SCase {
    const char* key;
    const char* text;
    // Arguments not given are zero. They are passed all the same, since a native reads just the
    // words its declaration has.
    int argument[2];
    const char* expected;  // a string result, or null for the int in expectedInt
    int expectedInt;
  };
  // Counts are clamped to the text: right(9) of "abcd" gives all four characters, and left(-1)
  // gives none. Substring takes a start and a length, so (2, 3) of "abcdef" is "cde", and (4, 30)
  // stops at the end with "ef".
  const SCase cases[] = {
      {"String String::right{@String}(int)", "abcd", {2}, "cd", 0},
      {"String String::right{@String}(int)", "abcd", {9}, "abcd", 0},
      {"String String::right{@String}(int)", "abcd", {0}, "", 0},
      {"String String::left{@String}(int)", "abcd", {3}, "abc", 0},
      {"String String::left{@String}(int)", "abcd", {-1}, "", 0},
      {"String String::substring{@String}(int,int)", "abcdef", {2, 3}, "cde", 0},
      {"String String::substring{@String}(int,int)", "abcdef", {4, 30}, "ef", 0},
      {"String String::getCharacter{@String}(int)", "abc", {1}, "b", 0},
      {"int String::length{@String}()", "abcd", {}, nullptr, 4},
      {"int String::atoi{@String}()", "-42x", {}, nullptr, -42},
  };
  for (const SCase& c : cases) {
    // The block holds the result slot, the object and then two integers. The result slot starts at
    // 0, so a string result has no old reference to replace.
    uint8_t* block = callNative(c.key, {0, stringObject(c.text), static_cast<uint32_t>(c.argument[0]),
                                        static_cast<uint32_t>(c.argument[1])});
    uint32_t result;
    std::memcpy(&result, block, 4);
    if (c.expected)
      EXPECT_EQ(c.expected, scriptString(result)) << c.key << " " << c.argument[0];
    else
      EXPECT_EQ(c.expectedInt, static_cast<int>(result)) << c.key;
    // A string result leaves a reference in the block that the test must release, after the
    // comparison has read it. An int result is no reference and must not be released.
    if (c.expected) OstrelVirtualMachine::releaseString(block);
  }
  float value;
  // The float's bits come back in the result slot, so they are copied out, not converted from an
  // integer.
  std::memcpy(&value, callNative("float String::atof{@String}()", {0, stringObject("2.5")}), 4);
  EXPECT_EQ(2.5f, value);
  // A null object gives the empty result; a reference to no string is the native's error.
  uint32_t length;
  // The slot starts at 7, so reading 0 proves that the native wrote the empty result.
  std::memcpy(&length, callNative("int String::length{@String}()", {7, 0}), 4);
  EXPECT_EQ(0u, length);
  // Nothing is thrown to the test: the native records a code and a message in the machine, and
  // these are read afterwards.
  callNative("int String::length{@String}()", {7, 0xDEAD0000});
  EXPECT_EQ(eProcessTickNativeError, OstrelVirtualMachine::nativeFunctionExceptionCode);
  EXPECT_STREQ("String::length - called on an invalid object", OstrelVirtualMachine::nativeFunctionExceptionMessage);
}

TEST_F(OstrelExportTest, VectorNatives) {
  uint8_t* spare = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1] + 2000;
  uint32_t vector = pointerToAddress32(spare);
  // A 3-4-5 triangle: the length is 5, and normalizing gives 3/5 = 0.6 and 4/5 = 0.8.
  float components[3] = {3, 0, 4};
  std::memcpy(spare, components, 12);
  float length;
  std::memcpy(&length, callNative("float Vector::length{@Vector}()", {0, vector}), 4);
  EXPECT_NEAR(5.0f, length, 1e-4f);
  // With no result to return, the block starts with the object itself; length above has its result
  // slot first.
  callNative("void Vector::normalize{@Vector}()", {vector});
  std::memcpy(components, spare, 12);
  EXPECT_NEAR(0.6f, components[0], 1e-4f);
  EXPECT_NEAR(0.8f, components[2], 1e-4f);
  callNative("void Vector::zero{@Vector}()", {vector});
  // A vector of length zero has no direction, so normalizing must leave it at zero and not divide
  // by its length.
  callNative("void Vector::normalize{@Vector}()", {vector});
  std::memcpy(components, spare, 12);
  for (float component : components) EXPECT_EQ(0.0f, component);
}

class CDialogTestGame : public CTestGameBase {
 public:
  // Answers for a single tag, ignoring case, and gives null for others, so the test can tell a
  // found entry from a missing one by its address.
  const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* tag) override {
    return __qev_stricmp(tag, "ui_tag") == 0 ? &m_entry : nullptr;
  }
  CDialogDatabaseEntry m_entry;
};

TEST_F(OstrelExportTest, LookupsByCodeAddressAndDialogueTag) {
  COstrelWriter writer;
  writer.emit(eOpRET);
  // g() begins right after the first return, so its code address is the program's start plus this
  // offset.
  int second = writer.emit(eOpMOV, ostrelFrame16(8), ostrelOne());
  writer.emit(eOpRET);
  writer.addExport('C', static_cast<uint32_t>(second), "void g()");
  FastString error;
  OstrelProgram* program = loadRunnable(writer, error);
  ASSERT_NE(nullptr, program);
  int start = program->getCodeStart();
  EXPECT_EQ(start, OstrelVirtualMachine::getExportForCodeAddress(start)->value);
  // An address inside a function gives the export that begins at or before it: one past the start
  // of g() is still g().
  EXPECT_EQ(start + second, OstrelVirtualMachine::getExportForCodeAddress(start + second + 1)->value);
  // One past the last code word belongs to no function, and neither does address 0.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::getExportForCodeAddress(start + program->getCodeSize()));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::getExportForCodeAddress(0));

  // No game exists yet, so the lookup must give null; constructing one below is enough for it to
  // be asked.
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findDialogEntryByTag("ui_tag"));
  CDialogTestGame game;
  EXPECT_EQ(&game.m_entry, OstrelVirtualMachine::findDialogEntryByTag("UI_TAG"));
  EXPECT_EQ(nullptr, OstrelVirtualMachine::findDialogEntryByTag("other"));
}

}  // namespace

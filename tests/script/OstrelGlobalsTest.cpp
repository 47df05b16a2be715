/*
 * Checks the natives that scripts can call, from the caller's side: a test lays out an argument
 * block as bytes, runs the native on it and reads the result from the block's start. Natives are
 * looked up by their signature key, so a call also checks that the key was exported. The number
 * and vector natives need nothing more. Script errors and threads need a running program, which is
 * written instruction by instruction and loaded into the machine that the base fixture sets up.
 */
#include "OstrelTestMachine.h"

#include "core/Address32.h"
#include "core/DialogDatabaseEntry.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "script/OstrelGlobals.h"
#include "tests/TestGameBase.h"

#include <cmath>

namespace {

class OstrelGlobalsTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    OstrelGlobals::initClass(nullptr);
  }

  // Calls the native of the key with a block in script memory; the block afterwards.
  template <typename... T>
  std::vector<uint8_t> call(const char* key, T... arguments) {
    // The result shares the block with the arguments and comes first, so callers pass a zero to
    // hold its place. The rest is padded to 64 bytes; the longest call here,
    // calcLaunchVelocityPitch, fills 3 + 3 + 3 + 2 words, or 44 bytes.
    std::vector<uint8_t> words;
    (append(words, arguments), ...);
    words.resize(64, 0);
    // The last thread's stack is borrowed as scratch space, which puts the block inside script
    // memory.
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size());
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(nullptr, record) << key;
    // The check above cannot be a fatal one in a function that returns a value, so a missing key
    // must be kept from being dereferenced here.
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(block);
    return std::vector<uint8_t>(block, block + 64);
  }
  // The integer 0 fills the result word; a, b and c follow at bytes 4, 8 and 12.
  float callFloat(const char* key, float a, float b = 0, float c = 0) {
    return getSlot<float>(call(key, 0, a, b, c), 0);
  }
  // Copies the value's own bytes with no padding, so the C++ type decides the layout. Float
  // literals need their f: a double would take 8 bytes and shift what follows.
  template <typename T>
  static void append(std::vector<uint8_t>& words, T value) {
    size_t at = words.size();
    words.resize(at + sizeof(value));
    std::memcpy(words.data() + at, &value, sizeof(value));
  }
  // Numbers the strings so that the two of one call get different indices, in whichever order the
  // compiler evaluates them.
  uint32_t text(const char* value) { return scriptStringWord(value, m_nStrings++); }
  int m_nStrings = 0;
};

TEST_F(OstrelGlobalsTest, ThirtyFourNativesAreExported) {
  int natives = 0;
  for (int index = 0; index < OstrelVirtualMachine::exportCount; ++index)
    natives += OstrelVirtualMachine::exportList[index].kind == OstrelExport::eKindNative;
  EXPECT_EQ(10 + 2 + 34, natives);  // the native program's ten, the dialogue entry's two and these
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("string CDialogDatabaseEntry::tag"));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("float CDialogDatabaseEntry::getDuration{@CDialogDatabaseEntry}()"));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("int beginThread((void()),bool)"));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("vector calcLaunchVelocityPitch(vector,vector,float,float)"));
  EXPECT_NE(nullptr, OstrelVirtualMachine::findExport("@CDialogDatabaseEntry findDBEntry(String)"));
}

TEST_F(OstrelGlobalsTest, Numbers) {
  struct SCase {
    const char* key;
    float a, b, c, expected;
  };
  const float nan = std::nanf("");
  // Domain errors come back as plain numbers: the square root of -4 or of NaN is 0, and a NaN as
  // limit's middle argument does not reach the result. The wrapPi row takes its expected value
  // from the core function, so it checks agreement and not a number of its own.
  const SCase cases[] = {
      {"float limit(float,float,float)", 0, 5, 1, 1},    {"float limit(float,float,float)", 2, 1, 3, 2},
      {"float limit(float,float,float)", 0, nan, 1, 0},  {"float sqrt(float)", -4, 0, 0, 0},
      {"float sqrt(float)", nan, 0, 0, 0},               {"float fAbs(float)", -2.5f, 0, 0, 2.5f},
      {"float floor(float)", -0.5f, 0, 0, -1},           {"float ceil(float)", 0.25f, 0, 0, 1},
      {"float pow(float,float)", 2, 10, 0, 1024},        {"float cos(float)", 0, 0, 0, 1},
      {"float sin(float)", 0, 0, 0, 0},                  {"float wrapPi(float)", 7.0f, 0, 0, wrapPi(7.0f)},
  };
  for (const SCase& c : cases) EXPECT_EQ(c.expected, callFloat(c.key, c.a, c.b, c.c)) << c.key << " " << c.b;
  EXPECT_NEAR(4.0f, callFloat("float sqrt(float)", 16), 1e-4f);

  gRandomNumber = 12345;
  // The generator's step done by hand: from 12345 the next state is 1406932606, about 0.655 of
  // 2^31, so the draw between 2 and 6 is about 4.62. The comparison is exact, so the grouping of
  // the factors below has to round as the native does.
  uint32_t seed = (12345u * 1103515245u + 12345u) & 0x7FFFFFFFu;
  EXPECT_EQ(2.0f + (1.0f / 2147483648.0f) * (4.0f * static_cast<float>(seed)), callFloat("float fRand(float,float)", 2, 6));
  // Equal bounds leave one possible value, whatever the generator gives.
  int draw = getSlot<int>(call("int iRand(int,int)", 0, 3, 3), 0);
  EXPECT_EQ(3, draw);
  gRandomNumber = 0;
  EXPECT_EQ(1, getSlot<int>(call("bool randBool(float)", 0, 1.0f), 0));
  EXPECT_EQ(0, getSlot<int>(call("bool randBool(float)", 0, 0.0f), 0));
  // The pattern comes first. Letters match without regard to case, a star spans a run, and a
  // question mark takes one character, so a?C fails on the two b's of abbc.
  EXPECT_EQ(1, getSlot<int>(call("bool simplePatternMatch(String,String)", 0, text("a*C"), text("abc")), 0));
  EXPECT_EQ(0, getSlot<int>(call("bool simplePatternMatch(String,String)", 0, text("a?C"), text("abbc")), 0));
  EXPECT_EQ("3.14", scriptString(getSlot<uint32_t>(call("string formatFloat(float,int)", 0, 3.14159f, 2), 0)));
}

TEST_F(OstrelGlobalsTest, Vectors) {
  // A vector result takes the first 12 bytes of the block, which is why the calls that return one
  // start with three float zeros.
  auto vectorOf = [](const std::vector<uint8_t>& block) {
    return std::vector<float>{getSlot<float>(block, 0), getSlot<float>(block, 4), getSlot<float>(block, 8)};
  };
  EXPECT_EQ(std::vector<float>({0, 0, 1}), vectorOf(call("vector crossProduct(vector,vector)", 0.f, 0.f, 0.f, 1.f, 0.f,
                                                         0.f, 0.f, 1.f, 0.f)));
  EXPECT_EQ(32.0f, getSlot<float>(call("float dotProduct(vector,vector)", 0, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f), 0));
  EXPECT_NEAR(5.0f, getSlot<float>(call("float distance(Vector,Vector)", 0, 3.f, 0.f, 4.f, 0.f, 0.f, 0.f), 0), 1e-4f);
  // A flight time of -1 is answered with the zero vector and not with an error.
  EXPECT_EQ(std::vector<float>({0, 0, 0}),
            vectorOf(call("vector calcLaunchVelocityTime(vector,vector,float)", 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 2.f,
                          3.f, -1.f)));
  EXPECT_EQ(std::vector<float>({0, 0, 0}),
            vectorOf(call("vector calcLaunchVelocityPitch(vector,vector,float,float)", 0.f, 0.f, 0.f, 0.f, 0.f, 0.f,
                          10.f, 0.f, 10.f, -90.f, 45.f)));
  std::vector<float> launch = vectorOf(call("vector calcLaunchVelocityTime(vector,vector,float)", 0.f, 0.f, 0.f, 0.f,
                                            0.f, 0.f, 10.f, 0.f, 20.f, 2.f));
  // The script's signature has no fourth parameter, so the native must supply the 32 itself to
  // match the core function exactly.
  CVector expected = calcLaunchVelocity(CVector(0, 0, 0), CVector(10, 0, 20), 2.0f, 32.0f);
  EXPECT_EQ(std::vector<float>({expected.x, expected.y, expected.z}), launch);
  // A round trip: the orientation of the x axis is turned back into a direction, compared with a
  // tolerance because of rounding.
  std::vector<float> orient = vectorOf(call("Vector deltaToOrient(Vector)", 0.f, 0.f, 0.f, 1.f, 0.f, 0.f));
  std::vector<float> delta = vectorOf(call("Vector orientToDelta(Vector)", 0.f, 0.f, 0.f, orient[0], orient[1], orient[2]));
  EXPECT_NEAR(1.0f, delta[0], 1e-5f);
  EXPECT_NEAR(0.0f, delta[2], 1e-5f);
}

class CGlobalsTestGame : public CTestGameBase {
 public:
  // Answers with its own entry whatever the tag, so the lookup native can be checked without a
  // dialogue database.
  const CDialogDatabaseEntry* poFindUIDatabaseEntry(const char* tag) override { return &m_entry; }
  CDialogDatabaseEntry m_entry;
};

TEST_F(OstrelGlobalsTest, DialogueMotionBlurAndScriptErrors) {
  // On the heap, as every object scripts refer to: a host stack address has no 32-bit form.
  CGlobalsTestGame* game = new CGlobalsTestGame;
  EXPECT_EQ(pointerToAddress32(&game->m_entry), getSlot<uint32_t>(call("@CDialogDatabaseEntry findDBEntry(String)", 0, text("x")), 0));
  // The low byte of 0x100 is zero, so a native that looked at one byte would switch the blur off.
  // The flag must also become 1 and not 0x100.
  call("void enableMotionBlur(bool)", 0x100);  // only the word's truth counts
  EXPECT_EQ(1, gUseMotionBlur);
  call("void enableMotionBlur(bool)", 0);
  EXPECT_EQ(0, gUseMotionBlur);

  COstrelWriter writer;
  writer.emit(eOpMOV, ostrelFrame16(8), ostrelFrame16(-4));  // the message, into the native's block
  // The native's block starts 8 bytes above the frame, where the MOV put the message. The fix-up
  // writes the native's address over the 0, one word after the opcode.
  int failing = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(8));
  writer.addFixup('N', "void GTFO(String)", {{failing + 1, 32}});
  writer.emit(eOpRET);
  std::vector<uint8_t> block(4, 0);
  OstrelVirtualMachine::assignString(block.data(), "the script gave up");
  FastString error;
  EXPECT_EQ(eProcessTickNativeError, run(writer, block, error));
  EXPECT_STREQ("the script gave up", error);
  // The script's MOV copied the word but not the ownership, so the string is released once,
  // through the slot that assignString filled.
  OstrelVirtualMachine::releaseString(block.data());
  delete game;
}

TEST_F(OstrelGlobalsTest, ThreadsStartedKilledAndFound) {
  COstrelWriter writer;
  int quick = writer.emit(eOpRET);
  int idler = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(-1));
  writer.addFixup('N', "void idle()", {{idler + 1, 32}});
  // Two zero operands compare equal, so this jumps back to the CALL every time; the idle call in
  // the loop ends the thread's turn and leaves it alive.
  writer.emit(eOpBEQI, ostrelImm16(idler - writer.here()), ostrelZero(), ostrelZero());
  FastString error;
  OstrelProgram* program = loadRunnable(writer, error);
  ASSERT_NE(nullptr, program);
  // Emitted positions count from the program's start, while beginThread wants addresses in the
  // machine's code memory.
  int quickAddress = program->getCodeStart() + quick, idleAddress = program->getCodeStart() + idler;

  EXPECT_EQ(0, OstrelGlobals::beginThread(quickAddress, false));  // finished at once
  EXPECT_EQ(0, OstrelGlobals::beginThread(0, true));
  int first = OstrelGlobals::beginThread(idleAddress, false);
  EXPECT_NE(0, first);
  // With false, a function that already has a thread is not started again and the handle is 0;
  // with true it gets another thread.
  EXPECT_EQ(0, OstrelGlobals::beginThread(idleAddress, false));
  int second = OstrelGlobals::beginThread(idleAddress, true);
  EXPECT_GT(second, first);
  EXPECT_EQ(program, OstrelVirtualMachine::threadList[OstrelVirtualMachine::findThreadByHandle(first)].program);

  // The last argument is the handle to search after, with 0 for the start, so a script can walk
  // the threads of a function until it gets 0.
  EXPECT_EQ(first, getSlot<int>(call("int findThreadByFunction((void()),int)", 0, idleAddress, 0), 0));
  EXPECT_EQ(second, getSlot<int>(call("int findThreadByFunction((void()),int)", 0, idleAddress, first), 0));
  EXPECT_EQ(0, getSlot<int>(call("int findThreadByFunction((void()),int)", 0, idleAddress, second), 0));
  EXPECT_EQ(1, getSlot<int>(call("bool isThreadActive(int)", 0, first), 0));
  EXPECT_EQ(1, getSlot<int>(call("bool killThreadByHandle(int)", 0, first), 0));
  EXPECT_EQ(0, getSlot<int>(call("bool isThreadActive(int)", 0, first), 0));
  EXPECT_EQ(0, getSlot<int>(call("bool killThreadByHandle(int)", 0, first), 0));
  // The first thread is dead by now, so this one and the second make the two that the next call
  // ends.
  OstrelGlobals::beginThread(idleAddress, true);
  EXPECT_EQ(2, getSlot<int>(call("int killThreadByFunction((void()))", 0, idleAddress), 0));
  EXPECT_EQ(0, getSlot<int>(call("int findThreadByFunction((void()),int)", 0, idleAddress, 0), 0));
}

}  // namespace

/*
 * Checks how events bound by a text key are set up and called, through conditions and commands
 * sharing a base class. Each test starts with two working natives, one that refuses, and a loaded
 * program with three script functions. Text goes in with setData, setup turns it into a binding,
 * and call runs that binding on a caller's argument block, setting it up first if needed. The
 * late-binding switch is static, so the fixture restores it around each test.
 */
#include "OstrelTestMachine.h"

#include "framework/GameBase.h"
#include "script/EventCommand.h"
#include "script/EventCondition.h"
#include "tests/TestGameBase.h"

namespace {

// Fails by raising a native exception instead of writing to the block; the message must reappear
// in the caller's error text.
void refuse_proxy(void* block) { OstrelVirtualMachine::nativeFunctionException("CThing::refuse - called on NULL object", -10); }
// Word 0 is the result slot and word 1 the argument. Eight bytes are read but only four written
// back, so the argument survives: {0, 21} becomes {42, 21}.
void twice_proxy(void* block) {
  int32_t words[2];
  std::memcpy(words, block, 8);
  words[0] = 2 * words[1];
  std::memcpy(block, words, 4);
}

class CEventTestGame : public CTestGameBase {
 public:
  // Gives an empty string until a script exception has been reported, so a stale buffer is never
  // mistaken for a message.
  std::string kept() const { return m_bScriptExceptionReported ? static_cast<const char*>(m_szScriptException) : ""; }
};

class EventBindingTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    CEventBase::allowLateBinding = true;
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void idle()", idle_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void refuse()", refuse_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "int twice(int value)", twice_proxy);
    // bool isBig(int value): value > 10; void waits(): idles; void fails(): divides by zero.
    COstrelWriter writer;
    // The result lies at frame offset -8 and the value at -4, the order of the argument block. The
    // test is 10 < value, so 3 gives 0 and 30 gives 1.
    int isBig = writer.emit(eOpLTI, ostrelFrame16(-8), ostrelImm16(10), ostrelFrame16(-4));
    writer.emit(eOpRET);
    // The call target is emitted as 0 and filled in at load: the fixup names the 32-bit word right
    // after the opcode, hence waits + 1.
    int waits = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(-1));
    writer.addFixup('N', "void idle()", {{waits + 1, 32}});
    writer.emit(eOpRET);
    // No return follows, because the division stops the run before one could be reached.
    int fails = writer.emit(eOpDIVI, ostrelFrame16(8), ostrelOne(), ostrelZero());
    writer.addExport('C', static_cast<uint32_t>(isBig), "bool isBig(int)");
    writer.addExport('C', static_cast<uint32_t>(waits), "void waits()");
    writer.addExport('C', static_cast<uint32_t>(fails), "void fails()");
    writer.addInitFunction("events");
    FastString error;
    ASSERT_NE(nullptr, load("events", writer.text(), error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    CEventBase::allowLateBinding = true;
    OstrelTestMachine::TearDown();
  }
};

TEST_F(EventBindingTest, ConstantsAndTheirSetup) {
  struct SCase {
    const char* text;
    bool bCondition;
    bool bSetUp;
    int32_t result;  // the first word after a call (7 when untouched)
  };
  // The constants ignore case. A command refuses them at setup, and its call then fails too,
  // leaving the block at 7.
  const SCase cases[] = {{"", true, true, 0},         {"TRUE", true, true, 1},  {"false", true, true, 0},
                         {"", false, true, 7},        {"false", false, false, 7}, {"True", false, false, 7}};
  for (const SCase& c : cases) {
    CEventCondition condition("bool <actor>_shouldStop(@CPlatform platform)", 4);
    CEventCommand command("void <actor>_onStop(@CPlatform platform)", 4);
    CEventBase& binding = c.bCondition ? static_cast<CEventBase&>(condition) : command;
    binding.setData(c.text);
    FastString error;
    EXPECT_EQ(c.bSetUp, binding.setup(error)) << c.text;
    if (!c.bSetUp) {
      EXPECT_STREQ("'true' or 'false' constants are only allowed for event conditions, not event commands.", error);
    }
    // 7 is neither a true nor a false result, so a block nobody wrote to can be told apart.
    int32_t block = 7;
    EXPECT_EQ(c.bSetUp, binding.call(&block, 4, nullptr)) << c.text;
    EXPECT_EQ(c.result, block) << c.text;
  }
  char buffer[16];
  CEventCommand command(nullptr, 0);
  command.setData("true");
  // Sixteen bytes hold fifteen characters and the terminator, which is where the expected text
  // stops.
  EXPECT_FALSE(command.setup(buffer, sizeof(buffer)));
  EXPECT_STREQ("'true' or 'fals", buffer);  // cut to the caller's buffer
}

TEST_F(EventBindingTest, SetupFindsFunctionsByKey) {
  CEventCondition condition(nullptr, 8);
  FastString error;
  condition.setData("bool isBig(int)");
  EXPECT_TRUE(condition.setup(error));
  EXPECT_EQ(CEventBase::eBindingVM, condition.getBinding());
  condition.setData("int twice(int)");
  EXPECT_TRUE(condition.setup(error));
  EXPECT_EQ(CEventBase::eBindingNative, condition.getBinding());
  condition.setData("void later()");
  // With late binding allowed, an unknown key is accepted and stays unresolved; once the switch is
  // off, the same key fails setup.
  EXPECT_TRUE(condition.setup(error));
  EXPECT_EQ(CEventBase::eBindingUnresolved, condition.getBinding());
  CEventBase::allowLateBinding = false;
  EXPECT_FALSE(condition.setup(error));
  EXPECT_STREQ("Function 'void later()' not found", error);
  // This key does exist in the export table, so the message differs from the one for a missing
  // function.
  condition.setData("sizeof(Vector)");
  EXPECT_FALSE(condition.setup(error));
  EXPECT_STREQ("'sizeof(Vector)' is not a function.  (It is a symbol of kind #83.)", error);
  // An address can replace the text: 0 selects the constant false, and a script function's address
  // selects the machine.
  condition.setFunctionAddress(0);
  EXPECT_EQ(CEventBase::eBindingFalse, condition.getBinding());
  condition.setFunctionAddress(OstrelVirtualMachine::findExport("bool isBig(int)")->value);
  EXPECT_EQ(CEventBase::eBindingVM, condition.getBinding());
}

TEST_F(EventBindingTest, CallsRunTheFunctionAndReturnItsResult) {
  CEventCondition condition("bool isBig(int value)", 8);
  condition.setData("BOOL ISBIG(INT)");  // set up lazily by the first call
  for (int value : {3, 30}) {
    // The 5 must be overwritten by 0 or 1, while the argument after it must come back unchanged.
    int32_t block[2] = {5, value};
    FastString error;
    ASSERT_TRUE(condition.call(block, 8, &error)) << static_cast<const char*>(error);
    EXPECT_EQ(value > 10 ? 1 : 0, block[0]);
    EXPECT_EQ(value, block[1]);
  }
  CEventCommand native("int twice(int value)", 8);
  native.setData("int twice(int)");
  int32_t block[2] = {0, 21};
  EXPECT_TRUE(native.call(block, 8, nullptr));
  EXPECT_EQ(42, block[0]);
  // No thread with handle 1 may be left once the calls have returned.
  EXPECT_EQ(-1, OstrelVirtualMachine::findThreadByHandle(1));
}

TEST_F(EventBindingTest, FailedCallsSayWhy) {
  struct SCase {
    const char* text;
    int size;
    int given;
    const char* message;
  };
  // The second row shows that the size check comes before the lookup: a missing function called
  // with 4 bytes instead of 8 reports the mismatch. In the fifth row both sizes agree on 4, so
  // only the native's own need of 8 bytes stops the call.
  const SCase cases[] = {
      {"bool isBig(int)", 8, 4, "Call of event bool isBig(int) failed.STACK FRAME SIZE MISMATCH!!  Expected stack frame to be 8 bytes, received 4 bytes"},
      {"void nothing()", 8, 4, "Call of event void nothing() failed.STACK FRAME SIZE MISMATCH!!  Expected stack frame to be 8 bytes, received 4 bytes"},
      {"void waits()", 0, 0, "Call of event void waits() failed.Event call became idle - the function did not complete in one frame."},
      {"void refuse()", 0, 0, "Call of event void refuse() failed.CThing::refuse - called on NULL object"},
      {"int twice(int)", 4, 4, "Call of event int twice(int) failed.Argument block of 4 bytes is too small for the native function (8 bytes)"},
      {"void nothing()", 0, 0, "Call of event void nothing() failed.Function 'void nothing()' not found"},
  };
  for (const SCase& c : cases) {
    CEventCommand command(nullptr, c.size);
    command.setData(c.text);
    int32_t block[2] = {0, 0};
    FastString error;
    EXPECT_FALSE(command.call(block, c.given, &error)) << c.text;
    EXPECT_STREQ(c.message, error) << c.text;
  }
  // Failed calls must not leave a thread behind, including the one that went idle halfway.
  for (int slot = 0; slot < kOstrelMaxThreads; ++slot) EXPECT_LT(OstrelVirtualMachine::threadList[slot].position, 0);
}

TEST_F(EventBindingTest, AFailedRunWithoutAnErrorStringIsReported) {
  // The game has to exist before the call: with no error string to fill, the failure text is kept
  // there.
  CEventTestGame game;
  CEventCommand command(nullptr, 0);
  command.setData("void fails()");
  EXPECT_FALSE(command.call(nullptr, 0, nullptr));
  EXPECT_EQ("Call of event void fails() failed.\nDivide by zero", game.kept());
}

TEST_F(EventBindingTest, BinaryFormAndLimitsAreFatal) {
  // The version comes first as four bytes, low byte first, and the key text follows, ended by a
  // zero.
  uint8_t stored[] = {1, 0, 0, 0, 'v', 'o', 'i', 'd', ' ', 'f', '(', ')', 0, 0, 0, 0};
  CInStreamMemory stream(stored, sizeof(stored));
  CEventCommand command(nullptr, 0);
  command.loadBinary(stream);
  EXPECT_STREQ("void f()", command.getData());
  // Loading only stores the text; nothing is looked up yet.
  EXPECT_EQ(CEventBase::eBindingUnresolved, command.getBinding());
  uint8_t wrong[] = {2, 0, 0, 0, 0, 0, 0, 0};
  CInStreamMemory wrongStream(wrong, sizeof(wrong));
  EXPECT_DEATH(command.loadBinary(wrongStream), "CEventBase::loadBinary - Bad version 2 must be 1");
  CEventCommand nested(nullptr, 0);
  nested.setData("");
  FastString error;
  for (int depth = 0; depth < CEventBase::kCallStackDepth; ++depth) ASSERT_NE(nullptr, nested.beginCall(error));
  // The stack is exactly full here, so one more call is fatal. The death test runs in a child
  // process, so this process still has kCallStackDepth calls to end below.
  EXPECT_DEATH(nested.beginCall(error), "CEventBase::beginCall - call stack overflow calling ''");
  for (int depth = 0; depth < CEventBase::kCallStackDepth; ++depth) nested.endCall();
}

}  // namespace

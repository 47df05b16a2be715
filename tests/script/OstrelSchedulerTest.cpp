/*
 * Drives the thread scheduler of OstrelVirtualMachine with small programs assembled through
 * COstrelWriter. A test emits the body of "void run()", start() loads it as program "t" and puts
 * it on a thread, then either tick() runs the waiting threads as a frame would or
 * processThreadSynchronously() runs one at once. Outcomes are read from the return code, the error
 * text, threadList and the bytes left on a thread's stack. The machine's state is static, so the
 * base fixture brings it up and down around each test. Natives are exported before loading,
 * because programs name them by key.
 */
#include "OstrelTestMachine.h"

#include "core/Address32.h"
#include "framework/GameBase.h"
#include "tests/TestGameBase.h"

namespace {

// A game object that only keeps script errors, the way the game base does.
class CScriptTestGame : public CTestGameBase {
 public:
  bool bReported() const { return m_bScriptExceptionReported; }
  std::string kept() const { return static_cast<const char*>(m_szScriptException); }
  void clearReport() {
    m_bScriptExceptionReported = false;
    m_szScriptException.empty();
  }
};

void fail_proxy(void* block) { OstrelVirtualMachine::nativeFunctionException("Thing::fail - called on NULL object", -10); }

// Frees the slot of the thread that is making this very call, so the interpreter comes back from
// the native to a thread that no longer exists.
void killCurrent_proxy(void* block) { OstrelVirtualMachine::killThread(OstrelVirtualMachine::currentThreadIndex); }

// Runs "void inner()" of the program on a thread of its own, at once; the block receives
// the result, then whether the current thread and time slice came back.
void runInner_proxy(void* block) {
  // Both are read before the inner run switches the machine to its own thread; compared
  // afterwards, they show whether the outer thread is current again.
  int current = OstrelVirtualMachine::currentThreadIndex;
  float* slice = OstrelVirtualMachine::gTimeSlice;
  FastString error;
  int slot = OstrelVirtualMachine::createThread("void inner()", 0, nullptr, error);
  // A refused thread shows as -100 in the result word, and the negative slot never reaches
  // processThreadSynchronously.
  int result = slot < 0 ? -100 : OstrelVirtualMachine::processThreadSynchronously(slot, error);
  int restored = current == OstrelVirtualMachine::currentThreadIndex && slice == OstrelVirtualMachine::gTimeSlice;
  std::memcpy(block, &result, 4);
  std::memcpy(static_cast<uint8_t*>(block) + 4, &restored, 4);
}

class OstrelSchedulerTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void idle()", idle_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void fail()", fail_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "void killCurrent()", killCurrent_proxy);
    OstrelVirtualMachine::exportNativeFunction(nullptr, "int runInner(int restored)", runInner_proxy);
  }

  // CALL of a native named by key; the call instruction's 32-bit operand is fixed up.
  void callNative(COstrelWriter& writer, const char* key, int blockOffset = -1) {
    // The 0 is a placeholder: loading replaces it with the native found under the key. It sits one
    // unit past the opcode, hence address + 1 in the fixup.
    int address = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(blockOffset));
    writer.addFixup('N', key, {{address + 1, 32}});
  }

  // A program "t" whose "void run()" the caller emitted, started on a thread.
  int start(COstrelWriter& writer, int argumentBytes = 0) {
    FastString error;
    // A second call reuses the loaded "t", since loadRunnable would add the export and the init
    // function to the writer again. Index 1 is where the first program loaded after init() goes,
    // so a test must not load another one before it.
    OstrelProgram* program = OstrelVirtualMachine::findProgramByName("t") < 0 ? loadRunnable(writer, error)
                                                                              : OstrelVirtualMachine::programList[1];
    EXPECT_NE(nullptr, program) << static_cast<const char*>(error);
    // The argument block lies just below the frame base: with 8 bytes, frame offsets -8 and -4 are
    // stack bytes 0 and 4, where the tests read results back.
    return OstrelVirtualMachine::createThread("void run()", argumentBytes, program, error);
  }

  // beginTick gives the threads their slice for the frame and processTick spends it, so
  // processTick alone goes on with the same tick.
  int tick(FastString& error) {
    OstrelVirtualMachine::beginTick(1.0f / 30.0f);
    return OstrelVirtualMachine::processTick(error);
  }

  CScriptTestGame m_game;
};

TEST_F(OstrelSchedulerTest, AThreadThatReturnsAtOnceFinishesAndFreesItsSlot) {
  COstrelWriter writer;
  writer.emit(eOpRET);
  int slot = start(writer);
  ASSERT_EQ(0, slot);
  int handle = OstrelVirtualMachine::threadList[slot].handle;
  EXPECT_NE(0, handle);
  EXPECT_EQ(slot, OstrelVirtualMachine::findThreadByHandle(handle));
  EXPECT_EQ(-1, OstrelVirtualMachine::findThreadByHandle(0));
  FastString error;
  EXPECT_EQ(eProcessTickFinished, OstrelVirtualMachine::processThreadSynchronously(slot, error));
  // Position -1 marks a free slot; a thread that runs to its end is released without killThread.
  EXPECT_EQ(-1, OstrelVirtualMachine::threadList[slot].position);
  EXPECT_EQ(-1, OstrelVirtualMachine::findThreadByHandle(handle));
  // Handles count on from thread to thread instead of following the slot, so one kept from a
  // finished thread does not find its successor.
  EXPECT_EQ(handle + 1, OstrelVirtualMachine::threadList[start(writer)].handle);
}

TEST_F(OstrelSchedulerTest, TheThirtyThirdThreadIsRefusedWithEveryCallStackDumped) {
  COstrelWriter writer;
  writer.emit(eOpRET);
  // None of these threads is run, so they all stay active with a single frame each, which gives
  // one dump line per thread below.
  for (int i = 0; i < kOstrelMaxThreads; ++i) ASSERT_EQ(i, start(writer));
  FastString error;
  testing::internal::CaptureStdout();
  EXPECT_EQ(-1, OstrelVirtualMachine::createThread("void run()", 0, nullptr, error));
  std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_STREQ("Too many threads already active.  (See debug output for list of active threads)", error);
  int lines = 0;
  for (size_t at = dump.find(": t\n"); at != std::string::npos; at = dump.find(": t\n", at + 1)) ++lines;
  EXPECT_EQ(kOstrelMaxThreads, lines) << dump;
}

TEST_F(OstrelSchedulerTest, IdleThreadsResumeOnTheNextTick) {
  COstrelWriter writer;
  writer.emit(eOpADDI, ostrelFrame16(-4), ostrelFrame16(-4), ostrelOne());
  callNative(writer, "void idle()");
  // Branch offsets count from the branch itself, so minus its own address lands on address 0, the
  // ADDI. Comparing zero with zero makes the jump unconditional: a resumed thread jumps, adds one
  // and idles again.
  writer.emit(eOpBEQI, ostrelImm16(-writer.here()), ostrelZero(), ostrelZero());
  int first = start(writer, 4);
  int second = start(writer, 4);
  FastString error;
  for (int frame = 1; frame <= 3; ++frame) {
    EXPECT_EQ(eProcessTickIdle, tick(error));
    for (int slot : {first, second}) EXPECT_EQ(frame, getSlot<int>(std::vector<uint8_t>(
                                                           OstrelVirtualMachine::threadList[slot].stack,
                                                           OstrelVirtualMachine::threadList[slot].stack + 4), 0));
  }
  // A synchronous run that goes idle says so and leaves the thread to its caller.
  EXPECT_EQ(eProcessTickIdle, OstrelVirtualMachine::processThreadSynchronously(first, error));
  EXPECT_STREQ("Thread did not complete immediately, idle() was called.", error);
  EXPECT_GE(OstrelVirtualMachine::threadList[first].position, 0);
}

TEST_F(OstrelSchedulerTest, TheInstructionBudgetEndsALoopAndLaterThreadsWait) {
  COstrelWriter writer;
  writer.emit(eOpBEQI, ostrelZero(), ostrelZero(), ostrelZero());  // branches to itself
  int looping = start(writer);
  FastString error;
  // Takes a code address instead of a key. The second thread starts at the same branch but in a
  // later slot, so the looping one comes first.
  int later = OstrelVirtualMachine::createThread(OstrelVirtualMachine::programList[1]->getCodeStart(), 0, nullptr, error);
  testing::internal::CaptureStdout();
  EXPECT_EQ(eProcessTickInfiniteLoop, tick(error));
  testing::internal::GetCapturedStdout();
  // The failing thread stays current, which tells the caller whom to kill.
  EXPECT_EQ(looping, OstrelVirtualMachine::currentThreadIndex);
  EXPECT_GT(*OstrelVirtualMachine::threadList[later].timeSlice, 0.0f);  // never run in that tick
  EXPECT_EQ(1, OstrelVirtualMachine::threadList[later].position);
  // A find() result of 0 means that the error begins with this text; processTick adds the call
  // stack after the line break, while a synchronous run gives the bare message.
  EXPECT_EQ(0u, std::string(error).find("Infinite loop.  (Missing idle() call?)\n"));
}

TEST_F(OstrelSchedulerTest, TheBudgetCountsTheIdleCallToo) {
  // 10,000 moves, then idle() as the 10,001st instruction.
  COstrelWriter writer;
  for (int i = 0; i < 10000; ++i) writer.emit(eOpMOV, ostrelFrame16(8), ostrelOne());
  callNative(writer, "void idle()");
  writer.emit(eOpRET);
  int slot = start(writer);
  FastString error;
  EXPECT_EQ(eProcessTickInfiniteLoop, OstrelVirtualMachine::processThreadSynchronously(slot, error));
  EXPECT_STREQ("Infinite loop.  (Missing idle() call?)", error);
  // Code start 1, moves of 2 units and a call of 4 give 1 + 20,000 + 4 = 20,005. The thread
  // stopped just past the idle call, so running out of budget wins over going idle.
  EXPECT_EQ(OstrelVirtualMachine::programList[1]->getCodeStart() + 10000 * 2 + 4,
            OstrelVirtualMachine::threadList[slot].position);
}

TEST_F(OstrelSchedulerTest, ANativeErrorFailsTheThreadAndIsReportedOnce) {
  COstrelWriter writer;
  writer.emit(eOpMOV, ostrelFrame16(8), ostrelOne());
  callNative(writer, "void fail()");
  writer.emit(eOpRET);
  int slot = start(writer);
  FastString error;
  testing::internal::CaptureStdout();
  EXPECT_EQ(eProcessTickNativeError, tick(error));
  std::string dump = testing::internal::GetCapturedStdout();
  // A failed thread keeps its slot and position until it is killed, so the expected call stack
  // line can be built from it.
  int position = OstrelVirtualMachine::threadList[slot].position;
  char line[64];
  std::snprintf(line, sizeof(line), "%04X: t", position);
  EXPECT_EQ(std::string("Thing::fail - called on NULL object\n") + line, std::string(error));
  EXPECT_EQ(std::string(line) + "\n", dump);
  EXPECT_TRUE(m_game.bReported());
  EXPECT_EQ(std::string(error), m_game.kept());
  // The game kills the failed thread; the next tick has nothing to report.
  OstrelVirtualMachine::killThread(OstrelVirtualMachine::currentThreadIndex);
  m_game.clearReport();
  EXPECT_EQ(eProcessTickIdle, tick(error));
  EXPECT_FALSE(m_game.bReported());
  EXPECT_EQ(0, OstrelVirtualMachine::nativeFunctionExceptionCode);
}

TEST_F(OstrelSchedulerTest, OnlyTheFirstErrorIsKept) {
  COstrelWriter writer;
  callNative(writer, "void fail()");
  writer.emit(eOpRET);
  start(writer);
  start(writer);
  FastString error;
  testing::internal::CaptureStdout();
  EXPECT_EQ(eProcessTickNativeError, tick(error));
  std::string first = m_game.kept();
  OstrelVirtualMachine::killThread(OstrelVirtualMachine::currentThreadIndex);
  // Without a new beginTick the second thread still has its slice from the tick above, so it runs
  // now and fails in turn.
  EXPECT_EQ(eProcessTickNativeError, OstrelVirtualMachine::processTick(error));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(1, OstrelVirtualMachine::currentThreadIndex);
  EXPECT_EQ(first, m_game.kept());
}

TEST_F(OstrelSchedulerTest, ThreadsCreatedDuringATickRunInTheNext) {
  COstrelWriter writer;
  // run: start "void child()" (its address fixed up) with a 4-byte block, then finish.
  int alloc = writer.emit(eOpALLOCTHREAD, ostrelFrame16(-8), ostrelImm32(0), ostrelImm16(4));
  writer.addFixup('C', "void child()", {{alloc + 2, 32}});
  writer.emit(eOpRET);
  int child = writer.emit(eOpRET);
  writer.addExport('C', static_cast<uint32_t>(child), "void child()");
  int slot = start(writer, 8);
  FastString error;
  // A tick reports idle even when its thread ran to the end; eProcessTickFinished comes from the
  // synchronous runs.
  EXPECT_EQ(eProcessTickIdle, tick(error));
  EXPECT_EQ(-1, OstrelVirtualMachine::threadList[slot].position);
  // The stack bytes of the freed slot can still be read. The instruction left two words from frame
  // -8 on: the child's handle at byte 0 and the 32-bit address of the child's stack at byte 4.
  const uint8_t* stack = OstrelVirtualMachine::threadList[slot].stack;
  int handle = getSlot<int>(std::vector<uint8_t>(stack, stack + 8), 0);
  int childSlot = OstrelVirtualMachine::findThreadByHandle(handle);
  ASSERT_GE(childSlot, 0);
  EXPECT_EQ(pointerToAddress32(OstrelVirtualMachine::threadList[childSlot].stack),
            getSlot<uint32_t>(std::vector<uint8_t>(stack, stack + 8), 4));
  EXPECT_GE(OstrelVirtualMachine::threadList[childSlot].position, 0);  // not run in that tick
  EXPECT_EQ(eProcessTickIdle, tick(error));
  EXPECT_EQ(-1, OstrelVirtualMachine::findThreadByHandle(handle));
}

TEST_F(OstrelSchedulerTest, NestedRunsRestoreTheRunningThread) {
  COstrelWriter writer;
  // Block offset 8 skips the frame's own two slots, so the native's result is at stack byte 8 and
  // its restored flag at 12.
  callNative(writer, "int runInner(int)", 8);
  writer.emit(eOpRET);
  int inner = writer.emit(eOpMOV, ostrelFrame16(8), ostrelOne());
  writer.emit(eOpRET);
  writer.addExport('C', static_cast<uint32_t>(inner), "void inner()");
  int slot = start(writer);
  FastString error;
  EXPECT_EQ(eProcessTickFinished, OstrelVirtualMachine::processThreadSynchronously(slot, error))
      << static_cast<const char*>(error);
  // The native's block follows the frame's two slots.
  const uint8_t* stack = OstrelVirtualMachine::threadList[slot].stack;
  EXPECT_EQ(eProcessTickFinished, getSlot<int>(std::vector<uint8_t>(stack, stack + 16), 8));
  EXPECT_EQ(1, getSlot<int>(std::vector<uint8_t>(stack, stack + 16), 12));
  EXPECT_EQ(-1, OstrelVirtualMachine::currentThreadIndex);
}

TEST_F(OstrelSchedulerTest, ANativeThatEndsItsOwnThreadStopsItAtOnce) {
  COstrelWriter writer;
  callNative(writer, "void killCurrent()");
  writer.emit(eOpDIVI, ostrelFrame16(0), ostrelOne(), ostrelZero());  // never reached
  int slot = start(writer);
  FastString error;
  // Had the interpreter gone on after the call, the division by zero would have failed the tick
  // and been reported.
  EXPECT_EQ(eProcessTickIdle, tick(error));
  EXPECT_EQ(-1, OstrelVirtualMachine::threadList[slot].position);
  EXPECT_FALSE(m_game.bReported());
}

TEST_F(OstrelSchedulerTest, ScriptsReadTheirTimeSliceThroughTheExportedReference) {
  COstrelWriter writer;
  int load = writer.emit(eOpMOV, ostrelFrame16(-8), ostrelAbs32(0));
  writer.addFixup('D', "@float gTimeSlice", {{load + 2, 32}});
  // Reading through a reference takes two steps: the first MOV copies the address kept in the
  // exported variable to frame -8, and this one follows it to the float.
  writer.emit(eOpMOV, ostrelFrame16(-4), ostrelPtrMember16(-8, 0));
  writer.emit(eOpRET);
  int slot = start(writer, 8);
  FastString error;
  // A synchronous run takes its slice from the game's m_fDt, with no beginTick needed. 0.25 is
  // exact in binary, so plain equality will do.
  m_game.m_fDt = 0.25f;
  EXPECT_EQ(eProcessTickFinished, OstrelVirtualMachine::processThreadSynchronously(slot, error));
  const uint8_t* stack = OstrelVirtualMachine::threadList[slot].stack;
  EXPECT_EQ(0.25f, getSlot<float>(std::vector<uint8_t>(stack, stack + 8), 4));
  // After the run the pointer rests on zeroTimeSlice instead of the finished thread's slice, and
  // can still be dereferenced.
  EXPECT_EQ(&OstrelVirtualMachine::scriptMemory->zeroTimeSlice, OstrelVirtualMachine::gTimeSlice);
}

TEST_F(OstrelSchedulerTest, TheCallStackShowsTheInnermostFrameFirst) {
  COstrelWriter writer;
  int call = writer.emit(eOpCALL, ostrelImm32(0), ostrelImm16(8));
  writer.addFixup('C', "void f()", {{call + 1, 32}});
  writer.emit(eOpRET);
  int f = writer.emit(eOpDIVI, ostrelFrame16(8), ostrelOne(), ostrelZero());
  writer.addExport('C', static_cast<uint32_t>(f), "void f()");
  int slot = start(writer);
  FastString error;
  EXPECT_EQ(eProcessTickDivideByZero, OstrelVirtualMachine::processThreadSynchronously(slot, error));
  // Hides the fixture's start() from here on. Writer addresses count from 0 and thread positions
  // from the code start, so it is added to both expected lines.
  int start = OstrelVirtualMachine::programList[1]->getCodeStart();
  char expected[64];
  // The inner line is the failing DIVI itself, the outer one the return position behind the 4-unit
  // call: 1 + 0 + 4 prints as 0005.
  std::snprintf(expected, sizeof(expected), "%04X: t\n%04X: t\n", start + f, start + call + 4);
  testing::internal::CaptureStdout();
  OstrelVirtualMachine::dumpThreadCallStack(slot, gOutStreamDebug, nullptr);
  EXPECT_EQ(expected, testing::internal::GetCapturedStdout());
  // Position 0 lies before the first program's code start of 1, so no program name is found; frame
  // base 0 leaves no caller to walk to.
  OstrelVirtualMachine::threadList[slot].position = 0;
  OstrelVirtualMachine::threadList[slot].frameBase = 0;
  testing::internal::CaptureStdout();
  OstrelVirtualMachine::dumpThreadCallStack(slot, gOutStreamDebug, nullptr);
  EXPECT_EQ("0000: ???\n", testing::internal::GetCapturedStdout());
}

}  // namespace

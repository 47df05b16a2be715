// Programs written to break out of the machine: each must end with an error result and
// leave everything outside the script's memory as it was (the sanitizer build watches).
#include "OstrelTestMachine.h"

#include "core/Address32.h"

namespace {

// SetUp exports this variable, which makes its four bytes host memory that a script may write.
int s_engineValue = 1234;
int s_guardAfter = 5678;
// Its address is used as a call target without being exported; running it would zero s_guardAfter.
void attemptHost(void* block) { s_guardAfter = 0; }

class OstrelHostileTest : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    OstrelVirtualMachine::exportGlobalVariable("int gEngineValue", &s_engineValue, nullptr, nullptr);
  }

  // Runs the writer's "void run()" with a 16-byte block; the result and the message.
  int attempt(COstrelWriter& writer, FastString& error) {
    // The frame starts at the end of the block, so the scripts reach its four words at frame
    // offsets -16 to -4.
    std::vector<uint8_t> block(16, 0);
    return run(writer, block, error);
  }
};

TEST_F(OstrelHostileTest, WildAddressesAreRefused) {
  // The first address past script memory. A word there lies wholly outside, while a 12-byte vector
  // at memoryEnd - 8 starts inside and overruns by 4 bytes.
  uint32_t memoryEnd = pointerToAddress32(OstrelVirtualMachine::scriptMemory) + sizeof(SOstrelScriptMemory);
  uint32_t engine = pointerToAddress32(&s_engineValue);
  struct SCase {
    const char* name;
    int opcode;
    SOstrelOperand d, a;
    const char* message;
  };
  // The check must cover the operand's full size and not only its start: the exported int admits 4
  // bytes, so a vector on it or a word at engine + 4 is refused. The member row goes through the
  // forged word at frame offset -16, and the string row uses that word as a string reference,
  // which has a message of its own.
  const SCase cases[] = {
      {"write to a wild address", eOpMOV, ostrelAbs32(0xDEAD0000), ostrelOne(), "Invalid pointer in dest operand"},
      {"read from a wild address", eOpMOV, ostrelFrame16(-4), ostrelAbs32(0x7FFF0000), "Invalid pointer in src1 operand"},
      {"read the code memory", eOpMOV, ostrelFrame16(-4), ostrelAbs32(pointerToAddress32(OstrelVirtualMachine::code)),
       "Invalid pointer in src1 operand"},
      {"vector over the end of script memory", eOpMOVVEC, ostrelAbs32(memoryEnd - 8), ostrelZero(),
       "Invalid pointer in dest operand"},
      {"word past the end of script memory", eOpMOV, ostrelAbs32(memoryEnd), ostrelOne(),
       "Invalid pointer in dest operand"},
      {"vector over an engine int", eOpMOVVEC, ostrelAbs32(engine), ostrelZero(), "Invalid pointer in dest operand"},
      {"the word after an engine int", eOpMOV, ostrelAbs32(engine + 4), ostrelOne(), "Invalid pointer in dest operand"},
      {"forged member base", eOpMOV, ostrelPtrMember16(-16, 0), ostrelOne(), "Invalid pointer in dest operand"},
      {"forged string", eOpMOVSTRING, ostrelFrame16(-4), ostrelFrame16(-16), "Invalid string in src1 operand"},
  };
  for (const SCase& c : cases) {
    COstrelWriter writer;
    writer.emit(eOpMOV, ostrelFrame16(-16), ostrelImm32(0x08001000));  // a forged reference
    writer.emit(c.opcode, c.d, c.a);
    writer.emit(eOpRET);
    FastString error;
    int result = attempt(writer, error);
    // Makes room for the next case, whose program is loaded under the same name.
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(eProcessTickInvalidPointer, result) << c.name;
    EXPECT_STREQ(c.message, error) << c.name;
  }
  // A refused write must not happen in part either: the vector aimed at the engine int may not
  // even have stored its first word.
  EXPECT_EQ(1234, s_engineValue);
  EXPECT_EQ(5678, s_guardAfter);

  // The exported engine global itself may be written.
  COstrelWriter allowed;
  // Shows that the refusals above depend on address and size and are no general ban on host
  // memory.
  allowed.emit(eOpMOV, ostrelAbs32(engine), ostrelImm16(99));
  allowed.emit(eOpRET);
  FastString error;
  EXPECT_EQ(eProcessTickFinished, attempt(allowed, error));
  EXPECT_EQ(99, s_engineValue);
  // The variable is static and outlives this test, so its starting value is put back.
  s_engineValue = 1234;
}

TEST_F(OstrelHostileTest, CallsOfAnythingButFunctionsAreRefused) {
  struct SCase {
    const char* name;
    int32_t target;
    int result;
    const char* message;
  };
  // Code addresses and natives share one number space: 0x10000 is judged as a code address, while
  // 0x10801, the first value past the native table, and -8, read as unsigned 0xFFFFFFF8, are
  // judged as natives. The two host addresses can differ from run to run, so their rows carry no
  // message to compare.
  const SCase cases[] = {
      {"past the native table", static_cast<int32_t>(kOstrelFirstNative + kOstrelMaxNatives), eProcessTickInvalidPointer,
       "Call of invalid native function 0x10801"},
      {"a data address", static_cast<int32_t>(pointerToAddress32(&s_engineValue)), eProcessTickInvalidPointer, nullptr},
      {"a host function", static_cast<int32_t>(pointerToAddress32(reinterpret_cast<void*>(&attemptHost))),
       eProcessTickInvalidPointer, nullptr},
      {"0x10000", 0x10000, eProcessTickInvalidPointer, "Invalid code address 0x10000"},
      {"negative", -8, eProcessTickInvalidPointer, "Call of invalid native function 0xFFFFFFF8"},
  };
  for (const SCase& c : cases) {
    COstrelWriter writer;
    writer.emit(eOpCALL, ostrelImm32(c.target), ostrelImm16(8), ostrelImm16(-1));
    writer.emit(eOpRET);
    FastString error;
    int result = attempt(writer, error);
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(c.result, result) << c.name;
    if (c.message) {
      EXPECT_STREQ(c.message, error) << c.name;
    }
  }
}

TEST_F(OstrelHostileTest, OversizedFramesAndBlocksAreRefused) {
  // Its two vectors need a block of 24 bytes, which the native rows below count on.
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void takesVectors(Vector v, Vector w)", [](void* block) {});
  struct SCase {
    const char* name;
    SOstrelOperand function, frame, block;
    bool bNative;
    const char* message;
  };
  // Offsets count from the frame, which starts at byte 16 of the stack, hence the - 16 in the
  // rows. A frame or block at byte 4080 is refused. The block at 4076 would end at 4100, past the
  // 4096 bytes of the stack. Offset -32 lands at -16, and 10 and 2 land at 26 and 18, which are
  // not multiples of 4.
  const SCase cases[] = {
      {"frame at the limit", ostrelImm16(1), ostrelImm16(4080 - 16), ostrelZero(), false,
       "Stack overflow calling VM function"},
      {"frame far away", ostrelImm16(1), ostrelImm32(0x7FFFFFFF), ostrelZero(), false,
       "Stack overflow calling VM function"},
      {"frame below the stack", ostrelImm16(1), ostrelImm16(-32), ostrelZero(), false,
       "Stack underflow calling VM function"},
      {"misaligned frame", ostrelImm16(1), ostrelImm16(10), ostrelZero(), false, "Misaligned frame calling VM function"},
      {"native block at the limit", ostrelImm32(0), ostrelZero(), ostrelImm16(4080 - 16), true,
       "Stack overflow calling native function"},
      {"native block running off the stack", ostrelImm32(0), ostrelZero(), ostrelImm16(4076 - 16), true,
       "Stack overflow calling native function"},
      {"misaligned native block", ostrelImm32(0), ostrelZero(), ostrelImm16(2), true,
       "Misaligned argument block calling native function"},
      {"native without its block", ostrelImm32(0), ostrelZero(), ostrelImm16(-1), true,
       "Native function called without its argument block"},
  };
  for (const SCase& c : cases) {
    COstrelWriter writer;
    int call = writer.emit(eOpCALL, c.function, c.frame, c.block);
    // The native's address is filled in on loading, over the zero of the function operand. The
    // other rows name code address 1 directly.
    if (c.bNative) writer.addFixup('N', "void takesVectors(Vector,Vector)", {{call + 1, 32}});
    writer.emit(eOpRET);
    FastString error;
    int result = attempt(writer, error);
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(eProcessTickStackError, result) << c.name;
    EXPECT_STREQ(c.message, error) << c.name;
  }
}

TEST_F(OstrelHostileTest, RunawayControlFlowIsRefused) {
  struct SCase {
    const char* name;
    int result;
    const char* message;
  };
  COstrelWriter outOfCode;
  // Branch offsets count from the branch itself. The program sits at code address 1, so 0x20000
  // leads to 0x20001, and -30000 in the next one to -29999, which prints as 0xFFFF8AD1.
  outOfCode.emit(eOpBEQI, ostrelImm32(0x20000), ostrelZero(), ostrelZero());
  COstrelWriter backwards;
  backwards.emit(eOpBEQI, ostrelImm16(-30000), ostrelZero(), ostrelZero());
  COstrelWriter forgedReturn;
  // RET takes the return position from the word at the frame and the caller's frame from the word
  // after it. Both lie in memory that the script can write; here the position is plausible and the
  // frame, 4094, is not.
  forgedReturn.emit(eOpMOV, ostrelFrame16(0), ostrelImm16(1));
  forgedReturn.emit(eOpMOV, ostrelFrame16(4), ostrelImm16(4094));
  forgedReturn.emit(eOpRET);
  COstrelWriter forgedPosition;
  // The other way round: a caller frame of 0 with a return position far outside the code.
  forgedPosition.emit(eOpMOV, ostrelFrame16(0), ostrelImm32(0x7FFFFFFF));
  forgedPosition.emit(eOpMOV, ostrelFrame16(4), ostrelZero());
  forgedPosition.emit(eOpRET);
  COstrelWriter hugeThread;
  // The second operand is the new thread's code address and the third the size of its arguments,
  // here too large.
  hugeThread.emit(eOpALLOCTHREAD, ostrelFrame16(-16), ostrelImm16(1), ostrelImm16(4092));
  hugeThread.emit(eOpRET);
  COstrelWriter nowhereThread;
  nowhereThread.emit(eOpALLOCTHREAD, ostrelFrame16(-16), ostrelZero(), ostrelZero());
  nowhereThread.emit(eOpRET);
  std::pair<COstrelWriter*, SCase> cases[] = {
      {&outOfCode, {"branch past the code", eProcessTickInvalidPointer, "Invalid code address 0x20001"}},
      {&backwards, {"branch before the code", eProcessTickInvalidPointer, "Invalid code address 0xFFFF8AD1"}},
      {&forgedReturn, {"forged caller frame", eProcessTickStackError, "Stack corrupt on return"}},
      {&forgedPosition, {"forged return position", eProcessTickInvalidPointer, "Invalid code address 0x7FFFFFFF"}},
      {&hugeThread, {"thread block too big", eProcessTickThreadError, "ALLOCTHREAD failed.  Invalid thread argument size 4092"}},
      {&nowhereThread, {"thread at address 0", eProcessTickThreadError,
                        "ALLOCTHREAD failed.  Invalid VM code address 0x0 for a thread"}},
  };
  for (auto& c : cases) {
    FastString error;
    int result = attempt(*c.first, error);
    // Also frees code address 1 for the next program, on which the addresses in the expected
    // messages depend.
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(c.second.result, result) << c.second.name;
    EXPECT_STREQ(c.second.message, error) << c.second.name;
  }
}

TEST_F(OstrelHostileTest, AnInstructionRunningOffTheCodeMemoryIsRefused) {
  // The last code word holds an instruction whose operands would lie past the memory.
  OstrelVirtualMachine::code[kOstrelCodeWords - 1] = makeOstrelInstruction(eOpMOV, eModeImm32, eModeImm32, eModeZero);
  FastString error;
  // A start at the last word is accepted; the error comes when the instruction is read.
  int slot = OstrelVirtualMachine::createThread(kOstrelCodeWords - 1, 0, nullptr, error);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(eProcessTickInvalidPointer, OstrelVirtualMachine::processThreadSynchronously(slot, error));
  EXPECT_STREQ("Invalid code address 0xFFFF", error);
  // The limits of thread creation itself: a start one word past the memory, and then a negative
  // argument size, yield no thread.
  EXPECT_EQ(-1, OstrelVirtualMachine::createThread(kOstrelCodeWords, 0, nullptr, error));
  EXPECT_EQ(-1, OstrelVirtualMachine::createThread(1, -4, nullptr, error));
}

}  // namespace

// Compiled code can copy a string word as a plain word. The copy must not count: when the
// string it names is released through its first slot and the pool hands the body to a
// new owner, neither a store into the copy nor unloading the program may release it.
FastString s_otherOwner;
// Five letters, as in "first", so that the pool can hand out the body that was just freed.
void takeAFreedBody(void* block) { s_otherOwner = "fifth"; }

TEST_F(OstrelHostileTest, ACopiedStringWordNeverReleasesAStringItDoesNotOwn) {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void takeAFreedBody()", takeAFreedBody);
  int poolBlocks = String::getFastHeap().getUsedBlocks();
  // The first pass leaves the copy to unloading alone; the second also stores into it beforehand.
  for (bool bStoreIntoCopy : {false, true}) {
    COstrelWriter writer;
    writer.setDataSize(8);
    writer.addString("first");
    writer.addString("second");
    // A plain MOV puts the word of "first" into the slot at 4 without making that slot its owner.
    // The addresses 0 and 4 are offsets in the program's data, which the fix-up turns into real
    // ones.
    int copy = writer.emit(eOpMOV, ostrelAbs32(4), ostrelAbs32(0));
    // This has to come before the call: it releases "first" through its own slot, so that the body
    // is free when the native asks for one.
    int store = writer.emit(eOpMOVSTRING, ostrelAbs32(0), ostrelFrame16(-8));  // the block's zero: ""
    // The next string of its size takes the body that "first" freed.
    int call = writer.emit(eOpCALL, ostrelImm32(0));
    int second = bStoreIntoCopy ? writer.emit(eOpMOVSTRING, ostrelAbs32(4), ostrelFrame16(-8)) : -1;
    writer.emit(eOpRET);
    // A 32-bit operand spans two code words, so the MOV has its addresses at +1 and +3. The stores
    // read from the frame and have one address to patch.
    std::vector<std::pair<int, int>> dataWords = {{copy + 1, 32}, {copy + 3, 32}, {store + 1, 32}};
    if (second >= 0) dataWords.push_back({second + 1, 32});
    writer.addFixup('D', "__t_data", dataWords);
    writer.addFixup('N', "void takeAFreedBody()", {{call + 1, 32}});
    std::vector<uint8_t> block(16, 0);
    FastString error;
    EXPECT_EQ(eProcessTickFinished, run(writer, block, error)) << static_cast<const char*>(error);
    OstrelVirtualMachine::unloadProgramByName("t");
    // Compared after unloading, the last point at which the copied word could have released the
    // body.
    EXPECT_STREQ("fifth", s_otherOwner) << bStoreIntoCopy;
    // The host string holds a pool block of its own. Once that is given back, the count must match
    // the start: fewer would mean a double release, more a leak.
    s_otherOwner.empty();
    EXPECT_EQ(poolBlocks, String::getFastHeap().getUsedBlocks()) << bStoreIntoCopy;
  }
}

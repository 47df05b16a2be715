// The interpreter keeps each instruction decoded: the same instruction must give the same
// result and message in every operand form, and code written after it was decoded (by a
// loader, a patch or a native in the middle of a run) must run as it now stands.
#include "OstrelTestMachine.h"

#include <cmath>

namespace {

// The argument block: destination, first and second source, 12 bytes each, then a slot
// for a pointer to the block; the frame starts right after it.
const int kSlotD = 0, kSlotA = 12, kSlotB = 24, kSlotP = 36, kBlockBytes = 48;
SOstrelOperand blockSlot(int offset) { return ostrelFrame16(offset - kBlockBytes); }

uint32_t floatWord(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

struct SFormOutcome {
  int result;
  std::string message;
  uint32_t d;
};

class OstrelInterpreterTest : public OstrelTestMachine {
 protected:
  // Runs "void run()" of the loaded program "t" again with a fresh block.
  int runAgain(std::vector<uint8_t>& block, FastString& error) {
    int slot = OstrelVirtualMachine::createThread("void run()", static_cast<int>(block.size()), nullptr, error);
    if (slot < 0) return 98;
    OstrelThread& thread = OstrelVirtualMachine::threadList[slot];
    std::memcpy(thread.stack, block.data(), block.size());
    int result = OstrelVirtualMachine::processThreadSynchronously(slot, error);
    std::memcpy(block.data(), thread.stack, block.size());
    if (result != eProcessTickFinished) OstrelVirtualMachine::killThread(slot);
    return result;
  }

  // One instruction with each operand in a form: 'F' a frame slot, 'K' a 32-bit
  // immediate of the value, 'A' a word of the program's data, 'P' a member of the block
  // through a pointer in a frame slot. A branch takes d as its offset and stores 2 when
  // taken, 1 when not.
  SFormOutcome runInForms(int opcode, uint32_t a, uint32_t b, const char* forms) {
    bool bBranch = opcode >= eOpBLTI && opcode <= eOpBNEB;
    COstrelWriter writer;
    writer.setDataSize(12);
    std::vector<std::pair<int, int>> dataWords;
    auto operand = [&](char form, int offset, uint32_t value) {
      if (form == 'K') return ostrelImm32(static_cast<int32_t>(value));
      if (form == 'A') return ostrelAbs32(static_cast<uint32_t>(offset / 3));  // data words 0, 4, 8
      if (form == 'P') return ostrelPtrMember16(kSlotP - kBlockBytes, offset);
      return blockSlot(offset);
    };
    // Emits and records the data fixups of its Abs32 operands.
    auto emit = [&](int op, SOstrelOperand d, SOstrelOperand x, SOstrelOperand y) {
      int address = writer.emit(op, d, x, y);
      int word = address + 1;
      for (const SOstrelOperand& o : {d, x, y}) {
        if (o.mode == eModeAbs32) dataWords.push_back({word, 32});
        word += ostrelOperandWords(o.mode);
      }
      return address;
    };
    emit(eOpLEA, blockSlot(kSlotP), blockSlot(0), ostrelZero());
    emit(eOpMOV, ostrelAbs32(0), blockSlot(kSlotD), ostrelZero());
    emit(eOpMOV, ostrelAbs32(4), blockSlot(kSlotA), ostrelZero());
    emit(eOpMOV, ostrelAbs32(8), blockSlot(kSlotB), ostrelZero());
    SOstrelOperand x = operand(forms[1], kSlotA, a), y = operand(forms[2], kSlotB, b);
    if (bBranch) {
      int branch = emit(opcode, ostrelImm16(0), x, y);
      emit(eOpMOV, blockSlot(kSlotD), ostrelImm16(1), ostrelZero());
      emit(eOpRET, ostrelZero(), ostrelZero(), ostrelZero());
      writer.patchDest16(branch, writer.here() - branch);
      emit(eOpMOV, blockSlot(kSlotD), ostrelImm16(2), ostrelZero());
    } else {
      emit(opcode, operand(forms[0], kSlotD, 0), x, y);
      if (forms[0] == 'A') emit(eOpMOV, blockSlot(kSlotD), ostrelAbs32(0), ostrelZero());
    }
    emit(eOpRET, ostrelZero(), ostrelZero(), ostrelZero());
    writer.addFixup('D', "__t_data", dataWords);
    std::vector<uint8_t> block(kBlockBytes, 0);
    putSlot(block, kSlotD, 0x5A5A5A5Au);
    putSlot(block, kSlotA, a);
    putSlot(block, kSlotB, b);
    FastString error;
    SFormOutcome outcome;
    outcome.result = run(writer, block, error);
    OstrelVirtualMachine::unloadProgramByName("t");
    outcome.message = static_cast<const char*>(error);
    outcome.d = getSlot<uint32_t>(block, kSlotD);
    return outcome;
  }
};

TEST_F(OstrelInterpreterTest, EveryOperandFormGivesTheSameResult) {
  const int opcodes[] = {eOpMOV,  eOpFTOI, eOpITOF, eOpADDI, eOpSUBI, eOpMULI, eOpDIVI, eOpMODI, eOpADDF,
                         eOpSUBF, eOpMULF, eOpDIVF, eOpMODF, eOpBLTI, eOpBLTF, eOpBLEI, eOpBLEF, eOpBEQI,
                         eOpBEQF, eOpBEQB, eOpBNEI, eOpBNEF, eOpBNEB, eOpLTI,  eOpLTF,  eOpLEI,  eOpLEF,
                         eOpEQI,  eOpEQF,  eOpEQB,  eOpNEI,  eOpNEF,  eOpNEB};
  // Values read as ints, floats and bools; the last pair divides by zero.
  const std::pair<uint32_t, uint32_t> values[] = {
      {static_cast<uint32_t>(-7), 3}, {floatWord(-1.5f), floatWord(0.5f)}, {0x100, floatWord(std::nanf(""))}, {5, 0}};
  const char* const forms[] = {"FKK", "FFK", "AAA", "PFK", "FAP", "PPP", "AKF"};
  for (int opcode : opcodes) {
    for (const auto& value : values) {
      SFormOutcome expected = runInForms(opcode, value.first, value.second, "FFF");
      for (const char* form : forms) {
        SFormOutcome outcome = runInForms(opcode, value.first, value.second, form);
        EXPECT_EQ(expected.result, outcome.result) << opcode << " " << form << " " << value.first;
        EXPECT_EQ(expected.message, outcome.message) << opcode << " " << form << " " << value.first;
        EXPECT_EQ(expected.d, outcome.d) << opcode << " " << form << " " << value.first;
      }
    }
  }
  // The frame form itself, against known values.
  EXPECT_EQ(static_cast<uint32_t>(-4), runInForms(eOpADDI, static_cast<uint32_t>(-7), 3, "FFF").d);
  EXPECT_EQ(2u, runInForms(eOpMODI, static_cast<uint32_t>(-7), 3, "FFF").d);
  EXPECT_EQ("Divide by zero", runInForms(eOpDIVI, 5, 0, "FFF").message);
  EXPECT_EQ(2u, runInForms(eOpBEQB, 0x100, 0, "FFF").d);
}

TEST_F(OstrelInterpreterTest, FrameChecksKeepTheirOrder) {
  // Every frame offset is tested as the operands are decoded, before any operand is
  // checked for the width of its value.
  struct SCase {
    const char* name;
    int opcode;
    SOstrelOperand d, a, b;
    int result;
    const char* message;
  };
  const SCase cases[] = {
      {"narrow dest, src1 below the stack", eOpADDI, ostrelFrame16(4094 - kBlockBytes), ostrelFrame16(-kBlockBytes - 4),
       ostrelOne(), eProcessTickStackError, "Stack underflow in src1 operand"},
      {"narrow dest", eOpADDI, ostrelFrame16(4094 - kBlockBytes), blockSlot(kSlotA), ostrelOne(),
       eProcessTickStackError, "Stack overflow in dest operand"},
      {"narrow src2 of a branch", eOpBLTI, ostrelImm16(0), blockSlot(kSlotA), ostrelFrame16(4093 - kBlockBytes),
       eProcessTickStackError, "Stack overflow in src2 operand"},
      {"narrow unused src2", eOpMOV, blockSlot(kSlotD), blockSlot(kSlotA), ostrelFrame32(4095 - kBlockBytes),
       eProcessTickFinished, ""},
      {"unused src2 past the stack", eOpMOV, blockSlot(kSlotD), blockSlot(kSlotA), ostrelFrame32(4096 - kBlockBytes),
       eProcessTickStackError, "Stack overflow in src2 operand"},
      {"write to an immediate", eOpMOV, ostrelImm16(3), blockSlot(kSlotA), ostrelZero(), eProcessTickFinished, ""},
      {"write to zero", eOpADDI, ostrelZero(), blockSlot(kSlotA), ostrelOne(), eProcessTickInvalidPointer,
       "Invalid pointer in dest operand"},
      {"division by an immediate zero", eOpDIVI, blockSlot(kSlotD), blockSlot(kSlotA), ostrelImm16(0),
       eProcessTickDivideByZero, "Divide by zero"},
      {"stack check through a slot", eOpCHKSTACK, blockSlot(kSlotA), ostrelZero(), ostrelZero(), eProcessTickFinished,
       ""},
      {"stack check below the limit", eOpCHKSTACK, ostrelImm16(4079 - kBlockBytes), ostrelZero(), ostrelZero(),
       eProcessTickFinished, ""},
      {"stack check at the limit", eOpCHKSTACK, ostrelImm16(4080 - kBlockBytes), ostrelZero(), ostrelZero(),
       eProcessTickStackError, "Stack overflow"},
      {"null member base", eOpADDI, blockSlot(kSlotD), ostrelPtrMember16(kSlotB - kBlockBytes, 4), ostrelOne(),
       eProcessTickInvalidPointer, "Invalid pointer in src1 operand"},
  };
  for (const SCase& c : cases) {
    COstrelWriter writer;
    writer.emit(c.opcode, c.d, c.a, c.b);
    writer.emit(eOpRET);
    std::vector<uint8_t> block(kBlockBytes, 0);
    putSlot(block, kSlotD, 0x5A5A5A5Au);
    putSlot(block, kSlotA, 7);
    FastString error;
    int result = run(writer, block, error);
    OstrelVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(c.result, result) << c.name;
    EXPECT_STREQ(c.message, error) << c.name;
    if (result < 0) {
      EXPECT_EQ(0x5A5A5A5Au, getSlot<uint32_t>(block, kSlotD)) << c.name;
    }
  }
}

TEST_F(OstrelInterpreterTest, CodeWrittenAfterItRanIsRunAsWritten) {
  COstrelWriter writer;
  int add = writer.emit(eOpADDI, blockSlot(kSlotD), blockSlot(kSlotA), ostrelImm16(1));
  writer.emit(eOpRET);
  FastString error;
  OstrelProgram* program = loadRunnable(writer, error);
  ASSERT_NE(nullptr, program) << static_cast<const char*>(error);
  uint16_t* code = OstrelVirtualMachine::code + program->getCodeStart() + add;
  std::vector<uint8_t> block(kBlockBytes, 0);
  putSlot(block, kSlotA, 10);
  putSlot(block, kSlotB, 100);
  ASSERT_EQ(eProcessTickFinished, runAgain(block, error));
  EXPECT_EQ(11, getSlot<int>(block, kSlotD));

  struct SPatch {
    const char* name;
    int word;
    uint16_t value;
    int expected;
  };
  const SPatch patches[] = {
      {"the immediate", 3, 7, 17},
      {"the opcode", 0, makeOstrelInstruction(eOpSUBI, eModeFrame16, eModeFrame16, eModeImm16), 3},
      {"the immediate again", 3, static_cast<uint16_t>(kSlotB - kBlockBytes), 10 + kBlockBytes - kSlotB},
      {"a source mode", 0, makeOstrelInstruction(eOpSUBI, eModeFrame16, eModeFrame16, eModeFrame16), 10 - 100},
      {"the destination", 1, static_cast<uint16_t>(kSlotP - kBlockBytes), 10 - 100},
  };
  for (const SPatch& patch : patches) {
    code[patch.word] = patch.value;
    ASSERT_EQ(eProcessTickFinished, runAgain(block, error)) << patch.name;
    EXPECT_EQ(patch.expected, getSlot<int>(block, patch.word == 1 ? kSlotP : kSlotD)) << patch.name;
  }
}

// Adds 100 to the immediate of the instruction at the code position it is given.
int s_patchedPosition = 0;
void patchImmediate(void* block) { OstrelVirtualMachine::code[s_patchedPosition + 3] += 100; }

TEST_F(OstrelInterpreterTest, CodePatchedByANativeDuringTheRunIsRunAsPatched) {
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void patchImmediate()", patchImmediate);
  COstrelWriter writer;
  int add = writer.emit(eOpADDI, blockSlot(kSlotD), blockSlot(kSlotD), ostrelImm16(1));
  int call = writer.emit(eOpCALL, ostrelImm32(0), ostrelZero(), ostrelImm16(-1));
  writer.addFixup('N', "void patchImmediate()", {{call + 1, 32}});
  writer.emit(eOpADDI, blockSlot(kSlotA), blockSlot(kSlotA), ostrelOne());
  writer.emit(eOpBLTI, ostrelImm16(add - writer.here()), blockSlot(kSlotA), ostrelImm16(3));
  writer.emit(eOpRET);
  FastString error;
  OstrelProgram* program = loadRunnable(writer, error);
  ASSERT_NE(nullptr, program) << static_cast<const char*>(error);
  s_patchedPosition = program->getCodeStart() + add;
  std::vector<uint8_t> block(kBlockBytes, 0);
  ASSERT_EQ(eProcessTickFinished, runAgain(block, error)) << static_cast<const char*>(error);
  EXPECT_EQ(1 + 101 + 201, getSlot<int>(block, kSlotD));
}

TEST_F(OstrelInterpreterTest, CodeAtTheEndOfTheCodeMemoryRunsAndIsPatched) {
  // The last instructions of the memory, written in place: a MOV, an ADDI and a RET
  // ending one word before the end.
  const int start = kOstrelCodeWords - 8;
  const uint16_t words[] = {makeOstrelInstruction(eOpMOV, eModeFrame16, eModeImm16, eModeZero),
                            static_cast<uint16_t>(kSlotD - kBlockBytes), 5,
                            makeOstrelInstruction(eOpADDI, eModeFrame16, eModeFrame16, eModeOne),
                            static_cast<uint16_t>(kSlotD - kBlockBytes), static_cast<uint16_t>(kSlotD - kBlockBytes),
                            makeOstrelInstruction(eOpRET, eModeZero, eModeZero, eModeZero)};
  std::memcpy(OstrelVirtualMachine::code + start, words, sizeof(words));
  for (int value : {5, 9}) {
    OstrelVirtualMachine::code[start + 2] = static_cast<uint16_t>(value);
    FastString error;
    int slot = OstrelVirtualMachine::createThread(start, kBlockBytes, nullptr, error);
    ASSERT_GE(slot, 0);
    ASSERT_EQ(eProcessTickFinished, OstrelVirtualMachine::processThreadSynchronously(slot, error))
        << static_cast<const char*>(error);
    int32_t sum;
    std::memcpy(&sum, OstrelVirtualMachine::threadList[slot].stack + kSlotD, sizeof(sum));
    EXPECT_EQ(value + 1, sum);
  }
}

}  // namespace

// The encoding of compiled code: a 16-bit instruction word (opcode in bits 0-6, then the
// modes of the destination, first and second source in three bits each), followed by the
// operand words each mode asks for, destination first. 32-bit values are two words, high
// half first. Shared by the interpreter and the tools that write object files.
#pragma once

#include <cstdint>

enum EOstrelOpcode {
  eOpRET = 0, eOpCHKSTACK = 1, eOpDTR = 3, eOpDTRSTRING = 4, eOpTRY = 5, eOpMOV = 6, eOpMOVVEC = 7,
  eOpMOVSTRING = 8, eOpFTOI = 9, eOpITOF = 10, eOpITOS = 11, eOpFTOS = 12, eOpBTOS = 13, eOpVTOS = 14,
  eOpLEA = 15, eOpENDTRY = 16, eOpADDI = 17, eOpADDF = 18, eOpADDV = 19, eOpADDSTRING = 20, eOpSUBI = 21,
  eOpSUBF = 22, eOpSUBV = 23, eOpMULI = 24, eOpMULF = 25, eOpMULVF = 26, eOpDOTV = 27, eOpDIVI = 28,
  eOpDIVF = 29, eOpDIVVF = 30, eOpMODI = 31, eOpMODF = 32, eOpBLTI = 33, eOpBLTF = 34, eOpBLEI = 35,
  eOpBLEF = 36, eOpBEQI = 37, eOpBEQF = 38, eOpBEQV = 39, eOpBEQSTRING = 40, eOpBEQB = 41, eOpBNEI = 42,
  eOpBNEF = 43, eOpBNEV = 44, eOpBNESTRING = 45, eOpBNEB = 46, eOpLTI = 47, eOpLTF = 48, eOpLEI = 49,
  eOpLEF = 50, eOpEQI = 51, eOpEQF = 52, eOpEQV = 53, eOpEQSTRING = 54, eOpEQB = 55, eOpNEI = 56,
  eOpNEF = 57, eOpNEV = 58, eOpNESTRING = 59, eOpNEB = 60, eOpCALL = 61, eOpCTR = 62, eOpCTRSTRING = 63,
  eOpCAST = 64, eOpALLOCTHREAD = 65,
  eOpLastDefined = 65
};

enum EOstrelOperandMode {
  eModeZero = 0,          // read-only zeros (int 0, 0.0, the zero vector)
  eModeOne = 1,           // read-only int 1
  eModeImm16 = 2,         // one word, sign-extended
  eModeFrame16 = 3,       // stack slot at frame base + signed word
  eModeImm32 = 4,         // two words
  eModeAbs32 = 5,         // two words: an absolute address
  eModeFrame32 = 6,       // stack slot at frame base + 32-bit offset
  eModePtrMember16 = 7    // two words: the address in a frame slot, plus a member offset
};

inline uint16_t makeOstrelInstruction(int opcode, int destMode, int src1Mode, int src2Mode) {
  return static_cast<uint16_t>((opcode & 0x7F) | (destMode & 7) << 7 | (src1Mode & 7) << 10 | (src2Mode & 7) << 13);
}

// Operand words a mode takes.
inline int ostrelOperandWords(int mode) { return mode < 2 ? 0 : mode < 4 ? 1 : 2; }

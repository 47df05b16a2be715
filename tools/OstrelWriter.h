// Writer for compiled script object files (.ostrel text): the header, the STRINGS,
// ASSUMPTIONS, EXPORTS, CODE and FIXUPS sections and "END PROGRAM", built from plain C++
// calls. Code is assembled instruction by instruction from an opcode and up to three
// operands; addresses are code positions relative to the program's code start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One operand: its mode and the value its words carry.
struct SOstrelOperand {
  int mode;
  int32_t value;
  int16_t member;  // ptr+member16 only
};

SOstrelOperand ostrelZero();
SOstrelOperand ostrelOne();
SOstrelOperand ostrelImm16(int value);
SOstrelOperand ostrelFrame16(int offset);
SOstrelOperand ostrelImm32(int32_t value);
SOstrelOperand ostrelAbs32(uint32_t address);
SOstrelOperand ostrelFrame32(int32_t offset);
SOstrelOperand ostrelPtrMember16(int frameOffset, int member);

class COstrelWriter {
 public:
  COstrelWriter();

  void setVersion(int version) { m_nVersion = version; }
  void setDataSize(int bytes) { m_nDataSize = bytes; }
  // The header's code size; by default the number of words emitted.
  void setCodeSize(int words) { m_nCodeSize = words; }

  // A string constant (escaped as the format asks); returns its data offset.
  int addString(const std::string& text);
  void addAssumption(char kind, const std::string& symbol, int value);
  void addExport(char kind, uint32_t value, const std::string& symbol);
  // A symbol and the code words its value is added to (width 16 or 32).
  void addFixup(char kind, const std::string& symbol, const std::vector<std::pair<int, int>>& locations);

  // The next instruction's code address.
  int here() const { return static_cast<int>(m_code.size()); }
  // Appends one instruction; returns its address.
  int emit(int opcode, SOstrelOperand dest = ostrelZero(), SOstrelOperand src1 = ostrelZero(),
           SOstrelOperand src2 = ostrelZero());
  // Rewrites the 16-bit operand word that starts the destination of the instruction at
  // address (for branches to code emitted later).
  void patchDest16(int address, int value);
  // Emits "RET" at here() and exports it as the program's initialisation function.
  void addInitFunction(const std::string& programName);

  std::string text() const;

 private:
  struct SCodeLine {
    int address;
    std::vector<uint16_t> words;
  };

  int m_nVersion;
  int m_nDataSize;
  int m_nCodeSize;
  std::vector<uint16_t> m_code;
  std::vector<SCodeLine> m_lines;
  std::vector<std::string> m_strings;
  std::vector<std::string> m_assumptions;
  std::vector<std::string> m_exports;
  std::vector<std::string> m_fixups;
};

std::string escapeOstrelString(const std::string& text);

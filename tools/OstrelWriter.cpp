/*
 * Assembles a program in its text form. Callers add strings, assumptions, exports, fixups and
 * instructions in whatever order suits them, and text() prints them in a fixed order of sections.
 * Instructions are kept twice, as one flat run of words that addresses index and as separate lines
 * for printing, so a change to one must be made to the other.
 */
#include "tools/OstrelWriter.h"

#include "script/OstrelOpcodes.h"

#include <cstdarg>
#include <cstdio>

SOstrelOperand ostrelZero() { return {eModeZero, 0, 0}; }
SOstrelOperand ostrelOne() { return {eModeOne, 0, 0}; }
SOstrelOperand ostrelImm16(int value) { return {eModeImm16, value, 0}; }
SOstrelOperand ostrelFrame16(int offset) { return {eModeFrame16, offset, 0}; }
SOstrelOperand ostrelImm32(int32_t value) { return {eModeImm32, value, 0}; }
SOstrelOperand ostrelAbs32(uint32_t address) { return {eModeAbs32, static_cast<int32_t>(address), 0}; }
SOstrelOperand ostrelFrame32(int32_t offset) { return {eModeFrame32, offset, 0}; }
SOstrelOperand ostrelPtrMember16(int frameOffset, int member) {
  return {eModePtrMember16, frameOffset, static_cast<int16_t>(member)};
}

namespace {

// A 32-bit value goes high word first: 0x00012345 becomes 0001, 2345. A pointer member also takes
// two words, but they are two separate values, the frame offset and then the member. One-word
// operands keep the low 16 bits, so -2 becomes FFFE.
void appendOperandWords(std::vector<uint16_t>& words, const SOstrelOperand& operand) {
  uint32_t value = static_cast<uint32_t>(operand.value);
  switch (ostrelOperandWords(operand.mode)) {
    case 1:
      words.push_back(static_cast<uint16_t>(value));
      break;
    case 2:
      if (operand.mode == eModePtrMember16) {
        words.push_back(static_cast<uint16_t>(value));
        words.push_back(static_cast<uint16_t>(operand.member));
      } else {
        words.push_back(static_cast<uint16_t>(value >> 16));
        words.push_back(static_cast<uint16_t>(value));
      }
      break;
    default:
      break;
  }
}

// The attribute lets the compiler check arguments against the pattern. It sits on a separate
// declaration because GCC does not accept it on a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // Output is cut to 1023 characters. addString and text() join their long pieces outside this
  // function, so the limit does not apply to them.
  char buffer[1024];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof(buffer), pattern, args);
  va_end(args);
  return buffer;
}

}  // namespace

std::string escapeOstrelString(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\t')
      escaped += "\\t";
    else if (c == '\n')
      escaped += "\\n";
    else if (c == '"' || c == '\\')
      escaped += std::string("\\") + c;
    else
      escaped += c;
  }
  return escaped;
}

// A code size of -1 means that text() uses the size of the emitted code.
COstrelWriter::COstrelWriter() : m_nVersion(1), m_nDataSize(0), m_nCodeSize(-1) {}

int COstrelWriter::addString(const std::string& text) {
  // Offsets advance by 4 per string whatever its length: the fifth string returns 16 and is
  // printed with hexadecimal 10.
  int offset = 4 * static_cast<int>(m_strings.size());
  m_strings.push_back(format("%x \"", offset) + escapeOstrelString(text) + "\"");
  return offset;
}

void COstrelWriter::addAssumption(char kind, const std::string& symbol, int value) {
  m_assumptions.push_back(format("%c \"%s\" %d", kind, symbol.c_str(), value));
}

void COstrelWriter::addExport(char kind, uint32_t value, const std::string& symbol) {
  m_exports.push_back(format("%c %x \"%s\"", kind, value, symbol.c_str()));
}

void COstrelWriter::addFixup(char kind, const std::string& symbol, const std::vector<std::pair<int, int>>& locations) {
  m_fixups.push_back(format("%c \"%s\"", kind, symbol.c_str()));
  // Locations follow their symbol on lines of their own, the first number in hexadecimal and the
  // second in decimal: (26, 1) gives @1a.1.
  for (const std::pair<int, int>& location : locations)
    m_fixups.push_back(format("@%x.%d", location.first, location.second));
}

int COstrelWriter::emit(int opcode, SOstrelOperand dest, SOstrelOperand src1, SOstrelOperand src2) {
  SCodeLine line;
  // The address must be taken before the words are appended, so that it names the instruction word
  // and not the end of the code.
  line.address = here();
  line.words.push_back(makeOstrelInstruction(opcode, dest.mode, src1.mode, src2.mode));
  appendOperandWords(line.words, dest);
  appendOperandWords(line.words, src1);
  appendOperandWords(line.words, src2);
  m_code.insert(m_code.end(), line.words.begin(), line.words.end());
  m_lines.push_back(line);
  return line.address;
}

// Expects an address returned by emit, for an instruction with a one-word destination: word 1 is
// then that operand. Both copies are updated, so text() prints the new value.
void COstrelWriter::patchDest16(int address, int value) {
  for (SCodeLine& line : m_lines)
    if (line.address == address && line.words.size() > 1) line.words[1] = static_cast<uint16_t>(value);
  m_code[address + 1] = static_cast<uint16_t>(value);
}

void COstrelWriter::addInitFunction(const std::string& programName) {
  // The init function is a single return instruction, exported at the address emit gives it.
  int address = emit(eOpRET);
  addExport('C', static_cast<uint32_t>(address), "void __" + programName + "_init()");
}

std::string COstrelWriter::text() const {
  int codeSize = m_nCodeSize >= 0 ? m_nCodeSize : here();
  std::string out = format("%d\n%d\n%d\n", m_nVersion, m_nDataSize, codeSize);
  // Empty sections are left out entirely, without BEGIN and END lines.
  auto section = [&out](const char* name, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    out += format("BEGIN %s\n", name);
    for (const std::string& line : lines) out += line + "\n";
    out += format("END %s\n", name);
  };
  section("STRINGS", m_strings);
  section("ASSUMPTIONS", m_assumptions);
  section("EXPORTS", m_exports);
  std::vector<std::string> code;
  for (const SCodeLine& line : m_lines) {
    std::string text = format("%x : %x", line.address, line.words[0]);
    for (size_t word = 1; word < line.words.size(); ++word) text += format(" %x", line.words[word]);
    code.push_back(text);
  }
  // Unlike the other sections, an empty CODE section is still printed when the code size is 0.
  if (!code.empty() || codeSize == 0) {
    out += "BEGIN CODE\n";
    for (const std::string& line : code) out += line + "\n";
    out += "END CODE\n";
  }
  section("FIXUPS", m_fixups);
  out += "END PROGRAM\n";
  return out;
}

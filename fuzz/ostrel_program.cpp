// Compiled script object files (.ostrel text): loaded into a fresh script machine, which
// runs their initialisation function; a program that loads and exports "void main()" has
// that run too. Every run ends within one instruction budget, so inputs cannot hang.
//
// Destructor stack faults (DTR, DTRSTRING, TRY, ENDTRY, CTR, CTRSTRING out of step) are
// fatal stops by design, and random code finds them at once; so that the fuzzer spends
// its time elsewhere, code words with those opcodes in their low bits are changed before
// loading. Their own paths are covered by the unit tests. A fixup can still add its way
// to such a word, so a long run may end on one of those fatal stops: that is not a fault.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

void idle_proxy(void* block) { *OstrelVirtualMachine::gTimeSlice = 0.0f; }

bool isDestructorStackOpcode(int opcode) {
  return opcode == eOpDTR || opcode == eOpDTRSTRING || opcode == eOpTRY || opcode == eOpENDTRY || opcode == eOpCTR ||
         opcode == eOpCTRSTRING;
}

// Rewrites every word after the colon of a CODE line (blanks optional, as the loader reads
// them) whose low seven bits are a destructor stack opcode: a branch may land on an
// operand word and run it as an instruction.
std::string withoutDestructorStackOpcodes(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    size_t cursor = text.find(':', lineStart);
    while (cursor != std::string::npos && cursor < lineEnd) {
      while (cursor < lineEnd && !std::isxdigit(static_cast<unsigned char>(text[cursor]))) ++cursor;
      size_t wordEnd = cursor;
      while (wordEnd < lineEnd && std::isxdigit(static_cast<unsigned char>(text[wordEnd]))) ++wordEnd;
      if (wordEnd == cursor) break;
      // The last hex digit holds the low four bits, the one before it three more: only
      // the low seven bits matter, so the replacement keeps the word's length.
      unsigned long word = std::strtoul(text.substr(cursor, wordEnd - cursor).c_str(), nullptr, 16);
      if (isDestructorStackOpcode(word & 0x7F)) text[wordEnd - 1] = '9';  // no such opcode ends in 9
      cursor = wordEnd;
    }
    lineStart = lineEnd + 1;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = withoutDestructorStackOpcodes(data, size);
  OstrelVirtualMachine::init();
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void idle()", idle_proxy);
  FastString error;
  OstrelProgram* program = OstrelVirtualMachine::createProgram("fuzz", nullptr, error);
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  if (program && program->loadFromStream(stream, error)) {
    int slot = OstrelVirtualMachine::createThread("void main()", 0, program, error);
    if (slot >= 0 && OstrelVirtualMachine::processThreadSynchronously(slot, error) != eProcessTickFinished)
      OstrelVirtualMachine::killThread(slot);
    OstrelVirtualMachine::beginTick(1.0f / 30.0f);
    OstrelVirtualMachine::processTick(error);
  }
  OstrelVirtualMachine::kill();
  return 0;
}

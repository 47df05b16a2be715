// Compiled script object files (.ostrel text): loaded into a fresh script machine, which
// runs their initialisation function; a program that loads and exports "void main()" has
// that run too. Every run ends within one instruction budget, so inputs cannot hang.
// Destructor stack faults are fatal stops by design, so the fuzzer may report those.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdint>

namespace {

void idle_proxy(void* block) { *OstrelVirtualMachine::gTimeSlice = 0.0f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OstrelVirtualMachine::init();
  OstrelVirtualMachine::exportNativeFunction(nullptr, "void idle()", idle_proxy);
  FastString error;
  OstrelProgram* program = OstrelVirtualMachine::createProgram("fuzz", nullptr, error);
  CInStreamMemory stream(data, static_cast<int>(size));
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

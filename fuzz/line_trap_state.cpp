// Saved line-trap records from a save slot: read into a trap, whatever their length and
// content. A record that loads leaves the trap idle or spent at the position it names.
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "game/props/LineTrap.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bReady = false;
  if (!s_bReady) {
    initScratchMemory();
    s_bReady = true;
  }
  CLineTrap* trap = new CLineTrap;
  trap->setName("fuzzed");
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  DynamicString error;
  if (trap->loadState(stream, error) && trap->getCurrState() != CLineTrap::eState_Idle &&
      trap->getCurrState() != CLineTrap::eState_Spent)
    __builtin_trap();
  delete trap;
  return 0;
}

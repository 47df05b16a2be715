// Saved disc-boss records from a save slot: read into a boss, whatever their length and
// content. A record that loads leaves a phase of -1 to 20 waiting for the next frame and a
// health within [0, max]; one that does not changes neither.
#include "core/ScratchMemory.h"
#include "core/String.h"
#include "game/enemies/SyrelleSkorva.h"
#include "io/MemoryStream.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bReady = false;
  if (!s_bReady) {
    initScratchMemory();
    s_bReady = true;
  }
  CSyrelleSkorva* boss = new CSyrelleSkorva;
  boss->setName("fuzzed");
  boss->m_fHealthMax = 1000.0f;
  boss->m_fHealth = 500.0f;
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  DynamicString error;
  if (boss->loadState(stream, error)) {
    if (boss->m_ePreviousCheckpointPhase < -1 || boss->m_ePreviousCheckpointPhase > 20) __builtin_trap();
    if (!(boss->m_fHealth >= 0.0f && boss->m_fHealth <= 1000.0f)) __builtin_trap();
    if (!boss->m_bCheckpointLoadPending) __builtin_trap();
  } else if (boss->m_ePreviousCheckpointPhase != -1 || boss->m_fHealth != 500.0f) {
    __builtin_trap();
  }
  delete boss;
  return 0;
}

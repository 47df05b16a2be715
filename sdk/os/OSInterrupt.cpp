#include "sdk/os/OSInterrupt.h"

#include <atomic>
#include <mutex>

namespace {

const int kMaxSources = 8;
std::atomic<OSHostInterruptSource> s_sources[kMaxSources];
std::recursive_mutex s_interruptLock;
thread_local bool t_disabled = false;

}  // namespace

BOOL OSDisableInterrupts() {
  if (t_disabled) return 0;
  s_interruptLock.lock();
  t_disabled = true;
  return 1;
}

BOOL OSRestoreInterrupts(BOOL enabled) {
  // Only the call that really disabled them gives the lock back.
  if (enabled && t_disabled) {
    t_disabled = false;
    s_interruptLock.unlock();
  }
  return 0;
}

void OSHostAddInterruptSource(OSHostInterruptSource source) {
  for (auto& slot : s_sources) {
    OSHostInterruptSource current = slot.load();
    if (current == source) return;
    if (current == nullptr) {
      slot.store(source);
      return;
    }
  }
}

void OSHostRunInterrupts() {
  if (t_disabled) return;
  BOOL enabled = OSDisableInterrupts();
  for (auto& slot : s_sources) {
    OSHostInterruptSource source = slot.load();
    if (source == nullptr) break;
    source();
  }
  OSRestoreInterrupts(enabled);
}

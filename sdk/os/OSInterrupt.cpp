/*
 * Keeps two fixed tables, one of polls that stand for interrupts and one of hooks run before a
 * wait, plus a process-wide lock that a thread holds while its interrupts are disabled. Under the
 * manual clock a player's sleep runs the hooks, gives up its turn, and then polls the sources
 * under that lock. Both tables fill from the front and are never emptied, so a null slot ends each
 * scan.
 */
#include "sdk/os/OSInterrupt.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSTurns.h"

#include <atomic>
#include <mutex>

namespace {

const int kMaxSources = 8;
const int kMaxWaitHooks = 8;
std::atomic<OSHostInterruptSource> s_sources[kMaxSources];
std::atomic<OSHostInterruptDue> s_dues[kMaxSources];
std::atomic<OSHostWaitHook> s_waitHooks[kMaxWaitHooks];
std::recursive_mutex s_interruptLock;
// Per thread, so a nested disable answers 0 without touching the lock, and only the outermost
// restore unlocks it.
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

void OSHostAddInterruptSource(OSHostInterruptSource source, OSHostInterruptDue due) {
  for (int i = 0; i < kMaxSources; ++i) {
    OSHostInterruptSource current = s_sources[i].load();
    if (current == source) return;
    if (current == nullptr) {
      // The due time first: whoever sees the source sees its due time too.
      s_dues[i].store(due);
      s_sources[i].store(source);
      return;
    }
  }
}

void OSHostRunInterrupts() {
  // Also keeps a source that sleeps from polling the sources again inside itself.
  if (t_disabled) return;
  BOOL enabled = OSDisableInterrupts();
  for (auto& slot : s_sources) {
    OSHostInterruptSource source = slot.load();
    if (source == nullptr) break;
    source();
  }
  OSRestoreInterrupts(enabled);
}

void OSHostAddWaitHook(OSHostWaitHook hook) {
  for (auto& slot : s_waitHooks) {
    OSHostWaitHook current = slot.load();
    if (current == hook) return;
    if (current == nullptr) {
      slot.store(hook);
      return;
    }
  }
}

OSTime osNextInterruptDue() {
  OSTime earliest = -1;
  for (int i = 0; i < kMaxSources; ++i) {
    if (s_sources[i].load() == nullptr) break;
    OSHostInterruptDue due = s_dues[i].load();
    // A source without a due time is still polled, but cannot pull the clock forward.
    if (due == nullptr) continue;
    const OSTime when = due();
    // A due time of -1 must not win the minimum: -1, 500 and 300 give 300.
    if (when >= 0 && (earliest < 0 || when < earliest)) earliest = when;
  }
  return earliest;
}

void osRunWaitHooks() {
  // A thread that holds the interrupts would keep a stand-in's thread from its handlers.
  if (t_disabled) return;
  for (auto& slot : s_waitHooks) {
    OSHostWaitHook hook = slot.load();
    if (hook == nullptr) break;
    hook();
  }
}

// The time base: the host's monotonic clock scaled to the console's timer rate, or a
// clock that a test drives.
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSInterrupt.h"
#include "sdk/os/OSTurns.h"

#include <atomic>
#include <ctime>
#include <time.h>

namespace {

OSHostClock s_clock = nullptr;
std::atomic<bool> s_manual{false};
std::atomic<OSTime> s_manualTime{0};

OSTime monotonicTicks() {
  static const int64_t s_startNs = [] {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  int64_t ns = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec - s_startNs;
  // OS_TIMER_CLOCK / 1e9 = 243 / 4000 exactly.
  return static_cast<OSTime>((static_cast<__int128>(ns) * 243) / 4000);
}

}  // namespace

void OSHostSetClock(OSHostClock clock) {
  s_clock = clock;
  if (s_manual.exchange(false)) osTurnsEnd();
}

void OSHostUseManualClock(OSTime start) {
  s_manualTime = start;
  s_clock = nullptr;
  s_manual = true;
  osTurnsBegin();
}

bool OSHostClockIsManual() { return s_manual; }

void OSHostAdvanceClock(OSTime ticks) { s_manualTime += ticks; }

void osManualClockRaise(OSTime when) {
  OSTime now = s_manualTime.load();
  while (now < when && !s_manualTime.compare_exchange_weak(now, when)) {
  }
}

OSTime OSGetTime() {
  if (s_manual) return s_manualTime;
  if (s_clock) return s_clock();
  return monotonicTicks();
}

OSTick OSGetTick() { return static_cast<OSTick>(OSGetTime()); }

void OSSleepTicks(OSTime ticks) {
  if (ticks <= 0) return;
  if (!s_manual) {
    int64_t ns = static_cast<int64_t>((static_cast<__int128>(ticks) * 4000) / 243);
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (nanosleep(&ts, &ts) != 0) {
    }
  } else if (osTurnsPlaying()) {
    // The sleep is a turn's end: the work a stand-in's thread was given lands first.
    osRunWaitHooks();
    osTurnsWaitUntil(OSGetTime() + ticks);
  } else {
    // A stand-in's own thread, working while a thread of the game waits for it.
    s_manualTime += ticks;
  }
  // Time has passed: the handlers that became due run now, as they would have meanwhile.
  OSHostRunInterrupts();
}

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* out) {
  // The console counts from 2000-01-01 00:00:00 local time; the host's own calendar is the
  // natural stand-in, so the time base is placed at the host's "now" when the program began.
  // The manual clock keeps the console's own count instead: a run on it must not show the
  // day it ran (a save's date) nor the host's time zone.
  static const time_t s_epochAtStart = time(nullptr) - static_cast<time_t>(monotonicTicks() / OS_TIMER_CLOCK);
  const time_t kConsoleEpoch = 946684800;  // 2000-01-01 00:00:00 UTC
  int64_t seconds = ticks / OS_TIMER_CLOCK;
  int64_t rest = ticks % OS_TIMER_CLOCK;
  tm local{};
  if (s_manual) {
    time_t when = kConsoleEpoch + static_cast<time_t>(seconds);
    gmtime_r(&when, &local);
  } else {
    time_t when = s_epochAtStart + static_cast<time_t>(seconds);
    localtime_r(&when, &local);
  }
  out->sec = local.tm_sec;
  out->min = local.tm_min;
  out->hour = local.tm_hour;
  out->mday = local.tm_mday;
  out->mon = local.tm_mon;
  out->year = local.tm_year + 1900;
  out->wday = local.tm_wday;
  out->yday = local.tm_yday;
  out->msec = static_cast<int>(rest * 1000 / OS_TIMER_CLOCK);
  out->usec = static_cast<int>(rest * 1000000 / OS_TIMER_CLOCK % 1000);
}

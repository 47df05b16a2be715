#include "sdk/vi/VI.h"

#include "sdk/os/OS.h"

namespace {
int s_black = 1;
int s_pendingBlack = 1;
}  // namespace

void VIInit() { s_black = s_pendingBlack = 1; }
void VISetBlack(int black) { s_pendingBlack = black ? 1 : 0; }
void VIFlush() { s_black = s_pendingBlack; }

void VIWaitForRetrace() {
  // One field at the console's 60 Hz, on the stand-in's clock.
  OSSleepTicks(OS_TIMER_CLOCK / 60);
}

int VIIsBlack() { return s_black; }

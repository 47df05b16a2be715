/*
 * Simulates the console's vertical retrace on the host's clock. Picture changes pass through three
 * stages: the setters fill pending values, VIFlush copies them to the flushed set, and the next
 * retrace makes that set the shown one. runRetraces, registered as an interrupt source, works out
 * how many retraces are due and has retrace carry out each, between the game's two callbacks.
 * Display settings such as the TV format come from host options.
 */
#include "sdk/vi/VI.h"

#include "sdk/gx/GX.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSInterrupt.h"

#include <atomic>
#include <string>

namespace {

// Retraces caught up in one go at most; a longer gap (a clock moved by a test, a stopped
// process) counts the rest without running the callbacks for each.
const int kMaxRetracesAtOnce = 120;

// Atomic, as is the retrace count, because both are read without disabling interrupts.
std::atomic<int> s_shownBlack{1};
int s_pendingBlack = 1;
int s_flushedBlack = 1;
void* s_poPendingBuffer = nullptr;
void* s_poFlushedBuffer = nullptr;
void* s_poShownBuffer = nullptr;
uint32_t s_nFramesShown = 0;
std::atomic<uint32_t> s_nRetraceCount{0};
OSTime s_nNextRetrace = 0;
bool s_bStarted = false;
VIRetraceCallback s_poPreRetrace = nullptr;
VIRetraceCallback s_poPostRetrace = nullptr;
GXRenderModeObj s_oMode;
bool s_bConfigured = false;
int s_nGamma = 0;
uint32_t s_uTimeToDimming = 0;

// viTVmode holds the format times four plus the scan mode, so with PAL as 1 the values 4 to 7 give
// 50 retraces a second; anything else, or no configured mode, gives 60.
OSTime period() { return OS_TIMER_CLOCK / ((s_bConfigured && s_oMode.viTVmode / 4 == VI_PAL) ? 50 : 60); }

// The pre-retrace callback runs before the swap, so a VIFlush made in it still shows at this
// retrace. The count is raised after the swap.
void retrace(bool runCallbacks) {
  uint32_t next = s_nRetraceCount + 1;
  if (runCallbacks && s_poPreRetrace) s_poPreRetrace(next);
  s_shownBlack = s_flushedBlack;
  // Flushing the buffer already shown is not counted as a new frame.
  if (s_poFlushedBuffer != s_poShownBuffer) {
    s_poShownBuffer = s_poFlushedBuffer;
    ++s_nFramesShown;
  }
  s_nRetraceCount = next;
  if (runCallbacks && s_poPostRetrace) s_poPostRetrace(next);
}

// The interrupt source: every retrace due by now. Runs with interrupts disabled.
void runRetraces() {
  OSTime now = OSGetTime();
  if (!s_bStarted || s_nNextRetrace - now > period()) {
    // First use, or the clock was set back: retraces fall one period from now.
    s_bStarted = true;
    s_nNextRetrace = now + period();
    return;
  }
  // With a period of 100 and the next retrace at 1000, a clock at 1250 gives 250 / 100 + 1 = 3
  // due, and the next falls at 1300.
  int64_t due = now >= s_nNextRetrace ? (now - s_nNextRetrace) / period() + 1 : 0;
  // Of 200 due, the first 80 run without callbacks and the last 120 with them.
  for (int64_t i = 0; i < due; ++i) retrace(due - i <= kMaxRetracesAtOnce);
  // Adding whole periods, not restarting from now, keeps late calls from shifting the rhythm.
  s_nNextRetrace += due * period();
}

void start() {
  OSHostAddInterruptSource(runRetraces);
  BOOL enabled = OSDisableInterrupts();
  if (!s_bStarted) runRetraces();
  OSRestoreInterrupts(enabled);
}

VIRetraceCallback swapCallback(VIRetraceCallback& slot, VIRetraceCallback callback) {
  start();
  BOOL enabled = OSDisableInterrupts();
  VIRetraceCallback old = slot;
  slot = callback;
  OSRestoreInterrupts(enabled);
  return old;
}

}  // namespace

void VIInit() {
  start();
  BOOL enabled = OSDisableInterrupts();
  // Retraces are counted from here.
  s_nNextRetrace = OSGetTime() + period();
  // The picture stays black until VISetBlack(0), a VIFlush and a retrace have followed.
  s_pendingBlack = s_flushedBlack = 1;
  s_shownBlack = 1;
  // A fresh start shows nothing until a frame buffer is flushed again.
  s_poPendingBuffer = s_poFlushedBuffer = s_poShownBuffer = nullptr;
  OSRestoreInterrupts(enabled);
}

void VISetBlack(int black) { s_pendingBlack = black ? 1 : 0; }

void VIFlush() {
  start();
  // With interrupts disabled, a retrace cannot take the black flag of one flush and the buffer of
  // another.
  BOOL enabled = OSDisableInterrupts();
  s_flushedBlack = s_pendingBlack;
  s_poFlushedBuffer = s_poPendingBuffer;
  OSRestoreInterrupts(enabled);
}

void VIWaitForRetrace() {
  start();
  // Retraces already overdue are counted first; otherwise one of them would end the wait at once.
  OSHostRunInterrupts();
  uint32_t before = s_nRetraceCount;
  while (s_nRetraceCount == before) {
    BOOL enabled = OSDisableInterrupts();
    OSTime wait = s_nNextRetrace - OSGetTime();
    OSRestoreInterrupts(enabled);
    OSSleepTicks(wait > 0 ? wait : 1);
  }
}

int VIIsBlack() { return s_shownBlack; }

uint32_t VIGetRetraceCount() {
  start();
  OSHostRunInterrupts();
  return s_nRetraceCount;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback) { return swapCallback(s_poPreRetrace, callback); }

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback) {
  return swapCallback(s_poPostRetrace, callback);
}

void VISetNextFrameBuffer(void* frameBuffer) {
  // Null passes this check.
  if (reinterpret_cast<uintptr_t>(frameBuffer) % 32 != 0) {
    OSReport("VISetNextFrameBuffer: frame buffer %p is not 32-byte aligned\n", frameBuffer);
    OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "VISetNextFrameBuffer: misaligned frame buffer");
  }
  s_poPendingBuffer = frameBuffer;
}

void* VIGetCurrentFrameBuffer() { return s_poShownBuffer; }

uint32_t VIGetNextField() {
  bool interlaced = !s_bConfigured || s_oMode.viTVmode % 4 == VI_INTERLACE;
  // The parity of the coming retrace: after 6 retraces the answer is 1, after 7 it is 0.
  return interlaced ? (s_nRetraceCount + 1) % 2 : 1;
}

// Each setting takes the values the console's can have; any other ends the run.
uint32_t VIGetTvFormat() {
  // The value in use is read last, so its format is the one kept.
  int64_t format = 0;
  const char* text = OSHostGetOption("tv-format", nullptr, [&format](const char* value, std::string& need) {
    if (OSHostReadDecimal(value, VI_EURGB60, &format) &&
        (format == VI_NTSC || format == VI_PAL || format == VI_MPAL || format == VI_EURGB60))
      return true;
    need = "needs 0 (NTSC), 1 (PAL), 2 (MPAL) or 5 (EURGB60)";
    return false;
  });
  return text ? static_cast<uint32_t>(format) : static_cast<uint32_t>(VI_NTSC);
}

uint32_t VIGetDTVStatus() { return static_cast<uint32_t>(OSHostGetOptionIntInRange("dtv", 0, 0, 1)); }

uint32_t VIGetScanMode() {
  int mode = OSHostGetOptionIntInRange("scan-mode", VI_INTERLACE, VI_INTERLACE, VI_PROGRESSIVE);
  // Progressive holds only when the dtv option is 1; otherwise the answer is interlace.
  return static_cast<uint32_t>(mode == VI_PROGRESSIVE && VIGetDTVStatus() != 1 ? VI_INTERLACE : mode);
}

void VIConfigure(const GXRenderModeObj* mode) {
  start();
  BOOL enabled = OSDisableInterrupts();
  s_oMode = *mode;
  s_bConfigured = true;
  OSRestoreInterrupts(enabled);
}

void VISetGamma(int gamma) { s_nGamma = gamma; }

uint32_t VISetTimeToDimming(uint32_t time) {
  const uint32_t previous = s_uTimeToDimming;
  s_uTimeToDimming = time;
  return previous;
}

void* VIHostShownFrameBuffer() { return s_poShownBuffer; }
uint32_t VIHostFramesShown() { return s_nFramesShown; }
int VIHostGamma() { return s_nGamma; }
uint32_t VIHostTimeToDimming() { return s_uTimeToDimming; }
// Points at the live copy, which a later VIConfigure overwrites.
const GXRenderModeObj* VIHostConfiguredMode() { return s_bConfigured ? &s_oMode : nullptr; }
int64_t VIHostRetracePeriod() { return period(); }

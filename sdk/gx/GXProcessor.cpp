// The simulated processor behind the calls: the FIFO as a stream of bytes, a processor
// that executes each flush after a latency on the clock and stops at the breakpoint, the
// per-frame records, the error path and the trace.
#include "sdk/gx/GXProcessor.h"

#include "sdk/os/OSHost.h"
#include "sdk/os/OSInterrupt.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

namespace {

// Nominal bytes a call puts into the FIFO; the processor's progress is measured in them.
const uint32_t kStateCallBytes = 8;
const uint32_t kCopyBytes = 24;
const int kFramesKept = 8;
const size_t kMaxTraceNotesPerFrame = 64;

struct SCheckpoint {
  OSTime nDue;
  uint64_t nPosition;
};

struct SDrawSync {
  uint64_t nPosition;
  uint16_t nToken;
};

// Positions count every byte ever written, so they never wrap; an address in the FIFO is
// the base plus the position modulo the size.
GXFifoObj* s_poCpuFifo = nullptr;
uint64_t s_nWritePos = 0;
uint64_t s_nFlushedPos = 0;
uint64_t s_nReadPos = 0;
std::deque<SCheckpoint> s_oCheckpoints;
std::deque<uint64_t> s_oCopies;
std::deque<SDrawSync> s_oDrawSyncs;
uint16_t s_nDrawSyncToken = 0;
int s_nMaxCopiesInFlight = 0;
OSTime s_nLatency = 0;

GXBreakPtCallback s_poBreakCallback = nullptr;
bool s_bBreakArmed = false;
uint64_t s_nBreakPos = 0;
bool s_bStoppedAtBreak = false;

SGXFrameRecord s_oCurrent;
// The finished frames as a ring: a frame's lists change places with the current frame's,
// so recording reuses their memory instead of taking new blocks every frame.
SGXFrameRecord s_aoFinished[kFramesKept];
int s_nFinishedCount = 0;
int s_nNewestFinished = 0;
uint32_t s_nFrameNumber = 0;

GXHostErrorHook s_poErrorHook = nullptr;
int s_nErrors = 0;
std::string s_oLastError;

int s_nPositionsInDraw = 0;
int s_nTexCoordsInDraw = 0;
GXLightObj s_aoLights[8];
GXTlutObj s_aoTluts[GX_MAX_TLUT];
bool s_abTlutLoaded[GX_MAX_TLUT];
bool s_abLightLoaded[8];

FILE* s_poTrace = nullptr;
bool s_bTraceOptionRead = false;

const char* const s_aszCallNames[kGXCallCount] = {
    "SetDispCopySrc", "SetDispCopyDst", "SetDispCopyYScale", "SetCopyFilter", "SetPixelFmt", "SetDither",
    "SetDispCopyGamma", "SetCopyClear", "SetColorUpdate", "SetAlphaUpdate", "SetViewport", "SetScissor",
    "SetScissorBoxOffset", "SetProjection", "LoadPosMtx", "LoadNrmMtx", "LoadTexMtx", "SetCurrentMtx",
    "SetCullMode", "SetClipMode", "SetAlphaCompare", "SetZCompLoc", "SetZMode", "SetBlendMode", "SetFog",
    "SetLineWidth", "SetVtxDesc", "SetVtxAttrFmt", "SetArray", "LoadTexObj", "LoadTlut", "SetNumTexGens",
    "SetTexCoordGen", "SetNumTevStages", "SetTevOrder", "SetTevColorIn", "SetTevAlphaIn", "SetTevColorOp",
    "SetTevAlphaOp", "SetTevKColor", "SetTevKColorSel", "SetTevKAlphaSel", "SetTevColor", "SetTevSwapMode",
    "SetTevSwapModeTable", "SetTevDirect", "SetNumIndStages", "LoadLightObj", "SetNumChans", "SetChanCtrl",
    "SetChanAmbColor", "SetChanMatColor", "InvalidateVtxCache", "InvalidateTexAll", "SetTexCopySrc",
    "SetTexCopyDst", "Begin", "CallDisplayList", "CopyDisp", "Flush", "DrawDone", "PixModeSync", "CopyTex"};

void clearFrame(SGXFrameRecord& frame, uint32_t number) {
  frame.nFrame = number;
  frame.oCalls.clear();
  frame.oDraws.clear();
  frame.nDraws = 0;
  memset(frame.anCallCounts, 0, sizeof frame.anCallCounts);
  frame.nStateChanges = 0;
  frame.nVertices = 0;
  frame.nErrors = 0;
  frame.poCopyDestination = nullptr;
  frame.bCopyCleared = false;
  frame.oNotes.clear();
}

void writeBytes(uint32_t count) { s_nWritePos += count; }

void dropExecutedCopies() {
  while (!s_oCopies.empty() && s_oCopies.front() <= s_nReadPos) s_oCopies.pop_front();
  while (!s_oDrawSyncs.empty() && s_oDrawSyncs.front().nPosition <= s_nReadPos) {
    s_nDrawSyncToken = s_oDrawSyncs.front().nToken;
    s_oDrawSyncs.pop_front();
  }
}

// Runs the processor up to the clock. Called with interrupts disabled.
void runProcessor() {
  OSTime now = OSGetTime();
  for (;;) {
    if (s_bBreakArmed && s_nBreakPos == s_nReadPos) {
      s_bStoppedAtBreak = true;
      if (s_poBreakCallback == nullptr) return;
      uint64_t at = s_nBreakPos;
      s_poBreakCallback();
      if (s_bBreakArmed && s_nBreakPos == at) return;  // still held there
      s_bStoppedAtBreak = false;
      continue;
    }
    if (s_oCheckpoints.empty() || s_oCheckpoints.front().nDue > now) return;
    uint64_t target = s_oCheckpoints.front().nPosition;
    if (s_bBreakArmed && s_nBreakPos > s_nReadPos && s_nBreakPos <= target) {
      s_nReadPos = s_nBreakPos;
    } else {
      s_nReadPos = target;
      s_oCheckpoints.pop_front();
    }
    dropExecutedCopies();
  }
}

void interruptSource() { runProcessor(); }

// What was sent from note i to the next note (or the frame's end): its counts and the state
// calls among them.
void writeTraceNote(const SGXFrameRecord& frame, size_t i) {
  const SGXTraceNote& note = frame.oNotes[i];
  const bool bLast = i + 1 == frame.oNotes.size();
  const int* endCounts = bLast ? frame.anCallCounts : frame.oNotes[i + 1].anCallCounts;
  const int stateChanges = (bLast ? frame.nStateChanges : frame.oNotes[i + 1].nStateChanges) - note.nStateChanges;
  const int draws = (bLast ? frame.nDraws : frame.oNotes[i + 1].nDraws) - note.nDraws;
  const int vertices = (bLast ? frame.nVertices : frame.oNotes[i + 1].nVertices) - note.nVertices;
  const int displayLists = endCounts[kGXCallCallDisplayList] - note.anCallCounts[kGXCallCallDisplayList];
  fprintf(s_poTrace, "  %s: %d state changes, %d draws (%d display lists), %d vertices", note.szText.c_str(),
          stateChanges, draws, displayLists, vertices);
  const char* separator = " |";
  for (int call = 0; call < kGXFirstNonStateCall; ++call) {
    const int n = endCounts[call] - note.anCallCounts[call];
    if (n == 0) continue;
    fprintf(s_poTrace, "%s %s %d", separator, s_aszCallNames[call], n);
    separator = ",";
  }
  fputc('\n', s_poTrace);
}

void writeTraceLine(const SGXFrameRecord& frame) {
  if (!s_bTraceOptionRead) {
    s_bTraceOptionRead = true;
    const char* path = OSHostGetOption("gx-trace", nullptr, nullptr);
    if (path != nullptr && s_poTrace == nullptr) {
      s_poTrace = fopen(path, "w");
      if (s_poTrace == nullptr) OSHostRefuseOption("gx-trace", path, "needs a file that can be written");
    }
  }
  if (s_poTrace == nullptr) return;
  int displayLists = frame.count(kGXCallCallDisplayList);
  fprintf(s_poTrace, "frame %u: %d state changes, %d draws (%d display lists), %d vertices, copy %s, %d errors",
          frame.nFrame, frame.nStateChanges, frame.nDraws, displayLists,
          frame.nVertices, frame.poCopyDestination ? (frame.bCopyCleared ? "clear" : "keep") : "none",
          frame.nErrors);
  const char* separator = " |";
  for (int call = 0; call < kGXFirstNonStateCall; ++call) {
    if (frame.anCallCounts[call] == 0) continue;
    fprintf(s_poTrace, "%s %s %d", separator, s_aszCallNames[call], frame.anCallCounts[call]);
    separator = ",";
  }
  fputc('\n', s_poTrace);
  for (size_t i = 0; i < frame.oNotes.size(); ++i) writeTraceNote(frame, i);
  // A file that takes the opening but not the lines (a full disc, /dev/full) would lose
  // the trace without a word.
  if (fflush(s_poTrace) != 0 || ferror(s_poTrace)) {
    const char* path = OSHostGetOption("gx-trace", "", nullptr);
    OSHostRefuseOption("gx-trace", path, "needs a file that can be written: its lines could not be written");
  }
}

}  // namespace

namespace gxstand {

void record(EGXCall call, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (OSHostRecordsKept()) s_oCurrent.oCalls.push_back(SGXCallRecord{call, {a, b, c, d}});
  ++s_oCurrent.anCallCounts[call];
  if (call < kGXFirstNonStateCall) {
    ++s_oCurrent.nStateChanges;
    writeBytes(kStateCallBytes);
  }
}

void recordDraw(uint8_t primitive, uint8_t format, uint16_t vertices, bool displayList, uint32_t bytes) {
  if (!displayList) record(kGXCallBegin, primitive, format, vertices);
  s_nPositionsInDraw = 0;
  s_nTexCoordsInDraw = 0;
  if (OSHostRecordsKept())
    s_oCurrent.oDraws.push_back(SGXDrawRecord{primitive, format, vertices, displayList, 0.0f, 0.0f, 0.0f, 0.0f, {}, {}});
  ++s_oCurrent.nDraws;
  s_oCurrent.nVertices += vertices;
  writeBytes(bytes);
}

void recordPosition(float x, float y) {
  if (s_oCurrent.oDraws.empty()) return;
  SGXDrawRecord& draw = s_oCurrent.oDraws.back();
  if (s_nPositionsInDraw++ == 0) {
    draw.fMinX = draw.fMaxX = x;
    draw.fMinY = draw.fMaxY = y;
    return;
  }
  if (x < draw.fMinX) draw.fMinX = x;
  if (x > draw.fMaxX) draw.fMaxX = x;
  if (y < draw.fMinY) draw.fMinY = y;
  if (y > draw.fMaxY) draw.fMaxY = y;
}

bool drawRecorded() { return !s_oCurrent.oDraws.empty(); }

void recordTexCoord(float s, float t) {
  if (s_oCurrent.oDraws.empty() || s_nTexCoordsInDraw >= 4) return;
  SGXDrawRecord& draw = s_oCurrent.oDraws.back();
  draw.afS[s_nTexCoordsInDraw] = s;
  draw.afT[s_nTexCoordsInDraw] = t;
  ++s_nTexCoordsInDraw;
}

void recordTlut(const GXTlutObj& tlut, uint32_t slot) {
  if (slot < GX_MAX_TLUT) {
    s_aoTluts[slot] = tlut;
    s_abTlutLoaded[slot] = true;
  }
}

void recordLight(const GXLightObj& light, int n) {
  if (n >= 0 && n < 8) {
    s_aoLights[n] = light;
    s_abLightLoaded[n] = true;
  }
}

void recordCopy(const void* destination, bool clear) {
  record(kGXCallCopyDisp, clear ? 1 : 0);
  writeBytes(kCopyBytes);
  s_oCurrent.poCopyDestination = destination;
  s_oCurrent.bCopyCleared = clear;
  BOOL enabled = OSDisableInterrupts();
  s_oCopies.push_back(s_nWritePos);
  OSRestoreInterrupts(enabled);
  writeTraceLine(s_oCurrent);
  s_nNewestFinished = (s_nNewestFinished + 1) % kFramesKept;
  std::swap(s_aoFinished[s_nNewestFinished], s_oCurrent);
  if (s_nFinishedCount < kFramesKept) ++s_nFinishedCount;
  clearFrame(s_oCurrent, ++s_nFrameNumber);
}

void error(const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  ++s_nErrors;
  ++s_oCurrent.nErrors;
  s_oLastError = message;
  if (s_poErrorHook != nullptr) {
    s_poErrorHook(message);
    return;
  }
  OSReport("GX error: %s\n", message);
  OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, message);
}

void flush() {
  BOOL enabled = OSDisableInterrupts();
  s_nWritePos = (s_nWritePos + 31) & ~uint64_t(31);
  if (s_nWritePos != s_nFlushedPos) {
    // One flush after the other: each takes the processor its latency.
    OSTime start = OSGetTime();
    if (!s_oCheckpoints.empty() && s_oCheckpoints.back().nDue > start) start = s_oCheckpoints.back().nDue;
    s_oCheckpoints.push_back(SCheckpoint{start + s_nLatency, s_nWritePos});
    s_nFlushedPos = s_nWritePos;
  }
  int inFlight = static_cast<int>(s_oCopies.size());
  if (inFlight > s_nMaxCopiesInFlight) s_nMaxCopiesInFlight = inFlight;
  OSRestoreInterrupts(enabled);
  OSHostRunInterrupts();
}

void setDrawSync(uint16_t token) {
  writeBytes(kStateCallBytes);
  BOOL enabled = OSDisableInterrupts();
  s_oDrawSyncs.push_back(SDrawSync{s_nWritePos, token});
  OSRestoreInterrupts(enabled);
}

uint16_t readDrawSync() {
  OSHostRunInterrupts();
  BOOL enabled = OSDisableInterrupts();
  uint16_t token = s_nDrawSyncToken;
  OSRestoreInterrupts(enabled);
  return token;
}

void drawDone() {
  flush();
  for (;;) {
    BOOL enabled = OSDisableInterrupts();
    bool done = s_nReadPos >= s_nFlushedPos;
    bool stuck = s_bStoppedAtBreak;
    OSTime due = s_oCheckpoints.empty() ? OSGetTime() : s_oCheckpoints.back().nDue;
    OSRestoreInterrupts(enabled);
    if (done) return;
    if (stuck) {
      // On the console this wait would never end.
      error("GXDrawDone: the processor is stopped at a breakpoint and will not finish");
      return;
    }
    OSTime wait = due - OSGetTime();
    OSSleepTicks(wait > 0 ? wait : 1);
  }
}

void initFifo(GXFifoObj* fifo) {
  OSHostAddInterruptSource(interruptSource);
  BOOL enabled = OSDisableInterrupts();
  s_poCpuFifo = fifo;
  s_oCheckpoints.clear();
  s_oCopies.clear();
  s_nReadPos = s_nFlushedPos = s_nWritePos = (s_nWritePos + 31) & ~uint64_t(31);
  s_bBreakArmed = false;
  s_bStoppedAtBreak = false;
  OSRestoreInterrupts(enabled);
}

bool fifoAttached() { return s_poCpuFifo != nullptr; }

void fifoPointers(void** readPtr, void** writePtr) {
  BOOL enabled = OSDisableInterrupts();
  if (s_poCpuFifo != nullptr && s_poCpuFifo->size > 0) {
    if (readPtr) *readPtr = s_poCpuFifo->base + s_nReadPos % s_poCpuFifo->size;
    if (writePtr) *writePtr = s_poCpuFifo->base + s_nWritePos % s_poCpuFifo->size;
  }
  OSRestoreInterrupts(enabled);
}

void enableBreakPoint(void* address) {
  BOOL enabled = OSDisableInterrupts();
  GXFifoObj* fifo = s_poCpuFifo;
  uint8_t* at = static_cast<uint8_t*>(address);
  if (fifo == nullptr || at < fifo->base || at >= fifo->base + fifo->size) {
    OSRestoreInterrupts(enabled);
    error("GXEnableBreakPt: address %p is not in the FIFO", address);
    return;
  }
  // The first position at or after the processor's that has this address.
  uint64_t offset = static_cast<uint64_t>(at - fifo->base);
  uint64_t readOffset = s_nReadPos % fifo->size;
  uint64_t ahead = offset >= readOffset ? offset - readOffset : fifo->size - readOffset + offset;
  s_nBreakPos = s_nReadPos + ahead;
  s_bBreakArmed = true;
  OSRestoreInterrupts(enabled);
}

void disableBreakPoint() {
  BOOL enabled = OSDisableInterrupts();
  s_bBreakArmed = false;
  s_bStoppedAtBreak = false;
  OSRestoreInterrupts(enabled);
}

GXBreakPtCallback setBreakPointCallback(GXBreakPtCallback callback) {
  BOOL enabled = OSDisableInterrupts();
  GXBreakPtCallback old = s_poBreakCallback;
  s_poBreakCallback = callback;
  OSRestoreInterrupts(enabled);
  return old;
}

}  // namespace gxstand

const char* GXHostCallName(EGXCall call) { return call < kGXCallCount ? s_aszCallNames[call] : "?"; }

void GXHostResetRecords() {
  BOOL enabled = OSDisableInterrupts();
  s_nFinishedCount = 0;
  s_nFrameNumber = 0;
  clearFrame(s_oCurrent, 0);
  s_nMaxCopiesInFlight = static_cast<int>(s_oCopies.size());
  s_nErrors = 0;
  s_oLastError.clear();
  OSRestoreInterrupts(enabled);
}

const SGXFrameRecord& GXHostCurrentFrame() { return s_oCurrent; }

const SGXFrameRecord* GXHostFinishedFrame(int back) {
  if (back < 0 || back >= s_nFinishedCount) return nullptr;
  return &s_aoFinished[(s_nNewestFinished - back + kFramesKept) % kFramesKept];
}

int GXHostFinishedFrameCount() { return s_nFinishedCount; }

void GXHostSetLatency(OSTime ticks) { s_nLatency = ticks < 0 ? 0 : ticks; }
int GXHostMaxCopiesInFlight() { return s_nMaxCopiesInFlight; }

int GXHostCopiesInFlight() {
  BOOL enabled = OSDisableInterrupts();
  int count = static_cast<int>(s_oCopies.size());
  OSRestoreInterrupts(enabled);
  return count;
}

const GXTlutObj* GXHostLoadedTlut(int slot) {
  return slot >= 0 && slot < GX_MAX_TLUT && s_abTlutLoaded[slot] ? &s_aoTluts[slot] : nullptr;
}

const GXLightObj* GXHostLoadedLight(int n) {
  return n >= 0 && n < 8 && s_abLightLoaded[n] ? &s_aoLights[n] : nullptr;
}

bool GXHostBreakPointHit() { return s_bStoppedAtBreak; }
void GXHostSetErrorHook(GXHostErrorHook hook) { s_poErrorHook = hook; }
int GXHostErrorCount() { return s_nErrors; }
const std::string& GXHostLastError() { return s_oLastError; }

void GXHostTraceNote(const char* text) {
  // A frame that is never presented must not grow its notes without end.
  if (s_oCurrent.oNotes.size() >= kMaxTraceNotesPerFrame) return;
  SGXTraceNote note;
  note.szText = text != nullptr ? text : "";
  memcpy(note.anCallCounts, s_oCurrent.anCallCounts, sizeof note.anCallCounts);
  note.nStateChanges = s_oCurrent.nStateChanges;
  note.nDraws = s_oCurrent.nDraws;
  note.nVertices = s_oCurrent.nVertices;
  s_oCurrent.oNotes.push_back(note);
}

void GXHostSetTraceFile(const char* path) {
  s_bTraceOptionRead = true;
  if (s_poTrace != nullptr) fclose(s_poTrace);
  s_poTrace = path != nullptr ? fopen(path, "w") : nullptr;
  if (path != nullptr && s_poTrace == nullptr) OSReport("GX: cannot write the trace file %s\n", path);
}

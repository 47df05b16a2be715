// What the host adds to the graphics processor stand-in: the per-frame records, the
// processor's speed, the error hook and the trace (host option --gx-trace=FILE).
#pragma once

#include "sdk/gx/GX.h"

#include <cstdint>
#include <string>
#include <vector>

// Every call the stand-in records. State calls count as state changes; the rest are
// draws, copies and synchronisation.
enum EGXCall : uint8_t {
  kGXCallSetDispCopySrc, kGXCallSetDispCopyDst, kGXCallSetDispCopyYScale, kGXCallSetCopyFilter,
  kGXCallSetPixelFmt, kGXCallSetDither, kGXCallSetDispCopyGamma, kGXCallSetCopyClear, kGXCallSetColorUpdate,
  kGXCallSetAlphaUpdate, kGXCallSetViewport, kGXCallSetScissor, kGXCallSetScissorBoxOffset,
  kGXCallSetProjection, kGXCallLoadPosMtx, kGXCallLoadNrmMtx, kGXCallLoadTexMtx, kGXCallSetCurrentMtx,
  kGXCallSetCullMode, kGXCallSetClipMode, kGXCallSetAlphaCompare, kGXCallSetZCompLoc, kGXCallSetZMode,
  kGXCallSetBlendMode, kGXCallSetFog, kGXCallSetLineWidth, kGXCallSetVtxDesc, kGXCallSetVtxAttrFmt,
  kGXCallSetArray, kGXCallLoadTexObj, kGXCallLoadTlut, kGXCallSetNumTexGens, kGXCallSetTexCoordGen,
  kGXCallSetNumTevStages, kGXCallSetTevOrder, kGXCallSetTevColorIn, kGXCallSetTevAlphaIn,
  kGXCallSetTevColorOp, kGXCallSetTevAlphaOp, kGXCallSetTevKColor, kGXCallSetTevKColorSel,
  kGXCallSetTevKAlphaSel, kGXCallSetTevColor, kGXCallSetTevSwapMode, kGXCallSetTevSwapModeTable,
  kGXCallSetTevDirect, kGXCallSetNumIndStages, kGXCallLoadLightObj, kGXCallSetNumChans, kGXCallSetChanCtrl,
  kGXCallSetChanAmbColor, kGXCallSetChanMatColor, kGXCallInvalidateVtxCache, kGXCallInvalidateTexAll,
  kGXCallSetTexCopySrc, kGXCallSetTexCopyDst,
  // Not state changes:
  kGXCallBegin, kGXCallCallDisplayList, kGXCallCopyDisp, kGXCallFlush, kGXCallDrawDone, kGXCallPixModeSync,
  kGXCallCopyTex,
  kGXCallCount
};
const int kGXFirstNonStateCall = kGXCallBegin;

const char* GXHostCallName(EGXCall call);

// One recorded call with up to four of its arguments (integers as they were given,
// floats by their bits; which ones each call keeps is in GX.cpp).
struct SGXCallRecord {
  EGXCall eCall;
  uint32_t anArgs[4];
};

struct SGXDrawRecord {
  uint8_t nPrimitive;  // GXPrimitive
  uint8_t nFormat;
  uint16_t nVertices;
  bool bDisplayList;
  // The rectangle spanned by the x and y of the float positions sent immediately, and
  // the texture coordinates sent with each of the first four vertices.
  float fMinX, fMinY, fMaxX, fMaxY;
  float afS[4], afT[4];
};

// A named point of the frame (a scene or pass the renderer begins) with the counts reached
// there; the trace breaks the frame's line down at these points.
struct SGXTraceNote {
  std::string szText;
  int anCallCounts[kGXCallCount];
  int nStateChanges;
  int nDraws;
  int nVertices;
};

struct SGXFrameRecord {
  uint32_t nFrame;  // 0 for the first frame after a reset of the records
  // Every call and draw in order: filled only while records are kept (OSHostKeepRecords);
  // the counts below are always kept.
  std::vector<SGXCallRecord> oCalls;
  std::vector<SGXDrawRecord> oDraws;
  int nDraws;
  int anCallCounts[kGXCallCount];
  int nStateChanges;
  int nVertices;
  int nErrors;
  const void* poCopyDestination;  // the display copy that ended the frame, or null
  bool bCopyCleared;
  std::vector<SGXTraceNote> oNotes;  // always kept, in order

  int count(EGXCall call) const { return anCallCounts[call]; }
};

// Forgets every record, the processor's progress and the error count; the state set so
// far stays. Tests call it before they start.
void GXHostResetRecords();
// The frame being recorded now.
const SGXFrameRecord& GXHostCurrentFrame();
// A finished frame: 0 is the last one, 1 the one before, ... (the last eight are kept);
// null when there is no such frame.
const SGXFrameRecord* GXHostFinishedFrame(int back);
int GXHostFinishedFrameCount();

// The processor takes this many ticks for what each flush hands it, one flush after the
// other (0 by default: it executes at once, at the next interrupt point).
void GXHostSetLatency(OSTime ticks);
// The most display copies that were ever queued but not yet executed by the processor.
int GXHostMaxCopiesInFlight();
int GXHostCopiesInFlight();
bool GXHostBreakPointHit();  // the processor is stopped at the breakpoint

// The light object last loaded as light n (0 to 7), or null before any.
const GXLightObj* GXHostLoadedLight(int n);

// The palette object last loaded into a palette slot, or null before any.
const GXTlutObj* GXHostLoadedTlut(int slot);

// Errors: what the console's processor would refuse. By default each is reported and is
// fatal (OSFatal). A hook sees the message instead and the call is dropped.
typedef void (*GXHostErrorHook)(const char* message);
void GXHostSetErrorHook(GXHostErrorHook hook);
int GXHostErrorCount();
const std::string& GXHostLastError();

// The trace: one line per finished frame. Opened from the host option "gx-trace" at the
// first frame; a test may name a file itself (null closes it).
void GXHostSetTraceFile(const char* path);
// Marks the point in the current frame; the trace then gives, after the frame's line, one
// indented line per note with what was sent from it to the next note or the frame's end.
// A frame keeps its first 64 notes.
void GXHostTraceNote(const char* text);

// The pixel half of the rasteriser: fills screen triangles with the top-left rule at pixel
// centres and runs each covered pixel through the TEV stages, alpha compare, depth (before
// or after texturing), fog and blending into the embedded frame buffer. GXRaster.cpp sets
// a fill program from the processor's state once a draw and hands it the clipped
// triangles; they are kept, and their pixels filled by the fill threads beside the drawing,
// in batches queued with the copies and clears between them (queueFillWork), or when the
// frame buffer is next read (flushFill). Not for the game's code.
#pragma once

#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXTexSample.h"

#include <cstdint>

namespace gxraster {

const int kEfbWidth = 640;
const int kEfbHeight = 528;
const uint32_t kMaxDepth = 0xFFFFFF;
const int kMaxTexCoords = 8;
// The frame buffer is filled in tiles of this many pixels, each by one fill thread.
const int kTileWidth = 64, kTileHeight = 32;
// Varyings of a vertex: clip position, two colours, eight texture coordinates (s, t, q).
const int kClip = 0, kColour0 = 4, kColour1 = 8, kTex = 12, kVaryings = 12 + 3 * kMaxTexCoords;

struct STevStage {
  uint8_t nCoord = GX_TEXCOORD_NULL, nMap = GX_TEXMAP_NULL, nChannel = GX_COLOR_NULL;
  uint8_t anColourIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
  uint8_t anAlphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
  uint8_t nColourOp = 0, nColourBias = 0, nColourScale = 0, nColourOut = 0;
  uint8_t nAlphaOp = 0, nAlphaBias = 0, nAlphaScale = 0, nAlphaOut = 0;
  bool bColourClamp = true, bAlphaClamp = true;
  uint8_t nKColourSel = GX_TEV_KCSEL_1, nKAlphaSel = GX_TEV_KASEL_1;
  uint8_t nRasSwap = 0, nTexSwap = 0;
};

struct SScreenVertex {
  float fX, fY;
  float fDepth;  // 0 near to 1 far
  float fInvW;
  float afV[kVaryings];  // premultiplied by 1/w; those the draw's program does not read (abSlot) may be unset
};

// One TEV operation (a stage's colour channel or its alpha) with its four inputs found:
// each is a row of the span's values (the row of a constant where the input is one).
struct STevOperation {
  int anIn[4];
  int nOut;
  bool bSubtract, bClamp, bHalve;
  int nBias, nScale;
  bool bPlain;       // adds, with no bias or scale
  bool bByteInputs;  // a, b and c hold bytes (no clamp needed before the interpolation)
};

// What a stage's texture input is.
enum ETevTexture : uint8_t {
  kTevTextureWhite,  // no map, or one that is not loaded
  kTevTextureBlack,  // a coordinate beyond the generators: black and opaque, through the swap table
  kTevTextureSampled,
};

// What the pixels of a draw need from the processor's state. The caller fills the first
// part; prepareFill works out the rest.
struct SFillProgram {
  int nScissorX0, nScissorY0, nScissorX1, nScissorY1;  // inclusive-exclusive, inside the buffer
  int nVaryings;  // of SScreenVertex::afV in use
  int nTexGens;
  int nStages;
  STevStage aoStage[GX_MAX_TEVSTAGE];
  int aanRegister[4][4];
  uint8_t aanKonst[4][4];
  uint8_t aanSwap[4][4];
  const STexMap* poMaps;  // GX_MAX_TEXMAP of them (read while preparing only)
  uint8_t nAlphaComp0, nAlphaRef0, nAlphaOp, nAlphaComp1, nAlphaRef1;
  bool bZBeforeTex, bZCompare, bZUpdate;
  uint8_t nZFunc;
  uint8_t nBlendMode, nBlendSrc, nBlendDst, nLogicOp;
  bool bColourUpdate, bAlphaUpdate;
  int nFogType;
  float fFogStart, fFogEnd, fFogNear, fFogFar;
  uint8_t anFogColour[3];
  bool bOrthographic;

  // Worked out by prepareFill.
  uint32_t nGeneration;  // new with each preparation, and when a texture it samples changes
  ETevTexture aeTexture[GX_MAX_TEVSTAGE];
  STexSampler aoSampler[GX_MAX_TEVSTAGE];
  bool abTexLod[GX_MAX_TEVSTAGE];  // the level of detail matters to the sample
  bool abTexLinear[GX_MAX_TEVSTAGE];  // where it does not: the filter is bilinear
  bool abChannel[2];               // colour channels some stage reads
  bool bSampled;                   // some stage samples a texture
  bool bDepth;                     // the depth is tested or fogged
  bool bPerspective;               // 1/w is needed
  bool abSlot[2 + kVaryings - kColour0];  // the interpolated values in use
  int anSlot[2 + kVaryings - kColour0];   // their indices
  int nSlots;
  bool bAlphaAlways;  // the alpha test passes every value
  bool abAlphaPasses[256];
  STevOperation aoOperation[4 * GX_MAX_TEVSTAGE];
  int nOperations;
  int anResult[4];  // the rows of the last stage's colour and alpha
  bool bResultBytes;  // they hold bytes
};

void prepareFill(SFillProgram& program);
// Before each further draw with the same program: the textures it samples may have been
// written since.
void refreshFillTextures(SFillProgram& program);
// Whether a texture the program samples reads memory in [begin, end).
bool samplesMemory(const SFillProgram& program, const void* begin, const void* end);

// The frame buffer the fill draws into (kEfbWidth pixels a row: RGBA colours, depths).
void setFillTarget(uint8_t* colour, uint32_t* depth);
// Keeps the triangle, with a copy of its program, for the fill.
void fillTriangle(const SFillProgram& program, const SScreenVertex& v0, const SScreenVertex& v1,
                  const SScreenVertex& v2);
// Fills the pixels of every triangle kept, and runs every work queued: call it before the
// frame buffer is read. Returns when they are done.
void flushFill();
// The same where the host or the game may look at what the copies wrote (their memory):
// samples of it read that memory again from then on.
void settleFill();
// The same for the copies alone: the queued work has run and their memory is settled, but
// the triangles kept wait on for what reads the frame buffer next (its readers here flush
// them first).
void settleCopies();
// Whether the work that reads or writes the frame buffer is queued for the fill's own
// thread, the drawing thread going on meanwhile: with several fill threads while the frame
// keeps nothing waiting (fillDefers). Otherwise it is done at once (a frame whose picture is
// left out may then drop its draws unfilled).
bool fillQueues();
// Whether the frame being drawn keeps its draws and texture copies waiting, unfilled, for
// what reads them: a frame whose picture is left out, and the frame after one (whose display
// copy first lets go of what it proves unseen of the frame before, see endKeptFrame).
bool fillDefers();
// Runs work(context) (a copy of its bytes, at most kFillWorkBytes) once every triangle kept
// so far is filled and before any kept after it: queued if queue (fillQueues() asked before
// the work changed what it says), else at once. Returns the queue's ticket (0: it has run).
const int kFillWorkBytes = 64;
uint64_t queueFillWork(FillCommand work, const void* context, int bytes, bool queue);
// Fills the pixels of the kept triangles in the block [x0, x1) x [y0, y1) at least (the
// tiles it touches): call it before that block is read. The rest of them wait, as drawn.
void flushFillBlock(int x0, int y0, int x1, int y1);
// Forgets the triangles kept, unfilled: for a frame whose pixels no one will see. The
// deferred copies that a draw still to come may sample run first.
void dropFill();

// What the kept triangles can change: the rectangle [nX0, nX1) x [nY0, nY1) holds every
// pixel they reach, and which of the colour, the alpha and the depth they write.
struct SFillReach {
  int nX0, nY0, nX1, nY1;
  bool bColour, bAlpha, bDepth;
};
// False when no triangle is kept.
bool fillWaiting(SFillReach& reach);

// A probe follows a frame's triangles without keeping them, to tell when the frame has
// written over every pixel of the frame buffer whatever was drawn before it: then nothing
// drawn before is ever seen. before holds what may have been drawn before (elsewhere, and
// where it wrote none of them, the colour, alpha and depth are known from the start).
void startProbe(const SFillReach& before);
// unknownSamples: the triangle samples a texture whose texels the probe cannot tell (a copy
// of pixels it did not know): what it writes is not known either.
void probeTriangle(const SFillProgram& program, const SScreenVertex& v0, const SScreenVertex& v1,
                   const SScreenVertex& v2, bool unknownSamples);
// Whether every pixel's colour, alpha and depth are known since startProbe.
bool probeKnown();
// The program as the probe needs it: where what a triangle writes does not hang on its
// shaded alpha (no usual blend), only its depth is worked out, with its position.
void trimForProbe(SFillProgram& program);
// A texture copy of the block [x0, x1) x [y0, y1): whether the colour and alpha it reads are
// known, and the parts of its pixels its clear makes known.
bool probeBlockKnown(int x0, int y0, int x1, int y1);
void probeClear(const SFillReach& clear);

// A texture copy of a frame whose picture is left out waits with the triangles, at its place
// in the order drawn, in the tiles of the block [x0, x1) x [y0, y1) it reads: it reads the
// frame buffer only if something that is filled samples its texture. run(context, read,
// destination) runs it: read, it reads the block and writes the texture to destination, then
// clears; else it only clears. texture is its claim (see claimEncodedTexture), writing
// destinationBytes at destination; clear, where the copy clears, what the clear writes.
typedef void (*DeferredCopyRun)(void* context, bool read, uint8_t* destination);
struct SDeferredCopyArgs {
  DeferredCopyRun pfnRun;
  const void* poContext;
  int nBytes;  // of the context, at most kFillWorkBytes
  int nX0, nY0, nX1, nY1;
  const SFillReach* poClear;  // null for none
  SEncodedTexture* poTexture;
  uint8_t* pnDestination;
  size_t nDestinationBytes;
  // A copy made before a draw done it waited past (see deferredCopiesAtDrawDone): whether it
  // still writes its memory, and what that memory held then (read only where it does).
  bool bPastDrawDone, bWritesMemory;
  const uint8_t* pnMemoryAtDrawDone;
};
// False (and nothing kept) when no more copies can wait: run it as usual then.
bool deferCopy(const SDeferredCopyArgs& args);
// At a display copy whose picture is left out, once its frame is drawn: each tile's triangles
// of the frames before it are let go of where the frame's own prove them unseen (nothing the
// frame draws or copies there reads what they drew, and it writes over all of it); then the
// deferred copies that nothing filled can sample any more: those a later copy wrote over,
// sampled by no triangle the pictures can show and no copy still wanted reads, with their
// blocks' triangles that a later draw hid. The next triangles are the next frame's.
void endLeftOutFrame();
// The same at a display copy whose picture is kept, where the frame before was left out,
// before the picture is filled.
void endKeptFrame();
// The triangles from now on are a frame's that follows a left-out one: those kept so far are
// the frames' before. As endLeftOutFrame, but nothing is proved of them here (the left-out
// frames' draws were let go of unmade, and later ones may yet read what is kept).
void followLeftOutFrame();
// Runs the deferred copies still wanted, in order, each once the triangles drawn before it
// in its block are filled; the rest of the kept triangles wait on.
void runDeferredCopies();
// At a draw done: the copies' memory is the game's from now on. A deferred copy that runs
// later writes its memory only if no later copy has written over it and nothing has
// changed it since (its texture is made all the same).
void deferredCopiesAtDrawDone();
// A deferred copy run after its draw done keeps the bytes it owes its memory instead of
// touching memory the game may have freed. writeOwedInto, for memory a draw is about to read
// (the game's texture, then), writes those of them in [begin, begin + bytes) where the game
// has not written since the draw done; forgetWritesOwedTo drops those a newer copy into that
// memory replaces.
void writeOwedInto(const void* begin, size_t bytes);
void forgetWritesOwedTo(const void* begin, size_t bytes);
int writesOwed();
void forgetWritesOwed();
// The copies waiting so, and those let go of unread since drawing began.
int deferredCopies();
uint64_t deferredCopiesLetGo();

// Triangles handed to the fill threads, whose pixels are filled or queued to be (not those
// forgotten).
uint64_t trianglesFilled();

// What the fill threads have shaded so far: spans (runs of pixels shaded together) and
// pixels, by one thread (0 to kMaxFillThreads - 1) or, for -1, all. Counts of work done, not
// of what was asked: read them once the fill has run (flushFill).
struct SFillCounts {
  uint64_t nSpans, nPixels;
};
SFillCounts fillCounts(int thread = -1);

// Sees each triangle handed to fillTriangle, with its program (the rasteriser benchmark
// gives the same triangles to another rasteriser so); null for none.
typedef void (*FillObserver)(const SFillProgram& program, const SScreenVertex& v0, const SScreenVertex& v1,
                             const SScreenVertex& v2);
void setFillObserver(FillObserver observer);

}  // namespace gxraster

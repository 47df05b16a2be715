// Triangles are set up as they are filled and kept, each in the lists of the frame
// buffer's tiles it reaches, until something reads the frame buffer (a copy, a look at a
// pixel) or enough are kept to hand them on while the next are set up: then every tile
// with triangles is drawn, by the fill threads, a tile at a time in a copy of its own that
// stays in the processor's cache while all its triangles are drawn. A tile's triangles are drawn in the order they were filled, and the tiles do not
// share a pixel, so the pictures are the same whatever the number of threads.
//
// In a tile, a triangle is walked row by row; each row's covered pixels are found from the
// edge functions at once and gathered into a span of up to kSpanPixels pixels, as runs of
// several rows where the rows are short, so that a small triangle pays the span's fixed
// cost (a loop for each step of the pipeline) once, not once a row. The span is shaded one
// stage of the pixel pipeline after the other over all its pixels. Every value is computed
// by the same arithmetic, in the same order, as one pixel at a time would: the pictures do
// not depend on the span, the tile or the thread.
#include "sdk/gx/GXRasterFill.h"
#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXScratch.h"
#include "sdk/gx/GXTargetClones.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gxraster {

namespace {

const int kSubBits = 4;  // sub-pixel precision of the edge functions
// Interpolated values: 1/w, the depth, then the varyings from the first colour on.
const int kInvWSlot = 0, kDepthSlot = 1;
const int kSlots = 2 + kVaryings - kColour0;
const int kFirstTexSlot = 2 + kTex - kColour0;

// The covered pixels [nX, nX + nCount) of row nY, at [nFirst, nFirst + nCount) of the span;
// edge functions 1 and 2 at its first pixel.
struct SSpanRun {
  int nY, nX, nFirst, nCount;
  int64_t nE1, nE2;
};

// Frame buffer pixels are copied as words, red in the lowest byte.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a frame buffer word holds red in its first byte");

// The weights of a run are worked out this many pixels a step (the widest vector of floats).
const int kWeightGroup = 8;

// kSpanPixels ones then as many zeros: the live bytes of a span of n pixels start at
// kSpanPixels - n.
struct SLiveBytes {
  uint8_t anByte[2 * kSpanPixels] = {};
  constexpr SLiveBytes() {
    for (int j = 0; j < kSpanPixels; ++j) anByte[j] = 1;
  }
};
constexpr SLiveBytes s_oLiveBytes;
const uint8_t* const kLiveBytes = s_oLiveBytes.anByte;

// The rows of span values the TEV reads and writes, by their index in SSpan::aanRow.
const int kRowConstant = 0;                        // a span of each byte value, 0 to 255
const int kRowRas = 256;                           // [channel][component]
const int kRowTex = kRowRas + 2 * 4;               // [stage][component]
const int kRowReg = kRowTex + GX_MAX_TEVSTAGE * 4;  // [register][component]
const int kRows = kRowReg + 4 * 4;

int rasRow(int channel, int component) { return kRowRas + 4 * channel + component; }
int texRow(int stage, int component) { return kRowTex + 4 * stage + component; }
int regRow(int reg, int component) { return kRowReg + 4 * reg + component; }

// A fill thread's tile: its colours and depths, copied in from the frame buffer before its
// triangles are drawn and back out after, kTileWidth a row. Room for a span's last group
// past the end: a span of one run is shaded where it lies (below), and the pixels that
// fill up its last group may lie beyond the tile's last pixel.
struct STileCopy {
  uint32_t anColour[kTileWidth * kTileHeight + kSpanPixels];
  uint32_t anDepth[kTileWidth * kTileHeight + kSpanPixels];
  int nX0, nY0;  // its top left in the frame buffer
};

// The values of the span being shaded, one array per quantity, so that the loops over
// them are plain enough for the compiler to take several pixels an instruction. Each fill
// thread has one; the fill programs' TEV operations name its rows.
struct SSpan {
  SSpanRun aoRun[kSpanPixels];
  int nRuns;
  int nPixels;
  // The depths and colours the span tests and writes: its own arrays, into which the runs'
  // are copied from the tile, or the tile's own pixels where the span is one run.
  uint32_t* pnStoredDepth;
  uint32_t* pnColour;
  uint32_t anStoredDepth[kSpanPixels];
  uint32_t anColour[kSpanPixels];
  float aafSlot[kSlots][kSpanPixels];
  float afW[kSpanPixels];
  float afDepth[kSpanPixels];
  uint32_t anDepth[kSpanPixels];
  uint8_t abLive[kSpanPixels];
  int aanOut[4][kSpanPixels];
  const int* apnOut[4];  // the shaded colour and alpha, bytes: aanOut's rows or the TEV's result rows
  int aanRow[kRows][kSpanPixels];
};

// How a blend that runs the operations itself finds one result component: a row read as
// it is, b times c (a and d zero, c a constant or a row; in bytes b c / 256 never leaves a
// byte), or the whole operation.
enum EFusedKind { kFusedRow, kFusedTimesConstant, kFusedTimesRow, kFusedOperation };

// A result component as the blend finds it: its operation's inputs' rows, its kind, and c +
// c / 128 where c is a constant.
struct SFusedComponent {
  const int* apnIn[4];
  EFusedKind eKind;
  int nC;
};

// The loop that runs a triangle's fused blend, chosen by its components' kinds: one kind for
// all four, the layers of mist's (their colour as it is, their alpha a product by a
// constant), or each component's own.
enum EFusedLoop { kFusedLoopRows, kFusedLoopTimesConstant, kFusedLoopTimesRow, kFusedLoopMist, kFusedLoopComponents };

// A draw's TEV operations as one triangle runs them: a rasterised colour the same at every
// pixel of the triangle reads as the constant row of its value, and the operations that
// then read only constants are worked out once here instead of at every pixel.
struct STriangleTev {
  const STevOperation* poOperation;  // the program's own, or aoOperation
  int nOperations;
  const int* pnResult;  // the program's own, or anResult
  bool bResultBytes;
  STevOperation aoOperation[4 * GX_MAX_TEVSTAGE];
  int anResult[4];
  bool abUniformChannel[2];  // the channel's colour is the same at every pixel (its rows are not read)
  // Where every operation adds without bias or scale, reads bytes that no operation writes
  // and clamps to a byte, the blend can work the results out itself from the operations'
  // inputs: anFused[i] are a, b, c and d of result component i's operation, or its row
  // four times where no operation writes it; anFusedC[i] is c + c / 128 where c is a constant.
  bool bFusable;
  int anFused[4][4];
  EFusedKind aeFused[4];
  int anFusedC[4];
  // The same with the rows of the fill thread's span, and the loop that runs them.
  SFusedComponent aoFused[4];
  EFusedLoop eFusedLoop;
  // The interpolated values in use other than the depth, found once for the triangle rather
  // than at each span (prepareSlots): those that change across it, and those the same at
  // every pixel, with that value and whether only the first pixel's is read (1/w, a
  // texture's q, a uniform channel's colour) or every shaded one's.
  int nVarying, nUniform;
  int anVarying[kSlots], anUniform[kSlots];
  float afUniform[kSlots];
  bool abUniformOnce[kSlots];
};

// What a fill thread works in.
struct SFillWorker {
  SSpan oSpan;
  STileCopy oTile;
  STriangleTev oTev;  // the triangle being filled's
  // What this thread has shaded, for the fill's counts.
  uint64_t nSpans, nPixels;
};

int byteOf(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// Into 0 .. 255, NaN to 0 (vertex data may hold anything); rounded by adding a half and
// truncating.
float clampedColour(float v) {
  float positive = v > 0.0f ? v : 0.0f;
  return positive < 255.0f ? positive : 255.0f;
}

bool compare(int function, uint32_t value, uint32_t reference) {
  switch (function) {
    case GX_NEVER: return false;
    case GX_LESS: return value < reference;
    case GX_EQUAL: return value == reference;
    case GX_LEQUAL: return value <= reference;
    case GX_GREATER: return value > reference;
    case GX_NEQUAL: return value != reference;
    case GX_GEQUAL: return value >= reference;
    default: return true;
  }
}

bool alphaPasses(const SFillProgram& p, int alpha) {
  bool a = compare(p.nAlphaComp0, static_cast<uint32_t>(alpha), p.nAlphaRef0);
  bool b = compare(p.nAlphaComp1, static_cast<uint32_t>(alpha), p.nAlphaRef1);
  switch (p.nAlphaOp) {
    case GX_AOP_AND: return a && b;
    case GX_AOP_OR: return a || b;
    case GX_AOP_XOR: return a != b;
    default: return a == b;
  }
}

int logicOp(int op, int src, int dst) {
  switch (op) {
    case 0: return 0;
    case 1: return src & dst;
    case 2: return src & ~dst;
    case 3: return src;
    case 4: return ~src & dst;
    case 5: return dst;
    case 6: return src ^ dst;
    case 7: return src | dst;
    case 8: return ~(src | dst);
    case 9: return ~(src ^ dst);
    case 10: return ~dst;
    case 11: return src | ~dst;
    case 12: return ~src;
    case 13: return ~src | dst;
    case 14: return ~(src & dst);
    default: return 255;
  }
}

// The blend modes other than none and GX_BM_BLEND (which the span does whole), a pixel
// at a time.
void blendPixel(const SFillProgram& p, const int src[4], uint8_t* dst) {
  int out[4];
  switch (p.nBlendMode) {
    case GX_BM_SUBTRACT:
      for (int i = 0; i < 3; ++i) out[i] = dst[i] - src[i];
      out[3] = src[3];
      break;
    case GX_BM_LOGIC:
      for (int i = 0; i < 4; ++i) out[i] = logicOp(p.nLogicOp, src[i], dst[i]) & 255;
      break;
    default:
      for (int i = 0; i < 4; ++i) out[i] = src[i];
      break;
  }
  if (p.bColourUpdate) {
    for (int i = 0; i < 3; ++i) dst[i] = static_cast<uint8_t>(byteOf(out[i]));
  }
  if (p.bAlphaUpdate) dst[3] = static_cast<uint8_t>(byteOf(out[3]));
}

// Program preparation ------------------------------------------------------------------------

int konstColour(const SFillProgram& p, int sel, int channel) {
  if (sel == GX_TEV_KCSEL_1) return 255;
  if (sel >= GX_TEV_KCSEL_K0 && sel <= GX_TEV_KCSEL_K3) return p.aanKonst[sel - GX_TEV_KCSEL_K0][channel];
  if (sel >= GX_TEV_KCSEL_K0_A && sel <= GX_TEV_KCSEL_K3_A) return p.aanKonst[sel - GX_TEV_KCSEL_K0_A][3];
  return 255;
}

int konstAlpha(const SFillProgram& p, int sel) {
  if (sel >= GX_TEV_KASEL_K0_A && sel <= GX_TEV_KASEL_K3_A) return p.aanKonst[sel - GX_TEV_KASEL_K0_A][3];
  return 255;
}

// A stage's inputs as span rows: the texture's and rasterised colour's components after
// the swap tables, and the constant.
struct SStageInputs {
  int anTex[4];
  int anRas[4];
};

// Where each register component's value is at a point of the program: the register's own
// row once an operation has written it, else the row of a value passed on to it unchanged
// (at first, the row of its constant).
typedef int RegisterSpans[4][4];

int colourArg(int arg, int channel, const SStageInputs& in, int konst, const RegisterSpans& reg) {
  switch (arg) {
    case GX_CC_CPREV: return reg[0][channel];
    case GX_CC_APREV: return reg[0][3];
    case GX_CC_C0: return reg[1][channel];
    case GX_CC_A0: return reg[1][3];
    case GX_CC_C1: return reg[2][channel];
    case GX_CC_A1: return reg[2][3];
    case GX_CC_C2: return reg[3][channel];
    case GX_CC_A2: return reg[3][3];
    case GX_CC_TEXC: return in.anTex[channel];
    case GX_CC_TEXA: return in.anTex[3];
    case GX_CC_RASC: return in.anRas[channel];
    case GX_CC_RASA: return in.anRas[3];
    case GX_CC_ONE: return kRowConstant + 255;
    case GX_CC_HALF: return kRowConstant + 128;
    case GX_CC_KONST: return kRowConstant + konst;
    default: return kRowConstant;
  }
}

int alphaArg(int arg, const SStageInputs& in, int konst, const RegisterSpans& reg) {
  switch (arg) {
    case GX_CA_APREV: return reg[0][3];
    case GX_CA_A0: return reg[1][3];
    case GX_CA_A1: return reg[2][3];
    case GX_CA_A2: return reg[3][3];
    case GX_CA_TEXA: return in.anTex[3];
    case GX_CA_RASA: return in.anRas[3];
    case GX_CA_KONST: return kRowConstant + konst;
    default: return kRowConstant;
  }
}

STevOperation operation(const int in[4], int out, int op, int bias, int scale, bool clamp) {
  STevOperation o;
  for (int k = 0; k < 4; ++k) o.anIn[k] = in[k];
  o.nOut = out;
  o.bSubtract = op == GX_TEV_SUB;
  o.bClamp = clamp;
  o.nBias = bias == GX_TB_ADDHALF ? 128 : bias == GX_TB_SUBHALF ? -128 : 0;
  o.bHalve = scale == GX_CS_DIVIDE_2;
  o.nScale = scale == GX_CS_SCALE_2 ? 2 : scale == GX_CS_SCALE_4 ? 4 : 1;
  o.bPlain = !o.bSubtract && o.nBias == 0 && o.nScale == 1 && !o.bHalve;
  o.bByteInputs = false;
  return o;
}

bool isRegisterRow(int row) { return row >= kRowReg && row < kRowReg + 16; }

// Which register rows hold bytes where the program has got to: those last written by a
// clamping operation. Every other row holds bytes (constants, texels, rasterised colours).
typedef bool RegisterBytes[16];

bool holdsBytes(int row, const RegisterBytes& bytes) { return !isRegisterRow(row) || bytes[row - kRowReg]; }

bool isConstantRow(int row) { return row >= kRowConstant && row < kRowConstant + 256; }

// An operation whose four inputs are constants (the registers and colours a stage is given,
// as the fog's stages are) gives the same value at every pixel: it is worked out here, by
// the span's arithmetic, and where it is a byte the register holds that constant's row
// instead of a span computed pixel by pixel.
bool constantResult(const STevOperation& o, int& result) {
  for (int k = 0; k < 4; ++k) {
    if (!isConstantRow(o.anIn[k])) return false;
  }
  const int a = o.anIn[0] - kRowConstant, b = o.anIn[1] - kRowConstant, d = o.anIn[3] - kRowConstant;
  int cc = o.anIn[2] - kRowConstant;
  cc += cc >> 7;
  const int lerp = (a * 256 + (b - a) * cc) >> 8;
  int v = d + (o.bSubtract ? -lerp : lerp) + o.nBias;
  v = o.bHalve ? v / 2 : v * o.nScale;
  const int lo = o.bClamp ? 0 : -1024, hi = o.bClamp ? 255 : 1023;
  v = std::min(std::max(v, lo), hi);
  if (v < 0 || v > 255) return false;
  result = v;
  return true;
}

// Adds the operation that writes component c of register r; or, where it only passes on d
// (zero a, b and c, no bias, a scale of 1) and d is a byte already (a texel, a rasterised
// colour or a constant: not a register, which can hold more), notes that the register
// holds d's span, and the operation costs nothing.
void addOperation(SFillProgram& p, RegisterSpans& registers, RegisterBytes& bytes, const int in[4], int r, int c,
                  int op, int bias, int scale, bool clamp) {
  STevOperation o = operation(in, regRow(r, c), op, bias, scale, clamp);
  o.bByteInputs = holdsBytes(in[0], bytes) && holdsBytes(in[1], bytes) && holdsBytes(in[2], bytes);
  const int zero = kRowConstant;
  int folded;
  if (constantResult(o, folded)) {
    registers[r][c] = kRowConstant + folded;
    return;
  }
  if (in[0] == zero && in[1] == zero && in[2] == zero && o.nBias == 0 && o.nScale == 1 && !o.bHalve &&
      !isRegisterRow(in[3])) {
    registers[r][c] = in[3];
    return;
  }
  p.aoOperation[p.nOperations++] = o;
  registers[r][c] = o.nOut;
  bytes[o.nOut - kRowReg] = o.bClamp;
}

// Which colour channel a stage rasterises, or -1 for none.
int channelOf(int channel) {
  switch (channel) {
    case GX_COLOR0A0: case GX_COLOR0: case GX_ALPHA0: return 0;
    case GX_COLOR1A1: case GX_COLOR1: case GX_ALPHA1: return 1;
    default: return -1;
  }
}

void prepareTexture(SFillProgram& p, int n) {
  const STevStage& st = p.aoStage[n];
  p.abTexLod[n] = false;
  if (st.nMap == GX_TEXMAP_NULL || st.nMap >= GX_MAX_TEXMAP || !p.poMaps[st.nMap].bLoaded) {
    p.aeTexture[n] = kTevTextureWhite;
    return;
  }
  if (st.nCoord >= p.nTexGens) {
    p.aeTexture[n] = kTevTextureBlack;
    return;
  }
  p.aeTexture[n] = kTevTextureSampled;
  prepareSampler(p.poMaps[st.nMap], p.aoSampler[n]);
  const GXTexObj& o = p.poMaps[st.nMap].oObj;
  bool linearMin = o.minFilter == GX_LINEAR || o.minFilter == GX_LIN_MIP_NEAR || o.minFilter == GX_LIN_MIP_LIN;
  // One level and one filter: the level of detail changes nothing, and the bias alone
  // says which filter samples (as it would for a level of detail of 0).
  p.abTexLod[n] = o.mipmap || linearMin != (o.magFilter == GX_LINEAR);
  uint32_t filter = 0.0f + o.lodBias > 0.0f ? o.minFilter : o.magFilter;
  p.abTexLinear[n] = filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN;
}

SStageInputs stageInputs(SFillProgram& p, int n) {
  const STevStage& st = p.aoStage[n];
  const uint8_t* texSwap = p.aanSwap[st.nTexSwap];
  const uint8_t* rasSwap = p.aanSwap[st.nRasSwap];
  SStageInputs in;
  int c = channelOf(st.nChannel);
  if (c >= 0) p.abChannel[c] = true;
  for (int i = 0; i < 4; ++i) {
    switch (p.aeTexture[n]) {
      case kTevTextureWhite: in.anTex[i] = kRowConstant + 255; break;
      case kTevTextureBlack: in.anTex[i] = kRowConstant + (texSwap[i] == 3 ? 255 : 0); break;
      default: {
        // A component the same in every texel is that constant at every pixel (its row would
        // hold it at every live one): the operations reading it can be worked out sooner.
        const STexSampler& sampler = p.aoSampler[n];
        const int component = texSwap[i];
        const int value = static_cast<int>(sampler.nConstantTexel >> (8 * component) & 255);
        in.anTex[i] = (sampler.nConstant >> component & 1) != 0 ? kRowConstant + value : texRow(n, component);
        break;
      }
    }
    in.anRas[i] = c >= 0 ? rasRow(c, rasSwap[i]) : kRowConstant;
  }
  return in;
}

// Pixels ---------------------------------------------------------------------------------------

// A triangle's set-up: edge functions and the planes of its interpolated values.
struct STriangle {
  int64_t anRowStep[3];  // edge value change a row down
  int64_t anStep[3];     // and a pixel across
  int64_t anRowStart[3];
  int64_t anBias[3];
  int nX0, nY0, nX1, nY1;  // the pixels to look at, inclusive
  float fInv;
  float afBase[kSlots], afD1[kSlots], afD2[kSlots];
  float fDl1dx, fDl1dy, fDl2dx, fDl2dy;
  // A value the same at all three vertices is the same at every pixel: base + l1 0 + l2 0
  // for weights that are never negative. (Only the values in use have planes.)
  bool abUniform[kSlots];
  bool bWeights;        // some value in use changes across the triangle
  bool bSmallEdges;     // edges 1 and 2 are small enough for the ints in every run (smallEdges)
  bool bUniformColour;  // nothing the TEV reads changes across it
};

// Interpolated value k of a vertex.
float slotValue(const SScreenVertex& v, int k) {
  return k == kInvWSlot ? v.fInvW : k == kDepthSlot ? v.fDepth : v.afV[k - 2 + kColour0];
}

// Narrows [lo, hi] to the pixel steps k where row + step k is not negative; false when no
// step is. The edge's value at the range's ends settles most rows (an edge clear of the
// tile's pixels, or past all of them) without the division, which costs more than the rest:
// only an edge crossing the range is divided, and [lo, hi] comes out empty exactly where the
// division would make it so.
__attribute__((always_inline)) inline bool edgeRange(int64_t row, int64_t step, int64_t& lo, int64_t& hi) {
  if (step == 0) return row >= 0;
  if (step > 0) {
    if (row + step * lo >= 0) return true;
    if (row + step * hi < 0) {
      lo = std::max(lo, hi + 1);
      return true;
    }
    lo = std::max(lo, (-row + step - 1) / step);
    return true;
  }
  if (row < 0) return false;
  if (row + step * hi >= 0) return true;
  if (row + step * lo < 0) {
    hi = std::min(hi, lo - 1);
    return true;
  }
  hi = std::min(hi, row / -step);
  return true;
}

// A compare function's bits say which outcomes pass: bit 0 less, bit 1 equal, bit 2
// greater (GX_NEVER 0 .. GX_ALWAYS 7).
// Inlined into the span shader, to be compiled for its instructions.
// The span's depths against the stored ones: the first pixel's at every pixel where the
// depth is the same across the triangle (kUniform), so that it is not copied to each.
template <bool kUniform>
__attribute__((always_inline)) inline int depthPasses(SSpan& sp, int function, bool update, int n) {
  uint32_t* stored = sp.pnStoredDepth;
  const int passLess = function & 1, passEqual = (function >> 1) & 1, passGreater = (function >> 2) & 1;
  const int updating = update ? 1 : 0;
  const int first = static_cast<int>(sp.anDepth[0]);
  int anyLive = 0;
  for (int j = 0; j < n; ++j) {
    // Depths have 24 bits: signed comparisons see them as they are.
    const int z = kUniform ? first : static_cast<int>(sp.anDepth[j]), old = static_cast<int>(stored[j]);
    const int less = z < old, equal = z == old;
    const int live = sp.abLive[j] & ((less & passLess) | (equal & passEqual) | (((less | equal) ^ 1) & passGreater));
    stored[j] = static_cast<uint32_t>((live & updating) != 0 ? z : old);
    sp.abLive[j] = static_cast<uint8_t>(live);
    anyLive |= live;
  }
  return anyLive;
}

#if defined(__x86_64__)
// depthPasses with AVX2, 32 pixels a step: each lane compares, passes and keeps its depth as
// a pixel does there, and the lanes' outcomes are packed back into the live bytes. A loop
// for each compare function, which leaves out the outcomes it passes or fails whatever
// they are.
template <int kFunction>
__attribute__((target("avx2"))) int depthPassesWide(SSpan& sp, bool update, bool uniform, int n) {
  uint32_t* stored = sp.pnStoredDepth;
  const __m256i ones = _mm256_set1_epi32(-1), zero = _mm256_setzero_si256();
  const __m256i passLess = (kFunction & 1) != 0 ? ones : zero, passEqual = (kFunction & 2) != 0 ? ones : zero;
  const __m256i passGreater = (kFunction & 4) != 0 ? ones : zero;
  const __m256i first = _mm256_set1_epi32(static_cast<int>(sp.anDepth[0]));
  // The packs below interleave four vectors' lanes by 128-bit halves; this puts them back.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int anyLive = 0;
  for (int j = 0; j < n; j += 32) {
    __m256i passed[4];
    for (int k = 0; k < 4; ++k) {
      const int at = j + 8 * k;
      const __m256i z = uniform ? first : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sp.anDepth + at));
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stored + at));
      const __m256i less = _mm256_cmpgt_epi32(old, z), equal = _mm256_cmpeq_epi32(z, old);
      const __m256i greater = _mm256_andnot_si256(_mm256_or_si256(less, equal), ones);
      const __m256i pass = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(less, passLess), _mm256_and_si256(equal, passEqual)),
                                           _mm256_and_si256(greater, passGreater));
      const __m256i live = _mm256_cmpgt_epi32(
          _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sp.abLive + at))), zero);
      passed[k] = _mm256_and_si256(pass, live);
      if (update) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(stored + at), _mm256_blendv_epi8(old, z, passed[k]));
      }
    }
    const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(passed[0], passed[1]), _mm256_packs_epi32(passed[2], passed[3]));
    const __m256i live = _mm256_and_si256(_mm256_permutevar8x32_epi32(bytes, order), _mm256_set1_epi8(1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sp.abLive + j), live);
    anyLive |= !_mm256_testz_si256(live, live);
  }
  return anyLive;
}

// The rows of a colour channel's components that read (read[i] for component i) from their
// interpolated values times w, eight pixels a step with AVX2, in one pass where the plain
// loops take two: the maximum and the minimum make clampedColour's choices (the maximum
// gives its second operand, 0, where the first is NaN or not above it; the minimum its
// first where that is below 255), then a half is added and the sum truncated.
__attribute__((target("avx2"))) void colourRowsWide(SSpan& sp, const bool* read, int channel, int n) {
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  for (int i = 0; i < 4; ++i) {
    if (!read[i]) continue;
    const float* v = sp.aafSlot[2 + 4 * channel + i];
    int* row = sp.aanRow[rasRow(channel, i)];
    for (int j = 0; j < n; j += 8) {
      const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(v + j), _mm256_loadu_ps(sp.afW + j));
      const __m256 clamped = _mm256_min_ps(_mm256_max_ps(product, zero), top);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + j), _mm256_cvttps_epi32(_mm256_add_ps(clamped, half)));
    }
  }
}
#endif

// False when no pixel of the span passes: the stored depths are then as they were.
__attribute__((always_inline)) inline bool depthTest(SSpan& sp, const SFillProgram& p, int n, bool uniformDepth) {
  const int function = p.nZFunc < 8 ? int(p.nZFunc) : int(GX_ALWAYS);
#if defined(__x86_64__)
  if (wideInstructions()) {
    switch (function) {
      case GX_NEVER: return depthPassesWide<GX_NEVER>(sp, p.bZUpdate, uniformDepth, n) != 0;
      case GX_LESS: return depthPassesWide<GX_LESS>(sp, p.bZUpdate, uniformDepth, n) != 0;
      case GX_EQUAL: return depthPassesWide<GX_EQUAL>(sp, p.bZUpdate, uniformDepth, n) != 0;
      case GX_LEQUAL: return depthPassesWide<GX_LEQUAL>(sp, p.bZUpdate, uniformDepth, n) != 0;
      case GX_GREATER: return depthPassesWide<GX_GREATER>(sp, p.bZUpdate, uniformDepth, n) != 0;
      case GX_NEQUAL: return depthPassesWide<GX_NEQUAL>(sp, p.bZUpdate, uniformDepth, n) != 0;
      case GX_GEQUAL: return depthPassesWide<GX_GEQUAL>(sp, p.bZUpdate, uniformDepth, n) != 0;
      default: return depthPassesWide<GX_ALWAYS>(sp, p.bZUpdate, uniformDepth, n) != 0;
    }
  }
#endif
  const int anyLive = uniformDepth ? depthPasses<true>(sp, function, p.bZUpdate, n)
                                   : depthPasses<false>(sp, function, p.bZUpdate, n);
  return anyLive != 0;
}

// Inlined into the span shader, to be compiled for its instructions.
__attribute__((always_inline)) inline void runOperation(SSpan& sp, const STevOperation& op, int n) {
  const int* a = sp.aanRow[op.anIn[0]];
  const int* b = sp.aanRow[op.anIn[1]];
  const int* c = sp.aanRow[op.anIn[2]];
  const int* d = sp.aanRow[op.anIn[3]];
  int* out = sp.aanRow[op.nOut];
  // Held in locals: the stores through out could otherwise be taken to change them.
  const int sign = op.bSubtract ? -1 : 1, bias = op.nBias, scale = op.nScale;
  const int lo = op.bClamp ? 0 : -1024, hi = op.bClamp ? 255 : 1023;
  const bool halve = op.bHalve;
  const int zero = kRowConstant;
  if (op.anIn[0] == zero && op.anIn[1] == zero && op.anIn[2] == zero) {
    // Passes d on (the interpolation adds 0), as stages that forward a colour do.
    for (int j = 0; j < n; ++j) {
      int v = d[j] + bias;
      v = halve ? v / 2 : v * scale;
      out[j] = std::min(std::max(v, lo), hi);
    }
    return;
  }
  // d + (1 - c) a + c b (or d minus it), biased, scaled and clamped; a (256 - c) + b c is
  // written a 256 + (b - a) c, one product fewer.
  if (op.bByteInputs && op.bPlain) {
    for (int j = 0; j < n; ++j) {
      const int C = c[j] + (c[j] >> 7);
      const int v = d[j] + ((a[j] * 256 + (b[j] - a[j]) * C) >> 8);
      out[j] = std::min(std::max(v, lo), hi);
    }
    return;
  }
  for (int j = 0; j < n; ++j) {
    int A = byteOf(a[j]), B = byteOf(b[j]), C = byteOf(c[j]);
    C += C >> 7;
    int lerp = (A * 256 + (B - A) * C) >> 8;
    int v = d[j] + sign * lerp + bias;
    v = halve ? v / 2 : v * scale;
    out[j] = std::min(std::max(v, lo), hi);
  }
}

// Inlined into the span shader, to be compiled for its instructions.
__attribute__((always_inline)) inline void sampleSpan(SSpan& sp, const SFillProgram& p, const STriangle& t, int stage,
                                                      int n) {
  int slot = kFirstTexSlot + 3 * p.aoStage[stage].nCoord;
  const float* S = sp.aafSlot[slot];
  const float* T = sp.aafSlot[slot + 1];
  const float* Qs = sp.aafSlot[slot + 2];
  int* out = sp.aanRow[texRow(stage, 0)];  // the four components' rows follow each other
  const STexSampler& sampler = p.aoSampler[stage];
  const GXTexObj& o = sampler.oObj;
  // Derivatives of s/q and t/q across the screen, for the mip level.
  float dSdx = t.fDl1dx * t.afD1[slot] + t.fDl2dx * t.afD2[slot];
  float dSdy = t.fDl1dy * t.afD1[slot] + t.fDl2dy * t.afD2[slot];
  float dTdx = t.fDl1dx * t.afD1[slot + 1] + t.fDl2dx * t.afD2[slot + 1];
  float dTdy = t.fDl1dy * t.afD1[slot + 1] + t.fDl2dy * t.afD2[slot + 1];
  float dQdx = t.fDl1dx * t.afD1[slot + 2] + t.fDl2dx * t.afD2[slot + 2];
  float dQdy = t.fDl1dy * t.afD1[slot + 2] + t.fDl2dy * t.afD2[slot + 2];
  float sv[kSpanPixels], tv[kSpanPixels], Q[kSpanPixels];
  // q the same at every pixel (a billboard facing the camera, a flat drawing): where the
  // level of detail matters, each pixel's derivatives below are the first pixel's, sv dQdx
  // being a zero, unless its coordinates are not finite (then its rho is NaN): one rho
  // serves the span. Every pixel is looked at, live or not, as its coordinates are divided:
  // where one that is not live is not finite, the pixels are taken one at a time, which
  // gives the live ones the same.
  const bool uniformQ = t.abUniform[slot + 2];
  const bool oneRho = p.abTexLod[stage] && uniformQ && dQdx == 0.0f && dQdy == 0.0f;
  int finite = 1;
  if (uniformQ) {
    // Only the first pixel's q is worked out (shadeSpan).
    const float q = Qs[0] == 0.0f ? 1e-20f : Qs[0];
    Q[0] = q;
    if (oneRho) {
      for (int j = 0; j < n; ++j) {
        sv[j] = S[j] / q;
        tv[j] = T[j] / q;
        finite &= (sv[j] - sv[j] == 0.0f) & (tv[j] - tv[j] == 0.0f);
      }
    } else {
      for (int j = 0; j < n; ++j) {
        sv[j] = S[j] / q;
        tv[j] = T[j] / q;
      }
    }
  } else {
    for (int j = 0; j < n; ++j) {
      Q[j] = Qs[j] == 0.0f ? 1e-20f : Qs[j];
      sv[j] = S[j] / Q[j];
      tv[j] = T[j] / Q[j];
    }
  }
  if (!p.abTexLod[stage]) {
    sampleSpanLevel(sampler, 0, p.abTexLinear[stage], sv, tv, sp.abLive, n, out, kSpanPixels);
    return;
  }
  // The level of detail: log2 of texels per pixel, from the larger of the screen
  // derivatives of the texel coordinates.
  const float width = o.width, height = o.height;
  if (oneRho && finite != 0) {
    const float sx = dSdx / Q[0] * width, tx = dTdx / Q[0] * height;
    const float sy = dSdy / Q[0] * width, ty = dTdy / Q[0] * height;
    sampleSpanAtOneRho(sampler, std::max(sx * sx + tx * tx, sy * sy + ty * ty), sv, tv, sp.abLive, n, out,
                       kSpanPixels);
    return;
  }
  if (uniformQ) {
    for (int j = 1; j < n; ++j) Q[j] = Q[0];
  }
  float rho[kSpanPixels];
  for (int j = 0; j < n; ++j) {
    float sx = (dSdx - sv[j] * dQdx) / Q[j] * width, tx = (dTdx - tv[j] * dQdx) / Q[j] * height;
    float sy = (dSdy - sv[j] * dQdy) / Q[j] * width, ty = (dTdy - tv[j] * dQdy) / Q[j] * height;
    rho[j] = std::max(sx * sx + tx * tx, sy * sy + ty * ty);
  }
  sampleSpanAtRho(sampler, sv, tv, rho, sp.abLive, n, out, kSpanPixels);
}

// Inlined into the span shader, to be compiled for its instructions.
// A colour and a depth each the same at every pixel (uniformColour and uniformDepth) give
// one fogged colour: the span reads it from the rows of its constants.
__attribute__((always_inline)) inline void fogSpan(SSpan& sp, const SFillProgram& p, int n, bool uniformDepth,
                                                   bool uniformColour) {
  float nz = p.fFogNear, f = p.fFogFar;
  float range = p.fFogEnd - p.fFogStart;
  // Pixels that are not live are fogged too (their depths are as sound), and not written.
  // In two passes, as the colours in the span shader; one pixel's serves a depth the same
  // at all.
  // A loop for each projection, which the compiler takes several pixels at a time.
  float amount[kSpanPixels];
  const int count = uniformDepth ? 1 : n;
  const float start = p.fFogStart;
  if (range == 0.0f) {
    for (int j = 0; j < count; ++j) amount[j] = 1.0f;
  } else if (p.bOrthographic) {
    for (int j = 0; j < count; ++j) {
      const float t = (nz + sp.afDepth[j] * (f - nz) - start) / range;
      // NaN (fog ranges of no length, 0 / 0) is no fog rather than a byte of nothing.
      amount[j] = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    }
  } else {
    for (int j = 0; j < count; ++j) {
      const float t = (nz * f / (f - sp.afDepth[j] * (f - nz)) - start) / range;
      amount[j] = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    }
  }
  if (uniformDepth && uniformColour) {
    // A byte: the colour and the fog's are bytes, and w is 0 to 256.
    const int w = static_cast<int>(amount[0] * 256.0f);
    for (int i = 0; i < 3; ++i) {
      sp.apnOut[i] = sp.aanRow[kRowConstant + ((sp.apnOut[i][0] * (256 - w) + p.anFogColour[i] * w) >> 8)];
    }
    return;
  }
  // A component at a time, which the compiler takes several pixels an instruction: each
  // pixel's rows are read and written in the same order as a pixel at a time would.
  int weight[kSpanPixels];
  for (int j = 0; j < n; ++j) weight[j] = static_cast<int>(amount[uniformDepth ? 0 : j] * 256.0f);
  for (int i = 0; i < 3; ++i) {
    const int* in = sp.apnOut[i];
    int* out = sp.aanOut[i];
    const int fog = p.anFogColour[i];
    for (int j = 0; j < n; ++j) out[j] = (in[j] * (256 - weight[j]) + fog * weight[j]) >> 8;
  }
  for (int i = 0; i < 3; ++i) sp.apnOut[i] = sp.aanOut[i];
}

// Component i of a frame buffer word.
int componentOf(uint32_t word, int i) { return static_cast<int>((word >> (8 * i)) & 255); }

// A blend factor of one colour component across a span, a loop for each kind of factor.
__attribute__((always_inline)) inline void blendFactorSpan(const SSpan& sp, int factor, bool source, int channel, int n,
                                                           int* out) {
  const uint32_t* dst = sp.pnColour;
  const int* colour = sp.apnOut[channel];
  const int* alpha = sp.apnOut[3];
  switch (factor) {
    case GX_BL_ZERO: for (int j = 0; j < n; ++j) out[j] = 0; break;
    case GX_BL_ONE: for (int j = 0; j < n; ++j) out[j] = 255; break;
    case GX_BL_SRCCLR:  // as a source factor: the destination's
      for (int j = 0; j < n; ++j) out[j] = source ? componentOf(dst[j], channel) : colour[j];
      break;
    case GX_BL_INVSRCCLR:
      for (int j = 0; j < n; ++j) out[j] = 255 - (source ? componentOf(dst[j], channel) : colour[j]);
      break;
    case GX_BL_SRCALPHA: for (int j = 0; j < n; ++j) out[j] = alpha[j]; break;
    case GX_BL_INVSRCALPHA: for (int j = 0; j < n; ++j) out[j] = 255 - alpha[j]; break;
    case GX_BL_DSTALPHA: for (int j = 0; j < n; ++j) out[j] = componentOf(dst[j], 3); break;
    default: for (int j = 0; j < n; ++j) out[j] = 255 - componentOf(dst[j], 3); break;
  }
}

// GX_BM_BLEND, a component at a time across the span, as frame buffer words (the colour
// left 0 where it is not updated).
__attribute__((always_inline)) inline void blendSpan(SSpan& sp, const SFillProgram& p, int n, uint32_t* out) {
  const int* alpha = sp.apnOut[3];
  if (p.bColourUpdate && p.nBlendSrc == GX_BL_SRCALPHA && p.nBlendDst == GX_BL_INVSRCALPHA) {
    // The usual blend, in fewer steps: src a + dst (255 - a) + 127 stays below 65535, where
    // (x + 1 + x / 256) / 256 is x / 255 and below 65535 too; so red and blue are blended
    // together, each in 16 bits of one word that never carry into the other's, and land
    // where the frame buffer word holds them.
    const int *red = sp.apnOut[0], *green = sp.apnOut[1], *blue = sp.apnOut[2];
    for (int j = 0; j < n; ++j) {
      const uint32_t a = static_cast<uint32_t>(alpha[j]), keep = 255u - a, dst = sp.pnColour[j];
      const uint32_t src = static_cast<uint32_t>(red[j]) | static_cast<uint32_t>(blue[j]) << 16;
      uint32_t rb = (dst & 0x00FF00FFu) * keep + src * a + 0x007F007Fu;
      rb = (rb + 0x00010001u + (rb >> 8 & 0x00FF00FFu)) >> 8 & 0x00FF00FFu;
      uint32_t g = (dst >> 8 & 255u) * keep + static_cast<uint32_t>(green[j]) * a + 127u;
      g = (g + 1u + (g >> 8)) >> 8;
      out[j] = a << 24 | g << 8 | rb;
    }
    return;
  }
  for (int j = 0; j < n; ++j) out[j] = static_cast<uint32_t>(alpha[j]) << 24;
  if (!p.bColourUpdate) return;
  for (int i = 0; i < 3; ++i) {
    int sf[kSpanPixels], df[kSpanPixels];
    blendFactorSpan(sp, p.nBlendSrc, true, i, n, sf);
    blendFactorSpan(sp, p.nBlendDst, false, i, n, df);
    const int* src = sp.apnOut[i];
    for (int j = 0; j < n; ++j) {
      const int dst = componentOf(sp.pnColour[j], i);
      const int blended = std::min((src[j] * sf[j] + dst * df[j] + 127) / 255, 255);
      out[j] |= static_cast<uint32_t>(blended) << (8 * i);
    }
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline __m256i rowLanes(const int* row, int j) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + j));
}

// blendSpan's usual blend of eight pixels' source components (bytes) into the frame buffer
// words old, in blendSpan's integers; the components of kept only, of the live lanes only.
__attribute__((target("avx2"))) inline __m256i blendUsualLanes(__m256i red, __m256i green, __m256i blue, __m256i a,
                                                               __m256i old, __m256i kept, __m256i live) {
  const __m256i full = _mm256_set1_epi32(255), pair = _mm256_set1_epi32(0x00FF00FF);
  const __m256i pairHalf = _mm256_set1_epi32(0x007F007F), pairOne = _mm256_set1_epi32(0x00010001);
  const __m256i half = _mm256_set1_epi32(127), one = _mm256_set1_epi32(1);
  const __m256i keep = _mm256_sub_epi32(full, a);
  const __m256i src = _mm256_or_si256(red, _mm256_slli_epi32(blue, 16));
  __m256i rb = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(old, pair), keep),
                                                 _mm256_mullo_epi32(src, a)),
                                pairHalf);
  rb = _mm256_add_epi32(_mm256_add_epi32(rb, pairOne), _mm256_and_si256(_mm256_srli_epi32(rb, 8), pair));
  rb = _mm256_and_si256(_mm256_srli_epi32(rb, 8), pair);
  __m256i g = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(old, 8), full), keep),
                       _mm256_mullo_epi32(green, a)),
      half);
  g = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(g, one), _mm256_srli_epi32(g, 8)), 8);
  const __m256i blended = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(g, 8)), rb);
  const __m256i written = _mm256_or_si256(_mm256_and_si256(blended, kept), _mm256_andnot_si256(kept, old));
  return _mm256_blendv_epi8(old, written, live);
}

// Eight live bytes as lanes of all ones (live) or zeros.
__attribute__((target("avx2"))) inline __m256i liveWide(const uint8_t* live) {
  return _mm256_cmpgt_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(live))),
                            _mm256_setzero_si256());
}

// One result component of eight pixels at j, as runOperation works it out for a plain
// operation on bytes: d + a (256 - c) + b c in 256ths, c taken as c + c / 128, clamped to a
// byte.
template <EFusedKind kKind>
__attribute__((target("avx2"), always_inline)) inline __m256i fusedLanesOf(const SFusedComponent& f, int j) {
  if (kKind == kFusedRow) return rowLanes(f.apnIn[3], j);
  if (kKind == kFusedTimesConstant) {
    return _mm256_srai_epi32(_mm256_mullo_epi32(rowLanes(f.apnIn[1], j), _mm256_set1_epi32(f.nC)), 8);
  }
  if (kKind == kFusedTimesRow) {
    const __m256i c = rowLanes(f.apnIn[2], j), C = _mm256_add_epi32(c, _mm256_srai_epi32(c, 7));
    return _mm256_srai_epi32(_mm256_mullo_epi32(rowLanes(f.apnIn[1], j), C), 8);
  }
  const __m256i a = rowLanes(f.apnIn[0], j), b = rowLanes(f.apnIn[1], j), c = rowLanes(f.apnIn[2], j);
  const __m256i C = _mm256_add_epi32(c, _mm256_srai_epi32(c, 7));
  const __m256i lerp = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_slli_epi32(a, 8), _mm256_mullo_epi32(_mm256_sub_epi32(b, a), C)), 8);
  const __m256i v = _mm256_add_epi32(rowLanes(f.apnIn[3], j), lerp);
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

__attribute__((target("avx2"))) inline __m256i fusedLanes(const SFusedComponent& f, int j) {
  switch (f.eKind) {
    case kFusedRow: return fusedLanesOf<kFusedRow>(f, j);
    case kFusedTimesConstant: return fusedLanesOf<kFusedTimesConstant>(f, j);
    case kFusedTimesRow: return fusedLanesOf<kFusedTimesRow>(f, j);
    default: return fusedLanesOf<kFusedOperation>(f, j);
  }
}

// The usual blend of four components of the kinds given, chosen once for the span.
template <EFusedKind kRed, EFusedKind kGreen, EFusedKind kBlue, EFusedKind kAlpha>
__attribute__((target("avx2"))) void blendKindsWide(SSpan& sp, const SFusedComponent (&in)[4], uint32_t mask, int n) {
  uint32_t* dst = sp.pnColour;
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(mask));
  for (int j = 0; j < n; j += 8) {
    // Eight pixels none of which is live keep their words.
    const __m256i live = liveWide(sp.abLive + j);
    if (_mm256_testz_si256(live, live)) continue;
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + j));
    const __m256i written =
        blendUsualLanes(fusedLanesOf<kRed>(in[0], j), fusedLanesOf<kGreen>(in[1], j), fusedLanesOf<kBlue>(in[2], j),
                        fusedLanesOf<kAlpha>(in[3], j), old, kept, live);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), written);
  }
}

// The usual blend of each result component found as given, eight pixels a step: each stays
// in registers from the operation's inputs to the frame buffer word, in the integers of
// runOperation and blendSpan.
__attribute__((target("avx2"))) void blendComponentsWide(SSpan& sp, const SFusedComponent (&in)[4], uint32_t mask,
                                                         int n) {
  uint32_t* dst = sp.pnColour;
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(mask));
  for (int j = 0; j < n; j += 8) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + j));
    const __m256i written = blendUsualLanes(fusedLanes(in[0], j), fusedLanes(in[1], j), fusedLanes(in[2], j),
                                            fusedLanes(in[3], j), old, kept, liveWide(sp.abLive + j));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), written);
  }
}

// blendSpan's blend of GX_BL_ONE by GX_BL_ONE and writeSpan's choice of the live pixels with
// AVX2, eight pixels a step: there (s 255 + d 255 + 127) / 255 is s + d, kept to a byte, so
// each colour byte is the sum of the source's and the frame buffer's, saturated.
__attribute__((target("avx2"))) void blendAddingWide(SSpan& sp, uint32_t mask, int n) {
  uint32_t* dst = sp.pnColour;
  const int *red = sp.apnOut[0], *green = sp.apnOut[1], *blue = sp.apnOut[2], *alpha = sp.apnOut[3];
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(mask)), colour = _mm256_set1_epi32(0x00FFFFFF);
  for (int j = 0; j < n; j += 8) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + j));
    const __m256i src = _mm256_or_si256(
        _mm256_or_si256(rowLanes(red, j), _mm256_slli_epi32(rowLanes(green, j), 8)),
        _mm256_or_si256(_mm256_slli_epi32(rowLanes(blue, j), 16), _mm256_slli_epi32(rowLanes(alpha, j), 24)));
    const __m256i summed = _mm256_adds_epu8(_mm256_and_si256(old, colour), _mm256_and_si256(src, colour));
    const __m256i blended = _mm256_or_si256(summed, _mm256_andnot_si256(colour, src));
    const __m256i written = _mm256_or_si256(_mm256_and_si256(blended, kept), _mm256_andnot_si256(kept, old));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), _mm256_blendv_epi8(old, written, liveWide(sp.abLive + j)));
  }
}

// blendSpan's usual blend and writeSpan's choice of the live pixels with AVX2, from the
// shaded rows to the frame buffer words.
__attribute__((target("avx2"))) void blendUsualWide(SSpan& sp, uint32_t mask, int n) {
  SFusedComponent in[4];
  for (int c = 0; c < 4; ++c) {
    in[c].eKind = kFusedRow;
    in[c].nC = 0;
    for (int k = 0; k < 4; ++k) in[c].apnIn[k] = sp.apnOut[c];
  }
  blendKindsWide<kFusedRow, kFusedRow, kFusedRow, kFusedRow>(sp, in, mask, n);
}

// The triangle's TEV operations and the usual blend together (see STriangleTev::bFusable).
__attribute__((target("avx2"))) void blendFusedWide(SSpan& sp, const STriangleTev& tev, uint32_t mask, int n) {
  const SFusedComponent(&in)[4] = tev.aoFused;
  switch (tev.eFusedLoop) {
    case kFusedLoopRows: blendKindsWide<kFusedRow, kFusedRow, kFusedRow, kFusedRow>(sp, in, mask, n); return;
    case kFusedLoopTimesConstant:
      blendKindsWide<kFusedTimesConstant, kFusedTimesConstant, kFusedTimesConstant, kFusedTimesConstant>(sp, in, mask,
                                                                                                         n);
      return;
    case kFusedLoopTimesRow:
      blendKindsWide<kFusedTimesRow, kFusedTimesRow, kFusedTimesRow, kFusedTimesRow>(sp, in, mask, n);
      return;
    case kFusedLoopMist: blendKindsWide<kFusedRow, kFusedRow, kFusedRow, kFusedTimesConstant>(sp, in, mask, n); return;
    default: blendComponentsWide(sp, in, mask, n); return;
  }
}
#endif

// The draws that blend as usual (source alpha over the rest) into the colour, on a
// processor with AVX2: their blend takes eight pixels a step.
bool blendsAsUsualWide(const SFillProgram& p) {
  return p.nBlendMode == GX_BM_BLEND && p.bColourUpdate && p.nBlendSrc == GX_BL_SRCALPHA &&
         p.nBlendDst == GX_BL_INVSRCALPHA && wideInstructions();
}

#if defined(__x86_64__)
// The draws that add their colour to the frame buffer's, on a processor with AVX2.
bool blendsAddingWide(const SFillProgram& p) {
  return p.nBlendMode == GX_BM_BLEND && p.bColourUpdate && p.nBlendSrc == GX_BL_ONE && p.nBlendDst == GX_BL_ONE &&
         wideInstructions();
}
#endif

// The frame buffer word's components the usual blend writes: the colour, and the alpha
// where it is updated.
uint32_t usualBlendMask(const SFillProgram& p) { return 0x00FFFFFFu | (p.bAlphaUpdate ? 0xFF000000u : 0u); }

// The shaded colours of the live pixels into the span's frame buffer words, blended, in
// the components that are updated.
// Inlined into the span shader, to be compiled for its instructions.
__attribute__((always_inline)) inline void writeSpan(SSpan& sp, const SFillProgram& p, int n) {
  uint32_t* dst = sp.pnColour;
#if defined(__x86_64__)
  if (blendsAsUsualWide(p)) {
    blendUsualWide(sp, usualBlendMask(p), n);
    return;
  }
  if (blendsAddingWide(p)) {
    blendAddingWide(sp, usualBlendMask(p), n);
    return;
  }
#endif
  if (p.nBlendMode == GX_BM_NONE || p.nBlendMode == GX_BM_BLEND) {
    const uint32_t mask = (p.bColourUpdate ? 0x00FFFFFFu : 0u) | (p.bAlphaUpdate ? 0xFF000000u : 0u);
    uint32_t src[kSpanPixels];
    if (p.nBlendMode == GX_BM_BLEND) {
      blendSpan(sp, p, n, src);
    } else {
      // The colour replaces what was there (its components are bytes already).
      for (int j = 0; j < n; ++j) {
        src[j] = static_cast<uint32_t>(sp.apnOut[0][j]) | static_cast<uint32_t>(sp.apnOut[1][j]) << 8 |
                 static_cast<uint32_t>(sp.apnOut[2][j]) << 16 | static_cast<uint32_t>(sp.apnOut[3][j]) << 24;
      }
    }
    for (int j = 0; j < n; ++j) dst[j] = sp.abLive[j] ? (src[j] & mask) | (dst[j] & ~mask) : dst[j];
    return;
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(dst);
  for (int j = 0; j < n; ++j) {
    if (!sp.abLive[j]) continue;
    const int src[4] = {sp.apnOut[0][j], sp.apnOut[1][j], sp.apnOut[2][j], sp.apnOut[3][j]};
    blendPixel(p, src, bytes + 4 * j);
  }
}

// An edge function that stays well inside the ints over count pixels from first, its
// products with the pixel steps included.
bool smallEdge(int64_t first, int64_t step, int count) {
  const int64_t limit = int64_t(1) << 30;
  const int64_t last = first + step * (count - 1);
  return first > -limit && first < limit && last > -limit && last < limit && step > -limit && step < limit;
}

// Where in the tile a run starts.
int tileOffset(const STileCopy& tile, const SSpanRun& run) {
  return (run.nY - tile.nY0) * kTileWidth + (run.nX - tile.nX0);
}

// Finds the depths and colours the span's pixels test and write. A span of one run is
// shaded in the tile itself: the pixels that fill up its last group are the tile's next
// ones (or its room past the end), which are not live, and every step leaves a pixel that
// is not live as it is. The runs of a span of several are copied in from the tile.
__attribute__((always_inline)) inline void copySpanIn(SFillWorker& w, const SFillProgram& p, bool colour) {
  SSpan& sp = w.oSpan;
  const STileCopy& tile = w.oTile;
  if (sp.nRuns == 1) {
    const int at = tileOffset(tile, sp.aoRun[0]);
    sp.pnStoredDepth = w.oTile.anDepth + at;
    sp.pnColour = w.oTile.anColour + at;
    return;
  }
  sp.pnStoredDepth = sp.anStoredDepth;
  sp.pnColour = sp.anColour;
  for (int r = 0; r < sp.nRuns; ++r) {
    const SSpanRun& run = sp.aoRun[r];
    const int at = tileOffset(tile, run);
    if (p.bZCompare) memcpy(sp.anStoredDepth + run.nFirst, tile.anDepth + at, sizeof(uint32_t) * size_t(run.nCount));
    if (colour) memcpy(sp.anColour + run.nFirst, tile.anColour + at, sizeof(uint32_t) * size_t(run.nCount));
  }
}

// And those of a span of several runs back out, those the span can have changed.
__attribute__((always_inline)) inline void copySpanOut(SFillWorker& w, const SFillProgram& p, bool colour) {
  SSpan& sp = w.oSpan;
  if (sp.nRuns == 1) return;
  STileCopy& tile = w.oTile;
  const bool depth = p.bZCompare && p.bZUpdate;
  for (int r = 0; r < sp.nRuns; ++r) {
    const SSpanRun& run = sp.aoRun[r];
    const int at = tileOffset(tile, run);
    if (depth) memcpy(tile.anDepth + at, sp.anStoredDepth + run.nFirst, sizeof(uint32_t) * size_t(run.nCount));
    if (colour) memcpy(tile.anColour + at, sp.anColour + run.nFirst, sizeof(uint32_t) * size_t(run.nCount));
  }
}

// A value the same at all three vertices, as the span works it out at each pixel.
float uniformSlot(const STriangle& t, int k) { return t.afBase[k] + 0.0f * t.afD1[k] + 0.0f * t.afD2[k]; }

// The draws whose shaded colours go only to the usual blend, on a processor with AVX2.
bool blendsOnlyAsUsual(const SFillProgram& p) {
  return p.bAlphaAlways && p.nFogType == GX_FOG_NONE && blendsAsUsualWide(p);
}

// The fused blend's components with the rows of the span, and its loop.
void noteFusedLoop(const SSpan& sp, STriangleTev& tev) {
  bool same = true;
  for (int c = 0; c < 4; ++c) {
    SFusedComponent& in = tev.aoFused[c];
    for (int k = 0; k < 4; ++k) in.apnIn[k] = sp.aanRow[tev.anFused[c][k]];
    in.eKind = tev.aeFused[c];
    in.nC = tev.anFusedC[c];
    same = same && in.eKind == tev.aeFused[0];
  }
  const bool mist = tev.aeFused[0] == kFusedRow && tev.aeFused[1] == kFusedRow && tev.aeFused[2] == kFusedRow &&
                    tev.aeFused[3] == kFusedTimesConstant;
  switch (same ? tev.aeFused[0] : kFusedOperation) {
    case kFusedRow: tev.eFusedLoop = kFusedLoopRows; break;
    case kFusedTimesConstant: tev.eFusedLoop = kFusedLoopTimesConstant; break;
    case kFusedTimesRow: tev.eFusedLoop = kFusedLoopTimesRow; break;
    default: tev.eFusedLoop = mist ? kFusedLoopMist : kFusedLoopComponents; break;
  }
}

// Whether the blend can run the triangle's operations itself (see STriangleTev::bFusable).
void noteFusable(const SFillProgram& p, const SSpan& sp, STriangleTev& tev) {
  tev.bFusable = tev.bResultBytes && blendsOnlyAsUsual(p);
  if (!tev.bFusable) return;
  for (int i = 0; i < 4; ++i) {
    tev.aeFused[i] = kFusedRow;
    tev.anFusedC[i] = 0;
    for (int k = 0; k < 4; ++k) tev.anFused[i][k] = tev.pnResult[i];
  }
  // The registers the operations write (each writes one).
  uint32_t written = 0;
  for (int i = 0; i < tev.nOperations; ++i) written |= 1u << (tev.poOperation[i].nOut - kRowReg);
  for (int i = 0; i < tev.nOperations && tev.bFusable; ++i) {
    const STevOperation& o = tev.poOperation[i];
    tev.bFusable = o.bPlain && o.bByteInputs && o.bClamp;
    for (int k = 0; k < 4; ++k) {
      const bool read = isRegisterRow(o.anIn[k]) && (written >> (o.anIn[k] - kRowReg) & 1u) != 0;
      tev.bFusable = tev.bFusable && !read;
    }
    for (int c = 0; c < 4; ++c) {
      if (tev.pnResult[c] != o.nOut) continue;
      for (int k = 0; k < 4; ++k) tev.anFused[c][k] = o.anIn[k];
      const int times = o.anIn[2] - kRowConstant;
      const bool product = o.anIn[0] == kRowConstant && o.anIn[3] == kRowConstant;
      tev.aeFused[c] = !product ? kFusedOperation : isConstantRow(o.anIn[2]) ? kFusedTimesConstant : kFusedTimesRow;
      tev.anFusedC[c] = isConstantRow(o.anIn[2]) ? times + (times >> 7) : 0;
    }
  }
  if (tev.bFusable) noteFusedLoop(sp, tev);
}

// Where the triangle's rasterised colours are read from (ras[4 channel + component]): their
// rows, or a constant's where the channel is the same at every pixel (abUniformChannel).
__attribute__((always_inline)) inline void rasterisedRows(const SFillProgram& p, const STriangle& t,
                                                          STriangleTev& tev, int (&ras)[8]) {
  for (int c = 0; c < 2; ++c) {
    // (Only the values in use have planes: a component no operation reads has none.)
    bool uniform = p.abChannel[c] && t.abUniform[kInvWSlot];
    for (int i = 0; i < 4; ++i) uniform = uniform && (!p.abSlot[2 + 4 * c + i] || t.abUniform[2 + 4 * c + i]);
    tev.abUniformChannel[c] = uniform;
    const float w = uniform ? 1.0f / uniformSlot(t, kInvWSlot) : 0.0f;
    for (int i = 0; i < 4; ++i) {
      const bool read = p.abSlot[2 + 4 * c + i];
      const int value = uniform && read ? static_cast<int>(clampedColour(uniformSlot(t, 2 + 4 * c + i) * w) + 0.5f) : 0;
      ras[4 * c + i] = uniform ? kRowConstant + value : rasRow(c, i);
    }
  }
}

// The program's operations with the rasterised colours read from ras: those that then read
// only constants are worked out.
__attribute__((always_inline)) inline void foldOperations(const SFillProgram& p, const int (&ras)[8],
                                                          STriangleTev& tev) {
  int reg[16];
  for (int r = 0; r < 16; ++r) reg[r] = kRowReg + r;
  auto readFrom = [&](int row) {
    if (row >= kRowRas && row < kRowRas + 8) return ras[row - kRowRas];
    return isRegisterRow(row) ? reg[row - kRowReg] : row;
  };
  tev.nOperations = 0;
  for (int i = 0; i < p.nOperations; ++i) {
    STevOperation o = p.aoOperation[i];
    for (int k = 0; k < 4; ++k) o.anIn[k] = readFrom(o.anIn[k]);
    int folded;
    if (constantResult(o, folded)) {
      reg[o.nOut - kRowReg] = kRowConstant + folded;
      continue;
    }
    reg[o.nOut - kRowReg] = o.nOut;
    tev.aoOperation[tev.nOperations++] = o;
  }
  // A result that was a byte still is: a constant's row holds bytes.
  for (int i = 0; i < 4; ++i) tev.anResult[i] = readFrom(p.anResult[i]);
  tev.poOperation = tev.aoOperation;
  tev.pnResult = tev.anResult;
}

// The program's TEV operations for one triangle (see STriangleTev): each is run, or worked
// out here, by the same arithmetic the span runs it by.
void prepareTriangleTev(const SFillProgram& p, const STriangle& t, const SSpan& sp, STriangleTev& tev) {
  int ras[8];
  rasterisedRows(p, t, tev, ras);
  tev.bResultBytes = p.bResultBytes;
  if (!tev.abUniformChannel[0] && !tev.abUniformChannel[1]) {
    tev.poOperation = p.aoOperation;
    tev.nOperations = p.nOperations;
    tev.pnResult = p.anResult;
    noteFusable(p, sp, tev);
    return;
  }
  foldOperations(p, ras, tev);
  noteFusable(p, sp, tev);
}

// The triangle's interpolated values for its spans (see STriangleTev::nVarying); a value the
// same at every pixel is base + l1 0 + l2 0, as the weights, never negative, would give it.
void prepareSlots(const SFillProgram& p, const STriangle& t, STriangleTev& tev) {
  tev.nVarying = tev.nUniform = 0;
  for (int i = 0; i < p.nSlots; ++i) {
    const int k = p.anSlot[i];
    if (k == kDepthSlot) continue;
    if (!t.abUniform[k]) {
      tev.anVarying[tev.nVarying++] = k;
      continue;
    }
    const bool colour = k >= 2 && k < kFirstTexSlot;
    const bool q = k >= kFirstTexSlot && (k - kFirstTexSlot) % 3 == 2;
    tev.anUniform[tev.nUniform] = k;
    tev.afUniform[tev.nUniform] = uniformSlot(t, k);
    tev.abUniformOnce[tev.nUniform++] = k == kInvWSlot || q || (colour && tev.abUniformChannel[(k - 2) / 4]);
  }
}

// The span's barycentric weights, the fill rule's bias undone, into l1 and l2 (room for
// kSpanPixels + kWeightGroup each).
// The edge functions stay far below 2^53, so in doubles they are exact and round to
// the same floats as the integers do.
// Each run's are worked out in whole groups of kWeightGroup, with no pixel-at-a-time
// remainder: the few past a run's end are written over by the next run's, or by the
// zeros of the pixels that fill up the last group, which come after.
// Inlined into the span shader, to be compiled for its instructions (as a lambda it was
// compiled once, for any processor).
__attribute__((always_inline)) inline void spanWeights(const SSpan& sp, const STriangle& t, int n, float* l1,
                                                       float* l2) {
  if (t.bWeights) {
    const double step1 = static_cast<double>(t.anStep[1]), step2 = static_cast<double>(t.anStep[2]);
    for (int r = 0; r < sp.nRuns; ++r) {
      const SSpanRun& run = sp.aoRun[r];
      float* runL1 = l1 + run.nFirst;
      float* runL2 = l2 + run.nFirst;
      const int count = (run.nCount + kWeightGroup - 1) & -kWeightGroup;
      const int64_t first1 = run.nE1 + t.anBias[1], first2 = run.nE2 + t.anBias[2];
      if (t.bSmallEdges || (smallEdge(first1, t.anStep[1], count) && smallEdge(first2, t.anStep[2], count))) {
        // In ints, which take twice the pixels an instruction: an int converts to the
        // nearest float, as the exact double does.
        const int e1 = static_cast<int>(first1), e2 = static_cast<int>(first2);
        const int s1 = static_cast<int>(t.anStep[1]), s2 = static_cast<int>(t.anStep[2]);
        const float inv = t.fInv;
        for (int j = 0; j < count; ++j) {
          runL1[j] = static_cast<float>(e1 + s1 * j) * inv;
          runL2[j] = static_cast<float>(e2 + s2 * j) * inv;
        }
        continue;
      }
      const double e1 = static_cast<double>(first1), e2 = static_cast<double>(first2);
      for (int j = 0; j < count; ++j) {
        runL1[j] = static_cast<float>(e1 + step1 * j) * t.fInv;
        runL2[j] = static_cast<float>(e2 + step2 * j) * t.fInv;
      }
    }
  }
  // The pixels that fill up the last group: at vertex 0 (both weights 0).
  for (int j = sp.nPixels; j < n; ++j) l1[j] = l2[j] = 0.0f;
}

// Shades the pixels gathered in the span and empties it.
// The span loops are written for the compiler to vectorise; the wider instructions of
// AVX2 (integer minimum and maximum, 8 lanes) are taken where the processor has them.
// Each lane does the same IEEE arithmetic as the plain code: the results do not change.
GX_SPAN_CLONES
void shadeSpan(SFillWorker& w, const SFillProgram& p, const STriangle& t) {
  SSpan& sp = w.oSpan;
  ++w.nSpans;
  const int n = wholeGroups(sp.nPixels);
  const bool colour = p.bColourUpdate || p.bAlphaUpdate;
  copySpanIn(w, p, colour);
  float l1[kSpanPixels + kWeightGroup], l2[kSpanPixels + kWeightGroup];
  // The weights are found after a depth test before texturing, where the depth is the same
  // at every pixel: a span none of whose pixels passes needs none.
  const bool earlyDepthTest = p.bZBeforeTex && p.bZCompare;
  const bool weightsFirst = !earlyDepthTest || !p.bDepth || !t.abUniform[kDepthSlot];
  if (weightsFirst) spanWeights(sp, t, n, l1, l2);
  // One pixel's colour serves the span when nothing the TEV reads changes across it; the
  // depth may still change.
  const int shaded = t.bUniformColour ? 1 : n;
  // A channel whose colour and 1/w are the same at every pixel (a billboard of one colour
  // facing the camera) is read as constants (prepareTriangleTev): its rows are not made.
  const STriangleTev& tev = w.oTev;
  const bool* uniformChannel = tev.abUniformChannel;
  // The depth first: where it is tested before texturing, the other values are worked out
  // only for a span some pixel of which passes.
  // (Only the values in use have planes.)
  const bool uniformDepth = p.bDepth && t.abUniform[kDepthSlot];
  if (p.bDepth) {
    float* v = sp.aafSlot[kDepthSlot];
    if (uniformDepth) {
      v[0] = uniformSlot(t, kDepthSlot);
    } else {
      const float base = t.afBase[kDepthSlot], d1 = t.afD1[kDepthSlot], d2 = t.afD2[kDepthSlot];
      for (int j = 0; j < n; ++j) v[j] = base + l1[j] * d1 + l2[j] * d2;
    }
    // In two passes, as the colours below; one pixel's serves a depth the same at all (the
    // depth test and the fog read the first).
    const int depths = uniformDepth ? 1 : n;
    for (int j = 0; j < depths; ++j) {
      // Negative and NaN depths become 0 (a -0 becoming +0 changes nothing below).
      const float slot = sp.aafSlot[kDepthSlot][j];
      sp.afDepth[j] = slot > 0.0f ? slot : 0.0f;
    }
    for (int j = 0; j < depths; ++j) {
      // At most kMaxDepth + 0.5: an int holds it.
      const int depth = static_cast<int>(sp.afDepth[j] * static_cast<float>(kMaxDepth) + 0.5f);
      sp.anDepth[j] = static_cast<uint32_t>(std::min(depth, static_cast<int>(kMaxDepth)));
    }
  }
  // The span's pixels live, those that fill up its last group not: a fixed-size copy, which
  // the compiler makes a few stores.
  memcpy(sp.abLive, kLiveBytes + kSpanPixels - sp.nPixels, kSpanPixels);
  if (earlyDepthTest && !depthTest(sp, p, n, uniformDepth)) {
    // Every pixel is hidden (a layer of mist behind a wall): nothing is sampled or written,
    // and the depths stay as they were, in the tile as in the span's copy.
    sp.nRuns = 0;
    sp.nPixels = 0;
    return;
  }
  if (!weightsFirst) spanWeights(sp, t, n, l1, l2);
  for (int i = 0; i < tev.nVarying; ++i) {
    const int k = tev.anVarying[i];
    float* v = sp.aafSlot[k];
    const float base = t.afBase[k], d1 = t.afD1[k], d2 = t.afD2[k];
    for (int j = 0; j < shaded; ++j) v[j] = base + l1[j] * d1 + l2[j] * d2;
  }
  for (int i = 0; i < tev.nUniform; ++i) {
    float* v = sp.aafSlot[tev.anUniform[i]];
    const float value = tev.afUniform[i];
    const int count = tev.abUniformOnce[i] ? 1 : shaded;
    for (int j = 0; j < count; ++j) v[j] = value;
  }
  // w is read by the rows of the channels whose colour changes across the triangle.
  const bool colourRows = (p.abChannel[0] && !uniformChannel[0]) || (p.abChannel[1] && !uniformChannel[1]);
  if (colourRows) {
    if (t.abUniform[kInvWSlot]) {
      const float w = 1.0f / sp.aafSlot[kInvWSlot][0];
      for (int j = 0; j < shaded; ++j) sp.afW[j] = w;
    } else {
      for (int j = 0; j < shaded; ++j) sp.afW[j] = 1.0f / sp.aafSlot[kInvWSlot][j];
    }
  }
  for (int c = 0; c < 2; ++c) {
    if (!p.abChannel[c] || uniformChannel[c]) continue;
#if defined(__x86_64__)
    if (shaded == n && wideInstructions()) {
      colourRowsWide(sp, p.abSlot + 2 + 4 * c, c, n);
      continue;
    }
#endif
    // The components the operations read, each in two passes: one that clamps, one that
    // rounds (each vectorises alone).
    for (int i = 0; i < 4; ++i) {
      if (!p.abSlot[2 + 4 * c + i]) continue;
      const float* v = sp.aafSlot[2 + 4 * c + i];
      float clamped[kSpanPixels];
      for (int j = 0; j < shaded; ++j) clamped[j] = clampedColour(v[j] * sp.afW[j]);
      int* row = sp.aanRow[rasRow(c, i)];
      for (int j = 0; j < shaded; ++j) row[j] = static_cast<int>(clamped[j] + 0.5f);
    }
  }
  for (int stage = 0; stage < p.nStages; ++stage) {
    if (p.aeTexture[stage] == kTevTextureSampled && p.aoSampler[stage].nWanted != 0) sampleSpan(sp, p, t, stage, n);
  }
  // The commonest draws (a texture times a colour, blended over what is there) run their
  // operations in the blend, without rows between them.
#if defined(__x86_64__)
  if (tev.bFusable && !t.bUniformColour) {
    if (!p.bZBeforeTex && p.bZCompare) depthTest(sp, p, n, uniformDepth);
    blendFusedWide(sp, tev, usualBlendMask(p), n);
    copySpanOut(w, p, colour);
    sp.nRuns = 0;
    sp.nPixels = 0;
    return;
  }
#endif
  for (int i = 0; i < tev.nOperations; ++i) runOperation(sp, tev.poOperation[i], shaded);
  const int* const result[4] = {sp.aanRow[tev.pnResult[0]], sp.aanRow[tev.pnResult[1]], sp.aanRow[tev.pnResult[2]],
                                sp.aanRow[tev.pnResult[3]]};
  if (t.bUniformColour) {
    // The row of that constant holds it at every pixel (the steps below only read it).
    for (int i = 0; i < 4; ++i) sp.apnOut[i] = sp.aanRow[kRowConstant + byteOf(result[i][0])];
  } else if (tev.bResultBytes) {
    for (int i = 0; i < 4; ++i) sp.apnOut[i] = result[i];
  } else {
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < 4; ++i) sp.aanOut[i][j] = byteOf(result[i][j]);
    }
    for (int i = 0; i < 4; ++i) sp.apnOut[i] = sp.aanOut[i];
  }
  if (!p.bAlphaAlways) {
    const int* alpha = sp.apnOut[3];
    for (int j = 0; j < n; ++j) sp.abLive[j] &= static_cast<uint8_t>(p.abAlphaPasses[alpha[j]]);
  }
  if (!p.bZBeforeTex && p.bZCompare) depthTest(sp, p, n, uniformDepth);
  if (p.nFogType != GX_FOG_NONE) fogSpan(sp, p, n, uniformDepth, t.bUniformColour);
  if (colour) writeSpan(sp, p, n);
  copySpanOut(w, p, colour);
  sp.nRuns = 0;
  sp.nPixels = 0;
}

// Adds the covered pixels [x, x + n) of row y, whose edge functions 1 and 2 at x are e1 and
// e2, to the span, shading it whenever it fills.
void addRow(SFillWorker& w, const SFillProgram& p, const STriangle& t, int y, int x, int n, int64_t e1, int64_t e2) {
  SSpan& sp = w.oSpan;
  w.nPixels += uint64_t(n);
  // A row that does not fit in what the span has left starts a span of its own, so that a
  // large triangle's spans are one row each, shaded in the tile without copies.
  if (sp.nPixels > 0 && sp.nPixels + n > kSpanPixels) shadeSpan(w, p, t);
  while (n > 0) {
    const int count = std::min(n, kSpanPixels - sp.nPixels);
    sp.aoRun[sp.nRuns++] = SSpanRun{y, x, sp.nPixels, count, e1, e2};
    sp.nPixels += count;
    if (sp.nPixels == kSpanPixels) shadeSpan(w, p, t);
    x += count;
    n -= count;
    e1 += t.anStep[1] * count;
    e2 += t.anStep[2] * count;
  }
}

}  // namespace

namespace {

// Each program a new generation: a triangle kept for the fill refers to a copy of the
// program it was filled with, made when the generation changed.
uint32_t s_nProgramGeneration = 0;

}  // namespace

void prepareFill(SFillProgram& p) {
  p.nGeneration = ++s_nProgramGeneration;
  memset(p.abSlot, 0, sizeof p.abSlot);
  memset(p.abChannel, 0, sizeof p.abChannel);
  RegisterSpans registers;
  RegisterBytes bytes = {};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) registers[r][c] = kRowConstant + p.aanRegister[r][c];
  }
  p.nOperations = 0;
  for (int n = 0; n < p.nStages; ++n) {
    const STevStage& st = p.aoStage[n];
    prepareTexture(p, n);
    SStageInputs in = stageInputs(p, n);
    for (int i = 0; i < 3; ++i) {
      int k = konstColour(p, st.nKColourSel, i);
      int args[4];
      for (int a = 0; a < 4; ++a) args[a] = colourArg(st.anColourIn[a], i, in, k, registers);
      addOperation(p, registers, bytes, args, st.nColourOut & 3, i, st.nColourOp, st.nColourBias, st.nColourScale,
                   st.bColourClamp);
    }
    int ka = konstAlpha(p, st.nKAlphaSel);
    int args[4];
    for (int a = 0; a < 4; ++a) args[a] = alphaArg(st.anAlphaIn[a], in, ka, registers);
    addOperation(p, registers, bytes, args, st.nAlphaOut & 3, 3, st.nAlphaOp, st.nAlphaBias, st.nAlphaScale,
                 st.bAlphaClamp);
  }
  const STevStage& last = p.aoStage[p.nStages - 1];
  for (int i = 0; i < 3; ++i) p.anResult[i] = registers[last.nColourOut & 3][i];
  p.anResult[3] = registers[last.nAlphaOut & 3][3];
  p.bResultBytes = true;
  for (int i = 0; i < 4; ++i) p.bResultBytes = p.bResultBytes && holdsBytes(p.anResult[i], bytes);
  // The texture components some operation or the result still reads: the others are not
  // sampled.
  for (int n = 0; n < p.nStages; ++n) p.aoSampler[n].nWanted = 0;
  auto wanted = [&p](int row) {
    if (row >= kRowTex && row < kRowReg) p.aoSampler[(row - kRowTex) / 4].nWanted |= uint8_t(1 << ((row - kRowTex) % 4));
  };
  for (int i = 0; i < p.nOperations; ++i) {
    for (int k = 0; k < 4; ++k) wanted(p.aoOperation[i].anIn[k]);
  }
  for (int i = 0; i < 4; ++i) wanted(p.anResult[i]);
  // A texture none of whose components is read (each the same in every texel, as a layer of
  // fog's white puff of one alpha) is not sampled, nor are its coordinates interpolated: a
  // draw of one colour then shades one pixel for a span, as an untextured one does.
  bool sampled = false;
  for (int k = kFirstTexSlot; k < kSlots; ++k) p.abSlot[k] = false;
  for (int n = 0; n < p.nStages; ++n) {
    if (p.aeTexture[n] != kTevTextureSampled || p.aoSampler[n].nWanted == 0) continue;
    sampled = true;
    for (int k = 0; k < 3; ++k) p.abSlot[kFirstTexSlot + 3 * p.aoStage[n].nCoord + k] = true;
  }
  // Of a colour channel, the components some operation or the result still reads: the
  // others are not interpolated (a layer of mist reads its colour and not its alpha).
  for (int i = 0; i < 8; ++i) p.abSlot[2 + i] = false;
  auto rasRead = [&p](int row) {
    if (row >= kRowRas && row < kRowRas + 8) p.abSlot[2 + row - kRowRas] = true;
  };
  for (int i = 0; i < p.nOperations; ++i) {
    for (int k = 0; k < 4; ++k) rasRead(p.aoOperation[i].anIn[k]);
  }
  for (int i = 0; i < 4; ++i) rasRead(p.anResult[i]);
  p.bSampled = sampled;
  // Only the colour channels divide by w: a texture's coordinates are divided by their own q.
  p.bPerspective = p.abChannel[0] || p.abChannel[1];
  p.bDepth = p.bZCompare || p.nFogType != GX_FOG_NONE;
  p.abSlot[kInvWSlot] = p.bPerspective;
  p.abSlot[kDepthSlot] = p.bDepth;
  p.nSlots = 0;
  for (int k = 0; k < kSlots; ++k) {
    if (p.abSlot[k]) p.anSlot[p.nSlots++] = k;
  }
  p.bAlphaAlways = true;
  for (int a = 0; a < 256; ++a) {
    p.abAlphaPasses[a] = alphaPasses(p, a);
    p.bAlphaAlways = p.bAlphaAlways && p.abAlphaPasses[a];
  }
}

namespace {

FillObserver s_pfnFillObserver = nullptr;

// Two preparations of a sampler that read the same texels the same way.
bool sameSampler(const STexSampler& a, const STexSampler& b) {
  if (a.nLevels != b.nLevels || memcmp(&a.oObj, &b.oObj, sizeof a.oObj) != 0) return false;
  if (a.nConstant != b.nConstant || a.nConstantTexel != b.nConstantTexel) return false;
  for (int l = 0; l < a.nLevels; ++l) {
    if (a.aoLevel[l].pnTexels != b.aoLevel[l].pnTexels) return false;
  }
  return true;
}

}  // namespace

void setFillObserver(FillObserver observer) { s_pfnFillObserver = observer; }

void refreshFillTextures(SFillProgram& p) {
  bool changed = false;
  for (int n = 0; n < p.nStages; ++n) {
    if (p.aeTexture[n] != kTevTextureSampled) continue;
    const STexSampler before = p.aoSampler[n];
    prepareSampler(p.poMaps[p.aoStage[n].nMap], p.aoSampler[n]);
    p.aoSampler[n].nWanted = before.nWanted;
    if (before.nConstant != p.aoSampler[n].nConstant || before.nConstantTexel != p.aoSampler[n].nConstantTexel) {
      // The operations were worked out from the components the same throughout.
      prepareFill(p);
      return;
    }
    changed = changed || !sameSampler(before, p.aoSampler[n]);
  }
  if (changed) p.nGeneration = ++s_nProgramGeneration;
}

bool samplesMemory(const SFillProgram& p, const void* begin, const void* end) {
  for (int stage = 0; stage < p.nStages && stage < GX_MAX_TEVSTAGE; ++stage) {
    if (p.aeTexture[stage] != kTevTextureSampled) continue;
    const GXTexObj& o = p.aoSampler[stage].oObj;
    const uint8_t* from = static_cast<const uint8_t*>(o.image);
    if (begin < from + sampledTextureBytes(o) && from < end) return true;
  }
  return false;
}

// The triangles kept for the fill -------------------------------------------------------------

// Whether the picture of the frame being drawn is kept (GXPicture.cpp).
bool pictureKept();

namespace {

const int kTilesAcross = (kEfbWidth + kTileWidth - 1) / kTileWidth;
const int kTilesDown = (kEfbHeight + kTileHeight - 1) / kTileHeight;
const int kTiles = kTilesAcross * kTilesDown;

// A triangle set up and kept, with the program it was filled with.
struct SKeptTriangle {
  STriangle oTriangle;
  int nProgram;
  uint64_t nSamples;  // the deferred copies whose textures it samples, a bit a slot
};

// What waits for the fill: the programs, the triangles, and each tile's triangles in the
// order they were filled. Host memory, kept for reuse.
struct SFillBatch {
  CScratch<SFillProgram> oPrograms;
  uint32_t nProgramGeneration = 0;  // of the last program copied
  CScratch<SKeptTriangle> oTriangles;
  CScratch<int> aoTile[kTiles];
  CScratch<int> oBusyTiles;  // the tiles with triangles, while they are filled
  int64_t nPixels = 0;       // of the triangles' boxes: a measure of the fill's work
  // The first triangle drawn after the last display copy whose picture was left out: those
  // before it are an earlier frame's.
  size_t nFrameStart = 0;
  // Each tile's run of triangles that write over all that those before them wrote: where it
  // starts in the tile's list (-1 for none), and the pixels it covers, a bit each, a row a
  // word. Once it covers the whole tile, the triangles before it are never seen.
  int anCoverFrom[kTiles];
  uint64_t aanCover[kTiles][kTileHeight];
  // Each tile's last clear of the depth drawn as triangles (a run that writes it all, whatever
  // was there): where that run starts (-1 for none), the nearest depth it wrote, and the pixels
  // covered since by triangles that must overwrite their colour. The colour and depth drawn
  // before the clear count for nothing once those pixels are the whole tile.
  int anDepthRunFrom[kTiles];
  float afDepthRun[kTiles];
  uint64_t aanDepthRun[kTiles][kTileHeight];
  int anClearedFrom[kTiles];
  float afCleared[kTiles];
  uint64_t aanPainted[kTiles][kTileHeight];
  SFillBatch() {
    for (int i = 0; i < kTiles; ++i) anCoverFrom[i] = anDepthRunFrom[i] = anClearedFrom[i] = -1;
  }
};
static_assert(kTileWidth == 64, "a tile's row of pixels is a word's bits");

// The tile's list changed at its front: the runs followed from places in it start again.
void forgetCovers(SFillBatch& b, int tile) { b.anCoverFrom[tile] = b.anDepthRunFrom[tile] = b.anClearedFrom[tile] = -1; }

// The places [from, to) taken out of the tile's list: a run that starts after them moves with
// its triangles, one that holds any of them starts again. (A frame's last clear of the depth
// outlasts the letting go of what came before it, for the painting of the next.)
void takeOutOfCovers(SFillBatch& b, int tile, int from, int to) {
  for (int* run : {&b.anCoverFrom[tile], &b.anDepthRunFrom[tile], &b.anClearedFrom[tile]}) {
    *run = *run >= to ? *run - (to - from) : -1;
  }
}

// The drawing thread keeps triangles in one batch while the fill threads fill those queued
// before it, so that the vertices, clipping and set-up of the next draws cost no time beside
// the fill. A batch is queued once its boxes reach kBatchPixels, and the fill's queue runs
// the batches and the copies between them in the order they were queued, so the pictures do
// not change. Two screens of pixels keep the rounds large beside their hand-over and small
// beside a frame (some twenty screens); the batches in flight bound how far the drawing
// thread runs ahead of the fill (a frame or so).
const int64_t kBatchPixels = 2 * int64_t(kEfbWidth) * kEfbHeight;
const int kBatchesInFlight = 8;
SFillBatch s_aoBatch[kBatchesInFlight];
uint64_t s_anBatchTicket[kBatchesInFlight] = {};  // of the queued batch's fill; 0 for none
SFillBatch* s_poKept = &s_aoBatch[0];  // the batch draws add their triangles to
// What the triangles kept since the frame buffer was last read can change, filled or not.
SFillReach s_oReach = {0, 0, 0, 0, false, false, false};
uint64_t s_nKeptSinceRead = 0;

// What waits for the fill reaches what kept (a triangle, a deferred copy's clear) reaches too.
__attribute__((always_inline)) inline void keepReach(const SFillReach& kept) {
  SFillReach& reach = s_oReach;
  if (s_nKeptSinceRead++ == 0) {
    reach.nX0 = kept.nX0, reach.nY0 = kept.nY0, reach.nX1 = kept.nX1, reach.nY1 = kept.nY1;
  } else {
    reach.nX0 = std::min(reach.nX0, kept.nX0), reach.nY0 = std::min(reach.nY0, kept.nY0);
    reach.nX1 = std::max(reach.nX1, kept.nX1), reach.nY1 = std::max(reach.nY1, kept.nY1);
  }
  reach.bColour = reach.bColour || kept.bColour;
  reach.bAlpha = reach.bAlpha || kept.bAlpha;
  reach.bDepth = reach.bDepth || kept.bDepth;
}

uint64_t s_nTrianglesFilled = 0;

uint8_t* s_poTargetColour = nullptr;
uint32_t* s_poTargetDepth = nullptr;

SFillWorker* s_apoWorkers[kMaxFillThreads] = {};

// A fill thread's own memory, from the host's allocator, made when it first fills; its
// constant rows are written once.
SFillWorker& fillWorker(int thread) {
  SFillWorker*& worker = s_apoWorkers[thread];
  if (worker == nullptr) {
    void* memory = std::aligned_alloc(64, (sizeof(SFillWorker) + 63) & ~size_t(63));
    if (memory == nullptr) std::abort();
    worker = static_cast<SFillWorker*>(memory);
    memset(worker, 0, sizeof(SFillWorker));
    for (int v = 0; v < 256; ++v) {
      for (int j = 0; j < kSpanPixels; ++j) worker->oSpan.aanRow[kRowConstant + v][j] = v;
    }
  }
  return *worker;
}

// std::llround of a position in sub-pixels (halves away from zero), inline, for one far below
// 2^24 in size: its truncation and what it leaves are exact there.
int64_t nearestSubpixel(float v) {
  const int64_t truncated = static_cast<int64_t>(v);
  const float rest = v - static_cast<float>(truncated);
  return truncated + (rest >= 0.5f ? 1 : rest <= -0.5f ? -1 : 0);
}

// Whether every run of the triangle passes smallEdge for edges 1 and 2, so that its weights
// are worked out in ints without asking at each run: an edge function is linear, so over the
// triangle's box, with the pixels that fill up a run's last group past its right end, it
// lies between its values at the corners.
bool smallEdges(const STriangle& t) {
  const int64_t across = int64_t(t.nX1 - t.nX0) + kWeightGroup - 1, down = int64_t(t.nY1 - t.nY0);
  for (int i = 1; i < 3; ++i) {
    const int64_t first = t.anRowStart[i] + t.anBias[i];
    const int64_t right = first + t.anStep[i] * across, below = t.anRowStep[i] * down;
    for (const int64_t corner : {first, right, first + below, right + below}) {
      if (!smallEdge(corner, t.anStep[i], 1)) return false;
    }
  }
  return true;
}

// Sets up a triangle: false when it has no pixel to fill.
bool setUpTriangle(const SFillProgram& p, const SScreenVertex& v0, const SScreenVertex& v1, const SScreenVertex& v2,
                   STriangle& t) {
  const int64_t scale = 1 << kSubBits;
  // The guard band keeps sound input well inside this; NaN and overflowing positions
  // (from any vertex data) draw nothing.
  const float kLimit = 65536.0f;
  for (const SScreenVertex* q : {&v0, &v1, &v2}) {
    if (!(std::fabs(q->fX) < kLimit && std::fabs(q->fY) < kLimit)) return false;
  }
  int64_t x[3] = {nearestSubpixel(v0.fX * scale), nearestSubpixel(v1.fX * scale), nearestSubpixel(v2.fX * scale)};
  int64_t y[3] = {nearestSubpixel(v0.fY * scale), nearestSubpixel(v1.fY * scale), nearestSubpixel(v2.fY * scale)};
  int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
  if (area == 0) return false;
  const SScreenVertex* v[3] = {&v0, &v1, &v2};
  if (area < 0) {
    std::swap(x[1], x[2]);
    std::swap(y[1], y[2]);
    std::swap(v[1], v[2]);
    area = -area;
  }
  int64_t minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
  int64_t minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
  t.nX0 = static_cast<int>(std::max<int64_t>(p.nScissorX0, minX >> kSubBits));
  t.nX1 = static_cast<int>(std::min<int64_t>(p.nScissorX1 - 1, (maxX >> kSubBits) + 1));
  t.nY0 = static_cast<int>(std::max<int64_t>(p.nScissorY0, minY >> kSubBits));
  t.nY1 = static_cast<int>(std::min<int64_t>(p.nScissorY1 - 1, (maxY >> kSubBits) + 1));
  if (t.nX0 > t.nX1 || t.nY0 > t.nY1) return false;

  // Edge i runs from vertex i+1 to vertex i+2; its function is positive inside.
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3, k = (i + 2) % 3;
    int64_t dx = x[k] - x[j], dy = y[k] - y[j];
    t.anStep[i] = -dy * scale;
    t.anRowStep[i] = dx * scale;
    // At the centre of pixel (nX0, nY0).
    int64_t cx = (int64_t(t.nX0) << kSubBits) + scale / 2, cy = (int64_t(t.nY0) << kSubBits) + scale / 2;
    bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    t.anBias[i] = topLeft ? 0 : 1;  // pixels on the edge belong to the triangle on its other side
    t.anRowStart[i] = dx * (cy - y[j]) - dy * (cx - x[j]) - t.anBias[i];
  }

  // Planes: value = v0 + l1 (v1 - v0) + l2 (v2 - v0), l from the edge functions.
  t.fInv = 1.0f / static_cast<float>(area);
  // Only the values in use have planes.
  t.bWeights = false;
  t.bUniformColour = !p.bSampled;
  for (int i = 0; i < p.nSlots; ++i) {
    const int k = p.anSlot[i];
    const float f0 = slotValue(*v[0], k);
    t.afBase[k] = f0;
    t.afD1[k] = slotValue(*v[1], k) - f0;
    t.afD2[k] = slotValue(*v[2], k) - f0;
    t.abUniform[k] = t.afD1[k] == 0.0f && t.afD2[k] == 0.0f;
    if (t.abUniform[k]) continue;
    t.bWeights = true;
    if (k != kDepthSlot) t.bUniformColour = false;  // the depth is not the TEV's
  }
  // Screen derivatives of l1 and l2 (edge 1 is opposite vertex 1, edge 2 opposite vertex 2).
  t.fDl1dx = static_cast<float>(t.anStep[1]) * t.fInv;
  t.fDl1dy = static_cast<float>(t.anRowStep[1]) * t.fInv;
  t.fDl2dx = static_cast<float>(t.anStep[2]) * t.fInv;
  t.fDl2dy = static_cast<float>(t.anRowStep[2]) * t.fInv;
  t.bSmallEdges = smallEdges(t);

  return true;
}

// Fills the triangle's pixels inside the worker's tile [x0, x1) x [y0, y1).
void fillInTile(SFillWorker& w, const SFillProgram& p, const STriangle& t, int x0, int y0, int x1, int y1) {
  const int top = std::max(t.nY0, y0), bottom = std::min(t.nY1, y1 - 1);
  const int64_t first = std::max(t.nX0, x0) - t.nX0, last = std::min(t.nX1, x1 - 1) - t.nX0;
  if (top > bottom || first > last) return;
  prepareTriangleTev(p, t, w.oSpan, w.oTev);
  prepareSlots(p, t, w.oTev);
  // The edge functions at the first pixel of each row, a row's step added a row down.
  int64_t row[3];
  for (int i = 0; i < 3; ++i) row[i] = t.anRowStart[i] + t.anRowStep[i] * (top - t.nY0);
  // Only the edges that cross the block narrow its rows: one not negative at its four
  // corners is not negative anywhere in it (a linear function), and leaves every row as it is.
  bool crossing[3];
  for (int i = 0; i < 3; ++i) {
    const int64_t left = row[i] + t.anStep[i] * first, right = row[i] + t.anStep[i] * last;
    const int64_t down = t.anRowStep[i] * (bottom - top);
    crossing[i] = std::min({left, right, left + down, right + down}) < 0;
  }
  for (int py = top; py <= bottom; ++py, row[0] += t.anRowStep[0], row[1] += t.anRowStep[1], row[2] += t.anRowStep[2]) {
    // The covered pixels of the row: where no edge function is negative.
    int64_t lo = first, hi = last;
    bool covered = true;
    for (int i = 0; i < 3; ++i) {
      if (crossing[i]) covered = edgeRange(row[i], t.anStep[i], lo, hi) && covered;
    }
    if (!covered || lo > hi) continue;
    addRow(w, p, t, py, t.nX0 + static_cast<int>(lo), static_cast<int>(hi - lo + 1), row[1] + t.anStep[1] * lo,
           row[2] + t.anStep[2] * lo);
  }
  if (w.oSpan.nPixels > 0) shadeSpan(w, p, t);
}

// A tile's job: its pixels copied in, its triangles filled in order, its pixels copied out.
void fillTile(int index, int thread, void* context) {
  const SFillBatch& batch = *static_cast<const SFillBatch*>(context);
  const int tile = batch.oBusyTiles[size_t(index)];
  SFillWorker& w = fillWorker(thread);
  STileCopy& copy = w.oTile;
  copy.nX0 = tile % kTilesAcross * kTileWidth;
  copy.nY0 = tile / kTilesAcross * kTileHeight;
  const int width = std::min(kTileWidth, kEfbWidth - copy.nX0), height = std::min(kTileHeight, kEfbHeight - copy.nY0);
  for (int y = 0; y < height; ++y) {
    const size_t at = size_t(copy.nY0 + y) * kEfbWidth + size_t(copy.nX0);
    memcpy(copy.anColour + y * kTileWidth, s_poTargetColour + 4 * at, sizeof(uint32_t) * size_t(width));
    memcpy(copy.anDepth + y * kTileWidth, s_poTargetDepth + at, sizeof(uint32_t) * size_t(width));
  }
  const CScratch<int>& triangles = batch.aoTile[tile];
  for (size_t i = 0; i < triangles.size(); ++i) {
    const SKeptTriangle& kept = batch.oTriangles[size_t(triangles[i])];
    fillInTile(w, batch.oPrograms[size_t(kept.nProgram)], kept.oTriangle, copy.nX0, copy.nY0, copy.nX0 + width,
               copy.nY0 + height);
  }
  for (int y = 0; y < height; ++y) {
    const size_t at = size_t(copy.nY0 + y) * kEfbWidth + size_t(copy.nX0);
    memcpy(s_poTargetColour + 4 * at, copy.anColour + y * kTileWidth, sizeof(uint32_t) * size_t(width));
    memcpy(s_poTargetDepth + at, copy.anDepth + y * kTileWidth, sizeof(uint32_t) * size_t(width));
  }
}

// Copies a program for the fill, all but the samplers of the stages it does not have and
// the operations past its last, which are most of its bytes (a frame keeps hundreds).
void keepProgram(SFillProgram& kept, const SFillProgram& p) {
  static_assert(offsetof(SFillProgram, aoSampler) < offsetof(SFillProgram, aoOperation), "samplers come first");
  const size_t samplers = offsetof(SFillProgram, aoSampler), afterSamplers = samplers + sizeof p.aoSampler;
  const size_t operations = offsetof(SFillProgram, aoOperation), afterOperations = operations + sizeof p.aoOperation;
  const size_t stages = size_t(std::min(std::max(p.nStages, 0), int(GX_MAX_TEVSTAGE)));
  const size_t used = size_t(std::min(std::max(p.nOperations, 0), 4 * int(GX_MAX_TEVSTAGE)));
  char* to = reinterpret_cast<char*>(&kept);
  const char* from = reinterpret_cast<const char*>(&p);
  memcpy(to, from, samplers);
  memcpy(to + samplers, from + samplers, sizeof(STexSampler) * stages);
  memcpy(to + afterSamplers, from + afterSamplers, operations - afterSamplers);
  memcpy(to + operations, from + operations, sizeof(STevOperation) * used);
  memcpy(to + afterOperations, from + afterOperations, sizeof p - afterOperations);
}

void emptyBatch(SFillBatch& b) {
  for (int i = 0; i < kTiles; ++i) {
    b.aoTile[i].clear();
    forgetCovers(b, i);
  }
  b.oTriangles.clear();
  b.oPrograms.clear();
  b.nPixels = 0;
  b.nFrameStart = 0;
}

// A command of the fill's queue: work with its context, and the count of texture uses up to
// which the draws and copies have their pixels once it has run.
struct SFillWork {
  FillCommand pfnWork;
  uint64_t nUses;
  alignas(16) unsigned char acContext[kFillWorkBytes];
};
static_assert(sizeof(SFillWork) <= size_t(kFillCommandBytes), "a fill work fits a queued command");

void runFillWork(void* context) {
  SFillWork& work = *static_cast<SFillWork*>(context);
  work.pfnWork(work.acContext);
  markTexturesDrawnUpTo(work.nUses);
}

uint64_t queueWork(FillCommand work, const void* context, int bytes) {
  if (bytes < 0 || bytes > kFillWorkBytes) std::abort();
  SFillWork queued;
  queued.pfnWork = work;
  queued.nUses = textureUses();
  if (bytes > 0) memcpy(queued.acContext, context, size_t(bytes));
  return queueFill(runFillWork, &queued, static_cast<int>(sizeof queued));
}

void fillBatch(void* context) {
  SFillBatch& b = **static_cast<SFillBatch**>(context);
  runFillJobs(static_cast<int>(b.oBusyTiles.size()), fillTile, &b);
  emptyBatch(b);
}

void runDeferred();

// The kept batch's tiles listed and counted filled: it is filled next.
bool readyKept() {
  runDeferred();
  SFillBatch& b = *s_poKept;
  if (b.oTriangles.empty()) return false;
  b.oBusyTiles.clear();
  for (int i = 0; i < kTiles; ++i) {
    if (!b.aoTile[i].empty()) b.oBusyTiles.push_back(i);
  }
  s_nTrianglesFilled += b.oTriangles.size();
  return true;
}

// The kept batch queued for the fill, and the next draws' triangles kept in a batch the fill
// is done with (the one queued longest ago waited for when none is).
void queueKept() {
  if (!readyKept()) return;
  const int kept = static_cast<int>(s_poKept - s_aoBatch);
  SFillBatch* batch = s_poKept;
  s_anBatchTicket[kept] = queueWork(fillBatch, &batch, static_cast<int>(sizeof batch));
  int oldest = -1;
  for (int i = 0; i < kBatchesInFlight; ++i) {
    if (s_anBatchTicket[i] == 0 || fillRan(s_anBatchTicket[i])) {
      s_anBatchTicket[i] = 0;
      s_poKept = &s_aoBatch[i];
      return;
    }
    if (oldest < 0 || s_anBatchTicket[i] < s_anBatchTicket[oldest]) oldest = i;
  }
  waitForFill(s_anBatchTicket[oldest]);
  s_anBatchTicket[oldest] = 0;
  s_poKept = &s_aoBatch[oldest];
}

// The batches queued that the fill has not finished. While some wait behind the one being
// filled, the kept batch grows instead of being queued: a round's end, where the fill
// threads wait for its last tiles, comes less often.
int batchesUnfilled() {
  int unfilled = 0;
  for (int i = 0; i < kBatchesInFlight; ++i) unfilled += s_anBatchTicket[i] != 0 && !fillRan(s_anBatchTicket[i]) ? 1 : 0;
  return unfilled;
}

// Every queued command run and the kept batch filled, on the fill threads; the drawing thread
// waits for them.
void fillKept() {
  waitForFill();
  if (!readyKept()) return;
  SFillBatch& b = *s_poKept;
  runFillJobs(static_cast<int>(b.oBusyTiles.size()), fillTile, &b);
  emptyBatch(b);
}

// The triangles kept so far are read, or will be before anything after them is: a copy's
// clear can no longer hide them.
void forgetReach() {
  s_oReach = SFillReach{0, 0, 0, 0, false, false, false};
  s_nKeptSinceRead = 0;
}

// Lets go of what waits (nothing is queued): the triangles have their pixels, or never will.
void forgetKept() {
  forgetReach();
  markTexturesDrawn();
}

// A texture copy waiting with the kept triangles (deferCopy). Its place in the order drawn is,
// in each tile of its block, how many of the tile's triangles come before it (-1 where none
// that matter do: what it would read there is hidden, or it runs without reading).
struct SDeferred {
  DeferredCopyRun pfnRun;
  alignas(16) unsigned char acContext[kFillWorkBytes];
  int nTileX0, nTileY0, nTileX1, nTileY1;
  int anAt[kTiles];
  // In each tile of its block, the first of the triangles before it that it reads: those
  // before are hidden by a run that covered the tile before it was made (or, for a frame
  // proved, came before the frame's first).
  int anFrom[kTiles];
  bool bClears;
  SFillReach oClear;  // what it clears, where it does
  int nX0, nY0, nX1, nY1;  // the block it reads
  uint64_t nSerial;  // of the copies deferred, in the order they were made
  bool bWanted;      // it reads: something may yet sample its texture
  bool bWrittenOver;  // a later copy took its place: no draw to come samples it
  SEncodedTexture* poTexture;
  uint8_t* pnDestination;
  size_t nDestinationBytes;
  // Past a draw done: whether it still writes its memory, and what that memory held then.
  bool bPastDrawDone, bWritesMemory;
  CScratch<uint8_t> oMemoryAtDrawDone;
};

// A copy run after its draw done: the bytes it would have written by then, and what its memory
// held at the draw done. A draw that reads that memory proves it the game's texture still:
// the bytes are written then where the game has not written since.
struct SOwedWrite {
  uint8_t* pnDestination;
  size_t nBytes;
  CScratch<uint8_t> oMemoryAtDrawDone, oBytes;
};
const int kMostOwed = 64;
SOwedWrite s_aoOwed[kMostOwed];
int s_nOwed = 0;

bool overlaps(const SOwedWrite& owed, const uint8_t* from, const uint8_t* to) {
  return owed.pnDestination < to && from < owed.pnDestination + owed.nBytes;
}

void forgetOwed(int index) {
  SOwedWrite& last = s_aoOwed[s_nOwed - 1];
  if (index != s_nOwed - 1) {
    SOwedWrite& owed = s_aoOwed[index];
    owed.pnDestination = last.pnDestination;
    owed.nBytes = last.nBytes;
    owed.oMemoryAtDrawDone.resize(last.nBytes);
    memcpy(owed.oMemoryAtDrawDone.data(), last.oMemoryAtDrawDone.data(), last.nBytes);
    owed.oBytes.resize(last.nBytes);
    memcpy(owed.oBytes.data(), last.oBytes.data(), last.nBytes);
  }
  --s_nOwed;
}

// A copy's slot is its bit in the triangles' nSamples. The slots are taken in turn, so that
// a triangle's bit of a copy run or let go of names a later copy as late as can be.
const int kMostDeferred = 64;
SDeferred s_aoDeferred[kMostDeferred];
int s_anDeferred[kMostDeferred];  // the slots in use, in the order their copies were made
int s_nDeferred = 0;
uint64_t s_nDeferredSlots = 0;  // the slots in use
int s_nLastSlot = kMostDeferred - 1;
uint64_t s_nDeferredLetGo = 0;
uint64_t s_nDeferredSerial = 0;
// The serial of the first copy deferred after the last display copy whose picture was left
// out (see SFillBatch::nFrameStart).
uint64_t s_nFrameSerial = 0;
// Each tile's first triangle of the frame last left out where the proof below found that
// nothing from it on reads what the triangles before it drew (0 elsewhere), and that frame's
// first copy's serial: its copies read none of those.
int s_anProvenFirst[kTiles] = {};
uint64_t s_nProvenSerial = 0;
// The frame being drawn follows one whose picture was left out: it keeps its draws and copies
// waiting too, until its display copy proves what of the frame before is unseen.
bool s_bAfterLeftOut = false;
// Each tile's triangles before this many are hidden by a run after them that covers the tile
// (a deferred copy may read them all the same).
int s_anHidden[kTiles] = {};
// And how many triangles were listed once they were hidden: a copy made before then may read
// what they drew.
int s_anHiddenUntil[kTiles] = {};
// What the kept program samples of the deferred copies, and the program and copies it was
// worked out for.
uint64_t s_nProgramSamples = 0;
uint32_t s_nSamplesGeneration = 0;
uint64_t s_nSamplesEpoch = 0, s_nDeferredEpoch = 1;

bool inBlock(const SDeferred& d, int tile) {
  const int tx = tile % kTilesAcross, ty = tile / kTilesAcross;
  return tx >= d.nTileX0 && tx <= d.nTileX1 && ty >= d.nTileY0 && ty <= d.nTileY1;
}

bool deferredIn(int tile) {
  for (int i = 0; i < s_nDeferred; ++i) {
    if (inBlock(s_aoDeferred[s_anDeferred[i]], tile) && s_aoDeferred[s_anDeferred[i]].anAt[tile] >= 0) return true;
  }
  return false;
}

// The blend that lays the source over the frame buffer by its alpha: where that alpha is 255
// it writes the shaded colour and alpha exactly, as no blend does.
bool blendsAsUsual(const SFillProgram& p) {
  return p.nBlendMode == GX_BM_BLEND && p.nBlendSrc == GX_BL_SRCALPHA && p.nBlendDst == GX_BL_INVSRCALPHA;
}

// Whether what the program writes at a pixel it covers depends on nothing there before and
// replaces all that the triangles kept may have written there (the colour, the alpha, the
// depth): a clear drawn as a quad, the frame's first draw. opaque: its triangle's shaded alpha
// is 255 at every pixel, and the usual blend counts as none.
bool writesOverKept(const SFillProgram& p, bool opaque) {
  const SFillReach& kept = s_oReach;
  const bool passes = p.bAlphaAlways && (!p.bZCompare || p.nZFunc == GX_ALWAYS);
  const bool blendsNothing = p.nBlendMode == GX_BM_NONE || (opaque && blendsAsUsual(p));
  return passes && blendsNothing && (p.bColourUpdate || !kept.bColour) &&
         (p.bAlphaUpdate || !kept.bAlpha) && ((p.bZCompare && p.bZUpdate) || !kept.bDepth);
}

// A tile's row of pixels with every pixel set: all 64 bits, or the first few of a tile cut
// off by the buffer's right edge.
uint64_t fullTileRow(int tile) {
  const int x0 = tile % kTilesAcross * kTileWidth, x1 = std::min(x0 + kTileWidth, kEfbWidth);
  return x1 - x0 >= 64 ? ~uint64_t(0) : (uint64_t(1) << (x1 - x0)) - 1;
}

int tileRows(int tile) {
  const int y0 = tile / kTilesAcross * kTileHeight;
  return std::min(y0 + kTileHeight, kEfbHeight) - y0;
}

// The rows [from, to) of the tile that the triangle's box reaches: the only ones addCoverage
// writes (empty where it reaches none).
void boxRows(int tile, const STriangle& t, int& from, int& to) {
  const int y0 = tile / kTilesAcross * kTileHeight;
  from = std::max(t.nY0 - y0, 0);
  to = std::max(std::min(t.nY1 + 1 - y0, tileRows(tile)), from);
}

// Adds the pixels the triangle covers in the tile (as the fill finds them) to rows; where
// skipFull, a row already full is passed over (the covering runs' rows fill up as a frame is
// drawn, the proof's start empty).
__attribute__((always_inline)) inline void addCoverage(uint64_t* rows, int tile, const STriangle& t, bool skipFull) {
  const int x0 = tile % kTilesAcross * kTileWidth, y0 = tile / kTilesAcross * kTileHeight;
  const int x1 = std::min(x0 + kTileWidth, kEfbWidth), y1 = std::min(y0 + kTileHeight, kEfbHeight);
  const int top = std::max(t.nY0, y0), bottom = std::min(t.nY1, y1 - 1);
  const int64_t first = std::max(t.nX0, x0) - t.nX0, last = std::min(t.nX1, x1 - 1) - t.nX0;
  if (top > bottom || first > last) return;
  // As the fill: an edge not negative at the block's four corners is not negative anywhere
  // in it and narrows no row; one negative at all four leaves nothing covered.
  int64_t row[3];
  bool crossing[3];
  for (int i = 0; i < 3; ++i) {
    row[i] = t.anRowStart[i] + t.anRowStep[i] * (top - t.nY0);
    const int64_t left = row[i] + t.anStep[i] * first, right = row[i] + t.anStep[i] * last;
    const int64_t down = t.anRowStep[i] * (bottom - top);
    if (std::max({left, right, left + down, right + down}) < 0) return;
    crossing[i] = std::min({left, right, left + down, right + down}) < 0;
  }
  if (!crossing[0] && !crossing[1] && !crossing[2]) {
    const int from = t.nX0 + static_cast<int>(first) - x0, count = static_cast<int>(last - first + 1);
    const uint64_t across = (count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1) << from;
    for (int py = top; py <= bottom; ++py) rows[py - y0] |= across;
    return;
  }
  const uint64_t full = fullTileRow(tile);
  for (int py = top; py <= bottom; ++py, row[0] += t.anRowStep[0], row[1] += t.anRowStep[1], row[2] += t.anRowStep[2]) {
    if (skipFull && rows[py - y0] == full) continue;
    int64_t lo = first, hi = last;
    bool covered = true;
    for (int i = 0; i < 3; ++i) {
      if (crossing[i]) covered = edgeRange(row[i], t.anStep[i], lo, hi) && covered;
    }
    if (!covered || lo > hi) continue;
    const int from = t.nX0 + static_cast<int>(lo) - x0, count = static_cast<int>(hi - lo + 1);
    rows[py - y0] |= (count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1) << from;
  }
}

// Adds the triangle's pixels in the tile to the tile's covered ones; true once they are all
// of the tile's.
bool coverTile(uint64_t* rows, int tile, const STriangle& t) {
  addCoverage(rows, tile, t, true);
  const uint64_t full = fullTileRow(tile);
  for (int y = 0; y < tileRows(tile); ++y) {
    if (rows[y] != full) return false;
  }
  return true;
}

// What a triangle does to what the tile held before it, as the tiles' lists see it.
struct STriangleWrites {
  bool bOverwrites;    // writesOverKept
  bool bClearsDepth;   // writes the depth at every pixel it covers, whatever was there
  bool bPaints;        // writes the colour (and alpha) of every pixel it covers whose depth it passes
  bool bBreaksPaint;   // may write a depth without the colour: a later triangle may then fail there
  bool bPassesAlways;  // its depth test passes whatever the depth
  float fNearest, fFarthest;  // of its vertices' depths
};

// A depth the triangles' rounding cannot carry across: a triangle all of whose vertices are
// this much nearer than a depth is nearer at every pixel.
const float kDepthMargin = 4.0f / static_cast<float>(kMaxDepth);

// The triangles before position from of the tile's list are hidden by those after, by the
// time until triangles are listed: let go of them, or, where a deferred copy may read them,
// marked so.
void hideBefore(SFillBatch& b, int tile, int from, int until) {
  CScratch<int>& list = b.aoTile[tile];
  if (from <= 0) return;
  if (deferredIn(tile)) {
    // It is let go of once no copy that reads it is wanted.
    s_anHidden[tile] = from;
    s_anHiddenUntil[tile] = until;
    return;
  }
  s_anHidden[tile] = 0;
  const size_t run = list.size() - size_t(from);
  memmove(list.data(), list.data() + from, sizeof(int) * run);
  list.resize(run);
  takeOutOfCovers(b, tile, 0, from);
}

// Follows the tile's last clear of the depth and the colour painted over since: true once the
// colour and depth before the clear are all overwritten.
bool paintOverDepthClear(SFillBatch& b, int tile, const STriangle& t, const STriangleWrites& w) {
  const int at = static_cast<int>(b.aoTile[tile].size());
  if (w.bClearsDepth) {
    if (b.anDepthRunFrom[tile] < 0) {
      b.anDepthRunFrom[tile] = at;
      b.afDepthRun[tile] = w.fNearest;
      memset(b.aanDepthRun[tile], 0, sizeof b.aanDepthRun[tile]);
    }
    b.afDepthRun[tile] = std::min(b.afDepthRun[tile], w.fNearest);
    if (coverTile(b.aanDepthRun[tile], tile, t)) {
      b.anClearedFrom[tile] = b.anDepthRunFrom[tile];
      b.afCleared[tile] = b.afDepthRun[tile];
      memset(b.aanPainted[tile], 0, sizeof b.aanPainted[tile]);
      b.anDepthRunFrom[tile] = -1;
    }
    return false;
  }
  b.anDepthRunFrom[tile] = -1;
  if (b.anClearedFrom[tile] < 0) return false;
  if (w.bBreaksPaint) {
    b.anClearedFrom[tile] = -1;
    return false;
  }
  // Since the clear every triangle that wrote a depth painted its pixel: one that passes the
  // cleared depth passes there, or a triangle before it painted it.
  if (!w.bPaints || (!w.bPassesAlways && !(w.fFarthest < b.afCleared[tile] - kDepthMargin))) return false;
  return coverTile(b.aanPainted[tile], tile, t);
}

// The triangle, index in the batch, added to the tile's list. A run of triangles that write
// over what is kept and together cover the tile drops the triangles before them from it, as
// does a clear of the depth once the triangles after it have painted the whole tile.
void addToTile(SFillBatch& b, int tile, int index, const STriangleWrites& w) {
  CScratch<int>& list = b.aoTile[tile];
  int& from = b.anCoverFrom[tile];
  const STriangle& t = b.oTriangles[size_t(index)].oTriangle;
  const int until = static_cast<int>(list.size()) + 1;
  if (paintOverDepthClear(b, tile, t, w)) {
    hideBefore(b, tile, b.anClearedFrom[tile], until);
    b.anClearedFrom[tile] = -1;
  }
  if (!w.bOverwrites) {
    from = -1;
  } else {
    if (from < 0) {
      from = static_cast<int>(list.size());
      memset(b.aanCover[tile], 0, sizeof b.aanCover[tile]);
    }
    if (coverTile(b.aanCover[tile], tile, t)) {
      hideBefore(b, tile, from, until);
      // The next such triangle starts a run of its own, which may drop this one.
      from = -1;
    }
  }
  list.push_back(index);
}

// A batch that only grows (its frames' pictures are left out and nothing reads them) keeps
// no more than this many triangles: past it, those no tile lists any more are let go, and
// when most are still listed the batch is filled.
const size_t kMostKeptTriangles = 1 << 16;
const size_t kCompactedTriangles = 1 << 13;

void compactKept(SFillBatch& b) {
  static CScratch<int> s_oTriangleTo, s_oProgramTo;
  const size_t triangles = b.oTriangles.size(), programs = b.oPrograms.size();
  s_oTriangleTo.resize(triangles);
  s_oProgramTo.resize(programs);
  memset(s_oTriangleTo.data(), 0xFF, sizeof(int) * triangles);
  memset(s_oProgramTo.data(), 0xFF, sizeof(int) * programs);
  for (int i = 0; i < kTiles; ++i) {
    for (size_t e = 0; e < b.aoTile[i].size(); ++e) s_oTriangleTo[size_t(b.aoTile[i][e])] = 0;
  }
  // The last program stays: the next draw of the same generation refers to it.
  s_oProgramTo[programs - 1] = 0;
  size_t kept = 0, keptPrograms = 0;
  for (size_t i = 0; i < triangles; ++i) {
    if (s_oTriangleTo[i] < 0) continue;
    s_oProgramTo[size_t(b.oTriangles[i].nProgram)] = 0;
  }
  for (size_t i = 0; i < programs; ++i) {
    if (s_oProgramTo[i] < 0) continue;
    s_oProgramTo[i] = static_cast<int>(keptPrograms);
    if (keptPrograms != i) keepProgram(b.oPrograms[keptPrograms], b.oPrograms[i]);
    ++keptPrograms;
  }
  for (size_t i = 0; i < triangles; ++i) {
    if (s_oTriangleTo[i] < 0) continue;
    s_oTriangleTo[i] = static_cast<int>(kept);
    // Those before the first let go of stay where they are.
    if (kept != i) b.oTriangles[kept] = b.oTriangles[i];
    b.oTriangles[kept].nProgram = s_oProgramTo[size_t(b.oTriangles[kept].nProgram)];
    ++kept;
  }
  size_t frameStart = 0;
  for (size_t i = 0; i < b.nFrameStart && i < triangles; ++i) frameStart += s_oTriangleTo[i] >= 0 ? 1 : 0;
  b.nFrameStart = frameStart;
  b.oTriangles.resize(kept);
  b.oPrograms.resize(keptPrograms);
  for (int i = 0; i < kTiles; ++i) {
    for (size_t e = 0; e < b.aoTile[i].size(); ++e) b.aoTile[i][e] = s_oTriangleTo[size_t(b.aoTile[i][e])];
  }
}

// The deferred copies whose memory the program's textures read.
uint64_t deferredSampledBy(const SFillProgram& p) {
  uint64_t samples = 0;
  for (int i = 0; i < s_nDeferred; ++i) {
    const SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    if (!d.bWrittenOver && samplesMemory(p, d.pnDestination, d.pnDestination + d.nDestinationBytes)) {
      samples |= uint64_t(1) << s_anDeferred[i];
    }
  }
  return samples;
}

// Takes the copy out of the list; its texture, if still claimed, is let go of.
void forgetDeferred(int index) {
  SDeferred& d = s_aoDeferred[s_anDeferred[index]];
  if (d.poTexture != nullptr) letGoOfEncodedTexture(d.poTexture);
  d.poTexture = nullptr;
  s_nDeferredSlots &= ~(uint64_t(1) << s_anDeferred[index]);
  for (int i = index + 1; i < s_nDeferred; ++i) s_anDeferred[i - 1] = s_anDeferred[i];
  --s_nDeferred;
}

// The bits of nSamples of the triangles listed in the tile from first to last.
uint64_t samplesListed(const SFillBatch& b, int tile, int first, int last) {
  uint64_t samples = 0;
  const CScratch<int>& list = b.aoTile[tile];
  for (int e = first; e < last; ++e) samples |= b.oTriangles[size_t(list[size_t(e)])].nSamples;
  return samples;
}

// The hidden triangles a copy reads in the tile: [from, to), empty where it reads none there.
void hiddenRead(const SDeferred& d, int tile, int& from, int& to) {
  from = d.anFrom[tile];
  to = inBlock(d, tile) && d.anAt[tile] >= 0 ? std::min(d.anAt[tile], s_anHidden[tile]) : 0;
}

// Which deferred copies are still wanted. The newest first: a copy reads only triangles drawn
// before it, which sample only copies made before those.
void markWanted(const SFillBatch& b) {
  // Each tile's hidden triangles whose samples are counted, as one run [from, to).
  static int s_anScannedFrom[kTiles], s_anScannedTo[kTiles];
  uint64_t sampled = 0;
  for (int tile = 0; tile < kTiles; ++tile) {
    s_anScannedFrom[tile] = s_anScannedTo[tile] = 0;
    sampled |= samplesListed(b, tile, s_anHidden[tile], static_cast<int>(b.aoTile[tile].size()));
  }
  for (int i = s_nDeferred - 1; i >= 0; --i) {
    SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    d.bWanted = d.bWanted && (!d.bWrittenOver || (sampled >> s_anDeferred[i] & 1) != 0);
    if (!d.bWanted) continue;
    for (int tile = 0; tile < kTiles; ++tile) {
      int from, to;
      hiddenRead(d, tile, from, to);
      if (from >= to) continue;
      int& scannedFrom = s_anScannedFrom[tile];
      int& scannedTo = s_anScannedTo[tile];
      if (to < scannedFrom || from > scannedTo || scannedFrom == scannedTo) {
        sampled |= samplesListed(b, tile, from, to);
        scannedFrom = from, scannedTo = to;
        continue;
      }
      if (from < scannedFrom) sampled |= samplesListed(b, tile, from, scannedFrom);
      if (to > scannedTo) sampled |= samplesListed(b, tile, scannedTo, to);
      scannedFrom = std::min(scannedFrom, from), scannedTo = std::max(scannedTo, to);
    }
  }
}

// Takes the places [from, to) of the tile's list out of it, each copy's place in the tile
// moving with the triangles after it (a copy among those taken reads none of them: it runs
// without reading there).
void takeOut(SFillBatch& b, int tile, int from, int to) {
  if (to <= from) return;
  CScratch<int>& list = b.aoTile[tile];
  const size_t after = list.size() - size_t(to);
  memmove(list.data() + from, list.data() + to, sizeof(int) * after);
  list.resize(size_t(from) + after);
  takeOutOfCovers(b, tile, from, to);
  const int taken = to - from;
  if (s_anHiddenUntil[tile] > to) s_anHiddenUntil[tile] -= taken;
  if (s_anHidden[tile] >= to) {
    s_anHidden[tile] -= taken;
  } else if (s_anHidden[tile] > from) {
    s_anHidden[tile] = from;
  }
  for (int i = 0; i < s_nDeferred; ++i) {
    SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    if (d.anFrom[tile] >= to) {
      d.anFrom[tile] -= taken;
    } else if (d.anFrom[tile] > from) {
      d.anFrom[tile] = from;
    }
    if (!inBlock(d, tile) || d.anAt[tile] < 0) continue;
    if (d.anAt[tile] > to) {
      d.anAt[tile] -= taken;
    } else if (d.anAt[tile] > from) {
      d.anAt[tile] = -1;
    }
  }
}

// Lets go of the hidden triangles of the tile that no copy still wanted reads.
void trimHidden(SFillBatch& b, int tile) {
  const int hidden = s_anHidden[tile];
  if (hidden <= 0) return;
  const int first = s_anProvenFirst[tile];
  static int s_anReadFrom[kMostDeferred], s_anReadTo[kMostDeferred];
  int runs = 0;
  for (int i = 0; i < s_nDeferred; ++i) {
    SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    // What an earlier frame's copy clears there is as unseen as what its triangles drew.
    if (!d.bWanted && first > 0 && d.nSerial < s_nProvenSerial && inBlock(d, tile)) d.anAt[tile] = -1;
    if (!d.bWanted) continue;
    int from, to;
    hiddenRead(d, tile, from, to);
    if (from >= to) continue;
    // Kept in order of their starts.
    int at = runs++;
    for (; at > 0 && s_anReadFrom[at - 1] > from; --at) {
      s_anReadFrom[at] = s_anReadFrom[at - 1];
      s_anReadTo[at] = s_anReadTo[at - 1];
    }
    s_anReadFrom[at] = from;
    s_anReadTo[at] = to;
  }
  // Overlapping runs made one; then the gaps between them taken out from the last, as taking
  // one out moves none before it.
  int merged = 0;
  for (int r = 0; r < runs; ++r) {
    if (merged > 0 && s_anReadFrom[r] <= s_anReadTo[merged - 1]) {
      s_anReadTo[merged - 1] = std::max(s_anReadTo[merged - 1], s_anReadTo[r]);
      continue;
    }
    s_anReadFrom[merged] = s_anReadFrom[r];
    s_anReadTo[merged++] = s_anReadTo[r];
  }
  int end = hidden;
  for (int r = merged - 1; r >= 0; --r) {
    if (s_anReadTo[r] < end) takeOut(b, tile, s_anReadTo[r], end);
    end = s_anReadFrom[r];
  }
  if (end > 0) takeOut(b, tile, 0, end);
}

void decideDeferred() {
  if (s_nDeferred == 0) return;
  SFillBatch& b = *s_poKept;
  markWanted(b);
  for (int tile = 0; tile < kTiles; ++tile) trimHidden(b, tile);
  // A copy no longer wanted still clears where what it clears is not hidden.
  for (int i = s_nDeferred - 1; i >= 0; --i) {
    SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    if (d.bWanted) continue;
    if (d.poTexture != nullptr) {
      letGoOfEncodedTexture(d.poTexture);
      d.poTexture = nullptr;
      ++s_nDeferredLetGo;
    }
    bool clears = false;
    for (int tile = 0; tile < kTiles && d.bClears; ++tile) clears = clears || (inBlock(d, tile) && d.anAt[tile] >= 0);
    if (!clears) forgetDeferred(i);
  }
}

// The first n triangles of each tile filled (n[tile], 0 for none); the rest wait on.
void fillFirst(SFillBatch& b, const int* n) {
  static CScratch<int> s_aoRest[kTiles];
  b.oBusyTiles.clear();
  for (int tile = 0; tile < kTiles; ++tile) {
    if (n[tile] <= 0) continue;
    CScratch<int>& list = b.aoTile[tile];
    CScratch<int>& rest = s_aoRest[tile];
    rest.resize(list.size() - size_t(n[tile]));
    if (!rest.empty()) memcpy(rest.data(), list.data() + n[tile], sizeof(int) * rest.size());
    list.resize(size_t(n[tile]));
    b.oBusyTiles.push_back(tile);
  }
  runFillJobs(static_cast<int>(b.oBusyTiles.size()), fillTile, &b);
  for (size_t i = 0; i < b.oBusyTiles.size(); ++i) {
    const int tile = b.oBusyTiles[i];
    CScratch<int>& list = b.aoTile[tile];
    list.resize(s_aoRest[tile].size());
    if (!list.empty()) memcpy(list.data(), s_aoRest[tile].data(), sizeof(int) * list.size());
    forgetCovers(b, tile);
  }
}

// The place for a copy's bytes owed to its memory; an older copy's owed to the same memory
// went before them.
uint8_t* oweWrite(SDeferred& d) {
  forgetWritesOwedTo(d.pnDestination, d.nDestinationBytes);
  if (s_nOwed == kMostOwed) forgetOwed(0);
  SOwedWrite& owed = s_aoOwed[s_nOwed++];
  owed.pnDestination = d.pnDestination;
  owed.nBytes = d.nDestinationBytes;
  owed.oMemoryAtDrawDone.resize(d.nDestinationBytes);
  memcpy(owed.oMemoryAtDrawDone.data(), d.oMemoryAtDrawDone.data(), d.nDestinationBytes);
  owed.oBytes.resize(d.nDestinationBytes);
  return owed.oBytes.data();
}

// Where the copy writes its texture's bytes: its memory until a draw done. After it the
// memory is the game's, which may have freed it and used it for something else by now, so
// the copy does not touch it: the bytes it owes wait until a draw reads that memory again.
uint8_t* copyDestination(SDeferred& d) {
  static CScratch<uint8_t> s_oElsewhere;
  if (!d.bPastDrawDone) return d.pnDestination;
  if (d.bWritesMemory) return oweWrite(d);
  s_oElsewhere.resize(d.nDestinationBytes);
  return s_oElsewhere.data();
}

void runDeferred() {
  if (s_nDeferred == 0) return;
  decideDeferred();
  waitForFill();
  SFillBatch& b = *s_poKept;
  static int s_anDone[kTiles], s_anNext[kTiles];
  for (int& done : s_anDone) done = 0;
  while (s_nDeferred > 0) {
    SDeferred& d = s_aoDeferred[s_anDeferred[0]];
    for (int tile = 0; tile < kTiles; ++tile) {
      s_anNext[tile] = inBlock(d, tile) && d.anAt[tile] > s_anDone[tile] ? d.anAt[tile] - s_anDone[tile] : 0;
      s_anDone[tile] += s_anNext[tile];
    }
    fillFirst(b, s_anNext);
    d.pfnRun(d.acContext, d.bWanted, d.bWanted ? copyDestination(d) : nullptr);
    d.poTexture = nullptr;  // encoded, or let go of when it was no longer wanted
    forgetDeferred(0);
  }
  // What a covering run hides and no copy read is never filled.
  for (int tile = 0; tile < kTiles; ++tile) {
    const int hidden = s_anHidden[tile] - s_anDone[tile];
    s_anHidden[tile] = 0;
    if (hidden <= 0) continue;
    CScratch<int>& list = b.aoTile[tile];
    memmove(list.data(), list.data() + hidden, sizeof(int) * (list.size() - size_t(hidden)));
    list.resize(list.size() - size_t(hidden));
    forgetCovers(b, tile);
  }
}

// Proving a left-out frame's pixels unread ---------------------------------------------------
//
// At the end of a frame whose picture is left out, each tile's triangles are followed from the
// frame's first on, pixel by pixel, to prove that nothing they draw, nor any copy made among
// them reads, depends on what the frames before left in the tile: then those frames' triangles
// there are never seen, and are let go of as a covering run's are. A pixel's colour, alpha and
// depth are each known (as they will be, whatever the earlier frames drew) or not; what a
// triangle writes is known where everything it reads there is, and where it certainly writes
// or the pixel's old value was known too. Where the proof cannot tell, the earlier triangles
// stay: it may fail to prove what holds, never the other way.

// What the proof knows of a tile, a bit a pixel, a row a word.
struct STileProof {
  uint64_t aanColour[kTileHeight], aanAlpha[kTileHeight], aanDepth[kTileHeight];
  // Pixels whose depth a write that tests nothing left, at least fKnownDepth.
  uint64_t aanFloor[kTileHeight];
  float fKnownDepth;
  int nFirst;  // the frame's first triangle's place in the tile's list
  int nAt;     // the next triangle of the list to follow
  bool bProving;
  bool bKnown;  // every pixel's colour, alpha and depth
};
STileProof s_aoProof[kTiles];

// A margin wider than the fill's rounding of a depth twice over (the writer's and the reader's).
const float kProofDepthMargin = 16.0f / static_cast<float>(kMaxDepth);

// The least and the most depth of the triangle's plane over the triangle (its weights are at
// least 0 and add up to at most 1).
float planeNearest(const STriangle& t) {
  return t.afBase[kDepthSlot] + std::min({0.0f, t.afD1[kDepthSlot], t.afD2[kDepthSlot]});
}
float planeFarthest(const STriangle& t) {
  return t.afBase[kDepthSlot] + std::max({0.0f, t.afD1[kDepthSlot], t.afD2[kDepthSlot]});
}

// Whether the channel's rasterised alpha is 255 at every pixel of the triangle, where the
// channel changes across it (a sky's vertices, each of alpha 255, seen in perspective): its
// plane of alpha / w is 255 times that of 1 / w, so each pixel's alpha / w over its 1 / w is
// 255 but for the rounding, which is bounded here well inside the half that rounds it to 255.
bool rasterisedAlphaOpaque(const SFillProgram& p, const STriangle& t, int channel) {
  const int k = 2 + 4 * channel + 3;
  if (!p.abSlot[k]) return false;
  const double base = t.afBase[kInvWSlot], d1 = t.afD1[kInvWSlot], d2 = t.afD2[kInvWSlot];
  const double near = std::min({base, base + d1, base + d2}), far = std::max({base, base + d1, base + d2});
  const double off = std::max({std::fabs(t.afBase[k] - 255.0 * base), std::fabs(t.afD1[k] - 255.0 * d1),
                               std::fabs(t.afD2[k] - 255.0 * d2)});
  // Every operation on the way rounds by at most a unit in the last place of 2^-24 of the
  // largest value it sees; 64 of them bound all of it many times over.
  const double rounding = 64.0 / 16777216.0 * far;
  if (!(near > 0.0 && far < 1e30 && off < 1e30)) return false;  // NaN fails too
  return (3.0 * off + 255.0 * rounding) / (near - rounding) < 0.25 && near > rounding;
}

// Whether the triangle's shaded alpha is 255 at every pixel: the usual blend then writes its
// own colour exactly, reading nothing of the frame buffer's. The answer is the program's for
// the rows its rasterised colours are read from (any of which the swap tables may make an
// alpha), the same for most triangles of a draw: it is kept for the next.
bool alphaOpaque(const SFillProgram& p, const STriangle& t) {
  // Only the drawing thread asks.
  static STriangleTev s_oTev;
  static uint32_t s_nGeneration = 0;  // none: generations start at 1
  static int s_anRas[8];
  static bool s_bOpaque;
  int ras[8];
  rasterisedRows(p, t, s_oTev, ras);
  for (int c = 0; c < 2; ++c) {
    if (!s_oTev.abUniformChannel[c] && p.abChannel[c] && rasterisedAlphaOpaque(p, t, c)) ras[4 * c + 3] = kRowConstant + 255;
  }
  if (s_nGeneration == p.nGeneration && memcmp(s_anRas, ras, sizeof ras) == 0) return s_bOpaque;
  foldOperations(p, ras, s_oTev);
  s_nGeneration = p.nGeneration;
  memcpy(s_anRas, ras, sizeof ras);
  s_bOpaque = s_oTev.pnResult[3] == kRowConstant + 255;
  return s_bOpaque;
}

// What a triangle's written values read of the frame buffer at a pixel: its colour, its alpha.
struct SValueReads {
  bool bColour, bAlpha;
};

SValueReads valueReads(const SFillProgram& p, const STriangle& t) {
  if (p.nBlendMode == GX_BM_NONE) return {false, false};
  if (p.nBlendMode != GX_BM_BLEND) return {true, true};
  if (!p.bColourUpdate) return {false, false};  // the alpha written is the shaded one
  auto dstAlpha = [](int factor) { return factor == GX_BL_DSTALPHA || factor == GX_BL_INVDSTALPHA; };
  const bool srcReads = p.nBlendSrc == GX_BL_SRCCLR || p.nBlendSrc == GX_BL_INVSRCCLR || dstAlpha(p.nBlendSrc);
  bool dstReads = p.nBlendDst != GX_BL_ZERO;
  if (dstReads && p.nBlendDst == GX_BL_INVSRCALPHA && !srcReads) dstReads = !alphaOpaque(p, t);
  return {srcReads || dstReads, dstAlpha(p.nBlendSrc) || dstAlpha(p.nBlendDst)};
}

bool tileKnown(const STileProof& proof, int tile) {
  const uint64_t full = fullTileRow(tile);
  for (int y = 0; y < tileRows(tile); ++y) {
    if ((proof.aanColour[y] & proof.aanAlpha[y] & proof.aanDepth[y]) != full) return false;
  }
  return true;
}

// One triangle of the tile followed; unknownSamples: it samples a texture the proof cannot tell.
void proveTriangle(STileProof& proof, int tile, const SFillProgram& p, const STriangle& t, bool unknownSamples) {
  const bool depthWrites = p.bZCompare && p.bZUpdate;
  if (!p.bColourUpdate && !p.bAlphaUpdate && !depthWrites) return;
  if (p.bZCompare && p.nZFunc == GX_NEVER) return;
  // Only the rows of its box are followed: a triangle is most often a few rows of the tile.
  int from, to;
  boxRows(tile, t, from, to);
  uint64_t covered[kTileHeight];
  for (int y = from; y < to; ++y) covered[y] = 0;
  addCoverage(covered, tile, t, false);
  if (unknownSamples) {
    // Its colours, alpha and alpha test come from a texture the proof cannot tell.
    for (int y = from; y < to; ++y) {
      if (p.bColourUpdate) proof.aanColour[y] &= ~covered[y];
      if (p.bAlphaUpdate) proof.aanAlpha[y] &= ~covered[y];
      if (depthWrites) proof.aanDepth[y] &= ~covered[y];
      proof.aanFloor[y] &= ~covered[y];
    }
    return;
  }
  const bool depthReads = p.bZCompare && p.nZFunc != GX_ALWAYS;
  // Where the depth test certainly passes: everywhere, or over a floor the triangle lies in
  // front of everywhere.
  const bool passesFloor = depthReads && (p.nZFunc == GX_LESS || p.nZFunc == GX_LEQUAL) && p.bDepth &&
                           planeFarthest(t) < proof.fKnownDepth - kProofDepthMargin;
  const SValueReads reads = (p.bColourUpdate || p.bAlphaUpdate) ? valueReads(p, t) : SValueReads{false, false};
  const bool floorWrite = depthWrites && !depthReads && (p.bZBeforeTex || p.bAlphaAlways) && p.bDepth;
  // Only the logic and subtract modes write an alpha that reads the buffer's.
  const bool alphaReads = p.nBlendMode != GX_BM_NONE && p.nBlendMode != GX_BM_BLEND;
  if (floorWrite) proof.fKnownDepth = std::min(proof.fKnownDepth, planeNearest(t));
  for (int y = from; y < to; ++y) {
    const uint64_t cover = covered[y];
    if (cover == 0) continue;
    const uint64_t colour = proof.aanColour[y], alpha = proof.aanAlpha[y], depth = proof.aanDepth[y];
    const uint64_t passes = !depthReads ? ~uint64_t(0) : passesFloor ? proof.aanFloor[y] : 0;
    const uint64_t decided = depthReads ? depth : ~uint64_t(0);
    const uint64_t certain = p.bAlphaAlways ? passes : 0;
    const uint64_t depthCertain = (p.bZBeforeTex || p.bAlphaAlways) ? passes : 0;
    const uint64_t value = (reads.bColour ? colour : ~uint64_t(0)) & (reads.bAlpha ? alpha : ~uint64_t(0));
    if (p.bColourUpdate) proof.aanColour[y] = (colour & ~cover) | (cover & decided & value & (certain | colour));
    if (p.bAlphaUpdate) {
      const uint64_t alphaValue = alphaReads ? value : ~uint64_t(0);
      proof.aanAlpha[y] = (alpha & ~cover) | (cover & decided & alphaValue & (certain | alpha));
    }
    if (depthWrites) {
      proof.aanDepth[y] = (depth & ~cover) | (cover & decided & (depthCertain | depth));
      proof.aanFloor[y] = floorWrite ? (proof.aanFloor[y] & ~cover) | (cover & depthCertain)
                                     : proof.aanFloor[y] & ~cover;
    }
  }
}

// Follows the tile's triangles up to place at of its list.
void proveTo(const SFillBatch& b, int tile, int at) {
  STileProof& proof = s_aoProof[tile];
  const CScratch<int>& list = b.aoTile[tile];
  for (; proof.nAt < at && proof.bProving; ++proof.nAt) {
    const SKeptTriangle& kept = b.oTriangles[size_t(list[size_t(proof.nAt)])];
    // Known everywhere, the tile stays so.
    if (proof.bKnown) continue;
    proveTriangle(proof, tile, b.oPrograms[size_t(kept.nProgram)], kept.oTriangle, false);
    proof.bKnown = tileKnown(proof, tile);
  }
}

// The pixels of the block [x0, x1) x [y0, y1) in the tile, a row a word.
void blockInTile(int tile, int x0, int y0, int x1, int y1, uint64_t* rows) {
  const int tx = tile % kTilesAcross * kTileWidth, ty = tile / kTilesAcross * kTileHeight;
  const int left = std::max(x0 - tx, 0), right = std::min(x1 - tx, kTileWidth);
  const uint64_t across = left >= right ? 0
                          : ((right - left >= 64 ? ~uint64_t(0) : (uint64_t(1) << (right - left)) - 1) << left) &
                                fullTileRow(tile);
  for (int y = 0; y < kTileHeight; ++y) rows[y] = ty + y >= y0 && ty + y < y1 ? across : 0;
}

// Whether the colour and alpha of the block's pixels in the tile (rows as blockInTile gives
// them) are known: what a copy of them reads.
bool blockKnown(const STileProof& proof, const uint64_t* block) {
  for (int y = 0; y < kTileHeight; ++y) {
    if ((proof.aanColour[y] & proof.aanAlpha[y] & block[y]) != block[y]) return false;
  }
  return true;
}

// A copy's clear of the block's pixels in the tile: what it writes is known from then on.
void clearBlock(STileProof& proof, const uint64_t* block, const SFillReach& clear) {
  for (int y = 0; y < kTileHeight; ++y) {
    if (clear.bColour) proof.aanColour[y] |= block[y];
    if (clear.bAlpha) proof.aanAlpha[y] |= block[y];
    if (clear.bDepth) {
      proof.aanDepth[y] |= block[y];
      proof.aanFloor[y] &= ~block[y];
    }
  }
}

// A copy made in the frame, where it stands in each tile of its block: what it reads must be
// known, else the tile keeps its earlier triangles; and what it clears is known from then on.
// Its texture, sampled, is known all the same, in every tile: the copy reads the same pixels
// whatever is let go of, as the tiles whose earlier triangles it may read keep them (and the
// textures they sample are the earlier copies', known alike). The earlier frames' copies are
// known so too.
void proveCopy(const SFillBatch& b, const SDeferred& d) {
  for (int tile = 0; tile < kTiles; ++tile) {
    STileProof& proof = s_aoProof[tile];
    if (!inBlock(d, tile) || !proof.bProving) continue;
    if (d.anAt[tile] < proof.nFirst) {
      // Where it reads in the tile is not known.
      proof.bProving = false;
      continue;
    }
    proveTo(b, tile, d.anAt[tile]);
    if (!proof.bProving) continue;
    uint64_t block[kTileHeight];
    blockInTile(tile, d.nX0, d.nY0, d.nX1, d.nY1, block);
    proof.bProving = blockKnown(proof, block);
    if (!proof.bProving || !d.bClears) continue;
    clearBlock(proof, block, d.oClear);
    proof.bKnown = tileKnown(proof, tile);
  }
}

// What the tile's triangles before the frame's first (and the copies among them that clear)
// can write: the proof starts with those unknown.
void startProof(const SFillBatch& b, int tile, int first) {
  STileProof& proof = s_aoProof[tile];
  bool colour = false, alpha = false, depth = false;
  const CScratch<int>& list = b.aoTile[tile];
  for (int e = 0; e < first; ++e) {
    const SFillProgram& p = b.oPrograms[size_t(b.oTriangles[size_t(list[size_t(e)])].nProgram)];
    colour = colour || p.bColourUpdate;
    alpha = alpha || p.bAlphaUpdate;
    depth = depth || (p.bZCompare && p.bZUpdate);
  }
  for (int i = 0; i < s_nDeferred; ++i) {
    const SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    if (d.nSerial >= s_nFrameSerial || !d.bClears || !inBlock(d, tile)) continue;
    colour = colour || d.oClear.bColour;
    alpha = alpha || d.oClear.bAlpha;
    depth = depth || d.oClear.bDepth;
  }
  for (int y = 0; y < kTileHeight; ++y) {
    proof.aanColour[y] = colour ? 0 : ~uint64_t(0);
    proof.aanAlpha[y] = alpha ? 0 : ~uint64_t(0);
    proof.aanDepth[y] = depth ? 0 : ~uint64_t(0);
    proof.aanFloor[y] = 0;
  }
  proof.fKnownDepth = std::numeric_limits<float>::infinity();
  proof.nFirst = proof.nAt = first;
  proof.bKnown = tileKnown(proof, tile);
}

// Lets go of the earlier frames' triangles in each tile where the frame drawn since its first
// proves them unseen (see above).
void proveFrame() {
  SFillBatch& b = *s_poKept;
  if (b.nFrameStart == 0) return;
  s_nProvenSerial = s_nFrameSerial;
  for (int tile = 0; tile < kTiles; ++tile) {
    const CScratch<int>& list = b.aoTile[tile];
    const int* listed = list.data();
    const int first =
        static_cast<int>(std::lower_bound(listed, listed + list.size(), static_cast<int>(b.nFrameStart)) - listed);
    s_anProvenFirst[tile] = 0;
    s_aoProof[tile].bProving = first > 0;
    if (s_aoProof[tile].bProving) startProof(b, tile, first);
  }
  for (int i = 0; i < s_nDeferred; ++i) {
    const SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    if (d.nSerial >= s_nFrameSerial) proveCopy(b, d);
  }
  for (int tile = 0; tile < kTiles; ++tile) {
    STileProof& proof = s_aoProof[tile];
    if (!proof.bProving) continue;
    proveTo(b, tile, static_cast<int>(b.aoTile[tile].size()));
    if (!proof.bProving || !proof.bKnown) continue;
    if (proof.nFirst > s_anHidden[tile]) hideBefore(b, tile, proof.nFirst, proof.nFirst);
    for (int i = 0; i < s_nDeferred; ++i) {
      SDeferred& d = s_aoDeferred[s_anDeferred[i]];
      if (d.nSerial >= s_nFrameSerial && s_anHidden[tile] >= proof.nFirst) {
        d.anFrom[tile] = std::max(d.anFrom[tile], proof.nFirst);
      }
    }
    // Let go of at once where no copy waits in the tile; else decideDeferred lets go of them.
    s_anProvenFirst[tile] = s_anHidden[tile] >= proof.nFirst ? proof.nFirst : 0;
  }
}

// At a display copy: what the frame just drawn proves unseen of the frames before it is let
// go of, with the deferred copies nothing can sample any more; the proof holds for this
// frame only.
void letGoOfUnseen() {
  proveFrame();
  decideDeferred();
  for (int& first : s_anProvenFirst) first = 0;
}

// The probe (startProbe): what it knows of each tile, by the proof's rules, and how many tiles
// are not yet known all over.
STileProof s_aoProbe[kTiles];
int s_nProbeUnknown = 0;
STriangle s_oProbed;  // the triangle followed, set up as the fill would

// The tile's bKnown worked out again after the probe followed something there.
void reknowProbeTile(int tile) {
  STileProof& proof = s_aoProbe[tile];
  const bool wasKnown = proof.bKnown;
  proof.bKnown = tileKnown(proof, tile);
  s_nProbeUnknown += (wasKnown ? 1 : 0) - (proof.bKnown ? 1 : 0);
}

void probeTile(int tile, const SFillProgram& p, bool unknownSamples) {
  STileProof& proof = s_aoProbe[tile];
  if (proof.bKnown && !unknownSamples) return;
  proveTriangle(proof, tile, p, s_oProbed, unknownSamples);
  reknowProbeTile(tile);
}

// Calls visit(tile, rows) for each tile the block [x0, x1) x [y0, y1) reaches, with the
// block's pixels in it.
template <typename Visit>
void forTilesOfBlock(int x0, int y0, int x1, int y1, Visit visit) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kEfbWidth), y1 = std::min(y1, kEfbHeight);
  if (x0 >= x1 || y0 >= y1) return;
  uint64_t block[kTileHeight];
  for (int ty = y0 / kTileHeight; ty <= (y1 - 1) / kTileHeight; ++ty) {
    for (int tx = x0 / kTileWidth; tx <= (x1 - 1) / kTileWidth; ++tx) {
      const int tile = ty * kTilesAcross + tx;
      blockInTile(tile, x0, y0, x1, y1, block);
      visit(tile, block);
    }
  }
}

// What a triangle of the program does to the tiles' lists, but for its depths; opaque as for
// writesOverKept.
STriangleWrites programWrites(const SFillProgram& p, bool opaque) {
  STriangleWrites writes;
  writes.bOverwrites = writesOverKept(p, opaque);
  const bool depthWrites = p.bZCompare && p.bZUpdate;
  const bool alphaCovered = p.bAlphaUpdate || !s_oReach.bAlpha;
  const bool blendsNothing = p.nBlendMode == GX_BM_NONE || (opaque && blendsAsUsual(p));
  writes.bClearsDepth = depthWrites && p.bAlphaAlways && p.nZFunc == GX_ALWAYS;
  writes.bPaints = p.bAlphaAlways && blendsNothing && p.bColourUpdate && alphaCovered &&
                   (!p.bZCompare || p.nZFunc == GX_LESS || p.nZFunc == GX_LEQUAL || p.nZFunc == GX_ALWAYS);
  // A pixel the alpha test fails keeps its colour, and its depth too unless that is tested
  // before texturing.
  writes.bBreaksPaint = depthWrites && !(blendsNothing && p.bColourUpdate && alphaCovered &&
                                         (p.bAlphaAlways || !p.bZBeforeTex));
  writes.bPassesAlways = !p.bZCompare || p.nZFunc == GX_ALWAYS;
  writes.fNearest = writes.fFarthest = 0.0f;
  return writes;
}
// The last program's, and the writes of what was kept then (bits: colour, alpha, depth; -1
// for none yet); and where they differ for a triangle whose shaded alpha is 255 everywhere,
// its, and whether they differ in writing over what is kept.
STriangleWrites s_oProgramWrites, s_oOpaqueWrites;
bool s_bOpaqueDiffers = false, s_bOpaqueOverwrites = false;

// Whether a tile of the triangle's follows a clear of the depth painted over since: only there
// do the paint's writes of a triangle whose alpha is 255 everywhere differ from the program's.
bool paintsOverDepthClear(const SFillBatch& b, const STriangle& t) {
  for (int ty = t.nY0 / kTileHeight; ty <= t.nY1 / kTileHeight; ++ty) {
    for (int tx = t.nX0 / kTileWidth; tx <= t.nX1 / kTileWidth; ++tx) {
      if (b.anClearedFrom[ty * kTilesAcross + tx] >= 0) return true;
    }
  }
  return false;
}
uint32_t s_nWritesGeneration = 0;
int s_nWritesReach = -1;

// The batch holds the most triangles it keeps, and the one just set up at its end: that one
// waits aside while the batch lets go of those no tile lists, or is filled when most still are.
void makeRoomForKept() {
  const size_t last = s_poKept->oTriangles.size() - 1;
  const STriangle waiting = s_poKept->oTriangles[last].oTriangle;
  s_poKept->oTriangles.resize(last);
  compactKept(*s_poKept);
  if (s_poKept->oTriangles.size() >= kMostKeptTriangles / 2) flushFill();
  const size_t at = s_poKept->oTriangles.size();
  s_poKept->oTriangles.resize(at + 1);
  s_poKept->oTriangles[at].oTriangle = waiting;
}

}  // namespace

void setFillTarget(uint8_t* colour, uint32_t* depth) {
  flushFill();
  s_poTargetColour = colour;
  s_poTargetDepth = depth;
}

void fillTriangle(const SFillProgram& p, const SScreenVertex& v0, const SScreenVertex& v1, const SScreenVertex& v2) {
  if (s_pfnFillObserver != nullptr) s_pfnFillObserver(p, v0, v1, v2);
  // Set up where it is kept: a triangle is some 600 bytes, and most draws keep theirs.
  const size_t at = s_poKept->oTriangles.size();
  s_poKept->oTriangles.resize(at + 1);
  if (!setUpTriangle(p, v0, v1, v2, s_poKept->oTriangles[at].oTriangle)) {
    s_poKept->oTriangles.resize(at);
    return;
  }
  if (at >= kMostKeptTriangles) makeRoomForKept();
  SFillBatch& b = *s_poKept;
  if (b.oPrograms.empty() || b.nProgramGeneration != p.nGeneration) {
    b.oPrograms.resize(b.oPrograms.size() + 1);
    keepProgram(b.oPrograms[b.oPrograms.size() - 1], p);
    b.nProgramGeneration = p.nGeneration;
  }
  const int index = static_cast<int>(b.oTriangles.size()) - 1;
  SKeptTriangle& kept = b.oTriangles[size_t(index)];
  kept.nProgram = static_cast<int>(b.oPrograms.size()) - 1;
  if (s_nSamplesGeneration != p.nGeneration || s_nSamplesEpoch != s_nDeferredEpoch) {
    s_nProgramSamples = s_nDeferred > 0 ? deferredSampledBy(p) : 0;
    s_nSamplesGeneration = p.nGeneration;
    s_nSamplesEpoch = s_nDeferredEpoch;
  }
  kept.nSamples = s_nProgramSamples;
  const STriangle& t = kept.oTriangle;
  // The same for each triangle of the program while what is kept writes the same.
  const int reachWrites = (s_oReach.bColour ? 1 : 0) | (s_oReach.bAlpha ? 2 : 0) | (s_oReach.bDepth ? 4 : 0);
  if (s_nWritesGeneration != p.nGeneration || s_nWritesReach != reachWrites) {
    s_oProgramWrites = programWrites(p, false);
    s_oOpaqueWrites = programWrites(p, true);
    const STriangleWrites &a = s_oProgramWrites, &o = s_oOpaqueWrites;
    s_bOpaqueOverwrites = a.bOverwrites != o.bOverwrites;
    s_bOpaqueDiffers = s_bOpaqueOverwrites || a.bPaints != o.bPaints || a.bBreaksPaint != o.bBreaksPaint;
    s_nWritesGeneration = p.nGeneration;
    s_nWritesReach = reachWrites;
  }
  // Whether the alpha is 255 everywhere is asked only where the answer changes what the tiles'
  // lists do: it costs more than the rest of this.
  const bool opaqueCounts = s_bOpaqueDiffers && (s_bOpaqueOverwrites || paintsOverDepthClear(b, t));
  STriangleWrites writes = opaqueCounts && alphaOpaque(p, t) ? s_oOpaqueWrites : s_oProgramWrites;
  writes.fNearest = std::min(std::min(v0.fDepth, v1.fDepth), v2.fDepth);
  writes.fFarthest = std::max(std::max(v0.fDepth, v1.fDepth), v2.fDepth);
  for (int ty = t.nY0 / kTileHeight; ty <= t.nY1 / kTileHeight; ++ty) {
    for (int tx = t.nX0 / kTileWidth; tx <= t.nX1 / kTileWidth; ++tx) addToTile(b, ty * kTilesAcross + tx, index, writes);
  }
  keepReach(SFillReach{t.nX0, t.nY0, t.nX1 + 1, t.nY1 + 1, p.bColourUpdate, p.bAlphaUpdate, p.bZCompare && p.bZUpdate});
  b.nPixels += int64_t(t.nX1 - t.nX0 + 1) * (t.nY1 - t.nY0 + 1);
  // A frame whose picture is left out keeps its batch: the copy that ends it may drop it
  // unfilled.
  if (b.nPixels >= kBatchPixels && fillQueues() && batchesUnfilled() < 2) queueKept();
}

bool fillQueues() { return fillThreads() > 1 && !fillDefers(); }

bool fillDefers() { return !pictureKept() || s_bAfterLeftOut; }

uint64_t queueFillWork(FillCommand work, const void* context, int bytes, bool queue) {
  if (!queue) {
    fillKept();
    work(const_cast<void*>(context));
    forgetKept();
    return 0;
  }
  queueKept();
  const uint64_t ticket = queueWork(work, context, bytes);
  forgetReach();
  return ticket;
}

void flushFill() {
  fillKept();
  forgetKept();
}

void settleFill() {
  flushFill();
  settleEncodedTextures();
}

void settleCopies() {
  waitForFill();
  settleEncodedTextures();
}

void flushFillBlock(int x0, int y0, int x1, int y1) {
  runDeferred();
  const SFillReach& reach = s_oReach;
  if (s_nKeptSinceRead == 0 || (reach.nX0 >= x0 && reach.nY0 >= y0 && reach.nX1 <= x1 && reach.nY1 <= y1) ||
      x0 >= x1 || y0 >= y1) {
    flushFill();
    return;
  }
  // The tiles the block touches, filled whole; the kept triangles stay in the others' lists,
  // and those tiles are filled after, in the order drawn, with the draws still to come.
  // What they sample stays kept for them, and what they reach counts as waiting still.
  waitForFill();
  SFillBatch& b = *s_poKept;
  b.oBusyTiles.clear();
  const int tx0 = std::max(x0, 0) / kTileWidth, tx1 = (std::min(x1, kEfbWidth) - 1) / kTileWidth;
  const int ty0 = std::max(y0, 0) / kTileHeight, ty1 = (std::min(y1, kEfbHeight) - 1) / kTileHeight;
  for (int ty = ty0; ty <= ty1; ++ty) {
    for (int tx = tx0; tx <= tx1; ++tx) {
      if (!b.aoTile[ty * kTilesAcross + tx].empty()) b.oBusyTiles.push_back(ty * kTilesAcross + tx);
    }
  }
  runFillJobs(static_cast<int>(b.oBusyTiles.size()), fillTile, &b);
  for (size_t i = 0; i < b.oBusyTiles.size(); ++i) {
    b.aoTile[b.oBusyTiles[i]].clear();
    forgetCovers(b, b.oBusyTiles[i]);
  }
}

void dropFill() {
  if (s_nDeferred > 0) {
    for (int tile = 0; tile < kTiles; ++tile) s_anHidden[tile] = static_cast<int>(s_poKept->aoTile[tile].size());
    runDeferred();
  }
  waitForFill();
  emptyBatch(*s_poKept);
  forgetKept();
}

void startProbe(const SFillReach& before) {
  s_nProbeUnknown = 0;
  for (int tile = 0; tile < kTiles; ++tile) {
    STileProof& proof = s_aoProbe[tile];
    uint64_t reached[kTileHeight];
    blockInTile(tile, before.nX0, before.nY0, before.nX1, before.nY1, reached);
    for (int y = 0; y < kTileHeight; ++y) {
      proof.aanColour[y] = before.bColour ? ~reached[y] : ~uint64_t(0);
      proof.aanAlpha[y] = before.bAlpha ? ~reached[y] : ~uint64_t(0);
      proof.aanDepth[y] = before.bDepth ? ~reached[y] : ~uint64_t(0);
      proof.aanFloor[y] = 0;
    }
    proof.fKnownDepth = std::numeric_limits<float>::infinity();
    proof.bKnown = tileKnown(proof, tile);
    s_nProbeUnknown += proof.bKnown ? 0 : 1;
  }
}

void probeTriangle(const SFillProgram& p, const SScreenVertex& v0, const SScreenVertex& v1, const SScreenVertex& v2,
                   bool unknownSamples) {
  if ((s_nProbeUnknown == 0 && !unknownSamples) || !setUpTriangle(p, v0, v1, v2, s_oProbed)) return;
  const STriangle& t = s_oProbed;
  for (int ty = t.nY0 / kTileHeight; ty <= t.nY1 / kTileHeight; ++ty) {
    for (int tx = t.nX0 / kTileWidth; tx <= t.nX1 / kTileWidth; ++tx) {
      probeTile(ty * kTilesAcross + tx, p, unknownSamples);
    }
  }
}

bool probeKnown() { return s_nProbeUnknown == 0; }

void trimForProbe(SFillProgram& p) {
  if (p.nBlendMode == GX_BM_BLEND) return;
  p.nSlots = 0;
  for (int k = 0; k < kSlots; ++k) {
    p.abSlot[k] = k == kDepthSlot && p.bDepth;
    if (p.abSlot[k]) p.anSlot[p.nSlots++] = k;
  }
}

bool probeBlockKnown(int x0, int y0, int x1, int y1) {
  bool known = true;
  forTilesOfBlock(x0, y0, x1, y1,
                  [&](int tile, const uint64_t* block) { known = known && blockKnown(s_aoProbe[tile], block); });
  return known;
}

void probeClear(const SFillReach& clear) {
  forTilesOfBlock(clear.nX0, clear.nY0, clear.nX1, clear.nY1, [&](int tile, const uint64_t* block) {
    clearBlock(s_aoProbe[tile], block, clear);
    reknowProbeTile(tile);
  });
}

bool fillWaiting(SFillReach& reach) {
  reach = s_oReach;
  return s_nKeptSinceRead > 0;
}

uint64_t trianglesFilled() { return s_nTrianglesFilled; }

bool deferCopy(const SDeferredCopyArgs& args) {
  if (args.nBytes < 0 || args.nBytes > kFillWorkBytes || args.nX0 >= args.nX1 || args.nY0 >= args.nY1) return false;
  if (s_nDeferred == kMostDeferred) runDeferred();
  int slot = (s_nLastSlot + 1) % kMostDeferred;
  while (s_nDeferredSlots >> slot & 1) slot = (slot + 1) % kMostDeferred;
  s_nLastSlot = slot;
  for (int i = 0; i < s_nDeferred; ++i) {
    SDeferred& older = s_aoDeferred[s_anDeferred[i]];
    // Its texture's place among the decoded ones is taken by this one's: no draw finds it.
    if (older.pnDestination == args.pnDestination) older.bWrittenOver = true;
  }
  s_anDeferred[s_nDeferred++] = slot;
  SDeferred& d = s_aoDeferred[slot];
  s_nDeferredSlots |= uint64_t(1) << slot;
  ++s_nDeferredEpoch;
  d.pfnRun = args.pfnRun;
  if (args.nBytes > 0) memcpy(d.acContext, args.poContext, size_t(args.nBytes));
  d.nTileX0 = std::max(args.nX0, 0) / kTileWidth;
  d.nTileX1 = (std::min(args.nX1, kEfbWidth) - 1) / kTileWidth;
  d.nTileY0 = std::max(args.nY0, 0) / kTileHeight;
  d.nTileY1 = (std::min(args.nY1, kEfbHeight) - 1) / kTileHeight;
  const SFillBatch& b = *s_poKept;
  for (int tile = 0; tile < kTiles; ++tile) {
    d.anAt[tile] = static_cast<int>(b.aoTile[tile].size());
    d.anFrom[tile] = d.anAt[tile] >= s_anHiddenUntil[tile] ? s_anHidden[tile] : 0;
  }
  d.bClears = args.poClear != nullptr;
  if (d.bClears) d.oClear = *args.poClear;
  d.nX0 = args.nX0, d.nY0 = args.nY0, d.nX1 = args.nX1, d.nY1 = args.nY1;
  d.nSerial = s_nDeferredSerial++;
  d.bWanted = true;
  d.bWrittenOver = false;
  d.poTexture = args.poTexture;
  d.pnDestination = args.pnDestination;
  d.nDestinationBytes = args.nDestinationBytes;
  d.bPastDrawDone = args.bPastDrawDone;
  d.bWritesMemory = !d.bPastDrawDone || args.bWritesMemory;
  if (d.bPastDrawDone && d.bWritesMemory) {
    d.oMemoryAtDrawDone.resize(d.nDestinationBytes);
    memcpy(d.oMemoryAtDrawDone.data(), args.pnMemoryAtDrawDone, d.nDestinationBytes);
  }
  deferEncodedTexture(args.poTexture);
  // The clear counts as kept: a later run covers a tile only by writing all it writes.
  if (args.poClear != nullptr) keepReach(*args.poClear);
  return true;
}

void endLeftOutFrame() {
  letGoOfUnseen();
  // Frames left out one after another let go of most of what they drew: the triangles still
  // listed move down, so that the next frames' are kept in memory still in the cache.
  if (s_poKept->oTriangles.size() >= kCompactedTriangles) compactKept(*s_poKept);
  followLeftOutFrame();
}

void followLeftOutFrame() {
  s_bAfterLeftOut = true;
  s_poKept->nFrameStart = s_poKept->oTriangles.size();
  s_nFrameSerial = s_nDeferredSerial;
}

void endKeptFrame() {
  if (!s_bAfterLeftOut) return;
  letGoOfUnseen();
  s_bAfterLeftOut = false;
}

void runDeferredCopies() { runDeferred(); }

void deferredCopiesAtDrawDone() {
  for (int i = 0; i < s_nDeferred; ++i) {
    SDeferred& d = s_aoDeferred[s_anDeferred[i]];
    if (d.bPastDrawDone) continue;
    d.bPastDrawDone = true;
    // A copy written over wrote its memory before the later one did: that one's bytes stay.
    d.bWritesMemory = !d.bWrittenOver;
    if (!d.bWritesMemory) continue;
    d.oMemoryAtDrawDone.resize(d.nDestinationBytes);
    memcpy(d.oMemoryAtDrawDone.data(), d.pnDestination, d.nDestinationBytes);
  }
}

void forgetWritesOwedTo(const void* begin, size_t bytes) {
  const uint8_t* from = static_cast<const uint8_t*>(begin);
  for (int i = s_nOwed - 1; i >= 0; --i) {
    if (overlaps(s_aoOwed[i], from, from + bytes)) forgetOwed(i);
  }
}

void writeOwedInto(const void* begin, size_t bytes) {
  const uint8_t* from = static_cast<const uint8_t*>(begin);
  const uint8_t* to = from + bytes;
  for (int i = s_nOwed - 1; i >= 0; --i) {
    SOwedWrite& owed = s_aoOwed[i];
    if (!overlaps(owed, from, to)) continue;
    // Only the part read is known to be the game's texture.
    const uint8_t* start = owed.pnDestination;
    const size_t first = size_t(std::max(from, start) - start);
    const size_t last = size_t(std::min(to, start + owed.nBytes) - start);
    uint8_t* memory = owed.pnDestination + first;
    if (memcmp(memory, owed.oMemoryAtDrawDone.data() + first, last - first) == 0) {
      memcpy(memory, owed.oBytes.data() + first, last - first);
    }
    if (first == 0 && last == owed.nBytes) forgetOwed(i);
  }
}

int writesOwed() { return s_nOwed; }

void forgetWritesOwed() { s_nOwed = 0; }

int deferredCopies() { return s_nDeferred; }

uint64_t deferredCopiesLetGo() { return s_nDeferredLetGo; }

SFillCounts fillCounts(int thread) {
  SFillCounts counts = {0, 0};
  for (int i = 0; i < kMaxFillThreads; ++i) {
    const SFillWorker* worker = s_apoWorkers[i];
    if (worker == nullptr || (thread >= 0 && thread != i)) continue;
    counts.nSpans += worker->nSpans;
    counts.nPixels += worker->nPixels;
  }
  return counts;
}

}  // namespace gxraster

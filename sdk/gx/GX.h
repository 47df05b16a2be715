// Host stand-in for the console's graphics processor library: the calls the graphics back
// end makes, recorded per frame and checked as the processor would check them. What the
// host adds for tests (the records, the processor's speed, the error hook, the trace) is
// in GXHost.h.
//
// A frame, for the records, is everything sent up to and including one display copy.
// The processor runs behind the CPU: it works through the flushes in order, each taking
// it a latency on the clock (none by default), and is seen at the interrupt points.
#pragma once

#include "sdk/os/OS.h"

#include <cstdint>

typedef float Mtx[3][4];
typedef float Mtx44[4][4];
typedef float Mtx23[2][4];
typedef int GXBool;

// Video modes --------------------------------------------------------------------------

enum { VI_NTSC = 0, VI_PAL = 1, VI_MPAL = 2, VI_EURGB60 = 5 };
enum { VI_XFBMODE_SF = 0, VI_XFBMODE_DF = 1 };
enum { VI_INTERLACE = 0, VI_NON_INTERLACE = 1, VI_PROGRESSIVE = 2 };

struct GXRenderModeObj {
  uint32_t viTVmode;   // TV format * 4 + scan mode (VI_INTERLACE, VI_PROGRESSIVE)
  uint16_t fbWidth;    // embedded and external frame-buffer width
  uint16_t efbHeight;  // embedded frame-buffer height
  uint16_t xfbHeight;  // external frame-buffer height
  uint16_t viXOrigin;
  uint16_t viYOrigin;
  uint16_t viWidth;
  uint16_t viHeight;
  uint32_t xFBmode;          // VI_XFBMODE_SF or VI_XFBMODE_DF
  uint8_t field_rendering;   // one field per frame
  uint8_t aa;                // anti-aliasing (multisampled embedded frame buffer)
  uint8_t sample_pattern[12][2];
  uint8_t vfilter[7];
};

extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXMpal480IntDf;
extern GXRenderModeObj GXMpal480ProgSoft;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXEurgb60Hz480ProgSoft;
extern GXRenderModeObj GXPal528IntDf;

// Shrinks the mode by hor pixels at each side and ver lines at top and bottom.
void GXAdjustForOverscan(const GXRenderModeObj* in, GXRenderModeObj* out, uint16_t hor, uint16_t ver);

// Command FIFO ---------------------------------------------------------------------------

struct GXFifoObj {
  uint8_t* base;
  uint32_t size;
  uint32_t hiWatermark;
  uint32_t loWatermark;
  uint8_t* readPtr;
  uint8_t* writePtr;
};

// Sets the processor up over a FIFO buffer (32-byte aligned, a multiple of 32 bytes) and
// returns the default FIFO object, attached as both CPU and GP FIFO.
GXFifoObj* GXInit(void* base, uint32_t size);
void GXInitFifoBase(GXFifoObj* fifo, void* base, uint32_t size);
void GXInitFifoPtrs(GXFifoObj* fifo, void* readPtr, void* writePtr);
void GXInitFifoLimits(GXFifoObj* fifo, uint32_t hiWatermark, uint32_t loWatermark);
void GXSetCPUFifo(GXFifoObj* fifo);  // null detaches
void GXSetGPFifo(GXFifoObj* fifo);
// The CPU FIFO, or null when none is attached.
GXFifoObj* GXGetCPUFifo();
// Read and write positions of the FIFO as the processor and the CPU see them now.
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr);

// A token the processor writes back when it gets there; read it to see how far it is.
void GXSetDrawSync(uint16_t token);
uint16_t GXReadDrawSync();

// Hands everything written so far to the processor.
void GXFlush();
// Flushes and waits until the processor has executed everything.
void GXDrawDone();
void GXPixModeSync();
void GXInvalidateVtxCache();
void GXInvalidateTexAll();

// The processor stops when its read position reaches the breakpoint and calls the
// breakpoint callback (in interrupt context); the callback moves or disables it.
typedef void (*GXBreakPtCallback)();
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback);
void GXEnableBreakPt(void* address);
void GXDisableBreakPt();

// Copies -------------------------------------------------------------------------------

enum GXPixelFmt { GX_PF_RGB8_Z24 = 0, GX_PF_RGBA6_Z24 = 1, GX_PF_RGB565_Z16 = 2, GX_PF_Z24 = 3 };
enum GXZFmt16 { GX_ZC_LINEAR = 0, GX_ZC_NEAR = 1, GX_ZC_MID = 2, GX_ZC_FAR = 3 };
enum GXGamma { GX_GM_1_0 = 0, GX_GM_1_7 = 1, GX_GM_2_2 = 2 };

void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetDispCopyDst(uint16_t width, uint16_t height);
// Returns the number of external frame-buffer lines the copy writes.
uint32_t GXSetDispCopyYScale(float yScale);
void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]);
void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat);
void GXSetDither(GXBool dither);
void GXSetDispCopyGamma(GXGamma gamma);
void GXSetCopyClear(GXColor color, uint32_t depth);
// Copies the embedded frame buffer into a display frame buffer (32-byte aligned); ends
// the recorded frame.
void GXCopyDisp(void* destination, GXBool clear);
void GXSetColorUpdate(GXBool update);
void GXSetAlphaUpdate(GXBool update);

// Viewport, matrices -------------------------------------------------------------------

enum GXProjectionType { GX_PERSPECTIVE = 0, GX_ORTHOGRAPHIC = 1 };
enum GXPosNrmMtx { GX_PNMTX0 = 0, GX_PNMTX1, GX_PNMTX2, GX_PNMTX3, GX_PNMTX4, GX_PNMTX5,
                   GX_PNMTX6, GX_PNMTX7, GX_PNMTX8, GX_PNMTX9 };
enum GXTexMtx { GX_TEXMTX0 = 0, GX_TEXMTX1, GX_TEXMTX2, GX_TEXMTX3, GX_TEXMTX4, GX_TEXMTX5,
                GX_TEXMTX6, GX_TEXMTX7, GX_TEXMTX8, GX_TEXMTX9, GX_IDENTITY = 10 };
enum GXTexMtxType { GX_MTX3x4 = 0, GX_MTX2x4 = 1 };
enum GXPTTexMtx { GX_PTIDENTITY = 0 };

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ);
void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ,
                         uint32_t field);
void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset);
void GXSetProjection(const Mtx44 matrix, GXProjectionType type);
void GXLoadPosMtxImm(const Mtx matrix, uint32_t id);
void GXLoadNrmMtxImm(const Mtx matrix, uint32_t id);
// A 2 by 4 matrix is passed as the first two rows of a Mtx.
void GXLoadTexMtxImm(const Mtx matrix, uint32_t id, GXTexMtxType type);
void GXSetCurrentMtx(uint32_t id);

// Raster state -------------------------------------------------------------------------

enum GXCullMode { GX_CULL_NONE = 0, GX_CULL_FRONT = 1, GX_CULL_BACK = 2, GX_CULL_ALL = 3 };
enum GXClipMode { GX_CLIP_ENABLE = 0, GX_CLIP_DISABLE = 1 };
enum GXCompare { GX_NEVER = 0, GX_LESS, GX_EQUAL, GX_LEQUAL, GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_ALWAYS };
enum GXAlphaOp { GX_AOP_AND = 0, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR };
enum GXBlendMode { GX_BM_NONE = 0, GX_BM_BLEND, GX_BM_LOGIC, GX_BM_SUBTRACT };
enum GXBlendFactor { GX_BL_ZERO = 0, GX_BL_ONE, GX_BL_SRCCLR, GX_BL_INVSRCCLR, GX_BL_SRCALPHA,
                     GX_BL_INVSRCALPHA, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA };
// The sixteen logic operations of the blender, source s and destination d: 0, s & d,
// s & ~d, s, ~s & d, d, s ^ d, s | d, ~(s | d), ~(s ^ d), ~d, s | ~d, ~s, ~s | d, ~(s & d), 1.
enum GXLogicOp { GX_LO_CLEAR = 0, GX_LO_AND, GX_LO_REVAND, GX_LO_COPY, GX_LO_INVAND, GX_LO_NOOP, GX_LO_XOR,
                 GX_LO_OR, GX_LO_NOR, GX_LO_EQUIV, GX_LO_INV, GX_LO_REVOR, GX_LO_INVCOPY, GX_LO_INVOR,
                 GX_LO_NAND, GX_LO_SET };
enum GXFogType { GX_FOG_NONE = 0, GX_FOG_LIN = 2 };

void GXSetCullMode(GXCullMode mode);
void GXSetClipMode(GXClipMode mode);
void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1);
void GXSetZCompLoc(GXBool beforeTexturing);
void GXSetZMode(GXBool compare, GXCompare function, GXBool update);
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination, GXLogicOp op);
void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color);
void GXSetLineWidth(uint8_t width, uint32_t texOffsets);

// Vertex descriptors and formats -------------------------------------------------------

enum GXAttr { GX_VA_POS = 0, GX_VA_NRM, GX_VA_NBT, GX_VA_CLR0, GX_VA_CLR1, GX_VA_TEX0, GX_VA_TEX1,
              GX_VA_TEX2, GX_VA_TEX3, GX_VA_TEX4, GX_VA_TEX5, GX_VA_TEX6, GX_VA_TEX7, GX_VA_MAX_ATTR,
              GX_VA_NULL = 0xFF };
enum GXAttrType { GX_NONE = 0, GX_DIRECT, GX_INDEX8, GX_INDEX16 };
enum GXCompCnt { GX_POS_XY = 0, GX_POS_XYZ = 1, GX_NRM_XYZ = 0, GX_NRM_NBT = 1, GX_CLR_RGB = 0,
                 GX_CLR_RGBA = 1, GX_TEX_S = 0, GX_TEX_ST = 1 };
// Component types: the first five for positions, normals and texture coordinates, the
// rest for colours.
enum GXCompType { GX_U8 = 0, GX_S8, GX_U16, GX_S16, GX_F32, GX_RGB565 = 0, GX_RGB8, GX_RGBX8, GX_RGBA4,
                  GX_RGBA6, GX_RGBA8 };
enum GXVtxFmt { GX_VTXFMT0 = 0, GX_VTXFMT1, GX_VTXFMT2, GX_VTXFMT3, GX_VTXFMT4, GX_VTXFMT5, GX_VTXFMT6,
                GX_VTXFMT7, GX_MAX_VTXFMT };
enum GXPrimitive { GX_QUADS = 0x80, GX_TRIANGLES = 0x90, GX_TRIANGLESTRIP = 0x98, GX_TRIANGLEFAN = 0xA0,
                   GX_LINES = 0xA8, GX_LINESTRIP = 0xB0, GX_POINTS = 0xB8 };
// Display-list commands besides the primitives (whose low three bits name the format).
enum { GX_NOP = 0x00 };

struct GXVtxDescList {
  GXAttr attr;  // GX_VA_NULL ends a list
  GXAttrType type;
};

void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list);
// Writes the current descriptors (every attribute that is not GX_NONE) and an end entry;
// the list must hold GX_VA_MAX_ATTR + 1 entries.
void GXGetVtxDescv(GXVtxDescList* list);
void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, uint8_t fracBits);
void GXSetArray(GXAttr attr, const void* base, uint8_t stride);

// Immediate vertices: GXBegin, then every vertex's attributes in descriptor order, GXEnd.
void GXBegin(GXPrimitive primitive, GXVtxFmt format, uint16_t vertexCount);

// On the console an attribute write is a store into the write-gather pipe, inlined at the
// caller. The stand-in's inline part takes a write that its primitive expects next while
// nothing draws or records the primitive: GXBegin checked the primitive whole and lays out
// the expected writes, so such a write only moves the cursor. Any other write (a wrong one,
// one outside a primitive, one that is drawn or recorded) goes the long way below.
namespace gxpipe {
extern const uint8_t* g_pnExpectedWrite;
// The codes of the four direct writes, as GXBegin lays them out.
enum : uint8_t { kPosition3f32 = 1, kNormal3f32 = 5, kColor4u8 = 9, kTexCoord2f32 = 13 };
void position3f32(float x, float y, float z);
void normal3f32(float x, float y, float z);
void color4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void texCoord2f32(float s, float t);
inline bool take(uint8_t code) {
  if (__builtin_expect(*g_pnExpectedWrite != code, 0)) return false;
  ++g_pnExpectedWrite;
  return true;
}
}  // namespace gxpipe

inline void GXPosition3f32(float x, float y, float z) {
  if (!gxpipe::take(gxpipe::kPosition3f32)) gxpipe::position3f32(x, y, z);
}
void GXPosition1x8(uint8_t index);
void GXPosition1x16(uint16_t index);
inline void GXNormal3f32(float x, float y, float z) {
  if (!gxpipe::take(gxpipe::kNormal3f32)) gxpipe::normal3f32(x, y, z);
}
void GXNormal1x8(uint8_t index);
void GXNormal1x16(uint16_t index);
inline void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!gxpipe::take(gxpipe::kColor4u8)) gxpipe::color4u8(r, g, b, a);
}
void GXColor1x8(uint8_t index);
void GXColor1x16(uint16_t index);
inline void GXTexCoord2f32(float s, float t) {
  if (!gxpipe::take(gxpipe::kTexCoord2f32)) gxpipe::texCoord2f32(s, t);
}
void GXTexCoord1x8(uint8_t index);
void GXTexCoord1x16(uint16_t index);
void GXEnd();

// Runs a display list: 32-byte aligned, a multiple of 32 bytes long, made of primitives
// (opcode, big-endian 16-bit vertex count, the vertices) and NOP padding.
void GXCallDisplayList(const void* list, uint32_t byteCount);

// Textures -----------------------------------------------------------------------------

enum GXTexMapID { GX_TEXMAP0 = 0, GX_TEXMAP1, GX_TEXMAP2, GX_TEXMAP3, GX_TEXMAP4, GX_TEXMAP5, GX_TEXMAP6,
                  GX_TEXMAP7, GX_MAX_TEXMAP, GX_TEXMAP_NULL = 0xFF };
enum GXTexFmt { GX_TF_I4 = 0, GX_TF_I8, GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8,
                GX_TF_C4 = 8, GX_TF_C8, GX_TF_C14X2, GX_TF_CMPR = 14 };
enum GXTexWrapMode { GX_CLAMP = 0, GX_REPEAT = 1, GX_MIRROR = 2 };
enum GXTexFilter { GX_NEAR = 0, GX_LINEAR, GX_NEAR_MIP_NEAR, GX_LIN_MIP_NEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_LIN };
enum GXAnisotropy { GX_ANISO_1 = 0, GX_ANISO_2, GX_ANISO_4 };
enum GXTlutFmt { GX_TL_IA8 = 0, GX_TL_RGB565, GX_TL_RGB5A3 };
enum GXTlut { GX_TLUT0 = 0, GX_MAX_TLUT = 20 };

struct GXTexObj {
  const void* image;
  uint16_t width, height;
  uint32_t format;
  uint32_t wrapS, wrapT;
  GXBool mipmap;
  uint32_t tlut;  // palette slot for colour-indexed formats
  uint32_t minFilter, magFilter;
  float minLod, maxLod, lodBias;
  uint32_t initialised;
};
struct GXTlutObj {
  const void* lut;
  uint32_t format;
  uint16_t entries;
};

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, uint32_t tlut);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy anisotropy);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT);
void GXInitTexObjTlut(GXTexObj* obj, uint32_t tlut);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
// Texture copies: a rectangle of the embedded frame buffer into texture memory, in a
// texture format, halved in both directions when mipmap is set.
void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetTexCopyDst(uint16_t width, uint16_t height, GXTexFmt format, GXBool mipmap);
void GXCopyTex(void* destination, GXBool clear);
// Bytes of a texture in the processor's tiled layout (mip levels included up to maxLod).
uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod);
void GXInitTlutObj(GXTlutObj* obj, const void* lut, GXTlutFmt format, uint16_t entries);
void GXLoadTlut(const GXTlutObj* obj, uint32_t tlut);

// Texture coordinates and the TEV program -------------------------------------------------

enum GXTexCoordID { GX_TEXCOORD0 = 0, GX_TEXCOORD1, GX_TEXCOORD2, GX_TEXCOORD3, GX_TEXCOORD4, GX_TEXCOORD5,
                    GX_TEXCOORD6, GX_TEXCOORD7, GX_MAX_TEXCOORD, GX_TEXCOORD_NULL = 0xFF };
enum GXTexGenType { GX_TG_MTX3x4 = 0, GX_TG_MTX2x4, GX_TG_BUMP0, GX_TG_BUMP1, GX_TG_BUMP2, GX_TG_BUMP3,
                    GX_TG_BUMP4, GX_TG_BUMP5, GX_TG_BUMP6, GX_TG_BUMP7, GX_TG_SRTG };
enum GXTexGenSrc { GX_TG_POS = 0, GX_TG_NRM, GX_TG_BINRM, GX_TG_TANGENT, GX_TG_TEX0, GX_TG_TEX1, GX_TG_TEX2,
                   GX_TG_TEX3, GX_TG_TEX4, GX_TG_TEX5, GX_TG_TEX6, GX_TG_TEX7, GX_TG_TEXCOORD0,
                   GX_TG_TEXCOORD1, GX_TG_TEXCOORD2, GX_TG_TEXCOORD3, GX_TG_TEXCOORD4, GX_TG_TEXCOORD5,
                   GX_TG_TEXCOORD6, GX_TG_COLOR0, GX_TG_COLOR1 };
enum GXTevStageID { GX_TEVSTAGE0 = 0, GX_MAX_TEVSTAGE = 16 };
enum GXChannelID { GX_COLOR0 = 0, GX_COLOR1, GX_ALPHA0, GX_ALPHA1, GX_COLOR0A0, GX_COLOR1A1, GX_COLOR_ZERO,
                   GX_COLOR_NULL = 0xFF };
enum GXTevColorArg { GX_CC_CPREV = 0, GX_CC_APREV, GX_CC_C0, GX_CC_A0, GX_CC_C1, GX_CC_A1, GX_CC_C2, GX_CC_A2,
                     GX_CC_TEXC, GX_CC_TEXA, GX_CC_RASC, GX_CC_RASA, GX_CC_ONE, GX_CC_HALF, GX_CC_KONST,
                     GX_CC_ZERO };
enum GXTevAlphaArg { GX_CA_APREV = 0, GX_CA_A0, GX_CA_A1, GX_CA_A2, GX_CA_TEXA, GX_CA_RASA, GX_CA_KONST,
                     GX_CA_ZERO };
enum GXTevOp { GX_TEV_ADD = 0, GX_TEV_SUB = 1 };
enum GXTevBias { GX_TB_ZERO = 0, GX_TB_ADDHALF, GX_TB_SUBHALF };
enum GXTevScale { GX_CS_SCALE_1 = 0, GX_CS_SCALE_2, GX_CS_SCALE_4, GX_CS_DIVIDE_2 };
enum GXTevRegID { GX_TEVPREV = 0, GX_TEVREG0, GX_TEVREG1, GX_TEVREG2 };
enum GXTevKColorID { GX_KCOLOR0 = 0, GX_KCOLOR1, GX_KCOLOR2, GX_KCOLOR3 };
enum GXTevKColorSel { GX_TEV_KCSEL_1 = 0, GX_TEV_KCSEL_K0, GX_TEV_KCSEL_K1, GX_TEV_KCSEL_K2, GX_TEV_KCSEL_K3,
                      GX_TEV_KCSEL_K0_A, GX_TEV_KCSEL_K1_A, GX_TEV_KCSEL_K2_A, GX_TEV_KCSEL_K3_A };
enum GXTevKAlphaSel { GX_TEV_KASEL_1 = 0, GX_TEV_KASEL_K0_A, GX_TEV_KASEL_K1_A, GX_TEV_KASEL_K2_A,
                      GX_TEV_KASEL_K3_A };
enum GXTevSwapSel { GX_TEV_SWAP0 = 0, GX_TEV_SWAP1, GX_TEV_SWAP2, GX_TEV_SWAP3 };
enum GXTevColorChan { GX_CH_RED = 0, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA };
enum GXIndTexStageID { GX_INDTEXSTAGE0 = 0 };

void GXSetNumTexGens(uint8_t count);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx, GXBool normalise,
                       uint32_t postMtx);
void GXSetNumTevStages(uint8_t count);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID channel);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevColor(GXTevRegID id, GXColor color);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);
void GXSetTevDirect(GXTevStageID stage);
void GXSetNumIndStages(uint8_t count);

// Lights and colour channels -------------------------------------------------------------

enum GXLightID { GX_LIGHT0 = 1, GX_LIGHT1 = 2, GX_LIGHT2 = 4, GX_LIGHT3 = 8, GX_LIGHT4 = 16, GX_LIGHT5 = 32,
                 GX_LIGHT6 = 64, GX_LIGHT7 = 128, GX_LIGHT_NULL = 0 };
enum GXColorSrc { GX_SRC_REG = 0, GX_SRC_VTX = 1 };
enum GXDiffuseFn { GX_DF_NONE = 0, GX_DF_SIGN, GX_DF_CLAMP };
enum GXAttnFn { GX_AF_SPEC = 0, GX_AF_SPOT, GX_AF_NONE };
enum GXSpotFn { GX_SP_OFF = 0 };

struct GXLightObj {
  GXColor color;
  float a0, a1, a2;  // angle attenuation
  float k0, k1, k2;  // distance attenuation
  float px, py, pz;  // position
  float nx, ny, nz;  // direction
};

void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz);
// The specular form: the direction is stored as the half-angle vector's source.
void GXInitLightSpecularDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2);
void GXInitLightSpot(GXLightObj* light, float cutoff, GXSpotFn spotFunction);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);
void GXSetNumChans(uint8_t count);
void GXSetChanCtrl(GXChannelID channel, GXBool enable, GXColorSrc ambientSource, GXColorSrc materialSource,
                   uint32_t lightMask, GXDiffuseFn diffuse, GXAttnFn attenuation);
void GXSetChanAmbColor(GXChannelID channel, GXColor color);
void GXSetChanMatColor(GXChannelID channel, GXColor color);

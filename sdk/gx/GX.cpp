// The calls of the graphics processor stand-in: each checks what the console would refuse,
// keeps the state later checks need and records itself (GXProcessor.cpp).
#include "sdk/gx/GX.h"
#include "sdk/gx/GXDisplayList.h"

#include "sdk/gx/GXProcessor.h"
#include "sdk/gx/GXRaster.h"

#include <cstring>
#include <vector>

using gxstand::bits;
using gxstand::error;

namespace {

// Every accepted state call: recorded, and kept by the drawing half.
void record(EGXCall call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  // The drawing half is told of accepted state whether or not gxraster::g_bDrawing is set, while
  // vertex data is handed to it under that flag. A state call must therefore finish its range
  // checks before it comes here.
  gxraster::state(call, a, b, c, d);
  gxstand::record(call, a, b, c, d);
}

}  // namespace

// The seven closing weights are the vertical filter of the copy to the display buffer:
// 8+8+10+12+10+8+8 = 64, which is full brightness. Spreading them over neighbouring lines softens
// the flicker of an interlaced picture. The origin 40 centres 640 pixels in the 720 of a video
// line.
GXRenderModeObj GXNtsc480IntDf = {VI_NTSC * 4 + VI_INTERLACE, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF, 0, 0,
                                  {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                   {6, 6}, {6, 6}, {6, 6}},
                                  {8, 8, 10, 12, 10, 8, 8}};
// The progressive mode puts its weight on the three middle taps, 21+22+21 = 64, so brightness
// stays that of the interlaced modes while neighbouring lines are not blended in.
GXRenderModeObj GXNtsc480Prog = {VI_NTSC * 4 + VI_PROGRESSIVE, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_SF, 0, 0,
                                 {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                  {6, 6}, {6, 6}, {6, 6}},
                                 {0, 0, 21, 22, 21, 0, 0}};
GXRenderModeObj GXMpal480IntDf = {VI_MPAL * 4 + VI_INTERLACE, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF, 0, 0,
                                  {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                   {6, 6}, {6, 6}, {6, 6}},
                                  {8, 8, 10, 12, 10, 8, 8}};
// Unlike GXNtsc480Prog, this progressive mode keeps the wide filter of the interlaced modes, again
// with a sum of 64.
GXRenderModeObj GXMpal480ProgSoft = {VI_MPAL * 4 + VI_PROGRESSIVE, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_SF,
                                     0, 0,
                                     {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                      {6, 6}, {6, 6}, {6, 6}},
                                     {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXEurgb60Hz480IntDf = {VI_EURGB60 * 4 + VI_INTERLACE, 640, 480, 480, 40, 0, 640, 480,
                                       VI_XFBMODE_DF, 0, 0,
                                       {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                        {6, 6}, {6, 6}, {6, 6}},
                                       {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXEurgb60Hz480ProgSoft = {VI_EURGB60 * 4 + VI_PROGRESSIVE, 640, 480, 480, 40, 0, 640, 480,
                                          VI_XFBMODE_SF, 0, 0,
                                          {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                           {6, 6}, {6, 6}, {6, 6}, {6, 6}},
                                          {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXPal528IntDf = {VI_PAL * 4 + VI_INTERLACE, 640, 528, 528, 40, 23, 640, 528, VI_XFBMODE_DF, 0, 0,
                                 {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                  {6, 6}, {6, 6}, {6, 6}},
                                 {8, 8, 10, 12, 10, 8, 8}};

namespace {

// What the checks need to know of the processor's state.
struct SVertexState {
  // Zero must stay GX_NONE here: GXInit and GXClearVtxDesc switch attributes off by filling this
  // array with zero bytes.
  uint8_t aeDesc[GX_VA_MAX_ATTR];          // GXAttrType per attribute
  // Needed beside the two arrays below because zero is also a proper count or type, so a format
  // nobody set could not be told from them.
  bool abFormatSet[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
  uint8_t anCount[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
  uint8_t anType[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
  // Both kinds of normal use the GX_VA_NRM slot, in GXSetArray and in prepareVertex alike. The
  // checks here ask whether a pointer is set and do not read through it.
  const void* apoArray[GX_VA_MAX_ATTR];
};

// The immediate primitive being written.
struct SBeginState {
  // Stays false when GXBegin refuses a primitive, so the attribute writes that follow are reported
  // as outside one.
  bool bActive;
  uint8_t nPrimitive;
  uint8_t nFormat;
  uint16_t nDeclared;
  // Filled by prepareVertex in rising attribute number, whatever the order in which the game set
  // the descriptors.
  uint8_t aeOrder[GX_VA_MAX_ATTR];   // attributes of one vertex, in order
  int nAttributes;
  int nNormalWrites;                 // direct normal-binormal-tangent takes three
  // The write each attribute of a vertex takes (see writeCode), worked out once at GXBegin.
  uint8_t aeExpect[GX_VA_MAX_ATTR];
};

// Descriptors, formats and arrays outlast a primitive and are shared by GXBegin and
// GXCallDisplayList; a change counts from the next draw that prepareVertex looks at.
SVertexState s_oVertex;
SBeginState s_oBegin;

// No call's write matches it: the three writes of a direct normal-binormal-tangent go the
// long way, and so does every write past the declared vertices or outside a primitive.
const uint8_t kNoQuickWrite = 0xFF;
// Marks the expected write of the first texture coordinate, whose first values the draw's
// record keeps; the rest of the code is the write's (see writeCode).
const uint8_t kTexture0Write = 0x80;
// Marks every expected write of a primitive that is drawn or recorded, so that none is
// taken inline (GX.h): the writes' values are wanted.
const uint8_t kLongWayWrite = 0x40;
// Takes off the two marks above. Write codes end at 3 * 4 + 3 = 15, so they fit below the marks,
// and kNoQuickWrite masked gives 0x3F, which equals none of them.
const uint8_t kWriteCodeMask = 0x3F;

// The write every attribute of the primitive takes, in order, worked out once at GXBegin
// and closed by kNoQuickWrite; the cursor is at the write expected next. A write that
// matches it is taken by moving the cursor: all the primitive asked was checked at GXBegin.
// Outside a primitive the cursor stands on a closing code of its own.
std::vector<uint8_t> s_oExpectedWrites;
// One entry is enough: no write code matches it, so the cursor does not move past it.
const uint8_t kClosedWrites[1] = {kNoQuickWrite};
// Whether the frame keeps a record of the primitive, whose rectangle and first texture
// coordinates the writes fill in.
bool s_bDrawRecorded = false;

}  // namespace

// Defined outside the unnamed namespace because the inline writes of GX.h move it too. It starts
// on the closing code, so a write made before GXInit is refused instead of going through a null
// pointer.
const uint8_t* gxpipe::g_pnExpectedWrite = kClosedWrites;

namespace {

using gxpipe::g_pnExpectedWrite;

// The attribute writes taken since GXBegin, the whole vertices among them and the
// attribute of the vertex expected next.
int writesTaken() { return static_cast<int>(g_pnExpectedWrite - s_oExpectedWrites.data()); }
// The cursor is the one counter of a primitive, which lets a matching write do nothing but move
// it. With three attributes a vertex, seven writes taken make 7 / 3 = 2 whole vertices, and
// nextAttribute answers 7 % 3 = 1.
int verticesWritten() { return s_oBegin.nAttributes > 0 ? writesTaken() / s_oBegin.nAttributes : 0; }
int nextAttribute() { return s_oBegin.nAttributes > 0 ? writesTaken() % s_oBegin.nAttributes : 0; }

// Outside any primitive: every write goes the long way and is refused. (The counts above
// are asked only inside one.)
void closeExpectedWrites() {
  // From here on the cursor no longer points into s_oExpectedWrites, so the distance writesTaken
  // measures has no meaning. Whoever needs the counts reads them before this call, as GXEnd does.
  g_pnExpectedWrite = kClosedWrites;
  s_bDrawRecorded = false;
}
GXFifoObj s_oDefaultFifo;
// The height of the last accepted GXSetDispCopySrc, kept because GXSetDispCopyYScale has to answer
// a number of lines. 480 serves until the first such call.
uint16_t s_nCopySourceHeight = 480;

bool insideBegin(const char* call) {
  // True tells the caller to give up: the error is already reported. On the console the processor
  // takes what follows a GXBegin as vertex bytes, so a command sent in between would be read as
  // part of a vertex.
  if (!s_oBegin.bActive) return false;
  error("%s between GXBegin and GXEnd", call);
  return true;
}

using gxlist::countFits;
using gxlist::primitiveKnown;
using gxlist::primitiveName;

// Bytes of one direct attribute in a format.
int directBytes(int format, GXAttr attr) {
  // Valid once abFormatSet is true for the pair; before that, the count and type are zeros that
  // nobody chose. The caller tests it first.
  return gxlist::directAttributeBytes(attr, s_oVertex.anCount[format][attr], s_oVertex.anType[format][attr]);
}

// Checks that a draw in this format can run with the descriptors set now; fills the
// attribute order and answers the bytes of one vertex, or -1 after reporting.
int prepareVertex(const char* call, uint8_t format, uint8_t* order, int* attributes) {
  // Must come before the rest, since the format indexes the arrays below. A display list brings
  // its format from raw bytes, so the range cannot be taken for granted.
  if (format >= GX_MAX_VTXFMT) {
    error("%s: vertex format %d out of range", call, format);
    return -1;
  }
  if (s_oVertex.aeDesc[GX_VA_POS] == GX_NONE) {
    error("%s: no vertex descriptor is set (a vertex needs a position)", call);
    return -1;
  }
  // The sum is the size of one vertex as it travels in the FIFO. A 12-byte direct position, an
  // 8-bit colour index and a 16-bit texture coordinate index make 12 + 1 + 2 = 15 bytes.
  int bytes = 0;
  int count = 0;
  for (int attr = 0; attr < GX_VA_MAX_ATTR; ++attr) {
    uint8_t type = s_oVertex.aeDesc[attr];
    if (type == GX_NONE) continue;
    GXAttr a = static_cast<GXAttr>(attr);
    if (type == GX_DIRECT) {
      // The format of the normal is set through either normal attribute.
      GXAttr formatAttr = a == GX_VA_NBT && !s_oVertex.abFormatSet[format][GX_VA_NBT] ? GX_VA_NRM : a;
      if (!s_oVertex.abFormatSet[format][formatAttr]) {
        error("%s: vertex format %d has no format for attribute %d", call, format, attr);
        return -1;
      }
      // When the format came through the plain normal it describes one vector, while the vertex
      // carries normal, binormal and tangent: a 12-byte normal then counts as 36. A format set
      // through GX_VA_NBT itself is not multiplied.
      bytes += directBytes(format, formatAttr) * (a == GX_VA_NBT && formatAttr == GX_VA_NRM ? 3 : 1);
    } else {
      // The array is looked up under the plain normal, where GXSetArray puts it for both kinds.
      // Without this mapping an indexed GX_VA_NBT would be refused even with its array set.
      if (s_oVertex.apoArray[a == GX_VA_NBT ? GX_VA_NRM : a] == nullptr) {
        error("%s: attribute %d is indexed but no array is set", call, attr);
        return -1;
      }
      bytes += type == GX_INDEX8 ? 1 : 2;
    }
    // GXCallDisplayList passes null for the order and the count, as it needs nothing but the size.
    if (order) order[count] = static_cast<uint8_t>(attr);
    ++count;
  }
  if (attributes) *attributes = count;
  return bytes;
}

// An attribute write: which family of call (position, normal, colour, texture coordinate)
// and the attribute type it sends.
uint8_t writeCode(bool normal, bool colour, bool texture, GXAttrType kind) {
  // Four kinds to a family keep the codes apart: a direct colour is 2 * 4 + 1 = 9, a 16-bit
  // texture coordinate index 3 * 4 + 3 = 15. Two attributes of one family, such as both colours,
  // share a code; their place in the vertex tells them apart.
  const int family = normal ? 1 : colour ? 2 : texture ? 3 : 0;
  return static_cast<uint8_t>(family * 4 + kind);
}

// GX.h compares against constants of its own, so a change to the family order or to the kind
// values stops the build here until both sides agree.
static_assert(gxpipe::kPosition3f32 == 0 * 4 + GX_DIRECT && gxpipe::kNormal3f32 == 1 * 4 + GX_DIRECT &&
                  gxpipe::kColor4u8 == 2 * 4 + GX_DIRECT && gxpipe::kTexCoord2f32 == 3 * 4 + GX_DIRECT,
              "the inline writes' codes are writeCode's");

// The write the descriptors expect for the attribute.
uint8_t expectedWrite(uint8_t attr) {
  const GXAttrType kind = static_cast<GXAttrType>(s_oVertex.aeDesc[attr]);
  // Three calls fill this one slot, so no single write may move the cursor; vertexWrite counts
  // them instead.
  if (attr == GX_VA_NBT && kind == GX_DIRECT) return kNoQuickWrite;
  return writeCode(attr == GX_VA_NRM || attr == GX_VA_NBT, attr == GX_VA_CLR0 || attr == GX_VA_CLR1,
                   attr >= GX_VA_TEX0, kind);
}

// The write is the one its slot expects, in a primitive that still takes writes.
bool quickWrite(uint8_t code) { return (*g_pnExpectedWrite & kWriteCodeMask) == code; }

// One attribute of the vertex written: on to the next.
void attributeWritten() { ++g_pnExpectedWrite; }

// One attribute write of an immediate vertex: it must be the attribute and kind the
// descriptors expect next. GXBegin checked the primitive whole, so a write that matches
// its slot is done at once; the rest are told apart and refused here.
void vertexWrite(const char* call, bool normal, bool colour, bool texture, GXAttrType kind) {
  // Tried before the other tests because a match already proves them: a slot holding a real code
  // exists nowhere but within the declared vertices of an open primitive.
  if (quickWrite(writeCode(normal, colour, texture, kind))) {
    attributeWritten();
    return;
  }
  // This has to be asked before the counts below, which hold inside a primitive and not while the
  // cursor is on kClosedWrites.
  if (!s_oBegin.bActive) {
    error("%s outside GXBegin/GXEnd", call);
    return;
  }
  // After the last declared vertex the cursor rests on the closing code, so extra writes arrive
  // here. The test also comes before the lookup of the next attribute, where the remainder would
  // wrap to the first attribute of a vertex that was not declared.
  if (verticesWritten() >= s_oBegin.nDeclared) {
    error("%s: more vertices than the %d declared in GXBegin", call, s_oBegin.nDeclared);
    return;
  }
  uint8_t attr = s_oBegin.aeOrder[nextAttribute()];
  bool fits = attr == GX_VA_POS ? !normal && !colour && !texture
              : attr == GX_VA_NRM || attr == GX_VA_NBT ? normal
              : attr == GX_VA_CLR0 || attr == GX_VA_CLR1 ? colour
                                                           : texture;
  // A refused write leaves the cursor where it is. The slot goes on waiting for its attribute, and
  // if that does not come, GXEnd reports the missing vertices.
  if (!fits || s_oVertex.aeDesc[attr] != kind) {
    error("%s: vertex %d expects attribute %d (%s) here", call, verticesWritten(), attr,
          s_oVertex.aeDesc[attr] == GX_DIRECT ? "direct" : "indexed");
    return;
  }
  // The first two direct writes of the normal, binormal and tangent return here with the counter
  // at 1 and 2; the third falls through, clears the counter and moves the cursor by one slot. The
  // counter is not touched for other attributes, because the test before it fails first.
  if (attr == GX_VA_NBT && kind == GX_DIRECT && ++s_oBegin.nNormalWrites < 3) return;
  s_oBegin.nNormalWrites = 0;
  attributeWritten();
}

}  // namespace

// Video modes ---------------------------------------------------------------------------

void GXAdjustForOverscan(const GXRenderModeObj* in, GXRenderModeObj* out, uint16_t hor, uint16_t ver) {
  // Working on a copy lets in and out be the same object. Margins are taken off both sides: with
  // hor 16 and ver 8, a 640x480 mode at 40,0 becomes 608x464 at 56,8. Twice a margin must stay
  // below the size it shrinks, as the results are unsigned.
  GXRenderModeObj mode = *in;
  mode.fbWidth = static_cast<uint16_t>(in->fbWidth - 2 * hor);
  mode.efbHeight = static_cast<uint16_t>(in->efbHeight - 2 * ver);
  mode.xfbHeight = static_cast<uint16_t>(in->xfbHeight - 2 * ver);
  mode.viXOrigin = static_cast<uint16_t>(in->viXOrigin + hor);
  mode.viYOrigin = static_cast<uint16_t>(in->viYOrigin + ver);
  mode.viWidth = static_cast<uint16_t>(in->viWidth - 2 * hor);
  mode.viHeight = static_cast<uint16_t>(in->viHeight - 2 * ver);
  *out = mode;
}

// FIFO ----------------------------------------------------------------------------------

GXFifoObj* GXInit(void* base, uint32_t size) {
  // The console moves FIFO data in 32-byte units, hence both tests. A refusal returns before
  // anything is changed, so an earlier setup stays in force.
  if (base == nullptr || reinterpret_cast<uintptr_t>(base) % 32 != 0 || size == 0 || size % 32 != 0) {
    error("GXInit: the FIFO must be 32-byte aligned and a multiple of 32 bytes");
    return nullptr;
  }
  // Zero bytes mean no descriptor, no format and no array, so a game has to set all three again
  // after GXInit before it can draw.
  memset(&s_oVertex, 0, sizeof s_oVertex);
  memset(&s_oBegin, 0, sizeof s_oBegin);
  // An unfinished primitive may have left the cursor inside s_oExpectedWrites while the memset
  // above marked it inactive; this brings the two back into step.
  closeExpectedWrites();
  // The base has to be set before the FIFO is attached, because GXSetCPUFifo refuses an object
  // without a buffer.
  GXInitFifoBase(&s_oDefaultFifo, base, size);
  GXInitFifoPtrs(&s_oDefaultFifo, base, base);
  GXSetCPUFifo(&s_oDefaultFifo);
  GXSetGPFifo(&s_oDefaultFifo);
  gxraster::init();
  return &s_oDefaultFifo;
}

void GXInitFifoBase(GXFifoObj* fifo, void* base, uint32_t size) {
  fifo->base = static_cast<uint8_t*>(base);
  fifo->size = size;
  fifo->hiWatermark = size;
  fifo->loWatermark = 0;
  // Equal pointers mean an empty FIFO. GXInitFifoPtrs can move them afterwards, which is why it is
  // called second.
  fifo->readPtr = fifo->writePtr = fifo->base;
}

void GXInitFifoPtrs(GXFifoObj* fifo, void* readPtr, void* writePtr) {
  fifo->readPtr = static_cast<uint8_t*>(readPtr);
  fifo->writePtr = static_cast<uint8_t*>(writePtr);
}

void GXInitFifoLimits(GXFifoObj* fifo, uint32_t hiWatermark, uint32_t loWatermark) {
  if (hiWatermark > fifo->size || loWatermark >= hiWatermark) error("GXInitFifoLimits: watermarks out of order");
  fifo->hiWatermark = hiWatermark;
  fifo->loWatermark = loWatermark;
}

void GXSetCPUFifo(GXFifoObj* fifo) {
  // Null is an accepted argument here and is passed on, while GXSetGPFifo reports it as an error.
  if (fifo == nullptr) {
    gxstand::initFifo(nullptr);
    return;
  }
  if (fifo->base == nullptr || fifo->size == 0) {
    error("GXSetCPUFifo: the FIFO object has no buffer");
    return;
  }
  gxstand::initFifo(fifo);
}

void GXSetGPFifo(GXFifoObj* fifo) {
  if (fifo == nullptr || fifo->base == nullptr) error("GXSetGPFifo: the FIFO object has no buffer");
}

GXFifoObj* GXGetCPUFifo() {
  return gxstand::fifoAttached() ? &s_oDefaultFifo : nullptr;
}

void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr) { gxstand::fifoPointers(readPtr, writePtr); }

void GXFlush() {
  if (insideBegin("GXFlush")) return;
  // Recorded through gxstand directly and not through the helper above: a flush changes no drawing
  // state, so gxraster::state is not told of it.
  gxstand::record(kGXCallFlush);
  gxstand::flush();
}

void GXDrawDone() {
  if (insideBegin("GXDrawDone")) return;
  gxstand::record(kGXCallDrawDone);
  gxstand::drawDone();
  gxraster::drawDone();
}

void GXPixModeSync() { record(kGXCallPixModeSync); }
void GXSetDrawSync(uint16_t token) { gxstand::setDrawSync(token); }
uint16_t GXReadDrawSync() { return gxstand::readDrawSync(); }
void GXInvalidateVtxCache() { record(kGXCallInvalidateVtxCache); }
void GXInvalidateTexAll() { record(kGXCallInvalidateTexAll); }
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback) { return gxstand::setBreakPointCallback(callback); }
void GXEnableBreakPt(void* address) { gxstand::enableBreakPoint(address); }
void GXDisableBreakPt() { gxstand::disableBreakPoint(); }

// Copies --------------------------------------------------------------------------------

void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
  // The 16-bit values are added as int, so a large left plus a large width gives a true sum above
  // 1024 instead of wrapping round to a small one.
  if (width == 0 || height == 0 || left + width > 1024 || top + height > 1024) {
    error("GXSetDispCopySrc: rectangle %d,%d %dx%d outside the embedded frame buffer", left, top, width, height);
    return;
  }
  s_nCopySourceHeight = height;
  record(kGXCallSetDispCopySrc, left, top, width, height);
}

void GXSetDispCopyDst(uint16_t width, uint16_t height) {
  // A pixel of the display buffer takes two bytes, so 16 pixels fill one 32-byte unit and a line
  // has to be a whole number of them.
  if (width % 16 != 0) {
    error("GXSetDispCopyDst: width %d is not a multiple of 16", width);
    return;
  }
  record(kGXCallSetDispCopyDst, width, height);
}

uint32_t GXSetDispCopyYScale(float yScale) {
  record(kGXCallSetDispCopyYScale, bits(yScale));
  // Answers how many display lines the scaled copy makes, with the fraction cut off: 243 source
  // lines at 1.5 give 364.5, answered as 364. The source rectangle has to be set first, or the
  // height before it is used.
  return static_cast<uint32_t>(s_nCopySourceHeight * yScale);
}

void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]) {
  record(kGXCallSetCopyFilter, aa ? 1 : 0, vf ? 1 : 0);
}

void GXSetPixelFmt(GXPixelFmt pixelFormat, GXZFmt16 zFormat) { record(kGXCallSetPixelFmt, pixelFormat, zFormat); }
void GXSetDither(GXBool dither) { record(kGXCallSetDither, dither ? 1 : 0); }
void GXSetDispCopyGamma(GXGamma gamma) { record(kGXCallSetDispCopyGamma, gamma); }

void GXSetCopyClear(GXColor color, uint32_t depth) {
  if (depth > 0xFFFFFF) error("GXSetCopyClear: depth %u is more than 24 bits", depth);
  // Too large a depth is reported and then cut to its low 24 bits. Red is widened before its shift
  // because a byte of 128 or more moved up by 24 does not fit a signed int; colours 0x12, 0x34,
  // 0x56, 0x78 pack to 0x12345678.
  record(kGXCallSetCopyClear, uint32_t(color.r) << 24 | color.g << 16 | color.b << 8 | color.a, depth & 0xFFFFFF);
}

void GXCopyDisp(void* destination, GXBool clear) {
  if (insideBegin("GXCopyDisp")) return;
  if (destination == nullptr || reinterpret_cast<uintptr_t>(destination) % 32 != 0) {
    error("GXCopyDisp: destination %p is not a 32-byte aligned frame buffer", destination);
    return;
  }
  // The picture is made when drawing is on, but the copy is recorded either way, so the record
  // does not depend on whether anything is rasterised.
  if (gxraster::g_bDrawing) gxraster::copyDisplay(clear != 0);
  gxstand::recordCopy(destination, clear != 0);
}

void GXSetColorUpdate(GXBool update) { record(kGXCallSetColorUpdate, update ? 1 : 0); }
void GXSetAlphaUpdate(GXBool update) { record(kGXCallSetAlphaUpdate, update ? 1 : 0); }

// Viewport and matrices -----------------------------------------------------------------

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ) {
  if (insideBegin("GXSetViewport")) return;
  // The drawing half gets all six values; a record has room for four, so the depth range is left
  // out of it.
  gxraster::setViewport(left, top, width, height, nearZ, farZ);
  record(kGXCallSetViewport, bits(left), bits(top), bits(width), bits(height));
}

void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ,
                         uint32_t field) {
  // The odd field moves the viewport by half a line.
  GXSetViewport(left, field == 0 ? top - 0.5f : top, width, height, nearZ, farZ);
}

void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  if (left + width > 2048 || top + height > 2048) error("GXSetScissor: rectangle out of range");
  record(kGXCallSetScissor, left, top, width, height);
}

void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset) {
  // The casts keep the bits of a negative offset: -2 is recorded as 0xFFFFFFFE, and a reader gets
  // it back by casting to int32_t.
  record(kGXCallSetScissorBoxOffset, static_cast<uint32_t>(xOffset), static_cast<uint32_t>(yOffset));
}

void GXSetProjection(const Mtx44 matrix, GXProjectionType type) {
  if (insideBegin("GXSetProjection")) return;
  gxraster::setProjection(matrix, type);
  // The whole matrix went to the drawing half above. The record keeps the type and three diagonal
  // elements as raw float bits, enough to tell two projections of different scale apart.
  record(kGXCallSetProjection, type, bits(matrix[0][0]), bits(matrix[1][1]), bits(matrix[2][2]));
}

namespace {

bool matrixSlotOk(const char* call, uint32_t id) {
  // Slot ids count matrix rows, so they rise in threes: GX_PNMTX1 is 3 and GX_PNMTX9 is 27. The
  // test looks at the upper end, and position and normal matrices share it.
  if (id <= GX_PNMTX9) return true;
  error("%s: matrix slot %u out of range", call, id);
  return false;
}

}  // namespace

void GXLoadPosMtxImm(const Mtx matrix, uint32_t id) {
  if (insideBegin("GXLoadPosMtxImm")) return;
  if (!matrixSlotOk("GXLoadPosMtxImm", id)) return;
  gxraster::loadPosMtx(matrix, id);
  record(kGXCallLoadPosMtx, id, bits(matrix[0][0]), bits(matrix[2][2]), bits(matrix[0][3]));
}

void GXLoadNrmMtxImm(const Mtx matrix, uint32_t id) {
  if (insideBegin("GXLoadNrmMtxImm")) return;
  if (!matrixSlotOk("GXLoadNrmMtxImm", id)) return;
  gxraster::loadNrmMtx(matrix, id);
  record(kGXCallLoadNrmMtx, id, bits(matrix[0][0]), bits(matrix[2][2]));
}

void GXLoadTexMtxImm(const Mtx matrix, uint32_t id, GXTexMtxType type) {
  if (insideBegin("GXLoadTexMtxImm")) return;
  // There is no lower limit because the console keeps position and texture matrices in the same
  // memory, so an id below GX_TEXMTX0 names a position slot.
  if (id > GX_TEXMTX9) {
    error("GXLoadTexMtxImm: texture matrix %u out of range", id);
    return;
  }
  gxraster::loadTexMtx(matrix, id, type);
  record(kGXCallLoadTexMtx, id, type, bits(matrix[0][0]), bits(matrix[1][1]));
}

void GXSetCurrentMtx(uint32_t id) {
  if (!matrixSlotOk("GXSetCurrentMtx", id)) return;
  record(kGXCallSetCurrentMtx, id);
}

// Raster state ---------------------------------------------------------------------------

void GXSetCullMode(GXCullMode mode) { record(kGXCallSetCullMode, mode); }
void GXSetClipMode(GXClipMode mode) { record(kGXCallSetClipMode, mode); }

void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1) {
  // Five values go into four fields: the second comparison sits above its 8-bit reference, so
  // comparison 6 with reference 128 is recorded as 0x680.
  record(kGXCallSetAlphaCompare, comp0, ref0, op, uint32_t(comp1) << 8 | ref1);
}

void GXSetZCompLoc(GXBool beforeTexturing) { record(kGXCallSetZCompLoc, beforeTexturing ? 1 : 0); }

void GXSetZMode(GXBool compare, GXCompare function, GXBool update) {
  if (insideBegin("GXSetZMode")) return;
  record(kGXCallSetZMode, compare ? 1 : 0, function, update ? 1 : 0);
}

void GXSetBlendMode(GXBlendMode mode, GXBlendFactor source, GXBlendFactor destination, GXLogicOp op) {
  if (insideBegin("GXSetBlendMode")) return;
  record(kGXCallSetBlendMode, mode, source, destination, op);
}

void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color) {
  // Fog is scaled by the distance between start and end, and equal values would divide by zero.
  // With GX_FOG_NONE the ranges do not matter, so switching fog off is accepted with any numbers.
  if (type != GX_FOG_NONE && (farZ <= nearZ || endZ == startZ)) {
    error("GXSetFog: empty fog range");
    return;
  }
  gxraster::setFog(type, startZ, endZ, nearZ, farZ, color);
  record(kGXCallSetFog, type, bits(startZ), bits(endZ), uint32_t(color.r) << 24 | color.g << 16 | color.b << 8);
}

void GXSetLineWidth(uint8_t width, uint32_t texOffsets) { record(kGXCallSetLineWidth, width, texOffsets); }

// Vertex descriptors ---------------------------------------------------------------------

void GXClearVtxDesc() {
  if (insideBegin("GXClearVtxDesc")) return;
  // Formats and arrays are left as they are: after this call a game has to name its attributes
  // again, but not how they are stored.
  memset(s_oVertex.aeDesc, 0, sizeof s_oVertex.aeDesc);
  // One record with GX_VA_NULL stands for all attributes being switched off, in place of one
  // record for each.
  record(kGXCallSetVtxDesc, GX_VA_NULL, GX_NONE);
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type) {
  if (insideBegin("GXSetVtxDesc")) return;
  if (attr >= GX_VA_MAX_ATTR || type > GX_INDEX16) {
    error("GXSetVtxDesc: attribute %d or type %d out of range", attr, type);
    return;
  }
  // A plain normal and a normal with binormal and tangent exclude each other.
  if (attr == GX_VA_NRM && type != GX_NONE) s_oVertex.aeDesc[GX_VA_NBT] = GX_NONE;
  // Switching one of the two normals off leaves the other as it was; the exclusion works when a
  // normal is switched on.
  if (attr == GX_VA_NBT && type != GX_NONE) s_oVertex.aeDesc[GX_VA_NRM] = GX_NONE;
  s_oVertex.aeDesc[attr] = static_cast<uint8_t>(type);
  record(kGXCallSetVtxDesc, attr, type);
}

void GXSetVtxDescv(const GXVtxDescList* list) {
  // The loop ends at the GX_VA_NULL entry or after GX_VA_MAX_ATTR entries, whichever comes first.
  // An entry that GXSetVtxDesc refuses is reported and the ones after it are still applied.
  for (int i = 0; i < GX_VA_MAX_ATTR && list[i].attr != GX_VA_NULL; ++i) GXSetVtxDesc(list[i].attr, list[i].type);
}

void GXGetVtxDescv(GXVtxDescList* list) {
  // The caller's list must hold the set attributes and the closing entry. As the two normals
  // exclude each other, GX_VA_MAX_ATTR entries are enough, and the result can be given back to
  // GXSetVtxDescv.
  int n = 0;
  for (int attr = 0; attr < GX_VA_MAX_ATTR; ++attr) {
    if (s_oVertex.aeDesc[attr] == GX_NONE) continue;
    list[n].attr = static_cast<GXAttr>(attr);
    list[n].type = static_cast<GXAttrType>(s_oVertex.aeDesc[attr]);
    ++n;
  }
  list[n].attr = GX_VA_NULL;
  list[n].type = GX_NONE;
}

void GXSetVtxAttrFmt(GXVtxFmt format, GXAttr attr, GXCompCnt count, GXCompType type, uint8_t fracBits) {
  if (insideBegin("GXSetVtxAttrFmt")) return;
  if (format >= GX_MAX_VTXFMT || attr >= GX_VA_MAX_ATTR || fracBits > 31) {
    error("GXSetVtxAttrFmt: format %d, attribute %d or %d fraction bits out of range", format, attr, fracBits);
    return;
  }
  s_oVertex.abFormatSet[format][attr] = true;
  // Count and type are kept because they decide how many bytes a direct attribute takes. The
  // fraction bits change the meaning of a number and not its size, so they go to the record alone.
  s_oVertex.anCount[format][attr] = static_cast<uint8_t>(count);
  s_oVertex.anType[format][attr] = static_cast<uint8_t>(type);
  record(kGXCallSetVtxAttrFmt, format, attr, uint32_t(count) << 8 | type, fracBits);
}

void GXSetArray(GXAttr attr, const void* base, uint8_t stride) {
  if (attr >= GX_VA_MAX_ATTR || base == nullptr) {
    error("GXSetArray: attribute %d or array %p refused", attr, base);
    return;
  }
  // The stride is not kept here, since the checks ask for nothing but the presence of an array;
  // the drawing half gets it with the pointer.
  s_oVertex.apoArray[attr == GX_VA_NBT ? GX_VA_NRM : attr] = base;
  gxraster::setArray(attr, base, stride);
  record(kGXCallSetArray, attr, stride);
}

// Immediate vertices ----------------------------------------------------------------------

void GXBegin(GXPrimitive primitive, GXVtxFmt format, uint16_t vertexCount) {
  if (insideBegin("GXBegin")) return;
  if (!primitiveKnown(primitive)) {
    error("GXBegin: unknown primitive 0x%02X", primitive);
    return;
  }
  if (!countFits(primitive, vertexCount)) {
    error("GXBegin: %d vertices do not make whole %s", vertexCount, primitiveName(primitive));
    return;
  }
  // Built aside and copied to s_oBegin once all the checks have passed, so a refused primitive
  // leaves no half-filled state.
  SBeginState begin{};
  int bytes = prepareVertex("GXBegin", static_cast<uint8_t>(format), begin.aeOrder, &begin.nAttributes);
  if (bytes < 0) return;
  // The three bytes are the command byte and the 16-bit vertex count. Four vertices of 20 bytes
  // each make 3 + 20 * 4 = 83 bytes in the FIFO.
  gxstand::recordDraw(static_cast<uint8_t>(primitive), static_cast<uint8_t>(format), vertexCount, false,
                      3 + static_cast<uint32_t>(bytes) * vertexCount);
  // Asked after recordDraw because the answer is about the draw just recorded.
  s_bDrawRecorded = gxstand::drawRecorded();
  begin.bActive = true;
  begin.nPrimitive = static_cast<uint8_t>(primitive);
  begin.nFormat = static_cast<uint8_t>(format);
  begin.nDeclared = vertexCount;
  const bool longWay = s_bDrawRecorded || gxraster::g_bDrawing;
  for (int i = 0; i < begin.nAttributes; ++i) {
    begin.aeExpect[i] = expectedWrite(begin.aeOrder[i]);
    if (begin.aeExpect[i] == kNoQuickWrite) continue;
    if (longWay) begin.aeExpect[i] |= kLongWayWrite;
    // Both texture coordinates of a vertex would have the same write code, so this mark is how
    // texCoord2f32 knows that the values belong to the first.
    if (s_bDrawRecorded && begin.aeOrder[i] == GX_VA_TEX0) begin.aeExpect[i] |= kTexture0Write;
  }
  s_oBegin = begin;
  const size_t writes = static_cast<size_t>(vertexCount) * static_cast<size_t>(begin.nAttributes);
  // The buffer grows and is not shrunk, so after the largest primitive a GXBegin allocates
  // nothing. Growing can move it, which is why the data pointer and the cursor are taken
  // afterwards.
  if (s_oExpectedWrites.size() < writes + 1) s_oExpectedWrites.resize(writes + 1);
  // One vertex's writes, then what is written so far copied after itself.
  uint8_t* expected = s_oExpectedWrites.data();
  // The smaller of the two matters for a count of zero: then nothing is copied, and the closing
  // code is the whole list.
  size_t filled = static_cast<size_t>(begin.nAttributes) < writes ? static_cast<size_t>(begin.nAttributes) : writes;
  memcpy(expected, begin.aeExpect, filled);
  while (filled < writes) {
    // The filled part doubles until the rest is shorter. Three attributes and five vertices need
    // 15 codes, filled as 3, 6, 12 and 15. What is filled before each copy is a whole number of
    // vertices, so the pattern stays in step, and the two ranges do not overlap.
    const size_t more = filled < writes - filled ? filled : writes - filled;
    memcpy(expected + filled, expected, more);
    filled += more;
  }
  // Written anew for each primitive, since an earlier and longer one may have left an ordinary
  // code at this place.
  s_oExpectedWrites[writes] = kNoQuickWrite;
  g_pnExpectedWrite = s_oExpectedWrites.data();
  if (gxraster::g_bDrawing) gxraster::begin(static_cast<uint8_t>(primitive), static_cast<uint8_t>(format), vertexCount);
}

void gxpipe::position3f32(float x, float y, float z) {
  if (gxraster::g_bDrawing) gxraster::position(x, y, z);
  // The write its slot expects: recorded and taken with no other check.
  if (quickWrite(writeCode(false, false, false, GX_DIRECT))) {
    if (s_bDrawRecorded) gxstand::recordPosition(x, y);
    attributeWritten();
    return;
  }
  if (s_oBegin.bActive && s_oBegin.aeOrder[nextAttribute()] == GX_VA_POS) gxstand::recordPosition(x, y);
  vertexWrite("GXPosition3f32", false, false, false, GX_DIRECT);
}
// The number given to gxraster::index is the family of the attribute, 0 position, 1 normal, 2
// colour and 3 texture coordinate, the same numbers that writeCode uses.
void GXPosition1x8(uint8_t index) {
  if (gxraster::g_bDrawing) gxraster::index(0, index);
  vertexWrite("GXPosition1x8", false, false, false, GX_INDEX8); }
void GXPosition1x16(uint16_t index) {
  if (gxraster::g_bDrawing) gxraster::index(0, index);
  vertexWrite("GXPosition1x16", false, false, false, GX_INDEX16); }
// With a direct normal-binormal-tangent this is called three times for a vertex, and vertexWrite
// moves on at the third call.
void gxpipe::normal3f32(float x, float y, float z) {
  if (gxraster::g_bDrawing) gxraster::normal(x, y, z);
  vertexWrite("GXNormal3f32", true, false, false, GX_DIRECT); }
void GXNormal1x8(uint8_t index) {
  if (gxraster::g_bDrawing) gxraster::index(1, index);
  vertexWrite("GXNormal1x8", true, false, false, GX_INDEX8); }
void GXNormal1x16(uint16_t index) {
  if (gxraster::g_bDrawing) gxraster::index(1, index);
  vertexWrite("GXNormal1x16", true, false, false, GX_INDEX16); }
void gxpipe::color4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (gxraster::g_bDrawing) gxraster::colour(r, g, b, a);
  vertexWrite("GXColor4u8", false, true, false, GX_DIRECT); }
void GXColor1x8(uint8_t index) {
  if (gxraster::g_bDrawing) gxraster::index(2, index);
  vertexWrite("GXColor1x8", false, true, false, GX_INDEX8); }
void GXColor1x16(uint16_t index) {
  if (gxraster::g_bDrawing) gxraster::index(2, index);
  vertexWrite("GXColor1x16", false, true, false, GX_INDEX16); }
void gxpipe::texCoord2f32(float s, float t) {
  if (gxraster::g_bDrawing) gxraster::texCoord(s, t);
  if (quickWrite(writeCode(false, false, true, GX_DIRECT))) {
    // The mark is read from the slot this write fills, so it has to be looked at before
    // attributeWritten moves the cursor to the next one.
    if ((*g_pnExpectedWrite & kTexture0Write) && s_bDrawRecorded) gxstand::recordTexCoord(s, t);
    attributeWritten();
    return;
  }
  if (s_oBegin.bActive && s_oBegin.aeOrder[nextAttribute()] == GX_VA_TEX0) gxstand::recordTexCoord(s, t);
  vertexWrite("GXTexCoord2f32", false, false, true, GX_DIRECT);
}
void GXTexCoord1x8(uint8_t index) {
  if (gxraster::g_bDrawing) gxraster::index(3, index);
  vertexWrite("GXTexCoord1x8", false, false, true, GX_INDEX8); }
void GXTexCoord1x16(uint16_t index) {
  if (gxraster::g_bDrawing) gxraster::index(3, index);
  vertexWrite("GXTexCoord1x16", false, false, true, GX_INDEX16); }

void GXEnd() {
  if (!s_oBegin.bActive) {
    error("GXEnd without GXBegin");
    return;
  }
  s_oBegin.bActive = false;
  // Both counts are taken before closeExpectedWrites moves the cursor out of the primitive's
  // buffer.
  const int written = verticesWritten();
  const bool whole = nextAttribute() == 0;
  closeExpectedWrites();
  // Whole vertices alone would not catch every mismatch. Four declared vertices of three
  // attributes need 12 writes: after 11 there are 3 whole ones and a remainder of 2.
  if (written != s_oBegin.nDeclared || !whole) {
    error("GXEnd: %d whole vertices written, %d declared", written, s_oBegin.nDeclared);
    if (gxraster::g_bDrawing) gxraster::begin(0, 0, 0);  // drops what was received
  }
  // Runs after a mismatch too; the drawing half then ends the empty primitive started just above.
  if (gxraster::g_bDrawing) gxraster::end();
}

void GXCallDisplayList(const void* list, uint32_t byteCount) {
  if (insideBegin("GXCallDisplayList")) return;
  if (list == nullptr || reinterpret_cast<uintptr_t>(list) % 32 != 0 || byteCount == 0 || byteCount % 32 != 0) {
    error("GXCallDisplayList: list %p of %u bytes is not 32-byte aligned and sized", list, byteCount);
    return;
  }
  // Parse first, record after: a list the processor would choke on draws nothing.
  gxlist::SDraw primitives[gxlist::kMaxDraws];
  int found = 0;
  // The walk asks the first function for the size of a vertex in each draw's format, measured with
  // the descriptors set now, and hands each draw it finds to the second. Nothing is recorded until
  // it has come through the whole list.
  const gxlist::SWalk walk = gxlist::walk(
      static_cast<const uint8_t*>(list), byteCount,
      [](uint8_t format) { return prepareVertex("GXCallDisplayList", format, nullptr, nullptr); },
      [&](const gxlist::SDraw& draw) { primitives[found++] = draw; });
  // prepareVertex has already reported this fault with its exact reason, so a second message is
  // left out.
  if (walk.eFault == gxlist::kFaultVertexFormat) return;
  if (walk.eFault != gxlist::kFaultNone) {
    char text[128];
    gxlist::describe(walk, text, sizeof text);
    error("GXCallDisplayList: %s", text);
    return;
  }
  record(kGXCallCallDisplayList, byteCount);
  for (int i = 0; i < found; ++i) {
    // The draws are marked as coming from a list and count no FIFO bytes, because their vertices
    // lie in the list's own memory and do not pass through the FIFO.
    gxstand::recordDraw(primitives[i].nPrimitive, primitives[i].nFormat, primitives[i].nCount, true, 0);
  }
  if (gxraster::g_bDrawing) gxraster::displayList(list, byteCount);
}

// Textures ------------------------------------------------------------------------------

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap) {
  // Cleared before the checks, so a refused texture has initialised at 0 and GXLoadTexObj turns it
  // down, even if the object held a good texture before.
  memset(obj, 0, sizeof *obj);
  if (width == 0 || height == 0 || width > 1024 || height > 1024 || reinterpret_cast<uintptr_t>(image) % 32 != 0) {
    error("GXInitTexObj: %dx%d texture at %p refused", width, height, image);
    return;
  }
  obj->image = image;
  obj->width = width;
  obj->height = height;
  obj->format = format;
  obj->wrapS = wrapS;
  obj->wrapT = wrapT;
  obj->mipmap = mipmap;
  obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
  obj->magFilter = GX_LINEAR;
  obj->initialised = 1;
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, uint32_t tlut) {
  GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
  obj->tlut = tlut;
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool, GXBool, GXAnisotropy) {
  // This has to come after GXInitTexObj, which clears the whole object and puts its own filters
  // in. The three unnamed arguments are accepted and have no effect.
  obj->minFilter = minFilter;
  obj->magFilter = magFilter;
  obj->minLod = minLod;
  obj->maxLod = maxLod;
  obj->lodBias = lodBias;
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT) {
  obj->wrapS = wrapS;
  obj->wrapT = wrapT;
}

void GXInitTexObjTlut(GXTexObj* obj, uint32_t tlut) { obj->tlut = tlut; }

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map) {
  if (insideBegin("GXLoadTexObj")) return;
  // The null test stands before the read of the object, and the initialised flag catches one that
  // GXInitTexObj refused.
  if (map >= GX_MAX_TEXMAP || obj == nullptr || !obj->initialised) {
    error("GXLoadTexObj: texture map %d or an uninitialised texture object", map);
    return;
  }
  gxraster::loadTexObj(*obj, map);
  record(kGXCallLoadTexObj, map, obj->width, obj->height, obj->format);
}

void GXInitTlutObj(GXTlutObj* obj, const void* lut, GXTlutFmt format, uint16_t entries) {
  // The object keeps the pointer and not the colours, so the palette's memory must still be there
  // when GXLoadTlut is called.
  obj->lut = lut;
  obj->format = format;
  obj->entries = entries;
}

void GXLoadTlut(const GXTlutObj* obj, uint32_t tlut) {
  if (tlut >= GX_MAX_TLUT || obj == nullptr || obj->lut == nullptr) {
    error("GXLoadTlut: palette slot %u or an empty palette object", tlut);
    return;
  }
  gxstand::recordTlut(*obj, tlut);
  gxraster::loadTlut(*obj, tlut);
  record(kGXCallLoadTlut, tlut, obj->entries);
}

// Texture coordinates and the TEV ---------------------------------------------------------

namespace {

bool stageOk(const char* call, GXTevStageID stage) {
  if (stage < GX_MAX_TEVSTAGE) return true;
  error("%s: TEV stage %d out of range", call, stage);
  return false;
}

}  // namespace

void GXSetNumTexGens(uint8_t count) {
  if (count > 8) {
    error("GXSetNumTexGens: %d generators (at most 8)", count);
    return;
  }
  record(kGXCallSetNumTexGens, count);
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, uint32_t mtx, GXBool normalise,
                       uint32_t postMtx) {
  // GX_IDENTITY lies above the last matrix slot, so it needs an exception of its own beside the
  // range test.
  if (dst >= GX_MAX_TEXCOORD || type > GX_TG_SRTG || src > GX_TG_COLOR1 || (mtx > GX_TEXMTX9 && mtx != GX_IDENTITY)) {
    error("GXSetTexCoordGen2: coordinate %d, kind %d, source %d or matrix %u out of range", dst, type, src, mtx);
    return;
  }
  record(kGXCallSetTexCoordGen, dst, type, src, mtx);
}

void GXSetNumTevStages(uint8_t count) {
  if (count < 1 || count > GX_MAX_TEVSTAGE) {
    error("GXSetNumTevStages: %d stages (1 to 16)", count);
    return;
  }
  record(kGXCallSetNumTevStages, count);
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, GXTexMapID map, GXChannelID channel) {
  if (!stageOk("GXSetTevOrder", stage)) return;
  // The two null values are above their ranges and are let through by name: a stage may work
  // without a coordinate or a texture.
  if ((coord >= GX_MAX_TEXCOORD && coord != GX_TEXCOORD_NULL) || (map >= GX_MAX_TEXMAP && map != GX_TEXMAP_NULL)) {
    error("GXSetTevOrder: coordinate %d or texture map %d out of range", coord, map);
    return;
  }
  record(kGXCallSetTevOrder, stage, coord, map, channel);
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
  // The record has room for three more values after the stage, so two of the four inputs share
  // one: a of 8 and b of 10 give 0x80A.
  if (stageOk("GXSetTevColorIn", stage)) record(kGXCallSetTevColorIn, stage, uint32_t(a) << 8 | b, c, d);
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
  if (stageOk("GXSetTevAlphaIn", stage)) record(kGXCallSetTevAlphaIn, stage, uint32_t(a) << 8 | b, c, d);
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out) {
  if (stageOk("GXSetTevColorOp", stage)) {
    // Operation and bias share one value, and scale and clamp another: scale 1 with clamping on is
    // recorded as 0x101.
    record(kGXCallSetTevColorOp, stage, uint32_t(op) << 8 | bias, uint32_t(scale) << 8 | (clamp ? 1 : 0), out);
  }
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out) {
  if (stageOk("GXSetTevAlphaOp", stage)) {
    record(kGXCallSetTevAlphaOp, stage, uint32_t(op) << 8 | bias, uint32_t(scale) << 8 | (clamp ? 1 : 0), out);
  }
}

void GXSetTevKColor(GXTevKColorID id, GXColor color) {
  record(kGXCallSetTevKColor, id, uint32_t(color.r) << 24 | color.g << 16 | color.b << 8 | color.a);
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel) {
  if (stageOk("GXSetTevKColorSel", stage)) record(kGXCallSetTevKColorSel, stage, sel);
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel) {
  if (stageOk("GXSetTevKAlphaSel", stage)) record(kGXCallSetTevKAlphaSel, stage, sel);
}

void GXSetTevColor(GXTevRegID id, GXColor color) {
  record(kGXCallSetTevColor, id, uint32_t(color.r) << 24 | color.g << 16 | color.b << 8 | color.a);
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel) {
  if (stageOk("GXSetTevSwapMode", stage)) record(kGXCallSetTevSwapMode, stage, rasSel, texSel);
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha) {
  // One byte holds each output channel's source, red at the top. The plain order 0, 1, 2, 3 is
  // recorded as 0x00010203.
  record(kGXCallSetTevSwapModeTable, table, uint32_t(red) << 24 | green << 16 | blue << 8 | alpha);
}

void GXSetTevDirect(GXTevStageID stage) {
  if (stageOk("GXSetTevDirect", stage)) record(kGXCallSetTevDirect, stage);
}

void GXSetNumIndStages(uint8_t count) {
  if (count > 4) {
    error("GXSetNumIndStages: %d indirect stages (at most 4)", count);
    return;
  }
  record(kGXCallSetNumIndStages, count);
}

// Lights and channels -------------------------------------------------------------------

void GXInitLightColor(GXLightObj* light, GXColor color) { light->color = color; }

void GXInitLightPos(GXLightObj* light, float x, float y, float z) {
  light->px = x;
  light->py = y;
  light->pz = z;
}

void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz) {
  // The direction is stored reversed, pointing from the scene back towards the light, so that its
  // product with the vector to the light is positive within the beam. A light shining down, (0,
  // -1, 0), is kept as (0, 1, 0).
  light->nx = -nx;
  light->ny = -ny;
  light->nz = -nz;
}

void GXInitLightSpecularDir(GXLightObj* light, float nx, float ny, float nz) {
  // The specular light sits far along the direction; its half-angle is taken with the eye
  // looking down -z.
  const float kFar = 1048576.0f;
  // The half-angle is the reversed direction plus the eye's (0, 0, 1), left unnormalised. For
  // direction (0, 0, -1) the position becomes (0, 0, 1048576) and the half-angle (0, 0, 2).
  light->px = -nx * kFar;
  light->py = -ny * kFar;
  light->pz = -nz * kFar;
  light->nx = -nx;
  light->ny = -ny;
  light->nz = 1.0f - nz;
}

void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2) {
  // a0 to a2 are the constant, linear and square terms in the cosine of the angle; k0 to k2 are
  // the same three terms in the distance.
  light->a0 = a0;
  light->a1 = a1;
  light->a2 = a2;
  light->k0 = k0;
  light->k1 = k1;
  light->k2 = k2;
}

void GXInitLightSpot(GXLightObj* light, float cutoff, GXSpotFn spotFunction) {
  if (cutoff <= 0.0f || cutoff > 90.0f || spotFunction == GX_SP_OFF) {
    light->a0 = 1.0f;
    light->a1 = 0.0f;
    light->a2 = 0.0f;
  }
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id) {
  if (insideBegin("GXLoadLightObjImm")) return;
  // An id is one bit. Clearing its lowest set bit must leave nothing: 8 & 7 is 0 and passes, 6 & 5
  // is 4 and is refused as two lights. Zero is refused first, because counting its trailing zeros
  // below is undefined.
  if (id == 0 || (id & (id - 1)) != 0 || id > GX_LIGHT7) {
    error("GXLoadLightObjImm: light %d is not one light", id);
    return;
  }
  // The position of the bit is the light's number, so id 8 becomes 3. The record further down
  // keeps the id as given.
  gxstand::recordLight(*light, __builtin_ctz(id));
  gxraster::loadLight(*light, __builtin_ctz(id));
  record(kGXCallLoadLightObj, id, uint32_t(light->color.r) << 24 | light->color.g << 16 | light->color.b << 8 |
                                      light->color.a,
         bits(light->nx), bits(light->k0));
}

void GXSetNumChans(uint8_t count) {
  if (count > 2) {
    error("GXSetNumChans: %d colour channels (at most 2)", count);
    return;
  }
  record(kGXCallSetNumChans, count);
}

void GXSetChanCtrl(GXChannelID channel, GXBool enable, GXColorSrc ambientSource, GXColorSrc materialSource,
                   uint32_t lightMask, GXDiffuseFn diffuse, GXAttnFn attenuation) {
  if (channel > GX_COLOR1A1 || lightMask > 0xFF) {
    error("GXSetChanCtrl: channel %d or light mask 0x%X out of range", channel, lightMask);
    return;
  }
  // Three settings share a value: lighting on with ambient source 0 and material source 1 gives
  // 0x101. The light mask has one bit for each of eight lights, which is why 0xFF is its limit.
  record(kGXCallSetChanCtrl, channel, uint32_t(enable ? 1 : 0) << 8 | ambientSource << 4 | materialSource,
         lightMask, uint32_t(diffuse) << 8 | attenuation);
}

void GXSetChanAmbColor(GXChannelID channel, GXColor color) {
  record(kGXCallSetChanAmbColor, channel, uint32_t(color.r) << 24 | color.g << 16 | color.b << 8 | color.a);
}

void GXSetChanMatColor(GXChannelID channel, GXColor color) {
  record(kGXCallSetChanMatColor, channel, uint32_t(color.r) << 24 | color.g << 16 | color.b << 8 | color.a);
}

// Texture copies -----------------------------------------------------------------------------

namespace {

// Tile width and height and bits per texel of a format.
void tileOf(uint32_t format, int* tileW, int* tileH, int* bits) {
  // A tile of these formats fills 32 bytes, for example 8 * 8 * 4 / 8, apart from GX_TF_RGBA8,
  // whose 4 * 4 * 32 / 8 makes 64. Any format not named falls to the last case and is measured as
  // 16 bits a texel.
  switch (format) {
    case GX_TF_I4: case GX_TF_C4: case GX_TF_CMPR: *tileW = 8; *tileH = 8; *bits = 4; return;
    case GX_TF_I8: case GX_TF_IA4: case GX_TF_C8: *tileW = 8; *tileH = 4; *bits = 8; return;
    case GX_TF_RGBA8: *tileW = 4; *tileH = 4; *bits = 32; return;
    default: *tileW = 4; *tileH = 4; *bits = 16; return;
  }
}

}  // namespace

void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
  if (width == 0 || height == 0 || left + width > 1024 || top + height > 1024) {
    error("GXSetTexCopySrc: rectangle %d,%d %dx%d outside the embedded frame buffer", left, top, width, height);
    return;
  }
  record(kGXCallSetTexCopySrc, left, top, width, height);
}

void GXSetTexCopyDst(uint16_t width, uint16_t height, GXTexFmt format, GXBool mipmap) {
  record(kGXCallSetTexCopyDst, width, height, format, mipmap ? 1 : 0);
}

void GXCopyTex(void* destination, GXBool clear) {
  if (insideBegin("GXCopyTex")) return;
  if (destination == nullptr || reinterpret_cast<uintptr_t>(destination) % 32 != 0) {
    error("GXCopyTex: destination %p is not 32-byte aligned", destination);
    return;
  }
  if (gxraster::g_bDrawing) gxraster::copyTexture(destination, clear != 0);
  // The record notes whether the copy cleared the frame buffer; the destination is not part of it.
  record(kGXCallCopyTex, clear ? 1 : 0);
}

uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod) {
  int tileW, tileH, bits;
  tileOf(format, &tileW, &tileH, &bits);
  uint32_t total = 0;
  // With mipmaps maxLod is a number of levels and not the index of the last, so 1 means the
  // full-size image alone and 0 gives a size of 0.
  int levels = mipmap ? maxLod : 1;
  int w = width, h = height;
  // The chain ends early when either side reaches zero: 64x8 goes on to 32x4, 16x2 and 8x1, and a
  // fifth level is not counted however large maxLod is.
  for (int level = 0; level < levels && w > 0 && h > 0; ++level) {
    uint32_t tw = static_cast<uint32_t>((w + tileW - 1) / tileW * tileW);
    uint32_t th = static_cast<uint32_t>((h + tileH - 1) / tileH * tileH);
    // Sizes are rounded up to whole tiles at each level. 100x50 at 16 bits takes 100x52 texels,
    // 10400 bytes; its next level, 50x25, takes 52x28, 2912 bytes, and the two together 13312.
    total += (tw * th * bits / 8 + 31) & ~31u;
    w /= 2;
    h /= 2;
  }
  return total;
}

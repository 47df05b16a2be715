// The rasteriser: vertices are decoded (direct, indexed, display lists), transformed, lit
// and given their texture coordinates; primitives are clipped against the near and far
// planes and a guard band, culled, and handed to the pixel half (GXRasterFill.cpp) with the
// state it needs. Integers where the processor keeps integers (colours, depth, edge
// functions), floats for the geometry.
#include "sdk/gx/GXRaster.h"

#include "sdk/gx/GXDisplayList.h"
#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/gx/GXProcessor.h"
#include "sdk/gx/GXRasterFill.h"
#include "sdk/gx/GXRasterRecord.h"
#include "sdk/gx/GXScratch.h"
#include "sdk/gx/GXTexSample.h"
#include "sdk/os/OSHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace gxraster {

bool g_bDrawing = false;
void pictureFromCopy(const uint8_t* efb, int efbWidth, int left, int top, int width, int height, uint32_t number,
                     void (*afterRows)(int y0, int y1, void* context), void* context);
bool pictureKept();
void pictureLeftOut();
uint32_t pictureTaken();

namespace {

const float kGuardBand = 4.0f;

struct SAttrFormat {
  uint8_t nCount, nType, nFrac;
  bool bSet;
};

struct SChannelCtrl {
  bool bEnable = false;
  uint8_t nAmbientSource = GX_SRC_REG, nMaterialSource = GX_SRC_VTX;
  uint8_t nLightMask = 0, nDiffuse = GX_DF_NONE, nAttenuation = GX_AF_NONE;
};

struct STexGen {
  uint8_t nType = GX_TG_MTX2x4, nSource = GX_TG_TEX0, nMatrix = GX_IDENTITY;
};

struct SState {
  // Vertices.
  uint8_t aeDesc[GX_VA_MAX_ATTR] = {};
  SAttrFormat aoFormat[GX_MAX_VTXFMT][GX_VA_MAX_ATTR] = {};
  const uint8_t* apoArray[GX_VA_MAX_ATTR] = {};
  uint8_t anStride[GX_VA_MAX_ATTR] = {};
  // Transform.
  // The position matrices and the projection by columns (a position matrix's fourth row 0):
  // a vertex's coordinates are worked out side by side, each by the same steps as from its row.
  float aafPosColumn[10][4][4] = {};
  float aafNrm[10][3][3] = {};
  float aafTex[10][3][4] = {};
  float aafProjectionColumn[4][4] = {};
  int nProjectionType = GX_PERSPECTIVE;
  int nCurrent = 0;
  float fVpLeft = 0, fVpTop = 0, fVpWidth = 640, fVpHeight = 480, fVpNear = 0, fVpFar = 1;
  int nScLeft = 0, nScTop = 0, nScWidth = 640, nScHeight = 528, nScOffX = 0, nScOffY = 0;
  int nCull = GX_CULL_BACK;
  bool bClip = true;
  int nLineWidth = 6;
  // Lighting.
  int nChans = 0;
  SChannelCtrl aoChan[4];  // COLOR0, COLOR1, ALPHA0, ALPHA1
  uint8_t aanAmbient[2][4] = {};
  uint8_t aanMaterial[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
  GXLightObj aoLight[8] = {};
  // What every vertex would work out again from a loaded light: its colour from 0 to 1,
  // and its direction normalised (the specular half-angle).
  float aafLightColour[8][4] = {};
  float aafLightHalf[8][3] = {};
  // Texturing.
  int nTexGens = 0;
  STexGen aoTexGen[kMaxTexCoords];
  STexMap aoMap[GX_MAX_TEXMAP] = {};
  GXTlutObj aoTlut[GX_MAX_TLUT] = {};
  bool abTlut[GX_MAX_TLUT] = {};
  // TEV.
  int nStages = 1;
  STevStage aoStage[GX_MAX_TEVSTAGE];
  int aanRegister[4][4] = {};
  uint8_t aanKonst[4][4] = {};
  uint8_t aanSwap[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  // Pixels.
  uint8_t nAlphaComp0 = GX_ALWAYS, nAlphaRef0 = 0, nAlphaOp = GX_AOP_AND, nAlphaComp1 = GX_ALWAYS,
          nAlphaRef1 = 0;
  bool bZBeforeTex = true;
  bool bZCompare = true, bZUpdate = true;
  uint8_t nZFunc = GX_LEQUAL;
  uint8_t nBlendMode = GX_BM_NONE, nBlendSrc = GX_BL_ONE, nBlendDst = GX_BL_ZERO, nLogicOp = GX_LO_COPY;
  int nFogType = GX_FOG_NONE;
  float fFogStart = 0, fFogEnd = 1, fFogNear = 0, fFogFar = 1;
  uint8_t anFogColour[3] = {};
  bool bColourUpdate = true, bAlphaUpdate = true;
  // Only the RGBA6 pixel format stores alpha; under the others (RGB8 by default) the
  // frame buffer's alpha reads as opaque and writes to it go nowhere.
  bool bEfbAlpha = false;
  uint8_t anClear[4] = {0, 0, 0, 255};
  uint32_t nClearDepth = kMaxDepth;
  int nCopyLeft = 0, nCopyTop = 0, nCopyWidth = 640, nCopyHeight = 480;
  int nTexCopyLeft = 0, nTexCopyTop = 0, nTexCopyWidth = 0, nTexCopyHeight = 0;
  int nTexCopyDstW = 0, nTexCopyDstH = 0;
  uint32_t nTexCopyFormat = GX_TF_RGBA8;
  bool bTexCopyMip = false;
};

SState s;

// A vertex as sent, before the transform.
struct SInVertex {
  float afPos[3];
  float afNrm[3];
  float aafColour[2][4];
  float aafTex[kMaxTexCoords][2];
};

// The embedded frame buffer.
CScratch<uint8_t> s_oColour;
CScratch<uint32_t> s_oDepth;

// The immediate primitive being received.
const uint8_t kNoAttribute = 0xFF;
struct SImmediate {
  bool bActive = false;
  bool bBad = false;
  uint8_t nPrimitive = 0, nFormat = 0;
  // A vertex's attributes in order, then kNoAttribute: the one at nNext is expected next.
  // Outside a primitive nothing is.
  uint8_t aeOrder[GX_VA_MAX_ATTR + 1] = {kNoAttribute};
  int nAttributes = 0;
  int nNext = 0;
  size_t nSentBytes = 0;  // of a vertex, up to the end of the last attribute in the order
  SInVertex oCurrent = {};
};
SImmediate s_oImm;
CScratch<SInVertex> s_oVertices;
CScratch<float> s_oOut;  // kVaryings floats per transformed vertex

// Under a pixel format without alpha the stored alpha is kept at 255, so that every read
// of it (blending, copies) sees the opaque value.
void makeEfbOpaque() {
  for (size_t i = 3; i < s_oColour.size(); i += 4) s_oColour[i] = 255;
}

void makeEfbOpaqueWork(void*) { makeEfbOpaque(); }

// Black, opaque and at the farthest depth, as the buffer is when the process starts.
void blankEfb() {
  if (s_oColour.empty()) return;
  memset(s_oColour.data(), 0, s_oColour.size());
  makeEfbOpaque();
  for (size_t i = 0; i < s_oDepth.size(); ++i) s_oDepth[i] = kMaxDepth;
}

void ensureEfb() {
  if (!s_oColour.empty()) return;
  s_oColour.resize(size_t(kEfbWidth) * kEfbHeight * 4);
  s_oDepth.resize(size_t(kEfbWidth) * kEfbHeight);
  blankEfb();
  setFillTarget(s_oColour.data(), s_oDepth.data());
}

void unpackColour(uint32_t packed, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(packed >> 24);
  out[1] = static_cast<uint8_t>(packed >> 16);
  out[2] = static_cast<uint8_t>(packed >> 8);
  out[3] = static_cast<uint8_t>(packed);
}

// Vertex decoding ------------------------------------------------------------------------


float big32f(const uint8_t* at) {
  uint32_t u = uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
  float f;
  memcpy(&f, &u, sizeof f);
  return f;
}

// The format an attribute is read with (a normal-binormal-tangent may use the normal's).
const SAttrFormat& formatOf(int format, int attr) {
  return s.aoFormat[format][attr];
}

int attributeBytes(int format, int attr) {
  const SAttrFormat& f = formatOf(format, attr);
  return gxlist::directAttributeBytes(static_cast<GXAttr>(attr), f.nCount, f.nType);
}

// Inlined: it is called for every component of every vertex read.
__attribute__((always_inline)) inline float component(const uint8_t* at, int type, float scale) {
  switch (type) {
    case GX_U8: return at[0] * scale;
    case GX_S8: return static_cast<int8_t>(at[0]) * scale;
    case GX_U16: return big16(at) * scale;
    case GX_S16: return static_cast<int16_t>(big16(at)) * scale;
    default: return big32f(at);
  }
}

void decodeColour(const uint8_t* at, int type, float out[4]) {
  int r = 255, g = 255, b = 255, a = 255;
  switch (type) {
    case GX_RGB565: {
      uint16_t v = big16(at);
      r = (v >> 11) << 3 | (v >> 13);
      g = ((v >> 5) & 63) << 2 | ((v >> 9) & 3);
      b = (v & 31) << 3 | ((v >> 2) & 7);
      break;
    }
    case GX_RGB8: case GX_RGBX8: r = at[0]; g = at[1]; b = at[2]; break;
    case GX_RGBA4: {
      uint16_t v = big16(at);
      r = (v >> 12) * 17; g = ((v >> 8) & 15) * 17; b = ((v >> 4) & 15) * 17; a = (v & 15) * 17;
      break;
    }
    case GX_RGBA6: {
      uint32_t v = uint32_t(at[0]) << 16 | at[1] << 8 | at[2];
      auto six = [](uint32_t x) { return static_cast<int>(x << 2 | x >> 4); };
      r = six((v >> 18) & 63); g = six((v >> 12) & 63); b = six((v >> 6) & 63); a = six(v & 63);
      break;
    }
    default: r = at[0]; g = at[1]; b = at[2]; a = at[3]; break;
  }
  out[0] = static_cast<float>(r);
  out[1] = static_cast<float>(g);
  out[2] = static_cast<float>(b);
  out[3] = static_cast<float>(a);
}

// The normal-binormal-tangent's format falls back on the normal's, as the calls allow.
int formatAttr(int format, int attr) {
  if (attr == GX_VA_NBT && !s.aoFormat[format][GX_VA_NBT].bSet) {
    return GX_VA_NRM;
  }
  return attr;
}

// How an attribute's bytes are read in a format, worked out once for all the vertices of a
// primitive: the attribute they decode as (a normal-binormal-tangent may take the normal's
// format), its components' type, count and bytes, and a fixed-point component's scale.
struct SAttrDecoder {
  uint8_t nAttr, nType, nCount;
  int nSize;
  float fScale;
};

SAttrDecoder decoderOf(int format, int attr) {
  const int decodeAs = formatAttr(format, attr);
  const SAttrFormat& f = formatOf(format, decodeAs);
  return SAttrDecoder{static_cast<uint8_t>(decodeAs), f.nType, f.nCount,
                      gxlist::componentBytes(static_cast<GXAttr>(decodeAs), f.nType),
                      1.0f / static_cast<float>(1u << f.nFrac)};
}

// Reads one attribute from its bytes into the vertex.
void decodeAttribute(const SAttrDecoder& d, const uint8_t* at, SInVertex& v) {
  const int size = d.nSize;
  switch (d.nAttr) {
    case GX_VA_POS:
      v.afPos[0] = component(at, d.nType, d.fScale);
      v.afPos[1] = component(at + size, d.nType, d.fScale);
      v.afPos[2] = d.nCount == GX_POS_XY ? 0.0f : component(at + 2 * size, d.nType, d.fScale);
      return;
    case GX_VA_NRM: case GX_VA_NBT:
      for (int i = 0; i < 3; ++i) v.afNrm[i] = component(at + i * size, d.nType, d.fScale);
      return;
    case GX_VA_CLR0: case GX_VA_CLR1:
      decodeColour(at, d.nType, v.aafColour[d.nAttr - GX_VA_CLR0]);
      return;
    default: {
      int slot = d.nAttr - GX_VA_TEX0;
      v.aafTex[slot][0] = component(at, d.nType, d.fScale);
      v.aafTex[slot][1] = d.nCount == GX_TEX_S ? 0.0f : component(at + size, d.nType, d.fScale);
      return;
    }
  }
}

// Where an indexed attribute's elements are read: its array, and how many of its bytes lie
// inside the memory bank the array is in (0 where none do: every index is refused).
struct SIndexedArray {
  const uint8_t* poBase;
  uint32_t nStride;
  uint64_t nInBank;
  int nBytes;  // an element's
};

SIndexedArray indexedArray(int format, int attr) {
  const int arrayAttr = attr == GX_VA_NBT ? GX_VA_NRM : attr;
  const int fa = formatAttr(format, attr);
  SIndexedArray a;
  a.poBase = s.apoArray[arrayAttr];
  a.nStride = s.anStride[arrayAttr];
  a.nBytes = attributeBytes(format, fa) * (attr == GX_VA_NBT && fa == GX_VA_NRM ? 3 : 1);
  const uint8_t* lo = nullptr;
  const uint8_t* hi = nullptr;
  a.nInBank = a.poBase != nullptr && OSHostBankOf(a.poBase, &lo, &hi) ? uint64_t(hi - a.poBase) : 0;
  return a;
}

// An indexed attribute: the element must lie inside the memory bank its array is in. A
// normal-binormal-tangent read as one writes only the normal, as a normal does.
bool readIndexedFrom(const char* call, const SIndexedArray& array, const SAttrDecoder& decoder, int attr, uint32_t index,
                     SInVertex& v) {
  const uint64_t offset = uint64_t(index) * array.nStride;
  if (offset + uint64_t(array.nBytes) > array.nInBank) {
    gxstand::error("%s: attribute %d index %u reads outside the memory its array was given in (draw refused)", call,
                   attr, index);
    return false;
  }
  decodeAttribute(decoder, array.poBase + offset, v);
  return true;
}

bool readIndexed(const char* call, int format, int attr, uint32_t index, SInVertex& v) {
  return readIndexedFrom(call, indexedArray(format, attr), decoderOf(format, attr), attr, index, v);
}

void defaultVertex(SInVertex& v) {
  memset(&v, 0, sizeof v);
  for (auto& c : v.aafColour) c[0] = c[1] = c[2] = c[3] = 255.0f;
}

// Transform and lighting -----------------------------------------------------------------

void transform34(const float m[3][4], const float in[3], float w, float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2] + m[r][3] * w;
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void normalise(float v[3]) {
  float l = std::sqrt(dot3(v, v));
  if (l > 0.0f) {
    v[0] /= l;
    v[1] /= l;
    v[2] /= l;
  }
}

// Light reaching a vertex from the channel's lights, per colour component (0 to 1 each).
void lightSum(const SChannelCtrl& ctrl, const float eye[3], const float normal[3], float sum[4]) {
  // The lights in the mask, in order: most channels have one or two of the eight.
  for (uint32_t mask = ctrl.nLightMask; mask != 0; mask &= mask - 1) {
    const int n = __builtin_ctz(mask);
    const GXLightObj& light = s.aoLight[n];
    float toLight[3] = {light.px - eye[0], light.py - eye[1], light.pz - eye[2]};
    // Only the spotlight's attenuation reads the distance.
    float distance = ctrl.nAttenuation == GX_AF_SPOT ? std::sqrt(dot3(toLight, toLight)) : 0.0f;
    normalise(toLight);
    float nDotL = dot3(normal, toLight);
    float diffuse = ctrl.nDiffuse == GX_DF_NONE ? 1.0f : ctrl.nDiffuse == GX_DF_SIGN ? nDotL : std::max(nDotL, 0.0f);
    float attenuation = 1.0f;
    if (ctrl.nAttenuation == GX_AF_SPEC) {
      const float* half = s.aafLightHalf[n];
      float c = nDotL > 0.0f ? std::max(dot3(normal, half), 0.0f) : 0.0f;
      float angle = std::max(light.a0 + light.a1 * c + light.a2 * c * c, 0.0f);
      float dist = light.k0 + light.k1 * c + light.k2 * c * c;
      attenuation = dist != 0.0f ? angle / dist : 0.0f;
    } else if (ctrl.nAttenuation == GX_AF_SPOT) {
      float direction[3] = {light.nx, light.ny, light.nz};
      float c = dot3(toLight, direction);
      float angle = std::max(light.a0 + light.a1 * c + light.a2 * c * c, 0.0f);
      float dist = light.k0 + light.k1 * distance + light.k2 * distance * distance;
      attenuation = dist != 0.0f ? angle / dist : 0.0f;
    }
    float k = diffuse * attenuation;
    const float* colour = s.aafLightColour[n];
    sum[0] += colour[0] * k;
    sum[1] += colour[1] * k;
    sum[2] += colour[2] * k;
    sum[3] += colour[3] * k;
  }
}

// A colour channel's controls as its vertices read them, worked out once for a draw: per
// component (red, green and blue under the colour control, alpha under the alpha control)
// whether it is lit and where its ambient and material come from, a register's ambient
// already from 0 to 1.
struct SChannelPlan {
  bool bSameLights;  // colour and alpha are lit by the same lights alike
  bool abLit[4];
  bool abAmbientVertex[4], abMaterialVertex[4];
  float afAmbient[4], afMaterial[4];
};

SChannelPlan channelPlan(int c) {
  const SChannelCtrl& colour = s.aoChan[c];
  const SChannelCtrl& alpha = s.aoChan[2 + c];
  SChannelPlan plan;
  plan.bSameLights = colour.bEnable == alpha.bEnable && colour.nLightMask == alpha.nLightMask &&
                     colour.nDiffuse == alpha.nDiffuse && colour.nAttenuation == alpha.nAttenuation;
  for (int i = 0; i < 4; ++i) {
    const SChannelCtrl& ctrl = i < 3 ? colour : alpha;
    plan.abLit[i] = ctrl.bEnable;
    plan.abAmbientVertex[i] = ctrl.nAmbientSource == GX_SRC_VTX;
    plan.abMaterialVertex[i] = ctrl.nMaterialSource == GX_SRC_VTX;
    plan.afAmbient[i] = s.aanAmbient[c][i] / 255.0f;
    plan.afMaterial[i] = s.aanMaterial[c][i];
  }
  return plan;
}

// Components first..last (of 0 red .. 3 alpha) of a channel's colour, lit by ctrl's lights.
__attribute__((always_inline)) inline void channelColour(const SChannelPlan& plan, const SChannelCtrl& ctrl,
                                                         const float vertexColour[4], const float eye[3],
                                                         const float normal[3], int first, int last, float out[4]) {
  float sum[4] = {0, 0, 0, 0};
  if (plan.abLit[first]) {
    for (int i = first; i <= last; ++i) sum[i] = plan.abAmbientVertex[i] ? vertexColour[i] / 255.0f : plan.afAmbient[i];
    lightSum(ctrl, eye, normal, sum);
  }
  for (int i = first; i <= last; ++i) {
    const float material = plan.abMaterialVertex[i] ? vertexColour[i] : plan.afMaterial[i];
    const float light = plan.abLit[i] ? std::min(std::max(sum[i], 0.0f), 1.0f) : 1.0f;
    out[i] = material * light;
  }
}

// A channel's colour and alpha. Where both are lit by the same lights alike, the light is
// summed once for the four components: each component's sum takes the same steps in the
// same order as it would alone.
void channelColours(int c, const SChannelPlan& plan, const SInVertex& v, const float eye[3], const float normal[3],
                    float out[4]) {
  const float* vertexColour = v.aafColour[c];
  if (plan.bSameLights) {
    channelColour(plan, s.aoChan[c], vertexColour, eye, normal, 0, 3, out);
    return;
  }
  channelColour(plan, s.aoChan[c], vertexColour, eye, normal, 0, 2, out);
  channelColour(plan, s.aoChan[2 + c], vertexColour, eye, normal, 3, 3, out);
}

void texGen(const STexGen& gen, const SInVertex& v, const float colour0[4], float out[3]) {
  float in[3] = {0, 0, 1};
  float w = 1.0f;
  if (gen.nSource == GX_TG_POS) {
    memcpy(in, v.afPos, sizeof in);
  } else if (gen.nSource == GX_TG_NRM || gen.nSource == GX_TG_BINRM || gen.nSource == GX_TG_TANGENT) {
    memcpy(in, v.afNrm, sizeof in);
  } else if (gen.nSource >= GX_TG_TEX0 && gen.nSource <= GX_TG_TEX7) {
    in[0] = v.aafTex[gen.nSource - GX_TG_TEX0][0];
    in[1] = v.aafTex[gen.nSource - GX_TG_TEX0][1];
  } else if (gen.nSource == GX_TG_COLOR0 || gen.nSource == GX_TG_COLOR1) {
    in[0] = colour0[0] / 255.0f;
    in[1] = colour0[1] / 255.0f;
  }
  if (gen.nType >= GX_TG_BUMP0 && gen.nType <= GX_TG_SRTG) {
    // Bump and colour generators pass their source on (the emboss offset is not drawn).
    out[0] = in[0];
    out[1] = in[1];
    out[2] = 1.0f;
    return;
  }
  if (gen.nMatrix == GX_IDENTITY) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = gen.nType == GX_TG_MTX3x4 ? in[2] : 1.0f;
    return;
  }
  const float(*m)[4] = s.aafTex[gen.nMatrix];
  float r[3];
  transform34(m, in, w, r);
  out[0] = r[0];
  out[1] = r[1];
  out[2] = gen.nType == GX_TG_MTX3x4 ? r[2] : 1.0f;
}

int s_nVaryings = kTex;  // varyings the draw's texture coordinates reach

// What the fill reads of a draw's varyings: the slots its program interpolates. A colour
// channel no stage reads, a texture coordinate no stage samples and a normal no light
// reaches are not worked out for the vertices (they are left at 0), and the varyings are
// divided by w for the screen only up to the last read (one run the compiler lays out four
// at a time): nothing the pixels show depends on the others.
struct SVaryingsRead {
  bool abChannel[2];
  SChannelPlan aoChannel[2];  // of the channels worked out
  bool abTexGen[kMaxTexCoords];
  bool bNormal;  // some channel worked out is lit
  int nScreenEnd;  // past the last varying read
};
SVaryingsRead s_oRead;

bool channelLit(const SChannelCtrl& ctrl) { return ctrl.bEnable && ctrl.nLightMask != 0; }

// Once the draw's program is set up.
void findVaryingsRead(const SFillProgram& program) {
  SVaryingsRead& r = s_oRead;
  auto read = [&program](int varying) { return program.abSlot[2 + varying - kColour0]; };
  r.nScreenEnd = kColour0;
  for (int k = kColour0; k < s_nVaryings; ++k) {
    if (read(k)) r.nScreenEnd = k + 1;
  }
  // A texture coordinate generated from a colour reads the first channel's.
  bool fromColour = false;
  for (int t = 0; t < s.nTexGens; ++t) {
    const int first = kTex + 3 * t;
    r.abTexGen[t] = read(first) || read(first + 1) || read(first + 2);
    const uint8_t source = s.aoTexGen[t].nSource;
    fromColour = fromColour || (r.abTexGen[t] && (source == GX_TG_COLOR0 || source == GX_TG_COLOR1));
  }
  r.bNormal = false;
  for (int c = 0; c < 2; ++c) {
    const int first = c == 0 ? kColour0 : kColour1;
    const bool channelRead = read(first) || read(first + 1) || read(first + 2) || read(first + 3);
    r.abChannel[c] = c < s.nChans && (channelRead || (c == 0 && fromColour));
    if (!r.abChannel[c]) continue;
    r.aoChannel[c] = channelPlan(c);
    r.bNormal = r.bNormal || channelLit(s.aoChan[c]) || channelLit(s.aoChan[2 + c]);
  }
}

// The transformed vertex's varyings (those the fill reads).
void processVertex(const SInVertex& v, float* out) {
  int m = s.nCurrent;
  const float(*pos)[4] = s.aafPosColumn[m];
  float eye[4];
  for (int r = 0; r < 4; ++r) {
    eye[r] = pos[0][r] * v.afPos[0] + pos[1][r] * v.afPos[1] + pos[2][r] * v.afPos[2] + pos[3][r] * 1.0f;
  }
  float normal[3] = {0, 0, 0};
  if (s_oRead.bNormal) {
    for (int r = 0; r < 3; ++r) {
      normal[r] = s.aafNrm[m][r][0] * v.afNrm[0] + s.aafNrm[m][r][1] * v.afNrm[1] + s.aafNrm[m][r][2] * v.afNrm[2];
    }
  }
  const float(*p)[4] = s.aafProjectionColumn;
  float clip[4];
  for (int r = 0; r < 4; ++r) clip[r] = p[0][r] * eye[0] + p[1][r] * eye[1] + p[2][r] * eye[2] + p[3][r];
  memcpy(out + kClip, clip, sizeof clip);
  for (int c = 0; c < 2; ++c) {
    float* colour = out + (c == 0 ? kColour0 : kColour1);
    if (!s_oRead.abChannel[c]) {
      colour[0] = colour[1] = colour[2] = colour[3] = 0.0f;
      continue;
    }
    channelColours(c, s_oRead.aoChannel[c], v, eye, normal, colour);
  }
  for (int t = 0; t < s.nTexGens; ++t) {
    float* coordinate = out + kTex + 3 * t;
    if (!s_oRead.abTexGen[t]) {
      coordinate[0] = coordinate[1] = coordinate[2] = 0.0f;
      continue;
    }
    texGen(s.aoTexGen[t], v, out + kColour0, coordinate);
  }
}

// Clipping and setup ---------------------------------------------------------------------

// Distance of a clip-space point inside plane p (negative: outside).
float planeDistance(const float* v, int plane) {
  float x = v[0], y = v[1], z = v[2], w = v[3];
  switch (plane) {
    case 0: return z + w;   // near: depth -1 and on
    case 1: return -z;      // far: depth 0 and before
    case 2: return kGuardBand * w - x;
    case 3: return kGuardBand * w + x;
    case 4: return kGuardBand * w - y;
    case 5: return kGuardBand * w + y;
    default: return w - 1e-6f;
  }
}

typedef float SClipVertex[kVaryings];

// The first plane clipped against: an orthographic depth outside the range clamps instead,
// as 2D draws sit right on the near plane and must not vanish by a rounding.
int firstClipPlane() { return s.bClip && s.nProjectionType == GX_PERSPECTIVE ? 0 : 2; }

// Clips a convex polygon against the planes; answers the vertex count left.
int clipPolygon(SClipVertex* poly, int count, SClipVertex* scratch) {
  SClipVertex* in = poly;
  SClipVertex* out = scratch;
  for (int plane = firstClipPlane(); plane < 7 && count >= 3; ++plane) {
    // A plane with every vertex inside leaves the polygon as it is.
    bool inside = true;
    for (int i = 0; i < count && inside; ++i) inside = planeDistance(in[i], plane) >= 0.0f;
    if (inside) continue;
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const float* a = in[i];
      const float* b = in[(i + 1) % count];
      float da = planeDistance(a, plane), db = planeDistance(b, plane);
      if (da >= 0.0f) memcpy(out[n++], a, sizeof(float) * s_nVaryings);
      if ((da >= 0.0f) != (db >= 0.0f)) {
        float t = da / (da - db);
        for (int k = 0; k < s_nVaryings; ++k) out[n][k] = a[k] + (b[k] - a[k]) * t;
        ++n;
      }
    }
    count = n;
    SClipVertex* swap = in;
    in = out;
    out = swap;
  }
  if (in != poly) memcpy(poly, in, sizeof(SClipVertex) * (count > 0 ? count : 0));
  return count;
}

void toScreen(const float* v, SScreenVertex& out) {
  float invW = 1.0f / v[3];
  float nx = v[0] * invW, ny = v[1] * invW, nz = v[2] * invW;
  out.fX = s.fVpLeft + (nx + 1.0f) * 0.5f * s.fVpWidth;
  out.fY = s.fVpTop + (1.0f - ny) * 0.5f * s.fVpHeight;
  float depth = s.fVpFar + nz * (s.fVpFar - s.fVpNear);
  out.fDepth = depth < 0.0f ? 0.0f : depth > 1.0f ? 1.0f : depth;
  out.fInvW = invW;
  for (int k = kColour0; k < s_oRead.nScreenEnd; ++k) out.afV[k] = v[k] * invW;
}

// The pixel half's view of the state: set again at a draw after the state changed. Most
// state calls between draws set what was set already, or state the pixels do not read:
// a program whose inputs come out as they were is kept as it is, and the fill keeps no
// new copy of it. A texture map loaded anew always prepares it again.
SFillProgram s_oFill;
bool s_bFillStale = true;    // prepare the program again
bool s_bFillChanged = false;  // the state changed: prepare it again if its inputs did
const size_t kFillInputBytes = offsetof(SFillProgram, nGeneration);
unsigned char s_anFillInputs[kFillInputBytes];

void setUpFill() {
  SFillProgram& f = s_oFill;
  int x0 = s.nScLeft - s.nScOffX, y0 = s.nScTop - s.nScOffY;
  int x1 = x0 + s.nScWidth, y1 = y0 + s.nScHeight;
  f.nScissorX0 = x0 < 0 ? 0 : x0;
  f.nScissorY0 = y0 < 0 ? 0 : y0;
  f.nScissorX1 = x1 > kEfbWidth ? kEfbWidth : x1;
  f.nScissorY1 = y1 > kEfbHeight ? kEfbHeight : y1;
  f.nVaryings = s_nVaryings;
  f.nTexGens = s.nTexGens;
  f.nStages = s.nStages;
  for (int n = 0; n < GX_MAX_TEVSTAGE; ++n) f.aoStage[n] = s.aoStage[n];
  memcpy(f.aanRegister, s.aanRegister, sizeof f.aanRegister);
  memcpy(f.aanKonst, s.aanKonst, sizeof f.aanKonst);
  memcpy(f.aanSwap, s.aanSwap, sizeof f.aanSwap);
  f.poMaps = s.aoMap;
  f.nAlphaComp0 = s.nAlphaComp0;
  f.nAlphaRef0 = s.nAlphaRef0;
  f.nAlphaOp = s.nAlphaOp;
  f.nAlphaComp1 = s.nAlphaComp1;
  f.nAlphaRef1 = s.nAlphaRef1;
  f.bZBeforeTex = s.bZBeforeTex;
  f.bZCompare = s.bZCompare;
  f.bZUpdate = s.bZUpdate;
  f.nZFunc = s.nZFunc;
  f.nBlendMode = s.nBlendMode;
  f.nBlendSrc = s.nBlendSrc;
  f.nBlendDst = s.nBlendDst;
  f.nLogicOp = s.nLogicOp;
  f.bColourUpdate = s.bColourUpdate;
  f.bAlphaUpdate = s.bAlphaUpdate && s.bEfbAlpha;
  f.nFogType = s.nFogType;
  f.fFogStart = s.fFogStart;
  f.fFogEnd = s.fFogEnd;
  f.fFogNear = s.fFogNear;
  f.fFogFar = s.fFogFar;
  memcpy(f.anFogColour, s.anFogColour, sizeof f.anFogColour);
  f.bOrthographic = s.nProjectionType == GX_ORTHOGRAPHIC;
  // The inputs are compared as the bytes this object's members were written into, its
  // padding as it always was.
  if (!s_bFillStale && memcmp(&f, s_anFillInputs, kFillInputBytes) == 0) {
    refreshFillTextures(f);
  } else {
    memcpy(s_anFillInputs, &f, kFillInputBytes);
    prepareFill(f);
  }
  s_bFillStale = false;
  s_bFillChanged = false;
}

// The program the draw's triangles are filled with: the state's, or a captured draw's as it
// was when the draw was made. While a captured frame is probed, its triangles are followed
// by the probe instead of being filled.
const SFillProgram* s_poDraw = &s_oFill;
bool s_bProbing = false;
bool s_bProbeUnknownSamples = false;  // the draw probed samples a copy the probe cannot tell

void emitTriangle(const SScreenVertex& v0, const SScreenVertex& v1, const SScreenVertex& v2) {
  if (s_bProbing) {
    probeTriangle(*s_poDraw, v0, v1, v2, s_bProbeUnknownSamples);
  } else {
    fillTriangle(*s_poDraw, v0, v1, v2);
  }
}

// Whether the culling mode drops a polygon of screen vertices: clockwise on the screen
// (y down) is the front.
bool culled(const SScreenVertex* const* screen, int count) {
  float area = 0.0f;
  for (int i = 0; i < count; ++i) {
    const SScreenVertex& p = *screen[i];
    const SScreenVertex& q = *screen[(i + 1) % count];
    area += p.fX * q.fY - q.fX * p.fY;
  }
  bool front = area > 0.0f;
  if (s.nCull == GX_CULL_ALL) return true;
  if (s.nCull == GX_CULL_BACK && !front) return true;
  return s.nCull == GX_CULL_FRONT && front;
}

// Draws a triangle of transformed vertices: clip, cull, fill.
void drawTriangle(const float* a, const float* b, const float* c, bool cull) {
  SClipVertex poly[12], scratch[12];
  memcpy(poly[0], a, sizeof(float) * s_nVaryings);
  memcpy(poly[1], b, sizeof(float) * s_nVaryings);
  memcpy(poly[2], c, sizeof(float) * s_nVaryings);
  int count = clipPolygon(poly, 3, scratch);
  if (count < 3) return;
  SScreenVertex screen[12];
  const SScreenVertex* order[12];
  for (int i = 0; i < count; ++i) {
    toScreen(poly[i], screen[i]);
    order[i] = &screen[i];
  }
  if (cull && culled(order, count)) return;
  for (int i = 1; i + 1 < count; ++i) emitTriangle(screen[0], screen[i], screen[i + 1]);
}

// A draw's vertices, transformed: each one's clip-space varyings, the planes it lies outside
// of (a bit each), and where it lies inside all, its screen vertex. Most triangles lie
// inside every plane: they are drawn from their vertices' screen vertices, each worked out
// once however many triangles share it, with what clipping would leave them.
CScratch<uint8_t> s_oOutside;
CScratch<SScreenVertex> s_oScreen;

// The draw's vertices that are sent more than once (a mesh's triangles share most of theirs,
// each sent again for every triangle it is in) are transformed, lit and classified once: a
// vertex's varyings depend on its bytes and the draw's state only, so the first of those
// sent the same stands for all. s_oFirst holds, for each vertex sent, the first sent the
// same; s_oSlot is a hash table of the vertices seen, by their bytes. Each slot keeps the
// draw that filled it, and one an earlier draw filled is empty: the table, two slots a
// vertex, is not cleared for every draw.
struct SVertexSlot {
  uint32_t nDraw;
  int nVertex;
};
CScratch<int> s_oFirst;
CScratch<SVertexSlot> s_oSlot;
uint32_t s_nSlotDraw = 0;  // the draw whose vertices fill the table, counted from 1

// Whether count bytes at a and b are the same: most vertices are a few bytes of indices,
// fewer than a call to compare them costs.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t count) {
  for (; count >= sizeof(uint64_t); a += sizeof(uint64_t), b += sizeof(uint64_t), count -= sizeof(uint64_t)) {
    uint64_t x, y;
    memcpy(&x, a, sizeof x);
    memcpy(&y, b, sizeof y);
    if (x != y) return false;
  }
  for (; count > 0; ++a, ++b, --count) {
    if (*a != *b) return false;
  }
  return true;
}

// Fills s_oFirst for count vertices whose bytes lie stride apart from base, each told apart
// by its first compared bytes (the rest are the same in every vertex). Inlined: where the
// count compared is fixed, the hash and the comparison are laid out for it.
__attribute__((always_inline)) inline void findRepeatedVertices(const uint8_t* base, size_t stride, size_t compared,
                                                                int count) {
  s_oFirst.resize(size_t(count));
  size_t slots = 16;
  while (slots < 2 * size_t(count)) slots *= 2;
  if (slots > s_oSlot.size()) {
    const size_t had = s_oSlot.size();
    s_oSlot.resize(slots);
    for (size_t i = had; i < slots; ++i) s_oSlot[i].nDraw = 0;
  }
  if (++s_nSlotDraw == 0) {  // the count wrapped: every slot is emptied, once
    for (size_t i = 0; i < s_oSlot.size(); ++i) s_oSlot[i].nDraw = 0;
    s_nSlotDraw = 1;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* bytes = base + size_t(i) * stride;
    size_t at = size_t(bytesHash(bytes, compared)) & (slots - 1);
    int first = i;
    for (;; at = (at + 1) & (slots - 1)) {
      SVertexSlot& slot = s_oSlot[at];
      if (slot.nDraw != s_nSlotDraw) {
        slot = SVertexSlot{s_nSlotDraw, i};
        break;
      }
      if (sameBytes(base + size_t(slot.nVertex) * stride, bytes, compared)) {
        first = slot.nVertex;
        break;
      }
    }
    s_oFirst[size_t(i)] = first;
  }
}

bool drawsTriangles(uint8_t primitive) {
  return primitive == GX_QUADS || primitive == GX_TRIANGLES || primitive == GX_TRIANGLESTRIP ||
         primitive == GX_TRIANGLEFAN;
}

void classifyVertices(int count) {
  s_oOutside.resize(size_t(count));
  s_oScreen.resize(size_t(count));
  // Every plane is tested, a fixed run the compiler lays out plane by plane, and those not
  // clipped against are masked off.
  const unsigned clipped = 0x7Fu << firstClipPlane();
  for (int i = 0; i < count; ++i) {
    if (s_oFirst[size_t(i)] != i) continue;
    const float* v = &s_oOut[size_t(i) * kVaryings];
    unsigned outside = 0;
    for (int plane = 0; plane < 7; ++plane) {
      if (!(planeDistance(v, plane) >= 0.0f)) outside |= 1u << plane;
    }
    outside &= clipped;
    s_oOutside[size_t(i)] = static_cast<uint8_t>(outside);
    if (outside == 0) toScreen(v, s_oScreen[size_t(i)]);
  }
}

// Triangle a, b, c of the draw's vertices (by index).
void drawTriangleOf(int a, int b, int c, bool cull) {
  a = s_oFirst[size_t(a)];
  b = s_oFirst[size_t(b)];
  c = s_oFirst[size_t(c)];
  const int outsideA = s_oOutside[size_t(a)], outsideB = s_oOutside[size_t(b)], outsideC = s_oOutside[size_t(c)];
  const int outside = outsideA | outsideB | outsideC;
  if (outside != 0) {
    // The clipping leaves the triangle as it is up to the first plane a vertex lies outside
    // of: one all three lie outside of leaves nothing.
    if ((outsideA & outsideB & outsideC & outside & -outside) != 0) return;
    drawTriangle(&s_oOut[size_t(a) * kVaryings], &s_oOut[size_t(b) * kVaryings], &s_oOut[size_t(c) * kVaryings], cull);
    return;
  }
  const SScreenVertex* screen[3] = {&s_oScreen[size_t(a)], &s_oScreen[size_t(b)], &s_oScreen[size_t(c)]};
  if (cull && culled(screen, 3)) return;
  emitTriangle(*screen[0], *screen[1], *screen[2]);
}

// A line or point as a screen rectangle of two triangles (never culled).
void drawWide(const float* a, const float* b, float width) {
  float pa[kVaryings], pb[kVaryings];
  memcpy(pa, a, sizeof pa);
  memcpy(pb, b, sizeof pb);
  if (planeDistance(pa, 6) <= 0.0f || planeDistance(pb, 6) <= 0.0f) return;
  // Offsets in clip space that move the screen position by half the width.
  float dx = pb[0] / pb[3] - pa[0] / pa[3], dy = pb[1] / pb[3] - pa[1] / pa[3];
  bool alongX = std::fabs(dx * s.fVpWidth) >= std::fabs(dy * s.fVpHeight);
  float half = width * 0.5f;
  float ox = alongX ? 0.0f : half * 2.0f / s.fVpWidth, oy = alongX ? half * 2.0f / s.fVpHeight : 0.0f;
  if (a == b) {
    ox = half * 2.0f / s.fVpWidth;
    oy = half * 2.0f / s.fVpHeight;
  }
  float q[4][kVaryings];
  const float* ends[4] = {pa, pb, pb, pa};
  const float signs[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    memcpy(q[i], ends[i], sizeof q[i]);
    q[i][0] += signs[i] * ox * q[i][3];
    q[i][1] += signs[i] * oy * q[i][3];
  }
  if (a == b) {
    // A point: a square around it.
    const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
      memcpy(q[i], pa, sizeof q[i]);
      q[i][0] += corner[i][0] * ox * pa[3];
      q[i][1] += corner[i][1] * oy * pa[3];
    }
  }
  drawTriangle(q[0], q[1], q[2], false);
  drawTriangle(q[0], q[2], q[3], false);
}

// The draw of s_oVertices (count of them) with the program, the state as it is.
// repeatsFound: s_oFirst holds the draw's repeated vertices already.
void drawWith(const SFillProgram& program, uint8_t primitive, int count, bool repeatsFound) {
  s_poDraw = &program;
  findVaryingsRead(program);
  s_oOut.resize(size_t(count) * kVaryings);
  // Lines and points are drawn from every vertex sent; triangles from the first of those
  // sent the same.
  const bool triangles = drawsTriangles(primitive);
  if (triangles && !repeatsFound) {
    findRepeatedVertices(reinterpret_cast<const uint8_t*>(s_oVertices.data()), sizeof(SInVertex), sizeof(SInVertex),
                         count);
  }
  for (int i = 0; i < count; ++i) {
    if (!triangles || s_oFirst[size_t(i)] == i) processVertex(s_oVertices[i], &s_oOut[size_t(i) * kVaryings]);
  }
  auto at = [](int i) { return &s_oOut[size_t(i) * kVaryings]; };
  float lineWidth = s.nLineWidth / 6.0f < 1.0f ? 1.0f : s.nLineWidth / 6.0f;
  switch (primitive) {
    case GX_QUADS:
      classifyVertices(count);
      for (int i = 0; i + 3 < count; i += 4) {
        drawTriangleOf(i, i + 1, i + 2, true);
        drawTriangleOf(i, i + 2, i + 3, true);
      }
      break;
    case GX_TRIANGLES:
      classifyVertices(count);
      for (int i = 0; i + 2 < count; i += 3) drawTriangleOf(i, i + 1, i + 2, true);
      break;
    case GX_TRIANGLESTRIP:
      classifyVertices(count);
      for (int i = 0; i + 2 < count; ++i) {
        if (i % 2 == 0) {
          drawTriangleOf(i, i + 1, i + 2, true);
        } else {
          drawTriangleOf(i + 1, i, i + 2, true);
        }
      }
      break;
    case GX_TRIANGLEFAN:
      classifyVertices(count);
      for (int i = 1; i + 1 < count; ++i) drawTriangleOf(0, i, i + 1, true);
      break;
    case GX_LINES:
      for (int i = 0; i + 1 < count; i += 2) drawWide(at(i), at(i + 1), lineWidth);
      break;
    case GX_LINESTRIP:
      for (int i = 0; i + 1 < count; ++i) drawWide(at(i), at(i + 1), lineWidth);
      break;
    default:
      for (int i = 0; i < count; ++i) drawWide(at(i), at(i), 1.0f);
      break;
  }
}

bool captureBegins(bool draw);
bool captureDraw(uint8_t primitive, int count, bool repeatsFound);

void drawVertices(uint8_t primitive, int count, bool repeatsFound = false) {
  if (count <= 0) return;
  if (g_bRecording) recordDraw(primitive, s_oVertices[0].afPos, count);
  ensureEfb();
  const bool capturing = captureBegins(true);
  s_nVaryings = kTex + 3 * s.nTexGens;
  if (s_bFillStale || s_bFillChanged) {
    setUpFill();
  } else {
    refreshFillTextures(s_oFill);
  }
  if (capturing && captureDraw(primitive, count, repeatsFound)) return;
  drawWith(s_oFill, primitive, count, repeatsFound);
}

// The attributes of one vertex, in order.
int vertexOrder(uint8_t* order) {
  int n = 0;
  for (int attr = 0; attr < GX_VA_MAX_ATTR; ++attr) {
    if (s.aeDesc[attr] != GX_NONE) order[n++] = static_cast<uint8_t>(attr);
  }
  return n;
}

int directBytes(int format, int attr) {
  int fa = formatAttr(format, attr);
  int bytes = attributeBytes(format, fa);
  if (attr == GX_VA_NBT && fa == GX_VA_NRM) bytes *= 3;
  return bytes;
}

// Immediate vertices ------------------------------------------------------------------------

// A vertex is taken once every attribute of the order was written to it, each in its turn
// (expected() lets through only the one due): the next vertex writes all of them again, and
// what no attribute writes keeps the defaults begin() set. So it is not set back to them.
void attributeDone() {
  if (++s_oImm.nNext < s_oImm.nAttributes) return;
  s_oVertices.push_back(s_oImm.oCurrent);
  s_oImm.nNext = 0;
}

// Where in a vertex the attributes of the order end: the bytes after are the defaults begin()
// set, in every vertex of the primitive.
size_t sentBytes(const uint8_t* order, int attributes) {
  size_t end = 0;
  for (int i = 0; i < attributes; ++i) {
    const int attr = order[i];
    const size_t after = attr == GX_VA_POS                        ? offsetof(SInVertex, afNrm)
                         : attr == GX_VA_NRM || attr == GX_VA_NBT ? offsetof(SInVertex, aafColour)
                         : attr <= GX_VA_CLR1
                             ? offsetof(SInVertex, aafColour) + sizeof(float[4]) * size_t(attr - GX_VA_CLR0 + 1)
                             : offsetof(SInVertex, aafTex) + sizeof(float[2]) * size_t(attr - GX_VA_TEX0 + 1);
    end = std::max(end, after);
  }
  return end;
}

// Most immediate vertices end by their first texture coordinate: they are told apart by these
// bytes, the others by all of theirs.
const size_t kShortVertexBytes = offsetof(SInVertex, aafTex) + sizeof(float[2]);

// The attribute expected next, or -1 when none is.
int expected() {
  const uint8_t attr = s_oImm.aeOrder[s_oImm.nNext];
  return attr == kNoAttribute ? -1 : attr;
}

void closeImmediate() {
  s_oImm.bActive = false;
  s_oImm.aeOrder[0] = kNoAttribute;
  s_oImm.nAttributes = 0;
  s_oImm.nNext = 0;
}

int s_nNormalWrites = 0;

}  // namespace

static_assert(sizeof(SInVertex) == kRecordedVertexFloats * sizeof(float), "a vertex is recorded float by float");

uint64_t bytesHash(const uint8_t* bytes, size_t count) {
  uint64_t h = 0;
  for (; count >= sizeof(uint64_t); bytes += sizeof(uint64_t), count -= sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, bytes, sizeof word);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
  }
  for (; count > 0; ++bytes, --count) h = (h ^ *bytes) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

void forgetTextureMemory(const void* begin, const void* end) {
  drawCapturedDraws();
  auto inside = [&](const void* at) { return at >= begin && at < end; };
  for (int i = 0; i < GX_MAX_TLUT; ++i) {
    if (s.abTlut[i] && inside(s.aoTlut[i].lut)) s.abTlut[i] = false;
  }
  for (STexMap& m : s.aoMap) {
    if (m.bLoaded && inside(m.oObj.image)) m.bLoaded = false;
    if (m.poPalette != nullptr && inside(m.poPalette)) m.poPalette = nullptr;
  }
  s_bFillStale = true;
  settleFill();
}

void littleEndianFloats(const uint8_t* bytes, float* out, int count) {
  if (count <= 0) return;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  memcpy(out, bytes, sizeof(float) * size_t(count));
#else
  for (int i = 0; i < count; ++i, bytes += 4) {
    const uint32_t u =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    memcpy(&out[i], &u, sizeof u);
  }
#endif
}

void drawRecorded(uint8_t primitive, const uint8_t* vertices, int count) {
  s_oVertices.resize(size_t(count));
  if (count <= 0) return;
  littleEndianFloats(vertices, reinterpret_cast<float*>(s_oVertices.data()), count * kRecordedVertexFloats);
  drawVertices(primitive, count);
}

void init() {
  if (g_bRecording) recordInit();
  // The processor starts again from its defaults, as the console's GXInit sets them: a
  // blend mode or depth setting of an earlier user never reaches the next one.
  // Nor does what it drew: a run that blends onto the frame buffer without clearing it (the
  // sky of a level) starts from the buffer a new process has, whatever ran before it here.
  // The copies its frames left waiting wrote memory that is not the new user's, and the
  // picture it showed last is not the new run's.
  drawCapturedDraws();
  s = SState{};
  settleFill();
  blankEfb();
  forgetLastPicture();
  forgetWritesOwed();
  s_bFillStale = true;
  closeImmediate();
  // Read whether or not pictures are asked for, so that a value the run cannot use is
  // refused in every run.
  const int every = OSHostGetOptionIntInRange("shot-every", 1, 1, INT32_MAX);
  const char* shots = OSHostGetOption("shots", nullptr, nullptr);
  if (shots != nullptr && *shots != '\0' && !GXHostSetShots(shots, every))
    OSHostRefuseOption("shots", shots, "needs a folder that exists or can be made, and can be written");
  if (OSHostGetOption("gx-threads", nullptr, nullptr) != nullptr) {
    const int threads = OSHostGetOptionIntInRange("gx-threads", 1, 1, kMaxFillThreads);
    if (threads != fillThreads()) setFillThreads(threads);
  }
  const char* recording = OSHostGetOption("gx-record", nullptr, nullptr);
  if (recording != nullptr && *recording != '\0' && !g_bRecording) {
    std::string error;
    if (!GXHostRecordRaster(recording, error)) OSHostRefuseOption("gx-record", recording, "needs a file that can be written");
  }
}

void state(EGXCall call, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (g_bRecording) recordState(call, a, b, c, d);
  s_bFillChanged = true;
  switch (call) {
    case kGXCallSetCopyClear:
      unpackColour(a, s.anClear);
      s.nClearDepth = b & kMaxDepth;
      break;
    case kGXCallSetColorUpdate: s.bColourUpdate = a != 0; break;
    case kGXCallSetAlphaUpdate: s.bAlphaUpdate = a != 0; break;
    case kGXCallSetPixelFmt:
      if (s.bEfbAlpha && a != GX_PF_RGBA6_Z24) {
        drawCapturedDraws();
        queueFillWork(makeEfbOpaqueWork, nullptr, 0, fillQueues());
      }
      s.bEfbAlpha = a == GX_PF_RGBA6_Z24;
      break;
    case kGXCallSetDispCopySrc:
      s.nCopyLeft = static_cast<int>(a);
      s.nCopyTop = static_cast<int>(b);
      s.nCopyWidth = static_cast<int>(c);
      s.nCopyHeight = static_cast<int>(d);
      break;
    case kGXCallSetScissor:
      s.nScLeft = static_cast<int>(a);
      s.nScTop = static_cast<int>(b);
      s.nScWidth = static_cast<int>(c);
      s.nScHeight = static_cast<int>(d);
      break;
    case kGXCallSetScissorBoxOffset:
      s.nScOffX = static_cast<int32_t>(a);
      s.nScOffY = static_cast<int32_t>(b);
      break;
    case kGXCallSetCurrentMtx: s.nCurrent = static_cast<int>(a); break;
    case kGXCallSetCullMode: s.nCull = static_cast<int>(a); break;
    case kGXCallSetClipMode: s.bClip = a == GX_CLIP_ENABLE; break;
    case kGXCallSetAlphaCompare:
      s.nAlphaComp0 = static_cast<uint8_t>(a);
      s.nAlphaRef0 = static_cast<uint8_t>(b);
      s.nAlphaOp = static_cast<uint8_t>(c);
      s.nAlphaComp1 = static_cast<uint8_t>(d >> 8);
      s.nAlphaRef1 = static_cast<uint8_t>(d);
      break;
    case kGXCallSetZCompLoc: s.bZBeforeTex = a != 0; break;
    case kGXCallSetZMode:
      s.bZCompare = a != 0;
      s.nZFunc = static_cast<uint8_t>(b);
      s.bZUpdate = c != 0;
      break;
    case kGXCallSetBlendMode:
      s.nBlendMode = static_cast<uint8_t>(a);
      s.nBlendSrc = static_cast<uint8_t>(b);
      s.nBlendDst = static_cast<uint8_t>(c);
      s.nLogicOp = static_cast<uint8_t>(d);
      break;
    case kGXCallSetLineWidth: s.nLineWidth = static_cast<int>(a); break;
    case kGXCallSetVtxDesc:
      if (a == GX_VA_NULL) {
        memset(s.aeDesc, 0, sizeof s.aeDesc);
      } else {
        if (a == GX_VA_NRM && b != GX_NONE) s.aeDesc[GX_VA_NBT] = GX_NONE;
        if (a == GX_VA_NBT && b != GX_NONE) s.aeDesc[GX_VA_NRM] = GX_NONE;
        s.aeDesc[a] = static_cast<uint8_t>(b);
      }
      break;
    case kGXCallSetVtxAttrFmt:
      s.aoFormat[a][b] =
          SAttrFormat{static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), static_cast<uint8_t>(d), true};
      break;
    case kGXCallSetNumTexGens: s.nTexGens = static_cast<int>(a); break;
    case kGXCallSetTexCoordGen:
      s.aoTexGen[a] = STexGen{static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
      break;
    case kGXCallSetNumTevStages: s.nStages = static_cast<int>(a); break;
    case kGXCallSetTevOrder:
      s.aoStage[a].nCoord = static_cast<uint8_t>(b);
      s.aoStage[a].nMap = static_cast<uint8_t>(c);
      s.aoStage[a].nChannel = static_cast<uint8_t>(d);
      break;
    case kGXCallSetTevColorIn: {
      uint8_t* in = s.aoStage[a].anColourIn;
      in[0] = static_cast<uint8_t>(b >> 8);
      in[1] = static_cast<uint8_t>(b);
      in[2] = static_cast<uint8_t>(c);
      in[3] = static_cast<uint8_t>(d);
      break;
    }
    case kGXCallSetTevAlphaIn: {
      uint8_t* in = s.aoStage[a].anAlphaIn;
      in[0] = static_cast<uint8_t>(b >> 8);
      in[1] = static_cast<uint8_t>(b);
      in[2] = static_cast<uint8_t>(c);
      in[3] = static_cast<uint8_t>(d);
      break;
    }
    case kGXCallSetTevColorOp: {
      STevStage& st = s.aoStage[a];
      st.nColourOp = static_cast<uint8_t>(b >> 8);
      st.nColourBias = static_cast<uint8_t>(b);
      st.nColourScale = static_cast<uint8_t>(c >> 8);
      st.bColourClamp = (c & 1) != 0;
      st.nColourOut = static_cast<uint8_t>(d);
      break;
    }
    case kGXCallSetTevAlphaOp: {
      STevStage& st = s.aoStage[a];
      st.nAlphaOp = static_cast<uint8_t>(b >> 8);
      st.nAlphaBias = static_cast<uint8_t>(b);
      st.nAlphaScale = static_cast<uint8_t>(c >> 8);
      st.bAlphaClamp = (c & 1) != 0;
      st.nAlphaOut = static_cast<uint8_t>(d);
      break;
    }
    case kGXCallSetTevKColor:
      if (a < 4) unpackColour(b, s.aanKonst[a]);
      break;
    case kGXCallSetTevKColorSel: s.aoStage[a].nKColourSel = static_cast<uint8_t>(b); break;
    case kGXCallSetTevKAlphaSel: s.aoStage[a].nKAlphaSel = static_cast<uint8_t>(b); break;
    case kGXCallSetTevColor:
      if (a < 4) {
        uint8_t c4[4];
        unpackColour(b, c4);
        for (int i = 0; i < 4; ++i) s.aanRegister[a][i] = c4[i];
      }
      break;
    case kGXCallSetTevSwapMode:
      s.aoStage[a].nRasSwap = static_cast<uint8_t>(b & 3);
      s.aoStage[a].nTexSwap = static_cast<uint8_t>(c & 3);
      break;
    case kGXCallSetTevSwapModeTable:
      if (a < 4) {
        uint8_t t[4];
        unpackColour(b, t);
        for (int i = 0; i < 4; ++i) s.aanSwap[a][i] = t[i] & 3;
      }
      break;
    case kGXCallSetNumChans: s.nChans = static_cast<int>(a); break;
    case kGXCallSetChanCtrl: {
      SChannelCtrl ctrl;
      ctrl.bEnable = ((b >> 8) & 1) != 0;
      ctrl.nAmbientSource = static_cast<uint8_t>((b >> 4) & 1);
      ctrl.nMaterialSource = static_cast<uint8_t>(b & 1);
      ctrl.nLightMask = static_cast<uint8_t>(c);
      ctrl.nDiffuse = static_cast<uint8_t>(d >> 8);
      ctrl.nAttenuation = static_cast<uint8_t>(d);
      switch (a) {
        case GX_COLOR0: s.aoChan[0] = ctrl; break;
        case GX_COLOR1: s.aoChan[1] = ctrl; break;
        case GX_ALPHA0: s.aoChan[2] = ctrl; break;
        case GX_ALPHA1: s.aoChan[3] = ctrl; break;
        case GX_COLOR0A0: s.aoChan[0] = s.aoChan[2] = ctrl; break;
        case GX_COLOR1A1: s.aoChan[1] = s.aoChan[3] = ctrl; break;
        default: break;
      }
      break;
    }
    case kGXCallSetChanAmbColor: case kGXCallSetChanMatColor: {
      uint8_t(*target)[4] = call == kGXCallSetChanAmbColor ? s.aanAmbient : s.aanMaterial;
      uint8_t c4[4];
      unpackColour(b, c4);
      int channel = (a == GX_COLOR1 || a == GX_ALPHA1 || a == GX_COLOR1A1) ? 1 : 0;
      bool colour = a != GX_ALPHA0 && a != GX_ALPHA1;
      bool alpha = a != GX_COLOR0 && a != GX_COLOR1;
      for (int i = 0; i < 3; ++i) {
        if (colour) target[channel][i] = c4[i];
      }
      if (alpha) target[channel][3] = c4[3];
      break;
    }
    case kGXCallSetTexCopySrc:
      s.nTexCopyLeft = static_cast<int>(a);
      s.nTexCopyTop = static_cast<int>(b);
      s.nTexCopyWidth = static_cast<int>(c);
      s.nTexCopyHeight = static_cast<int>(d);
      break;
    case kGXCallSetTexCopyDst:
      s.nTexCopyDstW = static_cast<int>(a);
      s.nTexCopyDstH = static_cast<int>(b);
      s.nTexCopyFormat = c;
      s.bTexCopyMip = d != 0;
      break;
    default:
      break;
  }
}

void setViewport(float left, float top, float width, float height, float nearZ, float farZ) {
  if (g_bRecording) {
    const float values[6] = {left, top, width, height, nearZ, farZ};
    recordViewport(values);
  }
  s.fVpLeft = left;
  s.fVpTop = top;
  s.fVpWidth = width;
  s.fVpHeight = height;
  s.fVpNear = nearZ;
  s.fVpFar = farZ;
}

void setProjection(const Mtx44 matrix, GXProjectionType type) {
  if (g_bRecording) recordProjection(matrix, type);
  s_bFillChanged = true;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) s.aafProjectionColumn[c][r] = matrix[r][c];
  }
  s.nProjectionType = type;
}

void loadPosMtx(const Mtx matrix, uint32_t id) {
  if (g_bRecording) recordMatrix(0, matrix, id, GX_MTX3x4);
  if (id >= 10) return;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) s.aafPosColumn[id][c][r] = matrix[r][c];
  }
}

void loadNrmMtx(const Mtx matrix, uint32_t id) {
  if (g_bRecording) recordMatrix(1, matrix, id, GX_MTX3x4);
  if (id >= 10) return;
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) s.aafNrm[id][r][k] = matrix[r][k];
  }
}

void loadTexMtx(const Mtx matrix, uint32_t id, GXTexMtxType type) {
  if (g_bRecording) recordMatrix(2, matrix, id, type);
  if (id >= 10) return;
  memcpy(s.aafTex[id], matrix, sizeof(float) * (type == GX_MTX2x4 ? 8 : 12));
  if (type == GX_MTX2x4) {
    s.aafTex[id][2][0] = s.aafTex[id][2][1] = s.aafTex[id][2][3] = 0.0f;
    s.aafTex[id][2][2] = 1.0f;
  }
}

void setFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color) {
  if (g_bRecording) {
    const float values[4] = {startZ, endZ, nearZ, farZ};
    recordFog(type, values, color);
  }
  s_bFillChanged = true;
  s.nFogType = type;
  s.fFogStart = startZ;
  s.fFogEnd = endZ;
  s.fFogNear = nearZ;
  s.fFogFar = farZ;
  s.anFogColour[0] = color.r;
  s.anFogColour[1] = color.g;
  s.anFogColour[2] = color.b;
}

void setArray(GXAttr attr, const void* base, uint8_t stride) {
  int slot = attr == GX_VA_NBT ? GX_VA_NRM : attr;
  s.apoArray[slot] = static_cast<const uint8_t*>(base);
  s.anStride[slot] = stride;
}

void loadTexObj(const GXTexObj& obj, GXTexMapID map) {
  if (g_bRecording) recordTexObj(obj, map);
  STexMap& m = s.aoMap[map];
  const STexMap before = m;
  m.bLoaded = true;
  m.oObj = obj;
  m.poPalette = nullptr;
  bool indexed = obj.format == GX_TF_C4 || obj.format == GX_TF_C8 || obj.format == GX_TF_C14X2;
  if (indexed && obj.tlut < GX_MAX_TLUT && s.abTlut[obj.tlut]) {
    m.poPalette = s.aoTlut[obj.tlut].lut;
    m.nPaletteFormat = s.aoTlut[obj.tlut].format;
    m.nPaletteEntries = s.aoTlut[obj.tlut].entries;
  }
  // The same map loaded again leaves the program as it is (its texels are checked at
  // every draw all the same).
  const bool same = before.bLoaded && memcmp(&before.oObj, &m.oObj, sizeof m.oObj) == 0 &&
                    before.poPalette == m.poPalette &&
                    (m.poPalette == nullptr ||
                     (before.nPaletteFormat == m.nPaletteFormat && before.nPaletteEntries == m.nPaletteEntries));
  if (!same) s_bFillStale = true;
}

void loadTlut(const GXTlutObj& tlut, uint32_t slot) {
  if (g_bRecording) recordTlut(tlut, slot);
  s_bFillStale = true;
  if (slot >= GX_MAX_TLUT) return;
  s.aoTlut[slot] = tlut;
  s.abTlut[slot] = true;
  // Maps loaded earlier read the palette slot when they sample.
  for (STexMap& m : s.aoMap) {
    if (m.bLoaded && m.oObj.tlut == slot) {
      m.poPalette = tlut.lut;
      m.nPaletteFormat = tlut.format;
      m.nPaletteEntries = tlut.entries;
    }
  }
}

void loadLight(const GXLightObj& light, int n) {
  if (g_bRecording) recordLight(light, n);
  if (n < 0 || n >= 8) return;
  s.aoLight[n] = light;
  const GXColor& c = light.color;
  const uint8_t components[4] = {c.r, c.g, c.b, c.a};
  for (int i = 0; i < 4; ++i) s.aafLightColour[n][i] = components[i] / 255.0f;
  float* half = s.aafLightHalf[n];
  half[0] = light.nx;
  half[1] = light.ny;
  half[2] = light.nz;
  normalise(half);
}

void begin(uint8_t primitive, uint8_t format, uint16_t count) {
  s_oImm.bActive = true;
  s_oImm.bBad = false;
  s_oImm.nPrimitive = primitive;
  s_oImm.nFormat = format;
  s_oImm.nAttributes = vertexOrder(s_oImm.aeOrder);
  s_oImm.aeOrder[s_oImm.nAttributes] = kNoAttribute;
  s_oImm.nSentBytes = sentBytes(s_oImm.aeOrder, s_oImm.nAttributes);
  s_oImm.nNext = 0;
  s_nNormalWrites = 0;
  defaultVertex(s_oImm.oCurrent);
  s_oVertices.clear();
}

void position(float x, float y, float z) {
  if (expected() != GX_VA_POS) return;
  s_oImm.oCurrent.afPos[0] = x;
  s_oImm.oCurrent.afPos[1] = y;
  s_oImm.oCurrent.afPos[2] = z;
  attributeDone();
}

void normal(float x, float y, float z) {
  int attr = expected();
  if (attr != GX_VA_NRM && attr != GX_VA_NBT) return;
  if (attr == GX_VA_NBT && s_nNormalWrites++ > 0) {
    if (s_nNormalWrites == 3) {
      s_nNormalWrites = 0;
      attributeDone();
    }
    return;
  }
  s_oImm.oCurrent.afNrm[0] = x;
  s_oImm.oCurrent.afNrm[1] = y;
  s_oImm.oCurrent.afNrm[2] = z;
  if (attr == GX_VA_NRM) attributeDone();
}

void colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  int attr = expected();
  if (attr != GX_VA_CLR0 && attr != GX_VA_CLR1) return;
  float* c = s_oImm.oCurrent.aafColour[attr - GX_VA_CLR0];
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
  attributeDone();
}

void texCoord(float s0, float t0) {
  int attr = expected();
  if (attr < GX_VA_TEX0 || attr > GX_VA_TEX7) return;
  s_oImm.oCurrent.aafTex[attr - GX_VA_TEX0][0] = s0;
  s_oImm.oCurrent.aafTex[attr - GX_VA_TEX0][1] = t0;
  attributeDone();
}

void index(int kind, uint16_t value) {
  int attr = expected();
  if (attr < 0) return;
  if (!s_oImm.bBad && !readIndexed("GXEnd", s_oImm.nFormat, attr, value, s_oImm.oCurrent)) {
    s_oImm.bBad = true;
  }
  attributeDone();
}

void end() {
  if (!s_oImm.bActive) return;
  const bool whole = !s_oImm.bBad && s_oImm.nNext == 0;
  closeImmediate();
  if (!whole) return;
  const int count = static_cast<int>(s_oVertices.size());
  const bool triangles = drawsTriangles(s_oImm.nPrimitive);
  if (triangles) {
    const uint8_t* base = reinterpret_cast<const uint8_t*>(s_oVertices.data());
    if (s_oImm.nSentBytes <= kShortVertexBytes) {
      findRepeatedVertices(base, sizeof(SInVertex), kShortVertexBytes, count);
    } else {
      findRepeatedVertices(base, sizeof(SInVertex), sizeof(SInVertex), count);
    }
  }
  drawVertices(s_oImm.nPrimitive, count, triangles);
}

void displayList(const void* list, uint32_t byteCount) {
  const uint8_t* at = static_cast<const uint8_t*>(list);
  const uint8_t* listEnd = at + byteCount;
  while (at < listEnd) {
    uint8_t opcode = *at;
    if (opcode == GX_NOP) {
      ++at;
      continue;
    }
    uint8_t primitive = opcode & 0xF8;
    uint8_t format = opcode & 7;
    if (listEnd - at < 3) return;
    int count = big16(at + 1);
    at += 3;
    // How each attribute of the primitive's vertices is read, worked out once for them all.
    uint8_t order[GX_VA_MAX_ATTR];
    const int attributes = vertexOrder(order);
    SAttrDecoder decoders[GX_VA_MAX_ATTR];
    int bytes[GX_VA_MAX_ATTR];
    SIndexedArray arrays[GX_VA_MAX_ATTR];
    int vertexBytes = 0;
    for (int i = 0; i < attributes; ++i) {
      const int attr = order[i];
      const uint8_t type = s.aeDesc[attr];
      decoders[i] = decoderOf(format, attr);
      bytes[i] = type == GX_DIRECT ? directBytes(format, attr) : type == GX_INDEX8 ? 1 : 2;
      if (type != GX_DIRECT) arrays[i] = indexedArray(format, attr);
      vertexBytes += bytes[i];
    }
    if (int64_t(vertexBytes) * count > listEnd - at) return;  // the calls refused it already
    s_oVertices.resize(count);
    // A triangle's vertex whose bytes in the list are an earlier one's is that vertex again
    // (its indices read the same elements): it is not read again.
    const bool triangles = drawsTriangles(primitive) && vertexBytes > 0;
    if (triangles) findRepeatedVertices(at, size_t(vertexBytes), size_t(vertexBytes), count);
    bool bad = false;
    for (int v = 0; v < count; ++v) {
      SInVertex& vertex = s_oVertices[v];
      if (triangles && s_oFirst[size_t(v)] != v) {
        // Its first is drawn for it; only a recording keeps every vertex as sent.
        if (g_bRecording) vertex = s_oVertices[size_t(s_oFirst[size_t(v)])];
        at += vertexBytes;
        continue;
      }
      defaultVertex(vertex);
      for (int i = 0; i < attributes; ++i) {
        const int attr = order[i];
        if (s.aeDesc[attr] == GX_DIRECT) {
          decodeAttribute(decoders[i], at, vertex);
          at += bytes[i];
          continue;
        }
        const uint32_t value = bytes[i] == 1 ? at[0] : big16(at);
        at += bytes[i];
        if (!bad && !readIndexedFrom("GXCallDisplayList", arrays[i], decoders[i], attr, value, vertex)) {
          bad = true;
        }
      }
    }
    if (bad) return;  // refused: nothing more of this list is drawn
    drawVertices(primitive, count, triangles);
  }
}

namespace {

// The copies' clear of a width by height block of the frame buffer from (left, top), inside
// it, to the clear colour and depth, as the state was when the copy was made. It writes what
// a draw would: colour, alpha and depth each only while its updates are on (a copy that
// clears the colour of a picture drawn into a texture leaves the depth of the scene around it
// alone).
struct SEfbClear {
  int nLeft, nTop, nWidth, nHeight;
  uint32_t nMask, nColour;
  bool bDepth;
  uint32_t nDepth;
};

SEfbClear clearOf(int left, int top, int width, int height) {
  const uint8_t colour = s.bColourUpdate ? 0xFF : 0, alpha = s.bAlphaUpdate && s.bEfbAlpha ? 0xFF : 0;
  const uint8_t maskBytes[4] = {colour, colour, colour, alpha};
  SEfbClear c = {left, top, width, height, 0, 0, s.bZUpdate, s.nClearDepth};
  memcpy(&c.nMask, maskBytes, 4);
  memcpy(&c.nColour, s.anClear, 4);
  c.nColour &= c.nMask;
  return c;
}

// The copies' rows are read and cleared by the fill threads, this many at a time: one
// thread alone took the time of many draws a copy, a dozen copies a frame.
const int kCopyBandRows = 16;

int copyBands(int rows) { return (rows + kCopyBandRows - 1) / kCopyBandRows; }

// Rows [first, last) of the frame buffer, inside the clear's block.
void clearEfbRows(const SEfbClear& c, int first, int last) {
  for (int y = first; y < last; ++y) {
    const size_t at = size_t(y) * kEfbWidth + size_t(c.nLeft);
    uint8_t* row = &s_oColour[at * 4];
    for (int x = 0; c.nMask != 0 && x < c.nWidth; ++x) {
      uint32_t pixel;
      memcpy(&pixel, row + 4 * x, 4);
      pixel = (pixel & ~c.nMask) | c.nColour;
      memcpy(row + 4 * x, &pixel, 4);
    }
    if (c.bDepth) std::fill_n(&s_oDepth[at], c.nWidth, c.nDepth);
  }
}

void clearEfbBand(int band, int, void* context) {
  const SEfbClear& c = *static_cast<const SEfbClear*>(context);
  const int first = c.nTop + band * kCopyBandRows;
  clearEfbRows(c, first, std::min(c.nTop + c.nHeight, first + kCopyBandRows));
}

void clearEfb(const SEfbClear& c) {
  SEfbClear copy = c;
  runFillJobs(copyBands(c.nHeight), clearEfbBand, &copy);
}

// Whether a copy's clear of the block writes, over every pixel the waiting triangles can
// reach, everything they would change (the colour, the alpha, the depth): then nothing
// they would draw is ever seen.
bool clearHidesWaitingFill(int left, int top, int width, int height) {
  SFillReach reach;
  if (!fillWaiting(reach)) return true;
  const bool covered = (!reach.bColour || s.bColourUpdate) && (!reach.bAlpha || (s.bAlphaUpdate && s.bEfbAlpha)) &&
                       (!reach.bDepth || s.bZUpdate);
  return covered && reach.nX0 >= left && reach.nY0 >= top && reach.nX1 <= left + width && reach.nY1 <= top + height;
}

// A display copy as the fill runs it: the picture (unless left out), then the clear.
struct SDisplayCopy {
  bool bPicture, bClear;
  uint32_t nNumber;
  SEfbClear oClear;
};

// The picture's rows [y0, y1), taken: cleared by the thread that took them.
void clearPictureRows(int y0, int y1, void* context) {
  const SEfbClear& c = *static_cast<const SEfbClear*>(context);
  clearEfbRows(c, c.nTop + y0, c.nTop + y1);
}

void displayCopyWork(void* context) {
  SDisplayCopy& c = *static_cast<SDisplayCopy*>(context);
  SEfbClear& block = c.oClear;
  if (c.bPicture) {
    pictureFromCopy(s_oColour.data(), kEfbWidth, block.nLeft, block.nTop, block.nWidth, block.nHeight, c.nNumber,
                    c.bClear ? clearPictureRows : nullptr, &block);
  } else if (c.bClear) {
    clearEfb(block);
  }
}

// A texture copy as the fill runs it: the block read (each texel the mean of the 2 by 2
// pixels it covers where the copy halves it), encoded into its place, then cleared.
struct STextureCopy {
  SEfbClear oClear;
  bool bClear, bMip;
  int nOutW, nOutH;
  uint32_t nFormat;
  uint8_t* pnDestination;
  SEncodedTexture* poEncoded;  // null where the format cannot be written
};

struct STextureCopyRun {
  const STextureCopy* poCopy;
  SRgba* poPixels;
};

// Rows [y0, y1) of the copy's pixels, read from the frame buffer.
void readTextureCopyRows(const STextureCopy& c, SRgba* pixels, int y0, int y1) {
  const int left = c.oClear.nLeft, top = c.oClear.nTop, outW = c.nOutW;
  for (int y = y0; y < y1; ++y) {
    SRgba* out = pixels + size_t(y) * outW;
    if (!c.bMip) {
      memcpy(out, &s_oColour[(size_t(top + y) * kEfbWidth + left) * 4], sizeof(SRgba) * size_t(outW));
      continue;
    }
    const uint8_t* upper = &s_oColour[(size_t(top + 2 * y) * kEfbWidth + left) * 4];
    const uint8_t* lower = upper + size_t(kEfbWidth) * 4;
    for (int x = 0; x < outW; ++x) {
      uint8_t mean[4];
      for (int i = 0; i < 4; ++i) {
        mean[i] = static_cast<uint8_t>((upper[8 * x + i] + upper[8 * x + 4 + i] + lower[8 * x + i] + lower[8 * x + 4 + i]) / 4);
      }
      out[x] = SRgba{mean[0], mean[1], mean[2], mean[3]};
    }
  }
}

// A band of the copy's rows, read before it is encoded and its block's rows cleared after
// (the last band's to the block's end, which halving may leave a row beyond): no band reads
// a row another clears.
void textureCopyRows(int y0, int y1, bool after, void* context) {
  const STextureCopyRun& run = *static_cast<const STextureCopyRun*>(context);
  const STextureCopy& c = *run.poCopy;
  if (!after) {
    readTextureCopyRows(c, run.poPixels, y0, y1);
    return;
  }
  if (!c.bClear) return;
  const int scale = c.bMip ? 2 : 1, top = c.oClear.nTop;
  clearEfbRows(c.oClear, top + scale * y0, y1 == c.nOutH ? top + c.oClear.nHeight : top + scale * y1);
}

void textureCopyWork(void* context) {
  const STextureCopy& c = *static_cast<const STextureCopy*>(context);
  if (c.poEncoded == nullptr) {
    // A format the copy cannot write: nothing is written but the clear.
    if (c.bClear) clearEfb(c.oClear);
    return;
  }
  static CScratch<SRgba> pixels;
  pixels.resize(size_t(c.nOutW) * c.nOutH);
  static_assert(sizeof(SRgba) == 4, "a pixel of the copy is a frame buffer pixel's four bytes");
  STextureCopyRun run = {&c, pixels.data()};
  encodeClaimedTexture(c.poEncoded, c.nFormat, pixels.data(), c.nOutW, c.nOutH, c.pnDestination, textureCopyRows, &run);
}

// A texture copy whose frame's picture is left out, run once the triangles before it are
// filled: whole where its texture is sampled, else only its clear.
void deferredTextureCopyWork(void* context, bool read, uint8_t* destination) {
  STextureCopy& c = *static_cast<STextureCopy*>(context);
  if (!read) {
    if (c.bClear) clearEfb(c.oClear);
    return;
  }
  c.pnDestination = destination;
  textureCopyWork(&c);
}

// The copy's texture claimed pending, as a deferred copy's is.
SEncodedTexture* claimCopyTexture(const STextureCopy& copy) {
  return claimEncodedTexture(copy.nFormat, copy.nOutW, copy.nOutH, copy.pnDestination, true, !s.bEfbAlpha);
}

// A left-out frame's copy waits with its triangles: a later frame's draws hide most of what it
// reads, and no kept draw samples most of what it writes. Its texture is claimed (a captured
// copy's may be past a draw done: pastDrawDone, writesMemory and memoryAtDrawDone as in
// SDeferredCopyArgs).
bool deferClaimedTextureCopy(STextureCopy& copy, int left, int top, int width, int height, bool pastDrawDone = false,
                             bool writesMemory = true, const uint8_t* memoryAtDrawDone = nullptr) {
  const SFillReach cleared = {left, top, left + width, top + height, s.bColourUpdate, s.bAlphaUpdate && s.bEfbAlpha,
                              s.bZUpdate};
  const SDeferredCopyArgs args = {deferredTextureCopyWork, &copy, static_cast<int>(sizeof copy), left, top,
                                  left + width, top + height, copy.bClear ? &cleared : nullptr, copy.poEncoded,
                                  copy.pnDestination, levelBytes(copy.nFormat, copy.nOutW, copy.nOutH),
                                  pastDrawDone, writesMemory, memoryAtDrawDone};
  return deferCopy(args);
}

// The same, its texture claimed here (false when it cannot wait, its format being one the
// copy cannot write).
bool deferTextureCopy(STextureCopy& copy, int left, int top, int width, int height) {
  copy.poEncoded = claimCopyTexture(copy);
  return copy.poEncoded != nullptr && deferClaimedTextureCopy(copy, left, top, width, height);
}

// The display copy of a frame whose picture is left out, once its draws are in the fill: the
// frame is not filled here. What it drew waits, as drawn, for whatever reads the frame buffer
// next (a texture copy, a kept picture), and the tiles a later draw writes all over before
// then are never filled. Its clear, where it wipes all that waits, lets go of it all.
void endLeftOutCopy(SDisplayCopy& copy) {
  endLeftOutFrame();
  if (!copy.bClear) return;
  const SEfbClear& c = copy.oClear;
  if (clearHidesWaitingFill(c.nLeft, c.nTop, c.nWidth, c.nHeight)) dropFill();
  queueFillWork(displayCopyWork, &copy, static_cast<int>(sizeof copy), fillQueues());
}

// Capturing left-out frames ------------------------------------------------------------------
//
// Most of a left-out frame is never seen: the next frame draws over all of it. Its draws and
// copies are captured as made (the vertices decoded, the state and the fill program as they
// were, the textures the program samples and the copies' own held as they were then) with
// its display copy, instead of being transformed and set up. The next frame's draws are
// followed by the probe (transformed and set up, not kept) until it has written over every
// pixel whatever came before it; then the frames captured before it are let go of unmade,
// but for what makes a copy that may still be sampled: that is drawn, as far as the last
// such copy. Whatever reads the frame buffer or changes what the draws read (a kept picture,
// a texture copy of a kept frame, the host, a change of pixel format, memory the game takes
// back) draws what was captured first, in order, as it would have been drawn.

enum ECaptured : uint8_t { kCapturedDraw, kCapturedCopy, kCapturedFrameEnd };

struct SCaptured {
  ECaptured eKind;
  uint8_t nPrimitive;
  bool bRepeatsFound;  // the first sent the same of each vertex was found
  int nCount;
  int nState, nProgram;  // in s_oStates, s_oPrograms
  // Where its vertices start in s_oCapturedVertices (where repeats were found, only the first
  // of those sent the same, in order) and the first sent the same of each in
  // s_oCapturedFirsts.
  size_t nVertices, nFirsts;
  SDisplayCopy oEnd;  // a frame end's
  // A texture copy's, its texture claimed and waiting, the block it reads, and the memory it
  // writes from oCopy.pnDestination.
  STextureCopy oCopy;
  int nLeft, nTop, nWidth, nHeight;
  size_t nCopyBytes;
  // Past a draw done: the copy's memory is the game's, which may have freed it since. What it
  // held then, where the copy is still to write it (not written over by a later copy).
  bool bPastDrawDone, bWritesMemory;
  CScratch<uint8_t> oMemoryAtDrawDone;
};

// Memory [pnFrom, pnTo) that a copy writes.
struct SCopiedMemory {
  const uint8_t* pnFrom;
  const uint8_t* pnTo;
};

// A copy of the frames captured before the one probed: whether that frame sampled it (it is
// made, if what came before is let go of), or made its memory again before sampling it (it
// need not be made).
struct SEarlierCopy {
  size_t nItem;
  SCopiedMemory oMemory;  // what of its memory the frame probed has not made again
  bool bSampled, bWrittenOver;
};

// What the items captured may write: a block holding every pixel they reach (a draw's
// scissor, a clear's block), and which of the colour, alpha and depth.
struct SCapturedWrites {
  SFillReach oReach = {kEfbWidth, kEfbHeight, 0, 0, false, false, false};
  void add(const SFillReach& r) {
    if (!r.bColour && !r.bAlpha && !r.bDepth) return;
    oReach.nX0 = std::min(oReach.nX0, r.nX0), oReach.nY0 = std::min(oReach.nY0, r.nY0);
    oReach.nX1 = std::max(oReach.nX1, r.nX1), oReach.nY1 = std::max(oReach.nY1, r.nY1);
    oReach.bColour = oReach.bColour || r.bColour;
    oReach.bAlpha = oReach.bAlpha || r.bAlpha;
    oReach.bDepth = oReach.bDepth || r.bDepth;
  }
  bool any() const { return oReach.bColour || oReach.bAlpha || oReach.bDepth; }
};

SFillReach clearReach(const SEfbClear& c) {
  return {c.nLeft, c.nTop, c.nLeft + c.nWidth, c.nTop + c.nHeight, (c.nMask & 0xFFFFFFu) != 0, (c.nMask >> 24) != 0,
          c.bDepth};
}

// Frames captured at most: past them, a level whose frames never draw over one another all
// over draws them as it would have.
const int kMostFramesCaptured = 4;
// A draw or copy that finds more of the places of decoded textures held draws what was
// captured first: a draw takes up to GX_MAX_TEXMAP more, and were they all held the fill
// would be run to free one.
const int kMostTexturePlacesHeld = 48;

// Pools kept for reuse: the first s_nCaptured items, s_nStates states, s_nPrograms programs
// are in use.
std::vector<std::unique_ptr<SCaptured>> s_oCaptured;
std::vector<std::unique_ptr<SState>> s_oStates;
std::vector<std::unique_ptr<SFillProgram>> s_oPrograms;
size_t s_nCaptured = 0, s_nStates = 0, s_nPrograms = 0;
// The items that are texture copies, in order (a few a frame, looked at for every draw).
std::vector<size_t> s_oCopyItems;
// The draws' vertices one after another, and the first sent the same of each (kept close
// together, and the vertices drawn from stay where the decoding left them, in the cache).
CScratch<SInVertex> s_oCapturedVertices;
CScratch<int> s_oCapturedFirsts;
int s_nFramesCaptured = 0;  // display copies captured
// The frame being captured: its first item, and the count of texture uses before it.
size_t s_nFrameFirst = 0;
uint64_t s_nFrameUses = 0;
SCapturedWrites s_oWrittenBefore;  // by the frames before it
SCapturedWrites s_oWrittenInFrame;
bool s_bProbeDue = false;  // the probe starts at the frame's first item
// While the frame is probed: the earlier frames' copies, and the frame's own copies of pixels
// the probe did not know (until a copy of known pixels writes their memory again). Nothing
// is let go of while a texel of them may be seen.
std::vector<SEarlierCopy> s_oEarlierCopies;
std::vector<SCopiedMemory> s_oUnknownCopies;
bool s_bReplaying = false;
uint64_t s_nCapturedLetGo = 0;

template <typename T>
T& poolEntry(std::vector<std::unique_ptr<T>>& pool, size_t at) {
  if (at == pool.size()) pool.push_back(std::unique_ptr<T>(new T()));
  return *pool[at];
}

// Moves the entries [from, count) of the pool down to its start.
template <typename T>
void moveDown(std::vector<std::unique_ptr<T>>& pool, size_t from, size_t& count) {
  const auto begin = pool.begin();
  std::rotate(begin, begin + static_cast<std::ptrdiff_t>(from), begin + static_cast<std::ptrdiff_t>(count));
  count -= from;
}

// Moves the entries from on of the buffer down to its start.
template <typename T>
void moveDown(CScratch<T>& buffer, size_t from) {
  const size_t kept = buffer.size() - from;
  if (from > 0 && kept > 0) memmove(buffer.data(), buffer.data() + from, sizeof(T) * kept);
  buffer.resize(kept);
}

// A new item, with the state as it is (the last state captured where that is the same).
SCaptured& newCaptured(ECaptured kind) {
  SCaptured& d = poolEntry(s_oCaptured, s_nCaptured++);
  d.eKind = kind;
  if (s_nStates == 0 || memcmp(s_oStates[s_nStates - 1].get(), &s, sizeof s) != 0) {
    poolEntry(s_oStates, s_nStates++) = s;
  }
  d.nState = static_cast<int>(s_nStates) - 1;
  d.nProgram = s_nPrograms > 0 ? static_cast<int>(s_nPrograms) - 1 : 0;
  return d;
}

void forgetCaptured() {
  holdTextureUsesFrom(UINT64_MAX);
  s_nCaptured = s_nStates = s_nPrograms = 0;
  s_oCopyItems.clear();
  s_oCapturedVertices.clear();
  s_oCapturedFirsts.clear();
  s_nFramesCaptured = 0;
  s_nFrameFirst = 0;
  s_oWrittenBefore = s_oWrittenInFrame = SCapturedWrites();
  s_oEarlierCopies.clear();
  s_oUnknownCopies.clear();
  s_bProbeDue = false;
  s_bProbing = false;
}

void drawCapturedCopy(SCaptured& d) {
  STextureCopy& copy = d.oCopy;
  if (deferClaimedTextureCopy(copy, d.nLeft, d.nTop, d.nWidth, d.nHeight, d.bPastDrawDone, d.bWritesMemory,
                              d.oMemoryAtDrawDone.data())) {
    return;
  }
  flushFillBlock(d.nLeft, d.nTop, d.nLeft + d.nWidth, d.nTop + d.nHeight);
  // Past its draw done the memory is the game's: the copy makes its texture only.
  static CScratch<uint8_t> s_oElsewhere;
  STextureCopy run = copy;
  if (d.bPastDrawDone) {
    s_oElsewhere.resize(d.nCopyBytes);
    run.pnDestination = s_oElsewhere.data();
  }
  textureCopyWork(&run);
  keepCopiedTexture(copy.poEncoded);
}

template <typename T>
void copyOver(CScratch<T>& to, const CScratch<T>& from) {
  to.resize(from.size());
  if (!from.empty()) memcpy(to.data(), from.data(), sizeof(T) * from.size());
}

// Items [from, to) drawn as they were made; the state as it is comes back after.
void drawCaptured(size_t from, size_t to) {
  static SState s_oLive;
  s_oLive = s;
  // A draw being received keeps its vertices.
  static CScratch<SInVertex> s_oLiveVertices;
  static CScratch<int> s_oLiveFirst;
  copyOver(s_oLiveVertices, s_oVertices);
  copyOver(s_oLiveFirst, s_oFirst);
  const bool probing = s_bProbing;
  s_bProbing = false;
  s_bReplaying = true;
  for (size_t i = from; i < to; ++i) {
    SCaptured& d = *s_oCaptured[i];
    s = *s_oStates[size_t(d.nState)];
    if (d.eKind == kCapturedFrameEnd) {
      endLeftOutCopy(d.oEnd);
    } else if (d.eKind == kCapturedCopy) {
      drawCapturedCopy(d);
    } else {
      s_nVaryings = kTex + 3 * s.nTexGens;
      const size_t count = size_t(d.nCount);
      s_oVertices.resize(count);
      if (d.bRepeatsFound) {
        s_oFirst.resize(count);
        memcpy(s_oFirst.data(), &s_oCapturedFirsts[d.nFirsts], sizeof(int) * count);
        const SInVertex* firsts = &s_oCapturedVertices[d.nVertices];
        for (size_t v = 0; v < count; ++v) {
          if (s_oFirst[v] == int(v)) s_oVertices[v] = *firsts++;
        }
      } else {
        memcpy(s_oVertices.data(), &s_oCapturedVertices[d.nVertices], sizeof(SInVertex) * count);
      }
      const SFillProgram& program = *s_oPrograms[size_t(d.nProgram)];
      // Its textures are used now, as a draw made now uses them: the fill holds them for it.
      for (int stage = 0; stage < program.nStages; ++stage) {
        if (program.aeTexture[stage] == kTevTextureSampled) useSamplerAgain(program.aoSampler[stage]);
      }
      drawWith(program, d.nPrimitive, d.nCount, d.bRepeatsFound);
    }
  }
  s = s_oLive;
  copyOver(s_oVertices, s_oLiveVertices);
  copyOver(s_oFirst, s_oLiveFirst);
  s_poDraw = &s_oFill;
  s_bReplaying = false;
  s_bProbing = probing;
}

// The frame being captured has written over every pixel: what came before it is let go of,
// but for the items up to prefix, which make copies that may still be sampled: those are
// drawn.
void letGoOfCapturedBefore(size_t prefix) {
  ++s_nCapturedLetGo;
  if (prefix > 0) {
    drawCaptured(0, prefix);
  } else if (deferredCopies() == 0) {
    dropFill();
  }
  // The fill follows the frames let go of as left out: what it keeps is an earlier frame's.
  followLeftOutFrame();
  // The copies not drawn: those of the frame being captured stay, counted from its first.
  size_t kept = 0;
  for (const size_t item : s_oCopyItems) {
    if (item >= s_nFrameFirst) {
      s_oCopyItems[kept++] = item - s_nFrameFirst;
    } else if (item >= prefix) {
      letGoOfEncodedTexture(s_oCaptured[item]->oCopy.poEncoded);
    }
  }
  s_oCopyItems.resize(kept);
  if (s_nFrameFirst < s_nCaptured) {
    const SCaptured& first = *s_oCaptured[s_nFrameFirst];
    const size_t state = size_t(first.nState), program = size_t(first.nProgram);
    // The frame's vertices: those of its first draw on.
    size_t vertices = s_oCapturedVertices.size(), firsts = s_oCapturedFirsts.size();
    for (size_t i = s_nFrameFirst; i < s_nCaptured; ++i) {
      if (s_oCaptured[i]->eKind != kCapturedDraw) continue;
      vertices = std::min(vertices, s_oCaptured[i]->nVertices);
      firsts = std::min(firsts, s_oCaptured[i]->nFirsts);
    }
    moveDown(s_oCapturedVertices, vertices);
    moveDown(s_oCapturedFirsts, firsts);
    moveDown(s_oCaptured, s_nFrameFirst, s_nCaptured);
    moveDown(s_oStates, state, s_nStates);
    moveDown(s_oPrograms, program, s_nPrograms);
    for (size_t i = 0; i < s_nCaptured; ++i) {
      s_oCaptured[i]->nState -= static_cast<int>(state);
      s_oCaptured[i]->nProgram -= static_cast<int>(program);
      if (s_oCaptured[i]->eKind != kCapturedDraw) continue;
      s_oCaptured[i]->nVertices -= vertices;
      s_oCaptured[i]->nFirsts -= firsts;
    }
  } else {
    s_nCaptured = s_nStates = s_nPrograms = 0;
    s_oCapturedVertices.clear();
    s_oCapturedFirsts.clear();
  }
  holdTextureUsesFrom(s_nFrameUses + 1);
  s_nFramesCaptured = 0;
  s_nFrameFirst = 0;
  s_oWrittenBefore = SCapturedWrites();
  s_oEarlierCopies.clear();
  s_bProbing = false;
}

// At the frame's first item: a probe, where something drawn before may yet be seen.
void startFrameProbe() {
  s_bProbeDue = false;
  SCapturedWrites before = s_oWrittenBefore;
  SFillReach reach;
  if (fillWaiting(reach)) before.add(reach);
  s_bProbing = before.any();
  if (!s_bProbing) return;
  startProbe(before.oReach);
  s_oUnknownCopies.clear();
  s_oEarlierCopies.clear();
  for (const size_t item : s_oCopyItems) {
    const STextureCopy& copy = s_oCaptured[item]->oCopy;
    const SCopiedMemory memory = {copy.pnDestination, copy.pnDestination + s_oCaptured[item]->nCopyBytes};
    if (item < s_nFrameFirst) s_oEarlierCopies.push_back({item, memory, false, false});
  }
}

// What the frame probed samples of the copies: the earlier frames' it has not made again
// are to be made; true where it samples a copy of its own that the probe cannot tell.
bool probeSamples(const SFillProgram& p) {
  for (SEarlierCopy& copy : s_oEarlierCopies) {
    const SCopiedMemory& m = copy.oMemory;
    if (!copy.bWrittenOver && !copy.bSampled) copy.bSampled = samplesMemory(p, m.pnFrom, m.pnTo);
  }
  for (const SCopiedMemory& memory : s_oUnknownCopies) {
    if (samplesMemory(p, memory.pnFrom, memory.pnTo)) return true;
  }
  return false;
}

// A copy of the frame probed: what it makes again of the earlier frames' copies need not be
// made, and it cannot be told where it reads what the probe does not know.
void probeCopy(const SCaptured& d) {
  const SCopiedMemory written = {d.oCopy.pnDestination, d.oCopy.pnDestination + d.nCopyBytes};
  auto inside = [&](const SCopiedMemory& m) { return m.pnFrom >= written.pnFrom && m.pnTo <= written.pnTo; };
  for (SEarlierCopy& copy : s_oEarlierCopies) {
    if (copy.bSampled || copy.bWrittenOver) continue;
    copy.bWrittenOver = inside(copy.oMemory);
    // What is left of its memory to be sampled, where the copy writes over one end of it.
    SCopiedMemory& m = copy.oMemory;
    if (written.pnFrom <= m.pnFrom && written.pnTo > m.pnFrom) m.pnFrom = written.pnTo;
    if (written.pnTo >= m.pnTo && written.pnFrom < m.pnTo) m.pnTo = written.pnFrom;
  }
  std::vector<SCopiedMemory>& unknown = s_oUnknownCopies;
  unknown.erase(std::remove_if(unknown.begin(), unknown.end(), inside), unknown.end());
  if (!probeBlockKnown(d.nLeft, d.nTop, d.nLeft + d.nWidth, d.nTop + d.nHeight)) unknown.push_back(written);
  if (d.oCopy.bClear) probeClear(clearReach(d.oCopy.oClear));
}

// Once the frame probed has written over every pixel and nothing it may sample holds what the
// probe cannot tell, what came before it is let go of: at once where each earlier copy is
// either made again or sampled, else at the frame's end (the copies it left are made).
void letGoIfWrittenOver(bool frameEnd) {
  if (!s_bProbing || !probeKnown() || !s_oUnknownCopies.empty()) return;
  size_t prefix = 0;
  for (const SEarlierCopy& copy : s_oEarlierCopies) {
    if (!copy.bSampled && !copy.bWrittenOver && !frameEnd) return;
    if (!copy.bWrittenOver) prefix = std::max(prefix, copy.nItem + 1);
  }
  letGoOfCapturedBefore(prefix);
}

}  // namespace

void drawCapturedDraws() {
  if (s_bReplaying) return;
  // Asked at every read of the frame buffer and every copy: most often nothing is captured.
  if (s_nCaptured > 0) drawCaptured(0, s_nCaptured);
  forgetCaptured();
}

uint64_t capturedFramesLetGo() { return s_nCapturedLetGo; }

int capturedCopies() { return static_cast<int>(s_oCopyItems.size()); }

namespace {

// At a draw done, as for the copies waiting in the fill: a captured copy's memory is the
// game's from here on.
void capturedCopiesAtDrawDone() {
  for (size_t i = 0; i < s_oCopyItems.size(); ++i) {
    SCaptured& d = *s_oCaptured[s_oCopyItems[i]];
    if (d.bPastDrawDone) continue;
    d.bPastDrawDone = true;
    // A copy written over wrote its memory before the later one did: that one's bytes stay.
    for (size_t later = i + 1; later < s_oCopyItems.size() && d.bWritesMemory; ++later) {
      d.bWritesMemory = s_oCaptured[s_oCopyItems[later]]->oCopy.pnDestination != d.oCopy.pnDestination;
    }
    if (!d.bWritesMemory) continue;
    d.oMemoryAtDrawDone.resize(d.nCopyBytes);
    memcpy(d.oMemoryAtDrawDone.data(), d.oCopy.pnDestination, d.nCopyBytes);
  }
}

// Whether a texture the draw about to be made samples reads the memory of a copy captured
// otherwise than as that copy's own texture (the last copy captured there): it would read
// that memory as the game left it, where the copy is yet to write it.
bool mapsReadCopiesOtherwise() {
  if (s_oCopyItems.empty()) return false;
  for (int stage = 0; stage < s.nStages && stage < GX_MAX_TEVSTAGE; ++stage) {
    const STevStage& st = s.aoStage[stage];
    if (st.nMap >= GX_MAX_TEXMAP || st.nCoord >= s.nTexGens || !s.aoMap[st.nMap].bLoaded) continue;
    const GXTexObj& o = s.aoMap[st.nMap].oObj;
    const uint8_t* image = static_cast<const uint8_t*>(o.image);
    const size_t bytes = sampledTextureBytes(o);
    for (size_t k = s_oCopyItems.size(); k-- > 0;) {
      const SCaptured& d = *s_oCaptured[s_oCopyItems[k]];
      const uint8_t* from = d.oCopy.pnDestination;
      if (image >= from + d.nCopyBytes || image + bytes <= from) continue;
      const bool asTheCopy = image == from && o.format == d.oCopy.nFormat && o.width == d.oCopy.nOutW &&
                             o.height == d.oCopy.nOutH && bytes == d.nCopyBytes;
      if (!asTheCopy) return true;
      break;
    }
  }
  return false;
}

// Whether the draw or copy about to be made is captured: the frame's picture is left out (or
// frames captured before it wait for it to draw over them), and no copy waits in the fill
// that the captured draws could not be held back behind. One that finds too many places of
// decoded textures held draws what was captured first.
bool captureBegins(bool draw) {
  if (s_bReplaying) return false;
  if (draw && mapsReadCopiesOtherwise()) {
    drawCapturedDraws();
    return false;
  }
  if (s_nCaptured == 0) {
    if (pictureKept() || g_bRecording || deferredCopies() > 0) return false;
    forgetCaptured();
    s_bProbeDue = true;
    s_nFrameUses = textureUses();
    holdTextureUsesFrom(s_nFrameUses + 1);
  }
  if (texturePlacesHeld() <= kMostTexturePlacesHeld) return true;
  drawCapturedDraws();
  return false;
}

bool captureDraw(uint8_t primitive, int count, bool repeatsFound) {
  if (s_bProbeDue) startFrameProbe();
  if (s_bProbing) {
    s_bProbeUnknownSamples = probeSamples(s_oFill);
    if (!probeKnown() || s_bProbeUnknownSamples) {
      static SFillProgram s_oProbed;
      if (s_oProbed.nGeneration != s_oFill.nGeneration) {
        s_oProbed = s_oFill;
        trimForProbe(s_oProbed);
      }
      drawWith(s_oProbed, primitive, count, repeatsFound);
    }
  }
  if (s_nPrograms == 0 || s_oPrograms[s_nPrograms - 1]->nGeneration != s_oFill.nGeneration) {
    poolEntry(s_oPrograms, s_nPrograms++) = s_oFill;
  }
  SCaptured& d = newCaptured(kCapturedDraw);
  d.nPrimitive = primitive;
  d.bRepeatsFound = repeatsFound;
  d.nCount = count;
  d.nVertices = s_oCapturedVertices.size();
  d.nFirsts = s_oCapturedFirsts.size();
  if (repeatsFound) {
    s_oCapturedFirsts.resize(d.nFirsts + size_t(count));
    memcpy(&s_oCapturedFirsts[d.nFirsts], s_oFirst.data(), sizeof(int) * size_t(count));
    for (int i = 0; i < count; ++i) {
      if (s_oFirst[size_t(i)] == i) s_oCapturedVertices.push_back(s_oVertices[size_t(i)]);
    }
  } else {
    s_oCapturedVertices.resize(d.nVertices + size_t(count));
    memcpy(&s_oCapturedVertices[d.nVertices], s_oVertices.data(), sizeof(SInVertex) * size_t(count));
  }
  const SFillProgram& p = s_oFill;
  s_oWrittenInFrame.add({p.nScissorX0, p.nScissorY0, p.nScissorX1, p.nScissorY1, p.bColourUpdate, p.bAlphaUpdate,
                         p.bZCompare && p.bZUpdate});
  letGoIfWrittenOver(false);
  return true;
}

// A texture copy of a left-out frame: captured, its texture claimed as it is when the copy is
// deferred (false where it cannot be: the caller draws what was captured, then copies).
bool captureCopy(STextureCopy& copy, int left, int top, int width, int height) {
  if (pictureKept() || !captureBegins(false)) return false;
  copy.poEncoded = claimCopyTexture(copy);
  if (copy.poEncoded == nullptr) return false;
  deferEncodedTexture(copy.poEncoded);
  if (s_bProbeDue) startFrameProbe();
  SCaptured& d = newCaptured(kCapturedCopy);
  s_oCopyItems.push_back(s_nCaptured - 1);
  d.oCopy = copy;
  d.nLeft = left, d.nTop = top, d.nWidth = width, d.nHeight = height;
  d.nCopyBytes = levelBytes(copy.nFormat, copy.nOutW, copy.nOutH);
  d.bPastDrawDone = false;
  d.bWritesMemory = true;
  if (copy.bClear) s_oWrittenInFrame.add(clearReach(copy.oClear));
  if (s_bProbing) probeCopy(d);
  letGoIfWrittenOver(false);
  return true;
}

// The display copy of a left-out frame being captured: captured too.
void captureFrameEnd(const SDisplayCopy& copy) {
  letGoIfWrittenOver(true);
  SCaptured& d = newCaptured(kCapturedFrameEnd);
  d.oEnd = copy;
  s_oWrittenBefore.add(s_oWrittenInFrame.oReach);
  if (copy.bClear) s_oWrittenBefore.add(clearReach(copy.oClear));
  s_oWrittenInFrame = SCapturedWrites();
  s_nFrameFirst = s_nCaptured;
  s_nFrameUses = textureUses();
  s_bProbeDue = true;
  s_bProbing = false;
  if (++s_nFramesCaptured > kMostFramesCaptured) drawCapturedDraws();
}

}  // namespace

// Nothing the game can see waits for the frame buffer's pixels (the host's reads of it fill
// them first), so the triangles kept stay kept: a frame whose picture is left out may yet
// never be filled. Its deferred copies' memory is the game's from here on, as the copies
// queued before them left it: what it holds is read once they have written it.
void drawDone() {
  settleCopies();
  capturedCopiesAtDrawDone();
  deferredCopiesAtDrawDone();
}

void copyDisplay(bool clear) {
  checkWrites(false);
  if (g_bRecording) recordCopy(true, clear, nullptr);
  ensureEfb();
  int left = s.nCopyLeft, top = s.nCopyTop;
  int width = std::min(s.nCopyWidth, kEfbWidth - left), height = std::min(s.nCopyHeight, kEfbHeight - top);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  SDisplayCopy copy = {true, clear, 0, clearOf(left, top, width, height)};
  if (pictureKept()) {
    // It has written over every pixel of the frames captured before it: they are let go of
    // before it is drawn.
    letGoIfWrittenOver(true);
    drawCapturedDraws();
    const bool queue = fillQueues();
    copy.nNumber = pictureTaken();
    endKeptFrame();
    queueFillWork(displayCopyWork, &copy, static_cast<int>(sizeof copy), queue);
    return;
  }
  pictureLeftOut();
  copy.bPicture = false;
  if (s_nCaptured > 0) {
    captureFrameEnd(copy);
    return;
  }
  endLeftOutCopy(copy);
}

void copyTexture(void* destination, bool clear) {
  if (g_bRecording) recordCopy(false, clear, destination);
  ensureEfb();
  int left = s.nTexCopyLeft, top = s.nTexCopyTop;
  int width = std::min(s.nTexCopyWidth, kEfbWidth - left), height = std::min(s.nTexCopyHeight, kEfbHeight - top);
  const int outW = s.bTexCopyMip ? width / 2 : width, outH = s.bTexCopyMip ? height / 2 : height;
  if (width <= 0 || height <= 0 || outW <= 0 || outH <= 0) {
    // Nothing is copied; the draws before are filled as if it had been.
    drawCapturedDraws();
    if (!fillQueues()) flushFill();
    return;
  }
  STextureCopy copy = {clearOf(left, top, width, height), clear, s.bTexCopyMip, outW, outH, s.nTexCopyFormat,
                       static_cast<uint8_t*>(destination), nullptr};
  if (captureCopy(copy, left, top, width, height)) return;
  drawCapturedDraws();
  // Under a pixel format without alpha every pixel the copy reads is opaque (the format's
  // change made them so, in its turn before the copy).
  if (fillQueues()) {
    copy.poEncoded = claimEncodedTexture(copy.nFormat, outW, outH, copy.pnDestination, true, !s.bEfbAlpha);
    const uint64_t ticket = queueFillWork(textureCopyWork, &copy, static_cast<int>(sizeof copy), true);
    if (copy.poEncoded != nullptr) setEncodedTextureTicket(copy.poEncoded, ticket);
    return;
  }
  if (fillDefers() && !g_bRecording && deferTextureCopy(copy, left, top, width, height)) return;
  // Only the block copied is read (and cleared): the draws' pixels elsewhere are filled
  // later, with the next draws.
  flushFillBlock(left, top, left + width, top + height);
  copy.poEncoded = claimEncodedTexture(copy.nFormat, outW, outH, copy.pnDestination, false);
  textureCopyWork(&copy);
  if (copy.poEncoded != nullptr) keepCopiedTexture(copy.poEncoded);
}

}  // namespace gxraster

uint32_t GXHostEfbColour(int x, int y) {
  using namespace gxraster;
  drawCapturedDraws();
  settleFill();
  if (x < 0 || y < 0 || x >= kEfbWidth || y >= kEfbHeight || s_oColour.empty()) return 0;
  const uint8_t* p = &s_oColour[(size_t(y) * kEfbWidth + x) * 4];
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t GXHostEfbDepth(int x, int y) {
  using namespace gxraster;
  drawCapturedDraws();
  settleFill();
  if (x < 0 || y < 0 || x >= kEfbWidth || y >= kEfbHeight || s_oDepth.empty()) return 0;
  return s_oDepth[size_t(y) * kEfbWidth + x];
}

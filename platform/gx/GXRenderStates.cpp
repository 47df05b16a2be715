/*
 * Each draw passes through setRenderStates, which turns the globals below, the caller's flags and
 * the vertex kind into an SStageSelection and hands that to the helpers in a fixed order: blend,
 * fog and depth, then stage choice, texture binding, generators and program, lights and channels,
 * descriptors, matrices. The last* variables remember what the previous draw used, and the helpers
 * compare against them, so they are updated after all helpers have run. setupVertexDescs has to
 * run before the first draw of a fixed vertex type, because it fills the descriptor lists that
 * setVertexType replays. The APIDLL setters mostly just store a value for the next draw.
 */
#include "platform/gx/GXRenderStates.h"

#include "core/Fatal.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXRenderPacket.h"
#include "platform/gx/GXTevProgram.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"
#include "sdk/gx/GXDisplayList.h"

#include <cstring>

int srcBlend = GX_BL_SRCALPHA;
int destBlend = GX_BL_INVSRCALPHA;
int blendMode = GX_BM_BLEND;
int zCompare = GX_LEQUAL;
GXColor fogColor = {0, 0, 0, 255};
float fogMin = 0.0f;
float fogMax = 8192.0f;
bool enableFog = true;
// Stays pending through unforced draws without the fog flag; sendFog clears it when it next sends
// the fog state.
bool fogModeChanged = false;
bool enableLighting = true;
int glowStrength = 255;
int omniLightScaleFactor = 0;
int multiTextureBlendMode = 0;
bool forceZBufferOff = false;
// A one-shot request for the next packet: position and normal are sent inline while the other
// attributes keep the packet's index mode. setVertexType clears it in its packet path, so a
// fixed-type draw in between leaves it set.
bool directSkeletalPosNormMode = false;
// Read when APIDLLsetAlphaRef runs, so a new function takes effect at the next call of that setter
// and not at the next draw.
int gLastAlphaCompareFunc = GX_GREATER;
int lastAlphaRef = 0;

namespace {

const int kNumFixedVertexTypes = 3;
const int kNothingSent = -1;

// One list for each fixed vertex type, with an extra entry for the GX_VA_NULL that ends a
// descriptor list.
GXVtxDescList vtxDescList[kNumFixedVertexTypes][GX_VA_MAX_ATTR + 1];
// What types 0 to 2 carry, as vertex data flags: 0x19 is position, normal and coordinate set 0;
// 0x60011 swaps the normal for colour and alpha; 0x60019 has both. Keep these in step with the
// attribute lists in setupVertexDescs.
uint32_t vtxFlagList[kNumFixedVertexTypes] = {0x19, 0x60011, 0x60019};

// The descriptors last sent (setVertexType).
int s_nLastDescType = kNothingSent;
int s_nLastInputKind = kNothingSent;
uint32_t s_nLastPacketFlags = 0;
bool s_bLastDirectMode = false;

// The decisions last sent (setRenderStates); kNothingSent where 0 is a valid value.
int lastFlag = kNothingSent;
int lastSrcBlend = kNothingSent;
int lastDestBlend = kNothingSent;
int lastBlendMode = kNothingSent;
int lastMultiTextureBlendMode = kNothingSent;
int lastVertexType = kNothingSent;
uint32_t lastVertexDataFlags = 0xFFFFFFFF;
int lastEnableLighting = kNothingSent;
int lastPrelit = kNothingSent;
int lastUseVertexAlpha = kNothingSent;
int lastZCompare = kNothingSent;
int lastOmniLightScaleFactor = kNothingSent;
// Starts as zeros, which could pass for real map numbers, so s_bStageTexmapKnown makes the first
// bindTextures report a change whatever it finds.
uint8_t lastStageTexmap[kNumTextureStages];
bool s_bStageTexmapKnown = false;
bool s_bTevProgramStale = false;

void setFormat(int format, GXAttr attr, GXCompCnt count, GXCompType type, uint8_t frac) {
  GXSetVtxAttrFmt(static_cast<GXVtxFmt>(format), attr, count, type, frac);
}

// Formats 1 to 6 share the normal and the second colour; they differ in position and
// first colour.
struct SPacketFormat {
  GXCompType ePosition;
  uint8_t nPositionFrac;
  GXCompType eColour0;
};
// Indexed by vertex format. Entry 0 serves the size calculation in packetDirectVertexBytes;
// setupVertexDescs sends format 0 by hand and loops over entries 1 to 6. With 7 fraction bits a
// 16-bit position steps by 1/128 and reaches about 256 units; with 3 bits it steps by 1/8 and
// reaches about 4096.
const SPacketFormat kPacketFormats[7] = {{GX_F32, 0, GX_RGBA8},   {GX_S16, 7, GX_RGB565}, {GX_S16, 7, GX_RGBA8},
                                         {GX_S16, 5, GX_RGB565}, {GX_S16, 3, GX_RGB565}, {GX_S16, 3, GX_RGBA8},
                                         {GX_F32, 0, GX_RGBA4}};

GXCompType packetNormalType(GXCompType position) { return position == GX_F32 ? GX_F32 : GX_S8; }

// Byte normals have 6 fraction bits, so 64 stands for 1.0. Texture coordinates have 10, so 1024
// stands for 1.0 and the range is about -32 to 32.
void setPacketFormat(int format, GXCompType position, uint8_t positionFrac, GXCompType colour0) {
  setFormat(format, GX_VA_POS, GX_POS_XYZ, position, positionFrac);
  GXCompType normal = packetNormalType(position);
  uint8_t normalFrac = position == GX_F32 ? 0 : 6;
  setFormat(format, GX_VA_NRM, GX_NRM_XYZ, normal, normalFrac);
  setFormat(format, GX_VA_NBT, GX_NRM_NBT, normal, normalFrac);
  setFormat(format, GX_VA_CLR0, GX_CLR_RGBA, colour0, 0);
  setFormat(format, GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA4, 0);
  for (int tex = GX_VA_TEX0; tex <= GX_VA_TEX7; ++tex) {
    setFormat(format, static_cast<GXAttr>(tex), GX_TEX_ST, GX_S16, 10);
  }
}

// Uses the processor's current descriptors as a scratch pad: sets them, then reads them back as a
// list that GXSetVtxDescv can replay. It therefore overwrites whatever descriptors were active.
void captureDescriptors(int type, const GXAttr* attrs, int count) {
  GXClearVtxDesc();
  for (int i = 0; i < count; ++i) GXSetVtxDesc(attrs[i], GX_DIRECT);
  GXGetVtxDescv(vtxDescList[type]);
}

// A fraction count of 255 in a packet header marks floats, for which fracBits gives 0; other
// values are the fraction bits of 16-bit integers.
GXCompType fracType(uint8_t frac) { return frac == 255 ? GX_F32 : GX_S16; }
uint8_t fracBits(uint8_t frac) { return frac == 255 ? 0 : frac; }

// The first colour's type in format 7, by what the vertices carry.
GXCompType format7Colour0(uint32_t flags) {
  // The order matters: 0x60400 (colour, alpha, set 1) gives RGBA8, 0x40400 (alpha and set 1
  // without colour) gives RGB565, and colour without alpha falls through to RGBA4.
  // packetAttributes drops the second colour under the same condition as the RGB565 case.
  if ((flags & kVertexColor) && (flags & kVertexAlpha)) return GX_RGBA8;
  if ((flags & kVertexAlpha) && (flags & kVertexTexCoord1) && !(flags & kVertexColor)) return GX_RGB565;
  return GX_RGBA4;
}

// Format 7 follows the packet's header.
void setFormat7(const SGCPacketHeader& header) {
  uint32_t flags = header.nVertexFlags;
  setFormat(7, GX_VA_POS, GX_POS_XYZ, fracType(header.nPositionFrac), fracBits(header.nPositionFrac));
  setFormat(7, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
  setFormat(7, GX_VA_NBT, GX_NRM_NBT, GX_S8, 6);
  setFormat(7, GX_VA_CLR0, GX_CLR_RGBA, format7Colour0(flags), 0);
  setFormat(7, GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA4, 0);
  const uint8_t fracs[4] = {header.nTexCoord0Frac, header.nTexCoord1Frac, header.nTexCoord2Frac,
                            header.nTexCoord3Frac};
  // The fractions go by texture slot, not by which coordinate set fills the slot; packetAttributes
  // packs the sets into consecutive slots.
  for (int i = 0; i < 4; ++i) {
    setFormat(7, static_cast<GXAttr>(GX_VA_TEX0 + i), GX_TEX_ST, fracType(fracs[i]), fracBits(fracs[i]));
  }
}

void sendPacketDescriptors(const SGCPacketHeader& header, GXAttrType input) {
  GXClearVtxDesc();
  GXAttr attributes[kMaxPacketAttributes];
  const int count = packetAttributes(header, attributes);
  // Position and normal can be inline while the rest stays indexed. This relies on
  // packetAttributes putting those two at indices 0 and 1.
  const GXAttrType positionKind = directSkeletalPosNormMode ? GX_DIRECT : input;
  // The position and the normal come first.
  for (int i = 0; i < count; ++i) GXSetVtxDesc(attributes[i], i < 2 ? positionKind : input);
}

bool stageHasTexture(int stage) {
  return desiredTexture[stage] != nullptr && textureStageMapID[stage] != kNoTexMap;
}

// Step 6: which stages this draw uses.
void selectStages(SStageSelection& sel) {
  bool* used = sel.abUsed;
  memset(sel.abUsed, 0, sizeof sel.abUsed);
  int mode = sel.nMode;
  uint32_t vflags = sel.nVertexFlags;
  used[0] = stageHasTexture(0);
  used[12] = stageHasTexture(12);
  used[21] = stageHasTexture(21);
  if (sel.bGobo) {
    // Without a gobo texture of its own, stage 35 takes over the base texture, and stage 0 is
    // dropped so that the texture is not applied by both stages.
    if (desiredTexture[35] == nullptr) {
      desiredTexture[35] = desiredTexture[0];
      used[0] = false;
    }
    used[35] = true;
    loadGoboMatrix();
    if (stageHasTexture(8)) {
      const CXForm& projection = *CMini3D::getObjectToLightMatrixWithProjection();
      // The first row takes column 2 of the light projection, so s follows depth towards the
      // light. The second row is constant, so t is 0.5 everywhere and the falloff texture acts as
      // a one-dimensional ramp.
      for (int i = 0; i < 4; ++i) falloffTexMat2x4[0][i] = projection.m[i][2];
      falloffTexMat2x4[1][0] = falloffTexMat2x4[1][1] = falloffTexMat2x4[1][2] = 0.0f;
      falloffTexMat2x4[1][3] = 0.5f;
      Mtx load = {};
      memcpy(load, falloffTexMat2x4, sizeof falloffTexMat2x4);
      GXLoadTexMtxImm(load, GX_TEXMTX2, GX_MTX2x4);
      used[8] = true;
    }
  } else if (mode != 3) {
    // These stages need lighting switched on and light 0 active; 1 and 13 also need binormals in
    // the vertices.
    if (enableLighting && CMini3D::isLightActive(0)) {
      used[6] = stageHasTexture(6);
      used[20] = stageHasTexture(20);
      used[23] = stageHasTexture(23);
      bool binormals = (vflags & kVertexBinormals) != 0;
      used[1] = stageHasTexture(1) && binormals;
      used[13] = stageHasTexture(13) && binormals;
    }
    used[10] = stageHasTexture(10) && glowStrength > 0;
    used[3] = stageHasTexture(3) && mode == 59 && (vflags & kVertexTexCoord1);
    // A planar reflection replaces stages 23 and 13, so this has to follow the lighting block that
    // may have just switched them on.
    if (stageHasTexture(33)) {
      loadPlanarReflectionMatrix();
      used[33] = true;
      used[23] = false;
      used[13] = false;
    }
  }
  // Maps the transformed normal's x and y from -1..1 to 0..1, with t flipped: y = 1 gives t = -0.5
  // + 0.5 = 0, and y = -1 gives t = 1. It applies in every blend mode.
  if (stageHasTexture(39)) {
    Mtx sphere = {};
    for (int i = 0; i < 3; ++i) {
      sphere[0][i] = 0.5f * nrmMatrix[0][0][i];
      sphere[1][i] = -0.5f * nrmMatrix[0][1][i];
    }
    sphere[0][3] = sphere[1][3] = 0.5f;
    GXLoadTexMtxImm(sphere, GX_TEXMTX3, GX_MTX2x4);
    used[39] = true;
  }
  // The binormal stages displace their counterparts: 1 replaces 21 and 13 replaces 23. This runs
  // last, once both sides are settled.
  if (used[1]) used[21] = false;
  if (used[13]) used[23] = false;
  sel.bDetail = used[12] || used[20];
  sel.bSpecular = used[6];
  // Detail stages and vertex alpha exclude each other, so bDetail must be worked out first.
  sel.bVertexAlpha = (vflags & kVertexAlpha) && !sel.bDetail;
  // The channel is off only when the mode is not 59, lighting is disabled, the vertices are not
  // prelit and no detail stage is used; any one of these failing turns it on.
  sel.bLightingChannel = !(mode != 59 && !enableLighting && !sel.bPrelit && !sel.bDetail);
}

// Step 7: binds the used stages' textures; answers whether any binding changed.
bool bindTextures(const SStageSelection& sel) {
  // A change reported here makes setRenderStates send the generators and the program again, since
  // the program refers to textures by map number.
  bool changed = !s_bStageTexmapKnown;
  for (int stage = 0; stage < kNumTextureStages; ++stage) {
    uint8_t map = textureStageMapID[stage];
    if (map == kNoTexMap) continue;
    CTexture* texture = desiredTexture[stage];
    bool bound = sel.abUsed[stage] && texture != nullptr;
    uint8_t assignment = bound ? map : kNoTexMap;
    if (bound) {
      // lastTexture is kept per map, not per stage. The same texture is still loaded again when it
      // has no texture object, when a clamp mode changed or when everything is forced.
      bool current = lastTexture[map] == texture && texture->m_poTexObj != nullptr;
      if (!current || clampModeChanged || sel.bForce) {
        texture->load(map, map, clampModeS[stage], clampModeT[stage]);
        lastTexture[map] = texture;
        changed = true;
      }
    }
    // Any stage whose map assignment moved changes the program, bound or not.
    if (assignment != lastStageTexmap[stage]) changed = true;
    lastStageTexmap[stage] = assignment;
  }
  s_bStageTexmapKnown = true;
  return changed;
}

void sendBlend(const SStageSelection& sel) {
  bool blend = (sel.nFlags & kRenderBlend) != 0;
  // kNothingSent is -1, which has every flag bit set, so it must be ruled out before a bit of
  // lastFlag is tested.
  bool wasBlend = lastFlag != kNothingSent && (lastFlag & kRenderBlend);
  // Factors that change while blending is off are not sent at once; switching blending on later
  // sends the current ones, because the flag itself has then changed.
  bool factorsChanged = srcBlend != lastSrcBlend || destBlend != lastDestBlend || blendMode != lastBlendMode;
  if (sel.bForce || lastFlag == kNothingSent || blend != wasBlend || (blend && factorsChanged)) {
    GXSetBlendMode(blend ? static_cast<GXBlendMode>(blendMode) : GX_BM_NONE, static_cast<GXBlendFactor>(srcBlend),
                   static_cast<GXBlendFactor>(destBlend), GX_LO_COPY);
  }
}

void sendFog(const SStageSelection& sel) {
  bool fog = (sel.nFlags & kRenderFog) != 0;
  bool wasFog = lastFlag != kNothingSent && (lastFlag & kRenderFog);
  // A new colour, range or enableFog value is not compared here. Between draws that both have the
  // fog flag, it reaches the processor only if fogModeChanged is set as well or the send is
  // forced.
  if (sel.bForce || lastFlag == kNothingSent || fog != wasFog || (fogModeChanged && fog)) {
    GXSetFog(fog && enableFog ? GX_FOG_LIN : GX_FOG_NONE, fogMin, fogMax, zMin, zMax, fogColor);
    fogModeChanged = false;
  }
}

void sendDepth(const SStageSelection& sel) {
  int depth = sel.nFlags & (kRenderDepthWrite | kRenderDepthTest);
  // The masked depth bits are never -1, so the first draw always finds a difference.
  int lastDepth = lastFlag == kNothingSent ? kNothingSent : (lastFlag & (kRenderDepthWrite | kRenderDepthTest));
  if (!sel.bForce && depth == lastDepth && zCompare == lastZCompare) return;
  GXCompare compare = static_cast<GXCompare>(zCompare);
  switch (depth) {
    case kRenderDepthWrite | kRenderDepthTest: GXSetZMode(1, compare, 1); break;
    case kRenderDepthTest: GXSetZMode(1, compare, 0); break;
    // Writing without testing still needs the compare unit enabled, because the processor does not
    // update depth while it is off; GX_ALWAYS lets every pixel through.
    case kRenderDepthWrite: GXSetZMode(1, GX_ALWAYS, 1); break;
    default: GXSetZMode(0, GX_ALWAYS, 0); break;
  }
}

void loadMatrices(const SStageSelection& sel) {
  // A copy, so that the emboss scale below reaches the processor without altering nrmMatrix, which
  // the sphere-map code in selectStages also reads.
  Mtx normal;
  memcpy(normal, nrmMatrix[0], sizeof normal);
  if (sel.abUsed[1]) {
    // The emboss texel offset.
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) normal[r][c] *= 0.01f;
    }
  }
  GXLoadNrmMtxImm(normal, GX_PNMTX0);
  GXLoadPosMtxImm(posMatrix[0], GX_PNMTX0);
  // The second position and normal pair goes to its own slot and is never scaled for emboss.
  GXLoadPosMtxImm(posMatrix[1], GX_PNMTX3);
  GXLoadNrmMtxImm(nrmMatrix[1], GX_PNMTX3);
  Mtx texture = {};
  memcpy(texture, texMat2x4[0], sizeof texMat2x4[0]);
  GXLoadTexMtxImm(texture, GX_TEXMTX0, GX_MTX2x4);
}

}  // namespace

void setupVertexDescs() {
  // Format 0 is plain floats with 32-bit colours, used by directly supplied vertices. Formats 1 to
  // 6 follow the table, and format 7 is left to setFormat7, which needs a packet header.
  for (int tex = GX_VA_TEX0; tex <= GX_VA_TEX7; ++tex) setFormat(0, static_cast<GXAttr>(tex), GX_TEX_ST, GX_F32, 0);
  setFormat(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  setFormat(0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
  setFormat(0, GX_VA_NBT, GX_NRM_NBT, GX_F32, 0);
  setFormat(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  setFormat(0, GX_VA_CLR1, GX_CLR_RGBA, GX_RGBA8, 0);
  for (int format = 1; format <= 6; ++format) {
    const SPacketFormat& f = kPacketFormats[format];
    setPacketFormat(format, f.ePosition, f.nPositionFrac, f.eColour0);
  }

  const GXAttr lit[] = {GX_VA_POS, GX_VA_NRM, GX_VA_TEX0};
  const GXAttr prelit[] = {GX_VA_POS, GX_VA_CLR0, GX_VA_TEX0};
  const GXAttr litColour[] = {GX_VA_POS, GX_VA_NRM, GX_VA_CLR0, GX_VA_TEX0};
  captureDescriptors(kWiiVertexLit, lit, 3);
  captureDescriptors(kWiiVertexPrelit, prelit, 3);
  captureDescriptors(kWiiVertexLitColor, litColour, 4);
  // Capturing left the processor with the last list: the next draw must send its own.
  s_nLastDescType = kNothingSent;
}

int packetAttributes(const SGCPacketHeader& header, GXAttr* attributes) {
  const uint32_t flags = header.nVertexFlags;
  int count = 0;
  attributes[count++] = GX_VA_POS;
  // The normal slot is filled whether or not kVertexNormal is set, and binormals turn it into the
  // combined NBT attribute. Coordinate set 0 is likewise always present.
  attributes[count++] = (flags & kVertexBinormals) ? GX_VA_NBT : GX_VA_NRM;
  if (flags & (kVertexColor | kVertexAlpha)) attributes[count++] = GX_VA_CLR0;
  const bool alphaWithSet1NoColour = (flags & kVertexAlpha) && (flags & kVertexTexCoord1) && !(flags & kVertexColor);
  if ((flags & kVertexColor2) && !alphaWithSet1NoColour) attributes[count++] = GX_VA_CLR1;
  // Sets that are present take consecutive slots: with kVertexTexCoordExtraA but no
  // kVertexTexCoord1, the extra set lands in GX_VA_TEX1. With every optional attribute the count
  // is 8, so the caller's array must hold kMaxPacketAttributes.
  int tex = GX_VA_TEX0;
  attributes[count++] = static_cast<GXAttr>(tex++);
  for (uint32_t set : {kVertexTexCoord1, kVertexTexCoordExtraA, kVertexTexCoordExtraB})
    if (flags & set) attributes[count++] = static_cast<GXAttr>(tex++);
  return count;
}

int packetDirectVertexBytes(const SGCPacketHeader& header, int format) {
  GXAttr attributes[kMaxPacketAttributes];
  const int count = packetAttributes(header, attributes);
  const uint8_t texFracs[4] = {header.nTexCoord0Frac, header.nTexCoord1Frac, header.nTexCoord2Frac,
                               header.nTexCoord3Frac};
  // The types chosen below must match what setupVertexDescs and setFormat7 send, or the size will
  // not be what the processor reads per vertex. Example: flags 0x20019 in format 1 give 6 for the
  // position, 3 for the normal, 2 for the colour and 4 for the coordinates, 15 bytes in all.
  int bytes = 0;
  for (int i = 0; i < count; ++i) {
    const GXAttr attr = attributes[i];
    GXCompType type;
    if (format == 7) {
      switch (attr) {
        case GX_VA_POS: type = fracType(header.nPositionFrac); break;
        case GX_VA_NRM: case GX_VA_NBT: type = GX_S8; break;
        case GX_VA_CLR0: type = format7Colour0(header.nVertexFlags); break;
        case GX_VA_CLR1: type = GX_RGBA4; break;
        default: type = fracType(texFracs[(attr - GX_VA_TEX0) & 3]); break;
      }
    } else {
      const SPacketFormat& f = kPacketFormats[format];
      switch (attr) {
        case GX_VA_POS: type = f.ePosition; break;
        case GX_VA_NRM: case GX_VA_NBT: type = format == 0 ? GX_F32 : packetNormalType(f.ePosition); break;
        case GX_VA_CLR0: type = f.eColour0; break;
        case GX_VA_CLR1: type = format == 0 ? GX_RGBA8 : GX_RGBA4; break;
        default: type = format == 0 ? GX_F32 : GX_S16; break;
      }
    }
    // GX_VA_NBT is numbered above the texture attributes, so it has to be tested before the attr
    // >= GX_VA_TEX0 comparison, which would otherwise take it for a coordinate.
    const GXCompCnt components = attr == GX_VA_POS ? GX_POS_XYZ : attr == GX_VA_NBT ? GX_NRM_NBT
                                 : attr == GX_VA_NRM ? GX_NRM_XYZ : attr >= GX_VA_TEX0 ? GX_TEX_ST : GX_CLR_RGBA;
    bytes += gxlist::directAttributeBytes(attr, static_cast<uint8_t>(components), static_cast<uint8_t>(type));
  }
  return bytes;
}

void setVertexType(int vertexType, const SGCPacketHeader* header) {
  if (vertexType >= 0 && vertexType < kNumFixedVertexTypes) {
    if (vertexType != s_nLastDescType || forceStateChanges) {
      GXClearVtxDesc();
      GXSetVtxDescv(vtxDescList[vertexType]);
      reloadMatrices = true;
      s_nLastDescType = vertexType;
    }
    return;
  }
  // Any other type, or a packet without a header, leaves the current descriptors in place.
  if (vertexType != kWiiVertexRenderPacket || header == nullptr) return;
  GXAttrType input = header->nIndexMode == 1 ? GX_INDEX8 : header->nIndexMode == 2 ? GX_INDEX16 : GX_DIRECT;
  reloadMatrices = true;
  bool same = s_nLastDescType == vertexType && s_nLastInputKind == input &&
              s_nLastPacketFlags == header->nVertexFlags && s_bLastDirectMode == directSkeletalPosNormMode;
  // Formats 6 and 7 get their descriptors sent on every draw, even when nothing else differs.
  bool rebuild = forceStateChanges || !same || header->nVertexFormat == 6 || header->nVertexFormat == 7;
  if (rebuild) {
    sendPacketDescriptors(*header, input);
    s_nLastDescType = vertexType;
    s_nLastInputKind = input;
    s_nLastPacketFlags = header->nVertexFlags;
    // Recorded before the mode is cleared below: after an inline packet, the next ordinary one
    // sees true against false and rebuilds its descriptors with indexed positions.
    s_bLastDirectMode = directSkeletalPosNormMode;
  }
  // A packet never hands the inline mode on to the one after it, whether its descriptors
  // were rebuilt or not.
  directSkeletalPosNormMode = false;
  // Sent for every format 7 packet, because two packets with equal flags can still differ in their
  // fraction bits.
  if (header->nVertexFormat == 7) setFormat7(*header);
}

void setRenderStates(int flags, int vertexType, const SGCPacketHeader* header) {
  SStageSelection sel;
  sel.bForce = forceStateChanges;
  // Clears both depth bits, so 0xE8 becomes 0x28. The masked value is also what lastFlag keeps, so
  // toggling forceZBufferOff makes the next sendDepth see a difference.
  sel.nFlags = forceZBufferOff ? flags & ~(kRenderDepthWrite | kRenderDepthTest) : flags;
  sel.nMode = multiTextureBlendMode;
  sel.nVertexType = vertexType;
  bool packet = vertexType == kWiiVertexRenderPacket && header != nullptr;
  // A packet type without a header borrows the flags of the prelit type.
  int fixedType = vertexType >= 0 && vertexType < kNumFixedVertexTypes ? vertexType : kWiiVertexPrelit;
  sel.nVertexFlags = packet ? header->nVertexFlags : vtxFlagList[fixedType];
  uint32_t vflags = sel.nVertexFlags;
  int mode = sel.nMode;
  // A first colour or a second coordinate set counts as baked lighting. Mode 41 overrides that for
  // vertices with normals: type 2 (0x60019) is then lit, while type 1 (0x60011) has no normal and
  // stays prelit.
  sel.bPrelit = mode == 59 || mode == 60 || (vflags & (kVertexColor | kVertexTexCoord1)) != 0;
  if (mode == 41 && (vflags & kVertexNormal)) sel.bPrelit = false;
  sel.bGobo = mode == 1 || mode == 30 || (mode == 12 && !sel.bPrelit);

  sendBlend(sel);
  sendFog(sel);
  sendDepth(sel);
  selectStages(sel);
  // bindTextures stands on the left of the || so that it runs even when the program is already
  // known to be stale.
  bool changed = bindTextures(sel) || s_bTevProgramStale;
  s_bTevProgramStale = false;
  // lastPrelit is checked against kNothingSent separately, since an unlit -1 would otherwise
  // compare equal to a bPrelit of false.
  bool same = !changed && !sel.bForce && sel.bPrelit == (lastPrelit == 1) && lastPrelit != kNothingSent &&
              mode == lastMultiTextureBlendMode && (enableLighting ? 1 : 0) == lastEnableLighting &&
              vertexType == lastVertexType && vflags == lastVertexDataFlags &&
              (sel.bVertexAlpha ? 1 : 0) == lastUseVertexAlpha && omniLightScaleFactor == lastOmniLightScaleFactor;
  if (!same) sendTexCoordGensAndTevProgram(sel);
  sendLightsAndChannels(sel);
  sendChannelColors(sel);
  setVertexType(vertexType, packet ? header : nullptr);
  loadMatrices(sel);

  // These requests are cleared once every helper has seen them; setVertexType and bindTextures
  // read the globals directly, so clearing them earlier would lose a forced or clamp update.
  reloadMatrices = false;
  clampModeChanged = false;
  forceStateChanges = false;
  lastFlag = sel.nFlags;
  lastSrcBlend = srcBlend;
  lastDestBlend = destBlend;
  lastBlendMode = blendMode;
  lastMultiTextureBlendMode = mode;
  lastVertexType = vertexType;
  lastVertexDataFlags = vflags;
  lastEnableLighting = enableLighting ? 1 : 0;
  lastPrelit = sel.bPrelit ? 1 : 0;
  lastUseVertexAlpha = sel.bVertexAlpha ? 1 : 0;
  lastZCompare = zCompare;
  lastOmniLightScaleFactor = omniLightScaleFactor;
}

// Affects the generators and the program alone; cached blend, fog, depth and descriptor decisions
// stay valid.
void forgetTevProgram() { s_bTevProgramStale = true; }

int APIDLLsetConstantColor(float a, float r, float g, float b) {
  // Clamps to 0..1 and truncates, so 0.5 becomes 127 and 1.0 becomes 255. Alpha comes first in the
  // arguments but last in GXColor.
  auto byte = [](float v) { return static_cast<uint8_t>((v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) * 255.0f); };
  constantColor = GXColor{byte(r), byte(g), byte(b), byte(a)};
  return 1;
}

int APIDLLenableLighting(int enable) {
  enableLighting = enable != 0;
  return 1;
}

int APIDLLsetAlphaRef(int reference) {
  lastAlphaRef = reference;
  // With the alpha test on, the depth compare moves after texturing, so that pixels the test
  // rejects do not write depth. With a reference of 0 or less every pixel passes, and the compare
  // can go back before texturing.
  if (reference > 0) {
    GXSetAlphaCompare(static_cast<GXCompare>(gLastAlphaCompareFunc), static_cast<uint8_t>(reference & 0xFF),
                      GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(0);
  } else {
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(1);
  }
  return 1;
}

int APIDLLsetMultiTextureBlend(int mode) {
  switch (mode) {
    case 0: case 1: case 3: case 12: case 30: case 41: case 42: case 43: case 59: case 60:
      multiTextureBlendMode = mode;
      return 1;
    default:
      // No value is returned on this path, so it depends on GTFO not coming back.
      GTFO("Unsupported multitexture blend mode: %d!", mode);
  }
}

int APIDLLselectMaterial(const void*) {
  // The device never passes a material; the fixed settings (vertex alpha usable, no
  // foliage lighting, emboss offset 0.01, coordinate set 0 on every stage) are constants
  // of the program here, so there is nothing to restore.
  return 1;
}

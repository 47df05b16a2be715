/*
 * Draws prebuilt packets: big-endian blocks with a 32-byte header, a display list, an attribute
 * array and, for skinned ones, skin records. renderPacketList decodes each header with read, sends
 * static packets as arrays and display list, and hands skinned ones to drawSkinnedPacket. That one
 * transforms the vertices on the CPU, into a cache when there is room, and then calls the packet's
 * list over the cached vertices or writes them inline. read must succeed before the other header
 * methods run, as they rely on the lengths it checked.
 */
#include "platform/gx/GXRenderPacket.h"

#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/SkinnedVertexCache.h"
#include "render/Mini3D.h"
#include "render/RenderPacket.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXDisplayList.h"

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const int kTransformedVertexBytes = 24;

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
int16_t s16(const uint8_t* p) { return static_cast<int16_t>(be16(p)); }

// A fraction byte of 255 means two 4-byte floats; any other means two 16-bit values.
int texCoordBytes(uint8_t frac) { return frac == 255 ? 8 : 4; }

// Offset of the skin records from the block's start.
uint64_t skinOffset(const SGCPacketHeader& h) {
  // The sum is taken in 64 bits so that large lengths cannot wrap. A list of 64 bytes, an array of
  // 100 and one offset unit give 32 + 64 + 100 + 8 = 204.
  return 0x20ull + h.nDisplayListLength + h.nArrayLength + 8ull * h.nSkinOffsetUnits;
}

// A stored 0, or anything above 3, counts as four bones. skinRecordsFit, bonesKnown and
// transformSkin all step by this count and must agree on it.
int boneCountOf(uint8_t stored) { return stored >= 1 && stored <= 3 ? stored : 4; }

// Bytes of one stored value scaled by 2^-bits (a fraction byte above 15 is meaningless
// for 16-bit values and reads as 15).
float fixedScale(uint8_t bits) { return 1.0f / static_cast<float>(1 << (bits > 15 ? 15 : bits)); }

// Every bone index of the records names a bone of the current skeleton.
bool bonesKnown(const SGCPacketHeader& h, int vertexCount) {
  // A record is 12 bytes of position and normal, the bone count, a 16-bit weight for each bone and
  // then a one-byte index for each: 16 bytes with one bone, 25 with four. No length is checked
  // here, so skinRecordsFit has to pass first.
  const uint8_t* at = h.poBlock + skinOffset(h);
  for (int v = 0; v < vertexCount; ++v) {
    int bones = boneCountOf(at[12]);
    for (int b = 0; b < bones; ++b) {
      if (CMini3D::theBoneList == nullptr || at[13 + 2 * bones + b] >= CMini3D::theBoneCount) return false;
    }
    at += 13 + 3 * bones;
  }
  return true;
}

// p' = sum of weight x (bone x (p, 1)); n' = sum of weight x (bone rotation x n), not
// renormalised.
void transformSkin(const SGCPacketHeader& h, int vertexCount, float* out) {
  const uint8_t* at = h.poBlock + skinOffset(h);
  // With 8 fraction bits a stored position of 384 becomes 1.5; normals have 15, so 16384 becomes
  // 0.5.
  float positionScale = fixedScale(h.nPositionFrac);
  const float normalScale = 1.0f / 32768.0f;
  for (int v = 0; v < vertexCount; ++v) {
    float p[3], n[3];
    for (int i = 0; i < 3; ++i) {
      p[i] = s16(at + 2 * i) * positionScale;
      n[i] = s16(at + 6 + 2 * i) * normalScale;
    }
    int bones = boneCountOf(at[12]);
    float po[3] = {0, 0, 0}, no[3] = {0, 0, 0};
    for (int b = 0; b < bones; ++b) {
      float weight = s16(at + 13 + 2 * b) * positionScale;
      const float(*m)[4] = CMini3D::theBoneList[at[13 + 2 * bones + b]].m;
      for (int r = 0; r < 3; ++r) {
        // The fourth column moves positions only; a normal is not shifted. Nothing divides by the
        // total weight, so weights that do not add up to 1 scale the vertex.
        po[r] += weight * (m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3]);
        no[r] += weight * (m[r][0] * n[0] + m[r][1] * n[1] + m[r][2] * n[2]);
      }
    }
    float* dst = out + 6 * v;
    memcpy(dst, po, sizeof po);
    memcpy(dst + 3, no, sizeof no);
    at += 13 + 3 * bones;
  }
}

// Rewrites each float of the block in big-endian byte order, in place.
void storeSkinnedVerticesBigEndian(float* values, int count) {
  for (int i = 0; i < count; ++i) {
    uint32_t bits;
    memcpy(&bits, values + i, 4);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
                              static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    memcpy(values + i, bytes, 4);
  }
}

// The arrays of a skinned packet's attribute array: colours, texture coordinate 0 and the
// sets of flags 0x20 and 0x40, each in its quantised size.
void setSkinnedArrays(const SGCPacketHeader& h) {
  // This array starts with the colours, unlike the one render() reads, because position and normal
  // come out of the skin records.
  const uint8_t* array = h.attributeArray();
  int offset = 0;
  uint32_t flags = h.nVertexFlags;
  if (flags & kVertexAlpha) {
    GXSetArray(GX_VA_CLR0, array + offset, h.nStride);
    offset += 2;
  }
  if (flags & kVertexColor2) {
    GXSetArray(GX_VA_CLR1, array + offset, h.nStride);
    offset += 2;
  }
  // Coordinate slots are given out without gaps: with only kVertexTexCoordExtraB set, that set
  // lands in the slot right after the first.
  int tex = GX_VA_TEX0;
  GXSetArray(static_cast<GXAttr>(tex++), array + offset, h.nStride);
  offset += 4;
  if (flags & kVertexTexCoordExtraA) {
    GXSetArray(static_cast<GXAttr>(tex++), array + offset, h.nStride);
    offset += 4;
  }
  if (flags & kVertexTexCoordExtraB) GXSetArray(static_cast<GXAttr>(tex), array + offset, h.nStride);
}

void sendIndex(uint16_t index, bool wide, void (*narrow8)(uint8_t), void (*narrow16)(uint16_t)) {
  if (wide) {
    narrow16(index);
  } else {
    narrow8(static_cast<uint8_t>(index));
  }
}

// The inline path: every vertex's transformed position and normal go into the command
// stream, the other attributes by index. Answers false (nothing sent) when the display
// list's index stream does not fit or names a vertex the packet lacks.
bool drawInline(const SGCPacketHeader& h, const float* vertices, int vertexCount, int faceCount, int flags) {
  bool wide = h.nIndexMode == 2;
  int indexBytes = wide ? 2 : 1;
  int perVertex = h.nIndicesPerVertex;
  int count = 3 * faceCount;
  // Four bytes come before the indices. With 100 faces, 3 indices a vertex and wide indices the
  // list must hold 4 + 300 x 3 x 2 = 1804 bytes.
  uint64_t need = 4ull + uint64_t(count) * perVertex * indexBytes;
  if (perVertex < 1 || need > h.nDisplayListLength || count > 0xFFFF) return false;
  const uint8_t* stream = h.displayList() + 4;
  for (int k = 0; k < count; ++k) {
    const uint8_t* at = stream + k * perVertex * indexBytes;
    // Only the first index of each corner is checked, because the drawing loop uses that one for
    // every attribute. This pass finishes before GXBegin, since a primitive once begun needs all
    // its vertices.
    if ((wide ? be16(at) : *at) >= vertexCount) return false;
  }
  // Raised before setRenderStates, which has to describe position and normal as values in the
  // stream and not as indices.
  directSkeletalPosNormMode = true;
  setRenderStates(flags, kWiiVertexRenderPacket, &h);
  uint32_t vflags = h.nVertexFlags;
  OSLockMutex(&renderMutex);
  GXBegin(GX_TRIANGLES, static_cast<GXVtxFmt>(h.nVertexFormat), static_cast<uint16_t>(count));
  for (int k = 0; k < count; ++k) {
    const uint8_t* at = stream + k * perVertex * indexBytes;
    uint16_t index = wide ? be16(at) : *at;
    const float* v = vertices + 6 * index;
    GXPosition3f32(v[0], v[1], v[2]);
    GXNormal3f32(v[3], v[4], v[5]);
    if (vflags & kVertexAlpha) sendIndex(index, wide, GXColor1x8, GXColor1x16);
    if (vflags & kVertexColor2) sendIndex(index, wide, GXColor1x8, GXColor1x16);
    sendIndex(index, wide, GXTexCoord1x8, GXTexCoord1x16);
    if (vflags & kVertexTexCoordExtraA) sendIndex(index, wide, GXTexCoord1x8, GXTexCoord1x16);
    if (vflags & kVertexTexCoordExtraB) sendIndex(index, wide, GXTexCoord1x8, GXTexCoord1x16);
  }
  GXEnd();
  GXFlush();
  OSUnlockMutex(&renderMutex);
  return true;
}

}  // namespace

bool SGCPacketHeader::read(const uint8_t* block, int blockLength) {
  if (block == nullptr || blockLength < 0x20) return false;
  nDisplayListLength = be32(block);
  nVertexFlags = be32(block + 4);
  nArrayLength = be32(block + 8);
  nStride = block[0x0C];
  nPositionFrac = block[0x0D];
  nTexCoord0Frac = block[0x0E];
  nIndexMode = block[0x0F];
  nVertexFormat = block[0x10];
  nVersion = block[0x11];
  nTexCoord1Frac = block[0x12];
  nTexCoord2Frac = block[0x13];
  nTexCoord3Frac = block[0x14];
  nIndicesPerVertex = block[0x15];
  nSkinOffsetUnits = block[0x16];
  // The header points into the block and copies no vertex data, so the block must outlive it.
  poBlock = block;
  nBlockLength = blockLength;
  // Format 0 holds the float layout of CPU-built geometry, so packets may name only 1 to 7.
  if (nIndexMode > 2 || nVertexFormat < 1 || nVertexFormat > 7) return false;
  // At least 4 bytes, because displayListVertexCount reads the count at bytes 2 and 3 of the list.
  if (nDisplayListLength < 4 || 0x20ull + nDisplayListLength + nArrayLength > uint64_t(blockLength)) return false;
  return nIndexMode == 0 || (nStride > 0 && nIndicesPerVertex > 0);
}

bool SGCPacketHeader::sameFormat(const SGCPacketHeader& o) const {
  // Compares what the render states depend on. Stride and lengths are left out, as render() sends
  // them with each packet.
  return nVertexFlags == o.nVertexFlags && nIndexMode == o.nIndexMode && nPositionFrac == o.nPositionFrac &&
         nTexCoord0Frac == o.nTexCoord0Frac && nTexCoord1Frac == o.nTexCoord1Frac &&
         nTexCoord2Frac == o.nTexCoord2Frac && nTexCoord3Frac == o.nTexCoord3Frac &&
         nVertexFormat == o.nVertexFormat;
}

int SGCPacketHeader::displayListVertexCount() const { return be16(poBlock + 0x22); }

bool SGCPacketHeader::skinRecordsFit(int vertexCount) const {
  uint64_t offset = skinOffset(*this);
  for (int v = 0; v < vertexCount; ++v) {
    // The fixed 13 bytes must lie inside the block before the bone count in the last of them is
    // read. An overrun by the weights and indices is caught on the next turn or at the end.
    if (offset + 13 > uint64_t(nBlockLength)) return false;
    offset += 13 + 3 * boneCountOf(poBlock[offset + 12]);
  }
  return offset <= uint64_t(nBlockLength);
}

bool SGCPacketHeader::displayListFits(char* text, int size) const {
  // The processor takes display lists in 32-byte blocks, so a length of 100 is refused while 96
  // and 128 pass.
  if (nDisplayListLength % 32 != 0) {
    std::snprintf(text, size, "a display list of %u bytes is not whole 32-byte blocks", nDisplayListLength);
    return false;
  }
  gxlist::SWalk walk;
  if (nIndexMode == 0) {
    // The vertices sit in the list itself, each in the format its draw names.
    walk = gxlist::walk(
        displayList(), nDisplayListLength, [this](uint8_t format) { return packetDirectVertexBytes(*this, format); },
        [](const gxlist::SDraw&) {});
  } else {
    GXAttr attributes[kMaxPacketAttributes];
    // An indexed vertex takes one index for each attribute: four attributes with 16-bit indices
    // make 8 bytes.
    const int vertexBytes = packetAttributes(*this, attributes) * (nIndexMode == 2 ? 2 : 1);
    walk = gxlist::walk(
        displayList(), nDisplayListLength, [vertexBytes](uint8_t) { return vertexBytes; },
        [](const gxlist::SDraw&) {});
  }
  if (walk.eFault == gxlist::kFaultNone) return true;
  gxlist::describe(walk, text, size);
  return false;
}

void SGCPacketHeader::render() const {
  // Index mode 0 keeps its vertices in the list and needs no arrays. The offsets below add up in
  // the order the attributes lie in one element: a quantised position (6), a plain normal (3) and
  // one colour (2) put texture coordinate 0 at byte 11.
  if (nIndexMode == 1 || nIndexMode == 2) {
    const uint8_t* at = attributeArray();
    int offset = 0;
    uint32_t flags = nVertexFlags;
    GXSetArray(GX_VA_POS, at, nStride);
    offset += nPositionFrac == 255 ? 12 : 6;
    GXSetArray((flags & kVertexBinormals) ? GX_VA_NBT : GX_VA_NRM, at + offset, nStride);
    offset += (flags & kVertexBinormals) ? 9 : 3;
    if (flags & (kVertexColor | kVertexAlpha)) {
      GXSetArray(GX_VA_CLR0, at + offset, nStride);
      bool both = (flags & kVertexColor) && (flags & kVertexAlpha);
      offset += both ? 4 : 2;
    }
    if (flags & kVertexColor2) {
      GXSetArray(GX_VA_CLR1, at + offset, nStride);
      offset += 2;
    }
    const uint8_t fracs[3] = {nTexCoord1Frac, nTexCoord2Frac, nTexCoord3Frac};
    int tex = GX_VA_TEX0;
    GXSetArray(static_cast<GXAttr>(tex++), at + offset, nStride);
    offset += texCoordBytes(nTexCoord0Frac);
    int extra = 0;
    const uint32_t sets[3] = {kVertexTexCoord1, kVertexTexCoordExtraA, kVertexTexCoordExtraB};
    for (uint32_t set : sets) {
      if (!(flags & set)) continue;
      GXSetArray(static_cast<GXAttr>(tex++), at + offset, nStride);
      // The fractions go to the sets present, in turn: if only kVertexTexCoordExtraA is set, it
      // takes nTexCoord1Frac.
      offset += texCoordBytes(fracs[extra++]);
    }
  }
  GXFlush();
  GXCallDisplayList(displayList(), nDisplayListLength);
}

void drawSkinnedPacket(const SGCPacketHeader& h, int vertexCount, int faceCount, int flags) {
  if (vertexCount > kMaxSkinnedVertices || vertexCount < 0 || h.nIndexMode == 0) return;
  if (!h.skinRecordsFit(vertexCount) || !bonesKnown(h, vertexCount)) return;
  int key = CMini3D::boneCacheID;
  // Pose, block and frame are looked up together, so a packet drawn again with the same bones in
  // one frame can skip the transform.
  SSkeletalRenderCacheEntry* entry = findSkeletalRenderCacheEntry(key, h.poBlock, currentFrameNumber);
  if (entry == nullptr) {
    entry = addSkeletalRenderCacheEntry(key, h.poBlock, vertexCount * kTransformedVertexBytes);
    // A full cache is not a failure: the vertices go to the shared temporary buffer, where they
    // last until the next transform into it, and are sent inline below.
    float* destination = entry != nullptr ? reinterpret_cast<float*>(entry->nBlock) : CMini3D::tempVertexBuffer;
    transformSkin(h, vertexCount, destination);
    // The cached vertices are the graphics processor's arrays, which it reads big-endian;
    // the inline path sends its values through the command calls instead.
    if (entry != nullptr) storeSkinnedVerticesBigEndian(destination, 6 * vertexCount);
    // The processor's vertex cache may still hold what lay at this address before.
    GXInvalidateVtxCache();
  }
  setSkinnedArrays(h);
  if (entry != nullptr) {
    setRenderStates(flags, kWiiVertexRenderPacket, &h);
    const uint8_t* block = reinterpret_cast<const uint8_t*>(entry->nBlock);
    GXSetArray(GX_VA_POS, block, kTransformedVertexBytes);
    GXSetArray((h.nVertexFlags & kVertexBinormals) ? GX_VA_NBT : GX_VA_NRM, block + 12, kTransformedVertexBytes);
    GXFlush();
    GXCallDisplayList(h.displayList(), h.nDisplayListLength);
  } else {
    drawInline(h, CMini3D::tempVertexBuffer, vertexCount, faceCount, flags);
  }
}

int APIDLLpolyListGCBoneVertex(void* packet, int vertexCount, const uint16_t*, int faceCount, int flags,
                               const SBoneVertex*) {
  SGCPacketHeader header;
  // The block was checked whole when it was loaded; its length is not known here.
  if (!header.read(static_cast<const uint8_t*>(packet), INT_MAX)) return 1;
  drawSkinnedPacket(header, vertexCount, faceCount, flags);
  return 1;
}

void CRenderPacket::renderPacketList(CRenderPacket** list, int count) {
  // Must come before the first packet, as the loop itself loads no matrix.
  if (CMini3D::newMatrixFlag) CMini3D::loadMatrix();
  CMini3D::stats.m_nDrawCalls += count;
  SGCPacketHeader last{};
  bool haveLast = false;
  for (int i = 0; i < count; ++i) {
    CRenderPacket* packet = list[i];
    if (packet == nullptr || packet->m_poData == nullptr) continue;
    if (packet->m_nVertexCount > kMaxVertexCount || packet->m_nFaceCount > kMaxFaceCount) continue;
    SGCPacketHeader header;
    if (!header.read(packet->m_poData, packet->m_nDataLength)) continue;
    int flags = CMini3D::polyFlag | (CMini3D::blendFlag ? kRenderBlend : 0) | (CMini3D::fogFlag ? kRenderFog : 0);
    if (packet->m_nType == kRenderPacketSkinned) {
      CMini3D::stats.m_nPolygons += packet->m_nFaceCount;
      CMini3D::stats.m_nVertices += 3 * packet->m_nFaceCount;
      drawSkinnedPacket(header, packet->m_nVertexCount, packet->m_nFaceCount, flags);
      // A skinned packet sent descriptors and arrays of its own: the next static packet
      // sets its states again even when its header equals the last static one.
      haveLast = false;
      continue;
    }
    CMini3D::stats.m_nPolygons += packet->m_nFaceCount;
    CMini3D::stats.m_nVertices += header.displayListVertexCount();
    // A run of static packets with equal formats sends its states once; arrays and list still go
    // out for each.
    if (!haveLast || !header.sameFormat(last)) {
      setRenderStates(flags, kWiiVertexRenderPacket, &header);
      last = header;
      haveLast = true;
    }
    header.render();
  }
}

#include "render/RenderPacket.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "render/MorphTarget.h"
#include "platform/gx/GXRenderPacket.h"
#include "sdk/gx/GX.h"

#include <cstdint>
#include <new>

CRenderPacket::CRenderPacket()
    : m_nDataLength(0), m_nType(kRenderPacketStatic), m_nVertexCount(0), m_nFaceCount(0), m_poData(nullptr),
      m_poIndexList(nullptr) {}

CRenderPacket::~CRenderPacket() { freeMemory(); }

void CRenderPacket::loadData(CInStream& stream) {
  if (m_nType != kRenderPacketSkinned && m_nType != kRenderPacketStatic) {
    GTFO("Unknown render packet type %d", m_nType);
  }
  if (m_nDataLength < kGCPacketHeaderSize) GTFO("Render packet data of %d bytes is too short", m_nDataLength);
  ourFree(m_poData);
  int size = (m_nDataLength + 31) & ~31;
  void* block = m_nType == kRenderPacketSkinned ? ourMemAlign(64, size) : ourMemAlign2(64, size);
  if (block == nullptr) GTFO("Out of memory");
  m_poData = static_cast<uint8_t*>(block);
  if (stream.read(m_poData, m_nDataLength) != m_nDataLength) GTFO("Render packet data is truncated");
  for (int i = m_nDataLength; i < size; ++i) m_poData[i] = 0;
  if (m_poData[0x11] != kGCPacketVersion) {
    GTFO("Render packet version out of date.  Rebuild all sets/model non-incrementally!");
  }
  SGCPacketHeader header;
  if (!header.read(m_poData, m_nDataLength)) GTFO("Render packet data is corrupt");
  if (m_nType == kRenderPacketSkinned && !header.skinRecordsFit(m_nVertexCount)) {
    GTFO("Render packet skin records are corrupt");
  }
  // The processor reads the block from memory: nothing of it may stay in a cache.
  GXInvalidateVtxCache();
  for (int i = 0; i < m_nMorphTargetCount; ++i) m_poMorphTargets[i].loadData(stream);
}

namespace {

void readPacketHeaderWord(CInStream& stream, int* value) {
  if (!readBinary(stream, value)) GTFO("CRenderPacket::loadHeader - Unexpected end of file");
}

}  // namespace

void CRenderPacket::loadHeader(CInStream& stream) {
  int version = 0;
  readPacketHeaderWord(stream, &version);
  if (version != kRenderPacketVersion) GTFO("CRenderPacket::loadBinary - Unknown version : %d", version);
  readPacketHeaderWord(stream, &m_nDataLength);
  readPacketHeaderWord(stream, &m_nType);
  if (m_nType != kRenderPacketSkinned && m_nType != kRenderPacketStatic)
    GTFO("Unsupported vertex type.  Please rebuild assets non-incrementally.");
  int reserved = 0;
  readPacketHeaderWord(stream, &m_nVertexCount);
  readPacketHeaderWord(stream, &m_nFaceCount);
  readPacketHeaderWord(stream, &reserved);
  int count = 0;
  readPacketHeaderWord(stream, &count);
  // Each morph header takes 10 bytes of the stream: a count the stream cannot back is a
  // corrupt file, not an allocation to attempt.
  int left = streamBytesLeft(stream);
  if (count < 0 || (left >= 0 && static_cast<int64_t>(count) * 10 > left))
    GTFO("CRenderPacket::loadHeader - Invalid morph target count %d", count);
  delete[] m_poMorphTargets;
  m_poMorphTargets = nullptr;
  m_nMorphTargetCount = 0;
  if (count > 0) {
    m_poMorphTargets = new (std::nothrow) CMorphTarget[count];
    if (m_poMorphTargets == nullptr) GTFO("Out of memory");
    m_nMorphTargetCount = count;
    for (int i = 0; i < count; ++i) m_poMorphTargets[i].loadHeader(stream);
  }
}

void CRenderPacket::getMemoryUsage(int* headerBytes, int* dataBytes, int) const {
  if (headerBytes) *headerBytes = 40;
  if (dataBytes) *dataBytes = m_nDataLength;
}

void CRenderPacket::freeMemory() {
  ourFree(m_poData);
  m_poData = nullptr;
  delete[] m_poMorphTargets;
  m_poMorphTargets = nullptr;
  m_nMorphTargetCount = 0;
}

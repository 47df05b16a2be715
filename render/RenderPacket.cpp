#include "render/RenderPacket.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/InStream.h"
#include "platform/gx/GXRenderPacket.h"
#include "sdk/gx/GX.h"

CRenderPacket::CRenderPacket()
    : m_nDataLength(0), m_nType(kRenderPacketStatic), m_nVertexCount(0), m_nFaceCount(0), m_poData(nullptr),
      m_poIndexList(nullptr) {}

CRenderPacket::~CRenderPacket() { ourFree(m_poData); }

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
}

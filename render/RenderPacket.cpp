#include "render/RenderPacket.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "platform/gx/GXRenderPacket.h"
#include "render/MorphTarget.h"
#include "sdk/gx/GX.h"
#include "sdk/os/OS.h"

#include <new>

namespace {

int readPacketHeaderWord(CInStream& stream) {
  int value = 0;
  if (!readBinary(stream, &value)) GTFO("CRenderPacket::loadBinary - unable to read header.");
  return value;
}

}  // namespace

CRenderPacket::CRenderPacket()
    : m_nDataLength(0), m_nType(kRenderPacketStatic), m_nVertexCount(0), m_nFaceCount(0), m_nFifthValue(0),
      m_nMorphTargetCount(0), m_poMorphTargets(nullptr), m_poData(nullptr), m_poIndexList(nullptr),
      m_bStreamedData(false) {}

CRenderPacket::~CRenderPacket() { freeMemory(); }

void CRenderPacket::freeMemory() {
  // Streamed data belongs to the room streaming heap, whatever the caller forgot.
  if (!m_bStreamedData) ourFree(m_poData);
  m_poData = nullptr;
  m_poIndexList = nullptr;
  m_bStreamedData = false;
  delete[] m_poMorphTargets;
  m_poMorphTargets = nullptr;
  m_nDataLength = m_nVertexCount = m_nFaceCount = m_nMorphTargetCount = 0;
}

void CRenderPacket::loadHeader(CInStream& stream) {
  const int version = readPacketHeaderWord(stream);
  if (version != kRenderPacketVersion) GTFO("CRenderPacket::loadBinary - Unknown version : %d", version);
  m_nDataLength = readPacketHeaderWord(stream);
  m_nType = readPacketHeaderWord(stream);
  if (m_nType != kRenderPacketStatic && m_nType != kRenderPacketSkinned) {
    GTFO("Unsupported vertex type.  Please rebuild assets non-incrementally.");
  }
  m_nVertexCount = readPacketHeaderWord(stream);
  m_nFaceCount = readPacketHeaderWord(stream);
  m_nFifthValue = readPacketHeaderWord(stream);
  const int morphTargets = readPacketHeaderWord(stream);
  // A packet read twice gives back its earlier morph targets rather than losing them.
  delete[] m_poMorphTargets;
  m_poMorphTargets = nullptr;
  m_nMorphTargetCount = morphTargets;
  if (morphTargets <= 0) return;
  m_poMorphTargets = new (std::nothrow) CMorphTarget[static_cast<size_t>(morphTargets)];
  if (m_poMorphTargets == nullptr) GTFO("Out of memory");
  for (int i = 0; i < morphTargets; ++i) m_poMorphTargets[i].loadHeader(stream);
}

void CRenderPacket::checkLandedData() const {
  if (m_poData[0x11] != kGCPacketVersion) {
    GTFO("Render packet version out of date.  Rebuild all sets/model non-incrementally!");
  }
  SGCPacketHeader header;
  if (!header.read(m_poData, m_nDataLength)) GTFO("Render packet data is corrupt");
  if (m_nType == kRenderPacketSkinned && !header.skinRecordsFit(m_nVertexCount)) {
    GTFO("Render packet skin records are corrupt");
  }
}

void CRenderPacket::loadData(CInStream& stream) {
  if (m_nDataLength <= 0) GTFO("No data has been stored. Plonk!!");
  if (m_nType != kRenderPacketSkinned && m_nType != kRenderPacketStatic) {
    GTFO("Unknown render packet type %d", m_nType);
  }
  if (m_nDataLength < kGCPacketHeaderSize) GTFO("Render packet data of %d bytes is too short", m_nDataLength);
  if (!m_bStreamedData) ourFree(m_poData);
  m_poData = nullptr;
  m_bStreamedData = false;
  const int64_t rounded = (static_cast<int64_t>(m_nDataLength) + 31) & ~int64_t(31);
  if (rounded > INT32_MAX) GTFO("Out of memory");
  const int size = static_cast<int>(rounded);
  void* block = m_nType == kRenderPacketSkinned ? ourMemAlign(64, size) : ourMemAlign2(64, size);
  if (block == nullptr) GTFO("Out of memory");
  m_poData = static_cast<uint8_t*>(block);
  m_poIndexList = nullptr;
  if (stream.read(m_poData, m_nDataLength) != m_nDataLength) GTFO("Render packet data is truncated");
  for (int i = m_nDataLength; i < size; ++i) m_poData[i] = 0;
  checkLandedData();
  // The processor reads the block from memory: nothing of it may stay in a cache.
  DCFlushRange(m_poData, static_cast<uint32_t>(m_nDataLength));
  GXInvalidateVtxCache();
  for (int i = 0; i < m_nMorphTargetCount; ++i) m_poMorphTargets[i].loadData(stream);
}

void CRenderPacket::loadStreamingData(uint8_t* data) {
  if (!m_bStreamedData) ourFree(m_poData);
  m_poData = data;
  m_poIndexList = nullptr;
  m_bStreamedData = true;
  if (m_nDataLength < kGCPacketHeaderSize) GTFO("Render packet data of %d bytes is too short", m_nDataLength);
  checkLandedData();
  DCFlushRange(m_poData, static_cast<uint32_t>(m_nDataLength));
  GXInvalidateVtxCache();
}

void CRenderPacket::freeStreamingData() {
  if (!m_bStreamedData) return;
  m_poData = nullptr;
  m_poIndexList = nullptr;
  m_bStreamedData = false;
}

uint8_t* CRenderPacket::allocPacketMemory(int size) {
  uint8_t* memory = size > 0 ? static_cast<uint8_t*>(ourMemAlign2(64, size)) : nullptr;
  if (memory == nullptr) GTFO("CRenderPacket::allocPacketMemory - Out of memory for %d bytes", size);
  return memory;
}

void CRenderPacket::freePacketMemory(uint8_t* memory) {
  if (memory != nullptr) ourFree(memory);
}

void CRenderPacket::getMemoryUsage(int* headerBytes, int* dataBytes, int) const {
  if (headerBytes) *headerBytes = static_cast<int>(sizeof(CRenderPacket));
  if (dataBytes) *dataBytes = m_nDataLength;
}

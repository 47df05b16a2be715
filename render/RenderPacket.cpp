/*
 * Reads a packet's header and data, checks the block and makes it visible to the graphics
 * processor. loadHeader has to come first, because the length, type and vertex count it stores
 * drive the checks on the data. The block is then either read into owned memory or borrowed from
 * the room streaming, and m_bStreamedData records which, so that a release knows whether to free
 * it. Loads that take an error string return false on bad input, the others stop the game with the
 * same message, and running out of memory is fatal in both.
 */
#include "render/RenderPacket.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "platform/gx/GXRenderPacket.h"
#include "render/MorphTarget.h"
#include "sdk/gx/GX.h"
#include "sdk/os/OS.h"

#include <new>

namespace {

// A morph target header: a 16-bit index, the channel and the count.
const int kMorphHeaderBytes = 2 + 4 + 4;

// A list the processor would refuse stops the game when it is drawn, long after the
// file that held it was closed: it is refused at the load instead.
bool displayListFits(const SGCPacketHeader& header, String& error) {
  char reason[128];
  if (header.displayListFits(reason, sizeof reason)) return true;
  error.printf("Render packet display list: %s", reason);
  return false;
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
  DynamicString error;
  if (!loadHeader(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

bool CRenderPacket::loadHeader(CInStream& stream, String& error) {
  // Version, data length, vertex type, vertex count, face count, fifth value, morph targets.
  int words[7];
  for (int i = 0; i < 7; ++i) {
    if (!readBinary(stream, &words[i])) {
      error.printf("CRenderPacket::loadBinary - unable to read header.");
      return false;
    }
    // Version and type are tested as soon as they are read, so their message wins even when the
    // stream ends right after. The fields are written only once all seven words are in, so a
    // failure in this loop leaves them as they were.
    if (i == 0 && words[0] != kRenderPacketVersion) {
      error.printf("CRenderPacket::loadBinary - Unknown version : %d", words[0]);
      return false;
    }
    if (i == 2 && words[2] != kRenderPacketStatic && words[2] != kRenderPacketSkinned) {
      error.printf("Unsupported vertex type.  Please rebuild assets non-incrementally.");
      return false;
    }
  }
  m_nDataLength = words[1];
  m_nType = words[2];
  m_nVertexCount = words[3];
  m_nFaceCount = words[4];
  m_nFifthValue = words[5];
  const int morphTargets = words[6];
  // A packet read twice gives back its earlier morph targets rather than losing them.
  delete[] m_poMorphTargets;
  m_poMorphTargets = nullptr;
  m_nMorphTargetCount = 0;
  if (morphTargets < 0) {
    error.printf("CRenderPacket::loadBinary - morph target count %d is not valid", morphTargets);
    return false;
  }
  if (morphTargets == 0) return true;
  // A count the rest of the stream cannot hold fails at the first header that runs out:
  // no more targets are allocated than can be tried.
  const int left = streamBytesLeft(stream);
  int allocated = morphTargets;
  // With 25 bytes left and a count of 1000, 25 / 10 + 1 gives 3 targets, and the third header is
  // the one that runs out. A negative result from streamBytesLeft sets no limit.
  if (left >= 0 && morphTargets > left / kMorphHeaderBytes) allocated = left / kMorphHeaderBytes + 1;
  m_poMorphTargets = new (std::nothrow) CMorphTarget[static_cast<size_t>(allocated)];
  if (m_poMorphTargets == nullptr) GTFO("Out of memory");
  m_nMorphTargetCount = allocated;
  for (int i = 0; i < allocated; ++i)
    if (!m_poMorphTargets[i].loadHeader(stream, error)) return false;
  return true;
}

void CRenderPacket::checkLandedData() const {
  DynamicString error;
  if (!checkLandedData(error)) GTFO("%s", static_cast<const char*>(error));
}

bool CRenderPacket::checkLandedData(String& error) const {
  // Callers must have checked that the length is at least 0x20, which puts byte 0x11 inside the
  // block. Testing the version before the rest gives outdated data its own message.
  if (m_poData[0x11] != kGCPacketVersion) {
    error = "Render packet version out of date.  Rebuild all sets/model non-incrementally!";
    return false;
  }
  SGCPacketHeader header;
  if (!header.read(m_poData, m_nDataLength)) {
    error = "Render packet data is corrupt";
    return false;
  }
  if (m_nType == kRenderPacketSkinned && !header.skinRecordsFit(m_nVertexCount)) {
    error = "Render packet skin records are corrupt";
    return false;
  }
  return displayListFits(header, error);
}

void CRenderPacket::loadData(CInStream& stream) {
  DynamicString error;
  if (!loadData(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

bool CRenderPacket::loadData(CInStream& stream, String& error) {
  if (m_nDataLength <= 0) {
    error = "No data has been stored. Plonk!!";
    return false;
  }
  if (m_nType != kRenderPacketSkinned && m_nType != kRenderPacketStatic) {
    error.printf("Unknown render packet type %d", m_nType);
    return false;
  }
  if (m_nDataLength < kGCPacketHeaderSize) {
    error.printf("Render packet data of %d bytes is too short", m_nDataLength);
    return false;
  }
  if (!m_bStreamedData) ourFree(m_poData);
  m_poData = nullptr;
  m_bStreamedData = false;
  // Rounds up to a multiple of 32: 100 becomes 128 and 96 stays 96. The sum is done in 64 bits
  // because a length near INT32_MAX would overflow an int.
  const int64_t rounded = (static_cast<int64_t>(m_nDataLength) + 31) & ~int64_t(31);
  if (rounded > INT32_MAX) GTFO("Out of memory");
  const int size = static_cast<int>(rounded);
  void* block = m_nType == kRenderPacketSkinned ? ourMemAlign(64, size) : ourMemAlign2(64, size);
  if (block == nullptr) GTFO("Out of memory");
  m_poData = static_cast<uint8_t*>(block);
  m_poIndexList = nullptr;
  // From here on, ok carries a failure past the remaining steps to the one place that frees the
  // block, so error keeps the first reason. The morph vertices follow the packet data in the
  // stream and have to be read after it.
  bool ok = stream.read(m_poData, m_nDataLength) == m_nDataLength;
  if (!ok) error = "Render packet data is truncated";
  for (int i = m_nDataLength; ok && i < size; ++i) m_poData[i] = 0;
  ok = ok && checkLandedData(error);
  for (int i = 0; ok && i < m_nMorphTargetCount; ++i) {
    const int bytes = m_poMorphTargets[i].getVertexCount() * CMorphTarget::kVertexRecordSize;
    if (stream.read(m_poMorphTargets[i].vertexList, bytes) != bytes) {
      error = "CMorphTarget::loadData - unable to read vertexList.";
      ok = false;
    }
  }
  if (!ok) {
    ourFree(m_poData);
    m_poData = nullptr;
    return false;
  }
  // The processor reads the block from memory: nothing of it may stay in a cache.
  DCFlushRange(m_poData, static_cast<uint32_t>(m_nDataLength));
  // Comes after the flush, so that vertices are fetched anew from the updated memory and not from
  // what an earlier block left cached for the same address.
  GXInvalidateVtxCache();
  return true;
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

// Leaves the packet untouched, so it can run before loadStreamingData, which takes the pointer
// first and stops the game when a check fails. Null data is reported as too short.
bool CRenderPacket::checkStreamingData(const uint8_t* data, String& error) const {
  if (data == nullptr || m_nDataLength < kGCPacketHeaderSize) {
    error.printf("Render packet data of %d bytes is too short", m_nDataLength);
    return false;
  }
  if (data[0x11] != kGCPacketVersion) {
    error.printf("Render packet data version %d is not %d", data[0x11], kGCPacketVersion);
    return false;
  }
  SGCPacketHeader header;
  if (!header.read(data, m_nDataLength) ||
      (m_nType == kRenderPacketSkinned && !header.skinRecordsFit(m_nVertexCount))) {
    error = "Render packet data is corrupt";
    return false;
  }
  return displayListFits(header, error);
}

void CRenderPacket::freeStreamingData() {
  // Owned data is left alone, since clearing its pointer here would lose the block.
  if (!m_bStreamedData) return;
  m_poData = nullptr;
  m_poIndexList = nullptr;
  m_bStreamedData = false;
}

uint8_t* CRenderPacket::allocPacketMemory(int size) {
  // A size of zero or less asks for no memory and ends in the same fatal message as a failed
  // allocation.
  uint8_t* memory = size > 0 ? static_cast<uint8_t*>(ourMemAlign2(64, size)) : nullptr;
  if (memory == nullptr) GTFO("CRenderPacket::allocPacketMemory - Out of memory for %d bytes", size);
  return memory;
}

void CRenderPacket::freePacketMemory(uint8_t* memory) {
  if (memory != nullptr) ourFree(memory);
}

void CRenderPacket::getMemoryUsage(int* headerBytes, int* dataBytes, int) const {
  if (headerBytes) *headerBytes = static_cast<int>(sizeof(CRenderPacket));
  // This is the length from the header, given whether or not the data is in memory; morph targets
  // are not counted.
  if (dataBytes) *dataBytes = m_nDataLength;
}

/*
 * Adds a bounding box and its own version to a render packet, passing storage, loading and drawing
 * on to CRenderPacket. The header has to be loaded before the data, whose length is checked
 * against what is left in the stream.
 */
#include "render/Mesh.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "render/MorphTarget.h"

CMesh::CMesh() { boundingBox.setToEmpty(); }

CMesh::~CMesh() { freeMemory(); }

void CMesh::freeMemory() {
  CRenderPacket::freeMemory();
  boundingBox.setToEmpty();
}

void CMesh::loadHeader(CInStream& stream) {
  DynamicString error;
  if (!loadHeader(stream, error)) GTFO("%s", static_cast<const char*>(error));
}

bool CMesh::loadHeader(CInStream& stream, String& error) {
  int version = 0;
  if (!readBinary(stream, &version)) {
    error.printf("CMesh::loadHeader - Unexpected end of file");
    return false;
  }
  if (version != kVersion) {
    error.printf("CMesh::loadHeader - Bad version %d must be %d", version, kVersion);
    return false;
  }
  float corners[6];
  for (float& value : corners) {
    if (!readBinary(stream, &value)) {
      error.printf("CMesh::loadHeader - Unexpected end of file");
      return false;
    }
  }
  boundingBox = CBoundingBox3D(CVector(corners[0], corners[1], corners[2]), CVector(corners[3], corners[4], corners[5]));
  // The packet's header follows the box directly in the stream, so the six floats must be consumed
  // first.
  return CRenderPacket::loadHeader(stream, error);
}

bool CMesh::loadData(CInStream& stream) {
  int left = streamBytesLeft(stream);
  // A negative result from streamBytesLeft skips the size comparison. With 300 bytes left, a
  // length of 500 is refused before the packet reads anything.
  if (m_nDataLength < 0 || (left >= 0 && m_nDataLength > left))
    GTFO("CMesh::loadData - %d bytes of packet data, the file holds %d", m_nDataLength, left);
  CRenderPacket::loadData(stream);
  return true;
}

bool CMesh::loadData(CInStream& stream, String& error) {
  int left = streamBytesLeft(stream);
  if (m_nDataLength < 0 || (left >= 0 && m_nDataLength > left)) {
    error.printf("CMesh::loadData - %d bytes of packet data, the file holds %d", m_nDataLength, left);
    return false;
  }
  return CRenderPacket::loadData(stream, error);
}

void CMesh::getMemoryUsage(int* headerBytes, int* dataBytes, int unused) const {
  CRenderPacket::getMemoryUsage(headerBytes, dataBytes, unused);
  // Replaces the packet's header figure, so it must come after the base call. The data figure
  // stays as the packet gave it.
  if (headerBytes) *headerBytes = 24;
}

void CMesh::render() {
  CRenderPacket* list[1] = {this};
  renderPacketList(list, 1);
}

/*
 * Reads one morph target in two steps from a stream: first its header, which sizes a zeroed record
 * buffer, then the raw records that fill it. The header step must come first, because the data
 * step takes its byte count from it. Resizing keeps existing records and reuses the buffer while
 * it is large enough.
 */
#include "render/MorphTarget.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStream.h"

#include <cstring>

CMorphTarget::CMorphTarget() : index(-1), vertexChannel(-1), vertexList(nullptr), vertexCount(0), m_nCapacity(0) {}

CMorphTarget::~CMorphTarget() {
  ourFree(vertexList);
  vertexList = nullptr;
  vertexCount = 0;
}

bool CMorphTarget::loadHeader(CInStream& stream, String& error) {
  const char* missing = nullptr;
  // Read into a local, so vertexCount changes only once the count has been checked and the buffer
  // can hold it.
  int count = 0;
  if (!readBinary(stream, &index))
    missing = "index";
  else if (!readBinary(stream, &vertexChannel))
    missing = "vertexChannel";
  else if (!readBinary(stream, &count))
    missing = "vertexCount";
  if (missing) {
    error.printf("CMorphTarget::loadHeader - unable to read %s.", missing);
    return false;
  }
  if (count < 0) {
    error.printf("CMorphTarget::setMorphCount - %d is not valid", count);
    return false;
  }
  // The records follow later in the same stream: a count the rest cannot hold is corrupt,
  // and must not become an allocation of that size.
  int left = streamBytesLeft(stream);
  // Multiplied in 64 bits, as a huge count could wrap in 32 and pass. A negative remainder skips
  // the check.
  if (count > 0 && left >= 0 && static_cast<int64_t>(count) * kVertexRecordSize > left) {
    error.printf("CMorphTarget::loadHeader - vertexCount %d is more than the file holds", count);
    return false;
  }
  setMorphCount(count);
  return true;
}

bool CMorphTarget::loadHeader(CInStream& stream) {
  DynamicString error;
  if (!loadHeader(stream, error)) GTFO("%s", static_cast<const char*>(error));
  return true;
}

bool CMorphTarget::loadData(CInStream& stream) {
  if (vertexCount == 0) return true;
  // Fits an int, because setMorphCount refuses larger buffers.
  int bytes = vertexCount * kVertexRecordSize;
  if (stream.read(vertexList, bytes) != bytes) GTFO("CMorphTarget::loadData - unable to read vertexList.");
  return true;
}

// Shrinking keeps the buffer and its capacity. From 100 records down to 40 and back to 70, nothing
// is allocated and records 40 to 69 are zeroed, so old contents do not reappear. Growing on to 150
// copies 70 records and zeroes the other 80.
void CMorphTarget::setMorphCount(int count) {
  if (count < 0) GTFO("CMorphTarget::setMorphCount - %d is not valid", count);
  if (count < vertexCount || count == 0 || count <= m_nCapacity) {
    if (count > vertexCount)
      std::memset(vertexList + vertexCount * kVertexRecordSize, 0, (count - vertexCount) * kVertexRecordSize);
    vertexCount = count;
    return;
  }
  if (static_cast<int64_t>(count) * kVertexRecordSize > 0x7FFFFFFF)
    GTFO("CMorphTarget::setMorphCount - Out of memory allocating %d vertices", count);
  uint8_t* grown = static_cast<uint8_t*>(ourMalloc2(count * kVertexRecordSize));
  if (grown == nullptr) GTFO("CMorphTarget::setMorphCount - Out of memory allocating %d vertices", count);
  if (vertexCount > 0) std::memcpy(grown, vertexList, vertexCount * kVertexRecordSize);
  std::memset(grown + vertexCount * kVertexRecordSize, 0, (count - vertexCount) * kVertexRecordSize);
  ourFree(vertexList);
  vertexList = grown;
  m_nCapacity = count;
  vertexCount = count;
}

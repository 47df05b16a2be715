#include "render/MorphTarget.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/FixBytes.h"

CMorphTarget::CMorphTarget() : m_nIndex(0), m_nVertexChannel(0), m_nVertexCount(0), m_poVertices(nullptr) {}

CMorphTarget::~CMorphTarget() { ourFree(m_poVertices); }

void CMorphTarget::setMorphCount(int count) {
  if (count < 0) GTFO("CMorphTarget::setMorphCount - %d is not valid", count);
  ourFree(m_poVertices);
  m_poVertices = nullptr;
  m_nVertexCount = count;
  if (count == 0) return;
  // A stored count is outside input: one too large for memory stops with a message.
  const int64_t bytes = static_cast<int64_t>(count) * kVertexBytes;
  if (bytes > INT32_MAX) GTFO("Out of memory");
  m_poVertices = static_cast<uint8_t*>(ourMalloc2(static_cast<int>(bytes)));
  if (m_poVertices == nullptr) GTFO("Out of memory");
}

void CMorphTarget::loadHeader(CInStream& stream) {
  if (!readBinary(stream, &m_nIndex)) GTFO("CMorphTarget::loadHeader - unable to read index.");
  if (!readBinary(stream, &m_nVertexChannel)) GTFO("CMorphTarget::loadHeader - unable to read vertex channel.");
  int count = 0;
  if (!readBinary(stream, &count)) GTFO("CMorphTarget::loadHeader - unable to read vertex count.");
  setMorphCount(count);
}

void CMorphTarget::loadData(CInStream& stream) {
  const int bytes = m_nVertexCount * kVertexBytes;
  if (bytes > 0 && stream.read(m_poVertices, bytes) != bytes) GTFO("CMorphTarget::loadData - unable to read vertices.");
}

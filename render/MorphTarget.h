// A morph target of a render packet: which vertex it belongs to, the vertex channel it
// moves and its list of stored vertices (28 bytes each, kept as stored).
#pragma once

#include <cstdint>

class CInStream;

class CMorphTarget {
 public:
  static const int kVertexBytes = 28;

  int16_t m_nIndex;
  int m_nVertexChannel;
  int m_nVertexCount;
  uint8_t* m_poVertices;

  CMorphTarget();
  virtual ~CMorphTarget();
  CMorphTarget(const CMorphTarget&) = delete;
  CMorphTarget& operator=(const CMorphTarget&) = delete;

  // Allocates the vertex list; a negative count is fatal ("CMorphTarget::setMorphCount - %d
  // is not valid"), as is a list too large for memory ("Out of memory").
  virtual void setMorphCount(int count);
  // Index (16-bit), vertex channel and vertex count (32-bit), little-endian; then the list
  // is allocated. A failed read is fatal.
  virtual void loadHeader(CInStream& stream);
  // The vertex list as stored; a failed read is fatal.
  virtual void loadData(CInStream& stream);
};

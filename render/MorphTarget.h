// A morph target: per-vertex records that deform one vertex channel of a render packet.
// The records are stored in the back end's own 28-byte form and read without conversion.
#pragma once

#include <cstdint>

class CInStream;
class String;

class CMorphTarget {
 public:
  static constexpr int kVertexRecordSize = 28;

  int16_t index;
  int vertexChannel;
  uint8_t* vertexList;  // vertexCount records, second memory bank; only ever grows
  int vertexCount;

  CMorphTarget();
  ~CMorphTarget();
  CMorphTarget(const CMorphTarget&) = delete;
  CMorphTarget& operator=(const CMorphTarget&) = delete;

  // Index, channel and count. False with the reason when the header ends early or the
  // count is negative or more records than the rest of the stream can hold; nothing is
  // allocated then.
  bool loadHeader(CInStream& stream, String& error);
  // The same, stopping the program with that reason.
  bool loadHeader(CInStream& stream);
  // The records; fatal when the stream cannot give them all.
  bool loadData(CInStream& stream);
  // Fatal for a negative count. A smaller count keeps the storage; a larger one grows it,
  // keeping the old records and zeroing the new ones.
  void setMorphCount(int count);
  int getVertexCount() const { return vertexCount; }

 private:
  int m_nCapacity;
};

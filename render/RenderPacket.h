// A render packet: one prebuilt piece of a mesh. Its data block starts with a header (in
// the byte order the graphics processor reads), then a display list and the vertex
// arrays it indexes; a skinned packet also carries its skin records.
#pragma once

#include <cstdint>

class CInStream;
class CMorphTarget;

enum ERenderPacketType { kRenderPacketSkinned = 4, kRenderPacketStatic = 6 };
const int kGCPacketVersion = 7;
const int kGCPacketHeaderSize = 0x20;
// The packet record version that model and geometry files carry.
const int kRenderPacketVersion = 9;

class CRenderPacket {
 public:
  int m_nDataLength;
  int m_nType;
  int m_nVertexCount;
  int m_nFaceCount;
  uint8_t* m_poData;          // the data block, 64-byte aligned
  uint16_t* m_poIndexList;
  int m_nMorphTargetCount = 0;
  CMorphTarget* m_poMorphTargets = nullptr;

  CRenderPacket();
  ~CRenderPacket();
  CRenderPacket(const CRenderPacket&) = delete;
  CRenderPacket& operator=(const CRenderPacket&) = delete;

  // Reads m_nDataLength bytes of data block from the stream into aligned memory (the first
  // bank for skinned packets, the second for the others). Fatal when memory is out, the
  // type is neither 4 nor 6, the block is short or does not hold what its header says,
  // or its version is not kGCPacketVersion.
  // Then the records of every morph target, in order.
  void loadData(CInStream& stream);
  // The packet record: version (9), data size, vertex type (4 or 6), vertex count, face
  // count, a reserved word, the morph target count and each morph target's header. Any
  // other version or type, a negative count and a record that ends early are fatal.
  void loadHeader(CInStream& stream);
  // 40 header bytes and the data size.
  void getMemoryUsage(int* headerBytes, int* dataBytes, int) const;
  // Frees the data block and the morph targets.
  void freeMemory();

  // Draws the packets in order (the graphics back end).
  static void renderPacketList(CRenderPacket** list, int count);
};

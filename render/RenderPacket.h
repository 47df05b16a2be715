// A render packet: one prebuilt piece of geometry in the form the graphics processor reads.
// Its header is read with the other headers of its file (loadHeader), its data later
// (loadData), or it points at data the room streaming has placed in memory
// (loadStreamingData). The data block starts with the back end's packet header (in the
// byte order the graphics processor reads), then a display list and the vertex arrays it
// indexes; a skinned packet also carries its skin records.
#pragma once

#include <cstdint>

class CInStream;
class String;
class CMorphTarget;

enum ERenderPacketType { kRenderPacketSkinned = 4, kRenderPacketStatic = 6 };
const int kRenderPacketVersion = 9;
const int kGCPacketVersion = 7;
const int kGCPacketHeaderSize = 0x20;

class CRenderPacket {
 public:
  int m_nDataLength;         // bytes of packet data
  int m_nType;               // vertex type: 4 bone vertices, 6 display-list packet
  int m_nVertexCount;
  int m_nFaceCount;
  int m_nFifthValue;         // stored with the header, not interpreted
  int m_nMorphTargetCount;
  CMorphTarget* m_poMorphTargets;
  uint8_t* m_poData;         // 64-byte aligned, owned unless streamed
  uint16_t* m_poIndexList;   // second data pointer: cleared whenever the data changes

  CRenderPacket();
  ~CRenderPacket();
  CRenderPacket(const CRenderPacket&) = delete;
  CRenderPacket& operator=(const CRenderPacket&) = delete;

  // Frees owned data (streamed data is only forgotten) and the morph targets; data size,
  // counts and morph target count become 0, the vertex type and fifth value stay.
  void freeMemory();
  // Version (9), data size, vertex type (4 or 6), vertex count, face count, fifth value and
  // morph target count, little-endian, then each morph target's header. Fatal: another
  // version ("CRenderPacket::loadBinary - Unknown version : %d"), another vertex type
  // ("Unsupported vertex type.  Please rebuild assets non-incrementally."), a header cut
  // short, a negative or impossible count.
  void loadHeader(CInStream& stream);
  // The same, false with that reason instead of stopping ("CRenderPacket::loadBinary -
  // morph target count %d is not valid" for a negative count). Never allocates more morph
  // targets than the rest of the stream can hold headers for.
  bool loadHeader(CInStream& stream, String& error);
  // Reads m_nDataLength bytes of data into aligned memory (the first bank for bone-vertex
  // packets, the second for the others), then each morph target's data. Fatal: no data
  // ("No data has been stored. Plonk!!"), no memory, a block that is short or does not
  // hold what its header says, or a packet data version other than kGCPacketVersion.
  void loadData(CInStream& stream);
  // The same, false with that message instead of stopping (no data kept); no memory stays
  // fatal.
  bool loadData(CInStream& stream, String& error);
  // Uses data already in memory (not owned), with the same version and block checks.
  void loadStreamingData(uint8_t* data);
  // The checks loadStreamingData makes, without stopping: false with the reason when the
  // data cannot be this packet's (too short, another packet data version, a header whose
  // lists or skin records do not fit the length).
  bool checkStreamingData(const uint8_t* data, String& error) const;
  // Forgets streamed data; nothing is freed.
  void freeStreamingData();
  bool isStreamingDataLoaded() const { return m_poData != nullptr; }
  // 64-byte aligned memory of the second bank; fatal when there is none.
  static uint8_t* allocPacketMemory(int size);
  static void freePacketMemory(uint8_t* memory);
  // The record's own size and the data size.
  void getMemoryUsage(int* headerBytes, int* dataBytes, int) const;

  // Draws the packets in order (the graphics back end).
  static void renderPacketList(CRenderPacket** list, int count);

 private:
  void checkLandedData() const;
  bool checkLandedData(String& error) const;
  bool m_bStreamedData;
};

// Render packets on the graphics processor: the header at the start of a packet's data
// block, static packets drawn through their display list, and skinned packets whose
// vertices are transformed here by the device's bone matrices.
#pragma once

#include <cstdint>

struct SBoneVertex;

// The header of a packet's data block, read field by field (the block is big-endian).
struct SGCPacketHeader {
  uint32_t nDisplayListLength;
  uint32_t nVertexFlags;
  uint32_t nArrayLength;
  uint8_t nStride;
  uint8_t nPositionFrac;   // 255: float positions
  uint8_t nTexCoord0Frac;  // 255: float
  uint8_t nIndexMode;      // 0 direct, 1 8-bit indices, 2 16-bit indices
  uint8_t nVertexFormat;   // 1 to 7
  uint8_t nVersion;
  uint8_t nTexCoord1Frac;
  uint8_t nTexCoord2Frac;
  uint8_t nTexCoord3Frac;
  uint8_t nIndicesPerVertex;
  uint8_t nSkinOffsetUnits;  // 8-byte units between the attribute array and the skin records
  const uint8_t* poBlock;
  int nBlockLength;

  // Reads the header of a block; false when the block cannot hold what the header says
  // (short block, lists or arrays past its end, an unknown index mode or format).
  bool read(const uint8_t* block, int blockLength);
  // Equal in everything that decides the render states.
  bool sameFormat(const SGCPacketHeader& other) const;
  const uint8_t* displayList() const { return poBlock + 0x20; }
  const uint8_t* attributeArray() const { return poBlock + 0x20 + nDisplayListLength; }
  // The vertex count of the display list's primitive.
  int displayListVertexCount() const;
  // True when the block holds the skin records of vertexCount vertices.
  bool skinRecordsFit(int vertexCount) const;
  // True when every command of an indexed packet's display list is one the processor
  // takes; otherwise false with the reason in text. Direct vertices take their size from
  // the vertex format set when the packet is drawn, so only indexed lists are walked.
  bool displayListFits(char* text, int size) const;
  // Sets the arrays of an indexed packet and calls its display list.
  void render() const;
};

const int kMaxVertexCount = 27200;
const int kMaxFaceCount = 27200;
const int kMaxSkinnedVertices = 4096;

// Draws a skinned packet whose block was checked by CRenderPacket::loadData. The index list is not read (the display list has the indices);
// the bone-vertex list is always null. Refuses (draws nothing) more than 4096 vertices,
// a packet that is not indexed and skin records that name a bone the skeleton lacks or
// run past the block.
int APIDLLpolyListGCBoneVertex(void* packet, int vertexCount, const uint16_t* indexList, int faceCount, int flags,
                               const SBoneVertex* boneVertices);

// The same with the header already read (its block length bounds every read).
void drawSkinnedPacket(const SGCPacketHeader& header, int vertexCount, int faceCount, int flags);

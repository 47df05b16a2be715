// The adaptive Huffman encoder (codec number 10, compression type 4). Each byte is sent
// as its current code, root-level bit first; a byte seen for the first time as the escape
// leaf's code followed by its 8 bits, least significant first. No table is sent.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/HuffmanTree.h"

class CHuffmanCompress : public CCodec, public CHuffmanTree {
 public:
  CHuffmanCompress();
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // The last partial byte is filled with the start of a code that the data never
  // finishes (the escape code, or a longest code once there is no escape), so a decoder
  // reading to the end of the data never takes the filler for one more byte.
  int end(COutStream& out) override;
  void setValNode(unsigned char byte, unsigned short position) override;

 private:
  // Writes the pending code, then the pending literal; a codec result.
  int outputCode(COutStream& out);
  // The bits that fill the last byte, first bit in bit 0.
  uint32_t fillerBits(int count) const;

  CBitStream m_oBits;
  unsigned int m_nPendingCode;
  unsigned short m_nPendingLength;  // bits; 0 when none
  int m_nPendingLiteral;            // -1 when none
  bool m_bFilled;                   // the filler is in the bit stream
  unsigned short m_anPosition[256]; // the leaf of each byte value; 0 while unseen
};

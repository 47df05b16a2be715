// The adaptive Huffman decoder (the decoder of codec number 10). The code stream has no
// end mark: a user that knows the decoded length sets it as the symbol limit (or gives a
// room of exactly that size to the block decoder), and the decoder stops there.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/HuffmanTree.h"

class CInStreamMemory;
class COutStreamMemory;

class CHuffmanDecompress : public CCodec, public CHuffmanTree {
 public:
  CHuffmanDecompress();
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the pending byte. Fails when 8 or more bits of an unfinished code are left:
  // filler is at most 7 bits, so more means the data was cut short.
  int end(COutStream& out) override;
  // Decodes from the first bit of source: 1 when the source ran out (nothing of an
  // unfinished code is kept), 2 when the room ran out. The end flag is not used.
  int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) override;
  void setValNode(unsigned char byte, unsigned short position) override;

  // The number of bytes still to write; -1 for no limit.
  void setSymbolLimit(int limit) { m_nSymbolLimit = limit; }
  // How many of the last bytes written (streaming only) may be the zero filler of the
  // last input byte read rather than data: their codes are all zero bits inside that
  // byte, and only zero bits follow them there. Reading a further input byte shows they
  // were data (0 again). A stage after this one that knows where its own units end
  // tells the two apart at the end of the input.
  int getTentativeBytes() const { return m_nTentative; }

 private:
  int writePending(COutStream& out);
  // Takes the byte at the leaf reached (a new byte for the escape leaf); false when the
  // data is corrupt. heldBits: the bits of the last input byte read not yet used.
  bool takeLeaf(int newByte, uint32_t heldBits);
  // Decodes from a memory input into a memory output with the bits in a local window
  // and the bytes gathered locally, exactly as the byte at a time loop would, as far as
  // the output takes every byte without a pending one. kCodecFailed on corrupt data,
  // else kCodecDone: the byte at a time loop goes on from there.
  int decodeInPlace(CInStreamMemory& in, COutStreamMemory& out);

  CBitStream m_oBits;
  unsigned short m_nPosition;  // of the descent; the root between codes
  int m_nPendingByte;          // -1 when none
  int m_nSymbolLimit;
  int m_nBitsInCode;           // bits read since the last byte
  bool m_bZeroCode;            // the code so far is zero bits inside the last input byte
  bool m_bPendingTentative;    // the pending byte may be filler (see getTentativeBytes)
  int m_nTentative;
  bool m_abSeen[256];          // bytes with a leaf: a second escape for one is corrupt data
};

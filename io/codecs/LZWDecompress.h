// The LZW decoder (the decoder of codec number 1). Every code read is at most the
// dictionary's count - 1, so every code names an existing entry.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/LZWDictionary.h"

class CLZWDecompress : public CCodec {
 public:
  CLZWDecompress(int capacity, int initialWidth);
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the code still pending. Fails when 8 or more unused bits are left: the
  // encoder's filler is at most 7 bits, so more means the data was cut short.
  int end(COutStream& out) override;
  // Decodes one whole block: 1 when the source ran out (the bits of an unfinished code
  // are lost), 2 when the room ran out (bytes beyond it are dropped). The end flag is
  // not used.
  int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) override;

 private:
  int writePendingCode(COutStream& out);
  void addAfter(int code, int firstByte);

  CLZWDictionary m_oDictionary;
  CBitStream m_oBits;
  int m_nPrevCode;    // -1 when none
  int m_nPendingCode; // read, not yet fully written; -1 when none
  int m_nResume;      // the entry at which writing stopped on a full output; -1 when none
  int m_nBitsUsed;    // bits used of the first source byte, for the block decoder
};

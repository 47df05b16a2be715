// The LZW encoder (codec number 1, compression type 1). No header, no clear code, no end
// code: the dictionary starts again silently when full, and each new string is added one
// step late, as the decoder adds it, so no code is ever unknown to the decoder.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/LZWDictionary.h"

class CLZWCompress : public CCodec {
 public:
  CLZWCompress(int capacity, int initialWidth, int symbolMask);
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the current string's code and the last partial byte (zero filler).
  int end(COutStream& out) override;

 private:
  // Writes the waiting code and does the bookkeeping after it; a codec result.
  int writeWaitingCode(COutStream& out);

  CLZWDictionary m_oDictionary;
  CBitStream m_oBits;
  int m_nSymbolMask;
  int m_nFirstByte;    // of the current string
  int m_nCurrent;      // the current string's entry; -1 before the first byte
  bool m_bCodeWaiting; // the current string ended and its code is not yet written
  int m_nPrevCode;     // the previous written code; -1 when none (or after a reset)
  int m_nPendingByte;  // the byte that ended the current string
};

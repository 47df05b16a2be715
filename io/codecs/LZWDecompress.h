// The LZW decoder (the decoder of codec number 1). Every code read is at most the
// dictionary's count - 1, so every code names an existing entry.
//
// Strings are not spelled by walking prefix links: each entry remembers where in the
// output its string last appeared (an entry is its prefix's string plus the first byte of
// the string written right after it, so it appears where its prefix was written), and a
// code copies those bytes. Output is decoded into a history buffer that keeps the most
// recent bytes; entries whose occurrence has left it are spelled from the links.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"
#include "io/codecs/LZWDictionary.h"

#include <cstdint>

class CInStreamMemory;
struct SLZWBitWindow;
struct SLZWOutputSpace;

class CLZWDecompress : public CCodec {
 public:
  CLZWDecompress(int capacity, int initialWidth);
  ~CLZWDecompress() override;
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the decoded bytes still pending. Fails when 8 or more unused bits are left:
  // the encoder's filler is at most 7 bits, so more means the data was cut short.
  int end(COutStream& out) override;
  // Decodes one whole block: 1 when the source ran out (the bits of an unfinished code
  // are lost), 2 when the room ran out (bytes beyond it are dropped). The end flag is
  // not used.
  int convertBufferToBuffer(const void* source, int& length, void* dest, int& room, int bEnd) override;

 private:
  // Decodes codes from the window into the output space until the window runs out inside
  // a code (false) or the next string would pass the space's limit (true). With
  // bTruncate the string that passes the limit is cut there and decoding stops after it.
  bool decodeCodes(SLZWBitWindow& window, SLZWOutputSpace& space, bool bTruncate);
  int flushHistory(COutStream& out);
  void makeHistoryRoom();
  void joinHistory();
  int convertFromMemory(CInStreamMemory& in, COutStream& out);
  int convertFromStream(CInStream& in, COutStream& out);

  CLZWDictionary m_oDictionary;
  CBitStream m_oBits;
  int m_nPrevCode;         // -1 when none
  int64_t m_nPrevPosition; // where the previous code's string was written
  int64_t m_nTotal;        // output position of the next decoded byte
  int m_nBitsUsed;         // bits used of the first source byte, for the block decoder
  int64_t* m_pnStart;      // per entry: output position of its string, -1 when unknown
  uint16_t* m_pnLength;    // per entry: the length of its string
  unsigned char* m_poHistory;
  int64_t m_nHistoryBase;  // output position of the history's first byte
  int m_nHistoryEnd;       // bytes decoded into the history
  int m_nFlushed;          // of those, bytes written out
};

// The inverse Burrows-Wheeler transform (the decoder of codec number 3). A record is
// checked whole before any of its bytes is written: its length, its two rows, and that
// the walk from the first row visits every row but the primary one exactly once and ends
// on it, as every record the encoder writes does. A record cut off by the end of the
// input makes end fail.
#pragma once

#include "io/codecs/Codec.h"

class CUnBurrowsWheeler : public CCodec {
 public:
  // The last column and the successor table come from the codec heap (fatal when none).
  CUnBurrowsWheeler();
  ~CUnBurrowsWheeler() override;
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  int end(COutStream& out) override;

 private:
  // Gathers record bytes into their field; a codec result (done with the record whole).
  int gather(CInStream& in);
  // Builds the successor table and checks the walk; false for a corrupt record.
  bool prepare();
  int writeBlock(COutStream& out);

  int m_nRecordLength;     // n + 1; 0 before the length word is complete
  int m_nReceived;         // record bytes received
  unsigned char m_acWord[4];
  unsigned char* m_poLastColumn;
  int* m_poSuccessors;
  int m_anCount[257];      // rows per symbol (the bytes, then the end of the block)
  int m_anStart[257];
  bool m_bReady;           // a complete record waits to be written
  int m_nWritten;          // bytes written from the current block
  int m_nRow;              // the next row of the walk
  int m_nFirstRow;
  int m_nPrimaryRow;
};

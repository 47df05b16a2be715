// Move-to-front coding (codec number 4): each byte becomes its position in a table of
// the 256 byte values, and then moves to the table's front.
#pragma once

#include "io/codecs/Codec.h"

class CMoveToFront : public CCodec {
 public:
  CMoveToFront() { start(); }
  // The table becomes 0, 1, ..., 255.
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;

 private:
  unsigned char m_acTable[256];
};

// Moves the entry at position to the front of table; the entries before it move up.
void moveToFront(unsigned char* table, int position);

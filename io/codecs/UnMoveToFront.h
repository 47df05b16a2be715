// The inverse of move-to-front coding (the decoder of codec number 4): each position is
// replaced by the table's byte there, which then moves to the front.
#pragma once

#include "io/codecs/Codec.h"

class CUnMoveToFront : public CCodec {
 public:
  CUnMoveToFront() { start(); }
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;

 private:
  unsigned char m_acTable[256];
};

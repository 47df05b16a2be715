// Printable text back to bytes (the decoder of codec number 5). Characters outside the
// armour alphabet (spaces, line breaks, punctuation) are skipped; I and l read as 1 and
// O as 0. The bits of the last partial byte are filler and are dropped.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"

class CAsciiUnarmor : public CCodec {
 public:
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  int end(COutStream& out) override;

 private:
  CBitStream m_oBits;
};

// Bytes to printable text and back (codec number 5): the input is one least significant
// bit first bit string cut into 6-bit values, each written as one character of
// armorTable. No header, no line breaks, no filler character: n bytes give the ceiling
// of 8n / 6 characters.
#pragma once

#include "io/codecs/BitStream.h"
#include "io/codecs/Codec.h"

// The 64 characters by value, sorted by character code; I, O and l are left out so that
// text typed by hand cannot confuse them with 1 and 0.
extern const char armorTable[65];
// The value of an armour character; I and l read as 1, O as 0; anything else -1.
int lookupArmorChar(int c);

class CAsciiArmor : public CCodec {
 public:
  void start() override;
  int convertData(CInStream& in, COutStream& out) override;
  // Writes the 2 or 4 bits left after the last whole byte as one more character.
  int end(COutStream& out) override;

 private:
  CBitStream m_oBits;
};

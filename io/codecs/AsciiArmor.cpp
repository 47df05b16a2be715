/*
 * Turns bytes into printable characters, six bits at a time. convertData looks each value up in
 * the table and leaves an incomplete one in the bit store, which end writes out.
 */
#include "io/codecs/AsciiArmor.h"

#include "io/InStream.h"
#include "io/OutStream.h"

const char armorTable[65] = "!()*+0123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

int lookupArmorChar(int c) {
  int low = 0;
  int high = 63;
  while (low <= high) {
    int middle = (low + high) / 2;
    int entry = static_cast<unsigned char>(armorTable[middle]);
    if (entry == c) return middle;
    if (entry < c) low = middle + 1;
    else high = middle - 1;
  }
  if (c == 'I' || c == 'l') return lookupArmorChar('1');
  if (c == 'O') return lookupArmorChar('0');
  return -1;
}

void CAsciiArmor::start() { m_oBits.clear(); }

int CAsciiArmor::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int value = m_oBits.get(6, in);
    if (value == -1) return kCodecDone;
    if (value < 0) return kCodecFailed;
    int result = out.putChar(static_cast<unsigned char>(armorTable[value]));
    if (result == 0) continue;
    if (result != -1) return kCodecFailed;
    // The character was not taken, so its six bits go back to be read first by the next call.
    m_oBits.giveBack(6, static_cast<uint32_t>(value));
    return kCodecFull;
  }
}

int CAsciiArmor::end(COutStream& out) {
  if (m_oBits.getCount() == 0) return kCodecDone;
  // After whole input bytes 2 or 4 bits are held: they form the last value, zero above.
  int result = out.putChar(static_cast<unsigned char>(armorTable[m_oBits.getHeldBits() & 63]));
  if (result == -1) return kCodecFull;
  if (result != 0) return kCodecFailed;
  m_oBits.clear();
  return kCodecDone;
}

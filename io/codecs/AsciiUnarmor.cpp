/*
 * Turns armour characters back into bytes: the six-bit value of each goes into the bit store,
 * which passes on whole bytes as they fill.
 */
#include "io/codecs/AsciiUnarmor.h"

#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/codecs/AsciiArmor.h"

void CAsciiUnarmor::start() { m_oBits.clear(); }

int CAsciiUnarmor::convertData(CInStream& in, COutStream& out) {
  for (;;) {
    int c = in.getChar();
    if (c == -1) return kCodecDone;
    if (c < -1) return kCodecFailed;
    int value = lookupArmorChar(c);
    if (value < 0) continue;
    int result = m_oBits.put(6, static_cast<uint32_t>(value), out);
    if (result == 0) continue;
    if (result == -3) return kCodecFailed;
    // -1: nothing was taken, so the character is read again next time.
    if (result == -1 && in.ungetChar(c) != 1) return kCodecFailed;
    // After -2 the character is already in the bit store, so pushing it back would decode it
    // twice.
    return kCodecFull;
  }
}

int CAsciiUnarmor::end(COutStream& out) {
  int result = m_oBits.drain(out);
  if (result == -1) return kCodecFull;
  if (result != 0) return kCodecFailed;
  m_oBits.clear();
  return kCodecDone;
}

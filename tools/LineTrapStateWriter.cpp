/*
 * Puts the state and the three floats out as 16 bytes, low byte first by shifting, whatever the
 * host's byte order.
 */
#include "tools/LineTrapStateWriter.h"

#include <cstring>

namespace {

void putTrapWord(CBinaryWriter& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.put8(static_cast<uint8_t>(v >> shift));
}

}  // namespace

Bytes writeLineTrapState(const SLineTrapStateDesc& desc) {
  CBinaryWriter out;
  putTrapWord(out, static_cast<uint32_t>(desc.state));
  for (float f : desc.originalPos) {
    uint32_t v;
    // Copies the float's bits without converting its value: 1.0f becomes 0x3F800000.
    std::memcpy(&v, &f, 4);
    putTrapWord(out, v);
  }
  return out.bytes();
}

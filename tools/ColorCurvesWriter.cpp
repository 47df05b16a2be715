/*
 * Serialises colour tables as a version word and then the entries in the order given, with no
 * count; 16-bit entries are split, 0x1234 becoming 12 34.
 */
#include "tools/ColorCurvesWriter.h"

Bytes writeColorCurveFile(const std::vector<uint8_t>& entries, uint32_t version) {
  CBinaryWriter out;
  out.put32(version);
  out.putBytes(entries.data(), entries.size());
  return out.bytes();
}

Bytes writeColorCurveHDRFile(const std::vector<uint16_t>& entries, uint32_t version) {
  CBinaryWriter out;
  out.put32(version);
  for (uint16_t entry : entries) {
    out.put8(static_cast<uint8_t>(entry >> 8));
    out.put8(static_cast<uint8_t>(entry & 0xFF));
  }
  return out.bytes();
}

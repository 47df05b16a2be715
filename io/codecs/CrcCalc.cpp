/*
 * Advances the CRC register with look-up tables worked out at compile time. Long runs are folded
 * in sixteen bytes at a time and the remainder byte by byte; both ways give the same register, so
 * data may be split between calls anywhere. The string and integer forms only prepare bytes for
 * calcBytes.
 */
#include "io/codecs/CrcCalc.h"

#include <cstring>

namespace {

const uint32_t kCrcPolynomial = 0x04C11DB7;

// anValue[0][b]: the register after shifting the byte b through it bit by bit.
// anValue[k][b]: the same followed by k zero bytes, so that sixteen bytes can be folded in
// with sixteen independent look-ups instead of a chain of sixteen dependent ones.
const int kCrcSlices = 16;

struct SCrcTables {
  uint32_t anValue[kCrcSlices][256];
  constexpr SCrcTables() : anValue() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t crc = byte << 24;
      // The bit shifted out at the top decides whether the polynomial is applied. Byte 1 starts as
      // 0x01000000, reaches the top bit after seven shifts, and the eighth leaves 0x04C11DB7.
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
      anValue[0][byte] = crc;
    }
    for (int k = 1; k < kCrcSlices; ++k)
      for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t previous = anValue[k - 1][byte];
        // Feeds one more zero byte to the entry of the row before, which must already be complete.
        anValue[k][byte] = (previous << 8) ^ anValue[0][previous >> 24];
      }
  }
};

constexpr SCrcTables s_crcTables;

inline uint32_t crcStepByte(uint32_t crc, uint8_t byte) {
  return (crc << 8) ^ s_crcTables.anValue[0][((crc >> 24) ^ byte) & 0xFF];
}

inline uint32_t crcLoadBigEndian(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

}  // namespace

void CCrcCalc::calcByte(uint8_t byte) { m_nCrc = crcStepByte(m_nCrc, byte); }

void CCrcCalc::calcBytes(const void* data, int count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const uint32_t (*table)[256] = s_crcTables.anValue;
  uint32_t crc = m_nCrc;
  for (; count >= kCrcSlices; count -= kCrcSlices, bytes += kCrcSlices) {
    // The register is four bytes wide, so it mixes only with the first four bytes of the block.
    uint32_t high = crc ^ crcLoadBigEndian(bytes);
    // A byte uses the row numbered by how many bytes follow it in the block: 15 for the first, 0
    // for the last.
    uint32_t folded = table[15][high >> 24] ^ table[14][(high >> 16) & 0xFF] ^ table[13][(high >> 8) & 0xFF] ^
                      table[12][high & 0xFF];
    for (int k = 4; k < kCrcSlices; ++k) folded ^= table[kCrcSlices - 1 - k][bytes[k]];
    crc = folded;
  }
  for (; count > 0; --count) crc = crcStepByte(crc, *bytes++);
  m_nCrc = crc;
}

void CCrcCalc::calcString(const char* text) { calcBytes(text, static_cast<int>(std::strlen(text)) + 1); }

void CCrcCalc::calcInt(int value) {
  uint32_t bits = static_cast<uint32_t>(value);
  // Shifts rather than a memory copy make the result independent of the host's byte order:
  // 0x01020304 is fed as 04 03 02 01.
  uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                      static_cast<uint8_t>(bits >> 24)};
  calcBytes(bytes, 4);
}

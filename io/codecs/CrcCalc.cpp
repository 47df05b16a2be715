#include "io/codecs/CrcCalc.h"

namespace {

const uint32_t kCrcPolynomial = 0x04C11DB7;

// The register after shifting one byte through it bit by bit, for each byte value.
struct SCrcTable {
  uint32_t anValue[256];
  constexpr SCrcTable() : anValue() {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t crc = byte << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
      anValue[byte] = crc;
    }
  }
};

constexpr SCrcTable s_crcTable;

}  // namespace

void CCrcCalc::calcByte(uint8_t byte) {
  m_nCrc = (m_nCrc << 8) ^ s_crcTable.anValue[((m_nCrc >> 24) ^ byte) & 0xFF];
}

void CCrcCalc::calcBytes(const void* data, int count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = m_nCrc;
  for (int i = 0; i < count; ++i) crc = (crc << 8) ^ s_crcTable.anValue[((crc >> 24) ^ bytes[i]) & 0xFF];
  m_nCrc = crc;
}

void CCrcCalc::calcString(const char* text) {
  do {
    calcByte(static_cast<uint8_t>(*text));
  } while (*text++);
}

void CCrcCalc::calcInt(int value) {
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) calcByte(static_cast<uint8_t>(bits >> (8 * i)));
}

// A running 32-bit CRC (polynomial 0x04C11DB7, most significant bit first, register
// starting at 0, no final XOR or reflection). The register is the result.
#pragma once

#include <cstdint>

class CCrcCalc {
 public:
  CCrcCalc() : m_nCrc(0) {}
  uint32_t getCrc() const { return m_nCrc; }

  void calcByte(uint8_t byte);
  void calcBytes(const void* data, int count);
  // Every character and then the terminating zero.
  void calcString(const char* text);
  // The four bytes of value, least significant first.
  void calcInt(int value);

 private:
  uint32_t m_nCrc;
};

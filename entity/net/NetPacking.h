// Payload packing for synchronised properties. Every multi-byte value goes on the wire
// big-endian, whatever the machine's own order, so that peers of either order read the
// same bytes.
#pragma once

#include <cstdint>

class CNetPacker {
 public:
  explicit CNetPacker(void* buffer) : m_pOut(static_cast<uint8_t*>(buffer)), m_nSize(0) {}
  void put8(uint8_t value) { m_pOut[m_nSize++] = value; }
  void put16(uint16_t value) {
    put8(static_cast<uint8_t>(value >> 8));
    put8(static_cast<uint8_t>(value));
  }
  // An IEEE half-precision value.
  void putHalf(float value);
  // The bytes written so far.
  int size() const { return m_nSize; }

 private:
  uint8_t* m_pOut;
  int m_nSize;
};

class CNetUnpacker {
 public:
  explicit CNetUnpacker(const void* source) : m_pIn(static_cast<const uint8_t*>(source)), m_nSize(0) {}
  uint8_t get8() { return m_pIn[m_nSize++]; }
  uint16_t get16() {
    const uint16_t high = get8();
    return static_cast<uint16_t>((high << 8) | get8());
  }
  float getHalf();
  // The bytes read so far.
  int size() const { return m_nSize; }

 private:
  const uint8_t* m_pIn;
  int m_nSize;
};

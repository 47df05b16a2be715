// A network handle: one 32-bit word naming an entity across the network, -1 when invalid.
// No transport exists in this system, so every handle made here stays invalid.
#pragma once

#include <cstdint>

class CNetHandleBase {
 public:
  CNetHandleBase() : m_nHandle(-1) {}

  void invalidate() { m_nHandle = -1; }
  bool isValid() const { return m_nHandle != -1; }
  // The word to send; -1 while there is no transport to pack with.
  int32_t pack() const { return -1; }
  void unpack(int32_t word) { m_nHandle = word; }

 private:
  int32_t m_nHandle;
};

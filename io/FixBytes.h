// Values read raw from little-endian files, put into the machine's byte order in place,
// and the readers that take one value from a stream. The host is little-endian, so the
// conversion leaves the bytes as they are; on a big-endian machine it reverses them.
// Files are always read value by value through these, never by casting memory onto a
// structure.
#pragma once

#include "io/InStream.h"

#include <cstdint>
#include <cstring>

template <typename T>
inline void FixBytes(T& value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "a scalar value");
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (size_t i = 0; i < sizeof(T) / 2; ++i) {
    unsigned char kept = bytes[i];
    bytes[i] = bytes[sizeof(T) - 1 - i];
    bytes[sizeof(T) - 1 - i] = kept;
  }
  std::memcpy(&value, bytes, sizeof(T));
#else
  (void)value;
#endif
}

// Reads sizeof(T) bytes into *value and converts them. False, with what arrived left
// unconverted, when fewer bytes came.
template <typename T>
inline bool readBinary(CInStream& stream, T* value) {
  if (stream.read(value, sizeof(T)) != static_cast<int>(sizeof(T))) return false;
  FixBytes(*value);
  return true;
}

// A stored 32-bit boolean: true when any of its 4 bytes is not zero. False, leaving the
// value unchanged, when fewer than 4 bytes came.
inline bool readBinary(CInStream& stream, bool* value) {
  uint32_t word = 0;
  if (!readBinary(stream, &word)) return false;
  *value = word != 0;
  return true;
}

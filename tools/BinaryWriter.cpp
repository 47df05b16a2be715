/*
 * Appends numbers and text to a growing byte vector, low byte first whatever the machine's own
 * order, since the wider writes go through put8 by shifts.
 */
#include "tools/BinaryWriter.h"

#include <cstring>

void CBinaryWriter::put16(uint16_t value) {
  put8(static_cast<uint8_t>(value));
  put8(static_cast<uint8_t>(value >> 8));
}

void CBinaryWriter::put32(uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) put8(static_cast<uint8_t>(value >> shift));
}

void CBinaryWriter::putFloat(float value) {
  uint32_t bits = 0;
  // A cast would convert the number; this keeps its bits.
  memcpy(&bits, &value, sizeof bits);
  put32(bits);
}

void CBinaryWriter::putBytes(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  m_vecBytes.insert(m_vecBytes.end(), bytes, bytes + size);
}

void CBinaryWriter::putString(const std::string& text, int align) {
  size_t start = size();
  putBytes(text.data(), text.size());
  put8(0);
  while ((size() - start) % align != 0) put8(0);
}

void CBinaryWriter::putFixedText(const std::string& text, int width) {
  // A text of exactly width bytes is cut too: 24 letters in a field of 24 keep 23.
  size_t length = text.size() < static_cast<size_t>(width) ? text.size() : width - 1;
  putBytes(text.data(), length);
  for (size_t i = length; i < static_cast<size_t>(width); ++i) put8(0);
}

void CBinaryWriter::padTo(int align) {
  while (size() % align != 0) put8(0);
}

void CBinaryWriter::patch32(size_t at, uint32_t value) {
  // Replaces bytes in place without growing the vector, so at + 4 must not pass size().
  for (int i = 0; i < 4; ++i) m_vecBytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

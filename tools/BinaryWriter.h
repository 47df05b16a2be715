// Little-endian byte building for the format writers: values are appended one by one in
// file order, as the loaders read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

class CBinaryWriter {
 public:
  void put8(uint8_t value) { m_vecBytes.push_back(value); }
  void put16(uint16_t value);
  void put32(uint32_t value);
  void putFloat(float value);
  void putBytes(const void* data, size_t size);
  void putBytes(const Bytes& data) { putBytes(data.data(), data.size()); }
  // The text and a zero byte, then zeros up to a multiple of align counted from the
  // text's first byte (align 1: none).
  void putString(const std::string& text, int align);
  // The text in a fixed field of width bytes, zero-filled; a longer text is cut so that
  // the field still ends in a zero.
  void putFixedText(const std::string& text, int width);
  // Zeros up to the next multiple of align from the start.
  void padTo(int align);
  // Overwrites 4 bytes written earlier.
  void patch32(size_t at, uint32_t value);
  size_t size() const { return m_vecBytes.size(); }
  const Bytes& bytes() const { return m_vecBytes; }

 private:
  Bytes m_vecBytes;
};

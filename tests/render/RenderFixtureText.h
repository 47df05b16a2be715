// Shared by the render asset tests: a message quoted for the death tests' regular
// expressions, and streams over writer-made bytes.
#pragma once

#include "io/MemoryStream.h"
#include "tools/BinaryWriter.h"

#include <string>

// The text with every character a regular expression treats specially escaped.
inline std::string quoteForDeathTest(const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// The first count bytes (all of them when count is negative).
inline Bytes firstBytes(const Bytes& bytes, int count) {
  if (count < 0 || count > static_cast<int>(bytes.size())) return bytes;
  return Bytes(bytes.begin(), bytes.begin() + count);
}

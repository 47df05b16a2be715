/*
 * Writes three header words, then five floats a key; a keyCount of zero or more is stored even if
 * keys differs.
 */
#include "tools/KeyFramedARGBWriter.h"

Bytes writeKeyFramedARGB(const SKeyFramedARGBWriterDesc& track) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(track.version));
  out.put32(static_cast<uint32_t>(track.type));
  out.put32(static_cast<uint32_t>(track.keyCount >= 0 ? track.keyCount : static_cast<int>(track.keys.size())));
  for (const auto& key : track.keys)
    for (float value : key) out.putFloat(value);
  return out.bytes();
}

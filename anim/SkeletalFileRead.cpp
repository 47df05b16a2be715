/*
 * Bounds what a loader takes from a stream before it uses a name or sizes anything by a count.
 */
#include "anim/SkeletalFileRead.h"

#include "io/InStream.h"

#include <cstring>

bool readStoredName(CInStream& stream, char* out, int width) {
  if (stream.read(out, width) != width) return false;
  return std::memchr(out, 0, static_cast<size_t>(width)) != nullptr;
}

bool readStoredNameForced(CInStream& stream, char* out, int width) {
  if (stream.read(out, width) != width) return false;
  out[width - 1] = 0;
  return true;
}

bool storedCountFits(CInStream& stream, long long count, int recordBytes) {
  if (count < 0) return false;
  const int left = streamBytesLeft(stream);
  // The product is 64-bit, so a huge count cannot wrap round to a small number.
  return left < 0 || count * recordBytes <= left;
}

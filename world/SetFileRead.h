// Helpers of the set file's record readers: every count in the file is outside input, so
// a reader asks, before it allocates, whether the rest of the stream can hold that many
// records at all.
#pragma once

#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStream.h"

// True when count records of at least recordBytes each fit in what the stream has left;
// a stream that cannot tell its length or position is given the benefit of the doubt
// (the reads then fail where it ends).
inline bool setFileCanHold(CInStream& stream, int count, int recordBytes) {
  if (count < 0) return false;
  const int length = stream.getLength();
  const int position = stream.tell();
  if (length < 0 || position < 0 || position > length) return true;
  return static_cast<long long>(count) * recordBytes <= static_cast<long long>(length - position);
}

// A fixed-size text field of the file, bounded: at most size - 1 characters are kept and
// the copy is always terminated. False when the field ends early.
inline bool readSetText(CInStream& stream, char* field, int size) {
  if (stream.read(field, size) != size) return false;
  field[size - 1] = '\0';
  return true;
}

// One little-endian value of the file; false with "The file ends inside <what>" when the
// stream ends first.
template <typename T>
bool readSetFileValue(CInStream& stream, T* value, String& error, const char* what) {
  if (readBinary(stream, value)) return true;
  error.printf("The file ends inside %s", what);
  return false;
}

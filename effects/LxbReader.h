// The reading side of an effect file: one value at a time from the stream, with the first
// problem kept as the file's error. Once a value could not be read or a check failed,
// every later read fails too, so a loader can read a whole record and look at the result
// once; nothing half-read is ever taken for a good definition.
#pragma once

#include "core/String.h"

#include <cstdint>

class CEffect;
class CInStream;
class CLumivexVariable;

class CLxbReader {
 public:
  CLxbReader(CInStream& stream, CEffect* effect) : m_stream(stream), m_effect(effect) {}

  bool u32(uint32_t& value);
  bool s32(int32_t& value);
  bool f32(float& value);
  bool flag(bool& value);
  // A zero-terminated name padded to a multiple of 4 bytes.
  bool name(DynamicString& value);
  // A count no larger than limit (and no larger than the bytes left could hold, at
  // bytesEach bytes per entry).
  bool count(uint32_t& value, uint32_t limit, int bytesEach, const char* what);
  // A reference to a variable of the effect (-8 none, -2 to -7 the shared constants, 0 and
  // up the effect's own), which must be of the category asked (-1: any).
  bool variable(CLumivexVariable** slot, int category);
  // Records the first failure; always false.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

  bool ok() const { return m_bOk; }
  const char* error() const { return m_error; }
  CInStream& stream() { return m_stream; }
  CEffect* effect() const { return m_effect; }

 private:
  bool raw(void* value);

  CInStream& m_stream;
  CEffect* m_effect;
  bool m_bOk = true;
  DynamicString m_error;
};

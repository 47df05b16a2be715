/*
 * The number reads go through raw, which takes one 32-bit word from the stream, and a failed check
 * goes through fail, whose false result lets a caller report and leave in one statement. The count
 * and variable reads build on these and test the value before the caller can use it.
 */
#include "effects/LxbReader.h"

#include "effects/LumivexEffect.h"
#include "effects/LumivexVariables.h"
#include "io/FixBytes.h"

#include <cstdarg>

bool CLxbReader::fail(const char* format, ...) {
  if (m_bOk) {
    va_list args;
    va_start(args, format);
    m_error.vprintf(format, args);
    va_end(args);
    m_bOk = false;
  }
  return false;
}

bool CLxbReader::raw(void* value) {
  if (!m_bOk) return false;
  uint32_t word;
  if (!readBinary(m_stream, &word)) return fail("The effect file ends early");
  std::memcpy(value, &word, 4);
  return true;
}

bool CLxbReader::u32(uint32_t& value) { return raw(&value); }
bool CLxbReader::s32(int32_t& value) { return raw(&value); }
bool CLxbReader::f32(float& value) { return raw(&value); }

bool CLxbReader::flag(bool& value) {
  uint32_t word = 0;
  if (!raw(&word)) return false;
  value = word != 0;
  return true;
}

bool CLxbReader::name(DynamicString& value) {
  if (!m_bOk) return false;
  if (!value.readBinary(m_stream, -4)) return fail("The effect file ends early");
  return true;
}

bool CLxbReader::count(uint32_t& value, uint32_t limit, int bytesEach, const char* what) {
  if (!u32(value)) return false;
  if (value > limit) return fail("Too many %s (%u, at most %u)", what, value, limit);
  const int left = streamBytesLeft(m_stream);
  // Dividing avoids an overflowing product: with 10 bytes left and 4 per entry, 10 / 4 = 2, so a
  // count of 3 fails. A negative left skips the test.
  if (left >= 0 && bytesEach > 0 && value > static_cast<uint32_t>(left / bytesEach))
    return fail("The effect file ends early");
  return true;
}

bool CLxbReader::variable(CLumivexVariable** slot, int category) {
  int32_t index = 0;
  if (!s32(index)) return false;
  CLumivexVariable* found = nullptr;
  if (index == -8) {
    *slot = nullptr;
    return true;
  }
  // Index -2 maps to entry 0 and -7 to entry 5. Index -1 matches no branch and fails below as not
  // found.
  if (index < -1 && index > -8) {
    found = kLumivexConstantVar[-2 - index];
  } else if (index >= 0 && m_effect && index < m_effect->m_variables.n()) {
    found = m_effect->m_variables[index];
  }
  if (!found) return fail("Variable with %d index not found in effect", index);
  if (category >= 0 && found->getCategory() != category)
    return fail("Variable %d is of category %d where %d is needed", index, found->getCategory(), category);
  *slot = found;
  return true;
}

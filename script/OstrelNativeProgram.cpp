// The native program "_native": the string and vector methods every script may call, and
// the machine's own globals.
#include "script/OstrelVirtualMachine.h"

#include "core/FastMath.h"
#include "core/Fatal.h"
#include "script/OstrelProgram.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Holds what registerNative returned for stringDestructor. It is 0 until initNativeProgram has
// run, so getStringDestructor has nothing to give before that.
uint32_t s_stringDestructor = 0;

// Script memory is copied to and from this layout byte for byte, and initNativeProgram takes the
// exported size and member offsets from it, so a changed field changes what scripts see.
struct SVectorValue {
  float x, y, z;
};

// Slots are four bytes wide, so slot 2 starts at byte 8 of the block. The memcpy asks no alignment
// of the block.
int32_t argumentInt(const void* block, int slot) {
  int32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + 4 * slot, sizeof(value));
  return value;
}

// Results go into slot 0 of the block, which is why methods with a result find their object in
// slot 1 and void methods find it in slot 0.
void setResultInt(void* block, int32_t value) { std::memcpy(block, &value, sizeof(value)); }
void setResultFloat(void* block, float value) { std::memcpy(block, &value, sizeof(value)); }

// The text of the String the method was called on (slot 1 of the block), or null for a
// null reference. A reference that names no string is reported as the native's error.
const char* thisString(void* block, const char* method) {
  uint32_t reference = static_cast<uint32_t>(argumentInt(block, 1));
  if (reference == 0) return nullptr;
  // The reference is the address of a string variable, not of characters: the word stored there is
  // what getStringText turns into text.
  const void* slot = OstrelVirtualMachine::resolveAddress(reference, 4);
  uint32_t word = 0;
  if (slot) std::memcpy(&word, slot, sizeof(word));
  const char* text = slot ? OstrelVirtualMachine::getStringText(word) : nullptr;
  // An address that does not resolve and a word that names no string both end here. Null is still
  // returned after the report, so callers must cope with it.
  if (!text) {
    FastString message("String::%s - called on an invalid object", method);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }
  return text;
}

// The vector a Vector method was called on (the given block slot), or null.
uint8_t* thisVector(void* block, int slot, const char* method) {
  uint32_t reference = static_cast<uint32_t>(argumentInt(block, slot));
  if (reference == 0) return nullptr;
  // Asks for all 12 bytes of the vector, not just its first float, since callers copy or clear the
  // whole value.
  uint8_t* vector = static_cast<uint8_t*>(OstrelVirtualMachine::resolveAddress(reference, sizeof(SVectorValue)));
  if (!vector) {
    FastString message("Vector::%s - called on an invalid object", method);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }
  return vector;
}

// A substring of the text as String::substring gives it, into the block's return slot.
void setResultSubstring(void* block, const char* text, int start, int length) {
  // Null stands for a null reference, a reported error or a count below 1; the script gets an
  // empty string.
  if (!text) {
    OstrelVirtualMachine::assignString(block, "");
    return;
  }
  // Assigned, not passed to the constructor, which takes a printf format: a '%' in the script's
  // text must stay plain text.
  FastString whole;
  whole = text;
  FastString part = whole.substring(start, length);
  OstrelVirtualMachine::assignString(block, part);
}

void string_length_proxy(void* block) {
  const char* text = thisString(block, "length");
  setResultInt(block, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

void string_getCharacter_proxy(void* block) {
  // N counts from 0, the start that left uses for the first character. The arguments are read
  // before the result overwrites slot 0.
  setResultSubstring(block, thisString(block, "getCharacter"), argumentInt(block, 2), 1);
}

void string_substring_proxy(void* block) {
  setResultSubstring(block, thisString(block, "substring"), argumentInt(block, 2), argumentInt(block, 3));
}

void string_left_proxy(void* block) {
  const char* text = thisString(block, "left");
  int count = argumentInt(block, 2);
  // A count below 1 becomes the empty string here, so a negative length does not reach substring.
  setResultSubstring(block, count < 1 ? nullptr : text, 0, count);
}

void string_right_proxy(void* block) {
  const char* text = thisString(block, "right");
  int count = argumentInt(block, 2);
  int length = text ? static_cast<int>(std::strlen(text)) : 0;
  if (count < 1) text = nullptr;
  // For "hello" and n = 2 the start is 5 - 2 = 3. The run passed is the full length, 5, and
  // substring is relied on to stop at the end of the text. With n = 5 or more the start is 0 and
  // the whole text is taken.
  setResultSubstring(block, text, count >= length ? 0 : length - count, length);
}

void string_atoi_proxy(void* block) {
  const char* text = thisString(block, "atoi");
  setResultInt(block, text ? std::atoi(text) : 0);
}

void string_atof_proxy(void* block) {
  const char* text = thisString(block, "atof");
  setResultFloat(block, text ? static_cast<float>(std::atof(text)) : 0.0f);
}

void vector_zero_proxy(void* block) {
  uint8_t* vector = thisVector(block, 0, "zero");
  if (vector) std::memset(vector, 0, sizeof(SVectorValue));
}

float vectorLength(const SVectorValue& v) { return sqrtfWii(v.x * v.x + v.y * v.y + v.z * v.z); }

void vector_length_proxy(void* block) {
  const uint8_t* vector = thisVector(block, 1, "length");
  // A null reference keeps these zeros and so has length 0.
  SVectorValue v = {0.0f, 0.0f, 0.0f};
  if (vector) std::memcpy(&v, vector, sizeof(v));
  setResultFloat(block, vectorLength(v));
}

void vector_normalize_proxy(void* block) {
  uint8_t* vector = thisVector(block, 0, "normalize");
  if (!vector) return;
  SVectorValue v;
  std::memcpy(&v, vector, sizeof(v));
  float length = vectorLength(v);
  // A zero vector stays as it is, which avoids dividing by zero. Otherwise (3, 0, 4), of length 5,
  // becomes (0.6, 0, 0.8) in place.
  if (length <= 0.0f) return;
  float scale = 1.0f / length;
  v = {v.x * scale, v.y * scale, v.z * scale};
  std::memcpy(vector, &v, sizeof(v));
}

// CTRSTRING's destructor: the block holds the string variable's address.
void stringDestructor(void* block) {
  void* slot = OstrelVirtualMachine::resolveAddress(static_cast<uint32_t>(argumentInt(block, 0)), 4);
  // Unlike thisString, an address that does not resolve is passed over without an error.
  if (slot) OstrelVirtualMachine::releaseString(slot);
}

}  // namespace

uint32_t OstrelVirtualMachine::getStringDestructor() { return s_stringDestructor; }

// Writes list entry 0 and sets the count to 1, so it must run before other programs are listed.
// OstrelProgram::unloadAfterFailure searches from index 1 and so leaves this program alone.
void OstrelVirtualMachine::initNativeProgram() {
  OstrelProgram* program = new OstrelProgram;
  if (!program) GTFO("Out of memory");
  std::strcpy(program->m_szName, kNativeProgramName);
  program->m_nIndex = 0;
  programList[0] = program;
  programCount = 1;
  s_stringDestructor = registerNative(stringDestructor, 4);

  exportNativeFunction("String", "int length()", string_length_proxy);
  exportNativeFunction("String", "String getCharacter(int N)", string_getCharacter_proxy);
  exportNativeFunction("String", "String substring(int start, int run)", string_substring_proxy);
  exportNativeFunction("String", "String left(int n)", string_left_proxy);
  exportNativeFunction("String", "String right(int n)", string_right_proxy);
  exportNativeFunction("String", "int atoi()", string_atoi_proxy);
  exportNativeFunction("String", "float atof()", string_atof_proxy);
  exportClass("Vector", nullptr, sizeof(SVectorValue));
  exportMemberVariable("Vector", "float x", offsetof(SVectorValue, x));
  exportMemberVariable("Vector", "float y", offsetof(SVectorValue, y));
  exportMemberVariable("Vector", "float z", offsetof(SVectorValue, z));
  exportNativeFunction("Vector", "void zero()", vector_zero_proxy);
  exportNativeFunction("Vector", "float length()", vector_length_proxy);
  exportNativeFunction("Vector", "void normalize()", vector_normalize_proxy);
  exportGlobalVariable("@float gTimeSlice", &scriptMemory->timeSliceReference, nullptr, nullptr);
  exportGlobalVariable("float kHugeFloat", &scriptMemory->hugeFloat, nullptr, nullptr);
}

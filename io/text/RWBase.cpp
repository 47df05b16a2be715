#include "io/text/RWBase.h"

#include "game/actors/Actor.h"
#include "anim/DeformableModelInstance.h"
#include "core/CString.h"
#include "core/String.h"
#include "core/TextDepotTag.h"
#include "core/math/EulerAngles.h"
#include "core/math/MathUtil.h"
#include "core/math/Vector.h"
#include "entity/EntityHandle.h"
#include "framework/GameBase.h"
#include "io/InStream.h"
#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "render/KeyFramedARGB.h"
#include "render/ModelInstance.h"
#include "render/TextureStruct.h"
#include "script/EventCommand.h"
#include "script/EventCondition.h"

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The float nearest to pi/180, and one unit in the last place below the float nearest to
// 180/pi: the factors stored angles have always been converted with.
const float kRadiansToDegrees = 57.2957763671875f;

// Room for one value's text: 2048 characters and a terminator, so that a text one
// character over the line limit is seen as too long instead of silently cut.
const int kTextBufferSize = CRWBase::kLineBufferSize + 1;

bool isFiniteFloat(float f) { return f >= -FLT_MAX && f <= FLT_MAX; }

// Reads the value's text with the line limit as capacity.
bool readValueText(CInStream& in, char* text, String& error) {
  return CRWBase::readText_cstring(in, text, CRWBase::kLineBufferSize, error);
}

// Scans a whole text with the stream library's scanner, so that numbers follow the same
// rules wherever the engine reads them.
int scanText(const char* text, const char* format, ...) {
  CInStreamMemory in(text, static_cast<int>(std::strlen(text)));
  va_list args;
  va_start(args, format);
  int result = in.vscanf(format, args);
  va_end(args);
  return result;
}

// The value's text in messages stops at 64 characters, so that a message holding it
// stays within what the messages around it can carry.
bool failTextAfterNumber(const char* text, String& error) {
  error.printf("Unexpected text after the number (%.64s)", text);
  return false;
}

// Whether anything but white space follows the numbers of a text they were read from
// already: format reads them suppressed and ends in " %c", which takes the first other
// character. (A conversion that takes nothing would hand its pointer on to the next one,
// so the numbers are known to be there before this is asked.)
bool textFollows(const char* text, const char* format) {
  char after;
  return scanText(text, format, &after) == 1;
}

// "Failed to read from input stream" when no three numbers begin the text, with their
// own message when other text follows them; true for three numbers alone.
bool readThreeFloats(const char* text, float* a, float* b, float* c, String& error) {
  if (scanText(text, "%f, %f, %f", a, b, c) != 3) {
    error.printf("Failed to read from input stream");
    return false;
  }
  if (textFollows(text, "%*f, %*f, %*f %c")) return failTextAfterNumber(text, error);
  return true;
}

// The signed whole numbers one reading conversion stores.
bool readWholeNumber(CInStream& in, long long least, long long most, long long* value, String& error) {
  char text[kTextBufferSize];
  return readValueText(in, text, error) && CRWBase::parseWholeNumber(text, least, most, value, error);
}

bool writeThreeFloats(COutStream& out, float a, float b, float c) {
  char first[256], second[256], third[256];
  CRWBase::formatFloat(first, a);
  CRWBase::formatFloat(second, b);
  CRWBase::formatFloat(third, c);
  char text[3 * 256 + 4];
  int length = std::snprintf(text, sizeof text, "%s, %s, %s", first, second, third);
  out.write(text, length);
  return true;
}

}  // namespace

CRWBase::CRWBase() : m_depth(0), m_propertyOpen(false), m_failed(false) {
  std::memset(m_blockNames, 0, sizeof m_blockNames);
}

CRWBase::~CRWBase() {}

bool CRWBase::isTagChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.' || c == '[' || c == ']';
}

namespace {

// isTagChar for every byte, so that checking a tag costs a load per character.
struct SRWBaseTagCharTable {
  bool abTag[256];
  constexpr SRWBaseTagCharTable() : abTag() {
    for (int c = 0; c < 256; ++c)
      abTag[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || c == '.' || c == '[' || c == ']';
  }
};

constexpr SRWBaseTagCharTable s_rwBaseTagChars;

}  // namespace

bool CRWBase::isValidTag(const char* tag, int length) {
  if (!tag || length < 1 || length > kMaxTagLength) return false;
  for (int i = 0; i < length; ++i)
    if (!s_rwBaseTagChars.abTag[static_cast<unsigned char>(tag[i])]) return false;
  return true;
}

bool CRWBase::isValidTag(const char* tag) {
  if (!tag) return false;
  size_t length = std::strlen(tag);
  return length <= static_cast<size_t>(kMaxTagLength) && isValidTag(tag, static_cast<int>(length));
}

void CRWBase::pushName(const char* name, int length) {
  if (m_depth >= kMaxDepth) return;
  if (length > kMaxTagLength) length = kMaxTagLength;
  std::memcpy(m_blockNames[m_depth], name, length);
  m_blockNames[m_depth][length] = 0;
  ++m_depth;
}

void CRWBase::popName() {
  if (m_depth <= 0) return;
  --m_depth;
  m_blockNames[m_depth][0] = 0;
}

namespace {

// The decimal digits of value, most significant first, ended by a zero; their count.
int decimalDigits(char* buffer, unsigned long long value) {
  char reversed[24];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < count; ++i) buffer[i] = reversed[count - 1 - i];
  buffer[count] = 0;
  return count;
}

// "%g" of values whose text needs no rounding: a sum of powers of two from 2^-10 up,
// between 1e-4 and 1e6 (the fixed notation of "%g"), of at most six significant digits.
// Such a value is exactly digits / 10^k with digits = n * 5^k when value = n / 2^k, and
// "%g" then prints exactly those digits, trailing zeros of the fraction dropped. False
// for every other value, which "%g" itself formats.
bool formatExactFloat(char* buffer, float f) {
  double value = f;
  if (value == 0) {
    std::strcpy(buffer, "0");  // negative zero too, as the writer wants it
    return true;
  }
  double magnitude = value < 0 ? -value : value;
  if (!(magnitude >= 1e-4 && magnitude < 1e6)) return false;  // NaN fails here as well
  int k = 0;
  double scaled = magnitude;
  for (; k <= 10 && scaled != static_cast<double>(static_cast<long long>(scaled)); ++k) scaled *= 2;
  if (k > 10) return false;
  unsigned long long digits = static_cast<unsigned long long>(scaled);
  for (int i = 0; i < k; ++i) digits *= 5;
  char text[24];
  int length = decimalDigits(text, digits);
  int trailingZeros = 0;
  while (trailingZeros < length - 1 && text[length - 1 - trailingZeros] == '0') ++trailingZeros;
  if (length - trailingZeros > 6) return false;
  char* out = buffer;
  if (value < 0) *out++ = '-';
  int integerDigits = length - k;
  if (integerDigits > 0) {
    std::memcpy(out, text, integerDigits);
    out += integerDigits;
  } else {
    *out++ = '0';
  }
  // The fraction: k digits (zeros first when the value is below one), zeros dropped.
  int fractionEnd = length - trailingZeros;
  if (fractionEnd > integerDigits) {
    *out++ = '.';
    for (int i = integerDigits; i < 0; ++i) *out++ = '0';
    int from = integerDigits > 0 ? integerDigits : 0;
    std::memcpy(out, text + from, fractionEnd - from);
    out += fractionEnd - from;
  }
  *out = 0;
  return true;
}

}  // namespace

void CRWBase::formatFloat(char* buffer, float f) {
  if (formatExactFloat(buffer, f)) return;
  std::snprintf(buffer, 256, "%g", f);
  if (std::strcmp(buffer, "-0") == 0) std::strcpy(buffer, "0");
}

bool CRWBase::parseWholeNumber(const char* text, long long least, long long most, long long* value, String& error) {
  const char* c = text;
  while (isCharSpace(static_cast<unsigned char>(*c))) ++c;
  const char* number = c;
  const bool bNegative = *c == '-';
  if (*c == '+' || *c == '-') ++c;
  if (*c < '0' || *c > '9') {
    error.printf("Failed to parse input string");
    return false;
  }
  // The magnitude stops growing past every 64-bit value; such a number is out of range.
  const unsigned long long kBeyond = 1ull << 63 | 1;
  unsigned long long magnitude = 0;
  for (; *c >= '0' && *c <= '9'; ++c)
    magnitude = magnitude > (kBeyond - 9) / 10 ? kBeyond : magnitude * 10 + static_cast<unsigned>(*c - '0');
  const int numberLength = c - number > 64 ? 64 : static_cast<int>(c - number);
  while (isCharSpace(static_cast<unsigned char>(*c))) ++c;
  if (*c) return failTextAfterNumber(number, error);
  bool bInRange = false;
  long long n = 0;
  if (bNegative && magnitude <= 1ull << 63) {
    n = magnitude == 1ull << 63 ? LLONG_MIN : -static_cast<long long>(magnitude);
    bInRange = true;
  } else if (!bNegative && magnitude <= static_cast<unsigned long long>(LLONG_MAX)) {
    n = static_cast<long long>(magnitude);
    bInRange = true;
  }
  if (!bInRange || n < least || n > most) {
    error.printf("Number out of range (%.*s). %lld to %lld allowed", numberLength, number, least, most);
    return false;
  }
  *value = n;
  return true;
}

bool CRWBase::parseTagNumber(const char* text, int* number) {
  DynamicString error;
  long long n;
  if (!text || !parseWholeNumber(text, INT_MIN, INT_MAX, &n, error)) return false;
  *number = static_cast<int>(n);
  return true;
}

void CRWBase::formatInt(char* buffer, long long value) {
  if (value < 0) {
    *buffer++ = '-';
    decimalDigits(buffer, 0ull - static_cast<unsigned long long>(value));
  } else {
    decimalDigits(buffer, static_cast<unsigned long long>(value));
  }
}

// ---- Reading ----------------------------------------------------------------------------

bool CRWBase::readText_cstring(CInStream& in, char* text, int capacity, String& error) {
  if (capacity < 0) capacity = 0;
  if (in.eof() != 0) {
    text[0] = 0;
    return true;
  }
  char line[kTextBufferSize];
  int count = in.getLine(line, sizeof line);
  if (count <= 0) {
    error.printf("Failed to read from input stream");
    return false;
  }
  if (count > kMaxLineLength) {
    error.printf("Input value is too long. %d characters allowed", kLineBufferSize);
    return false;
  }
  if (count > capacity) {
    error.printf("Input value is too long. %d characters allowed", capacity);
    return false;
  }
  std::memcpy(text, line, count);
  text[count] = 0;
  return true;
}

bool CRWBase::readText_String(CInStream& in, String* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  *value = text;
  return true;
}

bool CRWBase::readText_int(CInStream& in, int* value, String& error) {
  long long n;
  if (!readWholeNumber(in, INT_MIN, INT_MAX, &n, error)) return false;
  *value = static_cast<int>(n);
  return true;
}

bool CRWBase::readText_unsigned(CInStream& in, unsigned int* value, String& error) {
  long long n;
  if (!readWholeNumber(in, 0, UINT_MAX, &n, error)) return false;
  *value = static_cast<unsigned int>(n);
  return true;
}

bool CRWBase::readText_float(CInStream& in, float* value, String& error, bool bWrap) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  float f;
  if (scanText(text, "%f", &f) != 1) {
    error.printf("Failed to read from input stream");
    return false;
  }
  if (textFollows(text, "%*f %c")) return failTextAfterNumber(text, error);
  // A number past the largest float would be taken as infinite.
  if (!isFiniteFloat(f)) {
    error.printf("Number out of range (%.64s). %g to %g allowed", text, -FLT_MAX, FLT_MAX);
    return false;
  }
  *value = bWrap ? wrapPi(f) : f;
  return true;
}

bool CRWBase::readText_bool(CInStream& in, bool* value, String& error) {
  int n = -1;
  if (!readText_int(in, &n, error)) return false;
  *value = n > 0;
  return true;
}

bool CRWBase::readText_CTextDepotTag(CInStream& in, CTextDepotTag* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  FastString tag;
  tag = text;
  value->importTextForTag(tag);
  return true;
}

bool CRWBase::readText_HActor(CInStream& in, CEntityHandle<CActor>* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  if (text[0] == 0) {
    *value = CEntityHandle<CActor>(nullptr);
    return true;
  }
  // Without a game object there is no level, so no actor can be named.
  CActor* actor = gGameBase ? gGameBase->findActorByName(text) : nullptr;
  if (!actor) {
    error.printf("Failed to find actor (%s)", text);
    return false;
  }
  *value = CEntityHandle<CActor>(actor);
  return true;
}

bool CRWBase::readText_CVector(CInStream& in, CVector* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  float x, y, z;
  if (!readThreeFloats(text, &x, &y, &z, error)) return false;
  if (!isFiniteFloat(x) || !isFiniteFloat(y) || !isFiniteFloat(z)) {
    error.printf("Invalid vector");
    return false;
  }
  value->x = x;
  value->y = y;
  value->z = z;
  return true;
}

bool CRWBase::readText_CEulerAngles(CInStream& in, CEulerAngles* value, String& error, bool bWrap) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  float heading, pitch, bank;
  if (!readThreeFloats(text, &heading, &pitch, &bank, error)) return false;
  heading *= kDegreesToRadians;
  pitch *= kDegreesToRadians;
  bank *= kDegreesToRadians;
  if (bWrap) {
    heading = wrapPi(heading);
    pitch = wrapPi(pitch);
    bank = wrapPi(bank);
  }
  value->heading = heading;
  value->pitch = pitch;
  value->bank = bank;
  if (!isFiniteFloat(heading) || !isFiniteFloat(pitch) || !isFiniteFloat(bank)) {
    error.printf("Invalid Euler Angles");
    return false;
  }
  return true;
}

bool CRWBase::readText_CEventCommand(CInStream& in, CEventCommand* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  value->setData(text);
  return true;
}

bool CRWBase::readText_CEventCondition(CInStream& in, CEventCondition* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  value->setData(text);
  return true;
}

bool CRWBase::readText_CModelInstance(CInStream& in, CModelInstance* value, String& error) {
  char text[kTextBufferSize];
  if (!readText_cstring(in, text, CModelInstance::kModelNameSize - 1, error)) return false;
  value->setModelName(text);
  return true;
}

bool CRWBase::readText_CDFMInstance(CInStream& in, CDeformableModelInstance* value, String& error) {
  char text[kTextBufferSize];
  if (!readText_cstring(in, text, CDeformableModelInstance::kModelNameSize - 1, error)) return false;
  value->setModelName(text);
  return true;
}

bool CRWBase::readText_textureStruct(CInStream& in, textureStruct* value, String& error) {
  char text[kTextBufferSize];
  if (!readValueText(in, text, error)) return false;
  if (std::strlen(text) >= static_cast<size_t>(textureStruct::kFileNameSize)) {
    error.printf("Filename is too long to be stored as a texture name");
    return false;
  }
  value->setName(text);
  return true;
}

bool CRWBase::readText_CKeyFramedARGB(CInStream& in, CKeyFramedARGB* value, String& error) {
  return value->loadText(in, error);
}

// ---- Writing ----------------------------------------------------------------------------

bool CRWBase::writeText_cstring(COutStream& out, const char* text, String& error) {
  if (!text) {
    error.printf("NULL string");
    return false;
  }
  out.printf("%s", text);
  return true;
}

bool CRWBase::writeText_String(COutStream& out, const String* value, String& error) {
  return writeText_cstring(out, *value, error);
}

bool CRWBase::writeText_int(COutStream& out, const int* value, String& error) {
  char text[24];
  formatInt(text, *value);
  out.write(text, static_cast<int>(std::strlen(text)));
  return true;
}

bool CRWBase::writeText_unsigned(COutStream& out, const unsigned int* value, String& error) {
  char text[24];
  formatInt(text, *value);
  out.write(text, static_cast<int>(std::strlen(text)));
  return true;
}

bool CRWBase::writeText_float(COutStream& out, const float* value, String& error) {
  char text[256];
  formatFloat(text, *value);
  out.write(text, static_cast<int>(std::strlen(text)));
  return true;
}

bool CRWBase::writeText_bool(COutStream& out, const bool* value, String& error) {
  out.write(*value ? "1" : "0", 1);
  return true;
}

bool CRWBase::writeText_CTextDepotTag(COutStream& out, const CTextDepotTag* value, String& error) {
  FastString tag = value->getTag();
  return writeText_cstring(out, tag, error);
}

bool CRWBase::writeText_HActor(COutStream& out, const CEntityHandle<CActor>* value, String& error) {
  const CActor* actor = value->ptr();
  return writeText_cstring(out, actor ? actor->getName() : "", error);
}

bool CRWBase::writeText_CVector(COutStream& out, const CVector* value, String& error) {
  if (!isFiniteFloat(value->x) || !isFiniteFloat(value->y) || !isFiniteFloat(value->z)) {
    error.printf("Invalid vector - slammed to zero");
    return writeThreeFloats(out, 0.0f, 0.0f, 0.0f);
  }
  return writeThreeFloats(out, value->x, value->y, value->z);
}

bool CRWBase::writeText_CEulerAngles(COutStream& out, const CEulerAngles* value, String& error) {
  if (!isFiniteFloat(value->heading) || !isFiniteFloat(value->pitch) || !isFiniteFloat(value->bank)) {
    error.printf("Invalid Euler Angles - slammed to zero");
    return writeThreeFloats(out, 0.0f, 0.0f, 0.0f);
  }
  return writeThreeFloats(out, value->heading * kRadiansToDegrees, value->pitch * kRadiansToDegrees,
                          value->bank * kRadiansToDegrees);
}

bool CRWBase::writeText_CEventCommand(COutStream& out, const CEventCommand* value, String& error) {
  return writeText_cstring(out, value->getData(), error);
}

bool CRWBase::writeText_CEventCondition(COutStream& out, const CEventCondition* value, String& error) {
  return writeText_cstring(out, value->getData(), error);
}

bool CRWBase::writeText_CModelInstance(COutStream& out, const CModelInstance* value, String& error) {
  return writeText_cstring(out, value->getModelName(), error);
}

bool CRWBase::writeText_CDFMInstance(COutStream& out, const CDeformableModelInstance* value, String& error) {
  return writeText_cstring(out, value->getModelName(), error);
}

bool CRWBase::writeText_textureStruct(COutStream& out, const textureStruct* value, String& error) {
  return writeText_cstring(out, value->getName(), error);
}

bool CRWBase::writeText_CKeyFramedARGB(COutStream& out, const CKeyFramedARGB* value, String& error) {
  value->saveText(out);
  return true;
}

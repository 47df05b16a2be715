/*
 * Stores a colour track as timed ARGB keys, reads and writes it, and samples it at a given time.
 * Both loaders and setKeys gather keys in a separate array and hand it to storeKeys only once
 * complete, so a failure that returns false leaves the old track in place. Sampling finds the pair
 * of keys around the time and mixes them with blend. The search walks forward, so it relies on key
 * times that do not decrease.
 */
#include "render/KeyFramedARGB.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "render/MorphTarget.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

bool fail(String& error) {
  error.printf("Corrupt CKeyFramedARGB");
  return false;
}

}  // namespace

CKeyFramedARGB::CKeyFramedARGB() : m_nLeading(0), m_type(0), m_count(0), m_nCapacity(0), m_keys(nullptr) {}

// Takes ownership of an array made with new[] and frees the old one. The argument must not be
// m_keys itself, which is deleted before it is stored.
bool CKeyFramedARGB::storeKeys(SKey* keys, int count, int capacity) {
  delete[] m_keys;
  m_keys = keys;
  m_count = count;
  m_nCapacity = keys ? capacity : 0;
  return true;
}

CKeyFramedARGB::~CKeyFramedARGB() { delete[] m_keys; }

bool CKeyFramedARGB::setKeys(int type, const SKey* keys, int count) {
  SKey* copy = nullptr;
  if (count > 0) {
    copy = new (std::nothrow) SKey[count];
    if (!copy) return false;
    // Copied before storeKeys frees the old array, so the source may be this track's own keys.
    std::memcpy(copy, keys, count * sizeof(SKey));
  }
  // A zero or negative count leaves an empty track, with null keys and a capacity of 0.
  storeKeys(copy, count > 0 ? count : 0, count);
  m_type = type;
  return true;
}

bool CKeyFramedARGB::loadText(CInStream& in, String& error) {
  int version = 0, type = 0, count = 0;
  if (in.skipLine(1) != 1 || in.scanf("%d", &version) != 1) return fail(error);
  if (version != kVersion) {
    error.printf("Invalid CKeyFramedARGB version number %d", version);
    return false;
  }
  // scanf stops right after the number, so two lines are skipped: the rest of the number's line
  // and the next label.
  if (in.skipLine(2) != 2 || in.scanf("%d", &type) != 1) return fail(error);
  if (in.skipLine(2) != 2 || in.scanf("%d", &count) != 1 || count < 0) return fail(error);
  if (in.skipLine(2) != 2) return fail(error);
  // The count comes from the data: keys are gathered as they are read, so a count the
  // text does not back costs nothing.
  SKey* keys = nullptr;
  int capacity = 0;
  for (int i = 0; i < count; ++i) {
    SKey key;
    if (in.scanf("%f, %f, %f, %f, %f", &key.fTime, &key.fA, &key.fR, &key.fG, &key.fB) != 5) {
      delete[] keys;
      return fail(error);
    }
    if (i == capacity) {
      // Capacity doubles from 8, so 20 keys end up in an array of 32.
      int grown = capacity ? capacity * 2 : 8;
      SKey* larger = new (std::nothrow) SKey[grown];
      if (!larger) {
        delete[] keys;
        return fail(error);
      }
      if (keys) std::memcpy(larger, keys, i * sizeof(SKey));
      delete[] keys;
      keys = larger;
      capacity = grown;
    }
    keys[i] = key;
  }
  storeKeys(keys, count, capacity);
  m_type = type;
  return true;
}

// The caller's buffer must hold at least 1024 bytes: strncpy fills the first 1023, padding with
// zeros, and the terminator goes into the last. This happens on success too.
bool CKeyFramedARGB::loadText(CInStream& in, char* error) {
  DynamicString message;
  bool ok = loadText(in, message);
  if (error != nullptr) {
    std::strncpy(error, message, 1023);
    error[1023] = 0;
  }
  return ok;
}

namespace {

template <typename T>
bool readColourTrackValue(CInStream& in, T* value, String& error) {
  if (readBinary(in, value)) return true;
  error = "CKeyFramedARGB::loadBinary - Unexpected end of file";
  return false;
}

}  // namespace

void CKeyFramedARGB::loadBinary(CInStream& in) {
  DynamicString error;
  if (!loadBinary(in, error)) GTFO("%s", static_cast<const char*>(error));
}

bool CKeyFramedARGB::loadBinary(CInStream& in, String& error) {
  int version = 0, type = 0, count = 0;
  if (!readColourTrackValue(in, &version, error)) return false;
  if (version != kVersion) {
    error = "Wrong CKeyFramedARGB binary version";
    return false;
  }
  if (!readColourTrackValue(in, &type, error) || !readColourTrackValue(in, &count, error)) return false;
  int left = streamBytesLeft(in);
  // A key takes 20 bytes, five 4-byte values. The product is taken in 64 bits because a count of
  // 300 million would overflow an int and could slip past the test. A negative byte count skips
  // the size check.
  if (count < 0 || (left >= 0 && static_cast<int64_t>(count) * 20 > left)) {
    error.printf("CKeyFramedARGB::loadBinary - Invalid key count %d", count);
    return false;
  }
  SKey* keys = count > 0 ? new (std::nothrow) SKey[count] : nullptr;
  if (count > 0 && keys == nullptr) GTFO("Out of memory");
  for (int i = 0; i < count; ++i) {
    if (!readColourTrackValue(in, &keys[i].fTime, error) || !readColourTrackValue(in, &keys[i].fA, error) ||
        !readColourTrackValue(in, &keys[i].fR, error) || !readColourTrackValue(in, &keys[i].fG, error) ||
        !readColourTrackValue(in, &keys[i].fB, error)) {
      // Only the partial array is dropped; the track's own keys have not been touched yet.
      delete[] keys;
      return false;
    }
  }
  storeKeys(keys, count, count);
  m_type = type;
  return true;
}

void CKeyFramedARGB::reset() {
  storeKeys(nullptr, 0, 0);
  m_type = 0;
  m_nLeading = 0;
}

// u = 0 gives the first key and u = 1 the second; a channel going from 0.2 to 1.0 at u = 0.25 is
// 0.4. Passing the same index twice with u = 0 reads one key unchanged.
CKeyFramedARGB::SARGB CKeyFramedARGB::blend(int from, int to, float u) const {
  const SKey& a = m_keys[from];
  const SKey& b = m_keys[to];
  float v = 1.0f - u;
  return {a.fA * v + b.fA * u, a.fR * v + b.fR * u, a.fG * v + b.fG * u, a.fB * v + b.fB * u};
}

CKeyFramedARGB::SARGB CKeyFramedARGB::computeLoopOnce(float t) const {
  if (m_count <= 0) return {0, 0, 0, 0};
  // Times outside the track hold the first or last key. In between, keys at 0, 2 and 6 with t = 3
  // settle on the pair 2 and 6, with u = 1 / 4.
  if (t <= m_keys[0].fTime) return blend(0, 0, 0.0f);
  if (t > m_keys[m_count - 1].fTime) return blend(m_count - 1, m_count - 1, 0.0f);
  int i = 1;
  while (i < m_count - 1 && t > m_keys[i].fTime) ++i;
  float span = m_keys[i].fTime - m_keys[i - 1].fTime;
  return blend(i - 1, i, span > 0.0f ? (t - m_keys[i - 1].fTime) / span : 1.0f);
}

CKeyFramedARGB::SARGB CKeyFramedARGB::computeLoop(float t) const {
  if (m_count <= 0) return {0, 0, 0, 0};
  float period = m_keys[m_count - 1].fTime;
  // A track with no period cannot loop: it shows its first key.
  if (!(period > 0.0f)) return blend(0, 0, 0.0f);
  // The last key's time is the length of the loop: with a period of 5, t = 13 samples at 3.
  float local = std::fmod(t, period);
  int i = 0;
  while (i < m_count && !(local <= m_keys[i].fTime)) ++i;
  // Needed when local is not a number: each comparison then fails, the search runs off the end,
  // and the index must come back to a real key.
  if (i >= m_count) i = m_count - 1;
  // Ahead of the first key the track blends from the last key into the first, which closes the
  // loop. With a first key at 2, local = 0.5 is a quarter of the way.
  if (i == 0) {
    float first = m_keys[0].fTime;
    return blend(m_count - 1, 0, first != 0.0f ? local / first : 0.0f);
  }
  float span = m_keys[i].fTime - m_keys[i - 1].fTime;
  return blend(i - 1, i, span > 0.0f ? (local - m_keys[i - 1].fTime) / span : 1.0f);
}

// Counts allocated keys, not used ones, so a track read from text can report more than its keys
// need.
int CKeyFramedARGB::getMemorySizeInBytes() const { return 48 + 20 * m_nCapacity; }

// loadText finds its values by skipping a fixed number of lines, so adding or removing a line here
// breaks reading. %g keeps six significant digits, so a reloaded value can differ slightly.
void CKeyFramedARGB::saveText(COutStream& out) const {
  out.printf("// CKeyFramedARGB version\n");
  out.printf("%d\n", kVersion);
  out.printf("Type\n");
  out.printf("%d\n", m_type);
  out.printf("Count\n");
  out.printf("%d\n", m_count);
  out.printf("Data {\n");
  for (int i = 0; i < m_count; ++i) {
    const SKey& key = m_keys[i];
    out.printf("%g, %g, %g, %g, %g\n", key.fTime, key.fA, key.fR, key.fG, key.fB);
  }
  out.printf("} Data\n");
}

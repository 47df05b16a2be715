#include "render/KeyFramedARGB.h"

#include "core/String.h"
#include "io/InStream.h"
#include "io/OutStream.h"

#include <cstring>
#include <new>

namespace {

bool fail(String& error) {
  error.printf("Corrupt CKeyFramedARGB");
  return false;
}

}  // namespace

CKeyFramedARGB::CKeyFramedARGB() : m_type(0), m_count(0), m_keys(nullptr) {}

CKeyFramedARGB::~CKeyFramedARGB() { delete[] m_keys; }

bool CKeyFramedARGB::setKeys(int type, const SKey* keys, int count) {
  SKey* copy = nullptr;
  if (count > 0) {
    copy = new (std::nothrow) SKey[count];
    if (!copy) return false;
    std::memcpy(copy, keys, count * sizeof(SKey));
  }
  delete[] m_keys;
  m_keys = copy;
  m_count = count > 0 ? count : 0;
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
  delete[] m_keys;
  m_keys = keys;
  m_count = count;
  m_type = type;
  return true;
}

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

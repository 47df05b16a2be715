#include "anim/Skeleton.h"

#include "core/CString.h"

bool CSkeleton::setBones(const char* const* names, int count) {
  m_nBoneCount = 0;
  if (count < 0 || count > kMaxBones || (count > 0 && !names)) return false;
  for (int i = 0; i < count; ++i) {
    if (!names[i]) return false;
    m_anBoneNameHashes[i] = computeStringHashIgnoreCase(names[i], 0);
  }
  m_nBoneCount = count;
  return true;
}

int CSkeleton::findBoneByName(const char* name, const void* unused) const {
  return name ? findBoneByNameHash(computeStringHashIgnoreCase(name, 0)) : -1;
}

int CSkeleton::findBoneByNameHash(uint32_t hash) const {
  for (int i = 0; i < m_nBoneCount; ++i)
    if (m_anBoneNameHashes[i] == hash) return i;
  return -1;
}

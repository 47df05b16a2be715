#include "anim/Skeleton.h"

#include "core/CString.h"
#include "core/String.h"

#include <cstdio>

bool CSkeleton::setBones(const char* const* names, int count) {
  m_nBoneCount = 0;
  if (count < 0 || count > kMaxBones || (count > 0 && !names)) return false;
  for (int i = 0; i < count; ++i) {
    if (!names[i]) return false;
    SBone& bone = m_aBones[i];
    std::snprintf(bone.szName, sizeof bone.szName, "%s", names[i]);
    bone.nNameHash = computeStringHashIgnoreCase(names[i], 0);
    bone.nParent = -1;
    bone.oCanonical.identity();
    bone.vecHome = CVector(0.0f, 0.0f, 0.0f);
  }
  m_nBoneCount = count;
  return true;
}

bool CSkeleton::setBoneParent(int bone, int parent) {
  if (bone < 0 || bone >= m_nBoneCount || parent < -1 || parent >= bone) return false;
  m_aBones[bone].nParent = parent;
  return true;
}

bool CSkeleton::setBoneCanonicalOrient(int bone, const CMatrix& orient) {
  if (bone < 0 || bone >= m_nBoneCount) return false;
  m_aBones[bone].oCanonical = orient;
  return true;
}

bool CSkeleton::setBoneHomeOrg(int bone, const CVector& origin) {
  if (bone < 0 || bone >= m_nBoneCount) return false;
  m_aBones[bone].vecHome = origin;
  return true;
}

int CSkeleton::findBoneByName(const char* name, String* message) const {
  const int bone = name ? findBoneByNameHash(computeStringHashIgnoreCase(name, 0)) : -1;
  if (bone < 0 && message) message->printf("CSkeleton::findBoneByName - no bone '%s'", name ? name : "");
  return bone;
}

int CSkeleton::findBoneByNameHash(uint32_t hash) const {
  for (int i = 0; i < m_nBoneCount; ++i)
    if (m_aBones[i].nNameHash == hash) return i;
  return -1;
}

int CSkeleton::boneBranchLevel(int a, int b) const {
  if (a < 0 || a >= m_nBoneCount) return -1;
  // Parents always come earlier, so the walk ends within the bone count.
  int steps = 0;
  for (int bone = a; bone >= 0; bone = m_aBones[bone].nParent, ++steps)
    if (bone == b) return steps;
  return b < 0 ? steps - 1 : -1;
}

// A skeleton as its users see it so far: the bones in order, each known by the name hash
// of its name (computeStringHashIgnoreCase with seed 0). Reading skeleton files comes with
// the skeletons' own work.
#pragma once

#include <cstdint>

class CSkeleton {
 public:
  static const int kMaxBones = 256;

  // Replaces the bones by bones of these names; more than kMaxBones, a negative count or
  // a missing name are refused (false, no bones kept).
  bool setBones(const char* const* names, int count);
  int getBoneCount() const { return m_nBoneCount; }
  // The caller keeps the bone below the count.
  uint32_t getBoneNameHash(int bone) const { return m_anBoneNameHashes[bone]; }
  // The bone of that name (letter case ignored), -1 when none.
  int findBoneByName(const char* name, const void* unused = nullptr) const;
  // The bone whose name has that hash, -1 when none.
  int findBoneByNameHash(uint32_t hash) const;

 private:
  int m_nBoneCount = 0;
  uint32_t m_anBoneNameHashes[kMaxBones] = {};
};

// A skeleton as its users see it so far: the bones in order, each with its name (and the
// name hash computeStringHashIgnoreCase with seed 0), its parent bone, its canonical
// orientation and its home origin in body space. Reading skeleton files comes with the
// skeletons' own work; until then whoever builds a skeleton sets the bones through the
// setters below.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class String;

class CSkeleton {
 public:
  static const int kMaxBones = 256;
  static const int kBoneNameSize = 32;  // 31 characters and the terminator

  // Replaces the bones by bones of these names (a longer name is cut to the field), each
  // a root with the identity canonical orientation at the origin; more than kMaxBones, a
  // negative count or a missing name are refused (false, no bones kept).
  bool setBones(const char* const* names, int count);
  // A parent must be an earlier bone (or -1), so the hierarchy never loops; false and
  // nothing changed otherwise, or for a bone outside the skeleton.
  bool setBoneParent(int bone, int parent);
  // False for a bone outside the skeleton.
  bool setBoneCanonicalOrient(int bone, const CMatrix& orient);
  bool setBoneHomeOrg(int bone, const CVector& origin);

  int getBoneCount() const { return m_nBoneCount; }
  // The caller keeps the bone below the count.
  uint32_t getBoneNameHash(int bone) const { return m_aBones[bone].nNameHash; }
  const char* getBoneName(int bone) const { return m_aBones[bone].szName; }
  // -1 at a root.
  int getBoneParent(int bone) const { return m_aBones[bone].nParent; }
  // The bone's frame in body space at the home pose (the frame its poses are relative to).
  const CMatrix& getCanonicalOrient(int bone) const { return m_aBones[bone].oCanonical; }
  const CVector& getBoneHomeOrg(int bone) const { return m_aBones[bone].vecHome; }

  // The bone of that name (letter case ignored), -1 when none; with a message string, a
  // missing bone is named in it.
  int findBoneByName(const char* name, String* message = nullptr) const;
  // The bone whose name has that hash, -1 when none.
  int findBoneByNameHash(uint32_t hash) const;
  // The parent steps from bone a up to bone b; -1 when b is not an ancestor of a (or a is
  // outside the skeleton). A negative b gives the steps from a up to its root.
  int boneBranchLevel(int a, int b) const;

 private:
  struct SBone {
    char szName[kBoneNameSize];
    uint32_t nNameHash;
    int nParent;
    CMatrix oCanonical;
    CVector vecHome;
  };

  int m_nBoneCount = 0;
  SBone m_aBones[kMaxBones];
};

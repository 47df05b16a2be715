// A skinned model as its users see it so far: the skeleton it is built on and each bone's
// home origin relative to its parent (the model file's bone offsets), with the same origins
// summed into body space.
//
// Least form: loading models comes with the models' own work; until then whoever builds a
// model binds its skeleton and sets its offsets here.
#pragma once

#include "anim/Skeleton.h"
#include "core/math/Vector.h"

class CDeformableModel {
 public:
  CDeformableModel();

  // Null when the model has none.
  CSkeleton* getSkeletonPtr() const { return m_poSkeleton; }
  // Binds the skeleton and sums the offsets along its parent chains.
  void setSkeletonPtr(CSkeleton* skeleton);
  // The first count offsets (at most one per possible bone); the rest are zero.
  void setBoneOffsets(const CVector* offsets, int count);
  const CVector* getBoneOffsets() const { return m_boneOffsets; }
  // The home origin in body space; the caller keeps the bone below the skeleton's count.
  const CVector& getBoneBodyPosition(int bone) const { return m_boneBodyPositions[bone]; }

 private:
  void computeBoneBodyPositions();

  CSkeleton* m_poSkeleton = nullptr;
  CVector m_boneOffsets[CSkeleton::kMaxBones];
  CVector m_boneBodyPositions[CSkeleton::kMaxBones];
};

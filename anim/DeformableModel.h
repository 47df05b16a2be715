// A skinned model as its users see it so far: the skeleton it is built on. Loading models
// comes with the models' own work.
#pragma once

class CSkeleton;

class CDeformableModel {
 public:
  // Null when the model has none.
  CSkeleton* getSkeletonPtr() const { return m_poSkeleton; }
  void setSkeletonPtr(CSkeleton* skeleton) { m_poSkeleton = skeleton; }

 private:
  CSkeleton* m_poSkeleton = nullptr;
};

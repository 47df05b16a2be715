// A skinned, animated model instance, known by the name of the model it shows, with a
// body-space pose per bone of its model's skeleton.
#pragma once

#include "core/Array.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"

class CDeformableModel;

class CDeformableModelInstance {
 public:
  static const int kModelNameSize = 80;  // 79 characters and the terminator

  CDeformableModelInstance();
  // Copies the name into the field (a longer name is cut to it), so that the model of the
  // new name is set up when next needed.
  void setModelName(const char* name);
  const char* getModelName() const { return m_szModelName; }

  // The bound model, null before one is bound.
  CDeformableModel* getModelPtr() const { return m_poModel; }
  // Binds the model (the model cache binds by name once it holds models); the pose starts
  // at home for every bone of its skeleton.
  void setModelPtr(CDeformableModel* model);

  // Every bone back to its home pose (origin zero, no rotation); the bone set is not used
  // yet (null: all bones).
  void poseToHome(const void* boneSet);
  // The bone's origin and orientation in body space; a bone outside the skeleton is
  // ignored.
  void setBoneOrgInBodySpace(int bone, const CVector& origin);
  void setBoneOrientInBodySpace(int bone, const CQuat& orientation);
  int getPoseBoneCount() const { return m_vecPose.n(); }
  // The caller keeps the bone below getPoseBoneCount.
  const CVector& getBoneOrgInBodySpace(int bone) const { return m_vecPose[bone].origin; }
  const CQuat& getBoneOrientInBodySpace(int bone) const { return m_vecPose[bone].orientation; }

 private:
  struct SBonePose {
    CVector origin = CVector(0.0f, 0.0f, 0.0f);
    CQuat orientation = CQuat(1.0f, 0.0f, 0.0f, 0.0f);
  };

  char m_szModelName[kModelNameSize];
  CDeformableModel* m_poModel = nullptr;
  Array<SBonePose> m_vecPose;
};

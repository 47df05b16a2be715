// A skinned, animated model instance, known by the name of the model it shows, with a
// body-space pose per bone of its model's skeleton.
//
// The animation calls are in their least form: an animation is remembered by index and
// tween value, and until animations are evaluated posing from the animation gives the
// home pose and the bones report no motion. Posers (soft bodies, cinematics) write the
// bones through the set calls. Until the instance poses bones relative to their parents,
// its pose holds each bone's orientation and position in body space.
#pragma once

#include "anim/BoneSet.h"
#include "core/Array.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

class CDeformableModel;
class CSkeleton;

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
  // The bound model's skeleton, null without a model or skeleton.
  CSkeleton* getSkeletonPtr() const;
  // Binds the model (the model cache binds by name once it holds models); the pose starts
  // at home for every bone of its skeleton.
  void setModelPtr(CDeformableModel* model);

  // Every bone back to its home pose (the model's home origin, no rotation); the bone set
  // is not used yet (null: all bones).
  void poseToHome(const void* boneSet);
  // The bones from the current animation (the home pose until animations are evaluated).
  void poseToAnimation();
  // Starts an animation: its index, the tween value, the start time and the channel (-1:
  // the default one).
  void setAnimation(int animation, float tween, float startTime, int channel);
  int getAnimation() const { return m_nAnimation; }
  float getAnimationTween() const { return m_fAnimationTween; }

  // The bone's origin and orientation in body space; a bone outside the skeleton is
  // ignored.
  void setBoneOrgInBodySpace(int bone, const CVector& origin);
  void setBoneOrientInBodySpace(int bone, const CQuat& orientation);
  // The orientation given as a body-space frame of the bone's canonical axes (the
  // canonical orientation is taken out).
  void setBoneOrientInCanonicalBodySpace(int bone, const CMatrix& orient);
  int getPoseBoneCount() const { return m_vecPose.n(); }
  // The caller keeps the bone below getPoseBoneCount.
  const CVector& getBoneOrgInBodySpace(int bone) const { return m_vecPose[bone].m_position; }
  const CQuat& getBoneOrientInBodySpace(int bone) const { return m_vecPose[bone].m_orient; }
  // The bone's body-space transform for the current pose; the identity outside the
  // skeleton.
  CXForm getOneMatrix(int bone) const;
  // The bone's body-space motion over the last animation step: none until animations
  // are evaluated.
  void getBoneDelta(int bone, CVector& motion, CQuat& rotation) const;

  // The pose copied out (getPoseBoneCount entries) and back; a pose for another skeleton
  // must not be given back. The bone set is not used yet (null: all bones).
  void getPose(SPoseBone* pose) const;
  void setPose(const SPoseBone* pose, const void* boneSet);
  // The stored pose blended over the current one with the weight (1: the stored pose).
  void tweenToPose(const SPoseBone* pose, float weight, const void* boneSet);

 private:
  char m_szModelName[kModelNameSize];
  CDeformableModel* m_poModel = nullptr;
  Array<SPoseBone> m_vecPose;
  int m_nAnimation = -1;
  float m_fAnimationTween = 0.0f;
};

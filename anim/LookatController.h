// Head and eye look-at for a character: the look cone and the controller that drives the
// look channels of a model instance (the pose operations are the instance's).
#pragma once

#include "core/math/Vector.h"
#include "core/math/XForm.h"

#include <cstdint>

// v held inside the cone of half angle maxAngle about +Z, at least 0.1 forward; the
// length is not normalised. The transform is not consulted.
CVector constrainLookVector(float maxAngle, CVector v, CXForm* unused);

class CDeformableModelInstance;

// Drives a character's look channels: creates them and their variables on the model
// instance, writes the look points each frame, fades look-at in and out, moves the eyes a
// little at random and blinks. It does not own the instance.
class CLookatController {
 public:
  static const uint32_t kHeadLookSetUp = 1;
  static const uint32_t kEyeLookSetUp = 2;

  CLookatController();

  // Binds to the instance (which must have a skeleton) and adds "HeadLook",
  // "HeadAnimation", "EyeLook" and "EyeAnimation" with their variables, stopping quietly
  // at the first step that cannot be done; measures the eyes' range in "eye_moves". A
  // skeleton without a head bone with a parent leaves the controller unbound.
  void init(CDeformableModelInstance& instance);
  // Timers, a blink when due, then the look points into the channels.
  void process(float dt);
  // Fades the look channels to the state (1 looking, 0 not) over the time (positive).
  void pushAnimationState(int state, float tweenTime, float weight);
  void activateNewLookat(const CVector& target, float tweenTime, float weight);
  void deactivateLookat(float tweenTime);
  void updateLookat(const CVector& target);
  void applyToModelInstance();
  // Plays "blink" (or, when not full, "blink2" or a slow "blink") on "EyeAnimation".
  void blink(bool bFull);

  uint32_t m_flags;
  float m_blinkTimer;
  float m_blinkIntervalScale;
  CVector m_eyeTarget;
  float m_saccadeTimer;
  int32_t m_saccadeKind;
  CVector m_headTarget;
  float m_lookTime;
  CDeformableModelInstance* m_modelInstance;

 private:
  void pushChannelState(int channel, int state, float tweenRate, float weight);
  void measureEyeRange();
};

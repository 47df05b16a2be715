// The blend channels of a model instance and the animation requests that start them.
//
// A channel plays one animation of its instance's skeleton at a time over its bones, with
// a tween source (the previous animation, or a frozen pose from the shared pool) fading
// out. The instance starts, advances and clears its channels (DeformableModelInstance.h);
// the poser turns them into poses (DeformableModelPoser.h).
#pragma once

#include "anim/AnimationVarContext.h"
#include "anim/BoneSet.h"
#include "anim/Skeleton.h"
#include "core/StaticHeap.h"

#include <cstdint>

enum EChannelType : int {
  CHANNEL_BLEND = 0,
  CHANNEL_ADDITIVE = 1,
  CHANNEL_HEAD_LOOK = 2,
  CHANNEL_EYE_LOOK = 3,
  CHANNEL_EXTERNAL_POSE = 4,
};

enum EPrevTweenPoseFlag : int {
  PREV_TWEEN_IF_TWEENING = 0,
  PREV_TWEEN_ALWAYS = 1,
  PREV_TWEEN_NEVER = 2,
};

// An animation request; the defaults take the animation's own values.
class CAnimInfo {
 public:
  int m_animation = -1;
  float m_entryFrame = 0.0f;
  float m_tweenTime = -1.0f;
  float m_auxTime = -1.0f;
  float m_weight = 1.0f;
  int m_channel = -1;
  float m_speed = 1.0f;
  int m_nextAnimation = -1;
  uint32_t m_flags = 0;
  int m_diffRefAnimation = -1;
  float m_diffRefFrame = 0.0f;
  int m_mirrorMode = 0;
  EPrevTweenPoseFlag m_prevTweenPoseFlag = PREV_TWEEN_IF_TWEENING;
};

// One frozen tween pose: a pose of every possible bone.
struct SBones {
  SPoseBone m_bones[CSkeleton::kMaxBones];
};

// The pool of frozen tween poses every channel of every instance shares.
extern StaticHeap<SBones, 10> myTweenPoseHeap;
extern Heap<SBones>* const gTweenPoseHeap;

// A pose of the pool back to it; nothing for null. The pointer is cleared.
void releaseTweenPose(SPoseBone*& pose);

// Set only while a channel's pose is being frozen as a tween source: look channels then
// stand for the instance's pose as it is.
extern bool generatingPrevTweenPose;

class CBlendChannel {
 public:
  static const int kNameSize = 64;

  CBlendChannel();
  ~CBlendChannel();
  CBlendChannel(const CBlendChannel&) = delete;
  CBlendChannel& operator=(const CBlendChannel&) = delete;

  // Every member to its reset value; the frozen pose back to the pool. The name, bones,
  // queued request and variable contexts stay.
  void reset();
  // The tween source forgotten: the previous group at its reset values, no blend, the
  // frozen pose back to the pool.
  void resetPrevious();
  // Plays an animation, or still fades a tween source.
  bool isActive() const { return m_animation > 0 || m_tweenBlend > 0.0f; }

  char m_name[kNameSize];
  float m_priority;
  int m_nextEvent;
  int m_animation;
  float m_frame;
  bool m_mirror;
  int m_diffRefAnimation;
  float m_diffRefFrame;
  float m_weight;
  uint32_t m_flags;
  float m_speed;
  int m_nextAnimation;
  float m_tweenBlend;
  float m_tweenRate;
  float m_prevFrame;
  int m_prevAnimation;
  bool m_prevMirror;
  int m_prevDiffRefAnimation;
  float m_prevDiffRefFrame;
  float m_prevWeight;
  uint32_t m_prevFlags;
  float m_prevSpeed;
  int m_prevNextAnimation;
  SPoseBone* m_tweenPose;
  EChannelType m_type;
  CBoneSet m_bones;
  bool m_newAnimation;
  CAnimInfo m_queuedRequest;
  int m_queuedCount;
  CAnimationVarContext m_varContext;
  CAnimationVarContext m_prevVarContext;
};

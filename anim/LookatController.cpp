/*
 * Points a character's head and eyes at a target and makes it blink, by writing animation
 * variables and starting animations on channels of a model instance. init comes first: until it
 * has bound an instance nothing reaches a model, and its eye flag decides whether the eye half
 * runs. updateLookat stores the target; process, called with each time step, runs the timers down
 * and writes the target, with a small sway and eye jumps added, into the look channels. Fading is
 * separate: pushAnimationState saves a channel's present state as its previous one and sets the
 * new state to tween to.
 */
#include "anim/LookatController.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/ScratchPose.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"

#include <cmath>
#include <cstdio>

namespace {

const char* const kHeadLookVarNames[3] = {"lookAtPosX", "lookAtPosY", "lookAtPosZ"};
const char* const kEyeLookVarNames[3] = {"eyeLookAtPosX", "eyeLookAtPosY", "eyeLookAtPosZ"};
const char* const kLookLidBoneNames[4] = {"bone_L_eye_lolid", "bone_R_eye_lolid", "bone_L_eye_uplid",
                                          "bone_R_eye_uplid"};
const float kLookVariableRange = 1.0e30f;
// Offsets get this one length whatever the target's distance, so the look point lies 10 units
// beyond the target on the line from the head. Head at the origin and target (0, 0, 5): offset (0,
// 0, 10), look point (0, 0, 15).
const float kLookAimDistance = 10.0f;

// The skeleton's variable of that name, added (default 0, unbounded) when it has none.
SAnimationVarDef* lookVariable(CSkeleton* skeleton, const char* name) {
  SAnimationVarDef* def = skeleton->getVariableDefByName(name);
  if (def) return def;
  DynamicString error;
  def = skeleton->addVariableDef(error);
  if (!def) GTFO("Out of Skeleton Animation Variables");
  std::snprintf(def->m_name, sizeof def->m_name, "%s", name);
  def->m_default.m_value = 0.0f;
  def->setRange(-kLookVariableRange, kLookVariableRange);
  return def;
}

// d scaled to the aim distance (zero stays zero).
CVector aimOffset(const CVector& d) {
  CVector scaled = d;
  if (scaled.length() > 0.0f) scaled.setLength(kLookAimDistance);
  return scaled;
}

void setLookPoint(CAnimationVarContext& context, SAnimationVarDef* const vars[3], const CVector& aim) {
  context.set(vars[0], SAnimationVarValue{aim.x});
  context.set(vars[1], SAnimationVarValue{aim.y});
  context.set(vars[2], SAnimationVarValue{aim.z});
}

// Takes a smaller low or a larger high with its frame; ties keep the earlier frame.
void widenEyeRange(float lo, float hi, float frame, float& low, float& lowFrame, float& high, float& highFrame) {
  if (lo < low) {
    low = lo;
    lowFrame = frame;
  }
  if (hi > high) {
    high = hi;
    highFrame = frame;
  }
}

}  // namespace

CLookatController::CLookatController()
    : m_flags(0),
      m_blinkTimer(10.0f),
      m_blinkIntervalScale(1.0f),
      m_eyeTarget(0.0f, 0.0f, 0.0f),
      m_saccadeTimer(0.0f),
      m_saccadeKind(0),
      m_headTarget(0.0f, 0.0f, 0.0f),
      m_lookTime(0.0f),
      m_modelInstance(nullptr) {}

// Keeps what each finished stage has set up when a later one fails. The head flag is raised before
// lids and eyes are looked for, so a character without them still turns its head; the eye flag
// comes last, once both eye channels exist.
void CLookatController::init(CDeformableModelInstance& instance) {
  CSkeleton* skeleton = instance.getSkeletonPtr();
  const int head = skeleton->getHeadBone();
  if (head < 0) return;
  const int neck = skeleton->getBone(head).m_parent;
  if (neck < 0) return;
  m_modelInstance = &instance;
  const int headLook = instance.addChannel(70.0f, neck, "HeadLook", CHANNEL_HEAD_LOOK);
  if (headLook < 0) return;
  instance.m_headLookChannel = headLook;
  for (int i = 0; i < 3; ++i) instance.m_headLookVars[i] = lookVariable(skeleton, kHeadLookVarNames[i]);
  if (instance.addChannel(71.0f, neck, "HeadAnimation", CHANNEL_ADDITIVE) < 0) return;
  for (int i = 0; i < 3; ++i) instance.m_eyeLookVars[i] = lookVariable(skeleton, kEyeLookVarNames[i]);
  m_flags |= kHeadLookSetUp;
  int lids[4];
  for (int i = 0; i < 4; ++i) {
    lids[i] = skeleton->findBoneByName(kLookLidBoneNames[i]);
    if (lids[i] < 0) return;
  }
  const int leftEye = skeleton->getLeftEyeBone(), rightEye = skeleton->getRightEyeBone();
  if (leftEye < 0 || rightEye < 0) return;
  const int eyeLook = instance.addChannel(72.0f, neck, "EyeLook", CHANNEL_EYE_LOOK);
  if (eyeLook < 0) return;
  instance.m_eyeLookChannel = eyeLook;
  const int eyeAnimation = instance.addChannel(73.0f, head, "EyeAnimation", CHANNEL_ADDITIVE);
  if (eyeAnimation < 0) return;
  CBoneSet& bones = instance.getChannel(eyeAnimation).m_bones;
  // Only the four lids and the two eyes stay in the set, so a blink leaves the rest of the head
  // alone.
  bones.removeAll();
  for (int lid : lids) bones.addBone(lid, 1.0f);
  bones.addBone(leftEye, 1.0f);
  bones.addBone(rightEye, 1.0f);
  measureEyeRange();
  m_flags |= kEyeLookSetUp;
}

void CLookatController::measureEyeRange() {
  CDeformableModelInstance& instance = *m_modelInstance;
  const CSkeleton* skeleton = instance.getSkeletonPtr();
  const int eyeMoves = skeleton->findAnimationByName("eye_moves");
  if (eyeMoves < 0 || !instance.getModelPtr()) return;
  // The extremes start from zero at frame 0, so the range includes zero even when the animation
  // does not: pitches from 5 to 20 give a minimum of 0 and a maximum of 20.
  instance.m_eyeHeadingMin = instance.m_eyeHeadingMinFrame = instance.m_eyeHeadingMax = 0.0f;
  instance.m_eyeHeadingMaxFrame = instance.m_eyePitchMin = instance.m_eyePitchMinFrame = 0.0f;
  instance.m_eyePitchMax = instance.m_eyePitchMaxFrame = 0.0f;
  const int eyes[2] = {skeleton->getLeftEyeBone(), skeleton->getRightEyeBone()};
  CBoneSet set;
  set.addBone(eyes[0], 1.0f);
  set.addBone(eyes[1], 1.0f);
  CScratchPose pose(instance.getBoneCount());
  SGetPoseInfo request;
  request.m_animation = eyeMoves;
  request.m_boneSet = &set;
  request.m_pose = pose.get();
  const int frames = skeleton->getAnimation(eyeMoves)->getFrameCount();
  for (int f = 0; f < frames; ++f) {
    request.m_frame = static_cast<float>(f);
    instance.getModelPtr()->getPoseFrame(request);
    const CEulerAngles a = quat2euler_L2P(pose.get()[eyes[0]].m_orient);
    const CEulerAngles b = quat2euler_L2P(pose.get()[eyes[1]].m_orient);
    const float frame = static_cast<float>(f);
    widenEyeRange(min(a.pitch, b.pitch), max(a.pitch, b.pitch), frame, instance.m_eyePitchMin,
                  instance.m_eyePitchMinFrame, instance.m_eyePitchMax, instance.m_eyePitchMaxFrame);
    widenEyeRange(min(a.heading, b.heading), max(a.heading, b.heading), frame, instance.m_eyeHeadingMin,
                  instance.m_eyeHeadingMinFrame, instance.m_eyeHeadingMax, instance.m_eyeHeadingMaxFrame);
  }
}

void CLookatController::process(float dt) {
  if (!m_modelInstance) return;
  // Sinks by 0.2 per unit of time towards 1, undoing the stretch blink adds.
  m_blinkIntervalScale = max(1.0f, m_blinkIntervalScale - dt / 5.0f);
  m_saccadeTimer -= dt;
  m_lookTime += dt;
  m_blinkTimer -= dt;
  // blink refills the timer only after starting an animation; when it cannot, the timer stays
  // spent and the next call tries again.
  if (m_blinkTimer <= 0.0f) blink(true);
  applyToModelInstance();
}

void CLookatController::applyToModelInstance() {
  if (!m_modelInstance) return;
  CDeformableModelInstance& instance = *m_modelInstance;
  const CVector headAt = instance.getOneMatrix(instance.getSkeletonPtr()->getHeadBone())->extractTrans();
  if (instance.m_headLookChannel >= 0 && instance.m_headLookVars[0]) {
    CVector d = aimOffset(m_headTarget - headAt);
    // The quarter turn added to the phase starts the sideways sway at its full 0.1 while the
    // vertical one starts at 0. With rates 1.25 and 2 the pair repeats only every 8 pi, about 25,
    // units of m_lookTime.
    d.x += 0.1f * std::sin(1.5707964f + 1.25f * m_lookTime);
    d.y += 0.05f * std::sin(2.0f * m_lookTime);
    setLookPoint(instance.getChannel(instance.m_headLookChannel).m_varContext, instance.m_headLookVars,
                 m_headTarget + d);
  }
  if (!(m_flags & kEyeLookSetUp)) return;
  CVector d = aimOffset(m_eyeTarget - headAt);
  // The kind drawn here holds until the timer runs out again; d is rebuilt on each call, so the
  // jump is added anew and does not build up.
  if (m_saccadeTimer <= 0.0f) {
    m_saccadeKind = iRand(0, 4);
    m_saccadeTimer = 1.0f + fRandUnit();
  }
  switch (m_saccadeKind) {
    case 0: d.y += 0.79999995f; break;
    case 1: d.x += 1.0f; break;
    case 2: d.y -= 2.0f; break;
    case 3: d.x -= 1.0f; break;
    default: break;
  }
  setLookPoint(instance.getChannel(instance.m_eyeLookChannel).m_varContext, instance.m_eyeLookVars, m_eyeTarget + d);
}

void CLookatController::pushChannelState(int c, int state, float tweenRate, float weight) {
  CDeformableModelInstance& instance = *m_modelInstance;
  // Must run while the channel still holds the old state, as must the copies into the m_prev
  // fields below: the tween starts from them.
  instance.generatePrevTweenPose(c, PREV_TWEEN_IF_TWEENING);
  CBlendChannel& channel = instance.getChannel(c);
  channel.m_tweenBlend = 1.0f;
  channel.m_prevAnimation = channel.m_animation;
  channel.m_prevFrame = channel.m_frame;
  channel.m_prevVarContext = channel.m_varContext;
  channel.m_prevWeight = channel.m_weight;
  channel.m_prevFlags = channel.m_flags;
  channel.m_animation = state;
  channel.m_tweenRate = tweenRate;
  channel.m_flags = kAnimFlagEaseTween;
  channel.m_weight = weight;
}

void CLookatController::pushAnimationState(int state, float tweenTime, float weight) {
  if (!m_modelInstance) return;
  blink(state == 0);
  if (m_modelInstance->m_headLookChannel < 0) return;
  pushChannelState(m_modelInstance->m_headLookChannel, state, 1.0f / tweenTime, weight);
  // The eyes get there in a tenth of the head's time: a tweenTime of 0.5 gives the head a rate of
  // 2 and the eyes 20. They take full weight whatever weight the head was given.
  if (m_flags & kEyeLookSetUp)
    pushChannelState(m_modelInstance->m_eyeLookChannel, state, (1.0f / tweenTime) / 0.1f, 1.0f);
}

void CLookatController::activateNewLookat(const CVector& target, float tweenTime, float weight) {
  pushAnimationState(1, tweenTime, weight);
  m_saccadeTimer = 0.0f;
  m_lookTime = 0.0f;
  m_saccadeKind = 0;
}

void CLookatController::deactivateLookat(float tweenTime) { pushAnimationState(0, tweenTime, 1.0f); }

void CLookatController::updateLookat(const CVector& target) {
  if (!m_modelInstance) return;
  m_eyeTarget = m_headTarget = target;
}

void CLookatController::blink(bool bFull) {
  if (!m_modelInstance || !(m_flags & kEyeLookSetUp)) return;
  CDeformableModelInstance& instance = *m_modelInstance;
  const CSkeleton* skeleton = instance.getSkeletonPtr();
  int animation = skeleton->findAnimationByName("blink");
  float rate = 1.0f;
  if (!bFull) {
    const int slow = skeleton->findAnimationByName("blink2");
    if (slow >= 0)
      animation = slow;
    else
      rate = 0.5f;
  }
  if (animation < 0) return;
  int channel = -1;
  // init does not keep this channel's index, so it is found by name; the loop ends at the first
  // match.
  for (int c = 0; c < instance.getChannelCount() && channel < 0; ++c)
    if (__qev_stricmp(instance.getChannel(c).m_name, "EyeAnimation") == 0) channel = c;
  if (channel < 0) return;
  CAnimInfo request;
  request.m_animation = animation;
  request.m_entryFrame = 0.0f;
  request.m_tweenTime = 0.0f;
  request.m_channel = channel;
  request.m_speed = rate - 0.075f + 0.15f * fRandUnit();
  instance.setAnimation(request);
  // The wait uses the scale as it was before this blink lengthens it, so blinks close together
  // space out, up to twice the wait. From scale 1 with draws of 0.5 the wait is 3 and the scale
  // becomes 1.35, which process brings back to 1 in 1.75 units.
  m_blinkTimer = m_blinkIntervalScale * (1.0f + 4.0f * fRandUnit());
  m_blinkIntervalScale = limit(m_blinkIntervalScale + 0.2f + 0.3f * fRandUnit(), 1.0f, 2.0f);
}

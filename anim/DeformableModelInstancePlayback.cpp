// Playing animations on a model instance's blend channels: starting requests with their
// tweens, freezing tween sources, advancing frames with events, root motion, loops and
// follow-ons, and asking what a channel plays.
#include "anim/DeformableModel.h"
#include "anim/DeformableModelInstance.h"
#include "anim/DeformableModelPoser.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/Fatal.h"
#include "anim/ScratchPose.h"

#include <cmath>
#include <cstring>

namespace {

// Remaining time at or below this counts as used up and ends the advance loop.
const float kPlaybackTimeEpsilon = 0.00001f;
// Bounds the work of one advance, since each event, loop or follow-on takes a pass. Time left
// after the last pass is dropped.
const int kMaxAdvancePasses = 10;

// The eased weight of a tween source; near 0 is 0 and near 1 is 1.
float easedTweenWeight(const CBlendChannel& channel) {
  const int32_t flags = static_cast<int32_t>(channel.m_flags);
  return CDeformableModelInstance::tweenInterpFunctionOverride(channel.m_tweenBlend, flags);
}

// Look and external-pose channels play no animation of their own: only their tween fades.
bool playsAnimations(EChannelType type) {
  return type != CHANNEL_HEAD_LOOK && type != CHANNEL_EYE_LOOK && type != CHANNEL_EXTERNAL_POSE;
}

// The frames per second a node plays at; a node without a rate plays at the default one,
// so that frames and seconds never divide by zero.
float playbackFps(const CSkeletalAnimation* node, const CAnimationVarContext& context, const CSkeleton* skeleton) {
  const float fps = node->getFPS(context, skeleton);
  return fps > 0.0f ? fps : CSkeletalAnimation::kDefaultFps;
}

// The next event index past every event of the node below the frame.
int firstEventFrom(const CSkeletalAnimation* node, float frame) {
  // The comparison is strict, so an event exactly on the frame is still to come: with events at 0,
  // 5 and 12, frame 5 gives index 1. Events must be sorted by frame, as the scan stops at the
  // first one not below it.
  int next = 0;
  while (next < node->getEventCount() && node->getEvent(next).m_frame < frame) ++next;
  return next;
}

}  // namespace

// An index out of range ends in GTFO and not in a null result; the callers here use the pointer
// without testing it.
CSkeletalAnimationHierarchyOutput* CDeformableModelInstance::animationNode(int animation) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  if (animation < 0 || animation >= skeleton->getAnimationCount())
    GTFO("CDeformableModelInstance - bogus animation %d requested from skeleton '%s'", animation, skeleton->getName());
  return skeleton->getAnimation(animation);
}

void CDeformableModelInstance::setAnimation(int animation, float entryFrame, float tweenTime, int channel) {
  CAnimInfo request;
  request.m_animation = animation;
  request.m_entryFrame = entryFrame;
  request.m_tweenTime = tweenTime;
  request.m_channel = channel;
  setAnimation(request);
}

// A direct request discards the channel's queued repeats, which would otherwise take over when
// this animation ends. The range test here just guards that write; _setAnimation reports a bad
// channel.
void CDeformableModelInstance::setAnimation(const CAnimInfo& request) {
  CAnimInfo copy = request;
  if (copy.m_channel == -1) copy.m_channel = 0;
  if (copy.m_channel >= 0 && copy.m_channel < m_channelCount) m_channels[copy.m_channel].m_queuedCount = 0;
  _setAnimation(copy);
}

// Starts the request without touching the queue, so advanceChannel can call it for a queued repeat
// and keep the remaining count.
void CDeformableModelInstance::_setAnimation(const CAnimInfo& given) {
  CAnimInfo request = given;
  m_poser->onAnimationChanging(request);
  const int c = request.m_channel;
  if (c < 0 || c >= m_channelCount)
    GTFO("CDeformableModelInstance::setAnimation - bogus channel %d of %d", c, m_channelCount);
  const CSkeletalAnimation* node = animationNode(request.m_animation);
  CBlendChannel& channel = m_channels[c];
  float entry = request.m_entryFrame;
  // An entry past the last frame starts over: with 30 frames, 29 is kept but 29.5 becomes 0.
  if (entry > static_cast<float>(node->getFrameCount() - 1)) entry = 0.0f;
  // -1 takes the node's own follow-on. -2 and -3 pass through as they are, and advanceChannel
  // reads them as stay at the end and loop.
  const int next = request.m_nextAnimation == -1 ? node->getNextAnimation() : request.m_nextAnimation;
  const float tween = request.m_tweenTime < 0.0f ? node->getEntryTweenTime() : request.m_tweenTime;
  if (tween > 0.0f) {
    // Must come before the copies below: it samples the channel while that still holds the
    // outgoing animation, and it may change m_weight, which is then saved as m_prevWeight.
    generatePrevTweenPose(c, request.m_prevTweenPoseFlag);
    channel.m_prevAnimation = channel.m_animation;
    channel.m_prevFrame = channel.m_frame;
    channel.m_prevMirror = channel.m_mirror;
    channel.m_prevVarContext = channel.m_varContext;
    channel.m_prevDiffRefAnimation = channel.m_diffRefAnimation;
    channel.m_prevDiffRefFrame = channel.m_diffRefFrame;
    channel.m_prevWeight = channel.m_weight;
    channel.m_prevFlags = channel.m_flags;
    channel.m_prevSpeed = channel.m_speed;
    channel.m_prevNextAnimation = channel.m_nextAnimation;
    channel.m_tweenBlend = 1.0f;
    // The blend falls from 1 to 0 over the tween time; 0.25 seconds gives a rate of 4 per second.
    channel.m_tweenRate = 1.0f / tween;
  } else {
    channel.resetPrevious();
  }
  channel.m_newAnimation = true;
  channel.m_animation = request.m_animation;
  channel.m_frame = entry;
  channel.m_diffRefAnimation = request.m_diffRefAnimation;
  channel.m_diffRefFrame = request.m_diffRefFrame;
  channel.m_weight = request.m_weight;
  channel.m_speed = request.m_speed;
  // The request can add flags to the node's but cannot take any away.
  channel.m_flags = node->getFlags() | request.m_flags;
  channel.m_nextAnimation = next;
  // After a tweened start m_prevMirror holds the outgoing side, so mode 1 flips it and the default
  // keeps it, while 2 and 3 force a side.
  switch (request.m_mirrorMode) {
    case 1: channel.m_mirror = !channel.m_prevMirror; break;
    case 2: channel.m_mirror = true; break;
    case 3: channel.m_mirror = false; break;
    default: channel.m_mirror = channel.m_prevMirror; break;
  }
  // Needs the new frame in place. An event exactly on the entry frame will still fire during the
  // next advance.
  channel.m_nextEvent = firstEventFrom(node, channel.m_frame);
  m_poser->onAnimationChanged(c);
}

// Freezes what the channel shows right now, including a tween still under way, as the source of
// the next tween.
void CDeformableModelInstance::generatePrevTweenPose(int c, EPrevTweenPoseFlag flag) {
  CBlendChannel& channel = m_channels[c];
  if (flag == PREV_TWEEN_NEVER) return;
  if (flag == PREV_TWEEN_IF_TWEENING && channel.m_tweenBlend <= 0.0f) return;
  // A channel that already owns a frozen pose reuses it, so a full heap matters just to a channel
  // without one.
  if (!channel.m_tweenPose && gTweenPoseHeap->isFull()) return;
  CScratchPose scratch(m_boneCount);
  generatingPrevTweenPose = true;
  const float weight = m_poser->getModelChannelPose(*this, scratch.get(), c);
  generatingPrevTweenPose = false;
  // Sampling goes to scratch first, so a weight of 0 leaves an earlier frozen pose unchanged.
  if (weight > 0.0f) {
    if (!channel.m_tweenPose) channel.m_tweenPose = gTweenPoseHeap->_add()->value.m_bones;
    copyPose(channel.m_tweenPose, scratch.get(), &channel.m_bones);
    channel.m_weight = weight;
  }
}

void CDeformableModelInstance::addRootMotion(const CSkeletalAnimation* node, float from, float to, float factor,
                                             bool bMirror, const CAnimationVarContext& context) {
  CVector move(0.0f, 0.0f, 0.0f);
  CQuat turn(1.0f, 0.0f, 0.0f, 0.0f);
  // Bit 1 of the result stands for the move and bit 2 for the turn; a part whose bit is clear is
  // ignored.
  const int result = node->sumCanceledMovement(from, to, &move, &turn, bMirror, context, m_skeleton);
  if (result & 1) m_canceledMovement += move * factor;
  if (result & 2) m_canceledRotation *= turn;
}

void CDeformableModelInstance::advance(float seconds) {
  // The result is dropped because the call is made for its effect: the helpers below read
  // m_skeleton directly.
  getSkeletonPtr();
  for (int i = 0; i < m_channelCount; ++i) {
    const int k = m_channelOrder[i];
    if (m_channels[k].isActive()) advanceChannel(k, seconds);
  }
}

// Keeps the outgoing animation playing under the tween. A source marked -3 wraps and others stop
// on their last frame. With last = 20, going from 18 to 23 adds the motion from 18 to 20, wraps to
// 3 and adds the motion from 0 to 3.
void CDeformableModelInstance::advanceTweenSource(CBlendChannel& channel, float seconds, float eased) {
  if (channel.m_prevAnimation < 0) return;
  const CSkeletalAnimation* source = animationNode(channel.m_prevAnimation);
  const float fps = playbackFps(source, channel.m_prevVarContext, m_skeleton);
  const float moved = channel.m_prevFrame + seconds * fps;
  const float last = static_cast<float>(source->getFrameCount() - 1);
  // The source's share of root motion; advanceChannel gives the current animation the other 1 -
  // eased.
  const float factor = channel.m_prevWeight * eased;
  if (moved < last) {
    addRootMotion(source, channel.m_prevFrame, moved, factor, channel.m_prevMirror, channel.m_prevVarContext);
    channel.m_prevFrame = moved;
    return;
  }
  // A source already resting on its last frame adds no further motion.
  if (channel.m_prevFrame < last)
    addRootMotion(source, channel.m_prevFrame, last, factor, channel.m_prevMirror, channel.m_prevVarContext);
  if (channel.m_prevNextAnimation != -3) {
    channel.m_prevFrame = last;
    return;
  }
  // A source of a single frame has last = 0 and must not reach the division.
  channel.m_prevFrame = last > 0.0f ? (moved / last - std::floor(moved / last)) * last : 0.0f;
  addRootMotion(source, 0.0f, channel.m_prevFrame, factor, channel.m_prevMirror, channel.m_prevVarContext);
}

// Spends the time in passes, each running to the nearest of three points: the end of the time, the
// next event or the end frame. Time is scaled by the channel's speed first, so speed 2 also fades
// tweens of playing animations twice as fast, and at speed 0 nothing moves, not even a tween.
void CDeformableModelInstance::advanceChannel(int k, float seconds) {
  CBlendChannel& channel = m_channels[k];
  float remaining = seconds * channel.m_speed;
  for (int pass = 0; pass < kMaxAdvancePasses && remaining > kPlaybackTimeEpsilon; ++pass) {
    if (!playsAnimations(channel.m_type)) {
      if (channel.m_tweenBlend > 0.0f) {
        channel.m_tweenBlend -= seconds * channel.m_tweenRate;
        if (channel.m_tweenBlend < 0.0f) channel.resetPrevious();
      }
      return;
    }
    const CSkeletalAnimation* node = animationNode(channel.m_animation);
    const float fps = playbackFps(node, channel.m_varContext, m_skeleton);
    float step = remaining * fps;
    float end = static_cast<float>(node->getFrameCount() - 1);
    // Playback ends early by the exit tween, leaving those frames to play under the follow-on.
    // With 31 frames at 30 fps and a 0.2 second exit tween, the end is 30 - 6 = 24.
    if (!(channel.m_flags & kAnimFlagHold)) end -= node->getExitTweenTime() * fps;
    if (end < 0.0f) end = 0.0f;
    // The frame may already lie past the shortened end, for instance after a late entry; then
    // nothing is left to play.
    const float left = end - channel.m_frame > 0.0f ? end - channel.m_frame : 0.0f;
    // With -2 the step is not cut, so a tween goes on fading while the animation rests on its end
    // frame. A cut step would be 0 there and use no time.
    if (channel.m_nextAnimation != -2 && left < step) step = left;
    const float stepNoEvent = step;
    const SAnimationEvent* event = nullptr;
    if (!(channel.m_tweenBlend > 0.0f && (channel.m_flags & kAnimFlagHold)) &&
        channel.m_nextEvent < node->getEventCount() &&
        node->getEvent(channel.m_nextEvent).m_frame - channel.m_frame <= step) {
      event = &node->getEvent(channel.m_nextEvent);
      step = event->m_frame - channel.m_frame;
    }
    // With an end of 0 there are no frames to spend time on, so the pass uses up all of it and the
    // loop finishes.
    const float used = end <= 0.0f ? remaining : step / fps;
    float eased = 0.0f;
    if (channel.m_tweenBlend > 0.0f) {
      channel.m_tweenBlend -= used * channel.m_tweenRate;
      eased = easedTweenWeight(channel);
      if (channel.m_tweenBlend <= 0.0f) {
        channel.resetPrevious();
        eased = 0.0f;
      } else {
        advanceTweenSource(channel, stepNoEvent / fps, eased);
      }
    }
    // A held animation stays on its frame: its tween has faded above, but no event, root motion or
    // follow-on comes after.
    if (channel.m_flags & kAnimFlagHold) return;
    const float factor = channel.m_weight * (1.0f - eased);
    if (event) {
      remaining = used >= remaining ? 0.0f : remaining - used;
      addRootMotion(node, channel.m_frame, event->m_frame, factor, channel.m_mirror, channel.m_varContext);
      channel.m_frame = event->m_frame;
      // Frame and index are stored before the handler runs. Should the handler start another
      // animation on this channel, moving the index afterwards would skip one of the new
      // animation's events.
      ++channel.m_nextEvent;
      m_poser->animationEventHandler(event);
      continue;
    }
    // The time ran out before the end frame, so this is the last pass.
    if (left > step) {
      addRootMotion(node, channel.m_frame, channel.m_frame + step, factor, channel.m_mirror, channel.m_varContext);
      channel.m_frame += step;
      return;
    }
    addRootMotion(node, channel.m_frame, end, factor, channel.m_mirror, channel.m_varContext);
    channel.m_frame = end;
    remaining -= used;
    // Queued repeats go ahead of the animation's own follow-on. setAnimation would clear the
    // remaining count, hence the direct call to _setAnimation.
    if (channel.m_queuedCount > 0) {
      --channel.m_queuedCount;
      _setAnimation(channel.m_queuedRequest);
    } else if (channel.m_nextAnimation == -2) {
      return;
    } else if (channel.m_nextAnimation == -3) {
      channel.m_frame = 0.0f;
      // Rewinding the index lets the events fire again on the next round.
      channel.m_nextEvent = firstEventFrom(node, 0.0f);
    } else {
      CAnimInfo follow;
      follow.m_animation = channel.m_nextAnimation;
      follow.m_entryFrame = node->getEntryFrame();
      // This equals the time cut from the end above, so the outgoing animation has just enough
      // frames left for the tween.
      follow.m_tweenTime = node->getExitTweenTime();
      follow.m_channel = k;
      follow.m_mirrorMode = node->getFollowMirrorMode();
      channel.m_queuedCount = 0;
      _setAnimation(follow);
    }
  }
}

// Channels go back to frame 0 of animation 0 and not to an invalid index, which
// getCurrentAnimationPtr would refuse. Without bAll, channel 0 is left alone.
void CDeformableModelInstance::clearChannels(bool bAll) {
  for (int i = bAll ? 0 : 1; i < m_channelCount; ++i) {
    CBlendChannel& channel = m_channels[i];
    channel.m_nextEvent = 0;
    channel.m_animation = 0;
    channel.m_frame = 0.0f;
    channel.m_mirror = false;
    channel.resetPrevious();
    channel.m_queuedCount = 0;
  }
}

CSkeletalAnimationHierarchyOutput* CDeformableModelInstance::getCurrentAnimationPtr(int channel) const {
  return animationNode(m_channels[channel].m_animation);
}

const char* CDeformableModelInstance::getCurrentAnimationName(int channel) const {
  return getCurrentAnimationPtr(channel)->getName();
}

// Ask just while the channel has a tween source; a negative index ends in GTFO.
CSkeletalAnimationHierarchyOutput* CDeformableModelInstance::getTweenAnimationPtr(int channel) const {
  return animationNode(m_channels[channel].m_prevAnimation);
}

// Both ends of a range count as inside, and the first match wins when ranges overlap.
const SAnimationRange* CDeformableModelInstance::isInRange(int animation, float frame, int rangeId) const {
  const CSkeletalAnimation* node = animationNode(animation);
  for (int i = 0; i < node->getRangeCount(); ++i) {
    const SAnimationRange& range = node->getRange(i);
    if (range.m_rangeDef && range.m_rangeDef->m_id == rangeId && range.m_start <= frame && frame <= range.m_end)
      return &range;
  }
  return nullptr;
}

// A negative channel searches from the highest channel down, so higher ones take precedence.
// Channels without a valid animation are skipped because animationNode would not accept them.
const SAnimationRange* CDeformableModelInstance::isInRange(int rangeId, int channel) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  if (channel >= 0) {
    const CBlendChannel& one = m_channels[channel];
    return isInRange(one.m_animation, one.m_frame, rangeId);
  }
  for (int c = kMaxChannels - 1; c >= 0; --c) {
    const CBlendChannel& one = m_channels[c];
    if (one.m_animation < 0 || one.m_animation >= skeleton->getAnimationCount()) continue;
    const SAnimationRange* range = isInRange(one.m_animation, one.m_frame, rangeId);
    if (range) return range;
  }
  return nullptr;
}

const SAnimationRange* CDeformableModelInstance::isInRange(const char* rangeName, int channel) const {
  return isInRange(getSkeletonPtr()->findRangeByName(rangeName), channel);
}

int CDeformableModelInstance::getAnimation() const { return m_channelCount > 0 ? m_channels[0].m_animation : -1; }

// Gives channel 0's frame, not the fade kept in m_tweenBlend.
float CDeformableModelInstance::getAnimationTween() const { return m_channelCount > 0 ? m_channels[0].m_frame : 0.0f; }

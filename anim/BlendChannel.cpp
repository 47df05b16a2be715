/*
 * Manages the reset state of a blend channel and the return of its frozen tween pose to a shared
 * pool. The pose goes back on reset, when the previous group is forgotten, and on destruction.
 */
#include "anim/BlendChannel.h"

StaticHeap<SBones, 10> myTweenPoseHeap;
Heap<SBones>* const gTweenPoseHeap = &myTweenPoseHeap;
bool generatingPrevTweenPose = false;

void releaseTweenPose(SPoseBone*& pose) {
  if (!pose) return;
  for (SHeapNode<SBones>* node = gTweenPoseHeap->getFirst(); node; node = node->next) {
    // The pose pointer is the address of a node's bone array, so this finds the node that holds
    // it.
    if (node->value.m_bones != pose) continue;
    gTweenPoseHeap->_remove(node);
    break;
  }
  pose = nullptr;
}

// The pose pointer has to be null before reset runs, because reset releases whatever it points to.
CBlendChannel::CBlendChannel() : m_tweenPose(nullptr) {
  m_name[0] = 0;
  reset();
}

CBlendChannel::~CBlendChannel() { releaseTweenPose(m_tweenPose); }

void CBlendChannel::reset() {
  m_priority = 0.0f;
  m_nextEvent = 0;
  m_animation = 0;
  m_frame = 0.0f;
  m_mirror = false;
  m_diffRefAnimation = -1;
  m_diffRefFrame = 0.0f;
  m_weight = 1.0f;
  m_flags = 0;
  m_speed = 1.0f;
  m_nextAnimation = -1;
  resetPrevious();
  m_type = CHANNEL_BLEND;
  m_newAnimation = true;
  m_queuedCount = 0;
}

void CBlendChannel::resetPrevious() {
  m_tweenBlend = 0.0f;
  m_tweenRate = 0.0f;
  m_prevFrame = -1.0f;
  m_prevAnimation = -1;
  m_prevMirror = false;
  m_prevDiffRefAnimation = -1;
  m_prevDiffRefFrame = 0.0f;
  m_prevWeight = 1.0f;
  m_prevFlags = 0;
  m_prevSpeed = 1.0f;
  m_prevNextAnimation = -1;
  releaseTweenPose(m_tweenPose);
}

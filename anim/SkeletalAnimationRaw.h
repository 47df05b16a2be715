// The leaf that plays an animation file: it samples the file's bone tracks into a pose
// (merging the hash-sorted tracks with the skeleton's hash-sorted match-up list in one
// pass), reports the file's root motion and tag matrices, and binds its file when cached.
// Without a bound file it answers as a missing input does.
#pragma once

#include "anim/SkeletalAnimation.h"

class CSkeletalAnimationRaw : public CSkeletalAnimation {
 public:
  CSkeletalAnimationRaw() : m_playbackFps(kDefaultFps) {}

  static CEntityClassType& registryEntry();
  static int fileVersion;
  static CEntity* CreateFunc();
  CEntityClassType* getClassType() const override;

  // The frame is held to 0 .. frame count - 1 (reversed under kAnimFlagReverse); mirrored
  // when the request's mirror flag differs from the node's.
  void getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const override;
  // The playback rate (30); the record's rate serves only the end frame and statistics.
  float getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  int sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                          const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  // A tag on a bone rides on the instance's matrix of that bone; a tag in body space
  // follows the root motion between the two keyed frames around the time.
  bool getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out, float frame,
                          bool mirror, const CAnimationVarContext& context, const CSkeleton* skeleton) const override;
  // Loads the file through the animation file cache (or, under kAnimFlagManualCache, binds
  // it only when the cache holds it); a file that does not load is reported in messages.
  // Always false: caching goes on.
  bool cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) override;

 private:
  float lastFrame() const { return m_frameCount > 1 ? static_cast<float>(m_frameCount - 1) : 0.0f; }
  bool isMirrored(bool mirror) const { return mirror != ((m_flags & kAnimFlagMirrored) != 0); }
  CXForm rootMotionTransform(float to, bool mirror, const CAnimationVarContext& context,
                             const CSkeleton* skeleton) const;

  float m_playbackFps;
};

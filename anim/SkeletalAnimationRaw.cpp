/*
 * Turns the tracks, root motion and tags of a bound animation file into answers for a skeleton.
 * Caching binds the file, and until then poses are identity, motion is none and tags are not
 * found. Reverse and mirror are applied here and not in the file: reverse maps a frame to the last
 * frame minus it, and mirror flips the result across x. Each query applies them to its own
 * arguments, so helpers that call another query must pass the raw frame and mirror flag.
 */
#include "anim/SkeletalAnimationRaw.h"

#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationFileCache.h"
#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"

#include <cmath>

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationRaw, CSkeletalAnimation, 1)

namespace {

// One track's keys at the frame into the pose bone; rotations through the bone's axis
// matrix.
void applyRawTrack(const SKeyFrameList& keys, const SBoneMatchup& matchup, float frame, SPoseBone& bone) {
  // A track carries one kind of key, so a bone's position, scale and rotation arrive in separate
  // calls and each leaves the other parts alone. Kinds from KF_KIND_COUNT up are ignored.
  if (keys.m_kind == KF_POSITION) {
    bone.m_position = keys.vector(frame);
  } else if (keys.m_kind == KF_SCALE) {
    bone.m_scale = keys.vector(frame);
  } else if (keys.m_kind < KF_KIND_COUNT) {
    const CQuat q = keys.quat(frame);
    const float(*m)[3] = matchup.m_axisMatrix.m;
    // Only the axis part of the quaternion goes through the matrix; w, the amount of rotation, is
    // kept.
    bone.m_orient = CQuat(q.w, m[0][0] * q.x + m[0][1] * q.y + m[0][2] * q.z,
                          m[1][0] * q.x + m[1][1] * q.y + m[1][2] * q.z, m[2][0] * q.x + m[2][1] * q.y + m[2][2] * q.z);
  }
}

CXForm xformOfMotion(const CVector& move, const CQuat& turn) {
  CXForm x;
  x.identity();
  x.setRotationFromQuat(turn);
  // Row 3 holds the translation, so transforms here multiply row vectors and a product applies its
  // left factor first.
  x.setRow(3, move);
  return x;
}

}  // namespace

float CSkeletalAnimationRaw::getFPS(const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  return m_playbackFps;
}

void CSkeletalAnimationRaw::getPose(const SGetPoseInfo& request, const CSkeleton* skeleton) const {
  if (!m_animFile) {
    writeIdentityPose(request, skeleton);
    return;
  }
  const float last = lastFrame();
  float frame = request.m_frame > 0.0f ? request.m_frame : 0.0f;
  if (frame > last) frame = last;
  // The clamp comes before the reversal, so a late request lands on the first frame: with 31
  // frames, a request for 35 is held to 30 and reversed to 0.
  if (m_flags & kAnimFlagReverse) frame = last - frame;
  const bool bMirrored = isMirrored(request.m_mirror);
  // The mirrored list pairs track hashes with different bones than the plain one, so it must be
  // chosen by the combined flag. A mirrored request on a mirrored node cancels out and uses the
  // plain list.
  const SBoneMatchup* matchup = skeleton->getBoneMatchup(bMirrored);
  // A set that holds all bones is treated as no set, which saves the test on each bone.
  const CBoneSet* set = request.m_boneSet && !request.m_boneSet->isAllBones() ? request.m_boneSet : nullptr;
  const SBoneAnimationData* track = m_animFile->getTracks();
  const SBoneAnimationData* end = track + m_animFile->getTrackCount();
  for (int e = 0; e < skeleton->getBoneCount(); ++e) {
    const SBoneMatchup& entry = matchup[e];
    if (set && !set->containsBone(entry.m_bone)) continue;
    SPoseBone& bone = request.m_pose[entry.m_bone];
    // Bones without a track get the default pose bone, and so do the parts of a bone that its
    // tracks do not cover.
    bone = SPoseBone();
    // The track cursor only moves forward, so both lists must be sorted by rising hash. With
    // tracks 3, 5, 5, 9 and entries 5, 9, the first entry skips 3 and applies both 5s, and the
    // second applies 9. Tracks of bones left out by the set are skipped the same way by the next
    // entry.
    for (; track < end && track->m_boneHash <= entry.m_hash; ++track)
      if (track->m_boneHash == entry.m_hash) applyRawTrack(track->m_keys, entry, frame, bone);
    // Negating w and x is the same rotation as negating y and z, which is the mirror image across
    // the x plane; the position needs only its x negated.
    if (bMirrored) {
      bone.m_orient.w = -bone.m_orient.w;
      bone.m_orient.x = -bone.m_orient.x;
      bone.m_position.x = -bone.m_position.x;
    }
  }
}

int CSkeletalAnimationRaw::sumCanceledMovement(float from, float to, CVector* move, CQuat* turn, bool mirror,
                                               const CAnimationVarContext& context, const CSkeleton* skeleton) const {
  if (!m_animFile) {
    *move = CVector(0.0f, 0.0f, 0.0f);
    turn->identity();
    return 0;
  }
  // Both ends are reversed, so the span runs backwards through the file: with last frame 30, a
  // move from 0 to 10 is summed from 30 to 20.
  if (m_flags & kAnimFlagReverse) {
    from = lastFrame() - from;
    to = lastFrame() - to;
  }
  const int result = m_animFile->sumCanceledMovement(from, to, move, turn);
  if (isMirrored(mirror)) {
    move->x = -move->x;
    turn->x = -turn->x;
    turn->w = -turn->w;
  }
  return result;
}

CXForm CSkeletalAnimationRaw::rootMotionTransform(float to, bool mirror, const CAnimationVarContext& context,
                                                  const CSkeleton* skeleton) const {
  CVector move;
  CQuat turn;
  // Motion is measured from frame 0, so transforms for different frames share one origin and can
  // be combined.
  sumCanceledMovement(0.0f, to, &move, &turn, mirror, context, skeleton);
  return xformOfMotion(move, turn);
}

bool CSkeletalAnimationRaw::getTagToBodyMatrix(const CDeformableModelInstance* instance, const char* tag, CXForm* out,
                                               float frame, bool mirror, const CAnimationVarContext& context,
                                               const CSkeleton* skeleton) const {
  if (!m_animFile) return false;
  const int index = m_animFile->findTagByName(tag);
  if (index < 0) return false;
  const CSkeletalAnimationFile::STag& found = m_animFile->getTag(index);
  const bool bMirrored = isMirrored(mirror);
  const bool bReverse = (m_flags & kAnimFlagReverse) != 0;
  const float last = lastFrame();
  // A bone hash of 0 marks a tag in body space, which is handled further down.
  if (found.m_boneHash != 0) {
    int bone = skeleton->findBoneByNameHash(found.m_boneHash);
    if (bone < 0) return false;
    // A bone without a mirror partner, such as one on the centre line, keeps its own index.
    if (bMirrored && skeleton->getBone(bone).m_mirrorBone >= 0) bone = skeleton->getBone(bone).m_mirrorBone;
    const CXForm tagToBone = found.getTagToBoneMatrixForFrame(bReverse ? last - frame : frame, bMirrored);
    *out = instance ? tagToBone * *instance->getOneMatrix(bone) : tagToBone;
    return true;
  }
  const float lo = std::floor(frame), hi = std::ceil(frame);
  // Blending is needed only between two whole frames and when both the tag and the root have more
  // than one key; otherwise the tag is sampled directly.
  if (m_animFile->getRootRotation().m_count > 1 && found.m_position.m_count > 1 && lo < hi) {
    const CXForm t0 = found.getTagToBoneMatrixForFrame(bReverse ? last - lo : lo, bMirrored);
    const CXForm t1 = found.getTagToBoneMatrixForFrame(bReverse ? last - hi : hi, bMirrored);
    // These calls take the unreversed frames and the raw mirror flag, because sumCanceledMovement
    // applies the node's flags itself. At frame 4.25, the tags of frames 4 and 5 are each carried
    // along by the root motion to their frame, blended by 0.25, and brought back by the inverse of
    // the motion to 4.25.
    const CXForm c0 = rootMotionTransform(lo, mirror, context, skeleton);
    const CXForm c1 = rootMotionTransform(hi, mirror, context, skeleton);
    const CXForm c = rootMotionTransform(frame, mirror, context, skeleton);
    *out = xformTween(t0 * c0, t1 * c1, frame - lo) * inverse(c);
    return true;
  }
  *out = found.getTagToBoneMatrixForFrame(bReverse ? last - frame : frame, bMirrored);
  return true;
}

bool CSkeletalAnimationRaw::cacheAnimations(const CSkeleton* skeleton, String& error, CStrList& messages) {
  // A manually cached file is never loaded here. If the cache lacks it, the node's binding is left
  // as it is and caching still counts as successful.
  if (m_flags & kAnimFlagManualCache) {
    CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::findByName(m_fileName);
    if (file) bindAnimationFile(skeleton, file);
    return false;
  }
  DynamicString loadError;
  CStrList dependencies;
  CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::load(m_fileName, loadError, dependencies);
  // The reference from the load is given back after the bind, so the file stays held while the
  // node takes it. Both calls are also reached with null when the load failed.
  bindAnimationFile(skeleton, file);
  CSkeletalAnimationFileCache::removeReference(file);
  // The failure goes to messages and the result stays false, because true would stop the owning
  // hierarchy before its remaining nodes are cached.
  if (!file) {
    messages.addf("Skeleton %s cannot play its animation file '%s': %s", skeleton->getName(),
                  static_cast<const char*>(m_fileName), static_cast<const char*>(loadError));
    // Every dropped animation is named: the list may reach no report, or only its first lines.
    REDTEXT(DEBUG_CHANNEL_SKELETON, "ANIMATION: *ERROR* '%s' of skeleton %s was dropped: %s",
            static_cast<const char*>(m_fileName), skeleton->getName(), static_cast<const char*>(loadError));
  }
  return false;
}

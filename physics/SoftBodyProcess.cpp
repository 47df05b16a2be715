// The per-frame half of the soft bodies: following or ignoring the animation, writing the
// bodies back into the model's bones, the tear guard, settling, the tween back into an
// animation and the offset the owner follows.
#include "anim/DeformableModelInstance.h"
#include "anim/Skeleton.h"
#include "core/Fatal.h"
#include "physics/Body.h"
#include "physics/SoftBody.h"
#include "physics/SoftBodyMath.h"
#include "physics/core/JointKinds.h"

namespace {

// Compared with the y of the placement passed in, not with the bones' own heights, so a null
// position skips the test.
const float kSoftBodyFallHeight = -1000.0f;
const float kSoftBodyTearDistance = 2.0f;
const float kSoftBodyTearCoolDown = 1.0f;
const float kSoftBodyFollowStop = 0.1f;
// Steps of a frame rate rarely add up to a duration exactly: a tween ends in the frame
// whose elapsed time reaches its duration within this.
const float kSoftBodyTweenSlack = 1e-4f;

// Body space to world: rotate first, then translate. A null orientation or position counts as
// identity or zero, as in the write-back, which undoes the same two steps in reverse.
CVector softBodyPlacedPoint(const CVector& local, const CVector* position, const CMatrix* orientation) {
  return (orientation ? orientation->xformB2I(local) : local) + (position ? *position : CVector(0.0f, 0.0f, 0.0f));
}

// The anchor points of a ball, hinge or universal joint on its two bodies; false for
// other kinds.
bool softBodyJointAnchors(dxJoint* joint, float* a1, float* a2) {
  // The two anchors coincide while the solver holds the joint together, so their distance measures
  // its drift. On false both outputs stay unwritten, and fixed and slider joints therefore never
  // trip the tear guard.
  switch (JointGetType(joint)) {
    case dJointTypeBall: JointGetBallAnchor(joint, a1); JointGetBallAnchor2(joint, a2); return true;
    case dJointTypeHinge: JointGetHingeAnchor(joint, a1); JointGetHingeAnchor2(joint, a2); return true;
    case dJointTypeUniversal:
      JointGetUniversalAnchor(joint, a1);
      JointGetUniversalAnchor2(joint, a2);
      return true;
    default: return false;
  }
}

}  // namespace

void CSoftBodyBone::process(float fStep, CDeformableModelInstance& instance, const CVector* position,
                            const CMatrix* orientation) {
  // A frozen bone drives its body instead of reading it. Its wPos and wOrient must already be
  // current, from placeBodyAtPose or from pose plus computeWorldPose. It also needs a ball or
  // universal joint, whose anchor is moved so that the parent is pulled along.
  if (freezeMe) {
    switch (m_nJointKind) {
      case eSoftBodyJointBall: JointSetBallAnchor(m_poJoint, wPos.x, wPos.y, wPos.z); break;
      case eSoftBodyJointUniversal: JointSetUniversalAnchor(m_poJoint, wPos.x, wPos.y, wPos.z); break;
      default: GTFO("CSoftBodyBone::process - Don't know what to do");
    }
    instance.setBoneOrgInBodySpace(m_nSkeletonIndex, bPos);
    instance.setBoneOrientInCanonicalBodySpace(m_nSkeletonIndex, bOrient);
    BodySetPosition(m_poBody, wPos.x, wPos.y, wPos.z);
    softBodySetBodyRotation(m_poBody, wOrient);
    BodyDisable(m_poBody);
    GeomDisable(m_poGeom);
  } else {
    const float* p = BodyGetPosition(m_poBody);
    wPos = CVector(p[0], p[1], p[2]);
    wOrient = softBodyRotationOf(BodyGetRotation(m_poBody));
    // Undoes the placement: with position (10,0,0), no orientation and a body at (12,0,0), bPos
    // becomes (2,0,0). The transposed product serves as the inverse because the orientation is a
    // pure rotation.
    const CVector local = wPos - (position ? *position : CVector(0.0f, 0.0f, 0.0f));
    bPos = orientation ? orientation->xformI2B(local) : local;
    bOrient = orientation ? softBodyMatMulT(*orientation, wOrient) : wOrient;
  }
  // While the timer runs the tear test is skipped. With steps of 0.25 the saved mask returns on
  // the fourth frame after the tear, and the joint is tested again on the frame after that.
  if (m_fStretchTimer > 0.0f) {
    m_fStretchTimer -= fStep;
    if (m_fStretchTimer <= 0.0f) {
      m_fStretchTimer = 0.0f;
      GeomSetCollideBits(m_poGeom, m_nSavedCollideMask);
    }
  } else if (m_poParent && m_poJoint && JointIsEnabled(m_poJoint) && jointBody1(m_poJoint) && jointBody2(m_poJoint)) {
    // A joint pulled this far apart is tearing through something: the bone collides only
    // with its own kind until the solver has pulled it back together.
    float a1[4], a2[4];
    if (softBodyJointAnchors(m_poJoint, a1, a2) &&
        (CVector(a1[0], a1[1], a1[2]) - CVector(a2[0], a2[1], a2[2])).length() > kSoftBodyTearDistance) {
      m_fStretchTimer = kSoftBodyTearCoolDown;
      if (m_nSavedCollideMask != CSoftBodySim::kSoftBodyCategory) m_nSavedCollideMask = GeomGetCollideBits(m_poGeom);
      GeomSetCollideBits(m_poGeom, CSoftBodySim::kSoftBodyCategory);
    }
  }
  // The body sits at the bone's centre but the model wants its origin, so the offset is turned
  // into body space and taken off. With identity orientation, bPos (1,2,3) and offset (0,0,0.5)
  // give (1,2,2.5).
  instance.setBoneOrgInBodySpace(m_nSkeletonIndex, bPos - bOrient.xformB2I(m_vecOffset));
  instance.setBoneOrientInCanonicalBodySpace(m_nSkeletonIndex, bOrient);
}

void CSoftBodySim::process(float fStep, CDeformableModelInstance& instance, CVector* unused,
                           const CVector* position, const CMatrix* orientation, bool bFollowAnimation,
                           bool bKeepPose) {
  // Nothing to step before set-up made the bodies.
  if (m_nBoneCount == 0 || !m_poWorld) return;
  CSoftBodyBone& first = *m_apoBones[0];
  // Following changes only the motor stops: the bodies visit the animated pose just long enough to
  // measure joint angles, then return to their simulated places.
  if (bFollowAnimation) {
    for (int i = 0; i < m_nBoneCount; ++i) {
      CSoftBodyBone& bone = *m_apoBones[i];
      const float* p = BodyGetPosition(bone.m_poBody);
      bone.m_vecSavedBodyPos = CVector(p[0], p[1], p[2]);
      bone.m_oSavedBodyRot = softBodyRotationOf(BodyGetRotation(bone.m_poBody));
    }
    instance.poseToAnimation();
    // Every body has to be placed before any angle is read, because a motor measures a bone
    // relative to its parent. Frozen bones also get the world pose that their write-back uses
    // below.
    for (int i = 0; i < m_nBoneCount; ++i) m_apoBones[i]->placeBodyAtPose(instance, position, orientation);
    for (int i = 0; i < m_nBoneCount; ++i) {
      CSoftBodyBone& bone = *m_apoBones[i];
      // A frozen bone's motor is detached: it has no angles to follow.
      if (bone.m_nJointKind != eSoftBodyJointBall || !bone.m_poParent || !bone.m_poMotor ||
          !jointBody1(bone.m_poMotor))
        continue;
      JointComputeAMotorAngles(bone.m_poMotor);
      for (int axis = 0; axis < 3; ++axis) {
        const float angle = JointGetAMotorAngle(bone.m_poMotor, axis);
        // Each axis has its own parameter block 0x100 apart, so the third axis has its low stop at
        // 0x200 and its high stop at 0x201. Equal stops leave no free range and hold the axis at
        // the animated angle.
        const int base = axis * 0x100;
        JointSetAMotorParam(bone.m_poMotor, base + 0, angle);  // low stop
        JointSetAMotorParam(bone.m_poMotor, base + 1, angle);  // high stop
        JointSetAMotorParam(bone.m_poMotor, base + 7, kSoftBodyFollowStop);
        JointSetAMotorParam(bone.m_poMotor, base + 8, kSoftBodyFollowStop);
      }
    }
    for (int i = 0; i < m_nBoneCount; ++i) {
      CSoftBodyBone& bone = *m_apoBones[i];
      const CVector& p = bone.m_vecSavedBodyPos;
      BodySetPosition(bone.m_poBody, p.x, p.y, p.z);
      softBodySetBodyRotation(bone.m_poBody, bone.m_oSavedBodyRot);
    }
  } else if (first.m_nSkeletonParent >= 0) {
    // The model must be posed before the frozen bones and the anchor are read from it. With
    // bKeepPose, the pose already in the instance is used.
    if (!bKeepPose) instance.poseToAnimation();
    for (int i = 0; i < m_nBoneCount; ++i) {
      CSoftBodyBone& bone = *m_apoBones[i];
      if (!bone.freezeMe) continue;
      bone.pose(instance);
      bone.computeWorldPose(position, orientation);
    }
    const CVector anchor =
        softBodyPlacedPoint(instance.getBoneOrgInBodySpace(first.m_nSkeletonIndex), position, orientation);
    anchorToWorld(first, anchor, "CSoftBodySim::process");
  }
  // Once the timer is clamped to 0 this branch runs again every frame, so a body woken by a
  // contact is disabled again.
  if (!m_bCollideWithHero && m_bActive) {
    m_fSettleTimer -= fStep;
    if (m_fSettleTimer <= 0.0f) {
      m_fSettleTimer = 0.0f;
      for (int i = 0; i < m_nBoneCount; ++i) BodyDisable(m_apoBones[i]->m_poBody);
    }
  }
  // A zero timer makes both rest queries answer true. Returning here leaves the model's bones
  // unwritten and a running tween where it was.
  if (position && position->y < kSoftBodyFallHeight) {
    m_fSettleTimer = 0.0f;
    disableGeoms();
    return;
  }
  // Has to come before the write-back, which then overrides the home pose for the simulated bones
  // only.
  if (!bFollowAnimation && !bKeepPose && first.m_nSkeletonParent < 0) instance.poseToHome(nullptr);
  const float timeFactor = m_oLocalTime.getTimeFactor();
  for (int i = 0; i < m_nBoneCount; ++i) {
    BodySetTimeFactor(m_apoBones[i]->m_poBody, timeFactor);
    m_apoBones[i]->process(fStep, instance, position, orientation);
  }
  if (m_bTween) {
    disableGeoms();
    // The owner asked for an animation its skeleton does not hold: the tween ends here and
    // the model keeps the pose the bodies left it in.
    const CSkeleton* skeleton = instance.getSkeletonPtr();
    if (!skeleton || m_nTweenAnimation < 0 || m_nTweenAnimation >= skeleton->getAnimationCount()) {
      REDTEXT("softbody", "CSoftBodySim::process - no animation %d to tween into in skeleton '%s'", m_nTweenAnimation,
              skeleton ? skeleton->getName() : "(none)");
      stopSBS();
      return;
    }
    m_fTweenElapsed += fStep;
    // A duration of 0 ends here in the first frame, so the division below never sees it.
    if (m_fTweenElapsed >= m_fTweenDuration - kSoftBodyTweenSlack) {
      stopSBS();
      instance.setAnimation(m_nTweenAnimation, m_fTweenValue, 0.0f, -1);
      instance.poseToAnimation();
      return;
    }
    // Shared by all soft bodies, but its contents matter only within this call. It takes the pose
    // just written by the bodies before the animation replaces it, then is blended back with a
    // falling weight: 0.125 into a tween of 0.5 gives 0.75.
    static SPoseBone s_aTweenPose[kPoseBufferBones];
    instance.getPose(s_aTweenPose);
    instance.setAnimation(m_nTweenAnimation, m_fTweenValue, 0.0f, -1);
    instance.poseToAnimation();
    instance.tweenToPose(s_aTweenPose, 1.0f - m_fTweenElapsed / m_fTweenDuration, nullptr);
  }
  storePlacement(position, orientation);
}

// The write-back alone, without animation, settling or tween. Frozen bones reuse the world pose
// they last had, since nothing here refreshes it.
void CSoftBodySim::processBonesim(float fStep, CDeformableModelInstance& instance, CVector* unused,
                                  const CVector* position, const CMatrix* orientation) {
  if (!m_poWorld) return;
  if (position && position->y < kSoftBodyFallHeight) {
    m_fSettleTimer = 0.0f;
    disableGeoms();
    return;
  }
  const float timeFactor = m_oLocalTime.getTimeFactor();
  for (int i = 0; i < m_nBoneCount; ++i) {
    BodySetTimeFactor(m_apoBones[i]->m_poBody, timeFactor);
    m_apoBones[i]->process(fStep, instance, position, orientation);
  }
  storePlacement(position, orientation);
}

void CSoftBodySim::pose(CDeformableModelInstance& instance, const CVector* position, const CMatrix* orientation) {
  if (!m_poWorld) return;
  for (int i = 0; i < m_nBoneCount; ++i) {
    CSoftBodyBone& bone = *m_apoBones[i];
    bone.pose(instance);
    bone.computeWorldPose(position, orientation);
    // Detached first, because moving a geom that is still attached would move its body too.
    GeomSetBody(bone.m_poGeom, nullptr);
    GeomSetPosition(bone.m_poGeom, bone.wPos.x, bone.wPos.y, bone.wPos.z);
    float R[12];
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) R[r * 4 + c] = bone.wOrient.m[r][c];
      R[r * 4 + 3] = 0.0f;
    }
    GeomSetRotation(bone.m_poGeom, R);
  }
}

// Only records the request; process checks the animation index and does the blending. The heading
// comes from the last computed world orientation, or is 0 without bones.
float CSoftBodySim::tweenToAnimation(int nAnimation, float fTween, float fDuration) {
  m_nTweenAnimation = nAnimation;
  m_fTweenValue = fTween;
  m_fTweenDuration = fDuration;
  m_fTweenElapsed = 0.0f;
  m_bTween = true;
  m_nPoseState = 0;
  return m_nBoneCount > 0 ? m_apoBones[0]->wOrient.extractPBH().heading : 0.0f;
}

bool CSoftBodySim::isSBSAtRest() const {
  // Early in the countdown the answer is no, even if every body is already disabled.
  if (m_fSettleTimer > 9.0f) return false;
  if (m_fSettleTimer <= 0.0f) return true;
  for (int i = 0; i < m_nBoneCount; ++i)
    if (BodyIsEnabled(m_apoBones[i]->m_poBody)) return false;
  return true;
}

bool CSoftBodySim::isSBSNearRest() const {
  if (m_fSettleTimer > 9.0f) return false;
  if (m_fSettleTimer <= 0.0f) return true;
  for (int i = 0; i < m_nBoneCount; ++i) {
    dxBody* body = m_apoBones[i]->m_poBody;
    // Looser than isSBSAtRest: a body still enabled passes if it is already a candidate for
    // auto-disabling.
    if (BodyIsEnabled(body) && !BodyIsAutoDisableCandidate(body)) return false;
  }
  return true;
}

CVector CSoftBodySim::getDelta() {
  const CVector zero(0.0f, 0.0f, 0.0f);
  if (m_bTween || m_nBoneCount == 0) return zero;
  // Starts at 1 because the first bone has no parent joint to require.
  for (int i = 1; i < m_nBoneCount; ++i)
    if (!m_apoBones[i]->m_poJoint) return zero;
  CSoftBodyBone& first = *m_apoBones[0];
  // A copy, since the loop below changes first.bPos as well. With bPos (3,1,2) and a first
  // dimension of 0.4, delta is (3,0.8,2) and the bone is left at (0,0.2,0). A second call before
  // the next process therefore returns zero.
  CVector delta = first.bPos;
  delta.y -= first.m_afDimensions[0] * 0.5f;
  for (int i = 0; i < m_nBoneCount; ++i) m_apoBones[i]->bPos -= delta;
  return delta;
}

/*
 * Builds two parallel tables that pair a driver bone's angles with a helper bone's orientation,
 * one entry per sampled frame. setup borrows the model instance: it saves the pose, steps the
 * instance through the animation while reading both bones, and puts the pose back. The tables
 * belong to the helper and are freed by a new setup and by the destructor.
 */
#include "anim/BoneHelper.h"

#include "anim/DeformableModelInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/Fatal.h"
#include "core/StrList.h"

#include <new>

namespace {

// The pose a set-up restores.
SPoseBone s_aBoneHelperSavedPose[CDeformableModelInstance::MAX_BONES];

}  // namespace

CBoneHelper::CBoneHelper()
    : m_driverBone(0),
      m_helperBone(0),
      m_sampleCount(0),
      m_driverAngles(nullptr),
      m_helperOrients(nullptr),
      m_orientA(1.0f, 0.0f, 0.0f, 0.0f),
      m_orientB(1.0f, 0.0f, 0.0f, 0.0f) {}

CBoneHelper::~CBoneHelper() { freeTables(); }

void CBoneHelper::freeTables() {
  delete[] m_driverAngles;
  delete[] m_helperOrients;
  m_driverAngles = nullptr;
  m_helperOrients = nullptr;
}

bool CBoneHelper::setup(CDeformableModelInstance& instance, const char* driverBone, const char* helperBone,
                        String& error, CStrList& warnings) {
  // Old tables go first, so a setup that ends early with a warning can't leave stale samples.
  freeTables();
  // A helper left without tables samples nothing.
  m_sampleCount = 0;
  // The buffer is shared by all helpers, so two setups must not run at once.
  instance.getPose(s_aBoneHelperSavedPose);
  const CSkeleton* skeleton = instance.getSkeletonPtr();
  m_driverBone = skeleton->findBoneByName(driverBone);
  if (m_driverBone < 0) {
    warnings.addf("CBoneHelper::setup - Cannot find bone '%s' in '%s'", driverBone, instance.getModelName());
    return true;
  }
  m_helperBone = skeleton->findBoneByName(helperBone);
  if (m_helperBone < 0) {
    warnings.addf("CBoneHelper::setup - Cannot find bone '%s' in '%s'", helperBone, instance.getModelName());
    return true;
  }
  const int constraint = skeleton->findAnimationByName("constraint");
  if (constraint < 0) {
    warnings.addf("CBoneHelper::setup - Cannot find 'constraint' animation in '%s'", instance.getModelName());
    return true;
  }
  // An animation of 31 frames gives 30 samples; one of a single frame gives none and leaves the
  // tables null.
  const int samples = skeleton->getAnimation(constraint)->getFrameCount() - 1;
  if (samples <= 0) return true;
  m_driverAngles = new (std::nothrow) CEulerAngles[samples];
  m_helperOrients = new (std::nothrow) CQuat[samples];
  if (!m_driverAngles || !m_helperOrients) GTFO("CBoneHelper::setup - Out of memory");
  m_sampleCount = samples;
  for (int f = 0; f < m_sampleCount; ++f) {
    SGetPoseInfo request;
    request.m_animation = constraint;
    request.m_frame = static_cast<float>(f);
    instance.poseToFrame(request);
    m_driverAngles[f] = quat2euler_L2P(instance.getBoneOrientInParentBoneSpace(m_driverBone));
    m_helperOrients[f] = instance.getBoneOrientInParentBoneSpace(m_helperBone);
  }
  // The early returns above come before the pose is changed, so only this path has to restore it.
  instance.setPose(s_aBoneHelperSavedPose, nullptr);
  return true;
}

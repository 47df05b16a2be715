/*
 * Runs a boxer as the local hero or as a dummy that stands or falls. Each frame process locks the
 * physics, takes the hero, standing or ragdoll branch, and leaves CCharacter::process to finish
 * with the settings that branch made. The presence of a body-tracking rig decides whether setup
 * prepares the bone helpers and whether the boxer is drawn at all.
 */
#include "game/actors/BoxerCharacter.h"

#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "entity/net/NetEntityClassType.h"
#include "framework/GameBase.h"
#include "physics/Body.h"
#include "physics/SoftBody.h"
#include "physics/core/CollisionKernel.h"

#include <cstring>
#include <new>

int CBoxerCharacter::fileVersion = 1;

namespace {

// The boxer's network class type: it adds no synchronised property of its own.
CNetEntityClassType NetCBoxerCharacter_networkPropertyList;

// Driven bone and helper bone of each helper, in member order.
const char* const kBoxerHelperBones[CBoxerCharacter::kBoneHelperCount][2] = {
    {"bone_L_clavicle", "helper_L_clav_twist"},     {"bone_R_clavicle", "helper_R_clav_twist"},
    {"bone_L_forearm", "helper_L_forearm_twist1"},  {"bone_L_forearm", "helper_L_forearm_twist2"},
    {"bone_R_forearm", "helper_R_forearm_twist1"},  {"bone_R_forearm", "helper_R_forearm_twist2"},
    {"bone_L_forearm", "helper_L_uparm_twist1"},    {"bone_L_forearm", "helper_L_uparm_twist2"},
    {"bone_R_forearm", "helper_R_uparm_twist1"},    {"bone_R_forearm", "helper_R_uparm_twist2"},
    {"bone_L_upperarm", "bone_L_clavicle"},         {"bone_R_upperarm", "bone_R_clavicle"}};
// The helpers of the upper arms go first: the others sample from their results.
const int kBoxerHelperOrder[CBoxerCharacter::kBoneHelperCount] = {10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
// The soft body's bones a standing boxer keeps colliding.
const char* const kBoxerStandBones[4] = {"bone_head", "bone_pelvis", "bone_spine2", "bone_spine3"};

}  // namespace

// needsNatalMonkey hands out entry 0, so the pelvis has to stay first.
const char* const CBoxerCharacter::newRigBoneNames[kRigBoneCount] = {
    "bone_pelvis",    "bone_spine1",    "bone_spine3",    "bone_neck1",    "bone_R_upperarm",
    "bone_R_forearm", "bone_R_hand",    "bone_L_upperarm", "bone_L_forearm", "bone_L_hand",
    "bone_R_thigh",   "bone_R_calf",    "bone_L_thigh",   "bone_L_calf"};

CEntityClassType& CBoxerCharacter::registryEntry() {
  // A factory but no registration: nothing in the game names or makes one.
  static CEntityClassType type("CBoxerCharacter", &CBoxerCharacter::CreateFunc, &fileVersion, 1,
                               &CCharacter::registryEntry(), sizeof(CBoxerCharacter),
                               &NetCBoxerCharacter_networkPropertyList);
  return type;
}

CEntity* CBoxerCharacter::CreateFunc() { return new (std::nothrow) CBoxerCharacter; }

CBoxerCharacter::CBoxerCharacter() {
  m_modelInstance.setModelName("boxer.dfm");
  charInfoFilename = "boxer.cit";
}

CBoxerCharacter::~CBoxerCharacter() {}

void CBoxerCharacter::CRPC_warpTo::pack(const CVector& position, const CMatrix& orientation) {
  // Twelve floats of 4 bytes fill the 48-byte buffer exactly. The position takes 0 to 2 and the
  // orientation follows row by row from 3, so row 1, column 2 lands at 3 + 3 + 2 = 8.
  float values[12] = {position.x, position.y, position.z};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) values[3 + 3 * r + c] = orientation.m[r][c];
  std::memcpy(m_abPacked, values, sizeof(values));
}

bool CBoxerCharacter::setup(String& error, CStrList& warnings) {
  // Both are reset before the base's set-up, so a boxer set up again starts out standing even if
  // it was a ragdoll before.
  m_bRagdollRequest = false;
  m_eDummyMode = eBoxerDummyMode_Stand;
  if (!CCharacter::setup(error, warnings)) return false;
  m_oNatalDebugRenderInfo = SNatalDebugRenderInfo();
  if (usesBodyTracking()) {
    // The model is posed from its animation before the helpers are set up on it.
    m_modelInstance.poseToAnimation();
    for (int index : kBoxerHelperOrder)
      if (!m_aBoneHelper[index].setup(m_modelInstance, kBoxerHelperBones[index][0], kBoxerHelperBones[index][1], error,
                                      warnings))
        return false;
  }
  m_vecSetup = CVector(0.0f, 0.0f, 0.0f);
  return true;
}

bool CBoxerCharacter::needsNatalMonkey(const char*& name) {
  name = newRigBoneNames[0];
  return true;
}

void CBoxerCharacter::process(float dt) {
  setPhysicsMode(ePhysicsLocked);
  // Both tests must hold: a boxer with player index 0 that is not first in the hero list is
  // handled as a dummy.
  const bool bLocalHero = m_nLocalPlayerIndex == 0 && gHeroList[0] == this;
  if (bLocalHero) {
    processHeroBoxer(dt);
  } else if (m_eDummyMode == eBoxerDummyMode_Stand) {
    if (m_modelInstance.getSkeletonPtr()) selectAnimation(0, 0);
    m_bRagdollRequest = false;
    if (CSoftBodySim* sim = m_poSoftBodySim) {
      // The simulation is stopped before its bones are enabled and posed, so the pose set below
      // comes from the animation.
      sim->stopSBS();
      for (const char* boneName : kBoxerStandBones) {
        const int bone = sim->findBoneByName(boneName);
        // A bone the soft body lacks is skipped, and a bone may have a geometry, a body, both or
        // neither.
        if (bone < 0) continue;
        CSoftBodyBone* simBone = sim->getBone(bone);
        if (simBone->m_poGeom) GeomEnable(simBone->m_poGeom);
        if (simBone->m_poBody) BodyEnable(simBone->m_poBody);
      }
      // The soft body is posed in world space, so it needs the actor's position and its
      // orientation as a matrix besides the model's pose.
      CMatrix orientation;
      orientation.genMatrix(getOrientation());
      const CVector position = getWorldPosition();
      sim->pose(m_modelInstance, &position, &orientation);
    }
  } else {
    // This branch only raises the request and leaves the soft body alone; the standing branch
    // lowers it again when the mode changes back.
    m_bRagdollRequest = true;
  }
  // Called last so that the base works with the physics mode, animation and ragdoll request chosen
  // above in the same frame.
  CCharacter::process(dt);
}

void CBoxerCharacter::processHeroBoxer(float dt) {
  m_vecAimOffsets = CVector(0.0f, 0.0f, 0.0f);
  // Posing is skipped while the model has no pose array to write to.
  if (m_modelInstance.getPoseArray()) m_modelInstance.poseToAnimation();
  // Without a tracking rig the hero's soft body, if there is one, has its collision geometry
  // switched off every frame.
  if (m_poSoftBodySim && !m_poBodyTrackingRig) m_poSoftBodySim->disableGeoms();
}

CDisplayListNode* CBoxerCharacter::addToDisplayList(CDisplayList& displayList) {
  // The per-part drawing of the arms exists for the body-tracking rig, which no character
  // has here.
  if (!usesBodyTracking()) return nullptr;
  return CCharacter::addToDisplayList(displayList);
}

// Nothing is packed into m_oWarpToRpc here; the base moves the character directly.
void CBoxerCharacter::warpTo(const CVector& position, const CMatrix& orientation) {
  // Without a network layer the call is local.
  CCharacter::warpTo(position, orientation, true);
}

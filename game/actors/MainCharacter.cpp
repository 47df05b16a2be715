/*
 * Drives a playable human character: aim and steering from the stick, jumps, knockdowns and
 * impacts with walls. Set-up resolves tags, blend variables and animation tables once, and refuses
 * the character when a required one is missing. For a local player, processPlayerControls goes
 * from buttons to axes, aim, jump and heading in that order, since later steps read what earlier
 * ones stored. A hit enters through getHurt, which picks an animation, a soft body or both;
 * processBigHurt then steers the fall and processSoftBodySim mixes the two poses. Turns and
 * movement are collected in m_fDeltaHeading and m_vecWorldDisp.
 */
#include "game/actors/MainCharacter.h"

#include "anim/AnimationVarContext.h"
#include "anim/AnimationVarDef.h"
#include "anim/BlendChannel.h"
#include "anim/CharacterInfo.h"
#include "anim/DeformableModel.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/Skeleton.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/ui/hud/Overlay.h"
#include "physics/core/CollisionKernel.h"
#include "platform/input/ControlInstance.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <vector>

int CMainCharacter::fileVersion = 7;
float CMainCharacter::sGVarMyCharacterAlpha = 1.0f;

namespace {

// How far the aim may swing from the body before a standing body turns after it. It feeds the
// animation variable in degrees and is converted to radians where it is compared with headings.
float sGVarMaxPlayerAimFreedomHeading = 60.0f;  // degrees
float sGVarJumpVertical = 8.0f;
float sGVarJumpHorizontal = 20.0f;
bool sGVarJumpUseVelOverride = false;
// An index into kMainKnockdownNames. applyHurtAnimation reads it as: 0 soft body alone, 1 and 2
// soft body with an animation, 3 animation alone.
int sGVarKnockdownType = 0;
float sGVarPedometerIncrement = 25.0f;
bool sGVarPedometerFlag = false;
bool sGVarAutoCycleKnockdownType = false;
// The hero's distance walked forward since the pedometer last spoke, feet.
float pedometerDist = 0.0f;

const char* const kMainTweakPage = "MainCharacter";
const float kMainPedometerMinimumStep = 0.0001f;
const float kMainPedometerMessageTime = 1.0f;
const float kMainKnockdownMessageTime = 7.0f;
const int kMainKnockdownTypeCount = 4;
const char* const kMainKnockdownNames[kMainKnockdownTypeCount] = {
    "Softbody", "Tween Animation -> Softbody", "Softbody using animation as constraint", "Canned Animation"};

const char* const kMainKeyPartNames[CMainCharacter::eKeyPartCount] = {"hands", "legs", "torso", "head"};
const char* const kMainAnimVarNames[CMainCharacter::eAnimVarCount] = {
    "AimPitch", "AimHeading", "MovementSpeed", "MovementHeading", "HurtHeading", "GunPoiseAimedPct", "StandPct"};

const float kMainAimStickDeadZone = 0.005f;
// The soft-body blend's debug line: white, near the screen's top left.
const int kMainBlendTextX = 40;
const int kMainBlendTextY = 40;
const unsigned int kMainBlendTextColor = 0xffffffffu;
const float kMainAimTurnSpeed = 3.0f * kPi;
const float kMainAimSpeedUpGain = 5.0f;
const float kMainAimSlowDownGain = 20.0f;
const float kMainBigHurtTurnRate = 3.0f * kPi;
const float kMainRagdollHitLength = 15.0f;
const float kMainFlailHeight = 10.0f;
// The cosine between the surface normal and the direction of motion above which a contact is only
// a graze. A value of -1 is head-on; -0.3 means moving into the surface at about 17 degrees.
const float kMainWallFacing = -0.3f;
const float kMainAimUnitTolerance = 0.001f;

const int kMainSignalPhysicsMotorAndStand = 420;
const int kMainSignalIgnored = 800;

// The character's animation numbers of the wall impacts and the hurts they follow.
const int kMainAniHurtBigBack = 14;
const int kMainAniHurtBigFront = 15;
const int kMainAniHurtBigLeft = 16;
const int kMainAniHurtBigRight = 17;
const int kMainAniHitGroundBack = 22;
const int kMainAniHitGroundFront = 23;
const int kMainAniHitWallBack = 26;
const int kMainAniHitWallFront = 27;
const int kMainAniFlail = 49;

float mainDegrees(float angle) { return angle * (180.0f / kPi); }
float mainRadians(float angle) { return angle * (kPi / 180.0f); }

// A vector of length 20 with a limit of 15 is scaled by 0.75 and keeps its direction. A zero
// vector is returned before the division, as 0 does not exceed a positive limit.
CVector mainScaledToAtMost(const CVector& v, float length) {
  const float current = v.length();
  return current > length ? v * (length / current) : v;
}

}  // namespace

// The order is part of the code: the numbers used above and in assignMotions are positions in this
// list counted from 0, such as 14 for HURT_BIG_GADGET_BACK, 38 for the forward jump's start and 49
// for FLAIL. A name inserted in the middle shifts the ones after it, so those numbers would have
// to change too.
const char* const CMainCharacter::animationNameList[kAnimationNameCount] = {
    "NULL",
    "STAND_GADGET_BLEND",
    "STAND_EMPTY_BLEND",
    "TURN_GADGET_BLEND_RIGHT",
    "TURN_GADGET_BLEND_LEFT",
    "TURN_EMPTY_BLEND_RIGHT",
    "TURN_EMPTY_BLEND_LEFT",
    "MOVE_GADGET_BLEND_FORWARD",
    "MOVE_GADGET_BLEND_BACK",
    "MOVE_EMPTY_BLEND_FORWARD",
    "MOVE_EMPTY_BLEND_BACK",
    "HURT_MEDIUM_GADGET_LOW_BLEND",
    "HURT_MEDIUM_GADGET_MID_BLEND",
    "HURT_MEDIUM_GADGET_HIGH_BLEND",
    "HURT_BIG_GADGET_BACK",
    "HURT_BIG_GADGET_FRONT",
    "HURT_BIG_GADGET_LEFT",
    "HURT_BIG_GADGET_RIGHT",
    "HURT_BIG_GADGET_BACK_LOOP",
    "HURT_BIG_GADGET_FRONT_LOOP",
    "HURT_BIG_GADGET_LEFT_LOOP",
    "HURT_BIG_GADGET_RIGHT_LOOP",
    "HIT_GROUND_GADGET_BACK",
    "HIT_GROUND_GADGET_FRONT",
    "HIT_GROUND_GADGET_LEFT",
    "HIT_GROUND_GADGET_RIGHT",
    "HIT_WALL_GADGET_BACK",
    "HIT_WALL_GADGET_FRONT",
    "HIT_WALL_GADGET_LEFT",
    "HIT_WALL_GADGET_RIGHT",
    "GETUP_GADGET_BACK",
    "GETUP_GADGET_BACK_IDLE",
    "GETUP_GADGET_FRONT",
    "GETUP_GADGET_FRONT_IDLE",
    "GETUP_GADGET_RIGHT",
    "GETUP_GADGET_RIGHT_IDLE",
    "GETUP_GADGET_LEFT",
    "GETUP_GADGET_LEFT_IDLE",
    "JUMP_AIMED_GADGET_FORWARD_START",
    "JUMP_AIMED_GADGET_FORWARD_END",
    "JUMP_AIMED_GADGET_BACK_START",
    "JUMP_AIMED_GADGET_BACK_END",
    "JUMP_AIMED_GADGET_RIGHT_START",
    "JUMP_AIMED_GADGET_RIGHT_END",
    "JUMP_AIMED_GADGET_LEFT_START",
    "JUMP_AIMED_GADGET_LEFT_END",
    "JUMP_AIMED_GADGET_UP_START",
    "JUMP_AIMED_GADGET_UP_END",
    "CONSTRAINT",
    "FLAIL",
};

CEntityClassType& CMainCharacter::registryEntry() {
  static CEntityClassType type("CMainCharacter", &CMainCharacter::CreateFunc, &fileVersion, 7,
                               &CHuman::registryEntry(), sizeof(CMainCharacter), nullptr);
  return type;
}

CEntity* CMainCharacter::CreateFunc() { return new (std::nothrow) CMainCharacter; }

CMainCharacter::CMainCharacter() {
  for (int32_t& part : m_anKeyPart) part = -1;
  std::fill(std::begin(m_anMediumHurtAni), std::end(m_anMediumHurtAni), static_cast<int16_t>(-1));
  std::fill(std::begin(m_anAmbientAni), std::end(m_anAmbientAni), static_cast<int16_t>(-1));
}

CMainCharacter::~CMainCharacter() {
  // The pointer used for control may be the very object deleted next. It is cleared first, so the
  // base destructors, which run after this body, do not see a deleted controller.
  if (m_poAiController == m_poHumanAiController) m_poAiController = nullptr;
  delete m_poHumanAiController;
  m_poHumanAiController = nullptr;
}

bool CMainCharacter::isLocalHero() const { return gGameBase && gGameBase->isHero(this); }

// ---- Set-up ------------------------------------------------------------------------------------

bool CMainCharacter::setup(String& error, CStrList& warnings) {
  // Made before the base set-up, and just once: a second set-up keeps the controller it finds.
  if (!m_poHumanAiController && getLocalRole() == 0) {
    m_poHumanAiController = new (std::nothrow) CAiControllerBase(this);
    setAiController(m_poHumanAiController);
  }
  if (!CHuman::setup(error, warnings)) return false;
  insertTweaks();
  if (isLocalHero()) setProcessPriority(99);
  if (!findTags(error, warnings) || !findAnimationVariables(error)) return false;
  // Chosen once per character, so knockdowns do not all play at the same speed; processBigHurt
  // applies it on each step.
  m_fBigHurtSpeed = 0.8f + 0.4f * fRandUnit();
  if (m_poCharInfo && !m_poCharInfo->setupAnimations(const_cast<const char**>(animationNameList), kAnimationNameCount, error))
    return false;
  setupLightHurtAnimationTable();
  setupMediumHurtAnimationTable();
  setupAmbientAnimationTable();
  setupBigHurtAnimationTable();
  setupNavAnimationTable();
  setupStandAnimationTable();
  if (!initInventory(error, warnings)) return false;
  assignMotions();
  // Starting the aim on the body's heading makes their difference zero, so the character does not
  // begin by turning.
  m_fAimHeading = getOrientation().heading;
  m_fTimedTurnLeft = 0.0f;
  m_fProcessRadius = 9999.9f;
  return true;
}

bool CMainCharacter::findTags(String& error, CStrList&) {
  const CDeformableModel* model = m_modelInstance.getModelPtr();
  const char* const tags[2] = {"L_Hand", "R_Hand"};
  for (int i = 0; i < 2; ++i) {
    const int tag = model ? model->findTagByName(tags[i]) : -1;
    if (tag < 0) {
      error.printf("Model '%s' is missing tag '%s'", m_modelInstance.getModelName(), tags[i]);
      return false;
    }
    // The two tag slots must follow each other, left hand first, to match the order of the names
    // above. They share the array with the bones but hold tag numbers.
    m_anBone[eBoneLeftHandTag + i] = tag;
  }
  return true;
}

bool CMainCharacter::findAnimationVariables(String& error) {
  const CSkeleton* skeleton = m_modelInstance.getSkeletonPtr();
  for (int i = 0; i < eAnimVarCount; ++i) {
    // The names and the variable enum must keep the same order, since i indexes both.
    m_apAnimVar[i] = skeleton ? skeleton->getVariableDefByName(kMainAnimVarNames[i]) : nullptr;
    if (!m_apAnimVar[i]) {
      error.printf("%s missing animation blending variable %s", getName(), kMainAnimVarNames[i]);
      return false;
    }
  }
  return true;
}

bool CMainCharacter::findParts(String& error) {
  if (!m_poVariant) {
    error = "No character info variant";
    return false;
  }
  // The search ignores case and does not stop at a match, so of two parts with the same name the
  // later one is kept. A missing key part refuses the variant, as the hit identifiers and aim
  // points depend on these indices.
  for (int k = 0; k < eKeyPartCount; ++k) {
    m_anKeyPart[k] = -1;
    for (int i = 0; i < m_poVariant->getPartCount(); ++i)
      if (__qev_stricmp(m_poVariant->getPart(i)->m_name, kMainKeyPartNames[k]) == 0) m_anKeyPart[k] = i;
    if (m_anKeyPart[k] < 0) {
      error.printf("Variant '%s' has no part '%s'", m_poVariant->getName(), kMainKeyPartNames[k]);
      return false;
    }
  }
  // Without a model the count is 0 and the loop does nothing. Nub parts start hidden; an index
  // outside the model's parts is passed over.
  const int parts = m_modelInstance.getModelPtr() ? m_modelInstance.getPartCount() : 0;
  for (int i = 0; i < parts && i < kMaxParts; ++i)
    if (m_aPartInfo[i].nNubPart >= 0 && m_aPartInfo[i].nNubPart < parts) m_modelInstance.setPartStatus(m_aPartInfo[i].nNubPart, false);
  return true;
}

bool CMainCharacter::findBones(char* message) {
  const CSkeleton* skeleton = m_modelInstance.getSkeletonPtr();
  if (!skeleton) {
    // The caller's buffer must hold at least 256 characters.
    std::snprintf(message, 256, "%s has no skeleton", getName());
    return false;
  }
  // The order must match the first 12 bone slots, because the loop stores by position while other
  // methods read by name, as with eBoneHead. Human models name the foot joint "ankle", the others
  // "Foot".
  const char* const names[12] = {"bone_Pelvis",     "bone_Spine1",     "bone_Spine2",
                                 "bone_Spine3",     "bone_Neck",       "bone_Head",
                                 "bone_L_upperarm", "bone_R_upperarm", m_bHumanModel ? "bone_R_ankle" : "bone_R_Foot",
                                 "bone_R_Toe",      m_bHumanModel ? "bone_L_ankle" : "bone_L_Foot", "bone_L_Toe"};
  for (int i = 0; i < 12; ++i) {
    m_anBone[i] = skeleton->findBoneByName(names[i], message);
    if (m_anBone[i] < 0) return false;
  }
  m_nHeadBone = m_anBone[eBoneHead];
  return true;
}

void CMainCharacter::findAniRanges() {
  CHuman::findAniRanges();
  m_nJumpHangTimeRange = m_modelInstance.nAnimation_GetRange("jumpHangTime");
  m_nJumpLandingRange = m_modelInstance.nAnimation_GetRange("jumpLanding");
  m_nCheckHitWallRange = m_modelInstance.nAnimation_GetRange("checkHitWall");
}

void CMainCharacter::setupMediumHurtAnimationTable() {
  const char* const heights[3] = {"high", "mid", "low"};
  char name[96];
  // Slot 0 is high, 1 mid and 2 low, the reverse of their order in animationNameList.
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "hurt_medium_%s_%s_blend", "gadget", heights[i]);
    m_anMediumHurtAni[i] = findAnimation(name);
  }
}

void CMainCharacter::setupAmbientAnimationTable() {
  char name[32];
  for (int i = 1; i <= 10; ++i) {
    // The names run from amb_idle_01 to amb_idle_10, hence the second format for the last one, and
    // land in slots 0 to 9.
    std::snprintf(name, sizeof name, i < 10 ? "amb_idle_0%d" : "amb_idle_%d", i);
    m_anAmbientAni[i - 1] = findAnimation(name);
  }
}

void CMainCharacter::assignMotions() {
  CHuman::assignMotions();
  int16_t* set = m_oAnimSet.anAnimation;
  // The flail animation lives in the slot named eHandToItem; processAIControls plays it from there
  // when a character falls.
  set[CAnimSet::eHandToItem] = static_cast<int16_t>(getAni(kMainAniFlail));
  // Both rows are ordered by jump stage: up, forward, back, right, left. applyJumpAnimation and
  // the landing code add the stage to the first slot, so another order would play the wrong
  // direction.
  const int starts[5] = {46, 38, 40, 42, 44};
  const int landings[5] = {47, 39, 41, 43, 45};
  for (int i = 0; i < 5; ++i) {
    set[CAnimSet::eJumpStart + i] = static_cast<int16_t>(getAni(starts[i]));
    set[CAnimSet::eJumpLand + i] = static_cast<int16_t>(getAni(landings[i]));
  }
}

// ---- Small answers -----------------------------------------------------------------------------

int CMainCharacter::getStanceType() {
  if (isEquipped(0)) return 0;
  return m_nGunPoiseStage == kGunPoiseAimed ? 2 : 1;
}

bool CMainCharacter::canAttackMe() {
  if (isPlayingGetUpAni() || isPlayingBigHurtAni() || inNodeInteractionMode()) return false;
  return !isSoftBodyActive();
}

bool CMainCharacter::okToSyncMe() { return !inNodeInteractionMode() && CHuman::okToSyncMe(); }

int CMainCharacter::identifierForPart(int part) {
  // Keeps a part of -1 from matching a key part that was not found and still holds -1.
  if (part < 0) return 0;
  if (part == m_anKeyPart[eKeyLegs]) return 3;
  if (part == m_anKeyPart[eKeyTorso]) return 4;
  if (part == m_anKeyPart[eKeyHands]) return 1;
  if (part == m_anKeyPart[eKeyHead]) return 5;
  return 0;
}

int CMainCharacter::getAimPointList(CVector* points) {
  // A dodging character offers one fixed point instead of its bones. Otherwise up to three points
  // are written, so the caller's array needs room for three.
  if (isDodging()) {
    points[0] = CVector(0.0f, 5.0f, 0.0f);
    return 1;
  }
  int count = 0;
  const auto addBoneOrigin = [&](int keyPart, int bone) {
    const int part = m_anKeyPart[keyPart];
    // A part that is missing or switched off contributes no point. The later points then move up,
    // so an index does not tell which body part it stands for.
    if (part < 0 || bone < 0 || !m_modelInstance.getSkeletonPtr() || !m_modelInstance.getPartStatus(part)) return;
    if (const CXForm* matrix = m_modelInstance.getOneMatrix(bone)) points[count++] = matrix->extractTrans();
  };
  addBoneOrigin(eKeyTorso, m_anBone[eBoneSpine2]);
  addBoneOrigin(eKeyHead, m_anBone[eBoneHead]);
  const CBoundingBox3D& box = getBoundingBox();
  points[count++] = (box.min + box.max) * 0.5f;
  return count;
}

void CMainCharacter::setAnimation(CAnimInfo& request) {
  if (m_bHumanModel && request.m_channel == 0) request.m_prevTweenPoseFlag = PREV_TWEEN_ALWAYS;
  CHuman::setAnimation(request);
}

void CMainCharacter::setCollideBits() {
  const unsigned bits[4] = {0x210D7u, 150u, 0u, 0u};
  // Geom 2 is left out on purpose of this list, so its collide bits stay as they were; the zero in
  // its place in the table is not applied.
  for (int i : {0, 1, 3})
    if (m_apGeom[i]) GeomSetCollideBits(m_apGeom[i], bits[i]);
}

int CMainCharacter::getGetupFromSoftbodyAni(float& blend) {
  if (!m_bHumanModel) return CHuman::getGetupFromSoftbodyAni(blend);
  const int16_t* set = m_oAnimSet.anAnimation;
  switch (getGetupFromSoftbodyDirection()) {
    case 0:
      blend = 60.0f;
      return set[CAnimSet::eGetUpFront];
    case 1:
      blend = 20.0f;
      return set[CAnimSet::eGetUpBack];
    case 2:
      blend = 20.0f;
      return set[CAnimSet::eGetUpLeft2];
    case 3:
      blend = 30.0f;
      return set[CAnimSet::eGetUpLeft];
    default:
      // For an unexpected direction the caller's blend value is left unchanged.
      return 1;
  }
}

void CMainCharacter::processAnimationSignal(const SAnimationEvent* event) {
  // Both signals handled here return before the base class, so CHuman does not see them. Other
  // events pass through.
  if (event && event->m_kind == 0 && event->m_index == kMainSignalPhysicsMotorAndStand) {
    setPhysicsMode(ePhysicsMotor);
    selectAnimation(m_oAnimSet.anAnimation[CAnimSet::eStand], 0);
    return;
  }
  if (event && event->m_kind == 0 && event->m_index == kMainSignalIgnored) return;
  CHuman::processAnimationSignal(event);
}

bool CMainCharacter::processCurrentAction(float dt) {
  if (isPlayingBigHurtAni()) {
    processBigHurt(dt);
    return true;
  }
  // The counterpart of the GeomEnable in processBigHurt: the first step without a knockdown
  // animation switches the ball off again.
  if (m_poBallGeom) GeomDisable(m_poBallGeom);
  return CHuman::processCurrentAction(dt);
}

// ---- Frame and blend variables -----------------------------------------------------------------

void CMainCharacter::setAnimVar(int variable, float value) {
  if (m_apAnimVar[variable]) m_modelInstance.getVarContext().set(m_apAnimVar[variable], SAnimationVarValue{value});
}

void CMainCharacter::processAnimationVariables() {
  setAnimVar(eVarMovementSpeed, m_fWalkRunPct);
  const float blend = interpretHeadingForAniBlend(m_fMoveHeading);
  // Human models take the blend value as it is, the others want it in degrees.
  setAnimVar(eVarMovementHeading, m_bHumanModel ? blend : mainDegrees(blend));
  setAnimVar(eVarAimPitch, mainDegrees(m_fAimPitch));
  const float freedom = sGVarMaxPlayerAimFreedomHeading;
  // The value is facing minus aim. With the body at 0 and the aim at 80 degrees it is -80, which a
  // freedom of 60 limits to -60. Note the opposite sign to the difference in processPlayerHeading.
  setAnimVar(eVarAimHeading, std::clamp(mainDegrees(wrapPi(getOrientation().heading - m_fAimHeading)), -freedom, freedom));
  setAnimVar(eVarGunPoiseAimedPct, m_fGunPoiseWeight);
}

void CMainCharacter::process(float dt) {
  // Set before the base class runs its frame, so the blends use the aim and movement left by the
  // previous frame.
  processAnimationVariables();
  CHuman::process(dt);
}

void CMainCharacter::processAutonomy(float dt) {
  // Half a turn per second in general. The local hero gets three turns per second while knocked
  // down.
  m_fTurnAllowance = dt * (isLocalHero() && isPlayingBigHurtAni() ? 6.0f * kPi : kPi);
  CHuman::processAutonomy(dt);
  if (!sGVarPedometerFlag || !isLocalHero()) return;
  // The world displacement is turned into the body's frame so that z is movement along the facing;
  // sidesteps do not count.
  if (advancePedometer(m_orientationMatrix.xformI2B(m_vecWorldDisp).z, pedometerDist, sGVarPedometerIncrement)) {
    char text[96];
    std::snprintf(text, sizeof text, "Sweatin' to the Oldies! You've traveled %d feet.",
                  static_cast<int>(sGVarPedometerIncrement));
    if (gOverlay) gOverlay->displayMessage(0, text, kMainPedometerMessageTime);
  }
}

// Backward movement is ignored, not subtracted. With an increment of 25, a distance of 24.9 and a
// step of 0.3 give 25.2: the answer is true and the distance restarts at 0, dropping the extra
// 0.2.
bool CMainCharacter::advancePedometer(float forward, float& distance, float increment) {
  if (forward > kMainPedometerMinimumStep) distance += forward;
  if (distance <= increment) return false;
  distance = 0.0f;
  return true;
}

// ---- Tweaks ------------------------------------------------------------------------------------

void CMainCharacter::insertTweaks() {
  if (!gGVars) return;
  const char* page = kMainTweakPage;
  const EUnitDimension none = eUnitDimensionNone;
  gGVars->insertFloat(page, "Max Player Aim Freedom Heading", &sGVarMaxPlayerAimFreedomHeading, 0.0f, 180.0f, 1.0f,
                      none);
  gGVars->insertFloat(page, "Jump Vertical", &sGVarJumpVertical, 0.0f, 100.0f, 0.5f, none);
  gGVars->insertFloat(page, "Jump Horizontal", &sGVarJumpHorizontal, 0.0f, 100.0f, 0.5f, none);
  gGVars->insertBool(page, "Jump Use Vel Override", &sGVarJumpUseVelOverride);
  gGVars->insertFloat(page, "My Character Alpha", &sGVarMyCharacterAlpha, 0.0f, 1.0f, 0.05f, none);
  gGVars->insertInt(page, "Knockdown Type", &sGVarKnockdownType, 0, kMainKnockdownTypeCount - 1, 1);
  gGVars->insertBool(page, "Auto Cycle Knockdown Type", &sGVarAutoCycleKnockdownType);
  gGVars->insertBool(page, "Pedometer", &sGVarPedometerFlag);
  gGVars->insertFloat(page, "Pedometer Increment", &sGVarPedometerIncrement, 1.0f, 1000.0f, 1.0f, none);
}

void CMainCharacter::removeTweaks() {
  if (!gGVars) return;
  // These labels must match the ones in insertTweaks letter for letter, since a tweak is found by
  // page and label.
  for (const char* label : {"Max Player Aim Freedom Heading", "Jump Vertical", "Jump Horizontal",
                            "Jump Use Vel Override", "My Character Alpha", "Knockdown Type",
                            "Auto Cycle Knockdown Type", "Pedometer", "Pedometer Increment"})
    gGVars->remove(kMainTweakPage, label);
}

// ---- Player control ----------------------------------------------------------------------------

void CMainCharacter::processPlayerControls(float dt, bool bFree) {
  if (m_nLocalPlayerIndex < 0 || !gGameBase) return;
  const SControlInstance* controls = gGameBase->getControlInstance(m_nLocalPlayerIndex);
  // The button toggles control word 2. From word 0, the first press stores 0 and sets 2, and the
  // next press brings 0 back. While the word is 2, the rest of the method is skipped.
  if (controls && controls->justPressed(eControlCenterView)) {
    if (m_nControlWord == 2) {
      m_nControlWord = m_nControlWord2;
    } else {
      m_nControlWord2 = m_nControlWord;
      m_nControlWord = 2;
    }
  }
  if (m_nControlWord == 2) return;
  // A character that is not free still counts as busy unless it is playing a hurt animation, so
  // light hurts do not lower the gun.
  const bool bBusy = isPlayingWeaponHandlingAni() || inNodeInteractionMode() || isEquipped(0) ||
                     (!bFree && !isPlayingHurtAni()) || isPlayingBigHurtAni() || !gGameBase->m_bAllowHeroControls;
  if (bBusy || isEquipped(0)) {
    setAimMode(false);
    if (!isPlayingWeaponHandlingAni()) setGunPoiseStage(kGunPoiseLowered, 1.0f);
  } else if (m_nGunPoiseStage != kGunPoiseAimed) {
    setAimMode(false);
    setGunPoiseStage(kGunPoiseEasing, 1.0f);
  }
  m_nMoveState |= kMoveStrafe;
  // A jump is asked for by a press of the jump button: a request on every free frame would
  // start a new jump as each one ended and never let the character walk.
  if (controls && controls->justPressed(eControlAction3) && gGameBase->m_bAllowHeroControls && mayStartJump())
    m_nMoveState |= kMoveJumpRequest;
  // Has to come before the aim, which reads the stick values stored here, and before the jump,
  // which takes its direction from the move request.
  interpretAxes();
  if (!(m_poAINode && m_nAINodeState == 0)) filterWalkRunPct(dt);
  processPlayerAim(dt);
  if (m_fTimedTurnLeft > 0.0f) {
    // The last step is cut to the time that was left: with 0.02 s left and a dt of 0.05, left is
    // -0.03 and the turn covers 0.02 s. This stands before processPlayerHeading, which overwrites
    // the turn when the character is not standing.
    const float left = m_fTimedTurnLeft - dt;
    m_fDeltaHeading = m_fTimedTurnRate * (left < 0.0f ? dt + left : dt);
    m_fTimedTurnLeft = left;
  }
  // A jump in progress ends the step here; otherwise the walking animation would replace the
  // jump's.
  if (processJumping(dt)) return;
  if (!isPlayingLockedTransAni()) {
    processPlayerHeading(dt);
    if (bFree) applyNavAnimation();
  }
}

void CMainCharacter::interpretAxes() {
  const SControlInstance* controls =
      gGameBase && m_nLocalPlayerIndex >= 0 ? gGameBase->getControlInstance(m_nLocalPlayerIndex) : nullptr;
  // In the air the stick no longer steers: the request is fixed to the jump's direction, with z
  // forward and x right. The array follows the order of the jump stages.
  if (isJumping()) {
    const CVector directions[5] = {CVector(0, 0, 0), CVector(0, 0, 1), CVector(0, 0, -1), CVector(1, 0, 0),
                                   CVector(-1, 0, 0)};
    m_vecMoveRequest = directions[std::clamp(static_cast<int>(m_eJumpStage), 0, 4)];
  } else if (controls) {
    m_vecMoveRequest = CVector(controls->getControlState(eControlCharacterX), 0.0f,
                               -controls->getControlState(eControlCharacterZ));
  }
  if (controls)
    m_vecMoveInput = aimInputFor(gGameBase->getPlayerControllerType(m_nLocalPlayerIndex),
                                 controls->getControlState(eControlCameraP), controls->getControlState(eControlCameraH));
}

CVector CMainCharacter::aimInputFor(int controllerType, float cameraP, float cameraH) {
  if (controllerType == kControllerRemote || controllerType == kControllerNunchuk)
    return CVector(1.25f * cameraP, 0.25f * cameraH, 0.0f);
  return CVector(cameraP, 0.5f * cameraH, 0.0f);
}

// The dead zone is applied after the mapping to the circle and to each axis by itself, so a push
// along one axis does not carry the other axis's drift.
void CMainCharacter::filterAimStick(float& pitch, float& heading) {
  projectSquareToCircle(pitch, heading);
  if (std::fabs(pitch) < kMainAimStickDeadZone) pitch = 0.0f;
  if (std::fabs(heading) < kMainAimStickDeadZone) heading = 0.0f;
}

void CMainCharacter::accelerateAimSpeeds(float targetHeading, float targetPitch, float& headingSpeed,
                                         float& pitchSpeed, float dt) {
  const float targetSq = targetHeading * targetHeading + targetPitch * targetPitch;
  const float currentSq = headingSpeed * headingSpeed + pitchSpeed * pitchSpeed;
  // Speeds close a share of the gap per step. At a dt of 0.02 that is 0.1 when speeding up and 0.4
  // when slowing down, so the aim stops faster than it starts.
  const float k = targetSq >= currentSq ? kMainAimSpeedUpGain : kMainAimSlowDownGain;
  const float newHeading = headingSpeed + (targetHeading - headingSpeed) * k * dt;
  const float newPitch = pitchSpeed + (targetPitch - pitchSpeed) * k * dt;
  // A reversal stops at zero for one step. A speed of 0.5 with a target of -9 and a dt of 0.05
  // would become -1.875; the sign change turns it into 0.
  headingSpeed = newHeading * headingSpeed < 0.0f ? 0.0f : newHeading;
  pitchSpeed = newPitch * pitchSpeed < 0.0f ? 0.0f : newPitch;
}

void CMainCharacter::processPlayerAim(float dt) {
  if (!isLocalHero()) return;
  // At an interaction node the stick is ignored: the aim eases back to the body's heading and the
  // pitch to level.
  if (inNodeInteractionMode()) {
    m_fAimHeading = aRateLimit(getOrientation().heading, kHalfPi, m_fAimHeading, dt, 2);
    m_fAimPitch = std::clamp(rateLimit(0.0f, kPi / 3.0f, m_fAimPitch, dt), kMaxPlayerAimPitchUp, kMaxPlayerAimPitchDown);
    return;
  }
  if (!gMainView) {
    // With no view to aim by, the stored view direction serves and the pitch is reset.
    setAimDir(m_vecViewDir, "processPlayerAim2");
    m_fAimPitch = 0.0f;
    return;
  }
  float pitchInput = m_vecMoveInput.x;
  float headingInput = m_vecMoveInput.y;
  filterAimStick(pitchInput, headingInput);
  // The pitch target is a third of what the same stick deflection gives the heading.
  accelerateAimSpeeds(kMainAimTurnSpeed * headingInput, kMainAimTurnSpeed * pitchInput / 3.0f, m_fAimHeadingSpeed,
                      m_fAimPitchSpeed, dt);
  m_fAimHeading = wrap2Pi(m_fAimHeading + m_fAimHeadingSpeed * dt);
  // Positive pitch looks down, because the direction's y is minus its sine; the upward limit is
  // therefore the lower bound of the clamp.
  m_fAimPitch = std::clamp(m_fAimPitch + m_fAimPitchSpeed * dt, kMaxPlayerAimPitchUp, kMaxPlayerAimPitchDown);
  // Heading 0 with pitch 0 gives (0, 0, 1), and heading pi/2 gives (1, 0, 0).
  const CVector direction(std::sin(m_fAimHeading) * std::cos(m_fAimPitch), -std::sin(m_fAimPitch),
                          std::cos(m_fAimHeading) * std::cos(m_fAimPitch));
  if (std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z))
    setAimDir(direction, "processPlayerAim");
  m_vecAimOffsets = CVector(m_fAimPitch, m_fAimHeading, 0.0f);
}

void CMainCharacter::processPlayerHeading(float dt) {
  if (inNodeInteractionMode() || isPlayingBigHurtAni() || isPlayingGetUpAni()) return;
  const float facing = getOrientation().heading;
  const float d = wrapPi(m_fAimHeading - facing);
  // Turning on the spot counts as standing while the stick still asks for a turn and the character
  // does not move.
  const bool bStanding = (isPlayingStandAni() && !isPlayingWeaponHandlingAni()) ||
                         (isPlayingTurnAni() && m_vecMoveWorld == CVector(0.0f, 0.0f, 0.0f) && m_vecMoveInput.y != 0.0f);
  const float freedom = mainRadians(sGVarMaxPlayerAimFreedomHeading);
  if (bStanding) {
    // A standing body turns just enough to bring the aim back to the edge of its freedom. With the
    // body at 0, the aim at 80 degrees and a freedom of 60, the turn is 20 degrees. Inside the
    // freedom the feet stay still.
    if (d > freedom) {
      m_fDeltaHeading = wrapPi(m_fAimHeading - freedom - facing);
    } else if (d < -freedom) {
      m_fDeltaHeading = wrapPi(m_fAimHeading + freedom - facing);
    }
    return;
  }
  // When moving, the body follows the aim all the way. The local hero's limit is twice the aim's
  // speed, so the body catches up, but not less than half a turn per second, so it still closes
  // the gap once the aim has stopped.
  const float rate = isLocalHero() ? std::max(2.0f * std::fabs(m_fAimHeadingSpeed), kPi) : 2.0f * kPi;
  m_fDeltaHeading = std::clamp(d, -rate * dt, rate * dt);
}

int CMainCharacter::shouldFireTurnAni() {
  if (!isLocalHero()) return CHuman::shouldFireTurnAni();
  if (!m_bHumanModel) return -1;
  // An answer of -1 means no turn animation. Walking or a nearly centred stick rules one out.
  if (!(m_vecMoveWorld == CVector(0.0f, 0.0f, 0.0f)) || std::fabs(m_vecMoveInput.y) < 0.05f) return -1;
  const bool bStanding = (isPlayingStandAni() && !isPlayingWeaponHandlingAni()) || isPlayingTurnAni();
  if (bStanding && std::fabs(wrapPi(getOrientation().heading - m_fAimHeading)) < mainRadians(sGVarMaxPlayerAimFreedomHeading))
    return -1;
  // Pins the aim variable to the limit on the side it already leans to, so the turn starts from a
  // fully twisted pose.
  if (m_fNavTimer <= 0.0f && m_apAnimVar[eVarAimHeading]) {
    const SAnimationVarValue* value = m_modelInstance.getVarContext().getValue(m_apAnimVar[eVarAimHeading]);
    const float freedom = sGVarMaxPlayerAimFreedomHeading;
    setAnimVar(eVarAimHeading, value && value->m_value > 0.0f ? freedom : -freedom);
  }
  return m_vecMoveInput.y < 0.0f ? eNavTurnLeft : eNavTurnRight;
}

void CMainCharacter::processAIControls(float dt) {
  // More than 10 units above the floor and not attached to anything, the character goes over to a
  // soft body. The flail is selected first and the return keeps applyNavAnimation from replacing
  // it.
  if (getWorldPosition().y - getFloorHeight() > kMainFlailHeight && !getAttachParent()) {
    selectAnimation(m_oAnimSet.anAnimation[CAnimSet::eHandToItem], 0);
    m_fRagdollAnimTime = 3.0f;
    const CVector impulse(10.0f * m_vecMoveRequest.x, 0.0f, 10.0f * m_vecMoveRequest.z);
    startSoftBodySim(&impulse, nullptr, -1);
    return;
  }
  if (isPlayingLockedTransAni() || isPlayingWeaponHandlingAni()) return;
  setAimMode(false);
  setGunPoiseStage(kGunPoiseEasing, 1.0f);
  applyNavAnimation();
}

// ---- Jumps -------------------------------------------------------------------------------------

int CMainCharacter::jumpStageFor(int navigation) {
  switch (navigation) {
    case eNavForward:
      return eJumpForward;
    case eNavBack:
      return eJumpBack;
    case eNavRight:
      return eJumpRight;
    case eNavLeft:
      return eJumpLeft;
    // Without a clear direction the jump goes straight up.
    default:
      return eJumpUp;
  }
}

// The velocity is in the body's frame. With the defaults of 8 and 20 a forward jump gets (0, 8,
// 20) and an upward one (0, 12, 0). It moves the character only in processJumpingTestUsingVel; the
// animated jump takes its path from the animation.
CVector CMainCharacter::jumpVelocityFor(int stage) {
  CVector velocity(0.0f, sGVarJumpVertical, 0.0f);
  switch (stage) {
    case eJumpUp:
      velocity.y = 1.5f * sGVarJumpVertical;
      break;
    case eJumpForward:
      velocity.z = sGVarJumpHorizontal;
      break;
    case eJumpBack:
      velocity.z = -sGVarJumpHorizontal;
      break;
    case eJumpRight:
      velocity.x = sGVarJumpHorizontal;
      break;
    case eJumpLeft:
      velocity.x = -sGVarJumpHorizontal;
      break;
    default:
      break;
  }
  return velocity;
}

bool CMainCharacter::mayStartJump() {
  return !inNodeInteractionMode() && !isJumping() && !isPlayingLockedTransAni() && !isPlayingBigHurtAni() &&
         !isPlayingGetUpAni() && !isEquipped(0);
}

void CMainCharacter::applyJumpAnimation() {
  m_eJumpStage = jumpStageFor(animationForControls(eNavFourWay, m_vecMoveRequest));
  m_vecJumpVelocity = jumpVelocityFor(m_eJumpStage);
  const int start = m_oAnimSet.anAnimation[CAnimSet::eJumpStart + m_eJumpStage];
  // Without a start animation nothing is selected, though the stage and the velocity are already
  // set.
  if (start > 0) selectAnimation(start, 0);
}

bool CMainCharacter::processJumping(float dt) {
  // Models that are not human, and human ones when the tweak asks for it, jump by velocity and
  // gravity instead of by animation.
  if (!m_bHumanModel || sGVarJumpUseVelOverride) return processJumpingTestUsingVel(dt);
  if (isJumping()) {
    m_vecWorldDisp += m_orientationMatrix.xformB2I(frameMoveDisp());
    if (!m_modelInstance.bAnimation_InRange(m_nJumpLandingRange, 0) && m_modelInstance.getChannelCount() > 0) {
      const CBlendChannel& channel = m_modelInstance.getChannel(0);
      const float f = channel.m_tweenBlend;
      if (f > 0.0f && channel.m_prevAnimation > 0 && 1.0f - f > 0.0f) m_vecWorldDisp.y += m_vecWorldDisp.y / (1.0f - f);
    }
    // The animation's movement has just gone into m_vecWorldDisp; leaving it here could apply it
    // twice. The rotation is dropped so that the jump does not turn the body.
    frameMoveDisp() = CVector(0.0f, 0.0f, 0.0f);
    frameAnimRotation().identity();
    return true;
  }
  if (m_nMoveState & kMoveJumpRequest) {
    // The answer is already true on the frame that starts the jump, so the caller does not select
    // a walking animation over it.
    applyJumpAnimation();
    return true;
  }
  return false;
}

bool CMainCharacter::processJumpingTestUsingVel(float dt) {
  if (!isJumping()) {
    if (m_nMoveState & kMoveJumpRequest) {
      applyJumpAnimation();
      return true;
    }
    return false;
  }
  // Under a gravity of 32, a vertical speed of 8 rises for 0.25 s to about 1 unit and is back at
  // its starting height after 0.5 s.
  m_vecJumpVelocity.y -= (gGameBase ? gGameBase->m_fGravity : 32.0f) * dt;
  m_vecWorldDisp += m_orientationMatrix.xformB2I(m_vecJumpVelocity) * dt;
  if (m_modelInstance.bAnimation_InRange(m_nJumpLandingRange, 0)) {
    CVector disp = frameMoveDisp();
    if (m_eJumpStage == eJumpUp) {
      disp = CVector(0.0f, 0.0f, 0.0f);
    } else if (!m_bHumanModel && m_eJumpStage != eJumpForward) {
      // Indexed by jump stage: the landing movement of these models is turned by half a turn for
      // back and a quarter turn for right and left. Human models have their own landing movement
      // for each direction.
      const float turns[5] = {0.0f, 0.0f, kPi, kHalfPi, -kHalfPi};
      CXForm turn;
      turn.setupRotY(turns[m_eJumpStage]);
      disp = turn.rotate(disp);
    }
    // An assignment, not an addition: while landing, the animation's movement replaces what the
    // velocity gave above.
    m_vecWorldDisp = m_orientationMatrix.xformB2I(disp);
  }
  frameMoveDisp() = CVector(0.0f, 0.0f, 0.0f);
  frameAnimRotation().identity();
  // The floor counts only during the hang-time frames. Without that condition the ground still
  // under the feet at take-off would end the jump at once.
  if (m_modelInstance.bAnimation_InRange(m_nJumpHangTimeRange, 0) && (isTouchingFloor() || isOnTopOfAnotherGeom())) {
    const int landing = m_oAnimSet.anAnimation[CAnimSet::eJumpLand + m_eJumpStage];
    if (landing != -1) selectAnimation(landing, 0);
    m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
  }
  return true;
}

// ---- Hurts -------------------------------------------------------------------------------------

bool CMainCharacter::getHurt(SDamageInfo& damage) {
  // Set before the tests below, so a hit that does no harm is still reported as having struck a
  // character.
  damage.characterHit = true;
  if (isDodging() || inNodeInteractionMode()) return false;
  if (!CHuman::getHurt(damage)) return false;
  if (CActor* attacker = damage.getWhoFired()) attacker->notifyYouHurtMe(this, damage);
  // Damage has been taken by now; this decides only whether the character is also knocked down. A
  // fall, a get-up or a soft body already under way is not restarted, and fire does not knock
  // down.
  if (!isPlayingWeaponHandlingAni() && !isEquipped(0) && !isPlayingGetUpAni() && !isPlayingHurtAni() &&
      !isPlayingBigHurtAni() && !m_bRagdollRequest && damage.damageType != eDamageFire)
    applyHurtAnimation(damage);
  return true;
}

// Describes the given type and answers the next: 0, 1, 2, 3, then 0 again. A type outside that
// range shows the last name and restarts at 0.
int CMainCharacter::cycleKnockdownType(int type, char* text, int size) {
  const int name = type >= 0 && type < kMainKnockdownTypeCount ? type : kMainKnockdownTypeCount - 1;
  std::snprintf(text, static_cast<size_t>(size), "%d - %s", type, kMainKnockdownNames[name]);
  return type + 1 >= kMainKnockdownTypeCount || type < 0 ? 0 : type + 1;
}

void CMainCharacter::applyHurtAnimation(SDamageInfo& damage) {
  m_fFootIkWeight = 0.0f;
  // Read before the cycling below, so this hit uses the type named in the message and the new one
  // waits for the next hit.
  const int type = sGVarKnockdownType;
  if (sGVarAutoCycleKnockdownType) {
    char text[64];
    sGVarKnockdownType = cycleKnockdownType(type, text, static_cast<int>(sizeof text));
    if (gOverlay) gOverlay->displayMessage(0, text, kMainKnockdownMessageTime);
  }
  const bool bRagdoll = type >= 0 && type <= 2;
  const bool bAnimation = type != 0;
  // The two types differ in the stop value. At 1 processSoftBodySim mixes in the animation, with
  // full weight at first; at 0 it takes its plain route.
  if (type == 1) m_fRagdollAnimTime = m_fRagdollStopValue = 1.0f;
  if (type == 2) {
    m_fRagdollAnimTime = 1.0f;
    m_fRagdollStopValue = 0.0f;
  }
  if (bRagdoll) {
    m_bRagdollRequest = true;
    // The hit's velocity is turned into the body's frame and limited to a length of 15, so that a
    // very fast projectile does not throw the body without bound.
    const CVector push = mainScaledToAtMost(m_orientationMatrix.xformI2B(damage.collisionNotify.m_vecPointVelocity), kMainRagdollHitLength);
    m_vecRagdollImpulse = m_vecRagdollPoint = push;
    m_vecRagdollDir = m_orientationMatrix.xformI2B(damage.collisionNotify.m_result.m_vecPoint - getWorldPosition());
    m_nRagdollBone = 0;
  }
  if (bAnimation) selectAnimation(getBigHurtAnimation(damage), 0);
}

// Splits the circle round the body into quarters centred on its four sides. An angle of 0.1 is
// front, 1.5 right, -1.5 left and 3.0 back; a value exactly on a border belongs to left or right.
// Back and left also ask the caller to turn the hurt heading by half a turn.
int CMainCharacter::bigHurtSideFor(float x, bool& bTurnsHeading) {
  bTurnsHeading = false;
  if (x < -0.75f * kPi || x > 0.75f * kPi) {
    bTurnsHeading = true;
    return eHurtBack;
  }
  if (x >= -0.75f * kPi && x <= -0.25f * kPi) {
    bTurnsHeading = true;
    return eHurtLeft;
  }
  if (x >= 0.25f * kPi && x <= 0.75f * kPi) return eHurtRight;
  return eHurtFront;
}

int CMainCharacter::getBigHurtAnimation(SDamageInfo& damage) {
  const CVector toSource = damage.wSourceOfDamage - getWorldPosition();
  // Besides choosing the animation, this sets the world heading that processBigHurt steers to
  // during the fall.
  m_fHurtHeading = headingOfRequest(toSource.x, toSource.z);
  // The side is judged in the pelvis frame when a pose is at hand, so a twisted body reacts to
  // where its hips point and not to the actor's heading.
  CVector local = m_orientationMatrix.xformI2B(toSource);
  const int pelvis = m_anBone[eBonePelvis];
  if (const CXForm* matrix = pelvis >= 0 && m_modelInstance.getSkeletonPtr() ? m_modelInstance.getOneMatrix(pelvis) : nullptr) {
    // Into the pelvis frame: the inverse rotation is the transpose.
    local = CVector(local * matrix->getXAxis_L2P(), local * matrix->getYAxis_L2P(), local * matrix->getZAxis_L2P());
  }
  bool bTurns = false;
  const int side = bigHurtSideFor(headingOfRequest(local.x, local.z), bTurns);
  if (bTurns) m_fHurtHeading = wrapPi(m_fHurtHeading + kPi);
  const int animation = m_anBigHurtAni[std::clamp(4 * getCarryItemType() + side, 0, 3)];
  // A missing animation falls back to number 1, so the caller does not get -1.
  return animation == -1 ? 1 : animation;
}

namespace {

// A quarter turn about the upward axis gives pi/2 and one about the downward axis -pi/2. For a
// tilted axis only its vertical share is counted.
float mainQuatHeading(const CQuat& q) {
  float turn = 0.0f;
  CVector axis(0.0f, 0.0f, 0.0f);
  q.extractAngleAndAxis(&turn, &axis);
  return turn * axis.y;
}

// The heading channel 0's animation still turns from its current frame to its last.
float mainRemainingTurn(const CDeformableModelInstance& model) {
  if (model.getChannelCount() <= 0 || model.getAnimation() <= 0 || !model.getSkeletonPtr()) return 0.0f;
  const CBlendChannel& channel = model.getChannel(0);
  const CSkeletalAnimationHierarchyOutput* node = model.getCurrentAnimationPtr(0);
  if (!node) return 0.0f;
  const float last = static_cast<float>(node->getFrameCount() - 1);
  // On the last frame there is nothing left to turn.
  if (channel.m_frame >= last) return 0.0f;
  CVector move(0.0f, 0.0f, 0.0f);
  CQuat turn(1.0f, 0.0f, 0.0f, 0.0f);
  const int result = node->sumCanceledMovement(channel.m_frame, last, &move, &turn, channel.m_mirror,
                                               model.getVarContext(), model.getSkeletonPtr());
  return (result & 2) ? mainQuatHeading(turn) : 0.0f;
}

}  // namespace

void CMainCharacter::processBigHurt(float dt) {
  m_fAdvanceSpeedScale = m_fBigHurtSpeed;
  if (m_poBallGeom) GeomEnable(m_poBallGeom);
  // The animation's own rotation becomes part of the heading change and is then cleared, so that
  // it is not applied a second time.
  m_fDeltaHeading += mainQuatHeading(frameAnimRotation());
  frameAnimRotation().identity();
  const float still = mainRemainingTurn(m_modelInstance);
  // Aims at where the fall will end, not at where the body is now. With a hurt heading of 2.0, a
  // facing of 1.0, 0.1 turned this frame and 0.4 still to come, 0.5 is missing. At a dt of 0.02
  // the limit is about 0.19, so the rest waits for later frames.
  const float correction = wrapPi(m_fHurtHeading - (getOrientation().heading + m_fDeltaHeading + still));
  const float limit = kMainBigHurtTurnRate * dt;
  m_fDeltaHeading += std::clamp(correction, -limit, limit);
  if (m_nCheckHitWallRange >= 0 && m_modelInstance.bAnimation_InRange(m_nCheckHitWallRange, 0)) checkHitWall();
}

float CMainCharacter::wallImpactHeading(const CVector& bodyNormal, float facing) {
  float heading = headingOfRequest(bodyNormal.x, bodyNormal.z);
  if (bodyNormal.z > 0.0f) heading = wrapPi(heading + kPi);
  // The steering compares the hurt heading with the facing, so it is kept as a world heading.
  return wrapPi(facing + heading);
}

bool CMainCharacter::checkHitWall() {
  // Tests the path the animation is about to move the body this frame, turned from the body's
  // frame into the world.
  const CVector motion = m_orientationMatrix.xformB2I(frameMoveDisp());
  const float length = motion.length();
  // Without motion there is nothing to sweep, and the division by the length below would fail.
  if (length <= 0.0f) return false;
  CVector a, b;
  float radius = 0.0f;
  CScratchCollisionInfo query;
  query->setDefaults();
  // The character's own shapes and those of its children would otherwise be the first things hit.
  query->ignoreActorAndChildren(this);
  if (m_eCapsuleKind == 4) {
    getCylinder(&a, &b, &radius);
    query->setupCylinder(a, b, radius, motion);
  } else {
    getCapsule(&a, &b, &radius);
    query->setupCapsule(a, b, radius, motion);
  }
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) return false;
  const CVector normal = query->getResult()->m_vecNormal;
  if (normal * (motion * (1.0f / length)) >= kMainWallFacing) return false;
  m_fHurtHeading = wallImpactHeading(m_orientationMatrix.xformI2B(normal), getOrientation().heading);
  CMatrix orientation;
  orientation.genMatrix(CEulerAngles(0.0f, m_fHurtHeading, 0.0f));
  // The body is turned at once instead of through the rate limit of processBigHurt, since the
  // impact animation has to start at the right angle to the wall.
  setPos(nullptr, &orientation);
  applyWallImpactAni();
  return true;
}

void CMainCharacter::applyWallImpactAni() {
  const int current = currentAnimation();
  int wall = -1;
  // The test against 0 keeps a current animation of -1 from matching a table entry that is missing
  // and also -1.
  if (current >= 0 && (current == getAni(kMainAniHurtBigFront) || current == getAni(kMainAniHurtBigRight) ||
                       current == getAni(kMainAniHitGroundBack))) {
    wall = getAni(kMainAniHitWallBack);
  } else if (current >= 0 && (current == getAni(kMainAniHurtBigBack) || current == getAni(kMainAniHurtBigLeft) ||
                              current == getAni(kMainAniHitGroundFront))) {
    wall = getAni(kMainAniHitWallFront);
  }
  // With no match, or when the wall animation is missing, animation 0 is requested.
  setAnimation(wall < 0 ? 0 : wall, 0.0f, 0.0f, 0);
}

// ---- AI aim ------------------------------------------------------------------------------------

void CMainCharacter::approachAim(const CVector& toTarget, float& heading, float& pitch) {
  const float horizontal = std::sqrt(toTarget.x * toTarget.x + toTarget.z * toTarget.z);
  const float targetHeading = headingOfRequest(toTarget.x, toTarget.z);
  // Minus y, because positive pitch looks down. A target straight above or below still gives a
  // defined angle, as atan2 accepts a horizontal distance of 0.
  const float targetPitch = std::atan2(-toTarget.y, horizontal);
  // Each call closes a quarter of the gap, the short way round: a gap of 0.8 becomes 0.6, then
  // 0.45.
  heading = wrapPi(heading + 0.25f * wrapPi(targetHeading - heading));
  pitch = std::clamp(pitch + 0.25f * wrapPi(targetPitch - pitch), kMaxPlayerAimPitchUp, kMaxPlayerAimPitchDown);
}

void CMainCharacter::processAIAim(float) {
  if (isLocalHero() || !m_poAiController || !isAnythingEquipped()) return;
  CVector target;
  // Without an aim point the last aim stays as it was.
  if (!m_poAiController->getDesiredAimPoint(target)) return;
  approachAim(target - m_aInventory[0].vecPoint, m_fAimHeading, m_fAimPitch);
  const CVector direction(std::sin(m_fAimHeading) * std::cos(m_fAimPitch), -std::sin(m_fAimPitch),
                          std::cos(m_fAimHeading) * std::cos(m_fAimPitch));
  // Lets through only a direction of unit length; a result that is not a number fails the
  // comparison as well.
  if (std::fabs(direction.length() - 1.0f) <= kMainAimUnitTolerance) setAimDir(direction, "processAIAim");
}

// ---- Soft body ---------------------------------------------------------------------------------

void CMainCharacter::processSoftBodySim(float dt) {
  if (gMainView) gMainView->setViewMode(2);
  // A stop value of 0 must not reach the division below. It also covers knockdown type 2 and a mix
  // whose time has run out.
  if (m_fRagdollStopValue == 0.0f || m_fRagdollAnimTime <= 0.0f) {
    CHuman::processSoftBodySim(dt);
    return;
  }
  // The animation's share: with a stop value of 1.0 and 0.25 s left it is 0.25, so the fall passes
  // gradually from the animation to the soft body.
  const float w = m_fRagdollAnimTime / m_fRagdollStopValue;
  // With no time left the character's own soft-body tween stays out of this step.
  const float timeLeft = m_fRagdollAnimTime;
  m_fRagdollAnimTime = 0.0f;
  // The order matters: the animation is advanced and its pose copied before the simulation runs on
  // the same model, and the copy is mixed in afterwards. Taking the pose later would mix the
  // simulated pose with itself.
  advanceAnimation(dt);
  processBigHurt(dt);
  const int bones = m_modelInstance.getBoneCount();
  std::vector<SPoseBone> animated;
  if (bones > 0 && m_modelInstance.getPoseArray()) {
    m_modelInstance.poseToAnimation();
    animated.assign(m_modelInstance.getPoseArray(), m_modelInstance.getPoseArray() + bones);
  }
  char text[32];
  std::snprintf(text, sizeof text, "Pct  %.2f", static_cast<double>(100.0f * w));
  gEd.queueText2D(text, kMainBlendTextX, kMainBlendTextY, kMainBlendTextColor, 1, "Pct");
  CHuman::processSoftBodySim(dt);
  if (!animated.empty()) m_modelInstance.tweenToPose(animated.data(), w, nullptr);
  // Puts back the time hidden from the base class above.
  m_fRagdollAnimTime = timeLeft;
}

// ---- Drawing -----------------------------------------------------------------------------------

namespace {

struct SMainAlphaData {
  SDisplayListChainData chain;
};

}  // namespace

void CMainCharacter::renderWithAlpha(SDisplayListCallbackInfo* info) {
  const SMainAlphaData* data = static_cast<const SMainAlphaData*>(info->poNode->m_pUserData);
  float alpha, red, green, blue;
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  // Scales the current opacity: a tweak of 0.5 on an alpha of 0.8 draws at 0.4. The old value is
  // restored after the chained drawing, so later nodes are not faded too.
  CMini3D::setOpacity(sGVarMyCharacterAlpha * alpha);
  data->chain.chain(info);
  CMini3D::setOpacity(alpha);
}

void CMainCharacter::chainAlpha(CDisplayList& displayList, CDisplayListNode* node) {
  SMainAlphaData* data = static_cast<SMainAlphaData*>(displayList.allocUserData(static_cast<int>(sizeof(SMainAlphaData))));
  // The node's callback and data are saved before they are overwritten, or renderWithAlpha would
  // have nothing to call. The record comes from the display list's own storage and is not freed
  // here.
  data->chain.pfnCallback = node->m_pfnCallback;
  data->chain.pUserData = node->m_pUserData;
  node->m_nFlags |= kNodeTransparent;
  node->m_pfnCallback = renderWithAlpha;
  node->m_pUserData = data;
}

CDisplayListNode* CMainCharacter::addToDisplayList(CDisplayList& displayList) {
  CDisplayListNode* node = CHuman::addToDisplayList(displayList);
  // At full alpha the node is left as it is, which spares it the transparent flag.
  if (node && sGVarMyCharacterAlpha < 1.0f) chainAlpha(displayList, node);
  return node;
}

// ---- The hero list -----------------------------------------------------------------------------

bool CMainCharacter::removeFromDynamicHeroList() {
  // The count is limited to the array's size, so the loops stay inside it even if the shared count
  // is larger.
  const int count = std::min(gHeroCount, int(std::size(gHeroList)));
  for (int i = 0; i < count; ++i) {
    if (gHeroList[i] != this) continue;
    // Closes the gap and keeps the order: removing A from A, B, C leaves B, C and a null in the
    // freed slot.
    for (int k = i + 1; k < count; ++k) gHeroList[k - 1] = gHeroList[k];
    gHeroCount = count - 1;
    gHeroList[gHeroCount] = nullptr;
    return true;
  }
  return false;
}

void CMainCharacter::onNetworkCreated(bool bDynamic) {
  CHuman::onNetworkCreated(bDynamic);
  for (int i = 0; i < gHeroCount; ++i)
    if (gHeroList[i] == this) return;
  // A character joins this way only when the list is empty; a second one is left out, and one
  // already listed is not entered twice.
  if (gHeroCount == 0) gHeroList[gHeroCount++] = this;
}

void CMainCharacter::onNetworkDestroyed() {
  // The list holds plain pointers, so the character must leave it before it goes away.
  removeFromDynamicHeroList();
  CHuman::onNetworkDestroyed();
}

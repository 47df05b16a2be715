/*
 * Drives a human character's body: it looks up animations, bones and parts by name, decides who
 * controls a frame, turns the movement request into a stand, turn or move animation, and adjusts
 * the finished pose. processAutonomy advances the gun poise and lets processControls hand over to
 * the player, the AI, a script or the soft body. The strafe quadrant, walk-run blend and nav
 * animation derive from m_vecMoveRequest and its lagged copy m_vecMoveWorld. The name tables must
 * be filled before assignMotions copies them into the current set. Look-at and foot placement come
 * after posing.
 */
#include "game/actors/Human.h"

#include "anim/BoneSet.h"
#include "anim/CharacterInfo.h"
#include "anim/Skeleton.h"
#include "anim/SkeletalAnimation.h"
#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/XForm.h"
#include "entity/EntityClassType.h"
#include "framework/EditorTools.h"
#include "framework/GameBase.h"
#include "game/actors/CharacterInfoVariant.h"
#include "game/ai/AINode.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/DamageInfo.h"
#include "entity/net/NetworkBase.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/SoftBody.h"
#include "physics/core/CollisionKernel.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

int CHuman::fileVersion = 5;
bool CHuman::ikFeetToGround = false;
bool CHuman::sGVarDebugDisplacement = false;
bool gCharacterAllowTrot = true;

namespace {

// Walking backwards never runs faster than this share of the full run.
float sGVarBackwardsWalkRunClamp = 0.6f;

// The human model's navigation blend is cut at these headings (-65 and 135 degrees).
const float kHumanBlendCutA = -1.1344640f;
const float kHumanBlendCutB = 2.3561945f;
// 22.5 degrees, the amount by which strafeBoundaries widens the quadrant the character is already
// in.
const float kHumanStrafeHysteresis = kPi / 8.0f;
const float kHumanStrafeRequestRate = 10.0f;
const float kHumanTurnAniThreshold = 0.0872665f;  // 5 degrees
// Start value of m_fNavTimer; applyNavAnimation does not go from a turn to the stand animation
// while that timer is above 0.
const float kHumanNavTurnTime = 0.15f;
const float kHumanWalkRunRate = 4.0f;
const float kHumanGunPoiseRate = 3.0f;
const float kHumanGunPoiseHeroRiseRate = 12.0f;
// Squared because it is compared with distanceSqTo, so 4 means 2 units.
const float kHumanGetUpClearanceSq = 4.0f;
const int kHumanCharacterListSize = 128;

// Signals this class takes before the character's.
const int kHumanSignalLeftFoot = 1;
const int kHumanSignalRightFoot = 7;
const int kHumanSignalRagdollPush = 200;
const int kHumanSignalRagdoll = 210;
const int kHumanSignalNodeNext = 400;
const int kHumanSignalNodeNotify = 410;
const int kHumanSignalIgnored = 800;
const float kHumanRagdollPushLength = 20.0f;

// The strafe filter's displacement display: the raw request in white, the lagged one in
// yellow, each drawn this many feet long at about waist height.
const unsigned int kHumanDebugRawColor = 0xffffffffu;
const unsigned int kHumanDebugLaggedColor = 0xffffff00u;
const float kHumanDebugRequestLength = 3.0f;
const float kHumanDebugRequestHeight = 3.0f;

// Foot placement.
const float kHumanFootIkRate = 4.0f;
// Taken off the ankle bone's height to get the sole, which is what is compared with the ground.
const float kHumanAnkleHeight = 0.2435274f;
const float kHumanFootRayAbove = 4.0f;
const float kHumanFootRayBelow = 6.0f;
const float kHumanFootMinLift = 0.01f;
const char* const kHumanLegBoneNames[4] = {"bone_R_Thigh", "bone_R_Calf", "bone_L_Thigh", "bone_L_Calf"};

// The body orientation of a bone whose Z axis runs from `from` to `to`, turned about it by
// the frame's x axis (its X and Y taken from Z and that axis).
CQuat humanAimedBone(const CVector& from, const CVector& to, const CVector& frameX) {
  // With z = (0,0,1) and frameX = (1,0,0), w is (0,1,0), so Y becomes (0,-1,0) and X (-1,0,0): a
  // right-handed frame whose X points against frameX. The two ends must differ and frameX must not
  // run along the bone, or there is nothing to normalize.
  CVector z = to - from;
  z.normalize();
  CVector w = z.crossProduct(frameX);
  w.normalize();
  const CVector y = -w;
  const CVector x = -(w.crossProduct(z));
  CMatrix m;
  for (int r = 0; r < 3; ++r) {
    m.m[r][0] = (&x.x)[r];
    m.m[r][1] = (&y.x)[r];
    m.m[r][2] = (&z.x)[r];
  }
  CQuat q;
  m.toQuatL2P(q);
  return q;
}

// The piecewise-linear blend over three segments of the given widths (a third each).
float humanBlendOverSegments(float t, const float (&widths)[3]) {
  // Each segment adds its filled share of a third, and t then drops by that segment's width. With
  // widths 0.25, 0.5 and 0.25, t = 0.25 gives 1/3 and t = 0.5 gives 1/3 + 1/6 = 1/2. Widths must
  // not be 0, since each is a divisor.
  float result = 0.0f;
  for (float width : widths) {
    result += std::min(std::max(t, 0.0f), width) / width * (1.0f / 3.0f);
    t -= width;
  }
  return result;
}

// False when there is no game base, so code running without one treats the character as an
// ordinary one.
bool humanIsHero(const CCharacter* character) { return gGameBase && gGameBase->isHero(character); }

}  // namespace

// The entry is a function-local static, built on the first call, so the parent's entry is ready
// regardless of the order in which globals are initialized.
CEntityClassType& CHuman::registryEntry() {
  // No factory: only the main character is built on it.
  static CEntityClassType type("CHuman", nullptr, &fileVersion, 5, &CCharacter::registryEntry(), sizeof(CHuman),
                               nullptr);
  return type;
}

// Bones and table entries start at -1, the value for "not found", because 0 is a valid index. The
// lookups in the set-up methods replace them.
CHuman::CHuman() {
  for (int32_t& bone : m_anBone) bone = -1;
  std::fill(std::begin(m_anLightHurtAni), std::end(m_anLightHurtAni), static_cast<int16_t>(-1));
  std::fill(std::begin(m_anBigHurtAni), std::end(m_anBigHurtAni), static_cast<int16_t>(-1));
  std::fill(std::begin(m_anNavAni), std::end(m_anNavAni), static_cast<int16_t>(-1));
  m_anStandAni[0] = -1;
  m_modelInstance.setModelName("main_character.dfm");
  charInfoFilename = "main_character.cit";
  m_fCapsuleRadius = 1.2f;
  m_fCapsuleHeight = 6.0f;
}

CHuman::~CHuman() { m_poHumanAiController = nullptr; }

// ---- Pure helpers ------------------------------------------------------------------------------

void CHuman::projectSquareToCircle(float& x, float& y) {
  const float r = std::sqrt(x * x + y * y);
  if (r < 0.0001f) return;
  const float scale = r / std::max(std::fabs(x), std::fabs(y));
  x = std::clamp(x / scale, -1.0f, 1.0f);
  y = std::clamp(y / scale, -1.0f, 1.0f);
}

// Heading 0 is forward (+z) and a quarter turn is right (+x). No request gives 0, and straight
// back gives +pi and not -pi, so the quadrant tests see one value for it.
float CHuman::headingOfRequest(float x, float z) {
  if (x == 0.0f) return z < 0.0f ? kPi : 0.0f;
  if (z == 0.0f) return x < 0.0f ? -kHalfPi : kHalfPi;
  return std::atan2(x, z);
}

// Other models get the heading folded into the front half: 135 degrees becomes 45, and -135
// becomes -45. The human model gets a blend from 0 to 1 instead, so callers must know which kind
// they asked for.
float CHuman::interpretHeadingForAniBlend(float h, bool bHumanModel) {
  if (!bHumanModel) {
    if (h < -kHalfPi) return -kPi - h;
    if (h > kHalfPi) return kPi - h;
    return h;
  }
  const float a = kHumanBlendCutA;
  const float b = kHumanBlendCutB;
  if (h >= a && h <= b) {
    const float span = b - a;
    // The front side runs from -65 over 0 and 90 to 135 degrees, and these four headings map to 0,
    // 1/3, 2/3 and 1.
    const float widths[3] = {(0.0f - a) / span, kHalfPi / span, (b - kHalfPi) / span};
    return humanBlendOverSegments((h - a) / span, widths);
  }
  const float span = 2.0f * kPi - (b - a);
  // The remaining 160 degrees are walked the other way, so that both sides agree at the cuts: -65
  // gives 0, -90 gives 1/3, 180 gives 2/3 and 135 gives 1.
  const float widths[3] = {std::fabs(-kHalfPi - a) / span, kHalfPi / span, std::fabs(b - kPi) / span};
  return humanBlendOverSegments(1.0f - (wrap2Pi(h) - b) / span, widths);
}

// Fills b with front, back, right limit and left limit. The human model has fixed limits. Others
// shift theirs by 22.5 degrees to favour the present quadrant: from forward-right the heading must
// pass 112.5 to become back-right, and must then drop to 67.5 to return. This stops flicker near
// 90.
void CHuman::strafeBoundaries(int quadrant, bool bHumanModel, float* b) {
  b[0] = 0.0f;
  b[1] = kPi;
  b[2] = kHalfPi;
  b[3] = -kHalfPi;
  if (bHumanModel) {
    b[2] = 0.75f * kPi;
    b[3] = kHumanBlendCutA;
  } else if (quadrant == eNavForwardRight || quadrant == eNavBackLeft) {
    b[2] += kHumanStrafeHysteresis;
    b[3] += kHumanStrafeHysteresis;
  } else if (quadrant == eNavBackRight || quadrant == eNavForwardLeft) {
    b[2] -= kHumanStrafeHysteresis;
    b[3] -= kHumanStrafeHysteresis;
  }
}

// Expects a heading between -pi and pi and limits from strafeBoundaries. Heading 0 falls into
// forward-right because that test comes first; what no test claims, between the left limit and 0,
// is forward-left.
int CHuman::strafeQuadrantFor(float a, const float* b) {
  if (a >= b[0] && a <= b[2]) return eNavForwardRight;
  if (a > b[2] && a <= b[1]) return eNavBackRight;
  if (a >= -b[1] && a <= b[3]) return eNavBackLeft;
  return eNavForwardLeft;
}

bool CHuman::isHumanModelName(const char* modelName) {
  return modelName && (__qev_stricmp(modelName, "main_character.dfm") == 0 || __qev_stricmp(modelName, "stranger.dfm") == 0);
}

// ---- Set-up and spawning -----------------------------------------------------------------------

bool CHuman::setup(String& error, CStrList& warnings) {
  if (!CCharacter::setup(error, warnings)) return false;
  // Decided from the model name once the base set-up is done. It selects the blend cuts, the
  // strafe limits and the start frame and blend times used in applyNavAnimation.
  m_bHumanModel = isHumanModelName(m_modelInstance.getModelName());
  const CSkeleton* skeleton = m_modelInstance.getSkeletonPtr();
  // Animation 1 exists only when the count is above 1, and the model is posed only if it has a
  // pose array.
  if (skeleton && skeleton->getAnimationCount() > 1) {
    m_modelInstance.setAnimation(1, 0.0f, 0.0f, 0);
    if (m_modelInstance.getPoseArray()) m_modelInstance.poseToAnimation();
  }
  // The order matters: part info is reset, then parts are found, then the variant's settings are
  // applied. Bones come before the channels because the upper-body channel is rooted at the spine
  // bone found here.
  initPartInfo();
  if (!findParts(error)) return false;
  setupPartInfo();
  char message[256] = "";
  if (!findBones(message)) {
    error = message;
    return false;
  }
  m_modelInstance.addChannel(1.0f, m_anBone[eBoneSpine1], "Upper Body", static_cast<EChannelType>(0));
  m_nReactionChannel = m_modelInstance.addChannel(2.0f, -1, "Reaction", static_cast<EChannelType>(1));
  m_nGunPoiseStage = kGunPoiseLowered;
  m_fGunPoiseTimer = 0.0f;
  m_fGunPoiseWeight = 0.0f;
  return true;
}

void CHuman::setupPartInfo() {
  if (!m_poVariant) return;
  // Capped at the size of the part array, as the variant's count comes from data. Parts without
  // bit 0 in their flags are skipped and keep what initPartInfo gave them.
  const int count = std::min(m_poVariant->getPartCount(), static_cast<int>(kMaxParts));
  for (int i = 0; i < count; ++i) {
    const CCharacterInfoVariant::SPartInfo* part = m_poVariant->getPart(i);
    if (!part || !(part->m_flags & 1)) continue;
    setupPartInfo(i, part->m_parent, static_cast<EBleedType>(part->m_bleedType),
                  static_cast<EPartFxType>(part->m_fxType));
  }
}

void CHuman::spawn(const CVector& position, const CEulerAngles& angles) {
  CCharacter::spawn(position, angles);
  // The same part steps as in setup are run again for this spawn. A failure here ends in GTFO,
  // whereas setup reports it through its return value.
  initPartInfo();
  DynamicString error;
  if (!findParts(error)) GTFO("Can't spawn %s.  %s", getName(), static_cast<const char*>(error));
  setupPartInfo();
  if (m_poSoftBodySim && !m_poSoftBodySim->setup(m_modelInstance, error, nullptr, nullptr))
    GTFO("Can't spawn %s.  %s", getName(), static_cast<const char*>(error));
  if (m_modelInstance.getSkeletonPtr()) m_modelInstance.setAnimation(0, 0.0f, 0.0f, 0);
  // Copies from the name tables, so they have to be filled by the time a character spawns.
  assignMotions();
}

void CHuman::startProcessing() {
  // Runs one soft-body step at once, with no impulse and no velocity, if the character is marked
  // dead and its simulation is not yet active. A living character, or one without a soft body,
  // leaves early.
  CCharacter::startProcessing();
  // A character placed dead lies in its soft body from its first frame.
  if (!m_poSoftBodySim || m_poSoftBodySim->isSBSActive() || m_nDeadState == 0) return;
  const CVector zero(0.0f, 0.0f, 0.0f);
  startSoftBodySim(&zero, &zero, -1);
  CVector velocity = zero;
  m_poSoftBodySim->process(gGameBase ? gGameBase->m_fDt : 0.0f, m_modelInstance, &velocity, &m_vecWorldPosition,
                           &m_orientationMatrix, false, false);
}

bool CHuman::initInventory(String&, CStrList&) {
  for (SInventorySlot& slot : m_aInventory) slot = SInventorySlot();
  return true;
}

bool CHuman::isAnythingEquipped() const {
  for (int i = 0; i < kInventorySlots; ++i)
    if (isEquipped(i)) return true;
  return false;
}

// Returns the first equipped slot, else the default item, else 0. A result of 0 therefore does not
// prove that something is equipped; isAnythingEquipped answers that.
int CHuman::getEquippedItem() const {
  for (int i = 0; i < kInventorySlots; ++i)
    if (isEquipped(i)) return i;
  return m_eDefaultItem != -1 ? m_eDefaultItem : 0;
}

// ---- Animation tables --------------------------------------------------------------------------

int16_t CHuman::findAnimation(const char* name) const {
  const CSkeleton* skeleton = m_modelInstance.getSkeletonPtr();
  return static_cast<int16_t>(skeleton ? skeleton->findAnimationByName(name) : -1);
}

// Builds names such as "hurt_light_empty_high_blend" and stores the indices in the order high,
// mid, low.
void CHuman::setupLightHurtAnimationTable() {
  const char* const heights[3] = {"high", "mid", "low"};
  char name[96];
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "hurt_light_%s_%s_blend", "empty", heights[i]);
    m_anLightHurtAni[i] = findAnimation(name);
  }
}

void CHuman::setupBigHurtAnimationTable() {
  const char* const sides[4] = {"front", "back", "left", "right"};
  char name[96];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "hurt_big_%s_%s", "gadget", sides[i]);
    m_anBigHurtAni[i] = findAnimation(name);
  }
}

// Names look like "move_empty_blend_forward". The four moves land in entries 0 to 3 and the turns
// in 4 to 7, so turn right is 4 * 1 + 2 = 6 and turn left is 7, the entries assignMotions reads.
void CHuman::setupNavAnimationTable() {
  const char* const kinds[2] = {"move", "turn"};
  const char* const directions[4] = {"forward", "back", "right", "left"};
  char name[96];
  for (int k = 0; k < 2; ++k)
    for (int d = 0; d < 4; ++d) {
      std::snprintf(name, sizeof name, "%s_%s_blend_%s", kinds[k], "empty", directions[d]);
      m_anNavAni[4 * k + d] = findAnimation(name);
    }
}

void CHuman::setupStandAnimationTable() {
  char name[96];
  std::snprintf(name, sizeof name, "stand_%s_blend", "empty");
  m_anStandAni[0] = findAnimation(name);
}

void CHuman::assignMotions() {
  // The old set is kept so that applyNavAnimation can tell that a playing animation was the same
  // direction in the set before, and carry its frame over.
  m_oPrevAnimSet = m_oAnimSet;
  int16_t* set = m_oAnimSet.anAnimation;
  const int carry = getCarryItemType();
  // With an item carried there is no stand animation in the set; getNavAnimation turns the -1 into
  // animation 0.
  set[CAnimSet::eStand] = carry == 0 ? m_anStandAni[0] : static_cast<int16_t>(-1);
  const char* const getUps[8] = {"getup_gadget_front", "getup_gadget_front_idle", "getup_gadget_back",
                                 "getup_gadget_back_idle", "getup_gadget_left",  "getup_gadget_leftt_idle",
                                 "getup_gadget_left",  "getup_gadget_left_idle"};
  for (int i = 0; i < 8; ++i) set[CAnimSet::eGetUpFront + i] = findAnimation(getUps[i]);
  for (int i = 0; i < 4; ++i) set[CAnimSet::eMoveForward + i] = m_anNavAni[i];
  set[CAnimSet::eTurnRight] = m_anNavAni[6];
  set[CAnimSet::eTurnLeft] = m_anNavAni[7];
}

int CHuman::getAni(int index) { return m_poCharInfo ? m_poCharInfo->getAnimation(index) : -1; }

int CHuman::getClothFidelity() { return m_poVariant ? m_poVariant->getClothFidelity() : 0; }

void CHuman::findAniRanges() {
  CCharacter::findAniRanges();
  m_nSlamGunToHandRange = m_modelInstance.nAnimation_GetRange("slamGunToHand");
  m_nWaitingToGetUpRange = m_modelInstance.nAnimation_GetRange("waitingToGetUp");
}


// ---- Frame -------------------------------------------------------------------------------------

void CHuman::process(float dt) {
  if (gMultiplayer) filterStrafeHistory(dt);
  CCharacter::process(dt);
}

// Controls run first, since they produce this frame's displacement and may start the soft body. If
// the soft body is active, it moves the character and the gravity and displacement steps are
// skipped.
void CHuman::processAutonomy(float dt) {
  CCharacter::processAutonomy(dt);
  m_fAdvanceSpeedScale = 1.0f;
  processGunPoiseStage(dt);
  processControls(dt);
  if (isSoftBodyActive()) return;
  // In this animation range the animation alone sets the height, so gravity is left out and the
  // velocity update is skipped.
  if (m_modelInstance.bAnimation_InRange(m_anAniRange[eRangeNoGravity], 0)) {
    m_bSkipVelocityUpdate = true;
  } else {
    addGravity(dt, 4.0f);
  }
  if (getPosture() == 3) invalidateFloorHeight();
  // The body-space move is turned into world space and added once. Clearing it afterwards keeps it
  // from being applied again in the next frame.
  m_vecWorldDisp += m_orientationMatrix.xformB2I(frameMoveDisp());
  frameMoveDisp() = CVector(0.0f, 0.0f, 0.0f);
}

// An active soft body takes the whole frame. Otherwise processControlOverride names the driver,
// and each case also settles m_bLookAtEnabled where the driver has a say in it, which
// processLookAt reads after posing.
void CHuman::processControls(float dt) {
  if (isSoftBodyActive()) {
    processSoftBodySim(dt);
    return;
  }
  switch (processControlOverride(dt)) {
    case eControlAI:
      processAIDriven(dt);
      break;
    case eControlPlayer: {
      m_bLookAtEnabled = false;
      // The current action is advanced before the player's input is read, and its result is passed
      // on negated, so an unfinished action holds the controls back.
      const bool bBusy = processCurrentAction(dt);
      processPlayerControls(dt, !bBusy);
      if (!gMultiplayer && m_poHumanAiController) m_poHumanAiController->updateTimers(dt);
      break;
    }
    case eControlScriptedAction:
      m_bLookAtEnabled = true;
      processAIControls(dt);
      break;
    case eControlCinematic:
      m_bLookAtEnabled = !humanIsHero(this);
      break;
    case eControlAnimSync:
      syncAnimation(dt);
      break;
    case eControlFollowPath:
      // The path is followed first, so the AI works from the place the spline has given.
      processFollowSpline(dt);
      processAIDriven(dt);
      break;
    default:
      break;
  }
}

void CHuman::processAIDriven(float dt) {
  m_bLookAtEnabled = true;
  // Cleared before processCurrentAction, because processGetUp, called from there, may set it again
  // for this frame.
  m_nRagdollDeadFlag = 0;
  const bool bBusy = processCurrentAction(dt);
  if (m_poHumanAiController) m_poHumanAiController->updateTimers(dt);
  if (!bBusy && m_poHumanAiController) {
    // The controller decides first and processAIControls then carries it out. A busy or
    // controller-less character is only given its aim.
    m_poHumanAiController->process(dt);
    processAIControls(dt);
  } else {
    processAIAim(dt);
  }
}

// Returns true while the body is not free to take orders: dead, limp, paired, hurt, jumping,
// dodging or getting up. Weapon handling holds back everyone but the hero, who can keep moving
// through it. A character lying in its waiting range gets its chance to rise here.
bool CHuman::processCurrentAction(float dt) {
  if (getDeadState() != 0 || isSoftBodyActive() || m_modelInstance.bSync_IsSyncingAsSlave() ||
      m_modelInstance.bSync_IsSyncingAsMaster() || isPlayingLockedTransAni() || isPlayingHurtAni())
    return true;
  if (isJumping() || isDodging()) return true;
  if (!humanIsHero(this) && isPlayingWeaponHandlingAni()) return true;
  if (!isPlayingGetUpAni()) return false;
  if (m_modelInstance.bAnimation_InRange(m_nWaitingToGetUpRange, 0)) processGetUp();
  return true;
}

void CHuman::processGetUp() {
  m_nRagdollDeadFlag = 1;
  if (!m_bBlockGetUp && gGameBase) {
    const int count = std::min(gGameBase->getCharacterCount(), kHumanCharacterListSize);
    // Stays -1 until the loop meets this character, so below it also tells whether the other one
    // stands earlier in the list. Two lying within 2 units at places 0 and 1: the first ignores
    // the second and rises, the second finds the first ahead of it and returns.
    int myPosition = -1;
    for (int i = 0; i < count; ++i) {
      CCharacter* other = dynamic_cast<CCharacter*>(gGameBase->getCharacter(i));
      if (!other) break;
      if (other == this) {
        myPosition = i;
        continue;
      }
      if (other->getDeadState() != 0) continue;
      if (other->getWorldPosition().distanceSqTo(getWorldPosition()) >= kHumanGetUpClearanceSq) continue;
      // The first in the list gets up first; a later one only waits for one that is up.
      if (myPosition < 0 || !other->isPlayingGetUpAni()) return;
    }
  }
  const int16_t* set = m_oAnimSet.anAnimation;
  const int current = currentAnimation();
  // Lying on the front is the default; the other lying poses have their own rising animation. An
  // index of 0 or -1 is not played.
  int next = set[CAnimSet::eGetUpFront];
  if (current == set[CAnimSet::eLyingBack]) {
    next = set[CAnimSet::eGetUpBack];
  } else if (current == set[CAnimSet::eLyingLeft]) {
    next = set[CAnimSet::eGetUpLeft];
  } else if (current == set[CAnimSet::eLyingLeft2]) {
    next = set[CAnimSet::eGetUpLeft2];
  }
  if (next > 0) selectAnimation(next, 0);
  if (m_poBallGeom) GeomDisable(m_poBallGeom);
}

void CHuman::updateTimers(float dt) {
  CCharacter::updateTimers(dt);
  m_fGunPoiseTimer = std::max(0.0f, m_fGunPoiseTimer - dt);
}

void CHuman::setGunPoiseStage(int stage, float seconds) {
  m_nGunPoiseStage = stage;
  m_fGunPoiseTimer = seconds;
}

void CHuman::processGunPoiseStage(float dt) {
  const bool bHero = humanIsHero(this);
  // Easing is tested before aimed, so a stage that has just moved to easing lasts beyond this
  // frame and gets its full time.
  if (m_nGunPoiseStage == kGunPoiseEasing && m_fGunPoiseTimer <= 0.0f) m_nGunPoiseStage = kGunPoiseLowered;
  if (m_nGunPoiseStage == kGunPoiseAimed && m_fGunPoiseTimer <= 0.0f)
    setGunPoiseStage(kGunPoiseEasing, bHero ? 1.0f : 2.0f);
  // The weight already sinks during easing, since only the aimed stage has a target of 1. The
  // hero's rise uses the faster rate of 12; falling uses 3 for everybody.
  const float target = m_nGunPoiseStage == kGunPoiseAimed ? 1.0f : 0.0f;
  const float rate = bHero && target > m_fGunPoiseWeight ? kHumanGunPoiseHeroRiseRate : kHumanGunPoiseRate;
  m_fGunPoiseWeight = rateLimit(target, rate, m_fGunPoiseWeight, dt);
}

// ---- Navigation --------------------------------------------------------------------------------

bool CHuman::isPlayingStandAni() const { return m_modelInstance.bAnimation_InRange(m_anAniRange[eRangeStand], 0); }

bool CHuman::isMoveAnimation(int animation) const {
  if (animation < 0) return false;
  for (int i = 0; i < 4; ++i)
    if (m_oAnimSet.anAnimation[CAnimSet::eMoveForward + i] == animation) return true;
  return false;
}

// A turn needs a request of exactly zero and more than 5 degrees left to turn. A negative
// difference turns left; -1 means no turn.
int CHuman::shouldFireTurnAni() {
  if (m_vecMoveRequest.x == 0.0f && m_vecMoveRequest.y == 0.0f && m_vecMoveRequest.z == 0.0f &&
      std::fabs(m_fDeltaHeading) > kHumanTurnAniThreshold)
    return m_fDeltaHeading < 0.0f ? eNavTurnLeft : eNavTurnRight;
  return -1;
}

int CHuman::getNavAnimation() {
  shouldStrafe();
  int n = shouldFireTurnAni();
  if (n == -1) {
    // A controller that will not strafe gets forward animations only, so it turns to walk.
    const bool bNoStrafe = m_poHumanAiController && !m_poHumanAiController->canStrafe();
    n = animationForControls(bNoStrafe ? eNavForwardOnly : eNavForwardBack, m_vecMoveWorld);
  }
  // The quadrant kept by filterStrafeHistory decides between forward and back. If the request says
  // forward while the quadrant is still back-right, the back animation is used, so the choice
  // shares the quadrant's hysteresis.
  if (n == eNavForward && (m_eStrafeNav == eNavBackRight || m_eStrafeNav == eNavBackLeft)) {
    n = eNavBack;
  } else if (n == eNavBack && (m_eStrafeNav == eNavForwardRight || m_eStrafeNav == eNavForwardLeft)) {
    n = eNavForward;
  }
  const int16_t* set = m_oAnimSet.anAnimation;
  int animation = set[CAnimSet::eMoveForward];
  switch (n) {
    case eNavStand:
      animation = set[CAnimSet::eStand];
      break;
    case eNavTurnLeft:
    case eNavTurnRight:
      // Started only when a turn begins; setting it on later frames would keep putting off the
      // return to standing.
      if (!isPlayingTurnAni()) m_fNavTimer = kHumanNavTurnTime;
      animation = set[n == eNavTurnRight ? CAnimSet::eTurnRight : CAnimSet::eTurnLeft];
      break;
    case eNavBack:
      animation = set[CAnimSet::eMoveForward + 1];
      break;
    case eNavRight:
      animation = set[CAnimSet::eMoveForward + 2];
      break;
    case eNavLeft:
      animation = set[CAnimSet::eMoveForward + 3];
      break;
    default:
      break;
  }
  // A missing animation falls back to index 0, so the caller does not receive -1 from here.
  return animation == -1 ? 0 : animation;
}

void CHuman::applyNavAnimation() {
  if (m_bScriptAnimationControl) return;
  const int16_t* set = m_oAnimSet.anAnimation;
  const int m = getNavAnimation();
  const int cur = currentAnimation();
  const bool bStand = m == set[CAnimSet::eStand];
  // Lets a turn that has just begun play on for its minimum time before standing.
  if (bStand && m_fNavTimer > 0.0f) return;
  if (bStand || !isMoveAnimation(m)) {
    const auto isTurn = [set](int a) { return a >= 0 && (a == set[CAnimSet::eTurnRight] || a == set[CAnimSet::eTurnLeft]); };
    if (humanIsHero(this) && ((isTurn(cur) && bStand) || (cur == set[CAnimSet::eStand] && isTurn(m)))) {
      // The hero cuts between standing and turning with no blend; others go through
      // selectAnimation.
      setAnimation(m, 0.0f, 0.0f, 0);
    } else {
      selectAnimation(m, 0);
    }
    return;
  }
  bool bSwitched = true;
  const CSkeletalAnimation* next = m_modelInstance.poAnimation_GetAnimationByIndex(m);
  const CSkeletalAnimation* now = m_modelInstance.poAnimation_GetAnimationCurrent(0);
  if (cur == set[CAnimSet::eStand]) {
    // From standing, the human model enters the stride at frame 34 with a short blend, other
    // models at frame 0.
    setAnimation(m, m_bHumanModel ? 34.0f : 0.0f, 0.2f, 0);
  } else if (isMoveAnimation(cur) && cur != m && next && now && now->getFrameCount() > 1) {
    // The new direction starts at the mirrored phase of the old stride.
    const float frame = (1.0f - getCurrentFrame() / static_cast<float>(now->getFrameCount() - 1)) *
                        static_cast<float>(next->getFrameCount() - 1);
    // An old stride of 21 frames at frame 5 is a quarter through, so a new one of 41 frames starts
    // at (1 - 5/20) * 40 = 30. The frame-count test above keeps the divisor from being 0.
    setAnimation(m, frame, m_bHumanModel ? 0.15f : 0.3f, 0);
  } else if (isPlayingWeaponHandlingAni() && !isMoveAnimation(cur) && cur >= 0) {
    bool bPrevious = false;
    for (int i = 0; i < 4; ++i)
      bPrevious |= set[CAnimSet::eMoveForward + i] == m && m_oPrevAnimSet.anAnimation[CAnimSet::eMoveForward + i] == cur;
    if (bPrevious) {
      // The same direction from the previous set: only the equipment pose differs, so the stride
      // goes on at its present frame.
      setAnimation(m, getCurrentFrame(), 0.1f, 0);
    } else {
      selectAnimation(m, 0);
      bSwitched = false;
    }
  } else {
    selectAnimation(m, 0);
    bSwitched = false;
  }
  if (bSwitched) {
    // After a direct switch the lagged request jumps to the real one, so the filter does not drag
    // the old direction into the new animation. Paths through selectAnimation leave it lagging.
    m_vecMoveWorld = m_vecMoveRequest;
    m_fMoveHeading = headingOfRequest(m_vecMoveRequest.x, m_vecMoveRequest.z);
  }
}

void CHuman::getStrafeBoundaries(int quadrant, float* boundaries) const {
  strafeBoundaries(quadrant, m_bHumanModel, boundaries);
}

// Moves the lagged request toward the raw one and derives the strafe quadrant from it. The limits
// depend on the present quadrant, so they are fetched before the heading is classified.
void CHuman::filterStrafeHistory(float dt) {
  m_vecMoveWorld.x = rateLimit(m_vecMoveRequest.x, kHumanStrafeRequestRate, m_vecMoveWorld.x, dt);
  m_vecMoveWorld.z = rateLimit(m_vecMoveRequest.z, kHumanStrafeRequestRate, m_vecMoveWorld.z, dt);
  m_vecMoveWorld.y = 0.0f;
  const CVector zero(0.0f, 0.0f, 0.0f);
  const bool bBlending = m_modelInstance.getChannelCount() > 0 && m_modelInstance.getChannel(0).m_tweenBlend > 0.0f;
  // The quadrant goes back to its default only when both requests are zero and no blend is
  // running; until then the fading animation keeps its quadrant.
  if (m_vecMoveWorld == zero && m_vecMoveRequest == zero && !bBlending) {
    m_eStrafeNav = m_ePrevStrafeNav = eNavForwardRight;
    return;
  }
  float boundaries[4];
  getStrafeBoundaries(m_eStrafeNav, boundaries);
  const float a = headingOfRequest(std::clamp(m_vecMoveWorld.x, -1.0f, 1.0f), std::clamp(m_vecMoveWorld.z, -1.0f, 1.0f));
  const int quadrant = strafeQuadrantFor(a, boundaries);
  if (quadrant != m_eStrafeNav) {
    // Changed only on a real switch, so the previous quadrant is the last different one and not
    // that of the last frame.
    m_ePrevStrafeNav = m_eStrafeNav;
    m_eStrafeNav = quadrant;
  }
  if (sGVarDebugDisplacement) drawDisplacementDebug(headingOfRequest(m_vecMoveRequest.x, m_vecMoveRequest.z), a);
}

void CHuman::drawDisplacementDebug(float requestedHeading, float filteredHeading) {
  const int kLeft = 40, kTop = 60, kLine = 14;
  const float kDegrees = 180.0f / kPi;
  char text[96];
  const CVector& raw = m_vecMoveRequest;
  const CVector& lagged = m_vecMoveWorld;
  std::snprintf(text, sizeof text, "movementRequest    %.2f, %.2f, %.2f", raw.x, raw.y, raw.z);
  gEd.queueText2D(text, kLeft, kTop, kHumanDebugRawColor, 1, "movementRequest");
  std::snprintf(text, sizeof text, "laggedMovementRequest %.2f, %.2f, %.2f", lagged.x, lagged.y, lagged.z);
  gEd.queueText2D(text, kLeft, kTop + kLine, kHumanDebugLaggedColor, 1, "laggedMovementRequest");
  std::snprintf(text, sizeof text, "requested angle  %.2f", requestedHeading * kDegrees);
  gEd.queueText2D(text, kLeft, kTop + 2 * kLine, kHumanDebugRawColor, 1, "requested angle");
  std::snprintf(text, sizeof text, "filtered angle  %.2f", filteredHeading * kDegrees);
  gEd.queueText2D(text, kLeft, kTop + 3 * kLine, kHumanDebugLaggedColor, 1, "filtered angle");
  // Each request as a line from the character to where it points, a few feet out, ending
  // in a ball.
  const CVector centre = m_vecWorldPosition + CVector(0.0f, kHumanDebugRequestHeight, 0.0f);
  const CVector rawEnd = centre + m_orientationMatrix.xformB2I(raw * kHumanDebugRequestLength);
  const CVector laggedEnd = centre + m_orientationMatrix.xformB2I(lagged * kHumanDebugRequestLength);
  gEd.queueLine(centre, rawEnd, kHumanDebugRawColor, 1, nullptr);
  gEd.queueSphere(rawEnd, 0.2f, 4, kHumanDebugRawColor, 1, nullptr);
  gEd.queueLine(centre, laggedEnd, kHumanDebugLaggedColor, 1, nullptr);
  gEd.queueSphere(laggedEnd, 0.2f, 4, kHumanDebugLaggedColor, 1, nullptr);
}

float CHuman::getMaxAllowedWalkRunBlendPct() const {
  // Trot mode is tested first and so outranks the path limit, which keeps the character at a walk.
  if (m_bTrotMode && gCharacterAllowTrot) return 0.5f;
  if (m_nMoveState & kMoveAlongPath) return 0.0f;
  if (m_bHumanModel) return 1.0f;
  if (m_eStrafeNav == eNavBackRight || m_eStrafeNav == eNavBackLeft) {
    const float d = std::fabs(m_vecMoveWorld.z);
    // Straight back (d = 1) is limited to 0.6, half back to 0.8, and pure sideways movement to 1.
    return sGVarBackwardsWalkRunClamp + (1.0f - d) * (1.0f - sGVarBackwardsWalkRunClamp);
  }
  return 1.0f;
}

// The lagged request is advanced first because the heading below is read from it. The result, from
// 0 for walking to 1 for running, is also kept in m_fWalkRunPct.
float CHuman::filterWalkRunPct(float dt) {
  filterStrafeHistory(dt);
  const float a = headingOfRequest(std::clamp(m_vecMoveWorld.x, -1.0f, 1.0f), std::clamp(m_vecMoveWorld.z, -1.0f, 1.0f));
  // From rest the heading is taken over at once; when moving it turns gradually, at a rate of pi.
  m_fMoveHeading = m_fWalkRunPct == 0.0f ? wrapPi(a) : aRateLimit(a, kPi, m_fMoveHeading, dt, 1);
  // The power of 1.5 makes small inputs gentler: 0.25 becomes 0.125, while 1 stays 1.
  const float target = std::clamp(std::pow(getMovementPct(), 1.5f), 0.0f, getMaxAllowedWalkRunBlendPct());
  m_fWalkRunPct = rateLimit(target, kHumanWalkRunRate, m_fWalkRunPct, dt);
  return m_fWalkRunPct;
}

// ---- Look-at, signals, posture and the rest ----------------------------------------------------

void CHuman::processLookAt() {
  if (humanIsHero(this)) return;
  // A cinematic or a range that forbids code look-at sets the flag, which then lasts until
  // processAIDriven clears it. While it is set, no target is passed on.
  if (m_nRagdollDeadFlag == 0 && ((m_actorFlags & kFlagCinematControl) != 0 || m_modelInstance.bAnimation_InRange(m_anAniRange[eRangeNoCodeLookAt], 0)))
    m_nRagdollDeadFlag = 1;
  CVector target;
  if (m_nRagdollDeadFlag != 0) {
    findSomethingToLookAt(0.0f, nullptr, nullptr);
  } else if (m_bLookAtEnabled && m_poHumanAiController && m_poHumanAiController->getWLookAtPos(target)) {
    findSomethingToLookAt(0.0f, &target, nullptr);
  } else if (!m_bLookAtEnabled && inAimMode()) {
    CVector aim = getIAimDir();
    // Normalized only when it has a length. A zero aim direction leaves the target at the eye
    // itself; otherwise it lies 30 units ahead.
    if (aim.lengthSq() > 0.0f) aim *= 1.0f / aim.length();
    target = getEyeWPos() + aim * 30.0f;
    findSomethingToLookAt(0.0f, &target, nullptr);
  } else {
    findSomethingToLookAt(0.0f, nullptr, nullptr);
  }
}

void CHuman::processAnimationSignal(const SAnimationEvent* event) {
  // Other kinds of event are dropped here and do not reach the base class; unknown indices of kind
  // 0 do.
  if (!event || event->m_kind != 0) return;
  switch (event->m_index) {
    case kHumanSignalLeftFoot:
    case kHumanSignalRightFoot:
      handleFootSteps(event->m_index, m_anBone[eBoneLeftFoot], m_anBone[eBoneLeftToe], m_anBone[eBoneRightFoot],
                      m_anBone[eBoneRightToe]);
      // Remembered for placeFeetOnGround, which rests the body on the foot that came down last.
      m_bLeftFootDown = event->m_index == kHumanSignalLeftFoot;
      return;
    case kHumanSignalRagdollPush: {
      m_bRagdollRequest = true;
      const CVector disp = frameMoveDisp();
      // Keeps the direction of this frame's move and sets its length to 20: (0, 0, 0.5) becomes
      // (0, 0, 20). A zero move stays zero, since it has no direction to scale.
      m_vecRagdollImpulse = disp.lengthSq() > 0.0f ? disp * (kHumanRagdollPushLength / disp.length()) : disp;
      return;
    }
    case kHumanSignalRagdoll:
      m_bRagdollRequest = true;
      m_vecRagdollImpulse = CVector(0.0f, 0.0f, 0.0f);
      return;
    case kHumanSignalNodeNext:
      if (m_poAINode) {
        // -1 means the node has no further animation, so the character is released from it.
        const int next = m_poAINode->getNextAni();
        if (next == -1) {
          releaseNode(true);
        } else {
          selectAnimation(next, 0);
        }
      }
      return;
    case kHumanSignalNodeNotify:
      if (m_poAINode) m_poAINode->animationSignalNotify(this, event->m_userData.getString("eventName"));
      return;
    case kHumanSignalIgnored:
      return;
    default:
      CCharacter::processAnimationSignal(event);
  }
}

// 3 is the part of a jump without gravity, 0 is getting up or lying, and 2 is the rest.
// processAutonomy acts on 3 and getCapsule on 0.
int CHuman::getPosture() {
  if (isJumping() && m_modelInstance.bAnimation_InRange(m_anAniRange[eRangeNoGravity], 0)) return 3;
  if (isPlayingGetUpAni()) return 0;
  return 2;
}

void CHuman::getCapsule(CVector* a, CVector* b, float* radius) {
  if (getPosture() != 0) {
    CCharacter::getCapsule(a, b, radius);
    return;
  }
  const float r = m_fCapsuleRadius;
  // The lying capsule runs along the body's Z axis. With the default radius 1.2 and height 6, half
  // is 1.8, so the ends sit at z = 1.8 and -1.8, at height 1.4, and the whole is still 6 long.
  const float half = m_fCapsuleHeight * 0.5f - r;
  if (a) *a = getWorldPosition() + m_orientationMatrix.xformB2I(CVector(0.0f, r + 0.2f, half));
  if (b) *b = getWorldPosition() + m_orientationMatrix.xformB2I(CVector(0.0f, r + 0.2f, -half));
  if (radius) *radius = r;
}

int CHuman::getGetupFromSoftbodyDirection() {
  const CXForm* root = m_modelInstance.getSkeletonPtr() ? m_modelInstance.getOneMatrix(0) : nullptr;
  if (!root) return 0;
  // The root bone's Z axis shows how the body lies: more than 45 degrees up gives 1, more than 45
  // down gives 0, and in between its x side gives 2 or 3. The clamp keeps rounding from pushing
  // the value outside asin's range.
  const CVector forward = root->rotate(CVector(0.0f, 0.0f, 1.0f));
  const float pitch = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
  if (std::fabs(pitch) > kPi / 4.0f) return forward.y > 0.0f ? 1 : 0;
  return forward.x > 0.0f ? 2 : 3;
}

int CHuman::getGetupFromSoftbodyAni(float& blend) {
  // Only direction 1 selects lying on the back; 0, 2 and 3 share the front animation.
  blend = 0.0f;
  return getGetupFromSoftbodyDirection() == 1 ? m_oAnimSet.anAnimation[CAnimSet::eLyingBack]
                                             : m_oAnimSet.anAnimation[CAnimSet::eLyingFront];
}

void CHuman::startSoftBodySim(const CVector* impulse, const CVector* point, int bone) {
  CCharacter::startSoftBodySim(impulse, point, bone);
  onSoftBodySimStart();
}

void CHuman::dieNow() {
  setGunPoiseStage(kGunPoiseLowered, 0.0f);
  CCharacter::dieNow();
  // A request that is already there, from an animation signal or the base call, keeps its own
  // impulse. Otherwise one upper arm is picked at random and supplies the bone position.
  if (m_bRagdollRequest) return;
  m_bRagdollRequest = true;
  const int bone = fRandUnit() < 0.5f ? m_anBone[eBoneLeftUpperArm] : m_anBone[eBoneRightUpperArm];
  m_vecRagdollImpulse = m_vecRagdollPoint = CVector(0.0f, 0.0f, 5.0f);
  const CXForm* matrix = bone >= 0 && m_modelInstance.getSkeletonPtr() ? m_modelInstance.getOneMatrix(bone) : nullptr;
  m_vecRagdollDir = matrix ? matrix->extractTrans() : CVector(0.0f, 0.0f, 0.0f);
}

CVector CHuman::getEyeWPos() {
  const int head = m_anBone[eBoneHead];
  const CXForm* matrix = head >= 0 && m_modelInstance.getSkeletonPtr() ? m_modelInstance.getOneMatrix(head) : nullptr;
  if (!matrix) return CCharacter::getEyeWPos();
  // The head matrix is in body space, so it is turned by the body's orientation and added to the
  // position. Without a head bone or skeleton the base class answers.
  return getWorldPosition() + m_orientationMatrix.xformB2I(matrix->extractTrans());
}

bool CHuman::getHurt(SDamageInfo& damage) {
  // Damage from the character itself is refused before the record is marked as a character hit.
  if (damage.getWhoFired() == this) return false;
  damage.characterHit = true;
  return CCharacter::getHurt(damage);
}

bool CHuman::collideWithMe(CCollisionInfo& info) {
  // The surface is set just for the base test, so hits found there carry the ground type, and is
  // back to 0 when the caller goes on.
  info.m_context.m_nSurface = kHumanQueryGroundType;
  const bool hit = CCharacter::collideWithMe(info);
  info.m_context.m_nSurface = 0;
  return hit;
}

bool CHuman::shouldUpdateSimFromLastFrame() { return !gMultiplayer; }

void CHuman::beginCinematControl() {
  CCharacter::beginCinematControl();
  m_modelInstance.clearChannels(false);
}

void CHuman::endCinematControl() {
  CCharacter::endCinematControl();
  m_modelInstance.clearChannels(false);
}

void CHuman::createBallGeom() {
  const float kBallRadius = 3.0f;
  const int kBallMaterial = 12;
  m_poBallGeom = CreateSphere(gPhysics->m_poSpace, kBallRadius);
  if (!m_poBallGeom) return;
  GeomSetMaterial(m_poBallGeom, static_cast<EGeomMaterial>(kBallMaterial));
  GeomSetCategoryBits(m_poBallGeom, 16u);
  GeomSetCollideBits(m_poBallGeom, 1u);
  if (m_poBody) GeomSetBody(m_poBallGeom, m_poBody);
  GeomSetActor(m_poBallGeom, this);
  // Starts disabled, so merely creating the ball does not make it collide. processGetUp disables
  // it again when the character rises.
  GeomDisable(m_poBallGeom);
}

void CHuman::processPresentationPostPose(float dt) {
  CCharacter::processPresentationPostPose(dt);
  // Look-at and feet both change the finished pose, so they follow the base call.
  processLookAt();
  if (ikFeetToGround) placeFeetOnGround(dt);
}

// ---- Foot placement ----------------------------------------------------------------------------

void CHuman::rotateThighToMoveFootUp(CHuman& human, int thigh, int calf, int foot, float height) {
  if (height < kHumanFootMinLift) return;
  CGameModelInstance& model = human.m_modelInstance;
  const CVector hip = model.getBoneOrgInBodySpace(thigh);
  const CVector knee = model.getBoneOrgInBodySpace(calf);
  const CVector ankle = model.getBoneOrgInBodySpace(foot);
  const float thighLength = (knee - hip).length();
  const float shinLength = (ankle - knee).length();
  const CVector goal = ankle + CVector(0.0f, height, 0.0f);
  CVector z = goal - hip;
  const float reach = z.length();
  // Written as negated tests so that a NaN length is rejected along with 0; both lengths are
  // divisors below.
  if (!(reach > 0.0f) || !(thighLength > 0.0f)) return;
  z = z * (1.0f / reach);
  // The knee bends away from the thigh's Y axis, kept square to the line to the goal.
  CMatrix thighAxes;
  thighAxes.fromQuatL2P(model.calcBoneOrientInBodySpace(thigh));
  CVector y = -thighAxes.getBodyYAxisInInertialSpace();
  float d = y.dotProduct(z);
  if (std::fabs(d) < 0.01f) d = 0.0f;
  y = y - z * d;
  // A rig whose thigh has its Y axis along the leg gives no bend direction: any square to
  // the leg does.
  if (y.length() < 1e-4f) y = std::fabs(z.x) < 0.9f ? CVector(1.0f, 0.0f, 0.0f).crossProduct(z) : CVector(0.0f, 1.0f, 0.0f).crossProduct(z);
  y.normalize();
  CVector x = y.crossProduct(z);
  x.normalize();
  // y is rebuilt from z and x so that the three axes are square to each other.
  y = z.crossProduct(x);
  // Law of cosines for the angle at the hip. Thigh 2, shin 2 and reach 3 give (4 - 4 - 9) / -12 =
  // 0.75, which puts the knee 1.5 along the line and about 1.32 beside it. The clamp makes a goal
  // out of reach give a straight leg.
  const float cosine = std::clamp((shinLength * shinLength - thighLength * thighLength - reach * reach) /
                                      (-2.0f * thighLength * reach),
                                  -1.0f, 1.0f);
  const float angle = std::acos(cosine);
  const CVector bend = hip + (y * std::sin(angle) + z * std::cos(angle)) * thighLength;
  // Read before the leg is turned and written back last, so the foot keeps its angle while it is
  // lifted.
  const CQuat footOrient = model.calcBoneOrientInBodySpace(foot);
  model.setBoneOrientInBodySpace(thigh, humanAimedBone(hip, bend, x));
  model.setBoneOrgInBodySpace(calf, bend);
  model.setBoneOrientInBodySpace(calf, humanAimedBone(bend, goal, x));
  model.setBoneOrgInBodySpace(foot, goal);
  model.setBoneOrientInBodySpace(foot, footOrient);
}

// Casts a ray from 4 above to 6 below the foot, ignoring the character itself. m_fT is the share
// of those 10 units: a foot at 2 starts the ray at 6, and 0.5 gives a height of 1. Without a hit,
// height is not written.
bool CHuman::footGroundHeight(const CVector& foot, float* height) {
  CScratchCollisionInfo query;
  query->setDefaults();
  query->m_nPurpose = CCollisionInfo::kQueryFloorRay;
  query->m_poSourceActor = this;
  query->ignoreActor(this);
  const CVector start = foot + CVector(0.0f, kHumanFootRayAbove, 0.0f);
  query->setupRay(start, foot - CVector(0.0f, kHumanFootRayBelow, 0.0f));
  if (!gPortalSet.collisionDetection(*query) || query->getResultCount() == 0) return false;
  *height = start.y - (kHumanFootRayAbove + kHumanFootRayBelow) * query->m_fT;
  return true;
}

void CHuman::placeFeetOnGround(float dt) {
  // The weight moves by 4 per second, so placement fades in over a quarter second of standing and
  // fades out as slowly once the character moves.
  const float rate = isPlayingStandAni() ? kHumanFootIkRate : -kHumanFootIkRate;
  m_fFootIkWeight = std::clamp(m_fFootIkWeight + rate * dt, 0.0f, 1.0f);
  if (m_fFootIkWeight <= 0.0f || !m_modelInstance.hasSkeleton()) return;
  const CSkeleton* skeleton = m_modelInstance.getSkeletonPtr();
  int leg[4];
  for (int i = 0; i < 4; ++i)
    if ((leg[i] = skeleton->findBoneByName(kHumanLegBoneNames[i])) < 0) return;
  const int bones = m_modelInstance.getBoneCount();
  const int footBones[2] = {m_anBone[eBoneRightFoot], m_anBone[eBoneLeftFoot]};  // right, left
  for (int foot : footBones)
    if (foot < 0 || foot >= bones) return;
  const int poseBytes = bones * static_cast<int>(sizeof(SPoseBone));
  // From here to the matching pop there must be no early return, and both calls must name the same
  // size. The saved pose is what the result is blended back toward.
  SPoseBone* saved = static_cast<SPoseBone*>(pushScratchMemoryFunction(poseBytes, __FILE__, __LINE__));
  m_modelInstance.getPose(saved);
  float footHeight[2], groundHeight[2];
  bool bGround = true;
  for (int i = 0; i < 2 && bGround; ++i) {
    const CVector at = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_modelInstance.getBoneOrgInBodySpace(footBones[i]));
    footHeight[i] = at.y - kHumanAnkleHeight;
    // One foot without ground ends the loop and leaves the pose as it was.
    bGround = footGroundHeight(at, &groundHeight[i]);
  }
  if (bGround) {
    // Index 0 is the right foot and 1 the left, the same order as in the leg bone names, so a
    // foot's thigh is leg[2 * i] and its calf the next entry.
    const int planted = m_bLeftFootDown ? 1 : 0, other = 1 - planted;
    const int root = 0;
    auto lowerRoot = [&](float amount) {
      const CVector body = m_modelInstance.getBoneOrgInBodySpace(root);
      // The drop is vertical in the world, so it is converted to body space before it moves the
      // root. Both soles sink with it, and a negative amount raises the body.
      m_modelInstance.setBoneOrgInBodySpace(root, body - m_orientationMatrix.xformI2B(CVector(0.0f, amount, 0.0f)));
      footHeight[0] -= amount;
      footHeight[1] -= amount;
    };
    // The planted foot stands on its ground; the other leg follows its own.
    lowerRoot(footHeight[planted] - groundHeight[planted]);
    const float gap = footHeight[other] - groundHeight[other];
    if (gap < 0.0f) {
      // The other foot is below its ground and is lifted by the difference.
      rotateThighToMoveFootUp(*this, leg[2 * other], leg[2 * other + 1], footBones[other], -gap);
    } else if (gap > 0.0f) {
      // The other foot hangs in the air. The planted foot is lifted by the gap and the body then
      // lowered by as much, so the planted foot is back on its ground and the other one reaches
      // its own.
      rotateThighToMoveFootUp(*this, leg[2 * planted], leg[2 * planted + 1], footBones[planted], gap);
      lowerRoot(gap);
    }
    // A weight of 0.25 takes the pose 0.75 of the way back to the saved one; at full weight the
    // placed pose stands.
    if (m_fFootIkWeight < 1.0f) m_modelInstance.tweenToPose(saved, 1.0f - m_fFootIkWeight, nullptr);
  }
  popScratchMemoryFunction(poseBytes, __FILE__, __LINE__);
}

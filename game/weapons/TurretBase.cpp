/*
 * Runs a fixed gun whose head turns about the vertical, either following a target or sweeping, and
 * which asks its state machine to shoot when its checks pass. Each frame process updates the
 * machine, then the collision shapes, then the animation, and last postProcessPose turns the head
 * on top of the fresh pose. m_fYaw, the head's angle in radians from the turret's own heading, is
 * shared by tracking, sweeping, the bone, the servo sound and the closing. Turrets that aim at the
 * hero take turns through one slot kept on the hero, which a turret must give back when it cannot
 * shoot or dies.
 */
#include "game/weapons/TurretBase.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModel.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "core/math/Quat.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "game/flow/SMTables.h"
#include "game/hero/Harvik.h"
#include "game/props/PropSupport.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>

int CTurretBase::fileVersion = 2;
const char* const CTurretBase::c_szVFX_Smoke = "Objects\\Turret\\TurretSmoke.lxa";
const char* const CTurretBase::c_szVFX_Sparks = "Objects\\Turret\\Turret_Sparks.lxa";
const char* const CTurretBase::c_szVFX_Death = "Objects\\TurretBreak\\TurretBoom.lxa";
const char* const CTurretBase::c_szSFX_ServoTurn = "Play_Turret_Motor";

namespace {

const int kTurretProcessPriority = 50;
const uint32_t kTurretActorFlags =
    CActorBase::kFlagListedForRendering | CActorBase::kFlagCollides | CActorBase::kFlagMayProcess;
const int kTurretQueryMovement = 0;
const int kTurretQuerySight = 1;
const int kTurretQueryFloor = 8;
const int kTurretGroundNo = 1;
const float kTurretBaseWidth = 6.5f;
const float kTurretBaseHeight = 0.6f;
// Radians per frame, not per second.
const float kTurretServoThreshold = 0.01f;
const float kTurretRadToDeg = 57.2957763671875f;
const float kTurretDegToRad = 0.017453292f;
const float kTurretSweepStep = 0.10471976f;  // pi / 30: the sweep's unit is 6 degrees per second
// Radians, about 5.7 degrees: the head must be this near to straight ahead before the turret
// closes.
const float kTurretRestYaw = 0.1f;

float angleBetween(const CVector& a, const CVector& b) {
  const float la = a.length();
  const float lb = b.length();
  // Written as a negated test so that a length that is not a number is caught too. A vector
  // without length gives angle 0, so a target exactly at the turret counts as straight ahead.
  if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
  // Rounding can push the quotient just past 1, for which acos has no result.
  const float c = std::min(std::max((a * b) / (la * lb), -1.0f), 1.0f);
  return std::acos(c);
}

// A missing target or one without a body counts as standing still, so no lead is added for it.
CVector targetVelocity(CActor* target) {
  CVector offset;
  dxBody* body = target != nullptr ? target->getODEBody(&offset) : nullptr;
  if (body == nullptr) return kZeroVector;
  const float* v = BodyGetLinearVel(body);
  return CVector(v[0], v[1], v[2]);
}

// In the script block the object is at 0 and the first argument of the method at 4. Each proxy
// does nothing when the object is not a turret.
CTurretBase* turretThis(const COstrelArguments& args, const char* method) {
  return args.thisEntity<CTurretBase>(0, "CTurretBase", method);
}

void CTurretBase_activate_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "activate")) t->activate(args.flag(4));
}
void CTurretBase_setFireRate_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "setFireRate")) t->setFireRate(args.number(4));
}
void CTurretBase_setTarget_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "setTarget")) t->setTarget(args.entity<CActor>(4));
}
void CTurretBase_clearTarget_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "clearTarget")) t->clearTarget();
}
void CTurretBase_bumpFireTimer_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "bumpFireTimer")) t->bumpFireTimer(args.number(4));
}
void CTurretBase_kill_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "kill")) t->kill();
}
void CTurretBase_fire_proxy(void* block) {
  COstrelArguments args(block);
  if (CTurretBase* t = turretThis(args, "fire")) t->fire(args.flag(4));
}

}  // namespace

// ---- The turning function -----------------------------------------------------------------

float fGoTowardsWrapBase(float cur, float target, float step, float min, float base, bool wrap) {
  // Moves cur towards target by at most step and stops exactly on it. With min 0 and base 6.283,
  // going from 0.2 to 6.1 is a gap of 5.9, more than half the circle, so the way leads down
  // through 0: a step of 0.3 gives -0.1 and then 6.183, while a step of 0.5 gives 5.983, which is
  // past the target and returns 6.1.
  if (cur == target) return cur;
  step = std::fabs(step);
  if (!wrap || std::fabs(target - cur) <= 0.5f * base) {
    if (cur < target) return cur + step >= target ? target : cur + step;
    return cur - step <= target ? target : cur - step;
  }
  // The long way round is shorter: leave through the nearer end and come back at the other.
  if (cur < target) {
    // Before the end is crossed the target cannot be reached on this side, so no check for
    // overshoot is needed.
    float next = cur - step;
    if (next < min) {
      next = base - std::fabs(next);
      return next <= target ? target : next;
    }
    return next;
  }
  float next = cur + step;
  if (next > base) {
    next = std::fabs(base - next);
    return next >= target ? target : next;
  }
  return next;
}

// ---- Registration -------------------------------------------------------------------------

CEntityClassType& CTurretBase::registryEntry() {
  // The null creator means the registry has no function to create a plain turret with.
  static CEntityClassType type("CTurretBase", nullptr, &fileVersion, 2, &CAnimatedActor::registryEntry(),
                               sizeof(CTurretBase), nullptr);
  return type;
}

void CTurretBase::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  struct SRow {
    int nType;
    const char* szLabel;
    const char* szTag;
    uintptr_t nOffset;
    int nSize;
  };
// The tag is the member's name turned into text, so renaming a member here also renames its
// property.
#define TURRET_ROW(type, label, member) \
  {P::type, label, #member, ENTITY_MEMBER_OFFSET(CTurretBase, member), \
   static_cast<int>(sizeof(CTurretBase::member))}
  const SRow rows[] = {
      TURRET_ROW(kTypeInt, "AI Type", aiType),
      TURRET_ROW(kTypeFloat, "Horizontal FOV off initial orientation +/-", m_fTurretHFOV),
      TURRET_ROW(kTypeFloat, "Vertical FOV Upward", m_fTurretVFOVUp),
      TURRET_ROW(kTypeFloat, "Vertical FOV Downward", m_fTurretVFOVDown),
      TURRET_ROW(kTypeFloat, "Field of Horz Movement", m_fTurretFOMHorz),
      TURRET_ROW(kTypeFloat, "Field of Vert Movement", m_fTurretFOMVert),
      TURRET_ROW(kTypeBool, "Should we take turns with other turrets?", m_bUseTurretQueue),
      TURRET_ROW(kTypeFloat, "Bullet Damage", m_fBulletDmg),
      TURRET_ROW(kTypeBool, "lead/predict player motion", m_bLeadPlayer),
      TURRET_ROW(kTypeFloat, "Turret Turn Speed", m_fTurnSpeed),
      TURRET_ROW(kTypeInt, "Auto Fire", m_nAutoFire),
      TURRET_ROW(kTypeFloat, "Pause time for End of sweep pass", m_fSweepEndPause),
      TURRET_ROW(kTypeInt, "Initial State", m_nInitialState),
  };
#undef TURRET_ROW
  for (const SRow& row : rows)
    type.add(row.nType, row.szLabel, row.szTag, row.nOffset, true, row.nSize);
}

void CTurretBase::initClass(CEntityClassTypeRegistry* registry) {
  // The rows are added only when the registration reports success, which keeps a repeated call
  // from adding them again.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CTurretBase", "CAnimatedActor", -1);
  static const SOstrelNativeExport natives[] = {
      {"void activate(bool bActive)", &CTurretBase_activate_proxy},
      {"void setFireRate(float fTimeBetweenShots)", &CTurretBase_setFireRate_proxy},
      {"void setTarget(@CActor poTarget)", &CTurretBase_setTarget_proxy},
      {"void clearTarget()", &CTurretBase_clearTarget_proxy},
      {"void bumpFireTimer(float fBumpTime)", &CTurretBase_bumpFireTimer_proxy},
      {"void kill()", &CTurretBase_kill_proxy},
      {"void fire(bool bShouldShoot)", &CTurretBase_fire_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CTurretBase", natives);
}

// ---- Life -----------------------------------------------------------------------------------

CTurretBase::CTurretBase()
    : aiType(eAI_HeroTracker),
      m_fTurretHFOV(15.0f),
      m_fTurretVFOVUp(3.0f),
      m_fTurretVFOVDown(3.0f),
      m_fTurretFOMHorz(35.0f),
      m_fTurretFOMVert(0.0f),
      m_bUseTurretQueue(true),
      m_fBulletDmg(20.0f),
      m_bLeadPlayer(true),
      m_fTurnSpeed(10.0f),
      m_nAutoFire(0),
      m_fSweepEndPause(2.0f),
      m_nInitialState(0),
      m_poStateMachine(new SM_Turret),
      m_fFireTimer(0.0f),
      m_fAnimProgress(-1.0f),
      m_fAnimEndFrame(-1.0f),
      m_fYaw(0.0f),
      m_nShootChannel(-1),
      m_nIdleChannel(-1),
      m_nPoseChannel(-1),
      m_nYawBone(-1),
      m_nMuzzleBone(-1),
      m_nBarrelBone(-1),
      m_nSparksEffect(0),
      m_nSmokeEffect(0),
      m_fPrevYaw(0.0f),
      m_bActive(true),
      m_bTargetOffLevel(false),
      m_bScriptTarget(false),
      m_bSweepPositive(true),
      m_bFire(false),
      m_poBodyGeom(nullptr),
      m_poBaseGeom(nullptr) {
  setProcessPriority(kTurretProcessPriority);
}

CTurretBase::~CTurretBase() {
  // Given back first, so that the hero's slot does not go on naming a turret that is being
  // destroyed.
  vReleaseHeroSlot();
  // Pointers to the members are used so that the members themselves become null, not copies of
  // them.
  for (dxGeom** geom : {&m_poBodyGeom, &m_poBaseGeom}) {
    if (*geom != nullptr) GeomDestroy(*geom);
    *geom = nullptr;
  }
  delete m_poStateMachine;
  // The sparks may have run out on their own, so the number alone does not prove that there is
  // something to kill.
  if (m_nSparksEffect != 0 && gFx.isEffectActive(m_nSparksEffect)) gFx.killEffect(m_nSparksEffect);
  vSoundKill(m_hServoSoundInstance);
}

int CTurretBase::getMemorySizeInBytes() {
  // The state machine is a separate allocation and not part of the object's own size.
  return CAnimatedActor::getMemorySizeInBytes() + static_cast<int>(sizeof(SM_Turret));
}

EState CTurretBase::eGetState() const { return m_poStateMachine->m_eCurrentState; }

bool CTurretBase::setup(String& error, CStrList& warnings) {
  if (!CAnimatedActor::setup(error, warnings)) return false;
  setActorFlags(getActorFlags() | kTurretActorFlags);
  if (!setupAnimVars(error, warnings)) return false;
  for (const char* effect : {c_szVFX_Smoke, c_szVFX_Sparks, c_szVFX_Death})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  // A missing servo sound is only reported; the turret works without it, as vUpdateServoSound
  // tests the handle.
  if (!m_hServoSound.cache(c_szSFX_ServoTurn))
    REDTEXT("Sound", "CTurretBase::setup: cannot cache %s\n", c_szSFX_ServoTurn);
  // This already asks for the current state through updateGeo, which works because the constructor
  // has created the machine.
  if (!setupCollisionGeo(error, warnings)) return false;
  m_fYaw = 0.0f;
  m_fAnimProgress = 1.0f;
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  if (m_poStateMachine != nullptr) {
    if (!m_poStateMachine->setup(error, warnings)) return false;
    // The machine has no owner before this line, so it must not be updated before set-up has
    // succeeded.
    m_poStateMachine->m_pOwner = this;
  }
  return true;
}

CVector CTurretBase::vecModelCentre() const {
  const CBoundingBox3D& box = getBoundingBox();
  // The box is in the turret's own frame: its middle is turned into the world's axes and then
  // moved to the turret's position.
  return getWorldPosition() + getOrientationMatrix().xformB2I((box.min + box.max) * 0.5f);
}

bool CTurretBase::setupCollisionGeo(String& error, CStrList& warnings) {
  // Shapes made by an earlier set-up are kept, and having no physics is no failure; the other
  // methods accept null shapes.
  if (m_poBodyGeom != nullptr || gPhysics == nullptr || gPhysics->m_poSpace == nullptr) return true;
  const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox();
  const float width = box != nullptr ? box->max.x - box->min.x : 1.0f;
  // The body is a ball as wide as the model along x: a box 4 wide gives radius 2, and no box at
  // all gives 0.5.
  m_poBodyGeom = CreateSphere(gPhysics->m_poSpace, 0.5f * width);
  m_poBaseGeom = CreateBox(gPhysics->m_poSpace, kTurretBaseWidth, kTurretBaseHeight, kTurretBaseWidth);
  for (dxGeom* geom : {m_poBodyGeom, m_poBaseGeom}) {
    if (geom == nullptr) continue;
    GeomSetCategoryBits(geom, GeomGetCollideBits(geom));
    GeomSetActor(geom, this);
    GeomEnable(geom);
  }
  updateGeo(0.0f);
  return true;
}

// Keeps the collision flag and both shapes in step with the state: an inactive turret has them
// off, any other state turns them on again. It has to run after the machine's update, so that a
// change of state counts in the same frame. isAIObstacle answers from the flag set here.
void CTurretBase::updateGeo(float dt) {
  const bool bInactive = eGetState() == S_INACTIVE;
  if (bInactive)
    setActorFlags(getActorFlags() & ~kFlagCollides);
  else
    setActorFlags(getActorFlags() | kFlagCollides);
  float rotation[12];
  matrixToBodyRotation(getOrientationMatrix(), rotation);
  const CVector centre = vecModelCentre();
  const CVector& foot = getWorldPosition();
  if (m_poBodyGeom != nullptr) {
    bInactive ? GeomDisable(m_poBodyGeom) : GeomEnable(m_poBodyGeom);
    // A ball needs no rotation; only the flat base box is turned with the turret.
    GeomSetPosition(m_poBodyGeom, centre.x, centre.y, centre.z);
  }
  if (m_poBaseGeom != nullptr) {
    bInactive ? GeomDisable(m_poBaseGeom) : GeomEnable(m_poBaseGeom);
    GeomSetPosition(m_poBaseGeom, foot.x, foot.y, foot.z);
    GeomSetRotation(m_poBaseGeom, rotation);
  }
}

// For the three purposes listed, an inactive turret lets the query through and an active one names
// its surface in the result. Queries of other purposes are tested against the box in any state and
// keep the surface the box test gave.
bool CTurretBase::collideWithMe(CCollisionInfo& info) {
  const int purpose = info.m_nPurpose;
  if (purpose == kTurretQueryMovement || purpose == kTurretQuerySight || purpose == kTurretQueryFloor) {
    if (eGetState() == S_INACTIVE) return false;
    if (!collideWithMyBoundingBox(info)) return false;
    info.getResult()->m_context.m_nSurface = kTurretGroundNo;
    return true;
  }
  return collideWithMyBoundingBox(info);
}

bool CTurretBase::isAIObstacle(CActor* asker) { return (getActorFlags() & kFlagCollides) != 0; }

// ---- The frame ------------------------------------------------------------------------------

void CTurretBase::process(float dt) {
  vSetGameActorFlag(c_mGameActorFlag_TeamVillain, true);
  // Set before the update so that a state can choose another channel for this frame's progress
  // reading.
  m_nPoseChannel = m_nIdleChannel;
  m_poStateMachine->vUpdate(dt);
  updateGeo(dt);
  const EState state = eGetState();
  // A dying or dead turret keeps its last pose and yaw: neither animation nor turning runs for it.
  if (state != S_DIE && state != S_DEAD) {
    CAnimatedActor::process(dt);
    postProcessPose(dt);
  }
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);
}

// Must run after the animation step, since the yaw is multiplied onto the pose found in the bone.
// The progress worked out here is what processStateInactive reads in the next frame.
void CTurretBase::postProcessPose(float dt) {
  CHarvik* hero = poGetHero();
  m_fAnimEndFrame = m_oModelInstance.fAnimation_GetEndFrameCurrent(m_nPoseChannel);
  // An animation without length counts as finished, or a state waiting for its end would wait for
  // good.
  if (m_fAnimEndFrame <= 0.0f) {
    m_fAnimProgress = 1.0f;
  } else {
    const int channel = m_nPoseChannel;
    const bool bValid = channel >= 0 && channel < m_oModelInstance.getChannelCount();
    // A channel that does not exist also gives progress 1. Otherwise frame 15 of 60 gives 0.25.
    const float frame = bValid ? m_oModelInstance.getChannel(channel).m_frame : m_fAnimEndFrame;
    m_fAnimProgress = std::min(frame / m_fAnimEndFrame, 1.0f);
  }
  // Being switched off comes before any target, so the head turns back to the front even while a
  // target is still set. A turret that has no target and is no sweeper keeps its yaw.
  if (!m_bActive) {
    m_fYaw = fGoTowards(m_fYaw, m_fYaw >= kPi ? kTwoPi : 0.0f, m_fTurnSpeed * dt);
  } else if (CActor* target = poGetTarget()) {
    vTrackTarget(target, dt);
  } else if (aiType == eAI_Sweeper) {
    vSweep(hero, dt);
  }
  vPoseYawBone();
  vUpdateServoSound();
}

void CTurretBase::vTrackTarget(CActor* target, float dt) {
  const CVector forward = getOrientationMatrix().getBodyZAxisInInertialSpace();
  const CVector side = getOrientationMatrix().getBodyXAxisInInertialSpace();
  CVector aim = target->getWorldPosition();
  if (m_bLeadPlayer) {
    // The lead is the shot's flight time to where the target is now. At a distance of 100 and a
    // shot speed of 50 that is 2 s, so a target moving at 3 is aimed at 6 units ahead.
    const float lead = distance(aim, getWorldPosition()) / kLeadShotSpeed;
    aim += targetVelocity(target) * lead;
  }
  // The yaw turns the head about the vertical only: the angle is taken in the level plane,
  // or a target above or below the turret's level would turn the head aside by its height
  // (one straight ahead but higher turned it the whole angle of elevation to one side).
  CVector toAim = aim - getWorldPosition();
  toAim.y = 0.0f;
  CVector flatForward = forward;
  flatForward.y = 0.0f;
  float angle = angleBetween(flatForward, toAim);
  // Outside its field of movement a sweeper drops the target and sweeps again from the next frame;
  // the others keep the target and wait at the edge, at 35 degrees by default.
  if (angle * kTurretRadToDeg > m_fTurretFOMHorz) {
    if (aiType == eAI_Sweeper) setTargetActor(nullptr);
    angle = m_fTurretFOMHorz * kTurretDegToRad;
  }
  // angleBetween gives no sign, so the side axis decides it: 20 degrees towards negative x becomes
  // 340 before wrapping.
  if (side * toAim <= 0.0f) angle = kTwoPi - angle;
  const float desired = wrapPi(angle);
  m_fYaw = wrapPi(fGoTowardsWrapBase(m_fYaw, desired, m_fTurnSpeed * dt, 0.0f, kTwoPi, true));
}

void CTurretBase::vSweep(CHarvik* hero, float dt) {
  // With the default speed of 10 this is 60 degrees a second, or one degree a frame at 60 frames.
  const float step = kTurretSweepStep * m_fTurnSpeed * dt;
  m_fYaw = wrapPi(m_fYaw + (m_bSweepPositive ? step : -step));
  // The yaw is put exactly on the edge before the direction flips; left outside, it could flip
  // again in the next frame and stick there.
  if (std::fabs(m_fYaw) * kTurretRadToDeg > m_fTurretFOMHorz) {
    const float edge = m_fTurretFOMHorz * kTurretDegToRad;
    m_fYaw = wrapPi(m_bSweepPositive ? edge : kTwoPi - edge);
    m_bSweepPositive = !m_bSweepPositive;
  }
  // With auto fire at 1 the sweeper shoots without a target, so it does not look for the hero.
  if (hero == nullptr || m_nAutoFire == 1) return;
  CEulerAngles facingAngles = getOrientation();
  // The view follows the head and not the turret's base, so the yaw is added to the heading.
  facingAngles.heading += m_fYaw;
  const CVector facing = orient2Delta(facingAngles);
  const float angle = wrapPi(angleBetween(facing, hero->getWorldPosition() - getWorldPosition())) * kTurretRadToDeg;
  const float yaw = m_fYaw * kTurretRadToDeg;
  float upper = m_fTurretHFOV;
  float lower = -m_fTurretHFOV;
  // The view is cut off at the end of the sweep: at yaw 25 with a view of 15 and an edge of 35,
  // only 10 degrees are left.
  if (m_bSweepPositive && yaw + m_fTurretHFOV > m_fTurretFOMHorz) upper = m_fTurretFOMHorz - yaw;
  if (!m_bSweepPositive && std::fabs(yaw - m_fTurretHFOV) > m_fTurretFOMHorz)
    lower = -(m_fTurretFOMHorz - std::fabs(yaw));
  // Once the target is set, postProcessPose tracks it in place of sweeping.
  if (angle > lower && angle < upper) setTargetActor(hero);
}

void CTurretBase::vPoseYawBone() {
  if (m_nYawBone < 0 || m_oModelInstance.getModelPtr() == nullptr) return;
  // A quaternion takes half the angle: a yaw of 90 degrees gives (0.707, 0, 0.707, 0), a turn
  // about y. The full yaw is applied each time, so a second call on the same pose would turn the
  // head twice.
  const float half = 0.5f * m_fYaw;
  const CQuat turn(std::cos(half), 0.0f, std::sin(half), 0.0f);
  const CQuat pose = m_oModelInstance.getBoneOrientInParentBoneSpace(m_nYawBone);
  m_oModelInstance.setBoneOrientInParentBoneSpace(m_nYawBone, pose * turn);
}

void CTurretBase::vUpdateServoSound() {
  // Comparing absolute values keeps a wrap from 3.13 to -3.13 from counting as a turn of a whole
  // circle. At 60 frames a second a default sweep changes the yaw by about 0.017 a frame, enough
  // to keep the motor running.
  const float change = std::fabs(std::fabs(m_fYaw) - std::fabs(m_fPrevYaw));
  const bool bPlaying = m_hServoSoundInstance.isPlaying();
  if (change >= kTurretServoThreshold && !bPlaying && m_hServoSound)
    m_hServoSoundInstance = m_hServoSound.start(getWorldPosition());
  else if (change < kTurretServoThreshold && bPlaying)
    vSoundKill(m_hServoSoundInstance);
  m_fPrevYaw = m_fYaw;
}

// ---- The hero -------------------------------------------------------------------------------

CHarvik* CTurretBase::poGetHero() { return dynamic_cast<CHarvik*>(gHeroList[0]); }

CActor* CTurretBase::poGetHeroSlot() {
  CHarvik* hero = poGetHero();
  return hero != nullptr ? hero->m_hTurretSlot.ptr() : nullptr;
}

// Gives the slot back only if this turret holds it, so it can be called at any time without taking
// another turret's turn.
void CTurretBase::vReleaseHeroSlot() {
  CHarvik* hero = poGetHero();
  if (hero != nullptr && hero->m_hTurretSlot.ptr() == this) hero->m_hTurretSlot = CEntityHandle<CActor>();
}

// Empties the slot whoever holds it, unlike vReleaseHeroSlot.
void CTurretBase::vClearHeroSlot() {
  if (CHarvik* hero = poGetHero()) hero->m_hTurretSlot = CEntityHandle<CActor>();
}

// ---- Firing checks ----------------------------------------------------------------------------

bool CTurretBase::bCanTargetBeShot() {
  // A target set by script skips the sight, view and height checks for as long as it exists. When
  // it is gone this call fails, and the next one chooses in the ordinary way.
  if (m_bScriptTarget) {
    if (poGetTarget() != nullptr) return true;
    m_bScriptTarget = false;
    return false;
  }
  CHarvik* hero = poGetHero();
  if (hero == nullptr) return false;
  if (aiType == eAI_Sweeper) {
    if (m_nAutoFire == 1) return true;
    if (poGetTarget() == nullptr) return false;
  } else if (aiType == eAI_HeroTracker) {
    if (poGetTarget() != nullptr && m_nAutoFire == 1) return true;
    // A tracker chooses the hero anew at each check, so a target set in another way is replaced
    // here. With auto fire at 1 only the check that finds no target goes on to the tests below.
    setTargetActor(hero);
  }
  CActor* target = poGetTarget();
  if (target == nullptr) return false;
  if (bSightBlocked(getBoundsCenter(), target->getBoundsCenter(), this)) {
    // A turret that cannot see its target must not keep the others waiting for their turn.
    vReleaseHeroSlot();
    vLineOfSightBlocked();
    return false;
  }
  const CVector toTarget = target->getWorldPosition() - getWorldPosition();
  // Measured from the direction the turret itself faces, not from the turned head.
  const bool bInView = angleBetween(getOrientationMatrix().getBodyZAxisInInertialSpace(), toTarget) * kTurretRadToDeg <=
                       m_fTurretHFOV;
  const float rise = toTarget.y;
  m_bTargetOffLevel = std::fabs(rise) > kOffLevelHeight;
  // The limits are compared with the difference in height itself: with the default of 3, a target
  // 2.5 higher passes and one 3.5 higher fails.
  const bool bInHeight = rise > 0.0f ? rise <= m_fTurretVFOVUp : (rise < 0.0f ? -rise <= m_fTurretVFOVDown : true);
  if (bInView && bInHeight) return true;
  vReleaseHeroSlot();
  return false;
}

bool CTurretBase::bSightBlocked(const CVector& from, const CVector& to, CActor* turret) {
  CScratchCollisionInfo query;
  query->setupRay(from, to);
  query->m_nPurpose = kTurretQuerySight;
  if (turret != nullptr) query->ignoreActor(turret);
  // The hero and his shield do not block the ray; otherwise it would end on the hero it is aimed
  // at and report him as hidden.
  query->ignoreActorType("CHarvik|CShield");
  return gPortalSet.collisionDetection(*query) && query->getResultCount() > 0;
}

bool CTurretBase::bIsTargetReady() {
  if (m_nAutoFire == 1) return true;
  CActor* target = poGetTarget();
  if (target == nullptr) return false;
  CHarvik* hero = poGetHero();
  const bool bHero = hero != nullptr && target == hero;
  // Tested before the slot is looked at, so a turret does not take the turn for a hero it may not
  // shoot.
  if (bHero && (hero->m_bInvisible || !hero->m_bAttackableByTurrets)) return false;
  if (!m_bUseTurretQueue || !bHero) return true;
  CActor* holder = hero->m_hTurretSlot.ptr();
  // The holder passes again at each check and so keeps its turn until it gives the slot back.
  if (holder == nullptr || holder == this) {
    hero->m_hTurretSlot = CEntityHandle<CActor>(this);
    return true;
  }
  vBumpReTargetCheck(2.0f);
  return false;
}

// ---- Script methods -------------------------------------------------------------------------

void CTurretBase::activate(bool bActive) {
  // Only switching off sends an event. Switching on just sets the flag, which processStateInactive
  // finds in its next frame and answers with the opening animation.
  if (m_bActive && !bActive) m_poStateMachine->bProcessEvent(E_DEACTIVATE);
  m_bActive = bActive;
}

void CTurretBase::setTarget(CActor* target) {
  // Below zero, so the wait between shots is over and the next idle frame checks at once.
  m_fFireTimer = -1.0f;
  setTargetActor(target);
  m_bScriptTarget = true;
}

void CTurretBase::clearTarget() {
  m_fFireTimer = -1.0f;
  m_bScriptTarget = false;
  setTargetActor(nullptr);
}

void CTurretBase::kill() { m_poStateMachine->bProcessEvent(E_DIE); }

// Asks for a shot at once without regard to the fire timer, and m_bFire then lets a scripted
// turret shoot again whenever the timer has run out, until fire(false) is called.
void CTurretBase::fire(bool bShouldShoot) {
  if (bShouldShoot) {
    m_poStateMachine->bProcessEvent(E_SHOOT);
  } else {
    // The event is sent only from the shooting state, but the shot is ended in any state.
    if (eGetState() == S_SHOOT) m_poStateMachine->bProcessEvent(E_DONE);
    vKillShot();
  }
  m_bFire = bShouldShoot;
}

// ---- States -----------------------------------------------------------------------------------

void CTurretBase::vSetupState() {
  switch (eGetState()) {
    case S_START: setupStateStart(); break;
    case S_END: setupStateEnd(); break;
    case S_IDLE: setupStateIdle(); break;
    case S_SHOOT:
      // Counted on entering the state, so bReportState gives the number of times shooting began.
      vNoteAct(eActAttacked);
      setupStateShoot();
      break;
    case S_DIE: setupStateDie(); break;
    case S_DEAD: setupStateDead(); break;
    case S_INACTIVE: setupStateInactive(); break;
    default: break;
  }
}

bool CTurretBase::bReportState(String& state) const {
  state.printf("%s attacks %d", szStateName(eGetState()), nGetActs(eActAttacked));
  return true;
}

void CTurretBase::vProcessState(float dt) {
  switch (eGetState()) {
    case S_START: processStateStart(dt); break;
    case S_END: processStateEnd(dt); break;
    case S_IDLE: processStateIdle(dt); break;
    case S_SHOOT: processStateShoot(dt); break;
    case S_DIE: processStateDie(dt); break;
    case S_DEAD: processStateDead(dt); break;
    case S_INACTIVE: processStateInactive(dt); break;
    default: break;
  }
}

void CTurretBase::vExitState() {
  switch (eGetState()) {
    case S_START: exitStateStart(); break;
    case S_END: exitStateEnd(); break;
    case S_IDLE: exitStateIdle(); break;
    case S_SHOOT: exitStateShoot(); break;
    case S_DIE: exitStateDie(); break;
    case S_DEAD: exitStateDead(); break;
    case S_INACTIVE: exitStateInactive(); break;
    default: break;
  }
}

bool CTurretBase::bPlaying(const DynamicString& name, int channel) const {
  // The name is used as a pattern and may hold wildcards. An empty name or a channel without an
  // animation never matches.
  const char* current = m_oModelInstance.szAnimation_GetAnimationCurrent(channel);
  return current != nullptr && !name.isEmpty() && simplePatternMatch(name, current, false);
}

void CTurretBase::setupStateStart() {
  // The flag is set to suit the state: left true, an inactive turret would begin to open in its
  // first frame. Values other than 0 and 1 ask for no change of state.
  if (m_nInitialState == 0) {
    m_bActive = false;
    m_poStateMachine->s(S_INACTIVE);
  } else if (m_nInitialState == 1) {
    m_bActive = true;
    m_poStateMachine->s(S_IDLE);
  }
}

void CTurretBase::setupStateIdle() {
  // An idle animation that is already running is left alone, so coming back to this state does not
  // make it jump to its start.
  if (m_oModelInstance.getModelPtr() != nullptr && !bPlaying(m_szAnimIdle, m_nIdleChannel))
    playAnimation(m_szAnimIdle, true, m_nIdleChannel, 1.0f);
}

void CTurretBase::processStateIdle(float dt) {
  switch (aiType) {
    case eAI_Sweeper:
      if (poGetTarget() == nullptr && m_nAutoFire != 1) break;
      // A sweeper that has found its target fires as a tracker does.
      [[fallthrough]];
    case eAI_HeroTracker:
      m_fFireTimer -= dt;
      // The order matters: the ready test can take the hero's slot, so it is asked only when the
      // target can be shot. The timer keeps falling below zero, which repeats the checks in each
      // frame until one succeeds.
      if (m_fFireTimer <= 0.0f && bCanTargetBeShot() && bIsTargetReady()) m_poStateMachine->bProcessEvent(E_SHOOT);
      break;
    case eAI_Scripted:
      m_fFireTimer -= dt;
      if (m_fFireTimer <= 0.0f && m_bFire) m_poStateMachine->bProcessEvent(E_SHOOT);
      break;
    default:
      break;
  }
  m_nPoseChannel = m_nIdleChannel;
}

void CTurretBase::processStateInactive(float dt) {
  const bool bModel = m_oModelInstance.getModelPtr() != nullptr;
  if (m_bActive) {
    // A model without the opening has nothing to wait for.
    const bool bOpening = bModel && bHasAnimation(m_szAnimOpen);
    if (bOpening && !bPlaying(m_szAnimOpen, m_nIdleChannel)) {
      playAnimation(m_szAnimOpen, false, m_nIdleChannel, 1.0f);
      // The old progress may still be 1 and would end the wait below in this same frame.
      m_fAnimProgress = 0.0f;
    }
    if (!bOpening || m_fAnimProgress >= 1.0f) {
      // The head starts from the front when the turret becomes active.
      m_fYaw = 0.0f;
      m_poStateMachine->bProcessEvent(E_ACTIVATE);
    }
    return;
  }
  // The closing waits until postProcessPose has turned the head back almost to the front.
  if (std::fabs(m_fYaw) > kTurretRestYaw || !bModel) return;
  const bool bClosing = bPlaying(m_szAnimClose, m_nIdleChannel);
  // Runs in two steps over several frames: with neither animation playing the closing starts, and
  // when that has finished the rest animation takes over. Once at rest, neither branch applies.
  if (!bClosing && !bPlaying(m_szAnimRest, m_nIdleChannel)) {
    m_fAnimProgress = 0.0f;
    playAnimation(m_szAnimClose, false, m_nIdleChannel, 1.0f);
  } else if (bClosing && m_fAnimProgress >= 1.0f) {
    playAnimation(m_szAnimRest, false, m_nIdleChannel, 1.0f);
  }
}

void CTurretBase::setupStateDie() {
  // Done on entering the state, so another turret can take its turn while this one is still dying.
  vReleaseHeroSlot();
  vVFXPlay(m_nSparksEffect, c_szVFX_Sparks, getWorldPosition(), getOrientation());
  vVFXPlay(m_nSmokeEffect, c_szVFX_Smoke, getWorldPosition(), getOrientation());
  vVFXPlayAndForget(c_szVFX_Death, getWorldPosition(), getOrientation());
  const CDeformableModel* model = m_oModelInstance.getModelPtr();
  // The effects above play even for a turret without a model.
  if (model == nullptr) return;
  for (int part = 0; part < model->getPartCount(); ++part) {
    char name[64];
    propPartName(m_oModelInstance, part, name, sizeof name);
    // Parts with "dead" or "const" in their names are shown and the others hidden: "base_const"
    // stays, "head" goes.
    const bool bShow = simplePatternMatch("*dead*", name, false) || simplePatternMatch("*const*", name, false);
    CGameModelInstance::vPart_Enable(&m_oModelInstance, name, bShow);
  }
}

// ---- Frames of bones ----------------------------------------------------------------------------

void CTurretBase::GetBoneToWorldMatrix(CXForm& out, int bone) const {
  const CDeformableModel* model = m_oModelInstance.getModelPtr();
  // A missing bone falls back to the turret's own frame, so a model without a muzzle bone gives
  // the turret's position as its muzzle.
  if (bone < 0 || model == nullptr || bone >= m_oModelInstance.getBoneCount()) {
    out.setupLocalToParent(getWorldPosition(), getOrientationMatrix());
    return;
  }
  out = m_oModelInstance.getCanonicalToWorldTransform(bone, getWorldPosition(), getOrientationMatrix());
}

void CTurretBase::GetMuzzleToWorld(CXForm& out) const { GetBoneToWorldMatrix(out, m_nMuzzleBone); }

// ---- Saved state --------------------------------------------------------------------------------

int CTurretBase::getSaveStateSize() { return CAnimatedActor::getSaveStateSize() + 4; }

void CTurretBase::saveState(COutStream& stream) {
  propWriteInt32(stream, eGetState());
  CAnimatedActor::saveState(stream);
}

bool CTurretBase::loadState(CInStream& stream, String& error) {
  int32_t state = 0;
  if (!propReadInt32(stream, state)) return propLoadFail(error, "CTurretBase", "state");
  // A number the machine does not know would leave the turret in no state at all.
  bool bKnown = false;
  // Checked against the machine's own table before anything is set, so a bad number leaves the
  // turret as it was.
  const SSM_Table& table = SM_Turret::tables();
  for (int i = 0; i < table.nStateCount; ++i)
    if (table.aeState[i] == state) bKnown = true;
  if (!bKnown) return propLoadFail(error, "CTurretBase", "state");
  m_poStateMachine->vReloadState(static_cast<EState>(state));
  // The flag is not saved but follows from the state; if it stayed true, a turret loaded as
  // inactive would open again in its next frame.
  m_bActive = state != S_INACTIVE;
  // The base reads last because saveState writes its data after the state.
  return CAnimatedActor::loadState(stream, error);
}

/*
 * Gives five kinds of turret their defaults, level properties, set-up and way of firing, by
 * overriding the hooks of the turret base. Set-up lets the base do its part, then looks up bones,
 * adds the shoot and idle channels and caches effects. While shooting, the machine gun and the
 * mortar fire timed pulses, the rocket turret fires on entry, the heat-seeking one after the next
 * pose, and the laser holds a beam that it re-aims after each pose. A finished attack posts
 * E_DONE, and the exit hook frees the hero's slot and restarts the fire timer.
 */
#include "game/weapons/TurretKinds.h"

#include "anim/BlendChannel.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/EntityProperty.h"
#include "framework/GameBase.h"
#include "game/hero/Harvik.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/BeamKinds.h"
#include "game/weapons/ShotBase.h"
#include "physics/Body.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char kLaserTweakPage[] = "Turret Laser";
// The muzzle check starts 2 behind the muzzle and runs 3 along the shot, so it ends 1 beyond the
// muzzle. Changing either number alone moves that end point.
const float kMuzzleCheckBack = 2.0f;
const float kMuzzleCheckLength = 3.0f;
const float kMuzzleCheckRadius = 0.75f;
// Given to the machine gun's shots. Rockets set their own count of 0, and the laser takes its
// count from a level property.
const int kTurretShotReflections = 5;

// One property row of a kind: the tag is the member's name.
struct SKindProperty {
  int nType;
  const char* szLabel;
  const char* szTag;
  // Byte offset of the member inside the kind's class. It must come from the same class the row is
  // registered for, because the property code gets no other hint of where the value lives.
  uintptr_t nOffset;
  int nSize;
};

// Rows are added in table order. The tables are locals of the callers, which works because the
// labels and tags they point to are string literals and outlive the table.
void vAddKindProperties(CEntityClassType& type, const SKindProperty* rows, int count) {
  for (int i = 0; i < count; ++i) type.add(rows[i].nType, rows[i].szLabel, rows[i].szTag, rows[i].nOffset, true, rows[i].nSize);
}

// Builds a row from the member itself, so offset, size and tag cannot drift apart. The tag is the
// member's spelling: renaming a member also renames its property, and data stored under the old
// tag would no longer match. The type is still given by hand and has to agree with the member's.
#define KIND_ROW(Class, type, label, member)                                                      \
  {CEntityProperty::type, label, #member, static_cast<uintptr_t>(ENTITY_MEMBER_OFFSET(Class, member)), \
   static_cast<int>(sizeof(Class::member))}

// Holds one registry entry per kind as a function-local static. It is built on the first call,
// which also builds the base's entry through the parent argument, so the order in which source
// files initialise their statics does not matter.
template <class T>
CEntityClassType& kindEntry(const char* name) {
  static CEntityClassType type(name, &T::CreateFunc, &T::fileVersion, 1, &CTurretBase::registryEntry(), sizeof(T),
                               nullptr);
  return type;
}

template <class T>
void registerKind(CEntityClassTypeRegistry* registry, const char* name) {
  // Properties are added only when registerClass reports success, which keeps a refused
  // registration from adding the rows again. The export to the script machine is made on either
  // outcome.
  if (T::registryEntry().registerClass(registry)) T::initProperties(T::registryEntry());
  OstrelVirtualMachine::exportClass(name, "CTurretBase", -1);
}

// What every kind does after the base's set-up: bones, channels, the five animation names.
void vSetupKind(CTurretBase& turret, CGameModelInstance& model, const char* prefix, bool bBarrel, bool bShootOnMuzzle) {
  // The muzzle bone has to be known before the channels are added, since the shoot channel may be
  // bound to it. The names must match the bones in the model exactly as they are spelled here.
  turret.m_nMuzzleBone = model.nBone_GetIndex("d_muuzle");
  turret.m_nYawBone = model.nBone_GetIndex("d_rotate");
  if (bBarrel) turret.m_nBarrelBone = model.nBone_GetIndex("d_barrel");
  // Without a model no channel is added and the channel members keep the values they had.
  if (model.getModelPtr() != nullptr) {
    // The shoot channel is additive at full weight, so a shot is laid over the pose below it. The
    // idle channel blends and starts at weight 0. A negative index means the channel could not be
    // added, and it must not be passed to getChannel.
    turret.m_nShootChannel =
        model.addChannel(1.0f, bShootOnMuzzle ? turret.m_nMuzzleBone : -1, "Shoot", CHANNEL_ADDITIVE);
    if (turret.m_nShootChannel >= 0) model.getChannel(turret.m_nShootChannel).m_weight = 1.0f;
    turret.m_nIdleChannel = model.addChannel(0.0f, -1, "Idle", CHANNEL_BLEND);
    if (turret.m_nIdleChannel >= 0) model.getChannel(turret.m_nIdleChannel).m_weight = 0.0f;
  }
  const struct {
    DynamicString* pName;
    const char* szSuffix;
  } names[] = {{&turret.m_szAnimRest, "_idle_a"},
               {&turret.m_szAnimIdle, "_idle_b"},
               {&turret.m_szAnimOpen, "_trans_ab"},
               {&turret.m_szAnimClose, "_trans_ba"},
               {&turret.m_szAnimShoot, "_atk_shoot_01"}};
  // The prefix and suffix make the full name: "mgun" and "_atk_shoot_01" give "mgun_atk_shoot_01".
  // The longest name built here, for "heatseek", has 21 characters, well within the 64 of the
  // buffer; snprintf would cut a longer one.
  for (const auto& n : names) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%s", prefix, n.szSuffix);
    *n.pName = text;
  }
}

bool bCacheMuzzle(const char* effect, String& error, CStrList& warnings) {
  return gFx.cacheEffect(effect, error, warnings);
}

// Along the barrel, or, for a target far off the turret's level with vertical movement
// allowed, from the muzzle bone straight at the target (raised to his chest).
CVector vecKindShotDirection(CTurretBase& turret, CGameModelInstance& model, const CXForm& muzzle) {
  // The barrel points along minus row 0 of the muzzle frame. This is also the answer for a turret
  // with no vertical field of movement, even when its target is off level.
  if (!turret.m_bTargetOffLevel || !(turret.m_fTurretFOMVert > 0.0f)) return -muzzle.row(0);
  const CVector from = model.vecBone_GetPos(turret.m_nMuzzleBone);
  CVector to;
  if (CActor* target = turret.poGetTarget()) {
    to = target->getWorldPosition() + CVector(0.0f, CTurretBase::kOffLevelHeight, 0.0f);
  } else {
    // With no target left, the aim is straight ahead: the turret's heading plus its yaw. Copying
    // the height of the start point drops any pitch, so the shot leaves level.
    CEulerAngles facing = turret.getOrientation();
    facing.heading += turret.m_fYaw;
    to = from + orient2Delta(facing);
    to.y = from.y;
  }
  const CVector d = to - from;
  const float l = d.length();
  // A target exactly at the muzzle gives no direction; the zero vector avoids a division by zero.
  return l > 0.0f ? d * (1.0f / l) : kZeroVector;
}

// A shot of the class from the muzzle; a shot that cannot be had is skipped.
void vLaunchShot(const char* className, const SShotInfo& info, bool bMuzzleCheck) {
  // The error text and warnings stay in these locals and are dropped, so a shot that fails to be
  // created leaves no message from here. The classes are cached during set-up, where a failure
  // does get reported.
  DynamicString error;
  CStrList warnings;
  CShotBase* shot = CShotBase::poCreate(error, warnings, className, info);
  if (shot == nullptr || !bMuzzleCheck) return;
  // The check begins behind the muzzle so that it also covers the space the barrel itself
  // occupies. For a muzzle at x = 10 firing along +x it runs from x = 8 to x = 11, with radius
  // 0.75.
  const CVector from = info.xfMuzzle.extractTrans();
  shot->vCheckMuzzleCollision(from - info.vecDirection * kMuzzleCheckBack, info.vecDirection * kMuzzleCheckLength,
                              kMuzzleCheckRadius);
}

// The pulse of the machine gun and the mortar: a shot every interval until the pulse is
// out, then done once the last shoot animation has finished.
template <class T>
void vProcessPulse(T& turret, float dt) {
  // Both ways through the body break, so a frame fires at most one shot, however long it was. The
  // timer restarts from the full interval without carrying over the overshoot: with an interval of
  // 0.1 and frames of 0.04, it goes 0.06, 0.02, -0.02 and fires on the third frame, 0.12 after the
  // last shot. A count of zero or less fires nothing and goes straight to the end test.
  while (turret.m_nShotsFired < turret.m_nBulletsPerShot) {
    turret.m_fShotTimer -= dt;
    if (turret.m_fShotTimer > 0.0f) break;
    ++turret.m_nShotsFired;
    turret.playAnimation(turret.m_szAnimShoot, false, turret.m_nShootChannel, 1.0f);
    turret.fireProjectile(dt);
    turret.m_fShotTimer = turret.m_fTimeBetweenShots;
    break;
  }
  if (turret.m_nShotsFired >= turret.m_nBulletsPerShot && turret.m_fAnimProgress >= 1.0f)
    turret.m_poStateMachine->bProcessEvent(E_DONE);
  // Set after the event, so the shoot channel is still the pose channel on the frame that ends the
  // pulse.
  turret.m_nPoseChannel = turret.m_nShootChannel;
}

// Every kind leaving its shoot state: the hero's slot is free, the timer restarts.
void vLeaveShoot(CTurretBase& turret, float fireTimer) {
  // The timer value is the kind's own pause: the time between pulses for the machine gun and the
  // mortar, the time between shots for the others.
  CTurretBase::vClearHeroSlot();
  turret.m_fFireTimer = fireTimer;
  turret.playAnimation(turret.m_szAnimIdle, true, turret.m_nIdleChannel, 1.0f);
}

// For kinds whose shot is launched once per attack: there is nothing to count, so the end of the
// shoot animation alone ends the state.
void vProcessSingleShot(CTurretBase& turret) {
  if (turret.m_fAnimProgress >= 1.0f) turret.m_poStateMachine->bProcessEvent(E_DONE);
  turret.m_nPoseChannel = turret.m_nShootChannel;
}

// Fills the part of the shot description common to the kinds that launch shots. The turret is both
// weapon and shooter. Fields not set here or by the caller keep the defaults of SShotInfo, so a
// new field needs a sensible default there.
SShotInfo oKindShotInfo(CTurretBase& turret, const CXForm& muzzle, const CVector& direction) {
  SShotInfo info;
  info.poWeapon = &turret;
  info.poShooter = &turret;
  info.xfMuzzle = muzzle;
  info.vecDirection = direction;
  info.fDamage = turret.m_fBulletDmg;
  return info;
}

}  // namespace

#define TURRET_KIND_DEFINITION(Name)                                                \
  int Name::fileVersion = 1;                                                       \
  CEntityClassType& Name::registryEntry() { return kindEntry<Name>(#Name); }       \
  void Name::initClass(CEntityClassTypeRegistry* registry) { registerKind<Name>(registry, #Name); }

// The laser is not in this list because its initClass also has to set up its tweak pages.
TURRET_KIND_DEFINITION(CMachineTurret)
TURRET_KIND_DEFINITION(CMortarTurret)
TURRET_KIND_DEFINITION(CRocketTurret)
TURRET_KIND_DEFINITION(CHeatSeekingTurret)

#undef TURRET_KIND_DEFINITION

// ---- Machine gun ---------------------------------------------------------------------------

namespace {
const char kMachineMuzzle[] = "MFlash\\Turret\\TurretLaserMFlash.lxa";
}

void CMachineTurret::initProperties(CEntityClassType& type) {
  const SKindProperty rows[] = {
      KIND_ROW(CMachineTurret, kTypeFloat, "Bullet Speed", m_fBulletSpeed),
      KIND_ROW(CMachineTurret, kTypeInt, "How many bullets are in each shot", m_nBulletsPerShot),
      KIND_ROW(CMachineTurret, kTypeFloat, "Time between each shot in 1 pulse", m_fTimeBetweenShots),
      KIND_ROW(CMachineTurret, kTypeFloat, "Time between each pulse", m_fTimeBetweenPulse),
      KIND_ROW(CMachineTurret, kTypeFloat, "Bullet Accel", m_fBulletAccel),
      KIND_ROW(CMachineTurret, kTypeFloat, "Push Velocity", m_fPushVelocity),
      KIND_ROW(CMachineTurret, kTypeFloat, "Push Time", m_fPushTime),
      KIND_ROW(CMachineTurret, kTypeFloat, "Time till we Accellerate", m_fTimeTillAccel),
  };
  vAddKindProperties(type, rows, static_cast<int>(sizeof rows / sizeof rows[0]));
}

// By default a pulse is five bullets at least 0.1 s apart, so at least 0.4 s from first to last,
// and the fire timer then restarts at 1 s. The view and movement limits belong to the base, so
// they are assigned in the body rather than in the initialiser list.
CMachineTurret::CMachineTurret()
    : m_fBulletSpeed(200.0f),
      m_nBulletsPerShot(5),
      m_fTimeBetweenShots(0.1f),
      m_fTimeBetweenPulse(1.0f),
      m_fBulletAccel(50.0f),
      m_fPushVelocity(10.0f),
      m_fPushTime(0.35f),
      m_fTimeTillAccel(0.5f),
      m_fShotTimer(0.0f),
      m_nShotsFired(0) {
  modelFileName = "characters\\enemies\\turrets\\turret_mgun\\turret_mgun.dfm";
  m_fTurretHFOV = 90.0f;
  m_fTurretFOMHorz = 35.0f;
  m_fBulletDmg = 200.0f;
}

// A missing muzzle effect or shot class fails the whole set-up, so a turret that gets through has
// both cached before its first attack.
bool CMachineTurret::setup(String& error, CStrList& warnings) {
  if (!CTurretBase::setup(error, warnings)) return false;
  vSetupKind(*this, m_oModelInstance, "mgun", false, true);
  m_fShotTimer = 0.0f;
  if (!bCacheMuzzle(kMachineMuzzle, error, warnings)) return false;
  return CShotBase::bCreateTempAndCache(error, warnings, "CMachineTurretShot");
}

// Gives up the attack instead of pausing it. The shot count goes back to 0, so a pulse stopped
// after 2 of 5 bullets is followed by one of 5, not by the remaining 3, and the full pause must
// run again.
void CMachineTurret::vLineOfSightBlocked() {
  m_fFireTimer = m_fTimeBetweenPulse;
  m_nShotsFired = 0;
  setTargetActor(nullptr);
}

void CMachineTurret::processStateShoot(float dt) { vProcessPulse(*this, dt); }

void CMachineTurret::exitStateShoot() {
  vLeaveShoot(*this, m_fTimeBetweenPulse);
  // Without this the next pulse would start with its count already full and end without firing a
  // bullet.
  m_nShotsFired = 0;
}

void CMachineTurret::fireProjectile(float dt) {
  CXForm muzzle;
  GetMuzzleToWorld(muzzle);
  const CVector direction = vecKindShotDirection(*this, m_oModelInstance, muzzle);
  // The flash takes its orientation from the muzzle frame, not from the shot direction. For an
  // off-level target the two can differ: the flash stays with the barrel while the bullet heads
  // for the target.
  vVFXPlayAndForget(kMachineMuzzle, muzzle.extractTrans(), delta2Orient(-muzzle.row(2)));
  SShotInfo info = oKindShotInfo(*this, muzzle, direction);
  info.fSpeed = m_fBulletSpeed;
  info.fAcceleration = m_fBulletAccel;
  info.fTimeTillAccel = m_fTimeTillAccel;
  info.fPushTime = m_fPushTime;
  info.fPushVelocity = m_fPushVelocity;
  info.nMaxReflections = kTurretShotReflections;
  vLaunchShot("CMachineTurretShot", info, true);
}

// ---- Mortar --------------------------------------------------------------------------------

namespace {
const char kMortarMuzzle[] = "Weapon\\Muzzle\\Mortar\\MortarMuzz.lxa";
}

void CMortarTurret::initProperties(CEntityClassType& type) {
  const SKindProperty rows[] = {
      KIND_ROW(CMortarTurret, kTypeFloat, "Bullet Speed", m_fBulletSpeed),
      KIND_ROW(CMortarTurret, kTypeInt, "How many bullets are in each shot", m_nBulletsPerShot),
      KIND_ROW(CMortarTurret, kTypeFloat, "Time between each shot in 1 pulse", m_fTimeBetweenShots),
      KIND_ROW(CMortarTurret, kTypeFloat, "Time between each pulse", m_fTimeBetweenPulse),
      KIND_ROW(CMortarTurret, kTypeInt, "Max Distance if shooting with no target", m_nMaxFireDistance),
      KIND_ROW(CMortarTurret, kTypeInt, "Min Distance if shooting with no target", m_nMinFireDistance),
  };
  vAddKindProperties(type, rows, static_cast<int>(sizeof rows / sizeof rows[0]));
}

// By default a pulse is three shells at least 0.75 s apart, with the fire timer restarting at 5 s
// afterwards.
CMortarTurret::CMortarTurret()
    : m_fBulletSpeed(200.0f),
      m_nBulletsPerShot(3),
      m_fTimeBetweenShots(0.75f),
      m_fTimeBetweenPulse(5.0f),
      m_nMaxFireDistance(50),
      m_nMinFireDistance(10),
      m_fShotTimer(0.0f),
      m_nShotsFired(0) {
  modelFileName = "characters\\enemies\\turrets\\turret_mortar\\turret_mortar.dfm";
  m_fTurretHFOV = 180.0f;
  m_fTurretFOMHorz = 180.0f;
  m_fBulletDmg = 200.0f;
  m_fTurnSpeed = 5.0f;
}

bool CMortarTurret::setup(String& error, CStrList& warnings) {
  // These limits protect the random draws in vecLandingPoint. A minimum of 1 or more keeps the
  // drawn distance from being 0, and a maximum no smaller than the minimum keeps the span at 1 or
  // more; either one is used as a divisor of %. Bad level data therefore stops here, before the
  // base is set up.
  if (m_nMinFireDistance < 1 || m_nMaxFireDistance < m_nMinFireDistance) {
    error.printf("CMortarTurret::setup: %s needs 1 <= min (%d) <= max (%d) fire distance", getName(),
                 m_nMinFireDistance, m_nMaxFireDistance);
    return false;
  }
  if (!CTurretBase::setup(error, warnings)) return false;
  vSetupKind(*this, m_oModelInstance, "mortar", false, true);
  // A missing sound is only logged, and fireProjectile tests the handle before playing it. The
  // muzzle effect and the area effect are required.
  if (!m_hFireSound.cache("Play_MortarFire")) REDTEXT("Sound", "CMortarTurret::setup: cannot cache Play_MortarFire\n");
  if (!bCacheMuzzle(kMortarMuzzle, error, warnings)) return false;
  return CAreaOfEffect::bCreateTempAndCache(error, warnings, "CAreaOfEffect_Mortar");
}

// As with the machine gun, an interrupted pulse is forgotten and the next one starts from its
// first shell.
void CMortarTurret::vLineOfSightBlocked() {
  m_fFireTimer = m_fTimeBetweenPulse;
  m_nShotsFired = 0;
  setTargetActor(nullptr);
}

void CMortarTurret::processStateShoot(float dt) { vProcessPulse(*this, dt); }

void CMortarTurret::exitStateShoot() {
  vLeaveShoot(*this, m_fTimeBetweenPulse);
  m_nShotsFired = 0;
}

// Chooses where a shell comes down. With a target, the point is led by velocity times kLeadTime
// and put on the floor; without one, it is a random distance ahead along the turret's heading and
// yaw.
CVector CMortarTurret::vecLandingPoint() {
  if (CActor* target = poGetTarget()) {
    CVector point = target->getWorldPosition();
    if (CHarvik* hero = poGetHero()) {
      CVector offset;
      if (dxBody* body = hero->getODEBody(&offset)) {
        const float* v = BodyGetLinearVel(body);
        point += CVector(v[0], v[1], v[2]) * kLeadTime;
      }
    }
    // The height is replaced after the lead has been added, so vertical speed, as in a jump or a
    // fall, does not move the point up or down.
    point.y = target->getFloorHeight();
    return point;
  }
  // The +1 makes both ends possible: with the defaults of 10 and 50 the span is 41, and d falls
  // between 10 and 50 inclusive.
  const int span = m_nMaxFireDistance - m_nMinFireDistance + 1;
  const int d = m_nMinFireDistance + static_cast<int>(randomDraw() % static_cast<uint32_t>(span));
  const float range = static_cast<float>(randomDraw() % static_cast<uint32_t>(d));
  CEulerAngles aim = getOrientation();
  aim.heading += m_fYaw;
  CVector point = getWorldPosition() + orient2Delta(aim) * range;
  // No floor is looked up for this point. The turret's own height stands in for it and removes
  // whatever pitch the orientation added.
  point.y = getWorldPosition().y;
  return point;
}

// No projectile leaves the barrel. The flash and the sound play at the muzzle, while the area
// effect is created directly at the landing point with the turret as its owner.
void CMortarTurret::fireProjectile(float dt) {
  CXForm muzzle;
  GetMuzzleToWorld(muzzle);
  const CVector landing = vecLandingPoint();
  vVFXPlayAndForget(kMortarMuzzle, muzzle.extractTrans(), muzzle.extractPBH_L2P());
  if (m_hFireSound) m_hFireSound.start(muzzle.extractTrans());
  CAreaOfEffect::poCreate("CAreaOfEffect_Mortar", this, landing, getOrientation());
}

// ---- Laser ---------------------------------------------------------------------------------

namespace {
const char kLaserMuzzle[] = "MFlash\\Turret\\TurretLaserMFlash.lxa";
const char kLaserLoop[] = "SFX/Laser/LaserLoop";
}

int CLaserTurret::fileVersion = 1;
const char* const CLaserTurret::kszBeamCore = "fx\\Weapon\\Projectiles\\Lasers\\LightShotgun_Core";
const char* const CLaserTurret::kszBeamBlack = "fx\\Weapon\\Projectiles\\Lasers\\LightShotgun_Black";
// The beams have no start cap. The null names are still passed on wherever a beam is given its
// materials.
const char* const CLaserTurret::kszBeamCapCore = nullptr;
const char* const CLaserTurret::kszBeamCapBlack = nullptr;
SProjectileLightTweaks CLaserTurret::sGVar_ProjectileLightTweaks = {
    255, 0, 255, 0.0f, 20.0f, 20.0f, 1.0f, {false, false, false, false, false, false}};
// One set of tweaks is shared by the laser turrets, which keep pointers to it. A changed maximum
// length therefore reaches a live beam at its turret's next pose.
SProjectileTweaks CLaserTurret::sGVar_ProjectileTweaks;
SProjectileBeamTweaks CLaserTurret::sGVar_ProjectileBeamTweaks;

CEntityClassType& CLaserTurret::registryEntry() { return kindEntry<CLaserTurret>("CLaserTurret"); }

// Written out by hand because of the two tweak set-ups. They stand outside the test, so they run
// whether or not the class was registered by this call.
void CLaserTurret::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) {
    initProperties(registryEntry());
  }
  SetupProjectileTweaks(sGVar_ProjectileTweaks, kLaserTweakPage);
  SetupBeamTweaks(sGVar_ProjectileBeamTweaks, kLaserTweakPage);
  OstrelVirtualMachine::exportClass("CLaserTurret", "CTurretBase", -1);
}

void CLaserTurret::initProperties(CEntityClassType& type) {
  const SKindProperty rows[] = {
      KIND_ROW(CLaserTurret, kTypeFloat, "Time between each Beam", m_fTimeBetweenShots),
      KIND_ROW(CLaserTurret, kTypeFloat, "How long the beam lasts", m_fBeamTime),
      KIND_ROW(CLaserTurret, kTypeFloat, "How much Dmg Per Interval", m_fBeamDmg),
      KIND_ROW(CLaserTurret, kTypeInt, "Max number of reflections", m_nReflectionMax),
  };
  vAddKindProperties(type, rows, static_cast<int>(sizeof rows / sizeof rows[0]));
}

// The zero turn speed and horizontal field of movement make the laser a fixed turret by default.
// The tweak pointers stay null until setup, and CreateShot and postProcessPose allow for that.
CLaserTurret::CLaserTurret()
    : m_fTimeBetweenShots(0.0f),
      m_fBeamTime(0.5f),
      m_fBeamDmg(1000.0f),
      m_nReflectionMax(5),
      m_fBeamTimer(0.5f),
      m_nFlashEffect(0),
      m_poLightTweaks(nullptr),
      m_poProjectileTweaks(nullptr),
      m_poBeamTweaks(nullptr) {
  modelFileName = "characters\\enemies\\turrets\\turret_tesla\\turret_tesla.dfm";
  m_fTurretHFOV = 180.0f;
  m_fTurretFOMHorz = 0.0f;
  m_fTurnSpeed = 0.0f;
  m_bLeadPlayer = false;
}

CLaserTurret::~CLaserTurret() {
  // A beam left behind would keep re-aiming from a turret that is gone.
  vKillShot();
  vSoundKill(m_hLoopSoundInstance);
}

// Gives null when there is no beam or when the handle's actor has been destroyed, so callers must
// test the result each time rather than keep the pointer.
CTurretLaserBeam* CLaserTurret::poGetBeam() const { return dynamic_cast<CTurretLaserBeam*>(m_hBeam.ptr()); }

// The comparison matters because reflected beams name this turret as their creator too. When one
// of them is destroyed, the handle to the main beam must stay as it is.
void CLaserTurret::vForgetBeam(const CTurretLaserBeam* beam) {
  if (poGetBeam() == beam) m_hBeam = CEntityHandle<CActor>();
}

bool CLaserTurret::setup(String& error, CStrList& warnings) {
  // Repeats the constructor's choice, since this is a level property and may have been given
  // another value in between.
  m_bLeadPlayer = false;
  // Builds beams with the materials a real shot uses and ends them at once, so that creation and
  // material set-up have been gone through before the first attack. They get no creator. Failing
  // to create one just ends the loop and does not fail the set-up.
  for (int i = 0; i < kWarmBeams; ++i) {
    CTurretLaserBeam* beam = dynamic_cast<CTurretLaserBeam*>(CProjectile_Base::CreateProjectile("CTurretLaserBeam"));
    if (beam == nullptr) break;
    beam->SetBeamMtrl(0, kszBeamCore);
    beam->SetBeamMtrl(1, kszBeamBlack);
    beam->SetBeamMtrlStartCap(0, kszBeamCapCore);
    beam->SetBeamMtrlStartCap(1, kszBeamCapBlack);
    beam->setupProjectile();
    beam->die();
  }
  m_poLightTweaks = &sGVar_ProjectileLightTweaks;
  m_poProjectileTweaks = &sGVar_ProjectileTweaks;
  m_poBeamTweaks = &sGVar_ProjectileBeamTweaks;
  if (!CTurretBase::setup(error, warnings)) return false;
  vSetupKind(*this, m_oModelInstance, "tesla", false, true);
  // The first beam waits out the same pause as later ones.
  m_fFireTimer = m_fTimeBetweenShots;
  if (!m_hLoopSound.cache(kLaserLoop)) REDTEXT("Sound", "CLaserTurret::setup: cannot cache %s\n", kLaserLoop);
  return bCacheMuzzle(kLaserMuzzle, error, warnings);
}

void CLaserTurret::vLineOfSightBlocked() {
  m_fFireTimer = m_fTimeBetweenShots;
  setTargetActor(nullptr);
}

void CLaserTurret::vKillShot() {
  vSoundKill(m_hLoopSoundInstance);
  if (CTurretLaserBeam* beam = poGetBeam()) {
    // The handle is emptied before die(), so anything the beam's end sets off, such as
    // vForgetBeam, finds the turret already without a beam. Calling vKillShot again with no beam
    // is harmless.
    m_hBeam = CEntityHandle<CActor>();
    beam->die();
  }
}

void CLaserTurret::postProcessPose(float dt) {
  // The base goes first so that the muzzle is read from the finished pose. The beam then follows
  // the barrel each frame, starting at the muzzle and reaching fMaxLength along it. A direction of
  // zero length is left as it is, which puts both ends of the beam at the muzzle.
  CTurretBase::postProcessPose(dt);
  CTurretLaserBeam* beam = poGetBeam();
  if (beam == nullptr || m_poBeamTweaks == nullptr) return;
  CXForm muzzle;
  GetMuzzleToWorld(muzzle);
  CVector along = -muzzle.row(0);
  const float l = along.length();
  if (l > 0.0f) along = along * (1.0f / l);
  const CVector from = muzzle.extractTrans();
  beam->SetStartEndPoints(from, from + along * m_poBeamTweaks->fMaxLength);
}

void CLaserTurret::setupStateShoot() {
  playAnimation(m_szAnimShoot, false, m_nShootChannel, 1.0f);
  m_fBeamTimer = m_fBeamTime;
  FireWeapon();
}

void CLaserTurret::processStateShoot(float dt) {
  // The state ends only when both the animation and the beam time are over: a 0.5 s beam with a
  // 0.8 s animation ends at about 0.8 s. A beam time of zero or less never posts E_DONE here, so
  // the beam stays on until something else takes the turret out of the state.
  if (m_fBeamTime > 0.0f) {
    m_fBeamTimer -= dt;
    if (m_fAnimProgress >= 1.0f && m_fBeamTimer <= 0.0f) m_poStateMachine->bProcessEvent(E_DONE);
  }
  m_nPoseChannel = m_nShootChannel;
}

// Removes what FireWeapon started: loop sound, flash and beam. The beam has to go here because its
// turret would otherwise keep re-aiming it after the attack.
void CLaserTurret::exitStateShoot() {
  vSoundKill(m_hLoopSoundInstance);
  vLeaveShoot(*this, m_fTimeBetweenShots);
  vVFXKill(m_nFlashEffect);
  vKillShot();
}

void CLaserTurret::FireWeapon() {
  CXForm muzzle;
  GetMuzzleToWorld(muzzle);
  const CVector from = muzzle.extractTrans();
  // The flash and the sound instance are kept in members, unlike the play-and-forget effects of
  // the other kinds, because they must be stopped when the attack ends.
  vVFXPlay(m_nFlashEffect, kLaserMuzzle, from, muzzle.extractPBH_L2P());
  if (m_hLoopSound) m_hLoopSoundInstance = m_hLoopSound.start(from);
  CreateShot(from, -muzzle.row(0), nullptr, m_nReflectionMax, this, this);
}

// Makes either the turret's main beam, when parent is null, or a further segment hung on its
// parent. The reflection count is handed on to the beam's init. Returns null when no beam can be
// created.
CTurretLaserBeam* CLaserTurret::CreateShot(const CVector& start, const CVector& direction, CTurretLaserBeam* parent,
                                           int reflections, CActor* owner, CActor* weapon) {
  CTurretLaserBeam* beam = dynamic_cast<CTurretLaserBeam*>(CProjectile_Base::CreateProjectile("CTurretLaserBeam"));
  if (beam == nullptr) return nullptr;
  beam->SetBeamMtrl(0, kszBeamCore);
  beam->SetBeamMtrl(1, kszBeamBlack);
  beam->SetBeamMtrlStartCap(0, kszBeamCapCore);
  beam->SetBeamMtrlStartCap(1, kszBeamCapBlack);
  beam->setupProjectile();
  CMatrix rotation;
  rotation.genMatrix(getOrientation());
  beam->setPos(&start, &rotation);
  beam->setLightTweaks(m_poLightTweaks);
  beam->setProjectileTweaks(m_poProjectileTweaks);
  beam->setProjectileBeamTweaks(m_poBeamTweaks);
  // Only a beam without a parent is stored in m_hBeam, so it is the one re-aimed and killed by the
  // turret. Its process priority is set one above the turret's own.
  if (parent != nullptr) {
    parent->setChild(beam);
  } else {
    m_hBeam = CEntityHandle<CActor>(beam);
    beam->setProcessPriority(getProcessPriority() + 1);
  }
  beam->setCreator(this);
  // Missing tweaks count as zero speed and zero length, which gives a beam whose two ends
  // coincide.
  const float speed = m_poProjectileTweaks != nullptr ? m_poProjectileTweaks->fInitialSpeed : 0.0f;
  const float maxLength = m_poBeamTweaks != nullptr ? m_poBeamTweaks->fMaxLength : 0.0f;
  beam->init(owner, weapon, direction * speed, m_fBeamTime, m_fBeamDmg, reflections, parent != nullptr, false);
  const float l = direction.length();
  // The velocity above uses the direction as given, but the end point needs a unit vector so that
  // the beam is exactly maxLength long.
  const CVector unit = l > 0.0f ? direction * (1.0f / l) : kZeroVector;
  beam->SetStartEndPoints(start, start + unit * maxLength);
  if (gGameBase != nullptr) gGameBase->enableActor(beam, true);
  // Cleared after the beam has been enabled, so this has the last word on the flag in this method.
  beam->setActorFlags(beam->getActorFlags() & ~CActorBase::kFlagListedForRendering);
  return beam;
}

void CTurretLaserBeam::OnDestroyed() {
  // Lets a beam that ends by itself clear its turret's handle. The cast gives null for a beam
  // without a creator, such as those made during the turret's set-up, and they skip this step.
  if (CLaserTurret* turret = dynamic_cast<CLaserTurret*>(poGetCreator())) turret->vForgetBeam(this);
  CProjectile_Base::OnDestroyed();
}

// ---- Rocket --------------------------------------------------------------------------------

namespace {
const char kRocketMuzzle[] = "Weapon\\Muzzle\\Rocket\\RocketMuzz.lxa";
}

void CRocketTurret::initProperties(CEntityClassType& type) {
  const SKindProperty rows[] = {
      KIND_ROW(CRocketTurret, kTypeFloat, "Rocket Speed", m_fRocketSpeed),
      KIND_ROW(CRocketTurret, kTypeFloat, "Rocket Accel", m_fRocketAccel),
      KIND_ROW(CRocketTurret, kTypeFloat, "Time between each shot", m_fTimeBetweenShots),
      KIND_ROW(CRocketTurret, kTypeFloat, "Time till we Accellerate", m_fTimeTillAccel),
  };
  vAddKindProperties(type, rows, static_cast<int>(sizeof rows / sizeof rows[0]));
}

// Like the laser, this turret does not turn by default: its turn speed and horizontal field of
// movement are both 0.
CRocketTurret::CRocketTurret()
    : m_fRocketSpeed(10.0f), m_fRocketAccel(50.0f), m_fTimeBetweenShots(3.0f), m_fTimeTillAccel(1.0f) {
  modelFileName = "characters\\enemies\\turrets\\turret_rocket\\turret_rocket.dfm";
  m_fTurretHFOV = 180.0f;
  m_fTurretFOMHorz = 0.0f;
  m_fBulletDmg = 5000.0f;
  m_fTurnSpeed = 0.0f;
}

bool CRocketTurret::setup(String& error, CStrList& warnings) {
  if (!CTurretBase::setup(error, warnings)) return false;
  vSetupKind(*this, m_oModelInstance, "rocket", true, true);
  if (!bCacheMuzzle(kRocketMuzzle, error, warnings)) return false;
  return CShotBase::bCreateTempAndCache(error, warnings, "CRocketTurretShot");
}

void CRocketTurret::vLineOfSightBlocked() {
  m_fFireTimer = m_fTimeBetweenShots;
  setTargetActor(nullptr);
}

// The rocket is launched on entry to the state, from the muzzle as it was last posed, and
// processStateShoot then just waits for the animation.
void CRocketTurret::setupStateShoot() {
  playAnimation(m_szAnimShoot, false, m_nShootChannel, 1.0f);
  fireProjectile();
}

void CRocketTurret::processStateShoot(float dt) { vProcessSingleShot(*this); }

void CRocketTurret::exitStateShoot() { vLeaveShoot(*this, m_fTimeBetweenShots); }

void CRocketTurret::fireProjectile() {
  CXForm muzzle;
  GetMuzzleToWorld(muzzle);
  const CVector direction = vecKindShotDirection(*this, m_oModelInstance, muzzle);
  // The flash leaves sideways from the tube: the frame turned a quarter about its row 1.
  CXForm flash = muzzle;
  // Both rows are read from muzzle, not from flash, so the first assignment does not spoil the
  // second. The minus sign keeps the frame a pure rotation instead of a mirror image.
  flash.setRow(0, -muzzle.row(2));
  flash.setRow(2, muzzle.row(0));
  vVFXPlayAndForget(kRocketMuzzle, muzzle.extractTrans(), flash.extractPBH_L2P());
  SShotInfo info = oKindShotInfo(*this, muzzle, direction);
  info.nShotType = eShotType_Rocket;
  info.eDamageType = eDamageKnockdown;
  info.nMaxReflections = 0;
  info.fSpeed = m_fRocketSpeed;
  info.fAcceleration = m_fRocketAccel;
  info.fTimeTillAccel = m_fTimeTillAccel;
  vLaunchShot("CRocketTurretShot", info, true);
}

// ---- Heat-seeking ----------------------------------------------------------------------------

namespace {
const char kHeatMuzzle[] = "Weapon\\Muzzle\\Heat\\HeatMuzz.lxa";
}

// Launch points in metres relative to the turret, four on each side, turned with the yaw bone. A
// volley uses them in order, so the default three rockets leave from the first three, all on the
// same side.
const CVector CHeatSeekingTurret::kavecTubeOffsets[kTubeCount] = {
    CVector(-0.891f, 1.3f, 0.087f), CVector(-0.891f, 1.3f, 0.362f), CVector(-0.891f, 1.3f, 0.635f),
    CVector(-0.553f, 1.3f, 0.874f), CVector(0.558f, 1.3f, 0.874f),  CVector(0.895f, 1.3f, 0.635f),
    CVector(0.895f, 1.3f, 0.362f),  CVector(0.895f, 1.3f, 0.087f)};

void CHeatSeekingTurret::initProperties(CEntityClassType& type) {
  typedef CHeatSeekingTurret T;
  const SKindProperty rows[] = {
      KIND_ROW(T, kTypeFloat, "Rocket Speed", m_fRocketSpeed),
      KIND_ROW(T, kTypeFloat, "Rocket Accel", m_fRocketAccel),
      KIND_ROW(T, kTypeFloat, "Time between each shot", m_fTimeBetweenShots),
      KIND_ROW(T, kTypeFloat, "Time till we Accellerate", m_fTimeTillAccel),
      KIND_ROW(T, kTypeFloat, "Time till we start seeking", m_fTimeTillSeek),
      KIND_ROW(T, kTypeFloat, "Max life time", m_fRocketLifeTime),
      KIND_ROW(T, kTypeFloat, "Starting turn speed", m_fInitialTurnSpeed),
      KIND_ROW(T, kTypeFloat, "Midway turn speed", m_fMidTurnSpeed),
      KIND_ROW(T, kTypeFloat, "ending turn speed", m_fFinalTurnSpeed),
      KIND_ROW(T, kTypeFloat, "How till we reach initial turn speed", m_fInitialTurnTime),
      KIND_ROW(T, kTypeFloat, "How long till we reach mid way turn speed", m_fMidTurnTime),
      KIND_ROW(T, kTypeFloat, "How long till we reach our final turn speed", m_fFinalTurnTime),
      KIND_ROW(T, kTypeInt, "Number of rockets to fire.", m_nRocketsToFire),
      KIND_ROW(T, kTypeFloat, "Random Spread Max", m_fInitialPeturb),
      KIND_ROW(T, kTypeFloat, "Max Speed", m_fMaxSpeed),
      KIND_ROW(T, kTypeFloat, "Push Velocity", m_fPushVelocity),
      KIND_ROW(T, kTypeFloat, "Push Time", m_fPushTime),
  };
  vAddKindProperties(type, rows, static_cast<int>(sizeof rows / sizeof rows[0]));
}

CHeatSeekingTurret::CHeatSeekingTurret()
    : m_fRocketSpeed(5.0f),
      m_fRocketAccel(15.0f),
      m_fTimeBetweenShots(5.0f),
      m_fTimeTillAccel(1.0f),
      m_fTimeTillSeek(0.5f),
      m_fRocketLifeTime(20.0f),
      m_fInitialTurnSpeed(1.0f),
      m_fMidTurnSpeed(50.0f),
      m_fFinalTurnSpeed(200.0f),
      m_fInitialTurnTime(1.0f),
      m_fMidTurnTime(2.0f),
      m_fFinalTurnTime(5.0f),
      m_nRocketsToFire(3),
      m_fInitialPeturb(23.0f),
      m_fMaxSpeed(50.0f),
      m_fPushVelocity(20.0f),
      m_fPushTime(0.5f),
      m_bFirePending(false) {
  modelFileName = "characters\\enemies\\turrets\\turret_heatseek\\turret_heatseek.dfm";
  m_fTurretHFOV = 180.0f;
  m_fTurretFOMHorz = 0.0f;
  m_fBulletDmg = 1000.0f;
  m_fTurnSpeed = 0.0f;
}

bool CHeatSeekingTurret::setup(String& error, CStrList& warnings) {
  if (!CTurretBase::setup(error, warnings)) return false;
  // The last argument keeps the shoot channel off the muzzle bone: it is added with bone -1, as
  // the idle channel is.
  vSetupKind(*this, m_oModelInstance, "heatseek", true, false);
  if (!bCacheMuzzle(kHeatMuzzle, error, warnings)) return false;
  return CShotBase::bCreateTempAndCache(error, warnings, "CHeatSeekingTurretShot");
}

void CHeatSeekingTurret::vLineOfSightBlocked() {
  m_fFireTimer = m_fTimeBetweenShots;
  setTargetActor(nullptr);
}

// Limits the level's value to the tubes there are: -1 gives 0, 3 stays 3, and a number above
// kTubeCount gives kTubeCount. This keeps the volley inside the offset table.
int CHeatSeekingTurret::nRocketsThisVolley() const { return std::min(std::max(m_nRocketsToFire, 0), kTubeCount); }

void CHeatSeekingTurret::postProcessPose(float dt) {
  CTurretBase::postProcessPose(dt);
  if (!m_bFirePending) return;
  // Cleared before the rockets go, so one entry into the shoot state gives one volley, even though
  // this method runs again on later poses.
  m_bFirePending = false;
  // After the pose, so that the rockets leave from the freshly posed tubes.
  const int count = nRocketsThisVolley();
  for (int tube = 0; tube < count; ++tube) fireProjectile(tube);
}

void CHeatSeekingTurret::setupStateShoot() {
  playAnimation(m_szAnimShoot, false, m_nShootChannel, 1.0f);
  // Only a request: the volley itself is launched by the next postProcessPose.
  m_bFirePending = true;
}

void CHeatSeekingTurret::processStateShoot(float dt) { vProcessSingleShot(*this); }

void CHeatSeekingTurret::exitStateShoot() { vLeaveShoot(*this, m_fTimeBetweenShots); }

// Uses only the rotation of the yaw frame; the offsets count from the turret's position, not from
// the bone's. With no rotation, tube 0 lies about (-2.92, 4.27, 0.29) feet from the turret.
CVector CHeatSeekingTurret::vecTubeLaunchPoint(int tube, const CXForm& yawFrame) const {
  // The yaw frame is already in world space: its rotation carries the turret's own.
  return getWorldPosition() + yawFrame.rotate(kavecTubeOffsets[tube] * kFeetPerMetre);
}

void CHeatSeekingTurret::fireProjectile(int tube) {
  if (tube < 0 || tube >= kTubeCount) return;
  CXForm muzzle;
  GetMuzzleToWorld(muzzle);
  // The direction does not depend on the tube, so the rockets of a volley are all given the same
  // one; the random spread goes along separately in fLaunchSpread.
  const CVector direction = vecKindShotDirection(*this, m_oModelInstance, muzzle);
  CXForm yawFrame;
  GetBoneToWorldMatrix(yawFrame, m_nYawBone);
  const CVector launch = vecTubeLaunchPoint(tube, yawFrame);
  vVFXPlayAndForget(kHeatMuzzle, launch, yawFrame.extractPBH_L2P());
  // The shot's frame is the yaw frame moved to the tube, row 3 being its translation. The muzzle
  // bone serves only for the direction.
  CXForm from = yawFrame;
  from.setRow(3, launch);
  SShotInfo info = oKindShotInfo(*this, from, direction);
  info.nShotType = eShotType_Homing;
  info.fSpeed = m_fRocketSpeed;
  info.fAcceleration = m_fRocketAccel;
  info.fTimeTillAccel = m_fTimeTillAccel;
  info.fLifeTime = m_fRocketLifeTime;
  info.fTurnSpeedInitial = m_fInitialTurnSpeed;
  info.fTurnSpeedMid = m_fMidTurnSpeed;
  info.fTurnSpeedFinal = m_fFinalTurnSpeed;
  info.fTurnTimeInitial = m_fInitialTurnTime;
  info.fTurnTimeMid = m_fMidTurnTime;
  info.fTurnTimeFinal = m_fFinalTurnTime;
  // The waiting time before seeking is separate from the three turn speeds and their times, which
  // describe how sharply the rocket may turn as it flies.
  info.fTurnWaitTime = m_fTimeTillSeek;
  info.fLaunchSpread = m_fInitialPeturb;
  info.fPushTime = m_fPushTime;
  info.fPushVelocity = m_fPushVelocity;
  // Launched without the muzzle check, which the machine gun and the rocket turret ask for.
  vLaunchShot("CHeatSeekingTurretShot", info, false);
}

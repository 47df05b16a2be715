/*
 * Creates, launches, draws and retires shots, which are pooled by class name. A launch takes a
 * parked shot or builds and sets up a new one, places it at the muzzle, enables it and then
 * initialises it from the launch record. Death kills the trail, disables the shot and parks it for
 * the next launch, so the same object lives many times and each launch has to reset its state.
 * Assets are named before setup, which caches them once, and they stay with the object across its
 * lives.
 */
#include "game/weapons/ShotBase.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/ai/Awareness.h"
#include "game/hero/Harvik.h"
#include "game/props/VexlerChallenge.h"
#include "physics/Ground.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>
#include <initializer_list>

int CShotBase::fileVersion = 1;

namespace {

// kFlagDynamic matters beyond creation: vDie parks only shots that carry it.
const uint32_t kShotActorFlags =
    CActorBase::kFlagListedForRendering | CActorBase::kFlagMayProcess | CActorBase::kFlagAlwaysProcess |
    CActorBase::kFlagDynamic;
const int kShotDrawTransparent = 0x2;
// The query purposes that may hit a rocket or a missile: general, melee weapon sweeps, shots.
const int kShotHittablePurposeGeneral = 0;
const int kShotHittablePurposeMelee = 2;
const int kShotHittablePurposeShot = 5;
const int kShotGroundNone = 1;  // "no"
// Pi / 180; the default launch spread of 5 degrees becomes about 0.087 radians.
const float kShotDegToRad = 0.017453292f;

}  // namespace

bool bIsHeroShield(const CActor* actor) { return actor != nullptr && actor->isOfType("CShield"); }

// Defaults for a caller who fills in only part of the record. They replace the values of the plain
// vInit at launch: a speed left alone is 2 here, not the 200 set there. The direction starts as
// zero, which leaves a shot without velocity unless the caller sets it or the homing launch picks
// its own.
SShotInfo::SShotInfo()
    : poWeapon(nullptr),
      poShooter(nullptr),
      hTarget(gHeroList[0]),
      vecTargetOffset(0.0f, 3.0f, 0.0f),
      xfMuzzle(kXFormIdentity),
      vecDirection(0.0f, 0.0f, 0.0f),
      nShotType(eShotType_Plain),
      eDamageType(eDamageBullet),
      nMaxReflections(0),
      fDamage(20.0f),
      fSpeed(2.0f),
      fAcceleration(0.0f),
      fTimeTillAccel(0.0f),
      fLifeTime(10.0f),
      fTurnSpeedInitial(100.0f),
      fTurnSpeedMid(20.0f),
      fTurnSpeedFinal(0.0f),
      fTurnTimeInitial(3.0f),
      fTurnTimeMid(5.0f),
      fTurnTimeFinal(7.0f),
      fTurnWaitTime(0.5f),
      fLaunchSpread(5.0f),
      fMaxSpeed(500.0f),
      fPushTime(0.0f),
      fPushVelocity(0.0f),
      bCollide(true) {}

// The entry is built on the first call, so other classes can ask for it as their parent whatever
// the order of static initialisation.
CEntityClassType& CShotBase::registryEntry() {
  static CEntityClassType type("CShotBase", &CShotBase::CreateFunc, &fileVersion, 1, &CActor::registryEntry(),
                               sizeof(CShotBase), nullptr);
  return type;
}

void CShotBase::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CShotBase", "CActor", sizeof(CShotBase));
}

CShotBase::CShotBase()
    : m_szTrailVFX(nullptr),
      m_szImpactVFX(nullptr),
      m_szImpactVFXOverride(nullptr),
      m_szShieldImpactVFX(nullptr),
      m_szReflectVFX(nullptr),
      m_szFireSound(nullptr),
      m_nTrailVFX(0) {
  // The asset names are set here and not in vInit, because vInit runs again at each launch and
  // must not wipe what vSetAssets gave the object.
  m_oModel.setModelName("");
  vInit();
}

// The trail reads its position through pointers into this object, so it must end before the memory
// goes.
CShotBase::~CShotBase() { vVFXKill(m_nTrailVFX); }

// Must come before setup, which caches whatever is named at that moment. The effect and sound
// names are kept as bare pointers, so the strings have to outlive the shot; string literals do.
void CShotBase::vSetAssets(const char* model, const char* trailVFX, const char* impactVFX,
                           const char* shieldImpactVFX, const char* reflectVFX, const char* fireSound) {
  m_oModel.setModelName(model != nullptr ? model : "");
  m_szTrailVFX = trailVFX;
  m_szImpactVFX = impactVFX;
  m_szShieldImpactVFX = shieldImpactVFX;
  m_szReflectVFX = reflectVFX;
  m_szFireSound = fireSound;
}

// Wipes everything a former life may have left. Reflection count, opacity, last reflector and
// guaranteed target are not part of the launch record, so this is where a recycled shot gets them
// back to their starting values; a caller who wants a guaranteed target must set it after the
// launch.
void CShotBase::vInit() {
  m_hLaunchWeapon = CEntityHandle<CActor>();
  m_bMuzzleHit = false;
  m_hWeapon = CEntityHandle<CActor>();
  m_hShooter = CEntityHandle<CActor>();
  m_hLastReflector = CEntityHandle<CActor>();
  m_bLastReflectorWorld = false;
  m_nLastReflectorRoom = m_nLastReflectorPart = m_nLastReflectorTriangle = -1;
  m_poLastReflectorNode = nullptr;
  m_hLastShield = CEntityHandle<CActor>();
  m_hTarget = CEntityHandle<CActor>(gHeroList[0]);
  m_vecTargetOffset = CVector(0.0f, 3.0f, 0.0f);
  m_hActor_GuaranteedTarget = CEntityHandle<CActor>();
  m_fGuaranteedTargetHeight = 0.0f;
  m_szImpactVFXOverride = nullptr;
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecAcceleration = CVector(0.0f, 0.0f, 0.0f);
  // Reads the current position, so at launch the shot must already stand at the muzzle.
  m_vecLaunchPos = getWorldPosition();
  m_vecStartPos = CVector(0.0f, 0.0f, 0.0f);
  m_fDamage = 0.0f;
  m_fOpacity = 1.0f;
  m_fLifeRemaining = 10.0f;
  m_fLifeTime = 10.0f;
  m_fSpeed = 200.0f;
  m_fTimeTillAccel = 0.0f;
  m_fAcceleration = 0.0f;
  m_fTurnSpeedInitial = 0.8f;
  m_fTurnSpeedMid = 20.0f;
  m_fTurnSpeedFinal = 0.2f;
  m_fTurnWaitTime = 2.0f;
  m_fLaunchSpread = 5.0f;
  m_fTurnTimeInitial = 3.0f;
  m_fTurnTimeMid = 5.0f;
  m_fTurnTimeFinal = 7.0f;
  m_fMaxSpeed = 500.0f;
  m_fPushTime = 0.0f;
  m_fPushVelocity = 0.0f;
  m_nReflections = 0;
  m_nMaxReflections = 0;
  m_bShieldContact = false;
  m_bCollide = true;
  m_nShotType = eShotType_Plain;
  m_eDamageType = eDamageBullet;
}

// Launches the shot: resets it, copies the record over the defaults, then derives velocity and
// acceleration and starts sound and trail. The position must be set beforehand, since the start
// point, the sound and the trail are all taken from it.
void CShotBase::vInit(SShotInfo info) {
  vInit();
  m_hLaunchWeapon = CEntityHandle<CActor>(info.poWeapon);
  m_hWeapon = CEntityHandle<CActor>(info.poWeapon);
  m_hShooter = CEntityHandle<CActor>(info.poShooter);
  m_hTarget = info.hTarget;
  m_vecTargetOffset = info.vecTargetOffset;
  m_fTurnSpeedInitial = info.fTurnSpeedInitial;
  m_fTurnSpeedMid = info.fTurnSpeedMid;
  m_fTurnSpeedFinal = info.fTurnSpeedFinal;
  m_fTurnWaitTime = info.fTurnWaitTime;
  m_fTurnTimeInitial = info.fTurnTimeInitial;
  m_fTurnTimeMid = info.fTurnTimeMid;
  m_fTurnTimeFinal = info.fTurnTimeFinal;
  m_fLifeTime = info.fLifeTime;
  m_fLifeRemaining = info.fLifeTime;
  m_fSpeed = info.fSpeed;
  m_fAcceleration = info.fAcceleration;
  m_fTimeTillAccel = info.fTimeTillAccel;
  m_fDamage = info.fDamage;
  m_fLaunchSpread = info.fLaunchSpread;
  m_fMaxSpeed = info.fMaxSpeed;
  m_fPushTime = info.fPushTime;
  m_fPushVelocity = info.fPushVelocity;
  m_nMaxReflections = info.nMaxReflections;
  m_bCollide = info.bCollide;
  m_nShotType = info.nShotType;
  m_eDamageType = info.eDamageType;

  // A homing shot with a weapon ignores the given direction and leaves along the weapon's up
  // vector, scattered by the launch spread.
  CVector direction = info.vecDirection;
  if (m_nShotType == eShotType_Homing && info.poWeapon != nullptr)
    direction = perturbVector(info.poWeapon->vecGetUpward(), m_fLaunchSpread * kShotDegToRad);
  // A zero direction is left alone, as it has no length to divide by; the shot then gets zero
  // velocity and acceleration. Otherwise only the heading counts: (0, 0, 4) at speed 2 becomes (0,
  // 0, 1) and gives a velocity of (0, 0, 2).
  if (direction.length() > 0.0f) direction.normalize();
  m_vecVelocity = direction * m_fSpeed;
  m_vecAcceleration = direction * m_fAcceleration;

  m_vecStartPos = getWorldPosition();
  if (m_hFireSound) m_hFireSound.start(getWorldPosition());
  vRestartTrail();

  const int targetFlags = c_mGameActorFlag_Targetable | c_mGameActorFlag_ShieldTarget;
  if (m_nShotType == eShotType_Homing) {
    // The box is what collideWithMe tests, so it is taken from the model, provided one is loaded.
    if (m_oModel.getModelPtr() != nullptr) setBoundingBox(m_oModel.getBoundingBox());
    setActorFlags(getActorFlags() | kFlagCollides);
    vSetGameActorFlag(targetFlags, true);
    // The hero may throw his shield at an incoming missile.
    if (CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0])) hero->vAddPossibleTarget(this, true);
  } else {
    // Cleared explicitly, because a recycled shot may have been a homing one in its last life and
    // would still carry these flags.
    vSetGameActorFlag(targetFlags, false);
    setActorFlags(getActorFlags() & ~static_cast<uint32_t>(kFlagCollides));
  }
}

// Ends the trail of a former life, if any, and starts a new one. The effect is handed the
// addresses of the shot's position and matrix and so follows it without updates; vDie and the
// destructor therefore kill it.
void CShotBase::vRestartTrail() {
  vVFXKillAndPlay(m_nTrailVFX, m_szTrailVFX, getWorldPosition(), getOrientation());
  if (m_nTrailVFX != 0) gFx.attachEffectPositionAndOrientation(m_nTrailVFX, &getWorldPosition(), &getOrientationMatrix());
}

// A named model or effect that cannot be cached fails the whole setup, while sounds never do.
bool CShotBase::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (m_oModel.getModelName()[0] != '\0' && !m_oModel.cache(error, warnings, false)) return false;
  for (const char* effect : {m_szTrailVFX, m_szImpactVFX, m_szReflectVFX, m_szShieldImpactVFX})
    if (effect != nullptr && !gFx.cacheEffect(effect, error, warnings)) return false;
  if (m_szFireSound != nullptr) m_hFireSound.cache(m_szFireSound);
  m_hShieldHitSound.cache("Play_ShieldHit");
  m_hShieldMissSound.cache("Play_ShieldMiss");
  for (int g = 0; g < kGroundTypeCount; ++g) {
    char name[64];
    const char* code = getGroundTypeCode(g);
    std::snprintf(name, sizeof(name), "SFX/BulletImpacts/impact_%s", code != nullptr ? code : "co");
    // A ground type without a sound of its own falls back to the "co" impact, the same one used
    // when the type has no code.
    if (!m_ahImpactSound[g].cache(name)) m_ahImpactSound[g].cache("SFX/BulletImpacts/impact_co");
  }
  return true;
}

void CShotBase::vPlayImpactSound(int groundType, const CVector& position) {
  // An index out of range, such as -1, or a sound that was not cached plays nothing.
  if (groundType >= 0 && groundType < kGroundTypeCount && m_ahImpactSound[groundType])
    m_ahImpactSound[groundType].start(position);
}

CModelInstance* CShotBase::getModelInstancePtr() {
  return m_oModel.getModelName()[0] != '\0' ? &m_oModel : nullptr;
}

CDisplayListNode* CShotBase::addToDisplayList(CDisplayList& displayList) {
  // Leaves before instance() is called, so that every instance() below is matched by its
  // instanceRestore().
  if (m_oModel.getModelName()[0] == '\0' || m_oModel.getModelPtr() == nullptr) return nullptr;
  instance(displayList);
  int flags = m_oModel.getDisplayListFlags();
  // A partly faded shot has to be blended, so it is also flagged as transparent; at an opacity of
  // 1 the model's own flags stand.
  if (m_fOpacity < 1.0f) flags |= kShotDrawTransparent;
  CDisplayListNode* node = m_oModel.addToDisplayListNoTrivialReject(displayList, flags, this, SModelRenderOptions());
  displayList.instanceRestore();
  return node;
}

// Lets a query hit the shot's bounding box, but only for the two listed shot types and three
// purposes: a query of purpose 3 passes even through a homing missile.
bool CShotBase::collideWithMe(CCollisionInfo& info) {
  if (m_nShotType != eShotType_Rocket && m_nShotType != eShotType_Homing) return false;
  if (info.m_nPurpose != kShotHittablePurposeGeneral && info.m_nPurpose != kShotHittablePurposeMelee &&
      info.m_nPurpose != kShotHittablePurposeShot)
    return false;
  info.ignoreActorType("CShotBase");
  if (!collideWithMyBoundingBox(info)) return false;
  info.getResult()->m_context.m_nSurface = kShotGroundNone;
  return true;
}

// Only a homing shot without a guaranteed target can be shot down; others refuse the damage and
// fly on. Effect and event come before vDie, while the shot is still enabled and in place.
bool CShotBase::getHurt(SDamageInfo& damage) {
  if (m_hActor_GuaranteedTarget.ptr() != nullptr || m_nShotType != eShotType_Homing) return false;
  m_fLifeRemaining = 0.0f;
  // Shot down is a hit taken: a blow that brings the missile down counts as its striker's hit.
  damage.damageTaken = true;
  vVFXPlayAndForget(m_szImpactVFX, getWorldPosition(), getOrientation());
  CVexlerChallenge::vPostEvent(c_eTokenSpawnType_ShotDestroyed, this);
  vDie();
  return true;
}

void CShotBase::vDie() {
  detachMe();
  vVFXKill(m_nTrailVFX);
  // Without a game there is no actor list or recycler to deal with; the shot is merely detached
  // and its trail ended.
  if (!gGameBase) return;
  // A second death (a missile shot down on the frame it ends) must not park it twice.
  const bool bWasEnabled = isEnabled();
  gGameBase->enableActor(this, false);
  if (bWasEnabled && (getActorFlags() & kFlagDynamic)) gGameBase->addActorToTransientRecycler(this);
}

// Returns a shot that is set up but not launched: flight state is stale or default until
// vInit(info) runs. A parked shot comes back at once, since its assets were cached when it was
// first made. Null means failure, and nothing half-built is left behind by a failed setup.
CShotBase* CShotBase::takeOrCreate(String& error, CStrList& warnings, const char* className) {
  if (!gGameBase || !gActorClassRegistry) {
    error = "CShotBase::poCreate: no game";
    return nullptr;
  }
  CShotBase* shot = dynamic_cast<CShotBase*>(gGameBase->getActorFromTransientRecycler(className));
  if (shot) return shot;
  CEntity* entity = gActorClassRegistry->createByClassName(className, error);
  shot = dynamic_cast<CShotBase*>(entity);
  if (!shot) {
    if (entity) {
      error.printf("%s is not a shot class", className);
      // Not yet on the actor list, so a plain delete will do; after addActorToList a failure goes
      // through deleteThis instead.
      delete entity;
    }
    REDTEXT("General", "CShotBase::poCreate: %s\n", static_cast<const char*>(error));
    return nullptr;
  }
  shot->setActorFlags(shot->getActorFlags() | kShotActorFlags);
  gGameBase->addActorToList(shot);
  if (!shot->setupGracefully(error, warnings)) {
    shot->deleteThis();
    return nullptr;
  }
  // Set again so that the flags hold whatever setup did to them.
  shot->setActorFlags(shot->getActorFlags() | kShotActorFlags);
  return shot;
}

CShotBase* CShotBase::poCreate(String& error, CStrList& warnings, const char* className, const SShotInfo& info) {
  CShotBase* shot = takeOrCreate(error, warnings, className);
  if (!shot) return nullptr;
  // The shot is the weapon's act, and its shooter's.
  if (info.poWeapon) info.poWeapon->vNoteAct(eActFired);
  // When the shooter is its own weapon, the act is noted just once.
  if (info.poShooter && info.poShooter != info.poWeapon) info.poShooter->vNoteAct(eActFired);
  CMatrix rotation;
  info.xfMuzzle.extractDirMatrix_L2P(rotation);
  const CVector position = info.xfMuzzle.extractTrans();
  // Placed before vInit, which reads the position for the launch point, fire sound and trail.
  shot->setPos(&position, &rotation);
  gGameBase->enableActor(shot, true);
  shot->vInit(info);
  CAwareness::vSoundBroadcast(CAwarenessDefs::c_szSound_ShotSpawn, shot->getWorldPosition(),
                              CAwarenessDefs::sGVar_fSoundRadiusShotSpawn, gHeroList[0]);
  return shot;
}

// Makes sure one shot of the class is parked, so that the first launch need not load its assets.
// Repeated calls add no further shots.
bool CShotBase::bCreateTempAndCache(String& error, CStrList& warnings, const char* className) {
  if (gGameBase) {
    // Looking means taking it out of the recycler, so a shot that is found must be put back.
    if (CActor* cached = gGameBase->getActorFromTransientRecycler(className)) {
      gGameBase->addActorToTransientRecycler(cached);
      return true;
    }
  }
  CShotBase* shot = takeOrCreate(error, warnings, className);
  if (!shot) return false;
  // takeOrCreate has already failed if there is no game, so the pointer is valid here. The new
  // shot is disabled before parking, and poCreate enables it again at launch.
  gGameBase->enableActor(shot, false);
  gGameBase->addActorToTransientRecycler(shot);
  return true;
}

/*
 * Flies a disc through a fixed sequence: thrown a short way, hanging, vanishing, reappearing
 * beside the hero, then homing on him. m_nDiscState holds the stage, and process makes each
 * change, mostly before it calls CShotBase::process. m_fLifeRemaining doubles as the timer of the
 * hanging and waiting stages, so each of them sets it anew. vResetDisc clears m_fTeleportDelay and
 * m_vecTeleportOffset, so whoever throws the disc must fill them in after it is enabled.
 */
#include "game/weapons/ShotSyrelleDisc.h"

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/weapons/ShotKinds.h"
#include "render/ParticleFx.h"

#include <initializer_list>

int CShotSyrelleDisc::fileVersion = 1;

float CShotSyrelleDisc::sGVar_fDamageToHarvik = 100.0f;
float CShotSyrelleDisc::sGVar_fTeleportDistance = 10.0f;
// Deceleration, speed and distance depend on each other. Under an even deceleration of 20, a speed
// of 10 carries 10 * 10 / (2 * 20) = 2.5 units, enough to pass the distance of 2 that ends the
// throw. Above 25 the disc would stop short of it.
float CShotSyrelleDisc::sGVar_fThrowDeceleration = 20.0f;
float CShotSyrelleDisc::sGVar_fThrowSpeed = 10.0f;
float CShotSyrelleDisc::sGVar_fThrowDistance = 2.0f;
float CShotSyrelleDisc::sGVar_fShootWaitTime = 0.5f;
float CShotSyrelleDisc::sGVar_fLifeTime = 10.0f;
float CShotSyrelleDisc::sGVar_fSpeed = 5.0f;
float CShotSyrelleDisc::sGVar_fAcceleration = 15.0f;
float CShotSyrelleDisc::sGVar_fTimeTillAccel = 1.0f;
float CShotSyrelleDisc::sGVar_fTurnSpeedInitial = 1.0f;
float CShotSyrelleDisc::sGVar_fTurnSpeedMid = 50.0f;
float CShotSyrelleDisc::sGVar_fTurnSpeedFinal = 200.0f;
float CShotSyrelleDisc::sGVar_fTurnWaitTime = 0.5f;
float CShotSyrelleDisc::sGVar_fTurnTimeInitial = 1.0f;
float CShotSyrelleDisc::sGVar_fTurnTimeMid = 2.0f;
float CShotSyrelleDisc::sGVar_fTurnTimeFinal = 5.0f;

namespace {

const char* const c_szVFX_ConstantA = "Weapon\\Projectiles\\Disc\\Disc_Appear.lxa";
const char* const c_szVFX_ConstantB = "Weapon\\Projectiles\\Disc\\SkorvaDisc1.lxa";
const char* const c_szVFX_Teleport = "Weapon\\Projectiles\\Disc\\DiscTeleport.lxa";
const char* const c_szSound_TeleportIn = "Play_SyrellStarMaterialize";
const char* const c_szSound_HomingWindUp = "Play_SyrellStarCharge";
const char* const c_szSound_HomingStart = "Play_SyrellStarLaunch";
// The disc does not die during its set-piece.
const float kDiscSetPieceLife = 9999.0f;
// The wind-up sounds in the last second before the launch.
const float kDiscWindUpLead = 1.0f;

// One row of the tweak table in initClass. The lower bound is not stored, as it is 0 for every
// row.
struct SDiscTweak {
  const char* szLabel;
  float* pfValue;
  float fMax;
  float fStep;
};

}  // namespace

CEntityClassType& CShotSyrelleDisc::registryEntry() {
  static CEntityClassType type("CShotSyrelleDisc", &CShotSyrelleDisc::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CShotSyrelleDisc), nullptr);
  return type;
}

void CShotSyrelleDisc::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
  const SDiscTweak tweaks[] = {
      {"Disc_DamageToHarvik", &sGVar_fDamageToHarvik, 1000.0f, 10.0f},
      {"Disc_TeleportDistance", &sGVar_fTeleportDistance, 40.0f, 0.5f},
      {"Disc_ThrowDeceleration", &sGVar_fThrowDeceleration, 100.0f, 1.0f},
      {"Disc_ThrowSpeed", &sGVar_fThrowSpeed, 100.0f, 1.0f},
      {"Disc_ThrowDistance", &sGVar_fThrowDistance, 10.0f, 0.1f},
      {"Disc_ShootWaitTime", &sGVar_fShootWaitTime, 2.0f, 0.05f},
      {"Disc_LifeTime", &sGVar_fLifeTime, 30.0f, 1.0f},
      {"Disc_Speed", &sGVar_fSpeed, 100.0f, 1.0f},
      {"Disc_Acceleration", &sGVar_fAcceleration, 100.0f, 1.0f},
      {"Disc_TimeTillAccel", &sGVar_fTimeTillAccel, 10.0f, 0.1f},
      {"Disc_TurnSpeedInitial", &sGVar_fTurnSpeedInitial, 10800.0f, 10.0f},
      {"Disc_TurnSpeedMid", &sGVar_fTurnSpeedMid, 10800.0f, 10.0f},
      {"Disc_TurnSpeedFinal", &sGVar_fTurnSpeedFinal, 10800.0f, 10.0f},
      {"Disc_TurnWaitTime", &sGVar_fTurnWaitTime, 10.0f, 0.1f},
      {"Disc_TurnTimeInitial", &sGVar_fTurnTimeInitial, 10.0f, 0.1f},
      {"Disc_TurnTimeMid", &sGVar_fTurnTimeMid, 10.0f, 0.1f},
      {"Disc_TurnTimeFinal", &sGVar_fTurnTimeFinal, 10.0f, 0.1f},
  };
  // The rows are local, but pfValue points at the class's statics, which stay valid for the whole
  // run.
  for (const SDiscTweak& tweak : tweaks)
    gGVars->insertPersistentFloat("Enemy_SyrelleSkorva", tweak.szLabel, tweak.pfValue, 0.0f, tweak.fMax, tweak.fStep,
                                  eUnitDimensionNone);
}

CShotSyrelleDisc::CShotSyrelleDisc()
    : m_nDiscState(eDisc_Launched),
      m_fTeleportDelay(0.0f),
      m_bWindUpPlayed(false),
      m_vecTeleportOffset(0.0f, 0.0f, 0.0f) {
  const SShotAssets assets = {nullptr,
                              c_szVFX_ConstantA,
                              "Weapon\\Hits\\Electric\\Syrell_Disc_Hit.lxa",
                              "Hits\\Block\\Syrell_Disc_impact.lxa",
                              nullptr,
                              nullptr};
  vSetShotAssets(*this, assets);
}

// Returns the disc to the first stage for both setup and onEnabled. The trail name must go back
// too, because an earlier flight leaves it at the homing trail.
void CShotSyrelleDisc::vResetDisc() {
  m_nDiscState = eDisc_Launched;
  m_bWindUpPlayed = false;
  m_vecTeleportOffset = CVector(0.0f, 0.0f, 0.0f);
  m_fTeleportDelay = 0.0f;
  m_szTrailVFX = c_szVFX_ConstantA;
}

bool CShotSyrelleDisc::setup(String& error, CStrList& warnings) {
  if (!CShotBase::setup(error, warnings)) return false;
  // The appearing trail is not in this list, being the trail asset given in the constructor.
  for (const char* effect : {c_szVFX_ConstantB, c_szVFX_Teleport})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  // Sounds are not checked here and cannot fail the set-up; each handle is tested before it is
  // started, so a missing sound stays silent.
  m_hTeleportInSound.cache(c_szSound_TeleportIn);
  m_hWindUpSound.cache(c_szSound_HomingWindUp);
  m_hLaunchSound.cache(c_szSound_HomingStart);
  vResetDisc();
  return true;
}

void CShotSyrelleDisc::onEnabled(bool bEnabled) {
  CShotBase::onEnabled(bEnabled);
  if (bEnabled) vResetDisc();
}

// Changes only the damage type and leaves the other fields of the damage as they came.
void CShotSyrelleDisc::vOverrideDamageInfo(SDamageInfo& damage) { damage.damageType = eDamageBullet; }

// The offset is added in world axes, so the disc follows the hero's movement but does not swing
// round when he turns. Without a hero it stays where it is.
void CShotSyrelleDisc::vPlaceNextToHero() {
  CActor* hero = gHeroList[0];
  if (hero == nullptr) return;
  const CVector position = hero->getWorldPosition() + m_vecTeleportOffset;
  // The negated offset points from the disc back to the hero: with an offset of (10, 0, 0) the
  // disc faces along (-10, 0, 0).
  const CEulerAngles facing = delta2Orient(-m_vecTeleportOffset);
  setPosEulerAngles(&position, &facing);
}

void CShotSyrelleDisc::vVanish() {
  m_nDiscState = eDisc_Vanished;
  setActorFlags(getActorFlags() & ~static_cast<uint32_t>(kFlagListedForRendering));
  // A zero timer makes the next check in process succeed at once, so the disc reappears in the
  // same call.
  m_fLifeTime = m_fLifeRemaining = 0.0f;
  vVFXKill(m_nTrailVFX);
  vVFXPlayAndForget(c_szVFX_Teleport, getWorldPosition(), getOrientation());
}

void CShotSyrelleDisc::vReappear() {
  // Has to come first, since the sound and the teleport effect below play at the disc's current
  // position.
  vPlaceNextToHero();
  m_nDiscState = eDisc_NextToHero;
  setActorFlags(getActorFlags() | kFlagListedForRendering);
  if (gGameBase != nullptr) gGameBase->m_bActorListChanged = true;
  m_fLifeTime = m_fLifeRemaining = sGVar_fShootWaitTime;
  m_szTrailVFX = c_szVFX_ConstantB;
  vRestartTrail();
  if (m_hTeleportInSound) m_hTeleportInSound.start(getWorldPosition());
  vVFXPlayAndForget(c_szVFX_Teleport, getWorldPosition(), getOrientation());
}

// Starts a second flight of the same object, keeping the weapon and shooter of the throw. The
// launch sound is played by hand because the asset table names no fire sound.
void CShotSyrelleDisc::vLaunchAtHero() {
  m_nDiscState = eDisc_Homing;
  if (m_hLaunchSound) m_hLaunchSound.start(getWorldPosition());
  SShotInfo info;
  info.poWeapon = m_hWeapon.ptr();
  info.poShooter = m_hShooter.ptr();
  info.hTarget = CEntityHandle<CActor>(gHeroList[0]);
  info.vecDirection = vecGetForward();
  info.nMaxReflections = 0;
  info.fDamage = sGVar_fDamageToHarvik;
  info.fSpeed = sGVar_fSpeed;
  info.fAcceleration = sGVar_fAcceleration;
  info.fTimeTillAccel = sGVar_fTimeTillAccel;
  info.fLifeTime = sGVar_fLifeTime;
  info.fTurnSpeedInitial = sGVar_fTurnSpeedInitial;
  info.fTurnSpeedMid = sGVar_fTurnSpeedMid;
  info.fTurnSpeedFinal = sGVar_fTurnSpeedFinal;
  info.fTurnTimeInitial = sGVar_fTurnTimeInitial;
  info.fTurnTimeMid = sGVar_fTurnTimeMid;
  info.fTurnTimeFinal = sGVar_fTurnTimeFinal;
  info.fTurnWaitTime = sGVar_fTurnWaitTime;
  m_szTrailVFX = c_szVFX_ConstantB;
  // A plain launch along the facing (a homing launch would start along the boss's up
  // axis); the disc turns homing once it is on its way.
  vInit(info);
  m_nShotType = eShotType_Homing;
}

void CShotSyrelleDisc::process(float dt) {
  if (m_nDiscState == eDisc_Launched) {
    CVector direction = m_vecVelocity;
    // A zero vector cannot be normalized, so it is left as it is and the speed stays zero.
    if (direction.length() > 0.0f) direction.normalize();
    m_vecVelocity = direction * sGVar_fThrowSpeed;
    m_fLifeRemaining = kDiscSetPieceLife;
    m_fAcceleration = -sGVar_fThrowDeceleration;
    m_bCollide = false;
    m_nDiscState = eDisc_Thrown;
  }
  // The timer checks look one step ahead, so the stage changes before the base step can use up the
  // remaining life. They also run in sequence, so one call can go from hanging through vanishing
  // to waiting beside the hero.
  if (m_nDiscState == eDisc_Hanging && m_fLifeRemaining - dt <= 0.0f) vVanish();
  if (m_nDiscState == eDisc_Vanished && m_fLifeRemaining - dt <= 0.0f) vReappear();
  if (m_nDiscState == eDisc_NextToHero) {
    vPlaceNextToHero();
    // With the default wait of 0.5 this holds as soon as the disc reappears; only waits longer
    // than the lead delay the sound. The flag keeps it to one start per flight.
    if (!m_bWindUpPlayed && m_fLifeRemaining - dt <= kDiscWindUpLead) {
      if (m_hWindUpSound) m_hWindUpSound.start(getWorldPosition());
      m_bWindUpPlayed = true;
    }
    if (m_fLifeRemaining - dt <= 0.0f) vLaunchAtHero();
  }
  CShotBase::process(dt);
  // The base step may have disabled the disc, which must then not be moved or given a new stage.
  if (m_nDiscState != eDisc_Thrown || !isEnabled()) return;
  if ((getWorldPosition() - m_vecLaunchPos).length() < sGVar_fThrowDistance) return;
  m_nDiscState = eDisc_Hanging;
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_fAcceleration = 0.0f;
  m_fLifeTime = m_fLifeRemaining = m_fTeleportDelay;
  // A long step can overshoot, so the disc is put back at the exact distance: one that ended 2.3
  // units out returns to 2.0.
  const CVector stop = m_vecLaunchPos + vecGetForward() * sGVar_fThrowDistance;
  setPos(&stop, nullptr);
}

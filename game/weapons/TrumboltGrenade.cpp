/*
 * Adds a sticking phase with a beeping fuse to the base shot's flight. While it flies, process
 * keeps a small glow tied to it; vShieldReflected then stops its motion, hangs it on the shield
 * and sets the lifetime and beep timers for the second phase. A bounce off anything else leads
 * process straight to vDie, which creates the blast before it hands over to the base death. Both
 * setup and onEnabled put back the state, the spared actor and the glow, so a reused grenade
 * starts like a new one.
 */
#include "game/weapons/TrumboltGrenade.h"

#include "core/Fatal.h"
#include "entity/EntityClassType.h"
#include "framework/GlobalVarTable.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/ShotKinds.h"
#include "render/ParticleFx.h"

#include <initializer_list>

int CTrumboltGrenade::fileVersion = 1;
float CTrumboltGrenade::sGVar_fBomb_TotalBeepTime = 3.0f;
float CTrumboltGrenade::sGVar_fBomb_InitialBeepTime = 0.6f;
float CTrumboltGrenade::sGVar_fBomb_BeepAcceleration = 0.1f;

namespace {

const char* const c_szVFX_TrumboltGrenadeBeep = "Weapon\\Projectiles\\Grenade\\Grenadeglow.lxa";
const char* const c_szVFX_TrumboltGrenadeConstantB = "Weapon\\Projectiles\\Grenade\\Grenadeglowsmall.lxa";
const char* const c_szTag_ShieldAttach = "bomb_attach";
const char* const kTrumboltGrenadeBlastClass = "CAreaOfEffect_TrumboltGrenade";
const char* const kTrumboltGrenadeStickSound = "Play_Gun_Melee_Shield";

}  // namespace

CEntityClassType& CTrumboltGrenade::registryEntry() {
  static CEntityClassType type("CTrumboltGrenade", &CTrumboltGrenade::CreateFunc, &fileVersion, 1,
                               &CShotBase::registryEntry(), sizeof(CTrumboltGrenade), nullptr);
  return type;
}

void CTrumboltGrenade::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterShotClass(registryEntry(), registry);
  const char* const page = "Weapon_GunTrumboltGrenade";
  gGVars->insertPersistentFloat(page, "Bomb_TotalBeepTime", &sGVar_fBomb_TotalBeepTime, 0.0f, 5.0f, 0.05f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Bomb_InitialBeepTime", &sGVar_fBomb_InitialBeepTime, 0.0f, 5.0f, 0.05f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat(page, "Bomb_BeepAcceleration", &sGVar_fBomb_BeepAcceleration, 0.0f, 1.0f, 0.01f,
                                eUnitDimensionNone);
}

CTrumboltGrenade::CTrumboltGrenade()
    : m_nGrenadeState(eGrenade_Flying), m_fBeepTimer(0.0f), m_fBeepInterval(0.0f), m_nGlowVFX(0) {
  const SShotAssets assets = {"fx\\Weapons\\Projectiles\\Grenade\\sgrenade.smf",
                              "Projectiles\\grenade\\grenadeTrail.lxa",
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};
  vSetShotAssets(*this, assets);
}

bool CTrumboltGrenade::setup(String& error, CStrList& warnings) {
  if (!CShotBase::setup(error, warnings)) return false;
  for (const char* effect : {c_szVFX_TrumboltGrenadeBeep, c_szVFX_TrumboltGrenadeConstantB})
    if (!gFx.cacheEffect(effect, error, warnings)) return false;
  if (!CAreaOfEffect::bCreateTempAndCache(error, warnings, kTrumboltGrenadeBlastClass)) return false;
  m_nGrenadeState = eGrenade_Flying;
  m_hNoDamageActor = CEntityHandle<CActor>();
  // A glow from an earlier flight would still be tied to this object's position, so it is ended
  // before the next flight.
  vVFXKill(m_nGlowVFX);
  return true;
}

void CTrumboltGrenade::onEnabled(bool bEnabled) {
  CShotBase::onEnabled(bEnabled);
  // Disabling needs nothing beyond the base. The beep timers are not reset on enabling either,
  // since vShieldReflected sets both before process reads them.
  if (!bEnabled) return;
  m_nGrenadeState = eGrenade_Flying;
  m_hNoDamageActor = CEntityHandle<CActor>();
  vVFXKill(m_nGlowVFX);
}

void CTrumboltGrenade::vDisableDamageAgainstActor(CActor* poActor) {
  // Null keeps the actor named before; only set-up and enabling clear it.
  if (poActor != nullptr) m_hNoDamageActor = CEntityHandle<CActor>(poActor);
}

void CTrumboltGrenade::vBeepOnShield() {
  // The shield may disappear while the grenade is stuck; the beeps then stop but the fuse runs on.
  CActor* shield = m_hLastShield.ptr();
  if (shield == nullptr) return;
  int beep = 0;  // played and left to run out
  shield->vVFXPlay_Tag(beep, c_szVFX_TrumboltGrenadeBeep, c_szTag_ShieldAttach);
}

void CTrumboltGrenade::process(float dt) {
  if (m_nGrenadeState == eGrenade_Stuck) {
    m_fBeepTimer -= dt;
    if (m_fBeepTimer <= 0.0f) {
      // The overshoot is carried into the next gap, so the beat does not drift with the frame
      // rate.
      m_fBeepTimer += m_fBeepInterval;
      m_fBeepInterval = max(m_fBeepInterval - sGVar_fBomb_BeepAcceleration, 0.0f);
      vBeepOnShield();
    }
  } else if (m_nGlowVFX == 0) {
    vVFXPlay(m_nGlowVFX, c_szVFX_TrumboltGrenadeConstantB, getWorldPosition(), getOrientation());
    // The effect gets pointers to the grenade's own position and matrix and so follows it without
    // further calls. It must therefore not outlive the flight: sticking, dying and reuse each kill
    // it.
    if (m_nGlowVFX != 0)
      gFx.attachEffectPositionAndOrientation(m_nGlowVFX, &getWorldPosition(), &getOrientationMatrix());
  }
  // The state, the bounce count and the enabled flag are tested after the base flight because it
  // may change them. The enabled test prevents a second death when the flight has already ended
  // the grenade.
  CShotBase::process(dt);
  // A surface's bounce: the shield's has already made it stick.
  if (m_nGrenadeState == eGrenade_Flying && m_nReflections >= 1 && isEnabled()) vDie();
}

void CTrumboltGrenade::vShieldReflected() {
  if (m_nGrenadeState == eGrenade_Stuck) {
    REDTEXT("character", "CTrumboltGrenade::vShieldReflected: should not get here\n");
    return;
  }
  m_nGrenadeState = eGrenade_Stuck;
  m_bCollide = false;
  // It rides on the shield from now on: the bounce the shield gave it is dropped.
  m_vecVelocity = CVector(0.0f, 0.0f, 0.0f);
  m_vecAcceleration = CVector(0.0f, 0.0f, 0.0f);
  // Without a shield there is no sound and no attaching, yet the fuse below is still set.
  if (CActor* shield = m_hLastShield.ptr()) {
    HSound stick;
    if (stick.cache(kTrumboltGrenadeStickSound)) vSoundPlayAndForget(stick);
    shield->attachActorToTag(this, c_szTag_ShieldAttach, false);
  }
  vVFXKill(m_nTrailVFX);
  vVFXKill(m_nGlowVFX);
  vBeepOnShield();
  // The flight's remaining life is replaced, not extended. With the defaults the beeps come at 0,
  // 0.6, 1.1, 1.5, 1.8, 2.0 and 2.1 s, then in each frame until the 3 s are over.
  m_fLifeRemaining = sGVar_fBomb_TotalBeepTime;
  m_fBeepTimer = sGVar_fBomb_InitialBeepTime;
  m_fBeepInterval = max(sGVar_fBomb_InitialBeepTime - sGVar_fBomb_BeepAcceleration, 0.0f);
}

void CTrumboltGrenade::vDie() {
  vVFXKill(m_nGlowVFX);
  // The blast has to be created before the base death, while the grenade still counts as enabled;
  // a call on a disabled grenade skips it.
  if (isEnabled()) {
    CAreaOfEffect* blast =
        CAreaOfEffect::poCreate(kTrumboltGrenadeBlastClass, this, getWorldPosition(), getOrientation());
    if (blast != nullptr) blast->vIgnoreActor(m_hNoDamageActor.ptr());
  }
  CShotBase::vDie();
}

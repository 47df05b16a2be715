/*
 * Moves a thrown grenade along with its physics body until the body's velocity reads zero, then
 * keeps it lying there as the beeping marker of a blast it has created. vStateProcess_Drop drives
 * all of this: it copies the body's place, calls vLand on the first frame at rest, and from then
 * on keeps the grenade only while the blast behind m_hAreaOfEffect is enabled. vLand sets the beep
 * timers and the frame step runs them down; the contact sounds have a timer of their own.
 */
#include "game/weapons/SyrelleGrenade.h"

#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "framework/GlobalVarTable.h"
#include "game/actors/BCCharacter.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/WeaponKinds.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "render/DisplayList.h"
#include "render/ParticleFx.h"

int CSyrelleGrenade::fileVersion = 1;
float CSyrelleGrenade::sGVar_fInitialBeepTime = 0.6f;
float CSyrelleGrenade::sGVar_fBeepAcceleration = 0.1f;

namespace {

const char* const c_szVFX_SyrelleGrenadeBeep = "Weapon\\Projectiles\\Grenade\\Grenadeglow.lxa";
const char* const c_szSnd_SyrelleGrenadeBounce = "Play_Syrell_Grenade_Bnc";
const char* const c_szSnd_SyrelleGrenadeLand = "Play_Syrell_Grenade_Land";
const char* const kSyrelleGrenadeBlastClass = "CAreaOfEffect_SyrelleGrenade";
const char* const kSyrelleGrenadeModel = "fx\\Weapons\\Projectiles\\Grenade\\sgrenade.smf";
// Contact sounds: none within this many seconds of the last, none at squared speeds up to 1.
const float kSyrelleGrenadeSoundLockOut = 0.1f;
const float kSyrelleGrenadeSoundMinSpeedSq = 1.0f;
const int kSyrelleGrenadeDrawTransparent = 0x2;

}  // namespace

CEntityClassType& CSyrelleGrenade::registryEntry() {
  static CEntityClassType type("CSyrelleGrenade", &CSyrelleGrenade::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CSyrelleGrenade), nullptr);
  return type;
}

// The statics are read afresh at landing and at each beep, so a value changed in play counts from
// the next beep on.
void CSyrelleGrenade::initClass(CEntityClassTypeRegistry* registry) {
  vRegisterWeaponClass(registryEntry(), registry);
  gGVars->insertPersistentFloat("Weapon_SyrelleGrenade", "InitialBeepTime", &sGVar_fInitialBeepTime, 0.0f, 5.0f, 0.05f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("Weapon_SyrelleGrenade", "BeepAcceleration", &sGVar_fBeepAcceleration, 0.0f, 1.0f,
                                0.01f, eUnitDimensionNone);
}

CSyrelleGrenade::CSyrelleGrenade()
    : m_bLanded(false),
      m_fBeepTimer(0.0f),
      m_fBeepInterval(0.0f),
      m_fBounceSoundTimer(0.0f),
      m_bFirstContact(true),
      m_nLandings(0) {
  vSetTweakPage(eWeaponTweakPage_SyrelleGrenade);
  m_oModelInstance.setModelName(kSyrelleGrenadeModel);
  m_eDropShape = 1;
}

bool CSyrelleGrenade::setup(String& error, CStrList& warnings) {
  // The model has to be cached first because the bounding box is read from it.
  if (!m_oModelInstance.cache(error, warnings, false)) return false;
  setBoundingBox(m_oModelInstance.getBoundingBox());
  if (!gFx.cacheEffect(c_szVFX_SyrelleGrenadeBeep, error, warnings)) return false;
  if (!CAreaOfEffect::bCreateTempAndCache(error, warnings, kSyrelleGrenadeBlastClass)) return false;
  m_bLanded = false;
  m_hAreaOfEffect = CEntityHandle<CActor>();
  m_fBeepTimer = m_fBeepInterval = m_fBounceSoundTimer = 0.0f;
  m_bFirstContact = true;
  // The results of the two sound caches are not looked at: vContactSound tests the handle before
  // it plays one.
  m_oSndBounce.cache(c_szSnd_SyrelleGrenadeBounce);
  m_oSndLand.cache(c_szSnd_SyrelleGrenadeLand);
  if (!CWeaponBase::setup(error, warnings)) return false;
  setActorFlags(getActorFlags() | kFlagListedForRendering);
  return true;
}

CDisplayListNode* CSyrelleGrenade::addToDisplayList(CDisplayList& displayList) {
  // Leaving before instance() keeps it paired with instanceRestore(), which the only later return
  // passes.
  if (m_oModelInstance.getModelPtr() == nullptr) return nullptr;
  instance(displayList);
  int flags = m_oModelInstance.getDisplayListFlags();
  // The bit is set or cleared in both cases, so the opacity decides and not what the model's own
  // flags held.
  if (m_fOpacity < 1.0f)
    flags |= kSyrelleGrenadeDrawTransparent;
  else
    flags &= ~kSyrelleGrenadeDrawTransparent;
  CDisplayListNode* node =
      m_oModelInstance.addToDisplayListNoTrivialReject(displayList, flags, this, SModelRenderOptions());
  if (m_fOpacity < 1.0f && node != nullptr) CBCCharacter::vChainOpacity(displayList, node, m_fOpacity);
  displayList.instanceRestore();
  return node;
}

void CSyrelleGrenade::vStateSetup_Drop() { CWeaponBase::vStateSetup_Drop(); }

void CSyrelleGrenade::vLand() {
  vDestroyBody();
  vDestroyGeom();
  m_bLanded = true;
  ++m_nLandings;
  // Coming to rest strikes nothing: its strike is its blast's, counted where the blast goes off.
  m_hAreaOfEffect = CEntityHandle<CActor>(
      CAreaOfEffect::poCreate(kSyrelleGrenadeBlastClass, this, getWorldPosition(), getOrientation()));
  vVFXPlayAndForget(c_szVFX_SyrelleGrenadeBeep, getWorldPosition(), getOrientation());
  // The timer holds the first gap and the interval already the second. With the defaults the gaps
  // run 0.6, 0.5, 0.4, 0.3, 0.2 and 0.1 s, so the last of these beeps comes about 2.1 s after
  // landing.
  m_fBeepTimer = sGVar_fInitialBeepTime;
  m_fBeepInterval = max(0.0f, sGVar_fInitialBeepTime - sGVar_fBeepAcceleration);
}

void CSyrelleGrenade::vContactSound(const CVector& velocity) {
  // The timer must be below zero; set-up leaves it at 0, and the frame step takes dt off before it
  // calls this. The speed is compared squared: 0.8 gives 0.64 and stays silent.
  if (m_fBounceSoundTimer >= 0.0f || velocity.lengthSq() <= kSyrelleGrenadeSoundMinSpeedSq) return;
  m_fBounceSoundTimer = kSyrelleGrenadeSoundLockOut;
  // Chosen before the flag is cleared, or the landing sound would never play. A contact turned
  // away above leaves the flag set, so a soft first touch does not use it up.
  const HSound& sound = m_bFirstContact ? m_oSndLand : m_oSndBounce;
  m_bFirstContact = false;
  if (sound) sound.start(getWorldPosition(), this);
}

void CSyrelleGrenade::vStateProcess_Drop(float dt) {
  // Stays zero without a body, so a grenade that has none counts as being at rest.
  CVector velocity(0.0f, 0.0f, 0.0f);
  if (m_poBody != nullptr) {
    const float* p = BodyGetPosition(m_poBody);
    const CVector position(p[0], p[1], p[2]);
    const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
    setPos(&position, &rotation);
    const float* v = BodyGetLinearVel(m_poBody);
    velocity = CVector(v[0], v[1], v[2]);
  }
  // The flag limits this to one landing per life; otherwise each frame at rest would create
  // another blast.
  if (!m_bLanded && velocity.lengthSq() == 0.0f) vLand();
  if (m_bLanded) {
    CActor* blast = m_hAreaOfEffect.ptr();
    // A blast that could not be created ends the grenade just as a finished one does.
    if (blast == nullptr || !blast->isEnabled()) {
      vDestroy(this);
      return;
    }
    m_fBeepTimer -= dt;
    if (m_fBeepTimer <= 0.0f) {
      // Adding the interval carries the overshoot along: at -0.01 with an interval of 0.5 the next
      // beep is due in 0.49 s. Once the interval is 0 the timer no longer rises above zero and
      // each frame beeps.
      m_fBeepTimer += m_fBeepInterval;
      m_fBeepInterval = max(0.0f, m_fBeepInterval - sGVar_fBeepAcceleration);
      vVFXPlayAndForget(c_szVFX_SyrelleGrenadeBeep, getWorldPosition(), getOrientation());
    }
  }
  m_fBounceSoundTimer -= dt;
  if (!m_bContact) return;
  vContactSound(velocity);
  // The base frame's slowing on contact (the body, still moving, is read again there).
  if (m_poBody != nullptr && velocity.lengthSq() > 0.0f) CWeaponBase::vStateProcess_Drop(dt);
  // Cleared last, so the base step above still runs with the contact set.
  m_bContact = false;
}

bool CSyrelleGrenade::bReportState(String& state) const {
  if (m_nLandings == 0) return false;
  state.printf("landed %d", m_nLandings);
  return true;
}

void CSyrelleGrenade::vStateExit_Drop() {
  // Only the handle is dropped; the blast itself is not ended here.
  m_hAreaOfEffect = CEntityHandle<CActor>();
  CWeaponBase::vStateExit_Drop();
}

// The hero at the sonic cannon: he stands at it and fires it with the attack button. A
// shot needs the cannon reloaded; a press during the reload is kept and fires the moment
// the reload ends, so quick presses are never lost.
#include "game/hero/Harvik.h"

#include "game/flow/Game.h"
#include "game/weapons/WeaponBase.h"

#include <algorithm>

namespace {

const char kSonicCannonClass[] = "CGunSonicCannon";
// The cannon is held in the right hand: it rides the hand's tag, so its muzzle, and the
// shots that leave it, are where he holds it.
const char kSonicCannonHand[] = "d_r_hand";
const char kSonicCannonIdle[] = "dev_cannon_idle";
const char kSonicCannonRecoil[] = "dev_cannon_recoil";
const float kSonicCannonTween = 0.2f;

}  // namespace

void CHarvik::setupStateSonicCannon() {
  // A cannon left in the slot by an earlier visit goes first.
  if (CWeaponBase* old = m_ahWeapon[kSonicCannonSlot].ptr()) old->vDestroy(this);
  m_ahWeapon[kSonicCannonSlot] = CEntityHandle<CWeaponBase>(
      CWeaponBase::poCreate(this, kSonicCannonClass, eWeaponLocation_RightHand, kSonicCannonHand, nullptr, nullptr, nullptr));
  m_fSonicCannonReloadTimer = sGVar_fSonicCannon_ReloadTime;
  m_bSonicCannonShotQueued = false;
  m_fMoveSpeed = 0.0f;
  vPlayStateAnimation(kSonicCannonIdle, kSonicCannonTween);
}

void CHarvik::exitStateSonicCannon() {
  if (CWeaponBase* cannon = m_ahWeapon[kSonicCannonSlot].ptr()) cannon->vDestroy(this);
  m_ahWeapon[kSonicCannonSlot] = CEntityHandle<CWeaponBase>();
}

void CHarvik::processStateSonicCannon(float dt) {
  const float fReload = sGVar_fSonicCannon_ReloadTime;
  m_fSonicCannonReloadTimer = std::min(m_fSonicCannonReloadTimer + dt, fReload);
  const bool bLoaded = m_fSonicCannonReloadTimer >= fReload;
  const bool bPressed = bGamepadJustPressed(eControlAttack);
  if (bLoaded && (m_bSonicCannonShotQueued || bPressed)) {
    m_bSonicCannonShotQueued = false;
    m_fSonicCannonReloadTimer = 0.0f;
    if (CWeaponBase* cannon = m_ahWeapon[kSonicCannonSlot].ptr()) cannon->poAttackOnce_Shoot(this);
    vPlayStateAnimation(kSonicCannonRecoil, kSonicCannonTween);
  } else if (bPressed) {
    m_bSonicCannonShotQueued = true;
  }
  if (m_modelInstance.bAnimation_Complete(0, false)) vPlayStateAnimation(kSonicCannonIdle, kSonicCannonTween);
}

void CHarvik::vDebugSonicCannon(bool bEnable) {
  if (bEnable)
    bProcessEvent(E_SONICCANNON, this);
  else if (bInState(S_SONICCANNON))
    vFinishState();
}

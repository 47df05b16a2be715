/*
 * The disarm rules are free functions on CWeaponBase, and both gun classes forward their virtual
 * calls to them, so the guns cannot drift apart. What ties the calls together is the shield-target
 * flag: setup gives it a first value, process recomputes it every frame, and collideWithMe and
 * getHurt read it. A query or hit is therefore judged by the flag as the gun's last update left
 * it.
 */
#include "game/weapons/DisarmableGuns.h"

#include "collision/CollisionInfo.h"
#include "entity/EntityClassType.h"
#include "game/actors/BCCharacter.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponKinds.h"

namespace {

// An index into gPersistentData->m_abUpgradeUnlocked, not a count or a level.
const int kDisarmUpgrade = 1;
const int kDisarmQueryPurposeGeneral = 0;

}  // namespace

// ---- The shared rules ---------------------------------------------------------------------------

bool bDisarmUpgradeUnlocked() {
  // Without persistent data the upgrade counts as locked, so callers need no null check of their
  // own.
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[kDisarmUpgrade] != 0;
}

void vUpdateDisarmableGunTarget(CWeaponBase& gun) {
  const SM* machine = gun.poGetSM();
  CBCCharacter* owner = dynamic_cast<CBCCharacter*>(gun.poGetOwner());
  // The null tests come before the uses they guard. An owner that is not a CBCCharacter fails the
  // cast and counts as no owner. When the owner of an equipped gun dies, the gun's next update
  // clears the flag.
  const bool bTarget = machine != nullptr && machine->m_eCurrentState == S_EQUIP && bDisarmUpgradeUnlocked() &&
                       owner != nullptr && owner->bAlive();
  gun.vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, bTarget);
  // Collidability follows the target flag in both directions, so a kFlagCollides set elsewhere on
  // these guns lasts only until the next update. The other bits are kept: flags 0110 with collide
  // bit 0010 become 0100.
  if (bTarget)
    gun.setActorFlags(gun.getActorFlags() | CActorBase::kFlagCollides);
  else
    gun.setActorFlags(gun.getActorFlags() & ~static_cast<uint32_t>(CActorBase::kFlagCollides));
}

// The flag and purpose are tested first, so most of the work is skipped for a gun that is no
// target. The bounding box is tested last, and its result is the answer.
bool bDisarmableGunCollides(CWeaponBase& gun, CCollisionInfo& info) {
  if (!gun.bGetGameActorFlag(c_mGameActorFlag_ShieldTarget) || info.m_nPurpose != kDisarmQueryPurposeGeneral)
    return false;
  // The aimed shield throw: the hero's focus state.
  const CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  if (hero == nullptr || !hero->isShieldFocusActive()) return false;
  return gun.collideWithMyBoundingBox(info);
}

bool bDisarmableGunHurt(CWeaponBase& gun, SDamageInfo& damage) {
  if (damage.damageType != eDamageDisarm || !gun.bGetGameActorFlag(c_mGameActorFlag_ShieldTarget)) return false;
  const SM* machine = gun.poGetSM();
  // The flag may be older than the gun's present state, so the state machine is asked again
  // whether E_DROP applies before the owner is hurt.
  if (machine == nullptr || !machine->bStateHasEvent(E_DROP)) return false;
  CBCCharacter* owner = dynamic_cast<CBCCharacter*>(gun.poGetOwner());
  // The owner's answer is returned as the gun's own; with no character as owner the hit is
  // refused.
  return owner != nullptr && owner->getHurt(damage);
}

// ---- CAdvancedRifle ---------------------------------------------------------------------------

int CAdvancedRifle::fileVersion = 1;

CEntityClassType& CAdvancedRifle::registryEntry() {
  static CEntityClassType type("CAdvancedRifle", &CAdvancedRifle::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CAdvancedRifle), nullptr);
  return type;
}

void CAdvancedRifle::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// The shot class is given as a string, so the compiler does not catch a misspelt name.
CAdvancedRifle::CAdvancedRifle() {
  vSetTweakPage(eWeaponTweakPage_AdvancedRifle);
  m_oGameModelInstance.setModelName("Weapons\\adv_ranged_rifle\\adv_ranged_rifle.dfm");
  m_szShotClass = "CAdvancedRifleShot";
  m_szVFXMuzzleFlash = "Weapon\\Muzzle\\Adv\\AdvMuzzRng.lxa";
  m_szMuzzleBone = "d_muzzle";
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
  m_eAnimationSet = 2;
  // The four clips form a loop: rest in a, wind up from a to b, shoot in b, then return from b to
  // a. Replacing one means matching the pose of its neighbours.
  m_szAnimIdle = "idle_a";
  m_szAnimWindUp = "trans_ab";
  m_szAnimShoot = "idle_b";
  m_szAnimShootEnd = "trans_ba";
}

// The first value looks at the upgrade only, not at state or owner, and leaves kFlagCollides
// alone; the first process call applies the full test. If the base set-up fails, the flag is not
// touched.
bool CAdvancedRifle::setup(String& error, CStrList& warnings) {
  if (!CWeaponBase::setup(error, warnings)) return false;
  vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, bDisarmUpgradeUnlocked());
  return true;
}

// The target test runs before the base frame, so a state change made during that frame reaches the
// flag one frame later.
void CAdvancedRifle::process(float dt) {
  vUpdateDisarmableGunTarget(*this);
  CWeaponBase::process(dt);
}

bool CAdvancedRifle::collideWithMe(CCollisionInfo& info) { return bDisarmableGunCollides(*this, info); }
bool CAdvancedRifle::getHurt(SDamageInfo& damage) { return bDisarmableGunHurt(*this, damage); }
// Only the shot type is written; the other fields stay as the caller filled them.
void CAdvancedRifle::vOverrideShotInfo(SShotInfo* info) { info->nShotType = eShotType_Laser; }

// ---- CMP40 ------------------------------------------------------------------------------------

int CMP40::fileVersion = 1;

CEntityClassType& CMP40::registryEntry() {
  static CEntityClassType type("CMP40", &CMP40::CreateFunc, &fileVersion, 1, &CWeaponBase::registryEntry(),
                               sizeof(CMP40), nullptr);
  return type;
}

void CMP40::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

// No muzzle bone or animation clips are named here, unlike the rifle, so those keep the values the
// base constructor gave them.
CMP40::CMP40() {
  vSetTweakPage(eWeaponTweakPage_MP40);
  m_oGameModelInstance.setModelName("Weapons\\mp40\\mp40.dfm");
  m_szShotClass = "CMP40Shot";
  m_szVFXMuzzleFlash = "Weapon\\Muzzle\\Bullet\\Single1.lxa";
  m_szVFXImpact = "Hits\\ImpactFlash\\ImpactFlash.lxa";
  m_szSndHit = "Play_Punch";
  m_eAnimationSet = 2;
}

bool CMP40::setup(String& error, CStrList& warnings) {
  if (!CWeaponBase::setup(error, warnings)) return false;
  vSetGameActorFlag(c_mGameActorFlag_ShieldTarget, bDisarmUpgradeUnlocked());
  return true;
}

void CMP40::process(float dt) {
  vUpdateDisarmableGunTarget(*this);
  CWeaponBase::process(dt);
}

// Any change to the shared rule alters the rifle as well.
bool CMP40::collideWithMe(CCollisionInfo& info) { return bDisarmableGunCollides(*this, info); }
bool CMP40::getHurt(SDamageInfo& damage) { return bDisarmableGunHurt(*this, damage); }

/*
 * Registers the launcher, names its shot class and turns each spawned shot into a homing,
 * collidable target.
 */
#include "game/weapons/GunMorthaneSub.h"

#include "entity/EntityClassType.h"
#include "game/weapons/ShotBase.h"
#include "game/weapons/WeaponKinds.h"

int CGunMorthaneSub::fileVersion = 1;

CEntityClassType& CGunMorthaneSub::registryEntry() {
  static CEntityClassType type("CGunMorthaneSub", &CGunMorthaneSub::CreateFunc, &fileVersion, 1,
                               &CWeaponBase::registryEntry(), sizeof(CGunMorthaneSub), nullptr);
  return type;
}

void CGunMorthaneSub::initClass(CEntityClassTypeRegistry* registry) { vRegisterWeaponClass(registryEntry(), registry); }

CGunMorthaneSub::CGunMorthaneSub() {
  vSetTweakPage(eWeaponTweakPage_GunMorthaneSub);
  m_szShotClass = "CGunMorthaneSubShot";
}

void CGunMorthaneSub::vShotSpawned(CShotBase* shot) {
  if (shot == nullptr) return;
  shot->m_nShotType = eShotType_Homing;
  // Without a loaded model the shot keeps the box it already had.
  if (shot->m_oModel.getModelPtr() != nullptr) shot->setBoundingBox(shot->m_oModel.getBoundingBox());
  // The new flag is combined with the current ones, since setting it alone would drop the rest.
  shot->setActorFlags(shot->getActorFlags() | CActorBase::kFlagCollides);
  shot->vSetGameActorFlag(c_mGameActorFlag_Targetable | c_mGameActorFlag_ShieldTarget, true);
}

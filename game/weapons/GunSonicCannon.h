// The sonic cannon the hero carries in his cannon state. Its waves home in, and lock onto
// the submarine part nearest the cannon's heading within a cone (measured on the ground
// plane); with none in the cone a wave flies without a target.
#pragma once

#include "game/weapons/WeaponBase.h"

class CEntityClassTypeRegistry;

class CGunSonicCannon : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CGunSonicCannon; }
  static CEntityClassType& registryEntry();
  // Registers the class and the "MaxAutoTargetHeading" tweak of "Weapon_GunSonicCannon".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static float sGVar_fMaxAutoTargetHeading;  // degrees: half the cone's width

  CGunSonicCannon();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Every wave is a homing missile.
  void vShotSpawned(CShotBase* shot) override;
  // The wave's target is the auto-target (none without one) at its homing offset.
  void vOverrideShotInfo(SShotInfo* info) override;
  // The enabled submarine part nearest the heading of the cannon's "muzzle" tag (the
  // hero's, without it) within the cone; the first found wins a tie; null for none. The
  // arguments are not read.
  CActor* poGetHomingTarget(bool bUnused = false, CActor* poUnused = nullptr);
};

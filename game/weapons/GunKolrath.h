// The jet-boot boss's gun: its sonic waves home in, each with a little random variance in
// how hard it turns at first and how long its middle turn phase lasts.
#pragma once

#include "game/weapons/WeaponBase.h"

class CEntityClassTypeRegistry;

class CGunKolrath : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CGunKolrath; }
  static CEntityClassType& registryEntry();
  // Registers the class and its two variance tweaks on "Weapon_GunKolrath".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static float sGVar_fShoot_TurnSpeedInitialVariance;  // degrees per second
  static float sGVar_fShoot_TurnTimeMidVariance;       // seconds

  CGunKolrath();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Every wave is a homing missile.
  void vShotSpawned(CShotBase* shot) override;
  // Adds the variances, scaled by two successive draws of the random generator.
  void vOverrideShotInfo(SShotInfo* info) override;
};

// The submarine boss's missile launcher: its missiles home in, and the hero can target
// them and knock them down with the shield.
#pragma once

#include "game/weapons/WeaponBase.h"

class CEntityClassTypeRegistry;

class CGunMorthaneSub : public CWeaponBase {
 public:
  static CEntity* CreateFunc() { return new CGunMorthaneSub; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  CGunMorthaneSub();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The missile homes in, takes its model's bounds, collides and is a target for the
  // hero and his shield.
  void vShotSpawned(CShotBase* shot) override;
};

// The sonic wave of the jet-boot boss's gun. The hero's shield can bat it back, but not
// again before a cooldown has passed, and every bat makes its trail stronger (three
// stages).
#pragma once

#include "game/weapons/ShotBase.h"

class CShotKolrath : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CShotKolrath; }
  static CEntityClassType& registryEntry();
  // Registers the class and the "MinTimeBetweenReflections" tweak of "Weapon_GunKolrath".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static float sGVar_fMinTimeBetweenReflections;

  CShotKolrath();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Caches the three stronger trails (false on the first missing one), then the base set-up.
  bool setup(String& error, CStrList& warnings) override;
  // The base flight; then the cooldown runs down and, once out, the shield latch opens.
  void process(float dt) override;
  // A recycled wave starts its next flight with the plain trail and no cooldown.
  void onEnabled(bool bEnabled) override;
  // Starts the cooldown and upgrades the trail by the reflection count.
  void vShieldReflected() override;

  float m_fReflectCooldown;
};

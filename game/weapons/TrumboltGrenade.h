// The grenade of the armoured enemy's grenade gun. It flies as a shot; when the hero's
// shield blocks it, it sticks to the shield, beeps faster and faster and explodes there;
// a grenade that bounces off a reflective surface explodes at once. Every death leaves
// an explosion (an area of effect) behind, which spares the actor the thrown shield names.
#pragma once

#include "entity/EntityHandle.h"
#include "game/weapons/ShotBase.h"

class CTrumboltGrenade : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CTrumboltGrenade; }
  static CEntityClassType& registryEntry();
  // Registers the class and its "Bomb_" tweaks of "Weapon_GunTrumboltGrenade".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static float sGVar_fBomb_TotalBeepTime;     // seconds: its life once stuck
  static float sGVar_fBomb_InitialBeepTime;   // seconds: the first beep interval
  static float sGVar_fBomb_BeepAcceleration;  // seconds each beep takes off the interval

  enum EGrenadeState { eGrenade_Flying = 0, eGrenade_Stuck = 1 };

  CTrumboltGrenade();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The base set-up; its glow effects and its explosion class cached (false when one
  // cannot be); flying, sparing nobody.
  bool setup(String& error, CStrList& warnings) override;
  // The beeps while stuck, the glow while flying, the base flight; a flying grenade that
  // has bounced off a surface then explodes.
  void process(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override { return false; }
  bool getHurt(SDamageInfo& damage) override { return false; }
  // Leaves the explosion behind (once: a second death leaves none), then the base death.
  void vDie() override;
  // Flying: it sticks to the shield that met it. Stuck: only a warning.
  void vShieldReflected() override;
  // A recycled grenade flies again, sparing nobody, without a glow.
  void onEnabled(bool bEnabled) override;
  // The explosion will spare the actor; null changes nothing.
  void vDisableDamageAgainstActor(CActor* poActor);

  int m_nGrenadeState;
  float m_fBeepTimer;
  float m_fBeepInterval;
  CEntityHandle<CActor> m_hNoDamageActor;
  int m_nGlowVFX;

 private:
  // The beep effect on the shield's grenade tag (when the shield is there).
  void vBeepOnShield();
};

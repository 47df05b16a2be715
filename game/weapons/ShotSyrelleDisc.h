// The disc the disc boss throws. It flies out a short way without hitting anything, stops,
// hangs, vanishes, reappears next to the hero facing him, winds up and then homes in on
// him as an ordinary homing shot. It can be neither hit nor destroyed.
#pragma once

#include "game/weapons/ShotBase.h"

class CShotSyrelleDisc : public CShotBase {
 public:
  static CEntity* CreateFunc() { return new CShotSyrelleDisc; }
  static CEntityClassType& registryEntry();
  // Registers the class and its "Disc_" tweaks of "Enemy_SyrelleSkorva".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  // The flight states (m_nDiscState).
  enum EDiscState {
    eDisc_Launched = 0,
    eDisc_Thrown = 1,
    eDisc_Hanging = 2,
    eDisc_Vanished = 3,
    eDisc_NextToHero = 4,
    eDisc_Homing = 5
  };

  // The "Disc_" tweaks.
  static float sGVar_fDamageToHarvik;
  static float sGVar_fTeleportDistance;  // registered only; the disc does not read it
  static float sGVar_fThrowDeceleration;
  static float sGVar_fThrowSpeed;
  static float sGVar_fThrowDistance;
  static float sGVar_fShootWaitTime;
  static float sGVar_fLifeTime;
  static float sGVar_fSpeed;
  static float sGVar_fAcceleration;
  static float sGVar_fTimeTillAccel;
  static float sGVar_fTurnSpeedInitial;
  static float sGVar_fTurnSpeedMid;
  static float sGVar_fTurnSpeedFinal;
  static float sGVar_fTurnWaitTime;
  static float sGVar_fTurnTimeInitial;
  static float sGVar_fTurnTimeMid;
  static float sGVar_fTurnTimeFinal;

  CShotSyrelleDisc();
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // The base set-up; then the disc's trail and teleport effects and its three sounds
  // cached and the flight state reset.
  bool setup(String& error, CStrList& warnings) override;
  // The state steps, the base flight, then the throw check.
  void process(float dt) override;
  bool collideWithMe(CCollisionInfo& info) override { return false; }
  bool getHurt(SDamageInfo& damage) override { return false; }
  // A recycled disc starts its next flight in the launched state.
  void onEnabled(bool bEnabled) override;
  // Every hit of the disc is a bullet hit.
  void vOverrideDamageInfo(SDamageInfo& damage) override;

  int m_nDiscState;
  float m_fTeleportDelay;  // set by the boss after it creates the disc
  HSound m_hTeleportInSound;
  HSound m_hWindUpSound;
  HSound m_hLaunchSound;
  bool m_bWindUpPlayed;
  CVector m_vecTeleportOffset;  // from the hero's position; set by the boss

 private:
  void vResetDisc();
  // The disc at the hero's position plus the offset, looking at him.
  void vPlaceNextToHero();
  void vVanish();
  void vReappear();
  void vLaunchAtHero();
};

// The five turrets a level can place. The base finds and tracks the target and decides
// when to shoot; a kind supplies its model, bones, channels and animations, its own
// properties, and its shoot state: what leaves the muzzle, how many, how often and where.
#pragma once

#include "game/weapons/ProjectileTweaks.h"
#include "game/weapons/TurretBase.h"

class CTurretLaserBeam;

#define TURRET_KIND_DECLARATION(Name)                                      \
 public:                                                                  \
  static CEntity* CreateFunc() { return new Name; }                       \
  static CEntityClassType& registryEntry();                               \
  static void initClass(CEntityClassTypeRegistry* registry);              \
  static void initProperties(CEntityClassType& type);                     \
  static int fileVersion;                                                 \
  CEntityClassType* getClassType() const override { return &registryEntry(); }

// Pulses of bullets.
class CMachineTurret : public CTurretBase {
  TURRET_KIND_DECLARATION(CMachineTurret)
  CMachineTurret();
  bool setup(String& error, CStrList& warnings) override;
  void vSetFireRate(float fTimeBetweenShots) override { m_fTimeBetweenShots = fTimeBetweenShots; }
  void vBumpReTargetCheck(float fTime) override { m_fFireTimer = fTime; }
  void vLineOfSightBlocked() override;
  void processStateShoot(float dt) override;
  void exitStateShoot() override;
  void fireProjectile(float dt);

  float m_fBulletSpeed;
  int m_nBulletsPerShot;
  float m_fTimeBetweenShots;  // within a pulse
  float m_fTimeBetweenPulse;
  float m_fBulletAccel;
  float m_fPushVelocity;
  float m_fPushTime;
  float m_fTimeTillAccel;
  float m_fShotTimer;
  int m_nShotsFired;
};

// Pulses of shells that land where the target stands, led by half a second.
class CMortarTurret : public CTurretBase {
  TURRET_KIND_DECLARATION(CMortarTurret)
  // How far the shell is led along the target's motion, in seconds.
  static constexpr float kLeadTime = 0.5f;
  CMortarTurret();
  // Refuses distances without 1 <= minimum <= maximum: the untargeted draw needs them.
  bool setup(String& error, CStrList& warnings) override;
  void vSetFireRate(float fTimeBetweenShots) override { m_fTimeBetweenShots = fTimeBetweenShots; }
  void vBumpReTargetCheck(float fTime) override { m_fFireTimer = fTime; }
  void vLineOfSightBlocked() override;
  void processStateShoot(float dt) override;
  void exitStateShoot() override;
  void fireProjectile(float dt);
  // Where a shell lands: ahead of a target, or at a drawn distance along the aim.
  CVector vecLandingPoint();

  float m_fBulletSpeed;  // not read
  int m_nBulletsPerShot;
  float m_fTimeBetweenShots;
  float m_fTimeBetweenPulse;
  int m_nMaxFireDistance;
  int m_nMinFireDistance;
  HSound m_hFireSound;
  float m_fShotTimer;
  int m_nShotsFired;
};

// One continuous beam per attack, reflected by the hero's shield.
class CLaserTurret : public CTurretBase {
  TURRET_KIND_DECLARATION(CLaserTurret)
  static const char* const kszBeamCore;
  static const char* const kszBeamBlack;
  static const char* const kszBeamCapCore;
  static const char* const kszBeamCapBlack;
  static constexpr int kWarmBeams = 10;
  static SProjectileLightTweaks sGVar_ProjectileLightTweaks;
  static SProjectileTweaks sGVar_ProjectileTweaks;
  static SProjectileBeamTweaks sGVar_ProjectileBeamTweaks;

  CLaserTurret();
  // Its beam goes with it.
  ~CLaserTurret() override;
  bool setup(String& error, CStrList& warnings) override;
  void vSetFireRate(float fTimeBetweenShots) override { m_fTimeBetweenShots = fTimeBetweenShots; }
  void vBumpReTargetCheck(float fTime) override { m_fFireTimer = fTime; }
  void vLineOfSightBlocked() override;
  void vKillShot() override;
  // The base's pose step, then the beam re-aimed along the barrel.
  void postProcessPose(float dt) override;
  void setupStateShoot() override;
  void processStateShoot(float dt) override;
  void exitStateShoot() override;
  virtual void FireWeapon();
  // A beam from start along direction; parent null for the attack's own beam.
  CTurretLaserBeam* CreateShot(const CVector& start, const CVector& direction, CTurretLaserBeam* parent,
                               int reflections, CActor* owner, CActor* weapon);
  CTurretLaserBeam* poGetBeam() const;
  // The beam ended on its own terms (it tells its turret).
  void vForgetBeam(const CTurretLaserBeam* beam);

  float m_fTimeBetweenShots;
  float m_fBeamTime;
  float m_fBeamDmg;
  int m_nReflectionMax;
  float m_fBeamTimer;
  int m_nFlashEffect;
  HSound m_hLoopSound;
  HSoundInstance m_hLoopSoundInstance;
  CEntityHandle<CActor> m_hBeam;
  SProjectileLightTweaks* m_poLightTweaks;
  SProjectileTweaks* m_poProjectileTweaks;
  SProjectileBeamTweaks* m_poBeamTweaks;
};

// One rocket per attack.
class CRocketTurret : public CTurretBase {
  TURRET_KIND_DECLARATION(CRocketTurret)
  CRocketTurret();
  bool setup(String& error, CStrList& warnings) override;
  void vSetFireRate(float fTimeBetweenShots) override { m_fTimeBetweenShots = fTimeBetweenShots; }
  void vBumpReTargetCheck(float fTime) override { m_fFireTimer = fTime; }
  void vLineOfSightBlocked() override;
  void setupStateShoot() override;
  void processStateShoot(float dt) override;
  void exitStateShoot() override;
  void fireProjectile();

  float m_fRocketSpeed;
  float m_fRocketAccel;
  float m_fTimeBetweenShots;
  float m_fTimeTillAccel;
};

// A volley of homing rockets from up to eight tubes, fired after the pose.
class CHeatSeekingTurret : public CTurretBase {
  TURRET_KIND_DECLARATION(CHeatSeekingTurret)
  static constexpr int kTubeCount = 8;
  // Tube offsets are in metres.
  static constexpr float kFeetPerMetre = 3.2808399200439453f;
  static const CVector kavecTubeOffsets[kTubeCount];

  CHeatSeekingTurret();
  bool setup(String& error, CStrList& warnings) override;
  void vSetFireRate(float fTimeBetweenShots) override { m_fTimeBetweenShots = fTimeBetweenShots; }
  void vBumpReTargetCheck(float fTime) override { m_fFireTimer = fTime; }
  void vLineOfSightBlocked() override;
  void postProcessPose(float dt) override;
  void setupStateShoot() override;
  void processStateShoot(float dt) override;
  void exitStateShoot() override;
  void fireProjectile(int tube);
  // The rockets of one volley: m_nRocketsToFire held to the tubes there are.
  int nRocketsThisVolley() const;
  // Where tube i launches from, in world space, and the yaw bone's frame.
  CVector vecTubeLaunchPoint(int tube, const CXForm& yawFrame) const;

  float m_fRocketSpeed;
  float m_fRocketAccel;
  float m_fTimeBetweenShots;
  float m_fTimeTillAccel;
  float m_fTimeTillSeek;
  float m_fRocketLifeTime;
  float m_fInitialTurnSpeed;
  float m_fMidTurnSpeed;
  float m_fFinalTurnSpeed;
  float m_fInitialTurnTime;
  float m_fMidTurnTime;
  float m_fFinalTurnTime;
  int m_nRocketsToFire;
  float m_fInitialPeturb;
  float m_fMaxSpeed;  // not passed to the shot
  float m_fPushVelocity;
  float m_fPushTime;
  bool m_bFirePending;
};

#undef TURRET_KIND_DECLARATION

// The shots that weapons, turrets and the mountable gun launch: a short-lived actor that
// takes its launch from a shot description, flies along it and dies back into the game's
// transient recycler when its life runs out. Launchers create shots through poCreate by
// class name, and pre-create one at set-up (bCreateTempAndCache) so that the first shot's
// assets are loaded before it is fired.
//
// So far a shot only flies: its hit rules, homing, shield reflection and assets join it
// when the weapons are built.
#pragma once

#include "core/math/XForm.h"
#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"
#include "game/flow/DamageInfo.h"

// The launch description; the constructor gives every field its default.
struct SShotInfo {
  SShotInfo();

  CActor* poWeapon;   // the launching weapon, turret or gun
  CActor* poShooter;  // who fired
  CEntityHandle<CActor> hTarget;
  CVector vecTargetOffset;
  CXForm xfMuzzle;       // the shot starts at its translation, turned by its rotation
  CVector vecDirection;  // normalised by the shot; zero gives no velocity
  int nShotType;
  EDamageType eDamageType;
  int nMaxReflections;
  float fDamage;
  float fSpeed;  // feet per second
  float fAcceleration;
  float fTimeTillAccel;
  float fLifeTime;  // seconds
  float fTurnSpeedInitial;
  float fTurnSpeedMid;
  float fTurnSpeedFinal;
  float fTurnTimeInitial;
  float fTurnTimeMid;
  float fTurnTimeFinal;
  float fTurnWaitTime;
  float fLaunchSpread;
  float fMaxSpeed;
  float fPushTime;
  float fPushVelocity;
  bool bCollide;
};

class CShotBase : public CActor {
 public:
  static CEntity* CreateFunc() { return new CShotBase; }
  static CEntityClassType& registryEntry();
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  CShotBase();

  // A shot of the class, taken from the transient recycler or created, set up, placed at
  // the muzzle, enabled and launched; null (with the reason in error) when the class
  // cannot be created or set up.
  static CShotBase* poCreate(String& error, CStrList& warnings, const char* className, const SShotInfo& info);
  // One shot of the class created, set up and put into the recycler, so that its assets
  // are loaded; true at once when the recycler already holds one.
  static bool bCreateTempAndCache(String& error, CStrList& warnings, const char* className);

  // Flies on and spends its life; dies when the life is out.
  void process(float dt) override;
  // Every member back to its initial value; the launch position is the current position.
  void vInit();
  // Takes the launch from the description.
  void vInit(SShotInfo info);
  // Hands a run-time shot back to the recycler (any other is disabled).
  virtual void vDie();

  int getShotType() const { return m_nShotType; }

  CActor* m_poWeapon;
  CActor* m_poShooter;
  CEntityHandle<CActor> m_hTarget;
  CVector m_vecTargetOffset;
  CVector m_vecVelocity;
  CVector m_vecLaunchPos;
  float m_fDamage;
  float m_fLifeRemaining;
  float m_fLifeTime;
  float m_fSpeed;
  float m_fMaxSpeed;
  int m_nMaxReflections;
  int m_nShotType;
  bool m_bCollide;
  EDamageType m_eDamageType;

 private:
  // The recycler's shot of the class, or a new one from the registry with the shot
  // flags, set up; null when creation or set-up fails.
  static CShotBase* takeOrCreate(String& error, CStrList& warnings, const char* className);
};

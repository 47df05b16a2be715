// A friendly soldier the level script places and directs. It has no brain and no
// awareness: it idles behind cover, now and then plays an occasional idle or a burst of
// gunfire that is effects only, runs to an actor the script names and slides into that
// actor's place and heading, and can be frozen in a designer pose or switched off. No hit
// hurts it.
#pragma once

#include "core/math/EulerAngles.h"
#include "game/actors/BCCharacter.h"

class CAlliedSoldier : public CBCCharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class with "Give Weapon?" and "Anim Set to use.", its page
  // "AlliedSoldier" (each variable back at its default) and its four script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;

  // The character info a soldier uses unless the level names another; a soldier on it is
  // armed even without "Give Weapon?".
  static const char* const kDefaultCharacterInfo;  // "AlliedSoldier.cit"
  static const char* const kVFX_Tracer;
  static const char* const kVFX_Muzzle;

  // The animation values of the two tables.
  enum EAnimation {
    eAnim_IdleCover = 0,
    eAnim_DesignPose = 1,
    eAnim_Occasional = 2,
    eAnim_Run = 3,
    eAnim_RunEnd = 4,
    eAnim_ShootStart = 5,
    eAnim_ShootLoop = 6,
    eAnim_ShootEnd = 7,
  };
  static const int kAnimationLookupCount = 8;
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_A[kAnimationLookupCount];
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_B[kAnimationLookupCount];

  // The page "AlliedSoldier", in page order.
  static float sGVar_fAwareness_TouchRadius;
  static float sGVar_fCollisionRadius;
  static float sGVar_fCylinderTop;
  static float sGVar_fGamepad_SpeedRun;
  static float sGVar_fGamepad_SpeedWalk;
  static float sGVar_fHealthMax;
  static float sGVar_fWeightLbs;
  static float sGVar_fAnimWeight_Occasional;
  static float sGVar_fAnimWeight_Shoot;
  static float sGVar_fIdle_TimeMin;
  static float sGVar_fIdle_TimeVariance;
  static float sGVar_fRun_DistanceNodeSuccess;
  static float sGVar_fRun_SpeedScalar;
  static float sGVar_fRun_TurnRateMax;  // degrees per second
  static float sGVar_fShoot_TimeMin;
  static float sGVar_fShoot_TimeVariance;
  static float sGVar_fShoot_MuzzleVFXTimeMin;
  static float sGVar_fShoot_MuzzleVFXTimeVariance;
  // One row of the page: its label, variable and range.
  struct STweakRow {
    const char* szLabel;
    float* pfValue;
    float fDefault, fMin, fMax, fStep;
  };
  static const int kTweakRowCount = 18;
  static const STweakRow s_aoTweakRows[kTweakRowCount];

  CAlliedSoldier();
  ~CAlliedSoldier() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;

  // Chooses and installs a table ("Anim Set to use.", or a random one for -1), the combat
  // character's set-up, then for an armed soldier the two effects of its bursts; the first
  // frame arms it for good.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // Signal 816 (the end of the run-end slide) and anything but plain signals are its own.
  void processAnimationSignal(const SAnimationEvent* event) override;
  bool getHurt(SDamageInfo& damage) override { return false; }
  // Disabled, it keeps no body, geoms or weapons.
  void onEnabled(bool bEnabled) override;
  // A tommy gun in slot 0 whenever it is empty, for an armed soldier.
  void vWeaponSetup() override;

  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;

  float fGetTweak_Awareness_TouchRadius() override { return sGVar_fAwareness_TouchRadius; }
  float fGetTweak_CollisionRadius() override { return sGVar_fCollisionRadius; }
  float fGetTweak_CylinderTop() override { return sGVar_fCylinderTop; }
  float fGetTweak_Gamepad_SpeedRun() override { return sGVar_fGamepad_SpeedRun; }
  float fGetTweak_Gamepad_SpeedWalk() override { return sGVar_fGamepad_SpeedWalk; }
  float fGetTweak_HealthMax() override { return sGVar_fHealthMax; }
  float fGetTweak_Weight() override { return sGVar_fWeightLbs; }

  // ---- What the level script calls ----
  void vDisable();
  // The idle (or the end of a burst) starts the run; a run under way finishes first.
  void vGoToActor(CActor* poActor);
  void vShootEnable(bool bEnable) { m_bShootEnable = bEnable; }
  void vDesignModeEnable(bool bEnable);

  // Armed: "Give Weapon?" or the default character info.
  bool bArmed() const;

  // ---- The states ----
  void vStateSetup_Design();
  void vStateProcess_Design(float dt);
  void vStateSetup_Idle();
  void vStateProcess_Idle(float dt);
  void vStateSetup_Occasional();
  void vStateProcess_Occasional(float dt);
  void vStateSetup_Shoot();
  void vStateProcess_Shoot(float dt);
  void vStateExit_Shoot();
  void vStateProcess_RunStart(float dt);
  void vStateSetup_Run();
  void vStateProcess_Run(float dt);
  void vStateSetup_RunEnd();
  void vStateProcess_RunEnd(float dt);
  void vStateSetup_End();

  bool m_bGiveWeapon = false;
  int32_t m_nAnumSet = -1;
  CEntityHandle<CActor> m_hActor_GoTo;
  CVector m_vecRunEndStart = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oRunEndStart = kZeroEulerAngles;
  bool m_bShootEnable = true;
  int m_nVFX_Shoot = 0;
  float m_fMuzzleTimer = 0.0f;

 private:
  void vSend(EEvent eEvent) { bProcessEvent(eEvent, nullptr); }
  void vPlay(int eAnimation, bool bLoop, float fBlend = 0.2f, bool bForce = false);
  bool bAnimationComplete() const { return m_modelInstance.bAnimation_Complete(0, false); }
  // The burst's muzzle: the flashes it fires and the tracer placed on it.
  void vProcessMuzzle(float dt);
};

// The jet-boot boss: an AI character with a sonic cannon and jet boots, fought in three
// phases. The phase is the active brain slot (0, 1, 2: brains "Kolrath", "KolrathB",
// "KolrathC"), and each phase starts him with a third less health. No blow or shot hurts
// him: during the jet-boot crush two weak spots on his boots (CShieldTarget) take the
// hero's aimed shield, and two such hits crash him into exhaustion. A melee hit on the
// exhausted boss starts the paired heavy combo that moves him to his next phase; in the
// last phase the hit kills him and the level script takes over through S_CINEMA.
#pragma once

#include "game/ai/AICharacter.h"

class CShieldTarget;

// The boss's own tuning, after the standard set on the page "Enemy_Kolrath".
struct SKolrathTweaks {
  bool bDebug = false;
  float fDebugCylinderHeightNear = 1.0f;
  float fDebugCylinderHeightFar = 0.5f;
  float fAttackRangeNear = 10.0f;
  float fAttackRangeFar = 30.0f;
  float fDash_DistanceFromTarget = 5.0f;
  float fDash_Lerp = 0.1f;
  float fExhausted_CoolDown = 10.0f;
  float fExhausted_DamageAllowed = 500.0f;
  float fGroundPound_AOEOffsetForward = 5.0f;
  float fJetBootCrush_MaxAirTime = 5.0f;
  float fJetBootCrush_Range = 10.0f;
  float fJetBootCrush_Speed = 5.0f;
  float fMove_DistanceFromTarget = 10.0f;
  float fMove_SpeedScalar = 1.0f;
  float fMove_Time = 2.5f;
  float fTaunt_CoolDown = 5.0f;
  float fShieldTargetRadius = 2.0f;
  float fShieldTargetOffsetX = 0.0f;
  float fShieldTargetOffsetY = 0.0f;
  float fShieldTargetOffsetZ = 0.0f;
};

class CKolrath : public CAICharacter {
 public:
  // Exhaustion modes.
  static constexpr int kExhaustionNone = 0;
  static constexpr int kExhaustionExhausted = 1;  // lying down, open to the heavy combo
  static constexpr int kExhaustionCooled = 2;     // over: he must get up
  static constexpr int kPhaseCount = 3;
  static constexpr int kWeakSpotCount = 2;  // 0 the left boot, 1 the right boot
  static const int kAnimationLookupCount;   // 35
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const char* const kModelName;
  static const char* const kBrainNames[kPhaseCount];
  static const char* const kVFX_Jet;
  static const char* const kVFX_Damaged[kPhaseCount];  // none in phase 0

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class, its four properties, the standard set and the boss's variables
  // on "Enemy_Kolrath"; exported under its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static SKolrathTweaks sGVar_oKolrath;

  // The brain conditions: the target's ground distance against the attack ranges. Another
  // class or a null target is reported and answers false.
  static bool bAIConditionKolrathRangeNear(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionKolrathRangeMid(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionKolrathRangeFar(CActor* poActor, CActor* poTestActor);
  // A weak spot the shield hit, during the jet-boot crush only.
  static void vShieldTargetHurtCallback(CActor* poThis, CShieldTarget* poTarget);

  CKolrath();
  ~CKolrath() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The AI character's set-up, the events, effects and areas cached, then two fresh
  // inactive weak spots on the boots. Any failure answers false with its error.
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  // Bone by bone during the jet-boot crush, the character's shape otherwise.
  bool collideWithMe(CCollisionInfo& info) override;
  // Signal 819: the ground pound's or the crush's blast.
  void processAnimationSignal(const SAnimationEvent* event) override;
  // The sonic cannon in slot 0 (once, before the first frame).
  void vWeaponSetup() override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  // Nothing hurts him but a melee hit while exhausted: the heavy combo, or death in the
  // last phase.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bLast) override;
  // Each phase's brain starts him at (3 - phase) / 3 of his maximum health.
  void vBrainSetup() override;
  bool bRemoveCharacterCollisionOnDeath() override { return false; }
  void vStateSetup_ControlMethod() override;
  void vSetUpAIAction(const char* szAction) override;
  // During the crush only the weak spots are shield targets.
  void vDetermineTargetable() override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  int nGetPhase() const { return nGetActiveBrain(); }
  CShieldTarget* poGetWeakSpot(int i) const;
  static void vWeakSpotActivate(CShieldTarget* poTarget, bool bActive);
  // The hero may be taunted: the cool-down is over, the machine takes E_TAUNT, and the
  // hero is busy with other enemies but not in a paired animation.
  bool bMayTaunt();

  // Properties.
  CEventCommand m_oEventCommand_ComboStarted;
  CEventCommand m_oEventCommand_ComboDone;
  CEntityHandle<CActor> m_hActor_ComboTeleportMe;
  CEntityHandle<CActor> m_hActor_ComboTeleportHero;

  int m_eExhaustionMode = kExhaustionNone;
  float m_fExhaustionTimer = 0.0f;
  float m_fKolrathTauntTimer = 0.0f;
  bool m_bExhaustedStartPlayed = false;
  bool m_bBothBootsHit = false;
  bool m_bLeftBootHit = false;
  bool m_bRightBootHit = false;
  CEntityHandle<CShieldTarget> m_ahWeakSpot[kWeakSpotCount];
  int m_nBootHitCount = 0;
  int m_nVFX_LeftJet = 0;
  int m_nVFX_RightJet = 0;
  int m_nVFX_HeadDamage = 0;

 private:
  void vStateSetup_JetBootCrush();
  void vStateProcess_JetBootCrush(float dt);
  void vStateSetup_HeavyCombo();
  void vStateProcess_HeavyCombo(float dt);
  // One frame of flight: the crash once both boots are hit, the stomp when the air time
  // is over or the target is in range; true while he flies on.
  bool bFly(float dt);
  // After one boot's hit animation, its loop with that boot's flame gone; then flight.
  bool bFlyOnOneBoot(float dt, int eLoop, int& nFlame);
  // Ground distance to the target; a very large one without a target.
  float fTargetGroundDistance() const;
  void vActivateWeakSpots(bool bActive, bool bOfferToHero);
  void vReleaseJets();
  void vDisposeWeakSpots();
  bool bCreateWeakSpot(int i, String& error, CStrList& warnings);
  void vCallEvent(const CEventCommand& command);
};

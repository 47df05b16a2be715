// The AI character base: a combat character with perception (CAwareness), brains chosen
// by awareness level, the decision state S_AI and the standard enemy states. The
// condition tests of the game's condition table are static members (AIConditions.cpp).
#pragma once

#include "game/actors/BCCharacter.h"
#include "game/ai/AICharacterTweaks.h"
#include "game/ai/AIGlobals.h"
#include "game/ai/MeridaneAIBrainOwner.h"
#include "game/hero/SpecialAttack.h"
#include "script/EventCommand.h"

class CActor;
class CAwareness;
class CEnemyQueue;
class CInStream;
class COutStream;
struct SPickupAllocation;
class CScriptedPath;


class CAICharacter : public CBCCharacter, public CMeridaneAIBrainOwner {
 public:
  // The game's brain conditions (their table is s_aoAIConditionDef): each takes the deciding
  // character and the actor tested (null for a condition of the character alone); a null
  // argument a condition needs answers false (0 for a scalar) with a warning.
  static bool bAIConditionTrue(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionNewAwarenessAlert(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionCanPerformEnrage(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionModePursue(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionModeStationary(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionWeaponRanged(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSolo(CActor* poActor, CActor* poTestActor);
  static float fAIConditionScalarMyHealth(CActor* poActor, CActor* poTestActor);
  static float fAIConditionScalarMyHealthInverse(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionAnyEnraged(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionCanAlertSomeone(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionEnemy(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSelf(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionHero(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionCBCCharacter(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionBusy(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionGrabable(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionBaton(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionAware(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionIsAboveMe(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionEnrageable(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionDistanceMelee(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeStalk(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeStalkFar(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeStalkNear(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeSync(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionNearAwarenessPos(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionFacing(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSpaceBack(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSpaceLeft(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSpaceRight(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionTeamBlocking(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionLineOfSight_Weapon(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionObstacleBack(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionObstacleLeft(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionObstacleRight(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionPath(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionPathAwarenessPos(CActor* poActor, CActor* poTestActor);

  // ================================ The AI character ================================
  // An abstract base: the enemy classes register their own factories. Its frame perceives
  // (awareness), lets the active brain choose an action and a target whenever the machine
  // enters S_AI, turns the action's name into an event of the machine, and runs the state
  // the event leads to (AICharacterStates.cpp). Tuning: AICharacterTweaks.h.
  static CEntityClassType& registryEntry();
  // Registers the class (after CBCCharacter) without a factory, its five properties, the
  // shared tweak pages and the script methods.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterPage sGVar_oPage;
  // The "AI Debug" page's colours, each packed as 0xAARRGGBB.
  static unsigned int nDebugGetColor_Extra();
  static unsigned int nDebugGetColor_Failure();
  static unsigned int nDebugGetColor_Success();

  // Brain slots the awareness level picks.
  static constexpr int kBrainActive = 0;
  static constexpr int kBrainAlert = 1;
  static constexpr int kBrainPassive = 2;
  static constexpr int kBrainSlotCount = 6;
  // Behaviour flags (m_mBehaviour).
  static constexpr uint32_t kBehaviourBlocked = 0x1;
  static constexpr uint32_t kBehaviourLandedHit = 0x2;
  static constexpr uint32_t kBehaviourDisarmable = 0x4;
  static constexpr uint32_t kBehaviourEnrageable = 0x8;
  static constexpr uint32_t kBehaviourEnraged = 0x10;
  static constexpr uint32_t kBehaviourNoCounterWindow = 0x20;
  // AI modes (m_eAIModeInitial): 0 pursues, any other value stays put; 2 also holds the
  // character on its spot.
  static constexpr int kAIModePursue = 0;
  static constexpr int kAIModeHeld = 2;
  // What stepping past a path key did (eStepPathKey).
  enum EPathStep { ePathStep_Next, ePathStep_Restart, ePathStep_Complete };
  // The node phase of a walked path key.
  enum ENodePhase { eNodePhase_Moving = 0, eNodePhase_Enter = 1, eNodePhase_Loop = 2, eNodePhase_Exit = 3 };

  CAICharacter();
  ~CAICharacter() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // ---- Entity, actor and combat-character operations ----
  int getMemorySizeInBytes() override;
  void onEnabled(bool bEnabled) override;
  bool setup(String& error, CStrList& warnings) override;
  void process(float dt) override;
  CDisplayListNode* addToDisplayList(CDisplayList& displayList) override;
  // Hit by collision queries only while alive.
  bool collideWithMe(CCollisionInfo& info) override;
  bool bProcessingEnabled() const override;
  float getSpeedForAdvanceAnimation() override;
  bool doIThinkThisIsAnAIObstacle(CActor* poActor) override;
  void vPreSetupState() override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  bool bGamepadTakeControl() override;
  // Attacks forbidden: the running action ends (E_DONE).
  void vAllowEnemyAttackChanged(bool bAllow) override;
  // E_COWER is refused without the cower animation (27) and while an awareness is below
  // level 2; everything else goes to the combat character.
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override;
  void vWeaponSetup() override;
  void vDetermineWeaponOverrides() override;

  // ---- The AI character's own operations ----
  virtual bool bCanPerformEnrage() { return false; }
  virtual bool bGroundGameTargeted() { return m_bGroundGameTargeted; }
  virtual bool bRemoveCharacterCollisionOnDeath() { return true; }
  // True for the scripted character: its decisions come from the level script.
  virtual bool bIsScripted() { return false; }
  // The active brain's hooks (entered, every frame, left).
  void vBrainSetup() override;
  void vBrainProcess(float dt) override;
  void vBrainExit() override;
  // Picks the brain slot from the script's choice or the awareness level.
  virtual void vDetermineBrain();
  // The decision made on entering S_AI.
  virtual void vStateSetup_AI();
  virtual void vStateSetup_ControlMethod();
  virtual void vStateSetup_Countered() {}
  virtual void vStateProcess_Countered(float dt);
  virtual void vStateExit_Countered();
  virtual void vStateProcess_GetUp(float dt);
  virtual void vStateSetup_Ground();
  virtual void vStateSetup_Hurt();
  virtual void vStateProcess_Hurt(float dt);
  virtual void vStateSetup_Melee();
  virtual void vStateProcess_Melee(float dt);
  virtual void vStateExit_Melee();
  virtual void vStateSetup_Shoot();
  virtual void vStateProcess_Shoot(float dt);
  virtual void vStateExit_Shoot() {}
  virtual void vStateSetup_Stun();
  virtual void vStateExit_StunIdle();
  virtual void vStateSetup_GroundGame();
  virtual void vStateProcess_GroundGame(float dt);
  virtual void vStateExit_GroundGame();
  virtual void vStateSetup_SyncKill() {}
  // Whether the one who sent the kill (the hero) is still in his attack, which starts the
  // kill's pair (m_hSyncKiller).
  bool bSyncKillerAttacking() const;
  virtual void vStateExit_SyncKill();
  virtual void vStateSetup_Fall();
  virtual void vStateProcess_Fall(float dt);
  virtual void vStateSetup_Die();
  // The paired combo a boss plays with the hero (AICharacterBossSync.cpp): the start
  // animation's timed windows each ask the hero for a control; a miss ends the pair with
  // that window's finish, and the state completes when the animation playing ends.
  virtual void vStateSetup_BossSyncCombo();
  virtual void vStateProcess_BossSyncCombo(float dt);
  virtual void vStateExit_BossSyncCombo();
  // The pair of the boss and the hero on the animation (the boss alone without the pair).
  void vBossSyncPlayPair(int eAnimation);
  // The remote motion the hero makes now, when he makes one.
  bool bBossSyncMotionMade(int& eMotion);
  // The window's answer: the prompt goes either way.
  void vBossSyncDecide(bool bSucceeded);
  // Switches brain actions on or off by what the model can play.
  virtual void vOverrideBrainData();
  // The action's name becomes one event of the machine (unknown or null: E_AI_IDLE and
  // no target). Subclasses extend the table and fall back to it.
  virtual void vSetUpAIAction(const char* szAction);
  // A class's own actions: the event of the row that names the action (without case);
  // false when no row does.
  struct SAIActionEventRow {
    const char* szAction;
    EEvent eEvent;
  };
  bool bProcessAIActionEvent(const char* szAction, const SAIActionEventRow* paoRows, int nRows);
  // Game-actor flags 1, 64 and 128 follow whether the character may be targeted.
  virtual void vDetermineTargetable();
  virtual bool bEnemyQueueable() { return bAlive(); }
  // Whether the hero's enemy queue must not hand this character the attack turn.
  virtual bool bEnemyQueue_ShouldIBeBusy();
  virtual void vUpdateStunVFX(float dt);
  // The death's bookkeeping, once per life: health 0, no brain, the spawners told (unless
  // silent), collision and the enemy queue left, the death event called once (AICharacterDamage.cpp).
  virtual void vDead(bool bSilent);
  virtual EEvent eGetStateCompleteEvent_Countered() { return E_DONE; }
  virtual EEvent eGetStateCompleteEvent_WeaponizeThrow() { return E_DONE; }
  // The character ends: detached, without body, geoms or weapons, dead, any pairing aborted.
  virtual void vDisable(bool bSilent);
  virtual bool bSonicBlast(CActor* poActor) { return bProcessEvent(E_STUN, poActor); }

  // ---- Tweak accessors: the base answers neutral values; a class that registers the
  // standard set answers its record (poGetAICharacterTweaks) with the conversions. ----
  // The class's own record of the standard set; none in the base.
  virtual const SAICharacterTweaks* poGetAICharacterTweaks() const { return nullptr; }
  float fGetTweak_Awareness_TouchRadius() override;
  float fGetTweak_CollisionRadius() override;
  float fGetTweak_CylinderTop() override;
  float fGetTweak_Gamepad_SpeedRun() override;
  float fGetTweak_Gamepad_SpeedWalk() override;
  float fGetTweak_HealthMax() override;
  float fGetTweak_Weight() override;
  // Page value × π/180 (the aim time comes out scaled the same way as the turn rate).
  virtual float fGetTweak_Aim_Time() const;
  virtual float fGetTweak_Awareness_TouchReactionDelay() const;
  virtual float fGetTweak_EnemyQueue_DistanceQueueMeleeMax() const;
  virtual float fGetTweak_Enrage_Distance() const;
  virtual float fGetTweak_Enrage_MeleeDamageMultiplier() const;
  virtual float fGetTweak_GroundGame_DistanceMax() const;
  virtual float fGetTweak_GroundGame_ExplodeFadeStartTime() const;
  virtual float fGetTweak_GroundGame_ExplodeFadeTime() const;
  virtual float fGetTweak_GroundGame_GetUpTime() const;
  // The length of the ground-game loop (an area of effect's warning lasts as long).
  virtual float fGetTweak_GroundGame_LoopTime() const;
  virtual float fGetTweak_Idle_TimeMin() const;
  virtual float fGetTweak_Idle_TimeVariance() const;
  virtual float fGetTweak_Knockdown_GroundTimeMin() const;
  virtual float fGetTweak_Knockdown_GroundTimeVariance() const;
  virtual float fGetTweak_MeleeChase_Distance() const;
  virtual float fGetTweak_MeleeChase_SpeedScalar() const;
  virtual int nGetTweak_Pickup_Experience_DeathCount() const;
  virtual int nGetTweak_Pickup_Focus_Combo6Count() const;
  virtual int nGetTweak_Pickup_Focus_StunCount() const;
  virtual int nGetTweak_Pickup_Health_DeathCount() const;
  virtual float fGetTweak_Shoot_LoopTime() const;
  virtual float fGetTweak_Shoot_PitchMin() const;
  virtual float fGetTweak_Shoot_PitchMax() const;
  virtual float fGetTweak_Shoot_PitchOffset() const;
  virtual float fGetTweak_Shoot_SafetyCylinderRadius() const;
  // Squared: "Stalk_DistanceNear"², "Stalk_DistanceFar"².
  virtual float fGetTweak_Stalk_DistanceSquaredNear() const;
  virtual float fGetTweak_Stalk_DistanceSquaredFar() const;
  virtual float fGetTweak_Stalk_DistanceMoveBack() const;
  virtual float fGetTweak_Stalk_DistanceMoveSide() const;
  virtual float fGetTweak_Stalk_DistanceNodeSuccess() const;
  virtual float fGetTweak_Stalk_DistanceSpaceCheck() const;
  virtual float fGetTweak_Stalk_SpeedScalarBackward() const;
  virtual float fGetTweak_Stalk_SpeedScalarForward() const;
  virtual float fGetTweak_Stalk_SpeedScalarSide() const;
  virtual float fGetTweak_Stalk_TimeForward() const;
  virtual float fGetTweak_StealthKill_DistanceMax() const;
  // "Sync_Distance"².
  virtual float fGetTweak_Sync_DistanceSquared() const;
  virtual float fGetTweak_Stun_Time() const;
  virtual bool bGetTweak_Throwable() const;
  // Radians per second (the page holds degrees).
  virtual float fGetTweak_TurnSpeedMax() const;

  // ---- Awareness and brains ----
  // The active brain is the active (0) or the alert (1) one.
  bool bAlerted() const { return nGetActiveBrain() == kBrainActive || nGetActiveBrain() == kBrainAlert; }
  // Slot 1 answers Alert (1), slot 0 Active (2), any other Passive (0).
  int eAwareness_GetActingAwareness() const;
  // The first non-passive acting level among the AI characters of the registered
  // awarenesses, Active as soon as one is met.
  static int eGetGlobalAwareness();
  int nGetActiveBrainSlot() const { return nGetActiveBrain(); }
  // The awareness's callbacks: whether the character counts the candidate as an enemy,
  // and, after each frame's scan, the hero given away by his thrown shield.
  static bool bAwareness_Trackable(CActor* poSelf, CActor* poCandidate);
  static void vAwareness_PostProcess(CAwareness* poAwareness, float dt);

  // ---- Script methods ----
  void vGoToActor(CActor* poActor);
  // Alerts the character to the actor: it goes to its alert brain (slot 1).
  virtual void vAlert(CActor* poActor);
  void vEnrage(CActor* poActor);
  void vBrain(int nBrain) { m_nScriptBrain = nBrain; }
  void vShootAt(CActor* poActor);
  void vSetFallWaypoint(CActor* poActor) { m_hActor_FallWaypoint = CEntityHandle<CActor>(poActor); }
  void vOverrideIdleAnimation(const char* szAnimation);
  void vSetGoTo_EnterWaypoint(const CEntityHandle<CActor>& hWaypoint) { m_poGoTo_EnterWaypoint = hWaypoint; }
  void vStateComplete() { bProcessEvent(E_DONE, nullptr); }

  // ---- Helpers of the states ----
  // The flight of a fall from the character to the target under gravity 32 ft/s² with
  // the launch speed upward: false (and no velocity) when the target cannot be reached,
  // i.e. the discriminant v² - 64 h is negative or the flight takes no time.
  static bool bFallVelocity(const CVector& from, const CVector& to, float fInitialSpeedY, CVector& velocity);
  // Steps a path key by the direction at the ends of a path of nKeys keys by its type:
  // 0 wraps, 1 completes, 2 turns back, 3 (at the last key) restarts the walk; other
  // types complete with a warning.
  static EPathStep eStepPathKey(int nPathType, int nKeys, int& nKey, int& nDirection);
  // Plays the enumeration on channel 0: forced, blend 0.2 s, holding the last frame.
  bool bPlay(int eAnimation, bool bForce = true);
  // The same, looping, not forced.
  bool bLoop(int eAnimation, bool bForce = false);
  bool bAnimationComplete();
  bool bModelHas(int eAnimation);
  void vTurnTowardTarget(float dt);
  float fTurnRate() const;
  bool bStunned();
  // Sends the event; true when the machine changed state.
  bool bProcessEventKeepingState(EEvent eEvent, CActor* poActor);
  // The skeleton index of a named animation; -1 for none.
  int nSkeletonAnimation(const char* szAnimation);

  // ---- Bridges to the awareness and the active brain ----
  // The awareness level (0 passive, 1 alert, 2 active); 0 without an awareness.
  int nAwarenessLevel() const;
  // The sense by which the awareness perceives the hero, and the seconds since.
  int eAwarenessSense() const;
  float fAwarenessTimeElapsed() const;
  bool bAwarenessTracks(CActor* poActor) const;
  // Tracking forced by any sense.
  bool bAwarenessForceTrack(CActor* poActor);
  // The most recent perceived position; false when there is none.
  bool bAwarenessRecentPos(CVector& position) const;
  // The active brain's default action; null without a brain.
  const char* szBrainDefaultAction() const;
  // The active brain draws an action and a target; false without a brain.
  bool bBrainDecide(const char*& szAction, CActor*& poTarget);
  void vBrainSetActionEnabled(const char* szAction, bool bEnabled);
  static bool bIsScriptedPath(CActor* poActor);
  // Walking a scripted path that switches the awareness off.
  bool bWalkingPathWithoutAwareness() const;

  // ---- Special attacks, paired animations and signals (AICharacterAttacks.cpp) ----
  // The hero's special moves ask the character's consent and its half of a paired
  // animation. A pair's queries hand out two names: szOther the partner's (the hero's)
  // animation, szMine this character's; a missing animation of either half fails the
  // query and clears szMine, without a report.
  // Animation signals the character acts on.
  static const int kSignalShout = 816;        // an attack's strike, the enrage shout
  static const int kSignalAlertShout = 818;   // the alert's sound radius (data "radius")
  static const int kSignalSyncDamage = 820;   // the paired partner takes "damage"
  static const int kSignalShootLocation1 = 830;
  static const int kSignalShootLocation2 = 831;
  static const int kSignalWindUpLocation2 = 833;

  // The partner's animation for one of this character's paired animations; the base
  // pairs each name with itself.
  virtual const char* szGetAnimation_OtherSync(const char* szMine) { return szMine; }
  // A finisher drawn evenly from the values 46-53 the model has.
  virtual bool bGetAnimations_FinalSync(const char*& szOther, const char*& szMine);
  // The hurt animation for a hurt reaction: heavy (67-71) after heavy damage, else light
  // (72-76); 0 back, 1 body, 3 left, 4 right, anything else the head.
  virtual int eGetAnimation_Hurt(int eReaction);
  // Open to a counter by the actor: inside the melee's counter window, alive, not
  // enraged, the machine takes E_COUNTERED now, the actor is its enemy and a front
  // counter pair exists.
  bool bCounterable(CActor* poBy) override;
  // Lying in S_GROUND with a ground-game animation (64).
  virtual bool bGroundGameable();
  // Not on level 9; alive, aware but not in the combat brain; a surprise pair when the
  // model has any; the machine takes E_STEALTHKILL; the walked path allows awareness; the
  // first hero within reach and not in front of the character.
  virtual bool bStealthKillable();
  virtual bool bAttemptSyncDamage(CActor* poActor) { return false; }
  virtual bool bAttemptStealthKill(CActor* poKiller, const char*& szOther, const char*& szMine);
  // Whether the machine took E_SYNCKILL from the killer.
  virtual bool bAttemptSyncKill(CActor* poKiller);
  // The hero starts an attack of the kind on this character: a ground game marks it, a
  // jump-down, traversal or rolling attack makes it cower when it can.
  virtual void vTargetedForAttack(CActor* poAttacker, ESpecialAttack eKind);
  void processAnimationSignal(const SAnimationEvent* event) override;
  // A chasing character that bumps into a comrade ahead of it hands him the attack turn.
  void processNotifyContactCallBack(const dxJointContactGroup* group) override;

  bool bWeaponizable(CActor* poBy);
  bool bThrowable(CActor* poBy);
  bool bGetAnimations_ComboSync(const char*& szOther, const char*& szMine);
  // By the side the hero stands on: back 18, left 21, right 22, front 19 or 20.
  bool bGetAnimations_Counter(const char*& szOther, const char*& szMine, EHeading eHeading);
  // The surprise pair (110-112); a model without any leaves both names and succeeds.
  bool bGetAnimations_StealthKill(const char*& szOther, const char*& szMine);
  bool bGetAnimations_Weaponize(const char*& szOther, const char*& szMine);
  bool bGetAnimations_WeaponizeThrow(const char*& szOther, const char*& szMine);
  // Channel 0 plays a heavy hurt (70, 71, 68, 69 or 67).
  bool bPlayingHeavyHurtAnimation();
  // Appends the value when the model has it.
  void vAddAnimationEnumToList(int* panList, int& nCount, int eValue);
  // The pair of one enumeration value (see above).
  bool bGetAnimations_Pair(int eAnimation, const char*& szOther, const char*& szMine);
  // The front counter: 19 or 20, whichever the model has, one of them by the low bit of a
  // draw when it has both; -1 with neither.
  int eChooseFrontCounter();
  // The alert animation's (1) shout signal 818; null without either.
  const SAnimationEvent* poGetAlertShoutSignal() const;
  // The weapon a thrown body hurts with ("throwBody" on "d_root", team 2).
  void vWeaponSetup_ThrowBody();
  // Every held weapon at the body location fires once.
  void vShoot(EWeaponLocation eLocation);

  // ================================ The record ================================
  // What the frame reads and writes, side by side beside the brains (the record's other
  // base), so that a crowd's frame touches few cache lines of each AI character's own.
  uint32_t m_mBehaviour = 0;
  int m_eAIMode = 0;
  CVector m_vecSpawnPos = CVector(0.0f, 0.0f, 0.0f);
  float m_fTauntTimer = 0.0f;
  int m_nVFX_Rage = 0;
  int m_nVFX_Stun = 0;
  float m_fStunTimer = 0.0f;
  CAwareness* m_poAwareness = nullptr;  // owned
  bool m_bProcessed = false;
  CEntityHandle<CActor> m_hActor_EnemyQueueOwner;
  CEntityHandle<CActor> m_hScriptedPath;

  // Properties.
  CEventCommand m_oEventCommand_Setup;
  CEntityHandle<CActor> m_poGoTo_EnterWaypoint;
  CEntityHandle<CActor> m_hActor_FallWaypoint;
  int m_eAIModeInitial = 0;
  int m_eWeaponPreset = 0;
  // Whether the alerted animation plays when the character is alerted (from a spawner).
  bool m_bPlayAlertedAnim = true;

  CEntityHandle<CActor> m_hActor_BatonPasser;
  CEntityHandle<CActor> m_hActor_GoTo;
  bool m_bMaySurprise = true;
  int m_nLastDecisionFrame = -1;
  int m_eTauntAnimation = 117;
  int m_nVFX_Counter = 0;
  int m_nVFX_BossSyncPrompt = 0;
  // The boss sync combo's window: open, which (-1 none yet), the control asked, its outcome.
  bool m_bBossSyncWindowOpen = false;
  int8_t m_nBossSyncWindow = -1;
  int m_eBossSyncControl = 0;
  bool m_bBossSyncSucceeded = false;
  bool m_bBossSyncFailed = false;
  float m_fBossSyncFailIconTimer = 0.0f;
  const char* m_szVFX_Stun = "Enemy\\Stun\\Stun_stars.lxa";
  const char* m_szVFX_Rage = "Weapon\\Status\\Rage\\Rage1.lxa";
  const char* m_szBone_Rage = "d_head";
  int m_nBrainSlotAtSetup = -1;
  int m_nScriptBrain = -1;
  bool m_bKilled = false;
  bool m_bDone = false;
  int m_eAwarenessTweakPage = 0;
  const char* m_szBone_Sight = "d_head";
  bool m_bNewAlert = false;
  int m_nIdleOverride = -1;
  CEntityHandle<CActor> m_hActor_GroundStompArea;
  // Who sent the kill the character is in (S_SYNCKILL): his attack starts its pair.
  CEntityHandle<CActor> m_hSyncKiller;
  bool m_bGroundStompEnabled = false;
  bool m_bAwareWhenHurt = true;
  bool m_bGroundGameTargeted = false;

  // State members.
  int m_nPathKey = 0;
  int m_anNodeAnimation[3] = {-1, -1, -1};
  float m_fNodeLoopTimer = 0.0f;
  int m_eNodePhase = eNodePhase_Moving;
  int m_nPathDirection = 1;
  float m_fBatonPassTimer = 0.0f;
  float m_fAimPitch = 0.0f;
  CVector m_vecFallTarget = CVector(0.0f, 0.0f, 0.0f);
  CVector m_vecFallVelocity = CVector(0.0f, 0.0f, 0.0f);
  bool m_bFallLanded = false;
  CEulerAngles m_oStunVFXOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  float m_fStunVFXSpin = 0.0f;
  float m_fDeadFadeStart = 0.0f;
  float m_fDeadFadeTime = 0.0f;
  float m_fGroundGameTimer = 0.0f;
  bool m_bShout = false;
  bool m_bRunTracking = false;
  CVector m_vecRunAnchor = CVector(0.0f, 0.0f, 0.0f);
  bool m_bCounterWindowOpened = false;

  // ============ Damage, death, drops and saved state (AICharacterDamage.cpp) ============
  // A hit makes the character aware of the hero by touch, then takes the combat character's
  // road; a character that the hit kills leaves the enemy queue at once.
  bool getHurt(SDamageInfo& damage) override;
  // The class's reaction to a hit: paired animations, god mode, held in place, falls, the
  // ground game, immunity while down, the quick-throw bonus, then the event by damage type.
  // Subclasses adjust first and then call this. kNoEvent posts nothing.
  static constexpr EEvent kNoEvent = static_cast<EEvent>(-1);
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bLast) override;
  // A hit of this character landed: on an enemy it sets the landed-hit behaviour flag.
  void notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) override;
  // The hero blocked or countered this character's attack.
  virtual void vBlocked(CActor* poBlocker, const SDamageInfo& damage);
  virtual void vCountered(CActor* poCounterer);
  // The AI spawner fades a corpse at once: in S_DEAD before the fade has begun only.
  virtual void vForceDeadFade();
  // The hero's sixth hit of a combo: focus pickups, unless a challenge runs.
  void vSpawnPickup_Combo6();
  // The combat character's block, then one byte: the done flag. A character loaded as done
  // goes straight to S_DONE.
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  // 0 movable, 1 immovable, 2 unchanged, by state; the flag and physics mode follow.
  virtual int eDetermineImmovableState() const;
  void vUpdateImmovableFlag() override;
  // S_DEAD: the drops once, then the corpse stays for the fade start and fades over the
  // fade time (its weapons with it) before E_DONE.
  void vStateSetup_Dead();
  void vStateProcess_Dead(float dt);
  // Pickups thrown out of the character with the page's scatter (angles in degrees there).
  void vScatterPickups(const SPickupAllocation* paoRows, int nRows);
  void vScatterPickups(int ePickup, int nCount);
  // Drops the shooting weapons; thrown along the shield's flight when it disarmed.
  void vDisarm(const SDamageInfo& damage);

  // ============ The enemy queue, the character's side ============
  // The queue of the hero in m_hActor_EnemyQueueOwner; null without owner or queue.
  CEnemyQueue* poGetEnemyQueue() const;
  // Every frame of the active brain: leave, mark busy, or join the tracked hero's queue.
  void vEnemyQueueProcess();
  void vEnemyQueueAdd(CActor* poTargetActor);
  // Leaves the owner's queue (giving back the baton) and forgets the owner.
  void vEnemyQueueLeave();
  // The queue's call: the character's turn to attack the actor.
  void vEnemyQueueMelee(CActor* poActor);
  void vEnemyQueueBatonTake();
  bool bEnemyQueueIsBatonHolder();
  void vEnemyQueueBatonRelease(bool bClearTarget);
  // Takes over the attack from the holder; true when this character now holds the baton.
  bool bEnemyQueueBatonPass(CActor* poBatonHolder, CActor* poOwner);

  // The last hit came from a quick-thrown shield while the hero owns "Shield_BonusHealth".
  bool m_bSpecialKill = false;
  // ================ Scripted paths, the enraged run, the weapon's line of sight ================
  // A ray from the character's bounds centre to the target's, through the level: true when
  // it ends on the target's own collision (other AI characters never block it).
  virtual bool bHasWeaponLineOfSightToTarget(CActor* poTarget);
  // The scripted path walked in S_GOTO; null when none is.
  CScriptedPath* poGetScriptedPath() const;
  // The skeleton indices of the key's enter, looping and exit animations and its loop time;
  // a named animation the skeleton lacks, or a loop without time, is reported and not used.
  void vGetNodeData(CScriptedPath* poPath, int nKey);
  // What the enraged run meets ahead: the animation that ends it (42, blocked), or -1 to
  // run on. A floor missing 2 feet ahead or lower than "Enraged_FloorHeightCheck", world
  // geometry, a non-character or a heavy enemy at the forearm stop it.
  int eEnragedRunBlocker();
  // Whether the body geom collides with characters (its collide bit 0x10).
  void vBodyGeomCollidesWithCharacters(bool bCollides);
  // Knocked down: turned to the instigator, or, hit by a comrade's enraged run, to the
  // nearest point of the line it runs along.
  void vFaceKnockdownInstigator();

 private:
  void vStateSetup_GoTo();
  void vStateProcess_GoTo(float dt);
  void vStateExit_GoTo();
  // Reports a movement animation the key names and the skeleton lacks; with bPlay and the
  // key not reached, plays it by skeleton index, or the run when it names none.
  void vPlayPathMovement(CScriptedPath* poPath, int nKey, bool bPlay, const char* szCaller);
  // Plays the first node animation from the phase on; false when none is left.
  bool bPlayNodeAnimation(int eFromPhase);
  // Leaves the current key for the next one by the path's type, or completes the path.
  void vNextNode(CScriptedPath* poPath);
  // A script callback may destroy the character or move its machine: true when it did.
  static bool bLeftStateSince(const CEntityHandle<CActor>& hSelf, EState eState);
};

// The disc boss: an AI character with two pistols, grenades, a fan of electric discs and a
// three-way leaping mortar with two fake copies of herself. She fights through a fixed
// sequence of phases (vPhaseSetup): in her combat phases only her own bullets, sent back by
// the hero's shield, hurt her, and enough of them start her next set piece; each third of
// the fight ends exhausted, taking real damage; the last ends in a paired counter that
// decides the fight. Her phase and health go into the save game and come back through the
// next frame.
//
// The fakes of the triple mortar are objects of this class too, told apart by the actor's
// dynamic flag: the boss placed in the level is real, every one she spawns is a fake.
//
// The class, phases, damage and frame are SyrelleSkorva.cpp; the teleports, the disc
// attack, the triple mortar and the grenades SyrelleSkorvaAttacks.cpp.
#pragma once

#include "game/ai/AICharacter.h"

class CLinePath;

// The boss's own tuning, after the standard set on the page "Enemy_SyrelleSkorva".
struct SSyrelleSkorvaTweaks {
  bool bDebug = false;
  int nAngry_HitsRequired = 4;
  float fBulletReceiveDamage = 10.0f;
  float fCounter_FailRestoreHealthPercent = 0.2f;
  float fDiscAttack_SpawnHeadingSpread = 60.0f;  // degrees
  float fDiscAttack_SpawnDistance = 1.0f;
  float fDiscAttack_SpawnHeight = 3.0f;
  float fDiscAttack_TeleportTime = 1.0f;
  float fDiscAttack_TimeBeforeDiscTeleporting = 2.0f;
  float fDiscAttack_EndWaitTime = 1.0f;
  int nDodge_DebugFrames = 30;
  float fDodge_DebugRadius = 1.0f;
  float fDodge_MaxHeroDistance = 6.0f;
  float fDodge_MinDistanceBack = 14.0f;
  float fDodge_MinDistanceSide = 13.0f;
  float fDodge_RayHeight = 0.5f;
  float fExhausted_DamageAllowed = 500.0f;
  float fGrenade_DistanceInFrontOfHarvik = 5.0f;
  float fGrenade_InitialSpeedY = 10.0f;
  float fShoot_Interval = 0.15f;
  float fTripleMortar_DamageToSyrelle = 100.0f;
  int nTripleMortar_PathDebugFrames = 120;
};

class CSyrelleSkorva : public CAICharacter {
 public:
  // Phases (EPhase, a 32-bit integer): -1 before set-up, 0 the start, then three thirds of
  // combat, disc attack, combat, triple mortar and exhaustion (1-5, 7-11, 13-17, with the
  // recover teleports 6 and 12), 18 the counter, 19 a failed counter, 20 the hero dead.
  typedef int32_t EPhase;
  static constexpr EPhase kPhaseNone = -1;
  static constexpr EPhase kPhaseStart = 0;
  static constexpr EPhase kPhaseLastCombat = 15;
  static constexpr EPhase kPhaseWaitCounter = 17;
  static constexpr EPhase kPhaseCounter = 18;
  static constexpr EPhase kPhaseCounterFailed = 19;
  static constexpr EPhase kPhaseHeroDead = 20;
  // The health the fight before the counter always leaves her.
  static constexpr float kHealthKeptForTheCounter = 1.0f;
  static constexpr int c_nMaxDiscs = 50;
  static constexpr int kMaxMortars = 3;
  static constexpr int kBrainCount = 6;
  // The bytes the boss adds ahead of the AI character's saved state.
  static constexpr int kSaveStateBytes = 8;

  static const int kAnimationLookupCount;  // 33
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int s_nVoiceOverCount;  // 3
  static SVoiceOver s_aoVoiceOver[];
  static const char* const kModelName;
  static const char* const kBrainNames[kBrainCount];
  static const char* const kVFX_PoisonBomb;
  static const char* const kVFX_Poisoned;
  static const char* const kVFX_HitFlash;

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class, its twelve properties, the standard set and the boss's variables
  // on "Enemy_SyrelleSkorva", and her three script methods; exported under its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static SSyrelleSkorvaTweaks sGVar_oSyrelle;
  // Live objects of the class: the first one made is the real boss and gets the brains.
  static int s_nInstanceCount;

  // The phase-derived numbers the script events receive: the script phase (0-5 for the
  // combat phases 1, 3, 7, 9, 13, 15; -1 otherwise), the disc attack (0-2) and the mortar
  // attack (0-2).
  static int nScriptPhase(EPhase ePhase);
  static int nDiscAttackNumber(EPhase ePhase);
  static int nMortarAttackNumber(EPhase ePhase);
  // A key name's delay: the name as a whole read as a finite number, 0 for anything else.
  static float fKeyNameDelay(const char* szName);

  CSyrelleSkorva();
  ~CSyrelleSkorva() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // Events resolved, the AI character's set-up, the grenade, disc, effects and blast
  // cached, two fakes parked in the recycler (real boss only), the fight's members reset
  // and phase 0. A fake stays hidden until its mortar idle. Any failure answers false.
  bool setup(String& error, CStrList& warnings) override;
  // A pending checkpoint load restores its phase; the AI frame; the pistols while running;
  // the run direction's timer.
  void process(float dt) override;
  // 819 in the mortar leap: the blast; 816 in a grenade run: the throw.
  void processAnimationSignal(const SAnimationEvent* event) override;
  // The two pistols, once, on the real boss only.
  void vWeaponSetup() override;
  // The pistols shoot along the ground toward the hero.
  void vDetermineWeaponOverrides() override;
  // Her damage rules by phase and state; anything not named does nothing to her.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bQuerying) override;
  bool bCanReceiveDamage(EDamageType eType) override { return false; }
  // The shield thrown at her while she waits on the wall makes her leap at once.
  void vTargetedForAttack(CActor* poAttacker, ESpecialAttack eKind) override;
  // The combat phases choose brain slots 0-5; every other phase keeps the brain.
  void vDetermineBrain() override;
  // "Run" and "Grenade" by the run direction; anything else the AI character's table.
  void vSetUpAIAction(const char* szAction) override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  void vStateSetup_ControlMethod() override;
  void vStateSetup_Hurt() override;
  void vStateProcess_Hurt(float dt) override;
  // No gravity while she is held in physics mode 1 (teleports, the wall, the leap).
  bool shouldAddGravity() override;
  // Ahead of the AI character's: the phase (int32) and the health (float), 4 raw bytes
  // each. A short read, a phase outside -1..20 or a health that is not finite fails the
  // load with its message and changes nothing; a finite health is clamped to [0, max].
  int getSaveStateSize() override;
  void saveState(COutStream& stream) override;
  bool loadState(CInStream& stream, String& error) override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // ---- Phases ----
  EPhase eGetPhase() const { return m_ePhase; }
  // Enters the phase (nothing when it is the current one): the RunAndGunStart event, the
  // checkpoint at the start of phases 1, 7, 13 and 15 (once per phase value), the counts
  // reset, and a fresh run time and direction.
  void vPhaseSetup(EPhase ePhase);
  bool bIsFake() const { return (getActorFlags() & kFlagDynamic) != 0; }
  bool bPresent() const { return (getActorFlags() & kFlagListedForRendering) != 0; }

  // ---- Script methods ----
  void vSetDiscAttackVars(CActor* poLinePathActor);
  void vSetTripleMortarVars(CActor* poIdleLinePathActor, CActor* poTargetLinePathActor, float fInitialDelay,
                            float fInterval);
  void vSetRunAndGunVars(float fSpeedMultiplier, float fTimeMin, float fTimeVariance);

  // ---- The set pieces (SyrelleSkorvaAttacks.cpp) ----
  // A fake from the recycler, or a new one in the actor list, marked dynamic; set up and
  // enabled unless only cached. Null (reported) when it cannot be made or set up.
  CSyrelleSkorva* poSpawnFake(bool bCacheOnly);
  // The path's key furthest (in 3D) from the actor, the first on ties; both outputs start
  // as her own placement. False without a path, an actor or keys.
  bool bGetFurthestKeyFromActor(CVector& position, CEulerAngles& orientation, const CLinePath* poPath,
                                const CActor* poActor) const;
  // The discs due this frame of the throw animation (before "discs" none, inside it the
  // share of the range played, after it the rest), at most what the count leaves.
  int nDiscsDue() const;
  // Disc i's time before it teleports: the first disc's time plus the delays named by
  // the disc path's keys 0 to i - 1.
  float fDiscTeleportTime(int i) const;
  // The horizontal and vertical flight of the leap onto the mortar target over the range
  // 'h' of T seconds: it lands exactly on the target after T under gravity 32 ft/s².
  static CVector vecLeapVelocity(const CVector& from, const CVector& target, float T);
  // One frame of the leap: false once she stands at the target's height.
  bool bLeapStep(float dt);
  // The grenade's launch velocity from the release point toward the target: it lands
  // "Grenade_DistanceInFrontOfHarvik" short of the target, never behind the boss.
  CVector vecGrenadeVelocity(const CVector& release, const CVector& target) const;

  // ---- Properties ----
  CEntityHandle<CActor> m_hActor_DiscAttackTeleportPath;
  CEntityHandle<CActor> m_hActor_DiscAttackReturnPath;
  CEntityHandle<CActor> m_hActor_EscapePath;
  CEntityHandle<CActor> m_hActor_MovementCenterNode;
  CEntityHandle<CActor> m_hActor_Checkpoint;
  CEventCommand m_oEventCommand_CounterStart;
  CEventCommand m_oEventCommand_DiscAttackStart;
  CEventCommand m_oEventCommand_DiscAttackReturn;
  CEventCommand m_oEventCommand_DiscAttackEnd;
  CEventCommand m_oEventCommand_TripleMortarStart;
  CEventCommand m_oEventCommand_RunAndGunStart;
  CEventCommand m_oEventCommand_CheckpointLoaded;

  // ---- The fight ----
  EPhase m_ePhase = kPhaseNone;
  EPhase m_ePreviousCheckpointPhase = kPhaseNone;
  bool m_bCheckpointLoadPending = false;
  uint8_t m_nAngryHitCount = 0;
  float m_fExhaustedDamage = 0.0f;
  int m_nTeleportKey = -1;
  CVector m_vecTeleportPos = CVector(0.0f, 0.0f, 0.0f);
  CEulerAngles m_oTeleportOrient = CEulerAngles(0.0f, 0.0f, 0.0f);
  int m_eTeleportOutAnimation = 119;
  CEntityHandle<CActor> m_ahDisc[c_nMaxDiscs];
  int m_nDiscsThrown = 0;
  CVector m_vecThrowPos = CVector(0.0f, 0.0f, 0.0f);
  float m_fThrowHeading = 0.0f;
  float m_fDiscTimer = -1.0f;
  bool m_bReturnEventSent = false;
  CEntityHandle<CActor> m_hOwner;
  CVector m_vecMortarTarget = CVector(0.0f, 0.0f, 0.0f);
  float m_fShootTimer = 0.0f;
  int m_nLastHand = 1;
  int m_nVFX_Poison = 0;
  CEntityHandle<CActor> m_hIdlePath;
  CEntityHandle<CActor> m_hTargetPath;
  CVector m_vecJumpVelocity = CVector(0.0f, 0.0f, 0.0f);
  bool m_bLaunched = false;
  CEntityHandle<CActor> m_hDiscPath;
  int m_nDiscCount = 0;
  int m_nMortarCount = 0;
  float m_fMortarInitialDelay = 8.0f;
  float m_fMortarInterval = 1.0f;
  bool m_bRunLeft = false;
  float m_fRunSpeedMultiplier = 1.0f;
  float m_fRunTimeMin = 1.0f;
  float m_fRunTimeVariance = 1.0f;
  float m_fRunTimer = 0.0f;
  bool m_bHeroPoisoned = false;
  bool m_bFirstShotFired = false;

 private:
  // A new run time (minimum + r × variance) and then a run direction, one draw each.
  void vDrawRun();
  // A deflected bullet counts toward the next phase; true when it was taken.
  void vTakeDeflectedBullet(const SDamageInfo& damage, bool bQuerying, float& fDamage, EEvent& eEvent);
  void vCallEvent(const CEventCommand& command);
  void vCallEvent(const CEventCommand& command, int nValue);
  // The state's set-up, processing and exit of her own states.
  void vStateSetup_Stalk(bool bLeft);
  void vStateProcess_Run(float dt);
  void vStateSetup_Dodge();
  void vStateProcess_Dodge(float dt);
  void vStateSetup_CounterAttack();
  void vStateExit_CounterAttack();
  // Teleports (SyrelleSkorvaAttacks.cpp).
  void vTeleportSetup(const CVector& position, const CEulerAngles& orientation);
  void vTeleportProcess(float dt);
  void vTeleportExit();
  void vSetPresent(bool bPresent);
  void vStateSetup_DiscAttackStart();
  void vStateSetup_DiscAttackThrow();
  void vStateProcess_DiscAttackThrow(float dt);
  void vThrowDisc(int i);
  void vStateProcess_DiscAttackWait(float dt);
  void vStateSetup_DiscAttackEnd();
  void vStateSetup_Recover();
  void vStateSetup_TripleMortarStart();
  void vStateProcess_TripleMortarStart(float dt);
  void vStateSetup_TripleMortarIdle();
  void vStateSetup_TripleMortarAttack();
  void vStateProcess_TripleMortarAttack(float dt);
  void vStateExit_TripleMortarAttack();
  void vStateSetup_TripleMortarFall();
  void vStateProcess_TripleMortarFall(float dt);
  void vStateSetup_TripleMortarDead();
  // The leap motion where it runs, the landing's physics mode, no animation velocity.
  void vLeapMotion(float dt, bool bRunning);
  void vPostPoisonLoop(bool bStart);
  void vCreateMortarBlast();
  void vThrowGrenade();
};

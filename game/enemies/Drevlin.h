// The laser boss: an AI character fought in phases. In the Basic phase he blocks every
// blow; a run of blocked punches (Blocking) makes him Angry, and while Angry he only plays
// set-piece attacks the hero must answer one way: a charged beam to block back at him
// (block-only), a paired attack to counter (counter-only) and a hand blast to evade
// (maneuver-only). An answered attack leaves him Exhausted, the only phase in which blows
// hurt; enough damage wounds him: untouchable, he raises his summon once and guards
// himself with an electric field until the wound cools down. Between attacks he moves
// among the keys of a line path and shoots his claw gun. The set-piece attacks and the
// moves live in DrevlinAttacks.cpp.
#pragma once

#include "game/ai/AICharacter.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

class CLinePath;
struct SProjectileBeamTweaks;
struct SProjectileLightTweaks;
struct SProjectileTweaks;

// The boss's own tuning, after the standard set on the page "Enemy_Drevlin". The values
// marked unused are on the page for the designers and read by nothing.
struct SDrevlinTweaks {
  float fBasic_DamagePerHurt = 10.0f;
  float fBlocking_CoolDown = 30.0f;
  int nBlocking_Hits = 6;
  float fBlockOnly_Damage = 100.0f;
  float fBlockOnly_DamageReflected = 10.0f;
  bool bBlockOnly_Debug = false;    // unused
  bool bBlockOnly_Enabled = true;   // unused
  float fBlockOnly_ChargeTime = 2.0f;
  float fBlockOnly_LoopTime = 2.0f;
  float fBlockOnly_ReflectedTime = 1.0f;
  float fBlockOnly_TargetOffsetY = 4.4f;
  float fCounterOnly_Damage = 100.0f;  // unused
  bool bCounterOnly_Enabled = true;    // unused
  float fExhausted_CoolDown = 30.0f;
  float fExhausted_DamageAllowed = 500.0f;
  float fExhausted_DamagePerHurt = 100.0f;
  bool bManeuverOnly_Enabled = true;  // unused
  bool bMove_Debug = false;           // unused
  int nMove_DebugFrames = 10;         // unused
  float fMove_DebugRadius = 0.2f;     // unused
  float fMove_DistanceNodeSuccess = 2.7f;  // unused: the arrival is "Stalk_DistanceNodeSuccess"
  float fMove_FailTime = 5.0f;
  int nMove_MaxNodeChoices = 10;
  float fMove_NodeSelectRadius = 100.0f;
  float fMove_SpeedScalar = 1.0f;
  float fWounded_CoolDown = 30.0f;
  float fWounded_SetupTime = 2.0f;  // unused
  float fWounded_VFXOffsetY = 1.5f;
};

class CDrevlin : public CAICharacter {
 public:
  enum EPhase : int32_t {
    ePhase_None = -1,
    ePhase_Basic = 0,
    ePhase_Blocking = 1,
    ePhase_Angry = 2,
    ePhase_Exhausted = 3,
    ePhase_Wounded = 4,
  };
  // The effect handles (m_anVFX).
  enum EEffect {
    eVFX_BeamCharge,
    eVFX_ChargeArcFirst,  // four arcs, one a limb
    eVFX_BodyCharge = eVFX_ChargeArcFirst + 4,
    eVFX_ArmShock,
    eVFX_HandCoil,
    eVFX_ShockOrb,
    eVFX_ShieldHand,
    eVFX_Count
  };
  static constexpr int kChargeArcCount = 4;
  static constexpr int kBrainCount = 3;
  // Capacity of the node candidates, whatever the page holds.
  static constexpr int kMaxNodeChoicesMin = 1;
  static constexpr int kMaxNodeChoicesMax = 100;

  static const char* const kModelName;
  static const char* const kBrainNames[kBrainCount];
  static const char* const kHandBone;
  static const char* const kBeamClass;
  static const char* const kBeamCoreMaterial;
  static const char* const kBeamCapMaterialA;
  static const char* const kBeamCapMaterialB;
  // The seven effects the set-up caches, and the bones of the four charge arcs.
  static const char* const kVFX_BeamCharge;
  static const char* const kVFX_ChargeArc;
  static const char* const kChargeArcBones[kChargeArcCount];
  static const char* const kVFX_BodyCharge;
  static const char* const kBodyChargeBone;
  static const char* const kVFX_ArmShock;
  static const char* const kVFX_HandCoil;
  static const char* const kVFX_ShockOrb;
  static const char* const kVFX_ShieldHand;
  static const char* const kAreaBlast;
  static const char* const kAreaWounded;
  static const char* const kSoundBeam;
  static const char* const kSoundShield;
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int kAnimationLookupCount;  // 28
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_Exhausted[];
  static const int kAnimationLookupCount_Exhausted;  // 13
  static SVoiceOver s_aoVoiceOver[];
  static const int kVoiceOverCount;  // 3

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class with "LinePath" and "Summon Event", the standard set and the
  // boss's variables on "Enemy_Drevlin", and the beam's projectile and beam sets on
  // "Drevlin Laser"; exported under its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static SDrevlinTweaks sGVar_oDrevlin;
  static SProjectileLightTweaks sGVar_oLaserLight;
  static SProjectileTweaks sGVar_oLaserProjectile;
  static SProjectileBeamTweaks sGVar_oLaserBeam;

  // The brain conditions: the actor is a laser boss in that phase; any other actor answers
  // false, a null one with a report. The target is not looked at.
  static bool bAIConditionDrevlinPhaseBasic(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionDrevlinPhaseAngry(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionDrevlinPhaseWounded(CActor* poActor, CActor* poTestActor);

  CDrevlin();
  ~CDrevlin() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The summon event's and the AI character's set-up, a clean Basic boss, the beam's
  // assets loaded once, the seven effects cached (any failure answers false), then the
  // areas and sounds cached for whatever they are worth.
  bool setup(String& error, CStrList& warnings) override;
  // The phase timers and the wound's orb, hand and sound, then the AI character's frame.
  void process(float dt) override;
  void vWeaponSetup() override;
  // While shooting, every weapon fires straight ahead in the ground plane.
  void vDetermineWeaponOverrides() override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  bool bCounterable(CActor* poAttacker) override;
  // The damage table by phase; a hit that leaves no health declares him dead and sends
  // E_CONTROLMETHOD instead.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bLast) override;
  void vGeom_Process_AnimRange(bool bDisableOutsideRange) override;
  void vStateSetup_ControlMethod() override;
  void vSetUpAIAction(const char* szAction) override;
  // Targetable exactly while alive and not Wounded.
  void vDetermineTargetable() override;
  bool bRemoveCharacterCollisionOnDeath() override { return false; }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // Moves to the phase (nothing when already in it) with what entering and leaving it
  // bring: the wound's field and timers, the counts, the animation table.
  void vPhaseSetup(EPhase ePhase);
  EPhase eGetPhase() const { return m_ePhase; }
  // The block-only beam, when none burns: made by class name, aimed from the hand at the
  // target and started; nothing when the beam class cannot be made.
  void vBeamCreate();
  CActor* poGetBeam() const { return m_hBeam.ptr(); }
  // The beam's direction from the start: toward the target raised by
  // "BlockOnly_TargetOffsetY"; straight ahead (reported) without a target.
  CVector vecGetBeamDirection(const CVector& vecStart);
  // The world position of one of his bones; false (and his position) when it is missing.
  bool bBoneWorldPosition(const char* szBone, CVector& position);
  // The path key the move chose last (-1 none) after filling the candidates.
  int nGetMoveNode() const { return m_nMoveNode; }
  int nGetNodeCandidate(int i) const { return i >= 0 && i < m_nNodeCandidateCapacity ? m_panNodeCandidate[i] : -1; }
  int nGetNodeCandidateCapacity() const { return m_nNodeCandidateCapacity; }

  // Properties.
  CEntityHandle<CActor> m_hActor_LinePath;
  CEventCommand m_oEventCommand_Summon;

  EPhase m_ePhase = ePhase_None;
  float m_fPhaseTimer = 0.0f;
  int m_nBlockedHits = 0;
  float m_fExhaustedDamage = 0.0f;
  CEntityHandle<CActor> m_hBeam;
  float m_fChargeTimer = 0.0f;
  int m_anVFX[eVFX_Count] = {};
  HSound m_hBeamSound;
  HSound m_hShieldSound;
  HSoundInstance m_hBossSound;
  bool m_bSummoned = false;
  int m_nReflectedHits = 0;
  float m_fTimeSinceReflectedHit = 0.0f;

 private:
  void vStateSetup_Block();
  void vStateProcess_Block(float dt);
  void vStateSetup_Summon();
  void vStateProcess_Summon(float dt);
  void vStateSetup_Wounded();
  // The set-piece attacks and the move (DrevlinAttacks.cpp).
  void vStateSetup_BlockOnly();
  void vStateProcess_BlockOnly(float dt);
  void vStateExit_BlockOnly();
  void vStateSetup_CounterOnly();
  void vStateProcess_CounterOnly(float dt);
  void vStateExit_CounterOnly();
  void vStateSetup_ManeuverOnly();
  void vStateProcess_ManeuverOnly(float dt);
  void vStateSetup_Move();
  // Fills the candidates with the keys nearest to the point, nearest first; their count.
  int nFillNodeCandidates(const CLinePath* poPath, const CVector& point);
  // The beam's end of one frame: killed, its effects released, the end or the reaction.
  void vBeamEnd(bool bReflected);
  void vKillBeam();
  void vKillAllEffects();
  void vReleaseChargeEffects();
  // The shock orb at his position raised by "Wounded_VFXOffsetY", started when not running.
  void vPlaceShockOrb(bool bStart);
  void vSetHeroPendingEventNone();

  int m_nNodeCandidateCapacity = 0;
  int* m_panNodeCandidate = nullptr;            // owned
  float* m_pafNodeCandidateDistanceSq = nullptr;  // owned
  int m_nMoveNode = -1;
};

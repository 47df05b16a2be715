// The agile swordsman. He dodges instead of taking hits: back, left, right or (against the
// hero's ordinary aimed attacks) forward in a paired counter-move, drawn by weight among the
// directions with room to land. He deflects bullets with his two swords, shrugs off
// ordinary blows while he swings, hops back after each attack of his own, and changes his
// animation table with his brain (calm or fighting) and while deflecting.
#pragma once

#include "game/ai/AICharacter.h"
#include "game/ai/AICharacterTweaks.h"
#include "platform/sound/HSound.h"

class CSkorvaAssassin : public CAICharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_SkorvaAssassin": the standard set, then the
  // deflect and dodge variables.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  // The page's own variables, in page order.
  struct SDodgeTweaks {
    float fDeflect_Time = 1.0f;
    bool bDodge_Debug = false;
    int nDodge_DebugFrames = 30;
    float fDodge_DebugRadius = 1.0f;
    float fDodge_MaxHeroDistance = 6.0f;
    // The defaults lie above the page's maximum of 10: tuning can only shorten them.
    float fDodge_MinDistanceBack = 14.0f;
    float fDodge_MinDistanceForward = 12.0f;
    float fDodge_MinDistanceSide = 13.0f;
    float fDodge_RayHeight = 0.5f;
    float fDodge_WeightBack = 1.0f;
    float fDodge_WeightForward = 1.0f;
    float fDodge_WeightLeft = 1.0f;
    float fDodge_WeightRight = 1.0f;
  };
  static SDodgeTweaks sGVar_oDodge;

  static const char* const kModelName;
  static const char* const kDeflectEffect;
  static const char* const kDeflectSound;
  // The hero's half of the forward dodge.
  static const char* const kHeroDodgeAnimation;
  // The dodges, as animation enumeration values.
  static constexpr int kDodgeBack = 34;
  static constexpr int kDodgeForward = 35;
  static constexpr int kDodgeLeft = 36;
  static constexpr int kDodgeRight = 37;
  // The calm table (passive and alert brains, 42 rows), the fighting table (active brain:
  // the calm one with the fast run) and the deflect table (37 rows: no stunned hurts, the
  // plain idle, run and walks).
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup_Calm[];
  static const int s_nAnimationLookupCount_Calm;
  static const CGameModelInstance::SAnimationLookup* const s_paoAnimationLookup_Fighting;
  static const int s_nAnimationLookupCount_Fighting;
  static const CGameModelInstance::SAnimationLookup* const s_paoAnimationLookup_Deflect;
  static const int s_nAnimationLookupCount_Deflect;
  static SVoiceOver s_aoVoiceOver[];
  static const int s_nVoiceOverCount;

  CSkorvaAssassin();
  // Gives back the deflect sound.
  ~CSkorvaAssassin() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // Refuses a character without his brains or the deflect effect (before anything is
  // made); then the AI character's set-up, the deflect sound (missing: no sound), and
  // behaviour flag 0x20 (his attacks open no counter window).
  bool setup(String& error, CStrList& warnings) override;
  // The deflect table's time runs out: the brain's table again, the same move restarted.
  void process(float dt) override;
  // Two swords and the body throw before his first frame only; no preset.
  void vWeaponSetup() override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  // Whether damage of the type would hurt him now; asks his hit rules without any effect.
  bool bCanReceiveDamage(EDamageType eType) override;
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bQuery) override;
  // The AI character's choice; entering or leaving the active brain swaps his table.
  void vDetermineBrain() override;
  // After his own attack he hops back.
  void vStateProcess_Melee(float dt) override;
  EEvent eGetStateCompleteEvent_WeaponizeThrow() override { return E_GROUND; }
  bool bAttemptSyncKill(CActor* poKiller) override { return false; }
  // The hero starts an attack on him: he dodges when he may and can, else reacts as any
  // AI character.
  void vTargetedForAttack(CActor* poAttacker, ESpecialAttack eKind) override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // The dodge drawn by weight among the directions with room (forward only against the
  // hero's ordinary attacks, when allowed); -1 when none has room.
  int eGetDodgeAnimation(CActor* poAttacker, bool bForwardAllowed, ESpecialAttack eKind);
  // Whether the world stops a ray from above his feet along the direction for the distance.
  bool bCollisionDetected(CVector vecDirection, float fDistance);

  float m_fDeflectTimer = 0.0f;
  HSound m_hDeflectSound;
  int m_eDodge = -1;

 private:
  static constexpr int kDodgeDirections = 4;
  // The dodges with room, in the order back, forward, left, right, and their weights.
  int nDodgeCandidates(CActor* poAttacker, bool bForwardAllowed, ESpecialAttack eKind, int* paeDodge,
                       float* pafWeight);
  // Whether a hit could make him leap at all: asks for room without drawing.
  bool bDodgeRoom(CActor* poAttacker);
  // The table of the brain: fighting in the active brain, calm otherwise.
  void vUseBrainAnimationLookupArray();
  // A dodge away from the attacker: kept and the attacker made the last attacker, unless
  // only asked.
  void vKeepDodge(int eDodge, CActor* poAttacker, bool bQuery);
  // The bullet flashes off one sword; the deflect table holds for the page's time.
  void vDeflect();
};

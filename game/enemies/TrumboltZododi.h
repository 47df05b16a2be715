// The armoured heavy enemy. Standing, its armour takes every kind of damage: bullets
// ricochet and only an explosion stuns it, and only while it is aware of a foe. Stunned, a
// weak point glows, every hit makes it flinch and the hero may finish it in a paired
// attack, its only road to death (besides the AI character's safety kill). It fights with
// an optional mortar on its back, a grenade gun, heavy punches and a head-butt, and ends a
// stun with a counter punch the hero can counter in turn. Machine: SM_Trumbolt.
#pragma once

#include "game/ai/AICharacter.h"
#include "game/ai/AICharacterTweaks.h"

class CTrumboltZododi : public CAICharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class with its property "Has Mortar", its page "Enemy_TrumboltZododi"
  // and the grenade gun's "CheatHeading".
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  // Degrees off its facing within which the grenade flies straight at the target.
  static float sGVar_fGrenadeShot_CheatHeading;
  static const char* const kModelName;
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int s_nAnimationLookupCount;  // 30
  // The effects set-up caches.
  static const char* const kVFX_WeakPoint;
  static const char* const kVFX_Ricochet;
  static const char* const kVFX_Rings;

  // The brain condition "GrenadeExists": an armoured enemy plays its grenade walk (98) or
  // a grenade of theirs is in the level. Neither argument is read.
  static bool bAIConditionGrenadeExists(CActor* poActor, CActor* poTestActor);

  CTrumboltZododi();
  ~CTrumboltZododi() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // Its three effects cached (any missing fails it before anything is built), the AI
  // character's set-up, and the mortar part shown or hidden by "Has Mortar".
  bool setup(String& error, CStrList& warnings) override;
  void onEnabled(bool bEnabled) override;
  // Once per life: the weak point and the rings go with it.
  void vDead(bool bSilent) override;
  // The AI character's frame, then the alert rings and the weak point.
  void process(float dt) override;
  // 819 launches the mortar at the hero; 830 fires only while the grenade condition
  // holds; the rest as the AI character's.
  void processAnimationSignal(const SAnimationEvent* event) override;
  // Both fists, the head-butt and the grenade gun, before the first frame only.
  void vWeaponSetup() override;
  // Grenade aim help: a target within "CheatHeading" of its facing gets the grenade
  // straight at it.
  void vDetermineWeaponOverrides() override;
  // Immune unless stunned (see the source); the AI character's adjustment never runs.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bTestOnly) override;
  // Targetable while alive (or dead but still stunned); a shield target only while the
  // hero's shield carries a grenade.
  void vDetermineTargetable() override;
  // Leaving the alert brain clears the new-alert flag.
  void vDetermineBrain() override;
  // "Mortar" follows "Has Mortar".
  void vOverrideBrainData() override;
  // "Mortar" (any case) fires the mortar; "TauntNoPath" idles.
  void vSetUpAIAction(const char* szAction) override;
  void vSetupState() override;
  void vProcessState(float dt) override;
  void vExitState() override;
  // No health at all is set back to 1: damage never kills it.
  void vStateSetup_ControlMethod() override;
  // The stun lasts the page's time scaled by the difficulty's stun scalar.
  void vStateSetup_Stun() override;
  void vUpdateStunVFX(float dt) override {}
  // "atk_melee_01" (any case) pairs with the hero's counter "atk_counter_trumbolt_melee_01".
  const char* szGetAnimation_OtherSync(const char* szMine) override;
  // Alive, punching, the attacker its enemy, and channel 0 inside its "counter" range.
  bool bCounterable(CActor* poAttacker) override;
  bool bBeingCountered() override { return bInState(S_MELEE); }
  // Pushable while it throws a grenade, not while it flinches, punches or is stunned.
  int eDetermineImmovableState() const override;
  bool bRemoveCharacterCollisionOnDeath() override { return false; }

  // The stun time of a fresh stun: "Stun_Time" × the difficulty's stun scalar, hard
  // counted as normal.
  float fStunTime() const;

  // Property.
  bool m_bHasMortar = true;
  int m_nVFX_WeakPoint = 0;
  int m_nVFX_Passive = 0;
};

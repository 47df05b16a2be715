// The robot foot soldier: melee only, no awareness, one brain that walks it up to the hero
// and punches. No hit destroys it: each leaves at least 1 point of health and makes the
// body flash between its standard and its damage materials (two variants of its character
// info). It dies only by the hero's finisher and then rests where it fell, in S_CINEMA.
#pragma once

#include "game/ai/AICharacterTweaks.h"
#include "game/ai/AICharacter.h"

class CCharacterInfoVariant;

class CVexlerBot : public CAICharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_VexlerBot"; exported under its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static const char* const kCharacterInfoFile;  // "vexlerbot.cit"
  static const char* const kVariantStandard;    // "standard"
  static const char* const kVariantDamage;      // "dmg_mtrl_swap"
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int s_nAnimationLookupCount;  // 18

  CVexlerBot();
  ~CVexlerBot() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }

  // The AI character's set-up on the robot's character info, then its two variants. A file
  // that lacks one leaves the robot without its flash (a warning says so).
  bool setup(String& error, CStrList& warnings) override;
  // The damage flash, then the AI character's frame.
  void process(float dt) override;
  // The left fist whenever slot 0 is empty; nothing else.
  void vWeaponSetup() override;
  // A real hit never takes the last point of health and starts the flash when it deals
  // anything; a test query changes nothing. Type and event pass unchanged.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bTestOnly) override;
  // "Chase" queues a melee chase and "Melee" punches (any case); the rest as the AI
  // character's.
  void vSetUpAIAction(const char* szAction) override;
  // A dead robot rests in S_CINEMA.
  void vStateSetup_ControlMethod() override;
  // The finisher kills it on completion.
  void vStateExit_SyncKill() override;
  // "death" (any case), its only finisher, pairs with the hero's "vexler_death".
  const char* szGetAnimation_OtherSync(const char* szMine) override;

  // One frame of the flash (public for its tests).
  void vProcessDamageFlash(float dt);

  const CCharacterInfoVariant* m_poVariant_Standard = nullptr;  // not owned
  const CCharacterInfoVariant* m_poVariant_Damage = nullptr;    // not owned
  const CCharacterInfoVariant* m_poVariant_Current = nullptr;   // not owned
  float m_fMtrlSwapTimer = 0.0f;
  float m_fMtrlFlashTimer = 0.0f;

 private:
  void vShowVariant(const CCharacterInfoVariant* poVariant);
};

// The laser boss's figure without his fight: an AI character on the boss's model that
// walks and idles under a brain of its own ("DrevlinSimple") and the standard machine, but
// carries no weapons, takes no damage, never reacts to a hit, is no shield target and
// never joins the hero's enemy queue. Levels place it where the villain must be present
// without being fought; only the level script ends it.
#pragma once

#include "game/ai/AICharacter.h"

class CDrevlinSimple : public CAICharacter {
 public:
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int kAnimationLookupCount;  // 4
  static const char* const kBrainName;

  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and the standard set on "Enemy_DrevlinSimple"; exported under
  // its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;

  CDrevlinSimple();
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The AI character's set-up; then the figure is no shield target.
  bool setup(String& error, CStrList& warnings) override;
  // Every hit turns into nothing.
  void vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify, const SDamageInfo& damage,
                         bool bLast) override;
  // The targeting flags stay as construction and set-up left them.
  void vDetermineTargetable() override {}
  bool bEnemyQueueable() override { return false; }
  void vWeaponSetup() override {}
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }
};

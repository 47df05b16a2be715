// The rifleman: a soldier who carries the advanced rifle from the start, has his own
// two-handed table and voice, and blows up when the hero stomps him on the ground (the AI
// character releases one CAreaOfEffect_AdvancedGrunt while his stomp loop plays).
#pragma once

#include "game/ai/AICharacterTweaks.h"
#include "game/enemies/Grunt.h"

class CAdvancedGrunt : public CGrunt {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_AdvancedGrunt"; exported under CGrunt.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static const char* const kModelName;
  // His two-handed table (63 rows: the soldier's with the stomp sequence 63-65 and his own
  // weaponize, without the enrage shout) and his voice (7 rows).
  static const CGameModelInstance::SAnimationLookup s_aoAnimationLookup[];
  static const int s_nAnimationLookupCount;
  static SVoiceOver s_aoVoiceOver[];
  static const int s_nVoiceOverCount;

  CAdvancedGrunt();
  ~CAdvancedGrunt() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // Refuses a character without his brains; then the AI character's set-up (which caches
  // the stomp area) and behaviour flags 0x4 and 0x8.
  bool setup(String& error, CStrList& warnings) override;
  // The table of the weapon set; no armband or material.
  void vWeaponAdded() override;
  // The basic soldier's arming.
  void vWeaponSetup() override;
  bool bWeaponDrop(int nSlot, CVector vecVelocity) override;
  // Two-handed: his own table; any other set: the soldier's.
  void vUseGruntAnimationLookupArray(EWeaponAnimationSet eSet) override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }
};

// The officer: the only enemy whose "Enrage" shout sends an enrageable comrade into the
// enraged run. He carries the two-handed gun from the start, has his own voice and, with
// empty hands, his own counter animations.
#pragma once

#include "game/ai/AICharacterTweaks.h"
#include "game/enemies/Grunt.h"

class CCommander : public CGrunt {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_Commander"; exported under CGrunt.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  static const char* const kModelName;
  // The soldier's empty-handed table with the "_vrh_" counters (66 rows), made from the
  // soldier's when the program starts; his voice (8 rows, with the enrage shout).
  static const CGameModelInstance::SAnimationLookup* const s_paoAnimationLookup_Empty;
  static const int s_nAnimationLookupCount_Empty;
  static SVoiceOver s_aoVoiceOver[];
  static const int s_nVoiceOverCount;

  CCommander();
  ~CCommander() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // Refuses a character without his brains; then the AI character's set-up, after which
  // flags 0x4 and 0x8 are set whatever it answered.
  bool setup(String& error, CStrList& warnings) override;
  void vWeaponAdded() override;
  void vWeaponSetup() override;
  bool bWeaponDrop(int nSlot, CVector vecVelocity) override;
  // Empty-handed: his own table; any other set: the soldier's.
  void vUseGruntAnimationLookupArray(EWeaponAnimationSet eSet) override;
  bool bCanPerformEnrage() override { return true; }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }
};

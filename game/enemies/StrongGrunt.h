// The tougher soldier: the basic soldier with a page of his own, his own fists and enraged
// run, and a desert uniform he wears whatever he holds.
#pragma once

#include "game/enemies/DirerEreduze.h"

class CStrongGrunt : public CDirerEreduze {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_StrongGrunt"; exported under its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;

  ~CStrongGrunt() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The basic soldier's arming with CMeleeStrongGrunt fists and the CMeleeStrongEnraged run.
  void vWeaponSetup() override;
  // Every time, not only before the first frame: the green armband, the desert material
  // and the table of the weapon set.
  void vWeaponAdded() override;
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }
};

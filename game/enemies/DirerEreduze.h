// The basic soldier, and the pattern every enemy class follows: a class type with a
// factory and file version 1; initClass registers it and its own tweak page of the
// standard enemy set ("Enemy_DirerEreduze"), so it is tuned apart from every other class
// although the compiled defaults are equal; the constructor gives it the standard machine,
// its model and its brains by slot; setup marks it disarmable and enrageable; each frame
// refills his fists when he has lost his weapon.
#pragma once

#include "game/ai/AICharacterTweaks.h"
#include "game/enemies/Grunt.h"

class CDirerEreduze : public CGrunt {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "Enemy_DirerEreduze"; exported under its parent.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  // The class's own page of the standard enemy set.
  static SAICharacterTweaks sGVar_oTweaks;
  static const char* const kModelName;

  CDirerEreduze();
  ~CDirerEreduze() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The AI character's set-up, then behaviour flags 0x4 (disarmable) and 0x8 (enrageable).
  bool setup(String& error, CStrList& warnings) override;
  // The armband and the material follow whether he holds a gun (only before his first
  // frame); the animation table follows the weapon set each time.
  void vWeaponAdded() override;
  // Fists in slot 0 whenever it is empty; the body throw and the two enraged runs once.
  void vWeaponSetup() override;
  bool bWeaponDrop(int nSlot, CVector vecVelocity) override;
  // The 47 accessors answer this class's page.
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }
};

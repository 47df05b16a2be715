// A character the level script moves and animates through the AI character's script
// methods, for story scenes: the AI character's body, machine and script interface, but no
// brains, awareness or weapons. It takes no damage, never joins the hero's enemy queue, is
// on no team and no enemy of the hero, and idles whenever its machine would decide.
#pragma once

#include "game/ai/AICharacter.h"
#include "game/ai/AICharacterTweaks.h"

class CScriptedCharacter : public CAICharacter {
 public:
  static CEntity* CreateFunc();
  static CEntityClassType& registryEntry();
  // Registers the class and its page "ScriptedCharacter"; exported under CAICharacter.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  static SAICharacterTweaks sGVar_oTweaks;
  // The character info file used when the level names none (its model comes from there).
  static const char* const kDefaultCharacterInfo;

  CScriptedCharacter();
  ~CScriptedCharacter() override;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  int getMemorySizeInBytes() override;
  void createNetworkEntity(ENetCreateMode mode, CEntity* owner) override;
  // The AI character's set-up, then off the villain team, no enemy of the hero and no
  // shield target.
  bool setup(String& error, CStrList& warnings) override;
  // No hit hurts it.
  bool getHurt(SDamageInfo& damage) override { return false; }
  void vWeaponSetup() override {}
  bool bIsScripted() override { return true; }
  // Its targetable flags stay as set-up left them.
  void vDetermineTargetable() override {}
  bool bEnemyQueueable() override { return false; }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &sGVar_oTweaks; }
};

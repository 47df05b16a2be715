// The AI character base. Its least form: a combat character with the tweak the areas of
// effect read, and the condition tests of the game's condition table, which answer false
// until the AI is built here (bAIConditionTrue always answers true, the scalar functions 0).
#pragma once

#include "game/actors/BCCharacter.h"

class CActor;

// Registers the AI's base tweak variables; the AI has none yet.
inline void insertBaseAIGVars() {}

class CAICharacter : public CBCCharacter {
 public:
  // The length of the character's ground-game loop; the enemy classes give their tweak.
  virtual float fGetTweak_GroundGame_LoopTime() const { return 0.0f; }

  static bool bAIConditionTrue(CActor*, CActor*) { return true; }
  static bool bAIConditionNewAwarenessAlert(CActor*, CActor*) { return false; }
  static bool bAIConditionCanPerformEnrage(CActor*, CActor*) { return false; }
  static bool bAIConditionModePursue(CActor*, CActor*) { return false; }
  static bool bAIConditionModeStationary(CActor*, CActor*) { return false; }
  static bool bAIConditionWeaponRanged(CActor*, CActor*) { return false; }
  static bool bAIConditionSolo(CActor*, CActor*) { return false; }
  static float fAIConditionScalarMyHealth(CActor*, CActor*) { return 0.0f; }
  static float fAIConditionScalarMyHealthInverse(CActor*, CActor*) { return 0.0f; }
  static bool bAIConditionAnyEnraged(CActor*, CActor*) { return false; }
  static bool bAIConditionCanAlertSomeone(CActor*, CActor*) { return false; }
  static bool bAIConditionEnemy(CActor*, CActor*) { return false; }
  static bool bAIConditionSelf(CActor*, CActor*) { return false; }
  static bool bAIConditionHero(CActor*, CActor*) { return false; }
  static bool bAIConditionCBCCharacter(CActor*, CActor*) { return false; }
  static bool bAIConditionBusy(CActor*, CActor*) { return false; }
  static bool bAIConditionGrabable(CActor*, CActor*) { return false; }
  static bool bAIConditionBaton(CActor*, CActor*) { return false; }
  static bool bAIConditionAware(CActor*, CActor*) { return false; }
  static bool bAIConditionIsAboveMe(CActor*, CActor*) { return false; }
  static bool bAIConditionEnrageable(CActor*, CActor*) { return false; }
  static bool bAIConditionDistanceMelee(CActor*, CActor*) { return false; }
  static bool bAIConditionRangeStalk(CActor*, CActor*) { return false; }
  static bool bAIConditionRangeStalkFar(CActor*, CActor*) { return false; }
  static bool bAIConditionRangeStalkNear(CActor*, CActor*) { return false; }
  static bool bAIConditionRangeSync(CActor*, CActor*) { return false; }
  static bool bAIConditionNearAwarenessPos(CActor*, CActor*) { return false; }
  static bool bAIConditionFacing(CActor*, CActor*) { return false; }
  static bool bAIConditionSpaceBack(CActor*, CActor*) { return false; }
  static bool bAIConditionSpaceLeft(CActor*, CActor*) { return false; }
  static bool bAIConditionSpaceRight(CActor*, CActor*) { return false; }
  static bool bAIConditionTeamBlocking(CActor*, CActor*) { return false; }
  static bool bAIConditionLineOfSight_Weapon(CActor*, CActor*) { return false; }
  static bool bAIConditionObstacleBack(CActor*, CActor*) { return false; }
  static bool bAIConditionObstacleLeft(CActor*, CActor*) { return false; }
  static bool bAIConditionObstacleRight(CActor*, CActor*) { return false; }
  static bool bAIConditionPath(CActor*, CActor*) { return false; }
  static bool bAIConditionPathAwarenessPos(CActor*, CActor*) { return false; }
};

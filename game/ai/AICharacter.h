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

  // ---- What the spawners hand over and ask (least form) ----
  static CEntityClassType& registryEntry();
  // Registers the class (after CBCCharacter) without a factory and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Alerts the character to the actor: it goes to its alert brain (slot 1).
  virtual void vAlert(CActor* poActor);
  // The active brain is the active (0) or the alert (1) one.
  bool bAlerted() const { return m_nActiveBrainSlot == 0 || m_nActiveBrainSlot == 1; }
  // A corpse fades at once; nothing until the dead state is built.
  virtual void vForceDeadFade() {}
  // The character ends: detached from any parent.
  virtual void vDisable(bool bSilent);
  void vSetGoTo_EnterWaypoint(const CEntityHandle<CActor>& hWaypoint) { m_poGoTo_EnterWaypoint = hWaypoint; }

  CEntityHandle<CActor> m_poGoTo_EnterWaypoint;
  int m_eAIModeInitial = 0;
  int m_eWeaponPreset = 0;
  // Whether the alerted animation plays when the character is alerted.
  bool m_bPlayAlertedAnim = true;
  // The brain slot in use: 0 active, 1 alert, 2 passive, -1 none.
  int m_nActiveBrainSlot = -1;
};

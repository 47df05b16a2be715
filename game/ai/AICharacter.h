// The AI character base. Its least form: a combat character with the tweak the areas of
// effect read, and the condition tests of the game's condition table (AIConditions.cpp).
#pragma once

#include "game/actors/BCCharacter.h"

class CActor;

// Registers the AI's base tweak variables; the AI has none yet.
inline void insertBaseAIGVars() {}

class CAICharacter : public CBCCharacter {
 public:
  // The length of the character's ground-game loop; the enemy classes give their tweak.
  virtual float fGetTweak_GroundGame_LoopTime() const { return 0.0f; }

  // The game's brain conditions (their table is s_aoAIConditionDef): each takes the deciding
  // character and the actor tested (null for a condition of the character alone); a null
  // argument a condition needs answers false (0 for a scalar) with a warning.
  static bool bAIConditionTrue(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionNewAwarenessAlert(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionCanPerformEnrage(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionModePursue(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionModeStationary(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionWeaponRanged(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSolo(CActor* poActor, CActor* poTestActor);
  static float fAIConditionScalarMyHealth(CActor* poActor, CActor* poTestActor);
  static float fAIConditionScalarMyHealthInverse(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionAnyEnraged(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionCanAlertSomeone(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionEnemy(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSelf(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionHero(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionCBCCharacter(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionBusy(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionGrabable(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionBaton(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionAware(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionIsAboveMe(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionEnrageable(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionDistanceMelee(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeStalk(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeStalkFar(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeStalkNear(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionRangeSync(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionNearAwarenessPos(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionFacing(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSpaceBack(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSpaceLeft(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionSpaceRight(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionTeamBlocking(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionLineOfSight_Weapon(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionObstacleBack(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionObstacleLeft(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionObstacleRight(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionPath(CActor* poActor, CActor* poTestActor);
  static bool bAIConditionPathAwarenessPos(CActor* poActor, CActor* poTestActor);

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

#include "game/ai/AICharacter.h"


bool CAICharacter::bAIConditionTrue(CActor* poActor, CActor* poTestActor) { return true; }

bool CAICharacter::bAIConditionNewAwarenessAlert(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionCanPerformEnrage(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionModePursue(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionModeStationary(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionWeaponRanged(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionSolo(CActor* poActor, CActor* poTestActor) { return false; }

float CAICharacter::fAIConditionScalarMyHealth(CActor* poActor, CActor* poTestActor) { return 0.0f; }

float CAICharacter::fAIConditionScalarMyHealthInverse(CActor* poActor, CActor* poTestActor) { return 0.0f; }

bool CAICharacter::bAIConditionAnyEnraged(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionCanAlertSomeone(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionEnemy(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionSelf(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionHero(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionCBCCharacter(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionBusy(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionGrabable(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionBaton(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionAware(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionIsAboveMe(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionEnrageable(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionDistanceMelee(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionRangeStalk(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionRangeStalkFar(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionRangeStalkNear(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionRangeSync(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionNearAwarenessPos(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionFacing(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionSpaceBack(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionSpaceLeft(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionSpaceRight(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionTeamBlocking(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionLineOfSight_Weapon(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionObstacleBack(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionObstacleLeft(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionObstacleRight(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionPath(CActor* poActor, CActor* poTestActor) { return false; }

bool CAICharacter::bAIConditionPathAwarenessPos(CActor* poActor, CActor* poTestActor) { return false; }

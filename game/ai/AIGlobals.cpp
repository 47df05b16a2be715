/*
 * Gives scripts the posture and mood constants under their C++ names, and hands two debug booleans
 * to the global variable table by address, so the table works on the same variables that the rest
 * of the game reads.
 */
#include "game/ai/AIGlobals.h"

#include "framework/GlobalVarTable.h"
#include "script/OstrelVirtualMachine.h"

bool sGVarRenderNavMeshPath = false;
bool sGVarRenderFullObstacleAvoidance = false;

// An enumeration is exported before its values, because each value names the enumeration it
// belongs to.
void AIGlobals::initClass() {
  OstrelVirtualMachine::exportEnum("ECommandPosture");
  OstrelVirtualMachine::exportEnumValue("ECommandPosture", "eCommandPostureStand", eCommandPostureStand);
  OstrelVirtualMachine::exportEnumValue("ECommandPosture", "eCommandPostureCrouch", eCommandPostureCrouch);
  OstrelVirtualMachine::exportEnumValue("ECommandPosture", "eCommandPostureProne", eCommandPostureProne);
  OstrelVirtualMachine::exportEnum("EMood");
  OstrelVirtualMachine::exportEnumValue("EMood", "eMoodNormal", eMoodNormal);
  OstrelVirtualMachine::exportEnumValue("EMood", "eMoodAware", eMoodAware);
  OstrelVirtualMachine::exportEnumValue("EMood", "eMoodAggressive", eMoodAggressive);
}

void insertBaseAIGVars() {
  if (!gGVars) return;
  gGVars->insertBool("Base AI", "Render NavMesh Path", &sGVarRenderNavMeshPath);
  gGVars->insertBool("Base AI", "Render Full Obstacle Avoidance", &sGVarRenderFullObstacleAvoidance);
}

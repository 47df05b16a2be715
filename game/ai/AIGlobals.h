// The AI's script enumerations and its debug switches on the "Base AI" tweak page.
#pragma once

// The postures a script command asks for, and the moods, as scripts name them.
enum ECommandPosture { eCommandPostureStand = 0, eCommandPostureCrouch = 1, eCommandPostureProne = 2 };
enum EMood { eMoodNormal = 0, eMoodAware = 1, eMoodAggressive = 2 };

class AIGlobals {
 public:
  // Exports "ECommandPosture" and "EMood" to the script machine.
  static void initClass();
};

// Registers "Render NavMesh Path" and "Render Full Obstacle Avoidance".
void insertBaseAIGVars();

// The debug switches: draw each AI controller's navigation path, and its whole obstacle grid.
extern bool sGVarRenderNavMeshPath;
extern bool sGVarRenderFullObstacleAvoidance;

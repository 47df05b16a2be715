#include "game/ai/ObstacleAvoid.h"

#include "world/NavMeshPathQuery.h"

void CObstacleAvoid::solve(const SObstacleAvoidInput& input, SObstacleAvoidOutput& output) {
  output.reset();
  const SNavMeshPathQuery* path = input.poPath;
  if (!path || path->m_nPathCount < 1) return;
  output.vecDestination = path->m_avecPath[path->m_nPathCount >= 2 ? 1 : 0];
}

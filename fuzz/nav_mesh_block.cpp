// The navigation block of a level geometry set: its version, counts, vertices, polys, parts
// and records; a mesh that loads is then searched and asked for paths.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CInStreamMemory stream(data, static_cast<int>(size));
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  if (!loadNavigationBlock(stream, *mesh, error) || mesh->getPolyCount() == 0) return 0;
  const SNavPoly* first = mesh->getPoly(0);
  const SNavPoly* last = mesh->getPoly(mesh->getPolyCount() - 1);
  SNavPoly* found = nullptr;
  CVector closest, edgeStart, edgeEnd;
  mesh->findClosestPoly(first->m_vecCentre, 4.0f, -1, &found, &closest, 7, false, &edgeStart, &edgeEnd, 0.0f);
  if (found) mesh->embedPointInPoly(last->m_vecCentre, found, 0.5f, true);
  // Every method, both modes, with and without clearance.
  for (int round = 0; round < 4; ++round) {
    SNavMeshPathQuery query;
    query.m_vecStart = first->m_vecCentre;
    query.m_vecGoal = last->m_vecCentre;
    query.m_nMethod = round == 3 ? 1 : 0;
    query.m_nTargetSlot = 0;
    query.m_fDesiredRadius = round == 0 ? 0.0f : 0.5f;
    query.m_oPlacement.m_bAltitudeMode = round == 2;
    query.m_oPlacement.m_nTerrainMask = -1;
    if (round == 1) {
      query.m_aoForbidden[0] = {0, 1};
      query.m_nForbiddenCount = 1;
    }
    mesh->solve(&query);
  }
  return 0;
}

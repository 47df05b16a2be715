// The navigation mesh: closest-poly searches that hit and that miss (the packed list scan
// and the cached search), and path queries by mesh size and route length.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A square of side x side unit cells with a pillar left out every third cell of every third
// row, so that routes bend; four parts in quarters.
std::unique_ptr<CNavMesh> benchNavMesh(int side) {
  std::vector<std::string> rows;
  for (int z = 0; z < side; ++z) {
    std::string row;
    for (int x = 0; x < side; ++x) {
      const bool bPillar = z % 3 == 1 && x % 3 == 1;
      row += bPillar ? '.' : static_cast<char>('a' + (x * 2 / side) + 2 * (z * 2 / side));
    }
    rows.push_back(row);
  }
  SNavMeshWriterDesc desc = navMeshFromCells(rows);
  for (size_t i = 0; i + 2 < desc.vertices.size(); i += 3) desc.vertices[i + 1] = 0.05f * desc.vertices[i];
  for (SNavMeshWriterPoly& poly : desc.polys) poly.centre[1] = 0.05f * poly.centre[0];
  const Bytes bytes = writeNavMeshBlock(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  DynamicString error;
  if (!loadNavigationBlock(stream, *mesh, error)) mesh.reset();
  return mesh;
}

std::vector<CVector> benchNavPoints(int side, bool bHit, int count) {
  std::mt19937 random(17);
  std::uniform_real_distribution<float> spread(0.0f, static_cast<float>(side));
  std::vector<CVector> points;
  for (int i = 0; i < count; ++i) {
    const float x = spread(random);
    const float z = spread(random);
    // A miss lies well above the mesh: every poly is in reach but none is accepted.
    points.push_back(CVector(x, 0.05f * x + (bHit ? 0.5f : 20.0f), z));
  }
  return points;
}

// Args: side of the square, hit (1) or miss (0), cached search (1) or list scan (0).
void BM_NavClosestPoly(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const bool bHit = state.range(1) != 0, bCached = state.range(2) != 0;
  std::unique_ptr<CNavMesh> mesh = benchNavMesh(side);
  if (!mesh) return state.SkipWithError("mesh did not load");
  const std::vector<CVector> points = benchNavPoints(side, bHit, 1024);
  size_t next = 0;
  int found = 0;
  for (auto _ : state) {
    SFindClosestPolyInfo info;
    info.m_vecPoint = points[next++ & 1023];
    info.m_nTerrainMask = eTerrainLand;
    const bool bFound = bCached ? mesh->findClosestPoly(info) : mesh->findClosestPoly(info, mesh->getSearchList());
    found += bFound ? 1 : 0;
    benchmark::DoNotOptimize(info.m_poPoly);
  }
  state.counters["polys"] = mesh->getPolyCount();
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NavClosestPoly)->ArgsProduct({{16, 64}, {1, 0}, {0, 1}});

// A point that walks slowly across the mesh: the cached search's usual case.
void BM_NavClosestPolyWalking(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  std::unique_ptr<CNavMesh> mesh = benchNavMesh(side);
  if (!mesh) return state.SkipWithError("mesh did not load");
  float t = 0.0f;
  for (auto _ : state) {
    SFindClosestPolyInfo info;
    t += 0.01f;
    if (t > static_cast<float>(side) - 1.0f) t = 0.0f;
    info.m_vecPoint = CVector(t + 0.1f, 0.05f * t + 0.5f, 0.5f);
    info.m_nTerrainMask = eTerrainLand;
    benchmark::DoNotOptimize(mesh->findClosestPoly(info));
  }
}
BENCHMARK(BM_NavClosestPolyWalking)->Arg(16)->Arg(64);

// Args: side of the square, route length in cells along the diagonal, desired radius in
// tenths of a foot.
void BM_NavSolve(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int length = static_cast<int>(state.range(1));
  std::unique_ptr<CNavMesh> mesh = benchNavMesh(side);
  if (!mesh) return state.SkipWithError("mesh did not load");
  SNavMeshPathQuery query;
  query.m_vecStart = CVector(0.5f, 0.05f * 0.5f, 0.5f);
  const float end = static_cast<float>(length) + 0.5f;
  query.m_vecGoal = CVector(end, 0.05f * end, end);
  query.m_fDesiredRadius = static_cast<float>(state.range(2)) / 10.0f;
  int points = 0, polys = 0;
  for (auto _ : state) {
    mesh->solve(&query);
    if (query.m_eStatus != eSolveOk) return state.SkipWithError("no path");
    points = query.m_nPathCount;
    polys = query.m_nPolyCount;
  }
  state.counters["mesh polys"] = mesh->getPolyCount();
  state.counters["route polys"] = polys;
  state.counters["points"] = points;
}
BENCHMARK(BM_NavSolve)
    ->Args({16, 4, 0})
    ->Args({16, 14, 0})
    ->Args({64, 14, 0})
    ->Args({64, 30, 0})
    ->Args({64, 30, 3})
    ->Args({128, 30, 3})
    ->Args({128, 60, 3});

}  // namespace

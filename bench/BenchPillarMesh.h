// The navigation benchmarks' mesh: side x side square cells with a pillar left out every
// third cell of every third row, so that routes bend; and, where Detour is the peer, a
// one-tile Detour mesh of the same polygons to answer the same queries.
#pragma once

#include "tools/NavMeshWriter.h"
#include "world/NavMeshPathQuery.h"

#include <benchmark/benchmark.h>

#ifdef GAME_BENCH_DETOUR
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#endif

#include <string>
#include <vector>

inline bool benchIsPillar(int x, int z) { return z % 3 == 1 && x % 3 == 1; }

// A picture of cells ('.' none) made into a mesh of cells of the given size.
inline SNavMeshWriterDesc benchCellMeshDesc(const std::vector<std::string>& rows, float cell) {
  SNavMeshWriterDesc desc = navMeshFromCells(rows);
  for (size_t i = 0; i + 2 < desc.vertices.size(); i += 3) {
    desc.vertices[i] *= cell;
    desc.vertices[i + 2] *= cell;
  }
  for (SNavMeshWriterPoly& poly : desc.polys) {
    poly.centre[0] *= cell;
    poly.centre[2] *= cell;
  }
  return desc;
}

inline SNavMeshWriterDesc benchPillarMeshDesc(int side, float cell) {
  std::vector<std::string> rows;
  for (int z = 0; z < side; ++z) {
    std::string row;
    for (int x = 0; x < side; ++x) row += benchIsPillar(x, z) ? '.' : 'a';
    rows.push_back(row);
  }
  return benchCellMeshDesc(rows, cell);
}

#ifdef GAME_BENCH_DETOUR
// One tile of the same polygons: the vertices on a 1-foot grid, each poly's neighbours
// across its edges in the same order as ours.
class CBenchDetourMesh {
 public:
  static const int kMaxCorridor = 256;

  CBenchDetourMesh() = default;
  CBenchDetourMesh(const CBenchDetourMesh&) = delete;
  CBenchDetourMesh& operator=(const CBenchDetourMesh&) = delete;
  ~CBenchDetourMesh() {
    dtFreeNavMeshQuery(m_poQuery);
    dtFreeNavMesh(m_poMesh);
  }

  // The polys of the description, over a square of the given width.
  bool build(const SNavMeshWriterDesc& desc, float width) {
    const int nvp = 4;
    std::vector<unsigned short> verts;
    for (size_t i = 0; i + 2 < desc.vertices.size(); i += 3) {
      verts.push_back(static_cast<unsigned short>(desc.vertices[i]));
      verts.push_back(static_cast<unsigned short>(desc.vertices[i + 1]));
      verts.push_back(static_cast<unsigned short>(desc.vertices[i + 2]));
    }
    std::vector<unsigned short> polys;
    for (const SNavMeshWriterPoly& poly : desc.polys) {
      for (int k = 0; k < nvp; ++k) polys.push_back(static_cast<unsigned short>(poly.vertices[k]));
      for (int k = 0; k < nvp; ++k)
        polys.push_back(poly.neighbours[k] < 0 ? 0xffff : static_cast<unsigned short>(poly.neighbours[k]));
    }
    std::vector<unsigned short> flags(desc.polys.size(), 1);
    std::vector<unsigned char> areas(desc.polys.size(), 0);
    dtNavMeshCreateParams params = {};
    params.verts = verts.data();
    params.vertCount = static_cast<int>(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = static_cast<int>(desc.polys.size());
    params.nvp = nvp;
    params.bmax[0] = width;
    params.bmax[1] = 1.0f;
    params.bmax[2] = width;
    params.walkableHeight = 6.0f;
    params.walkableRadius = 1.0f;
    params.walkableClimb = 1.0f;
    params.cs = 1.0f;
    params.ch = 1.0f;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return false;
    m_poMesh = dtAllocNavMesh();
    if (!m_poMesh || dtStatusFailed(m_poMesh->init(data, size, DT_TILE_FREE_DATA))) {
      dtFree(data);
      return false;
    }
    m_poQuery = dtAllocNavMeshQuery();
    return m_poQuery && dtStatusSucceed(m_poQuery->init(m_poMesh, 4096));
  }

  dtNavMeshQuery& query() { return *m_poQuery; }
  const dtQueryFilter& filter() const { return m_filter; }

  // The polys under both ends; false when either is missing.
  bool ends(const CVector& from, const CVector& to, dtPolyRef& startRef, dtPolyRef& goalRef) const {
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    const float start[3] = {from.x, from.y, from.z};
    const float goal[3] = {to.x, to.y, to.z};
    float at[3];
    return dtStatusSucceed(m_poQuery->findNearestPoly(start, extents, &m_filter, &startRef, at)) &&
           dtStatusSucceed(m_poQuery->findNearestPoly(goal, extents, &m_filter, &goalRef, at)) && startRef &&
           goalRef;
  }

  // Both ends located, the corridor found and its points pulled; the straight path's point
  // count, or 0 when any step fails.
  int solve(const CVector& from, const CVector& to, dtPolyRef* corridor, int& corridorCount) {
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    const float start[3] = {from.x, from.y, from.z};
    const float goal[3] = {to.x, to.y, to.z};
    dtPolyRef startRef = 0, goalRef = 0;
    float startAt[3], goalAt[3];
    if (dtStatusFailed(m_poQuery->findNearestPoly(start, extents, &m_filter, &startRef, startAt)) ||
        dtStatusFailed(m_poQuery->findNearestPoly(goal, extents, &m_filter, &goalRef, goalAt)) || !startRef ||
        !goalRef)
      return 0;
    corridorCount = 0;
    const dtStatus status =
        m_poQuery->findPath(startRef, goalRef, startAt, goalAt, &m_filter, corridor, &corridorCount, kMaxCorridor);
    if (dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) || corridorCount == 0) return 0;
    float points[kNavMaxPathPoints * 3];
    int pointCount = 0;
    if (dtStatusFailed(m_poQuery->findStraightPath(startAt, goalAt, corridor, corridorCount, points, nullptr, nullptr,
                                                   &pointCount, kNavMaxPathPoints)))
      return 0;
    return pointCount;
  }

 private:
  dtNavMesh* m_poMesh = nullptr;
  dtNavMeshQuery* m_poQuery = nullptr;
  dtQueryFilter m_filter;
};
#endif

// Our time and Detour's per iteration, in microseconds, and Detour's over ours.
inline void benchSetDetourRatio(benchmark::State& state, double ours, double peer) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = ours / n;
  state.counters["detour_us"] = peer / n;
  state.counters["ratio"] = ours > 0.0 ? peer / ours : 0.0;
}

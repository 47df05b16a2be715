// A whole set file with breakers and a navigation block, read by the level's own loader,
// answers the world's questions as a brute-force pass over its rooms, trees and polys does:
// the room of a point, the rooms of a box, rays through the room trees and the closest
// navigation poly, on seeded inputs.
#include "core/StrList.h"
#include "core/String.h"
#include "tests/render/MaterialFixture.h"
#include "tests/world/WorldQueryFixture.h"
#include "tools/NavMeshWriter.h"
#include "tools/SetWriter.h"
#include "world/NavMesh.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

constexpr int kQuerySetCells = 3;
constexpr float kQuerySetCellSize = 10.0f;

// The cell of a coordinate, points outside the grid in the outer cells.
int querySetCell(float v) {
  const int cell = static_cast<int>(std::floor(v / kQuerySetCellSize));
  return std::min(std::max(cell, 0), kQuerySetCells - 1);
}

// The grid of box rooms with its partition, five seeded triangles in each room's tree, a
// breaker owning the collision part of the middle room, and a floor of navigation cells.
SSetFileDesc describeQuerySetFile() {
  const SSetFixtureDesc grid = describeSetGrid(kQuerySetCells, kQuerySetCellSize);
  SSetFileDesc desc;
  desc.rooms = grid.rooms;
  desc.bsp = grid.bsp;
  for (SSetBspNodeDesc& node : desc.bsp.nodes)
    if (node.room >= 0) node.box = desc.rooms[node.room].box;
  std::mt19937 rng(4417);
  for (SSetRoomDesc& room : desc.rooms) {
    SSetCollisionPartDesc part;
    part.name = room.name + "_solid";
    part.box = room.box;
    room.collisionParts = {part};
    SBvtTreeDesc tree;
    const CVector lo(room.box[0] + 0.1f, room.box[1] + 0.1f, room.box[2] + 0.1f);
    for (int i = 0; i < 5; ++i) {
      const CVector a = worldQueryPoint(rng, 0.0f, kQuerySetCellSize - 0.2f) + lo;
      const CVector b = worldQueryPoint(rng, 0.0f, kQuerySetCellSize - 0.2f) + lo;
      const CVector c = worldQueryPoint(rng, 0.0f, kQuerySetCellSize - 0.2f) + lo;
      tree.tris.push_back(worldQueryTri(a, b, c));
    }
    room.tree = writeBoundingVolumeTree(tree);
  }
  SSetBreakerDesc wall;
  wall.name = "Wall";
  wall.pieces = {SSetBreakerPieceDesc()};
  wall.table = {{0, 13, static_cast<int16_t>(0x8000)}};
  desc.breakers = {wall};
  desc.nav = navMeshFromCells({"aaaa.aaa", "aa.aaaab", "aaaa..bb", ".aaabbbb", "aaaa.bbb"}, 0.5f);
  return desc;
}

class SetFileQueries : public CMaterialFixture {
 protected:
  void TearDown() override {
    gPortalSet.unload();
    CMaterialFixture::TearDown();
  }
};

TEST_F(SetFileQueries, ALoadedSetAnswersAsBruteForceDoes) {
  m_disc.write("sets/grid.bst", writeSetFile(describeQuerySetFile()));
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(gPortalSet.load("grid", error, warnings)) << static_cast<const char*>(error);
  ASSERT_EQ(gPortalSet.getRoomCount(), kQuerySetCells * kQuerySetCells * kQuerySetCells);
  ASSERT_EQ(gPortalSet.getBreakerCount(), 1);
  EXPECT_EQ(gPortalSet.getRoom(13)->m_aoCollisionParts[0].m_nBreakerIndex, 0);
  ASSERT_GT(theNavMesh.getPolyCount(), 0);

  std::mt19937 rng(4418);
  const float lo = -5.0f;
  const float hi = kQuerySetCells * kQuerySetCellSize + 5.0f;
  int rayHits = 0;
  int rayMisses = 0;
  int polyHits = 0;
  int polyMisses = 0;
  for (int i = 0; i < 400; ++i) {
    // The room of a point and the rooms of a box.
    const CVector point = worldQueryPoint(rng, lo, hi);
    const int expectedRoom = setGridRoom(kQuerySetCells, querySetCell(point.x), querySetCell(point.y),
                                         querySetCell(point.z));
    ASSERT_EQ(gPortalSet.findRoomForPoint(point), expectedRoom) << i;
    const CVector extent = worldQueryPoint(rng, 0.0f, 15.0f);
    const CBoundingBox3D box(point, point + extent);
    int found[kQuerySetCells * kQuerySetCells * kQuerySetCells];
    const int count = gPortalSet.findRoomsForBoundingBox(box, found, kQuerySetCells * kQuerySetCells * kQuerySetCells);
    std::set<int> expectedRooms;
    for (int z = querySetCell(box.min.z); z <= querySetCell(box.max.z); ++z)
      for (int y = querySetCell(box.min.y); y <= querySetCell(box.max.y); ++y)
        for (int x = querySetCell(box.min.x); x <= querySetCell(box.max.x); ++x)
          expectedRooms.insert(setGridRoom(kQuerySetCells, x, y, z));
    ASSERT_EQ(std::set<int>(found, found + count), expectedRooms) << i;

    // A ray through the room trees, and every room's tree on its own.
    const CVector to = worldQueryPoint(rng, lo, hi);
    CCollisionInfo walked;
    walked.setupRay(point, to);
    walked.ignoreAllActors();
    CCollisionInfo brute = walked;
    const bool walkHit = gPortalSet.collisionDetection(walked);
    bool bruteHit = false;
    for (int r = 0; r < gPortalSet.getRoomCount(); ++r) {
      const CBoundingVolumeTree* tree = gPortalSet.getRoom(r)->m_poTree;
      if (tree == nullptr || tree->isEmpty()) continue;
      bvt_setRoomPartFlagsToIgnore(CPortalSet::roomPartFlagsToIgnore(brute));
      brute.m_context.m_entity.m_nIndex1 = r;
      bruteHit = brute.intersectBVT(tree->getTree()) || bruteHit;
      brute.m_context.m_entity.m_nIndex1 = -1;
    }
    ASSERT_EQ(walkHit, bruteHit) << "ray " << i;
    if (walkHit) {
      ++rayHits;
      EXPECT_NEAR(walked.m_fT, brute.m_fT, 1e-4f) << "ray " << i;
      EXPECT_EQ(walked.getResult()->m_context.m_entity.m_nIndex1, brute.getResult()->m_context.m_entity.m_nIndex1)
          << "ray " << i << ": the room hit";
    } else {
      ++rayMisses;
    }

    // The closest navigation poly, every poly tried in order.
    SFindClosestPolyInfo query;
    query.m_vecPoint = CVector(point.x * 0.3f - 1.0f, point.y * 0.2f, point.z * 0.3f - 1.0f);
    query.m_fSearchDistance = 1.5f;
    query.m_nTerrainMask = 1;
    query.m_bAltitudeMode = i % 3 == 0;
    SFindClosestPolyInfo scan = query;
    for (int p = 0; p < theNavMesh.getPolyCount(); ++p)
      if (theNavMesh.getClosestPointOnPoly(theNavMesh.getPoly(p), scan) == 2) break;
    SFindClosestPolyInfo found2 = query;
    const bool polyFound = theNavMesh.findClosestPoly(found2);
    ASSERT_EQ(polyFound, scan.m_poPoly != nullptr) << "poly " << i;
    if (!polyFound) {
      ++polyMisses;
      continue;
    }
    ++polyHits;
    EXPECT_EQ(found2.m_poPoly, scan.m_poPoly) << "poly " << i;
    EXPECT_EQ(found2.m_vecClosestPoint, scan.m_vecClosestPoint) << "poly " << i;
  }
  EXPECT_GT(rayHits, 20);
  EXPECT_GT(rayMisses, 20);
  EXPECT_GT(polyHits, 20);
  EXPECT_GT(polyMisses, 20);
}

}  // namespace

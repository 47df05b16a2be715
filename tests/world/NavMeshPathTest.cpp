// Path queries on small meshes of unit cells: a corridor, an L and two separate halves.
#include "core/String.h"
#include "io/MemoryStream.h"
#include "tests/world/NavCellMesh.h"
#include "tools/NavMeshWriter.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs CNavMesh::solve over small meshes built in memory and checks what it writes back into the
// query: the status first, then the route of polys, the portals between them and the path points.
// Input and output share one SNavMeshPathQuery, so a test fills it, solves and reads the same
// object. Where a query is solved again, the fields not assigned in between keep their values,
// which makes the order of the steps matter. The last tests go beyond the plain cells by filling
// the precomputed tables or the altitude bands before the solve.
const std::vector<std::string> kNavCorridor = {"aaaabbbb"};
// Rows run along z and columns along x: four cells along x, then three more down the column x
// 3..4, which puts the inner corner at (3, 0, 1).
const std::vector<std::string> kNavEll = {"aaaa", "...a", "...a", "...a"};
// The gap at x 2..3 leaves the halves without a shared edge, so they load as two components.
const std::vector<std::string> kNavSplit = {"aa.bb"};

// The rows are held by pointer, so they must outlive the table; the fixtures above do.
struct SNavStatusCase {
  const char* szName;
  const std::vector<std::string>* pRows;
  CVector start, goal;
  int method;
  ESolveStatus status;
};

TEST(NavMeshPath, StatusesOnTheFixtures) {
  // The placement settings stay at their defaults here, under which (0.5, 0, 3.5), 2.5 away from
  // the nearest cell of the ell, counts as off the mesh. The last row shows that method 1 too
  // reports a missing start, ahead of the missing target.
  const SNavStatusCase cases[] = {
      {"solved", &kNavCorridor, CVector(0.5f, 0, 0.5f), CVector(7.5f, 0, 0.5f), 0, eSolveOk},
      {"solved round the corner", &kNavEll, CVector(0.5f, 0, 0.5f), CVector(3.5f, 0, 3.5f), 0, eSolveOk},
      {"unknown method", &kNavCorridor, CVector(0.5f, 0, 0.5f), CVector(7.5f, 0, 0.5f), 7, eSolveNoSolution},
      {"start off the mesh", &kNavEll, CVector(0.5f, 0, 3.5f), CVector(3.5f, 0, 3.5f), 0, eSolveNoStart},
      {"goal off the mesh", &kNavEll, CVector(3.5f, 0, 3.5f), CVector(0.5f, 0, 3.5f), 0, eSolveNoGoal},
      {"neither on it", &kNavEll, CVector(0.5f, 0, 3.5f), CVector(-5, 0, -5), 0, eSolveNoStartNoGoal},
      {"other component", &kNavSplit, CVector(0.5f, 0, 0.5f), CVector(4.5f, 0, 0.5f), 0, eSolveDifferentComponents},
      {"no precomputed target", &kNavCorridor, CVector(0.5f, 0, 0.5f), CVector(7.5f, 0, 0.5f), 1,
       eSolveTargetUnavailable},
      {"precomputed, start off", &kNavCorridor, CVector(0.5f, 0, 9.5f), CVector(7.5f, 0, 0.5f), 1, eSolveNoStart},
  };
  for (const SNavStatusCase& c : cases) {
    // A new mesh and a new query for each row keep one case's results out of the next.
    std::unique_ptr<CNavMesh> mesh = navCellMesh(*c.pRows);
    SNavMeshPathQuery query;
    query.m_vecStart = c.start;
    query.m_vecGoal = c.goal;
    query.m_nMethod = c.method;
    query.m_fDesiredRadius = 0;
    mesh->solve(&query);
    EXPECT_EQ(query.m_eStatus, c.status) << c.szName;
  }
}

TEST(NavMeshPath, AStraightCorridorNeedsNoCorners) {
  std::unique_ptr<CNavMesh> mesh = navCellMesh(kNavCorridor);
  SNavMeshPathQuery query;
  query.m_vecStart = CVector(0.5f, 0, 0.5f);
  // The segment only falls from z 0.5 to 0.25 over the whole length, so it stays inside the
  // corridor's 0..1 and no portal bends it.
  query.m_vecGoal = CVector(7.25f, 0, 0.25f);
  query.m_fDesiredRadius = 0;
  mesh->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  EXPECT_EQ(query.m_nPolyCount, 8);
  EXPECT_EQ(query.m_apoPolys[0], mesh->getPoly(0));
  EXPECT_EQ(query.m_apoPolys[7], mesh->getPoly(7));
  ASSERT_EQ(query.m_nPathCount, 2);
  EXPECT_EQ(query.m_avecPath[0], query.m_vecStart);
  EXPECT_EQ(query.m_avecPath[1], query.m_vecGoal);
  EXPECT_FLOAT_EQ(query.computePathLength(), distance(query.m_vecStart, query.m_vecGoal));
  // Portal i joins polys i and i + 1, in poly i's edge order.
  EXPECT_EQ(query.m_avecPortals[0][0], CVector(1, 0, 1));
  EXPECT_EQ(query.m_avecPortals[0][1], CVector(1, 0, 0));
  // Ends off the mesh are joined to their projections.
  query.m_vecStart = CVector(-1, 0, 0.5f);
  // Each end is now 1 outside the corridor, at x -1 and x 9, within the search distance of 3. The
  // path gains the points where they meet the mesh, x 0 and x 8, which makes four instead of two.
  query.m_vecGoal = CVector(9, 0, 0.5f);
  query.m_oPlacement.m_fSearchDistance = 3.0f;
  mesh->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  ASSERT_EQ(query.m_nPathCount, 4);
  EXPECT_EQ(query.m_avecPath[0], CVector(-1, 0, 0.5f));
  EXPECT_EQ(query.m_avecPath[1], CVector(0, 0, 0.5f));
  EXPECT_EQ(query.m_avecPath[2], CVector(8, 0, 0.5f));
  EXPECT_EQ(query.m_avecPath[3], CVector(9, 0, 0.5f));
}

// The direct line from (0.5, 0.5) to (3.5, 3.5) leaves the mesh, as the row ends at z 1, so the
// shortest path must touch (3, 0, 1). The route is the whole ell: four cells along and three down.
TEST(NavMeshPath, TheEllTurnsAtItsInnerCorner) {
  std::unique_ptr<CNavMesh> mesh = navCellMesh(kNavEll);
  SNavMeshPathQuery query;
  query.m_vecStart = CVector(0.5f, 0, 0.5f);
  query.m_vecGoal = CVector(3.5f, 0, 3.5f);
  query.m_fDesiredRadius = 0;
  mesh->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  EXPECT_EQ(query.m_nPolyCount, 7);
  // The portals after the corner fan out from it: the corner is made once.
  ASSERT_EQ(query.m_nPathCount, 3);
  EXPECT_EQ(query.m_avecPath[1], CVector(3, 0, 1));
  // With clearance the path keeps off the outer edges and still ends at both points.
  query.m_fDesiredRadius = 0.3f;
  // The exact points depend on how corners are widened, so only the ends, the bounds on the count
  // and the position of each point are checked.
  mesh->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  ASSERT_GE(query.m_nPathCount, 3);
  EXPECT_LE(query.m_nPathCount, kNavMaxPathPoints);
  EXPECT_EQ(query.m_avecPath[0], query.m_vecStart);
  EXPECT_EQ(query.m_avecPath[query.m_nPathCount - 1], query.m_vecGoal);
  for (int i = 0; i < query.m_nPathCount; ++i) {
    const CVector& p = query.m_avecPath[i];
    // The ell is the union of two boxes, the row along x and the column at x 3..4. Only the points
    // are tested, not the segments between them.
    const bool bOnMesh = (p.z >= 0 && p.z <= 1 && p.x >= 0 && p.x <= 4) || (p.x >= 3 && p.x <= 4 && p.z <= 4);
    EXPECT_TRUE(bOnMesh) << i << ": " << p.x << " " << p.z;
  }
}

TEST(NavMeshPath, AForbiddenTransitionHasADirection) {
  std::unique_ptr<CNavMesh> mesh = navCellMesh(kNavCorridor);
  const CVector inA(0.5f, 0, 0.5f), inB(7.5f, 0, 0.5f);
  // Both rows use the same forbidden pair and swap the ends, so a check that ignored direction
  // would fail the second one.
  struct {
    CVector start, goal;
    ESolveStatus status;
  } cases[] = {{inA, inB, eSolveNoSolution}, {inB, inA, eSolveOk}};
  for (const auto& c : cases) {
    SNavMeshPathQuery query;
    query.m_vecStart = c.start;
    query.m_vecGoal = c.goal;
    query.m_fDesiredRadius = 0;
    query.m_aoForbidden[0] = {0, 1};  // part a into part b
    query.m_nForbiddenCount = 1;
    mesh->solve(&query);
    EXPECT_EQ(query.m_eStatus, c.status) << c.start.x;
  }
}

TEST(NavMeshPath, CutsAndShortcuts) {
  std::unique_ptr<CNavMesh> mesh = navCellMesh(kNavCorridor);
  SNavMeshPathQuery query;
  query.m_vecStart = CVector(0.5f, 0, 0.5f);
  query.m_vecGoal = CVector(7.5f, 0, 0.5f);
  query.m_fDesiredRadius = 0;
  // With only the status wanted, the solve still answers eSolveOk but leaves no path points and a
  // poly count of 1.
  query.m_bStatusOnly = true;
  mesh->solve(&query);
  EXPECT_EQ(query.m_eStatus, eSolveOk);
  EXPECT_EQ(query.m_nPathCount, 0);
  EXPECT_EQ(query.m_nPolyCount, 1);
  // The query is used again below, so the flag must go back or the later path counts would stay 0.
  query.m_bStatusOnly = false;
  // A part whose terrain shares no bit with the mask cuts the mesh, and so does a part
  // switched off.
  std::unique_ptr<CNavMesh> three = navCellMesh({"aabbcc"});
  // Part b is the only link between a and c, so whatever closes it leaves this goal without a
  // route.
  query.m_vecGoal = CVector(5.5f, 0, 0.5f);
  struct {
    STerrainTypeInfo terrain;
    bool bEnabled;
    ESolveStatus status;
  } cuts[] = {{{0, 1, 0}, true, eSolveNoSolution}, {{1, 0, 0}, true, eSolveOk}, {{1, 0, 0}, false, eSolveNoSolution}};
  // The changes stay on the mesh from row to row: the second row reopens what the first closed,
  // and after the third part b remains off. The queries that follow do not need it.
  for (const auto& cut : cuts) {
    three->setPartTerrainTypeByName("part_b", &cut.terrain);
    three->enablePartByName("part_b", cut.bEnabled);
    three->solve(&query);
    EXPECT_EQ(query.m_eStatus, cut.status) << cut.terrain.air << cut.bEnabled;
  }
  // Start and goal in one poly, and both off the mesh close together: no search.
  query.m_vecGoal = CVector(0.75f, 0, 0.25f);
  three->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  ASSERT_EQ(query.m_nPathCount, 2);
  EXPECT_EQ(query.m_nPolyCount, 1);
  // Both ends project onto the first cell, 1.5 and about 1.58 away, so the distance of 2 reaches
  // it from each. The path is the direct segment of two points, without the projections that a
  // searched path would add.
  query.m_vecStart = CVector(-1.5f, 0, 0.5f);
  query.m_vecGoal = CVector(-1.5f, 0, 1.5f);
  query.m_oPlacement.m_fSearchDistance = 2.0f;
  three->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  ASSERT_EQ(query.m_nPathCount, 2);
  EXPECT_EQ(query.m_avecPath[1], query.m_vecGoal);
}

TEST(NavMeshPath, ALongRouteIsCutToSixtyFourPolys) {
  // Eighty cells in a row need more polys than kNavMaxPathPoints, so the route is cut. The path
  // must still end at the goal itself, with or without clearance.
  std::unique_ptr<CNavMesh> mesh = navCellMesh({std::string(80, 'a')});
  SNavMeshPathQuery query;
  query.m_vecStart = CVector(0.5f, 0, 0.5f);
  query.m_vecGoal = CVector(79.5f, 0, 0.5f);
  for (float radius : {0.0f, 0.25f}) {
    query.m_fDesiredRadius = radius;
    mesh->solve(&query);
    ASSERT_EQ(query.m_eStatus, eSolveOk) << radius;
    EXPECT_EQ(query.m_nPolyCount, kNavMaxPathPoints);
    EXPECT_LE(query.m_nPathCount, kNavMaxPathPoints);
    EXPECT_EQ(query.m_avecPath[query.m_nPathCount - 1], query.m_vecGoal) << radius;
  }
}

// The precomputed tables are filled by hand here: every poly of the corridor knows its
// distance to the far end and the next poly toward it.
TEST(NavMeshPath, ThePrecomputedWalkFollowsTheNextPolys) {
  std::unique_ptr<CNavMesh> mesh = navCellMesh(kNavCorridor);
  const CVector target(7.5f, 0, 0.5f);
  // Method 1 needs the target in the component's slot as well as the tables in the polys; slot 2
  // is used for both.
  mesh->getComponent(0)->m_avecTargets[2] = target;
  for (int i = 0; i < 8; ++i) {
    mesh->getPoly(i)->m_afPrecomputedDistance[2] = static_cast<float>(7 - i);
    // The last poly has no next one, which ends the walk at the target.
    mesh->getPoly(i)->m_apoPrecomputedNext[2] = i < 7 ? mesh->getPoly(i + 1) : nullptr;
  }
  struct {
    float maxDistance;
    // With a limit of 2 the route keeps polys 0, 1 and 2, whose table distances 7, 6 and 5 span
    // exactly that. The path points still run to the target.
    int polys;
  } cases[] = {{kNavUnreachable, 8}, {2.0f, 3}};
  for (const auto& c : cases) {
    SNavMeshPathQuery query;
    query.m_nMethod = 1;
    query.m_nTargetSlot = 2;
    query.m_fMaxDistance = c.maxDistance;
    query.m_fDesiredRadius = 0;
    query.m_vecStart = CVector(0.5f, 0, 0.25f);
    mesh->solve(&query);
    ASSERT_EQ(query.m_eStatus, eSolveOk) << c.maxDistance;
    EXPECT_EQ(query.m_nPolyCount, c.polys) << c.maxDistance;
    // The test never sets a goal: the solve copies the slot's target into the query.
    EXPECT_EQ(query.m_vecGoal, target);
    ASSERT_EQ(query.m_nPathCount, 2);
    EXPECT_EQ(query.m_avecPath[1], target);
  }
  // The start is the same as above, so the slot alone accounts for the refusal.
  SNavMeshPathQuery other;
  other.m_nMethod = 1;
  other.m_nTargetSlot = 3;
  other.m_vecStart = CVector(0.5f, 0, 0.25f);
  mesh->solve(&other);
  EXPECT_EQ(other.m_eStatus, eSolveTargetUnavailable) << "an unused slot";
}

// Altitude mode: the corridor's second half only allows heights from 5 up, so a path that
// climbs from 1 to 6 bends upward where the band steps.
TEST(NavMeshPath, AltitudeBandsBendThePathInHeight) {
  SNavMeshWriterDesc desc = navMeshFromCells(kNavCorridor);
  for (SNavMeshWriterPoly& poly : desc.polys) {
    // The limits are absolute heights, not offsets from the poly, and must be set before the block
    // is written.
    poly.minAltitude = poly.part == 0 ? 0.0f : 5.0f;
    poly.maxAltitude = 10.0f;
  }
  std::unique_ptr<CNavMesh> mesh(new CNavMesh);
  const Bytes bytes = writeNavMeshBlock(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  DynamicString error;
  ASSERT_TRUE(loadNavigationBlock(stream, *mesh, error));
  SNavMeshPathQuery query;
  query.m_oPlacement.m_bAltitudeMode = true;
  query.m_vecStart = CVector(0.5f, 1, 0.5f);
  query.m_vecGoal = CVector(7.5f, 6, 0.5f);
  query.m_fDesiredRadius = 0;
  mesh->solve(&query);
  ASSERT_EQ(query.m_eStatus, eSolveOk);
  ASSERT_EQ(query.m_nPathCount, 3);
  EXPECT_EQ(query.m_avecPath[0], query.m_vecStart);
  // The straight climb would be at 1 + 5 * 3.5 / 7 = 3.5 where the band steps at x 4, below the 5
  // required there, so the path is raised to 5 at that portal.
  EXPECT_EQ(query.m_avecPath[1], CVector(4, 5, 0.5f));
  EXPECT_EQ(query.m_avecPath[2], query.m_vecGoal);
}

}  // namespace

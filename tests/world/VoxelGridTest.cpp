// The avoidance query's bookkeeping and the voxel grid: voxel maths, walls, actor
// footprints, the search and the steering answer.
#include "collision/CollisionPrimitive.h"
#include "core/ScratchMemory.h"
#include "core/math/MathUtil.h"
#include "game/actors/Actor.h"
#include "tests/world/AvoidanceLevelFixture.h"
#include "world/ObsAvoidQuery.h"
#include "world/VoxelGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

// A voxel by column and row.
short avoidVoxelAt(int x, int z) { return static_cast<short>(x + 32 * z); }

class CFootprintActor : public CActor {
 public:
  CVector getInertialVelocity() override { return m_vecVelocity; }
  CVector m_vecVelocity = kZeroVector;
};

class VoxelGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gScratchMemory) initScratchMemory();  // the grid's world queries live there
    m_grid->reset();
    m_grid->setup(kZeroVector, kZeroEulerAngles);
  }
  void TearDown() override {
    m_grid->reset();
    unloadAvoidanceLevel();
  }
  // A query at the start seeking the goal (or not), made the active one.
  CObsAvoidQuery& activate(const CVector& start, const CVector& goal, bool seek = true) {
    m_query.reset();
    m_query.m_vecStart = start;
    m_query.m_vecGoal = goal;
    m_query.m_nFlags = seek ? CObsAvoidQuery::kFlagSeekGoal : 0;
    COABase::sActiveOAQuery = &m_query;
    return m_query;
  }
  void markRect(int x0, int z0, int x1, int z1) {
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) m_grid->markVoxel(x, z);
  }
  int countMarked() const {
    int marked = 0;
    for (short v = 0; v < 1024; ++v) marked += m_grid->getZCostOfVoxel(v) > 0.0f;
    return marked;
  }
  // The path just found: adjacent steps over free voxels from the start to the target.
  void expectPath(short start, short target) const {
    ASSERT_GT(COABase::numVoxelsInPath, 0);
    EXPECT_EQ(COABase::collPathVoxels[0], start);
    EXPECT_EQ(COABase::collPathVoxels[COABase::numVoxelsInPath - 1], target);
    for (int i = 1; i < COABase::numVoxelsInPath; ++i) {
      EXPECT_NE(m_grid->getNeighbouringRelation(COABase::collPathVoxels[i - 1], COABase::collPathVoxels[i]),
                COABase::kNotAdjacent);
      EXPECT_EQ(m_grid->getZCostOfVoxel(COABase::collPathVoxels[i]), 0.0f);
    }
  }

  std::unique_ptr<CVoxelGrid> m_grid = std::unique_ptr<CVoxelGrid>(new CVoxelGrid);
  CObsAvoidQuery m_query;
};

TEST(ObsAvoidQuery, StartGoalAndReaching) {
  CObsAvoidQuery query;
  EXPECT_EQ(query.m_fAvoidanceDistance, 1.5f);
  EXPECT_EQ(query.getStart(), vmax);
  EXPECT_TRUE(query.setStart(CVector(1, 0, 1), 0.5f, 1.0f)) << "far from the unsolved start";
  EXPECT_EQ(query.m_nFlags, CObsAvoidQuery::kFlagStartMoved);
  EXPECT_EQ(query.getPFResult(), 0) << "the start-moved bit is never part of a result";
  query.m_vecSolvedStart = CVector(1, 0, 1);
  EXPECT_FALSE(query.setStart(CVector(1, 0.5f, 1), 0.5f, 1.0f));
  EXPECT_EQ(query.getStart(), CVector(1, 0, 1)) << "a change of height alone keeps the start";
  EXPECT_EQ(query.m_vecPreviousStart, vmax);
  EXPECT_FALSE(query.setStart(CVector(1.25f, 0, 1), 0.5f, 1.0f));
  EXPECT_EQ(query.m_vecPreviousStart, CVector(1, 0, 1));
  EXPECT_EQ(query.getStart(), CVector(1.25f, 0, 1));

  query.m_nFlags = CObsAvoidQuery::kFlagSeekGoal | CObsAvoidQuery::kFlagStartMoved;
  query.m_vecSolvedGoal = CVector(10, 0, 10);
  EXPECT_FALSE(query.setGoal(CVector(10.4f, 0, 10), 0.5f, 2.0f));
  EXPECT_EQ(query.getPFResult(), CObsAvoidQuery::kFlagSeekGoal);
  EXPECT_TRUE(query.setGoal(CVector(10.6f, 0, 10), 0.5f, 2.0f));
  EXPECT_EQ(query.m_nFlags, 0) << "a goal beyond its tolerance clears every flag";
  EXPECT_EQ(query.getGoal(), CVector(10.6f, 0, 10));

  // The character moved from x 1 to x 1.25: reached means at the point or past it.
  struct {
    CVector point;
    bool reached;
  } const cases[] = {
      {CVector(1.25f, 0, 1), true},     {CVector(1.25f, 1.4f, 1), true}, {CVector(1.85f, 0, 1), false},
      {CVector(1.25f, 0, 1.6f), false}, {CVector(1.25f, 1.6f, 1), false}, {CVector(1.0f, 0, 1), true},
      {CVector(1.5f, 0, 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(query.haveReached(c.point), c.reached) << c.point.x << " " << c.point.z;
  query.m_vecPreviousStart = query.m_vecStart;
  EXPECT_FALSE(query.haveReached(CVector(1.0f, 0, 1))) << "without a move, only the start itself is reached";
}

TEST_F(VoxelGrid, VoxelMaths) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    CVector point;
    short voxel;
  } const cases[] = {
      {CVector(0, 0, 0), avoidVoxelAt(16, 16)},         {CVector(16, 0, 0), -1},
      {CVector(0, 0, 16), -1},                    {CVector(-16, 0, 0), avoidVoxelAt(0, 16)},
      {CVector(0, 0, -16), avoidVoxelAt(16, 0)},       {CVector(15.99f, 40, 15.99f), avoidVoxelAt(31, 31)},
      {CVector(-16.01f, 0, 0), -1},               {CVector(nan, 0, 0), -1},
      {CVector(-0.5f, 0, 0.5f), avoidVoxelAt(15, 16)},
  };
  for (const auto& c : cases) EXPECT_EQ(m_grid->getVoxelForPoint(c.point), c.voxel) << c.point.x << " " << c.point.z;

  // Turned a quarter to the right and moved: the grid's forward is the world's +x.
  m_grid->setup(CVector(10, 0, 5), CEulerAngles(0.0f, kHalfPi, 0.0f));
  EXPECT_EQ(m_grid->getVoxelForPoint(CVector(13.2f, 0, 5)), avoidVoxelAt(16, 19));
  for (short v = 0; v < 1024; ++v) ASSERT_EQ(m_grid->getVoxelForPoint(m_grid->getVoxelPosInWorldFrame(v)), v);
  const CVector projected = m_grid->w2b(m_grid->projectPointOnGrid(CVector(100, 2, 5)));
  EXPECT_NEAR(projected.z, 15.95f, 1e-4f);
  EXPECT_NEAR(projected.x, 0.0f, 1e-4f);

  // The tilt is held to a quarter turn's half; the heading wraps.
  m_grid->setup(kZeroVector, CEulerAngles(1.2f, 4.0f, 0.7f));
  EXPECT_FLOAT_EQ(m_grid->getOrientation().pitch, kPi * 0.25f);
  EXPECT_NEAR(m_grid->getOrientation().heading, 4.0f - kTwoPi, 1e-5f);
  EXPECT_EQ(m_grid->getOrientation().bank, 0.0f) << "no floor: the probes stay level";
}

TEST_F(VoxelGrid, TheGridLeansWithTheFloor) {
  // A floor sloping up toward +x: the grid banks with it, at most a quarter turn's half.
  struct {
    float slope;
    float bank;
  } const cases[] = {{0.2f, std::atan(0.2f)}, {-0.2f, -std::atan(0.2f)}, {1.2f, kPi * 0.25f}, {0.0f, 0.0f}};
  for (const auto& c : cases) {
    std::vector<SBvtTriDesc> floor;
    auto at = [&c](float x, float z) { return CVector(x, 10.0f + c.slope * (x - 40.0f), z); };
    addAvoidanceLevelQuad(floor, at(20, 20), at(60, 20), at(60, 60), at(20, 60));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(floor, error)) << static_cast<const char*>(error);
    m_grid->setup(CVector(40, 10, 40), kZeroEulerAngles);
    EXPECT_NEAR(m_grid->getOrientation().bank, c.bank, 1e-4f) << c.slope;
    EXPECT_EQ(m_grid->getOrientation().pitch, 0.0f);
    unloadAvoidanceLevel();
  }
}

TEST_F(VoxelGrid, NeighbouringRelations) {
  struct {
    int dx, dz;
    int relation;
  } const cases[] = {
      {0, 1, 0}, {1, 1, 1}, {1, 0, 2}, {1, -1, 3}, {0, -1, 4}, {-1, -1, 5}, {-1, 0, 6}, {-1, 1, 7}, {0, 0, -1}, {2, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(m_grid->getNeighbouringRelation(avoidVoxelAt(10, 10), avoidVoxelAt(10 + c.dx, 10 + c.dz)), c.relation)
        << c.dx << " " << c.dz;
  EXPECT_EQ(m_grid->getNeighbouringRelation(avoidVoxelAt(31, 5), avoidVoxelAt(0, 6)), -1) << "rows do not wrap";
  EXPECT_EQ(m_grid->getNeighbouringRelation(-1, 0), -1);
  EXPECT_EQ(m_grid->getNeighbouringRelation(1023, 1024), -1);
  EXPECT_TRUE(m_grid->isValidVoxelRelation(COABase::kForwardLeft));
  EXPECT_FALSE(m_grid->isValidVoxelRelation(COABase::kNotAdjacent));
}

TEST_F(VoxelGrid, WallsAreMarkedAlongTheirLongestEdge) {
  // A wall 3 feet long along x, standing upright: normal (0, 0, 1) tilted to the y given.
  struct {
    float normalY;
    bool marked;
  } const cases[] = {{0.2f, false}, {-0.2f, false}, {0.1f, true}, {0.0f, true}};
  for (const auto& c : cases) {
    m_grid->setup(kZeroVector, kZeroEulerAngles);
    SCollisionTri wall;
    wall.m_vecP0 = CVector(0.2f, 0, 0.2f);
    wall.m_vecP1 = CVector(3.2f, 0, 0.2f);
    wall.m_vecP2 = CVector(0.2f, 4, 0.2f);
    wall.setNormal(CVector(0, c.normalY, std::sqrt(1.0f - c.normalY * c.normalY)));
    wall.m_nFlags = 0;
    EXPECT_EQ(m_grid->insert(wall), c.marked) << c.normalY;
    if (!c.marked) {
      EXPECT_EQ(countMarked(), 0);
      continue;
    }
    // Five samples, x -0.8 to 3.2 (columns 15 to 19, row 16), each with its eight around.
    for (short v = 0; v < 1024; ++v) {
      const int x = v % 32, z = v / 32;
      const bool expected = x >= 14 && x <= 20 && z >= 15 && z <= 17;
      ASSERT_EQ(m_grid->getZCostOfVoxel(v), expected ? 1.0f : 0.0f) << x << " " << z;
    }
  }
  m_grid->setup(kZeroVector, kZeroEulerAngles);
  EXPECT_EQ(countMarked(), 0) << "a new set-up makes every mark stale";

  // A wall far longer than the grid crossing it, and one that is no number, mark what lies
  // in the grid and nothing else.
  SCollisionTri longWall;
  longWall.m_vecP0 = CVector(-1e7f, 0, 3.0f);
  longWall.m_vecP1 = CVector(1e7f, 0, 3.0f);
  longWall.m_vecP2 = CVector(-1e7f, 5, 3.0f);
  longWall.setNormal(CVector(0, 0, 1));
  EXPECT_TRUE(m_grid->insert(longWall));
  EXPECT_EQ(countMarked(), 32 * 3);
  SCollisionTri broken = longWall;
  broken.m_vecP1.x = std::numeric_limits<float>::quiet_NaN();
  m_grid->setup(kZeroVector, kZeroEulerAngles);
  m_grid->insert(broken);
  EXPECT_EQ(countMarked(), 0);
}

TEST_F(VoxelGrid, MarksOfAWrappedGenerationDoNotComeBack) {
  m_grid->markVoxel(3, 3);
  EXPECT_EQ(m_grid->getZCostOfVoxel(avoidVoxelAt(3, 3)), 1.0f);
  // Round the 16-bit generation once: a plain counter is back at the mark's value.
  for (int i = 0; i < 65536; ++i) m_grid->setup(kZeroVector, kZeroEulerAngles);
  EXPECT_EQ(m_grid->getZCostOfVoxel(avoidVoxelAt(3, 3)), 0.0f);
  m_grid->markVoxel(3, 3);
  EXPECT_EQ(m_grid->getZCostOfVoxel(avoidVoxelAt(3, 3)), 1.0f);
}

TEST_F(VoxelGrid, ActorFootprints) {
  CFootprintActor actor;
  actor.setBoundingBox(CBoundingBox3D(CVector(-1, 0, -1), CVector(1, 2, 1)));
  const CVector position(0.1f, 0.5f, 5.0f);
  actor.setPosEulerAngles(&position, &kZeroEulerAngles);
  struct {
    CVector velocity;
    float minX, maxX;  // the grown box's x, quantised toward zero
  } const cases[] = {
      {CVector(0, 0, 0), -2.0f, 2.25f},         // -2.15 and 2.35
      {CVector(0.9f, 0, 0), -2.0f, 2.25f},      // too slow to push
      {CVector(10, 30, 0), -0.0f, 5.25f},       // 5 feet a second at most, height dropped
  };
  for (const auto& c : cases) {
    actor.m_vecVelocity = c.velocity;
    CVector hull[10];
    const int count = m_grid->computeConvexHull(&actor, hull, 9);
    ASSERT_EQ(count, 5) << c.velocity.x;
    EXPECT_EQ(hull[4], hull[0]);
    float minX = 1e9f, maxX = -1e9f, area = 0.0f;
    for (int i = 0; i < 4; ++i) {
      minX = min(minX, hull[i].x);
      maxX = max(maxX, hull[i].x);
      EXPECT_EQ(hull[i].y, 0.0f) << "dropped onto the grid's plane";
      area += hull[i].x * hull[i + 1].z - hull[i + 1].x * hull[i].z;
    }
    EXPECT_EQ(minX, c.minX);
    EXPECT_EQ(maxX, c.maxX);
    EXPECT_LT(area, 0.0f) << "clockwise";
  }
  CVector hull[3];
  EXPECT_EQ(m_grid->computeConvexHull(&actor, hull, 2), 3) << "cut to the maximum, then the repeat";
  EXPECT_EQ(hull[2], hull[0]);
}

TEST_F(VoxelGrid, FootprintsOfSeededActorsAreConvexAroundTheActor) {
  std::mt19937 rng(3216);
  auto draw = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  m_grid->setup(CVector(2, 0, 3), CEulerAngles(0.0f, 0.6f, 0.0f));
  for (int i = 0; i < 300; ++i) {
    CFootprintActor actor;
    const float x = draw(0.05f, 3.0f);
    const float y = draw(0.05f, 6.0f);
    const float z = draw(0.05f, 3.0f);
    actor.setBoundingBox(CBoundingBox3D(CVector(-x, 0, -z), CVector(x, y, z)));
    const float px = draw(-10.0f, 10.0f);
    const float pz = draw(-10.0f, 10.0f);
    const float pitch = draw(-0.8f, 0.8f);
    const float heading = draw(-3.1f, 3.1f);
    const float bank = draw(-0.8f, 0.8f);
    const CVector position(px, 0.0f, pz);
    const CEulerAngles angles(pitch, heading, bank);
    actor.setPosEulerAngles(&position, &angles);
    const float vx = draw(-8.0f, 8.0f);
    const float vz = draw(-8.0f, 8.0f);
    const bool still = i % 2 == 0;
    actor.m_vecVelocity = still ? kZeroVector : CVector(vx, 0.0f, vz);
    CVector hull[10];
    const int count = m_grid->computeConvexHull(&actor, hull, 9);
    ASSERT_GE(count, 4) << i;
    ASSERT_LE(count, 9) << i;
    ASSERT_EQ(hull[count - 1], hull[0]) << i;
    // Clockwise and convex: no edge turns left, and no corner lies left of an edge.
    for (int e = 0; e + 1 < count; ++e) {
      const CVector& p = hull[e];
      const CVector& q = hull[e + 1];
      for (int k = 0; k + 1 < count; ++k) {
        const CVector& v = hull[k];
        EXPECT_LE((q.x - p.x) * (v.z - p.z) - (v.x - p.x) * (q.z - p.z), 1e-3f) << i << " edge " << e;
      }
      // A still actor stands inside its own footprint, well clear of its edges.
      if (still) {
        EXPECT_LT((q.x - p.x) * (pz - p.z) - (px - p.x) * (q.z - p.z), 0.0f) << i << " edge " << e;
      }
    }
  }
}

TEST_F(VoxelGrid, SearchFindsTheWayAroundWallsOrNone) {
  ASSERT_TRUE(m_grid->solve(avoidVoxelAt(16, 8), avoidVoxelAt(16, 20)));
  expectPath(avoidVoxelAt(16, 8), avoidVoxelAt(16, 20));
  EXPECT_EQ(COABase::numVoxelsInPath, 13) << "straight ahead";

  markRect(10, 14, 22, 14);
  ASSERT_TRUE(m_grid->solve(avoidVoxelAt(16, 8), avoidVoxelAt(16, 20)));
  expectPath(avoidVoxelAt(16, 8), avoidVoxelAt(16, 20));
  EXPECT_GT(COABase::numVoxelsInPath, 13);

  // A target walled in: the search opens every other voxel of the grid and fails.
  m_grid->setup(kZeroVector, kZeroEulerAngles);
  markRect(20, 20, 24, 20);
  markRect(20, 24, 24, 24);
  markRect(20, 21, 20, 23);
  markRect(24, 21, 24, 23);
  EXPECT_FALSE(m_grid->solve(avoidVoxelAt(0, 0), avoidVoxelAt(22, 22)));
  EXPECT_EQ(COABase::numVoxelsInPath, 0);
  EXPECT_EQ(COABase::numVoxelsOnHeap, 0);
  ASSERT_TRUE(m_grid->solve(avoidVoxelAt(0, 0), avoidVoxelAt(31, 0))) << "and the next search starts clean";
  expectPath(avoidVoxelAt(0, 0), avoidVoxelAt(31, 0));
  EXPECT_EQ(COABase::numVoxelsInPath, 32);

  EXPECT_FALSE(m_grid->solve(-1, avoidVoxelAt(1, 1)));
  EXPECT_FALSE(m_grid->solve(avoidVoxelAt(1, 1), 1024));
}

TEST_F(VoxelGrid, SearchesStayRightAcrossTheStampWrap) {
  // Each search leaves its voxels open or closed; after the stamps wrap, none of those
  // states may read as belonging to a new search.
  for (int i = 0; i < 0x8000; ++i) {
    const short start = avoidVoxelAt(i % 32, 4);
    ASSERT_TRUE(m_grid->solve(start, avoidVoxelAt(i % 32, 6))) << i;
  }
  markRect(4, 10, 27, 10);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m_grid->solve(avoidVoxelAt(16, 4), avoidVoxelAt(16, 16)));
    expectPath(avoidVoxelAt(16, 4), avoidVoxelAt(16, 16));
  }
}

TEST_F(VoxelGrid, SafeVoxelAlongTheWayToTheGoal) {
  EXPECT_EQ(m_grid->findSafeVoxelAlongPath(avoidVoxelAt(5, 5), false), avoidVoxelAt(5, 5)) << "a free voxel is safe";
  EXPECT_EQ(m_grid->findSafeVoxelAlongPath(-1, false), -1) << "no active query";
  markRect(14, 18, 18, 26);
  activate(CVector(0, 0, -8), CVector(0, 0, 6), false);
  EXPECT_EQ(m_grid->findSafeVoxelAlongPath(avoidVoxelAt(16, 22), false), -1) << "not seeking the goal";
  // Seeking: the line from z -8 toward the goal runs into the block at row 18 (z 2).
  activate(CVector(0, 0, -8), CVector(0, 0, 6));
  EXPECT_EQ(m_grid->findSafeVoxelAlongPath(avoidVoxelAt(16, 22), false), avoidVoxelAt(16, 17)) << "the farthest free";
  // Past the block the line is free again, and the farthest free voxel within 24 feet wins.
  activate(CVector(0, 0, -10), CVector(0, 0, 40));
  EXPECT_EQ(m_grid->findSafeVoxelAlongPath(avoidVoxelAt(16, 22), false), avoidVoxelAt(16, 30));
  EXPECT_EQ(m_grid->findSafeVoxelAlongPath(avoidVoxelAt(16, 22), true), avoidVoxelAt(16, 17)) << "stopping early";
}

TEST_F(VoxelGrid, SteeringAnswers) {
  CVector point;
  // The goal's voxel is next to the start's: the goal itself, without a search.
  activate(CVector(0.2f, 0, 0.2f), CVector(1.1f, 0, 1.1f));
  EXPECT_EQ(m_grid->solve(point), 0);
  EXPECT_EQ(point, CVector(1.1f, 0, 1.1f));

  // Not seeking the goal: failed with the actors' code, the start as the point.
  CActor obstacle;
  COABase::collActors[0] = &obstacle;
  COABase::numActors = 1;
  activate(CVector(0.2f, 0, -8), CVector(0, 0, 6), false);
  EXPECT_EQ(static_cast<uint32_t>(m_grid->solve(point)), 0xA0000000u);
  EXPECT_EQ(point, CVector(0.2f, 0, -8));
  COABase::numActors = 0;
  EXPECT_EQ(static_cast<uint32_t>(m_grid->solve(point)), 0x80000000u) << "failed even without actors";

  // The goal inside an obstacle: the farthest free voxel on the line to it is the target.
  markRect(14, 20, 18, 23);
  activate(CVector(0.2f, 0, -8), CVector(0.2f, 0, 6));
  EXPECT_EQ(static_cast<uint32_t>(m_grid->solve(point)), 0xC0000000u);
  EXPECT_EQ(m_grid->getVoxelForPoint(point), avoidVoxelAt(16, 19));

  // A block between start and goal: a way point beside it.
  m_grid->setup(kZeroVector, kZeroEulerAngles);
  markRect(12, 12, 20, 14);
  activate(CVector(0.2f, 0, -8), CVector(0.2f, 0, 6));
  EXPECT_EQ(m_grid->solve(point), 0);
  EXPECT_GT(std::fabs(point.x), 4.0f) << point.x << " " << point.z;
  EXPECT_LT(point.z, 0.0f) << "short of the block's far side";
}

}  // namespace

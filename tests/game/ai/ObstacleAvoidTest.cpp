// The obstacle avoidance grid over a character's navigation-mesh part: where it lies, which
// cells it can walk, the straight test, the detour around a crate, the goal's limits, the
// reuse of a detour and the navigation mesh's run-time changes; and the hearing of the
// least awareness.
#include "game/ai/Awareness.h"
#include "game/ai/ObstacleAvoid.h"

#include "actors/Prop.h"
#include "game/actors/Actor.h"
#include "game/actors/Character.h"
#include "tests/world/NavCellMesh.h"
#include "world/NavMesh.h"
#include "world/NavMeshPathQuery.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A crate that stands in an AI character's way.
class CTestCrate : public CProp {
 public:
  // The box stands on the actor's position: x and z reach half the size to either side, but y runs
  // from 0 up to halfSize.y. A halfSize of (1.5, 3, 7.5) is thus 3 feet wide, 3 high and 15 long.
  CTestCrate(const CVector& at, const CVector& halfSize) {
    setBoundingBox(CBoundingBox3D(CVector(-halfSize.x, 0.0f, -halfSize.z), CVector(halfSize.x, halfSize.y, halfSize.z)));
    place(at, 0.0f);
    // Paired with the removal in the destructor, so a crate leaves the global portal set when its
    // scope ends and cannot block a later test.
    gPortalSet.putActorIntoBsp(this);
  }
  ~CTestCrate() override { gPortalSet.removeActorFromBsp(this); }
  bool isAIObstacle(CActor*) override { return true; }
  void place(const CVector& at, float headingDegrees) {
    const CEulerAngles angles(0.0f, headingDegrees * 3.14159265f / 180.0f, 0.0f);
    setPosEulerAngles(&at, &angles);
  }
};

// With the default radius of 1.5 the grid around the origin has its corner at -49.5 and
// cell c's centre at -48 + 3 c; the picture's cells are laid on the grid's cells.
const float kCell = 3.0f;
// Cell 16 starts at -49.5 + 3 x 16 = -1.5, which puts the origin in the middle of cell 16.
const float kCorner = -49.5f;
// For example, column 16 and row 24 give x = -49.5 + 48 + 1.5 = 0 and z = -49.5 + 72 + 1.5 = 24.
CVector cellCentre(int column, int row) { return CVector(kCorner + kCell * column + 1.5f, 0.0f, kCorner + kCell * row + 1.5f); }

// The solver member lives through the whole test, so a detour found by one solve can be asked for
// again later. The mesh is shared by the tests, which is why TearDown empties it before restoring
// gNavMesh.
class ObstacleAvoidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPreviousMesh = gNavMesh;
    gNavMesh = &theNavMesh;
  }
  void TearDown() override {
    theNavMesh.empty();
    gNavMesh = m_poPreviousMesh;
  }
  void loadCells(const std::vector<std::string>& rows) { loadNavCells(theNavMesh, rows, kCell, kCorner, kCorner); }
  // Takes at most kNavMaxPathPoints points. A solve that finds a detour overwrites this same path,
  // so a test sets it again before it solves for another goal.
  void setPath(const std::vector<CVector>& points) {
    m_path.m_nPathCount = static_cast<int>(points.size());
    for (size_t i = 0; i < points.size(); ++i) m_path.m_avecPath[i] = points[i];
  }
  CObstacleAvoid::SObstacleAvoidOutput solve(float goalRadius = 0.0f) {
    CObstacleAvoid::SObstacleAvoidInput input;
    input.poPath = &m_path;
    input.fGoalRadius = goalRadius;
    CObstacleAvoid::SObstacleAvoidOutput output;
    m_avoid.solve(input, output);
    return output;
  }
  // Every point of the path in a walkable cell, each next to the one before, and the
  // whole chain from the start cell to the end cell.
  void expectChain(int startColumn, int startRow, int endColumn, int endRow) {
    ASSERT_GE(m_path.m_nPathCount, 2);
    int lastColumn = -1, lastRow = -1;
    for (int i = 0; i < m_path.m_nPathCount; ++i) {
      int column = 0, row = 0;
      ASSERT_TRUE(m_avoid.findCell(m_path.m_avecPath[i], column, row)) << i;
      EXPECT_EQ(m_avoid.getCellCode(column, row), CObstacleAvoid::kCellWalkable) << i;
      if (i == 0) {
        EXPECT_EQ(column, startColumn);
        EXPECT_EQ(row, startRow);
      } else {
        // Diagonal steps are allowed, as both differences may be 1, but the check below refuses
        // the same cell twice in a row.
        EXPECT_LE(std::abs(column - lastColumn), 1) << i;
        EXPECT_LE(std::abs(row - lastRow), 1) << i;
        EXPECT_FALSE(column == lastColumn && row == lastRow) << i;
      }
      lastColumn = column;
      lastRow = row;
    }
    EXPECT_EQ(lastColumn, endColumn);
    EXPECT_EQ(lastRow, endRow);
  }

  CNavMesh* m_poPreviousMesh = nullptr;
  CObstacleAvoid m_avoid;
  SNavMeshPathQuery m_path;
};

TEST_F(ObstacleAvoidTest, TheGridLiesAroundTheStartWithCellsTwiceTheRadius) {
  loadCells(navSquareCells(32));
  // The corner is the centre of the start's cell minus 16.5 cells: 0 - 16.5 x 3 = -49.5 and 0 -
  // 16.5 x 2 = -33. A start at 1.6 is past the cell's edge at 1.5, so the grid moves by one cell
  // to -46.5.
  struct {
    float fRadius;
    CVector start;
    float fCorner;  // in x and z
  } cases[] = {
      {1.5f, CVector(0, 0, 0), -49.5f},        // 3-foot cells over 96 feet
      {1.5f, CVector(1.4f, 0, -1.4f), -49.5f},  // the same cell
      {1.5f, CVector(1.6f, 0, 1.6f), -46.5f},   // the next cell: the grid moves with it
      {1.0f, CVector(0, 0, 0), -33.0f},         // 2-foot cells over 64 feet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fRadius);
    setPath({c.start, c.start});
    CObstacleAvoid::SObstacleAvoidInput input;
    input.poPath = &m_path;
    input.fRadius = c.fRadius;
    CObstacleAvoid::SObstacleAvoidOutput output;
    m_avoid.solve(input, output);
    EXPECT_FLOAT_EQ(m_avoid.getCellSize(), 2.0f * c.fRadius);
    EXPECT_FLOAT_EQ(m_avoid.getCorner().x, c.fCorner);
    EXPECT_FLOAT_EQ(m_avoid.getCorner().z, c.fCorner);
    int column = 0, row = 0;
    ASSERT_TRUE(m_avoid.findCell(c.start, column, row));
    EXPECT_EQ(column, 16);
    EXPECT_EQ(row, 16);
    // Fifteen cells along x from column 16 is column 31, the grid's last, which findCell refuses.
    EXPECT_FALSE(m_avoid.findCell(c.start + CVector(15.0f * 2.0f * c.fRadius, 0, 0), column, row))
        << "cell 31 is outside the usable cells";
  }
}

TEST_F(ObstacleAvoidTest, ThePathStaysWhenItsStraightSegmentsCrossOnlyFreeCells) {
  loadCells(navSquareCells(32));
  struct {
    const char* szName;
    std::vector<CVector> points;
  } cases[] = {
      {"start and goal in one cell", {CVector(0, 0, 0), CVector(1, 0, 1), CVector(1.2f, 0, 0.5f)}},
      {"one point", {CVector(0, 0, 0)}},
      {"a clear corridor", {CVector(0, 0, 0), CVector(20, 0, 3), CVector(20, 0, 30)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    setPath(c.points);
    const CObstacleAvoid::SObstacleAvoidOutput output = solve();
    EXPECT_EQ(output.nState, CObstacleAvoid::eState_NoDetour);
    // The destination is the path's next point, not its far end; a path of one point gives that
    // point.
    EXPECT_EQ(output.vecDestination, c.points[c.points.size() > 1 ? 1 : 0]);
    EXPECT_EQ(m_path.m_nPathCount, static_cast<int>(c.points.size())) << "the path stays";
    CObstacleAvoid::SObstacleAvoidOutput reuse;
    EXPECT_FALSE(m_avoid.getNextDestination(reuse)) << "no search ran";
  }
  // The fill keeps within cells 1 to 30.
  EXPECT_EQ(m_avoid.getCellCode(16, 16), CObstacleAvoid::kCellWalkable);
  EXPECT_EQ(m_avoid.getCellCode(30, 16), CObstacleAvoid::kCellWalkable);
  EXPECT_EQ(m_avoid.getCellCode(31, 16), CObstacleAvoid::kCellUnvisited);
}

TEST_F(ObstacleAvoidTest, ACrateAcrossTheCorridorIsWalkedAroundThroughFreeCells) {
  loadCells(navSquareCells(32));
  // 3 feet deep, 15 feet across the path at x = 12, costlier toward its middle.
  CTestCrate crate(CVector(12, 0, 0), CVector(1.5f, 3, 7.5f));
  // The goal at x = 24 is the centre of column 24, and the crate covers the straight line at
  // column 20, so the chain has to leave row 16 and come back.
  setPath({CVector(0, 0, 0), CVector(24, 0, 0)});
  const CObstacleAvoid::SObstacleAvoidOutput output = solve();
  ASSERT_EQ(output.nState, CObstacleAvoid::eState_DetourWritten);
  expectChain(16, 16, 24, 16);
  EXPECT_EQ(output.vecDestination, m_path.m_avecPath[1]);
  for (int i = 0; i < m_path.m_nPathCount; ++i) {
    const CVector& p = m_path.m_avecPath[i];
    // The crate's half sizes 1.5 and 7.5 grow by the character's radius of 1.5, which gives the
    // limits 3 and 9.
    EXPECT_FALSE(std::fabs(p.x - 12.0f) <= 3.0f && std::fabs(p.z) <= 9.0f) << "point " << i << " inside the crate";
  }
  EXPECT_EQ(m_avoid.getObstacleCount(), 1);
  EXPECT_EQ(m_avoid.getCellBlocker(20, 16), &crate);
  EXPECT_FLOAT_EQ(m_avoid.getCellCost(20, 16), 4000.0f) << "the crate's centre";
  // 9 feet off the middle of the grown box, whose diagonal is sqrt(6² + 18²).
  EXPECT_NEAR(m_avoid.getCellCost(20, 19), 4000.0f - 3000.0f * 2.0f * 9.0f / std::sqrt(360.0f), 0.01f);
  EXPECT_FLOAT_EQ(m_avoid.getCellCost(16, 16), 1.0f);
}

TEST_F(ObstacleAvoidTest, TheGoalEndsBeforeAClimbAndMayLieUnderAnObstacle) {
  loadCells(navSquareCells(32));
  CTestCrate crate(CVector(12, 0, 0), CVector(1.5f, 3, 7.5f));
  {
    SCOPED_TRACE("a point 10 feet above the start ends the goal before it");
    // The goal becomes the last point before the climb, (24, 0, 0), so the chain ends in column 24
    // and row 16 as if the third point were not there.
    setPath({CVector(0, 0, 0), CVector(24, 0, 0), CVector(24, 10, 12)});
    ASSERT_EQ(solve().nState, CObstacleAvoid::eState_DetourWritten);
    expectChain(16, 16, 24, 16);
  }
  {
    SCOPED_TRACE("a goal in a covered cell on the crate's rim is opened and reached");
    CCharacter owner;
    const CEulerAngles level(0.0f, 0.0f, 0.0f);
    const CVector home(0, 0, 0);
    owner.setPosEulerAngles(&home, &level);
    // Straight at it: the opened cell lets the path stay.
    setPath({home, CVector(9, 0, 0)});
    CObstacleAvoid::SObstacleAvoidInput input;
    input.poPath = &m_path;
    input.poOwner = &owner;
    CObstacleAvoid::SObstacleAvoidOutput output;
    m_avoid.solve(input, output);
    EXPECT_EQ(output.nState, CObstacleAvoid::eState_NoDetour);
    // Past the crate's corner to its far rim: a detour into the covered cell.
    setPath({home, CVector(12, 0, 9)});
    // This goal is the centre of column 20 and row 19, the cell whose cost of about 1154 makes the
    // reused detour report a costly end below.
    m_avoid.solve(input, output);
    ASSERT_EQ(output.nState, CObstacleAvoid::eState_DetourWritten);
    expectChain(16, 16, 20, 19);
    // Reusing the detour: its end cost 1000 or more to enter, and it ends at the goal.
    CObstacleAvoid::SObstacleAvoidOutput reuse;
    EXPECT_TRUE(m_avoid.getNextDestination(reuse));
    EXPECT_EQ(reuse.nState, CObstacleAvoid::eState_CostlyEnd);
    EXPECT_EQ(reuse.vecDestination, m_path.m_avecPath[1]) << "the chain's next cell";
  }
  {
    SCOPED_TRACE("a goal deep inside the crate cannot be reached");
    setPath({CVector(0, 0, 0), CVector(12, 0, 0)});
    EXPECT_EQ(solve().nState, CObstacleAvoid::eState_NoSolution);
    // The failed solve left the path alone, so it need not be set again. The centres next to the
    // goal are 3 feet off, at x = 9 and 15 still on the grown rim; those at x = 6 and 18 are free
    // but 6 feet off, which only the radius 6.5 reaches.
    EXPECT_EQ(solve(3.5f).nState, CObstacleAvoid::eState_NoSolution) << "every cell within 3.5 feet is covered too";
    EXPECT_EQ(solve(6.5f).nState, CObstacleAvoid::eState_DetourWritten) << "a free cell 6 feet off ends it";
  }
}

TEST_F(ObstacleAvoidTest, AReusedDetourHoldsUntilANearbyObstacleMovesOrTurns) {
  loadCells(navSquareCells(32));
  CTestCrate crate(CVector(12, 0, 0), CVector(1.5f, 3, 7.5f));
  CCharacter owner;
  const CEulerAngles level(0.0f, 0.0f, 0.0f);
  const CVector home(0, 0, 0);
  owner.setPosEulerAngles(&home, &level);
  setPath({home, CVector(24, 0, 0)});
  CObstacleAvoid::SObstacleAvoidInput input;
  input.poPath = &m_path;
  input.poOwner = &owner;
  CObstacleAvoid::SObstacleAvoidOutput output;
  m_avoid.solve(input, output);
  ASSERT_EQ(output.nState, CObstacleAvoid::eState_DetourWritten);
  // All rows question the one detour found above, and the crate's positions are absolute, so 0.9
  // and 1.1 feet are measured from where it stood then. The pairs enclose the limits for moving
  // and turning. A row that holds after one that failed shows that a failed answer does not
  // discard the detour.
  struct {
    const char* szName;
    CVector crateAt;
    float fCrateHeading;  // degrees
    CVector ownerAt;
    bool bHolds;
    int nState;
  } cases[] = {
      {"nothing moved", CVector(12, 0, 0), 0.0f, home, true, CObstacleAvoid::eState_NoDetour},
      {"the crate moved 0.9 feet", CVector(12.9f, 0, 0), 0.0f, home, true, CObstacleAvoid::eState_NoDetour},
      {"the crate moved 1.1 feet", CVector(12, 0, 1.1f), 0.0f, home, false, CObstacleAvoid::eState_NoSolution},
      {"the crate turned 4 degrees", CVector(12, 0, 0), 4.0f, home, true, CObstacleAvoid::eState_NoDetour},
      {"the crate turned 6 degrees", CVector(12, 0, 0), -6.0f, home, false, CObstacleAvoid::eState_NoSolution},
      {"a crate 18 feet away is not watched", CVector(17, 0, 0), 30.0f, CVector(-6, 0, 0), true,
       CObstacleAvoid::eState_NoDetour},
      {"the owner in the goal cell", CVector(12, 0, 0), 0.0f, CVector(23, 0, 1), false,
       CObstacleAvoid::eState_NoDetour},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    crate.place(c.crateAt, c.fCrateHeading);
    owner.setPosEulerAngles(&c.ownerAt, &level);
    CObstacleAvoid::SObstacleAvoidOutput reuse;
    // False has two meanings, told apart by the state: NoSolution when the obstacle has moved or
    // turned too far, NoDetour when the owner has reached the goal cell.
    EXPECT_EQ(m_avoid.getNextDestination(reuse), c.bHolds);
    EXPECT_EQ(reuse.nState, c.nState);
    if (c.bHolds) {
      // The chain's cell after the owner's (or after the nearest one), never its far end.
      int column = 0, row = 0, ownerColumn = 0, ownerRow = 0;
      ASSERT_TRUE(m_avoid.findCell(reuse.vecDestination, column, row));
      ASSERT_TRUE(m_avoid.findCell(c.ownerAt, ownerColumn, ownerRow));
      // An owner at x = -6 is in column 14, two before the chain's start. The next cell is then in
      // column 17 at most, and one row aside makes 3 + 1 = 4.
      EXPECT_LE(std::abs(column - ownerColumn) + std::abs(row - ownerRow), 4) << "near the owner";
      EXPECT_EQ(m_avoid.getCellCode(column, row), CObstacleAvoid::kCellWalkable);
    } else if (c.nState == CObstacleAvoid::eState_NoDetour) {
      EXPECT_EQ(reuse.vecDestination, CVector(24, 0, 0)) << "in the goal cell: the goal itself";
    }
  }
  crate.place(CVector(12, 0, 0), 0.0f);
}

TEST_F(ObstacleAvoidTest, ALongWindingDetourIsCutAtThePathsSixtyFourPoints) {
  // Corridors along x, three cells wide, between walls with a gap at alternate ends; the
  // start lies in the corridor of row 16 and the goal three corridors on.
  std::vector<std::string> rows(32, std::string(32, 'a'));
  // The outer columns are cleared so that the only ways past a wall are its gaps.
  for (std::string& row : rows) row[0] = row[31] = '.';
  const int walls[] = {18, 22, 26, 30};
  for (int i = 0; i < 4; ++i) {
    rows[walls[i]] = std::string(32, '.');
    // The gaps lie in columns 3 to 5 and 26 to 28 by turns. Even along the inner edges the way
    // takes 11 + 21 + 21 + 22 = 75 steps sideways, more than the path can hold.
    const int gap = i % 2 == 0 ? 3 : 26;
    for (int c = gap; c < gap + 3; ++c) rows[walls[i]][c] = 'a';
  }
  loadCells(rows);
  const CVector goal = cellCentre(27, 28);
  setPath({CVector(0, 0, 0), goal});
  const CObstacleAvoid::SObstacleAvoidOutput output = solve();
  ASSERT_EQ(output.nState, CObstacleAvoid::eState_DetourWritten);
  EXPECT_EQ(m_path.m_nPathCount, kNavMaxPathPoints);
  int column = 0, row = 0;
  ASSERT_TRUE(m_avoid.findCell(m_path.m_avecPath[0], column, row));
  EXPECT_EQ(column, 16);
  for (int i = 0; i < m_path.m_nPathCount; ++i) {
    ASSERT_TRUE(m_avoid.findCell(m_path.m_avecPath[i], column, row));
    EXPECT_EQ(m_avoid.getCellCode(column, row), CObstacleAvoid::kCellWalkable) << i;
  }
  EXPECT_NE(m_path.m_avecPath[kNavMaxPathPoints - 1], goal) << "the chain was longer than 64 cells";
}

TEST_F(ObstacleAvoidTest, NoWayThroughLeavesThePathAsItWas) {
  std::vector<std::string> rows(32, std::string(32, 'a'));
  // An unbroken wall over the full width, so start and goal have no connection at all.
  rows[20] = std::string(32, '.');
  loadCells(rows);
  const std::vector<CVector> points = {CVector(0, 0, 0), cellCentre(16, 24)};
  // Row 18 has its centre at z = 6, which is 18 feet from the goal at z = 24 and so within the
  // radius of 20. The chain ends there, on the start's side of the wall.
  struct {
    const char* szName;
    float fGoalRadius;
    int nState;
  } cases[] = {
      {"nothing near the goal", 0.0f, CObstacleAvoid::eState_NoSolution},
      // The wall blocks rows 19 to 21: row 18 is the nearest within 20 feet of the goal.
      {"a cell near the goal ends the chain", 20.0f, CObstacleAvoid::eState_DetourWritten},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    setPath(points);
    EXPECT_EQ(solve(c.fGoalRadius).nState, c.nState);
    if (c.nState == CObstacleAvoid::eState_NoSolution) {
      EXPECT_EQ(m_path.m_nPathCount, 2);
      EXPECT_EQ(m_path.m_avecPath[1], points[1]);
    } else {
      expectChain(16, 16, 16, 18);
    }
  }
  setPath({CVector(0, 0, 0), CVector(1e6f, 0, 0)});
  EXPECT_EQ(solve().nState, CObstacleAvoid::eState_NoDetour) << "a goal beyond the grid ends at the start";
  CObstacleAvoid::SObstacleAvoidInput input;
  CObstacleAvoid::SObstacleAvoidOutput output;
  m_avoid.solve(input, output);
  EXPECT_EQ(output.nState, CObstacleAvoid::eState_NoSolution) << "no path";
  input.poPath = &m_path;
  // Cells are twice the radius wide, so a radius of 0 would give a grid without size; the solver
  // refuses it even with a valid path.
  input.fRadius = 0.0f;
  m_avoid.solve(input, output);
  EXPECT_EQ(output.nState, CObstacleAvoid::eState_NoSolution) << "no radius";
}

TEST_F(ObstacleAvoidTest, SegmentsStepCellByCell) {
  loadCells(navSquareCells(32));
  setPath({CVector(0, 0, 0), CVector(0, 0, 0)});
  // Solving first is what places the grid around the origin; the steps below rely on cell (16, 16)
  // reaching from -1.5 to 1.5.
  solve();
  // The crossing is the point where the segment leaves the cell. Along x it goes out at 1.5 of 6,
  // a quarter of the way, so y is a quarter of 2, or 0.5. Through the corner both edges are met at
  // once and the step goes diagonally to (17, 17).
  struct {
    const char* szName;
    CVector from, to;
    bool bNext;
    int nColumn, nRow;
    CVector crossing;
  } cases[] = {
      {"along x", CVector(0, 0, 0), CVector(6, 2, 0), true, 17, 16, CVector(1.5f, 0.5f, 0)},
      {"back along z", CVector(0, 0, 0), CVector(0, 0, -6), true, 16, 15, CVector(0, 0, -1.5f)},
      {"through a corner", CVector(0, 0, 0), CVector(3, 0, 3), true, 17, 17, CVector(1.5f, 0, 1.5f)},
      {"ends in the cell", CVector(0, 0, 0), CVector(1, 0, -1), false, 0, 0, CVector(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    int column = 0, row = 0;
    CVector crossing(0, 0, 0);
    EXPECT_EQ(m_avoid.nextVoxelOnLineSeg(16, 16, c.from, c.to, column, row, crossing), c.bNext);
    // When the segment ends in the cell there is no crossing, so the output values are not
    // checked.
    if (!c.bNext) continue;
    EXPECT_EQ(column, c.nColumn);
    EXPECT_EQ(row, c.nRow);
    EXPECT_NEAR(crossing.x, c.crossing.x, 1e-5f);
    EXPECT_NEAR(crossing.y, c.crossing.y, 1e-5f);
    EXPECT_NEAR(crossing.z, c.crossing.z, 1e-5f);
  }
}

TEST_F(ObstacleAvoidTest, ARunTimeChangeOfTheMeshEmptiesTheCacheAndTheWalkableMap) {
  // Part b is a strip across the corridor at column 20.
  std::vector<std::string> rows(32, std::string(32, 'a'));
  // The strip runs through all the rows, so without it no way around is left.
  for (std::string& row : rows) row[20] = 'b';
  loadCells(rows);
  setPath({CVector(0, 0, 0), CVector(24, 0, 0)});
  EXPECT_EQ(solve().nState, CObstacleAvoid::eState_NoDetour);
  EXPECT_GT(m_avoid.getCacheEntryCount(), 0);
  theNavMesh.enablePartByName("part_b", false);
  // Checked before the next solve, which shows that the change itself empties the cache rather
  // than the search that follows.
  EXPECT_EQ(m_avoid.getCacheEntryCount(), 0) << "the mesh told the solver";
  setPath({CVector(0, 0, 0), CVector(24, 0, 0)});
  EXPECT_EQ(solve().nState, CObstacleAvoid::eState_NoSolution) << "the strip is gone: nothing joins the two sides";
  EXPECT_EQ(m_avoid.getCellCode(20, 16), CObstacleAvoid::kCellBlocked);
  theNavMesh.enablePartByName("part_b", true);
  setPath({CVector(0, 0, 0), CVector(24, 0, 0)});
  EXPECT_EQ(solve().nState, CObstacleAvoid::eState_NoDetour) << "and back";
}

TEST_F(ObstacleAvoidTest, TheSolverRegistersWithTheMeshForItsLifetime) {
  // Counted first because the fixture's own solver may be registered already; only the difference
  // of one matters.
  const int before = theNavMesh.getCallbackCount();
  {
    CObstacleAvoid other;
    EXPECT_EQ(theNavMesh.getCallbackCount(), before + 1);
  }
  EXPECT_EQ(theNavMesh.getCallbackCount(), before);
}

TEST(Awareness, ASoundIsHeardWithinTheSumOfTheSquaredRadii) {
  // The actors are declared outside the ear's scope, so they outlive the ear that refers to them.
  CActor listener;
  CActor source;
  const CVector at(0, 0, 0);
  listener.setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
  listener.setWorldPosition(at);
  const int before = CAwareness::nGetAwarenessInstances();
  {
    // A passive listener hears 20 ft: a sound of radius 15 reaches sqrt(20² + 15²) = 25 ft.
    CAwareness ear;
    ear.init(&listener, c_eAwarenessTweakPage_AI, true, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
             nullptr, nullptr);
    EXPECT_EQ(CAwareness::nGetAwarenessInstances(), before + 1);
    const CVector centre = listener.getBoundsCenter();
    // The squares decide: 25.01² is about 625.5, above 400 + 225 = 625, while 24.99² is about
    // 624.5 and is heard.
    CAwareness::vSoundBroadcast("Far", centre + CVector(25.01f, 0, 0), 15.0f, &source);
    EXPECT_FALSE(ear.oGetEntry().bActive) << "25.01 ft is beyond sqrt(20² + 15²)";
    // Sent from the listener's own centre, where distance cannot be the reason for silence.
    // Squared, -1 would count like a radius of 1, so the sign has to be tested first.
    CAwareness::vSoundBroadcast("Negative", centre, -1.0f, &source);
    EXPECT_FALSE(ear.oGetEntry().bActive) << "a negative radius is refused";
    // Without a source actor only the place is remembered: the entry is active but gives no actor.
    CAwareness::vSoundBroadcast("Near", centre + CVector(24.99f, 0, 0), 15.0f, nullptr);
    EXPECT_TRUE(ear.oGetEntry().bActive);
    EXPECT_EQ(ear.poGetActor(0), nullptr);
    CAwareness::vSoundBroadcast("Near", centre + CVector(24.99f, 0, 0), 15.0f, &source);
    EXPECT_EQ(ear.poGetActor(0), &source) << "an actor replaces a remembered position";
    EXPECT_FALSE(ear.bTrackActor(&listener, CAwareness::eSense_Hearing)) << "one live actor at a time";
    EXPECT_FALSE(ear.bTrackActor(nullptr, CAwareness::eSense_Hearing));
  }
  EXPECT_EQ(CAwareness::nGetAwarenessInstances(), before);
}

}  // namespace

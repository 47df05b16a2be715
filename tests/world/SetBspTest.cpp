// The set's partition: rooms of points and boxes against a brute-force answer on seeded
// points, actors filed in its nodes, the searches for actors near a point, and switching
// room parts by name.
#include "core/CString.h"
#include "game/actors/Actor.h"
#include "render/DisplayList.h"
#include "render/PortalVisibility.h"
#include "tests/world/SetLoadFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace {

// Four cells of 10 on each axis make 64 rooms that fill the cube from 0 to 40.
constexpr int kCells = 4;
constexpr float kCellSize = 10.0f;

int gridRoom(int x, int y, int z) { return setGridRoom(kCells, x, y, z); }
SSetFixtureDesc describeGrid() { return describeSetGrid(kCells, kCellSize); }

// The cell of a coordinate: a point on a boundary belongs to the cell above it, and
// points outside the grid to the outer cells.
int gridCell(float v) {
  // For example 20 gives cell 2, -3 gives -1 and is raised to 0, and 43 gives 4 and is lowered to
  // 3.
  int cell = static_cast<int>(std::floor(v / kCellSize));
  return std::min(std::max(cell, 0), kCells - 1);
}

// Loads the grid of 64 rooms into a new set for each test and owns the actors the tests file in
// it. The description is kept because tests compare an actor's node with its root.
class SetBsp : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oDesc = describeGrid();
    DynamicString error;
    ASSERT_TRUE(loadSetFixture(*m_set, m_oDesc, writeSetFixture(m_oDesc), error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    // The actors are destroyed before the set, because members go in reverse order of declaration,
    // so the set has to let go of them first. Taking out an actor that is already out does
    // nothing.
    for (auto& actor : m_actors) m_set->removeActorFromBsp(actor.get());
  }
  // An actor of the local box at the position, turned by the heading, filed in the set.
  CActor* file(const CBoundingBox3D& local, const CVector& position, float heading = 0.0f) {
    m_actors.emplace_back(new CActor);
    // The vector owns actors through pointers, so the address returned here stays good when the
    // vector grows.
    CActor* actor = m_actors.back().get();
    actor->setBoundingBox(local);
    const CEulerAngles angles(0.0f, heading, 0.0f);
    actor->setPosEulerAngles(&position, &angles);
    // Filing reads the actor's box and place, so both are set before it.
    m_set->putActorIntoBsp(actor);
    return actor;
  }
  CActor* fileCube(const CVector& centre, float half) {
    return file(CBoundingBox3D(CVector(-half, -half, -half), CVector(half, half, half)), centre);
  }

  SSetFixtureDesc m_oDesc;
  std::unique_ptr<CPortalSet> m_set = std::unique_ptr<CPortalSet>(new CPortalSet);
  std::vector<std::unique_ptr<CActor>> m_actors;
};

// A set without a partition still tells an actor its rooms, from the rooms' boxes: the
// process list needs them to measure how far the actor is from the hero.
TEST(SetWithoutPartition, ActorsLearnTheirRoomsFromTheRoomBoxes) {
  SSetFixtureDesc desc = describeGrid();
  // No nodes and a root of -1 leave the set without a partition, while its rooms and their boxes
  // stay.
  desc.bsp = SSetBspDesc{{}, -1, kSetRealCount};
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  CActor across, outside;
  for (CActor* actor : {&across, &outside}) actor->setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
  const CEulerAngles angles(0.0f, 0.0f, 0.0f);
  // The first actor's box runs from x = 19.5 to 21.5, over the wall at 20, with its centre in cell
  // 2. The second lies outside the room boxes and gets no room, unlike a point search in the
  // partition, which gives outside points to the outer cells.
  const CVector onTheWall(20.5f, 5, 5), farAway(-50, 5, 5);
  across.setPosEulerAngles(&onTheWall, &angles);
  outside.setPosEulerAngles(&farAway, &angles);
  set->putActorIntoBsp(&across);
  set->putActorIntoBsp(&outside);
  EXPECT_EQ(across.getRoomCount(), 2) << "its box reaches over the wall";
  EXPECT_EQ(across.getRoom(), gridRoom(2, 0, 0)) << "its centre's room";
  EXPECT_EQ(outside.getRoomCount(), 0);
  EXPECT_EQ(outside.getRoom(), -1);
  // The actors are locals declared after the set and die before it, so they are taken out by hand.
  set->removeActorFromBsp(&across);
  set->removeActorFromBsp(&outside);
}

TEST_F(SetBsp, PointsAndBoxesFindTheRoomsBruteForceFinds) {
  // The seed is fixed, so a failing point comes up again on the next run.
  std::mt19937 random(20261214);
  // The range goes 5 past the grid on either side, so that outside points are tried too.
  std::uniform_real_distribution<float> coordinate(-5.0f, kCells * kCellSize + 5.0f);
  std::uniform_real_distribution<float> extent(0.0f, 25.0f);
  for (int i = 0; i < 2000; ++i) {
    // One draw per statement fixes the order x, y, z; the order in which function arguments are
    // evaluated is not fixed.
    const float x = coordinate(random);
    const float y = coordinate(random);
    const float z = coordinate(random);
    ASSERT_EQ(m_set->findRoomForPoint(CVector(x, y, z)), gridRoom(gridCell(x), gridCell(y), gridCell(z)))
        << x << " " << y << " " << z;
    const float dx = extent(random);
    const float dy = extent(random);
    const float dz = extent(random);
    const CBoundingBox3D box(CVector(x, y, z), CVector(x + dx, y + dy, z + dz));
    // Room for all 64 rooms, so the limit can't cut an answer short.
    int found[kCells * kCells * kCells];
    const int count = m_set->findRoomsForBoundingBox(box, found, kCells * kCells * kCells);
    std::set<int> expected;
    // The brute-force answer takes the cells from the box's lowest to its highest corner on each
    // axis: x from 8 to 33 covers cells 0 to 3.
    for (int cz = gridCell(box.min.z); cz <= gridCell(box.max.z); ++cz)
      for (int cy = gridCell(box.min.y); cy <= gridCell(box.max.y); ++cy)
        for (int cx = gridCell(box.min.x); cx <= gridCell(box.max.x); ++cx) expected.insert(gridRoom(cx, cy, cz));
    ASSERT_EQ(std::set<int>(found, found + count), expected) << x << " " << y << " " << z;
    // The std::set above swallows duplicates, so only the raw count shows a room that was reported
    // twice.
    ASSERT_EQ(static_cast<size_t>(count), expected.size()) << "each room once";
  }
}

TEST_F(SetBsp, RoomSearchesKeepToTheirLimitsAndEmptyCells) {
  // Three rooms along x at y = z = 0; the front subtree (larger x) is met first.
  const CBoundingBox3D row(CVector(5, 1, 1), CVector(25, 2, 2));
  int rooms[3] = {-7, -7, -7};
  ASSERT_EQ(m_set->findRoomsForBoundingBox(row, rooms, 3), 3);
  EXPECT_EQ(rooms[0], gridRoom(2, 0, 0));
  EXPECT_EQ(m_set->findRoomsForBoundingBox(row, rooms, 2), 2);
  EXPECT_EQ(rooms[0], gridRoom(2, 0, 0));
  EXPECT_EQ(rooms[1], gridRoom(1, 0, 0));
  // A leaf of no room answers -1.
  SSetFixtureDesc desc = describeGrid();
  // Takes the room from one leaf and leaves the planes as they are, so the other cells still
  // answer as before.
  for (SSetBspNodeDesc& node : desc.bsp.nodes)
    if (node.room == gridRoom(3, 3, 3)) node.room = -1;
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(*m_set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  EXPECT_EQ(m_set->findRoomForPoint(CVector(35, 35, 35)), -1);
  EXPECT_EQ(m_set->findRoomForPoint(CVector(5, 5, 5)), 0);
  // The box lies wholly in the emptied cell, so nothing is written and the count is 0, not one
  // entry of -1.
  EXPECT_EQ(m_set->findRoomsForBoundingBox(CBoundingBox3D(CVector(31, 31, 31), CVector(39, 39, 39)), rooms, 3), 0);
}

TEST_F(SetBsp, ActorsAreFiledWhereTheyStopCrossingPlanes) {
  // An actor goes down the tree until a plane cuts it. This cube, 4 to 6 on each axis, meets no
  // plane and ends in a leaf; the next one, 19 to 21 along x, is cut at x = 20 and stays at the
  // root.
  const CActor* inside = fileCube(CVector(5, 5, 5), 1.0f);
  EXPECT_EQ(m_set->getBspNode(inside->getBspNode())->nRoom, 0) << "wholly in a room: its leaf";
  EXPECT_EQ(inside->getRoom(), 0);
  ASSERT_EQ(inside->getRoomCount(), 1);
  EXPECT_EQ(inside->getRoomAt(0), 0);
  const CActor* across = fileCube(CVector(20, 5, 5), 1.0f);
  EXPECT_EQ(across->getBspNode(), m_oDesc.bsp.root) << "it crosses the first plane";
  EXPECT_EQ(across->getRoom(), gridRoom(2, 0, 0)) << "its centre is on the plane: the front";
  EXPECT_EQ(across->getRoomCount(), 2);
  // Its sphere crosses x = 20, but its box, turned a quarter, lies wholly in front.
  const CActor* turned = file(CBoundingBox3D(CVector(-1, -1, -0.5f), CVector(1, 1, 8)), CVector(20.5f, 5, 5), 1.5707964f);
  EXPECT_NE(turned->getBspNode(), m_oDesc.bsp.root);
  EXPECT_EQ(turned->getRoom(), gridRoom(2, 0, 0));
  EXPECT_EQ(m_set->getBspActorCount(), 3);
  EXPECT_EQ(m_set->getActorsInNodesCount(), 3);
  // Filed again where it is: the entry is refreshed in place.
  CActor* still = m_actors[0].get();
  // The reference stays good through the calls below because the tree isn't loaded again; only the
  // node's lists change.
  const SBspNode& leaf = *m_set->getBspNode(still->getBspNode());
  const int capacity = leaf.actors.getCapacity();
  m_set->putActorIntoBsp(still);
  EXPECT_EQ(leaf.actors.n(), 1);
  EXPECT_EQ(leaf.actors.getCapacity(), capacity);
  EXPECT_EQ(m_set->getBspActorCount(), 3);
  m_set->removeActorFromBsp(still);
  EXPECT_EQ(leaf.actors.getCapacity(), 0) << "the last entry out releases the list";
  EXPECT_EQ(still->getBspNode(), -1);
  EXPECT_EQ(m_set->getBspActorCount(), 2);
}

// An extra box (a body's collision shape beyond its bounds) files the actor where the box
// reaches, under the sphere of both boxes; its bounds, bounds centre and the room of that
// centre stay its own. A box that is not one is refused and leaves the bounds alone.
TEST_F(SetBsp, AnExtraBoxFilesTheActorWhereItReaches) {
  const CBoundingBox3D bounds(CVector(-1, -1, -1), CVector(1, 1, 1));
  // At x = 15 the bounds reach from 14 to 16, but this box reaches to 22 and over the plane at 20.
  // Both boxes together run from 14 to 22, which puts the sphere's centre at 18 and its radius at
  // half the diagonal of 8 by 2 by 2, about 4.24.
  const CBoundingBox3D reach(CVector(-1, -1, -1), CVector(7, 1, 1));
  // A comparison of size with NaN is false, so a test for max below min alone would let this box
  // through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct SCase {
    const char* szWhat;
    CBoundingBox3D extra;
    bool bReaches;
  } cases[] = {
      {"reaching over x = 20", reach, true},
      {"inside the bounds", CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)), false},
      {"turned inside out", CBoundingBox3D(CVector(7, 1, 1), CVector(-1, -1, -1)), false},
      {"not a number", CBoundingBox3D(CVector(-1, -1, -1), CVector(nan, 1, 1)), false},
  };
  const CVector at(15, 5, 5);
  const CEulerAngles angles(0.0f, 0.0f, 0.0f);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // A new actor for each case, so no extra box is carried over from the case before.
    CActor actor;
    actor.setBoundingBox(bounds);
    actor.setFilingExtraBox(c.extra);
    actor.setPosEulerAngles(&at, &angles);
    m_set->putActorIntoBsp(&actor);
    EXPECT_EQ(actor.getBoundingBox().max.x, 1.0f) << "the bounds are its own";
    EXPECT_EQ(actor.getBoundsCenter(), at);
    EXPECT_EQ(actor.getRoom(), gridRoom(1, 0, 0)) << "the room of its bounds centre";
    // The root is expected only for the box that reaches over x = 20; the others must end further
    // down, as the bounds alone would.
    EXPECT_EQ(actor.getBspNode() == m_oDesc.bsp.root, c.bReaches);
    EXPECT_EQ(actor.getRoomCount(), c.bReaches ? 2 : 1);
    const SBspNode& node = *m_set->getBspNode(actor.getBspNode());
    // The actor leaves the set at the end of each round, so it must be the node's one entry here.
    ASSERT_EQ(node.actors.n(), 1);
    // The entry holds the sphere used for filing, which differs from the actor's own centre and
    // radius when an extra box counts.
    EXPECT_EQ(node.actors[0].vCenter, c.bReaches ? CVector(18, 5, 5) : at);
    EXPECT_FLOAT_EQ(node.actors[0].fRadius,
                    c.bReaches ? 0.5f * (reach.max - reach.min).length() : actor.getBoundingSphereRadius());
    // Without the extra box it is filed by its bounds alone.
    m_set->removeActorFromBsp(&actor);
    // Cleared while the actor is out of the set, so the next filing starts from the bounds alone.
    actor.clearFilingExtraBox();
    m_set->putActorIntoBsp(&actor);
    EXPECT_NE(actor.getBspNode(), m_oDesc.bsp.root);
    EXPECT_EQ(actor.getRoomCount(), 1);
    m_set->removeActorFromBsp(&actor);
  }
}

// A node's lists keep the filing order, and each actor's entry follows it, through moves
// in place, removals from the middle, refiling at the end and collide bits turned on and
// off in any order: a seeded run against a plain list of who was filed when. The game's
// own set, since moves and collide bits tell it.
TEST(SetBspLists, KeepTheirFilingOrderThroughMovesRemovalsAndCollideChanges) {
  const SSetFixtureDesc desc = describeGrid();
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  const int kActors = 12;
  std::vector<std::unique_ptr<CActor>> owned;
  std::vector<CActor*> actors;
  const CEulerAngles angles(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < kActors; ++i) {
    owned.emplace_back(new CActor);
    CActor* actor = owned.back().get();
    actor->setBoundingBox(CBoundingBox3D(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)));
    // The centres run from x = 2 to 7.5 and the cubes reach 0.5 further, so the 12 actors start in
    // one leaf, that of the cell from 0 to 10.
    const CVector at(2.0f + 0.5f * i, 5, 5);
    actor->setPosEulerAngles(&at, &angles);
    gPortalSet.putActorIntoBsp(actor);
    actors.push_back(actor);
  }
  const int leafIndex = actors[0]->getBspNode();
  const SBspNode& leaf = *gPortalSet.getBspNode(leafIndex);
  // The plain model of the leaf: who is in it, in filing order. The list of colliders isn't
  // modelled separately but picked from this one at each step.
  std::vector<CActor*> filed = actors;
  std::mt19937 rng(1234u);
  auto collides = [](const CActor* actor) { return (actor->getActorFlags() & CActorBase::kFlagCollides) != 0; };
  for (int step = 0; step < 400 && !::testing::Test::HasFatalFailure(); ++step) {
    CActor* actor = actors[rng() % kActors];
    const bool bFiled = std::find(filed.begin(), filed.end(), actor) != filed.end();
    switch (rng() % 4) {
      case 0: {  // moves within the leaf: a filed one is refreshed in place
        // x lies between 1 and 8 and y between 2 and 8; with the half size of 0.5 the cube can't
        // leave the cell, so the leaf stays the same throughout. An actor that is out of the set
        // moves too and must stay out.
        const CVector to(1.0f + 0.001f * static_cast<float>(rng() % 7000), 2.0f + 0.001f * static_cast<float>(rng() % 6000), 5);
        actor->setPosEulerAngles(&to, &angles);
        break;
      }
      case 1:  // taken out
        // May pick an actor that is already out; then neither the set nor the model changes.
        gPortalSet.removeActorFromBsp(actor);
        filed.erase(std::remove(filed.begin(), filed.end(), actor), filed.end());
        break;
      case 2:  // filed again, after every other
        // Filing a filed actor refreshes its entry in place, so adding it to the model again would
        // be wrong.
        if (!bFiled) {
          gPortalSet.putActorIntoBsp(actor);
          filed.push_back(actor);
        }
        break;
      default:  // its collide bit turned over
        // The bit is also turned on actors that are out of the set, and must count once they are
        // filed again.
        actor->setActorFlags(actor->getActorFlags() ^ CActorBase::kFlagCollides);
        break;
    }
    // Fatal, because the loop below uses the leaf's indices on the model.
    ASSERT_EQ(leaf.actors.n(), static_cast<int>(filed.size())) << "step " << step;
    std::vector<CActor*> colliding;
    for (int i = 0; i < leaf.actors.n(); ++i) {
      ASSERT_EQ(leaf.actors[i].poActor, filed[i]) << "step " << step << " entry " << i;
      EXPECT_EQ(leaf.actors[i].vCenter, filed[i]->getBoundsCenter()) << "step " << step << " entry " << i;
      // Colliders keep the filing order, not the order in which their bits were set: with A, B and
      // C filed and A and C colliding, turning B on must give A, B, C.
      if (collides(filed[i])) colliding.push_back(filed[i]);
    }
    ASSERT_EQ(leaf.colliders.n(), static_cast<int>(colliding.size())) << "step " << step;
    for (int i = 0; i < leaf.colliders.n(); ++i) {
      ASSERT_EQ(leaf.colliders[i].poActor, colliding[i]) << "step " << step << " collider " << i;
      EXPECT_EQ(leaf.colliders[i].vCenter, colliding[i]->getBoundsCenter()) << "step " << step << " collider " << i;
    }
    // Looks at the whole cast, so a step that disturbs another actor's node or membership shows up
    // as well.
    for (CActor* each : actors) {
      const bool bIn = std::find(filed.begin(), filed.end(), each) != filed.end();
      EXPECT_EQ(each->getBspNode(), bIn ? leafIndex : -1) << "step " << step;
      EXPECT_EQ(gPortalSet.isActorInBsp(each), bIn) << "step " << step;
    }
  }
  // The set is global and the actors die with this function, so they go out first, then the rooms,
  // then the partition.
  for (CActor* actor : actors) gPortalSet.removeActorFromBsp(actor);
  gPortalSet.unloadRooms();
  gPortalSet.resetBsp();
}

TEST_F(SetBsp, AnActorOverNineRoomsKeepsTheEightNearest) {
  // Nine rooms of the bottom layer: distances by room index, room 10 farthest.
  for (int r = 0; r < m_set->getRoomCount(); ++r) m_set->getRoom(r)->m_fSimulationDistance = static_cast<float>(r);
  // The distances are in place before the actor is filed, since filing chooses the rooms to keep
  // by them. The value 1000 is far above the highest room index, 63, so this room loses whatever
  // the numbering.
  m_set->getRoom(gridRoom(2, 2, 0))->m_fSimulationDistance = 1000.0f;
  // Over x and y 1 to 29: cells 0 to 2 of each, nine rooms.
  const CActor* big = file(CBoundingBox3D(CVector(-14, -14, -1), CVector(14, 14, 1)), CVector(15, 15, 5));
  ASSERT_EQ(big->getRoomCount(), 8);
  std::set<int> listed;
  for (int i = 0; i < big->getRoomCount(); ++i) listed.insert(big->getRoomAt(i));
  EXPECT_EQ(listed.count(gridRoom(2, 2, 0)), 0u) << "the farthest of the nine is dropped";
  EXPECT_EQ(listed.count(gridRoom(0, 0, 0)), 1u);
}

// Accepts actors with flag 0x10, which the test below sets on one actor, so this filter and the
// mask 0x10 should find the same one.
bool vicinityKeepsEven(CActorBase* actor) { return actor->getActorFlags() & 0x10; }

TEST_F(SetBsp, ActorsNearAPointAreFoundOnceByTheirFiledSpheres) {
  CActor* near = fileCube(CVector(5, 5, 5), 1.0f);
  fileCube(CVector(20, 5, 5), 1.0f);
  fileCube(CVector(35, 35, 35), 1.0f);
  near->setActorFlags(near->getActorFlags() | 0x10);
  const float radius = near->getBoundingSphereRadius();
  CActorBase* found[8] = {};
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(5, 5, 5), 1.0f, found, 8, 0xFFFFFFFFu, nullptr), 1);
  EXPECT_EQ(found[0], near);
  // From x = 12 the centres are 7 and 8 away, and an actor counts when that is less than the
  // search radius plus its own. Here the sum is 8.01, which takes in both; below it is 6.99, which
  // takes in neither.
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(12, 5, 5), 8.0f - radius + 0.01f, found, 8, 0xFFFFFFFFu, nullptr), 2);
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(12, 5, 5), 7.0f - radius - 0.01f, found, 8, 0xFFFFFFFFu, nullptr), 0)
      << "the spheres must overlap";
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 8, 0xFFFFFFFFu, nullptr), 3);
  // Three are in reach, but the search stops at the 2 the caller has room for.
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 2, 0xFFFFFFFFu, nullptr), 2);
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 8, 0x10u, nullptr), 1);
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 8, 0xFFFFFFFFu, vicinityKeepsEven), 1);
  // The other overload takes a class name; null means no restriction by class, while a name that
  // no actor's class bears finds nothing.
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 8, nullptr, 0xFFFFFFFFu), 3);
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 8, "NoSuchClass", 0xFFFFFFFFu), 0);
  EXPECT_EQ(m_set->findActorsInVicinity(CVector(20, 20, 20), 100.0f, found, 8, "NoSuchClass | Other", 0xFFFFFFFFu), 0);
}

// Counts the notices it gets, so a test can tell one from none or two.
class CNoticingActor : public CActor {
 public:
  void notifySetGeometryChanged(const CVector& centre, float radius) override { ++m_nNotices; }
  int m_nNotices = 0;
};

TEST_F(SetBsp, GeometryChangesReachActorsWhollyWithinTheReach) {
  auto add = [&](const CVector& at) {
    m_actors.emplace_back(new CNoticingActor);
    CNoticingActor* actor = static_cast<CNoticingActor*>(m_actors.back().get());
    actor->setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
    actor->setPosEulerAngles(&at, nullptr);
    m_set->putActorIntoBsp(actor);
    return actor;
  };
  CNoticingActor* inside = add(CVector(5, 5, 5));
  const float r = inside->getBoundingSphereRadius();
  // The reach is the given radius of 2 plus 50. This sphere's far side is at 52.05 from the point
  // and the next one's at 51.95, so a tenth of a unit decides between them. Both lie beyond the
  // grid and are filed all the same.
  CNoticingActor* edge = add(CVector(5 + 50 + 2 - r + 0.05f, 5, 5));
  CNoticingActor* within = add(CVector(5 + 50 + 2 - r - 0.05f, 5, 5));
  m_set->notifyActorsGeometryChanged(CVector(5, 5, 5), 2.0f);
  EXPECT_EQ(inside->m_nNotices, 1);
  EXPECT_EQ(within->m_nNotices, 1);
  EXPECT_EQ(edge->m_nNotices, 0) << "its sphere reaches past radius + 50";
}

TEST_F(SetBsp, PartsSwitchByNameAtOnePointOfTheFrame) {
  SSetFixtureDesc desc;
  SSetRoomDesc room;
  room.name = "Gate";
  SSetRenderPartDesc bars;
  bars.name = "Bars";
  // Flag 0x100000 makes a part switchable. The second render part has the same name without it and
  // must be passed over.
  bars.flags = 0x20000 | 0x100000;
  SSetRenderPartDesc fixed = bars;
  fixed.flags = 0x20000;  // not switchable
  room.renderParts = {bars, fixed};
  SSetCollisionPartDesc solid;
  solid.name = "bars";
  solid.flags = 0x100000;
  solid.box = {{0, 0, 0, 4, 4, 4}};
  room.collisionParts = {solid};
  desc.rooms = {room};
  desc.brushInstances = 1;
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(*m_set, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  m_actors.emplace_back(new CNoticingActor);
  CNoticingActor* watcher = static_cast<CNoticingActor*>(m_actors.back().get());
  m_set->putActorIntoBsp(watcher);
  CRoom& gate = *m_set->getRoom(0);
  EXPECT_EQ(gate.enableParts("nothing", 0), 0);
  EXPECT_EQ(m_set->getQueuedEnablePartCount(), 0);
  // The 2 are the switchable render part and the collision part; case is ignored in \"Bars\" and
  // \"bars\".
  EXPECT_EQ(gate.enableParts("BARS", 7), 2) << "a mode other than 0 and 1 only counts";
  EXPECT_EQ(m_set->getQueuedEnablePartCount(), 0);
  EXPECT_EQ(gate.enableParts("bars", 0), 2);
  // enableParts only queues the switch; the flags change when processQueuedEnableRoomParts runs.
  EXPECT_EQ(gate.m_aoRenderParts[0].m_nFlags & kRoomPartDisabled, 0u) << "not before the queue is applied";
  m_set->processQueuedEnableRoomParts();
  EXPECT_NE(gate.m_aoRenderParts[0].m_nFlags & kRoomPartDisabled, 0u);
  EXPECT_EQ(gate.m_aoRenderParts[1].m_nFlags & kRoomPartDisabled, 0u);
  EXPECT_NE(gate.m_aoCollisionParts[0].m_nFlags & kRoomPartDisabled, 0u);
  // Two parts were switched off, yet the watcher gets one notice.
  EXPECT_EQ(watcher->m_nNotices, 1);
  gate.enableParts("bars", 0);
  m_set->processQueuedEnableRoomParts();
  EXPECT_EQ(watcher->m_nNotices, 1) << "disabling a disabled part changes nothing";
  // Both switches wait in the queue together. Taken in order, the parts go on and then off; the
  // other way round, off would change nothing and on would leave them enabled.
  gate.enableParts("bars", 1);
  gate.enableParts("bars", 0);
  m_set->processQueuedEnableRoomParts();
  EXPECT_NE(gate.m_aoCollisionParts[0].m_nFlags & kRoomPartDisabled, 0u) << "in queue order";
  EXPECT_EQ(m_set->getQueuedEnablePartCount(), 0);
  // Leaves switches waiting on purpose: they refer to the room that the next line unloads.
  gate.enableParts("bars", 1);
  m_set->unloadRooms();
  EXPECT_EQ(m_set->getQueuedEnablePartCount(), 0) << "no entry outlives its room";
}

// The camera 50 feet before the grid's middle, looking along +z over it; every room shows
// nothing until a test opens its screen rectangle.
TEST_F(SetBsp, BoxesAreCulledUnlessARoomTheyReachShowsTheirRectangle) {
  std::unique_ptr<CPortalVisibility> vis(new CPortalVisibility);
  CMatrix identity;
  identity.identity();
  vis->setWindow(0, 0, 640, 480);
  vis->setProjection(0, 1, 1, 1, 1000);
  vis->setView(CVector(20, 20, -50), identity);
  vis->setDefaultClipRegion2D();
  // Writes a room's visible rectangle in screen pixels: left, top, right, bottom.
  auto show = [&](int room, float x0, float y0, float x1, float y1) {
    float* r = vis->m_aoRoomInfo[room].m_afVisibleRegion;
    r[0] = x0, r[1] = y0, r[2] = x1, r[3] = y1;
  };
  // Left and top beyond right and bottom make an empty rectangle, which no box can overlap.
  for (int r = 0; r < m_set->getRoomCount(); ++r) show(r, 640, 480, 0, 0);
  const CVector half(1, 1, 1);
  const float radius = half.length();
  auto culled = [&](const CVector& at) {
    return m_set->cullOrientedBoxWithPortalVisibility(at, identity, half, radius, *vis);
  };
  // The first box lies in room (1, 1, 0). The second runs from x = 19 to 21 and so reaches rooms
  // (1, 1, 0) and (2, 1, 0). The third is 10 behind the camera at z = -50.
  const CVector inRoom(15, 15, 5), across(20, 15, 5), behind(20, 20, -60);
  EXPECT_TRUE(culled(inRoom)) << "its room shows nothing";
  show(gridRoom(1, 1, 0), 0, 0, 640, 480);
  EXPECT_FALSE(culled(inRoom));
  EXPECT_FALSE(culled(across)) << "one of its two rooms shows it";
  // An open room isn't enough: the box appears near the middle of the screen, far from this corner
  // of 10 by 10, and its second room is still closed.
  show(gridRoom(1, 1, 0), 0, 0, 10, 10);
  EXPECT_TRUE(culled(across)) << "its room shows only a corner of the screen elsewhere";
  show(gridRoom(2, 1, 0), 0, 0, 640, 480);
  EXPECT_FALSE(culled(across));
  // By the outer-cell rule this box also reaches room (2, 1, 0), which now shows the full screen,
  // so it isn't a closed room that culls it.
  EXPECT_TRUE(culled(behind)) << "behind the camera";
  // The visibility still has closed rooms, so a set that used them without a partition would cull
  // this box.
  CPortalSet none;
  EXPECT_FALSE(none.cullOrientedBoxWithPortalVisibility(inRoom, identity, half, radius, *vis))
      << "without a partition nothing is culled";
}

// The display list's scenes cull a node in a room the camera cannot see through the level
// set, after the slabs; a scene under the moon sees the open sky and keeps it.
TEST(SetDisplayListCulling, ANodeInARoomTheCameraCannotSeeIsCulled) {
  // The global set is loaded because the scene has no set of its own to be given; its cullNode
  // asks gPortalSet.
  SSetFixtureDesc desc = describeGrid();
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error)) << static_cast<const char*>(error);
  std::unique_ptr<CDisplayListScene> scene(new CDisplayListScene);
  CPortalVisibility& vis = scene->m_oVisibility;
  CMatrix identity;
  identity.identity();
  vis.setWindow(0, 0, 640, 480);
  vis.setProjection(0, 1, 1, 1, 1000);
  vis.setView(CVector(20, 20, -50), identity);
  vis.setDefaultClipRegion2D();
  // Closes the rooms as in the test above, so that only the room test can cull the node.
  for (int r = 0; r < gPortalSet.getRoomCount(); ++r) {
    float* region = vis.m_aoRoomInfo[r].m_afVisibleRegion;
    region[0] = 640, region[1] = 480, region[2] = 0, region[3] = 0;
  }
  CDisplayListNode node = {};
  node.m_vCentre = CVector(15, 15, 5);
  node.m_oOrientation = identity;
  node.m_vHalfExtents = CVector(1, 1, 1);
  node.m_fRadius = node.m_vHalfExtents.length();
  // The fast test looks at the frustum alone and keeps the node; the full one goes on to the
  // rooms.
  EXPECT_FALSE(scene->cullNodeFast(node)) << "inside the frustum";
  EXPECT_TRUE(scene->cullNode(node)) << "its room shows nothing";
  scene->m_bMoonLit = true;
  EXPECT_FALSE(scene->cullNode(node));
  // Switched off again before the room opens, so the last check passes because of the rectangle
  // and not the moon.
  scene->m_bMoonLit = false;
  float* seen = vis.m_aoRoomInfo[gridRoom(1, 1, 0)].m_afVisibleRegion;
  seen[0] = 0, seen[1] = 0, seen[2] = 640, seen[3] = 480;
  EXPECT_FALSE(scene->cullNode(node));
  gPortalSet.unloadRooms();
}

TEST(SetDoorways, BlockersDegenerateBoxesAndBounds) {
  SDoorway doorway;
  doorway.m_anRooms[0] = 2;
  doorway.m_anRooms[1] = 5;
  CActor inBoth, inOne;
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  // The actor hasn't been filed yet, so it has no rooms to compare with the doorway's 2 and 5.
  EXPECT_FALSE(doorway.addBlockingActor(&inOne, true)) << "in no room";
  EXPECT_FALSE(doorway.addBlockingActor(nullptr, true));
  // Rooms are the set's to give: a grid set files both actors.
  SSetFixtureDesc desc = describeGrid();
  DynamicString error;
  ASSERT_TRUE(loadSetFixture(*set, desc, writeSetFixture(desc), error));
  inBoth.setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
  // The first box runs from x = 9 to 11 and lies in both rooms of the doorway set below; the
  // second, 4 to 6, lies in one of them.
  const CVector between(10, 5, 5), oneRoom(5, 5, 5);
  inBoth.setPosEulerAngles(&between, nullptr);
  inOne.setBoundingBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)));
  inOne.setPosEulerAngles(&oneRoom, nullptr);
  set->putActorIntoBsp(&inBoth);
  set->putActorIntoBsp(&inOne);
  doorway.m_anRooms[0] = gridRoom(0, 0, 0);
  doorway.m_anRooms[1] = gridRoom(1, 0, 0);
  EXPECT_TRUE(doorway.addBlockingActor(&inBoth, true));
  // A blocker has to be in both of the doorway's rooms; a refused actor leaves the counts alone.
  EXPECT_FALSE(doorway.addBlockingActor(&inOne, false));
  EXPECT_TRUE(doorway.isBlocked());
  // The same actor is counted a second time, now as open. That makes 2 blockers with 1 closed, and
  // the doorway is blocked only while its blockers are all closed.
  EXPECT_TRUE(doorway.addBlockingActor(&inBoth, false));
  EXPECT_FALSE(doorway.isBlocked()) << "one blocker of two is open";
  // Taking out the open one leaves 1 and 1, the closed one 0 and 0, and the third call finds
  // nothing left to take.
  doorway.removeBlockingActor(false);
  doorway.removeBlockingActor(true);
  doorway.removeBlockingActor(true);
  EXPECT_EQ(doorway.m_nBlockerTotal, 0);
  EXPECT_EQ(doorway.m_nClosedBlockers, 0) << "counts never go below 0";
  set->removeActorFromBsp(&inBoth);
  set->removeActorFromBsp(&inOne);

  struct SDegenerateCase {
    CVector extent;
    bool bDegenerate;
  };
  // A usable doorway is thin along exactly one axis. A full cube has no thin side, and a bar of
  // 0.3 by 0.2 by 8 has two, so neither tells which way the opening faces.
  const SDegenerateCase cases[] = {
      {CVector(0.3f, 8, 8), false}, {CVector(8, 8, 8), true}, {CVector(0.3f, 0.2f, 8), true},
      {CVector(0, 0, 0), true},     {CVector(8, 0.49f, 8), false},
  };
  for (const SDegenerateCase& c : cases)
    EXPECT_EQ(SDoorway::isDegenerate(CBoundingBox3D(CVector(0, 0, 0), c.extent)), c.bDegenerate)
        << c.extent.x << " " << c.extent.y << " " << c.extent.z;
  // Starts the box over, so the two points alone decide it: z from -2 to 3 and y from 0 to 4, flat
  // at x = 10.
  doorway.clearNode();
  doorway.addPoint(CVector(10, 0, -2));
  doorway.addPoint(CVector(10, 4, 3));
  CBoundingBox3D box;
  doorway.getBoundingBox(&box, nullptr);
  EXPECT_EQ(box.min.z, -2.0f);
  EXPECT_EQ(box.max.y, 4.0f);
}

}  // namespace

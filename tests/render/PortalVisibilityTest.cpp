// Portal visibility on small room graphs built in memory: screen rectangles joined through
// two doorways, blocked doorways, rooms behind narrow doorways, simple-visibility rooms and
// start rooms, the trivial and the outdoor modes; and on seeded random graphs, the walk
// against a brute-force fixed point of the same rules.
#include "render/PortalVisibility.h"

#include "core/String.h"
#include "core/math/ConvexPolyhedron.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

namespace {

// Each test fills the global gPortalSet with rooms, doorways and the start room's list of
// potentially visible links, then calls compute() and reads the results from its own m_poVis.
class CPortalVisibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPortalSet.unloadRooms();
    m_poVis.reset(new CPortalVisibility);
    CMatrix identity;
    identity.identity();
    m_poVis->setWindow(0, 0, 640, 480);
    // With the camera at the origin looking along z, a point lands on screen at 320 + 320 * x / z
    // across, and its height is 240 * y / z away from the middle row 240. For example x -8 at z 10
    // gives 320 - 256 = 64, and y 2 or -2 at z 10 lies 48 from the middle, giving 192 and 288.
    m_poVis->setProjection(0, 1, 1, 1, 1000);
    m_poVis->setView(CVector(0, 0, 0), identity);
  }
  void TearDown() override {
    gPortalSet.unloadRooms();
    // The outdoor flag is global and one test sets it. Left on, it would make later tests take
    // their rooms from the portal globals instead of walking the graph.
    gPortalSet.m_nLargeAllOutdoorSetFlag = 0;
  }

  // A failed ASSERT in this helper, as in pvs() and compute(), returns from the helper alone. The
  // test is marked failed but runs on.
  static void rooms(int roomCount, int doorwayCount) {
    DynamicString error;
    ASSERT_TRUE(gPortalSet.setupRooms(roomCount, doorwayCount, error)) << static_cast<const char*>(error);
  }
  static void box(int room, const CVector& min, const CVector& max) {
    CRoom* r = gPortalSet.getRoom(room);
    r->m_oBoundingBox = CBoundingBox3D(min, max);
    r->computeBoundingBox();
  }
  // A doorway between two rooms: the rectangle x0..x1, y0..y1 in the plane z.
  static void doorway(int d, int a, int b, float x0, float y0, float x1, float y1, float z) {
    SDoorway* w = gPortalSet.getDoorway(d);
    w->m_anRooms[0] = a;
    w->m_anRooms[1] = b;
    // Dropping the old corners lets a test call this again to move a doorway. Without it the new
    // corners would be added after the four old ones.
    w->m_nPointCount = 0;
    w->addPoint(CVector(x0, y0, z));
    w->addPoint(CVector(x1, y0, z));
    w->addPoint(CVector(x1, y1, z));
    w->addPoint(CVector(x0, y1, z));
  }
  // Appends the links in the order given. That order matters where a result is listed in stored
  // order, as for a start room with simple visibility.
  static void pvs(int room, const std::vector<uint32_t>& links) {
    for (uint32_t link : links) ASSERT_TRUE(gPortalSet.getRoom(room)->addPvsLink(link));
  }

  // Runs the whole calculation again, so a test may move a doorway or change its blockers between
  // two calls. The clip region and the clip volume are set before the walk that uses them. The
  // argument moves just the visibility position, which picks the start room; the view stays where
  // SetUp put it.
  void compute(const CVector& from = CVector(0, 0, 0)) {
    gPortalSet.computeSceneGraph();
    CPortalVisibility& v = *m_poVis;
    v.setVisPos(from);
    v.setDefaultClipRegion2D();
    CConvexPolyhedron frustum;
    v.get3DClipVolumeFromViewFrustum(&frustum, false);
    ASSERT_TRUE(v.m_oClipVolume.setup(frustum));
    v.computeVisibility();
  }
  // Keeps the order in which rooms were added, which several tests check.
  std::vector<int> visible() const {
    return std::vector<int>(m_poVis->m_anVisibleRooms, m_poVis->m_anVisibleRooms + m_poVis->m_nVisibleRoomCount);
  }
  // The rectangle as left, top, right, bottom in pixels.
  std::vector<float> region(int room) const {
    const float* r = m_poVis->m_aoRoomInfo[room].m_afVisibleRegion;
    return std::vector<float>(r, r + 4);
  }

  // The start room 0 holds the camera; room 1 lies beyond its far wall at z 10, which has
  // two doorways, 0 on the left and 1 on the right.
  void twoDoorways() {
    rooms(2, 2);
    box(0, CVector(-10, -10, -10), CVector(10, 10, 10));
    box(1, CVector(-10, -10, 10), CVector(10, 10, 30));
    doorway(0, 0, 1, -8, -2, -2, 2, 10);
    doorway(1, 0, 1, 2, -2, 8, 2, 10);
    pvs(0, {roomLink(1), doorwayLink(0), doorwayLink(1)});
  }

  std::unique_ptr<CPortalVisibility> m_poVis;
};

TEST_F(CPortalVisibilityTest, ARoomSeenThroughTwoDoorwaysGetsTheirUnion) {
  twoDoorways();
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 1})) << "listed once";
  // Doorway 0 spans x 64..256, doorway 1 x 384..576, both y 192..288.
  EXPECT_EQ(region(1), (std::vector<float>{64, 192, 576, 288}));
  // The camera stands in room 0, so that room has the whole window and is not cut by a doorway.
  EXPECT_EQ(region(0), (std::vector<float>{0, 0, 640, 480}));
  EXPECT_EQ(m_poVis->m_aoDoorwayInfo[0].m_nState, kPortalVisVisible);
  // The start room comes first, followed by its three stored links: room 1, doorway 0 and doorway
  // 1. That puts doorway 0 at index 2.
  EXPECT_EQ(m_poVis->m_nPvsRoomCount, 4);
  EXPECT_EQ(m_poVis->m_anPvsRooms[0], 0);
  EXPECT_EQ(static_cast<uint32_t>(m_poVis->m_anPvsRooms[2]), doorwayLink(0)) << "doorway links as stored";
  // The room's side planes hold what it shows: a point seen through doorway 1.
  const SPortalVisRoomInfo& info = m_poVis->m_aoRoomInfo[1];
  // The line to the first point crosses z 10 at x 2.5, inside doorway 1. The second crosses at x
  // 0, between the doorways but still inside their joined rectangle; it is its height there, 4
  // against a doorway edge at 2, that puts it outside.
  const CVector seen(5, 0, 20), aside(0, 8, 20);
  bool seenInside = true, asideInside = true;
  for (int k = 0; k < 4; ++k) {
    // The normals point inward, so a point is inside when it passes the test for all four planes.
    seenInside = seenInside && info.m_avSideNormals[k] * seen >= info.m_afSideDistances[k];
    asideInside = asideInside && info.m_avSideNormals[k] * aside >= info.m_afSideDistances[k];
  }
  EXPECT_TRUE(seenInside);
  EXPECT_FALSE(asideInside);
  EXPECT_GT(m_poVis->m_oVisibleVolume.m_nSlabs, 0);
  // Room 1 ends at z 30, so a box at z 50 is outside the visible volume although it is straight
  // ahead of the camera.
  EXPECT_EQ(m_poVis->m_oVisibleVolume.classifyBox(CBoundingBox3D(CVector(0, 0, 50), CVector(1, 1, 51))), -1)
      << "the visible volume ends with the visible rooms";
  m_poVis->copyToPortalGlobals();
  EXPECT_EQ(gPortalSet.m_nVisibilityRoom, 0);
  EXPECT_EQ(gPortalSet.m_nVisibleRoomCount, 2);
  EXPECT_EQ(gPortalSet.m_anVisibleRooms[1], 1);
}

TEST_F(CPortalVisibilityTest, ClosedDoorwaysStopTheWalk) {
  twoDoorways();
  SDoorway* left = gPortalSet.getDoorway(0);
  // The total has to be set first, since the count of closed blockers is held to it.
  left->m_nBlockerTotal = 1;
  gPortalSet.notifyDoorwayOfBlockingState(0, true);
  gPortalSet.notifyDoorwayOfBlockingState(0, true);  // never beyond the total
  EXPECT_EQ(left->m_nClosedBlockers, 1);
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 1}));
  EXPECT_EQ(region(1), (std::vector<float>{384, 192, 576, 288})) << "seen through the open doorway only";
  EXPECT_EQ(m_poVis->m_aoDoorwayInfo[0].m_nState, kPortalVisHidden);
  SDoorway* right = gPortalSet.getDoorway(1);
  right->m_nBlockerTotal = 2;
  // A doorway is blocked when its closed blockers reach the total, so one of two leaves it open.
  right->m_nClosedBlockers = 1;
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 1})) << "one of two blockers open";
  right->m_nClosedBlockers = 2;
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0}));
  // Opening one blocker takes the count from 2 back to 1, which is enough to see through the
  // doorway again.
  gPortalSet.notifyDoorwayOfBlockingState(1, false);
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 1}));
}

TEST_F(CPortalVisibilityTest, ARoomBehindANarrowDoorwayOutOfLineStaysHidden) {
  // 0 -> doorway 0 (left, z 10) -> 1 -> doorway 1 (right, z 30) -> 2; doorway 1 does not
  // overlap doorway 0 on screen. Room 3 has the simple-visibility flag and no doorway.
  rooms(4, 2);
  box(0, CVector(-10, -10, -10), CVector(10, 10, 10));
  box(1, CVector(-10, -10, 10), CVector(10, 10, 30));
  box(2, CVector(-10, -10, 30), CVector(10, 10, 50));
  box(3, CVector(-30, 20, 40), CVector(-20, 30, 50));
  doorway(0, 0, 1, -8, -2, -2, 2, 10);
  // On screen this doorway spans x 320 + 4/30 * 320 = 362.67 to 448, while doorway 0 covers 64 to
  // 256. Both are in view, but nothing seen through the first reaches the second.
  doorway(1, 1, 2, 4, -2, 12, 2, 30);
  gPortalSet.getRoom(3)->m_nSimpleVisibility = 1;
  pvs(0, {roomLink(1), doorwayLink(0), doorwayLink(1), roomLink(2), roomLink(3)});
  compute();
  // Room 3 is last in the stored links but comes before room 1, because the seeding lists a simple
  // room at once, whereas room 1 has to be reached through doorway 0.
  EXPECT_EQ(visible(), (std::vector<int>{0, 3, 1})) << "the simple room at once, in the seed";
  // A candidate is in view by its own position but was not reached through a doorway. That differs
  // from hidden, which is what a node behind the camera gets.
  EXPECT_EQ(m_poVis->m_aoRoomInfo[2].m_nState, kPortalVisCandidate);
  EXPECT_EQ(m_poVis->m_aoDoorwayInfo[1].m_nState, kPortalVisCandidate);
  // Widen doorway 1 to overlap: room 2 is seen through the overlap of both doorways.
  doorway(1, 1, 2, -9, -2, 12, 2, 30);
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 3, 1, 2}));
  // Doorway 1 now spans x 224 to 448, and cutting that with 64 to 256 leaves 224 to 256. Its
  // height at z 30 is 240 - 16 to 240 + 16, narrower than that of doorway 0, so it decides the y
  // range.
  EXPECT_EQ(region(2), (std::vector<float>{224, 224, 256, 256})) << "the overlap of both doorways";
  // Doorway 1 from x 320 - 5/30 * 320 = 266.67 on screen; doorway 0 ends at 256: no overlap.
  doorway(1, 1, 2, -5, -2, 12, 2, 30);
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 3, 1}));
  // The simple room behind the camera is hidden.
  box(3, CVector(-30, 20, -50), CVector(-20, 30, -40));
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 1}));
}

// Points behind the camera have no usable screen position. They still have to widen the node's
// rectangle to the window edge on their side, or a doorway the camera stands next to would be cut
// too small.
TEST_F(CPortalVisibilityTest, ANodeHalfBehindTheCameraReachesTheClipEdges) {
  rooms(2, 1);
  box(0, CVector(-10, -10, -10), CVector(10, 10, 10));
  box(1, CVector(10, -10, -10), CVector(30, 10, 40));
  // A doorway in the plane x 10, from behind the camera to in front of it.
  SDoorway* d = gPortalSet.getDoorway(0);
  d->m_anRooms[0] = 0;
  d->m_anRooms[1] = 1;
  d->addPoint(CVector(10, -2, -5));
  d->addPoint(CVector(10, 2, -5));
  d->addPoint(CVector(10, 2, 20));
  d->addPoint(CVector(10, -2, 20));
  pvs(0, {doorwayLink(0), roomLink(1)});
  compute();
  const float* r = m_poVis->m_aoDoorwayInfo[0].m_afRegion;
  EXPECT_EQ(r[2], 640) << "the points behind report the right side";
  // The two points at z 20 land at 320 + 320 * 10/20 = 480, which becomes the left edge.
  EXPECT_NEAR(r[0], 320 + 320 * 0.5f, 1e-3) << "the nearest point in front";
  EXPECT_EQ(visible(), (std::vector<int>{0, 1}));
  // All behind: hidden.
  for (CVector& p : d->m_avPoints) p.z = -5;
  compute();
  EXPECT_EQ(m_poVis->m_aoDoorwayInfo[0].m_nState, kPortalVisHidden);
  EXPECT_EQ(visible(), (std::vector<int>{0}));
}

TEST_F(CPortalVisibilityTest, SimpleTrivialAndOutdoorModes) {
  rooms(4, 1);
  box(0, CVector(-10, -10, -10), CVector(10, 10, 10));
  box(1, CVector(-10, -10, 10), CVector(10, 10, 30));
  box(2, CVector(-10, -10, -40), CVector(10, 10, -20));  // behind the camera
  box(3, CVector(-10, -10, 30), CVector(10, 10, 50));
  doorway(0, 0, 1, -8, -2, -2, 2, 10);
  // The order is mixed on purpose, so the result shows whether stored order or index order was
  // used.
  pvs(0, {roomLink(3), doorwayLink(0), roomLink(2), roomLink(1)});
  gPortalSet.getRoom(0)->m_nSimpleVisibility = 1;
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{0, 3, 1})) << "stored order, doorways skipped, the room behind culled";
  // In this mode no doorway cuts the view, so a room gets the full window and not its own
  // projected rectangle.
  EXPECT_EQ(region(3), (std::vector<float>{0, 0, 640, 480}));
  EXPECT_EQ(m_poVis->m_oVisibleVolume.m_nSlabs, m_poVis->m_oClipVolume.m_nSlabs) << "the whole clip volume";
  // Outside every room: every room in the view volume, and the potentially visible list is
  // the visible one.
  compute(CVector(0, 100, 0));
  // The position at y 100 lies in no room's box, hence -1. The view itself still starts at the
  // origin, which is why rooms 0, 1 and 3 are in it and room 2, at z -40 to -20, is not. The rooms
  // come out in index order this time.
  EXPECT_EQ(m_poVis->m_nVisibilityRoom, -1);
  EXPECT_EQ(visible(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(m_poVis->m_nPvsRoomCount, 3);
  EXPECT_EQ(m_poVis->m_aoRoomInfo[2].m_nState, kPortalVisHidden);
  // A large outdoor set takes the portal globals' list.
  gPortalSet.getRoom(0)->m_nSimpleVisibility = 0;
  gPortalSet.m_nLargeAllOutdoorSetFlag = 1;
  gPortalSet.m_nVisibleRoomCount = 2;
  // Room 2 is behind the camera and would be culled by the other modes. Getting it back shows that
  // the list is taken as it stands.
  gPortalSet.m_anVisibleRooms[0] = 2;
  gPortalSet.m_anVisibleRooms[1] = 3;
  compute();
  EXPECT_EQ(visible(), (std::vector<int>{2, 3}));
  EXPECT_EQ(m_poVis->m_aoRoomInfo[1].m_nState, kPortalVisHidden);
}

// Random graphs --------------------------------------------------------------------------------

// The walk's rules as a fixed point: the nodes reached (the start room and every node whose
// visible region grew) pass the cut of their region with each linked node's own region on,
// until nothing grows. The projection and seeding follow the same rules as the walk.
struct SBruteNode {
  // 0 is hidden, 1 is in view but not reached, 2 is visible. These are compared with nothing
  // outside this reference walk.
  int nState = 0;
  // The node's own projected rectangle, which limits what can ever be seen of it. afVisible is the
  // part seen so far and grows inside it.
  float afRegion[4];
  float afVisible[4];
  // Set once the node may pass its region on. A simple room is visible from the seeding without
  // this flag, so it passes nothing on until a region reaches it through a link.
  bool bReached = false;
};

// Works out the expected rooms from the clip region, start room and projection of a finished
// compute(), and leaves their regions in rooms. The start room is used as an index, so the camera
// has to be in a room; the -1 of the outdoor case is not handled.
std::set<int> bruteForceVisibleRooms(const CPortalVisibility& vis, std::vector<SBruteNode>& rooms) {
  const int roomCount = gPortalSet.getRoomCount();
  const int doorwayCount = gPortalSet.getDoorwayCount();
  const float* clip = vis.m_afClipRegion;
  // An inside-out rectangle, {640, 480, 0, 0} for this window. Taking minimums and maximums
  // against it gives the first value unchanged, and as a visible region it grows with the first
  // real cut.
  const float empty[4] = {clip[2], clip[3], clip[0], clip[1]};
  rooms.assign(roomCount, SBruteNode());
  std::vector<SBruteNode> doorways(doorwayCount);
  auto nodeOf = [&](uint32_t link) -> SBruteNode& {
    return isDoorwayLink(link) ? doorways[linkIndex(link)] : rooms[linkIndex(link)];
  };
  // Without the casts the two arms would be a doorway and a room, which have no common type for
  // the conditional.
  auto visNodeOf = [&](uint32_t link) -> const SVisibilityNode& {
    return isDoorwayLink(link) ? static_cast<const SVisibilityNode&>(*gPortalSet.getDoorway(linkIndex(link)))
                               : static_cast<const SVisibilityNode&>(*gPortalSet.getRoom(linkIndex(link)));
  };
  for (SBruteNode& n : rooms) std::copy(empty, empty + 4, n.afRegion), std::copy(empty, empty + 4, n.afVisible);
  for (SBruteNode& n : doorways) std::copy(empty, empty + 4, n.afRegion), std::copy(empty, empty + 4, n.afVisible);
  const int start = vis.m_nVisibilityRoom;
  std::set<int> visible = {start};
  SBruteNode& s = rooms[start];
  s.nState = 2;
  s.bReached = true;
  std::copy(clip, clip + 4, s.afRegion);
  std::copy(clip, clip + 4, s.afVisible);
  const CRoom& startRoom = *gPortalSet.getRoom(start);
  // Only linked nodes are projected. The others, apart from the start room, stay at state 0 and
  // the walk below does not enter them.
  for (int i = 0; i < startRoom.m_nPvsCount; ++i) {
    const uint32_t link = startRoom.m_anPvs[i];
    SBruteNode& n = nodeOf(link);
    const SVisibilityNode& node = visNodeOf(link);
    if (isDoorwayLink(link) && gPortalSet.getDoorway(linkIndex(link))->isBlocked()) {
      n.nState = 0;
      continue;
    }
    // all keeps the bits shared by every point, any the bits found in at least one. Starting all
    // at -1 makes the first AND yield the first code, and also hides a node without points.
    int all = -1, any = 0;
    for (int p = 0; p < node.m_nPointCount; ++p) {
      float screen[2];
      const int code = vis.worldToScreen(screen, &node.m_avPoints[p].x);
      all &= code;
      any |= code;
      // A negative code means there is no screen position to use, but its bits have already been
      // counted above.
      if (code < 0) continue;
      n.afRegion[0] = std::min(n.afRegion[0], screen[0]);
      n.afRegion[1] = std::min(n.afRegion[1], screen[1]);
      n.afRegion[2] = std::max(n.afRegion[2], screen[0]);
      n.afRegion[3] = std::max(n.afRegion[3], screen[1]);
    }
    // A shared bit means that the points are all off the same side, so the node cannot be in view.
    // Bit 16 alone does not hide it.
    if ((all & ~16) != 0) {
      n.nState = 0;
      continue;
    }
    // A point past an edge sets that side to the clip edge, whatever the projected position was.
    // This is how a doorway half behind the camera gets its side at 640.
    if (any & 1) n.afRegion[2] = clip[2];
    if (any & 2) n.afRegion[0] = clip[0];
    if (any & 4) n.afRegion[1] = clip[1];
    if (any & 8) n.afRegion[3] = clip[3];
    n.nState = 1;
    if (!isDoorwayLink(link) && gPortalSet.getRoom(linkIndex(link))->m_nSimpleVisibility) {
      n.nState = 2;
      std::copy(n.afRegion, n.afRegion + 4, n.afVisible);
      visible.insert(linkIndex(link));
    }
  }
  // Repeats until a full round changes nothing. This ends because regions only grow, and their
  // sides are always picked from the finite set of clip and projected values.
  for (bool changed = true; changed;) {
    changed = false;
    for (int pass = 0; pass < 2; ++pass) {
      const int count = pass == 0 ? roomCount : doorwayCount;
      for (int u = 0; u < count; ++u) {
        const uint32_t self = pass == 0 ? roomLink(u) : doorwayLink(u);
        SBruteNode& from = nodeOf(self);
        if (!from.bReached) continue;
        const SVisibilityNode& node = visNodeOf(self);
        for (int l = 0; l < node.m_nLinkCount; ++l) {
          SBruteNode& to = nodeOf(node.m_anLinks[l]);
          if (to.nState == 0) continue;
          const float cut[4] = {std::max(from.afVisible[0], to.afRegion[0]), std::max(from.afVisible[1], to.afRegion[1]),
                                std::min(from.afVisible[2], to.afRegion[2]), std::min(from.afVisible[3], to.afRegion[3])};
          // Rectangles that merely touch do not count as an overlap, so a cut with no width or no
          // height passes nothing on.
          if (cut[0] >= cut[2] || cut[1] >= cut[3]) continue;
          bool grew = false;
          // Joins the cut into what is already seen by moving sides outward: k is left or top, k +
          // 2 is right or bottom. The result is the bounding rectangle, which may cover a gap
          // between two doorways.
          for (int k = 0; k < 2; ++k) {
            if (cut[k] < to.afVisible[k]) to.afVisible[k] = cut[k], grew = true;
            if (cut[k + 2] > to.afVisible[k + 2]) to.afVisible[k + 2] = cut[k + 2], grew = true;
          }
          if (!grew) continue;
          changed = true;
          to.nState = 2;
          // A node that grows again is passed on again in a later step, so its neighbours get the
          // larger region too.
          to.bReached = true;
          if (!isDoorwayLink(node.m_anLinks[l])) visible.insert(linkIndex(node.m_anLinks[l]));
        }
      }
    }
  }
  return visible;
}

TEST_F(CPortalVisibilityTest, RandomGraphsMatchABruteForceWalk) {
  // The fixed seed repeats the same graphs on each run. The distributions are not specified bit
  // for bit, so another standard library may build different ones.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<int> roomCountOf(3, 12), doorwayCountOf(2, 24), percent(0, 99);
  std::uniform_real_distribution<float> across(-60, 60), ahead(-30, 250), size(4, 30);
  int roomsSeen = 0;
  for (int graph = 0; graph < 300; ++graph) {
    const int roomCount = roomCountOf(random);
    const int doorwayCount = doorwayCountOf(random);
    rooms(roomCount, doorwayCount);
    box(0, CVector(-5, -5, -5), CVector(5, 5, 5));
    for (int r = 1; r < roomCount; ++r) {
      // Each draw has its own statement because the order in which function arguments are
      // evaluated is not fixed, and a different order would change the graph.
      const float x = across(random);
      const float y = across(random);
      // Room 0 ends at z 5, so starting the others at 6 or beyond keeps the camera in room 0
      // alone.
      const float z = std::max(ahead(random), 6.0f);  // never holding the camera
      const float s = size(random);
      box(r, CVector(x, y, z), CVector(x + s, y + s, z + s));
      gPortalSet.getRoom(r)->m_nSimpleVisibility = percent(random) < 10 ? 1 : 0;
    }
    std::uniform_int_distribution<int> roomOf(0, roomCount - 1);
    for (int d = 0; d < doorwayCount; ++d) {
      // Both ends may be the same room, and the doorway need not lie on a wall of either. The walk
      // goes by links and screen rectangles, so such graphs are still valid input.
      const int a = roomOf(random);
      const int b = roomOf(random);
      const float x = across(random);
      const float y = across(random);
      const float z = ahead(random);
      const float w = size(random);
      const float h = size(random);
      doorway(d, a, b, x, y, x + w, y + h, z);
      SDoorway* door = gPortalSet.getDoorway(d);
      // About 15 in 100 doorways get one blocker that is closed. The rest have a total of 0 and
      // count as open.
      door->m_nBlockerTotal = percent(random) < 15 ? 1 : 0;
      door->m_nClosedBlockers = door->m_nBlockerTotal;
    }
    // Leaving about 15 in 100 nodes out of the list checks that an unlisted node stays hidden even
    // when a visible neighbour links to it.
    for (int r = 1; r < roomCount; ++r)
      if (percent(random) < 85) pvs(0, {roomLink(r)});
    for (int d = 0; d < doorwayCount; ++d)
      if (percent(random) < 85) pvs(0, {doorwayLink(d)});
    compute();
    std::vector<SBruteNode> brute;
    const std::set<int> expected = bruteForceVisibleRooms(*m_poVis, brute);
    const std::vector<int> listed = visible();
    const std::set<int> got(listed.begin(), listed.end());
    // Compared before the sets, because putting the list into a set would hide a duplicate.
    ASSERT_EQ(got.size(), listed.size()) << "graph " << graph << ": a room listed twice";
    ASSERT_EQ(got, expected) << "graph " << graph;
    for (int room : got) {
      // Exact comparison works here: both walks choose their sides from the same projected values
      // and do no arithmetic on them.
      EXPECT_EQ(region(room), std::vector<float>(brute[room].afVisible, brute[room].afVisible + 4))
          << "graph " << graph << " room " << room;
      const CRoom& start = *gPortalSet.getRoom(0);
      EXPECT_TRUE(room == 0 || std::find(start.m_anPvs, start.m_anPvs + start.m_nPvsCount, roomLink(room)) !=
                                   start.m_anPvs + start.m_nPvsCount)
          << "visible rooms come from the potentially visible set";
    }
    // The start room is in every result, so it is left out of the count.
    roomsSeen += static_cast<int>(got.size()) - 1;
  }
  EXPECT_GT(roomsSeen, 100) << "the graphs must show rooms beyond the start room";
}

}  // namespace

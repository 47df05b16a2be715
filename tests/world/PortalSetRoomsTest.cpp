// The set's rooms and doorways: their limits, the scene graph's links, room lookup, the
// ambient of indoor and outdoor rooms, the moon and the lighting probes.
#include "core/String.h"
#include "render/DisplayList.h"
#include "world/PortalSet.h"

#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test makes its own set, sizes it with setupRooms or setupLighting, writes room and doorway
// fields directly where it needs them, and then checks what the set derives. The sizing call has
// to come first, since getRoom answers null when the tables are empty. In the link tests
// computeSceneGraph runs after the fields are filled in, because it turns the doorway ends and
// adjacency lists into the links that are checked.
struct SRoomLimitCase {
  int nRooms, nDoorways;
  bool bAccepted;
};

TEST(PortalSetRooms, RoomAndDoorwayLimitsRefuse) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  const std::vector<SRoomLimitCase> cases = {
      {0, 0, true}, {512, 1000, true}, {513, 0, false}, {1, 1001, false}, {-1, 0, false}, {3, -2, false},
  };
  // One set serves all the cases, so a refusal must also empty it: after the accepted 512 rooms,
  // asking for 513 leaves a count of 0, not 512.
  for (const SRoomLimitCase& c : cases) {
    DynamicString error;
    EXPECT_EQ(set->setupRooms(c.nRooms, c.nDoorways, error), c.bAccepted) << c.nRooms << " " << c.nDoorways;
    EXPECT_EQ(set->getRoomCount(), c.bAccepted ? c.nRooms : 0);
    EXPECT_EQ(error.isEmpty(), c.bAccepted) << static_cast<const char*>(error);
  }
  // The last case was refused, so even index 0 has no room behind it.
  EXPECT_EQ(set->getRoom(0), nullptr);
  EXPECT_EQ(set->getRoom(-1), nullptr);
  // Lists of a room and node refuse beyond their storage.
  CRoom room;
  for (int i = 0; i < CRoom::kMaxPvsLinks; ++i) ASSERT_TRUE(room.addPvsLink(roomLink(i)));
  EXPECT_FALSE(room.addPvsLink(roomLink(0)));
  for (int i = 0; i < SVisibilityNode::kMaxLinks; ++i) ASSERT_TRUE(room.addLink(roomLink(i)));
  // This link was not added before, so it is the full list that turns it away, and the count stays
  // at its maximum.
  EXPECT_FALSE(room.addLink(doorwayLink(1)));
  EXPECT_EQ(room.m_nLinkCount, SVisibilityNode::kMaxLinks);
}

TEST(PortalSetRooms, TheSceneGraphLinksDoorwaysAndAdjacentOutdoorRooms) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  ASSERT_TRUE(set->setupRooms(4, 2, error));
  set->getRoom(0)->m_oBoundingBox = CBoundingBox3D(CVector(0, 0, 0), CVector(10, 10, 10));
  set->getRoom(1)->m_oBoundingBox = CBoundingBox3D(CVector(10, 0, 0), CVector(20, 10, 10));
  set->getRoom(2)->m_oBoundingBox = CBoundingBox3D(CVector(20, 0, 0), CVector(30, 10, 10));
  set->getRoom(3)->m_oBoundingBox = CBoundingBox3D(CVector(50, 0, 0), CVector(60, 10, 10));
  // Room 0 is left out, which decides the expected links: an adjacency pair is linked only when
  // both its rooms are outdoor.
  for (int r = 1; r < 4; ++r) set->getRoom(r)->m_bOutdoor = true;
  // Adjacency is as the file gives it: room 0 lists room 1, which is not outdoor's pair.
  auto adjacent = [&](int a, int b) { set->getRoom(a)->m_anAdjacentRooms[set->getRoom(a)->m_nAdjacentRoomCount++] = b; };
  adjacent(0, 1);
  adjacent(1, 2);
  adjacent(1, 2);
  adjacent(2, 1);
  adjacent(3, 0);
  set->getDoorway(0)->m_anRooms[0] = 0;
  set->getDoorway(0)->m_anRooms[1] = 1;
  set->getDoorway(1)->m_anRooms[0] = 1;
  set->getDoorway(1)->m_anRooms[1] = 7;  // no such room: left out
  set->computeSceneGraph();
  const CRoom& r0 = *set->getRoom(0);
  const CRoom& r1 = *set->getRoom(1);
  ASSERT_EQ(r0.m_nLinkCount, 1);
  EXPECT_EQ(r0.m_anLinks[0], doorwayLink(0));
  EXPECT_EQ(r1.m_nLinkCount, 3) << "two doorways and room 2, listed twice, linked once";
  EXPECT_TRUE(r1.hasLink(roomLink(2)));
  EXPECT_TRUE(set->getRoom(2)->hasLink(roomLink(1)));
  EXPECT_EQ(set->getRoom(3)->m_nLinkCount, 0) << "its adjacent room is not outdoor";
  EXPECT_TRUE(set->areRoomsAdjacent(0, 1));
  EXPECT_FALSE(set->areRoomsAdjacent(1, 0)) << "only as the file makes it";
  EXPECT_FALSE(set->areRoomsAdjacent(-1, 0));
  EXPECT_FALSE(set->areRoomsAdjacent(4, 0));
  EXPECT_EQ(set->getDoorway(0)->m_nLinkCount, 2);
  // Doorway 1 names room 7 in a set of four, so only its link with room 1 remains, and room 1
  // still counts that doorway.
  EXPECT_EQ(set->getDoorway(1)->m_nLinkCount, 1);
  // The links must be rebuilt from nothing on each run; appending would give room 1 more than
  // three.
  set->computeSceneGraph();
  EXPECT_EQ(r1.m_nLinkCount, 3) << "computed again, the same links";
  // Room lookup and the room's box as its points.
  EXPECT_EQ(set->findRoomForPoint(CVector(15, 5, 5)), 1);
  // x = 40 falls in the gap between room 2, which ends at 30, and room 3, which starts at 50.
  EXPECT_EQ(set->findRoomForPoint(CVector(40, 5, 5)), -1);
  set->getRoom(3)->computeBoundingBox();
  EXPECT_EQ(set->getRoom(3)->m_nPointCount, 8);
  // An empty box must clear the eight corner points left by the call before.
  set->getRoom(3)->m_oBoundingBox.setToEmpty();
  set->getRoom(3)->computeBoundingBox();
  EXPECT_EQ(set->getRoom(3)->m_nPointCount, 0);
}

TEST(PortalSetRooms, ARoomWithMoreDoorwaysThanLinksKeepsThirtyAndWarns) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  ASSERT_TRUE(set->setupRooms(2, 31, error));
  for (int d = 0; d < 31; ++d) {
    set->getDoorway(d)->m_anRooms[0] = 0;
    set->getDoorway(d)->m_anRooms[1] = 1;
  }
  // The warning is looked for in the captured stderr, so the option is on just for this call and
  // goes back to 0 for later tests.
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  set->computeSceneGraph();
  const std::string out = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  EXPECT_EQ(set->getRoom(0)->m_nLinkCount, SVisibilityNode::kMaxLinks);
  // All 31 doorways join the same two rooms. Links are taken in doorway order, so slot 29 holds
  // doorway 29 and doorway 30 finds no space.
  EXPECT_EQ(set->getRoom(1)->m_anLinks[29], doorwayLink(29));
  EXPECT_NE(out.find("room 0 has more than 30 links"), std::string::npos) << out;
  EXPECT_EQ(set->getDoorway(30)->m_nLinkCount, 2) << "the doorway itself still knows its rooms";
}

TEST(PortalSetRooms, Probes) {
  std::unique_ptr<CPortalSet> set(new CPortalSet);
  DynamicString error;
  ASSERT_TRUE(set->setupLighting(3, 1, error));
  EXPECT_EQ(set->getLight(2)->m_nRenderSwitchA, 1) << "lights start from their defaults";
  EXPECT_EQ(set->getLight(3), nullptr);
  // A refused size drops the three lights set up before, as it does with rooms.
  EXPECT_FALSE(set->setupLighting(-1, 0, error));
  EXPECT_EQ(set->getLightCount(), 0);
}

}  // namespace

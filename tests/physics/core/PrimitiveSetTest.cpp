// The level's triangle set as a geom: contacts of each shape with a floor of triangles, the
// tunnelling check as a table of moves, the correction of a body with two geoms, and the
// room-part flags each geom's settings select.
#include "physics/core/PrimitiveSet.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "physics/Body.h"
#include "physics/core/PrimitiveConvex.h"
#include "physics/core/StepFast.h"
#include "tests/physics/PhysicsTestLevel.h"
#include "tests/physics/PhysicsTestWorld.h"
#include "tests/physics/core/ConvexTestMesh.h"
#include "world/PortalSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test gets a fresh level made of a floor at y = 0 and a wall at x = 5 that faces -x. The
// tests collide geoms with m_set, which carries no triangles itself: it is created without data
// and stands for the level loaded just before it.
class SetGeom : public PhysicsWorldTest {
 protected:
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    initScratchMemory();
    // The level's pieces have to be described before load(), and load() runs before any collider
    // asks for triangles. Category bit 1 on the set is still covered by the narrowest collide bits
    // used below, which are exactly 1.
    m_level.floor(-8, -8, 0, 4, 4);
    m_level.wallFacingMinusX(5, -1, 4, -8, 8);
    m_level.load();
    m_set = CreateSet(nullptr);
    GeomSetCategoryBits(m_set, 1);
  }
  void TearDown() override {
    // The stack pointer is compared with the buffer's start while the scratch memory still exists.
    // A collider that leaves a block pushed therefore fails the test that ran it instead of
    // disturbing a later one.
    GeomDestroy(m_set);
    EXPECT_EQ(gScratchMemoryStackPtr, gScratchMemory) << "every collider pops what it pushed";
    killScratchMemory();
    PhysicsWorldTest::TearDown();
  }

  // A geom on a body now at (x, y, z) that was at the previous position at the step's start.
  dxBody* moved(dxGeom* g, float px, float py, float pz, float x, float y, float z) {
    // The body is created at the previous position and m_vecPosition is then written directly, so
    // m_vecPrevPosition keeps the start of the move. The caller owns the returned body and
    // destroys it after the geom.
    dxBody* b = body(px, py, pz);
    GeomSetBody(g, b);
    b->m_vecPosition[0] = x;
    b->m_vecPosition[1] = y;
    b->m_vecPosition[2] = z;
    // The direct writes above do not go through the geom, so its box is brought to the new
    // position by hand.
    g->computeAABB();
    return b;
  }

  CPhysicsTestLevel m_level;
  dxGeom* m_set = nullptr;
};

}  // namespace

TEST_F(SetGeom, TheSetIsAWorldWideGeomOfClassSix) {
  EXPECT_EQ(GeomGetClass(m_set), dSetClass);
  EXPECT_EQ(m_set->m_pPosition, nullptr) << "not placeable";
  for (int k = 0; k < 3; ++k) {
    // The box stores a low and a high bound for each axis in turn, so index 2k is the minimum and
    // 2k + 1 the maximum. The huge bounds let the set overlap geoms anywhere in the level.
    EXPECT_EQ(m_set->m_aabb[2 * k], -999999.0f);
    EXPECT_EQ(m_set->m_aabb[2 * k + 1], 999999.0f);
  }
}

// Each shape reaches 0.5 below its centre, so a centre at y = 0.45 puts the lowest point at -0.05,
// which is the depth expected of the contacts. The flat-bottomed box and hull must give at least
// four contacts, while the round shapes need only one.
TEST_F(SetGeom, ShapesRestingOnTheFloor) {
  SConvexTestMesh cube = SConvexTestMesh::cube(-0.5f, 1.0f);
  char szError[kGeomErrorTextSize] = "";
  struct SCase {
    const char* name;
    dxGeom* geom;
    float y;  // of the centre: each sinks 0.05 into the floor
    int minContacts;
  } const cases[] = {
      {"sphere", CreateSphere(nullptr, 0.5f), 0.45f, 1},
      {"box", CreateBox(nullptr, 1, 1, 1), 0.45f, 4},
      {"capsule", CreateCapsule(nullptr, 0.5f, 1.0f), 0.45f, 1},
      {"hull", CreateConvex(nullptr, cube.vertices.data(), 8, cube.tris.data(), 12, szError, nullptr), 0.45f, 4},
  };
  for (const SCase& c : cases) {
    GeomSetPosition(c.geom, 1.0f, c.y, 1.0f);
    c.geom->computeAABB();
    // The array has room for kSetMaxContacts although the calls below ask for one contact, because
    // the collider may write more than the number asked for.
    ContactGeom contacts[kSetMaxContacts];
    // Both argument orders are tried because the normal is relative to the first geom: it points
    // up when the shape comes first and down when the set does.
    for (int order = 0; order < 2; ++order) {
      const int n = order == 0 ? Collide(c.geom, m_set, 1, contacts, sizeof(ContactGeom))
                               : Collide(m_set, c.geom, 1, contacts, sizeof(ContactGeom));
      EXPECT_GE(n, c.minContacts) << c.name << ": the maximum of 1 is not consulted";
      EXPECT_LE(n, kSetMaxContacts) << c.name;
      for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(contacts[i].normal[1], order == 0 ? 1.0f : -1.0f, 1e-3f) << c.name;
        EXPECT_NEAR(contacts[i].depth, 0.05f, 2e-3f) << c.name;
        // The tolerance is a little more than the 0.05 of penetration, so a contact may lie on the
        // floor or at the sunken point of the shape.
        EXPECT_NEAR(contacts[i].pos[1], 0.0f, 0.06f) << c.name;
      }
    }
    GeomSetPosition(c.geom, 1.0f, 3.0f, 1.0f);
    c.geom->computeAABB();
    EXPECT_EQ(Collide(c.geom, m_set, 5, contacts, sizeof(ContactGeom)), 0) << c.name << " in the air";
    GeomDestroy(c.geom);
  }
}

// A true result means that no ray is needed. For an ordinary size the move has to reach the size
// itself: 0.9 of a radius of 1 is rejected, 1.0 is not. A size of 0.05 is tested even for a move
// of 0.001, a fiftieth of it, but not when it stands still. A negative size or a body of low
// fidelity is rejected even for a move of 5.
TEST_F(SetGeom, WhoseMovesAreRayTested) {
  dxGeom* still = CreateSphere(nullptr, 1.0f);
  EXPECT_TRUE(checkTunnelingTrivialReject(still, 1.0f)) << "a static geom never casts a ray";
  GeomDestroy(still);
  struct SCase {
    const char* name;
    float fSize, fMove;
    ESimFidelity eFidelity;
    bool bRejected;
  } const cases[] = {
      {"0.8 of a radius of 1", 1.0f, 0.8f, eSimFidelityNormal, true},
      {"0.9 of it", 1.0f, 0.9f, eSimFidelityNormal, true},
      {"all of it", 1.0f, 1.0f, eSimFidelityNormal, false},
      {"a small geom, any move", 0.05f, 0.001f, eSimFidelityNormal, false},
      {"a small geom at rest", 0.05f, 0.0f, eSimFidelityNormal, true},
      {"a negative size", -1.0f, 5.0f, eSimFidelityNormal, true},
      {"a body of low fidelity", 1.0f, 5.0f, eSimFidelityLow, true},
  };
  for (const SCase& c : cases) {
    dxGeom* g = CreateSphere(nullptr, c.fSize);
    dxBody* b = moved(g, 0, 3, 0, c.fMove, 3, 0);
    BodySetFidelity(b, c.eFidelity);
    EXPECT_EQ(checkTunnelingTrivialReject(g, c.fSize), c.bRejected) << c.name;
    GeomDestroy(g);
    BodyDestroy(b);
  }
}

TEST_F(SetGeom, FastGeomsArePutBackInFrontOfTheSurface) {
  struct SCase {
    const char* name;
    float from[3], to[3];
    bool bTunnelled;
    float put[3];
  } const cases[] = {
      // Half the radius (0.125) and 0.02 short of the floor.
      {"down through the floor", {1, 2, 1}, {1, -2, 1}, true, {1, 0.145f, 1}},
      {"starting on the floor", {1, 0.05f, 1}, {1, -2, 1}, true, {1, 0.05f, 1}},
      {"up through its back", {1, -2, 1}, {1, 2, 1}, false, {1, 2, 1}},
      {"into the wall", {2, 1, 0}, {9, 1, 0}, true, {4.855f, 1, 0}},
      {"out through the wall's back", {9, 1, 0}, {2, 1, 0}, false, {2, 1, 0}},
      {"short of the floor", {1, 2, 1}, {1, 0.6f, 1}, false, {1, 0.6f, 1}},
  };
  for (const SCase& c : cases) {
    dxGeom* g = CreateSphere(nullptr, 0.25f);
    dxBody* b = moved(g, c.from[0], c.from[1], c.from[2], c.to[0], c.to[1], c.to[2]);
    ContactGeom contacts[kSetMaxContacts];
    const int n = Collide(g, m_set, 5, contacts, sizeof(ContactGeom));
    // State 2 marks a body that was put back during this step and 0 one that was not touched.
    EXPECT_EQ(b->m_nTunnelingState, c.bTunnelled ? 2 : 0) << c.name;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b->m_vecPosition[k], c.put[k], 1e-4f) << c.name << " axis " << k;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b->m_vecPrevPosition[k], c.from[k]) << c.name << ": the start stays";
    if (c.bTunnelled) {
      // The extra contact: at the corrected position, half the size deep, the surface's normal.
      bool bFound = false;
      // The ordinary contacts share the array, so the extra one is searched for. At y = 0.145 a
      // sphere of radius 0.25 overlaps the floor by 0.105, and the tolerance of 1e-4 keeps that
      // depth apart from the expected 0.125.
      for (int i = 0; i < n; ++i) {
        bFound = bFound || (std::fabs(contacts[i].depth - 0.125f) < 1e-4f &&
                            std::fabs(contacts[i].pos[0] - c.put[0]) < 1e-4f &&
                            std::fabs(contacts[i].pos[1] - c.put[1]) < 1e-4f);
      }
      EXPECT_TRUE(bFound) << c.name;
      // Index 2 is the low y bound. For the floor case it becomes 0.145 - 0.25 = -0.105, so the
      // collider has to refresh the box after it moves the body.
      EXPECT_FLOAT_EQ(g->m_aabb[2], c.put[1] - 0.25f) << c.name << ": the box moved with it";
    }
    GeomDestroy(g);
    BodyDestroy(b);
  }
}

// Only geom a is checked, but the body also carries a second sphere and a hull. Moving the body
// has to shift the world-space data cached in those geoms too, or they would collide at the place
// the body has left.
TEST_F(SetGeom, OneCorrectionMovesABodyWithTwoGeomsOnce) {
  dxGeom* a = CreateSphere(nullptr, 0.25f);
  dxGeom* second = CreateSphere(nullptr, 0.25f);
  SConvexTestMesh cube = SConvexTestMesh::cube(-0.25f, 0.5f);
  char szError[kGeomErrorTextSize] = "";
  dxGeom* hull = CreateConvex(nullptr, cube.vertices.data(), 8, cube.tris.data(), 12, szError, nullptr);
  dxBody* b = moved(a, 1, 2, 1, 1, -2, 1);
  GeomSetBody(second, b);
  GeomSetBody(hull, b);
  b->m_vecPosition[1] = -2;
  // The caches are filled at y = -2 first, so that the values read below are a true starting point
  // for measuring the shift.
  second->computeAABB();
  hull->computeAABB();
  const float secondLow = second->m_aabb[2];
  const float hullLow = static_cast<dxConvex*>(hull)->m_pWorldVertices[0].y;
  // The query lives in scratch memory and is built there with placement new. The helper in the
  // inner scope gives it back at the closing brace, which the stack check in TearDown depends on.
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* query = new (memory) CCollisionInfo;
  {
    CScratchLocalCleanupHelper<CCollisionInfo> cleanup(query, __FILE__, __LINE__);
    STunnelingData data;
    checkTunneling(query, a, 0.25f, data);
    ASSERT_EQ(data.state, 2);
    EXPECT_NEAR(data.position[1], 0.145f, 1e-4f);
    EXPECT_FLOAT_EQ(data.normal[1], 1.0f);
    EXPECT_FLOAT_EQ(data.depth, 0.125f);
  }
  // The body goes from -2 to 0.145, a shift of 2.145, and each cached coordinate must change by
  // that amount exactly once.
  const float delta = 0.145f - -2.0f;
  EXPECT_NEAR(b->m_vecPosition[1], 0.145f, 1e-4f) << "the body moved once";
  EXPECT_NEAR(second->m_aabb[2], secondLow + delta, 1e-4f);
  EXPECT_NEAR(static_cast<dxConvex*>(hull)->m_pWorldVertices[0].y, hullLow + delta, 1e-4f);
  EXPECT_NEAR(static_cast<dxConvex*>(hull)->m_afWorldCentre[1], 0.145f, 1e-4f);
  EXPECT_EQ(b->m_nTunnelingState, 2);
  WorldStepFast1(m_poWorld, 1.0f / 60.0f, 0);
  EXPECT_EQ(b->m_nTunnelingState, 0) << "the next step starts a new move";
  GeomDestroy(a);
  GeomDestroy(second);
  GeomDestroy(hull);
  BodyDestroy(b);
}

// Collide bits of 1 alone give purpose 11 and add flag 0x20000000, while 0x20001 and ~0u give
// purpose 10 without it. The geom's filter then masks the flags: -1 keeps them all, 0 clears them,
// and 0x20005004 with a filter of 0x1000 leaves 0x1000.
TEST_F(SetGeom, RoomPartFlagsFollowTheGeomsSettings) {
  struct SCase {
    unsigned collideBits;
    int filter;
    int flags;
    int purpose;
  } const cases[] = {
      {~0u, -1, 0x5004, 10},       {1u, -1, 0x20005004, 11}, {0x20001u, -1, 0x5004, 10},
      {0x20001u, 0, 0, 10},        {1u, 0x1000, 0x1000, 11},
  };
  for (const SCase& c : cases) {
    dxGeom* g = CreateSphere(nullptr, 0.5f);
    GeomSetCollideBits(g, c.collideBits);
    g->m_nRoomPartFilter = c.filter;
    EXPECT_EQ(setGeomRoomPartFlagsToIgnore(g), c.flags) << std::hex << c.collideBits << " " << c.filter;
    EXPECT_EQ(setGeomQueryPurpose(g), c.purpose);
    // The leaf listing sets them on the trees before it gathers.
    GeomSetPosition(g, 1, 0.3f, 1);
    g->computeAABB();
    // No row expects -1, so the check after the listing proves that the call stored its flags,
    // even in the row where they are 0.
    bvt_setRoomPartFlagsToIgnore(-1);
    CBoundingVolumeNode* leaves[CBoundingVolumeNode::kMaxLeafList];
    CBoundingVolumeNode** end = CollideSetCreateTriList(g, leaves);
    ASSERT_NE(end, nullptr) << "a static geom needs no tunnelling check";
    EXPECT_GT(end - leaves, 0);
    EXPECT_EQ(bvt_getRoomPartFlagsToIgnore(), c.flags);
    GeomDestroy(g);
  }
  // The flags are global state and would otherwise carry over into the next test.
  bvt_setRoomPartFlagsToIgnore(0);
}

// The move from 2 to 0.2 is 1.8 against a size of 0.25, so the listing returns null and leaves the
// geom to the full collider. With the start changed to 0.3 the move is only 0.1 and leaves are
// listed. An empty list is the array's own start, which callers must keep apart from null.
TEST_F(SetGeom, TheLeafListingLeavesFastGeomsToTheCollider) {
  dxGeom* g = CreateSphere(nullptr, 0.25f);
  dxBody* b = moved(g, 1, 2, 1, 1, 0.2f, 1);
  CBoundingVolumeNode* leaves[CBoundingVolumeNode::kMaxLeafList];
  EXPECT_EQ(CollideSetCreateTriList(g, leaves), nullptr);
  b->m_vecPrevPosition[1] = 0.3f;
  EXPECT_GT(CollideSetCreateTriList(g, leaves) - leaves, 0);
  GeomSetPosition(g, 1, 30, 1);
  g->computeAABB();
  EXPECT_EQ(CollideSetCreateTriList(g, leaves), leaves) << "nothing under a geom in the air";
  GeomDestroy(g);
  BodyDestroy(b);
}

// The sphere sinks 0.05 into the square in each row, so a missing contact can only come from the
// room-part flags. Collide bits of 1 alone pass through the part; one more bit, as in 3, is enough
// to hit it.
TEST(SetGeomBreakers, OnlyWorldOnlyGeomsPassThroughBreakableParts) {
  initScratchMemory();
  const char* names[1] = {"crate"};
  // Breaker 0 has to exist before a collision part refers to it by index.
  ASSERT_TRUE(gPortalSet.setupBreakers(names, 1));
  {
    // One floor square, the room's only collision part, belonging to breaker 0.
    CRoom room;
    room.allocGeometryMemory(0, 1);
    room.m_aoCollisionParts[0].m_nBreakerIndex = 0;
    CPhysicsTestLevel level;
    level.floor(0, 0, 0, 2, 1);
    // The tree is written out and loaded again with the room, so that its leaves are tied to the
    // room's collision part. The collider starts from the global root, which is why that is
    // pointed at this tree.
    const Bytes bytes = writeBoundingVolumeTree(level.m_desc);
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    FastString error;
    ASSERT_TRUE(level.m_tree.loadBinary(stream, &room, error)) << static_cast<const char*>(error);
    setNodeRoom(level.m_tree.getTree(), &room);
    CBoundingVolumeNode::root = level.m_tree.getTree();
    dxGeom* set = CreateSet(nullptr);
    struct SCase {
      unsigned collideBits;
      bool bContacts;
    } const cases[] = {{1u, false}, {3u, true}, {~0u, true}};
    for (const SCase& c : cases) {
      dxGeom* g = CreateSphere(nullptr, 0.5f);
      GeomSetCollideBits(g, c.collideBits);
      GeomSetPosition(g, 1, 0.45f, 1);
      g->computeAABB();
      ContactGeom contacts[kSetMaxContacts];
      EXPECT_EQ(Collide(g, set, 5, contacts, sizeof(ContactGeom)) > 0, c.bContacts) << std::hex << c.collideBits;
      GeomDestroy(g);
    }
    GeomDestroy(set);
  }
  // The inner scope has already destroyed the room and the level, so nothing there refers to the
  // breaker when its memory is given up.
  gPortalSet.allocBreakerMemory(0);
  bvt_setRoomPartFlagsToIgnore(0);
  killScratchMemory();
}

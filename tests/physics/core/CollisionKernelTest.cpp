// Geoms and the simple space: creation state, pose ownership, offsets, tags, moves and
// the list operations.
#include "physics/core/CollisionKernel.h"
#include "physics/core/CollisionSpace.h"
#include "physics/Body.h"
#include "physics/Ground.h"
#include "physics/Sweep.h"

#include "tests/physics/PhysicsTestWorld.h"

#include <gtest/gtest.h>

using GeomRules = PhysicsWorldTest;

TEST_F(GeomRules, CreationState) {
  dxGeom* box = CreateBox(nullptr, 1, 2, 3);
  EXPECT_EQ(GeomGetClass(box), dBoxClass);
  EXPECT_EQ(box->m_nFlags, 0x2F);
  EXPECT_EQ(box->m_nSweepSlot, -1);
  EXPECT_EQ(box->m_nCategoryBits, ~0u);
  EXPECT_EQ(box->m_nRoomPartFilter, -1);
  EXPECT_EQ(GeomIsEnabled(box), 8);
  EXPECT_EQ(box->m_pPrevPosition, nullptr);
  EXPECT_EQ(box->m_pRotation[0], 1.0f);
  EXPECT_EQ(box->m_pRotation[5], 1.0f);
  float sides[3];
  GeomBoxGetLengths(box, sides);
  EXPECT_EQ(sides[2], 3.0f);
  dxSpace space(nullptr);
  EXPECT_EQ(space.m_nFlags & GEOM_PLACEABLE, 0);
  EXPECT_EQ(space.m_pRotation, nullptr);
  GeomDestroy(box);
  GeomDestroy(nullptr);
}

TEST_F(GeomRules, BodyLinkKeepsPoses) {
  dxGeom* g = CreateSphere(nullptr, 1);
  GeomSetPosition(g, 5, 6, 7);
  dxBody* b = body(1, 2, 3);
  GeomSetBody(g, b);
  EXPECT_EQ(GeomGetPosition(g), b->m_vecPosition);
  EXPECT_EQ(g->m_pPrevPosition, b->m_vecPrevPosition);
  EXPECT_EQ(b->m_poFirstGeom, g);
  // The same body again changes nothing, not even the moved bits.
  g->m_nFlags &= ~GEOM_MOVED;
  GeomSetBody(g, b);
  EXPECT_EQ(g->m_nFlags & GEOM_MOVED, 0);
  // Detaching keeps the body's pose in a block of the geom's own.
  BodySetPosition(b, 8, 9, 10);
  GeomSetBody(g, nullptr);
  EXPECT_NE(GeomGetPosition(g), b->m_vecPosition);
  EXPECT_EQ(GeomGetPosition(g)[1], 9.0f);
  EXPECT_EQ(g->m_pPrevPosition, nullptr);
  EXPECT_EQ(b->m_poFirstGeom, nullptr);
  // Detaching a static geom does nothing.
  const float* before = GeomGetPosition(g);
  GeomSetBody(g, nullptr);
  EXPECT_EQ(GeomGetPosition(g), before);
  // A geom left on a body when the body goes keeps its pose too.
  GeomSetBody(g, b);
  BodyDestroy(b);
  EXPECT_EQ(GeomGetBody(g), nullptr);
  EXPECT_EQ(GeomGetPosition(g)[2], 10.0f);
  GeomDestroy(g);
}

TEST_F(GeomRules, ContactCallbackMarksTheBody) {
  dxGeom* g = CreateSphere(nullptr, 1);
  dxBody* b = body(0, 0, 0);
  GeomSetNotifyContactCallback(g, [](void*, const dxJointContactGroup*) {});
  EXPECT_EQ(b->m_nFlags & BODY_CONTACT_NOTIFY, 0);
  GeomSetBody(g, b);
  EXPECT_NE(b->m_nFlags & BODY_CONTACT_NOTIFY, 0);
  GeomDestroy(g);
  EXPECT_EQ(b->m_poFirstGeom, nullptr);
}

TEST_F(GeomRules, OffsetTransformFollowsItsReference) {
  dxGeom* g = CreateBox(nullptr, 1, 1, 1);
  const float offset[3] = {1, 0, 0};
  GeomCreateTransform(g, offset, nullptr);
  EXPECT_EQ(GeomIsTransformed(g), 1);
  EXPECT_EQ(GeomGetPosition(g)[0], 1.0f);
  // Static: moving the geom moves its reference block.
  GeomSetPosition(g, 0, 2, 0);
  EXPECT_EQ(GeomGetPosition(g)[0], 1.0f);
  EXPECT_EQ(GeomGetPosition(g)[1], 2.0f);
  EXPECT_EQ(g->m_pPrevPosition[1], 2.0f);
  // On a body turned 90 degrees about y, the offset turns with it.
  dxBody* b = body(0, 0, 0);
  float R[12];
  dRFrom2Axes(R, 0, 0, -1, 0, 1, 0);
  BodySetRotation(b, R);
  GeomSetBody(g, b);
  EXPECT_NEAR(GeomGetPosition(g)[2], -1.0f, 1e-6f);
  BodySetPosition(b, 0, 3, 0);
  EXPECT_NEAR(GeomGetPosition(g)[1], 3.0f, 1e-6f);
  EXPECT_NEAR(g->m_pPrevPosition[1], 3.0f, 1e-6f);  // a teleport records no motion
  // The step moves the body; the box refresh records where the geom was.
  b->m_vecPosition[1] = 4.0f;
  g->computeAABB();
  EXPECT_NEAR(g->m_pPrevPosition[1], 3.0f, 1e-6f);
  EXPECT_NEAR(GeomGetPosition(g)[1], 4.0f, 1e-6f);
  EXPECT_NEAR(g->m_aabb[2], 3.5f, 1e-5f);
  // After a tunnelling check put the body back, the refresh keeps the start of the move
  // that was corrected, however often it runs; a body without the state records again.
  b->m_nTunnelingState = 2;
  b->m_vecPosition[1] = 3.5f;
  g->computeAABB();
  g->computeAABB();
  EXPECT_NEAR(g->m_pPrevPosition[1], 3.0f, 1e-6f);
  EXPECT_NEAR(GeomGetPosition(g)[1], 3.5f, 1e-6f);
  b->m_nTunnelingState = 0;
  b->m_vecPosition[1] = 4.0f;
  g->computeAABB();
  EXPECT_NEAR(g->m_pPrevPosition[1], 3.5f, 1e-6f);
  GeomSetTransformPosition(g, 0, 1, 0);
  EXPECT_NEAR(GeomGetPosition(g)[1], 5.0f, 1e-6f);
  GeomSetBody(g, nullptr);
  EXPECT_NEAR(GeomGetPosition(g)[1], 5.0f, 1e-6f);
  GeomDestroy(g);
}

TEST_F(GeomRules, TagsAndSettings) {
  dxGeom* g = CreateCapsule(nullptr, 0.5f, 2);
  GeomSetMaterial(g, static_cast<EGeomMaterial>(5));
  GeomSetGroundType(g, 17);
  EXPECT_EQ(GeomGetMaterial(g), 5);
  EXPECT_EQ(GeomGetGroundType(g), 17);
  // Enabling an enabled geom does not mark it moved; disabling does.
  g->m_nFlags &= ~(GEOM_MOVED | GEOM_DIRTY);
  GeomEnable(g);
  EXPECT_EQ(g->m_nFlags & GEOM_MOVED, 0);
  GeomDisable(g);
  EXPECT_EQ(GeomIsEnabled(g), 0);
  EXPECT_NE(g->m_nFlags & GEOM_MOVED, 0);
  GeomEnable(g);
  // An unchanged mask keeps the broadphase slot; a new one gives it up.
  gSweepObjects->reset();
  dxSpace* space = dSweepSpaceCreate(nullptr);
  space->m_nCleanup = 0;
  SpaceAdd(space, g);
  space->cleanGeoms();
  const int nSlot = g->m_nSweepSlot;
  ASSERT_GE(nSlot, 0);
  GeomSetCollideBits(g, ~0ul);
  EXPECT_EQ(g->m_nSweepSlot, nSlot);
  GeomSetCollideBits(g, 1);
  EXPECT_EQ(g->m_nSweepSlot, -1);
  EXPECT_EQ(GeomGetCollideBits(g), 1u);
  SpaceDestroy(space);
  GeomCapsuleSetParams(g, 1, 4);
  g->computeAABB();
  EXPECT_FLOAT_EQ(g->m_aabb[5], 3.0f);  // radius + half length along z
  EXPECT_FLOAT_EQ(g->m_aabb[1], 1.0f);
  GeomDestroy(g);
}

TEST_F(GeomRules, SpaceListAndBoxes) {
  dxSpace space(nullptr);
  space.computeAABB();
  for (float f : space.m_aabb) EXPECT_EQ(f, 0.0f);
  dxGeom* a = CreateSphere(&space, 1);
  dxGeom* b = CreateSphere(&space, 1);
  dxGeom* c = CreateSphere(&space, 2);
  GeomSetPosition(c, 10, 0, 0);
  EXPECT_EQ(space.m_nCount, 3);
  // Newest first; a moved geom that was clean goes to the head.
  EXPECT_EQ(space.getGeom(0), c);
  EXPECT_EQ(space.getGeom(1), b);
  EXPECT_EQ(space.getGeom(2), a);
  EXPECT_EQ(space.getGeom(5), nullptr);
  a->m_nFlags &= ~GEOM_DIRTY;
  GeomMoved(a);
  EXPECT_EQ(space.getGeom(0), a);
  EXPECT_NE(space.m_nFlags & GEOM_DIRTY, 0);
  space.computeAABB();
  EXPECT_EQ(space.m_aabb[0], -1.0f);
  EXPECT_EQ(space.m_aabb[1], 12.0f);
  EXPECT_EQ(a->m_nFlags & GEOM_AABB_BAD, 0);
  // Destroying a member unlinks it in place.
  GeomDestroy(b);
  EXPECT_EQ(space.m_nCount, 2);
  EXPECT_EQ(space.getGeom(1), c);
  // With clean-up off the space leaves its members alive.
  dxSpace* keeper = new dxSpace(nullptr);
  keeper->m_nCleanup = 0;
  SpaceRemove(&space, c);
  SpaceAdd(keeper, c);
  SpaceDestroy(keeper);
  EXPECT_EQ(c->m_poSpace, nullptr);
  GeomDestroy(c);
}

TEST(GroundTypes, CodesAndColours) {
  for (int n : {0, 34, -1}) {
    EXPECT_STREQ(getGroundTypeCode(n), "df") << n;
    EXPECT_EQ(getGroundTypeDebugColor(n), 0xffff00ffu) << n;
  }
  EXPECT_STREQ(getGroundTypeCode(2), "co");
  EXPECT_STREQ(getGroundTypeCode(33), "nt");
  EXPECT_EQ(getGroundTypeDebugColor(33), 0xff64809eu);
  EXPECT_EQ(getGroundTypeDebugColor(6), 0xff0000c8u);
}

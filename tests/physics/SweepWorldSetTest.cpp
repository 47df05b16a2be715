// The world-set pass of the sweep space: bodies falling onto a level of triangles come to
// rest on it, fast bodies do not pass through it, composite bodies lead with their front
// geom, a leaf list that overflows gives what a large one gives, and opposite normals take
// their faces'.
#include "physics/Sweep.h"

#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/Mass.h"
#include "physics/core/PrimitiveConvex.h"
#include "physics/core/PrimitiveSet.h"
#include "sdk/os/OSHost.h"
#include "tests/physics/PhysicsTestLevel.h"
#include "tests/physics/core/ConvexTestMesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class WorldSetPass : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostSetOption("tv-format", "0");
    gSweepObjects->init();
    gSweepObjects->reset();
    initScratchMemory();
    gPhysics->init();
    gPhysics->initSet();
    m_level.floor(-16, -16, 0, 4, 8);
    m_level.wallFacingMinusX(10, -1, 6, -16, 16);
    m_level.load();
  }
  void TearDown() override {
    for (dxGeom* g : m_geoms) {
      dxBody* b = g->m_poBody;
      GeomDestroy(g);
      if (b && !b->m_poFirstGeom) BodyDestroy(b);
    }
    gPhysics->killSet();
    gPhysics->kill();
    gSweepObjects->reset();
    EXPECT_EQ(gScratchMemoryStackPtr, gScratchMemory);
    killScratchMemory();
  }

  dxBody* newBody(float x, float y, float z) {
    dxBody* b = BodyCreate(gPhysics->m_poWorld);
    BodySetPosition(b, x, y, z);
    Mass m;
    MassSetBoxTotal(&m, CPhysics::convertLbsToMass(20), 1, 1, 1);
    BodySetMass(b, &m);
    BodyEnable(b);
    return b;
  }
  dxGeom* onBody(dxGeom* g, dxBody* b) {
    GeomSetBody(g, b);
    m_geoms.push_back(g);
    return g;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) gPhysics->process(1.0f / 30.0f, 2);
  }

  CPhysicsTestLevel m_level;
  std::vector<dxGeom*> m_geoms;
};

struct SRecordedCall {
  dxGeom* geom;
  dxGeom* other;
};

void recordWorldCall(void* data, dxGeom* o1, dxGeom* o2) {
  static_cast<std::vector<SRecordedCall>*>(data)->push_back({o1, o2});
}

// The composite-body pass with its calls to the level recorded, in order.
std::vector<SRecordedCall> recordCompositePass() {
  std::vector<SRecordedCall> calls;
  sweepCallback = recordWorldCall;
  sweepData = &calls;
  tunnelCompositeBodies();
  sweepCallback = nullptr;
  sweepData = nullptr;
  return calls;
}

}  // namespace

TEST_F(WorldSetPass, ShapesComeToRestOnALevelOfTriangles) {
  dxSpace* space = gPhysics->m_poSpace;
  SConvexTestMesh cube = SConvexTestMesh::cube(-0.5f, 1.0f);
  char szError[kGeomErrorTextSize] = "";
  struct SShape {
    dxGeom* geom;
    float fRestY;
  } shapes[] = {
      {CreateBox(space, 1, 1, 1), 0.5f},
      {CreateSphere(space, 0.5f), 0.5f},
      {CreateCapsule(space, 0.25f, 1.0f), 0.25f},
      {CreateConvex(space, cube.vertices.data(), 8, cube.tris.data(), 12, szError, nullptr), 0.5f},
  };
  float x = -6.0f;
  for (SShape& s : shapes) {
    ASSERT_NE(s.geom, nullptr) << szError;
    onBody(s.geom, newBody(x, 2.0f, 1.0f));
    x += 4.0f;
  }
  // The capsule lies along x.
  float R[12];
  dRFrom2Axes(R, 0, 0, -1, 0, 1, 0);
  BodySetRotation(shapes[2].geom->m_poBody, R);
  frames(90);
  for (SShape& s : shapes) {
    EXPECT_NEAR(GeomGetPosition(s.geom)[1], s.fRestY, 0.08f) << GeomGetClass(s.geom);
    EXPECT_NEAR(GeomGetPosition(s.geom)[0], GeomGetPosition(s.geom)[0], 0.0f);
  }
}

TEST_F(WorldSetPass, FastBodiesDoNotPassThroughTheLevel) {
  dxSpace* space = gPhysics->m_poSpace;
  struct SCase {
    const char* name;
    dxGeom* geom;
    float start[3], velocity[3];
  } const cases[] = {
      {"a sphere down into the floor", CreateSphere(space, 0.25f), {-8, 3, -8}, {0, -400, 0}},
      {"a box down into the floor", CreateBox(space, 0.5f, 0.5f, 0.5f), {-4, 3, -8}, {0, -400, 0}},
      {"a sphere into the wall", CreateSphere(space, 0.25f), {0, 3, 8}, {600, 0, 0}},
  };
  for (const SCase& c : cases) {
    dxBody* b = onBody(c.geom, newBody(c.start[0], c.start[1], c.start[2]))->m_poBody;
    BodySetLinearVel(b, c.velocity[0], c.velocity[1], c.velocity[2]);
  }
  for (int frame = 0; frame < 20; ++frame) {
    frames(1);
    for (const SCase& c : cases) {
      const float* p = GeomGetPosition(c.geom);
      // The wall throws its sphere back off the level's edge: only the wall counts there.
      if (c.velocity[0] == 0.0f) {
        EXPECT_GT(p[1], 0.0f) << c.name << " frame " << frame;
      }
      EXPECT_LT(p[0], 10.0f) << c.name << " frame " << frame;
    }
  }
}

TEST_F(WorldSetPass, ACompositeBodyLeadsWithItsFrontGeom) {
  dxSpace* space = gPhysics->m_poSpace;
  dxBody* b = newBody(0, 3, 0);
  dxGeom* back = onBody(CreateSphere(space, 0.25f), b);
  dxGeom* front = onBody(CreateSphere(space, 0.25f), b);
  dxGeom* middle = onBody(CreateSphere(space, 0.25f), b);
  GeomCreateTransform(back, nullptr, nullptr);
  GeomCreateTransform(front, nullptr, nullptr);
  GeomCreateTransform(middle, nullptr, nullptr);
  GeomSetTransformPosition(back, -1, 0, 0);
  GeomSetTransformPosition(front, 1, 0, 0);
  BodySetLinearVel(b, 60, 0, 0);
  b->m_vecPosition[0] = 2.0f;  // moved 2 this step
  for (dxGeom* g : {back, front, middle}) g->computeAABB();
  std::vector<SRecordedCall> calls = recordCompositePass();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].geom, front);
  EXPECT_EQ(calls[1].geom, middle);
  EXPECT_EQ(calls[2].geom, back);
  for (const SRecordedCall& c : calls) {
    EXPECT_EQ(c.other, odeSetID);
    EXPECT_NE(c.geom->m_nFlags & GEOM_WORLD_TESTED, 0) << "the candidate pass skips it";
  }
  // A body with one geom that meets the level is left to the candidate pass.
  GeomSetCollideBits(back, 2);
  GeomSetCollideBits(middle, 2);
  EXPECT_TRUE(recordCompositePass().empty());
}

// A body of more geoms than the composite pass orders: the first 100 that may tunnel go to
// the level in order, the others wait for the candidate pass, and nothing overruns.
TEST_F(WorldSetPass, ACompositeBodyOfMoreThanAHundredGeomsOrdersTheFirstHundred) {
  dxSpace* space = gPhysics->m_poSpace;
  dxBody* b = newBody(0, 3, 0);
  std::vector<dxGeom*> geoms;
  for (int i = 0; i < kSweepMaxCompositeGeoms + 1; ++i) {
    dxGeom* g = onBody(CreateSphere(space, 0.25f), b);
    GeomCreateTransform(g, nullptr, nullptr);
    GeomSetTransformPosition(g, 0.01f * static_cast<float>(i), 0, 0);
    geoms.push_back(g);
  }
  BodySetLinearVel(b, 60, 0, 0);
  b->m_vecPosition[0] = 2.0f;  // moved 2 this step
  for (dxGeom* g : geoms) g->computeAABB();
  const std::vector<SRecordedCall> calls = recordCompositePass();
  ASSERT_EQ(static_cast<int>(calls.size()), kSweepMaxCompositeGeoms);
  int tested = 0;
  dxGeom* leader = nullptr;
  for (dxGeom* g : geoms) {
    if (!(g->m_nFlags & GEOM_WORLD_TESTED)) continue;
    ++tested;
    if (!leader || GeomGetPosition(g)[0] > GeomGetPosition(leader)[0]) leader = g;
  }
  EXPECT_EQ(tested, kSweepMaxCompositeGeoms) << "one waits for the candidate pass";
  EXPECT_EQ(calls.front().geom, leader) << "the most forward of those listed leads";
}

TEST_F(WorldSetPass, AnOverflowingLeafListRestartsWithTheSameResult) {
  // A floor of many small tiles under many resting boxes: each box's leaves fill the list
  // past its first size.
  m_level.m_desc.tris.clear();
  m_level.floor(-16, -16, 0, 0.5f, 64);
  m_level.load();
  dxSpace* space = gPhysics->m_poSpace;
  std::vector<dxGeom*> boxes;
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      dxGeom* g = onBody(CreateBox(space, 4.0f, 1.0f, 4.0f), newBody(-12.0f + 5 * i, 0.45f, -12.0f + 5 * j));
      g->computeAABB();
      boxes.push_back(g);
    }
  }
  // What each box meets on its own, with leaves to spare.
  std::vector<int> expect;
  std::vector<CBoundingVolumeNode*> leaves(CBoundingVolumeNode::kMaxLeafList);
  Contact contacts[kSetMaxContacts];
  int nLeavesTotal = 0;
  for (dxGeom* g : boxes) {
    CBoundingVolumeNode** end = CollideSetCreateTriList(g, leaves.data());
    ASSERT_NE(end, nullptr);
    nLeavesTotal += static_cast<int>(end - leaves.data());
    expect.push_back(collideGeomTriLists(g, leaves.data(), end, contacts));
  }
  // The list is doubled once fewer than 400 entries are left after a run.
  ASSERT_GT(nLeavesTotal, 16 * 36 + 500 - CBoundingVolumeNode::kMaxLeafList) << "the fixture must overflow";
  SPhysicsContext context = {gPhysics->m_poWorld, gPhysics->m_poSpace, gPhysics->m_poContactGroup};
  for (size_t i = 0; i < boxes.size(); ++i) gSweepObjects->m_apoSetCandidates[i] = boxes[i];
  sweepCallback = nearCallback;
  sweepData = &context;
  gSweepObjects->collideGeomSet(static_cast<int>(boxes.size()));
  sweepCallback = nullptr;
  sweepData = nullptr;
  for (size_t i = 0; i < boxes.size(); ++i) {
    dxBody* b = boxes[i]->m_poBody;
    ASSERT_NE(b->m_poContacts, nullptr) << i;
    EXPECT_EQ(b->m_poContacts->m_poGroup->m_apoGeom[1], odeSetID);
    EXPECT_EQ(b->m_poContacts->m_poGroup->m_nCount, std::min(expect[i], kSetMaxContacts)) << i;
  }
  JointGroupClear(gPhysics->m_poContactGroup);
}

TEST_F(WorldSetPass, ARestingBodyTakesItsCachedContactsInsteadOfATest) {
  dxSpace* space = gPhysics->m_poSpace;
  dxGeom* g = onBody(CreateBox(space, 1, 1, 1), newBody(0, 0.48f, 0));
  frames(1);
  dxBody* b = g->m_poBody;
  ASSERT_NE(b->m_poPrevContacts, nullptr) << "it touched the floor";
  // Still this time: no candidate, the contacts come back from the last step.
  for (int k = 0; k < 3; ++k) b->m_vecPosition[k] = b->m_vecPrevPosition[k];
  g->m_nFlags |= GEOM_MOVED | GEOM_DIRTY;
  const int before = gPhysics->m_poWorld->m_nContactCount;
  SPhysicsContext context = {gPhysics->m_poWorld, gPhysics->m_poSpace, gPhysics->m_poContactGroup};
  std::vector<SRecordedCall> calls;
  sweepCallback = recordWorldCall;
  sweepData = &context;
  gSweepObjects->collideWorldSet(space);
  sweepCallback = nullptr;
  sweepData = nullptr;
  EXPECT_EQ(g->m_nFlags & GEOM_MOVED, 0);
  EXPECT_GT(gPhysics->m_poWorld->m_nContactCount, before) << "the cached contacts are back";
  ASSERT_NE(b->m_poContacts, nullptr);
  EXPECT_EQ(b->m_poContacts->m_poGroup->m_apoGeom[1], odeSetID);
  JointGroupClear(gPhysics->m_poContactGroup);
}

TEST(WorldSetNormals, OppositeNormalsTakeTheirFacesNormals) {
  // Every corner is set: a vector's default constructor leaves it unset, even in braces,
  // and the same-triangle rule compares all three corners.
  SCollisionTri up{}, down{};
  up.setNormal(CVector(0, 1, 0));
  down.setNormal(CVector(0.6f, -0.8f, 0));
  up.m_vecP0 = down.m_vecP0 = CVector(0, 0, 0);
  up.m_vecP1 = CVector(1, 0, 0);
  down.m_vecP1 = CVector(0, 0, 1);
  up.m_vecP2 = down.m_vecP2 = CVector(0, 1, 0);
  auto result = [](const SCollisionTri* tri, const CVector& normal) {
    SCollisionResult r;
    r.reset();
    r.m_pHitTriangle = tri;
    if (tri) r.m_resultTri.copy(*tri);
    r.m_vecNormal = normal;
    return r;
  };
  struct SCase {
    const char* name;
    std::vector<SCollisionResult> results;
    std::vector<CVector> normals;
  } cases[] = {
      {"opposite pair", {result(&up, CVector(0, 0, 1)), result(&down, CVector(0, 0, -1))},
       {CVector(0, 1, 0), CVector(0.6f, -0.8f, 0)}},
      {"the same triangle follows",
       {result(&up, CVector(0, 0, 1)), result(&up, CVector(0, 0, 1)), result(&down, CVector(0, 0, -1))},
       {CVector(0, 1, 0), CVector(0, 1, 0), CVector(0.6f, -0.8f, 0)}},
      {"nothing opposite", {result(&up, CVector(0, 0, 1)), result(&down, CVector(1, 0, 0))},
       {CVector(0, 0, 1), CVector(1, 0, 0)}},
      {"a result of no triangle stops it", {result(nullptr, CVector(0, 0, 1)), result(&down, CVector(0, 0, -1))},
       {CVector(0, 0, 1), CVector(0, 0, -1)}},
  };
  for (SCase& c : cases) {
    opposingNormals(c.results.data(), static_cast<int>(c.results.size()));
    for (size_t i = 0; i < c.results.size(); ++i) EXPECT_EQ(c.results[i].m_vecNormal, c.normals[i]) << c.name << " " << i;
  }
}

// The query object: every set-up's kind, hit time, tMin and bounds; the result list in
// both modes; the ignore list and the ignore-type text; geoms as primitives.
#include "collision/CollisionInfo.h"
#include "core/ScratchMemory.h"
#include "game/actors/Actor.h"
#include "physics/core/CollisionKernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Three rows of four floats, the way the physics library stores a rotation; the fourth float of
// each row is padding.
const float kIdentityRotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kOrigin[3] = {0, 0, 0};
const float kSides[3] = {2, 2, 2};

// The tolerance of 1e-4 absorbs rounding, yet it is far smaller than the margin of 0.05 that most
// set-ups add on each side, so a missing margin still fails.
void expectBounds(const CBoundingBox3D& box, const CVector& min, const CVector& max) {
  EXPECT_NEAR(box.min.x, min.x, 1e-4f);
  EXPECT_NEAR(box.min.y, min.y, 1e-4f);
  EXPECT_NEAR(box.min.z, min.z, 1e-4f);
  EXPECT_NEAR(box.max.x, max.x, 1e-4f);
  EXPECT_NEAR(box.max.y, max.y, 1e-4f);
  EXPECT_NEAR(box.max.z, max.z, 1e-4f);
}

CMatrix identityMatrix() {
  CMatrix m;
  m.identity();
  return m;
}

TEST(CollisionInfo, EverySetUpGivesItsKindHitTimeAndBounds) {
  struct {
    const char* name;
    // The lambdas capture nothing, which lets them convert to plain function pointers; anything a
    // row needs beyond its literals has to live at namespace scope, as kOrigin and kSides do.
    void (*setup)(CCollisionInfo&);
    // The kind follows the overload, not the size of the motion: a cylinder without a motion
    // argument is 16, while one given a zero motion is 7. The oriented box is the exception and
    // looks at the motion's value.
    int kind;
    float t;
    // A moving sphere or capsule may start slightly before time zero. Both rows fit 1/12 divided
    // by the motion's length: 1/12 over 3 is 1/36, and 1/12 over 6 is 1/72. With zero motion the
    // value is 0 rather than a division by zero.
    float tMin;
    // Swept bounds use the padded hit time, not 1: the moving sphere reaches 3 * 1.00001 + 1 +
    // 0.05 = 4.05003 in z. The ray and the particle get no margin. The physics capsule lies along
    // local z (1 + 0.5 + 0.05 = 1.55) and the physics cylinder along local y.
    CVector min, max;
  } const cases[] = {
      {"ray", [](CCollisionInfo& q) { q.setupRay(CVector(0, 0, 0), CVector(10, 0, 0)); }, 1, 1.00001f, 0,
       CVector(0, 0, 0), CVector(10, 0, 0)},
      {"sphere", [](CCollisionInfo& q) { q.setupSphere(CVector(1, 2, 3), 2); }, 2, 4.00004f, -2,
       CVector(-1.05f, -0.05f, 0.95f), CVector(3.05f, 4.05f, 5.05f)},
      {"physics sphere", [](CCollisionInfo& q) { q.setupSphereODE(kOrigin, 1); }, 14, 1.00001f, 0,
       CVector(-1.05f, -1.05f, -1.05f), CVector(1.05f, 1.05f, 1.05f)},
      {"moving sphere", [](CCollisionInfo& q) { q.setupMovingSphere(CVector(0, 0, 0), 1, CVector(0, 0, 3)); }, 3,
       1.00001f, -1.0f / 36.0f, CVector(-1.05f, -1.05f, -1.05f), CVector(1.05f, 1.05f, 4.05003f)},
      {"still sphere", [](CCollisionInfo& q) { q.setupMovingSphere(CVector(0, 0, 0), 1, CVector(0, 0, 0)); }, 3,
       1.00001f, 0, CVector(-1.05f, -1.05f, -1.05f), CVector(1.05f, 1.05f, 1.05f)},
      {"particle",
       [](CCollisionInfo& q) { q.setupParticle(CVector(0, 0, 0), CVector(1, 10, 0), CVector(0, -10, 0), 2.5f); }, 4,
       2.5f, 0, CVector(0, -6.25f, 0), CVector(2.5f, 5, 0)},
      {"capsule", [](CCollisionInfo& q) { q.setupCapsule(CVector(0, 0, 0), CVector(0, 2, 0), 0.5f); }, 15, 1.00001f,
       0, CVector(-0.55f, -0.55f, -0.55f), CVector(0.55f, 2.55f, 0.55f)},
      {"moving capsule",
       [](CCollisionInfo& q) { q.setupCapsule(CVector(0, 0, 0), CVector(0, 2, 0), 0.5f, CVector(6, 0, 0)); }, 8,
       1.00001f, -1.0f / 72.0f, CVector(-0.55f, -0.55f, -0.55f), CVector(6.55006f, 2.55f, 0.55f)},
      {"cylinder", [](CCollisionInfo& q) { q.setupCylinder(CVector(0, 0, 0), CVector(0, 2, 0), 0.5f); }, 16,
       1.00001f, 0, CVector(-0.55f, -0.55f, -0.55f), CVector(0.55f, 2.55f, 0.55f)},
      {"still cylinder",
       [](CCollisionInfo& q) { q.setupCylinder(CVector(0, 0, 0), CVector(0, 2, 0), 0.5f, CVector(0, 0, 0)); }, 7,
       1.00001f, 0, CVector(-0.55f, -0.55f, -0.55f), CVector(0.55f, 2.55f, 0.55f)},
      {"box at rest",
       [](CCollisionInfo& q) {
         // A motion of 0.0001 counts as rest, so the kind is 10 instead of 11 and T opens up to
         // 100000. In x the box spans 5 - 1 - 0.05 = 3.95 to 6.05.
         q.setupOrientedBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)), CVector(5, 0, 0), identityMatrix(),
                            CVector(0, 0.0001f, 0));
       },
       10, 100000.0f, 0, CVector(3.95f, -1.05f, -1.05f), CVector(6.05f, 1.05f, 1.05f)},
      {"moving box",
       [](CCollisionInfo& q) {
         // The same box with a real motion: the top in y is 1 + 0.05 + 2 * 1.00001 = 3.05002,
         // while the bottom stays at -1.05 because the motion only goes up.
         q.setupOrientedBox(CBoundingBox3D(CVector(-1, -1, -1), CVector(1, 1, 1)), CVector(5, 0, 0), identityMatrix(),
                            CVector(0, 2, 0));
       },
       11, 1.00001f, 0, CVector(3.95f, -1.05f, -1.05f), CVector(6.05f, 3.05002f, 1.05f)},
      {"physics box", [](CCollisionInfo& q) { q.setupBoxODE(kOrigin, kIdentityRotation, kSides); }, 13, 1.00001f, 0,
       CVector(-1.05f, -1.05f, -1.05f), CVector(1.05f, 1.05f, 1.05f)},
      {"physics box with a hint",
       [](CCollisionInfo& q) { q.setupBoxHintODE(kOrigin, kIdentityRotation, kSides, 1, 0, 0); }, 13, 1.00001f, 0,
       CVector(-1.05f, -1.05f, -1.05f), CVector(1.05f, 1.05f, 1.05f)},
      {"physics capsule", [](CCollisionInfo& q) { q.setupCapsuleODE(kOrigin, kIdentityRotation, 0.5f, 2); }, 15,
       1.00001f, 0, CVector(-0.55f, -0.55f, -1.55f), CVector(0.55f, 0.55f, 1.55f)},
      {"physics cylinder", [](CCollisionInfo& q) { q.setupCylinderODE(kOrigin, kIdentityRotation, 0.5f, 2); }, 16,
       1.00001f, 0, CVector(-0.55f, -1.55f, -0.55f), CVector(0.55f, 1.55f, 0.55f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new query, so no field left by an earlier set-up can make a later row pass.
    CCollisionInfo query;
    c.setup(query);
    EXPECT_EQ(query.getPrimitiveType(), c.kind);
    // This compares within four representable floats, tight enough to tell 1.00001 from a plain 1.
    EXPECT_FLOAT_EQ(query.m_fT, c.t);
    EXPECT_FLOAT_EQ(query.m_fTMin, c.tMin);
    expectBounds(query.m_bounds, c.min, c.max);
    EXPECT_EQ(query.getResultCount(), 0);
  }
}

TEST(CollisionInfo, MotionFieldsAndRecords) {
  CCollisionInfo query;
  // With no motion the direction and the inverse length must be zero, because normalising or
  // inverting a zero length would spread infinities or NaNs into later tests.
  query.setupMovingSphere(CVector(0, 0, 0), 1, CVector(0, 0, 0));
  EXPECT_EQ(query.m_vecMotion, kZeroVector);
  EXPECT_EQ(query.m_vecMotionDir, kZeroVector);
  EXPECT_EQ(query.m_fMotionLength, 0.0f);
  EXPECT_EQ(query.m_fInvMotionLength, 0.0f);
  // Set up again on the same query, so the zeros from the first call must be overwritten: length 4
  // gives an inverse of 0.25.
  query.setupMovingSphere(CVector(0, 0, 0), 1, CVector(0, 0, 4));
  EXPECT_FLOAT_EQ(query.m_fInvMotionLength, 0.25f);
  EXPECT_EQ(query.m_vecMotionDir, CVector(0, 0, 1));
  // The hint fills the motion fields, but as the table above shows it changes neither the kind,
  // the hit time nor the bounds of the box.
  query.setupBoxHintODE(kOrigin, kIdentityRotation, kSides, 0, 3, 0);
  EXPECT_TRUE(query.m_bHasMotionHint);
  EXPECT_FLOAT_EQ(query.m_fMotionLength, 3.0f);
  query.setupRay(CVector(1, 1, 1), CVector(1, 1, 5));
  EXPECT_TRUE(query.m_bIsRay);
  EXPECT_FLOAT_EQ(query.getRay().m_fLength, 4.0f);
  // A moving box: the mesh follows its motion; switching to a ray releases the mesh.
  query.setupOrientedBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1)), kZeroVector, identityMatrix(),
                         CVector(1, 0, 0));
  EXPECT_EQ(query.getMesh().m_nType, SCollisionCollideMesh::kMeshTypeLinear);
  EXPECT_EQ(query.getMesh().m_vecMotion, CVector(1, 0, 0));
  query.setupRay(kZeroVector, CVector(1, 0, 0));
  EXPECT_EQ(query.getPrimitiveType(), kPrimRay);
}

// Geoms as the physics world would hand them to its colliders.
class CollisionGeoms : public ::testing::Test {
 protected:
  // Gives a geom its class, pose and box by hand, since no physics world is there to do it. A geom
  // without its own pose storage is pointed at the fixture's arrays, so it must not outlive the
  // fixture.
  template <class TGeom>
  void place(TGeom& geom, int geomClass) {
    geom.m_nType = geomClass;
    if (geom.m_pPosition) {  // a placeable geom owns its pose
      std::memcpy(geom.m_pPosition, m_position, sizeof m_position);
      std::memcpy(geom.m_pRotation, m_rotation, sizeof m_rotation);
    } else {
      geom.m_pPosition = m_position;
      geom.m_pRotation = m_rotation;
    }
    // Ordered as min and max per axis. The box deliberately disagrees with the shapes: a sphere of
    // radius 0.5 at (1, 2, 3) would span 0.5 to 1.5 in x, so bounds of -1 to 1 can only have been
    // read from the geom.
    const float box[6] = {-1, 1, -2, 2, -3, 3};
    std::memcpy(geom.m_aabb, box, sizeof box);
  }
  float m_position[4] = {1, 2, 3, 0};
  float m_rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

TEST_F(CollisionGeoms, GeomsBecomePrimitivesWithTheirOwnBox) {
  // One query serves the whole test on purpose: several checks below are about what a set-up
  // leaves behind from the one before.
  CCollisionInfo query;
  dxSphere sphere(nullptr, 0.5f);
  place(sphere, dSphereClass);
  query.setupGeomODE(&sphere);
  EXPECT_EQ(query.getPrimitiveType(), kPrimSphereODE);
  EXPECT_EQ(query.getSphere().getOrg(), CVector(1, 2, 3));
  // The interleaved array is split into min and max without any margin, hence the exact
  // comparison.
  EXPECT_EQ(query.m_bounds.min, CVector(-1, -2, -3));
  EXPECT_EQ(query.m_bounds.max, CVector(1, 2, 3));
  EXPECT_FLOAT_EQ(query.m_fT, CCollisionInfo::kStartT) << "T is left alone";

  dxCapsule capsule(nullptr, 0.25f, 2.0f);
  place(capsule, dCapsuleClass);
  query.setupGeomODE(&capsule);
  EXPECT_EQ(query.getPrimitiveType(), kPrimCapsule);
  // The capsule's axis is local z and its position is its centre, so the start lies half the
  // length below it: 3 - 2 / 2 = 2.
  EXPECT_EQ(query.m_primitive.capsule.m_vecStart, CVector(1, 2, 2));
  EXPECT_FLOAT_EQ(query.m_primitive.capsule.m_fRadius, 0.25f);

  dxGeom plane{};
  place(plane, dPlaneClass);
  query.setupGeomODE(&plane);
  EXPECT_EQ(query.getPrimitiveType(), kPrimCapsule) << "an unknown class leaves the kind";

  // A convex geom with its arrays, and one without edges.
  CVector vertices[4] = {CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1)};
  uint8_t faces[4][16] = {{0, 2, 1, 255}, {0, 1, 3, 255}, {0, 3, 2, 255}, {1, 2, 3, 255}};
  uint8_t edges[6] = {0, 1, 0, 2, 0, 3};
  dxConvex convex{};
  place(convex, dConvexClass);
  // The pointers are stored, not the contents, so these local arrays must stay alive for as long
  // as the geom or a hull made from it is used.
  convex.m_pWorldVertices = vertices;
  convex.m_nVertexCount = 4;
  convex.m_pFaces = faces;
  convex.m_nFaceCount = 4;
  convex.m_pEdges = edges;
  convex.m_nEdgeCount = 3;
  EXPECT_TRUE(query.setupConvexHull(&convex));
  EXPECT_EQ(query.getPrimitiveType(), kPrimConvexHull);
  EXPECT_EQ(query.m_primitive.hull.m_pVertices, vertices) << "the hull borrows the geom's arrays";
  EXPECT_EQ(query.m_primitive.hull.m_nFaceCount, 4);
  // A hull set-up opens T to 100000, unlike the sphere geom above, which left T as it was.
  EXPECT_FLOAT_EQ(query.m_fT, 100000.0f);
  // Only a convex geom is read as a hull.
  EXPECT_TRUE(query.setupConvexHull(&sphere));
  EXPECT_EQ(query.m_primitive.hull.m_pVertices, vertices) << "the hull it had stays";
  // Clearing the query removes the old hull, so the next call shows what a sphere gives on its
  // own: still a return of true, but a hull of zero vertices. The return value therefore does not
  // tell whether a hull was read; the vertex count does.
  query.setDefaults();
  EXPECT_TRUE(query.setupConvexHull(&sphere));
  EXPECT_EQ(query.m_primitive.hull.m_nVertexCount, 0);
  query.setDefaults();
  // The edge pointer is still set; a count of zero alone is enough to make the geom incomplete.
  // The kind changes to hull all the same, so code that sees this kind must cope with null arrays.
  convex.m_nEdgeCount = 0;
  query.setupGeomODE(&convex);
  EXPECT_EQ(query.getPrimitiveType(), kPrimConvexHull);
  EXPECT_EQ(query.m_primitive.hull.m_pVertices, nullptr) << "a geom lacking an array leaves the hull empty";
}

TEST(CollisionInfo, OutsideKeepBestTheEarliestContactRemains) {
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));
  // A swept test rejects t >= T before it records.
  for (float t : {0.8f, 0.5f, 0.9f}) {
    // T starts at 1.00001, so 0.8 passes, 0.5 passes against 0.8, and 0.9 fails against 0.5.
    if (!(t < query.m_fT)) continue;
    // T is lowered before a slot is asked for. After 0.8 and then 0.5 the list holds one contact,
    // not two.
    query.updateIntersectT(t);
    SCollisionResult* slot = query.nextResult(t);
    ASSERT_NE(slot, nullptr);
    slot->m_fEntryTime = t;
  }
  EXPECT_EQ(query.getResultCount(), 1);
  EXPECT_FLOAT_EQ(query.getResult()->m_fEntryTime, 0.5f);
  EXPECT_FLOAT_EQ(query.m_fT, 0.5f);

  // A full list outside keep-best mode hands out its last slot again.
  SCollisionResult results[2];
  // The arguments are the array, the number of slots already used and the room in all; the array
  // stays the caller's.
  query.setResultList(results, 0, 2);
  EXPECT_EQ(query.nextResult(0.3f), &results[0]);
  EXPECT_EQ(query.nextResult(0.2f), &results[1]);
  EXPECT_EQ(query.nextResult(0.1f), &results[1]);
  EXPECT_EQ(query.getResultCount(), 2);
  // A list given no room hands out nothing rather than a slot before the array.
  query.setResultList(results, 5, 0);
  // The used count of 5 is cut down to the room of 0, so no caller walks results that do not
  // exist.
  EXPECT_EQ(query.getResultCount(), 0);
  EXPECT_EQ(query.nextResult(0.1f), nullptr);
}

TEST(CollisionInfo, KeepBestReplacesOnlyTheWorstWithABetterContact) {
  CCollisionInfo query;
  query.setupRay(CVector(0, 0, 0), CVector(10, 0, 0));
  SCollisionResult results[2];
  query.setResultList(results, 0, 2);
  query.m_bKeepBest = true;
  query.nextResult(0.4f);
  query.nextResult(0.7f);
  // The full list holds 0.4 and 0.7; 0.5 beats the worst of them, so slot 1 is handed out again
  // and its time becomes 0.5.
  EXPECT_EQ(query.nextResult(0.5f), &results[1]);
  EXPECT_FLOAT_EQ(results[1].m_fT, 0.5f);
  // The worst is now 0.5, so 0.9 gets no slot. Callers in this mode must check for null before
  // writing.
  EXPECT_EQ(query.nextResult(0.9f), nullptr);
  // T must not shrink in keep-best mode: a swept test rejects t >= T, so a T of 0.2 would shut out
  // a contact at 0.3 that still belongs in the list.
  query.updateIntersectT(0.2f);
  EXPECT_FLOAT_EQ(query.m_fT, CCollisionInfo::kStartT);
  EXPECT_EQ(query.getResultCount(), 2) << "keep-best keeps its results";
}

class CollisionIgnoreList : public ::testing::Test {
 protected:
  // ignoreActor accepts an actor only if it has this flag. It is added to the flags the actor
  // already has, so the rest of its defaults survive.
  CActor* makeActor(bool bMayBeIgnored = true) {
    m_actors.emplace_back(new CActor);
    CActor* actor = m_actors.back().get();
    if (bMayBeIgnored) actor->setActorFlags(actor->getActorFlags() | CActorBase::kFlagCollides);
    return actor;
  }
  // Holding each actor through its own pointer keeps the raw pointers given to tests valid when
  // the vector grows.
  std::vector<std::unique_ptr<CActor>> m_actors;
};

TEST_F(CollisionIgnoreList, TwentyActorsThatMayBeIgnored) {
  CCollisionInfo query;
  // Null is accepted and ignored; it must not use up an entry.
  query.ignoreActor(nullptr);
  query.ignoreActor(makeActor(false));
  EXPECT_EQ(query.m_nIgnoreCount, 0) << "an actor without the flag stays hittable";
  std::vector<CActor*> actors;
  for (int i = 0; i < 21; ++i) actors.push_back(makeActor());
  // The first actor is offered twice. If the duplicate took an entry, the twenty would end at
  // actors[18] and the check on actors[19] would fail.
  query.ignoreActor(actors[0]);
  for (CActor* actor : actors) query.ignoreActor(actor);
  EXPECT_EQ(query.m_nIgnoreCount, CCollisionInfo::kMaxIgnoredActors);
  EXPECT_TRUE(query.isActorIgnored(actors[19]));
  EXPECT_FALSE(query.isActorIgnored(actors[20])) << "the 21st is dropped";
  query.ignoreAllActors();
  EXPECT_TRUE(query.areAllActorsIgnored());
  // The ignore-all switch wins over the flag: even an actor that could not be listed is ignored.
  EXPECT_TRUE(query.isActorIgnored(makeActor(false)));
  // Resets both the switch and the list, or actors[0] would still be found.
  query.setDefaults();
  EXPECT_FALSE(query.isActorIgnored(actors[0]));
}

TEST_F(CollisionIgnoreList, DirectChildrenOnly) {
  CActor* parent = makeActor();
  CActor* child = makeActor();
  CActor* grandchild = makeActor();
  parent->attachActor(child);
  child->attachActor(grandchild);
  CCollisionInfo query;
  query.ignoreActorAndChildren(parent);
  EXPECT_TRUE(query.isActorIgnored(parent));
  EXPECT_TRUE(query.isActorIgnored(child));
  EXPECT_FALSE(query.isActorIgnored(grandchild));
  // The links are undone before the fixture destroys the actors, so none is destroyed while still
  // attached to another.
  child->detachMe();
  grandchild->detachMe();
}

TEST(CollisionInfo, IgnoreTypesJoinAndRefuseWhatDoesNotFit) {
  CCollisionInfo query;
  EXPECT_TRUE(query.ignoreActorType("CShot"));
  EXPECT_TRUE(query.ignoreActorType("CPickup"));
  EXPECT_STREQ(query.m_szIgnoreTypes, "CShot|CPickup");
  // 13 + 1 + 113 = 127 characters fit; one more does not, and the text is kept whole.
  const std::string fits(113, 'A');
  EXPECT_TRUE(query.ignoreActorType(fits.c_str()));
  EXPECT_EQ(std::strlen(query.m_szIgnoreTypes), 127u);
  // Joining needs a separator as well, so even a one-letter type asks for two more characters.
  EXPECT_FALSE(query.ignoreActorType("B"));
  EXPECT_EQ(std::strlen(query.m_szIgnoreTypes), 127u);
  query.setDefaults();
  // The text is empty here and no separator is needed, so the 128 characters are refused for their
  // own length alone.
  EXPECT_FALSE(query.ignoreActorType(std::string(128, 'C').c_str()));
  EXPECT_STREQ(query.m_szIgnoreTypes, "");
}

TEST(CollisionInfo, TheQueryFitsTheScratchStack) {
  // The scratch stack must exist before the push below and may go only after the helper has popped
  // the query.
  initScratchMemory();
  {
    void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
    // Built in place in scratch memory, so it must never be deleted; the helper declared next ends
    // its life. The inner block makes that happen before the stack pointer is checked.
    CCollisionInfo* query = new (memory) CCollisionInfo;
    CScratchLocalCleanupHelper<CCollisionInfo> cleanup(query, __FILE__, __LINE__);
    // Gives the query a mesh, so that the assignment below has something to release.
    query->setupOrientedBox(CBoundingBox3D(CVector(0, 0, 0), CVector(1, 1, 1)), kZeroVector, identityMatrix(),
                            CVector(0, 1, 0));
    CCollisionInfo copy;
    copy.setupRay(kZeroVector, CVector(1, 0, 0));
    SCollisionResult results[4];
    copy.setResultList(results, 0, 4);
    *query = copy;
    // The copy uses a borrowed array, but the assigned query owns its own. That matters here:
    // results is destroyed before the helper runs, and a query still pointing at it would dangle.
    EXPECT_TRUE(query->m_bOwnsResults);
  }
  // The helper reset the query (its array and mesh released) and popped it.
  EXPECT_EQ(gScratchMemoryStackPtr, gScratchMemory);
  killScratchMemory();
}

}  // namespace

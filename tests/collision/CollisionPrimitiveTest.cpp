// The primitive records: triangle normals and sanity, set-ups from points and poses,
// instancing into a local frame, bounds, and the box's queries.
#include "collision/CollisionPrimitive.h"
#include "tests/collision/CollisionTestFrame.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// A tolerance of 0 demands exact values; the tests use it where a vector must be a true zero and
// not the leftover of a failed normalisation.
void expectVector(const CVector& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

// The normal follows the winding, (P1 - P0) x (P2 - P0). The result of computeNormal is dropped,
// so callers pass corners that span an area or set the normal themselves.
SCollisionTri makeTri(const CVector& a, const CVector& b, const CVector& c) {
  SCollisionTri tri{};
  tri.m_vecP0 = a;
  tri.m_vecP1 = b;
  tri.m_vecP2 = c;
  tri.computeNormal();
  return tri;
}

TEST(CollisionPrimitive, TriangleNormalsAndTheDegenerateCase) {
  SCollisionTri tri = makeTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0));
  expectVector(tri.getNormal(), 0, 0, 1);
  SCollisionTri flat{};
  flat.m_vecP0 = CVector(0, 0, 0);
  flat.m_vecP1 = CVector(1, 0, 0);
  flat.m_vecP2 = CVector(2, 0.0001f, 0);  // a corner angle far below the sine limit
  // A stale normal is planted so the test can tell clearing it from leaving it. The sine at P0 is
  // about 0.0001 / 2 = 0.00005, too small for a trustworthy direction.
  flat.setNormal(CVector(7, 7, 7));
  EXPECT_FALSE(flat.computeNormal());
  expectVector(flat.getNormal(), 0, 0, 0, 0);
}

TEST(CollisionPrimitive, SuspiciousTriangles) {
  struct {
    const char* name;
    SCollisionTri tri;
    CVector normal;
    bool bSuspicious;
  } const cases[] = {
      {"a 1 ft right triangle", makeTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)), CVector(0, 0, 1), false},
      {"an edge of 0.04 ft", makeTri(CVector(0, 0, 0), CVector(0.04f, 0, 0), CVector(0, 1, 0)), CVector(0, 0, 1), true},
      {"a normal of length 1.1", makeTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0)), CVector(0, 0, 1.1f),
       true},
      {"a sliver", makeTri(CVector(0, 0, 0), CVector(1, 0, 0), CVector(2, 0.005f, 0)), CVector(0, 0, 1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SCollisionTri tri = c.tri;
    // Replaces the computed normal so that each row has a single reason to be suspicious; the
    // sliver, for one, gets a perfect unit normal and is caught by its shape alone, with a sine of
    // about 0.005 / 2 at P0.
    tri.setNormal(c.normal);
    EXPECT_EQ(tri.isSuspicious(), c.bSuspicious);
  }
}

TEST(CollisionPrimitive, PointsInTriangles) {
  // The long edge is the line x - z = 2: (0.5, -0.5) sums to 1 and is inside, (1.5, -1.5) sums to
  // 3 and is outside. Edges and corners count as inside.
  const SCollisionTri tri = makeTri(CVector(0, 0, 0), CVector(2, 0, 0), CVector(0, 0, -2));  // normal +y
  EXPECT_TRUE(tri.containsPoint(CVector(0.5f, 0, -0.5f)));
  EXPECT_TRUE(tri.containsPoint(CVector(1, 0, 0))) << "on an edge";
  EXPECT_TRUE(tri.containsPoint(CVector(2, 0, 0))) << "on a corner";
  EXPECT_FALSE(tri.containsPoint(CVector(1.5f, 0, -1.5f)));
  EXPECT_FALSE(tri.containsPoint(CVector(-0.1f, 0, -0.5f)));
  // A triangle seen edge-on from its dropped axis has no area to test in.
  SCollisionTri edgeOn = tri;
  // A normal along z drops z, and in the remaining x and y all three corners have y = 0. The point
  // is the one accepted above, so only the projection can refuse it.
  edgeOn.setNormal(CVector(0, 0, 1));
  EXPECT_FALSE(edgeOn.containsPoint(CVector(0.5f, 0, -0.5f)));
}

TEST(CollisionPrimitive, RaysAndTheirInstances) {
  const float start[3] = {1, 2, 3};
  SCollisionRay ray;
  // Equal ends give a zero direction instead of a division by the zero length, and instancing
  // below must keep that.
  ray.setup(start, start);
  expectVector(ray.m_vecDir, 0, 0, 0, 0);
  EXPECT_EQ(ray.m_fLength, 0.0f);
  SQuarterTurnFrame frame;
  SCollisionRay local;
  local.instance(ray, frame.origin, frame.m);
  EXPECT_EQ(local.m_fLength, 0.0f);

  const float end[3] = {11, 2, 3};
  ray.setup(start, end);
  EXPECT_FLOAT_EQ(ray.m_fLength, 10.0f);
  expectVector(ray.m_vecDir, 1, 0, 0);
  local.instance(ray, frame.origin, frame.m);
  // World (1, 2, 3) is (-9, 2, 3) from the origin; local z is world x.
  expectVector(local.m_vecStart, -3, 2, -9);
  // The delta is only rotated, never shifted by the origin: world (10, 0, 0) becomes (0, 0, 10),
  // and start plus delta gives the end at (-3, 2, 1).
  expectVector(local.m_vecDelta, 0, 0, 10);
  expectVector(local.m_vecEnd, -3, 2, 1);
  expectVector(local.m_vecDir, 0, 0, 1);
}

TEST(CollisionPrimitive, TubeFramesAndDeltaNormals) {
  struct {
    const char* name;
    CVector a, b;
    // The first is up x axis, normalised, and the second is axis x first. For a vertical axis up x
    // axis vanishes, so world x stands in; an x offset of 0.00001 over a height of 3 already
    // counts as vertical.
    CVector perp0, perp1;
  } const cases[] = {
      {"nearly vertical", CVector(0, 0, 0), CVector(0.00001f, 3, 0), CVector(1, 0, 0), CVector(0, 0, -1)},
      {"pointing down", CVector(0, 0, 0), CVector(0, -2, 0), CVector(1, 0, 0), CVector(0, 0, 1)},
      {"along x", CVector(0, 0, 0), CVector(4, 0, 0), CVector(0, 0, -1), CVector(0, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SCollisionCapsule tube;
    tube.setup(&c.a.x, &c.b.x, 0.5f);
    expectVector(tube.m_vecPerp0, c.perp0.x, c.perp0.y, c.perp0.z);
    expectVector(tube.m_vecPerp1, c.perp1.x, c.perp1.y, c.perp1.z);
    EXPECT_FLOAT_EQ(tube.m_fRadiusSq, 0.25f);
  }
  SCollisionCylinder tube;
  const CVector a(0, 0, 0), b(0, 2, 0);
  tube.setup(&a.x, &b.x, 1.0f);
  EXPECT_FLOAT_EQ(tube.m_fHalfLength, 1.0f);
  const float along[3] = {0, 5, 0};
  // Motion along the axis has no cross product with it, so all three vectors must come out zero.
  tube.setupDeltaNormal(along);
  expectVector(tube.m_vecDeltaNormal, 0, 0, 0, 0);
  expectVector(tube.m_vecDeltaNormalXDelta, 0, 0, 0, 0);
  expectVector(tube.m_vecMotionXDeltaNormal, 0, 0, 0, 0);
  const float across[3] = {3, 0, 0};
  tube.setupDeltaNormal(across);
  expectVector(tube.m_vecDeltaNormal, 0, 0, -1);  // (0, 2, 0) x (3, 0, 0), normalised
  // (0, 0, -1) x (0, 2, 0); the next is the motion (3, 0, 0) x (0, 0, -1). Swapping either order
  // would flip the sign.
  expectVector(tube.m_vecDeltaNormalXDelta, 2, 0, 0);
  expectVector(tube.m_vecMotionXDeltaNormal, 0, 3, 0);
}

TEST(CollisionPrimitive, PhysicsPosesPickTheirAxes) {
  // Columns: local x = world z, local y = world x, local z = world y.
  const float rotation[12] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0};
  const float position[3] = {1, 2, 3};
  SCollisionCapsule capsule;
  // Length comes before radius here, while setupCapsuleODE and setupCylinderODE on the query take
  // the radius first. The start is 4 / 2 below the centre along world y.
  capsule.setupODE(position, rotation, 4.0f, 0.5f);
  expectVector(capsule.m_vecAxis, 0, 1, 0);
  expectVector(capsule.m_vecStart, 1, 0, 3);
  expectVector(capsule.m_vecDelta, 0, 4, 0);
  SCollisionCylinder cylinder;
  cylinder.setupODE(position, rotation, 4.0f, 0.5f);
  // A cylinder runs along local y, here world x, where the capsule takes local z. The rotation is
  // not symmetric, so reading rows for columns would fail.
  expectVector(cylinder.m_vecAxis, 1, 0, 0);
  expectVector(cylinder.m_vecPerp1, 0, 1, 0);
  SCollisionBox box;
  const float sides[3] = {2, 4, 6};
  box.setupODE(position, rotation, sides);
  expectVector(box.m_vecA0, 0, 0, 1);
  EXPECT_FLOAT_EQ(box.m_fH2, 3.0f);
  float x, y, z;
  getBoxVertex(x, y, z, box, 7);  // +a0 +a1 +a2
  // Half sides of 1, 2 and 3 along world z, x and y, added to the centre, give (3, 5, 4).
  expectVector(CVector(x, y, z), 1 + 2 + 0, 2 + 3, 3 + 1);
}

TEST(CollisionPrimitive, SweptBounds) {
  SCollisionSphere sphere;
  const float centre[3] = {0, 0, 0};
  sphere.setup(centre, 1.0f);
  const float motion[3] = {2, -1, 0};
  CBoundingBox3D box;
  sphere.calcBoundingBox(box, 0.0f, motion);
  expectVector(box.min, -1.05f, -1.05f, -1.05f);
  expectVector(box.max, 1.05f, 1.05f, 1.05f);
  // The sphere grows by T times the motion: 1.05 + 0.5 * 2 = 2.05 in x and -1.05 - 0.5 = -1.55 in
  // y. A negative motion moves only the minimum.
  sphere.calcBoundingBox(box, 0.5f, motion);
  expectVector(box.max, 2.05f, 1.05f, 1.05f);
  expectVector(box.min, -1.05f, -1.55f, -1.05f);

  SCollisionBox moving;
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float sides[3] = {2, 2, 2};
  moving.setupODE(centre, rotation, sides);
  moving.calcBoundingBox(box, 0.5f, motion);
  expectVector(box.max, 3.05f, 1.05f, 1.05f);  // the whole motion, whatever T
  expectVector(box.min, -1.05f, -2.05f, -1.05f);
}

TEST(CollisionPrimitive, AParticleBoundsItsApex) {
  SCollisionParticle particle;
  particle.setup(CVector(0, 0, 0), CVector(1, 10, 0), CVector(0, -10, 0));
  CBoundingBox3D box;
  // Height is 10t - 5t², so the end alone would miss the top of the arc. The apex counts only once
  // T reaches it; at 0.5 the top is 5 - 1.25 = 3.75.
  particle.calcBoundingBox(box, 2.5f);  // apex at t = 1, height 5; at -6.25 by the end
  expectVector(box.max, 2.5f, 5.0f, 0.0f);
  expectVector(box.min, 0.0f, -6.25f, 0.0f);
  particle.calcBoundingBox(box, 0.5f);  // before the apex
  EXPECT_FLOAT_EQ(box.max.y, 3.75f);
}

TEST(CollisionPrimitive, BoxFacesAndPoints) {
  SCollisionBox box;
  const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float sides[3] = {2, 2, 2};
  const float centre[3] = {0, 0, 0};
  box.setupODE(centre, rotation, sides);
  float best = 7.0f;
  CVector normal;
  // The best match is by size, not sign. The normal handed back is the box's +y axis although the
  // direction points down, so the sign has to be read from the -1 in best.
  EXPECT_EQ(box.mostParallelFace(CVector(0, -1, 0), best, &normal), 3);
  EXPECT_FLOAT_EQ(best, -1.0f);
  expectVector(normal, 0, 1, 0);
  // The caller may pass null when it does not need the normal. Axes 0 and 2 both score 1 here.
  EXPECT_EQ(box.mostParallelFace(CVector(1, 0, 1), best, nullptr), 0) << "the first axis wins a tie";
  struct {
    CVector p;
    // -1 is inside, 0 is on the surface and 1 is outside. The surface is a thin shell on both
    // sides of the face: 0.995 and 1.005 are on it, 1.02 is beyond it.
    int nResult;
  } const points[] = {{CVector(0, 0, 0), -1}, {CVector(1.005f, 0, 0), 0}, {CVector(0, -1.02f, 0), 1},
                      {CVector(0.5f, 0.5f, 0.995f), 0}};
  for (const auto& c : points) EXPECT_EQ(box.containsPoint(c.p), c.nResult) << c.p.x << " " << c.p.y << " " << c.p.z;
  float vertices[24];
  box.computeVertices(vertices);
  // Floats 3 to 5 are vertex 1, whose only set bit is that of the first axis: plus on x, minus on
  // y and z.
  expectVector(CVector(vertices[3], vertices[4], vertices[5]), 1, -1, -1);
}

}  // namespace

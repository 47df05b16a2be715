// The primitive colliders through Collide, as a table of shape pairs, and the box-box
// helpers they lean on.
#include "physics/core/CollisionStd.h"
#include "physics/core/CollisionKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct SGeomDeleter {
  void operator()(dxGeom* g) const { GeomDestroy(g); }
};
using GeomPtr = std::unique_ptr<dxGeom, SGeomDeleter>;

// A rotation of fAngle about the unit axis.
void rotationAbout(float* R, float x, float y, float z, float fAngle) {
  const float s = std::sin(0.5f * fAngle);
  const float q[4] = {std::cos(0.5f * fAngle), x * s, y * s, z * s};
  dQtoR(q, R);
}

GeomPtr sphereAt(float r, float x, float y, float z) {
  GeomPtr g(CreateSphere(nullptr, r));
  GeomSetPosition(g.get(), x, y, z);
  return g;
}

GeomPtr boxAt(float lx, float ly, float lz, float x, float y, float z, float fTiltZ = 0.0f) {
  GeomPtr g(CreateBox(nullptr, lx, ly, lz));
  GeomSetPosition(g.get(), x, y, z);
  float R[12];
  rotationAbout(R, 0, 0, 1, fTiltZ);
  GeomSetRotation(g.get(), R);
  return g;
}

// A capsule along the direction (dx, dy, dz) (unit), its local z axis.
GeomPtr capsuleAt(float r, float L, float x, float y, float z, float dx, float dy, float dz) {
  GeomPtr g(CreateCapsule(nullptr, r, L));
  GeomSetPosition(g.get(), x, y, z);
  // Local x any perpendicular, local y = z cross x.
  float ax[3] = {dy + dz, dz - dx, -dx - dy};
  if (std::fabs(ax[0]) + std::fabs(ax[1]) + std::fabs(ax[2]) < 1e-3f) {
    ax[0] = -dy;
    ax[1] = dx;
    ax[2] = 0;
  }
  float axis[3] = {dx, dy, dz};
  Normalize3(ax);
  float ay[3];
  dCross(ay, axis, ax);
  const float R[12] = {ax[0], ay[0], dx, 0, ax[1], ay[1], dy, 0, ax[2], ay[2], dz, 0};
  GeomSetRotation(g.get(), R);
  return g;
}

GeomPtr plane(float a, float b, float c, float d) { return GeomPtr(new dxPlane(nullptr, a, b, c, d)); }

struct SContacts {
  std::vector<ContactGeom> points;
  int n = 0;
};

SContacts collide(dxGeom* o1, dxGeom* o2, int nMax) {
  SContacts c;
  c.points.assign(16, ContactGeom{});
  c.n = Collide(o1, o2, nMax, c.points.data(), static_cast<int>(sizeof(ContactGeom)));
  return c;
}

void expectNormal(const ContactGeom& c, float x, float y, float z) {
  EXPECT_NEAR(c.normal[0], x, 1e-4f);
  EXPECT_NEAR(c.normal[1], y, 1e-4f);
  EXPECT_NEAR(c.normal[2], z, 1e-4f);
}

}  // namespace

TEST(CollisionStd, ShapePairTable) {
  struct SCase {
    const char* szName;
    GeomPtr o1, o2;
    int nMax;
    int nExpected;
    float nx, ny, nz;  // every contact's normal
    float fDepth;      // every contact's depth, < -1 for not checked
  };
  SCase cases[] = {
      {"coincident spheres", sphereAt(1, 2, 3, 4), sphereAt(1, 2, 3, 4), 5, 1, 1, 0, 0, 2},
      {"spheres just touching", sphereAt(1, 0, 0, 0), sphereAt(1, 0, 2, 0), 5, 1, 0, -1, 0, 0},
      {"sphere centre on +x face", sphereAt(0.5f, 1, 0, 0), boxAt(2, 2, 2, 0, 0, 0), 5, 1, 1, 0, 0, 0.5f},
      {"sphere centre on -x face", sphereAt(0.5f, -1, 0.2f, 0), boxAt(2, 2, 2, 0, 0, 0), 5, 1, -1, 0, 0, 0.5f},
      {"sphere centre at box centre", sphereAt(0.5f, 0, 0, 0), boxAt(2, 2, 2, 0, 0, 0), 5, 1, -1, 0, 0, 1.5f},
      {"sphere touching box", sphereAt(1, 2, 0, 0), boxAt(2, 2, 2, 0, 0, 0), 5, 1, 1, 0, 0, 0},
      {"sphere apart from box", sphereAt(1, 2.01f, 0, 0), boxAt(2, 2, 2, 0, 0, 0), 5, 0, 0, 0, 0, -2},
      {"box first, sphere second", boxAt(2, 2, 2, 0, 0, 0), sphereAt(0.5f, 1, 0, 0), 5, 1, -1, 0, 0, 0.5f},
      {"box sunk into box", boxAt(1, 1, 1, 0, 1.45f, 0), boxAt(4, 2, 4, 0, 0, 0), 5, 4, 0, 1, 0, 0.05f},
      {"box sunk into box, max 1", boxAt(1, 1, 1, 0.2f, 1.45f, 0), boxAt(4, 2, 4, 0, 0, 0), 1, 1, 0, 1, 0, 0.05f},
      {"boxes apart", boxAt(1, 1, 1, 0, 1.51f, 0), boxAt(4, 2, 4, 0, 0, 0), 5, 0, 0, 0, 0, -2},
      {"box on plane, max 5", boxAt(1, 1, 1, 0, 0.4f, 0), plane(0, 1, 0, 0), 5, 3, 0, 1, 0, 0.1f},
      {"box on plane, max 2", boxAt(1, 1, 1, 0, 0.4f, 0), plane(0, 1, 0, 0), 2, 2, 0, 1, 0, 0.1f},
      {"box on plane, max 0", boxAt(1, 1, 1, 0, 0.4f, 0), plane(0, 1, 0, 0), 0, 1, 0, 1, 0, 0.1f},
      {"plane first, box second", plane(0, 1, 0, 0), boxAt(1, 1, 1, 0, 0.4f, 0), 5, 3, 0, -1, 0, 0.1f},
      {"sphere in plane", sphereAt(1, 0, 0.5f, 0), plane(0, 1, 0, 0), 5, 1, 0, 1, 0, 0.5f},
      {"parallel capsules, max 2", capsuleAt(1, 2, 0, 0, 0, 1, 0, 0), capsuleAt(1, 2, 0.5f, 1.5f, 0, -1, 0, 0), 2, 2, 0,
       -1, 0, 0.5f},
      {"parallel capsules, max 1", capsuleAt(1, 2, 0, 0, 0, 1, 0, 0), capsuleAt(1, 2, 0.5f, 1.5f, 0, 1, 0, 0), 1, 1, 0,
       -1, 0, 0.5f},
      {"crossed capsules", capsuleAt(1, 2, 0, 0, 0, 1, 0, 0), capsuleAt(1, 2, 0, 1.5f, 0, 0, 0, 1), 5, 1, 0, -1, 0,
       0.5f},
      {"capsule and sphere", capsuleAt(1, 4, 0, 0, 0, 1, 0, 0), sphereAt(1, 1.5f, 1.5f, 0), 5, 1, 0, -1, 0, 0.5f},
      {"sphere and capsule", sphereAt(1, 1.5f, 1.5f, 0), capsuleAt(1, 4, 0, 0, 0, 1, 0, 0), 5, 1, 0, 1, 0, 0.5f},
      {"standing capsule on plane", capsuleAt(0.5f, 2, 0, 1.4f, 0, 0, 1, 0), plane(0, 1, 0, 0), 5, 1, 0, 1, 0, 0.1f},
      {"lying capsule on plane", capsuleAt(0.5f, 2, 0, 0.4f, 0, 1, 0, 0), plane(0, 1, 0, 0), 5, 2, 0, 1, 0, 0.1f},
      {"lying capsule on plane, max 1", capsuleAt(0.5f, 2, 0, 0.4f, 0, 1, 0, 0), plane(0, 1, 0, 0), 1, 1, 0, 1, 0,
       0.1f},
      {"lying capsule on box", capsuleAt(0.5f, 2, 0, 1.4f, 0, 1, 0, 0), boxAt(4, 2, 4, 0, 0, 0), 5, 2, 0, 1, 0, 0.1f},
      {"lying capsule on box, max 1", capsuleAt(0.5f, 2, 0, 1.4f, 0, 1, 0, 0), boxAt(4, 2, 4, 0, 0, 0), 1, 2, 0, 1, 0,
       0.1f},
      {"standing capsule on box", capsuleAt(0.5f, 2, 0, 2.4f, 0, 0, 1, 0), boxAt(4, 2, 4, 0, 0, 0), 5, 1, 0, 1, 0,
       0.1f},
      // Across a box edge the capsule lies along the diagonal normal: both ends touch.
      {"capsule along a box edge", capsuleAt(0.5f, 2, 1.3f, 1.3f, 0, 0, 0, 1), boxAt(2, 2, 2, 0, 0, 0), 5, 2,
       std::sqrt(0.5f), std::sqrt(0.5f), 0, 0.5f - 0.3f * std::sqrt(2.0f)},
      {"plane and plane", plane(0, 1, 0, 0), plane(0, 1, 0, 1), 5, 0, 0, 0, 0, -2},
  };
  for (SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    SContacts got = collide(c.o1.get(), c.o2.get(), c.nMax);
    ASSERT_EQ(got.n, c.nExpected);
    for (int i = 0; i < got.n; ++i) {
      expectNormal(got.points[i], c.nx, c.ny, c.nz);
      if (c.fDepth > -1) {
        EXPECT_NEAR(got.points[i].depth, c.fDepth, 1e-4f) << i;
      }
    }
  }
}

TEST(CollisionStd, ContactPositions) {
  {
    // Coincident spheres: at the first centre.
    GeomPtr a = sphereAt(1, 2, 3, 4), b = sphereAt(1, 2, 3, 4);
    SContacts c = collide(a.get(), b.get(), 5);
    EXPECT_FLOAT_EQ(c.points[0].pos[0], 2);
    EXPECT_FLOAT_EQ(c.points[0].pos[2], 4);
  }
  {
    // Parallel capsules with a maximum of 1: the middle of the overlap along the axis.
    GeomPtr a = capsuleAt(1, 2, 0, 0, 0, 1, 0, 0), b = capsuleAt(1, 2, 0.5f, 1.5f, 0, 1, 0, 0);
    SContacts c = collide(a.get(), b.get(), 1);
    EXPECT_NEAR(c.points[0].pos[0], 0.25f, 1e-5f);
    SContacts two = collide(a.get(), b.get(), 2);
    EXPECT_NEAR(two.points[0].pos[0], -0.5f, 1e-5f);
    EXPECT_NEAR(two.points[1].pos[0], 1.0f, 1e-5f);
  }
  {
    // The sunk box's four bottom corners.
    GeomPtr small = boxAt(1, 1, 1, 0, 1.45f, 0), big = boxAt(4, 2, 4, 0, 0, 0);
    SContacts c = collide(small.get(), big.get(), 5);
    float fSumX = 0, fSumZ = 0;
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(std::fabs(c.points[i].pos[0]), 0.5f, 1e-4f);
      EXPECT_NEAR(std::fabs(c.points[i].pos[2]), 0.5f, 1e-4f);
      fSumX += c.points[i].pos[0];
      fSumZ += c.points[i].pos[2];
    }
    EXPECT_NEAR(fSumX, 0, 1e-4f);
    EXPECT_NEAR(fSumZ, 0, 1e-4f);
  }
  {
    // Lying capsule on a box: the clipped ends of its lower line.
    GeomPtr cap = capsuleAt(0.5f, 2, 0, 1.4f, 0, 1, 0, 0), box = boxAt(4, 2, 4, 0, 0, 0);
    SContacts c = collide(cap.get(), box.get(), 5);
    EXPECT_NEAR(c.points[0].pos[0], -1, 1e-5f);
    EXPECT_NEAR(c.points[1].pos[0], 1, 1e-5f);
    EXPECT_NEAR(c.points[0].pos[1], 0.9f, 1e-5f);
  }
}

// A slightly tilted box: corners up to 0.01 outside the face touch at depth 0, further
// ones are dropped.
TEST(CollisionStd, BoxBoxKeepsShallowOutsidePoints) {
  struct SCase {
    float fLift;  // how far the high corners stand above the face
    int nExpected;
    int nZeroDepth;
  };
  const SCase cases[] = {{0.005f, 4, 2}, {0.0099f, 4, 2}, {0.02f, 2, 0}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.fLift);
    const float fSunk = 0.01f;
    const float fTilt = std::asin(fSunk + c.fLift);  // over a side of 1
    // The lowest corner (-0.5, -0.5) stands at 1 - fSunk.
    const float fCentreY = 1.0f - fSunk + 0.5f * std::sin(fTilt) + 0.5f * std::cos(fTilt);
    GeomPtr small = boxAt(1, 1, 1, 0, fCentreY, 0, fTilt), big = boxAt(4, 2, 4, 0, 0, 0);
    SContacts got = collide(small.get(), big.get(), 5);
    ASSERT_EQ(got.n, c.nExpected);
    int nZero = 0;
    for (int i = 0; i < got.n; ++i) {
      EXPECT_GE(got.points[i].depth, 0.0f);
      nZero += got.points[i].depth == 0.0f ? 1 : 0;
    }
    EXPECT_EQ(nZero, c.nZeroDepth);
  }
}

TEST(CollisionStd, BoxBoxEdgeContactIsOnePoint) {
  // Box 1 turned 45 degrees about z and x so that an edge meets box 2's edge.
  GeomPtr a(CreateBox(nullptr, 1, 1, 1)), b(CreateBox(nullptr, 1, 1, 1));
  float Rz[12], Rx[12], R[12];
  rotationAbout(Rz, 0, 0, 1, 0.7853982f);
  rotationAbout(Rx, 1, 0, 0, 0.7853982f);
  dMultiply0_333(R, Rz, Rx);
  GeomSetRotation(a.get(), R);
  GeomSetPosition(a.get(), 0, 1.1f, 0);
  float normal[3], depth;
  int code;
  ContactGeom contacts[8];
  const dxBox* ba = static_cast<const dxBox*>(a.get());
  const dxBox* bb = static_cast<const dxBox*>(b.get());
  int n = BoxBox(a->m_pPosition, a->m_pRotation, ba->m_afSides, b->m_pPosition, b->m_pRotation, bb->m_afSides, normal,
                 &depth, &code, 5, contacts, static_cast<int>(sizeof(ContactGeom)));
  ASSERT_GE(n, 1);
  EXPECT_GT(depth, 0.0f);
  // The normal points from box 1 towards box 2.
  EXPECT_LT(normal[1], 0.0f);
}

TEST(CollisionStd, CollideWithItselfAndEmptyEntries) {
  GeomPtr s = sphereAt(1, 0, 0, 0);
  ContactGeom c[12];
  EXPECT_EQ(Collide(s.get(), s.get(), 5, c, sizeof(ContactGeom)), 0);
  GeomPtr p1 = plane(0, 1, 0, 0);
  dxGeom set1, set2;
  set1.m_nType = set2.m_nType = dSetClass;
  EXPECT_EQ(Collide(&set1, &set2, 5, c, sizeof(ContactGeom)), 0);
  EXPECT_EQ(Collide(p1.get(), &set1, 5, c, sizeof(ContactGeom)), 0);
  EXPECT_EQ(Collide(&set1, p1.get(), 5, c, sizeof(ContactGeom)), 0);
  bool bSwapped = false;
  EXPECT_EQ(GetCollider(dBoxClass, dSphereClass, &bSwapped), &CollideSphereBox);
  EXPECT_TRUE(bSwapped);
  EXPECT_EQ(GetCollider(dSphereClass, dSphereClass, &bSwapped), &CollideSphereSphere);
  EXPECT_FALSE(bSwapped);
  EXPECT_EQ(GetCollider(dPlaneClass, dPlaneClass, &bSwapped), nullptr);
  EXPECT_EQ(GetCollider(7, 1, &bSwapped), nullptr);
}

TEST(CollisionStd, ContactsAtTheCallersStride) {
  struct SWide {
    ContactGeom geom;
    int nMarker;
  };
  SWide wide[5] = {};
  for (SWide& w : wide) w.nMarker = 77;
  GeomPtr box = boxAt(1, 1, 1, 0, 0.4f, 0), ground = plane(0, 1, 0, 0);
  int n = Collide(box.get(), ground.get(), 5, &wide[0].geom, static_cast<int>(sizeof(SWide)));
  ASSERT_EQ(n, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(wide[i].nMarker, 77);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(wide[i].geom.depth, 0.1f, 1e-5f);
}

TEST(CollisionStd, IntersectRectQuad) {
  const float h[2] = {1, 1};
  // A quad wholly inside stays as it is.
  const float inside[8] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  float ret[16];
  EXPECT_EQ(intersectRectQuad(h, inside, ret), 4);
  // A corner exactly on the rectangle's edge counts as outside: it comes back only as the
  // crossing of each of its two edges.
  const float onEdge[8] = {1, 0, 0, -0.5f, -0.5f, 0, 0, 0.5f};
  ASSERT_EQ(intersectRectQuad(h, onEdge, ret), 5);
  EXPECT_FLOAT_EQ(ret[0], 1);
  EXPECT_FLOAT_EQ(ret[8], 1);
  // A larger quad turned 45 degrees is cut to an octagon.
  const float big[8] = {0, -1.3f, 1.3f, 0, 0, 1.3f, -1.3f, 0};
  EXPECT_EQ(intersectRectQuad(h, big, ret), 8);
  // A quad outside gives nothing.
  const float outside[8] = {2, 2, 3, 2, 3, 3, 2, 3};
  EXPECT_EQ(intersectRectQuad(h, outside, ret), 0);
}

TEST(CollisionStd, CullPointsSpreadsAndSurvivesALine) {
  const float square[8] = {1, 1, -1, 1, -1, -1, 1, -1};
  int iret[4];
  cullPoints(4, square, 2, 0, iret);
  EXPECT_EQ(iret[0], 0);
  EXPECT_EQ(iret[1], 2);  // the opposite corner
  // Points on one line: the mean stands in for the centroid, indices stay distinct.
  const float line[8] = {0, 0, 1, 1, 2, 2, 3, 3};
  cullPoints(4, line, 3, 1, iret);
  EXPECT_EQ(iret[0], 1);
  EXPECT_NE(iret[1], iret[0]);
  EXPECT_NE(iret[2], iret[0]);
  EXPECT_NE(iret[2], iret[1]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GE(iret[i], 0);
    EXPECT_LT(iret[i], 4);
  }
}

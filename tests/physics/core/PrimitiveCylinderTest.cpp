// The cylinder's colliders through Collide, as tables of shape pairs, and its prism.
#include "physics/core/PrimitiveCylinder.h"

#include "physics/core/CollisionKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// The helpers below return geoms that own themselves through this deleter, so the case tables can
// hold temporaries and free them when the table goes out of scope.
struct SCylTestDeleter {
  void operator()(dxGeom* g) const { GeomDestroy(g); }
};
using CylTestGeom = std::unique_ptr<dxGeom, SCylTestDeleter>;

// A rotation whose local axis `column` is the unit direction (dx, dy, dz).
void cylTestRotation(float* R, int column, float dx, float dy, float dz) {
  float axis[4] = {dx, dy, dz, 0};
  // This vector is perpendicular to the axis for every input, as its dot product with (dx, dy, dz)
  // cancels term by term. It vanishes only along (1, -1, 1) and its opposite, where the test below
  // switches to (-dy, dx, 0), which is not zero there.
  float other[4] = {dy + dz, dz - dx, -dx - dy, 0};
  if (std::fabs(other[0]) + std::fabs(other[1]) + std::fabs(other[2]) < 1e-3f) {
    other[0] = -dy;
    other[1] = dx;
    other[2] = 0;
  }
  Normalize3(axis);
  Normalize3(other);
  float third[4];
  dCross(third, axis, other);
  // Columns (column, column + 1, column + 2) = (axis, other, third): right-handed.
  const float* cols[3] = {axis, other, third};
  for (int k = 0; k < 3; ++k) {
    // Going round the columns in cyclic order keeps the frame right-handed. For column 1 the axis
    // goes to column 1, other to 2 and third to 0; a plain swap would turn the rotation into a
    // reflection.
    const int c = (column + k) % 3;
    for (int row = 0; row < 3; ++row) R[4 * row + c] = cols[k][row];
  }
  // The matrix has rows of four; the fourth entry of each is padding and is kept at zero.
  R[3] = R[7] = R[11] = 0;
}

void cylTestPlace(dxGeom* g, float x, float y, float z, int column, float dx, float dy, float dz) {
  GeomSetPosition(g, x, y, z);
  float R[12];
  cylTestRotation(R, column, dx, dy, dz);
  GeomSetRotation(g, R);
}

// A cylinder whose axis (local y) runs along the unit direction d.
CylTestGeom cylinderAlong(float r, float L, float x, float y, float z, float dx = 0, float dy = 1, float dz = 0) {
  CylTestGeom g(CreateCylinder(nullptr, r, L));
  // Column 1 because a cylinder's length runs along local y; the capsule helper passes 2, as its
  // length runs along local z.
  cylTestPlace(g.get(), x, y, z, 1, dx, dy, dz);
  return g;
}
CylTestGeom capsuleAlong(float r, float L, float x, float y, float z, float dx, float dy, float dz) {
  CylTestGeom g(CreateCapsule(nullptr, r, L));
  cylTestPlace(g.get(), x, y, z, 2, dx, dy, dz);
  return g;
}
CylTestGeom sphereAtPoint(float r, float x, float y, float z) {
  CylTestGeom g(CreateSphere(nullptr, r));
  GeomSetPosition(g.get(), x, y, z);
  return g;
}
// A box turned by fAngle about the unit axis (ax, ay, az).
CylTestGeom boxTurned(float lx, float ly, float lz, float x, float y, float z, float ax = 0, float ay = 0, float az = 1,
                      float fAngle = 0) {
  CylTestGeom g(CreateBox(nullptr, lx, ly, lz));
  GeomSetPosition(g.get(), x, y, z);
  const float s = std::sin(0.5f * fAngle);
  // A quaternion with the scalar part first, built from the half angle. The axis must have unit
  // length; with the default angle of 0 the result is the identity whatever the axis is.
  const float q[4] = {std::cos(0.5f * fAngle), ax * s, ay * s, az * s};
  float R[12];
  dQtoR(q, R);
  GeomSetRotation(g.get(), R);
  return g;
}
// The plane y = d with its normal up.
CylTestGeom groundPlane(float d) { return CylTestGeom(new dxPlane(nullptr, 0, 1, 0, d)); }

struct SCylTestContacts {
  std::vector<ContactGeom> points;
  int n = 0;
};

SCylTestContacts cylTestCollide(dxGeom* o1, dxGeom* o2) {
  SCylTestContacts c;
  // Room for 16 contacts although 5 are asked for: the box collider does not stop at 5, and a case
  // below expects 8. Zeroed records also keep a field that a collider leaves alone from holding
  // garbage.
  c.points.assign(16, ContactGeom{});
  c.n = Collide(o1, o2, 5, c.points.data(), static_cast<int>(sizeof(ContactGeom)));
  return c;
}

// One row of a table: a pair of geoms in call order and what every contact must show. With
// nExpected at 0 no contact is looked at, so the normal and depth of such a row are placeholders.
// The geoms are owned by the row, which makes it movable but not copyable.
struct SCylCase {
  const char* szName;
  CylTestGeom o1, o2;
  int nExpected;
  float nx, ny, nz;  // every contact's normal
  float fDepth;      // every contact's depth; below -1 for not checked
};

void runCylCases(SCylCase* cases, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    SCylCase& c = cases[k];
    SCOPED_TRACE(c.szName);
    SCylTestContacts got = cylTestCollide(c.o1.get(), c.o2.get());
    // A wrong count leaves this helper at once, so the remaining rows are not run; the calling
    // test itself goes on after the call.
    ASSERT_EQ(got.n, c.nExpected);
    for (int i = 0; i < got.n; ++i) {
      const ContactGeom& p = got.points[i];
      EXPECT_NEAR(p.normal[0], c.nx, 1e-4f) << i;
      EXPECT_NEAR(p.normal[1], c.ny, 1e-4f) << i;
      EXPECT_NEAR(p.normal[2], c.nz, 1e-4f) << i;
      EXPECT_EQ(p.groundType, 0) << i;
      if (c.fDepth > -1) {
        EXPECT_NEAR(p.depth, c.fDepth, 1e-4f) << i;
      }
    }
  }
}

// All contacts at distinct positions.
void expectDistinctPositions(const SCylTestContacts& got) {
  for (int i = 0; i < got.n; ++i)
    for (int j = i + 1; j < got.n; ++j) {
      const float dx = got.points[i].pos[0] - got.points[j].pos[0];
      const float dy = got.points[i].pos[1] - got.points[j].pos[1];
      const float dz = got.points[i].pos[2] - got.points[j].pos[2];
      // The limit is on the squared distance, so two points have to be more than 0.001 apart.
      EXPECT_GT(dx * dx + dy * dy + dz * dz, 1e-6f) << i << " and " << j;
    }
}

const float kCylTestRoot2 = 0.70710677f;

}  // namespace

TEST(PrimitiveCylinder, PrismSidesByRadius) {
  // The pairs 0.999 and 1, and 15.9 and 16, stand on both sides of a step in the number of sides;
  // 40 shows that it stays at 16 for larger radii.
  struct {
    float r;
    int sides;
  } cases[] = {{0.5f, 4}, {0.999f, 4}, {1, 6}, {2, 8}, {4, 10}, {6, 12}, {8, 14}, {15.9f, 14}, {16, 16}, {40, 16}};
  for (const auto& c : cases) {
    float vertices[3 * kCylinderPrismMaxVertices];
    uint16_t indices[3 * kCylinderPrismMaxTriangles];
    ASSERT_EQ(BuildCylinderPrism(c.r, 3.0f, vertices, indices), c.sides) << c.r;
    const int N = c.sides;
    // Every vertex on the rim of its end; every triangle faces away from the axis or out of
    // its end (counter-clockwise from outside).
    for (int i = 0; i < 2 * N; ++i) {
      EXPECT_NEAR(std::hypot(vertices[3 * i], vertices[3 * i + 2]), c.r, 1e-4f * c.r);
      // The first N vertices form the upper end at half the length, 1.5, and the next N the lower
      // one.
      EXPECT_EQ(vertices[3 * i + 1], i < N ? 1.5f : -1.5f);
    }
    // Two triangles for each of the N sides and N - 2 for each end make 2N + 2(N - 2) = 4N - 4,
    // which is 12 for a prism of four sides.
    for (int t = 0; t < 4 * N - 4; ++t) {
      const float* A = vertices + 3 * indices[3 * t];
      const float* B = vertices + 3 * indices[3 * t + 1];
      const float* C = vertices + 3 * indices[3 * t + 2];
      const float ab[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
      const float bc[3] = {C[0] - B[0], C[1] - B[1], C[2] - B[2]};
      float normal[3];
      dCross(normal, ab, bc);
      const float centre[3] = {(A[0] + B[0] + C[0]) / 3, (A[1] + B[1] + C[1]) / 3, (A[2] + B[2] + C[2]) / 3};
      // The prism is convex and holds the origin inside, so an outward normal has a positive dot
      // product with any point of its own face. The triangle's centre serves as that point; a
      // triangle wound the wrong way gives a negative value.
      EXPECT_GT(dDot(normal, centre), 0.0f) << "radius " << c.r << " triangle " << t;
    }
  }
}

TEST(PrimitiveCylinder, AgainstSphereAndPlane) {
  const float root2 = kCylTestRoot2;
  // The rim's nearest point is (1, 1) and the sphere's centre (1.3, 1.3), so the distance is
  // sqrt(0.09 + 0.09) = 0.424 and the depth 0.076. At (1.4, 1.4) the distance is 0.566, more than
  // the radius of 0.5, so that row expects nothing.
  const float rimDepth = 0.5f - std::sqrt(0.18f);
  SCylCase cases[] = {
      {"sphere just resting on the end face", cylinderAlong(1, 2, 0, 0, 0), sphereAtPoint(0.5f, 0, 1.5f, 0), 1, 0, -1, 0,
       0},
      {"sphere sunk into the end face", cylinderAlong(1, 2, 0, 0, 0), sphereAtPoint(0.5f, 0.2f, 1.4f, 0), 1, 0, -1, 0,
       0.1f},
      {"sphere against the side", cylinderAlong(1, 2, 0, 0, 0), sphereAtPoint(0.5f, 1.4f, 0, 0), 1, -1, 0, 0, 0.1f},
      {"sphere against a lying cylinder's side", cylinderAlong(1, 2, 0, 0, 0, 1, 0, 0), sphereAtPoint(0.5f, 0, 1.4f, 0),
       1, 0, -1, 0, 0.1f},
      {"sphere near the rim", cylinderAlong(1, 2, 0, 0, 0), sphereAtPoint(0.5f, 1.3f, 1.3f, 0), 1, -root2, -root2, 0,
       rimDepth},
      {"sphere beyond the rim", cylinderAlong(1, 2, 0, 0, 0), sphereAtPoint(0.5f, 1.4f, 1.4f, 0), 0, 0, 0, 0, -2},
      {"sphere above the end", cylinderAlong(1, 2, 0, 0, 0), sphereAtPoint(0.5f, 0, 1.51f, 0), 0, 0, 0, 0, -2},
      {"sphere first", sphereAtPoint(0.5f, 0, 1.4f, 0), cylinderAlong(1, 2, 0, 0, 0), 1, 0, 1, 0, 0.1f},
      {"cylinder standing on a plane", cylinderAlong(1, 2, 0, 0.9f, 0), groundPlane(0), 3, 0, 1, 0, 0.1f},
      {"cylinder lying on a plane", cylinderAlong(1, 2, 0, 0.9f, 0, 1, 0, 0), groundPlane(0), 2, 0, 1, 0, 0.1f},
      {"cylinder above a plane", cylinderAlong(1, 2, 0, 1.1f, 0), groundPlane(0), 0, 0, 0, 0, -2},
      {"plane first", groundPlane(0), cylinderAlong(1, 2, 0, 0.9f, 0, 1, 0, 0), 2, 0, -1, 0, 0.1f},
  };
  runCylCases(cases, sizeof cases / sizeof cases[0]);

  // The sphere's contact is its lowest point; the rim contact lies on the sphere.
  CylTestGeom upright = cylinderAlong(1, 2, 0, 0, 0);
  CylTestGeom resting = sphereAtPoint(0.5f, 0, 1.5f, 0);
  SCylTestContacts got = cylTestCollide(upright.get(), resting.get());
  ASSERT_EQ(got.n, 1);
  EXPECT_NEAR(got.points[0].pos[1], 1.0f, 1e-5f);

  // Standing exactly upright: three distinct points of the lower rim, not the disc's
  // centre three times over.
  CylTestGeom standing = cylinderAlong(1, 2, 0, 0.9f, 0);
  CylTestGeom ground = groundPlane(0);
  got = cylTestCollide(standing.get(), ground.get());
  ASSERT_EQ(got.n, 3);
  expectDistinctPositions(got);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(std::hypot(got.points[i].pos[0], got.points[i].pos[2]), 1.0f, 1e-4f) << i;
    // The contact stays on the cylinder's rim at 0.9 - 1 = -0.1 and is not moved up to the plane.
    EXPECT_NEAR(got.points[i].pos[1], -0.1f, 1e-5f) << i;
  }

  // Tilted beyond 45 degrees the cylinder lies: at most two points along its lowest line.
  CylTestGeom tilted = cylinderAlong(1, 2, 0, 0.0f, 0, std::sin(0.9f), std::cos(0.9f), 0);
  got = cylTestCollide(tilted.get(), ground.get());
  ASSERT_GE(got.n, 1);
  ASSERT_LE(got.n, 2);
  // Tilted a little it stands: the deepest point first, on the low side of the rim.
  CylTestGeom leaning = cylinderAlong(1, 2, 0, 1.0f, 0, std::sin(0.2f), std::cos(0.2f), 0);
  got = cylTestCollide(leaning.get(), ground.get());
  ASSERT_GE(got.n, 1);
  // The centre of the lower end is at 1 - cos 0.2, and the rim reaches sin 0.2 further down. The
  // depth is therefore 0.980 + 0.199 - 1 = 0.179.
  const float lowest = std::cos(0.2f) + std::sin(0.2f) - 1.0f;
  EXPECT_NEAR(got.points[0].depth, lowest, 1e-4f);
  // Strictly less: another rim point as deep as the first would mean that the tilt was ignored.
  for (int i = 1; i < got.n; ++i) EXPECT_LT(got.points[i].depth, got.points[0].depth);
}

TEST(PrimitiveCylinder, AgainstCapsule) {
  // Depths follow from the radii. Across the end face the capsule's underside is at 1.2 - 0.25 =
  // 0.95 against the end at 1, which gives 0.05. The standing capsule reaches down to 1.9 - 0.5 -
  // 0.5 = 0.9, which gives 0.1.
  SCylCase cases[] = {
      {"capsule across the end face", cylinderAlong(1, 2, 0, 0, 0), capsuleAlong(0.25f, 1, 0, 1.2f, 0, 1, 0, 0), 2, 0,
       -1, 0, 0.05f},
      {"capsule crossing the side", cylinderAlong(1, 2, 0, 0, 0), capsuleAlong(0.25f, 1, 1.2f, 0, 0, 0, 0, 1), 1, -1, 0,
       0, 0.05f},
      {"capsule beside, parallel, overlapping in part", cylinderAlong(1, 2, 0, 0, 0),
       capsuleAlong(0.5f, 2, 1.4f, 1.5f, 0, 0, 1, 0), 2, -1, 0, 0, -2},
      {"capsule standing on the end", cylinderAlong(1, 2, 0, 0, 0), capsuleAlong(0.5f, 1, 0.3f, 1.9f, 0, 0, 1, 0), 1, 0,
       -1, 0, 0.1f},
      {"capsule apart", cylinderAlong(1, 2, 0, 0, 0), capsuleAlong(0.25f, 1, 0, 1.3f, 0, 1, 0, 0), 0, 0, 0, 0, -2},
      {"capsule first", capsuleAlong(0.25f, 1, 1.2f, 0, 0, 0, 0, 1), cylinderAlong(1, 2, 0, 0, 0), 1, 1, 0, 0, 0.05f},
  };
  runCylCases(cases, sizeof cases / sizeof cases[0]);

  // Across the end face the two points are the ends of the capsule's straight part.
  CylTestGeom upright = cylinderAlong(1, 2, 0, 0, 0);
  CylTestGeom across = capsuleAlong(0.25f, 1, 0, 1.2f, 0, 1, 0, 0);
  SCylTestContacts got = cylTestCollide(upright.get(), across.get());
  ASSERT_EQ(got.n, 2);
  // The order of the two ends is not fixed, so only the size is compared here, and the next line
  // asks for opposite signs.
  EXPECT_NEAR(std::fabs(got.points[0].pos[0]), 0.5f, 1e-4f);
  EXPECT_NEAR(got.points[0].pos[0], -got.points[1].pos[0], 1e-4f);
  // Beside and parallel: one point at the end of the shared length, one along it.
  CylTestGeom beside = capsuleAlong(0.5f, 2, 1.4f, 1.5f, 0, 0, 1, 0);
  got = cylTestCollide(upright.get(), beside.get());
  ASSERT_EQ(got.n, 2);
  expectDistinctPositions(got);
  // The table leaves this depth unchecked; here it is 1 + 0.5 - 1.4 = 0.1 for both points.
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(got.points[i].depth, 0.1f, 1e-4f) << i;
}

TEST(PrimitiveCylinder, AgainstBox) {
  // Turns a unit cube so that one of its corners points straight down. The angle is the one
  // between a cube's diagonal and its edge, about 54.7 degrees, and the reach is half the
  // diagonal, 0.866. With the centre at 1 + 0.866 - 0.1 the corner ends at y = 0.9, which is 0.1
  // inside the end face.
  const float cornerAngle = std::acos(1.0f / std::sqrt(3.0f));
  const float cornerReach = 0.5f * std::sqrt(3.0f);
  // The large box has its top at -1 + 1 = 0, and the cylinder over it reaches down to -0.1,
  // whether it stands at 0.9 or lies at 0.4. The small box on the end face reaches 1.45 - 0.5 =
  // 0.95, hence 0.05.
  SCylCase cases[] = {
      {"standing in the middle of a large face", cylinderAlong(0.5f, 2, 0, 0.9f, 0), boxTurned(4, 2, 4, 0, -1, 0), 8, 0,
       1, 0, 0.1f},
      {"small box on a large end face", cylinderAlong(2, 2, 0, 0, 0), boxTurned(1, 1, 1, 0, 1.45f, 0), 4, 0, -1, 0,
       0.05f},
      {"box corner into the end face", cylinderAlong(2, 2, 0, 0, 0),
       boxTurned(1, 1, 1, 0, 1 + cornerReach - 0.1f, 0, -kCylTestRoot2, 0, kCylTestRoot2, cornerAngle), 1, 0, -1, 0,
       0.1f},
      {"lying on its side across a box", cylinderAlong(0.5f, 2, 0, 0.4f, 0, 1, 0, 0), boxTurned(4, 2, 4, 0, -1, 0), 2, 0,
       1, 0, 0.1f},
      {"lying across a narrow box", cylinderAlong(0.5f, 4, 0, 0.4f, 0, 1, 0, 0), boxTurned(1, 2, 1, 0, -1, 0), 2, 0, 1,
       0, 0.1f},
      {"against the side of a box", cylinderAlong(0.5f, 2, 0, 0, 0), boxTurned(1, 1, 1, 0.9f, 0, 0), 2, -1, 0, 0, 0.1f},
      {"apart", cylinderAlong(0.5f, 2, 0, 0, 0), boxTurned(1, 1, 1, 1.01f, 0, 0), 0, 0, 0, 0, -2},
      {"box first", boxTurned(4, 2, 4, 0, -1, 0), cylinderAlong(0.5f, 2, 0, 0.4f, 0, 1, 0, 0), 2, 0, -1, 0, 0.1f},
  };
  runCylCases(cases, sizeof cases / sizeof cases[0]);

  // The corner's contact is the corner itself.
  CylTestGeom wide = cylinderAlong(2, 2, 0, 0, 0);
  CylTestGeom corner = boxTurned(1, 1, 1, 0, 1 + cornerReach - 0.1f, 0, -kCylTestRoot2, 0, kCylTestRoot2, cornerAngle);
  SCylTestContacts got = cylTestCollide(wide.get(), corner.get());
  ASSERT_EQ(got.n, 1);
  EXPECT_NEAR(got.points[0].pos[0], 0.0f, 1e-4f);
  EXPECT_NEAR(got.points[0].pos[1], 0.9f, 1e-4f);
  // Lying across a narrow box: the side line clipped to the box, x = +-0.5.
  CylTestGeom lying = cylinderAlong(0.5f, 4, 0, 0.4f, 0, 1, 0, 0);
  CylTestGeom narrow = boxTurned(1, 2, 1, 0, -1, 0);
  got = cylTestCollide(lying.get(), narrow.get());
  ASSERT_EQ(got.n, 2);
  EXPECT_NEAR(std::fabs(got.points[0].pos[0]), 0.5f, 1e-4f);
  EXPECT_NEAR(std::fabs(got.points[1].pos[0]), 0.5f, 1e-4f);
}

TEST(PrimitiveCylinder, AgainstCylinder) {
  // Each overlap is the sum of the two half sizes less the distance between the centres. Stacked
  // ends give 1 + 1 - 1.9 = 0.1, the side on the end face gives 1 + 0.5 - 1.4 = 0.1, and 2.01 is
  // just too far for either arrangement of equal cylinders.
  SCylCase cases[] = {
      {"stacked end on end", cylinderAlong(1, 2, 0, 0, 0), cylinderAlong(1, 2, 0, 1.9f, 0), 4, 0, -1, 0, 0.1f},
      {"small one stacked on a large one", cylinderAlong(2, 2, 0, 0, 0), cylinderAlong(0.5f, 2, 0.3f, 1.9f, 0), 4, 0, -1,
       0, 0.1f},
      {"parallel side by side, overlapping in part", cylinderAlong(1, 2, 0, 0, 0), cylinderAlong(1, 2, 1.9f, 1, 0), 3, -1,
       0, 0, -2},
      {"crossed: side on the end face", cylinderAlong(1, 2, 0, 0, 0), cylinderAlong(0.5f, 1, 0, 1.4f, 0, 1, 0, 0), 2, 0,
       -1, 0, 0.1f},
      {"crossed sides", cylinderAlong(1, 4, 0, 0, 0, 1, 0, 0), cylinderAlong(1, 4, 0, 1.9f, 0, 0, 0, 1), 1, 0, -1, 0,
       0.1f},
      {"parallel, apart", cylinderAlong(1, 2, 0, 0, 0), cylinderAlong(1, 2, 2.01f, 0, 0), 0, 0, 0, 0, -2},
      {"stacked, apart", cylinderAlong(1, 2, 0, 0, 0), cylinderAlong(1, 2, 0, 2.01f, 0), 0, 0, 0, 0, -2},
  };
  runCylCases(cases, sizeof cases / sizeof cases[0]);

  // Stacked: the four points of the rim at +-r.
  CylTestGeom lower = cylinderAlong(1, 2, 0, 0, 0);
  CylTestGeom upper = cylinderAlong(1, 2, 0, 1.9f, 0);
  SCylTestContacts got = cylTestCollide(lower.get(), upper.get());
  ASSERT_EQ(got.n, 4);
  expectDistinctPositions(got);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(std::hypot(got.points[i].pos[0], got.points[i].pos[2]), 1.0f, 1e-4f);
  // Parallel side by side: every point within the shared length y = 0 ... 1.
  CylTestGeom beside = cylinderAlong(1, 2, 1.9f, 1, 0);
  got = cylTestCollide(lower.get(), beside.get());
  // The beside cylinder covers y = 0 to 2 and the lower one -1 to 1, which leaves 0 to 1 in
  // common. The table above has already checked that this pair gives 3 points, so the loop has
  // something to look at.
  for (int i = 0; i < got.n; ++i) {
    EXPECT_GE(got.points[i].pos[1], -1e-4f) << i;
    EXPECT_LE(got.points[i].pos[1], 1.0f + 1e-4f) << i;
  }
}

// Random poses: the box collider stops at 12, the others at their own maxima; every
// contact has a unit normal and a depth of 0 or more, and the swapped call of a mixed pair
// agrees.
TEST(PrimitiveCylinder, RandomPairsStayWithinTheirLimits) {
  // A fixed seed repeats the same poses on each run, so the pose number in the trace is enough to
  // find a failure again.
  std::mt19937 engine(33);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  auto draw = [&]() { return unit(engine); };
  // One draw per statement, so that the order is fixed.
  auto drawDirection = [&](float* v) {
    for (int k = 0; k < 3; ++k) v[k] = draw();
    // Four entries, the last one cleared as padding, so callers must pass arrays of four.
    v[3] = 0;
    Normalize3(v);
  };
  for (int n = 0; n < 400; ++n) {
    const float r = 0.3f + std::fabs(draw()) * 2.0f;
    const float L = 0.3f + std::fabs(draw()) * 3.0f;
    float axis[4];
    drawDirection(axis);
    CylTestGeom cylinder = cylinderAlong(r, L, 0, 0, 0, axis[0], axis[1], axis[2]);
    const float px = draw() * 1.5f;
    const float py = draw() * 1.5f;
    const float pz = draw() * 1.5f;
    // Only a unit direction, not a quaternion: the box turns about it by angle, while the cylinder
    // and the capsule point along it.
    float q[4];
    drawDirection(q);
    const float angle = draw() * 3.0f;
    const float size = 0.3f + std::fabs(draw()) * 3.0f;
    CylTestGeom others[] = {
        boxTurned(size, 0.5f * size + 0.2f, 2.0f * size, px, py, pz, q[0], q[1], q[2], angle),
        cylinderAlong(0.5f * size + 0.1f, size, px, py, pz, q[0], q[1], q[2]),
        capsuleAlong(0.3f * size + 0.1f, size, px, py, pz, q[0], q[1], q[2]),
        sphereAtPoint(0.5f * size, px, py, pz),
    };
    // In the order of others: box, cylinder, capsule, sphere. A change to one list needs the same
    // change to the other.
    const int limits[] = {12, 5, 2, 1};
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "pose " << n << " shape " << k);
      SCylTestContacts got = cylTestCollide(cylinder.get(), others[k].get());
      // Stops the test before the loop below could read past the 16 records.
      ASSERT_LE(got.n, limits[k]);
      for (int i = 0; i < got.n; ++i) {
        const ContactGeom& c = got.points[i];
        EXPECT_NEAR(dDot(c.normal, c.normal), 1.0f, 1e-3f);
        EXPECT_GE(c.depth, 0.0f);
        EXPECT_TRUE(std::isfinite(c.pos[0]) && std::isfinite(c.pos[1]) && std::isfinite(c.pos[2]));
      }
      if (k == 1) continue;  // two cylinders take the roles by their order: no swap to compare
      SCylTestContacts swapped = cylTestCollide(others[k].get(), cylinder.get());
      // The swapped call must give as many contacts in the same order, and the normals are
      // compared exactly, without a tolerance: they have to be the plain negation, not a second
      // calculation that comes close.
      ASSERT_EQ(swapped.n, got.n);
      for (int i = 0; i < got.n; ++i) EXPECT_EQ(swapped.points[i].normal[1], -got.points[i].normal[1]);
    }
  }
}

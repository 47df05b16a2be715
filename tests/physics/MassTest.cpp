// Mass builders and transformations against double-precision references.
#include "physics/core/Mass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Compares what the mass functions store (mass, centre and a 3x3 tensor kept as rows of four
// floats) with textbook formulas evaluated in double. The builder test draws its shapes from a
// seeded engine, while the edge-case tests use numbers that can be worked by hand. The
// transformation tests start from a box centred on the origin and compare a translated, rotated,
// scaled or summed copy with the original. The checking functions come in two kinds, one that
// reports bad data to the caller and one that stops the process, so the latter runs inside death
// tests.
const double kMassTestPi = 3.14159265358979323846;

// Element (i, j) sits at 4 * i + j, which puts the diagonal at 0, 5 and 10. The entries above it
// must be exactly zero, whatever the tolerance.
void expectDiagonal(const Mass& m, double a, double b, double c, double tolerance) {
  EXPECT_NEAR(m.inertia[0], a, tolerance);
  EXPECT_NEAR(m.inertia[5], b, tolerance);
  EXPECT_NEAR(m.inertia[10], c, tolerance);
  EXPECT_EQ(m.inertia[1], 0.0f);
  EXPECT_EQ(m.inertia[2], 0.0f);
  EXPECT_EQ(m.inertia[6], 0.0f);
}

// One float per call, drawn in order.
float nextFloat(std::mt19937& engine, float fLow, float fHigh) {
  std::uniform_real_distribution<float> range(fLow, fHigh);
  return range(engine);
}

}  // namespace

TEST(PhysicsMass, BuildersAgainstReferences) {
  std::mt19937 engine(31);
  for (int n = 0; n < 100; n++) {
    float d = nextFloat(engine, 0.1f, 3.0f);
    float r = nextFloat(engine, 0.1f, 2.0f);
    // The length may come out at or near zero, where a capsule turns into a sphere and a cylinder
    // loses its mass. The small absolute terms added to the tolerances below cover that, since a
    // purely relative one would shrink to nothing.
    float l = nextFloat(engine, 0.0f, 4.0f);
    float lx = nextFloat(engine, 0.1f, 3.0f);
    float ly = nextFloat(engine, 0.1f, 3.0f);
    float lz = nextFloat(engine, 0.1f, 3.0f);
    Mass m;
    double sphere = d * 4.0 / 3.0 * kMassTestPi * r * r * r;
    MassSetSphere(&m, d, r);
    EXPECT_NEAR(m.mass, sphere, sphere * 1e-5);
    expectDiagonal(m, 0.4 * sphere * r * r, 0.4 * sphere * r * r, 0.4 * sphere * r * r, sphere * 1e-4);
    double M1 = kMassTestPi * r * r * l * d, M2 = 4.0 / 3.0 * kMassTestPi * r * r * r * d;
    // M1 is the cylinder and M2 the two half-spheres. Moving the half-spheres out by l / 2 adds l
    // * l / 4, and their own centroid offset of 3/8 r gives the 0.375 * r * l term.
    double cross = M1 * (0.25 * r * r + l * l / 12.0) + M2 * (0.4 * r * r + 0.375 * r * l + 0.25 * l * l);
    double axial = (0.5 * M1 + 0.4 * M2) * r * r;
    // Direction 2 is the y axis, so the axial value is expected at index 5. The cylinder below
    // uses 3 and has it at index 10.
    MassSetCapsule(&m, d, 2, r, l);
    EXPECT_NEAR(m.mass, M1 + M2, (M1 + M2) * 1e-5);
    expectDiagonal(m, cross, axial, cross, cross * 1e-4 + 1e-6);
    double cyl = kMassTestPi * r * r * l * d;
    MassSetCylinder(&m, d, 3, r, l);
    EXPECT_NEAR(m.mass, cyl, cyl * 1e-5 + 1e-7);
    double cylCross = cyl * (0.25 * r * r + l * l / 12.0);
    expectDiagonal(m, cylCross, cylCross, 0.5 * cyl * r * r, cylCross * 1e-4 + 1e-6);
    double box = double(lx) * ly * lz * d;
    MassSetBox(&m, d, lx, ly, lz);
    EXPECT_NEAR(m.mass, box, box * 1e-5);
    expectDiagonal(m, box / 12 * (ly * ly + lz * lz), box / 12 * (lx * lx + lz * lz), box / 12 * (lx * lx + ly * ly),
                   box * 1e-4);
  }
}

TEST(PhysicsMass, EdgeCasesOfTheBuilders) {
  Mass capsule, sphere;
  // With no length only the two half-spheres remain, so the whole tensor must match a sphere of
  // the same radius and density, padding included.
  MassSetCapsule(&capsule, 2.0f, 1, 0.5f, 0.0f);
  MassSetSphere(&sphere, 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(capsule.mass, sphere.mass);
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(capsule.inertia[i], sphere.inertia[i]);
  Mass total;
  MassSetBoxTotal(&total, 12.0f, 1, 2, 3);
  // 12 / 12 * (2 * 2 + 3 * 3) = 13, then 1 + 9 = 10 and 1 + 4 = 5. The sphere below gives 0.4 * 5
  // * 2 * 2 = 8.
  expectDiagonal(total, 13, 10, 5, 1e-5);
  MassSetSphereTotal(&total, 5.0f, 2.0f);
  expectDiagonal(total, 8, 8, 8, 1e-5);
  // A direction outside 1..3 names no axis: only the mass is set.
  MassSetCylinder(&total, 1.0f, 4, 1.0f, 1.0f);
  // The tensor held 8, 8, 8 from the sphere before, so the zeros show that the builder clears old
  // values first.
  expectDiagonal(total, 0, 0, 0, 0);
}

TEST(PhysicsMass, ParametersFromDataReportInsteadOfStopping) {
  Mass m;
  // The last three arguments are the xy, xz and yz entries, and the checks below find them
  // mirrored under the diagonal.
  EXPECT_EQ(MassSetParameters(&m, 2, 0, 0, 0, 1, 1, 1, 0.1f, 0.2f, 0.3f), 1);
  EXPECT_EQ(m.inertia[1], 0.1f);
  EXPECT_EQ(m.inertia[4], 0.1f);
  EXPECT_EQ(m.inertia[8], 0.2f);
  EXPECT_EQ(m.inertia[9], 0.3f);
  EXPECT_EQ(MassSetParameters(&m, -1, 0, 0, 0, 1, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(MassSetParameters(&m, 1, 0, 0, 0, 1, -1, 1, 0, 0, 0), 0);
  // A centre 10 away from the origin with mass 1 needs a tensor of at least 100 about y and z.
  // Only 1 is given, so no real body fits the data.
  EXPECT_EQ(MassSetParameters(&m, 1, 10, 0, 0, 1, 1, 1, 0, 0, 0), 0);
  const char* szError = nullptr;
  // Zero mass is refused as well, with the same text as a negative one.
  m.mass = 0.0f;
  EXPECT_EQ(checkMassReport(&m, &szError), 0);
  EXPECT_STREQ(szError, "Mass is negative");
}

TEST(PhysicsMass, CheckMassRules) {
  Mass m;
  MassSetParameters(&m, 1, 10, 0, 0, 1, 1, 1, 0, 0, 0);
  // An impossible centre only makes checkMass return 0, whereas a bad mass or a tensor that is not
  // positive definite stops the process.
  EXPECT_EQ(checkMass(&m), 0);
  MassSetBoxTotal(&m, 1, 1, 1, 1);
  EXPECT_EQ(checkMass(&m), 1);
  m.mass = -1.0f;
  EXPECT_DEATH(checkMass(&m), "Mass is negative");
  // The death test ran in a child process and left m.mass at -1 here, so the mass is rebuilt to
  // let the next check reach the tensor.
  MassSetBoxTotal(&m, 1, 1, 1, 1);
  m.inertia[5] = -1.0f;
  EXPECT_DEATH(checkMass(&m), "I is not positive definite");
}

TEST(PhysicsMass, TransformationsAgainstReferences) {
  std::mt19937 engine(77);
  for (int n = 0; n < 100; n++) {
    Mass a, b;
    // One draw per statement: the order of draws inside one call differs by compiler.
    const float total = nextFloat(engine, 0.5f, 3.0f);
    const float lx = nextFloat(engine, 0.5f, 2.0f);
    const float ly = nextFloat(engine, 0.5f, 2.0f);
    const float lz = nextFloat(engine, 0.5f, 2.0f);
    MassSetBoxTotal(&a, total, lx, ly, lz);
    float t[3];
    for (float& f : t) f = nextFloat(engine, -2.0f, 2.0f);
    // Translating a centred mass by t: I + m (|t|^2 I - t t^T).
    double ref[3][3];
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        ref[i][j] = a.inertia[4 * i + j] +
                    a.mass * ((i == j ? double(t[0]) * t[0] + double(t[1]) * t[1] + double(t[2]) * t[2] : 0.0) -
                              double(t[i]) * t[j]);
    b = a;
    MassTranslate(&b, t[0], t[1], t[2]);
    for (int i = 0; i < 3; i++) {
      EXPECT_FLOAT_EQ(b.centre[i], t[i]);
      for (int j = 0; j < 3; j++) EXPECT_NEAR(b.inertia[4 * i + j], ref[i][j], 1e-4);
    }
    EXPECT_EQ(checkMass(&b), 1);
    // Translating back restores the tensor.
    MassTranslate(&b, -t[0], -t[1], -t[2]);
    for (int i = 0; i < 12; i++) EXPECT_NEAR(b.inertia[i], a.inertia[i], 1e-4);
    // Rotating: R I R^T; the trace stays.
    float q[4];
    for (float& f : q) f = nextFloat(engine, -1.0f, 1.0f);
    Normalize4(q);
    float R[12];
    dQtoR(q, R);
    b = a;
    // With the centre on the x axis, the rotated centre is simply the first column of R.
    b.centre[0] = 1.0f;
    b.centre[1] = b.centre[2] = 0.0f;
    MassRotate(&b, R);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(b.centre[i], R[4 * i], 1e-6);
      for (int j = 0; j < 3; j++) {
        double s = 0;
        // A box has a diagonal tensor, so the double sum of R I R^T shrinks to one over k, and 5 *
        // k picks the diagonal entries.
        for (int k = 0; k < 3; k++) s += double(R[4 * i + k]) * a.inertia[5 * k] * R[4 * j + k];
        EXPECT_NEAR(b.inertia[4 * i + j], s, 1e-4);
        // Symmetry must hold to the bit, not just within a tolerance.
        EXPECT_EQ(b.inertia[4 * i + j], b.inertia[4 * j + i]);
      }
    }
    // Adjusting scales the tensor.
    b = a;
    // The argument is the new total mass, not a factor.
    MassAdjust(&b, 2.0f * a.mass);
    EXPECT_FLOAT_EQ(b.inertia[5], 2.0f * a.inertia[5]);
  }
}

TEST(PhysicsMass, AddCombinesCentresAndTensors) {
  Mass a, b;
  MassSetBoxTotal(&a, 1, 1, 1, 1);
  MassTranslate(&a, 1, 0, 0);
  Mass before = a;
  MassSetZero(&b);
  MassAdd(&a, &b);
  // Comparing bytes shows that adding an empty mass changes nothing at all, not even by rounding.
  EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
  MassSetBoxTotal(&b, 3, 1, 1, 1);
  MassTranslate(&b, -1, 2, 0);
  MassAdd(&a, &b);
  EXPECT_FLOAT_EQ(a.mass, 4.0f);
  EXPECT_FLOAT_EQ(a.centre[0], (1.0f - 3.0f) / 4.0f);
  EXPECT_FLOAT_EQ(a.centre[1], 6.0f / 4.0f);
  // Both tensors are about the common origin after their translations, so they add entry by entry
  // with no further shift.
  for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(a.inertia[i], before.inertia[i] + b.inertia[i]);
}

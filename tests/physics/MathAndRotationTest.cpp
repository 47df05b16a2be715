// The rotation and linear-algebra kit against double-precision references on seeded input.
#include "physics/core/MathAndRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// One draw per call, so the order of draws is fixed.
class CSeededFloats {
 public:
  // Each test builds its own generator from a literal seed, so its input does not depend on which
  // tests ran before it.
  explicit CSeededFloats(unsigned nSeed) : m_engine(nSeed) {}
  float next(float fLow, float fHigh) {
    std::uniform_real_distribution<float> range(fLow, fHigh);
    return range(m_engine);
  }

 private:
  std::mt19937 m_engine;
};

// Scales a random point of a cube to unit length. The rotations are not evenly spread, but they
// cover all signs of the four components.
void randomUnitQuat(CSeededFloats& rng, float* q) {
  for (int i = 0; i < 4; i++) q[i] = rng.next(-1.0f, 1.0f);
  Normalize4(q);
}

// q as a rotation matrix in double precision.
void referenceRotation(const float* qf, double R[3][3]) {
  // The scalar part comes first in storage. The formula holds for unit quaternions only, so
  // callers normalise beforehand.
  double w = qf[0], x = qf[1], y = qf[2], z = qf[3];
  R[0][0] = 1 - 2 * y * y - 2 * z * z; R[0][1] = 2 * (x * y - w * z);     R[0][2] = 2 * (x * z + w * y);
  R[1][0] = 2 * (x * y + w * z);     R[1][1] = 1 - 2 * x * x - 2 * z * z; R[1][2] = 2 * (y * z - w * x);
  R[2][0] = 2 * (x * z - w * y);     R[2][1] = 2 * (y * z + w * x);     R[2][2] = 1 - 2 * x * x - 2 * y * y;
}

}  // namespace

// A zero vector has no direction and becomes the x axis instead of a division by zero.
TEST(PhysicsMath, Normalize3AgainstReferenceAndItsZeroCases) {
  struct {
    float in[3];
    float out[3];
  } const cases[] = {
      {{0, 0, 0}, {1, 0, 0}},
      {{0, -2, 0}, {0, -1, 0}},
      {{0, 0, 5}, {0, 0, 1}},
      {{-3, 0, 0}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    float v[4] = {c.in[0], c.in[1], c.in[2], 0};
    Normalize3(v);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(v[i], c.out[i]);
  }
  CSeededFloats rng(1234);
  for (int n = 0; n < 500; n++) {
    float v[4];
    for (int i = 0; i < 3; i++) v[i] = rng.next(-1000.0f, 1000.0f);
    double dLength = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
    // The reference is taken before the call, because Normalize3 overwrites v.
    double ref[3] = {v[0] / dLength, v[1] / dLength, v[2] / dLength};
    Normalize3(v);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(v[i], ref[i], 2e-6);
  }
  // Components far beyond the square's range still normalise.
  float big[4] = {3e30f, 3e30f, 3e30f, 0};
  // 3e30 squared is 9e60, far above the float limit of about 3.4e38. A plain sum of squares would
  // be infinite and the result zero, so the function must scale first. The expected value is 1 /
  // sqrt(3).
  Normalize3(big);
  EXPECT_NEAR(big[0], 0.57735027, 1e-6);
  EXPECT_NEAR(big[2], 0.57735027, 1e-6);
}

TEST(PhysicsMath, Normalize4AgainstReferenceAndItsZeroCase) {
  float zero[4] = {0, 0, 0, 0};
  // The zero quaternion becomes the identity rotation, so later code still gets a valid unit
  // quaternion.
  Normalize4(zero);
  EXPECT_EQ(zero[0], 1.0f);
  EXPECT_EQ(zero[1] + zero[2] + zero[3], 0.0f);
  CSeededFloats rng(99);
  for (int n = 0; n < 500; n++) {
    float q[4];
    for (int i = 0; i < 4; i++) q[i] = rng.next(-10.0f, 10.0f);
    double dLength = 0;
    for (int i = 0; i < 4; i++) dLength += double(q[i]) * q[i];
    dLength = std::sqrt(dLength);
    double ref[4];
    for (int i = 0; i < 4; i++) ref[i] = q[i] / dLength;
    Normalize4(q);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(q[i], ref[i], 2e-6);
  }
}

TEST(PhysicsMath, QuaternionRotationRoundTripsAndProducts) {
  CSeededFloats rng(7);
  for (int n = 0; n < 500; n++) {
    float q[4], R[12], back[4];
    randomUnitQuat(rng, q);
    dQtoR(q, R);
    double ref[3][3];
    referenceRotation(q, ref);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) EXPECT_NEAR(R[4 * i + j], ref[i][j], 2e-6);
    // Converting back and forth loses a little more precision than one conversion, hence the wider
    // tolerance below.
    dRtoQ(R, back);
    // q and -q are the same rotation.
    float fSign = (back[0] * q[0] + back[1] * q[1] + back[2] * q[2] + back[3] * q[3]) < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 4; i++) EXPECT_NEAR(fSign * back[i], q[i], 2e-5) << n;
  }
  // The products: rotating by b c is rotating by c, then by b.
  float b[4], c[4], bc[4];
  randomUnitQuat(rng, b);
  randomUnitQuat(rng, c);
  dQMultiply0(bc, b, c);
  float Rb[12], Rc[12], Rbc[12], RbRc[12];
  dQtoR(b, Rb);
  dQtoR(c, Rc);
  dQtoR(bc, Rbc);
  // The matrix product is the independent check on dQMultiply0: both ways of combining b and c
  // must give the same rotation.
  dMultiply0_333(RbRc, Rb, Rc);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(Rbc[4 * i + j], RbRc[4 * i + j], 1e-5);
  // conj(b) (b c) = c; (b c) conj(c) = b; conj(b) conj(c) = conj(c b).
  float t[4], cb[4];
  dQMultiply1(t, b, bc);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(t[i], c[i], 1e-6);
  dQMultiply2(t, bc, c);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(t[i], b[i], 1e-6);
  dQMultiply3(t, b, c);
  dQMultiply0(cb, c, b);
  EXPECT_NEAR(t[0], cb[0], 1e-6);
  // A conjugate keeps the scalar part and flips the vector part, so only these three components
  // change sign.
  for (int i = 1; i < 4; i++) EXPECT_NEAR(t[i], -cb[i], 1e-6);
}

TEST(PhysicsMath, RotationFromTwoAxes) {
  float R[12];
  // Filling with 7 makes any write visible, which the two refused calls below rely on.
  for (float& f : R) f = 7.0f;
  dRFrom2Axes(R, 2, 0, 0, -4, 0, 0);  // parallel: untouched
  for (float f : R) EXPECT_EQ(f, 7.0f);
  dRFrom2Axes(R, 0, 0, 0, 1, 0, 0);  // zero first axis: untouched
  for (float f : R) EXPECT_EQ(f, 7.0f);
  dRFrom2Axes(R, 0, 3, 0, 1, 1, 0);
  // The columns are the axes. The first is (0, 3, 0) scaled to (0, 1, 0), the second is (1, 1, 0)
  // without its part along the first, (1, 0, 0), and the third is their cross product (0, 0, -1).
  // The padding is cleared too.
  float expected[12] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0};
  for (int i = 0; i < 12; i++) EXPECT_NEAR(R[i], expected[i], 1e-6) << i;
}

TEST(PhysicsMath, QuaternionRateUnderAngularVelocity) {
  float w[4] = {0, 2, 0, 0};
  float q[4] = {1, 0, 0, 0};
  float dq[4];
  dWtoDQ(w, q, dq);
  EXPECT_FLOAT_EQ(dq[0], 0.0f);
  // The rate is half of w times q, and with q the identity that is (0, 0, 1, 0) for a spin of 2
  // about y. The y component sits at index 2 because the scalar comes first.
  EXPECT_FLOAT_EQ(dq[2], 1.0f);
}

TEST(PhysicsMath, CholeskySolvesRandomPositiveDefiniteSystems) {
  CSeededFloats rng(2024);
  for (int n = 1; n <= 12; n++) {
    // Row stride of the float matrices. Their element (i, j) is at i * nSkip + j, while the double
    // references are packed with stride n, so the two must not be mixed.
    int nSkip = dPad(n);
    std::vector<double> B(n * n), A(n * n);
    for (int i = 0; i < n * n; i++) B[i] = rng.next(-1.0f, 1.0f);
    // A = B B^T + n I, positive definite.
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        // The n on the diagonal keeps every eigenvalue at n or above, so the systems are well
        // conditioned and a float solution can meet the tolerance.
        double s = (i == j) ? n : 0.0;
        for (int k = 0; k < n; k++) s += B[i * n + k] * B[j * n + k];
        A[i * n + j] = s;
      }
    std::vector<float> Af(nSkip * n, 0.0f), Ainv(nSkip * n, 0.0f), x(n);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) Af[i * nSkip + j] = float(A[i * n + j]);
    std::vector<double> xRef(n), b(n, 0.0);
    for (int i = 0; i < n; i++) xRef[i] = rng.next(-5.0f, 5.0f);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) b[i] += A[i * n + j] * xRef[j];
    // The factorisation works in place, so it gets a copy and Af stays intact for the inversion
    // below.
    std::vector<float> L = Af;
    ASSERT_EQ(dFactorCholesky(L.data(), n), 1);
    // x goes in as the right-hand side and comes out as the solution.
    for (int i = 0; i < n; i++) x[i] = float(b[i]);
    dSolveCholesky(L.data(), x.data(), n);
    for (int i = 0; i < n; i++) EXPECT_NEAR(x[i], xRef[i], 1e-4) << n;
    ASSERT_EQ(InvertPDMatrix(Af.data(), Ainv.data(), n), 1);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        double s = 0;
        for (int k = 0; k < n; k++) s += A[i * n + k] * Ainv[k * nSkip + j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-4) << n;
      }
  }
  // Rows (1, 2) and (2, 1) at stride 4. The second pivot is 1 - 2 * 2 = -3, so no factor exists.
  float notPD[16] = {1, 2, 0, 0, 2, 1, 0, 0};
  float inv[16];
  EXPECT_EQ(dFactorCholesky(notPD, 2), 0);
  // A fresh copy, because the failed factorisation may already have written into the first.
  float notPD2[16] = {1, 2, 0, 0, 2, 1, 0, 0};
  EXPECT_EQ(InvertPDMatrix(notPD2, inv, 2), 0);
}

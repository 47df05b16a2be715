/*
 * Implements vector and quaternion normalising, conversions between rotation matrices and
 * quaternions, and a Cholesky solver. Matrices have rows padded to a multiple of four floats, so
 * element (i, j) of a rotation is at 4i + j. The three conjugate products all go through
 * dQMultiply0. InvertPDMatrix factors a copy with dFactorCholesky and then calls dSolveCholesky
 * once per column.
 */
#include "physics/core/MathAndRotation.h"

#include "core/FastMath.h"
#include "core/Fatal.h"
#include "core/Heap.h"

#include <cmath>

const uint32_t InfinityValueBytes = 0x7F800000u;

namespace {

// Normalises around the largest component m, so the squares never overflow.
void normalizeAroundLargest(float* a, int m) {
  // Needs a[m] to be nonzero. The two ratios lie within -1 and 1, so the sum under the root is
  // between 1 and 3. For (3, 0, 4) and m = 2, fA is 0.75 and fL is 0.8, which gives (0.6, 0, 0.8).
  int i1 = (m + 1) % 3;
  int i2 = (m + 2) % 3;
  float fAbs = std::fabs(a[m]);
  float fA = a[i1] / fAbs;
  float fB = a[i2] / fAbs;
  float fL = 1.0f / sqrtfWii(fA * fA + fB * fB + 1.0f);
  a[i1] = fA * fL;
  a[i2] = fB * fL;
  a[m] = std::copysign(fL, a[m]);
}

}  // namespace

void Normalize3(float* a) {
  float fX = std::fabs(a[0]);
  float fY = std::fabs(a[1]);
  float fZ = std::fabs(a[2]);
  if (fY > fX) {
    normalizeAroundLargest(a, fZ > fY ? 2 : 1);
  } else if (fZ > fX) {
    // Equal magnitudes go to the lower index. The zero test further down is reached when x is the
    // largest, so it means that all three are zero.
    normalizeAroundLargest(a, 2);
  } else if (fX <= 0.0f) {
    a[0] = 1.0f;
    a[1] = a[2] = 0.0f;
  } else {
    normalizeAroundLargest(a, 0);
  }
}

void Normalize4(float* a) {
  // Squares without scaling first, unlike Normalize3, so components tiny enough for the sum to
  // underflow to 0 also give the identity.
  float fL = a[0] * a[0] + a[1] * a[1] + a[2] * a[2] + a[3] * a[3];
  if (fL > 0.0f) {
    fL = 1.0f / sqrtfWii(fL);
    for (int i = 0; i < 4; i++) a[i] *= fL;
  } else {
    dQSetIdentity(a);
  }
}

void dRSetIdentity(float* R) {
  for (int i = 0; i < 12; i++) R[i] = 0.0f;
  R[0] = R[5] = R[10] = 1.0f;
}

void dQSetIdentity(float* q) {
  q[0] = 1.0f;
  q[1] = q[2] = q[3] = 0.0f;
}

namespace {

// One attempt of dRFrom2Axes on vectors it normalises in place; false when degenerate.
bool rotationFromAxesOnce(float* R, float* a, float* b, bool& bDone) {
  float fL = sqrtfWii(dDot(a, a));
  if (fL <= 0.0f) return false;
  for (int i = 0; i < 3; i++) a[i] /= fL;
  // Takes the part of b along the unit vector a out of b. This is why a is normalised first.
  float fK = dDot(a, b);
  for (int i = 0; i < 3; i++) b[i] -= fK * a[i];
  fL = sqrtfWii(dDot(b, b));
  if (fL <= 0.0f) return false;
  for (int i = 0; i < 3; i++) b[i] /= fL;
  float c[3];
  dCross(c, a, b);
  for (int i = 0; i < 3; i++) {
    R[4 * i] = a[i];
    R[4 * i + 1] = b[i];
    R[4 * i + 2] = c[i];
    R[4 * i + 3] = 0.0f;
  }
  float cross[3];
  dCross(cross, a, b);
  // The squared length of a x b is 1 when both are unit and perpendicular. If rounding spoiled
  // that, the caller runs a second pass on the vectors already improved here.
  bDone = std::fabs(dDot(cross, c) - 1.0f) < 2.3841858e-06f;
  return true;
}

}  // namespace

void dRFrom2Axes(float* R, float ax, float ay, float az, float bx, float by, float bz) {
  float a[3] = {ax, ay, az};
  float b[3] = {bx, by, bz};
  for (int nTry = 0; nTry < 2; nTry++) {
    bool bDone = false;
    if (!rotationFromAxesOnce(R, a, b, bDone)) return;
    if (bDone) return;
  }
  // Reached when two passes both missed the tolerance.
  dRSetIdentity(R);
}

void dQMultiply0(float* qa, const float* qb, const float* qc) {
  // The result is built aside, so qa may be the same storage as qb or qc.
  float r[4];
  r[0] = qb[0] * qc[0] - qb[1] * qc[1] - qb[2] * qc[2] - qb[3] * qc[3];
  r[1] = qb[0] * qc[1] + qb[1] * qc[0] + qb[2] * qc[3] - qb[3] * qc[2];
  r[2] = qb[0] * qc[2] + qb[2] * qc[0] + qb[3] * qc[1] - qb[1] * qc[3];
  r[3] = qb[0] * qc[3] + qb[3] * qc[0] + qb[1] * qc[2] - qb[2] * qc[1];
  for (int i = 0; i < 4; i++) qa[i] = r[i];
}

void dQMultiply1(float* qa, const float* qb, const float* qc) {
  float b[4] = {qb[0], -qb[1], -qb[2], -qb[3]};
  dQMultiply0(qa, b, qc);
}

void dQMultiply2(float* qa, const float* qb, const float* qc) {
  float c[4] = {qc[0], -qc[1], -qc[2], -qc[3]};
  dQMultiply0(qa, qb, c);
}

void dQMultiply3(float* qa, const float* qb, const float* qc) {
  float b[4] = {qb[0], -qb[1], -qb[2], -qb[3]};
  float c[4] = {qc[0], -qc[1], -qc[2], -qc[3]};
  dQMultiply0(qa, b, c);
}

void dQtoR(const float* q, float* R) {
  // Needs a unit quaternion. A quarter turn about z, (0.7071, 0, 0, 0.7071), gives R[4] = 1 and
  // R[1] = -1, so body x maps to world y.
  float w = q[0], x = q[1], y = q[2], z = q[3];
  R[0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
  R[1] = 2.0f * (x * y - w * z);
  R[2] = 2.0f * (x * z + w * y);
  R[4] = 2.0f * (x * y + w * z);
  R[5] = 1.0f - 2.0f * x * x - 2.0f * z * z;
  R[6] = 2.0f * (y * z - w * x);
  R[8] = 2.0f * (x * z - w * y);
  R[9] = 2.0f * (y * z + w * x);
  R[10] = 1.0f - 2.0f * x * x - 2.0f * y * y;
}

void dRtoQ(const float* R, float* q) {
  float fTrace = R[0] + R[5] + R[10];
  if (fTrace >= 0.0f) {
    // s is twice q[0] and at least 1 here, so the division below is well conditioned.
    float s = sqrtfWii(fTrace + 1.0f);
    q[0] = 0.5f * s;
    float t = 0.5f / s;
    q[1] = (R[9] - R[6]) * t;
    q[2] = (R[2] - R[8]) * t;
    q[3] = (R[4] - R[1]) * t;
    return;
  }
  // The largest diagonal element m picks the case; i, j follow it cyclically.
  int m;
  if (R[5] > R[0]) {
    m = R[10] > R[5] ? 2 : 1;
  } else {
    m = R[10] > R[0] ? 2 : 0;
  }
  int i = (m + 1) % 3;
  int j = (m + 2) % 3;
  // With a negative trace the largest diagonal element keeps s above 1 for a proper rotation. A
  // half turn about z has the diagonal (-1, -1, 1), so m = 2, s = 2 and q[3] = 1.
  float s = sqrtfWii(R[5 * m] - (R[5 * i] + R[5 * j]) + 1.0f);
  float t = 0.5f / s;
  q[1 + m] = 0.5f * s;
  q[1 + i] = (R[4 * m + i] + R[4 * i + m]) * t;
  q[1 + j] = (R[4 * j + m] + R[4 * m + j]) * t;
  q[0] = (R[4 * j + i] - R[4 * i + j]) * t;
}

void dWtoDQ(const float* w, const float* q, float* dq) {
  dq[0] = 0.5f * (-w[0] * q[1] - w[1] * q[2] - w[2] * q[3]);
  dq[1] = 0.5f * (w[0] * q[0] + w[1] * q[3] - w[2] * q[2]);
  dq[2] = 0.5f * (-w[0] * q[3] + w[1] * q[0] + w[2] * q[1]);
  dq[3] = 0.5f * (w[0] * q[2] - w[1] * q[1] + w[2] * q[0]);
}

int dFactorCholesky(float* A, int n) {
  // Reads and writes the lower triangle and leaves the upper as it was. The rows 4 2 and 2 5
  // become L = 2, then 1 2. On failure the rows handled so far are already overwritten.
  int nSkip = dPad(n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j <= i; j++) {
      float fSum = A[i * nSkip + j];
      for (int k = 0; k < j; k++) fSum -= A[i * nSkip + k] * A[j * nSkip + k];
      if (i == j) {
        if (fSum <= 0.0f) return 0;
        A[i * nSkip + i] = sqrtfWii(fSum);
      } else {
        A[i * nSkip + j] = fSum / A[j * nSkip + j];
      }
    }
  }
  return 1;
}

void dSolveCholesky(const float* L, float* b, int n) {
  int nSkip = dPad(n);
  // Forward pass for L y = b, then a backward pass for the transpose. With the factor 2, then 1 2
  // and b = (8, 12), y is (4, 4) and x is (1, 2).
  for (int i = 0; i < n; i++) {
    float fSum = b[i];
    for (int k = 0; k < i; k++) fSum -= L[i * nSkip + k] * b[k];
    b[i] = fSum / L[i * nSkip + i];
  }
  for (int i = n - 1; i >= 0; i--) {
    float fSum = b[i];
    for (int k = i + 1; k < n; k++) fSum -= L[k * nSkip + i] * b[k];
    b[i] = fSum / L[i * nSkip + i];
  }
}

int InvertPDMatrix(const float* A, float* Ainv, int n) {
  // Inertia tensors are 3 by 3; larger systems take their scratch from the heap.
  const int kStackFloats = 8 * 8 + 8;
  float aStack[kStackFloats];
  int nSkip = dPad(n);
  // Room for the factor plus one padded column. n = 8 needs 72 floats and fits the stack, while n
  // = 9 pads to 12 and needs 120.
  int nFloats = nSkip * n + nSkip;
  float* pScratch = aStack;
  if (nFloats > kStackFloats) {
    pScratch = static_cast<float*>(ourMalloc2(nFloats * static_cast<int>(sizeof(float))));
    if (!pScratch) GTFO("InvertPDMatrix - Out of memory");
  }
  float* L = pScratch;
  float* x = pScratch + nSkip * n;
  // A is copied before Ainv is written, so both may be the same storage. Ainv is left untouched
  // when the factoring fails.
  std::memcpy(L, A, sizeof(float) * nSkip * n);
  int nResult = dFactorCholesky(L, n);
  if (nResult) {
    for (int i = 0; i < n * nSkip; i++) Ainv[i] = 0.0f;
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < n; j++) x[j] = 0.0f;
      // Solving for the i-th unit vector yields column i of the inverse.
      x[i] = 1.0f;
      dSolveCholesky(L, x, n);
      for (int j = 0; j < n; j++) Ainv[j * nSkip + i] = x[j];
    }
  }
  if (pScratch != aStack) ourFree(pScratch);
  return nResult;
}

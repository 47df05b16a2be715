// The physics core's small linear-algebra kit: vectors of four floats (the fourth is not
// part of the value), rotations as three rows of four floats (element (i, j) at 4i + j,
// mapping body coordinates to world coordinates) and quaternions stored w, x, y, z.
//
// Everything works in place on caller storage; nothing allocates except the Cholesky
// routines for matrices larger than their stack scratch.
#pragma once

#include <cstdint>
#include <cstring>

typedef float dVector3[4];
typedef float dVector4[4];
typedef float dMatrix3[12];
typedef float dQuaternion[4];

// The bit pattern of +infinity used for unbounded rows, kept in machine order.
extern const uint32_t InfinityValueBytes;
inline float dInfinity() {
  float f;
  std::memcpy(&f, &InfinityValueBytes, sizeof f);
  return f;
}

inline void dZero4(float* v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }
// Stores x, y, z and clears the fourth element.
inline void dSet3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = 0.0f;
}

inline float dDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// r = a x b; r may not alias a or b.
inline void dCross(float* r, const float* a, const float* b) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}
// r = R v (body to world).
inline void dMultiply0_331(float* r, const float* R, const float* v) {
  for (int i = 0; i < 3; i++) r[i] = R[4 * i] * v[0] + R[4 * i + 1] * v[1] + R[4 * i + 2] * v[2];
}
// r = R^T v (world to body).
inline void dMultiply1_331(float* r, const float* R, const float* v) {
  for (int i = 0; i < 3; i++) r[i] = R[i] * v[0] + R[4 + i] * v[1] + R[8 + i] * v[2];
}
// A = B C for 3x3 matrices in rows of four; A may not alias B or C.
inline void dMultiply0_333(float* A, const float* B, const float* C) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) A[4 * i + j] = B[4 * i] * C[j] + B[4 * i + 1] * C[4 + j] + B[4 * i + 2] * C[8 + j];
}
// A = B C^T.
inline void dMultiply2_333(float* A, const float* B, const float* C) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      A[4 * i + j] = B[4 * i] * C[4 * j] + B[4 * i + 1] * C[4 * j + 1] + B[4 * i + 2] * C[4 * j + 2];
}
// A = R M R^T, the body-frame tensor M seen in the world.
inline void dRotateTensor(float* A, const float* R, const float* M) {
  float t[12];
  dMultiply0_333(t, R, M);
  dMultiply2_333(A, t, R);
}

// Scales a vector to unit length; the zero vector becomes (1, 0, 0).
void Normalize3(float* a);
// Scales a quaternion to unit length; the zero quaternion becomes (1, 0, 0, 0).
void Normalize4(float* a);
void dRSetIdentity(float* R);
// A rotation whose first column is the direction a and whose second is b made
// perpendicular to a; R is untouched when a is zero or b is parallel to a.
void dRFrom2Axes(float* R, float ax, float ay, float az, float bx, float by, float bz);
void dQSetIdentity(float* q);
void dQMultiply0(float* qa, const float* qb, const float* qc);  // qa = qb qc
void dQMultiply1(float* qa, const float* qb, const float* qc);  // qa = conj(qb) qc
void dQMultiply2(float* qa, const float* qb, const float* qc);  // qa = qb conj(qc)
void dQMultiply3(float* qa, const float* qb, const float* qc);  // qa = conj(qb) conj(qc)
// The rotation of a unit quaternion; the fourth elements of the rows are not written.
void dQtoR(const float* q, float* R);
void dRtoQ(const float* R, float* q);
// The rate of change of q under angular velocity w: (0, w) q / 2.
void dWtoDQ(const float* w, const float* q, float* dq);

// Rows of the n by n matrices below are padded to a multiple of four floats.
inline int dPad(int n) { return (n + 3) & ~3; }
// Factors a symmetric matrix in place into L L^T; 0 when it is not positive definite.
int dFactorCholesky(float* A, int n);
// Solves L L^T x = b in place, L from dFactorCholesky.
void dSolveCholesky(const float* L, float* b, int n);
// The inverse of a symmetric positive-definite matrix; 0 when A is not one.
int InvertPDMatrix(const float* A, float* Ainv, int n);

/*
 * Copies rotation elements between the two layouts with row and column kept, so no transpose is
 * involved.
 */
#include "physics/BodyRotation.h"

void matrixToBodyRotation(const CMatrix& m, float* R) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R[4 * r + c] = m.m[r][c];
    R[4 * r + 3] = 0.0f;
  }
}

CMatrix bodyRotationToMatrix(const float* R) {
  CMatrix m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = R[4 * r + c];
  return m;
}

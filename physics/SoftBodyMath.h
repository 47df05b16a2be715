// The small conversions the soft bodies make between the engine's 3x3 orientations and
// the physics core's rotations (three rows of four floats), and their mass rule.
#pragma once

#include "core/math/Matrix.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Mass.h"

// a x b.
inline CMatrix softBodyMatMul(const CMatrix& a, const CMatrix& b) {
  CMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
  return r;
}

// transpose(a) x b.
inline CMatrix softBodyMatMulT(const CMatrix& a, const CMatrix& b) {
  CMatrix r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[0][i] * b.m[0][j] + a.m[1][i] * b.m[1][j] + a.m[2][i] * b.m[2][j];
  return r;
}

inline void softBodySetBodyRotation(dxBody* body, const CMatrix& orient) {
  float R[12];
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R[r * 4 + c] = orient.m[r][c];
    R[r * 4 + 3] = 0.0f;
  }
  BodySetRotation(body, R);
}

inline CMatrix softBodyRotationOf(const float* R) {
  CMatrix orient;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) orient.m[r][c] = R[r * 4 + c];
  return orient;
}

// A solid box of the bone's dimensions (a third of 0: the bone length) weighing the
// bone's pounds.
inline void softBodySetBoxMass(dxBody* body, float fPounds, const float* dimensions, float fLength) {
  Mass mass;
  MassSetBoxTotal(&mass, CPhysics::convertLbsToMass(fPounds), dimensions[0], dimensions[1],
                  dimensions[2] == 0.0f ? fLength : dimensions[2]);
  BodySetMass(body, &mass);
}

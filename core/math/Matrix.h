// CMatrix: a 3x3 rotation, the direction matrix of an actor.
//
// Nine floats, row-major: m[r][c]. Column c is body axis c in world coordinates (column 0
// the body's right axis X, column 1 its up axis Y, column 2 its forward axis Z), so a body
// vector maps to the world as world = M * body (matrix times column vector) and the
// transpose maps world to body. A CXForm holds the same axes in its rows instead.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

class CQuat;

// The determinant and the inverse by cofactors of the 3x3 block at the top left of a
// row-major array (3x3 or 4x4); shared by CMatrix and CXForm.
template <class TRows>
float determinant3x3(const TRows& a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Every element becomes its cofactor of the transposed matrix divided by det.
template <class TRows>
void adjugateOverDeterminant(const TRows& a, float det, float out[3][3]) {
  out[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
  out[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  out[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  out[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
  out[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  out[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  out[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
  out[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  out[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
}

class CMatrix {
 public:
  float m[3][3];

  void identity();

  // M = Ry(heading) * Rx(pitch) * Rz(bank): bank applied first, heading last.
  void genMatrix(const CEulerAngles& e);

  // Body to world, M * v.
  CVector xformB2I(const CVector& v) const {
    return CVector(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                   m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
  }
  // World to body, transpose(M) * v.
  CVector xformI2B(const CVector& v) const {
    return CVector(m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z,
                   m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                   m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z);
  }
  // M * (0, 0, z): the forward column scaled by z.
  CVector xformZB2I(float z) const { return CVector(m[0][2] * z, m[1][2] * z, m[2][2] * z); }

  CVector getBodyXAxisInInertialSpace() const { return column(0); }
  CVector getBodyYAxisInInertialSpace() const { return column(1); }
  CVector getBodyZAxisInInertialSpace() const { return column(2); }
  void setBodyXAxisInInertialSpace(const CVector& v) { setColumn(0, v); }
  void setBodyYAxisInInertialSpace(const CVector& v) { setColumn(1, v); }
  void setBodyZAxisInInertialSpace(const CVector& v) { setColumn(2, v); }

  // A rotation whose forward column is d (expected unit length) and whose right column is
  // horizontal; a vertical d gets right = +X.
  void setupToLookInDirection(const CVector& d);

  // In-place inverse of a general 3x3 matrix. A determinant of exactly 0 is fatal.
  void invert();
  float determinant() const { return determinant3x3(m); }

  // The orientation of a rotation, angles in (-pi, pi]; straight up or down puts the whole
  // turn into heading with bank 0.
  CEulerAngles extractPBH() const;

  // True when a row or column is off unit length, or two rows off perpendicular, by more
  // than 0.01.
  bool isBadRotMatrix() const;
  bool isMirrored() const { return determinant() < 0.0f; }
  // Exact, all nine elements.
  bool operator==(const CMatrix& o) const;
  // For rotations: each row's dot product with o's row is at least 1 - fTolerance.
  bool isEqualToWithinTolerance(const CMatrix& o, float fTolerance) const;

  // The rotation of a local-to-parent quaternion (need not be unit length), and back.
  void fromQuatL2P(const CQuat& q);
  void toQuatL2P(CQuat& q) const;

 private:
  CVector column(int c) const { return CVector(m[0][c], m[1][c], m[2][c]); }
  void setColumn(int c, const CVector& v) { m[0][c] = v.x; m[1][c] = v.y; m[2][c] = v.z; }
};

// The unit forward direction of an orientation, (sin h cos p, -sin p, cos h cos p): column 2
// of its genMatrix. Bank does not matter.
CVector orient2Delta(const CEulerAngles& e);
// The orientation whose forward direction is d (any length), bank 0. Straight up gives
// pitch -pi/2; straight down and the zero vector give +pi/2.
CEulerAngles delta2Orient(const CVector& d);

inline void SwapBytes(CMatrix& o) { swapFloatsFromFile(&o.m[0][0], 9); }

// CXForm: an affine transform (rotation, scale, translation), local-to-parent unless its
// name says otherwise.
//
// A 4x4 float matrix stored row by row. Rows 0-2 (first three floats) are R: row i is local
// axis i (X right, Y up, Z forward) in parent coordinates, scaled by that axis's scale. Row
// 3 is the translation T. Points are row vectors:
//   parent point     = local point * R + T        (operator*(CVector, CXForm))
//   parent direction = local direction * R        (rotate)
// R is the transpose of the CMatrix of the same orientation. A * B applies A first, then B,
// so child-to-world = childToParent * parentToWorld.
//
// The fourth float of each row is not part of the value; every operation here keeps that
// column at (0, 0, 0, 1).
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "core/math/Vector.h"

class CXForm {
 public:
  float m[4][4];

  void identity();
  // R = identity, T kept.
  void noRotScale();
  // T = 0, R kept.
  void noTrans() { setRow(3, kZeroVector); }
  // Makes R orthonormal keeping the direction of the Z row; T kept.
  void noScale();

  // R = transpose of genMatrix(angles), T = position.
  void setupLocalToParent(const CVector& position, const CEulerAngles& angles);
  // Z row = unit direction d, X row horizontal (vertical d: X row = +X), T = position.
  void setupLocalToParent(const CVector& position, const CVector& direction);
  // R = transpose of the direction matrix, T = position.
  void setupLocalToParent(const CVector& position, const CMatrix& matrix);
  // The inverses of the first two setupLocalToParent forms.
  void setupParentToLocal(const CVector& position, const CEulerAngles& angles);
  void setupParentToLocal(const CVector& position, const CVector& direction);

  // Rotations about one axis, T = 0. setupLocalToParent with angles equals
  // setupRotZ(bank) * setupRotX(pitch) * setupRotY(heading).
  void setupRotX(float fAngle);
  void setupRotY(float fAngle);
  void setupRotZ(float fAngle);
  void setupTranslate(const CVector& v);
  void setupScale(float k);

  // R from a quaternion (need not be unit length); T untouched.
  void setRotationFromQuat(const CQuat& q);
  // Transposes R in place: for a pure rotation, its inverse.
  void transpose3x3();

  CVector getXAxis_L2P() const { return row(0); }
  CVector getYAxis_L2P() const { return row(1); }
  CVector getZAxis_L2P() const { return row(2); }
  CVector extractTrans() const { return row(3); }
  CVector extractPos_L2P() const { return row(3); }
  // The transpose of R.
  void extractDirMatrix_L2P(CMatrix& matrix) const;
  // The orientation of R with scale removed.
  CEulerAngles extractPBH_L2P() const;

  // d * R.
  CVector rotate(const CVector& d) const {
    return CVector(d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
                   d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                   d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]);
  }

  // Apply this, then b: R = Ra * Rb, T = Ta * Rb + Tb.
  CXForm operator*(const CXForm& b) const;
  // Exact comparison of the twelve meaningful floats.
  bool operator==(const CXForm& o) const;

  CVector row(int i) const { return CVector(m[i][0], m[i][1], m[i][2]); }
  void setRow(int i, const CVector& v) {
    m[i][0] = v.x; m[i][1] = v.y; m[i][2] = v.z; m[i][3] = i == 3 ? 1.0f : 0.0f;
  }
};

inline constexpr CXForm kXFormIdentity = {
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};

// p * R + T: a local point in the parent frame.
inline CVector operator*(const CVector& p, const CXForm& x) { return x.rotate(p) + x.extractTrans(); }

// The full inverse of an affine transform. A singular R is fatal.
CXForm inverse(const CXForm& x);
// The same without the check: a singular R gives infinities and NaNs.
CXForm inverseUnchecked(const CXForm& x);
// Interpolation from a (t <= 0, exactly) to b (t >= 1, exactly): rotation by slerp, each
// axis's scale and the translation linearly. Rows of length 0 are not supported.
CXForm xformTween(const CXForm& a, const CXForm& b, float t);
// The quaternion of R, which must be a rotation.
CQuat xform2quat(const CXForm& x);
// A transform with the quaternion's rotation and no translation.
CXForm quat2xform(const CQuat& q);

// Turns the twelve meaningful floats from file order; the fourth of each row is untouched.
inline void SwapBytes(CXForm& x) {
  for (int i = 0; i < 4; ++i) swapFloatsFromFile(&x.m[i][0], 3);
}

// CQuat: a rotation quaternion, four floats w, x, y, z.
//
// A unit (cos(a/2), sin(a/2) axis) is the rotation by a about axis in the standard
// (Hamilton) sense: for column vectors the rotated vector is q v q^-1, the rotation of
// CMatrix::fromQuatL2P; the matching CXForm rotation is its transpose. q and -q are the same
// rotation.
//
// operator* composes like CXForm: a * b is the rotation a followed by b, which is the
// Hamilton product b (x) a; the transform of a * b is the transform of a times that of b.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"

class CQuat {
 public:
  float w, x, y, z;

  // Leaves the components unset.
  CQuat() {}
  constexpr CQuat(float fW, float fX, float fY, float fZ) : w(fW), x(fX), y(fY), z(fZ) {}

  void identity() { w = 1.0f; x = y = z = 0.0f; }

  CQuat operator*(const CQuat& b) const {
    return CQuat(w * b.w - (x * b.x + y * b.y + z * b.z),
                 w * b.x + b.w * x + (b.y * z - b.z * y),
                 w * b.y + b.w * y + (b.z * x - b.x * z),
                 w * b.z + b.w * z + (b.x * y - b.y * x));
  }
  CQuat& operator*=(const CQuat& b) { return *this = *this * b; }

  // The angle, wrapped into [-pi, pi], and the unit axis (zero for no rotation). Either
  // pointer may be null.
  void extractAngleAndAxis(float* pfAngle, CVector* pvecAxis) const;
};

// The shorter-way interpolation from a (t <= 0, returned exactly) to b (t >= 1, exactly).
CQuat slerp(const CQuat& a, const CQuat& b, float t);
// Spherical cubic between q1 and q2 with the control points s1 and s2.
CQuat squad(const CQuat& q1, const CQuat& q2, const CQuat& s1, const CQuat& s2, float t);
// The control point squad uses at the key q, between the keys before and after it.
CQuat squad_computeIntermediatePoint(const CQuat& prev, const CQuat& q, const CQuat& next);
// The rotation by fAngle about a unit axis.
CQuat quatRotAxis(float fAngle, const CVector& axis);
// The inverse rotation of a unit quaternion, as q with w negated (the negated conjugate,
// which names the same rotation).
inline CQuat conjugate(const CQuat& q) {
  CQuat out = q;
  out.w = -out.w;
  return out;
}
// q to the power k, taken the shorter way (the angle is wrapped into [-pi, pi] first).
CQuat quatPow(const CQuat& q, float fPower);
// The shortest-arc rotation that turns unit direction a into unit direction b.
CQuat quatRotVectorIntoVector(const CVector& a, const CVector& b);
// The orientation of a local-to-parent quaternion, and back (the quaternion of genMatrix).
CEulerAngles quat2euler_L2P(const CQuat& q);
CQuat euler2quat_L2P(const CEulerAngles& e);

#include "core/math/Quat.h"

#include "core/math/MathUtil.h"

#include <cmath>

namespace {

float dot4(const CQuat& a, const CQuat& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }

// The Hamilton product a (x) b, which operator* writes as b * a.
CQuat hamilton(const CQuat& a, const CQuat& b) { return b * a; }

// The vector part of the logarithm of a unit quaternion.
CVector logOfUnit(const CQuat& d) {
  float fTheta;
  if (d.w <= -1.0f) {
    fTheta = kPi;
  } else if (d.w >= 1.0f) {
    fTheta = 0.0f;
  } else {
    fTheta = std::acos(d.w);
  }
  float fSin = std::sin(fTheta);
  if (fSin == 0.0f) return kZeroVector;
  return CVector(d.x, d.y, d.z) * fTheta / fSin;
}

// The exponential of a pure quaternion (0, v).
CQuat expOfPure(const CVector& v) {
  float a = v.length();
  if (a == 0.0f) return CQuat(1.0f, 0.0f, 0.0f, 0.0f);
  CVector u = v * (std::sin(a) / a);
  return CQuat(std::cos(a), u.x, u.y, u.z);
}

}  // namespace

void CQuat::extractAngleAndAxis(float* pfAngle, CVector* pvecAxis) const {
  float s = CVector(x, y, z).length();
  if (pfAngle) *pfAngle = wrapPi(2.0f * std::atan2(s, w));
  if (pvecAxis) *pvecAxis = s > 0.0f ? CVector(x, y, z) / s : kZeroVector;
}

CQuat slerp(const CQuat& a, const CQuat& b, float t) {
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return b;
  CQuat to = b;
  float c = dot4(a, b);
  // q and -q are the same rotation: go the shorter way.
  if (c < 0.0f) {
    to = CQuat(-b.w, -b.x, -b.y, -b.z);
    c = -c;
  }
  float k0, k1;
  if (c > 0.99999f) {
    k0 = 1.0f - t;
    k1 = t;
  } else {
    float fSin = sqrtfWii(1.0f - c * c);
    float fOmega = std::atan2(fSin, c);
    k0 = std::sin((1.0f - t) * fOmega) / fSin;
    k1 = std::sin(t * fOmega) / fSin;
  }
  return CQuat(k0 * a.w + k1 * to.w, k0 * a.x + k1 * to.x, k0 * a.y + k1 * to.y, k0 * a.z + k1 * to.z);
}

CQuat squad(const CQuat& q1, const CQuat& q2, const CQuat& s1, const CQuat& s2, float t) {
  return slerp(slerp(q1, q2, t), slerp(s1, s2, t), 2.0f * t * (1.0f - t));
}

CQuat squad_computeIntermediatePoint(const CQuat& prev, const CQuat& q, const CQuat& next) {
  // The conjugate is the inverse of a unit q. Its negation names the same rotation but has
  // a logarithm about pi away, which would throw the control point far off whenever the
  // neighbours do not turn about one axis.
  CQuat inverseQ(q.w, -q.x, -q.y, -q.z);
  CVector logNext = logOfUnit(hamilton(inverseQ, next));
  CVector logPrev = logOfUnit(hamilton(inverseQ, prev));
  CVector v = (logNext + logPrev) * -0.25f;
  return hamilton(q, expOfPure(v));
}

CQuat quatRotAxis(float fAngle, const CVector& axis) {
  float fHalf = fAngle * 0.5f;
  CVector u = axis * std::sin(fHalf);
  return CQuat(std::cos(fHalf), u.x, u.y, u.z);
}

CQuat quatPow(const CQuat& q, float fPower) {
  float fAngle;
  CVector axis;
  q.extractAngleAndAxis(&fAngle, &axis);
  return quatRotAxis(fAngle * fPower, axis);
}

CQuat quatRotVectorIntoVector(const CVector& a, const CVector& b) {
  float c = a * b;
  if (std::isnan(c)) {
    c = 0.0f;
  } else {
    c = limit(c, -1.0f, 1.0f);
  }
  float fWSq = (1.0f + c) * 0.5f;
  CVector v = a.crossProduct(b);
  float w = sqrtfWii(fWSq);
  if (w >= 0.02f) {
    CVector u = v * (0.5f / w);
    if (w < 0.05f) w = sqrtfWii(1.0f - min(u.lengthSq(), 1.0f));
    return CQuat(w, u.x, u.y, u.z);
  }
  // Nearly opposite: any axis perpendicular to a will do; prefer the cross product, then
  // one against up, then one against right.
  CVector axis = v;
  if (axis.length() < 1e-6f) {
    axis = a.crossProduct(kUnitVectorY);
    if (axis.length() < 0.01f) axis = a.crossProduct(kUnitVectorX);
  }
  axis.normalize();
  CVector u = axis * sqrtfWii(1.0f - fWSq);
  return CQuat(w, u.x, u.y, u.z);
}

CEulerAngles quat2euler_L2P(const CQuat& q) {
  float s = 2.0f * (q.w * q.x - q.y * q.z);
  CEulerAngles e;
  if (s < -0.99999f || s > 0.99999f) {
    e.pitch = s < 0.0f ? -kHalfPi : kHalfPi;
    e.bank = 0.0f;
    e.heading = std::atan2(q.w * q.y - q.x * q.z, 0.5f - q.y * q.y - q.z * q.z);
    return e;
  }
  e.pitch = std::asin(s);
  e.heading = std::atan2(q.x * q.z + q.w * q.y, 0.5f - q.x * q.x - q.y * q.y);
  e.bank = std::atan2(q.x * q.y + q.w * q.z, 0.5f - q.x * q.x - q.z * q.z);
  return e;
}

CQuat euler2quat_L2P(const CEulerAngles& e) {
  float sp = std::sin(e.pitch * 0.5f), cp = std::cos(e.pitch * 0.5f);
  float sh = std::sin(e.heading * 0.5f), ch = std::cos(e.heading * 0.5f);
  float sb = std::sin(e.bank * 0.5f), cb = std::cos(e.bank * 0.5f);
  return CQuat(ch * cb * cp + sh * sb * sp, ch * cb * sp + sh * sb * cp, sh * cb * cp - ch * sb * sp,
               ch * sb * cp - sh * cb * sp);
}

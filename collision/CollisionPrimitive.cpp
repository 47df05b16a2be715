/*
 * Fills the shape records that collision tests read, re-expresses them in a local frame, bounds
 * them, and answers a few point and face questions. Set-up runs first and works out derived values
 * such as squared radii, half lengths and unit directions. The instance methods then transform
 * points and vectors but copy radii, lengths and half extents unscaled, so their matrix must
 * preserve length. The bounding methods read the finished fields and start the caller's box
 * afresh. Records share no state; a deferred ray caches its direction on first use.
 */
#include "collision/CollisionPrimitive.h"

#include <cfloat>
#include <cmath>

CVector collisionDirection(const CVector& v, float& length) {
  const float fLengthSq = v.lengthSq();
  // The negated test also sends NaN down this path. Length is written on both paths, so callers
  // can test it for 0.
  if (!(fLengthSq > 0.0f)) {
    length = 0.0f;
    return kZeroVector;
  }
  length = sqrtfWii(fLengthSq);
  return v * (1.0f / length);
}

// ---- Triangle -----------------------------------------------------------------------------

bool SCollisionTri::computeNormal() {
  const CVector e1 = m_vecP1 - m_vecP0;
  const CVector e2 = m_vecP2 - m_vecP1;
  const CVector c = e1.crossProduct(e2);
  const float fLengthSq = c.lengthSq();
  // The squared cross product is |e1|^2 |e2|^2 sin^2, so scaling the limit by both edges tests the
  // angle and not the size. Squared lengths of 4 and 9 give a limit of 36 FLT_EPSILON. A zero edge
  // gives 0 <= 0 and is rejected before the division.
  if (fLengthSq <= FLT_EPSILON * e1.lengthSq() * e2.lengthSq()) {
    setNormal(kZeroVector);
    return false;
  }
  // Only invalid input (NaN) leaves a length that is not positive here.
  setNormal(fLengthSq > 0.0f ? c * (1.0f / sqrtfWii(fLengthSq)) : kZeroVector);
  return true;
}

bool SCollisionTri::isSuspicious() const {
  const float kMinEdgeSq = 1.0f / 576.0f;  // half an inch
  const float kMinArea = 1.0f / 288.0f;    // half a square inch
  const CVector e0 = m_vecP1 - m_vecP0;
  const CVector e1 = m_vecP2 - m_vecP1;
  if (e0.lengthSq() < kMinEdgeSq) return true;
  if (e1.lengthSq() < kMinEdgeSq) return true;
  if ((m_vecP0 - m_vecP2).lengthSq() < kMinEdgeSq) return true;
  // A sliver with three long edges passes the tests above and is caught by its area, half the
  // cross product's length.
  if (0.5f * sqrtfWii(e0.crossProduct(e1).lengthSq()) < kMinArea) return true;
  // The tolerance is on the squared length, so normals about 0.949 to 1.049 long pass. The zero
  // normal that computeNormal stores for a degenerate triangle fails.
  return std::fabs(getNormal().lengthSq() - 1.0f) > 0.1f;
}

bool SCollisionTri::containsPoint(const CVector& p) const {
  // Drop the axis along which the normal is largest; on equal components the later one.
  const float ax = std::fabs(m_fNx), ay = std::fabs(m_fNy), az = std::fabs(m_fNz);
  int u, v;
  if (ax > ay) {
    if (ax > az) {
      u = 1;
      v = 2;
    } else {
      u = 0;
      v = 1;
    }
  } else if (ay > az) {
    u = 0;
    v = 2;
  } else {
    u = 0;
    v = 1;
  }
  const float* d0 = &m_vecP0.x;
  const float* d1 = &m_vecP1.x;
  const float* d2 = &m_vecP2.x;
  const float* pp = &p.x;
  // Solves p - p0 = s (p1 - p0) + t (p2 - p0) in the two kept axes. For corners (0, 0), (4, 0),
  // (0, 4) and p (1, 1), den is 16 and s and t are 0.25, leaving a weight of 0.5 for p0: inside.
  const float du = pp[u] - d0[u], dv = pp[v] - d0[v];
  const float e1u = d1[u] - d0[u], e1v = d1[v] - d0[v];
  const float e2u = d2[u] - d0[u], e2v = d2[v] - d0[v];
  const float den = e1u * e2v - e1v * e2u;
  if (den == 0.0f) return false;
  const float s = (du * e2v - dv * e2u) / den;
  if (s < 0.0f) return false;
  const float t = (e1u * dv - e1v * du) / den;
  return t >= 0.0f && 1.0f - s - t >= 0.0f;
}

// ---- Ray ----------------------------------------------------------------------------------

void SCollisionRay::setup(const float* start, const float* end) {
  setupDeferred(start, end);
  workOutDirection();
}

void SCollisionRay::setupDeferred(const float* start, const float* end) {
  m_vecStart = collisionVector(start);
  m_vecEnd = collisionVector(end);
  m_vecDelta = m_vecEnd - m_vecStart;
  // A negative length marks the direction as pending. A worked-out length is 0 or more, so even a
  // zero-length ray is worked out only once.
  m_fLength = -1.0f;
}

void SCollisionRay::workOutDirection() const { m_vecDir = collisionDirection(m_vecDelta, m_fLength); }

void SCollisionRay::instance(const SCollisionRay& src, const CVector& origin, const CMatrix& m) {
  m_vecStart = collisionInstancePoint(src.m_vecStart, origin, m);
  m_vecDelta = m.xformI2B(src.m_vecDelta);
  // Makes a deferred source work out its direction and length now, so this ray does not inherit
  // the pending mark.
  m_vecDir = m.xformI2B(src.getDir());
  m_vecEnd = m_vecStart + m_vecDelta;
  m_fLength = src.getLength();
}

// ---- Sphere -------------------------------------------------------------------------------

void SCollisionSphere::setup(const float* centre, float radius) {
  m_vecOrg = collisionVector(centre);
  m_fRadius = radius;
  m_fRadiusSq = radius * radius;
}

void SCollisionSphere::instance(const SCollisionSphere& src, const CVector& origin, const CMatrix& m) {
  m_vecOrg = collisionInstancePoint(src.m_vecOrg, origin, m);
  m_fRadius = src.m_fRadius;
  m_fRadiusSq = src.m_fRadiusSq;
}

void SCollisionSphere::calcBoundingBox(CBoundingBox3D& box, float t, const float* motion) const {
  box.setToPoint(m_vecOrg);
  // Motion is read only when t is positive. With radius 1, centre x 0, motion x 4 and t 0.5, the
  // box runs from -1.05 to 3.05 in x.
  if (t > 0.0f) box.add(m_vecOrg + collisionVector(motion) * t);
  box.expand(m_fRadius + kCollisionBoundsMargin);
}

// ---- Tubes --------------------------------------------------------------------------------

void SCollisionTube::setup(const float* first, const float* second, float radius) {
  m_vecStart = collisionVector(first);
  m_fRadius = radius;
  m_fRadiusSq = radius * radius;
  m_vecDelta = collisionVector(second) - m_vecStart;
  float fLength;
  m_vecAxis = collisionDirection(m_vecDelta, fLength);
  m_fHalfLength = fLength * 0.5f;
  // A perpendicular frame that does not depend on the axis's sign around the vertical.
  const float ax = m_vecAxis.x, ay = m_vecAxis.y, az = m_vecAxis.z;
  const float s = sqrtfWii(ax * ax + az * az);
  // Near the vertical, s is too small to divide by, so perp0 is fixed to x. The zero axis of a
  // zero-length segment also lands here and gets a zero perp1.
  if (s < 0.0001f) {
    m_vecPerp0 = CVector(1.0f, 0.0f, 0.0f);
    m_vecPerp1 = CVector(0.0f, 0.0f, -ay);
  } else {
    // Perp0 is horizontal and perp1 is axis x perp0 written out. Axis (0, 0, 1) gives perp0 (1, 0,
    // 0) and perp1 (0, 1, 0).
    const float k = 1.0f / s;
    m_vecPerp0 = CVector(az * k, 0.0f, -ax * k);
    m_vecPerp1 = CVector(-ax * ay * k, (ax * ax + az * az) * k, -ay * az * k);
  }
}

// Reads m_vecDelta, so it must follow setup, and run again after instance if the new frame needs
// these fields. Delta (0, 0, 2) and motion (3, 0, 0) cross to (0, 6, 0): the normal is (0, 1, 0),
// normal x delta (2, 0, 0) and motion x normal (0, 0, 3).
void SCollisionTube::setupDeltaNormal(const float* motion) {
  const CVector m = collisionVector(motion);
  float fLambda;
  m_vecDeltaNormal = collisionDirection(m_vecDelta.crossProduct(m), fLambda);
  if (fLambda <= FLT_EPSILON) {
    m_vecDeltaNormal = kZeroVector;
    m_vecDeltaNormalXDelta = kZeroVector;
    m_vecMotionXDeltaNormal = kZeroVector;
    return;
  }
  m_vecDeltaNormalXDelta = m_vecDeltaNormal.crossProduct(m_vecDelta);
  m_vecMotionXDeltaNormal = m.crossProduct(m_vecDeltaNormal);
}

void SCollisionTube::instance(const SCollisionTube& src, const CVector& origin, const CMatrix& m) {
  m_vecStart = collisionInstancePoint(src.m_vecStart, origin, m);
  m_vecDelta = m.xformI2B(src.m_vecDelta);
  m_vecAxis = m.xformI2B(src.m_vecAxis);
  m_vecPerp0 = m.xformI2B(src.m_vecPerp0);
  m_vecPerp1 = m.xformI2B(src.m_vecPerp1);
  m_fRadius = src.m_fRadius;
  m_fHalfLength = src.m_fHalfLength;
  m_fRadiusSq = src.m_fRadiusSq;
}

void SCollisionTube::calcBoundingBox(CBoundingBox3D& box, float t, const float* motion) const {
  const CVector move = collisionVector(motion) * t;
  const CVector end = m_vecStart + m_vecDelta;
  box.setToPoint(m_vecStart);
  box.add(end);
  // The moving segment sweeps a parallelogram, so its four corners bound the whole path. Motion is
  // read even when t is 0.
  box.add(m_vecStart + move);
  box.add(end + move);
  box.expand(m_fRadius + kCollisionBoundsMargin);
}

void SCollisionTube::calcBoundingBox(CBoundingBox3D& box) const {
  box.setToPoint(m_vecStart);
  box.add(m_vecStart + m_vecDelta);
  box.expand(m_fRadius + kCollisionBoundsMargin);
}

void SCollisionTube::setupAlongAxis(const float* position, const CVector& axis, const CVector& perp0,
                                    const CVector& perp1, float length, float radius) {
  // Nothing is normalised here, so the axis must already have unit length. The position is the
  // middle: a length of 6 puts the start 3 back along the axis.
  m_vecAxis = axis;
  m_vecPerp0 = perp0;
  m_vecPerp1 = perp1;
  m_vecStart = collisionVector(position) - axis * (length * 0.5f);
  m_vecDelta = axis * length;
  m_fHalfLength = length * 0.5f;
  m_fRadius = radius;
  m_fRadiusSq = radius * radius;
}

void SCollisionCapsule::setupODE(const float* position, const float* rotation, float length, float radius) {
  setupAlongAxis(position, physicsRotationColumn(rotation, 2), physicsRotationColumn(rotation, 0), physicsRotationColumn(rotation, 1),
                 length, radius);
}

void SCollisionCylinder::setupODE(const float* position, const float* rotation, float length, float radius) {
  setupAlongAxis(position, physicsRotationColumn(rotation, 1), physicsRotationColumn(rotation, 0), physicsRotationColumn(rotation, 2),
                 length, radius);
}

// ---- Particle -----------------------------------------------------------------------------

void SCollisionParticle::setup(const CVector& position, const CVector& velocity, const CVector& acceleration) {
  m_vecPosition = position;
  m_vecVelocity = velocity;
  m_vecAcceleration = acceleration;
}

void SCollisionParticle::instance(const SCollisionParticle& src, const CVector& origin, const CMatrix& m) {
  m_vecPosition = collisionInstancePoint(src.m_vecPosition, origin, m);
  m_vecVelocity = m.xformI2B(src.m_vecVelocity);
  m_vecAcceleration = m.xformI2B(src.m_vecAcceleration);
}

void SCollisionParticle::calcBoundingBox(CBoundingBox3D& box, float t) const {
  box.setToPoint(m_vecPosition);
  box.add(m_vecPosition + m_vecVelocity * t + m_vecAcceleration * (0.5f * t * t));
  const float* p = &m_vecPosition.x;
  const float* v = &m_vecVelocity.x;
  const float* a = &m_vecAcceleration.x;
  float* lo = &box.min.x;
  float* hi = &box.max.x;
  for (int i = 0; i < 3; ++i) {
    // A coordinate that turns back has its extreme inside the span.
    if (!(v[i] * a[i] < 0.0f)) continue;
    // Velocity and acceleration have opposite signs here, so the divisor is not zero. With p 0, v
    // 4, a -2 and t 3, the path ends at 3 but turns at time 2 at 4, so the maximum becomes 4.
    const float tTurn = -v[i] / a[i];
    if (!(tTurn > 0.0f && tTurn < t)) continue;
    const float x = p[i] + v[i] * tTurn + a[i] * (0.5f * tTurn * tTurn);
    if (x < lo[i]) {
      lo[i] = x;
    } else if (x > hi[i]) {
      hi[i] = x;
    }
  }
}

// ---- Box ----------------------------------------------------------------------------------

void getBoxVertex(float& x, float& y, float& z, const SBaseBox& box, int k) {
  CVector v = box.m_vecCentre;
  // For example, k = 5 is binary 101 and takes +h0, -h1 and +h2.
  for (int i = 0; i < 3; ++i) v += box.axis(i) * ((k >> i) & 1 ? box.halfExtent(i) : -box.halfExtent(i));
  x = v.x;
  y = v.y;
  z = v.z;
}

void SCollisionBox::setupODE(const float* position, const float* rotation, const float* sides) {
  m_vecA0 = physicsRotationColumn(rotation, 0);
  m_vecA1 = physicsRotationColumn(rotation, 1);
  m_vecA2 = physicsRotationColumn(rotation, 2);
  m_fH0 = sides[0] * 0.5f;
  m_fH1 = sides[1] * 0.5f;
  m_fH2 = sides[2] * 0.5f;
  m_vecCentre = collisionVector(position);
}

void SCollisionBox::instance(const SCollisionBox& src, const CVector& origin, const CMatrix& m) {
  m_vecCentre = collisionInstancePoint(src.m_vecCentre, origin, m);
  m_vecA0 = m.xformI2B(src.m_vecA0);
  m_vecA1 = m.xformI2B(src.m_vecA1);
  m_vecA2 = m.xformI2B(src.m_vecA2);
  m_fH0 = src.m_fH0;
  m_fH1 = src.m_fH1;
  m_fH2 = src.m_fH2;
}

void SCollisionBox::computeVertices(float* out) const {
  for (int k = 0; k < 8; ++k) getBoxVertex(out[3 * k], out[3 * k + 1], out[3 * k + 2], *this, k);
}

void SCollisionBox::calcBoundingBox(CBoundingBox3D& box) const {
  float vertices[24];
  computeVertices(vertices);
  box.setToPoint(CVector(vertices[0], vertices[1], vertices[2]));
  for (int k = 1; k < 8; ++k) box.add(CVector(vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2]));
  box.expand(kCollisionBoundsMargin);
}

void SCollisionBox::calcBoundingBox(CBoundingBox3D& box, float t, const float* motion) const {
  calcBoundingBox(box);
  float* lo = &box.min.x;
  float* hi = &box.max.x;
  for (int i = 0; i < 3; ++i) {
    // Only the side the motion leads towards moves: motion x of -3 lowers min.x by 3 and leaves
    // max.x. The margin is already in the static box.
    if (motion[i] > 0.0f) {
      hi[i] += motion[i];
    } else {
      lo[i] += motion[i];
    }
  }
}

int SCollisionBox::mostParallelFace(const CVector& d, float& best, CVector* normal) const {
  // Starting from 0 with a strict test, a zero direction matches no face: the result is -1 and the
  // normal is left unwritten.
  best = 0.0f;
  int nFace = -1;
  for (int i = 0; i < 3; ++i) {
    const float s = d * axis(i);
    const int nCandidate = s < 0.0f ? 2 * i + 1 : 2 * i;
    // Of an axis's two faces, the one against d has dot product -|s|. With world axes and d (0.6,
    // 0, -0.8), axis 0 offers face 0 at -0.6, then axis 2 wins with face 5 at -0.8 and normal +a2.
    const float fValue = s < 0.0f ? s : -s;
    if (best > fValue) {
      best = fValue;
      nFace = nCandidate;
      if (normal) *normal = s < 0.0f ? axis(i) : -axis(i);
    }
  }
  return nFace;
}

int SCollisionBox::containsPoint(const CVector& p) const {
  const float kTolerance = 0.01f;
  int nResult = -1;
  for (int i = 0; i < 3; ++i) {
    const float c = m_vecCentre * axis(i);
    const float q = p * axis(i);
    const float h = halfExtent(i);
    if (q > c + h + kTolerance || q < c - h - kTolerance) return 1;
    // Being near a face does not end the loop, since a later axis can still find the point
    // outside. With c 0 and h 1, q 1.005 is on the surface, 1.02 outside and 0.5 inside.
    if (q > c + h - kTolerance || q < c - h + kTolerance) nResult = 0;
  }
  return nResult;
}

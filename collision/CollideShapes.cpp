// Queries against simple shapes given by value (a box, a sphere, a capsule, a cylinder's
// side), for actors and effects that are collided without triangles of their own.
#include "collision/CollideContact.h"
#include "collision/CollisionInfo.h"

#include "core/Fatal.h"

#include <cfloat>
#include <cmath>

namespace {

// The normal of the box face a clamped point lies on: x faces, then z, then y; a point
// inside the box gets the top face's.
CVector shapeBoxFaceNormal(const CBoundingBox3D& box, const CVector& q) {
  // Exact comparison works because shapeClampIntoBox returns the bound itself for a clamped
  // coordinate. On an edge or corner the first match wins: in a box from 0 to 1, the point (1,
  // 0.5, 1) gets the +x normal.
  if (q.x == box.min.x) return CVector(-1.0f, 0.0f, 0.0f);
  if (q.x == box.max.x) return CVector(1.0f, 0.0f, 0.0f);
  if (q.z == box.min.z) return CVector(0.0f, 0.0f, -1.0f);
  if (q.z == box.max.z) return CVector(0.0f, 0.0f, 1.0f);
  if (q.y == box.min.y) return CVector(0.0f, -1.0f, 0.0f);
  return CVector(0.0f, 1.0f, 0.0f);
}

// Gives the point of the box nearest to p. A point inside comes back unchanged, so the distance
// the callers measure from it is zero.
CVector shapeClampIntoBox(const CBoundingBox3D& box, const CVector& p) {
  return CVector(std::fmin(std::fmax(p.x, box.min.x), box.max.x), std::fmin(std::fmax(p.y, box.min.y), box.max.y),
                 std::fmin(std::fmax(p.z, box.min.z), box.max.z));
}

// The box's twelve outward triangles as corner numbers (bit 0 x, bit 1 y, bit 2 z at max).
const int kShapeBoxTris[12][3] = {{0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}, {0, 1, 5}, {0, 5, 4},
                                  {2, 6, 7}, {2, 7, 3}, {0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}};

SBaseSphere shapeSphere(const CVector& centre, float radius) {
  SBaseSphere sphere;
  sphere.m_vecOrg = centre;
  sphere.m_fRadius = radius;
  return sphere;
}

}  // namespace

// Rays, kPrimSphere and kPrimSphereODE are solved against the box directly; other primitives go
// through its triangles. The meaning of m_fT changes with the primitive: a fraction of the ray, a
// squared distance for kPrimSphere, and distance over radius for kPrimSphereODE.
bool CCollisionInfo::intersectBox(const CBoundingBox3D& box) {
  switch (m_ePrimitiveType) {
    case kPrimRay: {
      const SCollisionRay& ray = m_primitive.ray;
      CVector normal(0.0f, 0.0f, 0.0f);
      const float t = box.rayIntersect(ray.m_vecStart, ray.m_vecDelta, &normal);
      // A hit at exactly m_fT is turned down, and a t outside 0 to 1 lies off the segment.
      if (t >= m_fT || t < 0.0f || t > 1.0f) return false;
      updateIntersectT(t);
      SCollisionResult* slot = nextResult(t);
      if (slot == nullptr) {
        REDTEXT("General", "CCollisionInfo::intersectBox() Invalid intersection point.\n");
        return false;
      }
      slot->m_context = m_context;
      slot->m_vecPoint = ray.m_vecStart + ray.m_vecDelta * t;
      slot->m_vecNormal = normal;
      slot->m_fT = t;
      return true;
    }
    case kPrimSphere: {
      const CVector& c = m_primitive.sphere.m_vecOrg;
      const CVector q = shapeClampIntoBox(box, c);
      const float distSq = (q - c).lengthSq();
      // Both sides are squared distances, so no root is needed. A centre 2 above the top face
      // gives 4, which is dropped when m_fT is 3 and kept when it is 4.
      if (distSq > m_fT) return false;
      updateIntersectT(distSq);
      SCollisionResult* slot = nextResult(0.0f);
      if (slot == nullptr) GTFO("Invalid interesection point.\n");
      slot->m_context = m_context;
      slot->m_vecPoint = q;
      slot->m_vecNormal = shapeBoxFaceNormal(box, q);
      slot->m_pHitTriangle = nullptr;
      return true;
    }
    case kPrimSphereODE: {
      const SCollisionSphere& sphere = m_primitive.sphere;
      // This case only answers yes or no and records no contact. With radius 2 and distance 1 the
      // ratio is 0.5, which passes only while m_fT is above 0.5.
      const float distSq = (shapeClampIntoBox(box, sphere.m_vecOrg) - sphere.m_vecOrg).lengthSq();
      if (distSq > sphere.m_fRadiusSq) return false;
      return std::sqrt(distSq) / sphere.m_fRadius < m_fT;
    }
    default:
      break;
  }
  if (trivialRejectBox(box)) return false;
  CVector corners[8];
  // The corner numbering must match the bit order of kShapeBoxTris, or the triangles lose their
  // outward winding.
  for (int i = 0; i < 8; ++i) corners[i] = box.corner(i);
  return intersectBoxTriangles(corners);
}

bool CCollisionInfo::intersectBoxTriangles(const CVector* corners) {
  bool hit = false;
  for (const int* face : kShapeBoxTris) {
    SCollisionTri tri;
    tri.m_vecP0 = corners[face[0]];
    tri.m_vecP1 = corners[face[1]];
    tri.m_vecP2 = corners[face[2]];
    tri.computeNormal();
    // With every edge and corner marked active, isTriEdgeIgnored never drops one, so each triangle
    // is tested as if it had no neighbours. This includes the diagonal shared by the two halves of
    // a face.
    tri.m_nFlags = kTriEdge0 | kTriEdge1 | kTriEdge2 | kTriVert0 | kTriVert1 | kTriVert2;
    // A hit does not end the loop, so the remaining triangles are still offered.
    if (intersectTriangle(tri)) hit = true;
  }
  return hit;
}

bool CCollisionInfo::intersectSphere(const CVector& c, float r) {
  switch (m_ePrimitiveType) {
    case kPrimRay: {
      const SCollisionRay& ray = m_primitive.ray;
      const CVector d = c - ray.m_vecStart;
      // Positive when the ray starts strictly inside the sphere. That counts as a hit at time
      // zero, and since the start is not on the surface, the normal is simply the reversed ray
      // direction.
      const float k = r * r - d.lengthSq();
      if (k > 0.0f) {
        updateIntersectT(0.0f);
        SCollisionResult* slot = nextResult(0.0f);
        if (slot == nullptr) {
          REDTEXT("General", "CCollisionInfo::intersectSphere() rSqMinusEoEo > 0 Invalid intersection point.\n");
          return false;
        }
        slot->m_context = m_context;
        slot->m_fT = 0.0f;
        slot->m_vecPoint = ray.m_vecStart;
        slot->m_vecNormal = -ray.getDir();
        return true;
      }
      const float p = d * ray.getDir();
      // The start is not inside here, so a centre behind it means the ray can only move away.
      if (p < 0.0f) return false;
      // This is the square of half the chord the ray cuts. From the origin along x, with centre
      // (5, 3, 0) and radius 5, k is -9, p is 5 and w is 16, so the entry lies at 5 - 4 = 1.
      const float w = k + p * p;
      if (w < 0.0f) return false;
      const float l = p - std::sqrt(w);
      // l is a distance while m_fT is a fraction, hence the scaling. A ray of zero length fails
      // here, before the division by its length.
      if (l < 0.0f || l >= m_fT * ray.getLength()) return false;
      const float t = l / ray.getLength();
      updateIntersectT(t);
      SCollisionResult* slot = nextResult(t);
      if (slot == nullptr) {
        REDTEXT("General", "CCollisionInfo::intersectSphere() Invalid intersection point.\n");
        return false;
      }
      slot->m_context = m_context;
      slot->m_vecPoint = ray.m_vecStart + ray.m_vecDelta * t;
      float length = 0.0f;
      slot->m_vecNormal = collisionDirection(slot->m_vecPoint - c, length);
      slot->m_fT = t;
      return true;
    }
    case kPrimMovingSphere:
    case kPrimMovingSphere2:
      return sphereSweepSphere(m_primitive.sphere, c, r);
    case kPrimMovingCapsule: {
      if (trivialRejectSphere(c, r)) return false;
      const SCollisionCapsule& capsule = m_primitive.capsule;
      // The moving capsule is split into its two end spheres and the tube between them. Each part
      // is tested even after a hit, because a later part may be touched earlier in the motion.
      bool hit = sphereSweepSphere(shapeSphere(capsule.m_vecStart, capsule.m_fRadius), c, r);
      if (sphereSweepSphere(shapeSphere(capsule.m_vecStart + capsule.m_vecDelta, capsule.m_fRadius), c, r)) hit = true;
      if (tubeSweepSphere(capsule, shapeSphere(c, r))) hit = true;
      return hit;
    }
    case kPrimMovingCylinder:
      return tubeSweepSphere(m_primitive.cylinder, shapeSphere(c, r));
    case kPrimSphere:
    case kPrimSphereODE:
      return spherePenetrateSphere(m_primitive.sphere, c, r);
    default:
      return false;
  }
}

// Moving primitives meet only the side of the cylinder, since the end spheres are left to
// intersectCapsule. The ray case also tests the flat ends. Primitives without a case here report
// no hit.
bool CCollisionInfo::intersectCylinder(const CVector& a, const CVector& b, float r) {
  switch (m_ePrimitiveType) {
    case kPrimMovingSphere:
      return sphereSweepTube(m_primitive.sphere, a, b, r);
    case kPrimMovingCapsule: {
      const SCollisionCapsule& capsule = m_primitive.capsule;
      bool hit = sphereSweepTube(shapeSphere(capsule.m_vecStart, capsule.m_fRadius), a, b, r);
      if (sphereSweepTube(shapeSphere(capsule.m_vecStart + capsule.m_vecDelta, capsule.m_fRadius), a, b, r))
        hit = true;
      if (tubeSweepTube(capsule, a, b, r)) hit = true;
      return hit;
    }
    case kPrimMovingCylinder:
      return tubeSweepTube(m_primitive.cylinder, a, b, r);
    case kPrimRay: {
      SCollisionCylinder cylinder;
      cylinder.setup(&a.x, &b.x, r);
      return rayIntersectCylinder(m_primitive.ray, cylinder);
    }
    default:
      return false;
  }
}

bool CCollisionInfo::intersectCapsule(const CVector& a, const CVector& b, float r) {
  CBoundingBox3D box;
  box.setToPoint(a);
  box.add(b);
  box.expand(r);
  if (trivialRejectBox(box)) return false;
  // The overlap query is settled by one closest-point test, giving a single contact. Sweeps and
  // rays instead combine both end spheres with intersectCylinder.
  if (m_ePrimitiveType == kPrimSphere || m_ePrimitiveType == kPrimSphereODE)
    return spherePenetrateCapsule(m_primitive.sphere, a, b, r);
  bool hit = intersectSphere(a, r);
  if (intersectSphere(b, r)) hit = true;
  if (intersectCylinder(a, b, r)) hit = true;
  return hit;
}

// One contact of the ray against the cylinder, with the depth the motion left drives in.
void CCollisionInfo::recordCylinderRayHit(float t, const CVector& point, const CVector& normal,
                                          const CVector& delta) {
  SCollisionResult* slot = recordSweptContact(t, "Invalid intersection point.\n");
  slot->m_vecPoint = point;
  slot->m_vecNormal = normal;
  // m_fT is read after recordSweptContact has passed t to updateIntersectT. With m_fT at 0.75 and
  // a delta of 10 straight into the surface, the depth is 10 * 0.25 = 2.5; from 1 upwards it is
  // zero.
  slot->m_fDepth = -(normal * delta) * (m_fT < 1.0f ? 1.0f - m_fT : 0.0f);
  slot->m_fEntryTime = m_fT;
  slot->m_fExitTime = FLT_MAX;
  slot->m_resultTri.m_tri.m_vecP0 = slot->m_resultTri.m_tri.m_vecP1 = slot->m_resultTri.m_tri.m_vecP2 =
      CVector(0.0f, 0.0f, 0.0f);
  slot->m_resultTri.m_tri.setNormal(CVector(0.0f, 0.0f, 0.0f));
}

bool CCollisionInfo::rayIntersectCylinder(const SCollisionRay& ray, const SCollisionCylinder& cylinder) {
  const float radius = cylinder.m_fRadius, half = cylinder.m_fHalfLength;
  if (radius <= FLT_EPSILON || half <= FLT_EPSILON) return false;
  const CVector& s = ray.m_vecStart;
  const CVector& d = ray.m_vecDelta;
  const CVector& axis = cylinder.m_vecAxis;
  // A ray almost square to the axis runs parallel to the end faces, and the division by normal * d
  // below would blow up, so only the side is tried.
  if (std::fabs(axis * d) > 10.0f * ray.getLength() * FLT_EPSILON) {
    const float a = axis * s, a0 = axis * cylinder.m_vecStart;
    bool haveFace = true;
    CVector centre = cylinder.m_vecStart, normal = -axis;
    // The start's position along the axis picks the one end face that can be entered. With a0 = 0
    // and half = 2, a = 5 picks the far face, a = -1 the near one, and a = 1 neither.
    if (a >= a0 + 2.0f * half) {
      centre = cylinder.m_vecStart + cylinder.m_vecDelta;
      normal = axis;
    } else if (a > a0) {
      haveFace = false;
    }
    if (haveFace && normal * d < 0.0f) {
      const float t = (normal * (centre - s)) / (normal * d);
      const CVector p = s + d * t;
      if (t <= 1.0f && (p - centre).lengthSq() <= cylinder.m_fRadiusSq) {
        // A ray that crosses the end disc enters the cylinder there, so a time outside the allowed
        // window ends the query without trying the side.
        if (t >= m_fT || t < m_fTMin) return false;
        recordCylinderRayHit(t, p, normal, d);
        return true;
      }
    }
  }
  float t1 = 0.0f, t2 = 0.0f;
  if (contactTubeLn(cylinder, 0.0f, &s.x, &d.x, t1, t2) == 0) return false;
  if (t1 < 0.0f && t2 < 0.0f) return false;
  // When the first crossing comes before m_fTMin, the second is tried instead.
  const float t = t1 < m_fTMin ? t2 : t1;
  if (t > 1.0f || t >= m_fT || t < m_fTMin) return false;
  const CVector p = s + d * t;
  const float along = axis * (p - cylinder.m_vecStart);
  // The crossing times are for an endless cylinder, so points beyond either end are dropped here.
  if (along < 0.0f || along > 2.0f * half) return false;
  float length = 0.0f;
  const CVector normal = collisionDirection(p - (cylinder.m_vecStart + axis * along), length);
  recordCylinderRayHit(t, p, normal, d);
  return true;
}

// The two ways the rigid-body physics reaches the collision library: a body's shape
// against the level's triangles (one leaf's list at a time), and a convex body (or a
// collide mesh) against another body's shape. Both hand their contacts to createResult.
#include "collision/CollisionInfo.h"

#include <cmath>

namespace {

bool physicsIsMeshPenetrationKind(int kind) {
  return kind == kPrimOrientedBox || kind == kPrimMesh || kind == kPrimMovingMesh2;
}

}  // namespace

bool SCollisionInfoODE::intersectTriListODE(const SCollisionTri* tris, int count) {
  if (count <= 0 || !tris) return false;
  const int kind = m_ePrimitiveType;
  if (kind != kPrimBoxODE && kind != kPrimSphereODE && kind != kPrimCapsule && kind != kPrimCylinder &&
      kind != kPrimConvexHull)
    return false;
  bool hit = false;
  for (int i = 0; i < count; ++i) {
    const SCollisionTri& tri = tris[i];
    if (!triIntersectBox(m_bounds, tri)) continue;
    m_context.m_nTriangleIndex = i;
    bool made = false;
    switch (kind) {
      case kPrimBoxODE:
        made = boxPenetrateTriangle(m_primitive.box, tri) != 0;
        break;
      case kPrimSphereODE:
        made = spherePenetrateTriangleODE(m_primitive.sphere, tri);
        break;
      case kPrimCapsule:
        made = capsulePenetrateTriangle(m_primitive.capsule, tri);
        break;
      case kPrimCylinder:
        made = cylinderPenetrateTriangle(m_primitive.cylinder, tri);
        break;
      default:
        made = convexHullPenetrateTriangle(m_primitive.hull, tri) != 0;
        break;
    }
    hit = hit || made;
  }
  return hit;
}

bool CCollisionInfo::penetrateSphere(const SCollisionSphere& sphere) {
  if (physicsIsMeshPenetrationKind(m_ePrimitiveType)) return meshPenetrateSphere(m_primitive.mesh, sphere) != 0;
  if (m_ePrimitiveType == kPrimConvexHull) return convexHullPenetrateSphere(m_primitive.hull, sphere) != 0;
  return false;
}

bool CCollisionInfo::penetrateCapsule(const SCollisionCapsule& capsule) {
  if (physicsIsMeshPenetrationKind(m_ePrimitiveType)) return meshPenetrateCapsule(m_primitive.mesh, capsule) != 0;
  if (m_ePrimitiveType == kPrimConvexHull) return convexHullPenetrateCapsule(m_primitive.hull, capsule) != 0;
  return false;
}

bool CCollisionInfo::penetratePlane(float nx, float ny, float nz, float offset) {
  // The plane is n . x = offset with its solid below, for both kinds: the mesh test takes
  // the plane as n . x + w = 0, so its w is the negated offset.
  if (physicsIsMeshPenetrationKind(m_ePrimitiveType))
    return meshPenetratePlane(m_primitive.mesh, nx, ny, nz, -offset) != 0;
  if (m_ePrimitiveType == kPrimConvexHull)
    return convexHullPenetratePlane(m_primitive.hull, CVector(nx, ny, nz), offset) != 0;
  return false;
}

bool CCollisionInfo::penetrateBox(const SCollisionBox& box) {
  if (physicsIsMeshPenetrationKind(m_ePrimitiveType)) return meshPenetrateBox(m_primitive.mesh, box) != 0;
  if (m_ePrimitiveType == kPrimConvexHull) return convexHullPenetrateBox(m_primitive.hull, box) != 0;
  return false;
}

bool CCollisionInfo::penetrateConvexHull(const SCollisionConvexHull& hull) {
  if (m_ePrimitiveType == kPrimConvexHull) return convexHullPenetrateConvexHull(m_primitive.hull, hull) != 0;
  return false;
}

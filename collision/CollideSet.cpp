// The switchboard between a query's primitive kind and the triangle tests: one triangle,
// a packed list, or a tree (whose own traversal calls back into the list), with the cheap
// bounds rejects that guard the costly tests, and the three simple triangle tests that
// live here (the ray, the particle and the sphere gather).
#include "collision/CollisionInfo.h"

#include "core/Fatal.h"
#include "render/Model.h"
#include "world/BoundingVolumeTree.h"

#include <cmath>

namespace {

float setAxis(const CVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Squared distance from the point to the box, stopping as soon as it exceeds the radius:
// true when the point lies farther than the radius from the box.
bool setPointBeyondBox(const CVector& p, const CBoundingBox3D& box, float radius) {
  float sum = 0.0f;
  for (int axis = 0; axis < 3; ++axis) {
    const float c = setAxis(p, axis);
    const float lo = setAxis(box.min, axis), hi = setAxis(box.max, axis);
    const float gap = c < lo ? lo - c : c > hi ? c - hi : 0.0f;
    // The first axis can be compared unsquared; from the second on the sum of squares decides.
    // With radius 1 and gaps of 0.8 on x and y, neither gap alone is too far, but 0.64 + 0.64 =
    // 1.28 is. A distance equal to the radius does not count as beyond.
    if (axis == 0 && gap > radius) return true;
    sum += gap * gap;
    if (axis > 0 && sum > radius * radius) return true;
  }
  return false;
}

// Closed overlap: boxes that only touch do overlap, unlike in triIntersectBox.
bool setBoxesOverlapClosed(const CBoundingBox3D& a, const CBoundingBox3D& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

void setTriangleBox(const SCollisionTri& tri, CBoundingBox3D& box) {
  box.setToPoint(tri.m_vecP0);
  box.add(tri.m_vecP1);
  box.add(tri.m_vecP2);
}

// Kinds whose list loop first asks whether the triangle's box overlaps the query's bounds.
bool setKindRejectsByBounds(int kind) {
  // The moving oriented box and the two moving mesh kinds are not listed because meshSweepTriangle
  // makes the same kind of bounds test itself.
  switch (kind) {
    case kPrimMovingCylinder:
    case kPrimMovingCapsule:
    case kPrimOrientedBox:
    case kPrimBoxODE:
    case kPrimSphereODE:
    case kPrimCapsule:
    case kPrimCylinder:
    case kPrimMesh:
    case kPrimMovingBox:
    case kPrimConvexHull:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Takes the largest of the six signed gaps between the boxes; they overlap only if every gap is
// negative. Touching counts as apart: a flat triangle at z = 1 against a box from z = 0 to 1 has a
// gap of 0 and is turned away.
bool triIntersectBox(const CBoundingBox3D& box, const SCollisionTri& tri) {
  CBoundingBox3D triBox;
  setTriangleBox(tri, triBox);
  float largest = box.min.x - triBox.max.x;
  for (int axis = 0; axis < 3; ++axis) {
    largest = std::fmax(largest, setAxis(box.min, axis) - setAxis(triBox.max, axis));
    largest = std::fmax(largest, setAxis(triBox.min, axis) - setAxis(box.max, axis));
  }
  return largest < 0.0f;
}

// Clips a list of intervals to [a, b] in place and returns how many remain. The list must be
// ascending and disjoint. With {0, 1}, {2, 4}, {5, 6} and [1.5, 3], the first is removed, the
// second becomes {2, 3}, and the third ends the walk, leaving 1.
int intersectInverval(int count, SInterval* list, float a, float b) {
  int i = 0;
  while (i < count) {
    // Since the list ascends, this interval and all after it start at or past b, so cutting the
    // count drops them together.
    if (b <= list[i].lo) return i;
    if (a >= list[i].hi) {
      for (int j = i + 1; j < count; ++j) list[j - 1] = list[j];
      --count;
      // The next interval has moved into slot i, so i must not advance.
      continue;
    }
    list[i].lo = std::fmax(list[i].lo, a);
    list[i].hi = std::fmin(list[i].hi, b);
    ++i;
  }
  return count;
}

// Keeps the times at which c0 + c1 * t + c2 * t * t / 2 is not negative, that is, while the path
// is on the inner side of one plane. The times in the list are taken to be zero or later.
int updateIntervalsInsidePlane(int count, SInterval* list, float c0, float c1, float c2) {
  if (c2 == 0.0f) {
    // Starting inside and not moving out keeps everything; moving out keeps the times up to the
    // crossing. With c0 = 2 and c1 = -4 that is t = 0.5. The 1e30 bounds stand for an open end.
    if (c0 > 0.0f) return c1 >= 0.0f ? count : intersectInverval(count, list, -1e30f, -c0 / c1);
    return c1 <= 0.0f ? 0 : intersectInverval(count, list, -c0 / c1, 1e30f);
  }
  // The quadratic coefficient is c2 / 2, so the discriminant is c1 * c1 - 2 * c2 * c0 and the
  // roots are divided by c2. Without two distinct roots the curve never crosses zero, and the sign
  // of c0 decides for the whole list.
  const float d = c1 * c1 - 2.0f * c2 * c0;
  if (d <= 0.0f) return c0 <= 0.0f ? 0 : count;
  const float root = std::sqrt(d);
  float u = (-c1 - root) / c2, v = (-c1 + root) / c2;
  // Dividing by a negative c2 reverses the roots, and the code below needs u <= v.
  if (v < u) std::swap(u, v);
  // A curve that opens downward is positive between its roots. With c0 = 1.5, c1 = 1 and c2 = -1,
  // d is 4 and the times from -1 to 3 are kept.
  if (c2 < 0.0f) return intersectInverval(count, list, u, v);
  // Keep the parts outside [u, v]: an interval may split in two, so the new list is built
  // apart; a split that would not fit is refused and the list kept whole, a superset of
  // the times the split would keep, so the reject never drops a time the path could hit.
  SInterval kept[kMaxParticleIntervals];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // Both tests can hold for one interval: {0, 5} with roots 1 and 3 gives {0, 1} and {3, 5}.
    // Adding the left part first keeps the list ascending, as intersectInverval requires.
    if (list[i].lo < u) {
      if (n == kMaxParticleIntervals) return count;
      kept[n++] = {list[i].lo, std::fmin(list[i].hi, u)};
    }
    if (v < list[i].hi) {
      if (n == kMaxParticleIntervals) return count;
      kept[n++] = {std::fmax(list[i].lo, v), list[i].hi};
    }
  }
  for (int i = 0; i < n; ++i) list[i] = kept[i];
  return n;
}

// ---- Trivial rejects ------------------------------------------------------------------------

bool CCollisionInfo::trivialRejectSphere(const CVector& c, float r) const {
  switch (m_ePrimitiveType) {
    case kPrimNone:
    case kPrimAITree:
    case kPrimCapsuleNoTests:
    case kPrimCylinderNoTests:
    case kPrimMeshNoTests:
    case kPrimConvexHull:
      return true;
    case kPrimRay: {
      const SCollisionRay& ray = m_primitive.ray;
      const CVector d = c - ray.m_vecStart;
      // A positive k means the ray starts inside the sphere. Past that, a centre behind the start
      // is out of reach. Adding p * p turns k into the squared radius less the squared distance
      // from the centre to the ray's line.
      float k = r * r - d.lengthSq();
      if (k > 0.0f) return false;
      const float p = d * ray.getDir();
      if (p < 0.0f) return true;
      k += p * p;
      if (k < 0.0f) return true;
      const float reach = ray.getLength() * m_fT;
      // The centre lies past the ray's current end, so the ray must reach the entry point at p -
      // sqrt(k). With reach 5, p = 7 and the centre on the line, radius 1 gives 4 > 1, a reject,
      // while radius 3 gives 4 > 9, which is kept.
      if (p > reach) return (p - reach) * (p - reach) > k;
      return false;
    }
    case kPrimSphere:
    case kPrimGatherSphere:
    case kPrimSphereODE: {
      const SCollisionSphere& s = m_primitive.sphere;
      const float reach = s.m_fRadius + r;
      return (c - s.m_vecOrg).lengthSq() > reach * reach;
    }
    case kPrimMovingSphere:
    case kPrimMovingSphere2: {
      const SCollisionSphere& s = m_primitive.sphere;
      const CVector d = c - s.m_vecOrg;
      const float p = d * m_vecMotionDir;
      const float reach = s.m_fRadius + r;
      // The moving sphere is treated as a point moving against a sphere of the summed radius. It
      // is inside from p - root to p + root along the path, and that span must meet 0 to
      // m_fMotionLength. The full motion is used, not the part up to m_fT.
      const float w = p * p + reach * reach - d.lengthSq();
      if (w < 0.0f) return true;
      const float root = std::sqrt(w);
      if (p - root > m_fMotionLength) return true;
      return p + root < 0.0f;
    }
    case kPrimParticle:
      // The cube around the sphere is tested instead, which can only keep more than the sphere
      // itself would.
      return trivialRejectBox(CBoundingBox3D(c - CVector(r, r, r), c + CVector(r, r, r)));
    default:
      return setPointBeyondBox(c, m_bounds, r);
  }
}

bool CCollisionInfo::trivialRejectBox(const CBoundingBox3D& box) const {
  switch (m_ePrimitiveType) {
    case kPrimNone:
    case kPrimAITree:
    case kPrimCapsuleNoTests:
    case kPrimCylinderNoTests:
    case kPrimMeshNoTests:
      return false;
    case kPrimRay: {
      const float t = box.rayIntersect(m_primitive.ray.m_vecStart, m_primitive.ray.m_vecDelta, nullptr);
      return t > 1.0f || t < 0.0f;
    }
    case kPrimSphere:
    case kPrimGatherSphere:
    case kPrimSphereODE:
      return setPointBeyondBox(m_primitive.sphere.m_vecOrg, box, m_primitive.sphere.m_fRadius);
    case kPrimParticle: {
      if (!setBoxesOverlapClosed(m_bounds, box)) return true;
      const SCollisionParticle& particle = m_primitive.particle;
      // Starts with the whole time span and cuts it by the six box planes in turn; what is left
      // are the times at which the path is inside the box on all axes. An empty list means it
      // never is.
      SInterval intervals[kMaxParticleIntervals] = {{0.0f, m_fT}};
      int count = 1;
      for (int axis = 0; axis < 3 && count > 0; ++axis) {
        const float p = setAxis(particle.m_vecPosition, axis);
        const float v = setAxis(particle.m_vecVelocity, axis);
        const float a = setAxis(particle.m_vecAcceleration, axis);
        // The 0.01 widens the box so that a grazing path is not lost. For a box from x = 10, a
        // particle at 0 with speed 4 and no acceleration enters at 9.99 / 4 = 2.4975, so with m_fT
        // = 1 nothing remains.
        count = updateIntervalsInsidePlane(count, intervals, 0.01f + (p - setAxis(box.min, axis)), v, a);
        if (count == 0) break;
        // The upper plane is the lower one mirrored, hence the negated velocity and acceleration.
        count = updateIntervalsInsidePlane(count, intervals, 0.01f + (setAxis(box.max, axis) - p), -v, -a);
      }
      return count == 0;
    }
    default:
      return !setBoxesOverlapClosed(m_bounds, box);
  }
}

// ---- The simple triangle tests --------------------------------------------------------------

bool CCollisionInfo::rayIntersectTriangle(const SCollisionRay& ray, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  const float den = n * ray.m_vecDelta;
  // Only rays running against the normal can hit; parallel ones leave here too, so the division
  // below never has a zero divisor.
  if (den >= 0.0f) return false;
  const float num = n * tri.m_vecP0 - n * ray.m_vecStart;
  if (num > 0.0f) return false;
  // Since den is negative, this is t >= m_fT without the division. A start 3 above the plane with
  // den = -10 would hit at t = 0.3; with m_fT = 0.25, -3 <= -2.5 rejects it. A hit at exactly the
  // current time is also rejected.
  if (num <= den * m_fT) return false;
  const float t = num / den;
  const CVector p = ray.m_vecStart + ray.m_vecDelta * t;
  if (!tri.containsPoint(p)) return false;
  updateIntersectT(t);
  SCollisionResult* slot = nextResult(t);
  if (slot == nullptr) {
    REDTEXT("General", "CCollisionInfo::rayIntersectTriangle() Invalid intersection point.\n");
    return false;
  }
  slot->m_context = m_context;
  slot->m_vecPoint = p;
  slot->m_vecNormal = n;
  slot->m_fT = t;
  slot->m_resultTri.copy(tri);
  return true;
}

bool CCollisionInfo::particleIntersectTriangle(const SCollisionParticle& particle, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  const float a = n * particle.m_vecAcceleration;
  const float b = n * particle.m_vecVelocity;
  const float c = n * particle.m_vecPosition;
  const float d = n * tri.m_vecP0;
  float t = 0.0f;
  if (a == 0.0f) {
    if (b >= 0.0f) return false;
    const float h = d - c;
    if (h > 0.0f || h <= b * m_fT) return false;
    t = h / b;
  } else {
    // Solves a * t * t / 2 + b * t + (c - d) = 0 for the crossing of the plane. Falling from
    // height 5 at rest with a = -10 gives disc = 100 and roots 1 and -1, so t = 1.
    const float disc = b * b - 2.0f * a * (c - d);
    if (disc < 0.0f) return false;
    const float root = std::sqrt(disc);
    const float roots[2] = {(-b - root) / a, (-b + root) / a};
    bool found = false;
    for (float candidate : roots) {
      if (candidate >= 0.0f && candidate <= m_fT &&
          n * (particle.m_vecVelocity + particle.m_vecAcceleration * candidate) < 0.0f) {
        t = candidate;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  const CVector p =
      particle.m_vecPosition + particle.m_vecVelocity * t + particle.m_vecAcceleration * (0.5f * t * t);
  if (!tri.containsPoint(p)) return false;
  updateIntersectT(t);
  SCollisionResult* slot = nextResult(0.0f);
  // The lines below write through slot, so they count on GTFO not returning; the ray test logs and
  // reports no hit instead.
  if (slot == nullptr) GTFO("Invalid interesection point.\n");
  slot->m_context = m_context;
  slot->m_vecPoint = p;
  slot->m_vecNormal = n;
  slot->m_resultTri.copy(tri);
  return true;
}

bool CCollisionInfo::checkIfTriangleIsInSphere(const SCollisionSphere& sphere, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  // This plane test is one-sided: it drops a triangle whose front faces the centre from farther
  // than the radius, while a centre behind the plane goes on to the box test.
  if (n * sphere.m_vecOrg - n * tri.m_vecP0 > sphere.m_fRadius) return false;
  CBoundingBox3D triBox;
  setTriangleBox(tri, triBox);
  if (setPointBeyondBox(sphere.m_vecOrg, triBox, sphere.m_fRadius)) return false;
  // True means the triangle passed the tests, not that it was stored: with no array or a full one
  // it is not written, and the count never passes the capacity.
  if (m_pGatherTris != nullptr && m_nGatherCount >= 0 && m_nGatherCount < m_nGatherCapacity)
    m_pGatherTris[m_nGatherCount++] = tri;
  return true;
}

// ---- The dispatch ---------------------------------------------------------------------------

bool CCollisionInfo::intersectTriangle(const SCollisionTri& tri) {
  const int kind = m_ePrimitiveType;
  if (kind == kPrimMovingCapsule || kind == kPrimOrientedBox || kind == kPrimBoxODE || kind == kPrimSphereODE ||
      kind == kPrimCapsule || kind == kPrimCylinder) {
    // Kinds not named above go straight to their routine; the moving mesh ones still test the
    // bounds inside meshSweepTriangle.
    if (!triIntersectBox(m_bounds, tri)) return false;
  }
  return runTriangleRoutine(tri, false);
}

// The inList flag matters to four kinds: the moving cylinder uses a different routine for each
// case, and three others answer false outside a list.
bool CCollisionInfo::runTriangleRoutine(const SCollisionTri& tri, bool inList) {
  switch (m_ePrimitiveType) {
    case kPrimRay:
      return rayIntersectTriangle(m_primitive.ray, tri);
    case kPrimSphere:
    case kPrimSphereODE:
      return spherePenetrateTriangle(m_primitive.sphere, tri);
    case kPrimMovingSphere:
    case kPrimMovingSphere2:
      return sphereSweepTriangle(m_primitive.sphere, tri);
    case kPrimParticle:
      return particleIntersectTriangle(m_primitive.particle, tri);
    case kPrimGatherSphere:
      return checkIfTriangleIsInSphere(m_primitive.sphere, tri);
    case kPrimMovingCylinder:
      return inList ? cylinderSweepTriangle(m_primitive.cylinder, tri)
                    : cylinderIntersectTriangle(m_primitive.cylinder, tri);
    case kPrimMovingCapsule:
      return capsuleSweepTriangle(m_primitive.capsule, tri);
    case kPrimOrientedBox:
      return meshIntersectTriangle(m_primitive.mesh, tri);
    case kPrimMovingOrientedBox:
    case kPrimMovingMesh:
    case kPrimMovingMesh2:
      return meshSweepTriangle(m_primitive.mesh, tri);
    case kPrimBoxODE:
      return boxPenetrateTriangle(m_primitive.box, tri) == 1;
    case kPrimCapsule:
      return capsulePenetrateTriangle(m_primitive.capsule, tri);
    case kPrimCylinder:
      return cylinderPenetrateTriangle(m_primitive.cylinder, tri);
    // A mesh at rest, a moving box and a hull have routines in lists only.
    case kPrimMesh:
      return inList && meshPenetrateTriangle(m_primitive.mesh, tri) != 0;
    case kPrimMovingBox:
      return inList && boxSweepTriangle(tri);
    case kPrimConvexHull:
      return inList && convexHullPenetrateTriangle(m_primitive.hull, tri) == 1;
    default:
      return false;
  }
}

bool CCollisionInfo::runTriList(const SCollisionTri* tris, int count, bool withReject) {
  const int kind = m_ePrimitiveType;
  // These kinds have no triangle routine, so they leave before the triangle index in the context
  // is touched.
  if (kind == kPrimNone || kind == kPrimSweptCylinder || kind == kPrimAITree || kind == kPrimCapsuleNoTests ||
      kind == kPrimCylinderNoTests || kind == kPrimMeshNoTests)
    return false;
  if (!withReject) {
    // These two kinds are not run without the bounds reject, so the call reports no hit for them.
    if (kind == kPrimMovingCylinder || kind == kPrimConvexHull) return false;
    if (kind == kPrimBoxODE) {
      const bool hit = boxPenetrateTriList(tris, count);
      m_context.m_nTriangleIndex = -1;
      return hit;
    }
  }
  const bool reject = withReject && setKindRejectsByBounds(kind);
  const bool gather = kind == kPrimGatherSphere;
  bool hit = false;
  for (int i = 0; i < count; ++i) {
    if (reject && !triIntersectBox(m_bounds, tris[i])) continue;
    // The routines copy m_context into their results, so the index must be set before the call.
    // Gathering stores the triangles themselves and leaves the index alone.
    if (!gather) m_context.m_nTriangleIndex = i;
    if (!runTriangleRoutine(tris[i], true)) continue;
    hit = true;
    if (m_bAnyHit) break;
    // Further triangles could not be stored, so a full gather array ends the walk.
    if (gather && m_nGatherCount >= m_nGatherCapacity) break;
  }
  // Outside a loop the index is -1, so a later single-triangle test does not carry over the last
  // one.
  m_context.m_nTriangleIndex = -1;
  return hit;
}

bool CCollisionInfo::intersectTriList(const SCollisionTri* tris, int count) { return runTriList(tris, count, true); }

bool CCollisionInfo::intersectTriList_noTrivialReject(const SCollisionTri* tris, int count) {
  return runTriList(tris, count, false);
}

// Picks the traversal that fits the query's shape and passes this object along for the callbacks.
// Kinds without a traversal of their own walk the tree by m_bounds, which must therefore be up to
// date.
bool CCollisionInfo::intersectBVT(CBoundingVolumeNode* node) {
  if (node == nullptr) return false;
  switch (m_ePrimitiveType) {
    case kPrimRay:
      return node->raytrace(this, m_primitive.ray.m_vecStart, m_primitive.ray.m_vecDelta, m_fT);
    case kPrimSphere:
      return node->intersectSphere(this, m_primitive.sphere.m_vecOrg, m_primitive.sphere.m_fRadius);
    case kPrimMovingSphere:
      return node->intersectMovingSphere(this, m_primitive.sphere.m_vecOrg, m_primitive.sphere.m_fRadius,
                                         m_vecMotion);
    case kPrimParticle:
      return node->intersectParticle(this);
    case kPrimAITree:
      return node->intersectAIBVT(this, m_poAiTree);
    default:
      return node->intersectAABB(this, m_bounds);
  }
}

bool CCollisionInfo::intersectCollisionMesh(const CCollisionMesh* mesh) {
  // A missing mesh or tree is simply no hit; a null root node is caught by intersectBVT.
  if (mesh == nullptr || mesh->tree == nullptr) return false;
  return intersectBVT(mesh->tree->getTree());
}

// CBoundingBox3D: an axis-aligned box, the minimum corner then the maximum corner.
//
// A box is valid when min <= max on every axis. Accumulation starts from setToEmpty (min
// +1e37, max -1e37 everywhere), so that the first point added sets both corners.
#pragma once

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class CXForm;

// What rayIntersect returns on a miss, and the bounds of the empty box.
const float kBoxMiss = 1e37f;

class CBoundingBox3D {
 public:
  CVector min, max;

  // Leaves both corners unset.
  CBoundingBox3D() {}
  CBoundingBox3D(const CVector& vecMin, const CVector& vecMax) : min(vecMin), max(vecMax) {}

  void setToEmpty() {
    min = CVector(kBoxMiss, kBoxMiss, kBoxMiss);
    max = CVector(-kBoxMiss, -kBoxMiss, -kBoxMiss);
  }
  void setToPoint(const CVector& p) { min = max = p; }
  void add(const CVector& p);
  void add(const CBoundingBox3D& box);
  // Grows to include the sphere's box, centre +- radius.
  void add(const CVector& centre, float fRadius);
  // min -= margin, max += margin; a negative margin shrinks and may leave min above max.
  void expand(float fMargin);
  // The exact axis-aligned box around `box` after the transform; `box` may be this box.
  void setToTransformedBox(const CBoundingBox3D& box, const CXForm& xform);

  // Bit 0 of the index picks max over min for x, bit 1 for y, bit 2 for z.
  CVector corner(int nIndex) const {
    return CVector(nIndex & 1 ? max.x : min.x, nIndex & 2 ? max.y : min.y, nIndex & 4 ? max.z : min.z);
  }
  // Outcode: 1 x below, 2 x above, 4 y below, 8 y above, 16 z below, 32 z above; 0 inside
  // or on the surface.
  int codePoint(const CVector& p) const;
  // 0 inside.
  float distanceSqToPoint(const CVector& p) const;
  // The radius about the world origin of a sphere that holds the box.
  float computeBoundingSphereRadiusFromOrigin() const;
  bool intersectsSphere(const CVector& centre, float fRadius) const;
  // The two boxes share a point (touching counts).
  bool overlaps(const CBoundingBox3D& other) const {
    return min.x <= other.max.x && other.min.x <= max.x && min.y <= other.max.y && other.min.y <= max.y &&
           min.z <= other.max.z && other.min.z <= max.z;
  }
  // For the plane n.p = d: +1 when the whole box lies on the side n points to (touching
  // allowed), -1 when it lies wholly behind, 0 when the plane cuts it.
  int classifyPlane(const CVector& n, float d) const;
  // The segment origin + t delta, t in [0, 1]: t of the entry point and the entered face's
  // outward normal, 0 with -delta normalised when the origin is inside, kBoxMiss on a miss
  // (normal untouched). pvecNormal may be null.
  float rayIntersect(const CVector& origin, const CVector& delta, CVector* pvecNormal) const;
  // Uniform inside the box; three draws, in the order z, y, x.
  CVector randomPoint() const;
};

// Whether two oriented boxes overlap. Each is given in its own frame and placed by its
// orientation matrix: world = orientation * local + position.
bool boxesIntersect(const CBoundingBox3D& boxA, const CVector& positionA, const CMatrix& orientationA,
                    const CBoundingBox3D& boxB, const CVector& positionB, const CMatrix& orientationB);

inline void SwapBytes(CBoundingBox3D& box) {
  SwapBytes(box.min);
  SwapBytes(box.max);
}

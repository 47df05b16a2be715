// Small geometric routines the primitive colliders share: sphere contacts, closest points
// of lines, segments and boxes, a line against a sphere, and segments clipped to a box.
// Vectors are three floats (four wide where they come from geoms); rotations three rows
// of four floats. No state, no failures.
#pragma once

#include "core/math/Vector.h"
#include "physics/core/CollisionKernel.h"

// One contact of two spheres into *c (normal from sphere 2 to sphere 1, position in the
// middle of the overlap), or 0 when apart. Coincident centres give normal (1, 0, 0).
int CollideSpheres(const float* c1, float r1, const float* c2, float r2, ContactGeom* c);
// Parameters of the closest points a + alpha ua, b + beta ub of two lines with unit
// directions; both 0 for nearly parallel lines.
void LineClosestApproach(const float* a, const float* ua, const float* b, const float* ub, float* alpha,
                         float* beta);
// Closest points of segments a1-a2 and b1-b2.
void ClosestLineSegmentPoints(const float* a1, const float* a2, const float* b1, const float* b2, float* cp1,
                              float* cp2);
// Closest points of segment p1-p2 and a solid box (full sides); where the segment enters
// the box, the first point inside.
void ClosestLineBoxPoints(const float* p1, const float* p2, const float* c, const float* R, const float* side,
                          float* lret, float* bret);
// Squared distance of segments p0-p1 and q0-q1; s and t (either may be null) receive the
// parameters of the closest points, both in [0, 1].
float ClosestSegSeg(const CVector& p0, const CVector& p1, const CVector& q0, const CVector& q1, float* s, float* t);
// Parameters (0, 1 or 2, ascending) at which p + t v meets the sphere of centre c, radius r.
int ClipLineCircle(const CVector& p, const CVector& v, const CVector& c, float r, float* t);
// Clips segment a-b to the slab |x . axis| <= e (axis: three floats at a stride of four);
// false when nothing of it lies inside.
bool clipSegToBoxAxis(CVector& a, CVector& b, const float* axis, float e);
// Clips segment a-b to the box; false when it misses.
bool clipSegToBox(CVector& a, CVector& b, const CVector& centre, const float* R, const CVector& halfExtents);

// Squared distances between points, segments and triangles, with the parameters of the
// closest points. A segment is an origin O and a delta D; s names O + s D, s in [0, 1]. A
// point on a triangle is p0 + u (p1 - p0) + v (p2 - p0). Inputs are x, y, z triples; every
// output pointer may be null. A closest point at an end of a segment or on edge 0 or 2 of
// a triangle has its parameters exactly 0 or 1 (the sphere tests rely on it); on edge 1,
// u + v is 1 up to rounding.
//
// A triangle is degenerate when |p1 - p0|^2 <= FLT_EPSILON, |p2 - p0|^2 <= FLT_EPSILON or
// the Gram determinant of those edges is within FLT_EPSILON of 0: the routines that take a
// triangle then return -FLT_MAX and write no output. Zero-length segments and parallel
// segments have defined results, never NaN.
#pragma once

#include "collision/CollisionPrimitive.h"

float dt2SGPT(const float* origin, const float* delta, const float* point, float* s);
float dt2SGSG(const float* o0, const float* d0, const float* o1, const float* d1, float* s0, float* s1);
float dt2TRPT(const SCollisionTri& tri, const float* point, float* u, float* v);
float dt2TRSG(const SCollisionTri& tri, const float* origin, const float* delta, float* u, float* v, float* s);

// True for the degenerate triangles above.
bool isCollideTriDegenerate(const SCollisionTri& tri);

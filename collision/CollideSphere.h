// The shared-edge rule and the edge planes the sphere, capsule and tube tests use. The
// tests themselves are members of the query (CollisionInfo.h).
#pragma once

#include "collision/CollisionPrimitive.h"

// Whether a contact at (u, v) on an inactive edge belongs to the neighbouring triangle.
// Two triangles sharing an edge run it in opposite directions; the one in which it runs
// from the lexicographically larger corner to the smaller ignores it, so exactly one of
// them reports it. Edges are tried in the order 0, 2, 1.
bool isTriEdgeIgnored(const SCollisionTri& tri, float u, float v);

// Edge i's inward unit normal in the triangle's plane (n x unit(e_i)) into x, y, z; the
// result is the edge's length. A zero-length edge gives a zero normal and 0.
float calcEdgePlane0(float& x, float& y, float& z, const SCollisionTri& tri);
float calcEdgePlane1(float& x, float& y, float& z, const SCollisionTri& tri);
float calcEdgePlane2(float& x, float& y, float& z, const SCollisionTri& tri);

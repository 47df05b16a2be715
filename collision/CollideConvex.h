// Shared pieces of the convex-hull tests: their thresholds, the closest points of two
// segments with a fixed choice among equally close pairs, and the way they offer contacts.
// The tests themselves and their contact reporters are members of the query
// (CollisionInfo.h).
#pragma once

#include "collision/CollideUtils.h"
#include "collision/CollisionPrimitive.h"
#include "core/math/Vector.h"

struct SCollisionInfoODE;

// Above this depth a hull test reports one contact for the best feature instead of clipping.
constexpr float kHullDeepDepth = 10.05f;
// Faces whose normals meet at a cosine beyond this lie flat on each other.
constexpr float kHullParallel = 0.995f;
// A squared sine above this (0.995 squared) makes an edge lie flat on a face.
constexpr float kHullPerpSq = 0.990025f;
// Axes shorter than this (squared) are skipped.
constexpr float kHullDegenerateAxisSq = 1e-4f;
// Points closer than this (squared, 0.01 ft) are one.
constexpr float kHullMergeSq = 1e-4f;

// The edge-length check: the closest points of two edges must lie about depth apart
// (|d - depth| < 0.1 + 0.1 depth).
bool hullEdgeLengthAgrees(float distSq, float depth);
// |unit x v|^2 / |v|^2, 0 for a zero v.
float hullSineSq(const CVector& unit, const CVector& v);
// The contact gate with no triangle times (the shape tests pass no triangle).
bool hullOffer(SCollisionInfoODE& query, const CVector& point, const CVector& normal, float depth,
               const SCollisionTri* tri);

// The squared distance between P + s U and Q + t V over s, t in [0, 1]; s and t may be
// null. Nearly parallel segments (|UU VV - (UV)^2| < 1e-4) take one fixed pair: the start
// of the overlap along the first segment, so that the result never depends on rounding.
// Never negative, never NaN for finite input.
float sqDistSegmentSegment(const CVector& P, const CVector& U, const CVector& Q, const CVector& V, float* s,
                           float* t);

// Clears the mark of every marked point that lies, in the triangle's plane, within 0.01
// of a corner whose corner flag is set: a point cut by a shared edge still belongs to this
// triangle at its own active corner.
void readmitActiveCorners(SCollidePointListValid& list, const SCollisionTri& tri);

// Capsule end e (other end o, radius r) taken as a sphere against hull vertex v: the axis
// from v to e applies when e is the capsule's lower end along it and v lies on the hull's
// far side from the centre's view of it; depth and the hull's supporting vertex are then
// written. The centre line is not read.
bool chVertIntersectSpheres(float& depth, const CVector& e, const CVector& o, float r, const CVector& centre,
                            const CVector* v, int& support, const SCollisionConvexHull& hull);

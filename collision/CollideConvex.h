// Shared pieces of the convex-hull tests: the closest points of two segments with a fixed
// choice among equally close pairs. The hull-against-triangle test itself and its contact
// reporters are members of the query (CollisionInfo.h).
#pragma once

#include "collision/CollideUtils.h"
#include "collision/CollisionPrimitive.h"
#include "core/math/Vector.h"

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

// A flat-ended cylinder against one world triangle: the axis of least penetration, the
// segment-surface crossings, and (as query members, CollisionInfo.h) the contacts of the
// end face, the side line and the edges crossing the surface, and the sweep.
#pragma once

#include "collision/CollideUtils.h"
#include "collision/CollisionPrimitive.h"

// The axis of least penetration of a cylinder and a triangle. kind: 1 the triangle normal,
// 2 +axis, 3 -axis, 4 an end-face rim against an edge, 5 closest approach, 6 the axis
// crossing the triangle against an edge, 7 perpendicular to an edge across the axis.
// point is set by kinds 4, 5 and 6 only.
struct SAxisResult {
  CVector axis;
  float depth;
  CVector point;
  int kind;
};

// False when the shapes are apart along some axis.
bool findAxisTriCyl(SAxisResult& result, const SSpaceTri& tri, const SCollisionCylinder& cylinder);
// The parameters along the segment where it crosses the cylinder's surface: 0, 1 or 2
// written into out (they may lie outside 0 to 1).
int clipLnCyl(const SBaseSeg& segment, const SCollisionCylinder& cylinder, float* out);

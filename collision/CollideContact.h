// Contact points of two touching features: two segments, two overlapping triangles, and
// the times a line meets the infinite cylinder around a tube. They fill the caller's point
// list (points with a normal each) or return two times; none reports a contact itself.
#pragma once

#include "collision/CollideUtils.h"
#include "collision/CollisionPrimitive.h"

// The contact of two segments: the overlap of parallel ones, otherwise one point.
void contactSgSg(SCollidePointList& list, const SBaseSeg& s0, const SBaseSeg& s1);
// The part of s0 within s1's extent along s1, as up to two points with zero normals.
void contactColinearSgSg(SCollidePointList& list, const SBaseSeg& s0, const SBaseSeg& s1);
// The foot on s1's line of the common perpendicular, normal unit(c), c = s0.delta x
// s1.delta; empty when the lines are too close to parallel to place it.
void contactSgPln(SCollidePointList& list, const SBaseSeg& s0, const SBaseSeg& s1, const float* c);
// Coplanar triangles: t1's corners clipped by t0, with t1's normal; otherwise as below.
void contactTriTri(SCollidePointList& list, const SEdgeTri& t0, const SEdgeTri& t1);
// Where t1 crosses t0's plane, clipped to t0: a segment with t1's normal, or the single
// corner of t1 that touches the plane, with -N0.
void contactNonCoplanarTriTri(SCollidePointList& list, const SEdgeTri& t0, const SEdgeTri& t1);
// The entry and exit times of the line c + t m through the infinite cylinder of radius
// tube radius + r around the tube's axis. 1 with the times written (a grazing line: t1 the
// touching time, t2 -FLT_MAX); 0 for a tube without axis, a negative r, a line along the
// axis or one that misses.
int contactTubeLn(const SCollisionTube& tube, float r, const float* c, const float* m, float& t1, float& t2);

// Triangles and boxes against triangles by separating axes, at rest and in constant
// linear motion, with the contact set at the moment of first contact.
//
// Triangle against triangle: v is tri0's motion relative to tri1 (on every axis tri1
// moves relative to tri0 with -v). Triangle against box: v is the box's motion relative to
// the triangle. Times are fractions of v; tMax bounds the span searched. Out pointers may
// be null and are written only on success.
#pragma once

#include "collision/CollideUtils.h"
#include "collision/CollisionPrimitive.h"

// True when the triangles overlap now; intervals that only touch count as apart.
bool testTriTri(const SEdgeTri& tri0, const SEdgeTri& tri1);
bool isAxisSeperatingTriTri(const float* axis, const SCollisionTri& tri0, const SCollisionTri& tri1);
// True when the moving triangles meet within 0 to tMax.
bool testTriTri(const SEdgeTri& tri0, const SEdgeTri& tri1, const float* v, float tMax, float* tFirst,
                float* tLast);
// 1 with the contact set of the first contact, 0 when they stay apart.
int intersectTriTri(const SEdgeTri& tri0, const SEdgeTri& tri1, const float* v, float tMax,
                    SCollidePointList& contacts, float* tFirst, float* tLast);
// The contact set after every axis passed; state.tri0 is the copy moved to first contact.
void findTriTriContactSet(SCollidePointList& contacts, const STriTriAS& state, const float* v);
// 0 apart, 1 with the contact set, 2 overlapping at the start (no contact set).
int intersectTriBox(const SEdgeTri& tri, const SBaseBox& box, const float* v, float tMax,
                    SCollidePointList& contacts, float* tFirst, float* tLast);
// The contact set with the box moved to first contact; every point's normal is the axis
// turned to point toward the box's starting centre.
void findBoxTriContactSet(SCollidePointList& contacts, const SBoxTriAS& state, const float* v);

// The colliders of the analytic primitives: sphere, box, capsule and plane. Each takes two
// geoms in the order its name gives, writes contact i at byte offset i x skip with the
// normal out of the second geom into the first, and returns how many it wrote. The low 16
// bits of flags are the maximum; the capsule-box collider may write 2 whatever it is.
#pragma once

#include "physics/core/CollisionKernel.h"

int CollideSphereSphere(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideSphereBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideSpherePlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideBoxBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
// At most 3 contacts, at least 1 whatever the maximum.
int CollideBoxPlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideCapsuleSphere(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideCapsuleBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideCapsuleCapsule(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideCapsulePlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);

// The box-box core: contacts with the normal pointing from box 1 to box 2 (returned in
// normal, with the depth and the code of the separating axis: 1-3 box 1's faces, 4-6 box
// 2's, 7-15 edge pairs). Points up to 0.01 outside count as touching (depth 0).
int BoxBox(const float* p1, const float* R1, const float* side1, const float* p2, const float* R2,
           const float* side2, float* normal, float* depth, int* code, int maxc, ContactGeom* contact, int skip);
// Clips a quadrilateral (4 points of 2 floats) against the rectangle |x| < h[0], |y| < h[1];
// up to 8 points into ret (16 floats). Points on the rectangle's edges count as outside.
int intersectRectQuad(const float h[2], const float p[8], float ret[16]);
// Chooses m of the n 2-D points spread around their centre, starting from i0; out holds m
// distinct indices. Points on one line use their mean as the centre.
void cullPoints(int n, const float p[], int m, int i0, int iret[]);

// The cylinder geom's colliders: against sphere, plane, capsule, box and another
// cylinder, and the prism that stands in for the cylinder where only polyhedra are
// handled. Each collider takes the cylinder first; its normals point out of the other
// geom into the cylinder (the collider table swaps and negates for the other order).
// Every contact's ground type is 0. None allocates.
#pragma once

#include "core/math/Vector.h"
#include "physics/core/CollisionKernel.h"

#include <cstdint>

// The prism's side count for a radius: 4 below 1 ft, then 6, 8, 10, 12, 14 and 16 from
// 16 ft on; the bounds themselves fall into the larger count.
int CylinderPrismSides(float fRadius);
// Bounds of the prism arrays for the largest side count.
constexpr int kCylinderPrismMaxVertices = 32;
constexpr int kCylinderPrismMaxTriangles = 60;
// The prism of a cylinder (axis local y): 2N vertices (x, y, z) at +L/2 then -L/2 and
// 4N - 4 counter-clockwise triangles (sides first, then the +y and -y end fans). The arrays
// hold at least the maxima above. Returns N.
int BuildCylinderPrism(float fRadius, float fLength, float* vertices, uint16_t* indices);

// One contact for two parallel tubes A0-A1 (radius rA) and B0-B1 (radius rB) whose axes
// overlap only in part: at the end of the overlap, normal -n. The ends and tubes may be
// swapped in place. Advances contact by skip when it writes; returns 0 or 1.
int parallelTubeContact(CVector& A0, CVector& A1, float& rA, CVector& B0, CVector& B1, float& rB, const CVector& n,
                        float fUnused, ContactGeom*& contact, int skip);

// At most 1 contact.
int CollideCylS(dxGeom* cylinder, dxGeom* sphere, int flags, ContactGeom* contact, int skip);
// At most 3 contacts: on an end (axis within 45 degrees of the normal) three rim points,
// on the side two points of the lowest side line.
int CollideCylPlane(dxGeom* cylinder, dxGeom* plane, int flags, ContactGeom* contact, int skip);
// At most 2 contacts.
int CollideCylCapsule(dxGeom* cylinder, dxGeom* capsule, int flags, ContactGeom* contact, int skip);
// At most 12 contacts, whatever the maximum in flags.
int CollideCylBox(dxGeom* cylinder, dxGeom* box, int flags, ContactGeom* contact, int skip);
// At most 5 contacts.
int CollideCylCyl(dxGeom* cylinderA, dxGeom* cylinderB, int flags, ContactGeom* contact, int skip);

// The cylinder as the tube clipper takes it.
struct SLocalContact_BaseCylinder {
  const float* m_pPosition;
  const float* m_pRotation;
  float m_fHalfLength;
  float m_fRadius;
  float m_fRadiusSq;
};
// The interval [t[0], t[1]] of segment A-B inside the cylinder's infinite tube and behind
// the plane (p . normal < offset; no plane when normal is null). False when none of it is.
bool clipSegToCylinder(float t[2], const float* A, const float* B, const SLocalContact_BaseCylinder& cylinder,
                       const float* planeNormal, float fPlaneOffset);

// The convex hull geom (class 4): creation from a closed convex triangle mesh, its data for
// the collision queries, the mass of a solid triangle mesh, and the colliders of a hull
// against the other shapes. The colliders do no geometry of their own: each poses a
// convex-hull query for the hull, asks the query library to penetrate the other shape and
// turns the query's results into contacts.
#pragma once

#include "physics/core/CollisionKernel.h"
#include "physics/core/Mass.h"

class CCollisionInfo;
struct SCollisionResult;

// Error text buffers handed to the geom set-up hold at least this many bytes; every text
// is formatted within it.
const int kGeomErrorTextSize = 256;
// Formats an error of the geom set-up into szError (kGeomErrorTextSize bytes; nothing when
// null), always within the buffer.
void GeomErrorText(char* szError, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));

// The fixed tables of the hull set-up; a mesh that needs more is refused.
const int kConvexMaxFaces = 36;
const int kConvexMaxFaceEdges = 28;    // boundary edges of one face while triangles merge
const int kConvexMaxFaceVertices = 16;
const int kConvexMaxDirections = 48;   // distinct edge directions
const int kConvexMaxDirectionEdges = 16;
const int kConvexMaxVertices = 255;    // 255 ends a face's vertex list
// The most contacts a hull collider writes, whatever the caller's maximum.
const int kConvexMaxContacts = 12;

// A placeable class-4 geom in the space (null = none) built by dxConvex::setParams from
// the vertices (x, y, z triples) and triangles (three indices each, counter-clockwise
// seen from outside). Null, with the reason in szError (when given; kGeomErrorTextSize
// bytes), when the mesh is refused; the geom is then already destroyed. A nearly
// co-linear pair of face edges sets *pbWarning (when given) and writes its text, and the
// hull is still made. Running out of memory is fatal.
dxGeom* CreateConvex(dxSpace* space, const float* vertices, int vertexCount, const unsigned short* triangles,
                     int triangleCount, char* szError, bool* pbWarning);

// The hull in its local frame (for the local queries and debug drawing); any output may
// be null.
void GeomConvexGetParamsLocal(const dxGeom* g, CVector** vertices, int* vertexCount, uint8_t (**faces)[16],
                              int* faceCount, uint8_t** edges, int* edgeCount, CVector* centre);
// The distance from the hull's inner centre to its nearest face plane: how far it may
// move in a step without a tunnelling check.
float GeomConvexMinDistOut(const dxGeom* g);

// The mass of the solid enclosed by a closed triangle mesh (triangleCount index triples),
// at a density or scaled to a total mass. The inertia is about the centre of mass, which
// the record's centre holds. False, with the reason in szError (when given) and the record
// zero, for a count, density or total of 0 or less, an index naming a missing vertex, or
// a mesh that encloses no volume; nothing stops the game.
bool MassSetConvex(Mass* m, float fDensity, const float* vertices, int vertexCount, const unsigned short* indices,
                   int triangleCount, char* szError = nullptr);
bool MassSetConvexTotal(Mass* m, float fTotal, const float* vertices, int vertexCount,
                        const unsigned short* indices, int triangleCount, char* szError = nullptr);

// The hull colliders, hull first. Each writes up to kConvexMaxContacts contacts without
// consulting the maximum; normals point from the other shape into the hull.
int CollideConvexSphere(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideConvexBox(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideConvexCapsule(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideConvexCylinder(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideConvexConvex(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
int CollideConvexPlane(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);

// The hull query every hull collider starts from: a convex-hull query for the geom with
// the results (kConvexMaxContacts of them, keep-best off), purpose 10 and no actors.
// Always true.
bool setupInfoConvex(CCollisionInfo& query, SCollisionResult* results, dxGeom* convex);
// The query's valid results (at most kConvexMaxContacts) as contacts: point, normal,
// |depth|, ground type and part index. The count written.
int processContactList(CCollisionInfo* query, dxGeom* o1, dxGeom* o2, ContactGeom* contact, int skip, bool bUnused);

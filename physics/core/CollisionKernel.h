// Collision geoms as the bodies and the step see them: a geom rides on at most one body,
// shares its pose, and is marked moved when the body moves. Contact points and the
// contact callbacks of a geom live here too.
#pragma once

#include "core/math/Vector.h"
#include "physics/core/MathAndRotation.h"

#include <cstdint>

class CActor;
struct dxBody;
struct dxSpace;
struct dxJointContactGroup;

// Geom flag bits.
enum {
  GEOM_DIRTY = 0x01,
  GEOM_AABB_BAD = 0x02,
  GEOM_PLACEABLE = 0x08,
  GEOM_ENABLED = 0x10,
  GEOM_MOVED = 0x20,
};

// Called after a step with a contact group of this geom (Part of the game's contact pass).
typedef void (*GeomContactCallback)(void* pContext, dxJointContactGroup* group);

// Geom classes: the class number is a geom's first field.
enum {
  dSphereClass = 0,
  dBoxClass = 1,
  dCapsuleClass = 2,
  dCylinderClass = 3,
  dConvexClass = 4,
  dPlaneClass = 5,
  dSetClass = 6,
};

struct dxGeom {
  int m_nType;  // the class number
  int m_nFlags;
  dxBody* m_poBody;
  dxGeom* m_poBodyNext;  // next geom of the same body
  dxSpace* m_poSpace;
  unsigned m_nCategoryBits;
  unsigned m_nCollideBits;
  void* m_pNotifyContext;
  GeomContactCallback m_pfnContactCallback;
  float m_fContactThreshold;  // impact speed below which the callback is not called
  CActor* m_poActor;          // the actor the geom belongs to, null for none
  // World box: minimum x, maximum x, minimum y, maximum y, minimum z, maximum z.
  float m_aabb[6];
  // World pose: rotation as three rows of four floats (column j is local axis j in the
  // world) and position as three floats; null for geoms without a pose.
  float* m_pRotation;
  float* m_pPosition;
};

// The shape parameters each class appends.
struct dxSphere : dxGeom {
  float m_fRadius;
};
struct dxBox : dxGeom {
  float m_afSides[3];  // full side lengths
};
struct dxCapsule : dxGeom {
  float m_fRadius;
  float m_fLength;  // of the axis segment, along local z
};
struct dxCylinder : dxGeom {
  float m_fRadius;
  float m_fLength;  // along local y
  dxGeom* m_poHull;  // the polyhedral stand-in, may be null
};
// A convex hull as the collision queries take it: world vertices, faces as vertex-index
// loops of 16 bytes (ended by 255 when shorter), edges as vertex-index pairs.
struct dxConvex : dxGeom {
  float m_afWorldCentre[3];
  CVector* m_pWorldVertices;
  int m_nVertexCount;
  uint8_t (*m_pFaces)[16];
  int m_nFaceCount;
  uint8_t* m_pEdges;  // two per edge
  int m_nEdgeCount;
};

// A point of contact between two geoms.
struct ContactGeom {
  dVector3 pos;
  dVector3 normal;
  float depth;
  dxGeom* g1;
  dxGeom* g2;
};

// Puts the geom on a body (at the head of its geom list), or takes it off with null.
void GeomSetBody(dxGeom* g, dxBody* b);
dxBody* GeomGetBody(const dxGeom* g);
void GeomSetActor(dxGeom* g, CActor* actor);
CActor* GeomGetActor(const dxGeom* g);
// Marks the geom's box out of date so the next collision pass re-reads its pose.
void GeomMoved(dxGeom* g);
// 1 when the geom has an offset from its body.
int GeomIsTransformed(dxGeom* g);

int GeomGetClass(const dxGeom* g);
// Live pointers into the geom's pose.
const float* GeomGetPosition(const dxGeom* g);
const float* GeomGetRotation(const dxGeom* g);
float GeomSphereGetRadius(const dxGeom* g);
// The three full side lengths.
void GeomBoxGetLengths(const dxGeom* g, float* out);
void GeomCapsuleGetParams(const dxGeom* g, float* radius, float* length);
// hull may be null.
void GeomCylinderGetParams(const dxGeom* g, float* radius, float* length, dxGeom** hull);
// The hull's world arrays and centre; any output may be null.
void GeomConvexGetParams(const dxGeom* g, CVector** vertices, int* vertexCount, uint8_t (**faces)[16],
                         int* faceCount, uint8_t** edges, int* edgeCount, CVector* centre);

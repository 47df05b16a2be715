// Collision geoms: every collision shape of the physics core. A geom is static (it owns a
// pose) or rides on a body (it shares the body's pose, optionally through a fixed offset).
// Geoms live in spaces; a space is itself a geom and the base of the broadphases. The
// narrow phase is `Collide`, which looks the pair's classes up in the collider table.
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
  GEOM_PLACEABLE = 0x04,
  GEOM_ENABLED = 0x08,
  GEOM_WORLD_TESTED = 0x10,  // the world test is done for this step
  GEOM_MOVED = 0x20,         // moved since the broadphase last looked
};

// Surface materials; contact handling picks a surface for each pair of them.
enum EGeomMaterial : int32_t {
  eGeomMaterialDefault = 0,
};

// Geom classes: the class number is a geom's first field and the collider table's index.
enum {
  dSphereClass = 0,
  dBoxClass = 1,
  dCapsuleClass = 2,
  dCylinderClass = 3,
  dConvexClass = 4,
  dPlaneClass = 5,
  dSetClass = 6,
  dSpaceClass = 9,
  dGeomNumClasses = 10,
};

struct dxGeom;

// Called after a step with a contact group of this geom.
typedef void (*GeomContactCallback)(void* pContext, const dxJointContactGroup* group);
// Asked by the broadphases before a pair is collided; false rejects the pair.
typedef bool (*GeomCollideFilterCallback)(void* pContext, dxGeom* self, dxGeom* other);
// What `collide` hands each candidate pair to.
typedef void (*dNearCallback)(void* data, dxGeom* o1, dxGeom* o2);

// A geom's fixed offset from its reference frame (the body's pose, or the geom's own block).
// World rotation = reference rotation x local rotation; world position = reference rotation
// x local position + reference position.
struct SGeomTransform {
  dMatrix3 m_oWorldRotation;
  dVector4 m_vecWorldPosition;
  dVector4 m_vecPrevPosition;
  dMatrix3 m_oLocalRotation;
  dVector4 m_vecLocalPosition;
  float* m_pRefRotation;
  float* m_pRefPosition;
};

struct dxGeom {
  int m_nType;  // the class number
  int m_nSweepSlot;  // index in the broadphase's object set, -1 outside it
  EGeomMaterial m_eMaterial;
  dxGeom* m_poNext;       // next in the parent space's list
  dxGeom** m_ppLinkBack;  // the pointer that points at this geom in that list
  dxSpace* m_poSpace;
  int m_nFlags;
  // World box: minimum x, maximum x, minimum y, maximum y, minimum z, maximum z.
  float m_aabb[6];
  CActor* m_poActor;  // the actor the geom belongs to, null for none
  int m_nGroundType;
  dxBody* m_poBody;
  dxGeom* m_poBodyNext;  // next geom of the same body
  // World pose: rotation as three rows of four floats (column j is local axis j in the
  // world) and position; null for geoms without a pose. The previous position is the
  // position at the start of the step, null for a static geom without offset.
  float* m_pRotation;
  float* m_pPosition;
  float* m_pPrevPosition;
  int m_nIslandStamp;
  void* m_pNotifyContext;
  GeomContactCallback m_pfnContactCallback;
  float m_fContactThreshold;  // relative speed at or above which the callback is called
  GeomCollideFilterCallback m_pfnCollideFilter;
  SGeomTransform* m_poTransform;
  unsigned m_nCategoryBits;
  unsigned m_nCollideBits;
  int m_nRoomPartFilter;  // room-part flags the set colliders skip for this geom, -1 default

  // A geom of class -1 in the space (null = none); a placeable one gets a pose block of
  // its own at the identity. The default is an unplaced geom in no space.
  dxGeom(dxSpace* space = nullptr, bool bPlaceable = false);
  // Leaves the space and the body, frees the geom's own pose and offset.
  virtual ~dxGeom();
  // Brings m_aabb up to date from the pose (a transformed geom first refreshes its pose).
  virtual void computeAABB() {}
  // Narrows the broadphase's box test; no class does.
  virtual bool AABBTest(dxGeom* other, float* box) { return true; }

  dxGeom(const dxGeom&) = delete;
  dxGeom& operator=(const dxGeom&) = delete;
};

// The shape parameters each class appends.
struct dxSphere : dxGeom {
  float m_fRadius;
  dxSphere(dxSpace* space, float fRadius);
  void computeAABB() override;
};
struct dxBox : dxGeom {
  float m_afSides[3];  // full side lengths
  dxBox(dxSpace* space, float lx, float ly, float lz);
  void computeAABB() override;
};
struct dxCapsule : dxGeom {
  float m_fRadius;
  float m_fLength;  // of the axis segment, along local z, centred on the origin
  dxCapsule(dxSpace* space, float fRadius, float fLength);
  void computeAABB() override;
};
// Axis local y, end discs at y = +-length / 2.
struct dxCylinder : dxGeom {
  float m_fRadius;
  float m_fLength;  // along local y
  dxGeom* m_poHull;  // the polyhedral stand-in (in no space, owned), may be null
  dxCylinder(dxSpace* space, float fRadius, float fLength);
  ~dxCylinder() override;
  // A box looser than the exact one: the disc's reach along each world axis is taken as
  // r (|x1| + |z1|) instead of the root of the sum of squares.
  void computeAABB() override;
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
// The plane a x + b y + c z = d with unit normal (a, b, c); the solid side is below. The
// class has colliders but no creation operation: whoever needs one constructs it.
struct dxPlane : dxGeom {
  float m_afParams[4];
  dxPlane(dxSpace* space, float a, float b, float c, float d);
  void computeAABB() override;
};

// A point of contact between two geoms. The normal points out of the second geom of the
// `Collide` call into the first.
struct ContactGeom {
  dVector3 pos;
  dVector3 normal;
  float depth;
  int groundType;  // hull, set and cylinder colliders only
  int partIndex;   // hull and set colliders only
  int partFlags;   // set colliders only
};

// A collider: writes up to the maximum (low 16 bits of flags) contacts, contact i at byte
// offset i x skip, and returns how many.
typedef int (*dColliderFn)(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);

// Creation; running out of memory is fatal. Parameters are stored unchanged.
dxGeom* CreateSphere(dxSpace* space, float fRadius);
dxGeom* CreateBox(dxSpace* space, float lx, float ly, float lz);
dxGeom* CreateCapsule(dxSpace* space, float fRadius, float fLength);
// Null when the memory for it cannot be had.
dxGeom* CreateCylinder(dxSpace* space, float fRadius, float fLength);
// Null is allowed.
void GeomDestroy(dxGeom* g);

// Puts the geom on a body (at the head of its geom list), moves it to another, or takes it
// off with null, in which case it keeps the body's pose in a block of its own. A change of
// body takes the geom out of the broadphase until it is cleaned or its island wakes.
void GeomSetBody(dxGeom* g, dxBody* b);
dxBody* GeomGetBody(const dxGeom* g);
dxGeom* GeomGetBodyNext(const dxGeom* g);
// With a body these move the body (and so every geom on it).
void GeomSetPosition(dxGeom* g, float x, float y, float z);
void GeomSetRotation(dxGeom* g, const float* R);
// Live pointers into the geom's pose.
const float* GeomGetPosition(const dxGeom* g);
const float* GeomGetRotation(const dxGeom* g);

// Offset transforms; a geom takes one in its life. Null arguments mean zero and identity.
void GeomCreateTransform(dxGeom* g, const float* position, const float* rotation);
SGeomTransform* CreateGeomTransform();
void GeomSetTransform(dxGeom* g, SGeomTransform* T);
int GeomIsTransformed(dxGeom* g);
float* GeomGetTransformPosition(dxGeom* g);
void GeomSetTransformPosition(dxGeom* g, float x, float y, float z);
void GeomSetTransformRotation(dxGeom* g, const float* R);
// The world pose from the reference frame, for a transformed geom.
void GeomRefreshTransform(dxGeom* g);

// Tags and settings.
int GeomGetClass(const dxGeom* g);
void GeomSetActor(dxGeom* g, CActor* actor);
CActor* GeomGetActor(const dxGeom* g);
void GeomSetMaterial(dxGeom* g, EGeomMaterial eMaterial);
EGeomMaterial GeomGetMaterial(const dxGeom* g);
void GeomSetGroundType(dxGeom* g, int nGroundType);
int GeomGetGroundType(const dxGeom* g);
void GeomSetNotifyContext(dxGeom* g, void* pContext);
void GeomSetNotifyContactThreshold(dxGeom* g, float fThreshold);
// A callback on a geom with a body marks the body as having contact-notify geoms.
void GeomSetNotifyContactCallback(dxGeom* g, GeomContactCallback callback);
void GeomSetCollideFilterCallback(dxGeom* g, GeomCollideFilterCallback callback);
// A changed value takes the geom out of the broadphase until it is cleaned again.
void GeomSetCategoryBits(dxGeom* g, unsigned long bits);
void GeomSetCollideBits(dxGeom* g, unsigned long bits);
unsigned GeomGetCategoryBits(const dxGeom* g);
unsigned GeomGetCollideBits(const dxGeom* g);
void GeomEnable(dxGeom* g);
void GeomDisable(dxGeom* g);
// The enabled bit itself (8), not 1.
int GeomIsEnabled(const dxGeom* g);

// Shape parameters; the accessors do not check the class.
void GeomSphereSetRadius(dxGeom* g, float fRadius);
float GeomSphereGetRadius(const dxGeom* g);
void GeomBoxSetLengths(dxGeom* g, float lx, float ly, float lz);
// The three full side lengths.
void GeomBoxGetLengths(const dxGeom* g, float* out);
void GeomCapsuleSetParams(dxGeom* g, float fRadius, float fLength);
void GeomCapsuleGetParams(const dxGeom* g, float* radius, float* length);
void GeomPlaneGetParams(const dxGeom* g, float* out);
// Stores the values only: the prism keeps the size it was built with, and the box follows
// when the geom is next marked moved.
void GeomCylinderSetParams(dxGeom* g, float fRadius, float fLength);
// hull may be null.
void GeomCylinderGetParams(const dxGeom* g, float* radius, float* length, dxGeom** hull);
// The hull's world arrays and centre; any output may be null.
void GeomConvexGetParams(const dxGeom* g, CVector** vertices, int* vertexCount, uint8_t (**faces)[16],
                         int* faceCount, uint8_t** edges, int* edgeCount, CVector* centre);

// The one notification that a geom's pose, size or enabled state changed: marks it and its
// enclosing spaces dirty, and the body as having no contacts from the last step.
void GeomMoved(dxGeom* g);

// The narrow phase: contacts of o1 against o2 with normals out of o2 into o1. Callers give
// room for 12 contacts whatever the maximum: some colliders do not consult it.
int Collide(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip);
// Fills the collider table once; the first geom construction calls it.
void initColliders();
// The table entry for a pair of classes (for tools and tests): the collider, null when
// the pair never touches, and whether Collide swaps the geoms for it.
dColliderFn GetCollider(int nClass1, int nClass2, bool* pbSwapped);

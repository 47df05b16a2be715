/*
 * Holds the geoms' construction, pose, settings and box computation, and dispatches pairs to their
 * colliders. A geom reads its pose through pointers that lead to its own block, to its body's
 * fields, or to the world pose inside an offset transform; in the last case the transform's
 * reference pointers lead to the block or the body instead. Pose setters either hand the change to
 * the body or write it and call GeomMoved, which flags the geom and its enclosing spaces, and
 * computeAABB later rebuilds the box from the pose then current. Collide works apart from this: it
 * picks a function from a table by the two class numbers and turns the normals round when the
 * function takes the geoms in the other order.
 */
#include "physics/core/CollisionKernel.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "physics/Body.h"
#include "physics/core/CollisionSpace.h"
#include "physics/core/CollisionStd.h"
#include "physics/core/PrimitiveCylinder.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// A new geom counts as dirty from the start, so while that flag stands GeomMoved only sets flags
// and does not report the geom to its space.
const int kGeomNewFlags = GEOM_DIRTY | GEOM_AABB_BAD | GEOM_ENABLED | GEOM_MOVED;
const int kGeomMovedFlags = GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED;
// Rotation rows then position.
const int kGeomPoseFloats = 16;

// A null fn means the pair has no collider. A bSwapped of 1 means fn expects the geoms in the
// reverse of the order used to look it up.
struct SColliderEntry {
  dColliderFn fn;
  uint16_t bSwapped;
};
SColliderEntry colliders[dGeomNumClasses][dGeomNumClasses];
bool gbCollidersBuilt = false;

// The block holds twelve floats of rotation and then four of position, which is why positions are
// found at pose + 12. The contents are left for the caller to fill.
float* allocGeomPose(const char* szWhat) {
  float* pose = static_cast<float*>(ourMalloc2(kGeomPoseFloats * static_cast<int>(sizeof(float))));
  if (!pose) GTFO("%s", szWhat);
  return pose;
}

// The geom's own pose block: behind the transform's reference when it has one.
float* geomOwnPose(dxGeom* g) { return g->m_poTransform ? g->m_poTransform->m_pRefRotation : g->m_pRotation; }

// Leaves m_poBody as it was, so a caller that keeps the geom has to set it afterwards.
void unlinkFromBody(dxGeom* g) {
  if (!g->m_poBody) return;
  // Walking the links rather than the geoms lets the head of the list and a later entry be removed
  // in the same way.
  dxGeom** ppLink = &g->m_poBody->m_poFirstGeom;
  while (*ppLink && *ppLink != g) ppLink = &(*ppLink)->m_poBodyNext;
  if (*ppLink) *ppLink = g->m_poBodyNext;
  g->m_poBodyNext = nullptr;
}

void copyPosition(float* to, const float* from) {
  for (int i = 0; i < 3; ++i) to[i] = from[i];
}

// Points the transform's reference at the given pose and makes the world pose from it,
// with no motion recorded.
void rebaseTransform(dxGeom* g, float* rotation, float* position) {
  SGeomTransform* T = g->m_poTransform;
  T->m_pRefRotation = rotation;
  T->m_pRefPosition = position;
  GeomRefreshTransform(g);
  // Has to follow the refresh: copied earlier, it would keep the old world position and the change
  // would look like motion.
  copyPosition(T->m_vecPrevPosition, T->m_vecWorldPosition);
}

// Fills the entry for both orders, and the first function set for an entry stays. Capsule with
// sphere, for example, sets [2][0] as it is and [0][2] as swapped.
void setColliderPair(int i, int j, dColliderFn fn) {
  if (!colliders[i][j].fn) colliders[i][j] = {fn, 0};
  if (i != j && !colliders[j][i].fn) colliders[j][i] = {fn, 1};
}

}  // namespace

// ---- Construction -------------------------------------------------------------------------

dxGeom::dxGeom(dxSpace* space, bool bPlaceable) {
  initColliders();
  // The derived constructor sets the real class only after this one returns. SpaceAdd below
  // therefore sees class -1, and virtual calls made during it reach dxGeom's own versions.
  m_nType = -1;
  m_nSweepSlot = -1;
  m_eMaterial = eGeomMaterialDefault;
  m_poNext = nullptr;
  m_ppLinkBack = nullptr;
  m_poSpace = nullptr;
  m_nFlags = kGeomNewFlags | (bPlaceable ? GEOM_PLACEABLE : 0);
  for (float& f : m_aabb) f = 0.0f;
  m_poActor = nullptr;
  m_nGroundType = 0;
  m_poBody = nullptr;
  m_poBodyNext = nullptr;
  m_pRotation = m_pPosition = m_pPrevPosition = nullptr;
  if (bPlaceable) {
    float* pose = allocGeomPose("Out of memory");
    dRSetIdentity(pose);
    dZero4(pose + 12);
    m_pRotation = pose;
    m_pPosition = pose + 12;
  }
  m_nIslandStamp = 0;
  m_pNotifyContext = nullptr;
  m_pfnContactCallback = nullptr;
  m_fContactThreshold = 0.0f;
  m_pfnCollideFilter = nullptr;
  m_poTransform = nullptr;
  m_nCategoryBits = ~0u;
  m_nCollideBits = ~0u;
  m_nRoomPartFilter = -1;
  if (space) SpaceAdd(space, this);
}

dxGeom::~dxGeom() {
  if (m_poSpace) SpaceRemove(m_poSpace, this);
  // On a body the pose belongs to the body and must not be freed. This comes before the transform
  // is deleted because geomOwnPose reads the block's address out of the transform.
  if ((m_nFlags & GEOM_PLACEABLE) && !m_poBody) ourFree2(geomOwnPose(this));
  delete m_poTransform;
  unlinkFromBody(this);
}

dxSphere::dxSphere(dxSpace* space, float fRadius) : dxGeom(space, true), m_fRadius(fRadius) {
  m_nType = dSphereClass;
}
dxBox::dxBox(dxSpace* space, float lx, float ly, float lz) : dxGeom(space, true), m_afSides{lx, ly, lz} {
  m_nType = dBoxClass;
}
dxCapsule::dxCapsule(dxSpace* space, float fRadius, float fLength)
    : dxGeom(space, true), m_fRadius(fRadius), m_fLength(fLength) {
  m_nType = dCapsuleClass;
}
dxCylinder::dxCylinder(dxSpace* space, float fRadius, float fLength)
    : dxGeom(space, true), m_fRadius(fRadius), m_fLength(fLength), m_poHull(nullptr) {
  m_nType = dCylinderClass;
}
// The hull is in no space, so nothing else here would release it; a cylinder without one passes
// null.
dxCylinder::~dxCylinder() { GeomDestroy(m_poHull); }
dxPlane::dxPlane(dxSpace* space, float a, float b, float c, float d) : dxGeom(space, false), m_afParams{a, b, c, d} {
  m_nType = dPlaneClass;
}

namespace {
// Every class refreshes a transformed pose first: the body may have moved since. The pose
// it had becomes the previous one, unless a tunnelling check of the body has set that.
void refreshForAABB(dxGeom* g) {
  // Without an offset the pose pointers already lead to live data. With one, the world position is
  // saved as the previous one before the refresh overwrites it.
  if (!g->m_poTransform) return;
  if (!g->m_poBody || g->m_poBody->m_nTunnelingState == 0)
    copyPosition(g->m_poTransform->m_vecPrevPosition, g->m_poTransform->m_vecWorldPosition);
  GeomRefreshTransform(g);
}
}  // namespace

void dxSphere::computeAABB() {
  refreshForAABB(this);
  for (int k = 0; k < 3; ++k) {
    m_aabb[2 * k] = m_pPosition[k] - m_fRadius;
    m_aabb[2 * k + 1] = m_pPosition[k] + m_fRadius;
  }
}

void dxBox::computeAABB() {
  refreshForAABB(this);
  const float* R = m_pRotation;
  for (int k = 0; k < 3; ++k) {
    // Row k of R tells how far each local axis reaches along world axis k. Sides 2, 4, 6 give a
    // half width of 1 in x when unrotated, and of 2 after a quarter turn about z, when local y
    // lies along world x.
    float fHalf = 0.5f * (std::fabs(R[4 * k]) * m_afSides[0] + std::fabs(R[4 * k + 1]) * m_afSides[1] +
                          std::fabs(R[4 * k + 2]) * m_afSides[2]);
    m_aabb[2 * k] = m_pPosition[k] - fHalf;
    m_aabb[2 * k + 1] = m_pPosition[k] + fHalf;
  }
}

void dxCapsule::computeAABB() {
  refreshForAABB(this);
  for (int k = 0; k < 3; ++k) {
    // The axis segment is local z, hence column 2. With radius 0.5 and length 2, an axis along
    // world x gives a half width of 1.5 in x and 0.5 in y and z.
    float fHalf = m_fRadius + 0.5f * m_fLength * std::fabs(m_pRotation[4 * k + 2]);
    m_aabb[2 * k] = m_pPosition[k] - fHalf;
    m_aabb[2 * k + 1] = m_pPosition[k] + fHalf;
  }
}

void dxCylinder::computeAABB() {
  refreshForAABB(this);
  const float* R = m_pRotation;
  for (int k = 0; k < 3; ++k) {
    // Column 1 is the cylinder's axis, columns 0 and 2 span the disc. Turned 45 degrees about its
    // own axis, a cylinder of radius 1 gets about 1.41 for the disc part instead of 1.
    float fHalf = 0.5f * std::fabs(R[4 * k + 1] * m_fLength) + m_fRadius * (std::fabs(R[4 * k]) + std::fabs(R[4 * k + 2]));
    m_aabb[2 * k] = m_pPosition[k] - fHalf;
    m_aabb[2 * k + 1] = m_pPosition[k] + fHalf;
  }
}

// A plane is unbounded except along an axis it is perpendicular to.
void dxPlane::computeAABB() {
  // All three axes get the infinite range whatever the parameters are, and no pose is read because
  // a plane has none.
  const float fInf = dInfinity();
  for (int k = 0; k < 3; ++k) {
    m_aabb[2 * k] = -fInf;
    m_aabb[2 * k + 1] = fInf;
  }
}

dxGeom* CreateSphere(dxSpace* space, float fRadius) {
  dxGeom* g = new (std::nothrow) dxSphere(space, fRadius);
  if (!g) GTFO("Out of memory");
  return g;
}
dxGeom* CreateBox(dxSpace* space, float lx, float ly, float lz) {
  dxGeom* g = new (std::nothrow) dxBox(space, lx, ly, lz);
  if (!g) GTFO("Out of memory");
  return g;
}
dxGeom* CreateCapsule(dxSpace* space, float fRadius, float fLength) {
  dxGeom* g = new (std::nothrow) dxCapsule(space, fRadius, fLength);
  if (!g) GTFO("Out of memory");
  return g;
}

dxGeom* CreateCylinder(dxSpace* space, float fRadius, float fLength) {
  // Null stands only for a failed allocation of the object itself; a failed pose block goes to
  // GTFO inside the base constructor. The cylinder starts without a hull.
  return new (std::nothrow) dxCylinder(space, fRadius, fLength);
}

void GeomDestroy(dxGeom* g) { delete g; }

// ---- Body link and pose -------------------------------------------------------------------

void GeomSetBody(dxGeom* g, dxBody* b) {
  if (b == g->m_poBody) {
    // Attaching to the current body changes nothing; a static geom stays as it is.
    return;
  }
  GeomLeaveBroadphase(g);
  if (b) {
    // Only a geom coming from no body owns a block. It is freed while m_poBody and the pose
    // pointers still have their old values, since both are needed to find it.
    if (!g->m_poBody && (g->m_nFlags & GEOM_PLACEABLE)) ourFree2(geomOwnPose(g));
    // Must run before m_poBody and m_poBodyNext are overwritten, as it searches the old body's
    // list.
    unlinkFromBody(g);
    g->m_poBodyNext = b->m_poFirstGeom;
    b->m_poFirstGeom = g;
    g->m_poBody = b;
    // Covers a callback that was set before the geom had a body; GeomSetNotifyContactCallback
    // covers the other order.
    if (g->m_pfnContactCallback) b->m_nFlags |= BODY_CONTACT_NOTIFY;
    if (g->m_poTransform) {
      // The geom's pose pointers stay on the transform's world pose, and only the frame it is
      // computed from changes.
      rebaseTransform(g, b->m_oRotation, b->m_vecPosition);
    } else {
      g->m_pRotation = b->m_oRotation;
      g->m_pPosition = b->m_vecPosition;
      g->m_pPrevPosition = b->m_vecPrevPosition;
    }
    GeomMoved(g);
    return;
  }
  // Here b is null and differs from m_poBody, so there is an old body to copy from.
  dxBody* old = g->m_poBody;
  float* pose = nullptr;
  if (g->m_nFlags & GEOM_PLACEABLE) {
    pose = allocGeomPose("GeomSetBody - Out of memory");
    // The body's pose is copied, not the geom's world pose: an offset is applied on top of it
    // again, so the geom stays where it was.
    std::memcpy(pose, old->m_oRotation, sizeof(dMatrix3));
    copyPosition(pose + 12, old->m_vecPosition);
    pose[15] = 0.0f;
  }
  if (g->m_poTransform && pose) {
    rebaseTransform(g, pose, pose + 12);
  } else {
    g->m_pRotation = pose;
    g->m_pPosition = pose ? pose + 12 : nullptr;
    g->m_pPrevPosition = nullptr;
  }
  // Comes after the copy and before m_poBody is cleared, because the unlinking finds the list
  // through that field.
  unlinkFromBody(g);
  g->m_poBody = nullptr;
}

dxBody* GeomGetBody(const dxGeom* g) { return g ? g->m_poBody : nullptr; }
dxGeom* GeomGetBodyNext(const dxGeom* g) { return g->m_poBodyNext; }

void GeomSetPosition(dxGeom* g, float x, float y, float z) {
  if (g->m_poBody) {
    BodySetPosition(g->m_poBody, x, y, z);
    return;
  }
  // With an offset the given position is that of the reference frame. For an unrotated frame and a
  // local position of (0, 0, 1), setting (5, 0, 0) puts the geom itself at (5, 0, 1), which is
  // what GeomGetPosition then shows.
  float* position = g->m_poTransform ? g->m_poTransform->m_pRefPosition : g->m_pPosition;
  dSet3(position, x, y, z);
  if (g->m_poTransform) rebaseTransform(g, g->m_poTransform->m_pRefRotation, position);
  GeomMoved(g);
}

void GeomSetRotation(dxGeom* g, const float* R) {
  if (g->m_poBody) {
    BodySetRotation(g->m_poBody, R);
    return;
  }
  float* rotation = g->m_poTransform ? g->m_poTransform->m_pRefRotation : g->m_pRotation;
  std::memcpy(rotation, R, sizeof(dMatrix3));
  // The world pose is a product of the reference and the offset, so it has to be computed again
  // after the reference rotation is written.
  if (g->m_poTransform) rebaseTransform(g, rotation, g->m_poTransform->m_pRefPosition);
  GeomMoved(g);
}

const float* GeomGetPosition(const dxGeom* g) { return g->m_pPosition; }
const float* GeomGetRotation(const dxGeom* g) { return g->m_pRotation; }

// ---- Offset transforms --------------------------------------------------------------------

SGeomTransform* CreateGeomTransform() {
  // The parentheses zero every field, which GeomCreateTransform relies on when it is given no
  // position.
  SGeomTransform* T = new (std::nothrow) SGeomTransform();
  if (!T) GTFO("CreateGeomTransform - Out of memory");
  return T;
}

void GeomCreateTransform(dxGeom* g, const float* position, const float* rotation) {
  SGeomTransform* T = CreateGeomTransform();
  if (position) copyPosition(T->m_vecLocalPosition, position);
  if (rotation) {
    std::memcpy(T->m_oLocalRotation, rotation, sizeof(dMatrix3));
  } else {
    // The zeroed matrix is no rotation: left in place it would make the world rotation zero too.
    dRSetIdentity(T->m_oLocalRotation);
  }
  GeomSetTransform(g, T);
}

void GeomSetTransform(dxGeom* g, SGeomTransform* T) {
  // The geom takes ownership of T and deletes it in its destructor.
  g->m_poTransform = T;
  // The current pose pointers are saved as the reference before the geom's own are redirected; in
  // the other order the way to the block or body would be lost.
  T->m_pRefRotation = g->m_pRotation;
  T->m_pRefPosition = g->m_pPosition;
  g->m_pRotation = T->m_oWorldRotation;
  g->m_pPosition = T->m_vecWorldPosition;
  g->m_pPrevPosition = T->m_vecPrevPosition;
  rebaseTransform(g, T->m_pRefRotation, T->m_pRefPosition);
  GeomMoved(g);
}

int GeomIsTransformed(dxGeom* g) { return g->m_poTransform ? 1 : 0; }
float* GeomGetTransformPosition(dxGeom* g) { return g->m_poTransform->m_vecLocalPosition; }

void GeomSetTransformPosition(dxGeom* g, float x, float y, float z) {
  SGeomTransform* T = g->m_poTransform;
  // Only for a geom that already has an offset. The reference frame stays, so a body under the
  // geom does not move.
  dSet3(T->m_vecLocalPosition, x, y, z);
  rebaseTransform(g, T->m_pRefRotation, T->m_pRefPosition);
  GeomMoved(g);
}

void GeomSetTransformRotation(dxGeom* g, const float* R) {
  SGeomTransform* T = g->m_poTransform;
  std::memcpy(T->m_oLocalRotation, R, sizeof(dMatrix3));
  rebaseTransform(g, T->m_pRefRotation, T->m_pRefPosition);
  GeomMoved(g);
}

void GeomRefreshTransform(dxGeom* g) {
  SGeomTransform* T = g->m_poTransform;
  // The offset is turned by the reference before the reference position is added. A frame at (10,
  // 0, 0) turned 90 degrees about z takes a local (1, 0, 0) to (10, 1, 0). The previous position
  // is left to the callers, which set it before or after this call as they need.
  dMultiply0_333(T->m_oWorldRotation, T->m_pRefRotation, T->m_oLocalRotation);
  dMultiply0_331(T->m_vecWorldPosition, T->m_pRefRotation, T->m_vecLocalPosition);
  for (int i = 0; i < 3; ++i) T->m_vecWorldPosition[i] += T->m_pRefPosition[i];
}

// ---- Tags and settings --------------------------------------------------------------------

int GeomGetClass(const dxGeom* g) { return g->m_nType; }
void GeomSetActor(dxGeom* g, CActor* actor) { g->m_poActor = actor; }
CActor* GeomGetActor(const dxGeom* g) { return g ? g->m_poActor : nullptr; }
void GeomSetMaterial(dxGeom* g, EGeomMaterial eMaterial) { g->m_eMaterial = eMaterial; }
EGeomMaterial GeomGetMaterial(const dxGeom* g) { return g->m_eMaterial; }
void GeomSetGroundType(dxGeom* g, int nGroundType) { g->m_nGroundType = nGroundType; }
int GeomGetGroundType(const dxGeom* g) { return g->m_nGroundType; }
void GeomSetNotifyContext(dxGeom* g, void* pContext) { g->m_pNotifyContext = pContext; }
void GeomSetNotifyContactThreshold(dxGeom* g, float fThreshold) { g->m_fContactThreshold = fThreshold; }

void GeomSetNotifyContactCallback(dxGeom* g, GeomContactCallback callback) {
  g->m_pfnContactCallback = callback;
  // Clearing the callback leaves the body's mark standing, as other geoms of that body may still
  // have one.
  if (callback && g->m_poBody) g->m_poBody->m_nFlags |= BODY_CONTACT_NOTIFY;
}

void GeomSetCollideFilterCallback(dxGeom* g, GeomCollideFilterCallback callback) { g->m_pfnCollideFilter = callback; }

void GeomSetCategoryBits(dxGeom* g, unsigned long bits) {
  // The bits are compared after narrowing to unsigned, so higher bits of a wider long count for
  // nothing. An unchanged value leaves the geom in the broadphase.
  if (static_cast<unsigned>(bits) == g->m_nCategoryBits) return;
  GeomLeaveBroadphase(g);
  g->m_nCategoryBits = static_cast<unsigned>(bits);
}

void GeomSetCollideBits(dxGeom* g, unsigned long bits) {
  if (static_cast<unsigned>(bits) == g->m_nCollideBits) return;
  GeomLeaveBroadphase(g);
  g->m_nCollideBits = static_cast<unsigned>(bits);
}

unsigned GeomGetCategoryBits(const dxGeom* g) { return g->m_nCategoryBits; }
unsigned GeomGetCollideBits(const dxGeom* g) { return g->m_nCollideBits; }

void GeomEnable(dxGeom* g) {
  // The early return keeps a repeated call from dirtying the spaces and dropping the body's
  // previous contacts.
  if (g->m_nFlags & GEOM_ENABLED) return;
  GeomMoved(g);
  g->m_nFlags |= GEOM_ENABLED;
}

void GeomDisable(dxGeom* g) {
  if (!(g->m_nFlags & GEOM_ENABLED)) return;
  // Runs while the enabled bit is still set, so the space is told of the change before the flag
  // goes.
  GeomMoved(g);
  g->m_nFlags &= ~GEOM_ENABLED;
}

int GeomIsEnabled(const dxGeom* g) { return g->m_nFlags & GEOM_ENABLED; }

// ---- Shape parameters ---------------------------------------------------------------------

void GeomSphereSetRadius(dxGeom* g, float fRadius) {
  static_cast<dxSphere*>(g)->m_fRadius = fRadius;
  // The box depends on the radius, so the geom has to be flagged for a new one.
  GeomMoved(g);
}
float GeomSphereGetRadius(const dxGeom* g) { return static_cast<const dxSphere*>(g)->m_fRadius; }

void GeomBoxSetLengths(dxGeom* g, float lx, float ly, float lz) {
  dxBox* box = static_cast<dxBox*>(g);
  box->m_afSides[0] = lx;
  box->m_afSides[1] = ly;
  box->m_afSides[2] = lz;
  GeomMoved(g);
}

void GeomBoxGetLengths(const dxGeom* g, float* out) {
  const dxBox* box = static_cast<const dxBox*>(g);
  for (int i = 0; i < 3; ++i) out[i] = box->m_afSides[i];
}

void GeomCapsuleSetParams(dxGeom* g, float fRadius, float fLength) {
  dxCapsule* capsule = static_cast<dxCapsule*>(g);
  capsule->m_fRadius = fRadius;
  capsule->m_fLength = fLength;
  GeomMoved(g);
}

void GeomCapsuleGetParams(const dxGeom* g, float* radius, float* length) {
  const dxCapsule* capsule = static_cast<const dxCapsule*>(g);
  *radius = capsule->m_fRadius;
  *length = capsule->m_fLength;
}

void GeomPlaneGetParams(const dxGeom* g, float* out) {
  const dxPlane* plane = static_cast<const dxPlane*>(g);
  for (int i = 0; i < 4; ++i) out[i] = plane->m_afParams[i];
}

void GeomCylinderSetParams(dxGeom* g, float fRadius, float fLength) {
  dxCylinder* cylinder = static_cast<dxCylinder*>(g);
  cylinder->m_fRadius = fRadius;
  cylinder->m_fLength = fLength;
}

void GeomCylinderGetParams(const dxGeom* g, float* radius, float* length, dxGeom** hull) {
  const dxCylinder* cylinder = static_cast<const dxCylinder*>(g);
  *radius = cylinder->m_fRadius;
  *length = cylinder->m_fLength;
  if (hull) *hull = cylinder->m_poHull;
}

void GeomConvexGetParams(const dxGeom* g, CVector** vertices, int* vertexCount, uint8_t (**faces)[16],
                         int* faceCount, uint8_t** edges, int* edgeCount, CVector* centre) {
  const dxConvex* convex = static_cast<const dxConvex*>(g);
  // The arrays are handed out as pointers to the hull's own data, not as copies; the centre alone
  // is copied.
  if (vertices) *vertices = convex->m_pWorldVertices;
  if (vertexCount) *vertexCount = convex->m_nVertexCount;
  if (faces) *faces = convex->m_pFaces;
  if (faceCount) *faceCount = convex->m_nFaceCount;
  if (edges) *edges = convex->m_pEdges;
  if (edgeCount) *edgeCount = convex->m_nEdgeCount;
  if (centre) *centre = CVector(convex->m_afWorldCentre[0], convex->m_afWorldCentre[1], convex->m_afWorldCentre[2]);
}

// ---- Moves --------------------------------------------------------------------------------

void GeomMoved(dxGeom* g) {
  // Done before the climb, since g is moved on to the enclosing spaces below.
  if (g->m_poBody) g->m_poBody->m_poPrevContacts = nullptr;
  // Each clean geom is flagged and reported to its space, then the space is treated the same way.
  // For a clean geom in a clean space inside a dirty one, the first two are reported, and the loop
  // stops at the third.
  while (g->m_poSpace && !(g->m_nFlags & GEOM_DIRTY)) {
    g->m_nFlags |= kGeomMovedFlags;
    g->m_poSpace->dirty(g);
    g = g->m_poSpace;
  }
  // From the first dirty geom, or the outermost space, upwards only the flags are set, so that the
  // box is marked bad and the move recorded there as well.
  for (; g; g = g->m_poSpace) g->m_nFlags |= kGeomMovedFlags;
}

// ---- Narrow phase -------------------------------------------------------------------------

void initColliders() {
  if (gbCollidersBuilt) return;
  gbCollidersBuilt = true;
  std::memset(colliders, 0, sizeof colliders);
  // The order of the two classes is the order in which the function expects its geoms;
  // setColliderPair adds the mirrored entry.
  setColliderPair(dSphereClass, dSphereClass, CollideSphereSphere);
  setColliderPair(dSphereClass, dBoxClass, CollideSphereBox);
  setColliderPair(dSphereClass, dPlaneClass, CollideSpherePlane);
  setColliderPair(dBoxClass, dBoxClass, CollideBoxBox);
  setColliderPair(dBoxClass, dPlaneClass, CollideBoxPlane);
  setColliderPair(dCapsuleClass, dSphereClass, CollideCapsuleSphere);
  setColliderPair(dCapsuleClass, dBoxClass, CollideCapsuleBox);
  setColliderPair(dCapsuleClass, dCapsuleClass, CollideCapsuleCapsule);
  setColliderPair(dCapsuleClass, dPlaneClass, CollideCapsulePlane);
  setColliderPair(dCylinderClass, dSphereClass, CollideCylS);
  setColliderPair(dCylinderClass, dPlaneClass, CollideCylPlane);
  setColliderPair(dCylinderClass, dCapsuleClass, CollideCylCapsule);
  setColliderPair(dCylinderClass, dBoxClass, CollideCylBox);
  setColliderPair(dCylinderClass, dCylinderClass, CollideCylCyl);
}

dColliderFn GetCollider(int nClass1, int nClass2, bool* pbSwapped) {
  initColliders();
  // A plain dxGeom has class -1 and ends here, so Collide finds no contacts for it. In this case
  // pbSwapped is not written, and the caller must have set it beforehand.
  if (nClass1 < 0 || nClass1 >= dGeomNumClasses || nClass2 < 0 || nClass2 >= dGeomNumClasses) return nullptr;
  const SColliderEntry& e = colliders[nClass1][nClass2];
  if (pbSwapped) *pbSwapped = e.bSwapped != 0;
  return e.fn;
}

int Collide(dxGeom* o1, dxGeom* o2, int flags, ContactGeom* contact, int skip) {
  if (o1 == o2) return 0;
  bool bSwapped = false;
  dColliderFn fn = GetCollider(o1->m_nType, o2->m_nType, &bSwapped);
  if (!fn) return 0;
  if (!bSwapped) return fn(o1, o2, flags, contact, skip);
  // For a box as o1 and a sphere as o2, CollideSphereBox gets the sphere first and its normals
  // point out of the box. They are negated below to point out of o2 into o1; position and depth
  // hold for either order.
  int n = fn(o2, o1, flags, contact, skip);
  for (int i = 0; i < n; ++i) {
    // The step is in bytes, so contacts may lie inside larger records of the caller.
    ContactGeom* c = reinterpret_cast<ContactGeom*>(reinterpret_cast<char*>(contact) + i * skip);
    for (int k = 0; k < 3; ++k) c->normal[k] = -c->normal[k];
  }
  return n;
}

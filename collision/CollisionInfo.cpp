/*
 * Fills in a collision query, keeps its hit list, and carries it into a placed object's local
 * space and back. A set-up method picks the kind first, because that decides which record in
 * m_primitive is live, then writes the record, the motion and the lower time limit.
 * updateIntersectT follows with the upper limit m_fT, an empty hit list and, for kinds that need
 * it, a box fitted to that limit. Hits are stored through nextResult, which follows the keep-best
 * flag. instance writes a turned copy of the query for one object, and instanceRestore brings what
 * the copy found back to the outer query.
 */
#include "collision/CollisionInfo.h"

#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "game/actors/Actor.h"
#include "physics/core/CollisionKernel.h"

#include <cfloat>
#include <cstdio>
#include <cstring>

// Callers keep queries on the scratch stack; a pushed block carries 16 guard bytes and the
// rounding to 16.
static_assert(sizeof(CCollisionInfo) + 32 <= kScratchMemorySize, "a query must fit the scratch stack");

namespace {

// The kind must lie in 0 to 31, since shifting a 32-bit one any further is undefined.
constexpr uint32_t collisionKindBit(int kind) { return 1u << kind; }

// A hit time a swept query can never reach: the kind's bounds do not depend on it.
const float kCollisionRestingT = 100000.0f;
// The keep-best comparison counts only results taken at a time above this.
const float kCollisionUnsetT = -1.0f;
// instanceRestore treats hit times this close as the same.
const float kCollisionRestoreTolerance = 0.00001f;

// The geom's box interleaves its limits as min x, max x, min y, max y, min z, max z, so even
// indices make the minimum corner and odd ones the maximum.
void collisionBoundsFromGeom(CBoundingBox3D& bounds, const dxGeom* geom) {
  bounds.min = CVector(geom->m_aabb[0], geom->m_aabb[2], geom->m_aabb[4]);
  bounds.max = CVector(geom->m_aabb[1], geom->m_aabb[3], geom->m_aabb[5]);
}

// The convex geom's hull into the record when every array and count is there.
void collisionHullFromGeom(SCollisionConvexHull& hull, const dxGeom* geom) {
  // Starting from null and zero means that anything the getter leaves unset fails the test below,
  // and the hull then keeps the state it came in with.
  CVector* vertices = nullptr;
  uint8_t(*faces)[16] = nullptr;
  uint8_t* edges = nullptr;
  int nVertices = 0, nFaces = 0, nEdges = 0;
  CVector centre = kZeroVector;
  GeomConvexGetParams(geom, &vertices, &nVertices, &faces, &nFaces, &edges, &nEdges, &centre);
  if (!vertices || !nVertices || !faces || !nFaces || !edges || !nEdges) return;
  hull.setupConvexHull(centre, vertices, nVertices, faces, nFaces,
                       reinterpret_cast<const SCollisionConvexHull::SEdge*>(edges), nEdges);
}

// M p + P.
CVector collisionRestorePoint(const CVector& p, const CVector& position, const CMatrix& m) {
  return m.xformB2I(p) + position;
}

}  // namespace

// The kinds whose live record is the mesh. Oriented boxes belong here because setupOrientedBox
// turns the box into a mesh.
const uint32_t CCollisionInfo::meshType = collisionKindBit(kPrimOrientedBox) | collisionKindBit(kPrimMovingOrientedBox) |
                                          collisionKindBit(kPrimMovingMesh) | collisionKindBit(kPrimMesh) |
                                          collisionKindBit(kPrimMeshNoTests) | collisionKindBit(kPrimMovingMesh2);
const uint32_t CCollisionInfo::convexHullType = collisionKindBit(kPrimConvexHull);
// instance turns the motion into local space for these kinds. A particle is not among them, as its
// velocity and acceleration travel inside its own record.
const uint32_t CCollisionInfo::movingType =
    collisionKindBit(kPrimMovingSphere) | collisionKindBit(kPrimSweptCylinder) | collisionKindBit(kPrimMovingCylinder) |
    collisionKindBit(kPrimMovingCapsule) | collisionKindBit(kPrimMovingOrientedBox) | collisionKindBit(kPrimMovingMesh) |
    collisionKindBit(kPrimMovingBox) | collisionKindBit(kPrimMeshNoTests) | collisionKindBit(kPrimMovingMesh2);
const float CCollisionInfo::kLengthTolSq = 0.0001f;
const float CCollisionInfo::kNearTolSq = 0.000001f;
const float CCollisionInfo::kTimeOverlapRange = 0.00001f;
const uint16_t CCollisionInfo::kTri[3] = {0, 1, 2};

// ---- Base part ----------------------------------------------------------------------------

void SCollisionInfoODE::switchOwningKind(ECollisionPrimitiveType kind) {
  // Mesh and hull records need explicit construction and teardown; the other records are plainly
  // overwritten. The old record is torn down before the new one is built, and the stored kind
  // changes last because it tells what is alive. Going from one mesh kind to another runs neither
  // step, so the mesh carries over as it stands.
  const int old = m_ePrimitiveType;
  const bool bOldMesh = CCollisionInfo::isKindIn(CCollisionInfo::meshType, old);
  const bool bNewMesh = CCollisionInfo::isKindIn(CCollisionInfo::meshType, kind);
  const bool bOldHull = CCollisionInfo::isKindIn(CCollisionInfo::convexHullType, old);
  const bool bNewHull = CCollisionInfo::isKindIn(CCollisionInfo::convexHullType, kind);
  if (bOldMesh && !bNewMesh) m_primitive.mesh.reset();
  if (!bOldMesh && bNewMesh) m_primitive.mesh.constructor();
  if (bOldHull && !bNewHull) m_primitive.hull.destructorConvexHull();
  if (!bOldHull && bNewHull) m_primitive.hull.constructorConvexHull();
  m_ePrimitiveType = kind;
}

// Describes a geom in place: the class picks kind and record, and the bounds are the geom's own
// box rather than one computed from the record. A class without a case keeps the previous kind and
// record and changes only the bounds. The hit time is not touched here.
void SCollisionInfoODE::setupGeomODE(dxGeom* geom) {
  const float* position = GeomGetPosition(geom);
  const float* rotation = GeomGetRotation(geom);
  switch (GeomGetClass(geom)) {
    case dSphereClass:
      setPrimitiveType(kPrimSphereODE);
      m_primitive.sphere.setup(position, GeomSphereGetRadius(geom));
      break;
    case dBoxClass: {
      float sides[3];
      GeomBoxGetLengths(geom, sides);
      setPrimitiveType(kPrimBoxODE);
      m_primitive.box.setupODE(position, rotation, sides);
      break;
    }
    case dCapsuleClass: {
      float fRadius, fLength;
      GeomCapsuleGetParams(geom, &fRadius, &fLength);
      setPrimitiveType(kPrimCapsule);
      m_primitive.capsule.setupODE(position, rotation, fLength, fRadius);
      break;
    }
    case dCylinderClass: {
      float fRadius, fLength;
      GeomCylinderGetParams(geom, &fRadius, &fLength, nullptr);
      setPrimitiveType(kPrimCylinder);
      m_primitive.cylinder.setupODE(position, rotation, fLength, fRadius);
      break;
    }
    case dConvexClass:
      setPrimitiveType(kPrimConvexHull);
      collisionHullFromGeom(m_primitive.hull, geom);
      break;
    default:
      break;
  }
  collisionBoundsFromGeom(m_bounds, geom);
}

// m_pResults keeps its old value, so a query that lives on must be pointed at another array
// straight afterwards, as setDefaults and setResultList do. Clearing the flag makes a second call
// do nothing.
void SCollisionInfoODE::releaseOwnedResults() {
  if (m_bOwnsResults) delete[] m_pResults;
  m_bOwnsResults = false;
}

// Passing the array already in use keeps its ownership; any other array first releases an owned
// one. Capacity is clamped before count because count is limited by it: count 9 with capacity 4
// gives 4, and capacity -1 gives 0 for both. A new array counts as the caller's unless the
// ownership flag is set afterwards.
void SCollisionInfoODE::setResultList(SCollisionResult* results, int count, int capacity) {
  if (results != m_pResults) releaseOwnedResults();
  if (capacity < 0) capacity = 0;
  if (count > capacity) count = capacity;
  if (count < 0) count = 0;
  m_pResults = results;
  m_nResultCount = count;
  m_nResultCapacity = capacity;
}

// Returns a cleared slot with its time already set, for the caller to fill in, or null when the
// hit is not to be kept.
SCollisionResult* SCollisionInfoODE::nextResult(float t) {
  // A query without an array has no slot to give, rather than one before its start.
  if (!m_pResults || m_nResultCapacity < 1) return nullptr;
  SCollisionResult* slot;
  // A full keep-best list gives up its latest hit, and only to a strictly earlier one. With times
  // 0.2, 0.5 and 0.9, a hit at 0.4 takes the slot of 0.9; another at 0.5 is then refused, since
  // 0.5 is now the latest and a tie does not win.
  if (m_bKeepBest && m_nResultCount >= m_nResultCapacity) {
    slot = nullptr;
    for (int i = 0; i < m_nResultCapacity; ++i) {
      const float fT = m_pResults[i].m_fT;
      if (fT > kCollisionUnsetT && (!slot || fT > slot->m_fT)) slot = &m_pResults[i];
    }
    if (!slot || !(t < slot->m_fT)) return nullptr;
  } else {
    // While there is room the hit is appended. A full list without keep-best stays at its capacity
    // and hands out the last slot again, so with capacity 1 each new hit replaces the one before.
    m_nResultCount = m_nResultCount + 1 < m_nResultCapacity ? m_nResultCount + 1 : m_nResultCapacity;
    slot = &m_pResults[m_nResultCount - 1];
  }
  slot->reset();
  slot->m_fT = t;
  return slot;
}

// ---- Construction and set-up --------------------------------------------------------------

CCollisionInfo::CCollisionInfo() {
  // These must be set before setDefaults runs, because it releases what the query holds: a stray
  // ownership flag would delete a wild pointer, and a stray mesh or hull kind would tear down a
  // record that was never built.
  m_pResults = nullptr;
  m_bOwnsResults = false;
  m_nSpareByte = 0;
  m_ePrimitiveType = kPrimNone;
  // The words the library carries but never sets start defined all the same; setDefaults
  // sets the rest of the context and of the own result.
  m_context.clearCarriedWords();
  m_ownResult.clearCarriedWords();
  // setDefaults leaves the gather fields and m_poAiTree alone, so they get their first values here
  // and survive a later reset.
  m_pGatherTris = nullptr;
  m_nGatherCapacity = 0;
  m_nGatherCount = 0;
  m_poAiTree = nullptr;
  setDefaults();
}

// The default constructor runs first because the assignment reads the target's kind, capacity and
// ownership before replacing them.
CCollisionInfo::CCollisionInfo(const CCollisionInfo& src) : CCollisionInfo() { *this = src; }

// Only what the query owns is given back: the rest of the defaults would be written into
// an object that is going away.
CCollisionInfo::~CCollisionInfo() {
  // Leaving the current kind is what gives up a mesh or hull record.
  setPrimitiveType(kPrimNone);
  releaseOwnedResults();
}

void CCollisionInfo::setDefaults() {
  setPrimitiveType(kPrimNone);
  m_bHasMotionHint = false;
  // An owned array has to go before m_pResults is redirected, or its address would be lost.
  releaseOwnedResults();
  // The built-in result serves as a list of one, so a query can record a hit without a caller's
  // array.
  m_pResults = &m_ownResult;
  m_nResultCount = 0;
  m_nResultCapacity = 1;
  // Switch keep-best on after the set-up call: with the flag set, updateIntersectT returns before
  // it computes bounds, and several set-ups leave their bounds to it.
  m_bKeepBest = false;
  m_context.reset();
  m_nPurpose = kQueryNone;
  m_nIgnoreRoomPartFlags = -1;
  m_poSourceActor = nullptr;
  m_bIsRay = false;
  m_bAnyHit = false;
  m_bActorsOnly = false;
  m_bWater = false;
  m_bFlagA = false;
  m_bFlagB = false;
  m_bIgnoreBreakers = false;
  m_fScale = 1.01f;
  m_nNodesVisited = 0;
  m_anCounters[0] = m_anCounters[1] = m_anCounters[2] = 0;
  m_fTMin = 0.0f;
  m_fT = kStartT;
  m_fSweepT = kStartT;
  m_ownResult.reset();
  m_pCurrentTri = nullptr;
  m_nIgnoreCount = 0;
  m_szIgnoreTypes[0] = '\0';
}

// Stores the motion with its length, unit direction and inverse length, so that (3, 0, 4) gives 5,
// (0.6, 0, 0.8) and 0.2.
void CCollisionInfo::setupMotion(const CVector& m) {
  m_vecMotion = m;
  m_vecMotionDir = m;
  m_fMotionLengthSq = m.lengthSq();
  if (m_fMotionLengthSq > 0.0f) {
    m_fMotionLength = sqrtfWii(m_fMotionLengthSq);
    m_vecMotionDir = m * (1.0f / m_fMotionLength);
    m_fInvMotionLength = 1.0f / m_fMotionLength;
  } else {
    // Reached also by a motion so small that its square underflows to zero. The inverse length
    // becomes 0 rather than infinite, so users of it must test the length first.
    m_vecMotion = kZeroVector;
    m_vecMotionDir = kZeroVector;
    m_fMotionLength = 0.0f;
    m_fInvMotionLength = 0.0f;
  }
}

void CCollisionInfo::setupRay(const CVector& start, const CVector& end) {
  setPrimitiveType(kPrimRay);
  m_primitive.ray.setupDeferred(&start.x, &end.x);
  m_bIsRay = true;
  // The box of the two ends, as setToPoint(start) then add(end) make it, in line.
  m_bounds.min = CVector(end.x < start.x ? end.x : start.x, end.y < start.y ? end.y : start.y,
                         end.z < start.z ? end.z : start.z);
  m_bounds.max = CVector(end.x > start.x ? end.x : start.x, end.y > start.y ? end.y : start.y,
                         end.z > start.z ? end.z : start.z);
  m_fTMin = 0.0f;
  // computeBoundsForT has no case for a ray, so the box made above stays.
  updateIntersectT(kStartT);
}

// The box is made here because computeBoundsForT has no case for a resting sphere. The upper limit
// grows with the squared radius: radius 2 starts at four times kStartT.
void CCollisionInfo::setupSphere(const CVector& centre, float radius) {
  setPrimitiveType(kPrimSphere);
  m_primitive.sphere.setup(&centre.x, radius);
  m_bounds.setToPoint(centre);
  m_bounds.expand(radius + kCollisionBoundsMargin);
  m_fTMin = -radius;
  updateIntersectT(kStartT * m_primitive.sphere.m_fRadiusSq);
}

// Differs from setupSphere in the lower limit, which is 0 instead of -radius.
void CCollisionInfo::setupSphereODE(const float* centre, float radius) {
  setPrimitiveType(kPrimSphereODE);
  m_primitive.sphere.setup(centre, radius);
  m_bounds.setToPoint(collisionVector(centre));
  m_bounds.expand(radius + kCollisionBoundsMargin);
  m_fTMin = 0.0f;
  updateIntersectT(kStartT * m_primitive.sphere.m_fRadiusSq);
}

void CCollisionInfo::setupMovingSphere(const CVector& centre, float radius, const CVector& motion) {
  setPrimitiveType(kPrimMovingSphere);
  m_primitive.sphere.setup(&centre.x, radius);
  // Must come before the next two steps: the lower limit divides by the motion's length, and the
  // bounds sweep the sphere along m_vecMotion. Times are fractions of the motion, so for a 2 ft
  // motion the inch becomes -1/24.
  setupMotion(motion);
  // A contact up to an inch behind the start still counts.
  m_fTMin = m_fMotionLengthSq > 0.0f ? -1.0f / (12.0f * m_fMotionLength) : 0.0f;
  updateIntersectT(kStartT);
}

void CCollisionInfo::setupParticle(const CVector& position, const CVector& velocity, const CVector& acceleration,
                                   float span) {
  setPrimitiveType(kPrimParticle);
  m_primitive.particle.setup(position, velocity, acceleration);
  // The span is written directly instead of through updateIntersectT, which would replace it with
  // kStartT on a keep-best query.
  m_fT = span;
  m_fTMin = 0.0f;
  m_primitive.particle.calcBoundingBox(m_bounds, span);
}

// The kind must be one of the resting tube kinds, whose bounds computeBoundsForT takes from the
// record alone.
void CCollisionInfo::setupTube(ECollisionPrimitiveType kind, const CVector& a, const CVector& b, float radius) {
  setPrimitiveType(kind);
  // Capsule and cylinder share the tube record.
  m_primitive.capsule.setup(&a.x, &b.x, radius);
  m_fTMin = 0.0f;
  updateIntersectT(kStartT);
}

void CCollisionInfo::setupMovingTube(ECollisionPrimitiveType kind, const CVector& a, const CVector& b, float radius,
                                     const CVector& motion) {
  setPrimitiveType(kind);
  SCollisionTube& tube = m_primitive.capsule;
  tube.setup(&a.x, &b.x, radius);
  tube.setupDeltaNormal(&motion.x);
  setupMotion(motion);
  // The same inch of slack as for the moving sphere, as a fraction of the motion: a 0.5 ft motion
  // gives -1/6. A zero motion gives 0 and avoids the division.
  m_fTMin = m_fMotionLength > 0.0f ? -(1.0f / 12.0f) / m_fMotionLength : 0.0f;
  updateIntersectT(kStartT);
}

void CCollisionInfo::setupCapsule(const CVector& a, const CVector& b, float radius) {
  setupTube(kPrimCapsule, a, b, radius);
}

void CCollisionInfo::setupCapsule(const CVector& a, const CVector& b, float radius, const CVector& motion) {
  setupMovingTube(kPrimMovingCapsule, a, b, radius, motion);
}

void CCollisionInfo::setupCylinder(const CVector& a, const CVector& b, float radius) {
  setupTube(kPrimCylinder, a, b, radius);
}

void CCollisionInfo::setupCylinder(const CVector& a, const CVector& b, float radius, const CVector& motion) {
  setupMovingTube(kPrimMovingCylinder, a, b, radius, motion);
}

void CCollisionInfo::setupCapsuleODE(const float* position, const float* rotation, float radius, float length) {
  setPrimitiveType(kPrimCapsule);
  // The record takes length before radius, the reverse of this method's own order; both are
  // floats, so a swap would compile unnoticed.
  m_primitive.capsule.setupODE(position, rotation, length, radius);
  m_fTMin = 0.0f;
  updateIntersectT(kStartT);
}

void CCollisionInfo::setupCylinderODE(const float* position, const float* rotation, float radius, float length) {
  setPrimitiveType(kPrimCylinder);
  m_primitive.cylinder.setupODE(position, rotation, length, radius);
  m_fTMin = 0.0f;
  updateIntersectT(kStartT);
}

void CCollisionInfo::setupOrientedBox(const CBoundingBox3D& box, const CVector& position, const CMatrix& matrix,
                                      const CVector& motion) {
  // The threshold is on the squared length, so a motion shorter than about 0.00035 counts as rest.
  // The query kind and the mesh type both follow from this one test and have to agree.
  const bool bResting = motion.lengthSq() < FLT_EPSILON;
  setPrimitiveType(bResting ? kPrimOrientedBox : kPrimMovingOrientedBox);
  SCollisionCollideMesh& mesh = m_primitive.mesh;
  const SCollisionCollideMesh::SMeshSetup setup(box);
  mesh.m_nType = bResting ? SCollisionCollideMesh::kMeshTypeStatic : SCollisionCollideMesh::kMeshTypeLinear;
  mesh.resize(setup.m_nTriCount, false);
  // A box point p goes to M p + P: the transform's rows are M's columns.
  CXForm xform;
  xform.setRow(0, matrix.getBodyXAxisInInertialSpace());
  xform.setRow(1, matrix.getBodyYAxisInInertialSpace());
  xform.setRow(2, matrix.getBodyZAxisInInertialSpace());
  xform.setRow(3, position);
  mesh.initStart(setup, xform);
  m_fTMin = 0.0f;
  // A resting box returns before setupMotion, so the query's motion fields keep what they held;
  // instance does not turn them for this kind unless a motion hint is set.
  if (bResting) {
    updateIntersectT(kCollisionRestingT);
    return;
  }
  // The mesh needs its own copy of the motion, because computeBoundsForT passes a mesh only the
  // time. It has to be in place before updateIntersectT asks for the bounds.
  mesh.m_vecMotion = motion;
  setupMotion(motion);
  updateIntersectT(kStartT);
}

void CCollisionInfo::setupBoxODE(const float* position, const float* rotation, const float* sides) {
  setPrimitiveType(kPrimBoxODE);
  m_primitive.box.setupODE(position, rotation, sides);
  m_fTMin = 0.0f;
  updateIntersectT(kStartT);
}

// The box itself stays a resting kind and its bounds ignore the hint. The motion is only carried
// along, and the flag makes instance turn it into local space like that of a moving kind.
void CCollisionInfo::setupBoxHintODE(const float* position, const float* rotation, const float* sides, float hx,
                                     float hy, float hz) {
  setupBoxODE(position, rotation, sides);
  m_bHasMotionHint = true;
  setupMotion(CVector(hx, hy, hz));
  m_fTMin = 0.0f;
  updateIntersectT(kStartT);
}

// Returns true for any geom. One that is not convex leaves the hull record as the kind switch made
// it, while the bounds still come from the geom. They survive updateIntersectT because
// computeBoundsForT has no case for a hull.
bool CCollisionInfo::setupConvexHull(dxGeom* geom) {
  setPrimitiveType(kPrimConvexHull);
  // Only a convex geom carries the hull's arrays.
  if (GeomGetClass(geom) == dConvexClass) collisionHullFromGeom(m_primitive.hull, geom);
  collisionBoundsFromGeom(m_bounds, geom);
  m_fTMin = 0.0f;
  updateIntersectT(kCollisionRestingT);
  return true;
}

// ---- Hit time and results -----------------------------------------------------------------

void CCollisionInfo::computeBoundsForT() {
  // Fits the box to the path from the start up to m_fT, so an earlier hit time gives moving kinds
  // a smaller box. Kinds without a case, such as rays, resting spheres and hulls, keep the box
  // their set-up made.
  const float* motion = &m_vecMotion.x;
  switch (m_ePrimitiveType) {
    case kPrimMovingSphere:
    case kPrimMovingSphere2:
      m_primitive.sphere.calcBoundingBox(m_bounds, m_fT, motion);
      break;
    case kPrimParticle:
      m_primitive.particle.calcBoundingBox(m_bounds, m_fT);
      break;
    case kPrimSweptCylinder:
    case kPrimMovingCylinder:
      m_primitive.cylinder.calcBoundingBox(m_bounds, m_fT, motion);
      break;
    case kPrimMovingCapsule:
      m_primitive.capsule.calcBoundingBox(m_bounds, m_fT, motion);
      break;
    case kPrimOrientedBox:
    case kPrimMesh:
      m_primitive.mesh.calcBoundingBox(m_bounds, -1.0f);
      break;
    case kPrimMovingOrientedBox:
    case kPrimMovingMesh:
    case kPrimMovingMesh2:
      m_primitive.mesh.calcBoundingBox(m_bounds, m_fT);
      break;
    case kPrimBoxODE:
      m_primitive.box.calcBoundingBox(m_bounds);
      break;
    case kPrimCapsule:
      m_primitive.capsule.calcBoundingBox(m_bounds);
      break;
    case kPrimCylinder:
      m_primitive.cylinder.calcBoundingBox(m_bounds);
      break;
    case kPrimMovingBox:
      m_primitive.box.calcBoundingBox(m_bounds, m_fT, motion);
      break;
    default:
      break;
  }
}

// Makes t the new upper limit and drops the hits found so far. Call it before nextResult for the
// same hit, since it empties the list. With keep-best on, the limit goes back to kStartT so that
// later hits can still compete for a slot, and the list and bounds stay as they are.
void CCollisionInfo::updateIntersectT(float t) {
  if (m_bKeepBest) {
    m_fT = kStartT;
    return;
  }
  m_fT = t;
  m_ownResult.reset();
  m_nResultCount = 0;
  computeBoundsForT();
}

// Empties the list but, unlike updateIntersectT, leaves the time limit and the bounds as they are.
void CCollisionInfo::resetIntersectionResults() {
  m_ownResult.reset();
  m_nResultCount = 0;
}

// ---- Ignore list --------------------------------------------------------------------------

bool CCollisionInfo::isActorIgnored(const CActorBase* actor) const {
  // A negative count means that every actor is ignored. A null actor is otherwise not ignored,
  // since ignoreActor stores no nulls and the type test needs an object.
  if (m_nIgnoreCount < 0) return true;
  for (int i = 0; i < m_nIgnoreCount; ++i)
    if (static_cast<const CActorBase*>(m_apoIgnoreList[i]) == actor) return true;
  return actor && m_szIgnoreTypes[0] != '\0' && actor->isOfType(m_szIgnoreTypes);
}

void CCollisionInfo::ignoreActor(CActor* actor) {
  if (!actor) return;
  const CActorBase* base = actor;
  if (!(base->getActorFlags() & CActorBase::kFlagCollides)) return;
  // Skips actors already covered by the list or by a type name, and drops further ones silently
  // once the list is full. With a negative count isActorIgnored returns true, so nothing is
  // written before the start of the array.
  if (isActorIgnored(base) || m_nIgnoreCount >= kMaxIgnoredActors) return;
  m_apoIgnoreList[m_nIgnoreCount++] = actor;
}

// Goes one level down: children of children are not added. The children are offered even when the
// parent itself was turned away.
void CCollisionInfo::ignoreActorAndChildren(CActor* actor) {
  if (!actor) return;
  ignoreActor(actor);
  for (CActorBase* child = actor->getFirstAttachedChild(); child; child = child->getNextAttachedSibling())
    ignoreActor(reinterpret_cast<CActor*>(child));  // every actor is handled as a CActor, as self() does
}

// Appends the name to a list separated by '|'. With "ab" stored, adding "cde" needs 4 more
// characters and gives "ab|cde". The total must stay below the buffer size to leave room for the
// terminator, which is copied along with the name. On failure the list is unchanged.
bool CCollisionInfo::ignoreActorType(const char* name) {
  if (!name) return false;
  const size_t nUsed = std::strlen(m_szIgnoreTypes);
  const size_t nAdded = std::strlen(name) + (nUsed ? 1 : 0);
  if (nUsed + nAdded >= static_cast<size_t>(kIgnoreTypesSize)) return false;
  // Copied, not formatted: every floor probe names two types, and a formatted append cost
  // more than the probe's own walk of the tree.
  char* at = m_szIgnoreTypes + nUsed;
  if (nUsed) *at++ = '|';
  std::memcpy(at, name, std::strlen(name) + 1);
  return true;
}

// ---- Copying and instancing ---------------------------------------------------------------

void CCollisionInfo::copyCommon(const CCollisionInfo& src) {
  // Setting the kind first makes the matching record live before a caller fills it. The shape
  // record and the result array with its count, capacity and ownership are left to operator= and
  // instance.
  setPrimitiveType(src.m_ePrimitiveType);
  m_bHasMotionHint = src.m_bHasMotionHint;
  m_bFlagA = src.m_bFlagA;
  m_bIgnoreBreakers = src.m_bIgnoreBreakers;
  m_nPurpose = src.m_nPurpose;
  m_poSourceActor = src.m_poSourceActor;
  m_bIsRay = src.m_bIsRay;
  m_context = src.m_context;
  m_bounds = src.m_bounds;
  m_fTMin = src.m_fTMin;
  m_fScale = src.m_fScale;
  m_nIgnoreCount = src.m_nIgnoreCount;
  std::memcpy(m_apoIgnoreList, src.m_apoIgnoreList, sizeof m_apoIgnoreList);
  std::memcpy(m_szIgnoreTypes, src.m_szIgnoreTypes, sizeof m_szIgnoreTypes);
  m_ownResult = src.m_ownResult;
  m_fT = src.m_fT;
  m_fSweepT = src.m_fSweepT;
  if (src.m_ePrimitiveType == kPrimGatherSphere) {
    // The triangle array is shared, not cloned: the copy appends to the same memory, and
    // instanceRestore relies on that.
    m_pGatherTris = src.m_pGatherTris;
    m_nGatherCapacity = src.m_nGatherCapacity;
    m_nGatherCount = src.m_nGatherCount;
  }
  m_fMotionLength = src.m_fMotionLength;
  m_fInvMotionLength = src.m_fInvMotionLength;
  m_fMotionLengthSq = src.m_fMotionLengthSq;
  m_vecMotion = src.m_vecMotion;
  m_vecMotionDir = src.m_vecMotionDir;
  m_bAnyHit = src.m_bAnyHit;
  m_bActorsOnly = src.m_bActorsOnly;
  m_bWater = src.m_bWater;
  m_bKeepBest = src.m_bKeepBest;
  m_nIgnoreRoomPartFlags = src.m_nIgnoreRoomPartFlags;
}

void CCollisionInfo::growResultsForCopy(int n, const char* message) {
  SCollisionResult* results = new SCollisionResult[n];
  if (!results) GTFO("%s", message);
  // setResultList frees the old array according to the old ownership flag, so the flag may be
  // raised only afterwards. Raised earlier, it would delete an array belonging to the caller or
  // the built-in result.
  setResultList(results, 0, n);
  m_bOwnsResults = true;
}

CCollisionInfo& CCollisionInfo::operator=(const CCollisionInfo& src) {
  if (&src == this) return *this;
  copyCommon(src);
  // The target grows when it is too small but does not shrink, so a larger array stays in use and
  // results are written into it. The copy below runs over the source's whole capacity, not just
  // its count.
  if (m_nResultCapacity < src.m_nResultCapacity)
    growResultsForCopy(src.m_nResultCapacity, "CCollision::operator= - Out of memory");
  if (src.m_pResults && m_pResults)
    for (int i = 0; i < src.m_nResultCapacity; ++i) m_pResults[i] = src.m_pResults[i];
  m_nResultCount = src.m_nResultCount;
  const SCollisionPrimitiveRecord& from = src.m_primitive;
  switch (src.m_ePrimitiveType) {
    case kPrimRay:
      m_primitive.ray = from.ray;
      break;
    case kPrimSphere:
    case kPrimMovingSphere:
    case kPrimGatherSphere:
    case kPrimSphereODE:
    case kPrimMovingSphere2:
      m_primitive.sphere = from.sphere;
      break;
    case kPrimParticle:
      m_primitive.particle = from.particle;
      break;
    case kPrimSweptCylinder:
    case kPrimMovingCylinder:
    case kPrimCylinder:
    case kPrimCylinderNoTests:
      m_primitive.cylinder = from.cylinder;
      break;
    case kPrimMovingCapsule:
    case kPrimCapsule:
    case kPrimCapsuleNoTests:
      m_primitive.capsule = from.capsule;
      break;
    case kPrimBoxODE:
    case kPrimMovingBox:
      m_primitive.box = from.box;
      break;
    case kPrimOrientedBox:
    case kPrimMovingOrientedBox:
    case kPrimMovingMesh:
    case kPrimMesh:
    case kPrimMeshNoTests:
    case kPrimMovingMesh2:
      m_primitive.mesh.copy(from.mesh);
      break;
    default:
      // No record, or a hull, which keeps the record it had.
      break;
  }
  return *this;
}

// Expresses this query in the space of an object placed by matrix and position. The matrix must be
// a pure rotation: lengths and hit times are then the same in both spaces, so m_fT is carried over
// without scaling.
void CCollisionInfo::instance(const CVector& position, const CMatrix& matrix, CCollisionInfo* out) const {
  if (!out || out == this) return;
  out->copyCommon(*this);
  // The copy narrows to its nearest hit even when this query keeps several, so it needs no larger
  // array in that case. instanceRestore later offers its hits to the fuller list.
  out->m_bKeepBest = false;
  if (!m_bKeepBest && out->m_nResultCapacity < m_nResultCapacity)
    out->growResultsForCopy(m_nResultCapacity, "CCollision::instance= - Out of memory");
  if (isKindIn(movingType, m_ePrimitiveType) || m_bHasMotionHint) {
    out->m_fMotionLength = m_fMotionLength;
    out->m_fInvMotionLength = m_fInvMotionLength;
    out->m_fMotionLengthSq = m_fMotionLengthSq;
    // A motion is a direction, so it is turned but not shifted by the position.
    out->m_vecMotion = matrix.xformI2B(m_vecMotion);
    out->m_vecMotionDir = m_fMotionLength > 0.0f ? matrix.xformI2B(m_vecMotionDir) : kZeroVector;
  }
  SCollisionPrimitiveRecord& to = out->m_primitive;
  // Points into the copy, so the turned motion above has to be written before any of the bounds
  // below are computed.
  const float* motion = &out->m_vecMotion.x;
  CBoundingBox3D& bounds = out->m_bounds;
  switch (m_ePrimitiveType) {
    case kPrimRay:
      // The bounds stay those of the world query.
      to.ray.instance(m_primitive.ray, position, matrix);
      break;
    case kPrimSphere:
    case kPrimGatherSphere:
    case kPrimSphereODE:
      to.sphere.instance(m_primitive.sphere, position, matrix);
      // copyCommon brought the world box along, so it is rebuilt around the local centre, with the
      // same margin as in setupSphere.
      bounds.setToPoint(to.sphere.m_vecOrg);
      bounds.expand(to.sphere.m_fRadius + kCollisionBoundsMargin);
      break;
    case kPrimMovingSphere:
    case kPrimMovingSphere2:
      to.sphere.instance(m_primitive.sphere, position, matrix);
      to.sphere.calcBoundingBox(bounds, m_fT, motion);
      break;
    case kPrimParticle:
      to.particle.instance(m_primitive.particle, position, matrix);
      to.particle.calcBoundingBox(bounds, m_fT);
      break;
    case kPrimSweptCylinder:
    case kPrimMovingCylinder:
      to.cylinder.instance(m_primitive.cylinder, position, matrix);
      to.cylinder.calcBoundingBox(bounds, m_fT, motion);
      break;
    case kPrimCylinder:
      to.cylinder.instance(m_primitive.cylinder, position, matrix);
      to.cylinder.calcBoundingBox(bounds);
      break;
    case kPrimMovingCapsule:
      to.capsule.instance(m_primitive.capsule, position, matrix);
      to.capsule.calcBoundingBox(bounds, m_fT, motion);
      break;
    case kPrimCapsule:
      to.capsule.instance(m_primitive.capsule, position, matrix);
      to.capsule.calcBoundingBox(bounds);
      break;
    case kPrimBoxODE:
      to.box.instance(m_primitive.box, position, matrix);
      to.box.calcBoundingBox(bounds);
      break;
    case kPrimMovingBox:
      to.box.instance(m_primitive.box, position, matrix);
      to.box.calcBoundingBox(bounds, m_fT, motion);
      break;
    case kPrimOrientedBox:
    case kPrimMesh:
      to.mesh.instance(m_primitive.mesh, position, matrix);
      to.mesh.calcBoundingBox(bounds, -1.0f);
      break;
    case kPrimMovingOrientedBox:
    case kPrimMovingMesh:
    case kPrimMeshNoTests:
    case kPrimMovingMesh2:
      to.mesh.instance(m_primitive.mesh, position, matrix);
      to.mesh.calcBoundingBox(bounds, m_fT);
      break;
    case kPrimConvexHull:
      to.hull.instanceConvexHull(m_primitive.hull, position, matrix);
      // The geom's box is aligned to the world axes and no longer fits after the turn, so the
      // local box is computed from the turned hull.
      to.hull.calcBoundingBox(bounds);
      break;
    default:
      break;
  }
}

// Takes back the results of a query made by instance; position and matrix must be the ones given
// there.
void CCollisionInfo::instanceRestore(const CVector& position, const CMatrix& matrix, const CCollisionInfo* local) {
  if (!local || local == this) return;
  if (m_ePrimitiveType == kPrimGatherSphere) {
    if (local->m_nGatherCount <= m_nGatherCount) return;
    m_ownResult = local->m_ownResult;
    // The local query appended to the shared array in its own space, so just the new entries are
    // converted. With 5 here and 8 there, entries 5, 6 and 7 are turned and the count becomes 8.
    // Converting the earlier ones again would move them twice.
    for (int i = m_nGatherCount; i < local->m_nGatherCount && i < m_nGatherCapacity; ++i) {
      SCollisionTri& tri = m_pGatherTris[i];
      for (int j = 0; j < 3; ++j) tri.corner(j) = collisionRestorePoint(tri.corner(j), position, matrix);
      tri.setNormal(matrix.xformB2I(tri.getNormal()));
      ++m_nGatherCount;
    }
    return;
  }
  if (!m_bKeepBest) {
    // With m_fT at 0.5, a local time of 0.50002 is rejected as later, while 0.49998 is earlier and
    // restarts the list at that time. One at 0.500005 counts as a tie: its hits join those present
    // and the limit stays.
    if (local->m_fT - kCollisionRestoreTolerance > m_fT) return;
    if (local->m_fT + kCollisionRestoreTolerance < m_fT) updateIntersectT(local->m_fT);
  }
  for (int i = 0; i < local->m_nResultCount; ++i) {
    // A copy first: the two queries may share a caller's array.
    const SCollisionResult found = local->m_pResults[i];
    SCollisionResult* slot = nextResult(found.m_fT);
    // A refused hit does not end the loop, because a later entry may have an earlier time and
    // still win a slot.
    if (!slot) continue;
    *slot = found;
    // The point is turned and shifted; the normal is only turned.
    slot->m_vecPoint = collisionRestorePoint(found.m_vecPoint, position, matrix);
    slot->m_vecNormal = matrix.xformB2I(found.m_vecNormal);
    // The stored triangle is converted only for a hit on a triangle. Its normal is computed afresh
    // from the moved corners, so the two agree.
    if (found.m_pHitTriangle) {
      SCollisionTri& tri = slot->m_resultTri.m_tri;
      for (int j = 0; j < 3; ++j) tri.corner(j) = collisionRestorePoint(tri.corner(j), position, matrix);
      tri.computeNormal();
    }
  }
}

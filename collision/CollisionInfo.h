// The collision query object every subsystem builds on the stack.
//
// A caller resets it with setDefaults, gives it exactly one primitive with one set-up,
// says which actors it must not hit, hands it to a query and reads its results. Tests
// accept only contacts before the hit time T and lower T as they go, so a query ends
// holding the earliest contact unless it keeps several in keep-best mode.
//
// SCollisionInfoODE is the base part of the same object: the primitive kind and record,
// the motion, the result list and the physics-contact gate. CCollisionInfo adds the rest.
//
// Life: constructor -> setDefaults -> one set-up -> ignore lists, purpose, flags, result
// list -> queries -> read results -> setDefaults again to reuse it. A query owns memory
// only when a copy or instance gave it a larger result array, or while its kind is a mesh
// or hull kind; setDefaults (and the destructor) release both.
#pragma once

#include "collision/CollideMesh.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionResult.h"
#include "collision/ConvexHull.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

class CActor;
class CActorBase;
class CBoundingVolumeTree;
class CCollisionMesh;
struct dxGeom;
struct SSpaceTri;
struct SCollidePointList;
struct SAxisResult;

// The primitive kinds of a query.
enum ECollisionPrimitiveType : int32_t {
  kPrimNone = 0,
  kPrimRay = 1,
  kPrimSphere = 2,               // at rest, penetration
  kPrimMovingSphere = 3,         // swept
  kPrimParticle = 4,
  kPrimGatherSphere = 5,         // gathers the triangles that touch a sphere
  kPrimSweptCylinder = 6,
  kPrimMovingCylinder = 7,
  kPrimMovingCapsule = 8,
  kPrimAITree = 9,
  kPrimOrientedBox = 10,         // a box at rest as a collide mesh
  kPrimMovingOrientedBox = 11,   // a moving box as a collide mesh
  kPrimMovingMesh = 12,
  kPrimBoxODE = 13,
  kPrimSphereODE = 14,
  kPrimCapsule = 15,             // at rest, penetration
  kPrimCylinder = 16,            // at rest, penetration
  kPrimMesh = 17,                // at rest, penetration
  kPrimMovingBox = 18,
  kPrimMovingSphere2 = 19,
  kPrimCapsuleNoTests = 20,
  kPrimCylinderNoTests = 21,
  kPrimMeshNoTests = 22,
  kPrimConvexHull = 23,
  kPrimMovingMesh2 = 24,
};

// The query's shape, one record at a time as its kind says. The mesh and hull records
// are built and released only by setPrimitiveType.
// A time interval of a particle's path; the particle reject keeps a sorted, disjoint list.
struct SInterval {
  float lo;
  float hi;
};
// The intervals a particle reject works in.
constexpr int kMaxParticleIntervals = 5;

// Whether the triangle's own box overlaps the box; boxes that only touch do not.
bool triIntersectBox(const CBoundingBox3D& box, const SCollisionTri& tri);
// Every interval clipped to [a, b], empty ones dropped; the new count.
int intersectInverval(int count, SInterval* list, float a, float b);
// Keeps the times where c0 + c1 t + c2 t^2 / 2 > 0; the new count. A split that would need
// more than kMaxParticleIntervals intervals is refused: the list stays as it was, which
// holds every time the split would have kept.
int updateIntervalsInsidePlane(int count, SInterval* list, float c0, float c1, float c2);

union SCollisionPrimitiveRecord {
  SCollisionRay ray;
  SCollisionSphere sphere;
  SCollisionCapsule capsule;
  SCollisionCylinder cylinder;
  SCollisionParticle particle;
  SCollisionBox box;
  SCollisionCollideMesh mesh;
  SCollisionConvexHull hull;

  SCollisionPrimitiveRecord() {}
};

struct SCollisionInfoODE {
  // The most results the physics-contact gate serves: its candidate list holds them and
  // the new contact.
  static constexpr int kMaxContactResults = 12;

  ECollisionPrimitiveType m_ePrimitiveType;
  CBoundingBox3D m_bounds;  // the primitive over the part of its motion still tested
  SCollisionPrimitiveRecord m_primitive;
  bool m_bHasMotionHint;
  float m_fMotionLength;
  float m_fInvMotionLength;  // 0 without motion
  float m_fMotionLengthSq;
  CVector m_vecMotion;     // displacement over the whole query (T = 1)
  CVector m_vecMotionDir;  // unit; zero without motion
  SCollisionResult* m_pResults;
  int m_nResultCount;
  int m_nResultCapacity;
  bool m_bKeepBest;
  SCollisionContext m_context;  // copied into every result
  bool m_bOwnsResults;

  // Switches the kind, building or releasing the mesh or hull record on the way in or out.
  inline void setPrimitiveType(ECollisionPrimitiveType kind);
  ECollisionPrimitiveType getPrimitiveType() const { return m_ePrimitiveType; }
  // Sets the primitive from a physics geom (sphere, box, capsule, cylinder, convex) with
  // the geom's box as bounds; another class leaves kind and record alone. T and tMin stay.
  void setupGeomODE(dxGeom* geom);
  // Uses the caller's array (released first when the current one is owned); the count is
  // kept within [0, capacity]. keepBest is the caller's to set.
  void setResultList(SCollisionResult* results, int count, int capacity);
  // The slot to fill for a contact at t, or null: keep-best mode replaces its worst result
  // only with a better one; otherwise a full list hands out its last slot again. Null too
  // when the query has no array.
  SCollisionResult* nextResult(float t);
  // The last result (the first when there is none).
  SCollisionResult* getResult() { return &m_pResults[m_nResultCount > 1 ? m_nResultCount - 1 : 0]; }
  int getResultCount() const { return m_nResultCount; }
  // The gate of physics contacts: refuses a normal that is not unit or a point beyond the
  // coordinate limit, merges a contact into an equal one, and keeps a small set that spans
  // the contact patch. True when the contact was stored, merged or absorbed. The label
  // only names the offering case. Arrays larger than kMaxContactResults are served up to
  // that many results of one normal group; a contact that would need more is refused.
  bool createResult(const float* point, const float* normal, float depth, const SCollisionTri* triangle,
                    float entryTime, float exitTime, const char* label);

  // The physics entry for a body against level triangles: each triangle whose box overlaps
  // the query's bounds goes to the kind's penetration test (box, sphere, capsule, cylinder
  // or convex hull) with its index in the context, which keeps the last index tested.
  // False for count <= 0 or any other kind; true when a test reported a contact.
  bool intersectTriListODE(const SCollisionTri* tris, int count);

  // ---- Penetration tests that hand physics contacts to createResult ----
  // A contact direction whose cosine with the face normal is above this takes the normal.
  static constexpr float kNormalTol = 0.95f;
  bool spherePenetrateTriangleODE(const SCollisionSphere& sphere, const SCollisionTri& tri);
  bool capsulePenetrateTriangle(const SCollisionCapsule& capsule, const SCollisionTri& tri);
  // Codes: 0 contacts made, 1 none (the end spheres decide), 2 none possible at all.
  int tubePenetrateTriangle_Parallel(const SCollisionTube& tube, const SCollisionTri& tri);
  int tubePenetrateTriangleEdge_Parallel(const SCollisionTube& tube, const SSpaceTri& tri);
  int tubePenetrateTriangle_NonParallel(const SCollisionTube& tube, const SCollisionTri& tri);
  bool capsulePenetrateTriangle_SphereInternal(const float* centre, float radius, const SCollisionTri& tri,
                                               float distSq, float u, float v);
  bool cylinderPenetrateTriangle(const SCollisionCylinder& cylinder, const SCollisionTri& tri);
  bool resultCylCap_Tri(const SCollisionCylinder& cylinder, const SSpaceTri& tri);
  bool resultCylAxis_Tri(const SCollisionCylinder& cylinder, const SSpaceTri& tri);
  bool resultClipTriToCyl(const SAxisResult& axis, const SCollisionCylinder& cylinder, const SSpaceTri& tri);

  // ---- Convex hull against a triangle ----
  // Contact normals point from the triangle towards the hull; depths are how far the hull
  // must move along them. 1 when the hull penetrates the triangle (contacts offered).
  int convexHullPenetrateTriangle(const SCollisionConvexHull& hull, const SCollisionTri& tri);
  // The hull face (count indices into vertices) clipped by the triangle's prism; points
  // on inactive edges are left out unless at an active corner. 1 when a point was left.
  // Indices outside the hull's vertices, or a count outside 1 to 16, are refused (0).
  int clipFaceReportResults(const uint8_t* face, int count, const CVector* vertices, int vertexCount,
                            const SCollisionTri& tri, const CVector& normal, float depth);
  // The segment a to b clipped by the triangle's prism; 1 when an end lies on or below the
  // triangle's plane.
  int chClipEdgeReportResults(CVector a, CVector b, const SCollisionTri& tri, const CVector& normal, float depth);
  // Triangle edge k (a = p_k, b = p_k+1) clipped by the prism over hull face f; 1 when an
  // end lies on or below the face's plane.
  int chClipEdgeReportResults(CVector a, CVector b, const SCollisionTri& tri, int k, int f,
                              const SCollisionConvexHull& hull, const CVector& normal, float depth);
  // The midpoint of the closest points of the segments (P, U) and (Q, V) when their
  // distance agrees with the depth (|d - depth| < 0.1 + 0.1 depth); 1 when offered.
  int chEdgeEdge(const CVector* P, const CVector* U, const CVector* Q, const CVector* V, const CVector& normal,
                 float depth, const SCollisionTri* tri);

  // ---- Box against a triangle ----
  // Normals point from the triangle towards the box. 1 when contacts were offered, 0 when
  // the shapes are apart or no contact could be placed.
  int boxPenetrateTriangle(const SCollisionBox& box, const SCollisionTri& tri);
  // Box face f (0 to 5; face 2i faces -a_i) clipped by the triangle's prism, each point
  // below the plane offered with the triangle's normal and its depth capped at maxDepth.
  // False when nothing is left or f names no face.
  bool boxClipFaceReportResults(const SCollisionBox& box, int face, const SCollisionTri& tri, float maxDepth);

 protected:
  SCollisionInfoODE() {}
  // setPrimitiveType for a switch into or out of a mesh or hull kind.
  void switchOwningKind(ECollisionPrimitiveType kind);
  // Releases an owned result array; the caller points the list elsewhere.
  void releaseOwnedResults();
  // Stores a contact into the slot; false when the slot lies outside the array.
  bool fillContact(SCollisionResult* slot, const CVector& point, const CVector& normal, float depth,
                   const SCollisionTri* triangle, float entryTime, float exitTime);
};

class CCollisionInfo : public SCollisionInfoODE {
 public:
  static constexpr int kMaxIgnoredActors = 20;
  static constexpr int kIgnoreTypesSize = 128;
  // The hit time a fresh swept query starts from.
  static constexpr float kStartT = 1.00001f;

  // Purposes the engine's own actors tell apart.
  enum EPurpose { kQueryNone = 0, kQueryActorBox = 7, kQueryFloorRay = 8 };

  // Kind sets by bit number.
  static const uint32_t meshType;        // kinds using the collide-mesh record
  static const uint32_t convexHullType;  // the convex-hull kind
  static const uint32_t movingType;      // kinds whose motion instancing rotates
  static const float kLengthTolSq;
  static const float kNearTolSq;
  static const float kTimeOverlapRange;
  static const uint16_t kTri[3];

  static bool isKindIn(uint32_t set, int kind) { return kind >= 0 && kind < 32 && ((set >> kind) & 1u) != 0; }

  CCollisionInfo();
  CCollisionInfo(const CCollisionInfo& src);
  // Releases what the query owns, as setDefaults does.
  ~CCollisionInfo();

  // Every field to its start value; releases an owned result array and the mesh or hull.
  void setDefaults();

  void setupRay(const CVector& start, const CVector& end);
  void setupSphere(const CVector& centre, float radius);
  void setupSphereODE(const float* centre, float radius);
  void setupMovingSphere(const CVector& centre, float radius, const CVector& motion);
  void setupParticle(const CVector& position, const CVector& velocity, const CVector& acceleration, float span);
  void setupCapsule(const CVector& a, const CVector& b, float radius);
  void setupCapsule(const CVector& a, const CVector& b, float radius, const CVector& motion);
  void setupCapsuleODE(const float* position, const float* rotation, float radius, float length);
  void setupCylinder(const CVector& a, const CVector& b, float radius);
  void setupCylinder(const CVector& a, const CVector& b, float radius, const CVector& motion);
  void setupCylinderODE(const float* position, const float* rotation, float radius, float length);
  // The box (in its frame) placed at M p + P, as a 12-triangle collide mesh; at rest when
  // the motion is shorter than FLT_EPSILON squared.
  void setupOrientedBox(const CBoundingBox3D& box, const CVector& position, const CMatrix& matrix,
                        const CVector& motion);
  void setupBoxODE(const float* position, const float* rotation, const float* sides);
  void setupBoxHintODE(const float* position, const float* rotation, const float* sides, float hx, float hy,
                       float hz);
  // Always true.
  bool setupConvexHull(dxGeom* geom);

  // Outside keep-best mode: T = t, no results, bounds for T. In keep-best mode T goes
  // back to its start and nothing else changes.
  void updateIntersectT(float t);
  void resetIntersectionResults();

  // A ray query's ray with the direction and length worked out, so that they may be read
  // as fields (the record of any other kind is left as it is).
  SCollisionRay& getRay() {
    if (m_ePrimitiveType == kPrimRay) m_primitive.ray.getLength();
    return m_primitive.ray;
  }
  SCollisionSphere& getSphere() { return m_primitive.sphere; }
  SCollisionCollideMesh& getMesh() { return m_primitive.mesh; }
  const CVector& getDelta() const { return m_vecMotion; }

  // Adds an actor that may be ignored (flag 0x4) and is not yet; a 21st is dropped.
  void ignoreActor(CActor* actor);
  // The actor and its direct children, each by the ignoreActor rule.
  void ignoreActorAndChildren(CActor* actor);
  // Appends a class-type name ("|" between names). False, with the text unchanged, when
  // the joined names would not fit the 127 characters.
  bool ignoreActorType(const char* name);
  void ignoreAllActors() { m_nIgnoreCount = -1; }
  bool areAllActorsIgnored() const { return m_nIgnoreCount < 0; }
  bool isActorIgnored(const CActorBase* actor) const;

  // Copying: everything but the primitive record and the result array travels.
  void copyCommon(const CCollisionInfo& src);
  // A whole copy; the result array grows (owned) to the source's capacity. Fatal when it
  // cannot be allocated.
  CCollisionInfo& operator=(const CCollisionInfo& src);
  // Writes into out this query seen in the local frame (position P, matrix M: a local
  // point p lies at M p + P). Out keeps this query's T, tMin and results.
  void instance(const CVector& position, const CMatrix& matrix, CCollisionInfo* out) const;
  // Brings the instanced query's findings back into this one, in world space.
  void instanceRestore(const CVector& position, const CMatrix& matrix, const CCollisionInfo* local);

  // ---- Swept and resting sphere, tube and capsule tests ----
  bool spherePenetrateTriangle(const SCollisionSphere& sphere, const SCollisionTri& tri) {
    return spherePenetrateTriangleODE(sphere, tri);
  }
  bool spherePenetrateSphere(const SCollisionSphere& sphere, const CVector& centre, float radius);
  bool spherePenetrateCapsule(const SCollisionSphere& sphere, const CVector& a, const CVector& b, float radius);
  bool sphereSweepTriangle(const SBaseSphere& sphere, const SCollisionTri& tri);
  bool sphereSweepTriangle_passedTrivialReject(const SBaseSphere& sphere, const SCollisionTri& tri, float vn);
  bool sphereSweepTube(const SBaseSphere& sphere, const CVector& a, const CVector& b, float radius);
  bool sphereSweepTube(const SBaseSphere& sphere, const SCollisionTube& tube);
  bool sphereSweepSphere(const SBaseSphere& sphere, const CVector& centre, float radius);
  bool tubeSweepSphere(const SCollisionTube& tube, const SBaseSphere& sphere);
  bool tubeSweepTube(const SCollisionTube& tube, const CVector& a, const CVector& b, float radius);
  // The tube against the triangle's flagged edges whose ends the bounds do not both reject,
  // then, only when no edge was met, against its flagged corners inside the bounds (codes:
  // each corner's outcode against m_bounds).
  bool tubeSweepTriangleEdges(const SCollisionTube& tube, const SCollisionTri& tri, const int codes[3]);
  bool capsuleSweepTriangle(const SCollisionCapsule& capsule, const SCollisionTri& tri);
  bool cylinderSweepTriangle(const SCollisionCylinder& cylinder, const SCollisionTri& tri);

  // ---- A convex hull against other rigid-body shapes ----
  // Contact normals point from the other shape towards the hull; depths are how far the
  // hull must move along them. 1 when contacts were offered, 0 when the shapes are apart,
  // when no axis beats the biased centre line, or when a hull names vertices it lacks.
  // The second hull of the hull test may have at most kMaxHullEdges edges; more are
  // refused (0, warned once).
  static constexpr int kMaxHullEdges = 48;
  int convexHullPenetrateConvexHull(const SCollisionConvexHull& a, const SCollisionConvexHull& b);
  int convexHullPenetrateBox(const SCollisionConvexHull& hull, const SCollisionBox& box);
  int convexHullPenetrateSphere(const SCollisionConvexHull& hull, const SCollisionSphere& sphere);
  int convexHullPenetrateCapsule(const SCollisionConvexHull& hull, const SCollisionCapsule& capsule);
  // The plane n . x = d with its solid where n . x < d; only a hull whose centre lies in
  // front of it collides.
  int convexHullPenetratePlane(const SCollisionConvexHull& hull, const CVector& normal, float offset);
  // The ray entering the hull before T: T lowered and one result (the entered face's
  // normal) recorded. 0 for a ray starting inside, missing, or reaching it after T; 0 with
  // a warning when the result list gives no slot.
  int rayIntersectConvexHull(const SCollisionRay& ray, const SCollisionConvexHull& hull);
  // Vertex k of hull v lies below face j (outward normal m) of hull f: contacts from the
  // face or edge of v at k that lies flat on face j, else the vertex itself. Always 1.
  int chVertVsFace(const SCollisionConvexHull& v, const SCollisionConvexHull& f, int vertex, int face,
                   const CVector& normal, const CVector& faceNormal, float depth);
  // Face f1 of h1 clipped to the prism over face f2 of h2, each point below f2 offered
  // with its own depth (their mean once when deeper than the deep threshold). 1 when at
  // least 3 points were left; 0 too for a face number out of range.
  int chClipFaceReportResults(const SCollisionConvexHull& h1, const SCollisionConvexHull& h2, int f1, int f2,
                              const CVector& normal, float depth);
  // The same with box face b (0 to 5) as the clipping face.
  int chClipFaceReportResults(const SCollisionConvexHull& hull, const SCollisionBox& box, int f, int b,
                              const CVector& normal, float depth);
  // The segment a to b clipped to the prism over face j of hull f (0.01 of tolerance), each
  // end not more than 0.01 above the face offered (ends closer than 0.01 as one). 1 when
  // something was offered.
  using SCollisionInfoODE::chClipEdgeReportResults;
  int chClipEdgeReportResults(CVector a, CVector b, int face, const SCollisionConvexHull& f, const CVector& normal,
                              float depth);
  // The segment clipped by the box's side slabs across box face b, each end on or below
  // that face offered. 1 when something was offered.
  int chClipEdgeReportResults(CVector a, CVector b, const SCollisionBox& box, int face, const CVector& normal,
                              float depth);

  // ---- Physics entries ----
  // The query's shape against a shape picked by its kind: a collide mesh (kinds 10, 17,
  // 24) or a convex hull (23); every other kind answers false.
  bool penetrateSphere(const SCollisionSphere& sphere);
  bool penetrateCapsule(const SCollisionCapsule& capsule);
  bool penetratePlane(float nx, float ny, float nz, float offset);
  bool penetrateBox(const SCollisionBox& box);
  // Hulls only: a mesh query answers false.
  bool penetrateConvexHull(const SCollisionConvexHull& hull);

  // The query's own box against each triangle in order, storing the index in the
  // context; stops at the first that gives contacts when anyHit is set.
  bool boxPenetrateTriList(const SCollisionTri* tris, int count);
  // The query's moving box against the triangle over the motion; a box that starts in
  // contact is handled by the resting test with T set to the last contact time.
  bool boxSweepTriangle(const SCollisionTri& tri);

  // ---- A collide mesh at rest against shapes and triangles ----
  // Normals point from the mesh towards the other shape. The shape forms run the shape's
  // own penetration test against every face of the mesh and return 0.
  int meshPenetrateSphere(const SCollisionCollideMesh& mesh, const SCollisionSphere& sphere);
  int meshPenetrateCapsule(const SCollisionCollideMesh& mesh, const SCollisionCapsule& capsule);
  int meshPenetrateBox(const SCollisionCollideMesh& mesh, const SCollisionBox& box);
  // The face corners behind the plane a x + b y + c z + w = 0 (once per face that has
  // them); 1 when any was offered.
  int meshPenetratePlane(const SCollisionCollideMesh& mesh, float a, float b, float c, float w);
  // The contact normal from the expanding polytope against the triangle widened beyond its
  // shared edges, then the mesh faces clipped to the triangle. 0 when the query's bounds
  // cannot reach the triangle or the separation points along the triangle's front.
  int meshPenetrateTriangle(const SCollisionCollideMesh& mesh, const SCollisionTri& tri);

  // ---- Dispatch over triangles, triangle lists and trees ----
  // The kind's routine against one triangle; true when a contact was recorded.
  bool intersectTriangle(const SCollisionTri& tri);
  // Each triangle in order with the kind's routine (the costly ones after a bounds
  // reject), the index in the context's triangle index while it runs (-1 after); anyHit
  // stops at the first triangle that records. True when any recorded.
  bool intersectTriList(const SCollisionTri* tris, int count);
  bool intersectTriList_noTrivialReject(const SCollisionTri* tris, int count);
  // The tree's own traversal for the kind, from the node; true on a recorded hit.
  bool intersectBVT(CBoundingVolumeNode* node);
  bool intersectCollisionMesh(const CCollisionMesh* mesh);
  // Whether the query cannot touch the sphere or the box (true = reject).
  bool trivialRejectSphere(const CVector& centre, float radius) const;
  bool trivialRejectBox(const CBoundingBox3D& box) const;
  bool rayIntersectTriangle(const SCollisionRay& ray, const SCollisionTri& tri);
  bool particleIntersectTriangle(const SCollisionParticle& particle, const SCollisionTri& tri);
  // Whether the triangle touches the sphere; a touching triangle is gathered while there
  // is room.
  bool checkIfTriangleIsInSphere(const SCollisionSphere& sphere, const SCollisionTri& tri);
  bool cylinderIntersectTriangle(const SCollisionCylinder&, const SCollisionTri&) { return false; }

  // ---- Queries against simple shapes ----
  // By kind: the ray enters the box, a sphere at rest reaches it, a physics sphere
  // touches it (nothing recorded), any other kind against its twelve triangles.
  bool intersectBox(const CBoundingBox3D& box);
  // The twelve outward triangles of a box given by its eight corners (bit 0 of the corner
  // number at max x, bit 1 max y, bit 2 max z; the box may be turned and skewed), each with
  // the kind's routine. No bounds reject here: that is the caller's.
  bool intersectBoxTriangles(const CVector* corners);
  bool intersectSphere(const CVector& centre, float radius);
  // The side of the tube from a to b; its ends are the caller's.
  bool intersectCylinder(const CVector& a, const CVector& b, float radius);
  bool intersectCapsule(const CVector& a, const CVector& b, float radius);
  bool rayIntersectCylinder(const SCollisionRay& ray, const SCollisionCylinder& cylinder);

  // ---- A collide mesh against one triangle ----
  // At rest (T holds the best corner distance): faces that overlap the triangle and are
  // as close as the best so far are recorded; a clearly closer one empties the list first.
  bool meshIntersectTriangle(const SCollisionCollideMesh& mesh, const SCollisionTri& tri);
  // Face i moving against the triangle: true when it touches earlier than T with a
  // contact set; the contact time in the sweep time.
  bool bisectmotion(const SCollisionCollideMesh& mesh, int i, const SEdgeTri& tri, SCollidePointList& list);
  // True when T fell or results were added.
  bool meshSweepTriangle(const SCollisionCollideMesh& mesh, const SCollisionTri& tri);

  int m_nPurpose;
  int m_nIgnoreRoomPartFlags;  // -1: those of the purpose
  CActor* m_poSourceActor;
  bool m_bIsRay;
  bool m_bAnyHit;      // stop at the first triangle that records a contact
  bool m_bActorsOnly;  // the world query skips level geometry
  bool m_bWater;       // a ray of the world query may hit the global water plane
  bool m_bFlagA;
  bool m_bFlagB;
  // Level geometry of breakable parts is not hit (debris predicting where it lands).
  bool m_bIgnoreBreakers;
  float m_fScale;      // cone limit of ground queries
  SCollisionTri* m_pGatherTris;
  int m_nGatherCapacity;
  int m_nGatherCount;
  int m_nNodesVisited;
  int m_anCounters[3];
  float m_fTMin;
  CBoundingVolumeTree* m_poAiTree;
  float m_fT;
  float m_fSweepT;
  SCollisionResult m_ownResult;
  const SCollisionTri* m_pCurrentTri;
  uint8_t m_nSpareByte;
  int m_nIgnoreCount;  // negative: every actor is ignored
  CActor* m_apoIgnoreList[kMaxIgnoredActors];
  char m_szIgnoreTypes[kIgnoreTypesSize];

 private:
  // The tube record at rest, or moving with its delta normal and a tMin an inch back.
  void setupTube(ECollisionPrimitiveType kind, const CVector& a, const CVector& b, float radius);
  void setupMovingTube(ECollisionPrimitiveType kind, const CVector& a, const CVector& b, float radius,
                       const CVector& motion);
  // Motion, its length, inverse length and direction from m.
  void setupMotion(const CVector& m);
  // A fresh array of n results for a copy; fatal with the message when it cannot be had.
  void growResultsForCopy(int n, const char* message);
  // Bounds of a swept or static kind for the current T.
  void computeBoundsForT();
  // T lowered to t and the next slot with the context copied in; fatal with the message
  // when there is no slot.
  SCollisionResult* recordSweptContact(float t, const char* message);
  // The current triangle's copy and pointer into a swept result, or zero corners.
  void fillSweptTriangle(SCollisionResult* slot) const;
  bool runTriList(const SCollisionTri* tris, int count, bool withReject);
  // The kind's routine without a bounds reject; the list-only routines run only in lists.
  bool runTriangleRoutine(const SCollisionTri& tri, bool inList);
  void recordCylinderRayHit(float t, const CVector& point, const CVector& normal, const CVector& delta);
  // T lowered for a resting mesh without emptying the results (keep-best: as
  // updateIntersectT).
  void lowerRestingT(float t);
  void bisectTurningFace(const SCollisionCollideMesh& mesh, int i, const SEdgeTri& tri, SCollidePointList& list,
                         float limit);
  void attributeSharedPoint(SCollisionResult& stored, const SCollisionCollideMesh& mesh, int face,
                            const SCollisionTri& tri, const CVector& normal);
};

// In line: most switches (every ray's) are between kinds of plain records, with nothing to
// build or release.
inline void SCollisionInfoODE::setPrimitiveType(ECollisionPrimitiveType kind) {
  const uint32_t owning = CCollisionInfo::meshType | CCollisionInfo::convexHullType;
  if (CCollisionInfo::isKindIn(owning, m_ePrimitiveType) || CCollisionInfo::isKindIn(owning, kind)) {
    switchOwningKind(kind);
    return;
  }
  m_ePrimitiveType = kind;
}

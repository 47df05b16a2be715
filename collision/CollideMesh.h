// The collide mesh: a small triangle mesh (the twelve triangles of an oriented box, or a
// triangle widened by a band) that may move over the query's step.
//
// Every face is kept with its edge vectors and its bounds over the step, so that the sweeps
// can produce the face at any time with one cross product; a rotating mesh also keeps an
// end-pose record per face with per-corner displacements.
//
// Life: the constructor (no arrays) -> the caller writes the type (and motion) -> resize
// -> initStart -> calcBoundingBox -> tests; reset releases the arrays. The arrays are kept
// when a later set-up fits them: the live face count is apart from their capacity, so a
// mesh set up again with fewer faces walks only its own faces.
#pragma once

#include "collision/CollisionPrimitive.h"
#include "core/math/XForm.h"

#include <cstdint>

struct SCollisionCollideMesh {
  enum EMeshType { kMeshTypeNone = -1, kMeshTypeStatic = 0, kMeshTypeLinear = 1, kMeshTypeRotating = 2 };

  // The flags word initStart gives every face: all edges and corners shared. The box mesh
  // is closed, so every edge has a neighbour, and the shared-edge rule lets exactly one of
  // the two triangles report a contact on it.
  static constexpr uint32_t kFaceFlags = 0;

  // One face of the start pose with its bounds over the step.
  struct SFaceStart : SEdgeTri {
    CBoundingBox3D m_bounds;
  };

  // One face at the end of the step (rotating type).
  struct SFaceEnd : SEdgeTri {
    CVector m_vecDisp0, m_vecDisp1, m_vecDisp2;  // per-corner displacement from start to end
    CVector m_vecDispCommon;                     // one displacement for a rigidly moved face
  };

  // What initStart builds the faces from.
  struct SMeshSetup {
    const CVector* m_pVertices;
    int m_nVertexCount;
    const uint16_t* m_pIndices;  // three per triangle
    int m_nTriCount;
    CVector m_aCorners[8];       // the vertices of a set-up made from a box

    SMeshSetup() : m_pVertices(nullptr), m_nVertexCount(0), m_pIndices(nullptr), m_nTriCount(0) {}
    // The box's 8 corners (CBoundingBox3D::corner order) and its 12 triangles kBoxTri.
    explicit SMeshSetup(const CBoundingBox3D& box);
  };

  // The 12 outward triangles of a box as corner indices.
  static const uint16_t kBoxTri[36];

  int m_nType;
  CVector m_vecMotion;  // displacement of the whole mesh over the step (linear type)
  CVector m_vecCentre;  // average of every face corner of the start pose
  CVector m_vecAux;     // carried by copy and instance, read by nothing here
  int m_nCount;         // faces in use
  SFaceStart* m_pFaces;
  SFaceEnd* m_pEnds;    // rotating type only, else null
  int m_nCapacity;      // faces the arrays hold

  // No arrays; type none. Releases nothing: for a record that holds none.
  void constructor();
  // Releases both arrays, then as constructor.
  void reset();
  // Room for n faces, with end-pose records when asked. Arrays that hold n faces and have
  // (or lack) end-pose records as asked are kept; otherwise both are replaced (the new
  // records are not initialised). The face count becomes n either way.
  void resize(int n, bool bWantEnds);
  // A deep copy of the source's faces.
  void copy(const SCollisionCollideMesh& src);
  // A deep copy re-expressed in the local frame (origin, m); face bounds are left for the
  // query to recompute.
  void instance(const SCollisionCollideMesh& src, const CVector& origin, const CMatrix& m);
  // Builds the start-pose faces (corners vertex * R + t, edges, normals, flags) and the
  // centre from the set-up; the face count must have been made room for with resize.
  void initStart(const SMeshSetup& setup, const CXForm& xform);
  // Face i at time t, moving forward from the start pose; out's flags are left as they were.
  void interpolateTri(SCollisionTri& out, int i, float t, bool bPerCorner) const;
  // Face i at time t back from the end pose; only for a mesh with end-pose records.
  void backInterpolateTri(SCollisionTri& out, int i, float t, bool bPerCorner) const;
  // Face i's bounds over [0, T] for the linear and the rotating type, grown by the margin.
  void calcAABBLinear(CBoundingBox3D& box, int i, float t) const;
  void calcAABBRotate(CBoundingBox3D& box, int i, float t) const;
  // Every face's bounds into its record and their union into box; T is not read for a
  // mesh at rest. An unknown type is fatal.
  void calcBoundingBox(CBoundingBox3D& box, float t);
  // The start-pose corner farthest along the direction (the first of equals).
  void getSupportPoint(float* out, const float* dir) const;
};

/*
 * Holds a mesh of triangles in its start pose, with end poses and displacements when it turns, and
 * answers what a sweep asks: a face at time t, the bounds of its path, the farthest corner in a
 * direction. m_nType decides whether motion comes from one shared vector or from each face's own
 * record. The mesh owns its arrays, and resize must make room before initStart fills them. The
 * queries take the face index as given, without a range check.
 */
#include "collision/CollideMesh.h"

#include "core/Fatal.h"

#include <cfloat>

// Outward with the library's normal (p1 - p0) x (p2 - p1): minimum z, minimum x, maximum x,
// minimum y, maximum y, maximum z, two triangles each.
const uint16_t SCollisionCollideMesh::kBoxTri[36] = {
    0, 2, 3, 0, 3, 1,  //
    0, 4, 6, 0, 6, 2,  //
    1, 3, 7, 1, 7, 5,  //
    0, 1, 5, 0, 5, 4,  //
    2, 6, 7, 2, 7, 3,  //
    5, 7, 6, 5, 6, 4,
};

namespace {

// The triangle's normal as computeNormal gives it, without touching its flags.
void collideMeshNormalFromCorners(SCollisionTri& tri) { tri.computeNormal(); }

// Corners as points and the normal as a direction into the local frame; edges recomputed.
void collideMeshInstanceFace(SEdgeTri& out, const SEdgeTri& src, const CVector& origin, const CMatrix& m) {
  for (int j = 0; j < 3; ++j) out.corner(j) = collisionInstancePoint(src.corner(j), origin, m);
  out.setNormal(m.xformI2B(src.getNormal()));
  out.computeEdges();
}

}  // namespace

SCollisionCollideMesh::SMeshSetup::SMeshSetup(const CBoundingBox3D& box)
    : m_pVertices(m_aCorners), m_nVertexCount(8), m_pIndices(kBoxTri), m_nTriCount(12) {
  // m_pVertices points at these corners inside the setup itself, so the setup must live as long as
  // that pointer is used.
  for (int i = 0; i < 8; ++i) m_aCorners[i] = box.corner(i);
}

// Drops the pointers without freeing them. A mesh that already owns arrays has to go through
// reset, which deletes them first.
void SCollisionCollideMesh::constructor() {
  m_nType = kMeshTypeNone;
  m_vecMotion = kZeroVector;
  m_vecCentre = kZeroVector;
  m_vecAux = kZeroVector;
  m_nCount = 0;
  m_pFaces = nullptr;
  m_pEnds = nullptr;
  m_nCapacity = 0;
}

void SCollisionCollideMesh::reset() {
  delete[] m_pFaces;
  delete[] m_pEnds;
  constructor();
}

void SCollisionCollideMesh::resize(int n, bool bWantEnds) {
  if (n < 0) n = 0;
  // With room for 12 faces, a call for 8 changes the count alone, and a later call for 12 fits
  // again. When the arrays are replaced the old faces are lost, so the mesh is filled after this
  // call.
  if (n <= m_nCapacity && m_pFaces && (m_pEnds != nullptr) == bWantEnds) {
    m_nCount = n;
    return;
  }
  delete[] m_pFaces;
  delete[] m_pEnds;
  m_pEnds = nullptr;
  // Even n = 0 allocates one element, so a non-null m_pFaces does not mean that there are faces;
  // m_nCount tells.
  m_pFaces = new SFaceStart[n > 0 ? n : 1];
  if (bWantEnds) m_pEnds = new SFaceEnd[n > 0 ? n : 1];
  if (!m_pFaces || (bWantEnds && !m_pEnds)) GTFO("SCollisionCollideMesh::resize - Out of memory");
  m_nCapacity = n;
  m_nCount = n;
}

void SCollisionCollideMesh::copy(const SCollisionCollideMesh& src) {
  // Copying a mesh onto itself could let resize delete the faces being read.
  if (&src == this) return;
  m_nType = src.m_nType;
  m_vecMotion = src.m_vecMotion;
  m_vecCentre = src.m_vecCentre;
  m_vecAux = src.m_vecAux;
  resize(src.m_nCount, src.m_nType == kMeshTypeRotating);
  for (int i = 0; i < src.m_nCount; ++i) m_pFaces[i] = src.m_pFaces[i];
  // The whole end-pose record travels, displacements included: a copy must sweep alike.
  if (src.m_pEnds && m_pEnds)
    for (int i = 0; i < src.m_nCount; ++i) m_pEnds[i] = src.m_pEnds[i];
}

void SCollisionCollideMesh::instance(const SCollisionCollideMesh& src, const CVector& origin, const CMatrix& m) {
  if (&src == this) return;
  m_nType = src.m_nType;
  // A motion is a direction: it turns with m but takes no offset from origin. The same holds for
  // the displacements below.
  m_vecMotion = m.xformI2B(src.m_vecMotion);
  m_vecCentre = m.xformI2B(src.m_vecCentre);
  m_vecAux = m.xformI2B(src.m_vecAux);
  resize(src.m_nCount, src.m_nType == kMeshTypeRotating);
  for (int i = 0; i < src.m_nCount; ++i) collideMeshInstanceFace(m_pFaces[i], src.m_pFaces[i], origin, m);
  if (src.m_pEnds && m_pEnds) {
    for (int i = 0; i < src.m_nCount; ++i) {
      collideMeshInstanceFace(m_pEnds[i], src.m_pEnds[i], origin, m);
      m_pEnds[i].m_vecDisp0 = m.xformI2B(src.m_pEnds[i].m_vecDisp0);
      m_pEnds[i].m_vecDisp1 = m.xformI2B(src.m_pEnds[i].m_vecDisp1);
      m_pEnds[i].m_vecDisp2 = m.xformI2B(src.m_pEnds[i].m_vecDisp2);
      m_pEnds[i].m_vecDispCommon = m.xformI2B(src.m_pEnds[i].m_vecDispCommon);
    }
  }
}

void SCollisionCollideMesh::initStart(const SMeshSetup& setup, const CXForm& xform) {
  m_vecCentre = kZeroVector;
  // The smaller count keeps the loop inside both the index list and the face array.
  const int nTris = setup.m_nTriCount < m_nCount ? setup.m_nTriCount : m_nCount;
  for (int k = 0; k < nTris; ++k) {
    SFaceStart& face = m_pFaces[k];
    for (int j = 0; j < 3; ++j) {
      const int nIndex = setup.m_pIndices[3 * k + j];
      const CVector v = nIndex < setup.m_nVertexCount ? setup.m_pVertices[nIndex] : kZeroVector;
      face.corner(j) = v * xform;
    }
    face.computeEdges();
    const CVector c = face.m_vecE0.crossProduct(face.m_vecE1);
    const float fLengthSq = c.lengthSq();
    // A face without area gets a zero normal instead of a division by zero.
    face.setNormal(fLengthSq > 0.0f ? c * (1.0f / sqrtfWii(fLengthSq)) : kZeroVector);
    face.m_nFlags = kFaceFlags;
    m_vecCentre += face.m_vecP0 + face.m_vecP1 + face.m_vecP2;
  }
  // A corner counts once for each triangle that uses it, so this is not the plain mean of the
  // vertices: with kBoxTri, corner 0 counts six times and corner 4 three times out of 36.
  if (m_nCount > 0) m_vecCentre *= 1.0f / (3.0f * static_cast<float>(m_nCount));
}

// At t = 0 this is the start pose. With bPerCorner the corners follow their own displacements and
// the triangle may change shape; without it the face moves as one. In the other mesh types
// m_vecMotion (0, 0, 8) at t = 0.25 shifts the corners by 2 along z.
void SCollisionCollideMesh::interpolateTri(SCollisionTri& out, int i, float t, bool bPerCorner) const {
  const SFaceStart& face = m_pFaces[i];
  if (m_nType == kMeshTypeRotating) {
    const SFaceEnd& end = m_pEnds[i];
    out.m_vecP0 = face.m_vecP0 + (bPerCorner ? end.m_vecDisp0 : end.m_vecDispCommon) * t;
    out.m_vecP1 = face.m_vecP1 + (bPerCorner ? end.m_vecDisp1 : end.m_vecDispCommon) * t;
    out.m_vecP2 = face.m_vecP2 + (bPerCorner ? end.m_vecDisp2 : end.m_vecDispCommon) * t;
  } else {
    const CVector move = m_vecMotion * t;
    out.m_vecP0 = face.m_vecP0 + move;
    out.m_vecP1 = face.m_vecP1 + move;
    out.m_vecP2 = face.m_vecP2 + move;
  }
  collideMeshNormalFromCorners(out);
}

void SCollisionCollideMesh::backInterpolateTri(SCollisionTri& out, int i, float t, bool bPerCorner) const {
  // Read for any mesh type, so the mesh must hold end poses even when it does not turn. Time runs
  // backwards here: t = 0 is the end pose.
  const SFaceEnd& end = m_pEnds[i];
  if (m_nType == kMeshTypeRotating) {
    out.m_vecP0 = end.m_vecP0 - (bPerCorner ? end.m_vecDisp0 : end.m_vecDispCommon) * t;
    out.m_vecP1 = end.m_vecP1 - (bPerCorner ? end.m_vecDisp1 : end.m_vecDispCommon) * t;
    out.m_vecP2 = end.m_vecP2 - (bPerCorner ? end.m_vecDisp2 : end.m_vecDispCommon) * t;
  } else {
    const CVector move = m_vecMotion * t;
    out.m_vecP0 = end.m_vecP0 - move;
    out.m_vecP1 = end.m_vecP1 - move;
    out.m_vecP2 = end.m_vecP2 - move;
  }
  collideMeshNormalFromCorners(out);
}

void SCollisionCollideMesh::calcAABBLinear(CBoundingBox3D& box, int i, float t) const {
  if (!m_pFaces) return;
  const SFaceStart& face = m_pFaces[i];
  box.setToPoint(face.m_vecP0);
  box.add(face.m_vecP1);
  box.add(face.m_vecP2);
  const CVector move = m_vecMotion * t;
  const float* mv = &move.x;
  float* lo = &box.min.x;
  float* hi = &box.max.x;
  for (int a = 0; a < 3; ++a) {
    // Only the side moved towards is pushed out: a move of (3, -2, 0) raises max.x by 3 and lowers
    // min.y by 2.
    if (mv[a] > 0.0f) {
      hi[a] += mv[a];
    } else {
      lo[a] += mv[a];
    }
  }
  box.expand(kCollisionBoundsMargin);
}

void SCollisionCollideMesh::calcAABBRotate(CBoundingBox3D& box, int i, float t) const {
  if (!m_pFaces || !m_pEnds) return;
  const SFaceStart& face = m_pFaces[i];
  const SFaceEnd& end = m_pEnds[i];
  box.setToPoint(face.m_vecP0);
  box.add(face.m_vecP1);
  box.add(face.m_vecP2);
  // With their own displacements the corners travel in straight lines, so a box around both sets
  // of corners holds the path between them.
  box.add(face.m_vecP0 + end.m_vecDisp0 * t);
  box.add(face.m_vecP1 + end.m_vecDisp1 * t);
  box.add(face.m_vecP2 + end.m_vecDisp2 * t);
  box.expand(kCollisionBoundsMargin);
}

// Also stores the bounds of each face in m_bounds, so it has to run again when t or the faces
// change. Without faces the box stays empty.
void SCollisionCollideMesh::calcBoundingBox(CBoundingBox3D& box, float t) {
  box.setToEmpty();
  if (!m_pFaces) return;
  for (int i = 0; i < m_nCount; ++i) {
    SFaceStart& face = m_pFaces[i];
    switch (m_nType) {
      case kMeshTypeStatic:
        face.m_bounds.setToPoint(face.m_vecP0);
        face.m_bounds.add(face.m_vecP1);
        face.m_bounds.add(face.m_vecP2);
        face.m_bounds.expand(kCollisionBoundsMargin);
        break;
      case kMeshTypeLinear:
        calcAABBLinear(face.m_bounds, i, t);
        break;
      case kMeshTypeRotating:
        calcAABBRotate(face.m_bounds, i, t);
        break;
      // A mesh still at kMeshTypeNone ends here as soon as it has a face.
      default:
        GTFO("Unknown mesh type");
    }
    box.add(face.m_bounds);
  }
}

void SCollisionCollideMesh::getSupportPoint(float* out, const float* dir) const {
  // An empty mesh leaves out untouched, so a caller that needs a defined value must set it
  // beforehand.
  if (!out || !dir || m_nCount <= 0 || !m_pFaces) return;
  const CVector d = collisionVector(dir);
  float fBest = -FLT_MAX;
  CVector best = m_pFaces[0].m_vecP0;
  for (int i = 0; i < m_nCount; ++i) {
    for (int j = 0; j < 3; ++j) {
      const float s = m_pFaces[i].corner(j) * d;
      // Equal corners keep the first one found, so the same direction gives the same point again,
      // which helps CCollide_GJK notice a repeat. dir need not have unit length.
      if (s > fBest) {
        fBest = s;
        best = m_pFaces[i].corner(j);
      }
    }
  }
  out[0] = best.x;
  out[1] = best.y;
  out[2] = best.z;
}

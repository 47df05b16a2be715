// A collide mesh (an oriented box as twelve faces) against one world triangle: at rest by
// overlap and closest corners, and moving by the first time of contact per face with the
// contact set at that time, merged so that a point shared by neighbouring triangles or
// faces is reported once, by the pair that leads along the motion.
#include "collision/CollideTriangle.h"
#include "collision/CollisionInfo.h"

#include <cmath>

namespace {

const float kMeshTurnCos = 0.999999f;
const float kMeshTimeResolution = 0.001f;
const float kMeshCoplanarCos = 0.999f;
const int kMeshTurnSamples = 64;

void meshEdgeTri(SEdgeTri& out, const SCollisionTri& tri) {
  static_cast<SCollisionTri&>(out) = tri;
  out.computeEdges();
}

CVector meshCentroid(const SCollisionTri& tri) { return (tri.m_vecP0 + tri.m_vecP1 + tri.m_vecP2) * (1.0f / 3.0f); }

float meshSmallestCornerDistSq(const SCollisionTri& a, const SCollisionTri& b) {
  float best = (a.m_vecP0 - b.m_vecP0).lengthSq();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) best = std::fmin(best, (a.corner(i) - b.corner(j)).lengthSq());
  return best;
}

bool meshNearCorner(const CVector& p, const SCollisionTri& tri) {
  for (int k = 0; k < 3; ++k)
    if ((p - tri.corner(k)).lengthSq() < CCollisionInfo::kNearTolSq) return true;
  return false;
}

// Open overlap: boxes that only touch are apart.
bool meshBoxesOverlapOpen(const CBoundingBox3D& a, const CBoundingBox3D& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y && a.min.z < b.max.z &&
         b.min.z < a.max.z;
}

CBoundingBox3D meshTriangleBox(const SCollisionTri& tri) {
  CBoundingBox3D box;
  box.setToPoint(tri.m_vecP0);
  box.add(tri.m_vecP1);
  box.add(tri.m_vecP2);
  return box;
}

// Face i posed at time t, with its edges.
void meshPoseFace(SEdgeTri& out, const SCollisionCollideMesh& mesh, int i, float t) {
  out.m_nFlags = mesh.m_pFaces[i].m_nFlags;
  mesh.interpolateTri(out, i, t, true);
  out.computeEdges();
}

bool meshFaceTurns(const SCollisionCollideMesh& mesh, int i) {
  return mesh.m_nType == SCollisionCollideMesh::kMeshTypeRotating && mesh.m_pEnds != nullptr &&
         mesh.m_pFaces[i].getNormal() * mesh.m_pEnds[i].getNormal() < kMeshTurnCos;
}

}  // namespace

bool CCollisionInfo::meshIntersectTriangle(const SCollisionCollideMesh& mesh, const SCollisionTri& tri) {
  SEdgeTri edgeTri;
  meshEdgeTri(edgeTri, tri);
  bool recorded = false;
  for (int i = 0; i < mesh.m_nCount; ++i) {
    const SCollisionCollideMesh::SFaceStart& face = mesh.m_pFaces[i];
    if (!testTriTri(face, edgeTri)) continue;
    const float v = meshSmallestCornerDistSq(edgeTri, face);
    const float bestSq = m_fT * m_fT;
    if (v - bestSq > kLengthTolSq) continue;
    if (v - bestSq < -kLengthTolSq) resetIntersectionResults();
    // Faces at the same distance keep each other's contacts: T falls without emptying
    // the list, which the closer-than-before case above has done already.
    lowerRestingT(std::sqrt(v));
    SCollisionResult* slot = nextResult(0.0f);
    if (slot == nullptr) break;
    slot->m_context = m_context;
    slot->m_nFaceIndex = i;
    slot->m_vecPoint = meshCentroid(tri);
    slot->m_vecNormal = tri.getNormal();
    slot->m_resultTri.copy(tri);
    recorded = true;
  }
  return recorded;
}

void CCollisionInfo::lowerRestingT(float t) {
  if (m_bKeepBest) {
    updateIntersectT(t);
    return;
  }
  m_fT = t;
  computeBoundsForT();
}

bool CCollisionInfo::bisectmotion(const SCollisionCollideMesh& mesh, int i, const SEdgeTri& tri,
                                  SCollidePointList& list) {
  if (mesh.m_nCount <= 0 || i < 0 || i >= mesh.m_nCount) return false;
  if (!meshBoxesOverlapOpen(meshTriangleBox(tri), mesh.m_pFaces[i].m_bounds)) return false;
  const float limit = m_fT + kTimeOverlapRange;
  float tLast = 0.0f;
  if (m_ePrimitiveType == kPrimMovingMesh && meshFaceTurns(mesh, i)) {
    bisectTurningFace(mesh, i, tri, list, std::fmin(limit, 1.0f));
  } else {
    const CVector disp = m_ePrimitiveType == kPrimMovingMesh && mesh.m_pEnds != nullptr
                             ? mesh.m_pEnds[i].m_vecDispCommon
                             : m_vecMotion;
    if (intersectTriTri(mesh.m_pFaces[i], tri, &disp.x, limit, list, &m_fSweepT, &tLast) == 0) {
      list.count = 0;
      m_fSweepT = 0.0f;
    }
  }
  return m_fSweepT + kTimeOverlapRange < m_fT && list.count > 0;
}

// A turning face's corners each run straight from the start pose to the end pose, so the
// face does not move rigidly. Over a short span it nearly does: the span up to the limit
// is walked in short steps, each tested as a rigid move of the face by its centre's
// displacement, the first step that meets the triangle is halved down to the time
// resolution, and the contact set is taken over the last, shortest step. The time found
// is never beyond the limit.
void CCollisionInfo::bisectTurningFace(const SCollisionCollideMesh& mesh, int i, const SEdgeTri& tri,
                                       SCollidePointList& list, float limit) {
  auto stepMeets = [&](float a, float b, SCollidePointList* contacts, float* first) {
    SEdgeTri from, to;
    meshPoseFace(from, mesh, i, a);
    meshPoseFace(to, mesh, i, b);
    const CVector move = meshCentroid(to) - meshCentroid(from);
    float tFirst = 0.0f, tLast = 0.0f;
    const bool meets = contacts != nullptr ? intersectTriTri(from, tri, &move.x, 1.0f, *contacts, &tFirst, &tLast) != 0
                                           : testTriTri(from, tri, &move.x, 1.0f, &tFirst, &tLast);
    if (meets) *first = a + tFirst * (b - a);
    return meets;
  };
  list.count = 0;
  m_fSweepT = 0.0f;
  if (!(limit > 0.0f)) return;
  float a = 0.0f, b = 0.0f, first = 0.0f;
  bool found = false;
  for (int k = 0; k < kMeshTurnSamples && !found; ++k) {
    a = limit * static_cast<float>(k) / kMeshTurnSamples;
    b = k + 1 == kMeshTurnSamples ? limit : limit * static_cast<float>(k + 1) / kMeshTurnSamples;
    found = stepMeets(a, b, nullptr, &first);
  }
  if (!found) return;
  while (b - a > kMeshTimeResolution) {
    const float mid = 0.5f * (a + b);
    if (stepMeets(a, mid, nullptr, &first)) {
      b = mid;
    } else if (stepMeets(mid, b, nullptr, &first)) {
      a = mid;
    } else {
      break;
    }
  }
  if (stepMeets(a, b, &list, &first)) {
    m_fSweepT = std::fmin(first, limit);
  } else {
    list.count = 0;
  }
}

// A same-time contact point p (normal m) that lies on the stored result R: the pair of
// triangle and mesh face that leads along the motion keeps it.
void CCollisionInfo::attributeSharedPoint(SCollisionResult& stored, const SCollisionCollideMesh& mesh, int face,
                                          const SCollisionTri& tri, const CVector& normal) {
  CVector direction = m_vecMotionDir;
  if (m_ePrimitiveType == kPrimMovingMesh && mesh.m_pEnds != nullptr) {
    float length = 0.0f;
    direction = collisionDirection(mesh.m_pEnds[face].m_vecDispCommon, length);
  }
  const int storedFace = stored.m_nFaceIndex >= 0 && stored.m_nFaceIndex < mesh.m_nCount ? stored.m_nFaceIndex : face;
  const CVector triStored = meshCentroid(stored.m_resultTri.m_tri), triNew = meshCentroid(tri);
  const CVector faceStored = meshCentroid(mesh.m_pFaces[storedFace]), faceNew = meshCentroid(mesh.m_pFaces[face]);
  const float leads[4] = {(triStored - faceStored) * direction, (triNew - faceStored) * direction,
                          (triStored - faceNew) * direction, (triNew - faceNew) * direction};
  int choice = 0;
  for (int k = 1; k < 4; ++k)
    if (leads[k] < leads[choice]) choice = k;
  if (choice & 1) {
    stored.m_context.m_nTriangleIndex = m_context.m_nTriangleIndex;
    stored.m_resultTri.copy(tri);
    stored.m_pHitTriangle = &tri;
  }
  if (choice & 2) stored.m_nFaceIndex = face;
  if (stored.m_nFaceIndex == face && stored.m_pHitTriangle == &tri) stored.m_vecNormal = normal;
}

bool CCollisionInfo::meshSweepTriangle(const SCollisionCollideMesh& mesh, const SCollisionTri& tri) {
  if (!meshBoxesOverlapOpen(meshTriangleBox(tri), m_bounds)) return false;
  SEdgeTri edgeTri;
  meshEdgeTri(edgeTri, tri);
  SCollisionResult work;
  work.reset();
  work.m_context = m_context;
  const int startCount = m_nResultCount;
  bool fell = false;
  for (int i = 0; i < mesh.m_nCount; ++i) {
    SCollidePointList list;
    list.count = 0;
    const bool earlier = bisectmotion(mesh, i, edgeTri, list);
    if (list.count <= 0 || (!earlier && m_nResultCount >= m_nResultCapacity)) continue;
    SEdgeTri posed;
    meshPoseFace(posed, mesh, i, m_fSweepT);
    bool sameTime = !earlier;
    for (int k = 0; k < list.count; ++k) {
      const CVector& p = list.points[k];
      const CVector& m = list.normals[k];
      if (!sameTime) {
        resetIntersectionResults();
        m_fT = m_fSweepT;
        fell = true;
        sameTime = true;
      } else {
        SCollisionResult* near = nullptr;
        for (int r = 0; r < m_nResultCount && near == nullptr; ++r)
          if ((m_pResults[r].m_vecPoint - p).lengthSq() < kNearTolSq) near = &m_pResults[r];
        if (near != nullptr) {
          const bool coplanar = near->m_resultTri.m_tri.getNormal() * tri.getNormal() > kMeshCoplanarCos;
          if (coplanar && near->m_pHitTriangle != &tri && !meshNearCorner(p, posed) && !meshNearCorner(p, tri))
            continue;
          attributeSharedPoint(*near, mesh, i, tri, m);
          continue;
        }
      }
      work.m_nFaceIndex = i;
      work.m_context.m_nTriangleIndex = m_context.m_nTriangleIndex;
      work.m_resultTri.copy(tri);
      work.m_pHitTriangle = &tri;
      work.m_nFacePointCount = list.count;
      work.m_vecPoint = p;
      work.m_vecNormal = m;
      SCollisionResult* slot = nextResult(0.0f);
      if (slot != nullptr) *slot = work;
      if (slot == nullptr || m_nResultCount >= m_nResultCapacity) break;
    }
  }
  if (fell) m_primitive.mesh.calcBoundingBox(m_bounds, m_fT);
  return fell || m_nResultCount > startCount;
}

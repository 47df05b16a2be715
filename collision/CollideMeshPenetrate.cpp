// A collide mesh at rest against single shapes (face by face through their own triangle
// tests), against a plane (the corners behind it) and against a world triangle (the
// expanding polytope against the triangle widened by a band beyond its shared edges
// chooses the normal; the mesh faces clipped to the triangle give the points).
#include "collision/CollideGjk.h"
#include "collision/CollideUtils.h"
#include "collision/CollisionInfo.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr float kMeshBandWidth = 0.1f;

// The triangle with a band kMeshBandWidth wide in its plane beyond every shared edge, the
// corners between two bands filled. Returns the triangle count.
int meshWidenedTriangle(const SSpaceTri& tri, CVector* vertices, uint16_t* indices) {
  // These edge plane normals point into the triangle (meshPenetrateTriangle counts a corner as
  // inside when it is on their positive side), so subtracting one moves a corner outward.
  const CVector* m = tri.m_avecPlaneNormal;
  const float w = kMeshBandWidth;
  vertices[0] = tri.m_vecP0;
  vertices[1] = tri.m_vecP1;
  vertices[2] = tri.m_vecP2;
  vertices[3] = tri.m_vecP0 - m[0] * w;
  vertices[4] = tri.m_vecP1 - m[0] * w;
  vertices[5] = tri.m_vecP1 - m[0] * w - m[1] * w;
  vertices[6] = tri.m_vecP1 - m[1] * w;
  vertices[7] = tri.m_vecP2 - m[1] * w;
  vertices[8] = tri.m_vecP2 - m[1] * w - m[2] * w;
  vertices[9] = tri.m_vecP2 - m[2] * w;
  vertices[10] = tri.m_vecP0 - m[2] * w;
  vertices[11] = tri.m_vecP0 - m[2] * w - m[0] * w;
  // Row k serves edge k: two triangles make the strip, and one at each end fills half of the
  // corner gap, the other half being in the neighbouring edge's row. At P1, row 0 has 1, 4, 5 and
  // row 1 has 1, 5, 6.
  static const uint16_t kBands[3][12] = {{0, 11, 3, 0, 3, 1, 1, 3, 4, 1, 4, 5},
                                         {1, 5, 6, 1, 6, 7, 1, 7, 2, 2, 7, 8},
                                         {2, 8, 9, 2, 9, 10, 0, 2, 10, 0, 10, 11}};
  int count = 0;
  indices[count++] = 0;
  indices[count++] = 1;
  indices[count++] = 2;
  for (int k = 0; k < 3; ++k) {
    // A set edge bit marks an edge that is not shared. It gets no band, so the polytope search can
    // still push sideways across it.
    if (tri.m_nFlags & (kTriEdge0 << k)) continue;
    for (int i = 0; i < 12; ++i) indices[count++] = kBands[k][i];
  }
  return count / 3;
}

// Whether the witness on the widened triangle lies inside the triangle proper and not on
// a shared edge (unless at an active corner of it).
bool meshWitnessInside(const SCollisionTri& tri, const CVector& pb) {
  // Solves pb = P0 + u * e1 + t * e2 by least squares. With P0 at the origin, P1 = (2, 0, 0), P2 =
  // (0, 2, 0) and pb = (1, 0.5, 0): a = c = 4, b = 0, det = 16, p = 2, q = 1, so u = 0.5 and t =
  // 0.25, which is inside.
  const CVector d = pb - tri.m_vecP0;
  float u = 0.0f, t = 0.0f;
  if (d.lengthSq() > FLT_EPSILON) {
    const CVector e1 = tri.m_vecP1 - tri.m_vecP0;
    const CVector e2 = tri.m_vecP2 - tri.m_vecP0;
    const float a = e1 * e1, b = e1 * e2, c = e2 * e2;
    const float det = std::fabs(a * c - b * b);
    // A triangle without area has a zero determinant; the negated comparison also turns away NaN.
    if (!(det > 0.0f)) return false;
    const float p = d * e1, q = d * e2;
    u = (c * p - b * q) / det;
    t = (a * q - b * p) / det;
  }
  if (!(u > 0.0f && t > 0.0f && u + t < 1.0f)) return false;
  const uint32_t f = tri.m_nFlags;
  // u = 0 is the line P0 P2, edge 2; in the tests below t = 0 is edge 0 and u + t = 1 is edge 1.
  if (u <= FLT_EPSILON && !(f & kTriEdge2))
    return ((f & kTriVert0) && t <= FLT_EPSILON) || ((f & kTriVert2) && std::fabs(t - 1.0f) <= FLT_EPSILON);
  if (t <= FLT_EPSILON && !(f & kTriEdge0))
    return ((f & kTriVert0) && u <= FLT_EPSILON) || ((f & kTriVert1) && std::fabs(u - 1.0f) <= FLT_EPSILON);
  if (std::fabs(u + t - 1.0f) <= FLT_EPSILON && !(f & kTriEdge1))
    return ((f & kTriVert1) && t <= FLT_EPSILON) || ((f & kTriVert2) && u <= FLT_EPSILON);
  return true;
}

}  // namespace

int CCollisionInfo::meshPenetrateSphere(const SCollisionCollideMesh& mesh, const SCollisionSphere& sphere) {
  for (int i = 0; i < mesh.m_nCount; ++i) spherePenetrateTriangle(sphere, mesh.m_pFaces[i]);
  return 0;
}

int CCollisionInfo::meshPenetrateCapsule(const SCollisionCollideMesh& mesh, const SCollisionCapsule& capsule) {
  for (int i = 0; i < mesh.m_nCount; ++i) capsulePenetrateTriangle(capsule, mesh.m_pFaces[i]);
  return 0;
}

int CCollisionInfo::meshPenetrateBox(const SCollisionCollideMesh& mesh, const SCollisionBox& box) {
  for (int i = 0; i < mesh.m_nCount; ++i) boxPenetrateTriangle(box, mesh.m_pFaces[i]);
  return 0;
}

// The solid is where n . x + w is negative. For the plane z = 0, a corner at z = -0.25 is offered
// with depth 0.25 and normal (0, 0, -1). A corner used by several faces is offered once for each
// of them.
int CCollisionInfo::meshPenetratePlane(const SCollisionCollideMesh& mesh, float a, float b, float c, float w) {
  const CVector n(a, b, c);
  const CVector normal = -n;
  int offered = 0;
  for (int i = 0; i < mesh.m_nCount; ++i)
    for (int j = 0; j < 3; ++j) {
      const CVector& x = mesh.m_pFaces[i].corner(j);
      const float s = n * x + w;
      if (s < 0.0f) {
        createResult(&x.x, &normal.x, -s, nullptr, 0.0f, 0.0f, nullptr);
        offered = 1;
      }
    }
  return offered;
}

int CCollisionInfo::meshPenetrateTriangle(const SCollisionCollideMesh& mesh, const SCollisionTri& tri) {
  SSpaceTri space;
  space.setup(tri);
  const CVector n = tri.getNormal();
  bool allInside = true;
  // The corners of the query's bounds are tested against the three edge planes. All of them
  // outside one plane means the two are apart; all inside every plane means no edge can matter, so
  // the plane test is enough.
  for (int k = 0; k < 3; ++k) {
    bool allOutside = true;
    for (int c = 0; c < 8; ++c) {
      const bool inside = space.m_avecPlaneNormal[k] * m_bounds.corner(c) >= space.m_afPlaneD[k];
      allOutside = allOutside && !inside;
      allInside = allInside && inside;
    }
    if (allOutside) return 0;
  }
  if (allInside) return meshPenetratePlane(mesh, n.x, n.y, n.z, -(n * tri.m_vecP0));

  CVector vertices[12];
  // One triangle proper plus four for each of up to three shared edges: 1 + 3 * 4 = 13.
  uint16_t indices[13 * 3];
  SCollisionCollideMesh widened;
  // Nothing else clears the array pointers, and resize looks at them. Once resized the mesh owns
  // memory, so every later way out must call reset.
  widened.constructor();
  widened.m_nType = SCollisionCollideMesh::kMeshTypeStatic;
  const int tris = meshWidenedTriangle(space, vertices, indices);
  widened.resize(tris, false);
  SCollisionCollideMesh::SMeshSetup setup;
  setup.m_pVertices = vertices;
  setup.m_nVertexCount = 12;
  setup.m_pIndices = indices;
  setup.m_nTriCount = tris;
  widened.initStart(setup, kXFormIdentity);

  CCollide_GJK gjk;
  float v[3] = {-n.x, -n.y, -n.z};
  float pa[3] = {0.0f, 0.0f, 0.0f}, pb[3] = {0.0f, 0.0f, 0.0f};
  const int found = gjk.penetrate(v, pa, pb, &mesh, &widened);
  // The default is the triangle's own plane. It stands when the search finds nothing or the
  // witness falls in a band or on a shared edge, so an edge inside a surface does not tilt the
  // normal.
  CVector N = -n;
  float o = N * tri.m_vecP0;
  if (found && meshWitnessInside(tri, CVector(pb[0], pb[1], pb[2]))) {
    float len = 0.0f;
    const CVector vv(v[0], v[1], v[2]);
    N = collisionDirection(vv, len);
    // Contact normals here run against n, so a direction with a part along n is dropped without a
    // contact.
    if (N * n > 0.0f) {
      widened.reset();
      return 0;
    }
    if (std::fabs(std::fabs(N * n) - 1.0f) <= 1e-5f) N = -n;
    // Places the plane so that the witness pa lies as deep behind it as v is long.
    o = N * (CVector(pa[0], pa[1], pa[2]) - vv);
  }
  SEdgeTri edgeTri = space;
  for (int i = 0; i < mesh.m_nCount; ++i) {
    SCollidePointList list;
    list.count = 3;
    for (int j = 0; j < 3; ++j) {
      list.points[j] = mesh.m_pFaces[i].corner(j);
      list.normals[j] = N;
    }
    clipTri(list, edgeTri);
    for (int j = 0; j < list.count; ++j) {
      // A point past the plane on the N side has a negative d, and -d is its depth; a point
      // exactly on the plane is reported with depth zero.
      const float d = o - N * list.points[j];
      if (d <= 0.0f) createResult(&list.points[j].x, &N.x, -d, &tri, 0.0f, 0.0f, nullptr);
    }
  }
  widened.reset();
  return 1;
}

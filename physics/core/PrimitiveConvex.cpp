/*
 * Turns a closed triangle mesh into a convex collision hull, computes mass from such a mesh and
 * collides the hull with other shapes. setParams checks the mesh, merges triangles into faces,
 * groups the edges by direction, orders the face loops and finds a centre, all on the stack,
 * before it allocates. computeAABB then fills the world vertices and centre, which a hull needs
 * before it is used as the other shape in a query. The colliders pose the second shape and share
 * one query frame, which ends in processContactList. The mass functions work straight from mesh
 * arrays and need no geom.
 */
#include "physics/core/PrimitiveConvex.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/ScratchMemory.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

void GeomErrorText(char* szError, const char* szFormat, ...) {
  // Callers may pass no buffer. A buffer that is given must hold kGeomErrorTextSize bytes, and
  // longer text is cut to fit with its terminator.
  if (!szError) return;
  va_list args;
  va_start(args, szFormat);
  std::vsnprintf(szError, kGeomErrorTextSize, szFormat, args);
  va_end(args);
}

namespace {

// Triangles whose normals meet at a cosine above this lie in one face; edges whose
// directions do share one direction.
const float kConvexSameDirection = 0.999992f;
// Consecutive face edges whose cosine is above this are nearly co-linear.
const float kConvexColinear = 0.99999177f;
// Upper bound on the centre walk, which otherwise ends by its own balance tests. When it runs out,
// the centre reached so far is used.
const int kConvexCentreSteps = 5000;
const double kConvexRadToDeg = 57.29577951308232;

// The working records of the set-up: about 5.5 KB on the stack, nothing kept.
struct SConvexFace {
  // Unit normal of the first triangle in the face; triangles merged later do not change it.
  float n[3];
  float d;  // inside where n . p < d
  int nEdges;
  // Directed boundary edges as vertex index pairs. An index is cut to one byte here, so the vertex
  // limit checked in setParams must stay within that range.
  uint8_t edges[kConvexMaxFaceEdges][2];
};
struct SConvexDirection {
  // The normalised sum, which is the average direction of the group so far.
  float dir[3];
  float sum[3];  // of the member edges' directions, each turned to agree with the first
  int nEdges;
  uint8_t edges[kConvexMaxDirectionEdges][2];
};
struct SConvexSetup {
  const float* v;  // the vertices as triples
  int nFaces;
  SConvexFace faces[kConvexMaxFaces];
  int nDirections;
  SConvexDirection directions[kConvexMaxDirections];
  char* szError;
};

// The text goes into the caller's buffer when there is one, always within its size.
void convexSub(float* out, const float* a, const float* b) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] - b[k];
}

// The unit vector, or zero for a vector too short to have a direction.
void convexUnit(float* v) {
  const float len = std::sqrt(dDot(v, v));
  // Written as a negated comparison so that a NaN length also ends in the zero vector.
  if (!(len > 1e-20f)) {
    v[0] = v[1] = v[2] = 0.0f;
    return;
  }
  for (int k = 0; k < 3; ++k) v[k] /= len;
}

// Matches an edge whichever way round it is stored, since two neighbouring triangles run along it
// in opposite directions.
bool convexSameEdge(const uint8_t* e, int a, int b) {
  return (e[0] == a && e[1] == b) || (e[0] == b && e[1] == a);
}

// One triangle into the faces: a new face, or its edges merged into the face of the same
// plane (a shared edge is interior and leaves the boundary).
bool dxConvexAddTri(SConvexSetup& s, int i0, int i1, int i2) {
  const float* p0 = s.v + 3 * i0;
  const float* p1 = s.v + 3 * i1;
  const float* p2 = s.v + 3 * i2;
  // The normal follows the winding of the triangle. It must point outwards, because d and the
  // centre walk take the inside to be where n . p is below d.
  float e0[3], e1[3], n[3];
  convexSub(e0, p1, p0);
  convexSub(e1, p2, p1);
  dCross(n, e0, e1);
  convexUnit(n);
  const int tri[3] = {i0, i1, i2};
  for (int f = 0; f < s.nFaces; ++f) {
    SConvexFace& face = s.faces[f];
    // Compares normals and not plane distances: on a convex mesh one outward direction belongs to
    // one plane.
    if (dDot(n, face.n) <= kConvexSameDirection) continue;
    // Example: triangle 0 1 2 leaves the edges 01, 12, 20. Adding 0 2 3 finds 02 and removes it,
    // then appends 23 and 30, so the face ends as the square 01, 12, 23, 30.
    for (int k = 0; k < 3; ++k) {
      const int a = tri[k], b = tri[(k + 1) % 3];
      int found = -1;
      for (int j = 0; j < face.nEdges && found < 0; ++j)
        if (convexSameEdge(face.edges[j], a, b)) found = j;
      if (found >= 0) {
        // Closes the gap in the list, then goes on with the next edge of the same triangle.
        for (int j = found + 1; j < face.nEdges; ++j) {
          face.edges[j - 1][0] = face.edges[j][0];
          face.edges[j - 1][1] = face.edges[j][1];
        }
        face.nEdges--;
        continue;
      }
      // The limit applies while the face is still growing, so the order of the triangles can
      // decide whether a large face passes.
      if (face.nEdges >= kConvexMaxFaceEdges) {
        GeomErrorText(s.szError, "dxConvex::setParams - a face has more than %d edges", kConvexMaxFaceEdges);
        return false;
      }
      face.edges[face.nEdges][0] = static_cast<uint8_t>(a);
      face.edges[face.nEdges][1] = static_cast<uint8_t>(b);
      face.nEdges++;
    }
    return true;
  }
  if (s.nFaces >= kConvexMaxFaces) {
    GeomErrorText(s.szError, "dxConvex::setParams - ConvexHull with more than %d faces", kConvexMaxFaces);
    return false;
  }
  SConvexFace& face = s.faces[s.nFaces++];
  for (int k = 0; k < 3; ++k) face.n[k] = n[k];
  // A corner of the triangle fixes the plane's distance from the origin along the unit normal.
  face.d = dDot(n, p0);
  face.nEdges = 3;
  for (int k = 0; k < 3; ++k) {
    face.edges[k][0] = static_cast<uint8_t>(tri[k]);
    face.edges[k][1] = static_cast<uint8_t>(tri[(k + 1) % 3]);
  }
  return true;
}

// One boundary edge into the direction groups.
bool dxConvexAddEdge(SConvexSetup& s, int a, int b) {
  float dir[3];
  convexSub(dir, s.v + 3 * b, s.v + 3 * a);
  convexUnit(dir);
  for (int g = 0; g < s.nDirections; ++g) {
    SConvexDirection& group = s.directions[g];
    // A boundary edge belongs to two faces and so arrives twice, once in each direction. The
    // second arrival is dropped here, or it would count double in the sum.
    for (int j = 0; j < group.nEdges; ++j)
      if (convexSameEdge(group.edges[j], a, b)) return true;
    const float dot = dDot(dir, group.dir);
    // The absolute value puts opposite directions in one group, because an edge direction is an
    // axis without a sign.
    if (std::fabs(dot) <= kConvexSameDirection) continue;
    if (group.nEdges >= kConvexMaxDirectionEdges) {
      GeomErrorText(s.szError, "dxConvex::setParams - more than %d edges share one direction",
                  kConvexMaxDirectionEdges);
      return false;
    }
    // Turns the edge to agree with the group before adding. With a group along (1, 0, 0), an edge
    // along (-1, 0, 0) adds (1, 0, 0); unturned, the two would cancel to zero.
    const float fSign = dot < 0.0f ? -1.0f : 1.0f;
    group.edges[group.nEdges][0] = static_cast<uint8_t>(a);
    group.edges[group.nEdges][1] = static_cast<uint8_t>(b);
    group.nEdges++;
    for (int k = 0; k < 3; ++k) {
      group.sum[k] += fSign * dir[k];
      group.dir[k] = group.sum[k];
    }
    // sum stays unnormalised so that each member edge weighs the same in the average, whatever the
    // order of arrival.
    convexUnit(group.dir);
    return true;
  }
  if (s.nDirections >= kConvexMaxDirections) {
    GeomErrorText(s.szError, "dxConvex::setParams - ConvexHull with more than %d edge directions",
                kConvexMaxDirections);
    return false;
  }
  SConvexDirection& group = s.directions[s.nDirections++];
  // The first edge sets the sign of the group and stays at index 0, from where setParams takes it
  // to represent the direction.
  for (int k = 0; k < 3; ++k) group.dir[k] = group.sum[k] = dir[k];
  group.nEdges = 1;
  group.edges[0][0] = static_cast<uint8_t>(a);
  group.edges[0][1] = static_cast<uint8_t>(b);
  return true;
}

// The face's vertices in order around it, from its boundary edges; false when they do
// not form one closed loop of at most 16 vertices.
bool dxConvexAddFaceVerts(const SConvexFace& face, uint8_t* out) {
  // A closed loop has as many vertices as edges, so the edge count is also the number of vertices
  // to write.
  const int n = face.nEdges;
  if (n < 3 || n > kConvexMaxFaceVertices) return false;
  out[0] = face.edges[0][0];
  out[1] = face.edges[0][1];
  int count = 2, used = 0;
  while (count < n) {
    int next = -1;
    // Follows the edges by their direction: the next one starts where the last one ended. For 01,
    // 12, 23, 30 the output grows from 0 1 to 0 1 2 3, and the edge 30 is left for the closing
    // test.
    for (int j = 0; j < n && next < 0; ++j)
      if (j != used && face.edges[j][0] == out[count - 1]) next = j;
    if (next < 0) return false;
    out[count++] = face.edges[next][1];
    used = next;
  }
  // The last vertex must lead back to the first.
  bool closed = false;
  for (int j = 0; j < n && !closed; ++j) closed = face.edges[j][0] == out[n - 1] && face.edges[j][1] == out[0];
  if (!closed) return false;
  // Shorter loops are filled up with the end mark. A face with the full number of vertices has no
  // mark, so readers must also stop at the array width.
  if (n < kConvexMaxFaceVertices) out[n] = SCollisionConvexHull::kFaceEnd;
  for (int j = n + 1; j < kConvexMaxFaceVertices; ++j) out[j] = SCollisionConvexHull::kFaceEnd;
  return true;
}

// Every directed triangle edge must be met exactly once in the other direction: the mesh
// is closed, each edge shared by two triangles. A closed mesh over V vertices has at most
// 2 V - 4 triangles, so more are refused before the pairwise test (which stays bounded).
bool convexMeshIsClosed(const unsigned short* tris, int triangleCount, int vertexCount) {
  // A tetrahedron has 4 vertices and 4 triangles and a cube has 8 and 12, both exactly at this
  // bound.
  if (triangleCount > 2 * vertexCount - 4) return false;
  for (int t = 0; t < triangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const int a = tris[3 * t + k], b = tris[3 * t + (k + 1) % 3];
      int back = 0;
      for (int u = 0; u < triangleCount; ++u) {
        for (int m = 0; m < 3; ++m)
          if (tris[3 * u + m] == b && tris[3 * u + (m + 1) % 3] == a) back++;
      }
      // Zero means an open edge or a neighbour wound the other way, and more than one means that
      // too many triangles meet there. Passing therefore also proves a consistent winding, which
      // dxConvexAddFaceVerts relies on.
      if (back != 1) return false;
    }
  }
  return true;
}

// Positive inside the plane and negative outside. For the plane x = 1 with its normal along x, a
// point at x = 0.25 has the distance 0.75.
float convexFaceDistance(const SConvexFace& f, const float* c) { return f.d - dDot(f.n, c); }

void convexMove(float* c, const float* dir, float fAmount) {
  // Subtracts, because the directions passed in are built from outward normals: moving against a
  // face's normal raises the distance to that face by fAmount.
  for (int k = 0; k < 3; ++k) c[k] -= fAmount * dir[k];
}

// A bounded walk towards the point deepest inside all face planes. False when a face has
// no opposing face (only an open mesh has one), with the centre where the walk stopped.
bool dxConvexFindCenter(const SConvexSetup& s, float* c, float& fMinDistOut) {
  // Starts at the origin of the mesh's own frame. The origin may lie outside the hull, since
  // negative distances are handled by the same steps.
  c[0] = c[1] = c[2] = 0.0f;
  float prevStep[3] = {0, 0, 0};
  for (int step = 0; step < kConvexCentreSteps; ++step) {
    // The face with the smallest distance limits the depth, so the walk moves away from it.
    int nearest = 0;
    for (int f = 1; f < s.nFaces; ++f)
      if (convexFaceDistance(s.faces[f], c) < convexFaceDistance(s.faces[nearest], c)) nearest = f;
    const float* nn = s.faces[nearest].n;
    const float nearDist = convexFaceDistance(s.faces[nearest], c);
    // The closest among the faces whose normals point against the nearest one. Moving away from
    // the nearest face moves towards this one.
    int opposing = -1;
    for (int f = 0; f < s.nFaces; ++f) {
      if (dDot(s.faces[f].n, nn) >= 0.0f) continue;
      if (opposing < 0 || convexFaceDistance(s.faces[f], c) < convexFaceDistance(s.faces[opposing], c)) opposing = f;
    }
    if (opposing < 0) return false;
    const float* no = s.faces[opposing].n;
    const float gap = convexFaceDistance(s.faces[opposing], c) - nearDist;
    // Two nearly parallel faces form a slab, and half the gap puts the point midway. Distances 1
    // and 3 give a gap of 2 and a move of 1, after which both are 2, and the walk ends.
    if (dDot(nn, no) < -0.999f) {
      convexMove(c, nn, 0.5f * gap);
      break;
    }
    // With slanted faces half the gap does not balance both at once, so the step repeats until
    // they agree to within 0.01.
    if (gap > 0.01f) {
      convexMove(c, nn, 0.5f * gap);
      continue;
    }
    // The nearest two are balanced now, so the closest of the remaining faces decides whether the
    // point can go deeper.
    int third = -1;
    for (int f = 0; f < s.nFaces; ++f) {
      if (f == nearest || f == opposing) continue;
      if (third < 0 || convexFaceDistance(s.faces[f], c) < convexFaceDistance(s.faces[third], c)) third = f;
    }
    if (third < 0) break;
    const float* nt = s.faces[third].n;
    const float gap3 = convexFaceDistance(s.faces[third], c) - nearDist;
    // The bisector makes the same angle with both normals, so a move against it raises both
    // distances equally.
    float m[3] = {nn[0] + no[0], nn[1] + no[1], nn[2] + no[2]};
    convexUnit(m);
    // The third face also points along the bisector, so a move against the sum of the two can gain
    // on all three. The clamp keeps such a step between 0.0025 and 0.005 long.
    if (dDot(m, nt) > 0.0f) {
      float dir[3] = {m[0] + nt[0], m[1] + nt[1], m[2] + nt[2]};
      convexUnit(dir);
      const float len = 0.5f * std::fmin(std::fmax(gap3, 0.005f), 0.01f);
      const float stepVec[3] = {dir[0] * len, dir[1] * len, dir[2] * len};
      // A step that exactly undoes the previous one means the walk is swinging between two points,
      // so it ends.
      if (dDot(stepVec, prevStep) == -len * len) break;
      convexMove(c, stepVec, 1.0f);
      for (int k = 0; k < 3; ++k) prevStep[k] = stepVec[k];
    } else {
      // Here a move against the bisector comes closer to the third face. Once that face is within
      // 0.01 of the nearest, all three hold the point and nothing more is gained.
      if (gap3 < 0.01f) break;
      convexMove(c, m, 0.5f * gap3);
    }
  }
  // The depth is measured over all the faces at the final point. It is negative if the walk ended
  // outside a plane.
  fMinDistOut = convexFaceDistance(s.faces[0], c);
  for (int f = 1; f < s.nFaces; ++f) fMinDistOut = std::fmin(fMinDistOut, convexFaceDistance(s.faces[f], c));
  return true;
}

ContactGeom* convexContactAt(ContactGeom* contact, int i, int skip) {
  // skip is the stride in bytes, so the caller's contacts may be embedded in larger records.
  return reinterpret_cast<ContactGeom*>(reinterpret_cast<char*>(contact) + i * skip);
}

// The collider frame: a hull query on the scratch stack and its results on the call
// stack; run poses the other shape and penetrates it.
template <class TRun>
int convexCollide(dxGeom* o1, dxGeom* o2, ContactGeom* contact, int skip, TRun run) {
  void* memory = pushScratchMemoryFunction(static_cast<int>(sizeof(CCollisionInfo)), __FILE__, __LINE__);
  CCollisionInfo* query = new (memory) CCollisionInfo;
  // Declared ahead of both returns, so that its destructor runs on either path.
  CScratchLocalCleanupHelper<CCollisionInfo> cleanup(query, __FILE__, __LINE__);
  // The query keeps a pointer to this array, so the contacts have to be copied out before the
  // function returns.
  SCollisionResult results[kConvexMaxContacts];
  setupInfoConvex(*query, results, o1);
  if (!run(*query)) return 0;
  return processContactList(query, o1, o2, contact, skip, false);
}

// Another hull as the query library takes it; false when it lacks an array.
bool convexOtherHull(SCollisionConvexHull& hull, const dxConvex* g) {
  // Comes before the array check, because convexAgainstHull calls the matching destructor on
  // failure as well.
  hull.constructorConvexHull();
  if (!g->m_pWorldVertices || g->m_nVertexCount <= 0 || !g->m_pFaces || g->m_nFaceCount <= 0 || !g->m_pEdges ||
      g->m_nEdgeCount <= 0)
    return false;
  // Hands over the world vertices, which setParams leaves at zero until computeAABB has run. The
  // cast of the edges relies on SEdge being two consecutive index bytes.
  hull.setupConvexHull(CVector(g->m_afWorldCentre[0], g->m_afWorldCentre[1], g->m_afWorldCentre[2]),
                       g->m_pWorldVertices, g->m_nVertexCount, g->m_pFaces, g->m_nFaceCount,
                       reinterpret_cast<const SCollisionConvexHull::SEdge*>(g->m_pEdges), g->m_nEdgeCount);
  return true;
}

int convexAgainstHull(dxGeom* o1, dxGeom* o2, const dxConvex* other, ContactGeom* contact, int skip) {
  // Construction and destruction are explicit calls, so both ways out must make the second one.
  // The query refers to the hull, so it is released after the collision.
  SCollisionConvexHull hull;
  if (!convexOtherHull(hull, other)) {
    hull.destructorConvexHull();
    return 0;
  }
  const int n = convexCollide(o1, o2, contact, skip, [&](CCollisionInfo& q) { return q.penetrateConvexHull(hull); });
  hull.destructorConvexHull();
  return n;
}

// Eberly's sums of one coordinate over a triangle.
void convexSubexpressions(float w0, float w1, float w2, float& f1, float& f2, float& f3, float& g0, float& g1,
                          float& g2) {
  // Coordinates 1, 2, 3 give f1 = 6, f2 = 25, f3 = 90 and g0, g1, g2 = 32, 41, 52. Each sum reuses
  // the ones before it.
  const float temp0 = w0 + w1;
  f1 = temp0 + w2;
  const float temp1 = w0 * w0;
  const float temp2 = temp1 + w1 * temp0;
  f2 = temp2 + w2 * f1;
  f3 = w0 * temp1 + w1 * temp2 + w2 * f2;
  g0 = f2 + w0 * (f1 + w0);
  g1 = f2 + w1 * (f1 + w1);
  g2 = f2 + w2 * (f1 + w2);
}

// The mass at unit density, the inertia about the centre of mass.
bool massUniformDensityConvex(Mass* m, const float* vertices, int vertexCount, const unsigned short* indices,
                              int triangleCount, char* szError) {
  // Clearing first means that the early returns below leave a zero record.
  MassSetZero(m);
  if (vertexCount <= 0 || triangleCount <= 0 || !vertices || !indices) {
    GeomErrorText(szError, "Non-Positive vertex or face count in mesh mass calculation");
    return false;
  }
  // In order: the volume, three first moments, three squared moments and the products xy, yz, zx.
  // They are doubles because signed terms from opposite sides largely cancel.
  double sums[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int t = 0; t < triangleCount; ++t) {
    const int i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
    // The indices are unsigned, so the upper bound is the one check they need.
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
      GeomErrorText(szError, "Mesh mass calculation - triangle %d names vertex %d of %d", t,
                  i0 >= vertexCount ? i0 : i1 >= vertexCount ? i1 : i2, vertexCount);
      return false;
    }
    const float* a = vertices + 3 * i0;
    const float* b = vertices + 3 * i1;
    const float* c = vertices + 3 * i2;
    float e1[3], e2[3], d[3];
    convexSub(e1, b, a);
    convexSub(e2, c, a);
    dCross(d, e1, e2);
    // Compares the squared sine of the angle between two edges with 1.19e-7, about 0.02 degrees.
    // Slivers and triangles with a zero-length edge add next to nothing and are skipped.
    if (dDot(d, d) <= 1.1920929e-7f * dDot(e1, e1) * dDot(e2, e2)) continue;
    float f1[3], f2[3], f3[3], g0[3], g1[3], g2[3];
    for (int k = 0; k < 3; ++k) convexSubexpressions(a[k], b[k], c[k], f1[k], f2[k], f3[k], g0[k], g1[k], g2[k]);
    // The volume integrals become sums over the surface, with d as the unnormalised outward
    // normal. In the tetrahedron of the origin and the three unit points, the slanted face has d =
    // (1, 1, 1) and f1[0] = 1 while the other faces add 0, so the volume is 1/6.
    sums[0] += d[0] * f1[0];
    for (int k = 0; k < 3; ++k) {
      sums[1 + k] += d[k] * f2[k];
      sums[4 + k] += d[k] * f3[k];
    }
    sums[7] += d[0] * (a[1] * g0[0] + b[1] * g1[0] + c[1] * g2[0]);
    sums[8] += d[1] * (a[2] * g0[1] + b[2] * g1[1] + c[2] * g2[1]);
    sums[9] += d[2] * (a[0] * g0[2] + b[0] * g1[2] + c[0] * g2[2]);
  }
  static const double kFactors[10] = {1.0 / 6,  1.0 / 24, 1.0 / 24, 1.0 / 24,  1.0 / 60,
                                      1.0 / 60, 1.0 / 60, 1.0 / 120, 1.0 / 120, 1.0 / 120};
  for (int i = 0; i < 10; ++i) sums[i] *= kFactors[i];
  const double volume = sums[0];
  // A mesh wound inwards gives a negative volume and is refused here. The negated comparison also
  // catches NaN.
  if (!(volume > 0.0)) {
    GeomErrorText(szError, "Mesh mass calculation - the mesh encloses no volume");
    return false;
  }
  const double cx = sums[1] / volume, cy = sums[2] / volume, cz = sums[3] / volume;
  // Second moments about the origin, then about the centre (parallel axes).
  const double xx = sums[5] + sums[6] - volume * (cy * cy + cz * cz);
  // For a unit cube with one corner at the origin the squared moments are 1/3 each and the centre
  // is at 0.5, so the entry is 2/3 - 1/2 = 1/6.
  const double yy = sums[4] + sums[6] - volume * (cz * cz + cx * cx);
  const double zz = sums[4] + sums[5] - volume * (cx * cx + cy * cy);
  // Off-diagonal entries of an inertia tensor are the negated products, hence the outer minus.
  const double xy = -(sums[7] - volume * cx * cy);
  const double yz = -(sums[8] - volume * cy * cz);
  const double xz = -(sums[9] - volume * cz * cx);
  // At unit density the mass equals the volume; the callers scale it afterwards.
  m->mass = static_cast<float>(volume);
  m->centre[0] = static_cast<float>(cx);
  m->centre[1] = static_cast<float>(cy);
  m->centre[2] = static_cast<float>(cz);
  m->inertia[0] = static_cast<float>(xx);
  m->inertia[5] = static_cast<float>(yy);
  m->inertia[10] = static_cast<float>(zz);
  m->inertia[1] = m->inertia[4] = static_cast<float>(xy);
  m->inertia[6] = m->inertia[9] = static_cast<float>(yz);
  m->inertia[2] = m->inertia[8] = static_cast<float>(xz);
  return true;
}

bool convexMassChecked(Mass* m, char* szError) {
  const char* szReason = nullptr;
  // The return value is dropped and the reason alone decides. The tensor is already about the
  // centre of mass, so the part of the check that shifts it there does not apply.
  checkMassReport(m, &szReason);
  if (!szReason) return true;
  GeomErrorText(szError, "Mesh mass calculation - %s", szReason);
  MassSetZero(m);
  return false;
}

void convexScaleMass(Mass* m, float fScale) {
  // Mass and inertia both grow in proportion to density, and the centre of mass does not depend on
  // it.
  m->mass *= fScale;
  for (int i = 0; i < 12; ++i) m->inertia[i] *= fScale;
}

}  // namespace

// ---- The geom -------------------------------------------------------------------------------

dxConvex::dxConvex(dxSpace* space, bool bPlaceable) : dxGeom(space, bPlaceable) { m_nType = dConvexClass; }

dxConvex::~dxConvex() { freeArrays(); }

// The world vertices, faces and edges point into m_pBlock, so two releases cover all the arrays.
// Everything is reset, which allows repeated calls. Both owning pointers must be null or valid
// before the first call.
void dxConvex::freeArrays() {
  if (m_pLocalVertices) ourFree2(m_pLocalVertices);
  if (m_pBlock) ourFree2(m_pBlock);
  m_pLocalVertices = nullptr;
  m_pBlock = nullptr;
  m_pWorldVertices = nullptr;
  m_pFaces = nullptr;
  m_pEdges = nullptr;
  m_nVertexCount = m_nFaceCount = m_nEdgeCount = 0;
  m_fMinDistOut = 0.0f;
  for (int k = 0; k < 3; ++k) m_afLocalCentre[k] = m_afWorldCentre[k] = 0.0f;
}

// Frees the old hull first, so a refused mesh leaves the geom empty and not with its former shape.
// For the same reason vertices must not point into this geom's own arrays. Both input arrays are
// free for the caller to discard afterwards, since the vertices are copied and the triangles are
// not kept.
bool dxConvex::setParams(const float* vertices, int vertexCount, const unsigned short* triangles, int triangleCount,
                         char* szError, bool* pbWarning) {
  freeArrays();
  // The warning further down writes its text when the buffer is still empty, so it has to start
  // that way.
  if (szError) szError[0] = '\0';
  if (vertexCount <= 0 || vertexCount > kConvexMaxVertices || !vertices) {
    GeomErrorText(szError, "dxConvex::setParams - %d vertices, the hull takes 1 to %d", vertexCount,
                kConvexMaxVertices);
    return false;
  }
  if (triangleCount <= 0 || !triangles) {
    GeomErrorText(szError, "dxConvex::setParams - ConvexHull with no faces, and %d tri faces", triangleCount);
    return false;
  }
  // Must come before the set-up, which uses the indices to read the vertices unchecked.
  for (int i = 0; i < 3 * triangleCount; ++i) {
    if (triangles[i] >= vertexCount) {
      GeomErrorText(szError, "dxConvex::setParams - triangle %d names vertex %d of %d", i / 3, triangles[i],
                  vertexCount);
      return false;
    }
  }
  if (!convexMeshIsClosed(triangles, triangleCount, vertexCount)) {
    GeomErrorText(szError, "dxConvex::setParams - the mesh is not closed: an edge is not shared by two triangles");
    return false;
  }
  SConvexSetup s;
  // The record is not cleared as a whole, so both counts have to be set before the first triangle
  // is added.
  s.v = vertices;
  s.nFaces = 0;
  s.nDirections = 0;
  s.szError = szError;
  for (int t = 0; t < triangleCount; ++t) {
    if (!dxConvexAddTri(s, triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2])) return false;
  }
  if (s.nFaces == 0) {
    GeomErrorText(szError, "dxConvex::setParams - ConvexHull with no faces, and %d tri faces", triangleCount);
    return false;
  }
  // Waits until all the triangles are merged, because a diagonal inside a face drops out when its
  // second triangle arrives.
  for (int f = 0; f < s.nFaces; ++f) {
    for (int j = 0; j < s.faces[f].nEdges; ++j) {
      if (!dxConvexAddEdge(s, s.faces[f].edges[j][0], s.faces[f].edges[j][1])) return false;
    }
  }
  // A solid needs edges along at least three directions; a box has exactly three.
  if (s.nDirections < 3) {
    GeomErrorText(szError, "dxConvex::setParams - ConvexHull not at least 3 edges, %d edges", s.nDirections);
    return false;
  }
  uint8_t faceLoops[kConvexMaxFaces][kConvexMaxFaceVertices];
  for (int f = 0; f < s.nFaces; ++f) {
    if (!dxConvexAddFaceVerts(s.faces[f], faceLoops[f])) {
      GeomErrorText(szError, "dxConvex::setParams - face %d is not one loop of 3 to %d vertices (%d edges)", f,
                  kConvexMaxFaceVertices, s.faces[f].nEdges);
      return false;
    }
  }
  float centre[3], fMinDistOut = 0.0f;
  if (!dxConvexFindCenter(s, centre, fMinDistOut)) {
    GeomErrorText(szError, "dxConvex::setParams - a face has no opposing face");
    return false;
  }

  // Three floats of 4 bytes per vertex; the arrays rely on CVector having that size.
  const int nVertexBytes = vertexCount * 12;
  m_pLocalVertices = static_cast<CVector*>(ourMalloc2(nVertexBytes));
  if (!m_pLocalVertices) GTFO("dxConvex::setParams - Can't alloc %d verts", vertexCount);
  for (int i = 0; i < vertexCount; ++i)
    m_pLocalVertices[i] = CVector(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
  // One block holds the world vertices, then the face loops, then two bytes per edge direction. A
  // cube with 8 vertices, 6 faces and 3 directions takes 96 + 96 + 6 = 198 bytes. The floats come
  // first, so the byte arrays cannot disturb their alignment.
  const int nBlockBytes = nVertexBytes + s.nFaces * kConvexMaxFaceVertices + s.nDirections * 2;
  m_pBlock = ourMalloc2(nBlockBytes);
  if (!m_pBlock) GTFO("dxConvex::setParams - Can't alloc %d bytes", nBlockBytes);
  char* block = static_cast<char*>(m_pBlock);
  // The world vertices stay zero until computeAABB writes them.
  std::memset(block, 0, static_cast<size_t>(nVertexBytes));
  m_pWorldVertices = reinterpret_cast<CVector*>(block);
  m_pFaces = reinterpret_cast<uint8_t(*)[16]>(block + nVertexBytes);
  m_pEdges = reinterpret_cast<uint8_t*>(block + nVertexBytes + s.nFaces * kConvexMaxFaceVertices);
  m_nVertexCount = vertexCount;
  m_nFaceCount = s.nFaces;
  m_nEdgeCount = s.nDirections;
  // One edge stands for a whole group of parallel edges, so m_nEdgeCount is the number of
  // directions and not of edges.
  for (int g = 0; g < s.nDirections; ++g) {
    m_pEdges[2 * g] = s.directions[g].edges[0][0];
    m_pEdges[2 * g + 1] = s.directions[g].edges[0][1];
  }
  std::memcpy(m_pFaces, faceLoops, static_cast<size_t>(s.nFaces) * kConvexMaxFaceVertices);

  // Nearly co-linear consecutive edges make a face whose corner the queries cannot tell
  // from a straight side: warned, but the hull stands.
  for (int f = 0; f < s.nFaces; ++f) {
    const int n = s.faces[f].nEdges;
    for (int i = 0; i < n; ++i) {
      const float* a = vertices + 3 * faceLoops[f][i];
      const float* b = vertices + 3 * faceLoops[f][(i + 1) % n];
      const float* c = vertices + 3 * faceLoops[f][(i + 2) % n];
      float e1[3], e2[3];
      convexSub(e1, b, a);
      convexSub(e2, c, b);
      const float lengths = std::sqrt(dDot(e1, e1)) * std::sqrt(dDot(e2, e2));
      const float dot = dDot(e1, e2);
      // Multiplying by the lengths avoids a division. An edge of zero length compares 0 with 0 and
      // passes without a warning.
      if (!(std::fabs(dot) > kConvexColinear * lengths)) continue;
      // The text describes the first such corner, while the flag is set for later ones too.
      if (szError && szError[0] == '\0') {
        // The angle in double: near a cosine of 1 a float leaves the degrees blurred.
        double de1[3], de2[3];
        for (int k = 0; k < 3; ++k) {
          de1[k] = static_cast<double>(b[k]) - a[k];
          de2[k] = static_cast<double>(c[k]) - b[k];
        }
        const double cross[3] = {de1[1] * de2[2] - de1[2] * de2[1], de1[2] * de2[0] - de1[0] * de2[2],
                                 de1[0] * de2[1] - de1[1] * de2[0]};
        const double sine = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        const double cosine = de1[0] * de2[0] + de1[1] * de2[1] + de1[2] * de2[2];
        // Prints the angle at the corner, where a straight line is 180 degrees; the limit comes
        // out as 179.77. The edges need no normalising, since their lengths scale sine and cosine
        // alike.
        GeomErrorText(szError, "Two edges are nearly co-linear, must be less than %6.2f deg, is %6.2f\n",
                    180.0 - std::acos(static_cast<double>(kConvexSameDirection)) * kConvexRadToDeg,
                    180.0 - std::atan2(sine, cosine) * kConvexRadToDeg);
      }
      if (pbWarning) *pbWarning = true;
    }
  }
  for (int k = 0; k < 3; ++k) m_afLocalCentre[k] = centre[k];
  m_fMinDistOut = fMinDistOut;
  // Called last, when the arrays and the centre already belong to the new hull.
  GeomMoved(this);
  return true;
}

void dxConvex::computeAABB(const float* R, const float* position) {
  // The box starts as the geom's position and grows from there, so it contains that point even
  // when the hull lies off to one side. Minimum and maximum alternate for each axis. Without
  // vertices the box is that single point.
  for (int k = 0; k < 3; ++k) {
    m_aabb[2 * k] = position[k];
    m_aabb[2 * k + 1] = position[k];
  }
  for (int i = 0; i < m_nVertexCount; ++i) {
    float w[3];
    // Passes the address of x as three consecutive floats.
    dMultiply0_331(w, R, &m_pLocalVertices[i].x);
    for (int k = 0; k < 3; ++k) {
      w[k] += position[k];
      if (w[k] < m_aabb[2 * k]) m_aabb[2 * k] = w[k];
      if (w[k] > m_aabb[2 * k + 1]) m_aabb[2 * k + 1] = w[k];
    }
    m_pWorldVertices[i] = CVector(w[0], w[1], w[2]);
  }
  // The centre takes the same rotation and offset as the vertices, which keeps the two consistent
  // for convexOtherHull.
  dMultiply0_331(m_afWorldCentre, R, m_afLocalCentre);
  for (int k = 0; k < 3; ++k) m_afWorldCentre[k] += position[k];
}

void dxConvex::computeAABB() {
  // The refresh comes before the rotation and position are read, so the box is built from what it
  // leaves there.
  GeomRefreshForAABB(this);
  computeAABB(m_pRotation, m_pPosition);
}

// Bad mesh data gives null with the reason in szError, while lack of memory is fatal. pbWarning is
// set to true for a warning and otherwise left alone, so the caller must clear it beforehand.
dxGeom* CreateConvex(dxSpace* space, const float* vertices, int vertexCount, const unsigned short* triangles,
                     int triangleCount, char* szError, bool* pbWarning) {
  dxConvex* g = new (std::nothrow) dxConvex(space, true);
  if (!g) GTFO("dCreateConvex - Unable to allocate memory for geom");
  if (!g->setParams(vertices, vertexCount, triangles, triangleCount, szError, pbWarning)) {
    GeomDestroy(g);
    return nullptr;
  }
  return g;
}

// The pointers handed out refer to the geom's own arrays and hold until the next setParams or the
// geom's destruction. The cast is unchecked, so g must be a convex geom.
void GeomConvexGetParamsLocal(const dxGeom* g, CVector** vertices, int* vertexCount, uint8_t (**faces)[16],
                              int* faceCount, uint8_t** edges, int* edgeCount, CVector* centre) {
  // The faces and edges are shared by both frames; only the vertices and centre differ.
  GeomConvexGetParams(g, nullptr, vertexCount, faces, faceCount, edges, edgeCount, nullptr);
  const dxConvex* convex = static_cast<const dxConvex*>(g);
  if (vertices) *vertices = convex->m_pLocalVertices;
  if (centre)
    *centre = CVector(convex->m_afLocalCentre[0], convex->m_afLocalCentre[1], convex->m_afLocalCentre[2]);
}

// The distance from the centre to the closest face plane, or 0 without a hull. A box of 2 by 4 by
// 6 around its origin gives 1.
float GeomConvexMinDistOut(const dxGeom* g) { return static_cast<const dxConvex*>(g)->m_fMinDistOut; }

// ---- Mass -----------------------------------------------------------------------------------

bool MassSetConvex(Mass* m, float fDensity, const float* vertices, int vertexCount, const unsigned short* indices,
                   int triangleCount, char* szError) {
  // The negated comparison refuses a NaN density along with zero and negative ones.
  if (!(fDensity > 0.0f)) {
    MassSetZero(m);
    GeomErrorText(szError, "Non-Positive vertex or face count in mesh mass calculation");
    return false;
  }
  if (!massUniformDensityConvex(m, vertices, vertexCount, indices, triangleCount, szError)) return false;
  convexScaleMass(m, fDensity);
  return convexMassChecked(m, szError);
}

// Works the mass out at unit density first, then scales the record to the wanted total.
bool MassSetConvexTotal(Mass* m, float fTotal, const float* vertices, int vertexCount,
                        const unsigned short* indices, int triangleCount, char* szError) {
  if (!(fTotal > 0.0f)) {
    MassSetZero(m);
    GeomErrorText(szError, "Non-Positive vertex or face count in mesh mass calculation");
    return false;
  }
  if (!massUniformDensityConvex(m, vertices, vertexCount, indices, triangleCount, szError)) return false;
  // The mass still equals the volume at this point. A volume of 4 and a total of 10 give the
  // factor 2.5.
  convexScaleMass(m, fTotal / m->mass);
  return convexMassChecked(m, szError);
}

// ---- Colliders ------------------------------------------------------------------------------

bool setupInfoConvex(CCollisionInfo& query, SCollisionResult* results, dxGeom* convex) {
  query.setupConvexHull(convex);
  // The query writes into the caller's array, which must outlive it and hold kConvexMaxContacts
  // entries.
  query.setResultList(results, 0, kConvexMaxContacts);
  query.m_bKeepBest = false;
  query.m_nPurpose = 10;
  query.ignoreAllActors();
  return true;
}

int processContactList(CCollisionInfo* query, dxGeom*, dxGeom*, ContactGeom* contact, int skip, bool) {
  int count = query->getResultCount();
  // Keeps the loop within the result array that convexCollide provides.
  if (count > kConvexMaxContacts) count = kConvexMaxContacts;
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const SCollisionResult& r = query->m_pResults[i];
    // Invalid results do not advance written, so the contacts are packed without gaps. The caller
    // needs room for up to kConvexMaxContacts of them.
    if (!r.m_bValid) continue;
    ContactGeom* c = convexContactAt(contact, written++, skip);
    dSet3(c->pos, r.m_vecPoint.x, r.m_vecPoint.y, r.m_vecPoint.z);
    dSet3(c->normal, r.m_vecNormal.x, r.m_vecNormal.y, r.m_vecNormal.z);
    // Stored without a sign, so the depth is not negative whichever sign the query gave.
    c->depth = std::fabs(r.m_fDepth);
    c->groundType = r.m_context.m_nSurface;
    c->partIndex = r.m_context.m_entity.m_nIndex2;
  }
  return written;
}

int CollideConvexSphere(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  SCollisionSphere sphere;
  // The hull is the first geom and the other shape the second, an order the other colliders here
  // keep too.
  sphere.setup(GeomGetPosition(o2), GeomSphereGetRadius(o2));
  return convexCollide(o1, o2, contact, skip, [&](CCollisionInfo& q) { return q.penetrateSphere(sphere); });
}

int CollideConvexBox(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  float sides[3];
  GeomBoxGetLengths(o2, sides);
  SCollisionBox box;
  box.setupODE(GeomGetPosition(o2), GeomGetRotation(o2), sides);
  return convexCollide(o1, o2, contact, skip, [&](CCollisionInfo& q) { return q.penetrateBox(box); });
}

int CollideConvexCapsule(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  float fRadius, fLength;
  GeomCapsuleGetParams(o2, &fRadius, &fLength);
  SCollisionCapsule capsule;
  // The getter gives the radius first, but setupODE takes the length first.
  capsule.setupODE(GeomGetPosition(o2), GeomGetRotation(o2), fLength, fRadius);
  return convexCollide(o1, o2, contact, skip, [&](CCollisionInfo& q) { return q.penetrateCapsule(capsule); });
}

int CollideConvexPlane(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  float plane[4];
  GeomPlaneGetParams(o2, plane);
  // Both sides take the plane as n . x = d with the solid below.
  return convexCollide(o1, o2, contact, skip,
                       [&](CCollisionInfo& q) { return q.penetratePlane(plane[0], plane[1], plane[2], plane[3]); });
}

int CollideConvexConvex(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  // Reads the second hull's world vertices as computeAABB last left them and does not pose them
  // again.
  return convexAgainstHull(o1, o2, static_cast<dxConvex*>(o2), contact, skip);
}

int CollideConvexCylinder(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  dxGeom* stand = nullptr;
  float fRadius, fLength;
  // A cylinder collides through a convex hull attached to it; its radius and length are fetched
  // but not used. Without a hull there are no contacts.
  GeomCylinderGetParams(o2, &fRadius, &fLength, &stand);
  if (!stand) return 0;
  dxConvex* hull = static_cast<dxConvex*>(stand);
  if (hull->m_nVertexCount <= 0 || !hull->m_pLocalVertices) return 0;
  // Poses the hull at the cylinder's place, overwriting its world vertices, centre and box. It has
  // to come before convexAgainstHull reads them, and the result holds until the hull is posed
  // again.
  hull->computeAABB(GeomGetRotation(o2), GeomGetPosition(o2));
  return convexAgainstHull(o1, o2, hull, contact, skip);
}

// An oriented box against one world triangle: the resting test picks the axis of least
// penetration among the triangle's normal, the box axes and the nine edge products, then
// places contacts by the arrangement it finds (faces against each other, a box edge or
// vertex, a triangle edge or corner, or two edges); the swept test finds the first contact
// by moving separating axes.
#include "collision/CollideConvex.h"
#include "collision/CollideTriangle.h"
#include "collision/CollideUtils.h"
#include "collision/CollisionInfo.h"
#include "physics/core/ClipSegToBox.h"

#include <cfloat>
#include <cmath>

namespace {

// Compared with squared lengths, so triangle edges shorter than 0.01 are left out of both the
// edge-pair axes and the search for an edge lying on a box face.
constexpr float kBoxDegenerateEdgeSq = 0.0001f;
constexpr float kBoxZeroAxisSq = 1.42e-14f;
constexpr float kBoxCornerRealise = 0.01f;
constexpr float kBoxFaceParallel = 0.995f;
constexpr float kBoxVertexParallel = 0.9999995f;
constexpr float kBoxAcross = 0.1f;
// Axis codes run from 0 to 14 (4 * 3 + 2), so the bit worth 16 is free to record which way along
// the axis the box is pushed.
constexpr int kBoxSideBit = 0x10;

bool boxOffer(SCollisionInfoODE& query, const CVector& point, const CVector& normal, float depth,
              const SCollisionTri& tri) {
  return query.createResult(&point.x, &normal.x, depth, &tri, 0.0f, 0.0f, nullptr);
}

void boxEdgeTri(SEdgeTri& out, const SCollisionTri& tri) {
  static_cast<SCollisionTri&>(out) = tri;
  out.computeEdges();
}

// The four corners of box face f in order around it.
void boxFaceCorners(const SBaseBox& box, int f, CVector* corners) {
  // Face 2i is the low side of axis i and 2i + 1 the high side, so face 3 is the high side of axis
  // 1. Code that turns a face back into an axis with f / 2 relies on this.
  const int i = f / 2;
  const int q = (i + 1) % 3;
  const int r = (i + 2) % 3;
  const CVector centre = box.m_vecCentre + box.axis(i) * ((f & 1) ? box.halfExtent(i) : -box.halfExtent(i));
  const CVector dq = box.axis(q) * box.halfExtent(q);
  const CVector dr = box.axis(r) * box.halfExtent(r);
  // Neighbouring corners differ in one sign only, which makes the four points a closed loop that
  // can be clipped as a polygon.
  corners[0] = centre + dq + dr;
  corners[1] = centre - dq + dr;
  corners[2] = centre - dq - dr;
  corners[3] = centre + dq - dr;
}

// The sum over the box axes other than skip of +-h_q a_q, + where h_q a_q points against N:
// the offset of the box's edge or vertex farthest along -N.
CVector boxFarOffset(const SBaseBox& box, const CVector& N, int skip) {
  CVector sum(0.0f, 0.0f, 0.0f);
  for (int q = 0; q < 3; ++q) {
    // Leaving out an axis gives the middle of the box edge that runs along it; a skip of -1
    // matches no axis and gives a vertex.
    if (q == skip) continue;
    const CVector hq = box.axis(q) * box.halfExtent(q);
    sum = (hq * N < 0.0f) ? sum + hq : sum - hq;
  }
  return sum;
}

// Code 0 is the triangle's normal, 1 to 3 are the box axes, and 4 * (k + 1) + j pairs box axis k
// with triangle edge j. For an edge pair, normal still holds the direction of an earlier axis, so
// the caller must rebuild it from the code.
struct SBoxAxisBest {
  float depth;
  CVector normal;
  int code;
  bool edgeActive;
};

// The separating-axis search; false when an axis separates the shapes.
bool boxFindBestAxis(const SCollisionBox& box, const SCollisionTri& tri, SBoxAxisBest& best) {
  const CVector n = tri.getNormal();
  const float d = n * tri.m_vecP0;
  float lo = 0.0f;
  projectBoxMin(box, n, lo);
  // Only a box wholly above the plane is separated here; a box behind the plane has to be rejected
  // by the caller beforehand.
  if (lo > d) return false;
  best = SBoxAxisBest{d - lo, n, 0, true};
  float local[3][3];  // the corners relative to the centre, in box coordinates
  for (int i = 0; i < 3; ++i) {
    const CVector& a = box.axis(i);
    const float h = box.halfExtent(i);
    const float ca = box.m_vecCentre * a;
    float r[3];
    for (int k = 0; k < 3; ++k) r[k] = tri.corner(k) * a - ca;
    for (int k = 0; k < 3; ++k) local[k][i] = r[k];
    const float tmin = std::fmin(r[0], std::fmin(r[1], r[2]));
    const float tmax = std::fmax(r[0], std::fmax(r[1], r[2]));
    // up is the distance the box must move along -a to clear the triangle, down the distance along
    // +a. With h = 1 and corners between 0.5 and 3, up is 0.5 and down is 4, so the box is pushed
    // 0.5 along -a.
    const float up = h - tmin;
    const float down = h + tmax;
    const float pen = std::fmin(up, down);
    if (pen < 0.0f) return false;
    if (!(pen < best.depth)) continue;
    // A shallower box axis is accepted only if some corner reaches within kBoxCornerRealise of the
    // full penetration and passes the containsPoint test. The loop ends at the first such corner
    // that is also flagged active; with no such corner the axis is dropped.
    bool realised = false, active = false;
    for (int k = 0; k < 3 && !active; ++k) {
      const float reach = down < up ? h + r[k] : h - r[k];
      if (pen - reach < kBoxCornerRealise && box.containsPoint(tri.corner(k)) != 1) {
        realised = true;
        active = (tri.m_nFlags & (kTriVert0 << k)) != 0;
      }
    }
    if (!realised) continue;
    best.depth = pen;
    best.code = down < up ? kBoxSideBit + 1 + i : 1 + i;
    // When none of the accepted corners is active, the axis still supplies depth and code, but the
    // push goes along the triangle's normal instead.
    best.normal = active ? (down < up ? a : -a) : n;
  }
  // In box coordinates the box axes become the unit vectors, while lengths and dot products stay
  // the same, so the depths found below compare directly with those above.
  const CVector corners[3] = {CVector(local[0][0], local[0][1], local[0][2]),
                              CVector(local[1][0], local[1][1], local[1][2]),
                              CVector(local[2][0], local[2][1], local[2][2])};
  const CVector units[3] = {CVector(1.0f, 0.0f, 0.0f), CVector(0.0f, 1.0f, 0.0f), CVector(0.0f, 0.0f, 1.0f)};
  for (int j = 0; j < 3; ++j) {
    const CVector e = corners[(j + 1) % 3] - corners[j];
    if (e.lengthSq() < kBoxDegenerateEdgeSq) continue;
    for (int k = 0; k < 3; ++k) {
      const CVector A = units[k].crossProduct(e);
      const float rho = box.m_fH0 * std::fabs(A.x) + box.m_fH1 * std::fabs(A.y) + box.m_fH2 * std::fabs(A.z);
      // A is perpendicular to edge j, so both ends of the edge project to pe, and pc, the opposite
      // corner, is the only other value needed for the triangle's interval.
      const float pe = A * corners[j];
      const float pc = A * corners[(j + 2) % 3];
      const float lowPen = rho - std::fmin(pe, pc);
      const float highPen = rho + std::fmax(pe, pc);
      const float pen = std::fmin(lowPen, highPen);
      if (pen < 0.0f) return false;
      const float lenSq = A.lengthSq();
      if (!(lenSq > kBoxZeroAxisSq)) continue;
      const float len = std::sqrt(lenSq);
      // The penetrations are still scaled by the length of A, so the best depth is scaled up to
      // match and the division waits until the axis wins.
      if (!(pen < best.depth * len)) continue;
      const bool edgeActive = (tri.m_nFlags & (kTriEdge0 << j)) != 0;
      if (lowPen < highPen) {
        // If the opposite corner is the extreme one on this side, the edge does not support the
        // triangle there and the pair cannot be the contact.
        if (!(pe < pc)) continue;
        // Box axis 1 with triangle edge 2 gives 4 * 2 + 2 = 10, which the caller decodes as (10 -
        // 4) / 4 = 1 and 10 % 4 = 2.
        best = SBoxAxisBest{lowPen / len, best.normal, 4 * (k + 1) + j, edgeActive};
      } else {
        if (!(pe > pc)) continue;
        best = SBoxAxisBest{highPen / len, best.normal, kBoxSideBit + 4 * (k + 1) + j, edgeActive};
      }
    }
  }
  return true;
}

}  // namespace

// Clips the box face to the triangle and offers each remaining point that lies below the plane,
// with its own depth capped at maxDepth. True means that the clipped face was not empty, even if
// no point was deep enough to be offered, and it stops the caller from trying other arrangements.
bool SCollisionInfoODE::boxClipFaceReportResults(const SCollisionBox& box, int face, const SCollisionTri& tri,
                                                 float maxDepth) {
  if (face < 0 || face > 5) return false;
  SCollidePointListValid list;
  list.count = 4;
  list.cutMask = 0;
  boxFaceCorners(box, face, list.points);
  for (int i = 0; i < 4; ++i) list.normals[i] = tri.getNormal();
  SEdgeTri edgeTri;
  boxEdgeTri(edgeTri, tri);
  clipTriValid(list, edgeTri);
  if (list.count <= 0) return false;
  readmitActiveCorners(list, tri);
  const CVector n = tri.getNormal();
  for (int i = 0; i < list.count; ++i) {
    if (list.cutMask & (1u << i)) continue;
    const float depth = n * (tri.m_vecP0 - list.points[i]);
    if (depth > 0.0f) boxOffer(*this, list.points[i], n, std::fmin(depth, maxDepth), tri);
  }
  return true;
}

int SCollisionInfoODE::boxPenetrateTriangle(const SCollisionBox& box, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  const float d = n * tri.m_vecP0;
  // The triangle is one-sided: a box whose centre is behind its plane gets no contact.
  if (box.m_vecCentre * n < d) return 0;
  SBoxAxisBest best;
  if (!boxFindBestAxis(box, tri, best)) return 0;
  const int base = best.code & ~kBoxSideBit;
  const CVector edges[3] = {tri.m_vecP1 - tri.m_vecP0, tri.m_vecP2 - tri.m_vecP1, tri.m_vecP0 - tri.m_vecP2};
  CVector N = best.normal;
  if (base >= 4) {
    const int k = (base - 4) / 4;
    const int j = base % 4;
    // An inactive triangle edge must not supply a direction of its own, so the push falls back to
    // the face normal while the depth of the edge axis is kept.
    if (!best.edgeActive) {
      N = n;
    } else {
      // The order of the factors sets the sign: the side bit means a push along axis x edge, its
      // absence the opposite.
      const CVector c = (best.code & kBoxSideBit) ? box.axis(k).crossProduct(edges[j])
                                                  : edges[j].crossProduct(box.axis(k));
      float len = 0.0f;
      N = collisionDirection(c, len);
      if (len <= 0.0f) N = n;
    }
  }
  float align = 0.0f;
  CVector fN(0.0f, 0.0f, 0.0f);
  const int f = box.mostParallelFace(N, align, &fN);
  const float cF = n * fN;
  const float cN = n * N;
  const float depth = best.depth;

  if (base == 0 || cN > kBoxFaceParallel) {
    if (f >= 0 && cF < -kBoxFaceParallel && align < -kBoxFaceParallel && boxClipFaceReportResults(box, f, tri, depth))
      return 1;
    // Taken when N is closer to the triangle's normal than to the facing box axis, so a box edge
    // or vertex is what rests on the triangle. The box axis most nearly across N is the one whose
    // edge can lie flat.
    if (cN > -align) {
      int i = 3;
      float low = FLT_MAX;
      for (int q = 0; q < 3; ++q) {
        const float s = std::fabs(box.axis(q) * N);
        if (s < low) {
          low = s;
          i = q;
        }
      }
      if (i < 3 && low < kBoxAcross) {
        const CVector P = box.m_vecCentre + boxFarOffset(box, N, i);
        const CVector half = box.axis(i) * box.halfExtent(i);
        if (chClipEdgeReportResults(P - half, P + half, tri, N, depth)) return 1;
      }
      if (base == 0 || cN > kBoxVertexParallel) {
        const CVector V = box.m_vecCentre + boxFarOffset(box, N, -1);
        // V is moved along N onto the plane. That is accurate because N is either the triangle's
        // normal or almost parallel to it here.
        const CVector onPlane = V + N * (d - V * N);
        if (tri.containsPoint(onPlane)) {
          boxOffer(*this, onPlane, N, depth, tri);
          return 1;
        }
        SEdgeTri edgeTri;
        boxEdgeTri(edgeTri, tri);
        float lowest = FLT_MAX;
        CVector lowestPoint(0.0f, 0.0f, 0.0f);
        // The deepest vertex projects outside the triangle, so the box faces that point against N
        // are clipped to it and their lowest remaining point is used. Face 2q points along
        // -axis(q), hence the choice for positive s; faces almost edge-on to N are skipped.
        for (int q = 0; q < 3; ++q) {
          const float s = box.axis(q) * N;
          if (std::fabs(s) < 0.001f) continue;
          SCollidePointList list;
          list.count = 4;
          boxFaceCorners(box, s > 0.0f ? 2 * q : 2 * q + 1, list.points);
          for (int p = 0; p < 4; ++p) list.normals[p] = N;
          clipTri(list, edgeTri);
          for (int p = 0; p < list.count; ++p) {
            const float h = N * list.points[p];
            if (h < lowest) {
              lowest = h;
              lowestPoint = list.points[p];
            }
          }
        }
        const float delta = d - lowest;
        // FLT_MAX left in lowest means that clipping kept nothing; the result is then no contact,
        // without trying the later arrangements.
        if (lowest < FLT_MAX && delta >= 0.0f) {
          boxOffer(*this, lowestPoint, N, std::fmin(delta, depth), tri);
          return 1;
        }
        return 0;
      }
    }
  }
  if ((base >= 1 && base <= 3) || align < -kBoxFaceParallel) {
    int j = 3;
    float low = FLT_MAX;
    for (int q = 0; q < 3; ++q) {
      const float lenSq = edges[q].lengthSq();
      if (lenSq < kBoxDegenerateEdgeSq) continue;
      const float s = std::fabs(edges[q] * N) / std::sqrt(lenSq);
      if (s < low) {
        low = s;
        j = q;
      }
    }
    // The triangle edge must lie nearly across N, with both ends farther along N than the third
    // corner, so that this edge leads into the box.
    if (j < 3 && low < kBoxAcross &&
        std::fmin(tri.corner(j) * N, tri.corner((j + 1) % 3) * N) > tri.corner((j + 2) % 3) * N) {
      CVector a = tri.corner(j);
      CVector b = tri.corner((j + 1) % 3);
      // Three rows padded to four floats, with the box axes as columns.
      const float rotation[12] = {box.m_vecA0.x, box.m_vecA1.x, box.m_vecA2.x, 0.0f,
                                  box.m_vecA0.y, box.m_vecA1.y, box.m_vecA2.y, 0.0f,
                                  box.m_vecA0.z, box.m_vecA1.z, box.m_vecA2.z, 0.0f};
      const float halves[3] = {box.m_fH0, box.m_fH1, box.m_fH2};
      if (f >= 0 && clipSegToBox(&a.x, &b.x, &box.m_vecCentre.x, rotation, halves)) {
        const float hf = box.halfExtent(f / 2);
        // Each end gets its own distance below face f: with hf = 1 and an end 0.8 out along fN the
        // depth is 0.2. Rounding just outside the face is clamped to zero.
        boxOffer(*this, a, N, std::fmax(0.0f, hf - (a - box.m_vecCentre) * fN), tri);
        boxOffer(*this, b, N, std::fmax(0.0f, hf - (b - box.m_vecCentre) * fN), tri);
        return 1;
      }
    }
  }
  if (base >= 1 && base <= 3) {
    int k = 0;
    float high = tri.m_vecP0 * N;
    for (int q = 1; q < 3; ++q) {
      const float s = tri.corner(q) * N;
      if (s > high) {
        high = s;
        k = q;
      }
    }
    boxOffer(*this, tri.corner(k), N, depth, tri);
    return 1;
  }
  if (base < 4) return 0;
  const int k = (base - 4) / 4;
  const int j = base % 4;
  // The box edge along axis k that lies farthest along -N, starting from its low end and spanning
  // the full width of the box.
  const CVector origin = box.m_vecCentre - box.axis(k) * box.halfExtent(k) + boxFarOffset(box, N, k);
  const CVector delta = box.axis(k) * (2.0f * box.halfExtent(k));
  return chEdgeEdge(&origin, &delta, &tri.corner(j), &edges[j], N, depth, &tri);
}

bool CCollisionInfo::boxPenetrateTriList(const SCollisionTri* tris, int count) {
  bool hit = false;
  for (int i = 0; i < count; ++i) {
    // Set before the test because contacts are created inside it.
    m_context.m_nTriangleIndex = i;
    if (boxPenetrateTriangle(m_primitive.box, tris[i]) == 1) {
      hit = true;
      if (m_bAnyHit) return true;
    }
  }
  return hit;
}

bool CCollisionInfo::boxSweepTriangle(const SCollisionTri& tri) {
  SEdgeTri edgeTri;
  boxEdgeTri(edgeTri, tri);
  SCollidePointList list;
  list.count = 0;
  float tFirst = 0.0f, tLast = 0.0f;
  const SCollisionBox& box = m_primitive.box;
  const int r = intersectTriBox(edgeTri, box, &m_vecMotion.x, 1.0f, list, &tFirst, &tLast);
  if (r == 0) return false;
  // The shapes already touch at the start, so the resting test places the contacts. m_fT holds
  // tLast only during that call and is then restored.
  if (r == 2 || std::fabs(tFirst) < FLT_EPSILON) {
    const float saved = m_fT;
    m_fT = tLast;
    const bool made = boxPenetrateTriangle(box, tri) == 1;
    m_fT = saved;
    return made;
  }
  // Depth is how far the motion left after the first contact would carry the box against the
  // normal: motion (0, 0, -2) with tFirst 0.25 and normal +z leaves 1.5. Points the box moves away
  // from are skipped, yet the sweep still counts as a hit.
  const CVector rest = m_vecMotion * (1.0f - tFirst);
  for (int i = 0; i < list.count; ++i) {
    const float depth = -(rest * list.normals[i]);
    if (depth < 0.0f) continue;
    createResult(&list.points[i].x, &list.normals[i].x, depth, &tri, tFirst, tLast, nullptr);
  }
  return true;
}

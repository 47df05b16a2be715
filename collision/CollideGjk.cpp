/*
 * Decides whether two convex meshes overlap, and how deeply, by looking for the origin among the
 * differences A - B of their points. intersect keeps a simplex of up to four slots, marked by
 * bits, and goes from a new support point to the weights, the reduced simplex and the next axis.
 * penetrate runs that search first, packs the surviving slots, completes them to a tetrahedron and
 * pushes its nearest face outwards. Both stages share pA, pB and y, so a record serves one test at
 * a time.
 */
#include "collision/CollideGjk.h"

#include <cfloat>
#include <cmath>

namespace {

// Overlap tests that neither repeat a point nor stop progressing end by this many steps
// at the latest: the distance shrinks by a relative FLT_EPSILON at least per step, so a
// sound run never comes near it.
constexpr int kGjkMaxSteps = 128;

inline int gjkLowestSlot(int mask) {
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) return i;
  return -1;
}

}  // namespace

CCollide_GJK::CCollide_GJK() {
  zeroFactor = 1.1920929e-05f;
  stopFactor = 1.1920929e-05f;
  bits = 0;
  last = 0;
  lastBit = 1;
  allBits = 0;
  maxYY = 0.0f;
  for (auto& row : det)
    for (float& x : row) x = 0.0f;
  for (auto& row : dp)
    for (float& x : row) x = 0.0f;
  for (float& x : yy) x = 0.0f;
  resetFacePool();
}

void CCollide_GJK::resetFacePool() {
  heap = nullptr;
  // Faces are handed out from this list and not returned one by one, so a single run can build 100
  // in total, removed ones included.
  for (int i = 0; i < kMaxFaces; ++i) faces[i].next = i + 1 < kMaxFaces ? &faces[i + 1] : nullptr;
  freeFaces = &faces[0];
}

void CCollide_GJK::supportInto(int k, const CVector& dir, const SCollisionCollideMesh* a,
                               const SCollisionCollideMesh* b) {
  const CVector minus = -dir;
  a->getSupportPoint(&pA[k].x, &dir.x);
  b->getSupportPoint(&pB[k].x, &minus.x);
  // A's farthest point along dir less B's farthest point against it is the farthest point of A - B
  // along dir. The shapes overlap exactly when A - B holds the origin.
  y[k] = pA[k] - pB[k];
}

// Moves the points alone. yy, dp and det still describe the old slots, so this belongs after the
// simplex search has ended.
void CCollide_GJK::moveSlot(int from, int to) {
  pA[to] = pA[from];
  pB[to] = pB[from];
  y[to] = y[from];
}

int CCollide_GJK::calcSupportPointsFromAxis(const float* v, const SCollisionCollideMesh* a,
                                            const SCollisionCollideMesh* b) {
  last = 0;
  while (last < 4 && (bits & (1 << last))) ++last;
  if (last >= 4) return 0;  // a full simplex is never extended
  lastBit = 1 << last;
  // A free slot may still hold the point dropped last: compare against it before it goes.
  const CVector previous = y[last];
  supportInto(last, -CVector(v[0], v[1], v[2]), a, b);
  const CVector& w = y[last];
  for (int i = 0; i < 4; ++i) {
    // allBits is the simplex before its last reduction, so points just dropped are compared too.
    // Meeting one again means that the search can get no closer.
    if (!(allBits & (1 << i))) continue;
    const CVector& p = i == last ? previous : y[i];
    if (std::fabs(w.x - p.x) <= FLT_EPSILON && std::fabs(w.y - p.y) <= FLT_EPSILON &&
        std::fabs(w.z - p.z) <= FLT_EPSILON)
      return 0;
  }
  yy[last] = w.lengthSq();
  return 1;
}

void CCollide_GJK::calcDeterminants() {
  for (int i = 0; i < 4; ++i) {
    if (!(bits & (1 << i))) continue;
    dp[i][last] = dp[last][i] = y[i] * y[last];
  }
  dp[last][last] = yy[last];
  det[lastBit][last] = 1.0f;
  // Johnson's recurrence for subset s (holding last) and member x: the weights of s
  // without x, m the lowest other slot of that subset (last itself when it is alone).
  auto weight = [&](int s, int x, bool lowestAny) {
    const int rest = s & ~(1 << x);
    int m = -1;
    if (lowestAny) {
      m = gjkLowestSlot(rest);
    } else {
      m = gjkLowestSlot(rest & ~lastBit);
      if (m < 0) m = last;
    }
    // With y0 = (2, 0, 0) and y1 = (-1, 0, 0) just added, the products are 4, -2 and 1, so the
    // pair's weights are 1 + 2 = 3 for slot 0 and 4 + 2 = 6 for slot 1. (3 y0 + 6 y1) / 9 is the
    // origin.
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k)
      if (rest & (1 << k)) sum += det[rest][k] * (dp[k][m] - dp[k][x]);
    det[s][x] = sum;
  };
  for (int i = 0; i < 4; ++i) {
    if (!(bits & (1 << i))) continue;
    // Pairs come before triples and triples before the full set, because a weight reads the det
    // row of the subset one smaller. Rows without the new slot remain from earlier steps.
    const int pair = (1 << i) | lastBit;
    weight(pair, i, false);
    weight(pair, last, false);
    for (int j = 0; j < i; ++j) {
      if (!(bits & (1 << j))) continue;
      const int triple = pair | (1 << j);
      for (int x = 0; x < 4; ++x)
        if (triple & (1 << x)) weight(triple, x, false);
    }
  }
  if (allBits == 15)
    for (int x = 0; x < 4; ++x) weight(15, x, true);
}

// A subset is accepted when its own weights are positive and no other known slot would get a
// positive weight if added; the point nearest the origin then lies inside it. The negated
// comparison also turns NaN away.
bool CCollide_GJK::isSubsetValid(int mask) const {
  for (int i = 0; i < 4; ++i) {
    if (!(allBits & (1 << i))) continue;
    if (mask & (1 << i)) {
      if (!(det[mask][i] > 0.0f)) return false;
    } else if (det[mask | (1 << i)][i] > 0.0f) {
      return false;
    }
  }
  return true;
}

void CCollide_GJK::getAxis(float* v, int mask) {
  CVector sum(0.0f, 0.0f, 0.0f);
  float total = 0.0f;
  maxYY = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (!(mask & (1 << i))) continue;
    // The weights are not normalised; dividing by their sum gives the simplex point nearest the
    // origin. maxYY supplies the scale for the zero test in intersect.
    sum += y[i] * det[mask][i];
    total += det[mask][i];
    if (yy[i] > maxYY) maxYY = yy[i];
  }
  const CVector axis = total > 0.0f ? sum * (1.0f / total) : CVector(0.0f, 0.0f, 0.0f);
  v[0] = axis.x;
  v[1] = axis.y;
  v[2] = axis.z;
}

int CCollide_GJK::calcAxisAndSimplex(float* v) {
  // Counts down through the subsets of bits, each joined with the new slot, which is tried alone
  // at the end. With bits 5 and slot 1 new, the masks are 7, 6, 3 and 2.
  for (int s = bits; s >= 1; --s) {
    if ((s & bits) != s) continue;
    if (isSubsetValid(s | lastBit)) {
      bits = s | lastBit;
      getAxis(v, bits);
      return 1;
    }
  }
  if (isSubsetValid(lastBit)) {
    bits = lastBit;
    v[0] = y[last].x;
    v[1] = y[last].y;
    v[2] = y[last].z;
    maxYY = yy[last];
    return 1;
  }
  // When rounding leaves no subset valid, v and bits stay as they were and intersect reports no
  // overlap.
  return 0;
}

int CCollide_GJK::intersect(float* v, const SCollisionCollideMesh* a, const SCollisionCollideMesh* b) {
  bits = 0;
  allBits = 0;
  float previous = FLT_MAX;
  for (int step = 0; step < kGjkMaxSteps; ++step) {
    if (!calcSupportPointsFromAxis(v, a, b)) return 0;
    // y[last] is the point of A - B lowest along v. If even that is on the positive side, v
    // separates the shapes: v = (1, 0, 0) and y = (3, 1, 0) mean a gap of 3 along x.
    if (CVector(v[0], v[1], v[2]) * y[last] > 0.0f) return 0;
    allBits = bits | lastBit;
    calcDeterminants();
    if (!calcAxisAndSimplex(v)) return 0;
    const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (previous - q <= FLT_EPSILON * previous) return 0;
    previous = q;
    // Four surviving slots enclose the origin. Fewer count as overlap when the nearest point is
    // tiny beside the points themselves. bits and the slots stay filled for penetrate.
    if (bits == 15 || q <= zeroFactor * maxYY) {
      v[0] = v[1] = v[2] = 0.0f;
      return 1;
    }
  }
  return 0;
}

CCollide_GJK::SFaceGJK* CCollide_GJK::addFace(int i0, int i1, int i2, float lower, float upper) {
  if (!freeFaces) return nullptr;
  const CVector e1 = y[i1] - y[i0];
  const CVector e2 = y[i2] - y[i0];
  CVector N = e1.crossProduct(e2);
  const float len = N.length();
  // Slivers are refused before a face leaves the pool, so a failure uses none up.
  if (!(len > FLT_EPSILON)) return nullptr;
  N *= 1.0f / len;
  const float a = e1 * e1, b = e1 * e2, c = e2 * e2;
  const float d = a * c - b * b;
  if (!(d > FLT_EPSILON)) return nullptr;
  SFaceGJK* face = freeFaces;
  freeFaces = face->next;
  face->index[0] = i0;
  face->index[1] = i1;
  face->index[2] = i2;
  face->valid = true;
  face->det = d;
  const float p = y[i0] * e1;
  const float q = y[i0] * e2;
  // Solves for the plane point at right angles to both edges. Corners (1, 0, 0), (0, 1, 0), (0, 0,
  // 1) give a = c = 2, b = 1, p = q = -1 and d = 3, so both lambdas are 1, a weight of one third
  // each.
  face->lambda1 = q * b - p * c;
  face->lambda2 = p * b - q * a;
  face->closest = N * (N * y[i0]);
  face->dist2 = face->closest.lengthSq();
  face->next = nullptr;
  for (int k = 0; k < 3; ++k) {
    face->adj[k] = nullptr;
    face->adjEdge[k] = 0;
  }
  const bool onTriangle = face->lambda1 >= 0.0f && face->lambda2 >= 0.0f && face->lambda1 + face->lambda2 <= d;
  // A face that fails this is still returned and linked as a neighbour, but it is never picked for
  // expansion. The heap is a list sorted with the nearest face first.
  if (onTriangle && lower <= face->dist2 && face->dist2 <= upper) {
    SFaceGJK** link = &heap;
    while (*link && (*link)->dist2 < face->dist2) link = &(*link)->next;
    face->next = *link;
    *link = face;
  }
  return face;
}

void CCollide_GJK::SFaceGJK::silhouette(int edge, const float* w, SEdgeBuffer& buffer) {
  if (!valid) return;
  if (closest * CVector(w[0], w[1], w[2]) < dist2) {
    if (buffer.count < buffer.capacity && buffer.count < SEdgeBuffer::kCapacity) {
      buffer.faces[buffer.count] = this;
      buffer.edges[buffer.count] = edge;
      ++buffer.count;
    }
    return;
  }
  // Cleared before the walk goes on, so a face reached again over another edge stops at once.
  valid = false;
  // Around the face from the edge crossed, so that the horizon comes out as one chain.
  const int first = (edge + 1) % 3;
  const int second = (edge + 2) % 3;
  if (adj[first]) adj[first]->silhouette(adjEdge[first], w, buffer);
  if (adj[second]) adj[second]->silhouette(adjEdge[second], w, buffer);
}

bool isOriginContained(const float* p1, const float* p2, const float* p3, const float* p4) {
  const float* corners[4] = {p1, p2, p3, p4};
  for (int f = 0; f < 4; ++f) {
    const CVector a(corners[f][0], corners[f][1], corners[f][2]);
    const float* pb = corners[(f + 1) % 4];
    const float* pc = corners[(f + 2) % 4];
    const float* po = corners[(f + 3) % 4];
    const CVector N = (CVector(pb[0], pb[1], pb[2]) - a).crossProduct(CVector(pc[0], pc[1], pc[2]) - a);
    // The face and the opposite corner must lie on different sides of the parallel plane through
    // the origin: N * a = 2 and N * po = -3 put the origin between them. A flat tetrahedron gives
    // equal sides and fails.
    const bool aBelow = N * a <= 0.0f;
    const bool oBelow = N * CVector(po[0], po[1], po[2]) <= 0.0f;
    if (aBelow == oBelow) return false;
  }
  return true;
}

bool CCollide_GJK::expandLineToTetrahedron(const SCollisionCollideMesh* a, const SCollisionCollideMesh* b) {
  float len = 0.0f;
  const CVector diff = y[1] - y[0];
  len = diff.length();
  const CVector d = len > 0.0f ? diff * (1.0f / len) : CVector(0.0f, 0.0f, 0.0f);
  // The rotation by 120 degrees about d from the quaternion (sin 60 d, cos 60).
  const CVector q = d * 0.8660254f;
  const float w = 0.5f;
  const float s = 2.0f / (0.25f + q.lengthSq());
  const float R[3][3] = {{1.0f - s * (q.y * q.y + q.z * q.z), s * (q.x * q.y - q.z * w), s * (q.x * q.z + q.y * w)},
                         {s * (q.x * q.y + q.z * w), 1.0f - s * (q.x * q.x + q.z * q.z), s * (q.y * q.z - q.x * w)},
                         {s * (q.x * q.z - q.y * w), s * (q.y * q.z + q.x * w), 1.0f - s * (q.x * q.x + q.y * q.y)}};
  auto rotate = [&](const CVector& v) {
    return CVector(R[0][0] * v.x + R[0][1] * v.y + R[0][2] * v.z, R[1][0] * v.x + R[1][1] * v.y + R[1][2] * v.z,
                   R[2][0] * v.x + R[2][1] * v.y + R[2][2] * v.z);
  };
  CVector u;
  // Leaves out the smallest component of d, so u is at right angles to d and not close to zero.
  // For d = (1, 0, 0), u is (0, 1, 0) and u2 is (0, -0.5, 0.866).
  if (std::fabs(d.x) <= std::fabs(d.y))
    u = std::fabs(d.z) >= std::fabs(d.x) ? CVector(0.0f, -d.z, d.y) : CVector(-d.y, d.x, 0.0f);
  else
    u = std::fabs(d.z) <= std::fabs(d.y) ? CVector(-d.y, d.x, 0.0f) : CVector(-d.z, 0.0f, d.x);
  const CVector u2 = rotate(u);
  const CVector u3 = rotate(u2);
  supportInto(2, u, a, b);
  supportInto(3, u2, a, b);
  supportInto(4, u3, a, b);
  // Either end of the line may complete the three new points. Slot 4 replaces the other end, so
  // the tetrahedron ends up in slots 0 to 3.
  if (isOriginContained(&y[0].x, &y[2].x, &y[3].x, &y[4].x)) {
    moveSlot(4, 1);
    return true;
  }
  if (isOriginContained(&y[1].x, &y[2].x, &y[3].x, &y[4].x)) {
    moveSlot(4, 0);
    return true;
  }
  return false;
}

bool CCollide_GJK::expandTriangleToTetrahedron(const SCollisionCollideMesh* a, const SCollisionCollideMesh* b) {
  const CVector N = (y[1] - y[0]).crossProduct(y[2] - y[0]);
  // getSupportPoint writes nothing for a mesh without faces, so the slots get a defined value
  // first.
  for (int k = 3; k <= 4; ++k) pA[k] = pB[k] = CVector(-1.0f, -1.0f, -1.0f);
  supportInto(3, N, a, b);
  supportInto(4, -N, a, b);
  if (isOriginContained(&y[0].x, &y[1].x, &y[2].x, &y[4].x)) {
    moveSlot(4, 3);
    return true;
  }
  return isOriginContained(&y[0].x, &y[1].x, &y[2].x, &y[3].x);
}

int CCollide_GJK::penetrate(float* v, float* pa, float* pb, const SCollisionCollideMesh* a,
                            const SCollisionCollideMesh* b) {
  if (!intersect(v, a, b)) return 0;
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    if (!(bits & (1 << i))) continue;
    // The target is never above the source, so packing overwrites no slot that is still to be
    // moved.
    if (i != n) moveSlot(i, n);
    ++n;
  }
  if (n <= 1) return 0;
  if (n == 2 && !expandLineToTetrahedron(a, b)) return 0;
  if (n == 3 && !expandTriangleToTetrahedron(a, b)) return 0;
  n = 4;
  resetFacePool();
  const int start[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  SFaceGJK* tet[4];
  for (int f = 0; f < 4; ++f) {
    tet[f] = addFace(start[f][0], start[f][1], start[f][2], 0.0f, FLT_MAX);
    // A face plane through the origin gives no direction to search along, and its dist2 would be a
    // zero divisor below.
    if (!tet[f] || tet[f]->dist2 == 0.0f) return 0;
  }
  if (!heap) return 0;
  // Across each edge of each start face: the neighbour and its number for that edge.
  const int links[4][3][2] = {{{1, 2}, {3, 2}, {2, 0}},
                              {{2, 2}, {3, 0}, {0, 0}},
                              {{0, 2}, {3, 1}, {1, 0}},
                              {{1, 1}, {2, 1}, {0, 1}}};
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) {
      tet[f]->adj[k] = tet[links[f][k][0]];
      tet[f]->adjEdge[k] = links[f][k][1];
    }
  SEdgeBuffer buffer;
  buffer.count = 0;
  buffer.capacity = SEdgeBuffer::kCapacity;
  float upper2 = FLT_MAX;
  SFaceGJK* best = nullptr;
  while (heap) {
    SFaceGJK* F = heap;
    heap = F->next;
    if (F->valid) {
      // The last valid face taken answers: a face removed from the polytope is stale.
      best = F;
      if (n >= kMaxPoints) break;
      supportInto(n, F->closest, a, b);
      const CVector& w = y[n];
      ++n;
      const float far = F->closest * w;
      // far over the length of closest is how far A - B reaches that way, an upper limit on the
      // depth. closest = (2, 0, 0) and w = (3, 1, 0) give 36 / 4 = 9, so a depth of at most 3.
      upper2 = std::fmin(upper2, far * far / F->dist2);
      if (upper2 <= stopFactor * F->dist2) break;
      if (w == y[F->index[0]] || w == y[F->index[1]] || w == y[F->index[2]]) break;
      F->valid = false;
      buffer.count = 0;
      for (int k = 0; k < 3; ++k)
        if (F->adj[k]) F->adj[k]->silhouette(F->adjEdge[k], &w.x, buffer);
      if (buffer.count == 0) return 0;
      SFaceGJK* first = nullptr;
      SFaceGJK* previous = nullptr;
      bool broken = false;
      for (int i = 0; i < buffer.count && !broken; ++i) {
        SFaceGJK* G = buffer.faces[i];
        const int e = buffer.edges[i];
        // The horizon edge is taken backwards to keep the winding. Edge 0 then borders G, edge 1
        // the next new face and edge 2 the one before. F->dist2 as the lower limit stops the
        // candidate distance from falling.
        SFaceGJK* face = addFace(G->index[(e + 1) % 3], G->index[e], n - 1, F->dist2, upper2);
        if (!face) {
          broken = true;
          break;
        }
        face->adj[0] = G;
        face->adjEdge[0] = e;
        G->adj[e] = face;
        G->adjEdge[e] = 0;
        if (previous) {
          face->adj[2] = previous;
          face->adjEdge[2] = 1;
          previous->adj[1] = face;
          previous->adjEdge[1] = 2;
          // Successive horizon edges must share a corner. If they don't, the new faces leave a gap
          // and the search ends with F as its answer.
          if (face->index[0] != previous->index[1]) broken = true;
        } else {
          first = face;
        }
        previous = face;
      }
      if (broken) break;
      first->adj[2] = previous;
      first->adjEdge[2] = 1;
      previous->adj[1] = first;
      previous->adjEdge[1] = 2;
    }
    if (!heap || heap->dist2 > upper2) break;
  }
  if (!best) return 0;
  v[0] = best->closest.x;
  v[1] = best->closest.y;
  v[2] = best->closest.z;
  // The weights that place closest on the face also place pa and pb on the matching corners of A
  // and B, so pa - pb equals v up to rounding.
  const float inv = 1.0f / best->det;
  const int* idx = best->index;
  const CVector wa = pA[idx[0]] + ((pA[idx[1]] - pA[idx[0]]) * best->lambda1 + (pA[idx[2]] - pA[idx[0]]) * best->lambda2) * inv;
  const CVector wb = pB[idx[0]] + ((pB[idx[1]] - pB[idx[0]]) * best->lambda1 + (pB[idx[2]] - pB[idx[0]]) * best->lambda2) * inv;
  pa[0] = wa.x;
  pa[1] = wa.y;
  pa[2] = wa.z;
  pb[0] = wb.x;
  pb[1] = wb.y;
  pb[2] = wb.z;
  return 1;
}

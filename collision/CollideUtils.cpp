/*
 * Supplies the shared steps of the collision tests: projecting shapes onto an axis, clipping point
 * lists and segments against planes, and advancing the time window of moving shapes. The list
 * clippers build planes that keep n . p >= d and hand them one by one to a common routine, which
 * rewrites the list in place. For a moving pair, getTriConfig or getBoxConfig first records the
 * corner order along the axis; axisFind then stores those records whenever the axis gives a later
 * entry, while axisTest updates only the times.
 */
#include "collision/CollideUtils.h"

#include <cfloat>
#include <cmath>

namespace {

// The clippers' working room: the largest list plus the points one plane may add.
constexpr int kClipWorkPoints = SCollidePointList::kMaxPoints + 2;

inline float collideUtilsDot(const float* a, const CVector& p) { return a[0] * p.x + a[1] * p.y + a[2] * p.z; }

// Forces the count into 0 to kMaxPoints, so the fixed work arrays cannot be overrun.
inline int collideUtilsCount(int count) {
  return count < 0 ? 0 : count > SCollidePointList::kMaxPoints ? SCollidePointList::kMaxPoints : count;
}

// One plane clip over points with optional normals and an optional mask. A crossing on the
// edge from a to b is p_b + s_b / (s_b - s_a) (p_a - p_b) and takes b's normal; s_a and
// s_b have opposite signs there, so the division is never by zero.
void collideUtilsClip(int& count, CVector* points, CVector* normals, uint32_t* mask, const float* n, float d,
                      bool edgeFlag) {
  const int nIn = collideUtilsCount(count);
  if (nIn == 0) {
    count = 0;
    return;
  }
  // Moves the plane outward by a relative margin, so rounding does not cut points that lie on it.
  // For d = 100 the margin is about 0.000012; for d = 0 there is none.
  const float threshold = d - FLT_EPSILON * std::fabs(d);
  float s[kClipWorkPoints];
  int inside = 0;
  for (int i = 0; i < nIn; ++i) {
    s[i] = collideUtilsDot(n, points[i]) - threshold;
    if (s[i] >= 0.0f) ++inside;
  }
  if (inside == 0) {
    count = 0;
    return;
  }
  // Nothing is cut, so points, normals and mask stay as they are. A single point ends here or in
  // the branch above, so the code below sees at least two.
  if (inside == nIn) {
    count = nIn;
    return;
  }
  const uint32_t newBit = edgeFlag ? 0u : 1u;
  // A segment is not a closed polygon: the loop below would walk its one edge both ways and emit
  // the crossing twice. Instead the outer end slides to the plane in place and keeps its own
  // normal. With s of 3 inside and -1 outside, it lands 3 / 4 of the way from the inner end.
  if (nIn == 2) {
    const int in = s[0] >= 0.0f ? 0 : 1;
    const int out = 1 - in;
    points[out] = points[in] + (points[out] - points[in]) * (s[in] / (s[in] - s[out]));
    if (mask && !edgeFlag) *mask |= 1u << out;
    count = 2;
    return;
  }
  // Results go to separate arrays because a crossing may be emitted before later input points have
  // been read.
  CVector newPoints[kClipWorkPoints];
  CVector newNormals[kClipWorkPoints];
  uint32_t newMask = 0;
  int m = 0;
  auto emit = [&](const CVector& p, int normalFrom, uint32_t bit) {
    if (m >= SCollidePointList::kMaxPoints) return;  // dropped: see the list's contract
    newPoints[m] = p;
    if (normals) newNormals[m] = normals[normalFrom];
    // Mask bits are renumbered with the points, since dropped and added points shift the indices.
    newMask |= bit << m;
    ++m;
  };
  // Walks the closed outline, emitting each inside corner and then any crossing on the edge that
  // follows, which keeps the winding. A square with one corner outside becomes 3 corners plus 2
  // crossings, 5 points.
  for (int a = 0; a < nIn; ++a) {
    const int b = a + 1 == nIn ? 0 : a + 1;
    const bool aIn = s[a] >= 0.0f;
    const bool bIn = s[b] >= 0.0f;
    if (aIn) emit(points[a], a, mask ? (*mask >> a) & 1u : 0u);
    if (aIn != bIn) emit(points[b] + (points[a] - points[b]) * (s[b] / (s[b] - s[a])), b, newBit);
  }
  for (int i = 0; i < m; ++i) {
    points[i] = newPoints[i];
    if (normals) normals[i] = newNormals[i];
  }
  if (mask) *mask = newMask;
  count = m;
}

inline void collideUtilsPlane(float* out, const CVector& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

}  // namespace

// Prepares the three edge planes so that a point's distance inside edge i is m_avecPlaneNormal[i]
// . p - m_afPlaneD[i]. The base copy must come first, since computeEdges and getNormal work on
// this object's own data.
void SSpaceTri::setup(const SCollisionTri& tri) {
  static_cast<SCollisionTri&>(*this) = tri;
  computeEdges();
  const CVector n = getNormal();
  const CVector* edges[3] = {&m_vecE0, &m_vecE1, &m_vecE2};
  for (int i = 0; i < 3; ++i) {
    // Points inward when the corners run counter-clockwise about n: n = (0, 0, 1) and edge (1, 0,
    // 0) give (0, 1, 0).
    const CVector m = n.crossProduct(*edges[i]);
    const float lenSq = m.lengthSq();
    // A zero-length edge gets a zero normal and so a plane distance of 0, which excludes no point.
    m_avecPlaneNormal[i] = lenSq > 0.0f ? m * (1.0f / std::sqrt(lenSq)) : kZeroVector;
    m_afPlaneD[i] = m_avecPlaneNormal[i] * corner(i);
  }
}

// ---- Projections --------------------------------------------------------------------------

void projectTri(const SCollisionTri& tri, const float* axis, float& min, float& max) {
  const float q0 = collideUtilsDot(axis, tri.m_vecP0);
  const float q1 = collideUtilsDot(axis, tri.m_vecP1);
  const float q2 = collideUtilsDot(axis, tri.m_vecP2);
  // The axis need not be unit length; the interval simply scales with it.
  min = std::fmin(q0, std::fmin(q1, q2));
  max = std::fmax(q0, std::fmax(q1, q2));
}

// Treats the tube as a flat-ended cylinder: half its span along the axis plus the radius times the
// part of the axis perpendicular to the tube. For a span of (0, 0, 4) and radius 1, the z axis
// gives a half width of 2 and the x axis gives 1.
void projectTube(const SBaseTube& tube, const float* axis, float& min, float& max) {
  const float lenSq = tube.m_vecDelta.lengthSq();
  // A tube this short has no usable direction, and lenSq is a divisor below.
  if (lenSq <= FLT_EPSILON) {
    min = kCollideEmptyMin;
    max = kCollideEmptyMax;
    return;
  }
  const CVector a = collisionVector(axis);
  const CVector centre = tube.m_vecStart + tube.m_vecDelta * 0.5f;
  const float q = tube.m_vecDelta * a;
  const float perpSq = a.lengthSq() - q * q / lenSq;
  // Rounding can push perpSq slightly below zero when the axis runs along the tube, so the root is
  // guarded.
  const float perp = perpSq > 0.0f ? tube.m_fRadius * std::sqrt(perpSq) : 0.0f;
  const float c = centre * a;
  const float r = perp + 0.5f * std::fabs(q);
  min = c - r;
  max = c + r;
}

// Half the box's width along a: each half extent weighted by how far its box axis leans along a.
static float collideUtilsBoxRadius(const SBaseBox& box, const CVector& a) {
  return box.m_fH0 * std::fabs(box.m_vecA0 * a) + box.m_fH1 * std::fabs(box.m_vecA1 * a) +
         box.m_fH2 * std::fabs(box.m_vecA2 * a);
}

void projectBoxMin(const SBaseBox& box, const CVector& axis, float& out) {
  out = box.m_vecCentre * axis - collideUtilsBoxRadius(box, axis);
}

void projectBoxMax(const SBaseBox& box, const CVector& axis, float& out) {
  out = box.m_vecCentre * axis + collideUtilsBoxRadius(box, axis);
}

// ---- Clipping -----------------------------------------------------------------------------

void clipPolyPln(SCollidePointList& list, const float* normal, float d) {
  // With a null mask the edge flag has no effect.
  collideUtilsClip(list.count, list.points, list.normals, nullptr, normal, d, true);
}

void clipPolyPlnValid(SCollidePointListValid& list, const float* normal, float d, bool edgeFlag) {
  collideUtilsClip(list.count, list.points, nullptr, &list.cutMask, normal, d, edgeFlag);
}

// Keeps the part of the list inside the prism that the triangle sweeps along its normal. The plane
// normals are not unit length, but d carries the same scale, so the inside test holds. A zero
// normal makes every plane zero and clips nothing.
void clipTri(SCollidePointList& list, const SEdgeTri& tri) {
  const CVector n = tri.getNormal();
  const CVector* edges[3] = {&tri.m_vecE0, &tri.m_vecE1, &tri.m_vecE2};
  for (int i = 0; i < 3 && list.count > 0; ++i) {
    float plane[3];
    const CVector m = n.crossProduct(*edges[i]);
    collideUtilsPlane(plane, m);
    clipPolyPln(list, plane, m * tri.corner(i));
  }
}

void clipTriValid(SCollidePointListValid& list, const SEdgeTri& tri) {
  const CVector n = tri.getNormal();
  const CVector* edges[3] = {&tri.m_vecE0, &tri.m_vecE1, &tri.m_vecE2};
  for (int i = 0; i < 3 && list.count > 0; ++i) {
    float plane[3];
    const CVector m = n.crossProduct(*edges[i]);
    collideUtilsPlane(plane, m);
    // When bit i of the flags is clear, points created by edge i are marked in cutMask; when it is
    // set, a polygon's new points are left unmarked.
    clipPolyPlnValid(list, plane, m * tri.corner(i), (tri.m_nFlags & (1u << i)) != 0);
  }
}

// Each side of the rectangle serves as the normal of the plane through its starting corner. The
// corners must therefore run in order around the rectangle and meet at right angles, but either
// winding works.
void clipRect(SCollidePointList& list, const SBaseRect& rect) {
  const CVector normals[4] = {rect.c0 - rect.c3, rect.c1 - rect.c0, rect.c2 - rect.c1, rect.c3 - rect.c2};
  const CVector* through[4] = {&rect.c3, &rect.c0, &rect.c1, &rect.c2};
  for (int i = 0; i < 4 && list.count > 0; ++i) {
    float plane[3];
    collideUtilsPlane(plane, normals[i]);
    clipPolyPln(list, plane, normals[i] * *through[i]);
  }
}

// Clips to the four sides around the face on axis k; the box stays unbounded along k itself.
void clipBoxFace2(SCollidePointList& list, const SBaseBox& box, int k) {
  for (int i = 0; i < 3 && list.count > 0; ++i) {
    if (i == k) continue;
    const CVector& a = box.axis(i);
    const float h = box.halfExtent(i);
    float plane[3];
    collideUtilsPlane(plane, a);
    // This pair of planes keeps the slab around the centre. With the centre at 5 along a and h =
    // 2, the first has d = 3 and the second d = -7, which leaves 3 to 7.
    clipPolyPln(list, plane, a * box.m_vecCentre - h);
    if (list.count == 0) break;
    collideUtilsPlane(plane, -a);
    clipPolyPln(list, plane, -a * box.m_vecCentre - h);
  }
}

// Clips to the face's side planes, each built from the edge running from the previous corner to
// the current one. The corners must run counter-clockwise about the face normal for the planes to
// face inward. A face without corners leaves the list unchanged.
void clipChFace(SCollidePointList& list, const SCollisionConvexHull::SFace& face, const uint8_t* indices,
                const SCollisionConvexHull& hull) {
  const int n = face.m_nCount;
  if (n <= 0) return;
  for (int j = 0; j < n && list.count > 0; ++j) {
    const CVector& prev = hull.m_pVertices[indices[j == 0 ? n - 1 : j - 1]];
    const CVector& cur = hull.m_pVertices[indices[j]];
    const CVector m = face.m_vecNormal.crossProduct(cur - prev);
    float plane[3];
    collideUtilsPlane(plane, m);
    clipPolyPln(list, plane, m * cur);
  }
}

// Clips the segment p to q, taken as edge a of the triangle, to the side planes of hull face f.
// Both ends are changed in place, possibly even when the result is 0, because an earlier plane may
// have shortened the segment before a later one rejects it.
int clipChSegment(CVector& p, CVector& q, bool& pFlag, bool& qFlag, const SCollisionTri& tri, int a, int f,
                  const SCollisionConvexHull& hull) {
  const int b = a == 2 ? 0 : a + 1;
  // An end that is never cut is still a triangle corner and keeps the corner's flag. A cut end
  // lies within the edge, so it takes the edge's flag instead.
  pFlag = (tri.m_nFlags & (kTriVert0 << a)) != 0;
  qFlag = (tri.m_nFlags & (kTriVert0 << b)) != 0;
  const bool edgeFlag = (tri.m_nFlags & (kTriEdge0 << a)) != 0;
  const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
  const uint8_t* indices = hull.m_pFaces[f];
  const int n = face.m_nCount;
  for (int j = 0; j < n; ++j) {
    const CVector& prev = hull.m_pVertices[indices[j == 0 ? n - 1 : j - 1]];
    const CVector& cur = hull.m_pVertices[indices[j]];
    const CVector m = face.m_vecNormal.crossProduct(cur - prev);
    const float sp = m * (p - cur);
    const float sq = m * (q - cur);
    const bool pIn = sp >= 0.0f;
    const bool qIn = sq >= 0.0f;
    if (pIn && qIn) continue;
    if (!pIn && !qIn) {
      pFlag = false;
      qFlag = false;
      return 0;
    }
    const CVector d = q - p;
    if (pIn) {
      // The ends have opposite signs here, so the divisor is not zero. With sp = 3 and sq = -1 the
      // factor is -1 / -4 = 0.25, and q moves back a quarter of the segment.
      q = q - d * (sq / (sq - sp));
      qFlag = edgeFlag;
    } else {
      p = p - d * (sp / (sq - sp));
      pFlag = edgeFlag;
    }
  }
  return 1;
}

// The same clip without flags and with a margin: the 0.01 added below lets an end lie slightly
// outside each edge plane, and cut ends land on that widened limit.
int clipChSegment(CVector& p, CVector& q, int f, const SCollisionConvexHull& hull) {
  const SCollisionConvexHull::SFace& face = hull.m_pPlanes[f];
  const uint8_t* indices = hull.m_pFaces[f];
  const int n = face.m_nCount;
  for (int j = 0; j < n; ++j) {
    const CVector& prev = hull.m_pVertices[indices[j == 0 ? n - 1 : j - 1]];
    const CVector& cur = hull.m_pVertices[indices[j]];
    float length;
    const CVector m = collisionDirection(face.m_vecNormal.crossProduct(cur - prev), length);
    const float sp = m * (p - cur) + 0.01f;
    const float sq = m * (q - cur) + 0.01f;
    const bool pIn = sp >= 0.0f;
    const bool qIn = sq >= 0.0f;
    if (pIn && qIn) continue;
    if (!pIn && !qIn) return 0;
    const CVector d = q - p;
    if (pIn)
      q = q - d * (sq / (sq - sp));
    else
      p = p - d * (sp / (sq - sp));
  }
  return 1;
}

// ---- Moving separating axes ---------------------------------------------------------------

void getTriConfig(SContactConfig& cfg, const SCollisionTri& tri, const float* axis) {
  const float q[3] = {collideUtilsDot(axis, tri.m_vecP0), collideUtilsDot(axis, tri.m_vecP1),
                      collideUtilsDot(axis, tri.m_vecP2)};
  // Sorts the corners by projection, o0 lowest and o2 highest. Ties still give a full order: 1, 1,
  // 3 yields 0, 1, 2.
  int o0, o1, o2;
  if (q[0] <= q[1]) {
    if (q[1] <= q[2]) {
      o0 = 0, o1 = 1, o2 = 2;
    } else if (q[0] <= q[2]) {
      o0 = 0, o1 = 2, o2 = 1;
    } else {
      o0 = 2, o1 = 0, o2 = 1;
    }
  } else {
    if (q[1] >= q[2]) {
      o0 = 2, o1 = 1, o2 = 0;
    } else if (q[0] >= q[2]) {
      o0 = 1, o1 = 2, o2 = 0;
    } else {
      o0 = 1, o1 = 0, o2 = 2;
    }
  }
  cfg.index[0] = o0;
  cfg.index[1] = o1;
  cfg.index[2] = o2;
  cfg.min = q[o0];
  cfg.mid = q[o1];
  cfg.max = q[o2];
  // An absolute tolerance on the raw projections, so its effect depends on the axis length.
  // Projections 0, 0.006 and 0.012 form kTriMinEdge: both neighbouring pairs are within 1/128, but
  // the ends are not, and the lower pair is tested first.
  const float tol = 1.0f / 128.0f;
  const bool minMid = std::fabs(cfg.min - cfg.mid) <= tol;
  if (minMid && std::fabs(cfg.min - cfg.max) <= tol)
    cfg.kind = SContactConfig::kTriFace;
  else if (minMid)
    cfg.kind = SContactConfig::kTriMinEdge;
  else if (std::fabs(cfg.mid - cfg.max) <= tol)
    cfg.kind = SContactConfig::kTriMaxEdge;
  else
    cfg.kind = SContactConfig::kTriDistinct;
}

namespace {

// Puts the lower face in index 0 to 3 and the upper in 4 to 7. first is the lower face when the
// box axis points along the tested axis; otherwise the two swap.
void collideUtilsSetFaces(SContactConfig& cfg, bool positive, const int (&first)[4], const int (&second)[4]) {
  const int* lo = positive ? first : second;
  const int* hi = positive ? second : first;
  for (int i = 0; i < 4; ++i) {
    cfg.index[i] = lo[i];
    cfg.index[4 + i] = hi[i];
  }
  cfg.kind = SContactConfig::kBoxFace;
}

// The edge case: by the signs of the two axes that are not perpendicular.
void collideUtilsSetEdges(SContactConfig& cfg, bool s1, bool s2, const int (&edges)[4][2]) {
  const int which = s1 ? (s2 ? 0 : 1) : (s2 ? 2 : 3);
  cfg.index[0] = edges[which][0];
  cfg.index[1] = edges[which][1];
  // The table lists edges so that entries which add up to 3 are diagonally opposite. If entry 1 is
  // lowest, entry 2 is highest.
  cfg.index[6] = edges[3 - which][0];
  cfg.index[7] = edges[3 - which][1];
  cfg.kind = SContactConfig::kBoxEdge;
}

}  // namespace

// Classes the box by how many of its axes are perpendicular to the tested axis: two leave a face
// at each end, one an edge, none a vertex. Bit i of a corner number stands for the positive side
// of box axis i, and all the tables below follow that numbering.
void getBoxConfig(SContactConfig& cfg, const SBaseBox& box, const float* axis) {
  const float p0 = collideUtilsDot(axis, box.m_vecA0);
  const float p1 = collideUtilsDot(axis, box.m_vecA1);
  const float p2 = collideUtilsDot(axis, box.m_vecA2);
  const bool perp0 = std::fabs(p0) < FLT_EPSILON;
  const bool perp1 = std::fabs(p1) < FLT_EPSILON;
  const bool perp2 = std::fabs(p2) < FLT_EPSILON;
  const float r0 = box.m_fH0 * std::fabs(p0);
  const float r1 = box.m_fH1 * std::fabs(p1);
  const float r2 = box.m_fH2 * std::fabs(p2);
  for (int i = 0; i < 8; ++i) cfg.index[i] = 0;
  float r;
  // Terms of perpendicular axes are left out of r. A zero axis also lands here and gets an
  // interval of no width.
  if (perp0 && perp1) {
    r = r2;
    collideUtilsSetFaces(cfg, p2 > 0.0f, {0, 1, 3, 2}, {6, 7, 5, 4});
  } else if (perp0 && perp2) {
    r = r1;
    collideUtilsSetFaces(cfg, p1 > 0.0f, {4, 5, 1, 0}, {2, 3, 7, 6});
  } else if (perp0) {
    r = r1 + r2;
    collideUtilsSetEdges(cfg, p1 > 0.0f, p2 > 0.0f, {{0, 1}, {4, 5}, {2, 3}, {6, 7}});
  } else if (perp1 && perp2) {
    r = r0;
    collideUtilsSetFaces(cfg, p0 > 0.0f, {0, 2, 6, 4}, {5, 7, 3, 1});
  } else if (perp1) {
    r = r0 + r2;
    collideUtilsSetEdges(cfg, p0 > 0.0f, p2 > 0.0f, {{0, 2}, {4, 6}, {1, 3}, {5, 7}});
  } else if (perp2) {
    r = r0 + r1;
    collideUtilsSetEdges(cfg, p0 > 0.0f, p1 > 0.0f, {{0, 4}, {2, 6}, {1, 5}, {3, 7}});
  } else {
    r = r0 + r1 + r2;
    // The lowest corner lies on the negative side of each axis with a positive product. Products
    // 0.5, -0.5 and 0.7 give k = 2, and flipping all three bits gives 5, the highest corner.
    const int k = (p0 <= 0.0f ? 1 : 0) | (p1 <= 0.0f ? 2 : 0) | (p2 <= 0.0f ? 4 : 0);
    cfg.index[0] = k;
    cfg.index[7] = 7 - k;
    cfg.kind = SContactConfig::kBoxVertex;
  }
  const float c = collideUtilsDot(axis, box.m_vecCentre);
  cfg.min = c - r;
  // A box has no middle corner, so this is only a filler value.
  cfg.mid = kCollideEmptyMax;
  cfg.max = c + r;
}

namespace {

// The step both forms share; raised reports that tFirst rose (side set).
bool collideUtilsAxisStep(float& tFirst, float& tLast, int& side, bool& raised, float speed, float uMin,
                          float uMax, float vMin, float vMax, float tMax) {
  raised = false;
  // V, which moves at speed relative to U, starts below it and must move up to meet it. The gap
  // over the speed is the entry time, and a later entry than those so far takes over. The exit
  // time comes when V's minimum passes U's maximum.
  if (vMax < uMin) {
    if (speed <= 0.0f) return false;
    float t = (uMin - vMax) / speed;
    if (t > tFirst) {
      tFirst = t;
      side = 0;
      raised = true;
    }
    if (tFirst > tMax) return false;
    t = (uMax - vMin) / speed;
    if (t < tLast) tLast = t;
  } else if (uMax < vMin) {
    // V starts above and needs a negative speed. With U from 0 to 1, V from 3 to 4 and speed -2,
    // entry is (1 - 3) / -2 = 1 and exit is (0 - 4) / -2 = 2.
    if (speed >= 0.0f) return false;
    float t = (uMax - vMin) / speed;
    if (t > tFirst) {
      tFirst = t;
      side = 1;
      raised = true;
    }
    if (tFirst > tMax) return false;
    t = (uMin - vMax) / speed;
    if (t < tLast) tLast = t;
  } else {
    // Intervals that already overlap or touch can only bring the exit time forward. Without motion
    // along this axis they stay that way, and dividing by the speed must be avoided.
    if (speed == 0.0f) return true;
    const float t = speed > 0.0f ? (uMax - vMin) / speed : (uMin - vMax) / speed;
    if (t < tLast) tLast = t;
  }
  // Once the latest entry passes the earliest exit, no moment is left at which all axes overlap.
  return tFirst <= tLast;
}

}  // namespace

bool axisFind(SPrimPrimAS& state, const float* w, const float* axis, const SContactConfig& cfgU,
              const SContactConfig& cfgV, float tMax) {
  const float speed = w[0] * axis[0] + w[1] * axis[1] + w[2] * axis[2];
  bool raised;
  const bool result = collideUtilsAxisStep(state.tFirst, state.tLast, state.side, raised, speed, cfgU.min,
                                           cfgU.max, cfgV.min, cfgV.max, tMax);
  // Copied only for the axis with the latest entry so far, since that is where the shapes first
  // meet. Otherwise the earlier axis and its records stay.
  if (raised) {
    state.axis = collisionVector(axis);
    state.cfgU = cfgU;
    state.cfgV = cfgV;
  }
  return result;
}

bool axisTest(float& tFirst, float& tLast, const float* axis, const float* w, float uMin, float uMax, float vMin,
              float vMax, float tMax) {
  const float speed = w[0] * axis[0] + w[1] * axis[1] + w[2] * axis[2];
  // The side is needed by the shared step but dropped here.
  int side = 0;
  bool raised;
  return collideUtilsAxisStep(tFirst, tLast, side, raised, speed, uMin, uMax, vMin, vMax, tMax);
}

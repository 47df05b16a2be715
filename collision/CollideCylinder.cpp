/*
 * Collides a flat-ended cylinder with a triangle, at rest and moving. At rest,
 * cylinderPenetrateTriangle drops cylinders behind the plane, then has findAxisTriCyl search for
 * the direction of least overlap. The kind of that axis selects how contacts are made: from an end
 * face, from a line on the side, from triangle edges cut by clipLnCyl, or from one stored point.
 * These paths report through createResult. The moving test is separate: it filters by direction
 * and bounds, then hands over to the edge sweep.
 */
#include "collision/CollideCylinder.h"

#include "collision/CollideDist.h"
#include "collision/CollisionInfo.h"
#include "physics/core/Ellipse.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

const float kCylAxisParallel = 0.99999976f;

// Keeps the shallower axis; on a tie the earlier one stays. res.point is left as it was, which
// does no harm because contacts for the kinds offered this way do not read it.
inline void collideCylOffer(SAxisResult& res, int kind, const CVector& axis, float depth) {
  if (depth < res.depth) {
    res.kind = kind;
    res.axis = axis;
    res.depth = depth;
  }
}

// As above, but also stores the touching point, which cylinderPenetrateTriangle may use directly
// as the contact for kinds 4 to 6.
inline void collideCylOffer(SAxisResult& res, int kind, const CVector& axis, float depth, const CVector& point) {
  if (depth < res.depth) {
    res.kind = kind;
    res.axis = axis;
    res.depth = depth;
    res.point = point;
  }
}

// The two overlaps of the triangle and the cylinder on an axis: cylinder max - triangle
// min and triangle max - cylinder min.
void collideCylOverlaps(const SSpaceTri& tri, const SCollisionCylinder& cyl, const CVector& axis, float& d1,
                        float& d2) {
  // The axis must be of unit length for the results to be depths. A negative value in either means
  // the shapes are apart on this axis.
  float tmin, tmax, cmin, cmax;
  projectTri(tri, &axis.x, tmin, tmax);
  projectTube(cyl, &axis.x, cmin, cmax);
  d1 = cmax - tmin;
  d2 = tmax - cmin;
}

}  // namespace

// Returns false on a separating axis or a degenerate triangle, and res may then be partly filled.
// On true, res.axis is the way the cylinder would move to get clear and res.depth how far. Kinds:
// 1 normal, 2 and 3 the cylinder's axis both ways, 4 rim against edge, 5 closest approach, 6 edge
// across the core, 7 edge at right angles to the axis.
bool findAxisTriCyl(SAxisResult& res, const SSpaceTri& tri, const SCollisionCylinder& cyl) {
  const CVector n = tri.getNormal();
  const CVector& a = cyl.m_vecAxis;
  const float r = cyl.m_fRadius;
  const float h = cyl.m_fHalfLength;
  const float planeOffset = n * tri.m_vecP0;
  const CVector c = cyl.m_vecStart + cyl.m_vecDelta * 0.5f;
  // Clamped because rounding can push the product past 1.
  const float cosA = std::fmax(-1.0f, std::fmin(1.0f, a * n));
  // 1. The normal.
  const float half = h * std::fabs(cosA) + r * std::sqrt(std::fmax(0.0f, 1.0f - cosA * cosA));
  // half is the cylinder's reach along the normal, one part from its length and one from its
  // radius. With h = 1, r = 0.5 and cosA = 0.6 it is 0.6 + 0.4 = 1.0.
  const float cn = c * n;
  if (cn + half < planeOffset || cn - half > planeOffset) return false;
  // Set without comparing, which gives the later offers a depth to beat.
  res.kind = 1;
  res.axis = n;
  res.depth = planeOffset - (cn - half);
  res.point = kZeroVector;
  // 2. The cylinder's axis.
  if (std::fabs(cosA) < kCylAxisParallel) {
    float tmin, tmax;
    projectTri(tri, &a.x, tmin, tmax);
    const float lo = a * cyl.m_vecStart;
    const float hi = lo + 2.0f * h;
    if (tmax < lo || tmin > hi) return false;
    // Moving the cylinder along a until its low end reaches the triangle's top takes tmax - lo;
    // the next line is the same move the other way.
    collideCylOffer(res, 2, a, tmax - lo);
    collideCylOffer(res, 3, -a, hi - tmin);
  }
  // 3. Closest approach.
  float u = 0.0f, v = 0.0f, sigma = 0.0f;
  // u and v locate the nearest point on the triangle, sigma the nearest one on the core segment.
  // No point of the cylinder is farther than the radius from that segment, so a larger distance
  // proves a gap.
  const float distSq = dt2TRSG(tri, &cyl.m_vecStart.x, &cyl.m_vecDelta.x, &u, &v, &sigma);
  if (distSq < 0.0f || distSq > cyl.m_fRadiusSq) return false;  // degenerate triangles never touch
  const CVector q = tri.m_vecP0 + (tri.m_vecP1 - tri.m_vecP0) * u + (tri.m_vecP2 - tri.m_vecP0) * v;
  const CVector edges[3] = {tri.m_vecE0, tri.m_vecE1, tri.m_vecE2};
  // Closer than 0.01 the connecting vector is too short to give a reliable direction, so the
  // branch below uses edge and core cross products instead.
  if (distSq > 0.0001f) {
    float length;
    const CVector dir = collisionDirection(cyl.m_vecStart + cyl.m_vecDelta * sigma - q, length);
    collideCylOffer(res, 5, dir, r - std::sqrt(distSq), q);
  } else if (res.depth > r - 0.01f) {
    const CVector& delta = cyl.m_vecDelta;
    for (int i = 0; i < 3; ++i) {
      const CVector& e = edges[i];
      const CVector A = delta.crossProduct(e);
      const float lenSq = A.lengthSq();
      if (lenSq < 0.0001f) continue;
      const CVector Ahat = A * ((cosA > 0.0f ? 1.0f : -1.0f) / std::sqrt(lenSq));
      const CVector& p = tri.corner(i);
      const CVector w = p - c;
      // Parameter of the point on the edge's line nearest to the cylinder's axis line. It is not
      // clamped to the edge.
      const float t = ((delta * e) * (delta * w) - delta.lengthSq() * (e * w)) / lenSq;
      collideCylOffer(res, 6, -Ahat, (c - p) * Ahat + r, p + e * t);
    }
  }
  // 4. A closest point well inside the side settles it.
  if (std::fabs(sigma) <= FLT_EPSILON)
    sigma = 0.0f;
  else if (std::fabs(1.0f - sigma) <= FLT_EPSILON)
    sigma = 1.0f;
  else if ((1.0f - std::fabs(1.0f - 2.0f * sigma)) * h >= r)
    return true;
  // 5. An end face parallel to the plane has no rim family.
  const float nu = n * cyl.m_vecPerp0, nv = n * cyl.m_vecPerp1;
  if (std::fabs(cosA) >= kCylAxisParallel || std::sqrt(nu * nu + nv * nv) < FLT_EPSILON) return true;
  // 6. End-face rims against the edges.
  for (int i = 0; i < 3; ++i) {
    float eLen;
    const CVector ehat = collisionDirection(edges[i], eLen);
    // Ahat and B span the plane seen when looking along the edge, in which the edge is a point and
    // the end circle an ellipse. An edge parallel to the cylinder's axis has no such frame and is
    // skipped.
    const CVector A = ehat.crossProduct(a);
    const float aSq = A.lengthSq();
    if (aSq < 0.0001f) continue;
    const float aLen = std::sqrt(aSq);
    const CVector Ahat = A * (1.0f / aLen);
    const CVector B = Ahat.crossProduct(ehat);
    float d1, d2;
    // With the edge at right angles to the axis, the end circle is seen edge-on and B is
    // practically the axis itself, so plain overlaps on B replace the ellipse.
    if (aSq > 0.9999f) {
      collideCylOverlaps(tri, cyl, B, d1, d2);
      if (d1 < 0.0f || d2 < 0.0f) return false;
      collideCylOffer(res, 7, -B, d1);
      collideCylOffer(res, 7, B, d2);
      continue;
    }
    const CVector& p = tri.corner(i);
    const CVector w = c - p;
    const float wA = std::fabs(w * Ahat);
    // Ahat is perpendicular to both lines, so wA is the distance between the edge's line and the
    // cylinder's axis. Beyond r the edge misses the side.
    if (wA > r) continue;
    // B leans the same way as a, so the sign of B * w tells which end face is the nearer one to
    // the edge.
    const CVector cc = (B * w) < 0.0f ? c + a * h : c - a * h;
    const float s = (cc - p) * ehat;
    // The end circle spans r * aLen either way along the edge. Skip the edge if that span, with
    // 0.01 of slack, misses its length.
    if (s < -(0.01f + r * aLen) || s > 0.01f + r * aLen + eLen) continue;
    const float Ba = std::fabs(B * a);
    // Positive while the edge, seen along B, lies between the cylinder's middle and the chosen
    // end's centre; negative once it is past that centre.
    const float g = h * Ba - std::fabs(w * B);
    if (g > 0.0f && g + Ba * (wA - r) > 0.0f) continue;
    const float z0 = a * (p - c);
    const float z1 = a * (tri.corner(i == 2 ? 0 : i + 1) - c);
    // Both corners beyond the same end of the cylinder, with slack, so the whole edge is out of
    // reach.
    if (z0 * z1 > 0.0f && std::fmin(std::fabs(z0), std::fabs(z1)) > h + 0.01f) continue;
    // The end circle seen along the edge: r wide along Ahat and shortened along B by the edge's
    // lean. With r = 0.5 and ehat * a = 0.6 the half-widths are 0.5 and 0.3.
    SEllipse ellipse{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, r, r * std::fabs(ehat * a)};
    const float P[2] = {Ahat * (p - cc), B * (p - cc)};
    // The sign of g picks the mode. Within 0.01 of zero it is not trusted and both modes are
    // tried.
    const int modes[2] = {g > 0.01f ? 1 : 0, 1};
    const int modeCount = (g < -0.01f || g > 0.01f) ? 1 : 2;
    for (int k = 0; k < modeCount; ++k) {
      float closest[2], nu2[2];
      distPtEll(P, ellipse, closest, nu2, modes[k]);
      const CVector N = Ahat * nu2[0] + B * nu2[1];
      const float alpha = N * cyl.m_vecPerp0, beta = N * cyl.m_vecPerp1;
      const float ab = std::sqrt(alpha * alpha + beta * beta);
      // The point of the end circle farthest along N, found by scaling N's part within the end
      // face to length r. If N has no such part the centre is used.
      const CVector rim = ab > 0.0f ? cc + (cyl.m_vecPerp0 * alpha + cyl.m_vecPerp1 * beta) * (r / ab) : cc;
      collideCylOverlaps(tri, cyl, N, d1, d2);
      if (d1 < 0.0f || d2 < 0.0f) return false;
      collideCylOffer(res, 4, -N, d1, rim);
      collideCylOffer(res, 4, N, d2, rim);
    }
  }
  return true;
}

// Writes the parameters where the whole line through seg crosses the cylinder's surface, up to
// two, and returns how many. They are neither sorted nor limited to 0..1, so the caller does both.
// out needs room for two.
int clipLnCyl(const SBaseSeg& seg, const SCollisionCylinder& cyl, float* out) {
  const CVector& d = seg.delta;
  if (d.lengthSq() <= FLT_EPSILON) return 0;
  const CVector c = cyl.m_vecStart + cyl.m_vecDelta * 0.5f;
  const CVector q = seg.origin - c;
  const CVector &u = cyl.m_vecPerp0, &v = cyl.m_vecPerp1, &a = cyl.m_vecAxis;
  const float du = d * u, dv = d * v, da = d * a;
  const float qu = q * u, qv = q * v, qa = q * a;
  const float r = cyl.m_fRadius, h = cyl.m_fHalfLength;
  // Side hits solve A t^2 - 2 b t + B = 0. Starting 2 to the side with d = 4 across and r = 1, A =
  // 16, B = 3 and b = 8; the root is 4 and the hits are 0.25 and 0.75.
  const float A = du * du + dv * dv;
  const float B = qu * qu + qv * qv - r * r;
  const float b = -(qu * du + qv * dv);
  // Parallel to the axis the quadratic has no usable leading term, so the line either misses or
  // passes through both end planes.
  if (A <= FLT_EPSILON) {
    if (qu * qu + qv * qv > r * r || da == 0.0f) return 0;
    out[0] = (h - qa) / da;
    out[1] = (-h - qa) / da;
    return 2;
  }
  const float disc = b * b - A * B;
  // Across the axis the height is constant, so one height check decides and the end planes, which
  // would need a division by da, are left out.
  if (std::fabs(da) <= FLT_EPSILON) {
    if (std::fabs(qa) > h || disc < 0.0f) return 0;
    if (disc > 0.0f) {
      const float root = std::sqrt(disc);
      out[0] = (b - root) / A;
      out[1] = (b + root) / A;
      return 2;
    }
    out[0] = b / A;
    return 1;
  }
  int count = 0;
  const float ends[2] = {(h - qa) / da, (-h - qa) / da};
  for (float t : ends) {
    const float pu = qu + t * du, pv = qv + t * dv;
    // An end-plane crossing counts if it falls within the end disc. Two of these are the full
    // answer, since a line crosses a convex surface at most twice.
    if (pu * pu + pv * pv <= r * r) out[count++] = t;
  }
  if (count == 2) return 2;
  if (disc < 0.0f) return 0;
  const float lo = std::fmin(ends[0], ends[1]), hi = std::fmax(ends[0], ends[1]);
  const float root = std::sqrt(disc);
  const float sides[2] = {(b - root) / A, (b + root) / A};
  const int sideCount = disc > 0.0f ? 2 : 1;
  for (int k = 0; k < sideCount && count < 2; ++k) {
    const float t = sideCount == 1 ? b / A : sides[k];
    // A side hit counts only between the two end planes. The loop's limit on count keeps out from
    // overflowing.
    if (t >= lo && t <= hi && std::fabs(qa + t * da) <= h) out[count++] = t;
  }
  return count;
}

// ---- Contacts -------------------------------------------------------------------------------

bool SCollisionInfoODE::cylinderPenetrateTriangle(const SCollisionCylinder& cyl, const SCollisionTri& triIn) {
  const CVector n = triIn.getNormal();
  const float planeOffset = n * triIn.m_vecP0;
  const float h0 = n * cyl.m_vecStart - planeOffset;
  const float h1 = h0 + n * cyl.m_vecDelta;
  // The triangle is one-sided: with both end centres on or behind its plane there is no contact.
  if (h0 <= 0.0f && h1 <= 0.0f) return false;
  SSpaceTri tri;
  tri.setup(triIn);
  SAxisResult res;
  if (!findAxisTriCyl(res, tri, cyl) || res.axis.lengthSq() < 0.01f) return false;
  const float an = cyl.m_vecAxis * n;
  const float q = an * an;
  // q is the squared cosine between axis and normal, so 0.5 is 45 degrees. Steeper cylinders rest
  // on an end face, flatter ones on their side.
  auto asNormal = [&]() { return q > 0.5f ? resultCylCap_Tri(cyl, tri) : resultCylAxis_Tri(cyl, tri); };
  switch (res.kind) {
    case 1:
      return asNormal();
    case 2:
    case 3:
      // If no edge yields a contact, for instance when the end face lies wholly inside the
      // triangle, the normal-based contacts are tried.
      return resultClipTriToCyl(res, cyl, tri) || asNormal();
    case 7:
      return resultClipTriToCyl(res, cyl, tri);
    case 4:
    case 5:
    case 6: {
      const float d = n * res.axis;
      // An axis this close to the normal is handled as a face contact, on the end when upright and
      // on the side when lying flat.
      if (d > 0.99f) {
        if (q > 0.95f) return resultCylCap_Tri(cyl, tri);
        if (q < 0.01f) return resultCylAxis_Tri(cyl, tri);
        return false;
      }
      // Axes nearly within the plane, or nearly opposite to the normal, take their contacts from
      // the cut edges; the remaining ones use the single stored point.
      if (std::fabs(d) < 0.1f || std::fabs(d) > 0.995f) return resultClipTriToCyl(res, cyl, tri);
      createResult(&res.point.x, &res.axis.x, res.depth, &triIn, 0.0f, 0.0f, nullptr);
      return true;
    }
    default:
      return false;
  }
}

namespace {

// Reports the points of a clipped list whose mask bit is clear and whose depth below the
// plane exceeds -0.01, the first only when onlyFirst.
bool collideCylReport(SCollisionInfoODE& query, const SCollidePointListValid& list, const SSpaceTri& tri,
                      bool onlyFirst) {
  const CVector n = tri.getNormal();
  const float planeOffset = n * tri.m_vecP0;
  bool made = false;
  const int count = onlyFirst && list.count > 1 ? 1 : list.count;
  for (int i = 0; i < count; ++i) {
    if (list.cutMask & (1u << i)) continue;
    const CVector& x = list.points[i];
    const float depth = planeOffset - n * x;
    // Points up to 0.01 above the plane are still reported, with their depth raised to zero.
    if (depth > -0.01f) made |= query.createResult(&x.x, &n.x, std::fmax(depth, 0.0f), &tri, 0.0f, 0.0f, nullptr);
  }
  return made;
}

}  // namespace

bool SCollisionInfoODE::resultCylCap_Tri(const SCollisionCylinder& cyl, const SSpaceTri& tri) {
  const CVector n = tri.getNormal();
  const CVector& a = cyl.m_vecAxis;
  const float r = cyl.m_fRadius;
  const float planeOffset = n * tri.m_vecP0;
  const float an = a * n;
  // The end facing the triangle: if the axis runs against the normal, that is the far end.
  const CVector cc = an < 0.0f ? cyl.m_vecStart + cyl.m_vecDelta : cyl.m_vecStart;
  const float D = planeOffset - n * cc;
  // The left side is the depth of the cylinder's middle, so a cylinder more than half through is
  // refused.
  if (D - cyl.m_fHalfLength * std::fabs(an) > 0.0f) return false;
  const bool tilted = std::fabs(an) <= 0.99999523f;
  float length;
  // The direction within the end face that drops fastest towards the plane. An upright cylinder
  // has none, so a fixed perpendicular is used.
  const CVector dvec = tilted ? collisionDirection(a * an - n, length) : cyl.m_vecPerp0;
  const CVector P = cc + dvec * r;
  const float H = planeOffset - n * P;
  float g = 2.0f;
  if (tilted && H - D > 0.0f) {
    // Radii from the lowest rim point P, across the face, to where it meets the plane. H = 0.3 and
    // D = 0.1 give 1.5; 2 stands for the whole diameter.
    g = H / (H - D);
    if (g >= 2.0f || g < 0.0f) g = 2.0f;
  }
  SCollidePointListValid first;
  first.count = 2;
  first.cutMask = 0;
  first.points[0] = P;
  first.points[1] = P - dvec * (g * r);
  clipTriValid(first, tri);
  // With a short submerged stretch, the first point of the clipped list is enough.
  bool made = collideCylReport(*this, first, tri, g < 1.25f);
  const CVector that = dvec.crossProduct(a);
  SCollidePointListValid chord;
  chord.count = 2;
  chord.cutMask = 0;
  // A second line across the face spreads the contacts sideways: through the centre at full width
  // when that is submerged, otherwise at the waterline and narrowing with g, so g = 0.25 gives a
  // half-width of r / 2.
  if (g >= 1.0f) {
    chord.points[0] = cc + that * r;
    chord.points[1] = cc - that * r;
  } else {
    const CVector mid = P - dvec * (g * r);
    chord.points[0] = mid + that * (r * std::sqrt(g));
    chord.points[1] = mid - that * (r * std::sqrt(g));
  }
  clipTriValid(chord, tri);
  made |= collideCylReport(*this, chord, tri, false);
  return made;
}

bool SCollisionInfoODE::resultCylAxis_Tri(const SCollisionCylinder& cyl, const SSpaceTri& tri) {
  const CVector n = tri.getNormal();
  const CVector& a = cyl.m_vecAxis;
  const float planeOffset = n * tri.m_vecP0;
  const float wn = n * a;
  float length;
  // Moves the core line by the radius, at right angles to the axis and towards the plane, onto the
  // lowest line of the side.
  CVector start = cyl.m_vecStart + collisionDirection(a * wn - n, length) * cyl.m_fRadius;
  CVector dir = cyl.m_vecDelta;
  // Turned round so that start is the deeper end.
  if (wn < 0.0f) {
    start += cyl.m_vecDelta;
    dir = -dir;
  }
  SCollidePointList list;
  list.count = 2;
  list.points[0] = start;
  list.points[1] = start + dir;
  list.normals[0] = list.normals[1] = n;
  for (int i = 0; i < 3 && list.count > 0; ++i) clipPolyPln(list, &tri.m_avecPlaneNormal[i].x, tri.m_afPlaneD[i]);
  bool made = false;
  for (int i = 0; i < list.count; ++i) {
    const CVector& x = list.points[i];
    const float depth = planeOffset - n * x;
    if (depth < 0.0f) continue;
    // The point is lifted along the normal onto the triangle's plane, while the reported depth
    // stays that of the original point.
    const CVector point = x + n * depth;
    made |= createResult(&point.x, &n.x, depth, &tri, 0.0f, 0.0f, nullptr);
  }
  return made;
}

bool SCollisionInfoODE::resultClipTriToCyl(const SAxisResult& res, const SCollisionCylinder& cyl,
                                           const SSpaceTri& tri) {
  const CVector& ax = res.axis;
  const float au = ax * cyl.m_vecPerp0, av = ax * cyl.m_vecPerp1;
  // The cylinder's lowest value on the contact axis: the lower end centre less the radius's share
  // on that axis.
  const float S = std::fmin(ax * cyl.m_vecStart, ax * (cyl.m_vecStart + cyl.m_vecDelta)) -
                  cyl.m_fRadius * std::sqrt(au * au + av * av);
  const CVector edges[3] = {tri.m_vecE0, tri.m_vecE1, tri.m_vecE2};
  bool made = false;
  for (int i = 0; i < 3; ++i) {
    const CVector& p = tri.corner(i);
    float t[2];
    int count = clipLnCyl(SBaseSeg{p, edges[i]}, cyl, t);
    // Two crossings bound the part inside the cylinder; it is cut to the edge's own 0..1 range,
    // and an inverted range means the edge misses. A single crossing is just kept or dropped.
    if (count == 2) {
      if (t[0] > t[1]) std::swap(t[0], t[1]);
      t[0] = std::fmax(t[0], 0.0f);
      t[1] = std::fmin(t[1], 1.0f);
      if (t[0] > t[1]) count = 0;
    } else if (count == 1 && (t[0] < 0.0f || t[0] > 1.0f)) {
      count = 0;
    }
    for (int k = 0; k < count; ++k) {
      const float param = t[k];
      // An inside stretch that starts at the edge's far end is one corner, which the next edge has
      // as its start.
      if (param < 0.0f || param > 1.0f || (k == 0 && param >= 1.0f)) continue;
      uint32_t flag;
      if (param == 0.0f)
        flag = kTriVert0 << i;
      else if (param == 1.0f)
        flag = kTriVert0 << (i == 2 ? 0 : i + 1);
      else
        flag = kTriEdge0 << i;
      // Exactly 0 or 1, as the clamping above produces, means a corner, and other values the edge.
      // Features whose flag is not set on the triangle make no contact.
      if (!(tri.m_nFlags & flag)) continue;
      const CVector x = p + edges[i] * param;
      // Height of the point above the cylinder's lowest value, kept between zero and the found
      // depth. With S = -1, a point at -0.7 and res.depth 0.2, 0.3 becomes 0.2.
      const float depth = std::fmax(0.0f, std::fmin(ax * x - S, res.depth));
      made |= createResult(&x.x, &ax.x, depth, &tri, 0.0f, 0.0f, nullptr);
    }
  }
  return made;
}

bool CCollisionInfo::cylinderSweepTriangle(const SCollisionCylinder& cyl, const SCollisionTri& tri) {
  const CVector n = tri.getNormal();
  // Only motion against the normal can hit; moving along the plane or away from it is refused.
  if (m_vecMotion * n >= 0.0f) return false;
  int codes[3];
  for (int k = 0; k < 3; ++k) codes[k] = m_bounds.codePoint(tri.corner(k));
  // A bit shared by all three corner codes puts them beyond the same side of the bounds, so the
  // triangle cannot reach in.
  if (codes[0] & codes[1] & codes[2]) return false;
  // Set just for the duration of the edge sweep. Keep the reset below on every path out, or the
  // pointer would outlast this triangle's test.
  m_pCurrentTri = &tri;
  const bool hit = tubeSweepTriangleEdges(cyl, tri, codes);
  m_pCurrentTri = nullptr;
  return hit;
}

/*
 * Finds contact points between a cylinder and a sphere, plane, capsule, box or second cylinder,
 * clips segments to a tube, and builds a prism mesh standing in for a cylinder. The colliders
 * first reduce their cylinders to a centre, axes, radius and half length. The capsule, box and
 * cylinder pairs then offer candidate directions to a running best: a positive separation ends the
 * call with no contacts, otherwise the shallowest overlap gives the normal and depth. The kind of
 * that winner, or its angle to the axes, chooses the routine that places the points. Normals point
 * from the second geom into the first, and the colliders ignore their flags argument, so the
 * caller's array must hold the largest count a pair can write.
 */
#include "physics/core/PrimitiveCylinder.h"

#include "physics/core/CollisionUtil.h"
#include "physics/core/Ellipse.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

namespace {

// Serves both as the smallest length or cosine worth dividing by and as the slack when a clip
// parameter is compared with 0 or 1.
const float kCylEpsilon = 1.1920929e-07f;

// ---- Small vector helpers ---------------------------------------------------------------

CVector cylColumn(const float* R, int i) { return CVector(R[i], R[4 + i], R[8 + i]); }
CVector cylPoint(const float* p) { return CVector(p[0], p[1], p[2]); }

// Unit length; the zero vector becomes (1, 0, 0), as the core's Normalize3 does.
CVector cylNormalize(const CVector& v) {
  float f[4] = {v.x, v.y, v.z, 0.0f};
  Normalize3(f);
  return CVector(f[0], f[1], f[2]);
}

// The stride is in bytes, not in contacts, so a ContactGeom can sit inside a larger caller record:
// contact 2 with a skip of 64 lies 128 bytes past the first.
ContactGeom* cylContactAt(ContactGeom* contact, int i, int skip) {
  return reinterpret_cast<ContactGeom*>(reinterpret_cast<char*>(contact) + i * skip);
}

// Writes just position, normal, depth and ground type. Other fields of the caller's record keep
// what they held, so a caller that needs them must set them itself.
void cylSetContact(ContactGeom* c, const CVector& pos, const CVector& normal, float depth) {
  dSet3(c->pos, pos.x, pos.y, pos.z);
  dSet3(c->normal, normal.x, normal.y, normal.z);
  c->depth = depth;
  c->groundType = 0;
}

// Writes contact number count and advances the count.
void cylEmit(ContactGeom* contact, int skip, int& count, const CVector& pos, const CVector& normal, float depth) {
  cylSetContact(cylContactAt(contact, count, skip), pos, normal, depth);
  ++count;
}

// A cylinder as the colliders see it: centre, local axes (a the axis), radius, half length.
struct SCylFrame {
  CVector C, x, a, z;
  float r, h;
};

// The rotation is row-major with four floats to a row, so column i is a world-space axis. The
// cylinder runs along column 1, its local y, whereas CollideCylCapsule reads the capsule's axis
// from column 2. The length is halved here, and everything that uses the frame counts from the
// centre.
SCylFrame cylFrameOf(dxGeom* g) {
  SCylFrame f;
  float radius, length;
  GeomCylinderGetParams(g, &radius, &length, nullptr);
  f.C = cylPoint(g->m_pPosition);
  f.x = cylColumn(g->m_pRotation, 0);
  f.a = cylColumn(g->m_pRotation, 1);
  f.z = cylColumn(g->m_pRotation, 2);
  f.r = radius;
  f.h = 0.5f * length;
  return f;
}

// The radial part of direction v in the cylinder's end plane, scaled to the radius (zero
// when v runs along the axis).
CVector cylRimOffset(const SCylFrame& f, const CVector& v) {
  // Projects v on the two radial axes and rescales to the rim. With r = 2 and v measuring 3 along
  // x and 4 along z, the length is 5 and the offset is 1.2 x + 1.6 z, whatever v's axial part was.
  // The negated test also sends a NaN length to the zero result.
  const float px = v * f.x, pz = v * f.z;
  const float len = std::sqrt(px * px + pz * pz);
  if (!(len > 0.0f)) return CVector(0.0f, 0.0f, 0.0f);
  return (f.x * px + f.z * pz) * (f.r / len);
}

// The cylinder's half extent along unit direction n.
float cylExtentAlong(const SCylFrame& f, const CVector& n) {
  // The end disc contributes r times the sine of the angle between n and the axis, the half length
  // h times its cosine. With r = 1, h = 2 and na = 0.6 that is 0.8 + 1.2 = 2.0. Rounding can push
  // na just past 1, so the fmax keeps the root from turning into NaN.
  const float na = n * f.a;
  return f.r * std::sqrt(std::fmax(0.0f, 1.0f - na * na)) + f.h * std::fabs(na);
}

// An end disc (centre M, unit axis a, radius r) seen along the unit direction v, against a
// point P on the viewing line: the disc's rim is an ellipse in the plane across v and P a
// point of that plane. Gives the rim point K nearest the viewing line and the direction N,
// across v, from the rim towards P. False when the disc is seen edge-on or face-on.
bool cylDiscAlongAxis(const CVector& M, const CVector& a, float r, const CVector& v, const CVector& P, int root,
                      CVector* K, CVector* N) {
  const float c = a * v;
  const float ac = std::fabs(c);
  // Both limits guard divisions. Edge-on, c goes to 0 and the lift back to the disc divides by it;
  // face-on, v and a are parallel and their cross product gives no usable direction k.
  if (!(ac > kCylEpsilon) || !(ac < 0.9999988f)) return false;
  const CVector k = cylNormalize(v.crossProduct(a));
  const CVector j = k.crossProduct(v);
  // A disc point M + k s + kxa t is seen at (s, c t) in the k, j plane, so the rim appears as an
  // ellipse with half axes r and r|c|. Dividing the closest point's j coordinate by c undoes the
  // foreshortening: with c = 0.5, a coordinate of 0.5 means 1.0 along kxa. N is not normalised
  // here; the callers do that.
  const CVector kxa = k.crossProduct(a);  // in the disc's plane; its j part is c
  const CVector omega = a.crossProduct(k);
  const float wk = omega * k, wj = omega * j;
  const float gamma = std::sqrt(wk * wk + wj * wj);
  if (!(gamma > 0.0f)) return false;
  const SEllipse ellipse{0.0f, 0.0f, 1.0f, 0.0f, wk / gamma, wj / gamma, r, r * gamma};
  const CVector rel = P - M;
  const float p[2] = {rel * k, rel * j};
  float closest[2], normal[2];
  distPtEll(p, ellipse, closest, normal, root);
  *K = M + k * closest[0] + kxa * (closest[1] / c);
  *N = k * normal[0] + j * normal[1];
  return true;
}

// The roots of the point-to-ellipse distance worth trying for reach beta.
int cylDiscRoots(float beta, int* roots) {
  // beta is how far the end disc's centre stands past the other shape's axis line, seen along that
  // line. Negative means the line passes beyond the end and takes root 0, positive means it passes
  // on the body's side and takes root 1. Within 0.01 of zero the side is uncertain, so both are
  // tried.
  if (beta < -0.01f) {
    roots[0] = 0;
    return 1;
  }
  if (beta > 0.01f) {
    roots[0] = 1;
    return 1;
  }
  roots[0] = 0;
  roots[1] = 1;
  return 2;
}

// The best direction of a separating-axis search.
struct SCylBest {
  // Separation is negative while the shapes overlap, so the greatest value is the shallowest
  // overlap and -s becomes the contact depth. K holds a rim point and is stored by the collider,
  // not by offer, once it sees that s has changed.
  float s = -FLT_MAX;
  CVector n = CVector(0.0f, 0.0f, 0.0f);
  int kind = 0;
  CVector K = CVector(0.0f, 0.0f, 0.0f);
  // True when a candidate separates the shapes: the collider then ends with no contacts.
  bool offer(float sep, const CVector& dir, int candidateKind, float margin = 0.0f) {
    // Exact touching, sep = 0, does not separate. A later candidate must beat the best by more
    // than the margin, so ties keep the earlier one: with s = -0.050 and a margin of 0.01, -0.045
    // is refused and -0.030 wins. A NaN separation fails both comparisons and leaves the best as
    // it was.
    if (sep > 0.0f) return true;
    if (sep > s + margin) {
      s = sep;
      n = dir;
      kind = candidateKind;
    }
    return false;
  }
};

}  // namespace

// ---- The prism ----------------------------------------------------------------------------

int CylinderPrismSides(float fRadius) {
  // A radius on a limit goes to the finer prism: 1.0 gives 6 sides, not 4. The result lies between
  // 4 and 16 and is even, and BuildCylinderPrism relies on this function for its vertex and index
  // counts.
  if (fRadius < 1.0f) return 4;
  if (fRadius < 2.0f) return 6;
  if (fRadius < 4.0f) return 8;
  if (fRadius < 6.0f) return 10;
  if (fRadius < 8.0f) return 12;
  if (fRadius < 16.0f) return 14;
  return 16;
}

// Fills 2N vertices, the top ring followed by the bottom ring, and 4N - 4 triangles, then returns
// N so the caller can derive both counts. The buffers must be large enough beforehand: N = 4 needs
// 24 floats and 36 indices, and the largest case, N = 16, needs 96 floats and 180 indices.
int BuildCylinderPrism(float fRadius, float fLength, float* vertices, uint16_t* indices) {
  const int N = CylinderPrismSides(fRadius);
  const float h = 0.5f * fLength;
  for (int i = 0; i < N; ++i) {
    const float theta = 6.2831855f * static_cast<float>(i) / static_cast<float>(N);
    const float sx = fRadius * std::sin(theta), sz = fRadius * std::cos(theta);
    float* top = vertices + 3 * i;
    float* bottom = vertices + 3 * (N + i);
    top[0] = bottom[0] = sx;
    top[2] = bottom[2] = sz;
    top[1] = h;
    bottom[1] = -h;
  }
  int t = 0;
  auto triangle = [&](int a, int b, int c) {
    indices[3 * t] = static_cast<uint16_t>(a);
    indices[3 * t + 1] = static_cast<uint16_t>(b);
    indices[3 * t + 2] = static_cast<uint16_t>(c);
    ++t;
  };
  for (int i = 0; i < N; ++i) {
    const int next = (i + 1) % N;
    // The vertex order is counter-clockwise seen from outside. The angle runs from z towards x, so
    // top i, bottom i, bottom next turns outward; reversing any of these triangles would make its
    // face point into the prism.
    triangle(i, N + i, N + next);
    triangle(N + next, next, i);
  }
  for (int j = 1; j <= N - 2; ++j) {
    // Both end caps are fans from their ring's vertex 0, N - 2 triangles apiece. The bottom fan
    // swaps its last two indices because it is seen from below.
    triangle(0, j, j + 1);
    triangle(N, N + j + 1, N + j);
  }
  return N;
}

// ---- Parallel tubes -----------------------------------------------------------------------

int parallelTubeContact(CVector& A0, CVector& A1, float& rA, CVector& B0, CVector& B1, float& rB, const CVector& n,
                        float, ContactGeom*& contact, int skip) {
  // Works on the caller's references: ends, radii and the contact cursor may come back changed. B
  // is first turned to run the same way as A, since the comparison of the two far ends below
  // assumes a common direction.
  if ((A1 - A0) * (B1 - B0) < 0.0f) {
    const CVector kept = B0;
    B0 = B1;
    B1 = kept;
  }
  CVector uA = cylNormalize(A1 - A0), uB = cylNormalize(B1 - B0);
  const CVector w = B1 - A1;
  float t;
  // Finds which tube reaches further past the other's 1-end and names that one B, radii included.
  // t is then how far to step back along B to stand level with A1. If B1 lies 0.5 beyond A1 along
  // the axis, no swap is made and t = 0.5.
  if (-(w * uA) > w * uB) {
    t = -(w * uA);
    CVector keptV = A0; A0 = B0; B0 = keptV;
    keptV = A1; A1 = B1; B1 = keptV;
    keptV = uA; uA = uB; uB = keptV;
    const float keptR = rA; rA = rB; rB = keptR;
  } else {
    t = w * uB;
  }
  const CVector P = B1 - uB * t;
  const CVector v = A1 - P;
  const float len = v.length();
  const float depth = rA + rB - len;
  if (depth < 0.0f) return 0;
  // The point lies on B's surface towards A1: with radii 1 and 0.5 and axes 1.2 apart, the depth
  // is 0.3 and the point is 0.5 from B's axis. Coinciding axes have no direction between them, so
  // the axis point itself is used. The cursor moves on just when a contact is written.
  const CVector pos = len > kCylEpsilon ? P + v * (rB / len) : P;
  cylSetContact(contact, pos, -n, depth);
  contact = cylContactAt(contact, 1, skip);
  return 1;
}

// ---- Sphere -------------------------------------------------------------------------------

int CollideCylS(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int) {
  const SCylFrame f = cylFrameOf(o1);
  const CVector S = cylPoint(o2->m_pPosition);
  const float rs = GeomSphereGetRadius(o2);
  const CVector d = S - f.C;
  const float s = d * f.a;
  const float axial = std::fabs(s) - (f.h + rs);
  if (axial > 0.0f) return 0;
  const CVector v = cylNormalize(d - f.a * s);
  const float t = d * v;
  const float radial = std::fabs(t) - (f.r + rs);
  if (radial > 0.0f) return 0;
  float best = axial;
  CVector n = s < 0.0f ? -f.a : f.a;
  // The larger of two negative separations is the cheaper way out. With r = 1, h = 2 and a sphere
  // of radius 0.5 at height 2.3 and 0.4 off the axis, axial is -0.2 and radial -1.1, so the end
  // face wins with depth 0.2.
  if (radial > axial) {
    best = radial;
    n = t < 0.0f ? -v : v;
  }
  // A centre beyond both the end plane and the side is nearest the rim, where the two tests above
  // are not enough. With r = 1, h = 2 and a sphere of radius 0.5 at height 2.4 and 1.4 off the
  // axis, both give -0.1, yet the rim is 0.566 away and the shapes do not touch.
  if (std::fabs(s) > f.h && std::fabs(t) > f.r) {
    const CVector dh = cylNormalize(d);
    const float sigma = dh * f.a > 0.0f ? 1.0f : -1.0f;
    const CVector K = f.C + cylRimOffset(f, dh) + f.a * (sigma * f.h);
    const float rim = (S - K).length() - rs;
    if (rim > 0.0f) return 0;
    if (rim > best) {
      best = rim;
      n = cylNormalize(S - K);
    }
  }
  // n runs from the cylinder to the sphere, so S - n rs is the sphere's deepest surface point; the
  // stored normal is reversed to push the cylinder away.
  cylSetContact(contact, S - n * rs, -n, -best);
  return 1;
}

// ---- Plane --------------------------------------------------------------------------------

int CollideCylPlane(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  const SCylFrame f = cylFrameOf(o1);
  float plane[4];
  GeomPlaneGetParams(o2, plane);
  const CVector n(plane[0], plane[1], plane[2]);
  const float nx = n * f.x, ny = n * f.a, nz = n * f.z;
  const float lambda = std::sqrt(nx * nx + nz * nz);
  float px, pz;
  if (lambda > 0.0f) {
    px = f.r * nx / lambda;
    pz = f.r * nz / lambda;
  } else {
    // Standing exactly on an end: any rim direction is lowest. Taking one keeps three
    // distinct rim points (a stable footing) instead of three copies of the disc's centre.
    px = pz = f.r * 0.70710677f;
  }
  // Choosing sh with the sign of ny makes sh * ny equal h|ny|, so Q is the lowest point of the
  // cylinder over the plane and depth is the plane's offset minus n * Q.
  const float sh = ny > 0.0f ? f.h : -f.h;
  const float depth = plane[3] - n * f.C + sh * ny + f.r * lambda;
  if (depth < 0.0f) return 0;
  const CVector Q = f.C - f.x * px - f.a * sh - f.z * pz;
  int count = 0;
  cylEmit(contact, skip, count, Q, n, depth);
  // More upright than 45 degrees, the cylinder stands on an end: flipping Q's x or z part gives
  // two more points of the same rim, shallower by the height gained. Otherwise it lies on its side
  // and the second point is the far end of the same side line. A tilt that lifts a point clear of
  // the plane drops that point.
  if (std::fabs(ny) > 0.70710677f) {
    const float d1 = depth - std::fabs(2.0f * nx * px);
    if (d1 > 0.0f) cylEmit(contact, skip, count, Q + f.x * (2.0f * px), n, d1);
    const float d2 = depth - std::fabs(2.0f * nz * pz);
    if (d2 > 0.0f) cylEmit(contact, skip, count, Q + f.z * (2.0f * pz), n, d2);
  } else {
    const float d1 = depth - std::fabs(2.0f * ny * sh);
    if (d1 > 0.0f) cylEmit(contact, skip, count, Q + f.a * (2.0f * sh), n, d1);
  }
  return count;
}

// ---- Capsule ------------------------------------------------------------------------------

namespace {

enum { eCylCapAxis = 1, eCylCapSegments, eCylCapCylRadial, eCylCapCapRadial, eCylCapRim, eCylCapDisc };

// Separation of the cylinder (min side) from a tube (segment C2 +- h2 a2, radius rc) along
// unit direction N pointing from the cylinder to the tube.
float cylTubeSeparation(const SCylFrame& f, const CVector& C2, const CVector& a2, float h2, float rc,
                        const CVector& N) {
  // Looks in one direction only: the result is also negative when the tube lies wholly on the
  // cylinder's -N side. The disc search in CollideCylCapsule therefore computes the reverse
  // separation as well.
  return (C2 * N - h2 * std::fabs(N * a2) - rc) - (f.C * N + cylExtentAlong(f, N));
}

// Capsule lying across the cylinder's end face: the two ends of the chord under it.
int cylCapsuleAcrossEnd(const SCylFrame& f, const CVector& C2, const CVector& a2, float h2, float rc,
                        const CVector& n, ContactGeom* contact, int skip) {
  // n points from the cylinder to the capsule, so its sign against the axis picks the end face
  // under the capsule. In that face eh runs across the capsule and k along it, while m points from
  // the capsule down to the face.
  const bool up = n * f.a >= 0.0f;
  const CVector F = up ? f.C + f.a * f.h : f.C - f.a * f.h;
  const CVector g = C2 - F;
  const CVector e = up ? f.a.crossProduct(a2) : a2.crossProduct(f.a);
  const float lambda = e.length();
  if (!(lambda > 0.0f)) return 0;
  const CVector eh = e / lambda;
  const CVector m = eh.crossProduct(a2);
  CVector k = eh.crossProduct(f.a);
  if (!up) k = -k;
  const float mn = (-n) * m;
  if (mn == 0.0f) return 0;
  const float mu = (g * m) / mn;
  // o is how far the capsule's axis passes from the face centre, measured after sliding it along n
  // into the face. The chord under it has half length eta: with r = 1 and o = 0.6 it is 0.8. An
  // axis passing outside the disc gives eta = 0, and both points fall on X.
  const float o = g * eh - ((-n) * eh) * mu;
  const CVector X = F + eh * o;
  const float eta = std::fabs(o) < f.r ? std::sqrt(f.r * f.r - o * o) : 0.0f;
  const float gamma = g * a2;
  float u1 = eta, u2 = eta;
  // Shortens either half of the chord where the capsule ends before the rim. With eta = 0.8, gamma
  // = 0.5, h2 = 1 and lambda = 1, tau is 0.3 and u1 becomes 0.5, while the other half keeps 0.8. A
  // capsule end past the far side of the chord is clamped to -eta, so the point stays on the
  // chord.
  float tau = eta + (gamma - h2) / lambda;
  if (tau > 0.0f) u1 = tau > 2.0f * eta ? -eta : eta - tau;
  tau = eta - (gamma + h2) / lambda;
  if (tau > 0.0f) u2 = tau > 2.0f * eta ? -eta : eta - tau;
  int count = 0;
  const CVector Y[2] = {X - k * u1, X + k * u2};
  for (const CVector& P : Y) {
    const float depth = rc - (P - C2) * m;
    if (depth > 0.0f) cylEmit(contact, skip, count, P, -n, depth);
  }
  return count;
}

}  // namespace

int CollideCylCapsule(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  const SCylFrame f = cylFrameOf(o1);
  const CVector C2 = cylPoint(o2->m_pPosition);
  const CVector x2 = cylColumn(o2->m_pRotation, 0), y2 = cylColumn(o2->m_pRotation, 1);
  const CVector a2 = cylColumn(o2->m_pRotation, 2);
  float rc, length2;
  GeomCapsuleGetParams(o2, &rc, &length2);
  const float h2 = 0.5f * length2;
  const CVector d = C2 - f.C;
  const float c = f.a * a2;
  SCylBest best;

  // The cylinder's axis.
  const float da = d * f.a;
  if (best.offer(std::fabs(da) - (f.h + rc + h2 * std::fabs(c)), da < 0.0f ? -f.a : f.a, eCylCapAxis)) return 0;

  // The closest points of the two axis segments.
  const CVector P1p = f.C + f.a * f.h, P1m = f.C - f.a * f.h;
  const CVector P2p = C2 + a2 * h2, P2m = C2 - a2 * h2;
  float t1 = 0.0f, t2 = 0.0f;
  // Both parameters count from the plus end: 0 is the plus end and 1 the minus end. With h = 2, t1
  // = 0.25 gives a point 1 above the centre. Values strictly between 0 and 1 mark a closest point
  // inside the segment, which later decides where the contact goes.
  ClosestSegSeg(P1p, P1m, P2p, P2m, &t1, &t2);
  const CVector Q1 = P1p - f.a * (2.0f * f.h * t1), Q2 = P2p - a2 * (2.0f * h2 * t2);
  const bool interior1 = t1 > 0.0f && t1 < 1.0f, interior2 = t2 > 0.0f && t2 < 1.0f;
  const CVector w = Q2 - Q1;
  {
    const CVector n = cylNormalize(w);
    if (best.offer(cylTubeSeparation(f, C2, a2, h2, rc, n), n, eCylCapSegments)) return 0;
  }
  // The cylinder's side.
  {
    const CVector u = cylNormalize(f.x * (w * f.x) + f.z * (w * f.z));
    if (best.offer(std::fabs(d * u) - (f.r + h2 * std::fabs(u * a2) + rc), u, eCylCapCylRadial)) return 0;
  }
  // The capsule's side.
  if (std::sqrt(std::fmax(0.0f, 1.0f - c * c)) > 1.1920929e-06f) {
    // Removes the part of w along the capsule's axis and reverses it, so v points from the capsule
    // to the cylinder. The offer passes -v to keep the common direction from cylinder to capsule.
    const CVector v = cylNormalize(-(x2 * (w * x2)) - y2 * (w * y2));
    const float vx = v * f.x, vz = v * f.z;
    const float sep = std::fabs(d * v) - (rc + f.h * std::fabs(v * f.a) + f.r * std::sqrt(vx * vx + vz * vz));
    if (best.offer(sep, -v, eCylCapCapRadial)) return 0;
  }
  // The capsule's end spheres against the cylinder's rims.
  for (int end = 0; end < 2; ++end) {
    const float sign = end == 0 ? 1.0f : -1.0f;
    const CVector E = C2 + a2 * (sign * h2);
    const CVector e = E - f.C;
    const float alpha = e * f.a;
    const float rho = std::sqrt(std::fmax(0.0f, e.lengthSq() - alpha * alpha));
    // The rim matters to an end sphere just when its centre is past both the end plane and the
    // side, yet within rc of both. Elsewhere a flat end, the side or plain distance settles the
    // matter.
    if (!(std::fabs(alpha) >= f.h && rho >= f.r && std::fabs(alpha) <= f.h + rc && rho <= f.r + rc)) continue;
    const CVector eh = cylNormalize(e);
    const float sigma = eh * f.a > 0.0f ? 1.0f : -1.0f;
    const CVector K = f.C + f.a * (sigma * f.h) + cylRimOffset(f, eh);
    const CVector m = E - K;
    // When the rim point lies back along the capsule's body rather than in front of this end, the
    // tube is nearer to it than the end sphere, so a sphere test would measure the wrong feature.
    if (sign * (m * a2) > 0.0f) continue;
    const float before = best.s;
    if (best.offer(m.length() - rc, cylNormalize(m), eCylCapRim)) return 0;
    // offer returns false both when it keeps a candidate and when it refuses one, so a changed s
    // is the sign that K belongs to the new best.
    if (best.s != before) best.K = K;
  }
  // The capsule's axis against the facing end disc's rim.
  const float ac = std::fabs(c);
  if (ac > kCylEpsilon && ac < 0.9999988f) {
    const CVector k = cylNormalize(a2.crossProduct(f.a));
    const CVector j = k.crossProduct(a2);
    const float sigma = j * d > 0.0f ? 1.0f : -1.0f;
    const CVector M = f.C + f.a * (sigma * f.h);
    const float sinAngle = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
    const float beta = f.h * sinAngle - std::fabs(j * d);
    // With the capsule's axis on the body side of the disc centre (beta above 0), the rim is tried
    // only if the axis passes well inside the radius sideways. With r = 1, sine 0.5 and beta 0.1,
    // a sideways offset of 0.5 gives -0.15 and is tried, while 0.9 gives 0.05 and is skipped.
    if (beta <= 0.0f || beta + sinAngle * (std::fabs(k * d) - f.r) <= 0.0f) {
      int roots[2];
      const int rootCount = cylDiscRoots(beta, roots);
      for (int i = 0; i < rootCount; ++i) {
        CVector K, N;
        if (!cylDiscAlongAxis(M, f.a, f.r, a2, C2, roots[i], &K, &N)) continue;
        N = cylNormalize(N);
        const float before = best.s;
        if (best.offer(cylTubeSeparation(f, C2, a2, h2, rc, N), N, eCylCapDisc)) return 0;
        if (best.s != before) best.K = K;
        // A gap on the opposite side also proves the shapes apart, but this direction is not
        // offered as a best, since N is taken to point at the capsule.
        const float reverse = (f.C * N - cylExtentAlong(f, N)) - (C2 * N + h2 * std::fabs(N * a2) + rc);
        if (reverse > 0.0f) return 0;
      }
    }
  }

  const CVector n = best.n;
  const float depth = -best.s;
  const float na1 = std::fabs(n * f.a), na2 = std::fabs(n * a2);
  int count = 0;
  ContactGeom* cursor = contact;
  // Nearly parallel, side by side, with one closest point at a segment's end: a single contact
  // would let the shapes rock. The tube owning that end is passed as A with the touching end
  // first, so parallelTubeContact adds a contact at its other end. The general contact below then
  // goes after it. Squat cylinders are left with the one point.
  if (na1 < 0.2f && na2 < 0.2f && ac > 0.98f && interior1 != interior2 && f.h > 0.3f * f.r) {
    CVector A0, A1, B0, B1;
    float rA, rB;
    bool tube = true;
    if (t1 == 0.0f) {
      A0 = P1p; A1 = P1m; rA = f.r; B0 = P2p; B1 = P2m; rB = rc;
    } else if (t1 == 1.0f) {
      A0 = P1m; A1 = P1p; rA = f.r; B0 = P2p; B1 = P2m; rB = rc;
    } else if (t2 == 0.0f) {
      A0 = P2p; A1 = P2m; rA = rc; B0 = P1p; B1 = P1m; rB = f.r;
    } else if (t2 == 1.0f) {
      A0 = P2m; A1 = P2p; rA = rc; B0 = P1p; B1 = P1m; rB = f.r;
    } else {
      tube = false;
    }
    if (tube) count += parallelTubeContact(A0, A1, rA, B0, B1, rB, n, 0.0f, cursor, skip);
  }
  // A capsule lying flat on an end face gets up to two chord points in place of the single
  // contact. The axes are nearly perpendicular here, so the parallel case above cannot have run
  // and writing from the start of the array overwrites nothing. A zero result falls through to the
  // single point.
  if (ac < 0.2f && na2 < 0.2f && na1 > 0.98f) {
    const int across = cylCapsuleAcrossEnd(f, C2, a2, h2, rc, n, contact, skip);
    if (across > 0) return across;
  }
  CVector pos;
  switch (best.kind) {
    case eCylCapAxis:
      // The capsule end on the cylinder's side, moved rc towards the cylinder, is the capsule's
      // deepest point below the end face.
      pos = (n * a2 > 0.0f ? C2 - a2 * h2 : C2 + a2 * h2) - n * rc;
      break;
    case eCylCapSegments:
    case eCylCapCylRadial:
      pos = interior2 ? Q2 - n * rc : Q1 + n * f.r;
      break;
    case eCylCapCapRadial:
      pos = Q2 - n * rc;
      break;
    default:
      // Rim and disc winners use the rim point saved with them, which lies on the cylinder.
      pos = best.K;
      break;
  }
  cylSetContact(cursor, pos, -n, depth);
  return count + 1;
}

// ---- Box ----------------------------------------------------------------------------------

bool clipSegToCylinder(float t[2], const float* A, const float* B, const SLocalContact_BaseCylinder& cylinder,
                       const float* planeNormal, float fPlaneOffset) {
  // The kept part is where the point lies below the plane. With distances dA = 1 and dB = -3, lo
  // becomes 0.25 and the first quarter is cut. The tube is treated as endless: the cylinder's own
  // end planes are not tested, so the caller passes the one that matters as the plane.
  float lo = 0.0f, hi = 1.0f;
  if (planeNormal) {
    const float dA = dDot(A, planeNormal) - fPlaneOffset, dB = dDot(B, planeNormal) - fPlaneOffset;
    if (dA >= 0.0f && dB >= 0.0f) return false;
    if (dA > 0.0f) lo = -dA / (dB - dA);
    if (dB > 0.0f) hi = -dA / (dB - dA);
  }
  const float* R = cylinder.m_pRotation;
  const float* C = cylinder.m_pPosition;
  const float rel[3] = {A[0] - C[0], A[1] - C[1], A[2] - C[2]};
  const float dir[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  // Radial coordinates along the cylinder's local x and z.
  const float sx = rel[0] * R[0] + rel[1] * R[4] + rel[2] * R[8];
  const float sz = rel[0] * R[2] + rel[1] * R[6] + rel[2] * R[10];
  const float vx = dir[0] * R[0] + dir[1] * R[4] + dir[2] * R[8];
  const float vz = dir[0] * R[2] + dir[1] * R[6] + dir[2] * R[10];
  const float r2 = cylinder.m_fRadiusSq;
  const float ss = sx * sx + sz * sz;
  const float ex = sx + vx, ez = sz + vz;
  if (ss <= r2 && ex * ex + ez * ez <= r2) {
    t[0] = lo;
    t[1] = hi;
    return lo <= hi;
  }
  const float vv = vx * vx + vz * vz;
  // Getting here means at least one end is outside the tube. A segment running along the axis
  // cannot cross the side, so it is a miss, and the division by vv below is avoided.
  if (vv <= kCylEpsilon) return false;
  const float beta = -(sx * vx + sz * vz);
  if (ss > r2 && beta <= 0.0f) return false;
  // Solves for the two crossings of the side. A start at x = -2 with direction 4 and r = 1 gives
  // beta 8, vv 16 and delta 16, hence crossings at 0.25 and 0.75. The early test on beta rejects a
  // start outside that is not approaching the axis.
  const float delta = beta * beta - (ss - r2) * vv;
  if (delta < 0.0f) return false;
  const float root = std::sqrt(delta);
  float t0 = (beta - root) / vv, t1 = (beta + root) / vv;
  if ((t0 > 1.0f && t1 > 1.0f) || (t0 < 0.0f && t1 < 0.0f)) return false;
  // The crossings are limited to the part the plane left, so a segment starting inside the tube
  // keeps its start. Both may land on the same value, and contactGenerateBoxEdge then writes one
  // point rather than two.
  t0 = std::fmin(std::fmax(t0, lo), hi);
  t1 = std::fmin(std::fmax(t1, lo), hi);
  if (t0 > t1) {
    const float kept = t0;
    t0 = t1;
    t1 = kept;
  }
  t[0] = t0;
  t[1] = t1;
  return true;
}

namespace {

const int kCylBoxMaxContacts = 12;
enum { eCylBoxFace = 1, eCylBoxAxis = 4, eCylBoxRadial, eCylBoxEdge };

// Shared by the box contact routines during one CollideCylBox call. The pointers borrow the geoms'
// own positions and rotations, so the record must not outlive the call. The end-face fields are
// filled just for the axis case, and the edge flags are rewritten before an edge is clipped.
struct SLocalContact_CylBox {
  int m_nStride;
  dxGeom* m_poCylinder;
  dxGeom* m_poBox;
  SLocalContact_BaseCylinder m_oCylinder;
  float m_afEndFaceCentre[3];
  float m_fEndFaceOffset;
  const float* m_pBoxPosition;
  const float* m_pBoxRotation;
  float m_afBoxHalfSides[3];
  uint8_t m_abInsideSlab[3];
  int m_nEdgeFlags;
  float m_afNormal[3];
};

// The box and cylinder in world space, with half sides in e. n is filled after the search with the
// winning direction, from cylinder to box, so the contact routines must not run before that.
struct SCylBoxView {
  SCylFrame f;
  CVector C2, b[3];
  float e[3];
  CVector n;
};

float cylBoxExtentAlong(const SCylBoxView& v, const CVector& n) {
  return v.e[0] * std::fabs(n * v.b[0]) + v.e[1] * std::fabs(n * v.b[1]) + v.e[2] * std::fabs(n * v.b[2]);
}

// Advances both cursor and count but does not check the limit. A caller that could exceed
// kCylBoxMaxContacts must test count first; the radial case writes two at most and needs no test.
void cylBoxEmit(const SLocalContact_CylBox& local, const CVector& pos, float depth, ContactGeom*& contacts,
                int& count) {
  const CVector n(local.m_afNormal[0], local.m_afNormal[1], local.m_afNormal[2]);
  cylSetContact(contacts, pos, -n, depth);
  contacts = cylContactAt(contacts, 1, local.m_nStride);
  ++count;
}

// Depth of a point behind the cylinder's end face, and whether it lies in the tube.
float cylBoxFaceDepth(const SLocalContact_CylBox& local, const CVector& P) {
  return local.m_fEndFaceOffset - (P.x * local.m_afNormal[0] + P.y * local.m_afNormal[1] + P.z * local.m_afNormal[2]);
}
// Tests the distance from the axis alone. The ends are not looked at, so callers pair this with a
// positive cylBoxFaceDepth.
bool cylBoxInTube(const SLocalContact_CylBox& local, const CVector& P) {
  const float* C = local.m_oCylinder.m_pPosition;
  const CVector a = cylColumn(local.m_oCylinder.m_pRotation, 1);
  const CVector rel = P - cylPoint(C);
  const float along = rel * a;
  return rel.lengthSq() - along * along < local.m_oCylinder.m_fRadiusSq;
}

// The edge flags: bit 0 = the start corner is settled (already a contact), bit 1 = the end
// corner. A settled corner is not written again; a corner that the clip leaves in place
// and that becomes a contact is settled for the next edge that shares it.
void contactGenerateBoxEdge(float* A, float* B, SLocalContact_CylBox& local, ContactGeom*& contacts, int& count) {
  const int entry = local.m_nEdgeFlags;
  float t[2];
  if (!clipSegToCylinder(t, A, B, local.m_oCylinder, local.m_afNormal, local.m_fEndFaceOffset)) return;
  const CVector a = cylPoint(A), b = cylPoint(B);
  const CVector start = a + (b - a) * t[0], end = a + (b - a) * t[1];
  // A parameter still at 0 or 1 means the clip did not move that end, so it is a real box corner
  // shared with a neighbouring edge. An end cut by the tube or plane belongs to this edge alone
  // and is not marked.
  const bool startIsCorner = std::fabs(t[0]) < kCylEpsilon, endIsCorner = std::fabs(t[1] - 1.0f) < kCylEpsilon;
  if (!(startIsCorner && (entry & 1)) && count < kCylBoxMaxContacts) {
    const float depth = cylBoxFaceDepth(local, start);
    if (depth > kCylEpsilon) {
      cylBoxEmit(local, start, depth, contacts, count);
      if (startIsCorner) local.m_nEdgeFlags |= 1;
    }
  }
  if (std::fabs(t[0] - t[1]) > kCylEpsilon && !(endIsCorner && (entry & 2)) && count < kCylBoxMaxContacts) {
    const float depth = cylBoxFaceDepth(local, end);
    if (depth > kCylEpsilon) {
      cylBoxEmit(local, end, depth, contacts, count);
      if (endIsCorner) local.m_nEdgeFlags |= 2;
    }
  }
  // Hands the clipped segment back through A and B. The caller passes copies of the corners, so
  // its own corner list stays intact. This indexing, as elsewhere, relies on CVector holding x, y
  // and z side by side.
  for (int k = 0; k < 3; ++k) {
    A[k] = (&start.x)[k];
    B[k] = (&end.x)[k];
  }
}

// The box's features inside the tube behind the cylinder's end face.
int contactGenerate_CylBox_CylAxis(SLocalContact_CylBox& local, const SCylBoxView& v, ContactGeom*& contacts,
                                   int& count) {
  // n points at the box, so stepping against it along the three box axes reaches the corner
  // deepest in the cylinder.
  CVector V0 = v.C2;
  for (int i = 0; i < 3; ++i) V0 += v.b[i] * ((v.n * v.b[i]) > 0.0f ? -v.e[i] : v.e[i]);
  // Sorts the box axes by how closely they follow n. Products of 0.1, -0.9 and 0.3 give the order
  // 1, 2, 0: axis 1 is normal to the facing face, and axes 2 and 0 span the walk round it.
  int order[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i)
    for (int j = i + 1; j < 3; ++j)
      if (std::fabs(v.n * v.b[order[j]]) > std::fabs(v.n * v.b[order[i]])) {
        const int kept = order[i];
        order[i] = order[j];
        order[j] = kept;
      }
  // Walk the face across the most aligned axis from the deepest corner.
  const int q = order[1], w = order[2];
  const CVector stepQ = v.b[q] * ((v.n * v.b[q]) > 0.0f ? 2.0f * v.e[q] : -2.0f * v.e[q]);
  const CVector stepW = v.b[w] * ((v.n * v.b[w]) > 0.0f ? 2.0f * v.e[w] : -2.0f * v.e[w]);
  const CVector corners[4] = {V0, V0 + stepQ, V0 + stepQ + stepW, V0 + stepW};
  bool settled[4] = {false, false, false, false};
  // Corners 0 and 2 are opposite, so an edge of the face has exactly one of them as an end.
  // Testing them first and carrying the flags from edge to edge keeps a shared corner from being
  // written twice. An edge with both corners settled has nothing more to add.
  for (int c : {0, 2}) {
    const float depth = cylBoxFaceDepth(local, corners[c]);
    if (depth > kCylEpsilon && cylBoxInTube(local, corners[c]) && count < kCylBoxMaxContacts) {
      cylBoxEmit(local, corners[c], depth, contacts, count);
      settled[c] = true;
    }
  }
  for (int edge = 0; edge < 4 && count < kCylBoxMaxContacts; ++edge) {
    const int s = edge, e = (edge + 1) % 4;
    if (settled[s] && settled[e]) continue;
    float A[3] = {corners[s].x, corners[s].y, corners[s].z};
    float B[3] = {corners[e].x, corners[e].y, corners[e].z};
    local.m_nEdgeFlags = (settled[s] ? 1 : 0) | (settled[e] ? 2 : 0);
    contactGenerateBoxEdge(A, B, local, contacts, count);
    settled[s] = settled[s] || (local.m_nEdgeFlags & 1);
    settled[e] = settled[e] || (local.m_nEdgeFlags & 2);
  }
  return count;
}

// Clips segment P-Q to the box's slabs along the axes not skipped; false when nothing is left.
bool cylBoxClipToSlabs(const SCylBoxView& v, const bool* useAxis, CVector& P, CVector& Q) {
  // Shortens P and Q in place, so later faces work on what earlier ones left. For a half side of 1
  // with P at 2 and Q at 0, the distances inside the face are -1 and 1, and P moves halfway, to 1.
  // A segment lying exactly in a face counts as outside.
  for (int i = 0; i < 3; ++i) {
    if (!useAxis[i]) continue;
    for (int side = 0; side < 2; ++side) {
      const float sign = side == 0 ? 1.0f : -1.0f;
      // Distance inside the face: positive inside.
      const float dp = v.e[i] + sign * ((P - v.C2) * v.b[i]);
      const float dq = v.e[i] + sign * ((Q - v.C2) * v.b[i]);
      if (dp <= 0.0f && dq <= 0.0f) return false;
      if ((dp >= 0.0f && dq >= 0.0f) || std::fabs(dp - dq) <= kCylEpsilon) continue;
      const CVector cross = P + (Q - P) * (dp / (dp - dq));
      if (dp < 0.0f) {
        P = cross;
      } else {
        Q = cross;
      }
    }
  }
  return true;
}

// Points of the cylinder below box face i (n = +-b_i): its side line on the face when it
// lies; when it stands, the points of its facing end disc at the corners of the polygon
// the disc and the face's rectangle share (rim points inside the rectangle, the disc under
// the rectangle's corners, the rim where the rectangle's edges cross it).
int contactGenerate_CylBox_BoxAxis(SLocalContact_CylBox& local, const SCylBoxView& v, int axis,
                                   ContactGeom*& contacts, int& count) {
  const SCylFrame& f = v.f;
  // The box face nearest the cylinder, measured along n; a point's depth is how far it has passed
  // this plane. Axes whose slab already contains the whole cylinder are left out of the clipping,
  // because nothing can stick out there.
  const float facePlane = v.C2 * v.n - v.e[axis];
  bool useAxis[3];
  for (int i = 0; i < 3; ++i) useAxis[i] = i != axis && !local.m_abInsideSlab[i];
  const float na = v.n * f.a;
  if (std::fabs(na) <= 0.70710677f) {
    // With its axis at 45 degrees or more to the normal, the cylinder lies on the face. u is the
    // radial direction closest to n, so P and Q are the ends of its deepest side line.
    const CVector u = cylNormalize(v.n - f.a * na);
    CVector P = f.C + u * f.r + f.a * f.h, Q = f.C + u * f.r - f.a * f.h;
    if (!cylBoxClipToSlabs(v, useAxis, P, Q)) return count;
    for (const CVector& point : {P, Q}) {
      const float depth = point * v.n - facePlane;
      if (depth > 0.0f && count < kCylBoxMaxContacts) cylBoxEmit(local, point, depth, contacts, count);
    }
    return count;
  }
  const CVector E = f.C + f.a * (na > 0.0f ? f.h : -f.h);
  const float tolerance = 1.1920929e-05f;
  auto insideFace = [&](const CVector& point) {
    for (int i = 0; i < 3; ++i)
      if (useAxis[i] && std::fabs((point - v.C2) * v.b[i]) > v.e[i] + tolerance) return false;
    return true;
  };
  // Eight rim points, starting from the deepest.
  const CVector deepest = cylRimOffset(f, v.n);
  const CVector side = cylNormalize(f.a.crossProduct(deepest.lengthSq() > 0.0f ? deepest : f.x)) * f.r;
  // Standing exactly upright leaves no deepest rim direction, so the local x axis supplies the
  // first point. side is a radius at right angles to it, and the eight offsets then lie 45 degrees
  // apart.
  const CVector base = deepest.lengthSq() > 0.0f ? deepest : f.x * f.r;
  const float diagonal = 0.70710677f;
  const CVector rim[8] = {base, base * diagonal + side * diagonal, side, side * diagonal - base * diagonal,
                          -base, -(base * diagonal) - side * diagonal, -side, base * diagonal - side * diagonal};
  for (const CVector& offset : rim) {
    const CVector point = E + offset;
    const float depth = point * v.n - facePlane;
    if (depth > 0.0f && insideFace(point) && count < kCylBoxMaxContacts)
      cylBoxEmit(local, point, depth, contacts, count);
  }
  // Under the face's corners that lie over the disc (the disc larger than the face).
  for (int ci = 0; ci < 4; ++ci) {
    // The two bits of ci choose the signs along the two face axes, and bit advances past the
    // skipped normal axis. Sliding the corner along the cylinder's axis puts it in the end disc's
    // plane, where a plain distance test tells whether the disc covers it.
    CVector corner = v.C2 - v.n * v.e[axis];
    int bit = 0;
    for (int i = 0; i < 3; ++i) {
      if (i == axis) continue;
      corner += v.b[i] * ((ci >> bit) & 1 ? v.e[i] : -v.e[i]);
      ++bit;
    }
    const CVector point = corner - f.a * ((corner - E) * f.a);
    const float depth = point * v.n - facePlane;
    if ((point - E).lengthSq() < f.r * f.r && depth > 0.0f && count < kCylBoxMaxContacts)
      cylBoxEmit(local, point, depth, contacts, count);
  }
  // Where the face's edges cross the rim (seen along the cylinder's axis).
  for (int i = 0; i < 3; ++i) {
    if (!useAxis[i]) continue;
    // The three axis numbers add up to 3, so this is the one left over: for a face across axis 1
    // and i = 0, j is 2. Edges on an unused axis are skipped, as the cylinder cannot cross them.
    const int j = 3 - axis - i;
    for (float sign : {-1.0f, 1.0f}) {
      const CVector mid = v.C2 - v.n * v.e[axis] + v.b[i] * (sign * v.e[i]);
      const CVector P0 = mid - v.b[j] * v.e[j], P1 = mid + v.b[j] * v.e[j];
      // Project the edge into the end disc's plane.
      const CVector q0 = P0 - f.a * ((P0 - E) * f.a), q1 = P1 - f.a * ((P1 - E) * f.a);
      float t[2];
      const int hits = ClipLineCircle(q0, q1 - q0, E, f.r, t);
      for (int k = 0; k < hits; ++k) {
        if (t[k] < 0.0f || t[k] > 1.0f) continue;
        const CVector point = q0 + (q1 - q0) * t[k];
        const float depth = point * v.n - facePlane;
        if (depth > 0.0f && insideFace(point) && count < kCylBoxMaxContacts)
          cylBoxEmit(local, point, depth, contacts, count);
      }
    }
  }
  return count;
}

// The cylinder's side line nearest the box, clipped to the box.
int contactGenerate_CylBox_Radial(SLocalContact_CylBox& local, const SCylBoxView& v, ContactGeom*& contacts) {
  const SCylFrame& f = v.f;
  const CVector m = f.x * (v.n * f.x) + f.z * (v.n * f.z);
  const float len = m.length();
  if (len <= kCylEpsilon) return 0;
  CVector P = f.C + m * (f.r / len) + f.a * f.h, Q = f.C + m * (f.r / len) - f.a * f.h;
  const bool all[3] = {true, true, true};
  if (!cylBoxClipToSlabs(v, all, P, Q)) return 0;
  // Depth is measured from the box's lowest extent along n, its support plane, not from the face
  // that clipped the line. Both points share that reference even when n is oblique to the box.
  const float lowest = v.C2 * v.n - cylBoxExtentAlong(v, v.n);
  int count = 0;
  for (const CVector& point : {P, Q}) {
    const float depth = point * v.n - lowest;
    if (depth > 0.0f) cylBoxEmit(local, point, depth, contacts, count);
  }
  return count;
}

}  // namespace

int CollideCylBox(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  SCylBoxView v;
  v.f = cylFrameOf(o1);
  const SCylFrame& f = v.f;
  v.C2 = cylPoint(o2->m_pPosition);
  float sides[3];
  GeomBoxGetLengths(o2, sides);
  for (int i = 0; i < 3; ++i) {
    v.b[i] = cylColumn(o2->m_pRotation, i);
    v.e[i] = 0.5f * sides[i];
  }
  SLocalContact_CylBox local;
  local.m_nStride = skip;
  local.m_poCylinder = o1;
  local.m_poBox = o2;
  local.m_oCylinder = {o1->m_pPosition, o1->m_pRotation, f.h, f.r, f.r * f.r};
  local.m_pBoxPosition = o2->m_pPosition;
  local.m_pBoxRotation = o2->m_pRotation;
  local.m_nEdgeFlags = 0;
  const CVector d = v.C2 - f.C;
  float extent[3];
  for (int i = 0; i < 3; ++i) {
    local.m_afBoxHalfSides[i] = v.e[i];
    const float bx = f.x * v.b[i], bz = f.z * v.b[i];
    extent[i] = f.r * std::sqrt(bx * bx + bz * bz) + f.h * std::fabs(f.a * v.b[i]);
    const float db = d * v.b[i];
    // Set when the cylinder's whole extent lies between the two faces of axis i. With a half side
    // of 2, an offset of 0.5 and an extent of 1, it spans -0.5 to 1.5 and fits.
    local.m_abInsideSlab[i] = (v.e[i] >= db + extent[i] && extent[i] <= v.e[i] + db) ? 1 : 0;
  }

  SCylBest best;
  int faceAxis = -1;
  bool settled = false;
  for (int i = 0; i < 3 && !settled; ++i) {
    const float db = d * v.b[i];
    const float before = best.s;
    if (best.offer(std::fabs(db) - (extent[i] + v.e[i]), db < 0.0f ? -v.b[i] : v.b[i], eCylBoxFace)) return 0;
    if (best.s != before) {
      faceAxis = i;
      // If the cylinder lies within the other two slabs, it is wholly over this face. The face is
      // then taken as the answer, and the remaining axes and the costly edge search are skipped.
      settled = local.m_abInsideSlab[(i + 1) % 3] && local.m_abInsideSlab[(i + 2) % 3];
    }
  }
  if (!settled) {
    const float da = d * f.a;
    if (best.offer(std::fabs(da) - (f.h + cylBoxExtentAlong(v, f.a)), da < 0.0f ? -f.a : f.a, eCylBoxAxis)) return 0;

    const CVector P1 = f.C + f.a * f.h, P2 = f.C - f.a * f.h;
    float L[4], B[4];
    ClosestLineBoxPoints(&P1.x, &P2.x, o2->m_pPosition, o2->m_pRotation, sides, L, B);
    CVector w(B[0] - L[0], B[1] - L[1], B[2] - L[2]);
    // When the cylinder's axis passes through the box, the two closest points coincide and give no
    // direction, so the line between the centres stands in.
    if (w.lengthSq() < kCylEpsilon) w = d;
    const CVector u = cylNormalize(w - f.a * (w * f.a));
    const float du = d * u;
    if (best.offer(std::fabs(du) - (f.r + cylBoxExtentAlong(v, u)), du < 0.0f ? -u : u, eCylBoxRadial)) return 0;

    for (int i = 0; i < 3; ++i) {
      const CVector bxa = v.b[i].crossProduct(f.a);
      const float cross2 = bxa.lengthSq();
      // An edge nearly parallel or perpendicular to the cylinder's axis shows the end disc face-on
      // or edge-on, where the rim ellipse breaks down; the other candidates cover those poses.
      if (cross2 < 1e-4f || cross2 > 0.9999f) continue;
      const CVector wDir = cylNormalize(bxa);
      const CVector p = wDir.crossProduct(v.b[i]);
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
      for (float s1 : {-1.0f, 1.0f}) {
        for (float s2 : {-1.0f, 1.0f}) {
          const CVector E0 = v.C2 + v.b[i1] * (s1 * v.e[i1]) + v.b[i2] * (s2 * v.e[i2]);
          const CVector g = f.C - E0;
          // Cheap rejections before the ellipse solve: the edge's line must pass within r of the
          // axis sideways, and the end centre must lie close enough along the edge, with 0.01 of
          // slack.
          if (std::fabs(wDir * g) > f.r) continue;
          const CVector M = p * g < 0.0f ? f.C + f.a * f.h : f.C - f.a * f.h;
          if (std::fabs((E0 - M) * v.b[i]) > f.r * std::sqrt(cross2) + v.e[i] + 0.01f) continue;
          // The reach test of the capsule collider, with the edge as the capsule's axis.
          const float c = f.a * v.b[i];
          const float sinAngle = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
          const CVector dEdge = E0 - f.C;
          const CVector k = cylNormalize(v.b[i].crossProduct(f.a));
          const CVector j = k.crossProduct(v.b[i]);
          const float beta = f.h * sinAngle - std::fabs(j * dEdge);
          if (!(beta <= 0.0f || beta + sinAngle * (std::fabs(k * dEdge) - f.r) <= 0.0f)) continue;
          int roots[2];
          const int rootCount = cylDiscRoots(beta, roots);
          for (int r = 0; r < rootCount; ++r) {
            CVector K, N;
            if (!cylDiscAlongAxis(M, f.a, f.r, v.b[i], E0, roots[r], &K, &N)) continue;
            N = cylNormalize(N);
            const float boxReach = cylBoxExtentAlong(v, N), cylReach = cylExtentAlong(f, N);
            const float before = best.s;
            // The margin makes an edge direction win only if it is clearly shallower than a face,
            // axis or side. Without it, rounding could flip a resting box from several contacts to
            // this single rim point from step to step.
            if (best.offer((v.C2 * N - boxReach) - (f.C * N + cylReach), N, eCylBoxEdge, 0.01f)) return 0;
            if (best.offer((f.C * N - cylReach) - (v.C2 * N + boxReach), -N, eCylBoxEdge, 0.01f)) return 0;
            if (best.s != before) best.K = K;
          }
        }
      }
    }
  }

  v.n = best.n;
  for (int k = 0; k < 3; ++k) local.m_afNormal[k] = (&v.n.x)[k];
  const float depth = -best.s;
  ContactGeom* cursor = contact;
  int count = 0;
  switch (best.kind) {
    case eCylBoxAxis: {
      // In this case n is plus or minus the cylinder's axis, so moving h along it reaches the
      // centre of the end face that touches the box.
      const CVector F = f.C + v.n * f.h;
      for (int k = 0; k < 3; ++k) local.m_afEndFaceCentre[k] = (&F.x)[k];
      local.m_fEndFaceOffset = F * v.n;
      return contactGenerate_CylBox_CylAxis(local, v, cursor, count);
    }
    case eCylBoxFace:
      return contactGenerate_CylBox_BoxAxis(local, v, faceAxis, cursor, count);
    case eCylBoxRadial:
      return contactGenerate_CylBox_Radial(local, v, cursor);
    default:
      cylSetContact(cursor, best.K, -v.n, depth);
      return 1;
  }
}

// ---- Cylinder against cylinder ------------------------------------------------------------

namespace {

enum { eCylCylAxisA = 1, eCylCylAxisB, eCylCylParallel, eCylCylSegments, eCylCylDisc, eCylCylRims };

// The working record of one call: both cylinders, the winning direction n (from A to B)
// and the closest axis points.
struct SLocalContact_CylCyl {
  int m_nStride;
  // n is kept from A to B whichever cylinder a contact routine calls X. emit can therefore write
  // -n without knowing the roles, and the roles affect just where the points lie.
  SCylFrame A, B;
  CVector n;
  float m_fDepth;
  CVector QA, QB;
  bool m_bInteriorA, m_bInteriorB;
  ContactGeom* m_poContacts;
  int m_nCount;

  void emit(const CVector& pos, float depth) {
    cylSetContact(cylContactAt(m_poContacts, m_nCount, m_nStride), pos, -n, depth);
    ++m_nCount;
  }
  // m points from X towards Y.
  CVector towardsY(const SCylFrame& X) const { return &X == &A ? n : -n; }
};

// The closest point of a circle (centre E, unit normal a, radius r) to X.
CVector cylCircleClosest(const CVector& E, const CVector& a, float r, const CVector& X, const CVector& fallback) {
  // Drops X into the circle's plane and scales its offset to the radius. A point straight above
  // the centre has no nearest direction, so the fallback, a unit vector in the plane, picks a rim
  // point.
  CVector q = X - E;
  q -= a * (q * a);
  const float len = q.length();
  if (!(len > 1e-12f)) return E + fallback * r;
  return E + q * (r / len);
}

// One point: Y's extreme point towards X.
void contact_CylCyl_Pt(SLocalContact_CylCyl& local, const SCylFrame& X, const SCylFrame& Y) {
  const CVector m = local.towardsY(X);
  const float sigma = m * Y.a < 0.0f ? 1.0f : -1.0f;
  local.emit(Y.C + Y.a * (sigma * Y.h) - cylRimOffset(Y, m), local.m_fDepth);
}

// Parallel sides: Y's side line facing X, over the length both share.
void contact_CylCyl_AxAx(SLocalContact_CylCyl& local, const SCylFrame& X, const SCylFrame& Y, const CVector& QY) {
  const CVector m = local.towardsY(X);
  const CVector radial = cylNormalize(m - Y.a * (m * Y.a));
  const CVector L0 = QY - radial * Y.r;
  // The line L0 + t aY, kept within Y's length and within X's.
  const float base = (L0 - Y.C) * Y.a;
  // t runs along Y's side line from L0. The limits start as Y's own ends and are cut to X's: with
  // X.h = 2, start = 1 and parallel axes, X allows -3 to 1. An empty range writes nothing.
  float lo = -Y.h - base, hi = Y.h - base;
  const float along = Y.a * X.a, start = (L0 - X.C) * X.a;
  if (std::fabs(along) > kCylEpsilon) {
    float t0 = (-X.h - start) / along, t1 = (X.h - start) / along;
    if (t0 > t1) {
      const float kept = t0;
      t0 = t1;
      t1 = kept;
    }
    lo = std::fmax(lo, t0);
    hi = std::fmin(hi, t1);
  }
  if (lo > hi) return;
  for (float t : {lo, hi}) {
    if (local.m_nCount >= 5) return;
    const CVector P = L0 + Y.a * t;
    CVector rel = P - X.C;
    rel -= X.a * (rel * X.a);
    const float dist2 = rel.lengthSq();
    // Depth is taken separately at the two ends, so a slight tilt gives unequal depths. An end
    // outside X's radius is dropped, and a shared length of nearly zero yields one point instead
    // of two on the same spot.
    if (dist2 < X.r * X.r) local.emit(P, X.r - std::sqrt(dist2));
    if (hi - lo <= kCylEpsilon) return;
  }
}

// End faces against each other; X has the larger radius.
void contact_CylCyl_CapCap(SLocalContact_CylCyl& local, const SCylFrame& X, const SCylFrame& Y) {
  const CVector m = local.towardsY(X);
  const bool xUp = m * X.a > 0.0f;
  const CVector EX = xUp ? X.C + X.a * X.h : X.C - X.a * X.h;
  const CVector EY = m * Y.a < 0.0f ? Y.C + Y.a * Y.h : Y.C - Y.a * Y.h;
  auto depthOf = [&](const CVector& P) { return xUp ? (EX - P) * X.a : (P - EX) * X.a; };
  const float mx = m * Y.x, mz = m * Y.z;
  const float k = std::sqrt(mx * mx + mz * mz);
  if (k > kCylEpsilon) {
    // When Y is tilted, its lowest rim point is written first, because the evenly placed points
    // below may miss the deepest spot.
    const CVector P0 = EY - (Y.x * mx + Y.z * mz) * (Y.r / k);
    const float depth = depthOf(P0);
    if (depth >= 0.0f && (P0 - EX).lengthSq() < X.r * X.r) local.emit(P0, depth);
  }
  const CVector rel = EY - EX;
  const float ox = rel * X.x, oz = rel * X.z;
  const float delta = std::sqrt(ox * ox + oz * oz);
  float c1 = rel * Y.x, c2 = rel * Y.z;
  const float clen = std::sqrt(c1 * c1 + c2 * c2);
  if (clen > kCylEpsilon) {
    c1 /= clen;
    c2 /= clen;
  } else {
    c1 = 1.0f;
    c2 = 0.0f;
  }
  // e1 points from X's end centre to Y's, seen in Y's end plane, and e2 lies across it. The point
  // tables below are in these coordinates, measured from Y's end centre.
  const CVector e1 = Y.x * c1 + Y.z * c2, e2 = Y.z * c1 - Y.x * c2;
  float points[4][2];
  int pointCount = 0;
  auto overlapPoints = [&]() {
    pointCount = 0;
    points[pointCount][0] = -Y.r; points[pointCount++][1] = 0.0f;
    points[pointCount][0] = X.r - delta; points[pointCount++][1] = 0.0f;
    // The two rims cross at a distance a back towards X's centre and h to either side. With radii
    // 2 and 1 and centres 2 apart, a = 0.25 and h = 0.968. If a is not positive, the widest points
    // of Y's disc are used instead.
    const float a = delta > 0.0f ? (delta * delta + Y.r * Y.r - X.r * X.r) / (2.0f * delta) : 0.0f;
    if (a > 0.0f) {
      const float hh = Y.r * Y.r - a * a;
      const float h = hh > 0.0f ? std::sqrt(hh) : 0.0f;
      points[pointCount][0] = -a; points[pointCount++][1] = h;
      points[pointCount][0] = -a; points[pointCount++][1] = -h;
    } else {
      points[pointCount][0] = 0.0f; points[pointCount++][1] = Y.r;
      points[pointCount][0] = 0.0f; points[pointCount++][1] = -Y.r;
    }
  };
  bool onePoint = false;
  // Chooses points by how far the discs are offset. With radii 2 and 1, an offset below 1.11 puts
  // Y nearly inside X and takes four points of its rim, above 2.9 they barely overlap and the
  // innermost rim point is enough, and in between the corners of the shared area are used.
  if (delta < X.r - 0.9f * Y.r + 0.01f) {
    const float ring[4][2] = {{Y.r, 0.0f}, {-Y.r, 0.0f}, {0.0f, Y.r}, {0.0f, -Y.r}};
    for (int i = 0; i < 4; ++i) {
      points[i][0] = ring[i][0];
      points[i][1] = ring[i][1];
    }
    pointCount = 4;
  } else if (delta > X.r + 0.9f * Y.r) {
    points[0][0] = -Y.r;
    points[0][1] = 0.0f;
    pointCount = 1;
    onePoint = true;
  } else {
    overlapPoints();
  }
  auto tryPoints = [&]() {
    for (int i = 0; i < pointCount && local.m_nCount < 5; ++i) {
      const CVector P = EY + e1 * points[i][0] + e2 * points[i][1];
      const float depth = depthOf(P);
      if (depth >= 0.0f) local.emit(P, depth);
    }
  };
  tryPoints();
  // The single point can lie above X's face when the ends are tilted, so the shared area's other
  // points get a try before giving up.
  if (onePoint && local.m_nCount == 0) {
    overlapPoints();
    tryPoints();
  }
}

// X's side lying on Y's end face: the ends of the chord of Y's disc under X.
void contact_CylCyl_AxCap(SLocalContact_CylCyl& local, const SCylFrame& X, const SCylFrame& Y) {
  const CVector m = local.towardsY(X);
  const float s = m * Y.a;
  const CVector Pc = s > 0.0f ? Y.C - Y.a * Y.h : Y.C + Y.a * Y.h;
  const CVector D = X.C - Pc;
  CVector w = s > 0.0f ? X.a.crossProduct(Y.a) : Y.a.crossProduct(X.a);
  const float L = w.length();
  if (!(L > kCylEpsilon)) return;
  w = w / L;
  // u points from X's axis towards Y's face whichever end is used, because w is reversed along
  // with the end. X.r minus a point's reach along u is then its depth under X's side.
  const CVector u = w.crossProduct(X.a);
  const float mu = m * u;
  if (mu == 0.0f) return;
  const float t = D * w - (m * w) * (D * u) / mu;
  const CVector Q = Pc + w * t;
  CVector v = w.crossProduct(Y.a);
  if (s > 0.0f) v = -v;
  const float hc = std::fabs(t) < Y.r ? std::sqrt(Y.r * Y.r - t * t) : 0.0f;
  // The chord of Y's disc is cut where X ends. With Y.r = 1 and t = 0.6 the half chord is 0.8;
  // with X.h = 2, its centre 1.5 along and L = 1, one side shrinks to 0.5 and the other stays 0.8.
  const float e1 = std::fmin(hc, (X.h - D * X.a) / L), e2 = std::fmin(hc, (X.h + D * X.a) / L);
  for (const CVector& P : {Q - v * e1, Q + v * e2}) {
    const float depth = X.r - (P - X.C) * u;
    if (depth > 0.0f) local.emit(P, depth);
  }
}

// Offers both separations of the two cylinders along N (from A to B): true when either
// separates them.
bool cylCylOfferBothWays(SCylBest& best, const SCylFrame& A, const SCylFrame& B, const CVector& N, int kind,
                         const CVector& K) {
  const float reachA = cylExtentAlong(A, N), reachB = cylExtentAlong(B, N);
  const float before = best.s;
  if (best.offer((B.C * N - reachB) - (A.C * N + reachA), N, kind)) return true;
  if (best.offer((A.C * N - reachA) - (B.C * N + reachB), -N, kind)) return true;
  if (best.s != before) best.K = K;
  return false;
}

}  // namespace

int CollideCylCyl(dxGeom* o1, dxGeom* o2, int, ContactGeom* contact, int skip) {
  SLocalContact_CylCyl local;
  local.m_nStride = skip;
  local.A = cylFrameOf(o1);
  local.B = cylFrameOf(o2);
  local.m_poContacts = contact;
  local.m_nCount = 0;
  const SCylFrame& A = local.A;
  const SCylFrame& B = local.B;
  const CVector d = B.C - A.C;
  float c = A.a * B.a;
  // Rounding can make the cosine slightly more than 1, which would put a negative number under the
  // root in the next line.
  const float ac = std::fmin(std::fabs(c), 1.0f);
  const float sigma = std::sqrt(1.0f - ac * ac);
  SCylBest best;

  const float dA = d * A.a, dB = d * B.a;
  if (best.offer(std::fabs(dA) - A.h - (B.r * sigma + B.h * ac), dA > 0.0f ? A.a : -A.a, eCylCylAxisA)) return 0;
  if (best.offer(std::fabs(dB) - B.h - (A.r * sigma + A.h * ac), dB > 0.0f ? B.a : -B.a, eCylCylAxisB)) return 0;
  local.m_bInteriorA = local.m_bInteriorB = false;
  local.QA = A.C;
  local.QB = B.C;
  const float rSum = A.r + B.r;
  // Parallel axes have no cross direction, so the segment, disc and rim searches are replaced by a
  // single radial candidate. The middle of the shared length stands in for the closest points,
  // which are otherwise not unique.
  if (ac >= 0.999988f || sigma <= 1.1920929e-05f) {
    const float rho2 = d.lengthSq() - dA * dA;
    if (rho2 > rSum * rSum) return 0;
    if (best.offer(std::sqrt(std::fmax(0.0f, rho2)) - rSum, cylNormalize(d - A.a * dA), eCylCylParallel)) return 0;
    // The closest axis points of parallel cylinders: the middle of their shared length.
    const float lo = std::fmax(-A.h, dA - B.h), hi = std::fmin(A.h, dA + B.h);
    if (lo <= hi) {
      const float mid = 0.5f * (lo + hi);
      local.QA = A.C + A.a * mid;
      local.QB = local.QA + (d - A.a * dA);
      local.m_bInteriorA = mid > -A.h && mid < A.h;
      local.m_bInteriorB = local.m_bInteriorA;
    }
  } else {
    const CVector PAp = A.C + A.a * A.h, PAm = A.C - A.a * A.h;
    const CVector PBp = B.C + B.a * B.h, PBm = B.C - B.a * B.h;
    float tA = 0.0f, tB = 0.0f;
    ClosestSegSeg(PAp, PAm, PBp, PBm, &tA, &tB);
    local.QA = PAp + (PAm - PAp) * tA;
    local.QB = PBp + (PBm - PBp) * tB;
    local.m_bInteriorA = tA > 0.0f && tA < 1.0f;
    local.m_bInteriorB = tB > 0.0f && tB < 1.0f;
    const CVector gap = local.QB - local.QA;
    // A point of a cylinder is at most its radius from its axis segment, so segments further apart
    // than both radii together cannot belong to touching cylinders.
    if (gap.lengthSq() > rSum * rSum) return 0;
    {
      const CVector N = cylNormalize(gap);
      const float reachA = cylExtentAlong(A, N), reachB = cylExtentAlong(B, N);
      const float sep = (B.C * N - reachB) - (A.C * N + reachA);
      if ((A.C * N - reachA) - (B.C * N + reachB) > 0.0f) return 0;
      if (best.offer(sep, N, eCylCylSegments)) return 0;
    }
    // Each end disc seen along the other's axis.
    for (int which = 0; which < 2; ++which) {
      const SCylFrame& own = which == 0 ? A : B;
      const SCylFrame& other = which == 0 ? B : A;
      // Uses the end of own that faces the other cylinder. The direction found runs from own's rim
      // outwards, so it is reversed when own is B, to keep it from A to B.
      const CVector M = (other.C - own.C) * own.a > 0.0f ? own.C + own.a * own.h : own.C - own.a * own.h;
      for (int root = 0; root < 2; ++root) {
        CVector K, N;
        if (!cylDiscAlongAxis(M, own.a, own.r, other.a, other.C, root, &K, &N)) continue;
        N = cylNormalize(N);
        if (cylCylOfferBothWays(best, A, B, which == 0 ? N : -N, eCylCylDisc, K)) return 0;
      }
    }
    // The rims against each other, where a rim may reach the other's end plane.
    if (!(local.m_bInteriorA && local.m_bInteriorB)) {
      for (float sA : {-1.0f, 1.0f}) {
        for (float sB : {-1.0f, 1.0f}) {
          const CVector EA = A.C + A.a * (sA * A.h), EB = B.C + B.a * (sB * B.h);
          const float h1 = sA * (A.a * (EB - EA)), h2 = sB * (B.a * (EA - EB));
          // h1 is how far B's end centre lies beyond A's end plane, and B's tilted rim reaches B.r
          // * sigma either way along A's axis. With a radius of 1 and a sine of 0.5, a centre 0.6
          // away cannot bring its rim to that plane.
          if (std::fabs(h1) > B.r * sigma || std::fabs(h2) > A.r * sigma) continue;
          if (!(std::fabs(sA * h1 / sigma) < A.r) || !(std::fabs(sB * h2 / sigma) < B.r)) continue;
          const CVector fallbackA = cylNormalize(A.x), fallbackB = cylNormalize(B.x);
          CVector PA = cylCircleClosest(EA, A.a, A.r, EB, fallbackA);
          CVector PB = cylCircleClosest(EB, B.a, B.r, PA, fallbackB);
          // Projects back and forth between the two circles until the pair settles, for 25 steps
          // at most. The stopping distance grows with the position's size, because floats far from
          // the origin are too coarse to meet a fixed one.
          for (int step = 0; step < 25; ++step) {
            const CVector nextA = cylCircleClosest(EA, A.a, A.r, PB, fallbackA);
            const CVector nextB = cylCircleClosest(EB, B.a, B.r, nextA, fallbackB);
            const float moved = (nextA - PA).lengthSq() + (nextB - PB).lengthSq();
            PA = nextA;
            PB = nextB;
            if (moved < 2.2737368e-13f * (1.0f + 10000.0f * PA.lengthSq())) break;
          }
          if (cylCylOfferBothWays(best, A, B, cylNormalize(PB - PA), eCylCylRims, PB)) return 0;
        }
      }
    }
  }

  local.n = best.n;
  local.m_fDepth = -best.s;
  const CVector& n = local.n;
  const float lA = std::fabs(n * A.a), lB = std::fabs(n * B.a);
  if (lA > 0.98f && lB > 0.98f) {
    // contact_CylCyl_CapCap expects the larger disc as X; with equal radii the end more square to
    // n takes that role, so depth is measured from the flatter face.
    const bool xIsA = A.r > B.r || (A.r == B.r && lA > lB);
    contact_CylCyl_CapCap(local, xIsA ? A : B, xIsA ? B : A);
    return local.m_nCount;
  }
  if (lA < 0.2f && lB < 0.2f) {
    const CVector gap = local.QB - local.QA;
    const float gapLen = gap.length();
    // Crossed sides touch at one point, and the closest axis points locate it if the line between
    // them runs along n to within one percent. Nearly parallel cylinders go on to add the ends of
    // their shared line.
    if (local.m_bInteriorA && local.m_bInteriorB && gapLen - std::fabs(gap * n) < 0.01f * gapLen)
      local.emit(local.QB - n * B.r, local.m_fDepth);
    if (ac > 0.98f) {
      const bool xIsB = B.r > A.r || (A.r == B.r && lA >= lB);
      if (xIsB) {
        contact_CylCyl_AxAx(local, B, A, local.QA);
      } else {
        contact_CylCyl_AxAx(local, A, B, local.QB);
      }
      return local.m_nCount;
    }
    if (local.m_nCount > 0) return local.m_nCount;
  }
  if (ac < 0.2f) {
    // n almost across A's axis and almost along B's means A lies on B's end, so A goes in as X,
    // the lying cylinder. The second test is the same case with the roles changed.
    if (lA < 0.2f && lB > 0.98f) {
      contact_CylCyl_AxCap(local, A, B);
      return local.m_nCount;
    }
    if (lB < 0.2f && lA > 0.98f) {
      contact_CylCyl_AxCap(local, B, A);
      return local.m_nCount;
    }
  }
  // Rates how close n comes to being along or across either axis, that is, how flat a face or side
  // it meets. With lA = 0.95 and lB = 0.6 the scores are 0.9025 and 0.64, so A is the flat one and
  // the contact is B's extreme point.
  if (std::fmax(lA * lA, 1.0f - lA * lA) > std::fmax(lB * lB, 1.0f - lB * lB)) {
    contact_CylCyl_Pt(local, A, B);
  } else {
    contact_CylCyl_Pt(local, B, A);
  }
  return local.m_nCount;
}

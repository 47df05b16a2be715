/*
 * Tests a triangle for overlap with another triangle or a box by looking for an axis on which
 * their projections stay apart. The moving versions narrow one time window axis by axis, from the
 * latest entry to the earliest exit, and stop as soon as it closes or the entry falls after tMax.
 * The intersect functions also keep the axis, side and sorted corners of the latest entry in a
 * state record, from which the contact set functions read which corner, edge or face of each shape
 * meets. That record is complete only once every axis has passed.
 */
#include "collision/CollideTriangle.h"

#include "collision/CollideContact.h"

#include <cfloat>
#include <cmath>

namespace {

// FLT_MIN, the smallest positive normal float. intersectTriBox starts tFirst here and not at 0, so
// a box that only touches the triangle on an axis and moves away gets a last time of 0, which is
// below tFirst, and counts as a miss.
const float kTriSmallestTime = 1.17549435e-38f;

// The candidate axes of two triangles in the order the tests try them: N0, then N1 and
// the nine edge products (tri0's edge varying fastest) for planes that are not parallel,
// or the six in-plane edge normals for parallel ones (N1 itself then is not tried).
int collideTriAxes(CVector* axes, const SEdgeTri& t0, const SEdgeTri& t1, bool parallel) {
  const CVector n0 = t0.getNormal(), n1 = t1.getNormal();
  const CVector e0[3] = {t0.m_vecE0, t0.m_vecE1, t0.m_vecE2};
  const CVector e1[3] = {t1.m_vecE0, t1.m_vecE1, t1.m_vecE2};
  // The caller's array needs room for 11 axes: 1 + 1 + 9 for crossing planes, against 1 + 3 + 3 =
  // 7 for parallel ones. Order matters to axisFind, which keeps the earlier axis when two give the
  // same entry time.
  int count = 0;
  axes[count++] = n0;
  if (!parallel) {
    axes[count++] = n1;
    // Two parallel edges give a zero product. The static test skips such an axis; in the moving
    // tests both projections and the speed are 0 on it, so it neither separates nor changes the
    // times.
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) axes[count++] = e0[i].crossProduct(e1[j]);
  } else {
    for (int i = 0; i < 3; ++i) axes[count++] = n0.crossProduct(e0[i]);
    for (int j = 0; j < 3; ++j) axes[count++] = n1.crossProduct(e1[j]);
  }
  return count;
}

bool collideTriParallel(const SEdgeTri& t0, const SEdgeTri& t1) {
  const CVector n0 = t0.getNormal(), n1 = t1.getNormal();
  // The cross product's squared length is both squared lengths times the squared sine of the
  // angle, so this asks whether that sine is below about 0.00035, whatever the normals' scale.
  // With a zero normal both sides are 0 and the strict comparison reports not parallel.
  return n0.crossProduct(n1).lengthSq() < FLT_EPSILON * n0.lengthSq() * n1.lengthSq();
}

// Like the other two setters, this replaces whatever the list held.
void collideTriSetPoint(SCollidePointList& list, const CVector& p, const CVector& n) {
  list.count = 1;
  list.points[0] = p;
  list.normals[0] = n;
}

void collideTriSetSegment(SCollidePointList& list, const CVector& a, const CVector& b, const CVector& n) {
  list.count = 2;
  list.points[0] = a;
  list.points[1] = b;
  list.normals[0] = list.normals[1] = n;
}

void collideTriSetCorners(SCollidePointList& list, const SCollisionTri& tri, const CVector& n) {
  list.count = 3;
  for (int i = 0; i < 3; ++i) {
    list.points[i] = tri.corner(i);
    list.normals[i] = n;
  }
}

// The second member is the span from a to b, not the end point.
SBaseSeg collideTriSeg(const CVector& a, const CVector& b) { return SBaseSeg{a, b - a}; }

// The offset is added to the corner, so the box itself stays unmoved.
CVector collideTriBoxVertex(const SBaseBox& box, int k, const CVector& d) {
  CVector p;
  getBoxVertex(p.x, p.y, p.z, box, k);
  return p + d;
}

}  // namespace

bool isAxisSeperatingTriTri(const float* axis, const SCollisionTri& tri0, const SCollisionTri& tri1) {
  // A near-zero axis projects both triangles to about 0, and the touching test below could take 0
  // >= 0 for a gap. Such an axis therefore never separates.
  if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] <= FLT_EPSILON) return false;
  float min0, max0, min1, max1;
  projectTri(tri0, axis, min0, max0);
  projectTri(tri1, axis, min1, max1);
  // Touching counts as apart: spans 0 to 1 and 1 to 2 satisfy max0 <= min1.
  return min0 >= max1 || max0 <= min1;
}

bool testTriTri(const SEdgeTri& tri0, const SEdgeTri& tri1) {
  const CVector n0 = tri0.getNormal(), n1 = tri1.getNormal();
  // The static test's parallel check has no relative scale: the normals are unit.
  const bool parallel = !(n0.crossProduct(n1).lengthSq() > FLT_EPSILON);
  CVector axes[11];
  const int count = collideTriAxes(axes, tri0, tri1, parallel);
  if (parallel) {
    // The static test tries N1 as well before the in-plane normals.
    if (isAxisSeperatingTriTri(&n1.x, tri0, tri1)) return false;
  }
  for (int k = 0; k < count; ++k)
    if (isAxisSeperatingTriTri(&axes[k].x, tri0, tri1)) return false;
  return true;
}

// Walks the same axes and time window as intersectTriTri, but through axisTest, which keeps no
// axis or side.
bool testTriTri(const SEdgeTri& tri0, const SEdgeTri& tri1, const float* v, float tMax, float* tFirstOut,
                float* tLastOut) {
  const float w[3] = {-v[0], -v[1], -v[2]};
  // tLast stays at FLT_MAX when there is no motion along any tried axis.
  float tFirst = 0.0f, tLast = FLT_MAX;
  CVector axes[11];
  const int count = collideTriAxes(axes, tri0, tri1, collideTriParallel(tri0, tri1));
  for (int k = 0; k < count; ++k) {
    float uMin, uMax, vMin, vMax;
    projectTri(tri0, &axes[k].x, uMin, uMax);
    projectTri(tri1, &axes[k].x, vMin, vMax);
    if (!axisTest(tFirst, tLast, &axes[k].x, w, uMin, uMax, vMin, vMax, tMax)) return false;
  }
  if (tFirstOut) *tFirstOut = tFirst;
  if (tLastOut) *tLastOut = tLast;
  return true;
}

int intersectTriTri(const SEdgeTri& tri0, const SEdgeTri& tri1, const float* v, float tMax,
                    SCollidePointList& contacts, float* tFirstOut, float* tLastOut) {
  const float w[3] = {-v[0], -v[1], -v[2]};
  STriTriAS state;
  // 2 means that no axis has raised tFirst. An axis that does sets 0 when tri1 starts below tri0
  // on it and 1 when tri1 starts above.
  state.side = 2;
  state.tFirst = 0.0f;
  state.tLast = FLT_MAX;
  state.axis = kZeroVector;
  state.tri0 = &tri0;
  state.tri1 = &tri1;
  CVector axes[11];
  const int count = collideTriAxes(axes, tri0, tri1, collideTriParallel(tri0, tri1));
  for (int k = 0; k < count; ++k) {
    SContactConfig cfgU, cfgV;
    getTriConfig(cfgU, tri0, &axes[k].x);
    getTriConfig(cfgV, tri1, &axes[k].x);
    if (!axisFind(state, w, &axes[k].x, cfgU, cfgV, tMax)) return 0;
  }
  // Contacts are built with tri0 where it first meets tri1, so a copy is moved and state.tri0 is
  // pointed at it before the call below. The stored corner orders stay valid because a shift moves
  // all three projections equally.
  SEdgeTri moved = tri0;
  const CVector d = collisionVector(v) * state.tFirst;
  for (int i = 0; i < 3; ++i) moved.corner(i) += d;
  moved.computeEdges();
  const CVector n = moved.m_vecE0.crossProduct(moved.m_vecE1);
  const float nSq = n.lengthSq();
  // Compares the squared sine of the angle between two edges with FLT_EPSILON. A sliver then gets
  // a zero normal instead of a division by a tiny length.
  const bool usable = nSq > FLT_EPSILON * moved.m_vecE0.lengthSq() * moved.m_vecE1.lengthSq() && nSq > 0.0f;
  moved.setNormal(usable ? n * (1.0f / std::sqrt(nSq)) : kZeroVector);
  state.tri0 = &moved;
  findTriTriContactSet(contacts, state, v);
  if (tFirstOut) *tFirstOut = state.tFirst;
  if (tLastOut) *tLastOut = state.tLast;
  return 1;
}

// Works from the smallest features that meet. A lone corner is the contact itself, two edges go to
// contactSgSg, and other pairs start from one feature and clip it to the other triangle. Points of
// tri0 carry n1 and points of tri1 carry -n0, except face against face, where tri1's corners carry
// n1.
void findTriTriContactSet(SCollidePointList& contacts, const STriTriAS& state, const float* v) {
  const SEdgeTri& t0 = *state.tri0;
  const SEdgeTri& t1 = *state.tri1;
  const CVector n0 = t0.getNormal(), n1 = t1.getNormal();
  const SContactConfig& u = state.cfgU;
  const SContactConfig& w = state.cfgV;
  auto single = [](const SContactConfig& c) { return c.kind == SContactConfig::kTriDistinct; };
  if (state.side == 2) {
    // No axis was recorded, so cfgU and cfgV hold nothing to read here.
    contactTriTri(contacts, t0, t1);
  } else if (state.side == 1) {
    // tri0's highest corners meet tri1's lowest. kTriMinEdge says the two lowest corners tie,
    // which leaves index[2] alone at the top; in the same way kTriMaxEdge leaves index[0] alone at
    // the bottom.
    if (u.kind == SContactConfig::kTriMinEdge || single(u)) {
      collideTriSetPoint(contacts, t0.corner(u.index[2]), n1);
    } else if (w.kind == SContactConfig::kTriMaxEdge || single(w)) {
      collideTriSetPoint(contacts, t1.corner(w.index[0]), -n0);
    } else if (u.kind == SContactConfig::kTriMaxEdge) {
      if (w.kind == SContactConfig::kTriMinEdge) {
        contactSgSg(contacts, collideTriSeg(t0.corner(u.index[1]), t0.corner(u.index[2])),
                    collideTriSeg(t1.corner(w.index[0]), t1.corner(w.index[1])));
      } else {
        collideTriSetSegment(contacts, t0.corner(u.index[1]), t0.corner(u.index[2]), n1);
        clipTri(contacts, t1);
      }
    } else if (w.kind == SContactConfig::kTriMinEdge) {
      collideTriSetSegment(contacts, t1.corner(w.index[0]), t1.corner(w.index[1]), -n0);
      clipTri(contacts, t0);
    } else {
      collideTriSetCorners(contacts, t1, n1);
      clipTri(contacts, t0);
    }
  } else {
    // The mirror case: tri1's highest corners meet tri0's lowest, so the roles of the two records
    // swap.
    if (w.kind == SContactConfig::kTriMinEdge || single(w)) {
      collideTriSetPoint(contacts, t1.corner(w.index[2]), -n0);
    } else if (u.kind == SContactConfig::kTriMaxEdge || single(u)) {
      collideTriSetPoint(contacts, t0.corner(u.index[0]), n1);
    } else if (w.kind == SContactConfig::kTriMaxEdge) {
      if (u.kind == SContactConfig::kTriMinEdge) {
        contactSgSg(contacts, collideTriSeg(t0.corner(u.index[0]), t0.corner(u.index[1])),
                    collideTriSeg(t1.corner(w.index[1]), t1.corner(w.index[2])));
      } else {
        collideTriSetSegment(contacts, t1.corner(w.index[1]), t1.corner(w.index[2]), -n0);
        clipTri(contacts, t0);
      }
    } else if (u.kind == SContactConfig::kTriMinEdge) {
      collideTriSetSegment(contacts, t0.corner(u.index[0]), t0.corner(u.index[1]), n1);
      clipTri(contacts, t1);
    } else {
      collideTriSetCorners(contacts, t1, n1);
      clipTri(contacts, t0);
    }
  }
}

int intersectTriBox(const SEdgeTri& tri, const SBaseBox& box, const float* v, float tMax,
                    SCollidePointList& contacts, float* tFirstOut, float* tLastOut) {
  SBoxTriAS state;
  state.side = 2;
  state.tFirst = kTriSmallestTime;
  state.tLast = FLT_MAX;
  state.axis = kZeroVector;
  state.triangle = &tri;
  state.box = &box;
  if (tFirstOut) *tFirstOut = kTriSmallestTime;
  const CVector n = tri.getNormal();
  const CVector e[3] = {tri.m_vecE0, tri.m_vecE1, tri.m_vecE2};
  const CVector vel = collisionVector(v);
  // At most 1 + 3 + 9 + 3 = 16 axes; the parallel case uses 10.
  CVector axes[16];
  int count = 0;
  axes[count++] = n;
  bool parallel = false;
  for (int i = 0; i < 3; ++i) {
    axes[count++] = box.axis(i);
    const float dot = n * box.axis(i);
    // For unit vectors a dot product of 1 or -1 makes this difference 0, so either facing of the
    // box axis counts as parallel.
    if (std::fabs(1.0f - dot * dot) < FLT_EPSILON) parallel = true;
  }
  if (!parallel) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) axes[count++] = e[j].crossProduct(box.axis(i));
  } else {
    // With the normal along a box axis, edge products with that axis are these in-plane normals,
    // and products with the other two axes only repeat the normal's direction.
    for (int j = 0; j < 3; ++j) axes[count++] = n.crossProduct(e[j]);
  }
  // These are perpendicular to the motion, so the speed along them is zero apart from rounding.
  // They serve to reject a box whose path passes beside the triangle.
  for (int i = 0; i < 3; ++i) axes[count++] = vel.crossProduct(box.axis(i));
  for (int k = 0; k < count; ++k) {
    SContactConfig cfgU, cfgV;
    getTriConfig(cfgU, tri, &axes[k].x);
    getBoxConfig(cfgV, box, &axes[k].x);
    if (!axisFind(state, v, &axes[k].x, cfgU, cfgV, tMax)) return 0;
  }
  if (tFirstOut) *tFirstOut = state.tFirst;
  if (tLastOut) *tLastOut = state.tLast;
  // The box already meets the triangle at the start: the times are written, but contacts is left
  // untouched.
  if (state.side == 2) return 2;
  findBoxTriContactSet(contacts, state, v);
  // The result is 1 even when clipping has left the contact list empty.
  return 1;
}

void findBoxTriContactSet(SCollidePointList& contacts, const SBoxTriAS& state, const float* v) {
  const SEdgeTri& tri = *state.triangle;
  const SBaseBox& box = *state.box;
  const CVector d = collisionVector(v) * state.tFirst;
  const SContactConfig& u = state.cfgU;
  const SContactConfig& b = state.cfgV;
  const bool below = state.side == 0;
  // The ends that meet: the triangle's minimum and the box's maximum when the box comes
  // from below, the other two when it comes from above.
  const int triCorner = below ? u.index[0] : u.index[2];
  // The triangle end that meets the box is a lone corner when the tie, if there is one, lies at
  // the other end.
  const bool triSingle = below ? (u.kind == SContactConfig::kTriMaxEdge || u.kind == SContactConfig::kTriDistinct)
                               : (u.kind == SContactConfig::kTriMinEdge || u.kind == SContactConfig::kTriDistinct);
  const bool triEdge = below ? u.kind == SContactConfig::kTriMinEdge : u.kind == SContactConfig::kTriMaxEdge;
  const int triEdgeA = below ? u.index[0] : u.index[1];
  const int triEdgeB = below ? u.index[1] : u.index[2];
  const int boxVertex = below ? b.index[7] : b.index[0];
  const int boxEdgeA = below ? b.index[6] : b.index[0];
  const int boxEdgeB = below ? b.index[7] : b.index[1];
  // getBoxConfig lists four corners in order around each face, the lower face in 0 to 3 and the
  // upper in 4 to 7. clipRect depends on that order.
  const int* boxFace = below ? &b.index[4] : &b.index[0];
  auto faceRect = [&]() {
    return SBaseRect{collideTriBoxVertex(box, boxFace[0], d), collideTriBoxVertex(box, boxFace[1], d),
                     collideTriBoxVertex(box, boxFace[2], d), collideTriBoxVertex(box, boxFace[3], d)};
  };
  if (triSingle) {
    // The zero normals passed in these branches are placeholders; the loop at the end overwrites
    // them.
    collideTriSetPoint(contacts, tri.corner(triCorner), kZeroVector);
  } else if (b.kind == SContactConfig::kBoxVertex) {
    collideTriSetPoint(contacts, collideTriBoxVertex(box, boxVertex, d), kZeroVector);
  } else if (triEdge) {
    if (b.kind == SContactConfig::kBoxEdge) {
      contactSgSg(contacts, collideTriSeg(tri.corner(triEdgeA), tri.corner(triEdgeB)),
                  collideTriSeg(collideTriBoxVertex(box, boxEdgeA, d), collideTriBoxVertex(box, boxEdgeB, d)));
    } else {
      collideTriSetSegment(contacts, tri.corner(triEdgeA), tri.corner(triEdgeB), kZeroVector);
      clipRect(contacts, faceRect());
    }
  } else if (b.kind == SContactConfig::kBoxEdge) {
    collideTriSetSegment(contacts, collideTriBoxVertex(box, boxEdgeA, d), collideTriBoxVertex(box, boxEdgeB, d),
                         kZeroVector);
    clipTri(contacts, tri);
  } else {
    collideTriSetCorners(contacts, tri, kZeroVector);
    clipRect(contacts, faceRect());
  }
  float length;
  CVector normal = collisionDirection(state.axis, length);
  // The count check keeps points[0] from being read when clipping removed every point. A positive
  // product means the axis points from the box centre toward the contact, so it is reversed.
  if (contacts.count > 0 && normal * (contacts.points[0] - box.m_vecCentre) > 0.0f) normal = -normal;
  for (int i = 0; i < contacts.count; ++i) contacts.normals[i] = normal;
}

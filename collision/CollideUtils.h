// The small geometric toolkit the narrow-phase tests share: contact polygons and the
// records triangles, boxes and tubes travel in; projections onto an axis; clipping of a
// point list (a point, a segment or a convex polygon) by planes, a triangle's prism, a
// rectangle, a box's sides or a hull face; and one step of the moving separating-axis test.
//
// None of these allocates, reports or touches a query: they work on records the caller
// owns. Axes passed as three floats need not be unit length unless stated. The polyhedron
// clip of core/math clips solids; these clip flat point lists.
#pragma once

#include "collision/CollisionPrimitive.h"
#include "collision/ConvexHull.h"
#include "core/math/Vector.h"

#include <cstdint>

// A contact polygon with a normal per point. count 0 is empty, 1 a point, 2 a segment, 3
// or more a convex polygon in order around it. The clippers carry normals along; they
// never compute one.
//
// Capacity: each clipping plane adds at most one point, so callers keep start + planes
// within kMaxPoints (a triangle clipped by a 16-edge hull face reaches 19). Should a clip
// still produce more, the clipper keeps the first kMaxPoints points in order: a subset of
// a convex polygon's corners still spans a convex polygon inside it, so nothing is written
// out of bounds and every point kept is a true contact point. A count outside 0 to
// kMaxPoints on entry is treated as 0 to kMaxPoints.
struct SCollidePointList {
  static constexpr int kMaxPoints = 20;
  int count;
  CVector points[kMaxPoints];
  CVector normals[kMaxPoints];
};

// The same with a mask of points not to report: bit i set marks point i as cut by the
// plane of an inactive triangle edge. The mask-aware clippers read and write count, points
// and cutMask only.
struct SCollidePointListValid : SCollidePointList {
  uint32_t cutMask;
};

// A triangle with its edges and the three inward side planes of the prism over it, in
// edge order: m_i = normalise(n x e_i) (zero when n x e_i has no length), d_i = m_i . p_i.
// A point x lies over the triangle when m_i . x >= d_i for all three.
struct SSpaceTri : SEdgeTri {
  CVector m_avecPlaneNormal[3];
  float m_afPlaneD[3];

  // Copies the triangle, then computes the edges and the planes.
  void setup(const SCollisionTri& tri);
};

// The segment from origin to origin + delta; parameter t names origin + t delta.
struct SBaseSeg {
  CVector origin;
  CVector delta;
};

// A rectangle: four corners in order around it.
struct SBaseRect {
  CVector c0, c1, c2, c3;
};

// How one shape's projection onto an axis is arranged at its two ends.
//   2 triangle face perpendicular to the axis, 3 two corners at the minimum, 4 two at the
//   maximum, 5 three distinct values (index[0..2]: corners by ascending projection);
//   6 box face at each end (index[0..3] minimum face, index[4..7] maximum face, each in
//   order around the face), 7 box edge at each end (index[0], index[1] / index[6],
//   index[7]), 8 box vertex at each end (index[0] / index[7]).
struct SContactConfig {
  enum EKind { kTriFace = 2, kTriMinEdge = 3, kTriMaxEdge = 4, kTriDistinct = 5, kBoxFace = 6, kBoxEdge = 7,
               kBoxVertex = 8 };
  int kind;
  int index[8];
  float min, mid, max;
};

// The running state of one moving separating-axis test: V moves relative to U with a
// constant velocity. side: 0 V was below U on the axis that last raised tFirst, 1 above, 2
// no axis raised it (they overlap at time 0 on every axis so far).
struct SPrimPrimAS {
  SContactConfig cfgU, cfgV;
  int side;
  float tFirst;
  float tLast;
  CVector axis;  // not normalised
};

struct STriTriAS : SPrimPrimAS {
  const SEdgeTri* tri0;  // U
  const SEdgeTri* tri1;  // V
};

struct SBoxTriAS : SPrimPrimAS {
  const SEdgeTri* triangle;  // U
  const SBaseBox* box;       // V
};

// The empty interval of a tube without length: it overlaps nothing on any axis.
constexpr float kCollideEmptyMin = 3.4028235e+38f;
constexpr float kCollideEmptyMax = 1.17549435e-38f;

// ---- Projections --------------------------------------------------------------------------

void projectTri(const SCollisionTri& tri, const float* axis, float& min, float& max);
// The exact projection of the flat-ended cylinder; the empty interval for a tube whose
// squared length is at most FLT_EPSILON.
void projectTube(const SBaseTube& tube, const float* axis, float& min, float& max);
void projectBoxMin(const SBaseBox& box, const CVector& axis, float& out);
void projectBoxMax(const SBaseBox& box, const CVector& axis, float& out);

// ---- Clipping -----------------------------------------------------------------------------

// Keeps the side n . x >= d, points behind the plane by up to FLT_EPSILON |d| included.
// A crossing point on the edge from point a to point b takes b's normal; a moved segment
// end keeps its own.
void clipPolyPln(SCollidePointList& list, const float* normal, float d);
// The same on points and cutMask: a kept point carries its bit; a new point gets its bit
// set when edgeFlag is false (the plane belongs to an inactive edge).
void clipPolyPlnValid(SCollidePointListValid& list, const float* normal, float d, bool edgeFlag);
// By the triangle's three inward edge planes (n x e_i through p_i, not normalised).
void clipTri(SCollidePointList& list, const SEdgeTri& tri);
// The same, marking the points made by edges whose flag is clear.
void clipTriValid(SCollidePointListValid& list, const SEdgeTri& tri);
// By the four side planes of the rectangle.
void clipRect(SCollidePointList& list, const SBaseRect& rect);
// By the slabs of the two box axes other than k.
void clipBoxFace2(SCollidePointList& list, const SBaseBox& box, int k);
// By the prism over the hull face (its planes must be valid).
void clipChFace(SCollidePointList& list, const SCollisionConvexHull::SFace& face, const uint8_t* indices,
                const SCollisionConvexHull& hull);
// Edge a of the triangle (corner a to corner a+1) clipped to the prism over hull face f,
// ends moved in place. The flags start as the corners' flags and an end moved by a plane
// takes the edge's flag. 1 when part of the segment lies over the face, 0 (both flags
// cleared) when none does.
int clipChSegment(CVector& p, CVector& q, bool& pFlag, bool& qFlag, const SCollisionTri& tri, int a, int f,
                  const SCollisionConvexHull& hull);
// The same with unit planes and 0.01 ft of tolerance outside each, without flags.
int clipChSegment(CVector& p, CVector& q, int f, const SCollisionConvexHull& hull);

// ---- Moving separating axes ---------------------------------------------------------------

void getTriConfig(SContactConfig& cfg, const SCollisionTri& tri, const float* axis);
void getBoxConfig(SContactConfig& cfg, const SBaseBox& box, const float* axis);
// One step with the shapes' configurations on the axis; the velocity w of V relative to U
// and the axis enter only through their dot product. False when this axis proves the
// shapes stay apart over 0 to tMax. tFirst rises only on a strictly later time, so the
// earliest axis in the caller's order wins ties.
bool axisFind(SPrimPrimAS& state, const float* w, const float* axis, const SContactConfig& cfgU,
              const SContactConfig& cfgV, float tMax);
// The same step on the caller's tFirst and tLast, from the bare intervals.
bool axisTest(float& tFirst, float& tLast, const float* axis, const float* w, float uMin, float uMax, float vMin,
              float vMax, float tMax);

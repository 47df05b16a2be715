// The plain records every collision test works on: the collision triangle and the shapes a
// query can carry (ray, sphere, tube as capsule or cylinder, particle, oriented box).
//
// Records are plain data: no constructor work, no allocation, copied by assignment. Their
// derived fields (directions, squared radii, half lengths, perpendicular frames) are
// computed once at set-up so that the tests need no square roots for them. Units are
// feet. Where an operation takes "three floats" it takes an x, y, z triple by pointer.
//
// Local frames: instancing re-expresses a record in a frame given by an origin o and a
// matrix M; a point p becomes the row vector (p - o) times M, a direction v becomes v times
// M (CMatrix::xformI2B). Physics poses are a position of three floats and a rotation of 12
// floats in three rows of four, column j being the body's local axis j in the world.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"

#include <cstdint>

inline CVector collisionVector(const float* p) { return CVector(p[0], p[1], p[2]); }
// Column j of a physics rotation (three rows of four floats).
inline CVector physicsRotationColumn(const float* rotation, int j) {
  return CVector(rotation[j], rotation[4 + j], rotation[8 + j]);
}
// A world point in the local frame (origin, m).
inline CVector collisionInstancePoint(const CVector& p, const CVector& origin, const CMatrix& m) {
  return m.xformI2B(p - origin);
}

// v normalised with its length; the zero vector and length 0 when v has no length.
CVector collisionDirection(const CVector& v, float& length);

// The margin every shape's bounds carry, in feet.
constexpr float kCollisionBoundsMargin = 0.05f;

// Flags word of a collision triangle: a set bit marks the edge or corner active (this
// triangle reports contacts on it); a clear bit marks it shared with a neighbour.
constexpr uint32_t kTriEdge0 = 0x01;  // p0 to p1
constexpr uint32_t kTriEdge1 = 0x02;  // p1 to p2
constexpr uint32_t kTriEdge2 = 0x04;  // p2 to p0
constexpr uint32_t kTriVert0 = 0x08;
constexpr uint32_t kTriVert1 = 0x10;
constexpr uint32_t kTriVert2 = 0x20;

// One collision triangle: three rows of four floats (a corner, then one component of the
// unit normal) and the flags word. Triangle arrays are packed records of these 13 words.
// The normal is (p1 - p0) x (p2 - p1) normalised: the side the corners run
// counter-clockwise.
struct SCollisionTri {
  CVector m_vecP0;
  float m_fNx;
  CVector m_vecP1;
  float m_fNy;
  CVector m_vecP2;
  float m_fNz;
  uint32_t m_nFlags;

  CVector getNormal() const { return CVector(m_fNx, m_fNy, m_fNz); }
  void setNormal(const CVector& n) {
    m_fNx = n.x;
    m_fNy = n.y;
    m_fNz = n.z;
  }
  const CVector& corner(int i) const { return i == 0 ? m_vecP0 : i == 1 ? m_vecP1 : m_vecP2; }
  CVector& corner(int i) { return i == 0 ? m_vecP0 : i == 1 ? m_vecP1 : m_vecP2; }

  // Sets the normal from the corners; false with a zero normal when the corner angle is
  // degenerate (the sine below about 3.5e-4).
  bool computeNormal();
  // The debug drawing's sanity test: an edge shorter than half an inch, an area below half
  // a square inch or a stored normal that is not of unit length.
  bool isSuspicious() const;
  // Whether a point in the triangle's plane lies inside it (edges and corners count as
  // inside); false for a triangle whose projection has no area.
  bool containsPoint(const CVector& p) const;
};
static_assert(sizeof(SCollisionTri) == 13 * 4, "triangle arrays are packed 13-word records");

// The triangle kept in a query result: the 13 words and one more word.
struct SResultTri {
  SCollisionTri m_tri;
  uint32_t m_nExtra;

  // Copies the 13 words unchanged and clears the extra word.
  void copy(const SCollisionTri& tri) {
    m_tri = tri;
    m_nExtra = 0;
  }
};

// A triangle followed by its edge vectors e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2.
struct SEdgeTri : SCollisionTri {
  CVector m_vecE0, m_vecE1, m_vecE2;

  void computeEdges() {
    m_vecE0 = m_vecP1 - m_vecP0;
    m_vecE1 = m_vecP2 - m_vecP1;
    m_vecE2 = m_vecP0 - m_vecP2;
  }
};

// A segment query from start to end.
struct SCollisionRay {
  CVector m_vecStart;
  CVector m_vecEnd;
  CVector m_vecDelta;  // end - start
  // Delta normalised (zero for a zero delta) and |delta|. After setupDeferred they are
  // worked out at the first getDir or getLength: a ray through a triangle tree never
  // needs them, and they cost a square root. Read them through those two after it.
  mutable CVector m_vecDir;
  mutable float m_fLength;  // below 0 while not worked out

  void setup(const float* start, const float* end);
  void setupDeferred(const float* start, const float* end);
  const CVector& getDir() const {
    if (m_fLength < 0.0f) workOutDirection();
    return m_vecDir;
  }
  float getLength() const {
    if (m_fLength < 0.0f) workOutDirection();
    return m_fLength;
  }
  void instance(const SCollisionRay& src, const CVector& origin, const CMatrix& m);

 private:
  void workOutDirection() const;
};

// A sphere as the sweep routines take it.
struct SBaseSphere {
  CVector m_vecOrg;
  float m_fRadius;

  const CVector& getOrg() const { return m_vecOrg; }
};

struct SCollisionSphere : SBaseSphere {
  float m_fRadiusSq;

  void setup(const float* centre, float radius);
  void instance(const SCollisionSphere& src, const CVector& origin, const CMatrix& m);
  // The centre, and the centre moved by T times the motion when T > 0, grown by the
  // radius and the margin.
  void calcBoundingBox(CBoundingBox3D& box, float t, const float* motion) const;
};

// The leading fields of a tube as the contact builders share them.
struct SBaseTube {
  CVector m_vecStart;
  float m_fRadius;
  CVector m_vecDelta;  // second end - first end
};

// A solid of a radius around a segment; the capsule has round ends, the cylinder flat ones.
struct SCollisionTube : SBaseTube {
  float m_fHalfLength;
  CVector m_vecAxis;  // delta normalised; zero for a zero-length segment
  float m_fRadiusSq;
  CVector m_vecPerp0;  // a unit vector perpendicular to the axis
  CVector m_vecPerp1;  // axis x perp0
  // The unit normal of the plane of delta and the motion, with its two cross products;
  // all zero when the motion runs along the axis. Set only by setupDeltaNormal.
  CVector m_vecDeltaNormal;
  CVector m_vecDeltaNormalXDelta;
  CVector m_vecMotionXDeltaNormal;

  // Leaves the delta-normal fields as they were.
  void setup(const float* first, const float* second, float radius);
  void setupDeltaNormal(const float* motion);
  // The delta-normal fields are not written: they keep describing the frame in which
  // setupDeltaNormal last ran.
  void instance(const SCollisionTube& src, const CVector& origin, const CMatrix& m);
  // Both ends and both ends moved by T times the motion, grown by radius and margin.
  void calcBoundingBox(CBoundingBox3D& box, float t, const float* motion) const;
  // Both ends grown by radius and margin.
  void calcBoundingBox(CBoundingBox3D& box) const;

 protected:
  // The tube along `axis` (a unit column of the rotation) centred on the position.
  void setupAlongAxis(const float* position, const CVector& axis, const CVector& perp0, const CVector& perp1,
                      float length, float radius);
};

// A capsule posed by a physics body lies along the body's local z axis.
struct SCollisionCapsule : SCollisionTube {
  void setupODE(const float* position, const float* rotation, float length, float radius);
};

// A cylinder posed by a physics body lies along the body's local y axis.
struct SCollisionCylinder : SCollisionTube {
  void setupODE(const float* position, const float* rotation, float length, float radius);
};

// A point under constant acceleration: at time t it is at position + velocity t +
// acceleration t^2 / 2.
struct SCollisionParticle {
  CVector m_vecPosition;
  CVector m_vecVelocity;
  CVector m_vecAcceleration;

  void setup(const CVector& position, const CVector& velocity, const CVector& acceleration);
  void instance(const SCollisionParticle& src, const CVector& origin, const CMatrix& m);
  // The path from time 0 to T with the turning points inside it; no margin.
  void calcBoundingBox(CBoundingBox3D& box, float t) const;
};

// An oriented box: three unit axes with their half extents, and the centre.
struct SBaseBox {
  CVector m_vecA0;
  float m_fH0;
  CVector m_vecA1;
  float m_fH1;
  CVector m_vecA2;
  float m_fH2;
  CVector m_vecCentre;

  const CVector& axis(int i) const { return i == 0 ? m_vecA0 : i == 1 ? m_vecA1 : m_vecA2; }
  float halfExtent(int i) const { return i == 0 ? m_fH0 : i == 1 ? m_fH1 : m_fH2; }
};

// Vertex k is centre + s0 h0 a0 + s1 h1 a1 + s2 h2 a2 with s_i +1 when bit i of k is set and
// -1 when it is clear.
void getBoxVertex(float& x, float& y, float& z, const SBaseBox& box, int k);

// Faces: face 2i has outward normal -a_i, face 2i + 1 has +a_i.
struct SCollisionBox : SBaseBox {
  // The axes are the rotation's columns, the half extents half the side lengths.
  void setupODE(const float* position, const float* rotation, const float* sides);
  void instance(const SCollisionBox& src, const CVector& origin, const CMatrix& m);
  // The eight vertices grown by the margin.
  void calcBoundingBox(CBoundingBox3D& box) const;
  // The static box, then per axis the whole motion component added to the maximum when
  // positive and to the minimum otherwise; T does not scale the motion.
  void calcBoundingBox(CBoundingBox3D& box, float t, const float* motion) const;
  // The eight vertices in vertex order, x, y, z each.
  void computeVertices(float* out) const;
  // The face whose outward normal points most against the direction (the first axis wins
  // ties); best gets the dot product of that normal with d. d must not be zero.
  int mostParallelFace(const CVector& d, float& best, CVector* normal) const;
  // 1 outside, 0 on the surface (within 0.01), -1 inside.
  int containsPoint(const CVector& p) const;
};

// Overlap and penetration depth of two convex shapes given by their support points: the
// GJK distance algorithm with Johnson's sub-algorithm decides overlap, and the expanding
// polytope finds the penetration vector and a witness point on each shape.
//
// The whole state (support points, sub-determinants, the face pool) is inline, so a test
// keeps one record on its stack; nothing is allocated. Every loop is bounded by the
// 100-point and 100-face pools, and every exhaustion ends with a defined result.
#pragma once

#include "collision/CollideMesh.h"
#include "core/math/Vector.h"

class CCollide_GJK {
 public:
  static constexpr int kMaxPoints = 100;
  static constexpr int kMaxFaces = 100;

  // One triangle of the expanding polytope; edge k runs from index[k] to index[k + 1].
  struct SFaceGJK;

  // The horizon edges found by the silhouette walk. A polytope of at most 100 faces has at
  // most 150 edges, so 200 never overflows; appends beyond it are dropped regardless.
  struct SEdgeBuffer {
    static constexpr int kCapacity = 200;
    SFaceGJK* faces[kCapacity];
    int edges[kCapacity];
    int count;
    int capacity;
  };

  struct SFaceGJK {
    int index[3];
    float dist2;  // squared distance of the plane from the origin
    float det;    // Gram determinant of the two edges
    float lambda1, lambda2;  // unnormalised weights of index[1], index[2] for closest
    CVector closest;         // the plane's point nearest the origin
    int adjEdge[3];
    SFaceGJK* adj[3];
    bool valid;
    SFaceGJK* next;

    // Walks the faces visible from w, invalidating them; the edges where the walk leaves
    // the visible region go to the buffer in order.
    void silhouette(int edge, const float* w, SEdgeBuffer& buffer);
  };

  CCollide_GJK();

  // 1 when the shapes overlap (v is then zero); 0 when a separating direction is found or
  // no progress is made (v holds the last axis). v is the first search axis on entry.
  int intersect(float* v, const SCollisionCollideMesh* a, const SCollisionCollideMesh* b);
  // 1 with v the penetration vector (moving A by -v separates the shapes) and pa, pb the
  // witness points on A and B; 0 when the shapes do not overlap or no depth can be found.
  int penetrate(float* v, float* pa, float* pb, const SCollisionCollideMesh* a, const SCollisionCollideMesh* b);

  // The steps, public for the tests of each.
  int calcSupportPointsFromAxis(const float* v, const SCollisionCollideMesh* a, const SCollisionCollideMesh* b);
  void calcDeterminants();
  int calcAxisAndSimplex(float* v);
  void getAxis(float* v, int mask);
  SFaceGJK* addFace(int i0, int i1, int i2, float lower, float upper);
  bool expandLineToTetrahedron(const SCollisionCollideMesh* a, const SCollisionCollideMesh* b);
  bool expandTriangleToTetrahedron(const SCollisionCollideMesh* a, const SCollisionCollideMesh* b);

  float det[16][4];
  float dp[4][4];
  CVector pA[kMaxPoints];
  CVector pB[kMaxPoints];
  CVector y[kMaxPoints];
  float yy[4];
  float maxYY;
  int bits;
  int last;
  int lastBit;
  int allBits;
  float zeroFactor;
  float stopFactor;
  SFaceGJK* heap;
  SFaceGJK* freeFaces;
  SFaceGJK faces[kMaxFaces];

 private:
  void resetFacePool();
  // The support points of A along dir and of B along -dir into slot k.
  void supportInto(int k, const CVector& dir, const SCollisionCollideMesh* a, const SCollisionCollideMesh* b);
  void moveSlot(int from, int to);
  bool isSubsetValid(int mask) const;
};

// Whether the tetrahedron p1 p2 p3 p4 contains the origin.
bool isOriginContained(const float* p1, const float* p2, const float* p3, const float* p4);

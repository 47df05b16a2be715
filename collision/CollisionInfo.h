// The collision query object every subsystem builds on the stack: one primitive (a ray
// here), the query's kind, an ignore list of actors and the best hit found so far.
//
// The least form the actor base asks of it: the ray set-up, the ignore list, the hit
// fraction, local-frame copies and the ray against a box; the other primitives and the
// result records come with the collision system.
#pragma once

#include "core/math/Vector.h"

class CActor;
class CActorBase;
class CBoundingBox3D;
class CMatrix;

class CCollisionInfo {
 public:
  static constexpr int kMaxIgnoredActors = 20;

  // The query kinds the actor base issues.
  enum EQueryType { kQueryNone = 0, kQueryActorBox = 7, kQueryFloorRay = 8 };
  enum EPrimitiveType { kPrimitiveNone = 0, kPrimitiveRay = 1, kPrimitiveSphere = 2 };

  CCollisionInfo() { setDefaults(); }

  // Releases the query: no primitive, no kind, nothing ignored, no hit.
  void setDefaults();
  // Adds an actor to the ignore list; beyond its 20 entries further actors are dropped.
  void ignoreActor(CActor* actor);
  bool isActorIgnored(const CActorBase* actor) const;
  // A ray from start along the direction vector; hit fractions are along that vector.
  void setupRay(const CVector& start, const CVector& direction);
  // Records a hit at fraction t of the primitive's sweep when it is nearer than the best
  // so far.
  void updateIntersectT(float t);

  // A copy of the query in the local frame placed at the position with the rotation (its
  // columns the local axes in the world); hit fractions mean the same in both frames.
  void instance(const CVector& position, const CMatrix& rotation, CCollisionInfo* local) const;
  // Brings the local query's hit back into this one.
  void instanceRestore(const CVector& position, const CMatrix& rotation, const CCollisionInfo* local);
  // Intersects the primitive with a box in the query's frame and records a nearer hit;
  // true for a recorded hit. Only rays are tested here; other primitives miss.
  bool intersectBox(const CBoundingBox3D& box);

  bool hasHit() const { return m_bHit; }

  int m_nQueryType;
  int m_nPrimitiveType;
  // The best hit fraction so far; 1 before any hit.
  float m_fBestT;
  bool m_bFirstHitOnly;
  bool m_bHit;
  CVector m_vecStart;
  CVector m_vecDirection;
  int m_nIgnoredCount;
  CActor* m_apoIgnored[kMaxIgnoredActors];
};

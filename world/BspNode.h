// The nodes of the set's binary space partition: planes, and leaves naming the room that
// fills their cell. Each node also holds the actors filed in it, with the bounding sphere
// each had when it was filed.
#pragma once

#include "core/Array.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/Vector.h"

#include <cstdint>

class CActorBase;

struct SActorPosRad {
  CActorBase* poActor = nullptr;
  CVector vCenter = CVector(0.0f, 0.0f, 0.0f);
  float fRadius = 0.0f;
};

// A node as the file stores it: 48 bytes.
struct SBspNodeStored {
  float afNormal[3];
  float fDistance;
  int16_t nRoom;
  int16_t nFront;
  int16_t nBack;
  int16_t nReserved;
  float afBoxMin[3];
  float afBoxMax[3];
};
static_assert(sizeof(SBspNodeStored) == 48, "a stored partition node is 48 bytes");

struct SBspNode {
  CVector vNormal;
  float fDistance;  // a point p is in front when normal . p >= distance
  int16_t nRoom;    // the room of a leaf; -1 otherwise
  int16_t nFront;   // -1 in a leaf
  int16_t nBack;
  CBoundingBox3D oBox;
  Array<SActorPosRad> actors;
  // The entries of the actors whose collide bit is set, in the order of the list above:
  // the queries that may only hit those walk these alone.
  Array<SActorPosRad> colliders;

  SBspNode() : vNormal(0.0f, 0.0f, 0.0f), fDistance(0.0f), nRoom(0), nFront(0), nBack(0) { oBox.setToEmpty(); }
  float side(const CVector& p) const { return vNormal.x * p.x + vNormal.y * p.y + vNormal.z * p.z - fDistance; }
  bool isLeaf() const { return nFront < 0; }
};

// The node mesh: the route along which the mission arrow guides the player. Its least
// form: the operations the mission system calls, answering no route; the props grow the
// line path, its keys and the route search here.
#pragma once

#include "core/math/Vector.h"
#include "game/actors/Actor.h"

class CNodeMesh : public CActor {
 public:
  // Opens or closes the link between two named keys in each direction.
  virtual void enableNavLink(const char* fromName, const char* toName, bool bEnableAtoB, bool bEnableBtoA) {}
  // Computes the route from one position to another.
  virtual void calcPathToPosFromPos(const CVector& target, const CVector& from) {}
  // The point along the route, range ahead of the position, that the arrow points at.
  virtual CVector getPosToPointAt(const CVector& position, float range) { return CVector(0.0f, 0.0f, 0.0f); }

  // Set once the route can guide the arrow.
  bool m_bPathReady = false;
};

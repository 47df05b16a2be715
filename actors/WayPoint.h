// A marker that navigation and the hero use; it may name another way point to which the
// hero jumps automatically. It does nothing per frame.
#pragma once

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"

class CWayPoint : public CActor {
 public:
  static CEntity* create() { return new CWayPoint; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CActor) with its property and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // Not drawn, not collided with, not processed; a one-foot box standing on its position.
  bool setup(String& error, CStrList& warnings) override;

  // A leap that came down here goes on to the named way point: the way point's own work,
  // counted for its closing line and among the run's acts.
  void vNoteHandOn();

  CEntityHandle<CActor> m_hAutojumpToWaypoint;
  // How many times a leap that came down here went on to the named way point.
  int m_nHandOns = 0;
};

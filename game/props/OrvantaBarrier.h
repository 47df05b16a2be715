// The game's invisible blocking box: the engine barrier with three more filters. Energy
// shots pass unless it blocks them, laser beams are blocked unless it lets them through,
// and it can be made to stop heroes only. A barrier owned by another actor (the sonic
// pylon's) ignores box queries against actors, so that it never stands in for its owner.
#pragma once

#include "actors/Barrier.h"

class COrvantaBarrier : public CBarrier {
 public:
  static CEntity* create() { return new COrvantaBarrier; }
  static CEntityClassType& registryEntry();
  // Registers the class (after CBarrier) with its properties and exports its script class.
  static void initClass(CEntityClassTypeRegistry* registry);
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  // In order, the first that finds no hit ends the test: sight queries; box queries of an
  // owned barrier; energy shots unless blocked; beams unless blocked; with "Only Block
  // Heroes?", queries of anyone else. Box queries then test the bounding box, every other
  // query goes to the engine barrier's test.
  bool collideWithMe(CCollisionInfo& info) override;

  // ---- Properties ----
  bool m_bBlockEnergyShots = false;
  bool m_bBlockOnlyHero = false;
  bool m_bBlockLasers = true;

  // The actor that owns the barrier and destroys it with itself; null for a placed one.
  CActor* m_poOwner = nullptr;
  bool m_bOwnedBoxQueries = false;
};

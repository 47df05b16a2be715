// The boat and the ball have factories and no place in the game's registry, so no level the
// game plays can name one. The runs that play the harbour register both here, after the
// game's own classes (the vehicle they are built on among them), before its level loads.
#pragma once

#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Boat.h"
#include "game/actors/PhysBallActor.h"

inline void registerBoatAndBall() {
  CBoat::registryEntry().registerClass(gActorClassRegistry);
  CPhysBallActor::registryEntry().registerClass(gActorClassRegistry);
}

// The classes the harbour places that the game's registry does not hold: the vehicle base
// with the boat and the ball built on it, the fog volume, and the mirror with the camera
// that draws its picture. No level the game plays can name one. The runs that play the
// harbour register them here, after the game's own classes, before its level loads: the
// vehicle before the two built on it, which copy its properties as they register. The
// level tool registers them too, after it has checked every other level's script against
// the game's natives alone, to check the harbour's script (kHarbourScript) against theirs.
#pragma once

#include "actors/MirrorGizmo.h"
#include "actors/RTTGizmo.h"
#include "actors/Vehicle.h"
#include "actors/VolFog.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Boat.h"
#include "game/actors/PhysBallActor.h"

// The description of the one level script that may call these classes' natives.
const char kHarbourScript[] = "Harbour.ostrel.txt";

inline void registerHarbourClasses() {
  CVehicle::initClass(gActorClassRegistry);
  CBoat::registryEntry().registerClass(gActorClassRegistry);
  CPhysBallActor::registryEntry().registerClass(gActorClassRegistry);
  CVolFog::initClass(gActorClassRegistry);
  CRTTGizmo::initClass(gActorClassRegistry);
  CMirrorGizmo::initClass(gActorClassRegistry);
}

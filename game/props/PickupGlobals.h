// The pickups' script face: the enumeration "EPickup" and the global function
// vSpawnPickups, which throws pickups from an actor with its angles in degrees.
#pragma once

#include "game/props/Pickup.h"

class PickupGlobals {
 public:
  // The enumeration's script names, in kind order.
  static const char* const kPickupNames[c_nPickupDefs];
  static void initClass();
};

class PickupGlobalFunctions {
 public:
  static void initClass();
  // One allocation of the kind from the actor's bounds centre; a null actor warns.
  static void vSpawnPickups(CActor* poActor, EPickup ePickup, int nQuantity, float fHeadingOffsetDegrees,
                            float fPitchDegrees, float fSpeed, float fHeadingSpreadDegrees, bool bSuckImmediately);
};

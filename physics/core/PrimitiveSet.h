// The level's triangle set as a geom: what bodies collide with when they touch the level.
// One exists while a level is loaded (the physics manager's set geom); it is never in a
// space's broadphase and its category is the world bit.
#pragma once

#include "physics/core/CollisionKernel.h"

struct dxSet : dxGeom {
  explicit dxSet(dxSpace* space);
  // The level has no bounds a broadphase could use.
  void computeAABB() override;
};

// Null when the memory for it cannot be had.
dxGeom* CreateSet(dxSpace* space);

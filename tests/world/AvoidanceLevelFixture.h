// A one-room level in the global set for the obstacle avoidance's world queries: a room 80
// feet each way from the origin whose triangle tree holds the given triangles, each with
// both windings so that sweeps meet it from either side.
#pragma once

#include "core/String.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryFixture.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/PortalSet.h"

#include <vector>

// A quad a b c d as four triangles, two facing each way.
inline void addAvoidanceLevelQuad(std::vector<SBvtTriDesc>& tris, const CVector& a, const CVector& b,
                                  const CVector& c, const CVector& d) {
  tris.push_back(worldQueryTri(a, b, c));
  tris.push_back(worldQueryTri(a, c, d));
  tris.push_back(worldQueryTri(c, b, a));
  tris.push_back(worldQueryTri(d, c, a));
}

// False with the reason when the set refused the room.
inline bool loadAvoidanceLevel(const std::vector<SBvtTriDesc>& tris, String& error) {
  SSetFixtureDesc desc = describeSetGrid(1, 80.0f);
  SSetCollisionPartDesc part;
  part.name = "part";
  desc.rooms[0].collisionParts.push_back(part);
  SBvtTreeDesc tree;
  tree.tris = tris;
  desc.rooms[0].tree = writeBoundingVolumeTree(tree);
  for (SSetBspNodeDesc& node : desc.bsp.nodes)
    if (node.room >= 0) node.box = desc.rooms[node.room].box;
  return loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error);
}

// The set as it was: no rooms, one leaf for the actors. File no actor across it.
inline void unloadAvoidanceLevel() {
  gPortalSet.unloadRooms();
  gPortalSet.resetBsp();
}

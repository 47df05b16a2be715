// The sample level's courtyard (sample/disc/sets/courtyard.bst.txt) for the benchmarks that
// move things about in it: its paving, the walls round it and the pool's curb, as
// triangles, moved into one room of 100 feet and loaded through the set's own readers.
#pragma once

#include "core/String.h"
#include "core/math/Vector.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "game/actors/Character.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryTri.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/PortalSet.h"

#include <memory>
#include <vector>

const float kBenchCourtCellSize = 100.0f;
// Where the courtyard sits in the cell: its paving from (10, 1, 30) to (70, 1, 70).
const CVector kBenchCourtOrigin(50.0f, 1.0f, 50.0f);

// A quad as two triangles facing up the quad's winding, and two facing the other way.
inline void addBenchCourtQuad(std::vector<CVector>& corners, const CVector& a, const CVector& b, const CVector& c,
                              const CVector& d) {
  const CVector quad[12] = {a, b, c, a, c, d, c, b, a, d, c, a};
  for (const CVector& v : quad) corners.push_back(kBenchCourtOrigin + v);
}

// A slab's top and four sides.
inline void addBenchCourtSlab(std::vector<CVector>& corners, float x0, float y0, float z0, float x1, float y1,
                              float z1) {
  addBenchCourtQuad(corners, CVector(x0, y1, z0), CVector(x0, y1, z1), CVector(x1, y1, z1), CVector(x1, y1, z0));
  addBenchCourtQuad(corners, CVector(x0, y0, z0), CVector(x1, y0, z0), CVector(x1, y1, z0), CVector(x0, y1, z0));
  addBenchCourtQuad(corners, CVector(x0, y0, z1), CVector(x0, y1, z1), CVector(x1, y1, z1), CVector(x1, y0, z1));
  addBenchCourtQuad(corners, CVector(x0, y0, z0), CVector(x0, y1, z0), CVector(x0, y1, z1), CVector(x0, y0, z1));
  addBenchCourtQuad(corners, CVector(x1, y0, z0), CVector(x1, y0, z1), CVector(x1, y1, z1), CVector(x1, y1, z0));
}

// The courtyard's triangles, three corners each, in the cell: the paving (x -40..20,
// z -20..20 in the level), the walls round it (6 feet high) and the pool's curb.
inline std::vector<CVector> benchCourtyardCorners() {
  std::vector<CVector> corners;
  addBenchCourtQuad(corners, CVector(-40, 0, -20), CVector(-40, 0, 20), CVector(20, 0, 20), CVector(20, 0, -20));
  addBenchCourtSlab(corners, -41, 0, -21, -40, 6, 21);
  addBenchCourtSlab(corners, -41, 0, 20, 21, 6, 21);
  addBenchCourtSlab(corners, -41, 0, -21, 21, 6, -20);
  addBenchCourtSlab(corners, 20, 0, -21, 21, 6, 21);
  addBenchCourtSlab(corners, -2.5f, 0, -12.5f, 6.5f, 0.4f, -3.5f);
  return corners;
}

// The triangles as the one room of the set given (its collision); false with the error when
// the set refuses them.
inline bool loadBenchCourtyard(CPortalSet& set, const std::vector<CVector>& corners, String& error) {
  SSetFixtureDesc desc = describeSetGrid(1, kBenchCourtCellSize);
  for (SSetBspNodeDesc& node : desc.bsp.nodes)
    if (node.room >= 0) node.box = desc.rooms[node.room].box;
  SSetCollisionPartDesc part;
  part.name = "part";
  desc.rooms[0].collisionParts.push_back(part);
  SBvtTreeDesc tree;
  for (size_t i = 0; i + 2 < corners.size(); i += 3)
    tree.tris.push_back(worldQueryTri(corners[i], corners[i + 1], corners[i + 2]));
  desc.rooms[0].tree = writeBoundingVolumeTree(tree);
  return loadSetFixture(set, desc, writeSetFixture(desc), error);
}

// The actor classes' ancestors, registered top-down before a benchmark registers its own.
inline void registerBenchActorAncestors() {
  CEntity::registryEntry().registerClass(gActorClassRegistry);
  CActorBase::registryEntry().registerClass(gActorClassRegistry);
  CActor::registryEntry().registerClass(gActorClassRegistry);
}

// The same, with every room seeing every other, as the actors' queries want them.
inline bool loadBenchCourtyardSeen(CPortalSet& set, const std::vector<CVector>& corners, String& error) {
  if (!loadBenchCourtyard(set, corners, error)) return false;
  for (int r = 0; r < set.getRoomCount(); ++r) {
    CRoom* room = set.getRoom(r);
    room->m_nPvsCount = set.getRoomCount();
    for (int other = 0; other < set.getRoomCount(); ++other) room->m_anPvs[other] = roomLink(other);
  }
  return true;
}

// A character that stands as the courtyard's walkers do (its capsule 1 foot wide each way
// and 6 high, its body locked), placed and facing the heading (radians).
inline std::unique_ptr<CCharacter> benchCourtCharacter(const CVector& at, float heading) {
  std::unique_ptr<CCharacter> c(new CCharacter);
  c->m_fCapsuleRadius = 1.0f;
  c->m_fCapsuleHeight = 6.0f;
  c->setPhysicsMode(CCharacter::ePhysicsLocked);
  const CEulerAngles angles(0.0f, heading, 0.0f);
  c->setPosEulerAngles(&at, &angles);
  return c;
}

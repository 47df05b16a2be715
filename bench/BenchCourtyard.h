// The sample level's courtyard for the benchmarks that walk or look about in it: its
// triangles (the paving, the walls round it and the pool's curb) and a scene that loads them
// as a one-room set into the world.
#pragma once

#include "core/ScratchMemory.h"
#include "core/String.h"
#include "game/actors/Character.h"
#include "tests/TestGameBase.h"
#include "tests/world/SetLoadFixture.h"
#include "tests/world/WorldQueryTri.h"
#include "tools/BoundingVolumeTreeWriter.h"
#include "world/PortalSet.h"

#include <memory>
#include <vector>

inline const float kCourtCellSize = 100.0f;
// The courtyard moved into the cell: its paving from (10, 1, 30) to (70, 1, 70).
inline const CVector kCourtOrigin(50.0f, 1.0f, 50.0f);

// A quad as two triangles facing up the quad's winding, and two facing the other way.
inline void addCourtQuad(std::vector<CVector>& corners, const CVector& a, const CVector& b,
                         const CVector& c, const CVector& d) {
  const CVector quad[12] = {a, b, c, a, c, d, c, b, a, d, c, a};
  for (const CVector& v : quad) corners.push_back(kCourtOrigin + v);
}

// A slab's top and four sides.
inline void addCourtSlab(std::vector<CVector>& corners, float x0, float y0, float z0, float x1, float y1, float z1) {
  addCourtQuad(corners, CVector(x0, y1, z0), CVector(x0, y1, z1), CVector(x1, y1, z1), CVector(x1, y1, z0));
  addCourtQuad(corners, CVector(x0, y0, z0), CVector(x1, y0, z0), CVector(x1, y1, z0), CVector(x0, y1, z0));
  addCourtQuad(corners, CVector(x0, y0, z1), CVector(x0, y1, z1), CVector(x1, y1, z1), CVector(x1, y0, z1));
  addCourtQuad(corners, CVector(x0, y0, z0), CVector(x0, y1, z0), CVector(x0, y1, z1), CVector(x0, y0, z1));
  addCourtQuad(corners, CVector(x1, y0, z0), CVector(x1, y0, z1), CVector(x1, y1, z1), CVector(x1, y1, z0));
}

// The courtyard of the sample level (sample/disc/sets/courtyard.bst.txt): the paving, the
// walls round it and the pool's curb.
inline std::vector<CVector> courtyardCorners() {
  std::vector<CVector> corners;
  addCourtQuad(corners, CVector(-40, 0, -20), CVector(-40, 0, 20), CVector(20, 0, 20), CVector(20, 0, -20));
  addCourtSlab(corners, -41, 0, -21, -40, 6, 21);
  addCourtSlab(corners, -41, 0, 20, 21, 6, 21);
  addCourtSlab(corners, -41, 0, -21, 21, 6, -20);
  addCourtSlab(corners, 20, 0, -21, 21, 6, 21);
  addCourtSlab(corners, -2.5f, 0, -12.5f, 6.5f, 0.4f, -3.5f);
  return corners;
}

// The courtyard filed as the one room of a one-cell set, and a game for the frame time.
class CCourtScene {
 public:
  explicit CCourtScene(float dt) {
    if (!gScratchMemory) initScratchMemory();
    SSetFixtureDesc desc = describeSetGrid(1, kCourtCellSize);
    for (SSetBspNodeDesc& node : desc.bsp.nodes)
      if (node.room >= 0) node.box = desc.rooms[node.room].box;
    SSetCollisionPartDesc part;
    part.name = "part";
    desc.rooms[0].collisionParts.push_back(part);
    SBvtTreeDesc tree;
    m_corners = courtyardCorners();
    for (size_t i = 0; i + 2 < m_corners.size(); i += 3)
      tree.tris.push_back(worldQueryTri(m_corners[i], m_corners[i + 1], m_corners[i + 2]));
    desc.rooms[0].tree = writeBoundingVolumeTree(tree);
    DynamicString error;
    m_bReady = loadSetFixture(gPortalSet, desc, writeSetFixture(desc), error);
    m_game.m_fDt = dt;
  }
  ~CCourtScene() {
    gPortalSet.unloadRooms();
    gPortalSet.resetBsp();
  }
  bool ready() const { return m_bReady; }
  const std::vector<CVector>& corners() const { return m_corners; }

 private:
  CTestGameBase m_game;
  std::vector<CVector> m_corners;
  bool m_bReady = false;
};

// A character that stands as the courtyard's walkers do (its capsule 1 foot wide each way
// and 6 high, its body locked), placed and facing the heading (radians).
inline std::unique_ptr<CCharacter> courtCharacter(const CVector& at, float heading) {
  std::unique_ptr<CCharacter> c(new CCharacter);
  c->m_fCapsuleRadius = 1.0f;
  c->m_fCapsuleHeight = 6.0f;
  c->setPhysicsMode(CCharacter::ePhysicsLocked);
  const CEulerAngles angles(0.0f, heading, 0.0f);
  c->setPosEulerAngles(&at, &angles);
  return c;
}

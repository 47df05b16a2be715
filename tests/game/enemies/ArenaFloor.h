// The ground of the enemies' test arenas: a box 100 feet square whose top is at height 0,
// which characters stand and collide on, listed, enabled and filed in the world.
#pragma once

#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"

class CArenaFloor : public CTestActor {
 public:
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
};

inline CArenaFloor* placeArenaFloor(CTestGameBase& game) {
  CArenaFloor* floor = new CArenaFloor;
  floor->setName("Floor");
  game.addActorToList(floor);
  floor->setupUngracefully();
  floor->setBoundingBox(CBoundingBox3D(CVector(-50.0f, -1.0f, -50.0f), CVector(50.0f, 0.0f, 50.0f)));
  floor->setActorFlags(floor->getActorFlags() | CActorBase::kFlagCollides);
  game.enableActor(floor, true);
  floor->insertIntoBsp();
  return floor;
}

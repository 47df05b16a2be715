// Characters in a small level for the sight, look-at and script-walk tests: one room 80
// feet each way from the origin with a wall across x = 40 (z 0 to 20, 30 feet high), the
// figure's skeleton with a head bone, and characters placed, filed in the level and listed
// in the game's character table.
#pragma once

#include "game/actors/Character.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <vector>

const float kSightWallX = 40.0f;
const float kSightWallEndZ = 20.0f;
const int kSightHeadBone = 1;

// A character that stands as its capsule (1 foot wide each way, 6 high) and moves itself.
class CSightTestCharacter : public CCharacter {
 public:
  CSightTestCharacter() {
    m_fCapsuleRadius = 1.0f;
    m_fCapsuleHeight = 6.0f;
    setPhysicsMode(ePhysicsLocked);
    setCharacterBounds();
    // As set-up leaves a character: in the collision and damage queries.
    setActorFlags(getActorFlags() | kFlagCollides);
  }
};

class CCharacterSightFixture : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    SSkeletonFileDesc skeleton = gameModelSkeletonFile();
    skeleton.headBone = kSightHeadBone;
    m_disc.write("skeletal/figure.skb", writeSkeletonFile(skeleton));
    std::vector<SBvtTriDesc> tris;
    addAvoidanceLevelQuad(tris, CVector(kSightWallX, 0, 0), CVector(kSightWallX, 30, 0),
                          CVector(kSightWallX, 30, kSightWallEndZ), CVector(kSightWallX, 0, kSightWallEndZ));
    DynamicString error;
    ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  }
  void TearDown() override {
    for (CCharacter* c : m_characters) gPortalSet.removeActorFromBsp(c);
    m_poGame->unloadLevel();
    m_characters.clear();
    unloadAvoidanceLevel();
    CGameModelFixture::TearDown();
  }
  // A listed, enabled character at the place, facing the heading (radians).
  template <class T = CSightTestCharacter>
  T* make(const char* name, const CVector& at, float heading = 0.0f) {
    T* c = new T;
    c->setName(name);
    const CEulerAngles angles(0.0f, heading, 0.0f);
    c->setPosEulerAngles(&at, &angles);
    m_poGame->addActorToList(c);
    m_poGame->enableActor(c, true);
    m_characters.push_back(c);
    relist();
    return c;
  }
  // Gives the character the figure's model, whose skeleton has a head bone.
  void giveModel(CCharacter* c) {
    c->m_modelInstance.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(c->m_modelInstance.setup(c, error, warnings)) << static_cast<const char*>(error);
    c->findAniRanges();
  }
  void relist() {
    m_poGame->buildActiveSetActorList();
    m_poGame->buildCharacterList();
  }
  // Moves a character that is already filed in the level.
  static void moveTo(CCharacter* c, const CVector& at) {
    c->setPos(&at, nullptr);
    gPortalSet.putActorIntoBsp(c);
  }

  std::vector<CCharacter*> m_characters;
};

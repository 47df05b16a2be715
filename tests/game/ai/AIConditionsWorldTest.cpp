// The brain conditions that ask the world: the weapon's line of sight through the level
// (walls and other actors block it, other AI characters never do, and a class may answer
// for itself), and whether a navigation-mesh path leads to the target or to the place the
// awareness remembers.
#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "tests/game/actors/CharacterSightFixture.h"
#include "tests/world/NavCellMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An AI character standing as its capsule, alive, in the collision queries.
class CLineOfSightEnemy : public CAICharacter {
 public:
  CLineOfSightEnemy() {
    m_fCapsuleRadius = 1.0f;
    m_fCapsuleHeight = 6.0f;
    m_fHealth = 100.0f;
    setPhysicsMode(ePhysicsLocked);
    setCharacterBounds();
    setActorFlags(getActorFlags() | kFlagCollides);
  }
};

// A class whose weapon sees through everything.
class CClairvoyantEnemy : public CLineOfSightEnemy {
 public:
  bool bHasWeaponLineOfSightToTarget(CActor* poTarget) override { return true; }
};

class AIConditionsWorldTest : public CCharacterSightFixture {};

TEST_F(AIConditionsWorldTest, TheWeaponsLineOfSightEndsOnTheTargetPastOtherAICharacters) {
  // The wall stands across x = 40 for z 0..20; the owner at (30, 0, 10).
  CLineOfSightEnemy* owner = make<CLineOfSightEnemy>("Owner", CVector(30, 0, 10));
  CSightTestCharacter* target = make("Target", CVector(30, 0, 30));
  EXPECT_TRUE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, target)) << "nothing between";

  CLineOfSightEnemy* comrade = make<CLineOfSightEnemy>("Comrade", CVector(30, 0, 20));
  EXPECT_TRUE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, target)) << "AI characters never block it";
  moveTo(comrade, CVector(70, 0, 70));

  CSightTestCharacter* bystander = make("Bystander", CVector(30, 0, 20));
  EXPECT_FALSE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, target)) << "another actor blocks it";
  moveTo(bystander, CVector(60, 0, 70));
  EXPECT_TRUE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, target));

  moveTo(target, CVector(50, 0, 10));
  EXPECT_FALSE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, target)) << "the wall blocks it";

  // A target the ray cannot end on: nothing hit is no line of sight.
  CActor* ghost = new CActor;
  ghost->setName("Ghost");
  ghost->setWorldPosition(CVector(30, 3, 30));
  m_poGame->addActorToList(ghost);
  EXPECT_FALSE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, ghost));

  EXPECT_FALSE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, owner));
  EXPECT_FALSE(CAICharacter::bAIConditionLineOfSight_Weapon(owner, nullptr));
  EXPECT_FALSE(CAICharacter::bAIConditionLineOfSight_Weapon(target, owner)) << "only an AI character asks";

  // The condition asks the character: a class may answer for itself.
  CClairvoyantEnemy* seer = make<CClairvoyantEnemy>("Seer", CVector(30, 0, 5));
  EXPECT_TRUE(CAICharacter::bAIConditionLineOfSight_Weapon(seer, target));
}

TEST_F(AIConditionsWorldTest, APathLeadsOnlyWithinTheMeshPartTheOwnerStandsOn) {
  // Two islands of mesh: x 0..10 and x 14..24, each 24 deep.
  std::vector<std::string> rows(24, std::string(10, 'a') + "...." + std::string(10, 'b'));
  CNavMesh* previous = gNavMesh;
  std::unique_ptr<CNavMesh> mesh = navCellMesh(rows);
  gNavMesh = mesh.get();
  CLineOfSightEnemy* owner = make<CLineOfSightEnemy>("Owner", CVector(2, 0, 2));
  CSightTestCharacter* target = make("Target", CVector(8, 0, 20));
  const struct {
    const char* szCase;
    CVector at;
    bool bPath;
  } cases[] = {
      {"across its own island", CVector(8, 0, 20), true},
      {"on the other island", CVector(20, 0, 20), false},
      {"off the mesh", CVector(60, 0, 60), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    moveTo(target, c.at);
    EXPECT_EQ(CAICharacter::bAIConditionPath(owner, target), c.bPath);
    // The same search toward what the awareness remembers.
    owner->m_poAwareness = new CAwareness;
    owner->m_poAwareness->init(owner, 0, false, nullptr, "d_head", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(owner->m_poAwareness->bTrackPosition(c.at, CAwareness::eSense_Sight));
    EXPECT_EQ(CAICharacter::bAIConditionPathAwarenessPos(owner, nullptr), c.bPath);
    delete owner->m_poAwareness;
    owner->m_poAwareness = nullptr;
  }
  const std::string text = warnings([&] { CAICharacter::bAIConditionPath(owner, nullptr); });
  EXPECT_NE(text.find("CAICharacter::bAIConditionPath: target pos not implemented\n"), std::string::npos) << text;
  gNavMesh = previous;
}

}  // namespace

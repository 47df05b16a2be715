// A character's own paired-animation syncing: the slave takes its master's frame, fires the
// events it passed (none when it jumps back) and stands at the master's "sync" tag; the end
// of syncing leaves it upright; who may be synced; the frame and animation lookups.
#include "core/math/MathUtil.h"
#include "tests/game/actors/CharacterSightFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A character that records the frames of the animation events it is handed.
class CSyncTestCharacter : public CSightTestCharacter {
 public:
  void animationEventHandler(const SAnimationEvent* event) override { m_vecEventFrames.push_back(event->m_frame); }
  std::vector<int> m_vecEventFrames;
};

class CharacterAnimSync : public CCharacterSightFixture {
 protected:
  void play(CCharacter* c, int animation, float frame) {
    ASSERT_TRUE(c->m_modelInstance.bAnimation_PlayByIndex(animation, 0, true, 0.0f, frame));
  }
};

TEST_F(CharacterAnimSync, TheSlaveTakesTheFrameTheEventsAndTheTag) {
  CCharacter* master = make("Master", CVector(20, 0, 10), kHalfPi);
  CSyncTestCharacter* slave = make<CSyncTestCharacter>("Slave", CVector(30, 0, 30));
  giveModel(master);
  giveModel(slave);
  play(master, kGameAnimThrow, 15.0f);
  play(slave, kGameAnimThrown, 2.0f);
  slave->m_poSyncMaster = master;
  slave->syncAnimation(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(slave->getCurrentFrame(), 15.0f);
  EXPECT_EQ(slave->m_modelInstance.nAnimation_GetAnimationIndexCurrent(0), int{kGameAnimThrown});
  EXPECT_EQ(slave->m_vecEventFrames, (std::vector<int>{3, 15})) << "the events in (2, 15]";
  // The tag is two feet ahead of the master's root; the master faces +x.
  const CVector at = slave->getWorldPosition();
  EXPECT_NEAR(at.x, 22.0f, 1e-3f);
  EXPECT_NEAR(at.z, 10.0f, 1e-3f);
  EXPECT_NEAR(slave->getOrientation().heading, kHalfPi, 1e-4f);

  slave->m_vecEventFrames.clear();
  play(slave, kGameAnimThrown, 20.0f);
  play(master, kGameAnimThrow, 10.0f);
  slave->syncAnimation(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(slave->getCurrentFrame(), 10.0f) << "back with its master";
  EXPECT_TRUE(slave->m_vecEventFrames.empty());

  // A master without the tag: frames locked, place kept.
  moveTo(slave, CVector(30, 0, 30));
  play(master, kGameAnimWalk, 12.0f);
  slave->syncAnimation(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(slave->getCurrentFrame(), 12.0f);
  EXPECT_EQ(slave->getWorldPosition(), CVector(30, 0, 30));
  slave->m_poSyncMaster = nullptr;
}

TEST_F(CharacterAnimSync, TheEndOfSyncingLeavesTheCharacterUpright) {
  CCharacter* c = make("Slave", CVector(30, 0, 30));
  const CEulerAngles pitched(0.4f, 1.0f, -0.2f);
  c->setPosEulerAngles(nullptr, &pitched);
  c->m_eSyncSavedPhysicsMode = CCharacter::ePhysicsLocked;
  c->disableCharacterCollision(true);
  c->syncAnimation(1.0f / 30.0f);
  EXPECT_EQ(c->getOrientation().pitch, 0.0f);
  EXPECT_EQ(c->getOrientation().bank, 0.0f);
  EXPECT_FLOAT_EQ(c->getOrientation().heading, 1.0f);
  EXPECT_EQ(c->getPhysicsMode(), CCharacter::ePhysicsLocked);
  EXPECT_FALSE(c->m_bCharacterCollisionOff);
}

TEST_F(CharacterAnimSync, WhoMayBeSynced) {
  CCharacter* c = make("Candidate", CVector(30, 0, 30));
  CCharacter* other = make("Other", CVector(20, 0, 30));
  EXPECT_TRUE(c->okToSyncMe()) << "a plain character without a model";
  EXPECT_EQ(c->getCurrentFrame(), 0.0f);
  EXPECT_EQ(c->resolveAnimationForSyncing("throw"), -1) << "no skeleton";
  giveModel(c);
  EXPECT_EQ(c->resolveAnimationForSyncing("throw"), int{kGameAnimThrow});
  EXPECT_EQ(c->resolveAnimationForSyncing("nothing"), -1);
  EXPECT_EQ(c->resolveAnimationForSyncing(nullptr), -1);
  // The figure's "strike" range (10 to 20 of the walk) stands for the get-up range.
  c->m_anAniRange[CCharacter::eRangeGetup] = kGameRangeStrike;
  play(c, kGameAnimWalk, 15.0f);
  EXPECT_FALSE(c->okToSyncMe()) << "getting up";
  play(c, kGameAnimWalk, 5.0f);
  EXPECT_TRUE(c->okToSyncMe());
  c->m_anAniRange[CCharacter::eRangeSlaveSync] = kGameRangeStrike;
  play(c, kGameAnimWalk, 15.0f);
  c->m_anAniRange[CCharacter::eRangeGetup] = -1;
  EXPECT_FALSE(c->okToSyncMe()) << "already in a syncing range";
  play(c, kGameAnimWalk, 5.0f);
  c->m_poSyncMaster = other;
  EXPECT_FALSE(c->okToSyncMe()) << "already a slave";
  c->m_poSyncMaster = nullptr;
  other->m_poSyncSlave = c;
  EXPECT_FALSE(other->okToSyncMe()) << "already a master";
  other->m_poSyncSlave = nullptr;
}

}  // namespace

// The enemy attack queue: the weights of the draw, the last attacker waiting its turn, the
// delay after the baton comes free, the owner's busy flag taking the baton back, the full
// queue, and the dead leaving at once; then the AI character's side of it: joining the
// hero's queue, being handed the turn, and holding the baton through the melee states.
#include "tests/game/ai/AIFightFixture.h"

#include <cmath>
#include <string>

namespace {

using EnemyQueueTest = CAIFightFixture;

// ---- The draw ------------------------------------------------------------------------------------

struct SWeightCase {
  const char* name;
  bool bMelee, bShoot, bBusy;
  float fDistance;   // from the hero
  float fReach;      // the class's melee queue distance
  float fFrontWeight;  // of this enemy at the front of a two-enemy queue (a plain melee enemy behind it)
};

// A weight is 0.8 for the ability, halved for an enemy that can shoot, plus a bonus for its place:
// 0.2 at the front of two, 0.1 at the back. A shooter at 60 ft in front gets 0.8 * 0.5 + 0.2 =
// 0.6. Being busy or out of reach makes the whole weight 0, bonus included.
TEST_F(EnemyQueueTest, WeightsFollowAbilityDistanceBusinessAndPlaceInTheQueue) {
  const SWeightCase cases[] = {
      {"melee within reach", true, false, false, 5.0f, 10.0f, 0.8f + 0.2f},
      {"melee at its reach", true, false, false, 10.0f, 10.0f, 1.0f},
      {"melee beyond reach", true, false, false, 10.5f, 10.0f, 0.0f},
      {"busy", true, false, true, 5.0f, 10.0f, 0.0f},
      {"shooter within 100 feet", false, true, false, 60.0f, 10.0f, 0.8f * 0.5f + 0.2f},
      {"shooter beyond 100 feet", false, true, false, 101.0f, 10.0f, 0.0f},
      {"both, within melee reach: counts as ranged", true, true, false, 5.0f, 10.0f, 0.8f * 0.5f + 0.2f},
      {"melee reach 0, off the hero's spot", true, false, false, 0.01f, 0.0f, 0.0f},
      {"melee reach 0, on the hero's spot", true, false, false, 0.0f, 0.0f, 1.0f},
  };
  for (const SWeightCase& c : cases) {
    SCOPED_TRACE(c.name);
    DynamicString error;
    CStrList warnings;
    // setup() empties the queue, so in each case front takes index 0 and back index 1.
    queue().setup(error, warnings);
    CAIFightGrunt* front = grunt(S_AI_IDLE, CVector(0, 0, c.fDistance));
    front->m_fQueueReach = c.fReach;
    CAIFightGrunt* back = grunt(S_AI_IDLE, CVector(3, 0, 0));
    ASSERT_TRUE(queue().bQueue(front, c.bMelee, c.bShoot));
    ASSERT_TRUE(queue().bQueue(back, true, false));
    // The busy flag belongs to the queue entry, so it can be set once the enemy has joined and not
    // before.
    queue().vSetEnemyBusy(front, c.bBusy);
    // One element for each possible member, because vCalculateWeights also writes zeros past the
    // count.
    float weights[CEnemyQueue::c_nMaxEnemyQueueActors];
    queue().vCalculateWeights(weights);
    EXPECT_NEAR(weights[0], c.fFrontWeight, 1e-6f);
    EXPECT_NEAR(weights[1], 0.8f + 0.1f, 1e-6f) << "the back of two waits half the bonus";
    EXPECT_EQ(weights[2], 0.0f) << "past the count";
    deleteActor(front);
    deleteActor(back);
  }
}

TEST_F(EnemyQueueTest, TheLastAttackerWaitsWhileAnotherCanGoAndIsChosenAgainWhenAlone) {
  CAIFightGrunt* a = grunt(S_AI_IDLE, CVector(0, 0, 4));
  CAIFightGrunt* b = grunt(S_AI_IDLE, CVector(0, 0, -4));
  ASSERT_TRUE(queue().bQueue(a, true, false));
  ASSERT_TRUE(queue().bQueue(b, true, false));
  // While a waits, b is the one candidate left, so the result must be the same whatever the random
  // number; forty seeds check that.
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    gRandomNumber = seed * 7919u;
    // Taking and releasing the baton is what makes a the previous holder, and so the one that has
    // to wait.
    queue().vBatonTake(a);
    queue().vBatonRelease(a);
    ASSERT_EQ(queue().poGetPreviousHolder(), a);
    EXPECT_EQ(queue().poGetNextActor(), b);
    EXPECT_EQ(queue().poGetActor(1), b) << "the chosen one goes to the back";
    // Put a back in front again for the next round.
    queue().vUnqueue(a);
    ASSERT_TRUE(queue().bQueue(a, true, false));
    queue().vUnqueue(b);
    ASSERT_TRUE(queue().bQueue(b, true, false));
  }
  queue().vBatonTake(a);
  queue().vBatonRelease(a);
  // Busy brings b's weight to 0, which leaves a as the one enemy that can be drawn in spite of its
  // wait.
  queue().vSetEnemyBusy(b, true);
  EXPECT_EQ(queue().poGetNextActor(), a) << "alone, the last attacker goes again";
  EXPECT_EQ(queue().poGetPreviousHolder(), nullptr) << "being chosen ends its wait";
  EXPECT_EQ(queue().nGetFlags(queue().nGetQueueIndex(a)), CEnemyQueue::kFlagMelee)
      << "moved to the back with only its abilities";
}

TEST_F(EnemyQueueTest, BothEnemiesAreDrawnInProportionToTheirWeights) {
  CAIFightGrunt* front = grunt(S_AI_IDLE, CVector(0, 0, 4));
  CAIFightGrunt* back = grunt(S_AI_IDLE, CVector(0, 0, -4));
  int frontChosen = 0;
  const int kDraws = 1900;
  // Seeded once, before the loop, so that the draws run on through one sequence instead of
  // repeating the first.
  gRandomNumber = 12345;
  for (int i = 0; i < kDraws; ++i) {
    DynamicString error;
    CStrList warnings;
    // A pick moves the chosen enemy to the back, so the queue is emptied and refilled before each
    // draw to keep the same enemy in front.
    queue().setup(error, warnings);
    queue().bQueue(front, true, false);
    queue().bQueue(back, true, false);
    frontChosen += queue().poGetNextActor() == front ? 1 : 0;
  }
  // 1.0 against 0.9: the front is drawn about 1000 times in 1900.
  EXPECT_NEAR(frontChosen, 1000, 80);
}

// ---- The delay and the owner ---------------------------------------------------------------------

TEST_F(EnemyQueueTest, AfterTheBatonComesFreeThePauseLastsOneToTwoSeconds) {
  const float dt = 1.0f / 30.0f;
  CAIFightGrunt* a = grunt(S_AI_IDLE, CVector(0, 0, 4));
  // The grunt is put in the queue directly and not through vEnemyQueueAdd, so its own owner handle
  // stays unset. That is the cause of the warning looked for at the end.
  ASSERT_TRUE(queue().bQueue(a, true, false));
  for (uint32_t seed : {1u, 2u, 99u, 4242u, 1000003u, 2147483647u}) {
    SCOPED_TRACE(seed);
    gRandomNumber = seed;
    queue().vBatonTake(a);
    for (int i = 0; i < 3; ++i) {
      queue().process(dt);
      EXPECT_GE(queue().fGetDelay(), 1.0f) << "drawn anew every frame the baton is held";
      EXPECT_LT(queue().fGetDelay(), 2.0f);
    }
    queue().vBatonRelease(a);
    ASSERT_EQ(queue().poGetPreviousHolder(), a);
    // Read after the release and before the next process(), since that call starts the countdown
    // from this value.
    const float delay = queue().fGetDelay();
    int frames = 0;
    // The pick (alone, a is drawn again) ends its wait as the previous holder.
    const std::string text = aiWarningsOf([&] {
      // A pick clears the previous holder, which makes it the sign of the frame in which the pick
      // happened. 200 frames are more than 6 s, well past the longest delay, so a pick that fails
      // to come ends the loop instead of hanging it.
      while (queue().poGetPreviousHolder() == a && frames < 200) {
        queue().process(dt);
        ++frames;
      }
    });
    // The pick comes in the frame in which the delay runs out: 1.51 s is 45.3 frames, so it takes
    // 46. The 1e-4 keeps rounding from turning a delay of exactly 45 frames into 46.
    EXPECT_EQ(frames, static_cast<int>(std::ceil(delay / dt - 1e-4f)));
    EXPECT_GE(frames * dt, 1.0f - 1e-4f);
    EXPECT_LE(frames * dt, 2.0f + dt);
    EXPECT_NE(text.find("poActor != m_hActor_EnemyQueueOwner"), std::string::npos)
        << "the queue told the grunt, which had not joined through its own side";
  }
}

TEST_F(EnemyQueueTest, TheOwnerBusyTakesTheBatonBackAndOnlyTheOwnerMaySetIt) {
  CAIFightGrunt* a = grunt(S_AI_IDLE, CVector(0, 0, 4));
  // Joining through the grunt sets both the queue entry and the grunt's own owner handle.
  a->vEnemyQueueAdd(m_poHero);
  ASSERT_EQ(queue().nGetCount(), 1);
  a->vEnemyQueueBatonTake();
  ASSERT_TRUE(a->bEnemyQueueIsBatonHolder());
  const std::string text = aiWarningsOf([&] { queue().vSetOwnerBusy(a, true); });
  EXPECT_NE(text.find("CEnemyQueue::vSetOwnerBusy: poActor not owner"), std::string::npos);
  EXPECT_FALSE(queue().bOwnerBusy());
  queue().vSetOwnerBusy(m_poHero, true);
  EXPECT_TRUE(queue().bOwnerBusy());
  EXPECT_FALSE(a->bEnemyQueueIsBatonHolder()) << "released at once";
  EXPECT_EQ(queue().poGetPreviousHolder(), a);
  gRandomNumber = 5;
  // Ten seconds are longer than the longest delay, so a running countdown would have ended in a
  // pick. Instead the delay is a fresh one and a is still the previous holder.
  queue().process(10.0f);
  EXPECT_GE(queue().fGetDelay(), 1.0f) << "no pick while the owner is busy; the delay is drawn again";
  EXPECT_EQ(queue().poGetPreviousHolder(), a);
}

// ---- Membership ------------------------------------------------------------------------------------

TEST_F(EnemyQueueTest, SixteenFitTheSeventeenthIsRefusedAndATwiceQueuedEnemyKeepsOneEntry) {
  std::vector<CAIFightGrunt*> grunts;
  for (int i = 0; i < 17; ++i) grunts.push_back(grunt(S_AI_IDLE, CVector(static_cast<float>(i), 0, 4)));
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(queue().bQueue(grunts[i], true, false)) << i;
  std::string text = aiWarningsOf([&] { EXPECT_FALSE(queue().bQueue(grunts[16], true, false)); });
  EXPECT_NE(text.find("CEnemyQueue::vQueue: c_nMaxEnemyQueueActors exceeded"), std::string::npos);
  EXPECT_EQ(queue().nGetCount(), 16);
  EXPECT_EQ(queue().nGetQueueIndex(grunts[16]), -1);
  // Queueing a member again counts as success: it returns true with a warning, and the count stays
  // at 16.
  text = aiWarningsOf([&] { EXPECT_TRUE(queue().bQueue(grunts[3], true, false)); });
  EXPECT_NE(text.find("already queued"), std::string::npos);
  EXPECT_EQ(queue().nGetCount(), 16);
  // This overload takes an index. Removing entry 3 moves the later ones down by one, so 15 remain,
  // with indices 0 to 14, and 15 is out of range below.
  queue().vUnqueue(3);
  EXPECT_EQ(queue().poGetActor(3), grunts[4]) << "the rest keep their order";
  text = aiWarningsOf([&] { queue().vUnqueue(15); });
  EXPECT_NE(text.find("CEnemyQueue::vUnqueue(15): nUnqueueIndex OOB"), std::string::npos);
  text = aiWarningsOf([&] {
    queue().vBatonTake(nullptr);
    EXPECT_FALSE(queue().bIsBatonHolder(nullptr));
    // This grunt was taken out above, so it has no entry to carry the flag.
    queue().vSetEnemyBusy(grunts[3], true);
  });
  EXPECT_NE(text.find("CEnemyQueue::vBatonTake: poActor NULL"), std::string::npos);
  EXPECT_NE(text.find("CEnemyQueue::bIsBatonHolder: poActor NULL"), std::string::npos);
  EXPECT_NE(text.find("CEnemyQueue::vSetEnemyBusy: poActor not queued"), std::string::npos);
}

TEST_F(EnemyQueueTest, OnlyTheHolderMayReleaseTheBatonAndOnlyAFreeBatonIsTaken) {
  CAIFightGrunt* a = grunt();
  CAIFightGrunt* b = grunt();
  // Neither grunt has joined the queue: the baton can be held without an entry. The second take
  // leaves a as the holder.
  queue().vBatonTake(a);
  queue().vBatonTake(b);
  EXPECT_TRUE(queue().bIsBatonHolder(a));
  const std::string text = aiWarningsOf([&] { queue().vBatonRelease(b); });
  EXPECT_NE(text.find("CEnemyQueue::vBatonRelease: poActor != m_hActor_BatonHolder"), std::string::npos);
  EXPECT_TRUE(queue().bIsBatonHolder(a));
}

// Dead members leave at once: the one a hit kills through its own side, one whose health
// ran out by other means at the queue's next frame; a gone one at the next frame too.
TEST_F(EnemyQueueTest, MembersThatDieLeaveAtOnceAndFreeTheBaton) {
  CAIFightGrunt* killed = grunt(S_AI_IDLE, CVector(0, 0, 4));
  CAIFightGrunt* drained = grunt(S_AI_IDLE, CVector(0, 0, 5));
  CAIFightGrunt* gone = grunt(S_AI_IDLE, CVector(0, 0, 6));
  for (CAIFightGrunt* g : {killed, drained, gone}) g->vEnemyQueueAdd(m_poHero);
  ASSERT_EQ(queue().nGetCount(), 3);
  // The three take the baton in turn. A take while another holds it has no effect, so each death
  // has to free it before the next part can test anything.
  killed->vEnemyQueueBatonTake();
  SDamageInfo blow = hit(eDamageGeneric, 500.0f, m_poHero);
  EXPECT_TRUE(killed->getHurt(blow));
  EXPECT_EQ(state(killed), S_DIE);
  // No process() has run since the blow, so the grunt's own side took it out of the queue, gave
  // back the baton and cleared its owner handle.
  EXPECT_EQ(queue().nGetQueueIndex(killed), -1) << "left in the frame of the blow";
  EXPECT_EQ(queue().poGetBatonHolder(), nullptr);
  EXPECT_EQ(killed->m_hActor_EnemyQueueOwner.ptr(), nullptr);

  drained->vEnemyQueueBatonTake();
  // Health is set directly, so no hit tells the grunt of its death; the queue finds it in
  // process().
  drained->m_fHealth = 0.0f;
  queue().process(1.0f / 30.0f);
  EXPECT_EQ(queue().nGetQueueIndex(drained), -1);
  EXPECT_EQ(queue().poGetBatonHolder(), nullptr);

  gone->vEnemyQueueBatonTake();
  // The entry and the baton now refer to an actor that no longer exists, and the next process()
  // drops both.
  deleteActor(gone);
  queue().process(1.0f / 30.0f);
  EXPECT_EQ(queue().nGetCount(), 0);
  EXPECT_EQ(queue().poGetBatonHolder(), nullptr);
}

TEST_F(EnemyQueueTest, AnEntryWhoseActorIsGoneNamesNotTheActorThatTakesItsSlot) {
  CAIFightGrunt* gone = grunt(S_AI_IDLE, CVector(0, 0, 4));
  ASSERT_TRUE(queue().bQueue(gone, true, false));
  // Read before the delete, because gone must not be used afterwards.
  const uint16_t slot = gone->getSlot();
  deleteActor(gone);
  CAIFightGrunt* fresh = grunt(S_AI_IDLE, CVector(0, 0, 5));
  // The test depends on this: with the same slot, a lookup by slot number alone would find fresh
  // in the dead entry at index 0.
  ASSERT_EQ(fresh->getSlot(), slot) << "the freed slot is handed out again";
  EXPECT_EQ(queue().nGetQueueIndex(fresh), -1);
  EXPECT_TRUE(queue().bQueue(fresh, true, false));
  // The dead entry keeps index 0 because no process() has run to drop it, so fresh lands behind
  // it.
  EXPECT_EQ(queue().nGetQueueIndex(fresh), 1);
}

// ---- The AI character's side --------------------------------------------------------------------

TEST_F(EnemyQueueTest, AGruntHandedTheTurnChasesHoldsTheBatonThroughItsBlowAndGivesItBack) {
  CAIFightGrunt* g = grunt(S_AI_IDLE, CVector(0, 0, 4));
  g->m_oTweaks.fMeleeChase_Distance = 10.0f;  // the chase arrives at once
  g->vEnemyQueueAdd(m_poHero);
  g->vEnemyQueueAdd(m_poHero);
  EXPECT_EQ(queue().nGetCount(), 1) << "joining the same hero again does nothing";
  g->vEnemyQueueMelee(m_poHero);
  EXPECT_EQ(state(g), S_MELEECHASE);
  EXPECT_TRUE(g->bEnemyQueueIsBatonHolder()) << "the chase takes the baton";
  step(g);
  EXPECT_EQ(state(g), S_MELEE) << "the chase arrived within reach and struck";
  EXPECT_EQ(g->m_hTargetActor.ptr(), m_poHero);
  EXPECT_TRUE(g->bEnemyQueueIsBatonHolder());
  // The condition asks whether its second argument holds the baton, so the grunt is passed as its
  // own target.
  EXPECT_TRUE(CAICharacter::bAIConditionBaton(g, g));
  // The change of state itself releases the baton; the test makes no call to the queue for it.
  g->m_poSM->s(S_CONTROLMETHOD);
  EXPECT_FALSE(g->bEnemyQueueIsBatonHolder()) << "the blow's end gives the baton back";
  EXPECT_EQ(queue().poGetPreviousHolder(), g);
  EXPECT_FALSE(CAICharacter::bAIConditionBaton(g, g));

  const EState before = state(g);
  const std::string text = aiWarningsOf([&] { g->vEnemyQueueMelee(g); });
  EXPECT_NE(text.find("CAICharacter::vEnemyQueueMelee: poActor != m_hActor_EnemyQueueOwner"), std::string::npos);
  EXPECT_EQ(state(g), before);
}

TEST_F(EnemyQueueTest, TheActiveBrainJoinsTheTrackedHerosQueueMarksBusinessAndLeavesWhenItLosesHim) {
  // Starting in S_MELEE makes the grunt busy from its first frame in the queue.
  CAIFightGrunt* g = grunt(S_MELEE, CVector(0, 0, 4));
  g->vEnemyQueueProcess();
  EXPECT_EQ(queue().nGetCount(), 0) << "nobody tracked, nobody joined";
  awareness(g, m_poHero);
  g->vEnemyQueueProcess();
  ASSERT_EQ(queue().nGetQueueIndex(g), 0);
  EXPECT_EQ(g->m_hActor_EnemyQueueOwner.ptr(), m_poHero);
  EXPECT_TRUE(queue().nGetFlags(0) & CEnemyQueue::kFlagBusy) << "striking already: not to be handed the turn";
  // Clearing the flag by hand shows that the grunt's own processing sets it again from its state,
  // and not just on joining.
  queue().vSetEnemyBusy(g, false);
  g->vEnemyQueueProcess();
  EXPECT_TRUE(queue().nGetFlags(0) & CEnemyQueue::kFlagBusy) << "marked again every frame";

  awareness(g, nullptr);
  g->vEnemyQueueProcess();
  EXPECT_EQ(queue().nGetCount(), 0) << "the hero is no longer tracked";
  EXPECT_EQ(g->m_hActor_EnemyQueueOwner.ptr(), nullptr);

  awareness(g, m_poHero);
  g->vEnemyQueueProcess();
  ASSERT_EQ(queue().nGetCount(), 1);
  g->m_fHealth = 0.0f;
  // The grunt's own call removes it here, without a process() of the queue.
  g->vEnemyQueueProcess();
  EXPECT_EQ(queue().nGetCount(), 0) << "the dead leave";
}

TEST_F(EnemyQueueTest, AGruntTheFullQueueLeavesOutIsRefusedEveryFrameAndJoinsOnceAPlaceFrees) {
  std::vector<CAIFightGrunt*> grunts;
  for (int i = 0; i < 17; ++i) {
    grunts.push_back(grunt(S_AI_IDLE, CVector(static_cast<float>(i), 0, 4)));
    awareness(grunts.back(), m_poHero);
    // The first sixteen fill the queue, and the last is already turned away once in this loop.
    grunts.back()->vEnemyQueueProcess();
  }
  ASSERT_EQ(queue().nGetCount(), 16);
  CAIFightGrunt* left = grunts[16];
  for (int frame = 0; frame < 2; ++frame) {
    // A refused grunt keeps no owner handle, so each call tries to join afresh and warns again.
    const std::string text = aiWarningsOf([&] { left->vEnemyQueueProcess(); });
    EXPECT_NE(text.find("CEnemyQueue::vQueue: c_nMaxEnemyQueueActors exceeded"), std::string::npos) << frame;
    EXPECT_TRUE(queue().bRefuses(left));
    EXPECT_EQ(queue().nGetQueueIndex(left), -1);
    EXPECT_EQ(left->m_hActor_EnemyQueueOwner.ptr(), nullptr);
    EXPECT_EQ(queue().nGetCount(), 16);
  }
  // A full queue refuses newcomers, not members, for whom queueing again succeeds.
  EXPECT_FALSE(queue().bRefuses(grunts[5])) << "a queued grunt is taken again";
  grunts[0]->m_fHealth = 0.0f;
  // The dead grunt takes itself out, which leaves 15 entries moved down to 0 to 14, so the
  // newcomer gets index 15.
  grunts[0]->vEnemyQueueProcess();
  EXPECT_FALSE(queue().bRefuses(left));
  left->vEnemyQueueProcess();
  EXPECT_EQ(queue().nGetQueueIndex(left), 15);
  EXPECT_EQ(left->m_hActor_EnemyQueueOwner.ptr(), m_poHero);
}

TEST_F(EnemyQueueTest, TheConditionsReadTheHerosQueue) {
  CAIFightGrunt* a = grunt();
  CAIFightGrunt* b = grunt();
  EXPECT_TRUE(CAICharacter::bAIConditionSolo(a, nullptr)) << "an empty queue";
  a->vEnemyQueueAdd(m_poHero);
  EXPECT_TRUE(CAICharacter::bAIConditionSolo(a, nullptr)) << "alone in it";
  EXPECT_TRUE(CAICharacter::bAIConditionSolo(b, nullptr)) << "not joined: the first hero's queue holds one";
  b->vEnemyQueueAdd(m_poHero);
  EXPECT_FALSE(CAICharacter::bAIConditionSolo(a, nullptr));
  EXPECT_FALSE(CAICharacter::bAIConditionBusy(a, m_poHero));
  queue().vSetOwnerBusy(m_poHero, true);
  EXPECT_TRUE(CAICharacter::bAIConditionBusy(a, m_poHero));
  EXPECT_FALSE(CAICharacter::bAIConditionBaton(a, m_poHero)) << "the hero is no AI character";
  // With the list's first place empty there is no hero's queue to fall back on. The check uses a
  // new grunt because a and b have joined and still have an owner.
  gHeroList[0] = nullptr;
  EXPECT_TRUE(CAICharacter::bAIConditionSolo(grunt(), nullptr)) << "no queue at all";
  // Put back so that the fixture's tear-down finds the hero list as it was.
  gHeroList[0] = m_poHero;
}

}  // namespace

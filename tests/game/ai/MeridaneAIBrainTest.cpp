// Brains deciding over brain files from the writer: seeded weighted draws, the best
// targets kept per action, the cached conditions, spending, regrowth and weight adjusts;
// and the brain owner's slots.
#include "tests/game/ai/BrainFixture.h"

#include "core/StrList.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "game/actors/Actor.h"
#include "game/ai/MeridaneAIBrainOwner.h"
#include "tests/TestGameBase.h"

namespace {

// Runs brains over small brain files written by the fixture and checks their decisions against
// values worked out by hand. A test describes the actions, loads them under a name and then makes
// the brain, which finds its data by that name. Decisions draw from the global gRandomNumber and
// look for actors through the global gGameBase, so set-up swaps the game in and tear-down restores
// both. The later tests bind brains to the slots of an owner, one that records its hook calls
// among them.
class MeridaneAIBrainTest : public CBrainFixture {
 protected:
  void SetUp() override {
    CBrainFixture::SetUp();
    // Saved because tests overwrite this global seed, which would otherwise change the draws of
    // whatever runs next.
    m_nSavedSeed = gRandomNumber;
    m_poPreviousGame = gGameBase;
    m_poGame.reset(new CTestGameBase);
    gGameBase = m_poGame.get();
  }
  void TearDown() override {
    // The level is unloaded while gGameBase still points at the test game; only after the game is
    // destroyed does the earlier pointer return.
    m_poGame->unloadLevel();
    m_poGame.reset();
    gGameBase = m_poPreviousGame;
    gRandomNumber = m_nSavedSeed;
    CBrainFixture::TearDown();
  }
  // A listed actor, enabled unless asked otherwise.
  CActor* makeActor(const char* name, bool bEnabled = true) {
    CActor* actor = new CActor;
    actor->setName(name);
    m_poGame->addActorToList(actor);
    m_poGame->enableActor(actor, bEnabled);
    return actor;
  }
  // The brain file read as "Test".
  void load(const SBrainFileDesc& brain) { ASSERT_TRUE(read(writeBrainFile(brain), "Test")); }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPreviousGame = nullptr;
  uint32_t m_nSavedSeed = 0;
};

// The engine generator's next unit draw, on a copy of its seed.
float nextUnit(uint32_t& seed) {
  // The product wraps at 32 bits and the mask keeps the low 31, so the scaled result lies between
  // 0 and 1. From seed 0 the next seed is 12345 and the draw about 0.0000057.
  seed = (seed * 1103515245u + 12345u) & 0x7FFFFFFFu;
  return static_cast<float>(seed) * (1.0f / 2147483648.0f);
}

TEST_F(MeridaneAIBrainTest, ActionsAreDrawnByWeightFromTheEngineGenerator) {
  SBrainFileDesc file;
  file.actions = {action("Strong", 2.0f), action("Weak", 1.0f)};
  load(file);
  CActor* owner = makeActor("Owner");
  CMeridaneAIBrain brain(owner, "test");
  gRandomNumber = 20261215u;
  uint32_t seed = gRandomNumber;
  int strong = 0;
  const int kDecisions = 3000;
  for (int i = 0; i < kDecisions; ++i) {
    brain.vDetermineActionAndTargetActor(owner);
    // One draw per action with a kept target, then the action's.
    nextUnit(seed);
    nextUnit(seed);
    // The weights 2 and 1 add up to 3, so a draw of 0.5 gives 1.5, below 2, and picks Strong,
    // while 0.7 gives 2.1 and picks Weak.
    const int expected = 3.0f * nextUnit(seed) < 2.0f ? 0 : 1;
    ASSERT_EQ(brain.m_nCurrentAction, expected) << "decision " << i;
    // Equal seeds prove that a decision takes exactly three draws here; one more or less would put
    // the copy out of step.
    ASSERT_EQ(gRandomNumber, seed);
    EXPECT_EQ(brain.poGetCurrentTargetActor(), owner);
    strong += brain.m_nCurrentAction == 0;
  }
  EXPECT_NEAR(static_cast<double>(strong) / kDecisions, 2.0 / 3.0, 0.03) << "about two times in three";
  EXPECT_STREQ(brain.szGetAction(1), "Weak");
  EXPECT_STREQ(brain.szGetAction(2), "");
  EXPECT_STREQ(brain.szGetAction(-1), "");
}

TEST_F(MeridaneAIBrainTest, ChoosingSpendsTheWeightWhichRegrowsAndAdjustsOthers) {
  SBrainFileDesc file;
  file.nDefaultAction = 1;
  // The numbers are the maximum weight, the cost of being chosen and the regrowth per second: 3, 4
  // and 0.5.
  SBrainActionDesc attack = action("Attack", 3.0f, 4.0f, 0.5f);
  // Each pair is an action's index and the amount added to its weight when Attack is chosen. Wait
  // would go from 1 to 6 but is cut to 3, Attack goes from -1 to -0.75, and the 9 for index -1
  // shows up in neither weight.
  attack.weightAdjusts = {{1, 5.0f}, {0, 0.25f}, {-1, 9.0f}};
  SBrainActionDesc wait = action("Wait", 10.0f, 0.0f, 2.0f);
  wait.fWeightInitial = 1.0f;
  file.actions = {attack, wait};
  load(file);
  CActor* owner = makeActor("Owner");
  CMeridaneAIBrain brain(owner, "test");
  EXPECT_EQ(brain.fGetWeight(0), 3.0f);
  EXPECT_EQ(brain.fGetWeight(1), 1.0f);
  brain.vSetActionEnabled("wait", false);
  brain.vSetActionEnabled("Nothing", false);
  EXPECT_FALSE(brain.bGetActionEnabled(1));
  EXPECT_TRUE(brain.bGetActionEnabled(0));

  brain.vDetermineActionAndTargetActor(owner);
  ASSERT_EQ(brain.m_nCurrentAction, 0) << "the only enabled action";
  // Cost 4 takes 3 to -1, its own adjust comes after the cost; Wait's adjust stops at
  // the chosen action's maximum.
  EXPECT_FLOAT_EQ(brain.fGetWeight(0), -0.75f);
  EXPECT_FLOAT_EQ(brain.fGetWeight(1), 3.0f);

  // Wait holds weight 3 but is disabled, and Attack stands at -0.75, so nothing can be drawn. The
  // default action is taken although it is the disabled one.
  brain.vDetermineActionAndTargetActor(owner);
  EXPECT_EQ(brain.m_nCurrentAction, 1) << "no weight above 0: the default action";
  EXPECT_EQ(brain.poGetCurrentTargetActor(), nullptr);

  brain.vProcess(1.0f);
  EXPECT_FLOAT_EQ(brain.fGetWeight(0), -0.25f);
  EXPECT_FLOAT_EQ(brain.fGetWeight(1), 5.0f);
  // This second brings the weights to 0.25 and 7; the ten after it would give 5.25 and 27, which
  // the maxima cut to 3 and 10.
  brain.vProcess(1.0f);
  brain.vProcess(10.0f);
  EXPECT_FLOAT_EQ(brain.fGetWeight(0), 3.0f) << "regrowth stops at the maximum";
  EXPECT_FLOAT_EQ(brain.fGetWeight(1), 10.0f);
  brain.vDetermineActionAndTargetActor(owner);
  EXPECT_EQ(brain.m_nCurrentAction, 0) << "eligible again once regrown above 0";

  brain.vSetup();
  EXPECT_EQ(brain.m_nCurrentAction, -1);
  EXPECT_EQ(brain.fGetWeight(0), 3.0f);
  EXPECT_EQ(brain.fGetWeight(1), 1.0f);
  EXPECT_TRUE(brain.bGetActionEnabled(1));
}

// With no target given every enabled actor of the level is a candidate; an action without
// conditions keeps the first three, and equal weights never displace kept ones.
TEST_F(MeridaneAIBrainTest, EveryEnabledActorIsACandidateAndTheFirstThreeAreKept) {
  SBrainFileDesc file;
  file.actions = {action("Look", 1.0f)};
  load(file);
  CActor* owner = makeActor("Owner");
  // Listed between two enabled actors, which shows that a disabled one does not use up one of the
  // three places.
  CActor* hidden = makeActor("Hidden", false);
  CActor* second = makeActor("Second");
  CActor* third = makeActor("Third");
  makeActor("Fourth");
  CMeridaneAIBrain brain(owner, "test");
  gRandomNumber = 7u;
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < 900; ++i) {
    brain.vDetermineActionAndTargetActor(nullptr);
    CActor* target = brain.poGetCurrentTargetActor();
    ASSERT_NE(target, hidden) << "disabled actors are skipped";
    const int index = target == owner ? 0 : target == second ? 1 : target == third ? 2 : -1;
    ASSERT_GE(index, 0) << target->getName();
    ++counts[index];
  }
  for (int count : counts) EXPECT_NEAR(count, 300, 60) << "an equal chance each";
}

TEST_F(MeridaneAIBrainTest, ConditionsScaleTheWeightAndAreEvaluatedOncePerDecisionOrCandidate) {
  CActor* owner = makeActor("Owner");
  CActor* near = makeActor("Near");
  CActor* far = makeActor("Far");
  SBrainTestAnswers::s_poNotFar = near;
  SBrainFileDesc file;
  // "Yes" depends on nobody; "Far" on the candidate; both are shared by two actions. Each
  // action tests "Far" first, so no candidate is dropped before it.
  SBrainActionDesc chase = action("Chase", 1.0f);
  // A condition is a name, the answer expected and the factor applied when the answer matches.
  // Owner is far and weighs 1 x 4; Near stays at 1 and Far only equals 4, so neither joins Owner.
  chase.conditions = {{"Far", 1, 4.0f}, {"Yes", 1, 1.0f}};
  SBrainActionDesc wait = action("Wait", 1.0f);
  wait.conditions = {{"Far", 0, 0.0f}, {"Yes", 1, 1.0f}};
  file.actions = {chase, wait};
  load(file);
  CMeridaneAIBrain brain(owner, "test");
  for (int i = 0; i < 50; ++i) {
    SBrainTestAnswers::s_nYesCalls = 0;
    SBrainTestAnswers::s_nFarCalls = 0;
    brain.vDetermineActionAndTargetActor(nullptr);
    // Two actions with three candidates each could ask six times; the answer is kept and shared by
    // the whole decision.
    EXPECT_EQ(SBrainTestAnswers::s_nYesCalls, 1) << "once per decision";
    EXPECT_EQ(SBrainTestAnswers::s_nFarCalls, 3) << "once per candidate";
    // Chase keeps the first far one at weight 4; Wait's value 0 drops the near one.
    if (brain.m_nCurrentAction == 0) {
      EXPECT_NE(brain.poGetCurrentTargetActor(), near);
    }
  }

  struct SCase {
    // More than a label: the check after the decision searches this text for "without a function",
    // so rewording that row would skip the warning test.
    const char* szWhat;
    std::vector<SBrainConditionDesc> conditions;
    int nExpectedAction;  // with one action: 0 kept, -1 dropped
  };
  // A dropped candidate leaves no action to draw, and these files set no default, hence -1. The
  // two halves still leave 1 x 0.5 x 0.5 = 0.25, above 0.
  const SCase cases[] = {
      {"false expected false multiplies", {{"No", 0, 0.0f}}, -1},
      {"false expected true leaves the weight", {{"No", 1, 0.0f}}, 0},
      {"the scalar weighs in: 0.5 x 1", {{"Half", 1, 1.0f}, {"Half", 1, 1.0f}}, 0},
      {"a satisfied value 0 drops the candidate", {{"Yes", 1, 0.0f}}, -1},
      {"a condition the file named wrongly is never satisfied", {{"Nowhere", 1, 0.0f}}, 0},
      {"a row without a function is not satisfied", {{"Missing", 1, 0.0f}}, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    SBrainFileDesc one;
    SBrainActionDesc only = action("Only", 1.0f);
    only.conditions = c.conditions;
    one.actions = {only};
    said([&] { load(one); });
    CMeridaneAIBrain single(owner, "test");
    const std::string text = said([&] { single.vDetermineActionAndTargetActor(far); });
    EXPECT_EQ(single.m_nCurrentAction, c.nExpectedAction);
    if (std::string(c.szWhat).find("without a function") != std::string::npos) {
      EXPECT_NE(text.find("CMeridaneAIBrain::bConditionSatisfied(Missing): function pointer NULL\n"), std::string::npos)
          << text;
    }
  }
}

// A later candidate is kept only above the weakest kept weight, even while fewer than three
// are held: the scalar makes the second candidate weaker.
TEST_F(MeridaneAIBrainTest, ACandidateAtOrBelowTheWeakestKeptWeightIsDropped) {
  CActor* owner = makeActor("Owner");
  makeActor("Second");
  SBrainFileDesc file;
  SBrainActionDesc only = action("Only", 1.0f);
  // The factor 1 leaves both actors with the same weight, so the second ties with the owner and is
  // refused. Without conditions the same tie would fill another place.
  only.conditions = {{"Yes", 1, 1.0f}};
  file.actions = {only};
  load(file);
  CMeridaneAIBrain brain(owner, "test");
  for (int i = 0; i < 20; ++i) {
    brain.vDetermineActionAndTargetActor(nullptr);
    EXPECT_EQ(brain.poGetCurrentTargetActor(), owner) << "an equal weight never joins";
  }
}

TEST_F(MeridaneAIBrainTest, ABrainWithoutDataDecidesNothing) {
  CActor* owner = makeActor("Owner");
  // Held by pointer so that the constructor can run inside the capture and the brain outlive it.
  std::unique_ptr<CMeridaneAIBrain> brain;
  const std::string made = said([&] { brain.reset(new CMeridaneAIBrain(owner, "unknown")); });
  EXPECT_NE(made.find("CMeridaneAIManager::poGetBrainData: brain name invalid: unknown\n"), std::string::npos);
  const std::string setup = said([&] { brain->vSetup(); });
  EXPECT_NE(setup.find("CMeridaneAIBrain::vSetup: m_poBrainData NULL\n"), std::string::npos);
  brain->vProcess(1.0f);
  brain->vDetermineActionAndTargetActor(owner);
  EXPECT_EQ(brain->m_nCurrentAction, -1);
  EXPECT_EQ(brain->nGetDefaultAction(), -1);
  EXPECT_STREQ(brain->szGetAction(0), "");
}

// Records the hooks in call order with the slot active at that moment. The number shows when a
// switch happens: exit still sees the old slot, setup already the new one.
class CCountingOwner : public CMeridaneAIBrainOwner {
 public:
  void vBrainSetup() override { m_vecCalls.push_back("setup " + std::to_string(nGetActiveBrain())); }
  void vBrainProcess(float dt) override { m_vecCalls.push_back("process"); }
  void vBrainExit() override { m_vecCalls.push_back("exit " + std::to_string(nGetActiveBrain())); }
  std::vector<std::string> m_vecCalls;
};

// A brain whose file is missing or cannot be read leaves its owner idle: the owner's set-up
// lists it with the level's warnings, naming the file and why, and so any name no brain has.
TEST_F(MeridaneAIBrainTest, AnOwnersBrainWhoseFileCouldNotBeReadIsListedWithTheLevelsWarnings) {
  m_poManager->vSetCapacity(4);
  const Bytes whole = writeBrainFile(SBrainFileDesc{});
  said([&] {
    CInStreamMemory cut(whole.data(), 2);
    EXPECT_FALSE(m_poManager->bReadStream_Binary(cut, "data\\Ai\\Meridane\\cut.aib"));
    m_poManager->vReadFile_Binary("data\\Ai\\Meridane\\gone.aib");
  });
  EXPECT_EQ(m_poManager->szUnreadReason("Missing"), nullptr);
  CActor* actor = makeActor("Owner");
  CCountingOwner owner;
  said([&] {
    owner.vBrainSpawn(actor, 0, "Cut");
    owner.vBrainSpawn(actor, 1, "gone");
    owner.vBrainSpawn(actor, 2, "never");
  });
  DynamicString error;
  CStrList warnings;
  // Set-up succeeds although no slot has a usable brain: the failures go into the warnings, in
  // slot order.
  said([&] { EXPECT_TRUE(owner.setup(error, warnings)); });
  ASSERT_EQ(warnings.getCount(), 3);
  EXPECT_STREQ(warnings.get(0),
               "its brain is missing: CMeridaneAIManager::vReadFile_Binary(cut): the file ends early (in "
               "data\\Ai\\Meridane\\cut.aib)");
  EXPECT_STREQ(warnings.get(1),
               "its brain is missing: CMeridaneAIManager::vReadFile_Binary(gone): unable to open "
               "data\\Ai\\Meridane\\gone.aib");
  EXPECT_STREQ(warnings.get(2), "its brain is missing: no brain is named 'never'");
}

TEST_F(MeridaneAIBrainTest, TheOwnerSwitchesSlotsAndKeepsItsBrainsWeights) {
  SBrainFileDesc first;
  first.actions = {action("Run", 2.0f, 1.0f, 1.0f)};
  ASSERT_TRUE(read(writeBrainFile(first), "First"));
  SBrainFileDesc second;
  second.actions = {action("Hide", 5.0f), action("Run", 2.0f)};
  ASSERT_TRUE(read(writeBrainFile(second), "Second", true));
  CActor* actor = makeActor("Owner");
  CCountingOwner owner;
  owner.vBrainSpawn(actor, 0, "first");
  owner.vBrainSpawn(actor, 2, "second");
  const std::string oob = said([&] { owner.vBrainSpawn(actor, 6, "first"); });
  EXPECT_NE(oob.find("CMeridaneAIBrainOwner::vBrainSpawn: nBrain OOB\n"), std::string::npos);
  EXPECT_EQ(owner.poGetBrain(6), nullptr);

  // The first switch calls the exit hook with -1, though no slot was active, so three calls make
  // four records.
  owner.vBrainSet(0);
  owner.vBrainSet(0);
  owner.vBrainSet(2);
  EXPECT_EQ(owner.m_vecCalls, (std::vector<std::string>{"exit -1", "setup 0", "exit 0", "setup 2"}))
      << "the active slot again calls no hook";
  EXPECT_EQ(owner.poGetActiveBrain(), owner.poGetBrain(2));
  owner.m_vecCalls.clear();
  // Slot 4 has no brain, yet the switch runs both hooks and only warns. Slot 9 is refused, so
  // after the exit hook no slot is active and no setup follows.
  const std::string empty = said([&] { owner.vBrainSet(4); });
  EXPECT_NE(empty.find("CMeridaneAIBrainOwner::vBrainSet: brain NULL\n"), std::string::npos);
  EXPECT_EQ(owner.nGetActiveBrain(), 4) << "an empty slot is taken all the same";
  said([&] { owner.vBrainSet(9); });
  EXPECT_EQ(owner.nGetActiveBrain(), -1);
  EXPECT_EQ(owner.m_vecCalls, (std::vector<std::string>{"exit 2", "setup 4", "exit 4"}));

  // Spend the first brain's weight, then rebind its slot: weights and flags stay.
  CMeridaneAIBrain* brain = owner.poGetBrain(0);
  brain->vDetermineActionAndTargetActor(actor);
  brain->vSetActionEnabled("Run", false);
  EXPECT_EQ(brain->fGetWeight(0), 1.0f);
  // Binding a used slot keeps the brain object and changes its data. Weights and flags go by the
  // action's index, so Hide at index 0 takes over Run's weight of 2 - 1 = 1 and its disabled flag.
  owner.vBrainSpawn(actor, 0, "second");
  EXPECT_EQ(owner.poGetBrain(0), brain);
  EXPECT_STREQ(brain->szGetAction(0), "Hide");
  EXPECT_EQ(brain->fGetWeight(0), 1.0f);
  EXPECT_FALSE(brain->bGetActionEnabled(0));

  owner.m_vecCalls.clear();
  // The process hook runs even though no slot is active since the switch to 9.
  owner.process(0.5f, actor);
  EXPECT_EQ(owner.m_vecCalls, (std::vector<std::string>{"process"}));
  DynamicString error;
  CStrList warnings;
  // Slot 0 gets its initial state back although it is not the active one, and the weight is now
  // Hide's 5.
  EXPECT_TRUE(owner.setup(error, warnings));
  EXPECT_EQ(owner.nGetActiveBrain(), -1);
  EXPECT_EQ(brain->fGetWeight(0), 5.0f) << "set-up restores the initial weights";
  EXPECT_TRUE(brain->bGetActionEnabled(0));
}

}  // namespace

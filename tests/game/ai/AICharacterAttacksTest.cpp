// The AI character's answers to the hero's special moves: the front counter drawn between
// 19 and 20 by what the model has, the counters by side and what closes a counter, the
// stealth kill only from behind and never on level 9, the finisher drawn from the values
// the model has, the hurt animation by reaction and weight, the ground game and the
// attack notices, and the animation signals.
#include "game/ai/AICharacter.h"

#include "core/math/MathUtil.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GlobalVarTable.h"
#include "game/ai/Awareness.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/actors/GameModelFixture.h"
#include "tests/game/actors/TestActors.h"
#include "tests/game/ai/AIWarnings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Shared by all test enemies through poGetAICharacterTweaks. SetUp puts the defaults back, so a
// test may change a value without touching the next one.
SAICharacterTweaks s_oAttacksTweaks;

// An enemy on the standard machine whose animation table each test writes.
class CAttacksTestEnemy : public CAICharacter {
 public:
  static CEntity* create() { return new CAttacksTestEnemy; }
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CAttacksTestEnemy", &CAttacksTestEnemy::create, &fileVersion, 1,
                                 &CAICharacter::registryEntry(), sizeof(CAttacksTestEnemy), nullptr);
    return type;
  }
  static int fileVersion;
  CEntityClassType* getClassType() const override { return &registryEntry(); }
  // Gives each enemy a machine of its own. It isn't usable yet: enemy() still has to set it up and
  // give it its owner.
  CAttacksTestEnemy() { m_poSM = new SM_Character; }
  const SAICharacterTweaks* poGetAICharacterTweaks() const override { return &s_oAttacksTweaks; }
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override {
    m_vecEvents.push_back(eEvent);
    return CAICharacter::bProcessEvent(eEvent, poActor);
  }
  // Installs the rows (value, figure animation) on the model.
  void vUse(const std::vector<CGameModelInstance::SAnimationLookup>& rows) {
    // The rows are copied into the enemy because callers pass temporaries, while
    // m_paoAnimationLookup is a bare pointer. A new assignment can move the storage, so pointer
    // and count are taken afresh and handed to the model each time.
    m_vecLookup = rows;
    m_paoAnimationLookup = m_vecLookup.data();
    m_nAnimationLookupCount = static_cast<int>(m_vecLookup.size());
    m_modelInstance.vAnimation_SetLookupArray(m_paoAnimationLookup, m_nAnimationLookupCount);
  }
  std::vector<CGameModelInstance::SAnimationLookup> m_vecLookup;
  std::vector<EEvent> m_vecEvents;
};
int CAttacksTestEnemy::fileVersion = 1;

class AICharacterAttacksTest : public CGameModelFixture {
 protected:
  void SetUp() override {
    CGameModelFixture::SetUp();
    // The script machine runs before the character classes are initialised, and TearDown stops it
    // after the test.
    OstrelVirtualMachine::init();
    registerActorAncestors();
    // From ancestor to descendant, with the test's own class last, since a class takes over its
    // parent's properties when it is registered.
    CCharacterBase::initClass(gActorClassRegistry);
    CCharacter::initClass(gActorClassRegistry);
    CBCCharacter::initClass(gActorClassRegistry);
    CAICharacter::initClass(gActorClassRegistry);
    CAttacksTestEnemy::registryEntry().registerClass(gActorClassRegistry);
    s_oAttacksTweaks = SAICharacterTweaks();
    // The random state, the level and the first hero are globals that these tests overwrite.
    // TearDown restores them, so no later test finds a hero from this one in gHeroList.
    m_nSavedRandom = gRandomNumber;
    m_eSavedLevel = gPersistentData->m_eCurrentLevel;
    m_poSavedHero = gHeroList[0];
    m_nSavedHeroCount = gHeroCount;
  }
  void TearDown() override {
    gRandomNumber = m_nSavedRandom;
    gPersistentData->m_eCurrentLevel = m_eSavedLevel;
    gHeroList[0] = m_poSavedHero;
    gHeroCount = m_nSavedHeroCount;
    gGVars->removeByOwner(&CAICharacter::sGVar_oPage, sizeof(CAICharacter::sGVar_oPage));
    OstrelVirtualMachine::kill();
    CGameModelFixture::TearDown();
  }
  // A listed enemy of the villains' side, facing +Z, with the rows and a machine in the state.
  CAttacksTestEnemy* enemy(const std::vector<CGameModelInstance::SAnimationLookup>& rows, EState eState = S_AI_IDLE,
                           CVector position = CVector(0, 0, 0)) {
    CAttacksTestEnemy* e = new CAttacksTestEnemy;
    e->setName("Enemy");
    const CEulerAngles level(0, 0, 0);
    e->setPosEulerAngles(&position, &level);
    m_poGame->addActorToList(e);
    // The order matters: the model gets its name before its set-up, and the rows go in afterwards.
    // The machine's state is then written straight into the field, so the enemy stands in that
    // state without any entry code having run or any animation having been started by it.
    e->m_modelInstance.setModelName("figure.bfm");
    DynamicString error;
    CStrList warnings;
    EXPECT_TRUE(e->m_modelInstance.setup(e, error, warnings)) << static_cast<const char*>(error);
    e->vUse(rows);
    e->m_poSM->setup(error, warnings);
    e->m_poSM->m_pOwner = e;
    e->m_poSM->m_eCurrentState = eState;
    e->m_fHealth = 100.0f;
    e->vSetGameActorFlag(c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero, true);
    return e;
  }
  // The hero's side: a plain enemy-shaped character on team A that fights team B.
  CAttacksTestEnemy* hero(CVector position) {
    // Built like an enemy with no animation rows, then moved to the other side by swapping the
    // team flags. A second call replaces the listed hero, while the earlier one stays in the game,
    // so tests that loop over positions always have the newest as hero.
    CAttacksTestEnemy* h = enemy({}, S_AI_IDLE, position);
    h->setName("Hero");
    h->vSetGameActorFlag(c_mGameActorFlag_TeamVillain | c_mGameActorFlag_EnemyHero, false);
    h->vSetGameActorFlag(c_mGameActorFlag_TeamHero | c_mGameActorFlag_EnemyVillain, true);
    gHeroList[0] = h;
    gHeroCount = 1;
    return h;
  }

  uint32_t m_nSavedRandom = 0;
  ELevel m_eSavedLevel = 0;
  CActor* m_poSavedHero = nullptr;
  int m_nSavedHeroCount = 0;
};

typedef std::vector<CGameModelInstance::SAnimationLookup> Rows;

// ---- Counters -------------------------------------------------------------------------------------------

TEST_F(AICharacterAttacksTest, TheFrontCounterIsTheOneTheModelHasOrEitherByTheDrawsLowBit) {
  const struct {
    const char* szCase;
    Rows rows;
    std::set<std::string> expected;
  } cases[] = {
      {"only 19", {{19, "hold"}}, {"hold"}},
      {"only 20", {{20, "throw"}}, {"throw"}},
      {"both", {{19, "hold"}, {20, "throw"}}, {"hold", "throw"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    CAttacksTestEnemy* e = enemy(c.rows);
    gRandomNumber = 12345;
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
      // Repeats the generator's step to foretell the draw, so it must be worked out before the
      // call changes gRandomNumber.
      const uint32_t next = (gRandomNumber * 1103515245u + 12345u) & 0x7FFFFFFFu;
      const char* szOther = nullptr;
      const char* szMine = nullptr;
      ASSERT_TRUE(e->bGetAnimations_Counter(szOther, szMine, CBCCharacter::eHeading_Front));
      ASSERT_NE(szMine, nullptr);
      EXPECT_STREQ(szOther, szMine) << "the hero's half bears the enemy's name";
      seen.insert(szMine);
      if (c.expected.size() == 2) {
        // From the odd seed 12345 the first draw is even (odd times odd, plus odd), which gives
        // 20, "throw". With one draw a call the low bit flips each time, so the next gives 19,
        // "hold", and 40 calls are sure to show both.
        EXPECT_STREQ(szMine, (next & 1) ? "hold" : "throw") << "odd draws give 19";
      }
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(AICharacterAttacksTest, TheCounterFollowsTheSideTheHeroStandsOn) {
  // The rows pair with the headings as 18 back, 19 front, 21 left and 22 right. Up has no counter
  // of its own: it falls back to the front one, still succeeds, and leaves a warning.
  const Rows rows = {{18, "walk"}, {19, "hold"}, {21, "zero"}, {22, "thrown"}};
  const struct {
    CBCCharacter::EHeading eHeading;
    const char* szMine;
    bool bWarns;
  } cases[] = {
      {CBCCharacter::eHeading_Back, "walk", false},   {CBCCharacter::eHeading_Left, "zero", false},
      {CBCCharacter::eHeading_Right, "thrown", false}, {CBCCharacter::eHeading_Front, "hold", false},
      {CBCCharacter::eHeading_Up, "hold", true},
  };
  CAttacksTestEnemy* e = enemy(rows);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eHeading);
    const char* szOther = nullptr;
    const char* szMine = nullptr;
    bool bFound = false;
    // aiWarningsOf returns the warnings raised while the lambda runs, so the call's own result has
    // to come out through a captured variable.
    const std::string said = aiWarningsOf([&] { bFound = e->bGetAnimations_Counter(szOther, szMine, c.eHeading); });
    EXPECT_TRUE(bFound);
    EXPECT_STREQ(szMine, c.szMine);
    EXPECT_EQ(said.find("unhandled heading") != std::string::npos, c.bWarns) << said;
  }
  // A side the model has no counter for fails and leaves no name of its own.
  CAttacksTestEnemy* plain = enemy({{19, "hold"}});
  // Both names start out filled, so the null seen afterwards was written by the failed call.
  const char* szOther = "before";
  const char* szMine = "before";
  EXPECT_FALSE(plain->bGetAnimations_Counter(szOther, szMine, CBCCharacter::eHeading_Back));
  EXPECT_EQ(szMine, nullptr);
}

TEST_F(AICharacterAttacksTest, OnlyAnOpenAttackOfALivingCalmEnemyCanBeCountered) {
  const struct {
    const char* szCase;
    bool bWindowOpen;
    float fHealth;
    bool bEnraged;
    EState eState;
    bool bByEnemy;
    bool bFrontCounter;
    bool bCounterable;
  } cases[] = {
      {"an open attack", true, 100.0f, false, S_MELEE, true, true, true},
      {"the window not open", false, 100.0f, false, S_MELEE, true, true, false},
      {"dead", true, 0.0f, false, S_MELEE, true, true, false},
      {"enraged", true, 100.0f, true, S_MELEE, true, true, false},
      {"not attacking", true, 100.0f, false, S_AI_IDLE, true, true, false},
      {"by a comrade", true, 100.0f, false, S_MELEE, false, true, false},
      {"no front counter", true, 100.0f, false, S_MELEE, true, false, false},
  };
  // Each row after the first spoils a single condition of the open attack, so a row that fails
  // points at the condition it names.
  CAttacksTestEnemy* h = hero(CVector(0, 0, 3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    // The enemy without a front counter still has one for the back, 18. It is the missing 19 or 20
    // that closes the counter, not an empty table.
    CAttacksTestEnemy* e = enemy(c.bFrontCounter ? Rows{{20, "throw"}} : Rows{{18, "walk"}}, c.eState);
    if (c.bWindowOpen) e->m_nCombatFlags |= CBCCharacter::kCombatFlagCounterable;
    e->m_fHealth = c.fHealth;
    if (c.bEnraged) e->m_mBehaviour |= CAICharacter::kBehaviourEnraged;
    // The comrade comes from the same helper and carries the same team flags as the enemy, which
    // makes him no foe.
    CAttacksTestEnemy* comrade = enemy({});
    EXPECT_EQ(e->bCounterable(c.bByEnemy ? static_cast<CActor*>(h) : comrade), c.bCounterable);
  }
  CAttacksTestEnemy* e = enemy({{20, "throw"}}, S_MELEE);
  e->m_nCombatFlags |= CBCCharacter::kCombatFlagCounterable;
  EXPECT_FALSE(e->bCounterable(nullptr));
}

// ---- Stealth kills --------------------------------------------------------------------------------------

TEST_F(AICharacterAttacksTest, AStealthKillComesFromBehindWithinReachAndNeverOnLevelNine) {
  // The enemy faces +Z: a hero at negative Z stands behind him.
  const struct {
    const char* szCase;
    // Behind is judged along his facing, and the border belongs to it: z = 0 may be killed, z = 3
    // may not. At a distance of 3 the hero is within reach and at 5.5 he isn't; the exact limit
    // isn't fixed here.
    CVector vecHero;
    ELevel eLevel;
    int nBrain;
    bool bKillable;
  } cases[] = {
      {"from behind", CVector(0, 0, -3), 1, CAICharacter::kBrainPassive, true},
      {"level with him", CVector(3, 0, 0), 1, CAICharacter::kBrainPassive, true},
      {"in front", CVector(0, 0, 3), 1, CAICharacter::kBrainPassive, false},
      {"out of reach", CVector(0, 0, -5.5f), 1, CAICharacter::kBrainPassive, false},
      {"on level 9", CVector(0, 0, -3), 9, CAICharacter::kBrainPassive, false},
      {"alerted still may be", CVector(0, 0, -3), 1, CAICharacter::kBrainAlert, true},
      {"in his combat brain", CVector(0, 0, -3), 1, CAICharacter::kBrainActive, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    gPersistentData->m_eCurrentLevel = c.eLevel;
    // Row 110 and the awareness are given in all cases, so a refusal can only come from the place,
    // the level or the brain.
    CAttacksTestEnemy* e = enemy({{110, "hold"}});
    e->m_poAwareness = new CAwareness;
    // The brain is set once the awareness exists. Warnings raised by the change are caught and
    // dropped, as they aren't what this test is about.
    aiWarningsOf([&] { e->vBrainSet(c.nBrain); });
    // bStealthKillable takes no attacker, so the hero has to be listed before it is asked.
    hero(c.vecHero);
    EXPECT_EQ(e->bStealthKillable(), c.bKillable);
  }
}

TEST_F(AICharacterAttacksTest, AStealthKillNeedsAnAwarenessAStateThatTakesItAndAPairWhenTheModelOffersOne) {
  hero(CVector(0, 0, -3));
  CAttacksTestEnemy* blind = enemy({{110, "hold"}});
  EXPECT_FALSE(blind->bStealthKillable()) << "without an awareness";

  // Has both the row and the awareness, so only the state is left to refuse the kill.
  CAttacksTestEnemy* busy = enemy({{110, "hold"}}, S_MELEE);
  busy->m_poAwareness = new CAwareness;
  EXPECT_FALSE(busy->bStealthKillable()) << "attacking, the machine takes no stealth kill";

  // Without surprise animations he is killable, and the attacker's choice stands.
  CAttacksTestEnemy* plain = enemy({});
  plain->m_poAwareness = new CAwareness;
  // Recognisable texts, to show that a successful attempt leaves both names alone when the model
  // has neither row 110 nor 111.
  const char* szOther = "hero's own";
  const char* szMine = "hero's pick";
  ASSERT_TRUE(plain->bAttemptStealthKill(gHeroList[0], szOther, szMine));
  EXPECT_STREQ(szOther, "hero's own");
  EXPECT_STREQ(szMine, "hero's pick");
  EXPECT_EQ(plain->m_poSM->m_eCurrentState, S_SYNCKILL);

  // Has 111 without 110, which is enough. The names still hold the attacker's choice from above,
  // so this shows them being replaced, both by the enemy's animation.
  CAttacksTestEnemy* e = enemy({{111, "thrown"}});
  e->m_poAwareness = new CAwareness;
  ASSERT_TRUE(e->bAttemptStealthKill(gHeroList[0], szOther, szMine));
  EXPECT_STREQ(szMine, "thrown");
  EXPECT_STREQ(szOther, "thrown");
  EXPECT_EQ(e->m_hEventActor.ptr(), gHeroList[0]) << "the killer sent the event";
}

// A kill the enemy agreed to whose pair never starts: it waits while its killer attacks,
// then ends as the pair would have ended it, however long the animation it holds loops.
TEST_F(AICharacterAttacksTest, AKillWhosePairNeverStartsEndsWhenTheKillerStopsAttacking) {
  CAttacksTestEnemy* killer = hero(CVector(0, 0, -3));
  CAttacksTestEnemy* e = enemy({});
  // Something that loops is playing, so no animation end can come along and finish the kill in
  // place of the rule under test.
  ASSERT_TRUE(e->m_modelInstance.bAnimation_PlayByName("walk", 0, true, 0.0f, 0.0f, true, 1.0f, -3));
  ASSERT_TRUE(e->bAttemptSyncKill(killer));
  ASSERT_EQ(e->m_poSM->m_eCurrentState, S_SYNCKILL);
  // The enemy is in the kill state, but nobody has started the pair. The rest of the test depends
  // on this gap.
  ASSERT_FALSE(e->m_modelInstance.bSync_IsSyncing());
  const float dt = 1.0f / 30.0f;
  killer->m_poSM->m_eCurrentState = S_ATTACK;
  // 60 steps of 1/30 s are two seconds of waiting. The killer isn't updated, so he stays in the
  // attack state written above until the test changes it.
  for (int i = 0; i < 60; ++i) {
    e->m_modelInstance.vAnimation_Process(dt);
    e->m_poSM->vUpdate(dt);
  }
  EXPECT_EQ(e->m_poSM->m_eCurrentState, S_SYNCKILL) << "the killer's attack may yet start the pair";
  EXPECT_FLOAT_EQ(e->m_fHealth, 100.0f);
  killer->m_poSM->m_eCurrentState = S_AI_IDLE;
  // A single step after the attack stops is enough: the enemy leaves the state and his health goes
  // from 100 to 0.
  e->m_modelInstance.vAnimation_Process(dt);
  e->m_poSM->vUpdate(dt);
  EXPECT_NE(e->m_poSM->m_eCurrentState, S_SYNCKILL);
  EXPECT_FLOAT_EQ(e->m_fHealth, 0.0f);
}

// ---- Finishers, the ground game and the attack notice ------------------------------------------------------

TEST_F(AICharacterAttacksTest, AFinisherIsDrawnOnlyFromTheFinishersTheModelHas) {
  CAttacksTestEnemy* none = enemy({{19, "hold"}});
  const char* szOther = "x";
  const char* szMine = "x";
  // The names are filled before the call, so a failure is seen to clear both instead of leaving an
  // old name to be played.
  EXPECT_FALSE(none->bGetAnimations_FinalSync(szOther, szMine));
  EXPECT_EQ(szOther, nullptr);
  EXPECT_EQ(szMine, nullptr);
  EXPECT_FALSE(none->bGetAnimations_ComboSync(szOther, szMine));

  // Row 53 is in the table, but the figure has no animation of that name. If the draw went by the
  // table alone, its text would turn up among the names seen; the fixed seed makes the 30 draws
  // repeatable.
  CAttacksTestEnemy* e = enemy({{47, "hold"}, {52, "thrown"}, {53, "no such animation"}});
  gRandomNumber = 99;
  std::set<std::string> seen;
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(e->bGetAnimations_FinalSync(szOther, szMine));
    seen.insert(szMine);
  }
  EXPECT_EQ(seen, (std::set<std::string>{"hold", "thrown"})) << "a row the skeleton lacks is never drawn";
}

TEST_F(AICharacterAttacksTest, OnlyAGroundedLivingEnemyWithTheGroundGameCanBeGroundGamed) {
  CAttacksTestEnemy* grounded = enemy({{64, "hold"}}, S_GROUND);
  EXPECT_TRUE(grounded->bGroundGameable());
  // The same enemy, still grounded and with row 64, so only his health has changed.
  grounded->m_fHealth = 0.0f;
  EXPECT_FALSE(grounded->bGroundGameable());
  EXPECT_FALSE(enemy({{64, "hold"}}, S_AI_IDLE)->bGroundGameable());
  // Row 61 doesn't count as the ground game; the enemies above that may be stomped have row 64.
  EXPECT_FALSE(enemy({{61, "hold"}}, S_GROUND)->bGroundGameable());
}

// A soldier with no stomp start and no survival has only his stomp death: it plays once and he
// dies as it ends, never waiting out the stomp loop's time nor asking for a loop's end he lacks.
TEST_F(AICharacterAttacksTest, AStompOnAnEnemyWithOnlyAStompDeathPlaysItOnceAndKillsHimAtItsEnd) {
  // Ten seconds are 300 frames at 1/30 s, far above the 60 allowed below, so waiting out the loop
  // would show in the frame count.
  s_oAttacksTweaks.fGroundGame_LoopTime = 10.0f;
  CAttacksTestEnemy* e = enemy({{64, "hold"}}, S_GROUND);
  const float dt = 1.0f / 30.0f;
  int nFrames = 0;
  const std::string said = aiWarningsOf([&] {
    // Enters the state through the machine, unlike the direct write in enemy(), so the entry code
    // runs and the stomp death is playing before the first update.
    e->m_poSM->s(S_GROUNDGAME);
    EXPECT_STREQ(e->m_modelInstance.szAnimation_GetAnimationCurrent(0), "hold");
    EXPECT_FALSE(e->m_modelInstance.bAnimation_LoopingCurrent(0)) << "the stomp death holds its last frame";
    // The cap of 400 frames, about 13 s, ends the test if the state is never left. It is longer
    // than the loop time, so a death that came late would still be reached and counted.
    for (; nFrames < 400 && e->m_poSM->m_eCurrentState == S_GROUNDGAME; ++nFrames) {
      e->m_modelInstance.vAnimation_Process(dt);
      e->m_poSM->vUpdate(dt);
    }
  });
  EXPECT_EQ(e->m_poSM->m_eCurrentState, S_DEAD);
  EXPECT_LT(nFrames, 60) << "dead as the 31 frames end, not after the loop's 10 s";
  // The model has no row 65, and a request for it would show up in the captured warnings.
  EXPECT_EQ(said.find("PlayByEnum(65"), std::string::npos) << said;
}

TEST_F(AICharacterAttacksTest, JumpingTraversingOrRollingAttacksMakeHimCowerAndAGroundGameMarksHim) {
  const struct {
    ESpecialAttack eKind;
    bool bCowers;
    bool bMarked;
  } cases[] = {
      {eAttackNormal, false, false},   {eAttackGroundGame, false, true}, {eAttackJumpDown, true, false},
      {eAttackTraversal, true, false}, {eAttackFromRoll, true, false},   {eAttackStealthKill, false, false},
  };
  CAttacksTestEnemy* h = hero(CVector(0, 0, 3));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eKind);
    // Row 27 is what lets him cower. Each attack gets a fresh enemy, so neither a state nor a mark
    // carries over from the one before.
    CAttacksTestEnemy* e = enemy({{27, "hold"}});
    e->vTargetedForAttack(h, c.eKind);
    EXPECT_EQ(e->m_poSM->m_eCurrentState == S_COWER, c.bCowers);
    EXPECT_EQ(e->bGroundGameTargeted(), c.bMarked);
  }
  CAttacksTestEnemy* brave = enemy({});
  // Jumping down made the enemy with row 27 cower, so the missing row alone makes the difference.
  brave->vTargetedForAttack(h, eAttackJumpDown);
  EXPECT_EQ(brave->m_poSM->m_eCurrentState, S_AI_IDLE) << "a model without the cower does not cower";
}

TEST_F(AICharacterAttacksTest, GrabsAndThrowsNeedAStunnedEnemyAndThePair) {
  CAttacksTestEnemy* h = hero(CVector(0, 0, 3));
  // A throw needs the stunned state and row 127 together. The two enemies below each lack one of
  // them: the first stands idle with 127, the second is stunned but has only 126.
  CAttacksTestEnemy* stunned = enemy({{126, "hold"}, {127, "throw"}}, S_STUNIDLE);
  EXPECT_TRUE(stunned->bThrowable(h));
  EXPECT_FALSE(stunned->bWeaponizable(h)) << "he holds nothing that makes a weapon of him";
  EXPECT_FALSE(stunned->bThrowable(nullptr));
  EXPECT_FALSE(enemy({{127, "throw"}}, S_AI_IDLE)->bThrowable(h)) << "standing, he is not thrown";
  EXPECT_FALSE(enemy({{126, "hold"}}, S_STUNIDLE)->bThrowable(h)) << "no throw pair";
  const char* szOther = nullptr;
  const char* szMine = nullptr;
  EXPECT_TRUE(stunned->bGetAnimations_WeaponizeThrow(szOther, szMine));
  EXPECT_STREQ(szMine, "throw");
}

// ---- Hurt animations ----------------------------------------------------------------------------------------

TEST_F(AICharacterAttacksTest, TheHurtAnimationFollowsTheReactionAndTheWeightOfTheDamage) {
  // Reactions 0, 1, 3 and 4 have animations of their own, and others fall back to the first of the
  // group: 67 for heavy damage, 72 otherwise. The lighter group lies 5 higher throughout, so
  // reaction 3 gives 68 when heavy and 73 when not.
  const struct {
    int eReaction;
    EDamageType eType;
    int eAnimation;
  } cases[] = {
      {0, eDamageHeavy, 70}, {1, eDamageHeavy, 71}, {3, eDamageHeavy, 68}, {4, eDamageHeavy, 69},
      {2, eDamageHeavy, 67}, {-1, eDamageHeavy, 67}, {0, eDamageNone, 75}, {1, eDamageNone, 76},
      {3, eDamageNone, 73}, {4, eDamageNone, 74},  {7, eDamageNone, 72},
  };
  // The enemy has no rows at all: the value is chosen without asking whether the model can play
  // it.
  CAttacksTestEnemy* e = enemy({});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eReaction << " " << c.eType);
    e->m_eLastHurtType = c.eType;
    EXPECT_EQ(e->eGetAnimation_Hurt(c.eReaction), c.eAnimation);
  }
}

TEST_F(AICharacterAttacksTest, AHitFromBehindSwapsTheSidesOfTheHurt) {
  // The attacker's reaction 3 (left) in front, then behind, where it becomes the right.
  const Rows rows = {{68, "hold"}, {69, "thrown"}, {70, "walk"}, {73, "zero"}, {74, "throw"}};
  // From behind, 3 becomes 4 and 1 becomes 0. So reaction 3 plays 69, "thrown", instead of 68, and
  // reaction 1 plays 70, "walk". Row 71, the unswapped answer to reaction 1, isn't in the table.
  const struct {
    CVector vecAttacker;
    int eReaction;
    EDamageType eType;
    const char* szPlayed;
    bool bHeavy;
  } cases[] = {
      {CVector(0, 0, 3), 3, eDamageHeavy, "hold", true},
      {CVector(0, 0, -3), 3, eDamageHeavy, "thrown", true},
      {CVector(0, 0, -3), 1, eDamageHeavy, "walk", true},
      {CVector(0, 0, 3), 3, eDamageNone, "zero", false},
      {CVector(0, 0, -3), 3, eDamageNone, "throw", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szPlayed);
    CAttacksTestEnemy* attacker = hero(c.vecAttacker);
    // The reaction is read from the attacker, not from the one who is hurt, so the enemy must know
    // his last attacker before the hurt is set up.
    attacker->m_nHurtReaction = c.eReaction;
    CAttacksTestEnemy* e = enemy(rows);
    e->m_hLastAttacker = CEntityHandle<CActor>(attacker);
    e->m_eLastHurtType = c.eType;
    // Called directly, without the machine entering a hurt state, so only the choice of animation
    // is tested.
    e->vStateSetup_Hurt();
    EXPECT_STREQ(e->m_modelInstance.szAnimation_GetAnimationCurrent(0), c.szPlayed);
    EXPECT_EQ(e->bPlayingHeavyHurtAnimation(), c.bHeavy);
  }
}

// ---- Signals ----------------------------------------------------------------------------------------------

TEST_F(AICharacterAttacksTest, SignalsShoutPassOnOrReportWhatTheyLack) {
  CAttacksTestEnemy* e = enemy({});
  SAnimationEvent shout;
  // Kind 0 is the one taken as a signal. The same index with kind 1 is reported below as a wrong
  // event type.
  shout.m_kind = 0;
  shout.m_index = CAICharacter::kSignalShout;
  e->processAnimationSignal(&shout);
  EXPECT_TRUE(e->m_bShout);

  SAnimationEvent other;
  other.m_kind = 0;
  other.m_index = 700;
  e->processAnimationSignal(&other);
  EXPECT_TRUE(e->m_bSignal700) << "signals of the combat character pass on";

  const struct {
    const char* szCase;
    int nKind;
    int nSignal;
    const char* szReport;
  } reports[] = {
      {"a sound event", 1, CAICharacter::kSignalShout, "wrong event type: 1"},
      {"sync damage unpaired", 0, CAICharacter::kSignalSyncDamage, "(SIGNAL_SYNC_DAMAGE): not syncing"},
  };
  for (const auto& r : reports) {
    SCOPED_TRACE(r.szCase);
    // A new enemy for each report, because the first one is already shouting and would spoil the
    // check that a refused event starts no shout.
    CAttacksTestEnemy* quiet = enemy({});
    SAnimationEvent event;
    event.m_kind = static_cast<int16_t>(r.nKind);
    event.m_index = r.nSignal;
    const std::string said = aiWarningsOf([&] { quiet->processAnimationSignal(&event); });
    EXPECT_NE(said.find(r.szReport), std::string::npos) << said;
    EXPECT_FALSE(quiet->m_bShout);
  }
  // A null event has to end in a warning, not in a read through the pointer.
  const std::string said = aiWarningsOf([&] { e->processAnimationSignal(nullptr); });
  EXPECT_NE(said.find("CAICharacter::processAnimationSignal: event NULL"), std::string::npos) << said;
}

}  // namespace

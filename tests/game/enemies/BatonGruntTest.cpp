// The baton grunt: his blocks decided by brain, state, damage type, attacker and weapon;
// the block states that end with their animation (the shield's in the control method, the
// hero's blow in the counter-swing); the shock effect that follows his brain and his life;
// the stun after a counter; his paired names; and a baton he gets only once.
#include "game/flow/PersistentData.h"
#include "game/hero/Shield.h"
#include "render/ParticleFx.h"
#include "tests/game/enemies/EnemyKindsFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests take two routes to a grunt's behaviour. Some ask adjust() what a single hit would
// become, and the rest drive him through getHurt(), events or direct state changes and look at his
// state, animation, health and effect afterwards. Grunts come from grunt(), which needs the shock
// effect that SetUp() has cached. Where time must pass, the model is advanced before the state
// machine, one thirtieth of a second at a time, so that the machine sees the animation as it
// stands in that same frame. Difficulty and the stun scale are globals shared with other tests, so
// the test that changes them puts them back.
const float kBatonFrame = 1.0f / 30.0f;

class BatonGruntTest : public CEnemyKindsFixture {
 protected:
  void SetUp() override {
    CEnemyKindsFixture::SetUp();
    DynamicString error;
    CStrList warnings;
    // A fatal failure in SetUp() keeps the test body from running, so no test goes on to read the
    // shock effect's handle when the effect could not be cached.
    ASSERT_TRUE(gFx.cacheEffect(CBatonGrunt::kBatonEffect, error, warnings)) << static_cast<const char*>(error);
  }
  // A baton grunt with the brain of the slot active, in the state given.
  CBatonGrunt* grunt(int nBrain, EState eState = S_AI_IDLE) {
    CBatonGrunt* g = enemy<CBatonGrunt>("Baton", eState);
    // The brain is chosen after enemy() has returned, so it replaces whatever brain the set-up
    // left active.
    g->vBrainSet(nBrain);
    return g;
  }
  // Frames of his model and machine until the state is left (false when it never is).
  static bool runOut(CBatonGrunt* g, EState eState, float fSeconds) {
    // The time is only a limit, cut down to whole frames: 2.0 seconds gives at most 60. The loop
    // stops at the first frame that finds another state, so the caller sees the state that
    // directly followed.
    for (int i = 0; i < static_cast<int>(fSeconds * 30.0f) && state(g) == eState; ++i) {
      g->m_modelInstance.vAnimation_Process(kBatonFrame);
      g->m_poSM->vUpdate(kBatonFrame);
    }
    // The state is asked again instead of trusting the loop count, so leaving on the very last
    // frame still counts as left.
    return state(g) != eState;
  }
};

// One hit of 10 damage: the first six members after the label describe the grunt and the hit, the
// last three what must come out of it.
struct SBlockCase {
  const char* szCase;
  int nBrain;
  EState eState;
  EDamageType eType;
  int nAttacker;  // 0 nobody, 1 the hero, 2 another actor
  bool bShield;   // the hit's weapon is the hero's shield
  float fDamage;
  EEvent eEvent;
  bool bNotify;
};

TEST_F(BatonGruntTest, HeBlocksByBrainStateDamageTypeAttackerAndWeapon) {
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  // Each row expects one of two outcomes: turned away whole (damage 0, no notice) or taken whole
  // (damage 10, notice given). The second row is the yardstick: the rows for the hurt state, the
  // comrade, nobody, the generic hit and the knock-down each change a single input of it and lose
  // the block.
  const SBlockCase cases[] = {
      {"passive: hurt like any soldier", CAICharacter::kBrainPassive, S_AI_IDLE, eDamageBlunt, 1, false, 10, E_HURT,
       true},
      {"aware, idle: the hero's blow blocked and answered", CAICharacter::kBrainActive, S_AI_IDLE, eDamageBlunt, 1,
       false, 0, E_BLOCKANDATTACK, false},
      {"alert, swinging", CAICharacter::kBrainAlert, S_MELEE, eDamageBlunt, 1, false, 0, E_BLOCKANDATTACK, false},
      {"aware, walking a path", CAICharacter::kBrainActive, S_GOTO, eDamageBlunt, 1, false, 0, E_BLOCKANDATTACK, false},
      {"aware, already blocking", CAICharacter::kBrainActive, S_BLOCK, eDamageBlunt, 1, false, 0, E_BLOCKANDATTACK,
       false},
      {"aware, hurt: no block", CAICharacter::kBrainActive, S_HURT, eDamageBlunt, 1, false, 10, E_HURT, true},
      {"aware, a comrade's blow", CAICharacter::kBrainActive, S_AI_IDLE, eDamageBlunt, 2, false, 10, E_HURT, true},
      {"aware, a blow from nobody", CAICharacter::kBrainActive, S_AI_IDLE, eDamageBlunt, 0, false, 10, E_HURT, true},
      {"the thrown shield's stun: blocked only", CAICharacter::kBrainActive, S_AI_AIM, eDamageStun, 1, true, 0,
       E_BLOCK, false},
      {"the thrown shield's disarm: blocked only", CAICharacter::kBrainActive, S_MELEECHASE, eDamageDisarm, 1, true, 0,
       E_BLOCK, false},
      {"the hero's stun without the shield", CAICharacter::kBrainActive, S_AI_STALKLEFT, eDamageStun, 1, false, 0,
       E_BLOCKANDATTACK, false},
      {"another's stun", CAICharacter::kBrainActive, S_AI_IDLE, eDamageStun, 2, false, 10, E_STUN, true},
      {"the hero's generic hit", CAICharacter::kBrainActive, S_AI_IDLE, eDamageGeneric, 1, false, 10, E_HURT, true},
      {"the hero's knock-down", CAICharacter::kBrainActive, S_AI_IDLE, eDamageKnockdown, 1, false, 10, E_KNOCKDOWN,
       true},
      {"passive, the shield", CAICharacter::kBrainPassive, S_AI_IDLE, eDamageStun, 1, true, 10, E_STUN, true},
  };
  for (const SBlockCase& c : cases) {
    SCOPED_TRACE(c.szCase);
    // Each row gets a fresh grunt, so no state or last attacker carries over from the row before.
    CBatonGrunt* g = grunt(c.nBrain, c.eState);
    // The cast gives both arms of the conditional a common pointer type.
    CActor* attacker = c.nAttacker == 1 ? static_cast<CActor*>(m_poHero) : c.nAttacker == 2 ? m_poOwner : nullptr;
    const SAdjusted out = adjust(g, hit(c.eType, 10.0f, attacker, c.bShield ? shield : nullptr));
    EXPECT_FLOAT_EQ(out.fDamage, c.fDamage);
    EXPECT_EQ(out.eEvent, c.eEvent);
    EXPECT_EQ(out.bNotify, c.bNotify);
  }
}

TEST_F(BatonGruntTest, TheHerosBlowIsBlockedThenAnsweredWhileTheShieldIsOnlyBlocked) {
  CShield* shield = new CShield;
  m_poGame->addActorToList(shield);
  CBatonGrunt* g = grunt(CAICharacter::kBrainActive);
  SDamageInfo blow = hit(eDamageBlunt, 30.0f, m_poHero);
  // getHurt() answers true even for a blocked blow. The untouched health on the next line is what
  // proves that none of the 30 points came through.
  EXPECT_TRUE(g->getHurt(blow));
  EXPECT_FLOAT_EQ(g->m_fHealth, 100.0f);
  ASSERT_EQ(state(g), S_BLOCKANDATTACK);
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "block_01");
  // The block must end by itself: no event is sent, only frames are run, and the swing is the
  // state they lead to.
  ASSERT_TRUE(runOut(g, S_BLOCKANDATTACK, 2.0f));
  EXPECT_EQ(state(g), S_MELEE) << "the counter-swing";
  EXPECT_STREQ(g->m_modelInstance.szAnimation_GetAnimationCurrent(0), "atk_baton_01");

  CBatonGrunt* h = grunt(CAICharacter::kBrainActive);
  SDamageInfo thrown = hit(eDamageStun, 30.0f, m_poHero, shield);
  EXPECT_TRUE(h->getHurt(thrown));
  ASSERT_EQ(state(h), S_BLOCK);
  EXPECT_STREQ(h->m_modelInstance.szAnimation_GetAnimationCurrent(0), "block_01");
  bool bSwung = false;
  // This is runOut() written out so that the state can be watched in each frame. The loop ends as
  // soon as S_BLOCK is left, so bSwung can only become true in the frame that leaves it, when the
  // next state is the swing.
  for (int i = 0; i < 60 && state(h) == S_BLOCK; ++i) {
    h->m_modelInstance.vAnimation_Process(kBatonFrame);
    h->m_poSM->vUpdate(kBatonFrame);
    bSwung = bSwung || state(h) == S_MELEE;
  }
  EXPECT_NE(state(h), S_BLOCK);
  EXPECT_FALSE(bSwung) << "no swing back at a shield in flight";
  EXPECT_FLOAT_EQ(h->m_fHealth, 100.0f);
}

TEST_F(BatonGruntTest, ABlockStateWithoutTheHeroAsLastAttackerIsReportedAndLeftAtOnce) {
  CBatonGrunt* g = grunt(CAICharacter::kBrainActive);
  // The event is sent without a hit before it, so no last attacker has been recorded. The state's
  // set-up complains and leaves again before bProcessEvent() returns, and no frame has to be run.
  const std::string said = warnings([&] { g->bProcessEvent(E_BLOCK, nullptr); });
  EXPECT_NE(said.find("CBatonGrunt::vStateSetup_Block: m_hActor_LastDamageOwner not hero"), std::string::npos)
      << said;
  EXPECT_NE(state(g), S_BLOCK);
}

TEST_F(BatonGruntTest, TheShockBurnsWhileHeIsAliveAndNotPassive) {
  CBatonGrunt* g = grunt(CAICharacter::kBrainPassive);
  g->m_poSM->s(S_AI_AIM);
  // The handle is 0 while no effect burns and something else while one does.
  EXPECT_EQ(g->m_nVFX_Baton, 0) << "unaware: no shock";
  g->vBrainSet(CAICharacter::kBrainAlert);
  g->m_poSM->s(S_AI_IDLE);
  EXPECT_NE(g->m_nVFX_Baton, 0) << "every state change looks again";
  g->vBrainSet(CAICharacter::kBrainPassive);
  // The brain is passive already, yet the effect still burns after this change. So neither setting
  // the brain nor entering the alert puts it out; it takes the next change, into idle.
  g->m_poSM->s(S_AI_ALERT);
  EXPECT_NE(g->m_nVFX_Baton, 0) << "but the change into the alert";
  g->m_poSM->s(S_AI_IDLE);
  EXPECT_EQ(g->m_nVFX_Baton, 0);

  // The animation's signal lights it whatever the brain; malformed signals change nothing.
  SAnimationEvent signal;
  signal.m_kind = 0;
  signal.m_index = CBatonGrunt::kSignalBatonShock;
  g->processAnimationSignal(&signal);
  // The handle is kept because a second effect would show up as a different number.
  const int nLit = g->m_nVFX_Baton;
  EXPECT_NE(nLit, 0);
  g->processAnimationSignal(&signal);
  EXPECT_EQ(g->m_nVFX_Baton, nLit) << "one effect at a time";
  SAnimationEvent sound;
  sound.m_kind = SAnimationEvent::kKindSound;
  // The sound carries the shock's own index, so only its kind can be the reason for refusing it.
  sound.m_index = CBatonGrunt::kSignalBatonShock;
  std::string said = warnings([&] {
    g->processAnimationSignal(nullptr);
    g->processAnimationSignal(&sound);
  });
  EXPECT_NE(said.find("CBatonGrunt::processAnimationSignal: event NULL"), std::string::npos) << said;
  EXPECT_NE(said.find("CBatonGrunt::processAnimationSignal: wrong event type: 1"), std::string::npos) << said;

  // Disabled or dead, it goes out.
  g->onEnabled(false);
  EXPECT_EQ(g->m_nVFX_Baton, 0);
  // The signal lights the effect again although he is disabled, which gives the death below
  // something to put out.
  g->processAnimationSignal(&signal);
  g->vDead(true);
  EXPECT_EQ(g->m_nVFX_Baton, 0);
  EXPECT_TRUE(g->m_bKilled);
  // Lit once more after his death, the effect survives the second vDead() because m_bKilled is
  // already set. The brain is then made active, so that when the next state change puts the effect
  // out, the death must be the cause and not a passive brain.
  g->processAnimationSignal(&signal);
  g->vDead(true);
  EXPECT_NE(g->m_nVFX_Baton, 0) << "a second death is no death: nothing happens";
  g->vBrainSet(CAICharacter::kBrainActive);
  g->m_poSM->s(S_AI_AIM);
  EXPECT_EQ(g->m_nVFX_Baton, 0) << "dead: out on the next state change";
}

TEST_F(BatonGruntTest, AfterACounterHeIsStunnedForHisPagesTimeOnTheDifficultysScale) {
  const int nSaved = gSlotOptions->m_eDifficulty;
  const float fEasy = sGVar_fStunScale_Easy;
  sGVar_fStunScale_Easy = 1.5f;
  gGVars->set("Enemy_BatonGrunt", "Stun_Time", 2.0f, false);
  // Stun_Time is 2 seconds: difficulty 1 leaves it at 2.0, difficulty 0 multiplies it by the easy
  // scale set above, 2.0 * 1.5 = 3.0.
  const struct {
    int nDifficulty;
    float fStun;
  } cases[] = {{1, 2.0f}, {0, 3.0f}};
  for (const auto& c : cases) {
    gSlotOptions->m_eDifficulty = c.nDifficulty;
    CBatonGrunt* g = grunt(CAICharacter::kBrainActive, S_COUNTERED);
    // The stun timer is read after he leaves S_COUNTERED, so the change of state has to come
    // first.
    g->m_poSM->s(S_AI_IDLE);
    EXPECT_FLOAT_EQ(g->m_fStunTimer, c.fStun) << c.nDifficulty;
    EXPECT_TRUE(g->bStunned());
  }
  gSlotOptions->m_eDifficulty = nSaved;
  sGVar_fStunScale_Easy = fEasy;
}

TEST_F(BatonGruntTest, HisPairedMovesPairWithTheHerosByNameWhateverTheCase) {
  CBatonGrunt* g = grunt(CAICharacter::kBrainActive);
  // Finishers and the surprises 02 and 03 swap "baton" for "grunt". The weaponize move has a name
  // of its own on the hero's side, spelled with "ak_". The last two rows have no partner listed
  // and come back unchanged.
  const struct {
    const char* szMine;
    const char* szHero;
  } cases[] = {
      {"atk_finisher_baton_01", "atk_finisher_grunt_01"}, {"ATK_FINISHER_BATON_08", "atk_finisher_grunt_08"},
      {"atk_weaponize_baton", "ak_weaponize_baton_01"},   {"atk_surprise_baton_02", "atk_surprise_grunt_02"},
      {"atk_surprise_baton_03", "atk_surprise_grunt_03"}, {"atk_surprise_baton_01", "atk_surprise_baton_01"},
      {"atk_finisher_2hgun_03", "atk_finisher_2hgun_03"},
  };
  for (const auto& c : cases) EXPECT_STREQ(g->szGetAnimation_OtherSync(c.szMine), c.szHero) << c.szMine;
  EXPECT_EQ(g->szGetAnimation_OtherSync(nullptr), nullptr);
  EXPECT_EQ(g->eGetStateCompleteEvent_WeaponizeThrow(), E_GROUND) << "thrown, he lands and gets up";
  EXPECT_STREQ(animationOf(g, 126), "") << "nobody swings him as a weapon";
}

TEST_F(BatonGruntTest, HeGetsHisBatonOnceWhateverHisPresetAndNeverAgain) {
  CBatonGrunt* g = grunt(CAICharacter::kBrainActive);
  // A preset naming a gun is set on purpose: slot 0 must still hold the baton and slot 2 stay
  // empty.
  g->m_eWeaponPreset = eWeaponPreset_MP40;
  g->vWeaponSetup();
  EXPECT_STREQ(weaponClass(g, 0), "CBaton");
  EXPECT_STREQ(weaponClass(g, 1), "CMeleeThrowBody");
  EXPECT_STREQ(weaponClass(g, 2), "");
  CWeaponBase* baton = g->poGetWeapon(0);
  EXPECT_STREQ(baton->szGetBone(), "d_r_hand");
  EXPECT_STREQ(baton->szGetTag(), "");
  EXPECT_STREQ(baton->szGetMeleeRange(), "punchR");
  g->vWeaponSetup();
  EXPECT_STREQ(weaponClass(g, 2), "") << "a baton never added twice";
  // Marked as processed, he counts as past his first frame, and from then on vWeaponSetup() no
  // longer fills the empty slot.
  g->m_bProcessed = true;
  baton->process(0.1f);
  if (g->bWeaponDrop(0, CVector(0, 0, 0))) {
    g->vWeaponSetup();
    EXPECT_STREQ(weaponClass(g, 0), "") << "lost after his first frame, it is gone";
  }
  // The addresses are compared, not the contents: he must still point at the class's own table
  // after all the weapon changes above.
  EXPECT_EQ(g->m_paoAnimationLookup, CBatonGrunt::s_aoAnimationLookup);
  EXPECT_STREQ(animationOf(g, 7), "block_01") << "his table never changes";
}

}  // namespace

// The laser boss's fight from start to end in a small level: the boss placed facing the
// hero, his machine started from nothing and his brains choosing, stepped frame by frame
// while the hero's part is scripted: punches until the boss is angry, the answer each
// set-piece attack asks for (the beam sent back twice, the counter, the dodge), blows
// while he is exhausted, patience while he is wounded, and so on until he is beaten and
// the level script's cinema takes him.
#include "tests/game/enemies/DrevlinFixture.h"

#include "game/flow/DamageInfo.h"
#include "tests/game/actors/TestActors.h"
#include "tests/game/enemies/ArenaFloor.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

const float kFightDt = 1.0f / 30.0f;

class DrevlinFightTest : public CDrevlinFixture {
 protected:
  void SetUp() override {
    CDrevlinFixture::SetUp();
    m_nSavedFrame = gFrameNumber;
    CTestActor::initClass();
    placeArenaFloor(*m_poGame);
    placeHero(CVector(0, 0, 0));
    m_poHero->setActorFlags(m_poHero->getActorFlags() | CActorBase::kFlagCollides);
    m_poGame->enableActor(m_poHero, true);
    m_poHero->insertIntoBsp();
  }
  void TearDown() override {
    gFrameNumber = m_nSavedFrame;
    CDrevlinFixture::TearDown();
  }
  // The boss as the level places him: ten feet ahead of the hero, facing him, set up, his
  // machine not yet started.
  CDrevlin* placeBoss(float fHealth) {
    CDrevlin::sGVar_oTweaks.fHealth = fHealth;
    CDrevlin* d = boss(CVector(0, 0, 10));
    const CEulerAngles facing(0.0f, 3.14159265f, 0.0f);
    d->setPosEulerAngles(nullptr, &facing);
    setUp(d);
    m_poGame->enableActor(d, true);
    d->insertIntoBsp();
    d->m_fHealth = d->m_fHealthMax = fHealth;
    return d;
  }
  // One game frame for the boss and his beam.
  void fightFrame(CDrevlin* d) {
    ++gFrameNumber;
    frame(d, kFightDt);
    if (CActor* beam = d->poGetBeam()) beam->process(kFightDt);
  }
  std::set<EState> fight(uint32_t nSeed);
  int m_nSavedFrame = 0;
};

// One whole fight from the generator's seed; the attacks the boss chose.
std::set<EState> DrevlinFightTest::fight(uint32_t nSeed) {
  gRandomNumber = nSeed;
  CDrevlin::sGVar_oDrevlin.fBlockOnly_ChargeTime = 0.5f;
  CDrevlin::sGVar_oDrevlin.fWounded_CoolDown = 2.0f;
  CDrevlin* d = placeBoss(700.0f);
  EXPECT_EQ(d->eGetPhase(), CDrevlin::ePhase_Basic);

  std::vector<CDrevlin::EPhase> phases = {d->eGetPhase()};
  std::set<EState> attacks;
  std::set<EState> statesSeen;
  int nSummons = 0;
  int nBeamHits = 0;
  int nFramesInAttack = 0;
  float fHealthBefore = d->m_fHealth;
  int frame = 0;
  EState ePrevious = S_INVALID;
  warnings([&] {
    for (; frame < 6000 && state(d) != S_CINEMA; ++frame) {
      fightFrame(d);
      const EState eState = state(d);
      statesSeen.insert(eState);
      if (phases.back() != d->eGetPhase()) {
        phases.push_back(d->eGetPhase());
        fHealthBefore = d->m_fHealth;
      }
      if (eState == S_AI_SUMMON && ePrevious != S_AI_SUMMON) {
        ++nSummons;
        d->m_bShout = true;  // the summon's signal
      }
      ePrevious = eState;
      switch (d->eGetPhase()) {
        case CDrevlin::ePhase_Basic:
        case CDrevlin::ePhase_Blocking:
          // He blocks the hero's punches; each still costs him a little.
          if (frame % 10 == 0) {
            fHealthBefore = d->m_fHealth;
            SDamageInfo punch = heroHit<CMeleeHarvik>(50.0f);
            d->getHurt(punch);
            EXPECT_GE(d->m_fHealth, fHealthBefore - 10.0f);
          }
          break;
        case CDrevlin::ePhase_Angry:
          // His own burning beam never touches him; only what comes back does.
          EXPECT_GE(d->m_fHealth, fHealthBefore - 10.0f * static_cast<float>(nBeamHits));
          if (eState == S_AI_BLOCKONLY || eState == S_AI_COUNTERONLY || eState == S_AI_MANEUVERONLY) {
            attacks.insert(eState);
            ++nFramesInAttack;
          }
          // The hero's shield sends the beam back at him, twice.
          if (eState == S_AI_BLOCKONLY && d->poGetBeam() && nBeamHits < 2 && frame % 5 == 0) {
            SDamageInfo back = hit(eDamageBullet, 100.0f);
            d->getHurt(back);
            ++nBeamHits;
          }
          // The blast is dodged and the counter made: neither needs a blow.
          break;
        case CDrevlin::ePhase_Exhausted:
          nBeamHits = 0;
          if (frame % 10 == 0 && eState == S_EXHAUSTED) {
            SDamageInfo blow = heroHit<CMeleeHarvik>(250.0f);
            d->getHurt(blow);
          }
          break;
        case CDrevlin::ePhase_Wounded:
          if (frame % 10 == 0) {
            fHealthBefore = d->m_fHealth;
            SDamageInfo blow = heroHit<CMeleeHarvik>(250.0f);
            d->getHurt(blow);
            EXPECT_FLOAT_EQ(d->m_fHealth, fHealthBefore) << "untouchable while wounded";
          }
          break;
        default:
          break;
      }
    }
  });
  EXPECT_EQ(state(d), S_CINEMA) << "after " << frame << " frames";
  EXPECT_FLOAT_EQ(d->m_fHealth, 0.0f);
  EXPECT_TRUE(d->m_bKilled);
  // Basic, blocking, angry, exhausted, wounded, basic again, and again until the end.
  const std::vector<CDrevlin::EPhase> round = {CDrevlin::ePhase_Basic, CDrevlin::ePhase_Blocking,
                                               CDrevlin::ePhase_Angry, CDrevlin::ePhase_Exhausted,
                                               CDrevlin::ePhase_Wounded};
  EXPECT_GE(phases.size(), round.size() + 4);
  for (size_t i = 0; i < round.size() + 4 && i < phases.size(); ++i)
    EXPECT_EQ(phases[i], round[i % round.size()]) << "phase change " << i;
  EXPECT_EQ(phases.back(), CDrevlin::ePhase_Exhausted) << "beaten while exhausted";
  EXPECT_EQ(nSummons, 1) << "one summon for the one wound";
  EXPECT_FALSE(attacks.empty());
  EXPECT_GT(nFramesInAttack, 0);
  for (EState eState : {S_BLOCK, S_EXHAUSTED, S_HURT, S_AI_SUMMON, S_WOUNDED})
    EXPECT_EQ(statesSeen.count(eState), 1u) << eState;
  // A dead boss stays in the cinema whatever the hero does.
  SDamageInfo blow = heroHit<CMeleeHarvik>(250.0f);
  d->getHurt(blow);
  for (int i = 0; i < 30; ++i) fightFrame(d);
  EXPECT_EQ(state(d), S_CINEMA);
  deleteActor(d);
  return attacks;
}

TEST_F(DrevlinFightTest, ScriptedHitsTakeTheBossThroughEveryPhaseToHisEndInTheCinema) {
  // Three fights, each ending in the cinema; between them the brains choose every kind of
  // set-piece attack.
  std::set<EState> attacks;
  for (uint32_t nSeed : {1u, 2u, 3u}) {
    SCOPED_TRACE(nSeed);
    for (EState eAttack : fight(nSeed)) attacks.insert(eAttack);
  }
  EXPECT_EQ(attacks, (std::set<EState>{S_AI_BLOCKONLY, S_AI_COUNTERONLY, S_AI_MANEUVERONLY}));
}

}  // namespace

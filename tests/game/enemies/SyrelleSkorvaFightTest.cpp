// The disc boss's whole fight in her arena: placed by the level text with her paths, the
// hero standing at the centre, whole frames for her and her fakes, and the hero's part
// scripted: bullets sent back in her combat phases, the discs ending on him, the shield
// striking her on the wall (or her leap running its course), blows while she is exhausted,
// and the counter at the end. Her phases must come one after the other, 0 to 18, and the
// fight must end with her death handed to the level script.
#include "tests/game/enemies/SyrelleSkorvaFixture.h"

#include "game/flow/DamageInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SyrelleSkorvaFightTest : public CSyrelleSkorvaFixture {
 protected:
  // One whole frame (autonomy with the animation, then the frame with the machine) of every
  // boss object still fighting: the real one and her live fakes.
  void frame() {
    std::vector<CSyrelleSkorva*> fighting;
    for (CActor* a = m_poGame->m_pFirstActor; a; a = a->getNextActor())
      if (CSyrelleSkorva* s = dynamic_cast<CSyrelleSkorva*>(a))
        if (s->isEnabled() && !s->bInState(S_DONE)) fighting.push_back(s);
    for (CSyrelleSkorva* s : fighting) {
      s->processAutonomy(kDt);
      s->process(kDt);
    }
  }
  // The hero's part, by what she is doing.
  void script(CSyrelleSkorva* s, int nFrame) {
    const int phase = s->eGetPhase();
    const bool bCombat = phase == 1 || phase == 3 || phase == 7 || phase == 9 || phase == 13 || phase == 15;
    if (bCombat && nFrame % 10 == 0 && !s->bInState(S_DODGE)) {
      SDamageInfo bullet = deflectedBullet();
      s->getHurt(bullet);
    }
    if (s->bInState(S_AI_DISCATTACKWAIT))
      for (CEntityHandle<CActor>& disc : s->m_ahDisc)
        if (CActor* d = disc.ptr()) m_poGame->enableActor(d, false);
    // The shield finds her on the wall in the first and last mortar; in the second her
    // leap runs its course.
    if (s->bInState(S_AI_TRIPLEMORTARIDLE) && phase != 10) {
      SDamageInfo strike = hit(eDamageGeneric, 10.0f, m_poHero, m_poShield);
      s->getHurt(strike);
    }
    if (s->bInState(S_EXHAUSTED) && nFrame % 10 == 0) {
      SDamageInfo blow = hit(eDamageGeneric, 100.0f, m_poHero, m_poHero);
      s->getHurt(blow);
    }
  }
  void SetUp() override {
    CSyrelleSkorvaFixture::SetUp();
    m_poShield = new CShield;
    m_poGame->addActorToList(m_poShield);
  }
  CShield* m_poShield = nullptr;
};

TEST_F(SyrelleSkorvaFightTest, HerPhasesRunInOrderFromHerArrivalToTheCounterThatEndsHer) {
  loadArena();
  CSyrelleSkorva::sGVar_oSyrelle.fExhausted_DamageAllowed = 300.0f;
  CSyrelleSkorva::sGVar_oSyrelle.fDiscAttack_TeleportTime = 0.2f;
  CSyrelleSkorva::sGVar_oSyrelle.fDiscAttack_EndWaitTime = 0.1f;
  CSyrelleSkorva* s = boss(S_START, 2000.0f);
  ASSERT_EQ(s->m_hActor_DiscAttackTeleportPath.ptr(), path("TeleportPath")) << "placed by the level text";
  s->vSetDiscAttackVars(path("DiscPath"));
  s->vSetTripleMortarVars(path("IdlePath"), path("TargetPath"), 0.5f, 0.5f);
  std::vector<int> phases = {s->eGetPhase()};
  std::vector<EState> setPieces;
  int nPoisoned = 0;
  std::string printed = warnings([&] {
    s->m_poSM->s(S_CONTROLMETHOD);
    for (int n = 0; n < 9000 && !s->bInState(S_CINEMA); ++n) {
      script(s, n);
      frame();
      if (s->eGetPhase() != phases.back()) phases.push_back(s->eGetPhase());
      if (s->bInState(S_AI_TRIPLEMORTARSTART) && s->m_bHeroPoisoned) ++nPoisoned;
      for (EState e : {S_AI_DISCATTACKTHROW, S_AI_TRIPLEMORTARFALL, S_AI_TRIPLEMORTARATTACK, S_AI_COUNTERATTACK})
        if (s->bInState(e) && (setPieces.empty() || setPieces.back() != e)) setPieces.push_back(e);
    }
  });
  std::vector<int> expected;
  for (int p = 0; p <= 18; ++p) expected.push_back(p);
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(state(s), S_CINEMA);
  EXPECT_FLOAT_EQ(s->m_fHealth, 0.0f);
  EXPECT_TRUE(s->m_bKilled);
  const std::vector<EState> road = {S_AI_DISCATTACKTHROW,    S_AI_TRIPLEMORTARFALL, S_AI_DISCATTACKTHROW,
                                    S_AI_TRIPLEMORTARATTACK, S_AI_DISCATTACKTHROW,  S_AI_TRIPLEMORTARFALL,
                                    S_AI_COUNTERATTACK};
  EXPECT_EQ(setPieces, road);
  EXPECT_GT(nPoisoned, 0) << "her poison throw's signal reached the hero";
  for (CSyrelleSkorva* fake : fakes()) EXPECT_TRUE(fake->bInState(S_DONE) || !fake->isEnabled());
}

}  // namespace

// The hero's states that end with their animation (the knock-downs, the get-up, the hop and
// the landing): when his set lacks the state's animation, the one playing before goes on (a
// loop never completes), so the state must end by itself rather than hold him for good.
#include "game/flow/SM.h"
#include "tests/game/hero/HarvikResourceFixture.h"

#include <gtest/gtest.h>

namespace {

class HarvikStateAnimationTest : public CHarvikResourceFixture {};

TEST_F(HarvikStateAnimationTest, AStateWhoseAnimationTheSetLacksEndsInsteadOfWaitingOnALoop) {
  // The test figure has none of these animations (the roll forward with no target is the
  // standing hop, landing after); "walk" loops.
  const EState states[] = {S_KNOCKDOWN, S_KNOCKBACK, S_ELECTROCUTE, S_GETUP, S_ROLLFORWARD, S_JUMPLAND};
  for (EState eState : states) {
    m_poHero->m_poSM->s(S_IDLE);
    play("walk");
    m_poHero->m_poSM->s(eState);
    ASSERT_EQ(m_poHero->m_poSM->m_eCurrentState, eState) << g_aszStateNames[eState];
    for (int i = 0; i < 12 && m_poHero->m_poSM->m_eCurrentState != S_IDLE; ++i) m_poHero->m_poSM->vUpdate(kHeroFrame);
    EXPECT_EQ(m_poHero->m_poSM->m_eCurrentState, S_IDLE) << g_aszStateNames[eState] << " held him";
  }
}

}  // namespace

// The hero at the sonic cannon: the cannon is his while he stands at it, the attack button
// fires it when it is loaded and a press during the reload fires the moment the reload
// ends, and the script's switch brings him to it and away.
#include "tests/game/enemies/VexlerMechaBeamStruggleFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A sonic cannon that notes the frames it fires in instead of firing.
class CCountingSonicCannon : public CGunSonicCannon {
 public:
  CShotBase* poAttackOnce_Shoot(const CActor* poOwner) override {
    m_vecShots.push_back(*m_pnFrame);
    return nullptr;
  }
  const int* m_pnFrame = nullptr;
  std::vector<int> m_vecShots;
};

class HarvikSonicCannonTest : public CVexlerMechaBeamStruggleFixture {
 protected:
  // At the cannon, with a counting cannon in its slot, and the controller taken.
  CCountingSonicCannon* atCannon() {
    EXPECT_TRUE(m_poHero->bProcessEvent(E_SONICCANNON, nullptr));
    EXPECT_EQ(heroState(), S_SONICCANNON);
    m_poHero->exitStateSonicCannon();
    CCountingSonicCannon* cannon = new CCountingSonicCannon;
    m_poGame->addActorToList(cannon);
    cannon->m_pnFrame = &m_nFrame;
    m_poHero->m_ahWeapon[CHarvik::kSonicCannonSlot] = CEntityHandle<CWeaponBase>(cannon);
    takeController();
    return cannon;
  }
  // One frame at the cannon, the attack button down or up.
  void frame(bool bDown = false) {
    ++m_nFrame;
    button(kButtonAttack, bDown);
    m_poHero->processStateSonicCannon(kFrame);
  }
  int m_nFrame = 0;
};

TEST_F(HarvikSonicCannonTest, TheCannonIsHisWhileHeStandsAtIt) {
  ASSERT_TRUE(m_poHero->bProcessEvent(E_SONICCANNON, nullptr));
  CWeaponBase* cannon = m_poHero->poGetWeapon(CHarvik::kSonicCannonSlot);
  ASSERT_NE(dynamic_cast<CGunSonicCannon*>(cannon), nullptr) << "in the ninth slot";
  EXPECT_EQ(cannon->poGetOwner(), m_poHero);
  EXPECT_STREQ(cannon->szGetTag(), "d_r_hand") << "held in his right hand, so its shots leave from there";
  EXPECT_TRUE(cannon->isEnabled());
  ASSERT_TRUE(m_poHero->bProcessEvent(E_RESET, nullptr));
  EXPECT_EQ(m_poHero->poGetWeapon(CHarvik::kSonicCannonSlot), nullptr);
  EXPECT_FALSE(cannon->isEnabled()) << "the cannon was let go";
}

TEST_F(HarvikSonicCannonTest, APressDuringTheReloadFiresTheMomentTheReloadEnds) {
  CCountingSonicCannon* cannon = atCannon();
  // 0.5 s of reload is 16 frames.
  frame(true);
  EXPECT_EQ(cannon->m_vecShots, std::vector<int>({1})) << "loaded at the start: it fires at once";
  EXPECT_EQ(m_poHero->m_fSonicCannonReloadTimer, 0.0f);
  frame(false);
  frame(true);
  EXPECT_TRUE(m_poHero->m_bSonicCannonShotQueued);
  frame(false);
  frame(true);  // a second press while queued is the same one shot
  for (int i = 0; i < 40; ++i) frame(false);
  EXPECT_EQ(cannon->m_vecShots, std::vector<int>({1, 17})) << "the queued shot, when loaded 16 frames on";
  EXPECT_FALSE(m_poHero->m_bSonicCannonShotQueued);
  frame(true);
  EXPECT_EQ(cannon->m_vecShots.size(), 3u) << "loaded again: a press fires at once";
  EXPECT_EQ(cannon->m_vecShots.back(), m_nFrame);
}

TEST_F(HarvikSonicCannonTest, HoldingTheButtonFiresOnce) {
  CCountingSonicCannon* cannon = atCannon();
  for (int i = 0; i < 40; ++i) frame(true);
  EXPECT_EQ(cannon->m_vecShots, std::vector<int>({1}));
  EXPECT_FLOAT_EQ(m_poHero->m_fSonicCannonReloadTimer, 0.5f) << "the reload time caps the timer";
}

TEST_F(HarvikSonicCannonTest, TheScriptSwitchBringsHimToTheCannonAndAway) {
  m_poHero->vDebugSonicCannon(false);
  EXPECT_EQ(heroState(), S_IDLE) << "off away from the cannon changes nothing";
  m_poHero->vDebugSonicCannon(true);
  EXPECT_EQ(heroState(), S_SONICCANNON);
  m_poHero->m_bRecordEvents = true;
  m_poHero->m_eQueuedEvent = E_ATTACK;
  m_poHero->vDebugSonicCannon(false);
  EXPECT_EQ(m_poHero->m_vecEvents, std::vector<EEvent>({E_ATTACK})) << "the queued event first";
  m_poHero->m_bRecordEvents = false;
  m_poHero->vDebugSonicCannon(false);
  EXPECT_NE(heroState(), S_SONICCANNON) << "no queued event: E_ANIM_OVER";
  EXPECT_EQ(m_poHero->poGetWeapon(CHarvik::kSonicCannonSlot), nullptr);
}

}  // namespace

// The boss sync combo, on the jet-boot boss's heavy combo: its start animation holds two
// windows; each asks the hero for one of three buttons. The right one carries the pair on
// into the next window; a wrong one, or none before the window closes, ends it with that
// window's finish and throws the hero to the ground.
#include "tests/game/actors/GamepadSetup.h"
#include "tests/game/enemies/KolrathFixture.h"

#include <gtest/gtest.h>

namespace {

const int kFirstButtonControl = 16;
const int kButtons[] = {kButtonA, kButtonB, kButtonOne};  // the buttons of controls 16, 17, 18

class BossSyncComboTest : public CKolrathFixture {
 protected:
  void SetUp() override {
    CKolrathFixture::SetUp();
    // The heavy combo's start with its windows A (frames 5 to 10) and B (15 to 20).
    SSkeletonFileDesc file = kolrathSkeletonFile(kolrathAnimationNames());
    file.ranges = {{"counterA", 1}, {"counterB", 2}, {"counterC", 3}};
    for (SAnimNodeDesc& node : file.animations)
      if (node.name == "atk_counter_kolrath_success_01") node.ranges = {{1, 5.0f, 10.0f, {}}, {2, 15.0f, 20.0f, {}}};
    for (const char* name : {"atk_counter_kolrath_fail_01", "atk_counter_kolrath_fail_02"})
      file.animations.push_back(gameModelNode(name, "walk.ani", -2));
    m_disc.write("skeletal/characters/enemies/kolrath/kolrath.skb", writeSkeletonFile(file));
    m_oPad.begin();
    for (int i = 0; i < 3; ++i) m_oPad.mapButton(kFirstButtonControl + i, kButtons[i]);
    m_poHero->m_nLocalPlayerIndex = 0;
    ASSERT_TRUE(m_poHero->bGamepadTakeControl());
  }
  void TearDown() override {
    m_oPad.end();
    CKolrathFixture::TearDown();
  }
  // The boss exhausted and struck: his heavy combo begins, the hero as his partner.
  CKolrath* comboStarted() {
    CKolrath* k = fightingBoss(S_EXHAUSTED);
    k->m_eExhaustionMode = CKolrath::kExhaustionExhausted;
    k->m_hTargetActor = CEntityHandle<CActor>(m_poHero);
    SDamageInfo blow = hit(eDamageGeneric, 10.0f, m_poHero);
    k->getHurt(blow);
    EXPECT_EQ(state(k), S_AI_HEAVYCOMBO);
    return k;
  }
  // Frames until the window opens (or 60 frames).
  static void stepIntoWindow(CKolrath* k) {
    for (int i = 0; i < 60 && !k->m_bBossSyncWindowOpen; ++i) stepBoss(k);
  }
  static void stepOutOfWindow(CKolrath* k) {
    for (int i = 0; i < 60 && k->m_bBossSyncWindowOpen; ++i) stepBoss(k);
  }
  void press(int control) {
    SController& pad = gController[0];
    const int button = kButtons[control - kFirstButtonControl];
    pad.m_nPrevButtons[button] = 0;
    pad.m_nButtons[button] = 1;
  }
  void releaseAll() {
    for (int button : kButtons) gController[0].m_nButtons[button] = 0;
  }
  static int wrongControl(int control) { return kFirstButtonControl + (control - kFirstButtonControl + 1) % 3; }

  SGamepadSetup m_oPad;
};

TEST_F(BossSyncComboTest, TheRightButtonCarriesThePairOnAndAWrongOneEndsItWithThatWindowsFinish) {
  CKolrath* k = comboStarted();
  EXPECT_EQ(k->m_nBossSyncWindow, -1);
  stepIntoWindow(k);
  ASSERT_TRUE(k->m_bBossSyncWindowOpen);
  EXPECT_EQ(k->m_nBossSyncWindow, 0);
  const int asked = k->m_eBossSyncControl;
  ASSERT_GE(asked, 16);
  ASSERT_LE(asked, 18);
  EXPECT_EQ(m_poHero->poActionTarget(m_poHero->eGetPhysicalControlFromLogical(asked)), k) << "the hero shows the asked button";
  press(asked);
  stepBoss(k);
  releaseAll();
  EXPECT_TRUE(k->m_bBossSyncSucceeded);
  EXPECT_FALSE(m_poHero->m_aoActionTarget[m_poHero->eGetPhysicalControlFromLogical(asked)].bOverridden);
  stepOutOfWindow(k);
  EXPECT_EQ(playing(k), 26) << "a success runs on";
  // The second window: a wrong button.
  stepIntoWindow(k);
  ASSERT_EQ(k->m_nBossSyncWindow, 1);
  m_poHero->m_eQueuedEvent = -1;
  press(wrongControl(k->m_eBossSyncControl));
  stepBoss(k);
  releaseAll();
  EXPECT_TRUE(k->m_bBossSyncFailed);
  stepOutOfWindow(k);
  EXPECT_EQ(playing(k), 24) << "window B's finish";
  EXPECT_EQ(m_poHero->m_eQueuedEvent, E_GROUND);
  runAnimation(k, 24);
  stepBoss(k);
  EXPECT_NE(state(k), S_AI_HEAVYCOMBO);
  EXPECT_EQ(k->nGetPhase(), 0) << "a failed combo moves him to no new phase";
}

TEST_F(BossSyncComboTest, AWindowLeftWithoutAPressEndsThePairWithItsFinish) {
  CKolrath* k = comboStarted();
  stepIntoWindow(k);
  ASSERT_EQ(k->m_nBossSyncWindow, 0);
  stepOutOfWindow(k);
  EXPECT_FALSE(k->m_bBossSyncSucceeded);
  EXPECT_EQ(playing(k), 23) << "window A's finish";
  EXPECT_EQ(m_poHero->m_eQueuedEvent, E_GROUND);
  for (int control = 16; control <= 18; ++control)
    EXPECT_FALSE(m_poHero->m_aoActionTarget[m_poHero->eGetPhysicalControlFromLogical(control)].bOverridden);
}

}  // namespace

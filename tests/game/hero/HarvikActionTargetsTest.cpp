// The hero's action targets: a logical control has a slot only while it is enabled and
// mapped to a button of his controller; the interact target follows its rules' order
// (a stealth kill before a counter), takes the nearest within each radius and is not
// offered for a paired move while he may not start one; the stuck shield within its grab
// window; an override holds until its actor dies; a target deleted while selected is let
// go; a press on a counterable enemy makes it the counter target; every slot keeps its own
// prompt running.
#include "game/enemies/Kolrath.h"
#include "game/flow/SM.h"
#include "tests/game/actors/GamepadSetup.h"
#include "tests/game/hero/HarvikResourceFixture.h"

#include <gtest/gtest.h>

namespace {

// These number the pad's buttons and also index the hero's target slots, so a control's slot is
// found by the button it is mapped to.
const int kButtonInteract = 7;  // Z
const int kButtonAction = 0;    // A

class HarvikActionTargetsTest : public CHarvikResourceFixture {
 protected:
  void SetUp() override {
    CHarvikResourceFixture::SetUp();
    m_oPad.begin();
    m_oPad.mapButton(eControlInteract, kButtonInteract);
    m_oPad.mapButton(eControlAction, kButtonAction);
    // Player 0 ties the hero to control instance 0, the one whose controller the first test takes
    // away, and to pad 0, which pressInteract writes.
    m_poHero->m_nLocalPlayerIndex = 0;
    ASSERT_TRUE(m_poHero->bGamepadTakeControl());
    DynamicString error;
    CStrList warnings;
    // The prompts' effects are cached before any target is chosen, because the tests expect a slot
    // with a target to have an effect running.
    for (const char* effect : {"Controller\\Z_button.lxa", "Controller\\A_button.lxa", "Controller\\Platform.lxa"})
      ASSERT_TRUE(gFx.cacheEffect(effect, error, warnings)) << static_cast<const char*>(error);
  }
  // Undoes the set-up backwards: the targets go while the hero and the pad are still there, then
  // the pad, then the fixture below.
  void TearDown() override {
    m_poHero->vActionTarget_Clear();
    m_oPad.end();
    CHarvikResourceFixture::TearDown();
  }
  // Runs a whole selection and then reads the slot, as one frame would. Calling poActionTarget
  // alone reads the slot as it stands, which is what the tests use to see a change that needs no
  // update.
  CActor* interactTarget() {
    m_poHero->vActionTarget_Update();
    return m_poHero->poActionTarget(kButtonInteract);
  }
  // A press is an edge: up in the previous frame and down in this one. Setting only the current
  // state could leave the button looking held.
  void pressInteract() {
    SController& pad = gController[0];
    pad.m_nPrevButtons[kButtonInteract] = 0;
    pad.m_nButtons[kButtonInteract] = 1;
  }

  SGamepadSetup m_oPad;
};

TEST_F(HarvikActionTargetsTest, AControlHasASlotOnlyWhileEnabledAndMappedToAButton) {
  EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eControlInteract), kButtonInteract);
  EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eControlAction), kButtonAction);
  EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eControlAttack), -1) << "not mapped";
  m_oPad.mapAxis(eControlAttack, 3);
  EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eControlAttack), -1) << "an axis has no prompt";
  // The enabled flags belong to the global game, not to the hero, so the flag is put back once
  // checked, as the controller number is further down.
  gGame.m_abLogicalControlEnabled[eControlInteract] = false;
  EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eControlInteract), -1) << "disabled";
  gGame.m_abLogicalControlEnabled[eControlInteract] = true;
  // Numbers that name no control, below and above the range, must give -1 like an unmapped one.
  for (int eBad : {-1, 53, -2147483647}) EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eBad), -1) << eBad;
  gGame.m_aoControlInstance[0].m_nController = -1;
  EXPECT_EQ(m_poHero->eGetPhysicalControlFromLogical(eControlInteract), -1) << "no controller";
  gGame.m_aoControlInstance[0].m_nController = 0;
}

TEST_F(HarvikActionTargetsTest, TheInteractTargetFollowsTheRulesOrderAndTheNearestWins) {
  CTargetGrunt* counterFar = enemy(CVector(0, 0, 8));
  counterFar->m_bCounterable = true;
  CTargetGrunt* counterNear = enemy(CVector(4, 0, 0));
  counterNear->m_bCounterable = true;
  CTargetGrunt* stealth = enemy(CVector(0, 0, 30));
  stealth->m_bStealthKillable = true;
  // The hero's state must take both events at the start, or a missing target below could come from
  // his state instead of from the rules.
  ASSERT_TRUE(m_poHero->m_poSM->bStateHasEvent(E_ATTACK));
  ASSERT_TRUE(m_poHero->m_poSM->bStateHasEvent(E_COUNTER));
  // The stealth target stands at 30 feet and the counters at 8 and 4, so distance alone would have
  // picked a counter.
  EXPECT_EQ(interactTarget(), stealth) << "a stealth kill comes first, however far within 50";
  stealth->m_bStealthKillable = false;
  EXPECT_EQ(interactTarget(), counterNear) << "then the nearest counter";
  // With the one at 4 feet out of the search, the one at 8 is the nearest left.
  unfile(counterNear);
  EXPECT_EQ(interactTarget(), counterFar);
  counterFar->m_bCounterable = false;
  CTargetGrunt* counterBeyond = enemy(CVector(0, 0, 11));
  counterBeyond->m_bCounterable = true;
  EXPECT_EQ(interactTarget(), nullptr) << "a counter reaches 10 feet";
  // While he stands inside range 'o' no paired move is offered, but a stealth kill is.
  counterFar->m_bCounterable = true;
  play("guard");
  EXPECT_FALSE(m_poHero->bActionTarget_Free());
  // The enemy at 8 feet is counterable again and within reach, so it is the range that withholds
  // him. The stealth target at 30 feet is then taken in the same range.
  EXPECT_EQ(interactTarget(), nullptr);
  stealth->m_bStealthKillable = true;
  EXPECT_EQ(interactTarget(), stealth);
}

// Reach is measured flat and height apart: (6, 3.93701, 8) is 10 feet away over the ground and
// passes, though the straight line is about 10.7. Of the heights tried, 3.93701 and 4.1 pass while
// 3.7 and 4.2 fail.
TEST_F(HarvikActionTargetsTest, TheStuckShieldIsGrabbedWithinItsHeightWindow) {
  const struct {
    const char* szCase;
    CVector at;
    bool bGrabbable;
  } cases[] = {
      {"10 feet away, 3.93701 up", CVector(6, 3.93701f, 8), true},
      {"just above the window", CVector(0, 4.1f, 5), true},
      {"4.2 up", CVector(0, 4.2f, 5), false},
      {"3.7 up", CVector(0, 3.7f, 5), false},
      {"10.5 feet away", CVector(0, 3.93701f, 10.5f), false},
  };
  m_poShield->m_eShieldState = c_eShieldState_Lying;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    m_poShield->setWorldPosition(c.at);
    EXPECT_EQ(m_poHero->bShieldGrabbable(*m_poShield), c.bGrabbable);
    EXPECT_EQ(interactTarget(), c.bGrabbable ? m_poShield : nullptr);
  }
  // Back at a spot that was just shown to be grabbable, so that only the shield's state can refuse
  // it.
  m_poShield->setWorldPosition(CVector(0, 3.93701f, 5));
  m_poShield->m_eShieldState = c_eShieldState_Carried;
  EXPECT_EQ(interactTarget(), nullptr) << "only a stuck shield";
}

TEST_F(HarvikActionTargetsTest, AnOverrideHoldsFromFrameToFrameUntilItsActorDies) {
  CTargetGrunt* boss = enemy(CVector(0, 0, 40));
  // The boss is 40 feet off and the test marks him for neither a counter nor a stealth kill, so
  // the override is what keeps him in the slot through the updates.
  m_poHero->vActionTarget_Override(boss, eControlInteract);
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(interactTarget(), boss) << "frame " << frame;
  EXPECT_NE(m_poHero->m_aoActionTarget[kButtonInteract].nEffect, 0) << "its prompt shows";
  // Disabling the actor stands for his death. The next update drops the override and stops the
  // prompt along with it.
  m_poGame->enableActor(boss, false);
  EXPECT_EQ(interactTarget(), nullptr);
  EXPECT_FALSE(m_poHero->m_aoActionTarget[kButtonInteract].bOverridden);
  EXPECT_EQ(m_poHero->m_aoActionTarget[kButtonInteract].nEffect, 0) << "and its prompt goes";
  // A refused override changes nothing.
  m_poHero->vActionTarget_Override(nullptr, eControlInteract);
  m_poHero->vActionTarget_Override(boss, -1);
  m_poHero->vActionTarget_Override(boss, 60);
  m_poHero->vActionTarget_Override(boss, eControlAttack);  // no button
  // All the slots are checked, not only the two mapped ones, since a bad control number could
  // otherwise mark a slot nobody looks at.
  for (const CHarvik::SActionTargetSlot& slot : m_poHero->m_aoActionTarget) EXPECT_FALSE(slot.bOverridden);
  // Cleared: gone from every slot at once.
  m_poGame->enableActor(boss, true);
  m_poHero->vActionTarget_Override(boss, eControlInteract);
  m_poHero->vActionTarget_Override(boss, eControlAction);
  m_poHero->vActionTarget_OverrideClear(boss);
  // Read without an update in between: the clear itself must empty both slots, not the next
  // selection.
  EXPECT_EQ(m_poHero->poActionTarget(kButtonInteract), nullptr);
  EXPECT_EQ(m_poHero->poActionTarget(kButtonAction), nullptr);
  for (const CHarvik::SActionTargetSlot& slot : m_poHero->m_aoActionTarget) EXPECT_FALSE(slot.bOverridden);
}

TEST_F(HarvikActionTargetsTest, ATargetDeletedWhileSelectedIsLetGo) {
  CTargetGrunt* grunt = enemy(CVector(3, 0, 0));
  grunt->m_bCounterable = true;
  ASSERT_EQ(interactTarget(), grunt);
  // The grunt now sits in two slots, chosen by the rules in one and by an override in the other,
  // so both ways of holding a target meet the deletion.
  m_poHero->vActionTarget_Override(grunt, eControlAction);
  // He is taken out of the search and out of the game's list before the delete, so neither is left
  // with a pointer to a freed actor.
  unfile(grunt);
  m_poGame->removeActorFromList(grunt);
  delete grunt;
  // The slot gives null at once, with no update run since the delete. The prompt is stopped
  // separately, by the call that follows.
  EXPECT_EQ(m_poHero->poActionTarget(kButtonInteract), nullptr);
  m_poHero->vActionTarget_UpdateVFX(kButtonInteract);
  EXPECT_EQ(m_poHero->m_aoActionTarget[kButtonInteract].nEffect, 0);
  EXPECT_EQ(interactTarget(), nullptr);
  EXPECT_EQ(m_poHero->poActionTarget(kButtonAction), nullptr) << "the override lapses";
  pressInteract();
  EXPECT_FALSE(m_poHero->bActionTargetPressed(nullptr));
}

TEST_F(HarvikActionTargetsTest, APressOnACounterableEnemyMakesItTheCounterTarget) {
  CTargetGrunt* grunt = enemy(CVector(3, 0, 0));
  grunt->m_bCounterable = true;
  ASSERT_EQ(interactTarget(), grunt);
  // While this is set, the events sent to the hero are kept in m_vecEvents, where the test can
  // count them. It is switched off again at the end.
  m_poHero->m_bRecordEvents = true;
  EXPECT_TRUE(m_poHero->bActionTargetPressed(grunt));
  EXPECT_EQ(m_poHero->m_hCounterTarget.ptr(), grunt);
  EXPECT_EQ(m_poHero->m_poCounterTarget, grunt);
  ASSERT_EQ(m_poHero->m_vecEvents.size(), 1u);
  EXPECT_EQ(m_poHero->m_vecEvents[0], E_COUNTER);
  // A stealth-killable one is killed from behind instead.
  m_poHero->m_vecEvents.clear();
  // He is still counterable, so both moves are open and the stealth kill wins, the same order as
  // in the choice of a target.
  grunt->m_bStealthKillable = true;
  EXPECT_TRUE(m_poHero->bActionTargetPressed(grunt));
  EXPECT_EQ(m_poHero->m_hStealthKillTarget.ptr(), grunt);
  ASSERT_EQ(m_poHero->m_vecEvents.size(), 1u);
  EXPECT_EQ(m_poHero->m_vecEvents[0], E_ATTACK);
  m_poHero->m_bRecordEvents = false;
}

namespace {

// The jet-boot boss, ready to be finished, noting the hero's attempts.
class CFinishableKolrath : public CKolrath {
 public:
  bool bStealthKillable() override { return true; }
  // Accepts each attempt and keeps the killer, so a test can tell how often the boss was asked and
  // by whom. The two string references are left as they came.
  bool bAttemptStealthKill(CActor* poKiller, const char*&, const char*&) override {
    m_vecKillers.push_back(poKiller);
    return true;
  }
  std::vector<CActor*> m_vecKillers;
};

}  // namespace

TEST_F(HarvikActionTargetsTest, TheJetBootBossIsFinishedByHisOwnMoveOnlyWhileTheHeroStandsReadyForIt) {
  CFinishableKolrath boss;
  m_poHero->m_bRecordEvents = true;
  ASSERT_TRUE(m_poHero->m_poSM->bStateHasEvent(E_BOSSSYNC));
  // The press is handed to the boss directly, with no selection before it. His own attempt takes
  // it, so the hero gets neither an event nor a stealth target.
  EXPECT_TRUE(m_poHero->bActionTargetPressed(&boss));
  ASSERT_EQ(boss.m_vecKillers.size(), 1u);
  EXPECT_EQ(boss.m_vecKillers[0], m_poHero);
  EXPECT_TRUE(m_poHero->m_vecEvents.empty()) << "no attack of the hero's own";
  EXPECT_EQ(m_poHero->m_hStealthKillTarget.ptr(), nullptr);
  // Knocked down the hero is not ready: the press passes the boss by, and nothing else takes it.
  m_poHero->m_poSM->m_eCurrentState = S_KNOCKDOWN;
  ASSERT_FALSE(m_poHero->m_poSM->bStateHasEvent(E_BOSSSYNC));
  EXPECT_FALSE(m_poHero->bActionTargetPressed(&boss));
  // Still the one attempt from before: the boss is not even asked.
  EXPECT_EQ(boss.m_vecKillers.size(), 1u);
  EXPECT_TRUE(m_poHero->m_vecEvents.empty());
  m_poHero->m_poSM->m_eCurrentState = S_IDLE;
  m_poHero->m_bRecordEvents = false;
}

TEST_F(HarvikActionTargetsTest, EachSlotKeepsItsOwnPromptRunning) {
  CTargetGrunt* grunt = enemy(CVector(3, 0, 0));
  grunt->m_bCounterable = true;
  CTargetGrunt* other = enemy(CVector(-3, 0, 0));
  m_poHero->vActionTarget_Override(other, eControlAction);
  m_poHero->vActionTarget_Update();
  // References to the slots, not copies, so the checks after the later updates see the current
  // effects.
  const CHarvik::SActionTargetSlot& interact = m_poHero->m_aoActionTarget[kButtonInteract];
  const CHarvik::SActionTargetSlot& action = m_poHero->m_aoActionTarget[kButtonAction];
  ASSERT_NE(interact.nEffect, 0);
  ASSERT_NE(action.nEffect, 0);
  EXPECT_STREQ(interact.szEffect, "Controller\\Z_button.lxa");
  EXPECT_STREQ(action.szEffect, "Controller\\A_button.lxa");
  // The effect numbers are kept and compared after three more updates; a prompt started anew would
  // be expected to show another number.
  const int nInteract = interact.nEffect;
  const int nAction = action.nEffect;
  for (int frame = 0; frame < 3; ++frame) m_poHero->vActionTarget_Update();
  EXPECT_EQ(interact.nEffect, nInteract) << "not restarted by the other button's prompt";
  EXPECT_EQ(action.nEffect, nAction);
}

}  // namespace

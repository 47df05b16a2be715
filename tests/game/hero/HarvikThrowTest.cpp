// The hero's shield throw: the cone and score of the shield target pick, the throw
// animation by the throw's heading; on a hero with his machine and his shield in a small
// world: a quick throw flies, strikes, returns and is caught (the states and their timing
// frame by frame), an aimed throw visits its marks in order and gives its slow motion and
// camera back, a quick throw without the pointer picks the best target in its cone, the
// pointer sees through barriers and not walls, attack calls the aimed throw off, a throw
// with no shield or from the wrong state does nothing, a target deleted in flight leaves
// the shield to come home, and the throw signal releases the shield along the throw
// direction.
#include "game/hero/Harvik.h"

#include "actors/Barrier.h"
#include "anim/SkeletalAnimation.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/LocalTimeFactor.h"
#include "game/flow/GameView.h"
#include "game/flow/SM.h"
#include "game/hero/Shield.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "tests/game/actors/GamepadSetup.h"
#include "tests/game/hero/ShieldFixture.h"
#include "tests/game/ui/hud/FlashEventRecorder.h"
#include "tests/world/AvoidanceLevelFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const float kThrowPi = 3.14159265f;

// ---- The pure choices ----------------------------------------------------------------------------

TEST(HarvikThrowChoices, ACandidateMustLieInTheConeBeyondTwoFeetAndWithinTwelveUpOrDown) {
  const float kHalfCone = 45.0f * kThrowPi / 180.0f;
  const struct {
    const char* szCase;
    float fAngle, fDistance, fHeight;
    bool bInReach;
  } cases[] = {
      {"straight ahead", 0.0f, 10.0f, 0.0f, true},
      {"just inside the cone", 0.78f, 10.0f, 0.0f, true},
      {"on the cone's edge", kHalfCone, 10.0f, 0.0f, false},
      {"the other side", -0.78f, 10.0f, 0.0f, true},
      {"at two feet", 0.0f, 2.0f, 0.0f, false},
      {"just beyond two feet", 0.0f, 2.01f, 0.0f, true},
      {"eleven feet up", 0.0f, 15.0f, 11.9f, true},
      {"twelve feet up", 0.0f, 15.0f, 12.0f, false},
      {"twelve feet down", 0.0f, 15.0f, -12.0f, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CHarvik::bShieldCandidateInReach(c.fAngle, kHalfCone, c.fDistance, c.fHeight), c.bInReach) << c.szCase;
}

TEST(HarvikThrowChoices, TheNearestAndMostCentralCandidateWinsByAStrictOrder) {
  typedef CHarvik::SShieldCandidate C;
  const struct {
    const char* szCase;
    C candidate, best;
    bool bReplaces;
  } cases[] = {
      {"nearer on the same line", {0.0f, 5.0f}, {0.0f, 10.0f}, true},
      {"more central at the same distance", {0.1f, 10.0f}, {0.5f, 10.0f}, true},
      {"a tie keeps the first", {0.2f, 8.0f}, {0.2f, 8.0f}, false},
      // (π/4 + 0.7) / (π/4 + 0) × (10 + 4) / (10 + 12) = 1.18: the central one stays.
      {"near but far aside loses to central", {0.7f, 4.0f}, {0.0f, 12.0f}, false},
      // (π/4 + 0) / (π/4 + 0.3) × (10 + 20) / (10 + 18) = 0.78.
      {"central a little farther wins", {0.0f, 20.0f}, {0.3f, 18.0f}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CHarvik::bBetterShieldCandidate(c.candidate, c.best), c.bReplaces) << c.szCase;
    EXPECT_FALSE(CHarvik::bBetterShieldCandidate(c.candidate, c.best) &&
                 CHarvik::bBetterShieldCandidate(c.best, c.candidate))
        << c.szCase << ": never both ways";
  }
}

TEST(HarvikThrowChoices, TheThrowAnimationFollowsTheThrowsHeadingAroundHim) {
  const struct {
    float fRelative;
    bool bRunning;
    const char* szAnimation;
  } cases[] = {
      {0.0f, false, "atk_shieldthrow_01"},
      {0.7f, false, "atk_shieldthrow_01"},
      {0.8f, false, "atk_shieldthrow_left"},
      {-0.8f, false, "atk_shieldthrow_right"},
      {2.3f, false, "atk_shieldthrow_left"},
      {2.4f, false, "atk_shieldthrow_back"},
      {-3.0f, false, "atk_shieldthrow_back"},
      {2.0f * kThrowPi + 0.1f, false, "atk_shieldthrow_01"},
      {0.0f, true, "run_atk_shieldthrow_01"},
      {3.0f, true, "run_atk_shieldthrow_back"},
      {1.0f, true, "run_atk_shieldthrow_left"},
      {-1.0f, true, "run_atk_shieldthrow_right"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(CHarvik::szThrowAnimation(c.fRelative, c.bRunning), c.szAnimation) << c.fRelative;
}

// ---- A hero with his machine and his shield ------------------------------------------------------

class HarvikThrow : public ShieldFixture {
 protected:
  void SetUp() override {
    ShieldFixture::SetUp();
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_poHero->m_poSM->setup(error, warnings)) << static_cast<const char*>(error);
    m_poHero->m_poSM->m_pOwner = m_poHero;
    m_poHero->m_fHealth = m_poHero->m_fHealthMax = 100.0f;
    m_poHero->m_poSM->vUpdate(0.0f);
    m_poHero->m_bRunMachine = true;
    m_poHero->m_poSM->s(S_IDLE);
    m_poHero->m_nFocusMax = m_poHero->m_nFocusUsable = 3;
    // His controls are live: he is the character of pad 0.
    m_poHero->m_nLocalPlayerIndex = 0;
    ASSERT_TRUE(m_poHero->bGamepadTakeControl());
  }
  void TearDown() override {
    m_poHero->m_poSM->s(S_IDLE);
    for (SGamepadCharacter& entry : CBCCharacter::s_aoGamepadCharacter) entry.poCharacter = nullptr;
    m_poShield->vClearTargets();
    ShieldFixture::TearDown();
  }
  EState state() const { return m_poHero->m_poSM->m_eCurrentState; }
  // One frame of the hero's machine and of the shield.
  void frame(float dt = kShieldFrame) {
    m_poHero->m_poSM->vUpdate(dt);
    m_poShield->process(dt);
  }
  CShieldTestVictim* target(const CVector& position) {
    CShieldTestVictim* v = victim(position, -1);
    v->vSetGameActorFlagShieldTarget(true);
    return v;
  }
};

TEST_F(HarvikThrow, AQuickThrowFliesStrikesReturnsAndIsCaught) {
  CShieldTestVictim* v = victim(CVector(0, 4, 20));
  g_bQuickThrow = true;
  ASSERT_TRUE(m_poHero->bProcessEvent(E_THROW, nullptr));
  ASSERT_EQ(state(), S_THROW);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Thrown) << "no throw animation: the shield goes at once";
  EXPECT_NEAR(m_poHero->m_vecThrowDirection.z, 1.0f, 1e-5f) << "straight ahead without a pointer or a target";
  EXPECT_EQ(m_poHero->m_ePendingMoveDescription, 3) << "the quick throw's description";
  // Frame by frame: the hero's state and the shield's, each time either changes.
  struct SStep {
    int nFrame;
    EState eHero;
    EShieldState eShield;
  };
  std::vector<SStep> steps;
  for (int f = 1; f <= 60; ++f) {
    frame();
    if (steps.empty() || steps.back().eHero != state() || steps.back().eShield != m_poShield->eGetState())
      steps.push_back({f, state(), m_poShield->eGetState()});
  }
  const SStep expected[] = {
      {1, S_IDLE, c_eShieldState_Thrown},       // the throw ends as soon as the shield is gone
      {8, S_IDLE, c_eShieldState_Returning},    // 19.5 feet at 80 a second: struck in the eighth frame
      {18, S_CATCH, c_eShieldState_Returning},  // 2 feet a frame back: within 2 feet he reaches for it
      {19, S_CATCH, c_eShieldState_Carried},    // caught on his arm
      {20, S_IDLE, c_eShieldState_Carried},     // and the catch (without its animation) ends
  };
  std::string seen;
  for (const SStep& step : steps)
    seen += std::to_string(step.nFrame) + ":" + std::to_string(step.eHero) + "/" + std::to_string(step.eShield) + " ";
  ASSERT_EQ(steps.size(), sizeof(expected) / sizeof(expected[0])) << seen;
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(steps[i].nFrame, expected[i].nFrame);
    EXPECT_EQ(steps[i].eHero, expected[i].eHero);
    EXPECT_EQ(steps[i].eShield, expected[i].eShield);
  }
  EXPECT_EQ(v->m_vecHits.size(), 1u);
  // (Without its animation the catch ends on its first frame, so the shield asks again on
  // the frame it hangs on.)
  EXPECT_GE(m_poHero->count(E_CATCH), 1);
  EXPECT_EQ(m_poShield->getAttachParent(), m_poHero) << "back on his arm";
}

TEST_F(HarvikThrow, AnAimedThrowVisitsItsMarksInOrderAndGivesTheSlowMotionBack) {
  CFlashEventRecorder* recorder = new CFlashEventRecorder;
  CScopedTestOverlay overlay(recorder);
  const float fSavedFactor = gTimeFactor->getCheatTimeFactor();

  CShieldTestVictim* first = target(CVector(-15, 4, 15));
  CShieldTestVictim* second = target(CVector(15, 4, 15));
  ASSERT_TRUE(m_poHero->bProcessEvent(E_SHIELD_FOCUS, nullptr));
  ASSERT_EQ(state(), S_SHIELDFOCUS);
  EXPECT_TRUE(g_bQuickThrow) << "a release within a quarter second is a quick throw";
  for (int f = 0; f < 7; ++f) frame();
  EXPECT_FALSE(m_poHero->isShieldFocusActive()) << "0.23 s: still a quick throw";
  frame();
  EXPECT_TRUE(m_poHero->isShieldFocusActive()) << "0.27 s: the aimed list is open";
  EXPECT_FALSE(g_bQuickThrow);
  EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), CHarvik::sGVar_fSlowMotion_ShieldFocus);
  EXPECT_EQ(m_poShield->nGetPossibleCount(), 2) << "every shield target he can see is offered to the shield";
  // The player marks the two (the pointer's ray does it in the game), the second first.
  ASSERT_EQ(m_poShield->nAddTarget(second), 0);
  ASSERT_EQ(m_poShield->nAddTarget(first), 1);
  ASSERT_TRUE(m_poHero->bProcessEvent(E_THROW, nullptr));
  EXPECT_EQ(state(), S_THROW);
  EXPECT_GT(m_poHero->m_vecThrowDirection.x, 0.5f) << "toward the first mark";
  EXPECT_FALSE(m_poHero->isShieldFocusActive()) << "the aimed list closes with the state";
  EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), fSavedFactor) << "the slow motion ends with it";
  EXPECT_EQ(m_poHero->m_ePendingMoveDescription, 2) << "an aimed throw's description";
  for (int f = 0; f < 90 && m_poShield->eGetState() != c_eShieldState_Carried; ++f) frame();
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried);
  ASSERT_EQ(second->m_vecHits.size(), 1u);
  ASSERT_EQ(first->m_vecHits.size(), 1u);
  EXPECT_EQ(second->m_vecHits[0].damageType, eDamageKnockdown) << "a marked target is knocked down";
  int starts = 0, ends = 0;
  for (const FlashEvent& e : recorder->m_vecEvents) {
    starts += e.eType == eFlashEvent_QuickThrowStart;
    ends += e.eType == eFlashEvent_QuickThrowEnd;
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  // A hero disabled (or gone) while he aims leaves the game at its own pace too.
  ASSERT_TRUE(m_poHero->bProcessEvent(E_SHIELD_FOCUS, nullptr));
  for (int f = 0; f < 8; ++f) frame();
  ASSERT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), CHarvik::sGVar_fSlowMotion_ShieldFocus);
  m_poGame->enableActor(m_poHero, false);
  EXPECT_FLOAT_EQ(gTimeFactor->getCheatTimeFactor(), fSavedFactor);
  m_poGame->enableActor(m_poHero, true);

  gTimeFactor->setCheatTimeFactor(fSavedFactor);
}

TEST_F(HarvikThrow, AttackCallsTheAimedThrowOffAndGivesTheFocusBack) {
  CShieldTestVictim* a = target(CVector(-15, 4, 15));
  CShieldTestVictim* b = target(CVector(15, 4, 15));
  for (EEvent cancel : {E_ATTACK, E_PAUSE}) {
    SCOPED_TRACE(cancel);
    m_poHero->m_nFocusUsable = 3;
    m_poHero->m_bAimedThrowConfirmed = false;
    ASSERT_TRUE(m_poHero->bProcessEvent(E_SHIELD_FOCUS, nullptr));
    for (int f = 0; f < 10; ++f) frame();
    ASSERT_TRUE(m_poHero->isShieldFocusActive());
    ASSERT_EQ(m_poShield->nAddTarget(a), 0);
    ASSERT_EQ(m_poShield->nAddTarget(b), 1);
    m_poHero->m_nFocusUsable = 1;  // the two marks' price
    EXPECT_TRUE(m_poHero->bProcessEvent(cancel, nullptr));
    EXPECT_EQ(state(), S_IDLE) << "back to his motion";
    EXPECT_EQ(m_poShield->nGetMarkedCount(), 0);
    EXPECT_EQ(m_poHero->nFocus_GetUsable(), 3);
    EXPECT_TRUE(m_poHero->m_bAimedThrowConfirmed) << "the release that follows throws nothing";
    EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried);
    EXPECT_FALSE(m_poHero->isShieldFocusActive());
  }
}

TEST_F(HarvikThrow, WithoutAShieldOrFromTheWrongStateNothingIsThrown) {
  // Without a shield the throw state ends at once.
  m_poHero->m_hShield = CEntityHandle<CShield>();
  m_poHero->m_vecThrowDirection = CVector(0, 0, 0);
  EXPECT_TRUE(m_poHero->bProcessEvent(E_THROW, nullptr));
  EXPECT_EQ(state(), S_IDLE);
  EXPECT_EQ(m_poHero->m_vecThrowDirection.lengthSq(), 0.0f) << "no direction is computed";
  EXPECT_EQ(m_poHero->poPickShieldTarget(false, nullptr), nullptr);
  m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
  // States that do not take the throw refuse it, and the shield stays.
  for (EState refusing : {S_ATTACK, S_HURT, S_FALL, S_THROW}) {
    SCOPED_TRACE(refusing);
    m_poHero->m_poSM->m_eCurrentState = refusing;
    EXPECT_FALSE(m_poHero->bProcessEvent(E_THROW, nullptr));
    EXPECT_EQ(state(), refusing);
    EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried);
  }
  m_poHero->m_poSM->m_eCurrentState = S_IDLE;
}

TEST_F(HarvikThrow, ATargetDeletedInFlightLeavesTheShieldToComeHome) {
  CShieldTestVictim* doomed = target(CVector(0, 4, 40));
  ASSERT_TRUE(m_poHero->bProcessEvent(E_SHIELD_FOCUS, nullptr));
  for (int f = 0; f < 10; ++f) frame();
  ASSERT_EQ(m_poShield->nAddTarget(doomed), 0);
  ASSERT_TRUE(m_poHero->bProcessEvent(E_THROW, nullptr));
  frame();
  ASSERT_EQ(m_poShield->poGetCurrentTarget(), doomed);
  m_poGame->removeActorFromList(doomed);
  doomed->deleteThis();
  // It flies on where the mark was until MaxThrownTime, then comes home.
  int frames = 0;
  for (; frames < 400 && m_poShield->eGetState() != c_eShieldState_Carried; ++frames) frame();
  EXPECT_GT(frames, 89);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Carried) << "it turned back and was caught";
  EXPECT_EQ(m_poShield->getAttachParent(), m_poHero);
}

TEST_F(HarvikThrow, TheThrowSignalReleasesTheShieldAlongTheThrowDirection) {
  SAnimationEvent signal;
  signal.m_kind = 0;
  signal.m_index = 850;
  g_bQuickThrow = true;
  m_poHero->processAnimationSignal(&signal);
  EXPECT_EQ(m_poShield->eGetState(), c_eShieldState_Thrown);
  EXPECT_EQ(m_poShield->getAttachParent(), nullptr);
  EXPECT_NEAR(m_poShield->m_vecVelocity.z, CShield::sGVar_fThrow_SpeedHarvik, 1e-3f);
  // With no shield the signal computes nothing.
  m_poShield->vRestoreToNormal();
  m_poHero->m_hShield = CEntityHandle<CShield>();
  m_poHero->m_vecThrowDirection = CVector(0, 0, 0);
  m_poHero->processAnimationSignal(&signal);
  EXPECT_EQ(m_poHero->m_vecThrowDirection.lengthSq(), 0.0f);
  m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield);
}

TEST_F(HarvikThrow, AQuickThrowWithoutThePointerGoesAtTheBestTargetInTheConeOrStraightOn) {
  // A room: the pick needs to see its targets.
  std::vector<SBvtTriDesc> tris;
  DynamicString error;
  ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  gPortalSet.putActorIntoBsp(m_poHero);
  gPortalSet.putActorIntoBsp(m_poShield);
  g_bQuickThrow = true;
  m_poHero->m_bAimPointValid = false;
  std::vector<CActor*> filed = {m_poHero, m_poShield};
  // He faces +z with the stick idle: none of these may be picked.
  filed.push_back(target(CVector(0, 4, -10)));   // behind him
  CShieldTestVictim* outside = target(CVector(10, 4, 9));  // 48 degrees aside
  filed.push_back(outside);
  filed.push_back(target(CVector(0, 0, 1.5f)));  // within 2 feet
  filed.push_back(target(CVector(0, 14, 8)));    // 14 feet up
  m_poHero->vCalculateThrowDirection();
  EXPECT_NEAR(m_poHero->m_vecThrowDirection.z, 1.0f, 1e-5f) << "no target in reach: straight on";
  // Two in the cone: the nearer, more central one.
  CShieldTestVictim* aside = target(CVector(6, 4, 14));
  CShieldTestVictim* ahead = target(CVector(1, 4, 12));
  filed.push_back(aside);
  filed.push_back(ahead);
  EXPECT_EQ(m_poHero->poPickShieldTarget(false, nullptr), ahead);
  m_poHero->vCalculateThrowDirection();
  const CVector toAhead = ahead->getBoundsCenter() - m_poShield->getWorldPosition();
  EXPECT_NEAR(m_poHero->m_vecThrowDirection.x, toAhead.x / toAhead.length(), 1e-4f);
  // A direction given turns the cone: 59 degrees right, the one outside it before is best.
  const CVector right(1, 0, 0.6f);
  EXPECT_EQ(m_poHero->poPickShieldTarget(false, &right), outside);
  for (CActor* actor : filed) actor->removeFromBsp();
  unloadAvoidanceLevel();
  for (CActor* actor : filed) actor->insertIntoBsp();
}

TEST_F(HarvikThrow, TheShieldOnHisArmHidesNoTargetFromHisPick) {
  // A room (sight needs one), an enemy twelve feet ahead and the carried shield raised
  // squarely between the hero's eyes and it, as his guard holds it.
  std::vector<SBvtTriDesc> tris;
  DynamicString error;
  ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  gPortalSet.putActorIntoBsp(m_poHero);
  CShieldTestVictim* ahead = target(CVector(0, 4, 12));
  const CVector eye = m_poHero->getEyeWPos();
  const CVector guard = eye + (ahead->getWorldPosition() - eye) * 0.1f;
  const CEulerAngles level(0, 0, 0);
  m_poShield->setBoundingBox(CBoundingBox3D(CVector(-1, -1, -0.2f), CVector(1, 1, 0.2f)));
  m_poShield->setPosEulerAngles(&guard, &level);
  gPortalSet.putActorIntoBsp(m_poShield);
  ASSERT_TRUE(m_poHero->bShieldCarried());
  const CVector forward(0, 0, 1);
  EXPECT_EQ(m_poHero->poPickShieldTarget(true, &forward), ahead) << "a deflection goes at the enemy behind his guard";
  EXPECT_TRUE(m_poHero->canSeeActor(ahead, 360.0f, 0.0f));
  // Thrown, the same shield is an object in the way like any other.
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  ASSERT_FALSE(m_poHero->bShieldCarried());
  EXPECT_FALSE(m_poHero->canSeeActor(ahead, 360.0f, 0.0f));
  m_poShield->m_eShieldState = c_eShieldState_Carried;
  for (CActor* actor : std::initializer_list<CActor*>{m_poHero, m_poShield, ahead}) actor->removeFromBsp();
  unloadAvoidanceLevel();
  for (CActor* actor : std::initializer_list<CActor*>{m_poHero, m_poShield, ahead}) actor->insertIntoBsp();
}

// A barrier the pointer's ray meets by its box.
class CThrowTestBarrier : public CBarrier {
 public:
  bool collideWithMe(CCollisionInfo& info) override { return collideWithMyBoundingBox(info); }
};

TEST_F(HarvikThrow, ThePointerSeesThroughBarriersStopsAtWallsAndMarksTargetsForFocus) {
  // A room (sight needs one) with a wall across the pointer's ray, 15 feet ahead.
  std::vector<SBvtTriDesc> tris;
  addAvoidanceLevelQuad(tris, CVector(-5, 0, 15), CVector(-5, 10, 15), CVector(5, 10, 15), CVector(5, 0, 15));
  DynamicString error;
  ASSERT_TRUE(loadAvoidanceLevel(tris, error)) << static_cast<const char*>(error);
  gPortalSet.putActorIntoBsp(m_poHero);
  gPortalSet.putActorIntoBsp(m_poShield);
  SGamepadSetup pad;
  pad.begin();
  ASSERT_TRUE(m_poHero->bGamepadTakeControl());
  CGameView view;
  view.m_afWindow[0] = view.m_afWindow[1] = 0.0f;
  view.m_afWindow[2] = 640.0f;
  view.m_afWindow[3] = 448.0f;
  view.m_fFocalLength = 28.0f;
  view.m_vPosition = CVector(0, 4, -10);
  view.m_oAngles = CEulerAngles(0, 0, 0);
  CGameView* previousView = gMainView;
  gMainView = &view;
  const float fSavedPitch = CGameView::sGVar_aoGameViewOverride[eGameViewOverride_ShieldFocus].m_fPitch;

  CShieldTestVictim* nearTarget = target(CVector(1, 4, 10));
  CShieldTestVictim* behindWall = target(CVector(0, 4, 20));
  CThrowTestBarrier* barrier = place(new CThrowTestBarrier, CVector(0, 4, 5), 0.5f);
  const CVector cursor = m_poHero->vecGetCursorScreenPos();
  EXPECT_FLOAT_EQ(cursor.x, 320.0f) << "the view's centre without the pointer";
  EXPECT_FLOAT_EQ(cursor.y, 224.0f);
  m_poHero->vScanForShieldTargets(kShieldFrame);
  EXPECT_EQ(m_poHero->poGetCursorTarget(), nullptr) << "nothing on the ray";
  EXPECT_NEAR(m_poHero->m_vecAimPoint.z, 15.0f, 0.01f) << "the barrier is passed, the wall stops the aim";
  const CVector onRay(0, 4, 10);
  nearTarget->setPos(&onRay, nullptr);
  gPortalSet.putActorIntoBsp(nearTarget);
  m_poHero->vScanForShieldTargets(kShieldFrame);
  EXPECT_EQ(m_poHero->poGetCursorTarget(), nearTarget) << "the barrier does not hide it";
  EXPECT_NEAR(m_poHero->m_vecAimPoint.z, 9.5f, 0.01f) << "the aim point is on the target";
  EXPECT_EQ(m_poShield->nGetMarkedCount(), 0) << "nothing is marked outside the aimed throw";

  ASSERT_TRUE(m_poHero->bProcessEvent(E_SHIELD_FOCUS, nullptr));
  for (int f = 0; f < 8; ++f) frame();
  ASSERT_FALSE(g_bQuickThrow);
  ASSERT_EQ(state(), S_SHIELDFOCUS);
  EXPECT_EQ(view.m_eCurrentOverride, eGameViewOverride_ShieldFocus);
  m_poHero->vScanForShieldTargets(kShieldFrame);
  ASSERT_EQ(m_poShield->nGetMarkedCount(), 1) << "the one behind the wall is not on the ray";
  EXPECT_EQ(m_poShield->poGetMarkedTarget(0), nearTarget);
  EXPECT_EQ(m_poHero->nFocus_GetUsable(), 2) << "one focus unit a mark";
  m_poHero->vScanForShieldTargets(kShieldFrame);
  EXPECT_EQ(m_poHero->nFocus_GetUsable(), 2) << "marking it again costs nothing";
  EXPECT_FALSE(m_poShield->bInQueuedTargetsList(behindWall));

  m_poHero->m_poSM->s(S_IDLE);
  EXPECT_EQ(view.m_eCurrentOverride, eGameViewOverride_None) << "the camera is given back";
  EXPECT_EQ(CGameView::sGVar_aoGameViewOverride[eGameViewOverride_ShieldFocus].m_fPitch, fSavedPitch);
  gMainView = previousView;
  pad.end();
  // The room goes; everything is filed again in the plain leaf.
  CActor* filed[] = {m_poHero, m_poShield, nearTarget, behindWall, barrier};
  for (CActor* actor : filed) actor->removeFromBsp();
  unloadAvoidanceLevel();
  for (CActor* actor : filed) actor->insertIntoBsp();
}

}  // namespace

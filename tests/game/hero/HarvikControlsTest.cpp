// The hero's controls and camera: the stick's walk and run, the throw on release, the shield
// called back, block suppressed in an attack, the camera override and music tables, the
// music switch, and the look-at actor the main view hands him.
#include "game/hero/Harvik.h"

#include "core/math/MathUtil.h"
#include "game/flow/Game.h"
#include "game/flow/GameView.h"
#include "game/flow/SM.h"
#include "kits/sound/SoundKitHost.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "sdk/os/OSHost.h"
#include "tests/game/actors/GamepadFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Plays pad input into a hero frame by frame and checks the events, flags and camera values that
// come out. The fixture maps controls to fixed axis and button slots, and each frame writes those
// slots into the first controller before running the hero's gamepad update. The hero subclass
// records events instead of acting on them, so tests place him in a state by hand and read back
// what was sent. Two table tests skip the fixture and call the static decision functions directly.
// Tests that need the main view, the hero list or other globals save them first and put them back
// at the end.
const int kPadAxisCharacterX = 0;
const int kPadAxisCharacterZ = 1;
// The button constants index the controller's button arrays in frame(), so each must stay below
// kControllerButtons and differ from the others.
const int kPadButtonThrow = 2;
const int kPadButtonFocus = 3;
const int kPadButtonBlock = 4;

// A hero that keeps every event his controls send.
class CEventHarvik : public CHarvik {
 public:
  CEventHarvik() { m_nCreateStatus = kStateEnabled; }
  bool bProcessEvent(EEvent eEvent, CActor* poActor) override {
    // The base handler is not called, so an event sent through here changes no state. The state
    // stays where inState() put it, which lets a test check the event alone.
    m_aeEvents.push_back(eEvent);
    return true;
  }
  // He stands on the floor unless a test lifts him.
  bool isOnGround() override { return m_bOnGround; }
  bool m_bOnGround = true;
  // Puts the machine in the state without running any state's work.
  void inState(EState eState) { m_poSM->m_eCurrentState = eState; }
  bool sent(EEvent eEvent) const {
    for (EEvent e : m_aeEvents)
      if (e == eEvent) return true;
    return false;
  }
  // Holds one frame's events, since frame() empties it before each update.
  std::vector<EEvent> m_aeEvents;
};

class CTestShield : public CShield {
 public:
  CTestShield() { m_nCreateStatus = kStateEnabled; }
};

class HarvikControlsTest : public GamepadFixture {
 protected:
  // The order matters: the controls are mapped before the hero takes the pad, and his player index
  // is set first because frame() writes to controller 0. The shield starts on his left arm, which
  // the block and focus tests rely on.
  void SetUp() override {
    GamepadFixture::SetUp();
    mapAxis(eControlCharacterX, kPadAxisCharacterX);
    mapAxis(eControlCharacterZ, kPadAxisCharacterZ);
    mapButton(eControlThrow1, kPadButtonThrow);
    mapButton(eControlShieldFocus, kPadButtonFocus);
    mapButton(eControlBlock, kPadButtonBlock);
    m_poHero.reset(new CEventHarvik);
    m_poHero->m_nLocalPlayerIndex = 0;
    ASSERT_TRUE(m_poHero->bGamepadTakeControl());
    m_poHero->m_poView = &m_oView;
    m_poHero->inState(S_IDLE);
    m_poShield.reset(new CTestShield);
    m_poShield->bSetAttachMode(CShield::c_eAttachMode_LeftArm);
    m_poHero->m_hShield = CEntityHandle<CShield>(m_poShield.get());
  }
  // Drops the hero's view pointer and shield handle while the view and shield still exist, then
  // destroys the hero before the shield he referred to.
  void TearDown() override {
    m_poHero->m_poView = nullptr;
    m_poHero->m_hShield = CEntityHandle<CShield>();
    m_poHero.reset();
    m_poShield.reset();
    GamepadFixture::TearDown();
  }
  // One frame of the pad: the buttons held now (the previous frame's become the old ones).
  void frame(std::initializer_list<int> held, float stickZ = 0.0f) {
    SController& pad = gController[0];
    for (int i = 0; i < kControllerButtons; ++i) {
      // Copying before clearing gives the update its edges. A button named in this call but not
      // the last reads 0 then 1, a press; one named only in the last reads 1 then 0, a release;
      // one named in both is held.
      pad.m_nPrevButtons[i] = pad.m_nButtons[i];
      pad.m_nButtons[i] = 0;
    }
    for (int button : held) pad.m_nButtons[button] = 1;
    pad.m_fAxes[kPadAxisCharacterX] = 0.0f;
    // The sign is flipped on the way into the axis: a stickZ of 0.9 is stored as -0.9. The walk
    // and run tests depend only on its size.
    pad.m_fAxes[kPadAxisCharacterZ] = -stickZ;
    m_poHero->m_aeEvents.clear();
    m_poHero->vGamepadUpdate(1.0f / 30.0f);
  }

  CGameView m_oView;
  std::unique_ptr<CEventHarvik> m_poHero;
  std::unique_ptr<CTestShield> m_poShield;
};

TEST_F(HarvikControlsTest, AViewResetOntoTheHeroHandsHimThatView) {
  // SetUp already gave him a view, so it is cleared here to prove that the reset is what sets the
  // pointer.
  m_poHero->m_poView = nullptr;
  m_poHero->warpToEulerAngles(CVector(0, 0, 0), CEulerAngles(0.0f, 1.25f, 0.0f));
  CGameView view;
  view.reset(m_poHero.get());
  EXPECT_EQ(m_poHero->m_poView, &view) << "the stick is read relative to this view";
  EXPECT_FLOAT_EQ(view.m_oTargetAngles.heading, 1.25f);
  EXPECT_EQ(view.m_nResetRequest, 1);
  // The local view dies at the end of this test, so the hero must not be left pointing at it.
  m_poHero->m_poView = &m_oView;
}

// Both limits belong to the lower band: exactly 0.2 is still idle and exactly 0.8 still a walk. On
// a rail or zip line the result is 3 whatever the stick does, even at 0.
TEST(HarvikControlsTableTest, TheStickGivesIdleWalkAndRun) {
  const struct {
    float fMagnitude;
    bool bRailOrZip;
    int nState;
  } cases[] = {
      {0.0f, false, 1}, {0.2f, false, 1}, {0.21f, false, 2}, {0.5f, false, 2}, {0.8f, false, 2},
      {0.81f, false, 3}, {1.0f, false, 3}, {0.0f, true, 3},  {0.5f, true, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CHarvik::nJoystickStateFor(c.fMagnitude, c.bRailOrZip), c.nState) << c.fMagnitude << " " << c.bRailOrZip;
}

TEST(HarvikControlsTableTest, CameraOverrideAndMusicByTheFirstMatchingRow) {
  const uint32_t kClimb = c_mGameActorFlag_ShieldClimb;
  const uint32_t kPole = c_mGameActorFlag_PoleSwing;
  struct SCase {
    const char* szWhat;
    EState eState;
    bool bMounted;
    uint32_t nJumpFlags;
    bool bTightrope, bPlatforming, bQueued, bAlways, bNever;
    // One number feeds all three variant fields, so the override shows which group was chosen:
    // combat gives 0 to 2, exploration 4 to 6 and platforming 7 to 9, each being the group's first
    // value plus the variant minus one.
    int nVariant;  // every variant of the view
    float fTimerBefore;
    int eOverride;
    int nMusic;  // -1: left as it was
    float fTimerAfter;
  };
  // Several rows set more than one condition to pin down the priority. The mounted gun wins over
  // climb, tightrope, platforming and queued enemies; climb wins over pole; tightrope wins over
  // platforming; never-combat wins over always-combat. Reordering the checks in the chooser should
  // break one of these rows.
  const SCase cases[] = {
      {"mounted gun", S_IDLE, true, kClimb, true, true, true, false, false, 1, 0, 19, -1, 0},
      {"weaponize", S_WEAPONIZE, false, 0, false, false, false, false, false, 1, 0, 19, -1, 0},
      {"climb target", S_RUN, false, kClimb | kPole, false, true, false, false, false, 1, 0, 12, -1, 0},
      {"climbing", S_SHIELDCLIMB, false, 0, false, false, false, false, false, 1, 0, 12, -1, 0},
      {"pole target", S_IDLE, false, kPole, true, false, false, false, false, 1, 0, 11, -1, 0},
      {"pole reverse", S_POLESWINGREVERSE, false, 0, false, false, false, false, false, 1, 0, 11, -1, 0},
      {"zip line", S_ZIPLINE, false, 0, true, false, false, false, false, 1, 0, 16, -1, 0},
      {"zip landing", S_ZIPLINELAND, false, 0, false, false, false, false, false, 1, 0, 16, -1, 0},
      {"rail slide", S_RAILSLIDE, false, 0, true, false, false, false, false, 1, 0, 18, -1, 0},
      {"tightrope", S_WALK, false, 0, true, true, true, false, false, 1, 0, 17, -1, 0},
      {"platforming", S_RUN, false, 0, false, true, true, false, false, 1, 0, 7, 2, 0},
      {"platforming 2", S_RUN, false, 0, false, true, false, false, false, 2, 0, 8, 2, 0},
      {"platforming 3", S_RUN, false, 0, false, true, false, false, false, 3, 0, 9, 2, 0},
      {"enemies queued", S_IDLE, false, 0, false, false, true, false, false, 1, 0, 0, 1, 2.5f},
      {"combat variant 3", S_IDLE, false, 0, false, false, true, false, false, 3, 0, 2, 1, 2.5f},
      {"queue just left", S_IDLE, false, 0, false, false, false, false, false, 2, 2.5f, 1, 1, 2.4f},
      {"combat hold over", S_IDLE, false, 0, false, false, false, false, false, 1, 0.05f, 4, 0, 0},
      {"always combat", S_IDLE, false, 0, false, false, false, true, false, 1, 0, 0, 1, 0},
      {"never combat", S_IDLE, false, 0, false, false, true, true, true, 1, 0, 4, 0, 2.5f},
      {"exploration 2", S_WALK, false, 0, false, false, false, false, false, 2, 0, 5, 0, 0},
      {"exploration 3", S_WALK, false, 0, false, false, false, false, false, 3, 0, 6, 0, 0},
  };
  for (const SCase& c : cases) {
    CHarvik::SCameraSituation s;
    s.eState = c.eState;
    s.bMountedSync = c.bMounted;
    s.nJumpTargetFlags = c.nJumpFlags;
    s.bOnTightrope = c.bTightrope;
    s.bPlatformingMode = c.bPlatforming;
    s.bEnemiesQueued = c.bQueued;
    s.bAlwaysCombatCamera = c.bAlways;
    s.bNeverCombatCamera = c.bNever;
    s.nPlatformingVariant = s.nCombatVariant = s.nExplorationVariant = c.nVariant;
    // The timer is passed by reference and holds the combat camera after the queue empties. Queued
    // enemies set it to 2.5; with a step of 0.1 it falls to 2.4 and combat stays, while 0.05 runs
    // down to 0, not below, and exploration returns. Platforming rows leave it alone even with
    // enemies queued.
    float fTimer = c.fTimerBefore;
    // Starts at -1 so that a row expecting -1 proves the chooser left the music mode untouched.
    int nMusic = -1;
    EXPECT_EQ(CHarvik::eChooseCameraOverride(s, 0.1f, fTimer, nMusic), c.eOverride) << c.szWhat;
    EXPECT_EQ(nMusic, c.nMusic) << c.szWhat;
    EXPECT_NEAR(fTimer, c.fTimerAfter, 1e-5f) << c.szWhat;
  }
  EXPECT_STREQ(CHarvik::szMusicSwitchState(0), "Explore");
  EXPECT_STREQ(CHarvik::szMusicSwitchState(1), "Fight");
  // Mode 2, which the platforming rows produce, has no switch state, so a caller has to expect
  // null.
  EXPECT_EQ(CHarvik::szMusicSwitchState(2), nullptr);
  EXPECT_STREQ(CGameView::szOverrideName(19), "Mounted");
  EXPECT_STREQ(CGameView::szOverrideName(4), "Exploration1");
  // A number without a name, inside the range or negative, gives null and not a neighbouring name.
  EXPECT_EQ(CGameView::szOverrideName(14), nullptr);
  EXPECT_EQ(CGameView::szOverrideName(-1), nullptr);
}

TEST_F(HarvikControlsTest, TheStickWalksAndRunsAndRestartsTheMotion) {
  frame({}, 0.5f);
  EXPECT_EQ(m_poHero->m_nJoystickState, 2);
  EXPECT_TRUE(m_poHero->sent(E_WALK));
  frame({}, 0.9f);
  EXPECT_EQ(m_poHero->m_nJoystickState, 3);
  EXPECT_TRUE(m_poHero->sent(E_RUN));
  frame({}, 0.0f);
  EXPECT_EQ(m_poHero->m_nJoystickState, 1);
  EXPECT_TRUE(m_poHero->sent(E_IDLE));
}

// The view hands the player to another actor (a boat) while the stick is still held: on
// his first frame without the player the hero's motion falls back to idle, once; handed
// back, the stick held runs him again.
TEST_F(HarvikControlsTest, HandedToAnotherActorWithTheStickHeldHeStopsRunning) {
  m_oView.reset(m_poHero.get());
  frame({}, 0.9f);
  ASSERT_TRUE(m_poHero->sent(E_RUN));
  CActor boat;
  m_oView.vDriveActor(&boat);
  ASSERT_FALSE(m_poHero->bGamepadControlled());
  frame({}, 0.9f);
  EXPECT_EQ(m_poHero->m_nJoystickState, 1);
  // Compares the whole list, so a second idle or any other event in that frame fails the test too.
  EXPECT_EQ(m_poHero->m_aeEvents, std::vector<EEvent>{E_IDLE});
  frame({}, 0.9f);
  EXPECT_TRUE(m_poHero->m_aeEvents.empty()) << "told once";
  // Handing him back also takes the view off the local boat before it goes out of scope. His stick
  // state was left at 1, so the held stick at 0.9 counts as a change to 3 and sends the run again.
  m_oView.vDriveActor(m_poHero.get());
  frame({}, 0.9f);
  EXPECT_TRUE(m_poHero->sent(E_RUN));
}

TEST_F(HarvikControlsTest, TheThrowFiresOnReleaseUnlessAnAimedThrowWasConfirmed) {
  frame({kPadButtonThrow});
  EXPECT_FALSE(m_poHero->sent(E_THROW)) << "a press does not throw";
  frame({kPadButtonThrow});
  EXPECT_FALSE(m_poHero->sent(E_THROW));
  frame({});
  EXPECT_TRUE(m_poHero->sent(E_THROW)) << "the release throws";

  frame({kPadButtonThrow});
  // Set after the press frame on purpose: a new press clears this flag, so setting it earlier
  // would lose it before the release is checked.
  m_poHero->m_bAimedThrowConfirmed = true;
  frame({});
  EXPECT_FALSE(m_poHero->sent(E_THROW)) << "an aimed throw was confirmed";
  frame({kPadButtonThrow});
  EXPECT_FALSE(m_poHero->m_bAimedThrowConfirmed) << "a new press clears the confirmation";
}

TEST_F(HarvikControlsTest, WithTheShieldThrownFocusCallsItBack) {
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  m_poShield->m_fThrownTime = 1.0f;
  frame({kPadButtonFocus});
  EXPECT_FALSE(m_poHero->sent(E_SHIELD_FOCUS));
  EXPECT_EQ(m_poShield->m_fThrownTime, CShield::sGVar_fMaxThrownTime) << "called back: it turns on the next frame";
  m_poShield->m_eShieldState = c_eShieldState_Carried;
  // An empty frame lets go of the button, so the next one reads as a new press of focus and not as
  // the same hold.
  frame({});
  frame({kPadButtonFocus});
  EXPECT_TRUE(m_poHero->sent(E_SHIELD_FOCUS)) << "carried again, focus aims";
}

TEST_F(HarvikControlsTest, BlockIsHeldOnlyWithTheShieldAndNotInAnAttack) {
  frame({kPadButtonBlock});
  EXPECT_TRUE(m_poHero->m_bBlockHeld);
  EXPECT_TRUE(m_poHero->sent(E_BLOCK));
  // The button stays held across the change of state, so what drops the block and sends the
  // unblock is the attack alone, not a release.
  m_poHero->inState(S_ATTACK);
  frame({kPadButtonBlock});
  EXPECT_FALSE(m_poHero->m_bBlockHeld) << "no block in an attack";
  EXPECT_TRUE(m_poHero->m_bLeaveInput) << "but the attack may be left by it";
  EXPECT_TRUE(m_poHero->sent(E_UNBLOCK));
  // Back in idle with the button still held, the thrown shield is the one thing left that can
  // refuse the block.
  m_poHero->inState(S_IDLE);
  m_poShield->m_eShieldState = c_eShieldState_Thrown;
  frame({kPadButtonBlock});
  EXPECT_FALSE(m_poHero->m_bBlockHeld) << "no shield on his arm";
}

TEST_F(HarvikControlsTest, TheMusicSwitchChangesWithTheMusicMode) {
  CGameView* previousMain = gMainView;
  gMainView = &m_oView;
  const bool bRecordsKept = OSHostRecordsKept();
  // The sound checks count recorded calls, so recording is turned on here and the list is cleared
  // before each count that matters.
  OSHostKeepRecords(true);
  AkHostClearCalls();
  // -1 matches no music mode, so the first update must see a change and send the switch.
  m_poHero->m_nLastMusicMode = -1;
  m_poHero->vUpdateCameraOverrideAndMusic(0.1f);
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::SetSwitch Music Explore").size(), 1u);
  EXPECT_EQ(m_oView.m_eDefaultOverride, eGameViewOverride_Exploration1);

  AkHostClearCalls();
  // Carries the current mode into the last one by hand, so the next update finds the two equal and
  // sends nothing.
  m_poHero->m_nLastMusicMode = m_poHero->m_nMusicMode;
  m_poHero->vUpdateCameraOverrideAndMusic(0.1f);
  EXPECT_TRUE(AkHostGetCallsStartingWith("SoundEngine::SetSwitch").empty()) << "unchanged mode, no switch";

  m_poHero->m_nLastMusicMode = m_poHero->m_nMusicMode;
  // Turns the mode from 0 to 1 with no enemy queued, which gives one switch to Fight and the first
  // combat override.
  m_poHero->m_bAlwaysUseCombatCamera = true;
  m_poHero->vUpdateCameraOverrideAndMusic(0.1f);
  EXPECT_EQ(AkHostGetCallsStartingWith("SoundEngine::SetSwitch Music Fight").size(), 1u);
  EXPECT_EQ(m_oView.m_eDefaultOverride, eGameViewOverride_Combat1);

  // The debug switch forces its override every frame.
  CHarvik::sGVar_nDebugCameraOverrides = eGameViewOverride_Zipline;
  m_poHero->vUpdateCameraOverrideAndMusic(0.1f);
  EXPECT_EQ(m_oView.m_eDefaultOverride, eGameViewOverride_Zipline);
  // This is a static shared by every hero, so leaving it set would force the zip line camera in
  // later tests. -1 turns the forcing off.
  CHarvik::sGVar_nDebugCameraOverrides = -1;
  AkHostClearCalls();
  OSHostKeepRecords(bRecordsKept);
  gMainView = previousMain;
}

// The main view hands him its look-at actor; the camera turns toward it (or away, unless
// face-on) until its time runs out, and then both forget it.
TEST_F(HarvikControlsTest, TheMainViewsLookAtActorTurnsHisCameraUntilItsTimeRunsOut) {
  CGameView* previousMain = gMainView;
  CActor* previousHero = gHeroList[0];
  const int previousCount = gHeroCount;
  gMainView = &m_oView;
  // The view finds the hero through these globals, so he is made the only listed hero for the
  // length of the test.
  gHeroList[0] = m_poHero.get();
  gHeroCount = 1;
  std::unique_ptr<CTestShield> target(new CTestShield);
  const CVector east(10.0f, 0.0f, 0.0f);
  target->setWorldPosition(east);
  // The look-at lasts 0.05 seconds and a frame is 1/30, so one frame leaves time over, and the
  // three frames run below, 0.1 seconds in all, are enough to end it.
  m_oView.setCamTargetActor(target.get(), true, 0.05f, false, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(m_poHero->m_hCamLookAtActor.ptr(), target.get());
  m_poHero->m_fCameraUntouchedTimer = 5.0f;
  frame({});
  // Headings are measured from +z toward +x, so an actor at x = 10, z = 0 lies at half pi. The
  // case further down that turns away is half a turn from this, at minus half pi.
  EXPECT_NEAR(m_poHero->m_fCameraTargetHeading, 0.5f * kPi, 1e-4f) << "faces the actor";
  frame({});
  frame({});
  EXPECT_EQ(m_poHero->m_hCamLookAtActor.ptr(), nullptr) << "its time ran out";
  EXPECT_EQ(m_oView.m_hLookAtActor.ptr(), nullptr);

  m_oView.setCamTargetActor(target.get(), false, 1.0f, false, 0.0f, 0.0f, 0.0f);
  frame({});
  EXPECT_NEAR(m_poHero->m_fCameraTargetHeading, -0.5f * kPi, 1e-4f) << "turned away from it";
  // A null target clears the hero's look-at at once, though nearly all of the 1 second asked for
  // is left. This comes before the target is destroyed.
  m_oView.setCamTargetActor(nullptr, false, 0.0f, false, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(m_poHero->m_hCamLookAtActor.ptr(), nullptr);
  target.reset();
  gHeroList[0] = previousHero;
  gHeroCount = previousCount;
  gMainView = previousMain;
}

}  // namespace

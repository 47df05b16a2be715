/*
 * Checks how a player's control instance turns numbered controls into states, presses and releases
 * through its table of mappings. Scripted remote frames, or values written straight into the pad's
 * banks, supply the input, and the queries read it according to the mapping's type. Held states
 * and press latches are kept apart: debouncing a button or key consumes the latch and leaves the
 * state, while a threshold axis has its value zeroed.
 */
#include "PadFixture.h"

#include "platform/input/ControlInstance.h"

namespace {

// Indices into the mapping table; kControls is their count and so also the first index past the
// end.
enum { kJump, kMoveX, kMoveY, kKeyAxis, kTrigger, kMouse, kKey, kBadButton, kUnknownType, kControls };

class ControlInstanceTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    m_aoMappings[kJump] = {kButtonA2, 0, 0, 0, 0, kMappingButton, 0};
    m_aoMappings[kMoveX] = {kAxisStickX, 0, 0, 0, 0, kMappingAxis, 0};
    // The last field selects the inversion flag, here m_bInvert[1]; kMoveX uses selector 0.
    m_aoMappings[kMoveY] = {kAxisStickY, 0, 0, 0, 0, kMappingAxisAlt, 1};
    // Key 30 pulls this axis to -1 and key 32 to +1.
    m_aoMappings[kKeyAxis] = {0, 30, 32, 0, 0, kMappingKeyAxis, 0};
    m_aoMappings[kTrigger] = {20, 0, 0, 0, 1, kMappingAxisThreshold, 0};
    m_aoMappings[kMouse] = {1, 0, 0, 0, 0, kMappingMouseButton, 0};
    m_aoMappings[kKey] = {57, 0, 0, 0, 0, kMappingKey, 0};
    m_aoMappings[kBadButton] = {48, 0, 0, 0, 0, kMappingButton, 0};
    m_aoMappings[kUnknownType] = {0, 0, 0, 0, 0, 9, 0};
    m_oPlayer.m_nMappings = kControls;
    m_oPlayer.m_poMappings = m_aoMappings;
  }

  // Declared before the player, so the table it points to is destroyed after it.
  SControlMapping m_aoMappings[kControls];
  SControlInstance m_oPlayer;
};

// A button mapping driven frame by frame from the remote.
TEST_F(ControlInstanceTest, ButtonPressesAndReleases) {
  // The order of the rows matters: "b" reads as a release only because the frame before it held a.
  const struct {
    const char* szFrame;
    bool bPressed, bJustPressed, bJustReleased;
    float fState;
  } frames[] = {
      {"-", false, false, false, 0.0f}, {"a", true, true, false, 1.0f},  {"a b", true, false, false, 1.0f},
      {"b", false, false, true, 0.0f},  {"-", false, false, false, 0.0f}, {"a", true, true, false, 1.0f},
  };
  for (const auto& f : frames) {
    script(f.szFrame);
    EXPECT_EQ(m_oPlayer.isPressed(kJump), f.bPressed) << f.szFrame;
    EXPECT_EQ(m_oPlayer.justPressed(kJump), f.bJustPressed) << f.szFrame;
    EXPECT_EQ(m_oPlayer.justReleased(kJump), f.bJustReleased) << f.szFrame;
    EXPECT_EQ(m_oPlayer.getControlState(kJump), f.fState) << f.szFrame;
  }
  EXPECT_TRUE(m_oPlayer.debounce(kJump));
  EXPECT_FALSE(m_oPlayer.debounce(kJump)) << "the press was consumed";
  EXPECT_TRUE(m_oPlayer.isPressed(kJump));
}

TEST_F(ControlInstanceTest, StickAxesAndInversion) {
  script("stick=0.5,0.75\n");
  EXPECT_EQ(m_oPlayer.getControlState(kMoveX), 0.5f);
  // This mapping type negates the stick, so 0.75 reads as -0.75 until the inversion flag turns it
  // back.
  EXPECT_EQ(m_oPlayer.getControlState(kMoveY), -0.75f);
  m_oPlayer.m_bInvert[1] = 1;
  EXPECT_EQ(m_oPlayer.getControlState(kMoveY), 0.75f);
  EXPECT_EQ(m_oPlayer.getControlState(kMoveX), 0.5f) << "selector 0 is not inverted";
  EXPECT_FALSE(m_oPlayer.isPressed(kMoveX));
  EXPECT_FALSE(m_oPlayer.justPressed(kMoveX));
  // A plain axis answers true here although it counts as neither pressed nor just pressed.
  EXPECT_TRUE(m_oPlayer.debounce(kMoveX));
  EXPECT_EQ(m_oPlayer.getControlState(kMoveX), 0.5f) << "debouncing an axis changes nothing";
}

TEST_F(ControlInstanceTest, ThresholdAxisPressesPastMinusSixtyFour) {
  const struct {
    float fAxis;
    bool bPressed, bJustPressed, bJustReleased;
  } frames[] = {
      {0.0f, false, false, false},   {-100.0f, true, true, false}, {-70.0f, true, false, false},
      {-63.0f, false, false, true},  {-65.0f, true, true, false},  {100.0f, false, false, true},
  };
  for (const auto& f : frames) {
    // The rows bypass the script, so the last value is moved to the previous bank by hand. The
    // step from -70 to -63 is a release because only the previous value lies below -64.
    pad().m_fPrevAxes[20] = pad().m_fAxes[20];
    pad().m_fAxes[20] = f.fAxis;
    EXPECT_EQ(m_oPlayer.isPressed(kTrigger), f.bPressed) << f.fAxis;
    EXPECT_EQ(m_oPlayer.getControlState(kTrigger), f.bPressed ? 1.0f : 0.0f) << f.fAxis;
    EXPECT_EQ(m_oPlayer.justPressed(kTrigger), f.bJustPressed) << f.fAxis;
    EXPECT_EQ(m_oPlayer.justReleased(kTrigger), f.bJustReleased) << f.fAxis;
  }
  pad().m_fAxes[20] = -80.0f;
  EXPECT_TRUE(m_oPlayer.debounce(kTrigger));
  // Debouncing zeroes the axis itself, so unlike a button the control stops being pressed at once.
  EXPECT_EQ(pad().m_fAxes[20], 0.0f);
  EXPECT_FALSE(m_oPlayer.isPressed(kTrigger));
  EXPECT_FALSE(m_oPlayer.debounce(kTrigger));
}

TEST_F(ControlInstanceTest, KeyAndMouseBanks) {
  EXPECT_EQ(m_oPlayer.getControlState(kKeyAxis), 0.0f) << "nothing writes the banks on this console";
  pad().m_nKeys[32] = 1;
  EXPECT_EQ(m_oPlayer.getControlState(kKeyAxis), 1.0f);
  pad().m_nKeys[30] = 1;
  // Both keys held cancel out: 1 - 1 = 0.
  EXPECT_EQ(m_oPlayer.getControlState(kKeyAxis), 0.0f);
  pad().m_nKeys[32] = 0;
  EXPECT_EQ(m_oPlayer.getControlState(kKeyAxis), -1.0f);

  pad().m_nKeys[57] = 1;
  // State and latch are separate banks, so both are written; debounce clears the latch, and its
  // second call returns false while the key is still held.
  pad().m_nKeyLatch[57] = 1;
  EXPECT_TRUE(m_oPlayer.justPressed(kKey));
  EXPECT_TRUE(m_oPlayer.debounce(kKey));
  EXPECT_FALSE(m_oPlayer.debounce(kKey));

  pad().m_nMouseButtons[1] = 1;
  pad().m_nMouseLatch[1] = 1;
  EXPECT_TRUE(m_oPlayer.isPressed(kMouse));
  EXPECT_TRUE(m_oPlayer.debounce(kMouse));
  EXPECT_EQ(pad().m_nMouseLatch[1], 1) << "mouse buttons are not debounced one by one";
  m_oPlayer.debounceAll();
  EXPECT_EQ(pad().m_nMouseLatch[1], 0);
  // debounceAll clears latches and not held states, so these are reset by hand.
  pad().m_nKeys[57] = pad().m_nKeys[30] = pad().m_nMouseButtons[1] = 0;
}

TEST_F(ControlInstanceTest, NoControllerOrNoMappingAnswersNothing) {
  script("a stick=1,1\n");
  SControlInstance none = m_oPlayer;
  none.m_nController = -1;
  SControlInstance beyond = m_oPlayer;
  beyond.m_nController = 8;
  for (const SControlInstance* player : {&none, &beyond}) {
    EXPECT_FALSE(player->isPressed(kJump));
    EXPECT_EQ(player->getControlState(kMoveX), 0.0f);
    EXPECT_FALSE(player->justPressed(kJump));
  }
  // -1 and kControls lie outside the table; the other two lie inside it, but button 48 and mapping
  // type 9 read nothing.
  for (int control : {-1, int(kControls), int(kBadButton), int(kUnknownType)}) {
    EXPECT_FALSE(m_oPlayer.isPressed(control)) << control;
    EXPECT_EQ(m_oPlayer.getControlState(control), 0.0f) << control;
    EXPECT_FALSE(m_oPlayer.justReleased(control)) << control;
    EXPECT_FALSE(m_oPlayer.debounce(control)) << control;
  }
  EXPECT_EQ(m_oPlayer.getPhysicalControl(kMoveY), kAxisStickY);
  EXPECT_EQ(m_oPlayer.getPhysicalControl(kControls), -1);
  // A fresh instance is on controller 0 and still answers false for control 0, as it has been
  // given no mappings.
  SControlInstance fresh;
  EXPECT_EQ(fresh.m_nController, 0);
  EXPECT_FALSE(fresh.isPressed(0));
}

TEST_F(ControlInstanceTest, DebounceAllClearsTheLatchesOfItsController) {
  script("a b\n");
  // Set by hand, because nothing on this console writes the key bank.
  pad().m_nKeyLatch[3] = 1;
  m_oPlayer.debounceAll();
  EXPECT_FALSE(m_oPlayer.debounce(kJump));
  EXPECT_EQ(pad().m_nButtonLatch[kButtonB], 0);
  EXPECT_EQ(pad().m_nKeyLatch[3], 0);
  EXPECT_TRUE(m_oPlayer.isPressed(kJump)) << "states stay";
}

// A flick of the remote reads as its acceleration speed, unless the player switched
// gestures off or the instance has no controller.
TEST_F(ControlInstanceTest, GestureAccelerationFollowsTheRemoteUnlessSwitchedOff) {
  // One axis goes from 0 to 3 between the two frames, and the reading is 3 within rounding.
  script("acc=0,0,0\nacc=0,3,0\n");
  EXPECT_NEAR(m_oPlayer.getGestureAcceleration(), 3.0f, 1e-4f);
  m_oPlayer.m_bMotionControls = false;
  EXPECT_EQ(m_oPlayer.getGestureAcceleration(), 0.0f);
  // Switched on again, so that the zero below comes from the missing controller alone.
  m_oPlayer.m_bMotionControls = true;
  m_oPlayer.m_nController = -1;
  EXPECT_EQ(m_oPlayer.getGestureAcceleration(), 0.0f);
}

}  // namespace

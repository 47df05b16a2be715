/*
 * Checks the button history and reset rules of a controller record, and the functions that search
 * the slots for presses or keep their idle timers. Input mostly arrives through script(), but some
 * tests write latches, slot kinds or timers directly to reach states that one remote cannot
 * produce. A press is latched when the button changes, and the press queries take the latch away
 * as they answer, so the order of calls within a test matters.
 */
#include "PadFixture.h"

namespace {

class ControllerStateTest : public PadFixture {};

TEST_F(ControllerStateTest, DoubleTapWithinTheWindow) {
  setStep(0.05f);
  // Pressed, released and pressed again 0.1 s after the first press began.
  script("a\n-\na\n");
  EXPECT_TRUE(pad().isDoubleTapped(kButtonA2, 0.25f));
  EXPECT_FALSE(pad().isDoubleTapped(kButtonA2, 0.09f));
  // The window runs from the start of the first press to now, not to the second press, so merely
  // holding the button ages a double tap until it no longer counts.
  script("a\na\n");  // 0.2 s since the first press
  EXPECT_TRUE(pad().isDoubleTapped(kButtonA2, 0.25f));
  script("a\na\n");  // 0.3 s
  EXPECT_FALSE(pad().isDoubleTapped(kButtonA2, 0.25f));
  script("-\n");
  EXPECT_FALSE(pad().isDoubleTapped(kButtonA2, 10.0f)) << "not down now";
}

TEST_F(ControllerStateTest, SingleOrSlowTapsAreNoDoubleTap) {
  setStep(0.05f);
  script("-\na\n");
  EXPECT_FALSE(pad().isDoubleTapped(kButtonA2, 1.0f));
  // Seven frames of 0.05 s separate the two presses, 0.35 s in all, which is too slow for 0.25 s
  // but within 0.5 s.
  script("-\n-\n-\n-\n-\n-\na\n");
  EXPECT_FALSE(pad().isDoubleTapped(kButtonA2, 0.25f));
  EXPECT_TRUE(pad().isDoubleTapped(kButtonA2, 0.5f));
}

TEST_F(ControllerStateTest, SetButtonStateRecordsOnlyChanges) {
  SController controller;
  controller.setButtonState(3, 1);
  EXPECT_EQ(controller.m_nButtonLatch[3], 1);
  // The history index counts down from 3, so the first change is written to entry 2.
  EXPECT_EQ(controller.m_oButtonHistory[3].m_nIndex, 2);
  EXPECT_EQ(controller.m_oButtonHistory[3].m_nState[2], 1);
  // Copying the state into the previous value and clearing the latch imitates a frame change;
  // setting the same state again must then record nothing.
  controller.m_nPrevButtons[3] = 1;
  controller.m_nButtonLatch[3] = 0;
  controller.setButtonState(3, 1);
  EXPECT_EQ(controller.m_nButtonLatch[3], 0);
  EXPECT_EQ(controller.m_oButtonHistory[3].m_nIndex, 2);
  // Past the bank nothing is written.
  controller.setButtonState(48, 1);
  controller.setButtonState(255, 1);
  controller.setButtonState(-1, 1);
  for (int i = 0; i < 4; ++i) {
    controller.m_nPrevButtons[0] = controller.m_nButtons[0];  // a new frame
    controller.setButtonState(0, i % 2 ? 0 : 1);
  }
  // Four changes take the index from 3 through 2, 1 and 0 back to 3.
  EXPECT_EQ(controller.m_oButtonHistory[0].m_nIndex, 3) << "the history index wraps";
}

TEST_F(ControllerStateTest, ResetStateKeepsHome) {
  // Two frames are needed for the stick to reach the previous axes as well. Home's latch is still
  // set after the second, because nothing has consumed it.
  script("home a stick=1,0\nhome a stick=1,0\n");
  pad().m_nKeyLatch[5] = 1;
  pad().m_nMouseButtons[2] = 1;
  // A copy rather than a reference, so that it keeps the values from before the reset.
  const SControlHistory home = pad().m_oButtonHistory[kButtonHome];
  pad().resetState();
  EXPECT_EQ(pad().m_nButtons[kButtonHome], 1);
  EXPECT_EQ(pad().m_nButtonLatch[kButtonHome], 1);
  EXPECT_EQ(pad().m_oButtonHistory[kButtonHome].m_nIndex, home.m_nIndex);
  EXPECT_EQ(pad().m_nButtons[kButtonA2], 0);
  EXPECT_EQ(pad().m_nButtonLatch[kButtonA2], 0);
  // 3 is the starting index, so the recorded press of A2 is forgotten.
  EXPECT_EQ(pad().m_oButtonHistory[kButtonA2].m_nIndex, 3);
  EXPECT_EQ(pad().m_nKeyLatch[5], 0);
  EXPECT_EQ(pad().m_nMouseButtons[2], 0);
  EXPECT_EQ(pad().m_fAxes[0], 0.0f);
  EXPECT_EQ(pad().m_fPrevAxes[0], 1.0f) << "previous axes stay";
  EXPECT_EQ(pad().m_fIdleTimer, 0.0f);
  // Home is still down, so holding it on produces no new press.
  script("home\n");
  EXPECT_EQ(pad().m_oButtonHistory[kButtonHome].m_nIndex, home.m_nIndex);
}

TEST_F(ControllerStateTest, PressesOnAnyControllerAreConsumed) {
  script("a\n");
  int slot = -1;
  EXPECT_TRUE(wasButtonPressedOnAnyController(kButtonA, &slot));
  EXPECT_EQ(slot, 0);
  EXPECT_FALSE(wasButtonPressedOnAnyController(kButtonA, &slot));
  // The first call consumed only the entry for A; A2 has a latch of its own. The slot pointer may
  // be null.
  EXPECT_TRUE(wasButtonPressedOnAnyController(kButtonA2, nullptr));

  // Set by hand, since no bit of the remote reaches this entry in the button table. A query for
  // Plus falls back to it and consumes it.
  pad().m_nButtonLatch[kButtonPlusAlternative] = 1;
  slot = -1;
  EXPECT_TRUE(wasButtonPressedOnAnyController(kButtonPlus, &slot));
  EXPECT_EQ(slot, -1) << "the fallback names no slot";
  EXPECT_FALSE(wasButtonPressedOnAnyController(kButtonPlus, &slot));
  EXPECT_FALSE(wasButtonPressedOnAnyController(99, &slot));

  script("-\nacc=1,1,1\n");
  EXPECT_EQ(pad().m_nButtonLatch[kButtonShakeX], 1);
  EXPECT_FALSE(wasAnyButtonPressedOnAnyController(&slot)) << "shakes do not count";
  // Two fills two bank entries and a call consumes one latch, so two calls answer true and the
  // third false.
  script("two\n");
  EXPECT_TRUE(wasAnyButtonPressedOnAnyController(&slot));
  EXPECT_EQ(slot, 0);
  EXPECT_TRUE(wasAnyButtonPressedOnAnyController(&slot)) << "button 30 is a press of its own";
  EXPECT_FALSE(wasAnyButtonPressedOnAnyController(&slot));
}

TEST_F(ControllerStateTest, LatchesOfEmptySlotsAreIgnored) {
  // The slot's kind decides: with no controller in it, the latch is neither reported nor consumed.
  gController[5].m_nButtonLatch[kButtonA] = 1;
  EXPECT_FALSE(wasButtonPressedOnAnyController(kButtonA, nullptr));
  EXPECT_EQ(gController[5].m_nButtonLatch[kButtonA], 1);
  gController[5].m_nButtonLatch[kButtonA] = 0;
}

TEST_F(ControllerStateTest, IdleTimers) {
  setStep(0.5f);
  resetIdleControlTimers();
  gController[1].m_nKind = kControllerKeyboard;
  updateIdleControlTimers();
  updateIdleControlTimers();
  EXPECT_EQ(gKeyboardIdleTimer, 1.0f);
  EXPECT_EQ(gControllerChangedTimer, 1.0f);
  EXPECT_EQ(gController[1].m_fIdleTimer, 1.0f);
  EXPECT_EQ(gController[0].m_fIdleTimer, 1.0f);
  EXPECT_EQ(gController[2].m_fIdleTimer, 0.0f) << "empty slots do not age";
  // Setting the shared timer apart from the slot's own shows which one is used: 0.25 + 0.5 gives
  // 0.75, where counting on from the slot's 1.0 would give 1.5.
  gKeyboardIdleTimer = 0.25f;
  updateIdleControlTimers();
  EXPECT_EQ(gController[1].m_fIdleTimer, 0.75f) << "a keyboard follows the keyboard timer";
  gController[1].m_nKind = kControllerNone;
}

}  // namespace

/*
 * Checks how polling in menu mode turns d-pad and button input into keyset entries and passes
 * frames on to the UI glue. The fixture selects mode 1 after the base set-up, so a scripted frame
 * runs the whole path from the report through the controller record to the key table. Repeat
 * timers and directions persist between frames, which is why several tests begin or end with an
 * empty frame.
 */
#include "PadFixture.h"

#include "sdk/dvd/DVD.h"

#include <vector>

namespace {

// Stands in for the UI layer and notes the slots and time steps it is called with, so that tests
// can count the calls.
class CRecordingGlue : public CScaleformGFx {
 public:
  void clearControllerInput(int slot) override { m_vecCleared.push_back(slot); }
  void handleAllControllerInput(float dt) override { m_vecHandled.push_back(dt); }

  std::vector<int> m_vecCleared;
  std::vector<float> m_vecHandled;
};

class MenuControlsTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    setMenuControlMode(1);
  }

  // Polls one frame and answers whether the key went down in it; the menu consumes it.
  bool sent(const char* frame, int key) {
    script(frame);
    bool down = keyset[key] != 0;
    // Cleared the way a menu would do it, so a set entry in the next frame has to be a new key.
    keyset[key] = 0;
    return down;
  }
};

TEST_F(MenuControlsTest, HeldDirectionRepeatsAfterTheDelayThenQuickly) {
  setStep(0.04f);
  script("-\n");
  // The press frame counts down too: the first repeat comes with the ninth step of 0.04 s
  // (0.35 s), then one every third step (0.1 s).
  std::vector<int> frames;
  for (int frame = 0; frame < 16; ++frame)
    if (sent("right", kKeyRight)) frames.push_back(frame);
  // Frame 0 is the press itself. Eight steps make 0.32 s, still short of 0.35 s, and the ninth
  // passes it, which is frame 8; from there three steps of 0.04 s pass 0.1 s.
  EXPECT_EQ(frames, (std::vector<int>{0, 8, 11, 14}));
  EXPECT_EQ(gLastControllerToPushMenuControls, 0);
  EXPECT_EQ(menuX[0], 1);
  script("-\n");
  EXPECT_EQ(menuX[0], 0);
  EXPECT_EQ(keyset[kKeyRight], 0);
}

TEST_F(MenuControlsTest, DirectionsAndButtonsBecomeKeys) {
  const struct {
    const char* szFrame;
    int nKey;
  } cases[] = {
      {"left", kKeyLeft}, {"right", kKeyRight}, {"up", kKeyUp}, {"down", kKeyDown},
      {"plus", kKeyPlusButton}, {"a", kKeyEnter}, {"b", kKeyEscape},
  };
  for (const auto& c : cases) {
    script(c.szFrame);
    EXPECT_EQ(keyset[c.nKey], 1) << c.szFrame;
    script("-\n");
    EXPECT_EQ(keyset[c.nKey], 0) << c.szFrame;
  }
}

TEST_F(MenuControlsTest, SlotTranslationAnswersNewPresses) {
  script("a\n");
  // The poll has already turned the press into a key, yet the direct call still sees it, so
  // translating does not use the press up.
  EXPECT_TRUE(processMenuControls(0, 0.0f)) << "A went down in this frame";
  script("a\n");
  EXPECT_FALSE(processMenuControls(0, 0.0f)) << "A is held, not pressed";
  EXPECT_FALSE(processMenuControls(3, 0.0f)) << "empty slot";
  // Slots run from 0 to 7, so 8 is the first one out of range and must be refused.
  EXPECT_FALSE(processMenuControls(8, 0.0f));
  pad().m_nKind = kControllerKeyboard;
  EXPECT_FALSE(processMenuControls(0, 0.0f));
  pad().m_nKind = kControllerGame;
}

TEST_F(MenuControlsTest, GlueGetsTheInputUnlessTheDiscIsInTrouble) {
  CRecordingGlue glue;
  // The global points at a local object, so it has to be set back to null before the test returns.
  gScaleform = &glue;
  setStep(0.5f);
  script("-\n");
  ASSERT_EQ(glue.m_vecHandled.size(), 1u);
  EXPECT_EQ(glue.m_vecHandled[0], 0.5f);
  // None of these four drive states lets the input through, so the count stays at 1. Busy is an
  // ordinary state, and the frame after it makes the count 2.
  for (int status : {kDVDStateNoDisk, kDVDStateWrongDisk, kDVDStateRetry, kDVDStateFatalError}) {
    DVDHostSetDriveStatus(status);
    script("-\n");
  }
  DVDHostSetDriveStatus(kDVDStateBusy);
  script("-\n");
  EXPECT_EQ(glue.m_vecHandled.size(), 2u);
  setMenuControlMode(0);
  script("-\n");
  EXPECT_EQ(glue.m_vecHandled.size(), 2u) << "not outside menu mode";

  // Clearing reaches all eight slots in order, empty ones included, and works although menu mode
  // is off.
  clearInput();
  EXPECT_EQ(glue.m_vecCleared, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  gScaleform = nullptr;
}

TEST_F(MenuControlsTest, ModeChangeForgetsDirections) {
  script("right\n");
  EXPECT_EQ(menuX[0], 1);
  setMenuControlMode(1);
  EXPECT_EQ(menuX[0], 1) << "same mode, nothing forgotten";
  // A real change drops the held direction and its repeat timer, so the new mode does not inherit
  // a repeat that is half counted down.
  setMenuControlMode(2);
  EXPECT_EQ(getMenuControlMode(), 2);
  EXPECT_EQ(menuX[0], 0);
  EXPECT_EQ(menuRepeatTimer[0], 0.0f);
}

TEST_F(MenuControlsTest, DebounceAndClear) {
  script("a right\n");
  // Set by hand, so that there is certainly a key for the call to clear.
  keyset[kKeyEnter] = 1;
  debounceAllControls();
  EXPECT_EQ(pad().m_nButtonLatch[kButtonA], 0);
  EXPECT_EQ(keyset[kKeyEnter], 0) << "menu mode clears the keys too";
  EXPECT_EQ(pad().m_nDPadXLatch, 1) << "d-pad latches stay";

  setMenuControlMode(0);
  keyset[kKeyEnter] = 1;
  debounceAllControls();
  EXPECT_EQ(keyset[kKeyEnter], 1);

  keyBufferHead = 3;
  keyBufferTail = 5;
  mouseB = 1;
  // Unlike debounceAllControls(), this clears the keys outside menu mode too, along with the key
  // buffer, the mouse button and the d-pad latches.
  clearInput();
  EXPECT_EQ(keyset[kKeyEnter], 0);
  EXPECT_EQ(keyBufferHead, 0);
  EXPECT_EQ(keyBufferTail, 0);
  EXPECT_EQ(mouseB, 0);
  EXPECT_EQ(pad().m_nDPadXLatch, 0);
  keyBufferHead = 2;
  unbufferKeyboard();
  EXPECT_EQ(keyBufferHead, 0);
}

}  // namespace

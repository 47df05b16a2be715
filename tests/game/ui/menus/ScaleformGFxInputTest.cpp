// Pad input as the movies' keys and mouse: stick and cross as arrows with repeat, buttons
// as enter and escape taken from the game, and the pointer as the mouse.
#include "platform/input/Controller.h"
#include "tests/game/ui/menus/ScaleformFixture.h"

namespace {

class CScaleformInputTest : public CScaleformTest {
 protected:
  void SetUp() override {
    CScaleformTest::SetUp();
    gController[0].clear();
    gController[0].m_nKind = kControllerGame;
    writeMovie("flash/input.gfx", "movie 640 480 30\n");
    startKit();
    m_poView = start("flash\\input.swf");
    ASSERT_NE(m_poView, nullptr);
    gScaleform->setControllerInputView(m_poView, 0);
    // The menus' key map.
    gScaleform->setKeyMapping(kButtonA, 13, 0, true, false);
    gScaleform->setKeyMapping(kButtonB, 27, 0, true, false);
    gScaleform->setKeyMapping(kButtonDPadUp, 38, 0, true, true);
    gScaleform->setKeyMapping(kButtonDPadDown, 40, 0, true, true);
    gScaleform->setKeyMapping(kButtonDPadLeft, 37, 0, true, true);
    gScaleform->setKeyMapping(kButtonDPadRight, 39, 0, true, true);
  }
  void TearDown() override {
    gController[0].clear();
    CScaleformTest::TearDown();
  }

  // One frame: the record's buttons as they are now (the previous frame's kept), then the
  // glue's step; answers the events the movie received in it.
  std::vector<std::string> frame(float seconds) {
    GFxHostClearRecords();
    gScaleform->handleAllControllerInput(seconds);
    std::vector<std::string> events = GFxHostViewRecordsStartingWith(m_poView, "Event");
    SController& pad = gController[0];
    std::memcpy(pad.m_nPrevButtons, pad.m_nButtons, sizeof pad.m_nButtons);
    return events;
  }
  void hold(int button, bool bDown) {
    gController[0].m_nButtons[button] = bDown;
    if (bDown) gController[0].m_nButtonLatch[button] = 1;
  }
  // The cross as the controller reader writes it: the button and the direction.
  void cross(int dx, int dy) {
    hold(kButtonDPadLeft, dx < 0);
    hold(kButtonDPadRight, dx > 0);
    hold(kButtonDPadUp, dy < 0);
    hold(kButtonDPadDown, dy > 0);
    gController[0].m_nDPadX = dx;
    gController[0].m_nDPadY = dy;
  }

  GFxMovieView* m_poView = nullptr;
  typedef std::vector<std::string> Events;
};

TEST_F(CScaleformInputTest, TheStickPushesPastItsThresholdsAndEasesBackWithHysteresis) {
  const struct {
    float fX, fY;
    Events oEvents;
  } steps[] = {
      {0.5f, 0.0f, {}},
      {0.8f, 0.0f, {"Event KeyDown 39"}},
      {0.5f, 0.0f, {}},
      {0.2f, 0.0f, {"Event KeyUp 39"}},
      {-0.75f, 0.0f, {"Event KeyDown 37"}},
      {0.9f, 0.0f, {"Event KeyUp 37", "Event KeyDown 39"}},
      {0.0f, -0.9f, {"Event KeyUp 39", "Event KeyDown 38"}},
      {0.0f, 0.0f, {"Event KeyUp 38"}},
  };
  for (const auto& step : steps) {
    gController[0].m_fAxes[kAxisStickX] = step.fX;
    gController[0].m_fAxes[kAxisStickY] = step.fY;
    EXPECT_EQ(frame(0.01f), step.oEvents) << step.fX << ", " << step.fY;
  }
  // Without the mapping to the cross the stick sends nothing.
  gScaleform->setMapAnalogToDPad(false, 0);
  gController[0].m_fAxes[kAxisStickX] = 1.0f;
  EXPECT_EQ(frame(0.01f), Events());
}

TEST_F(CScaleformInputTest, HeldDirectionsRepeatAfterHalfASecondThenEveryTenth) {
  // Steps of 1/16 s. The frame that sees the press covers the time since the poll before,
  // so the first repeat comes with the eighth step counting that one (0.5 s), the next
  // ones every second step (0.1 s rounded up to whole steps).
  cross(0, -1);
  std::vector<int> repeats;
  EXPECT_EQ(frame(0.0625f), Events{"Event KeyDown 38"});
  for (int step = 1; step <= 12; ++step) {
    const Events events = frame(0.0625f);
    if (events.empty()) continue;
    EXPECT_EQ(events, (Events{"Event KeyUp 38", "Event KeyDown 38"})) << step;
    repeats.push_back(step);
  }
  EXPECT_EQ(repeats, (std::vector<int>{7, 9, 11}));
  cross(0, 0);
  EXPECT_EQ(frame(0.0625f), Events{"Event KeyUp 38"});
  // The stick held right repeats the same way.
  gController[0].m_fAxes[kAxisStickX] = 0.9f;
  EXPECT_EQ(frame(0.25f), Events{"Event KeyDown 39"});
  EXPECT_EQ(frame(0.25f), (Events{"Event KeyUp 39", "Event KeyDown 39"}));
  EXPECT_EQ(frame(0.05f), Events());
  EXPECT_EQ(frame(0.05f), (Events{"Event KeyUp 39", "Event KeyDown 39"}));
}

TEST_F(CScaleformInputTest, AcceptIsOneKeyTakenFromTheGameAndNeverRepeats) {
  hold(kButtonA, true);
  EXPECT_EQ(frame(0.1f), Events{"Event KeyDown 13"});
  EXPECT_EQ(gController[0].m_nButtonLatch[kButtonA], 0) << "the game does not see the press";
  for (int i = 0; i < 20; ++i) EXPECT_EQ(frame(0.1f), Events()) << i;
  hold(kButtonA, false);
  EXPECT_EQ(frame(0.1f), Events{"Event KeyUp 13"});
  // A button mapped without taking it leaves its press to the game.
  gScaleform->setKeyMapping(kButtonA, 13, 0, false, false);
  hold(kButtonA, true);
  EXPECT_EQ(frame(0.1f), Events{"Event KeyDown 13"});
  EXPECT_EQ(gController[0].m_nButtonLatch[kButtonA], 1);
}

TEST_F(CScaleformInputTest, NothingReachesTheMovieWhileInputIsOff) {
  hold(kButtonB, true);
  EXPECT_EQ(frame(0.1f), Events{"Event KeyDown 27"});
  CScaleformGFx::setAllowInput(false);
  hold(kButtonB, false);
  cross(1, 0);
  hold(kButtonA, true);
  EXPECT_EQ(frame(0.1f), Events());
  EXPECT_EQ(frame(1.0f), Events()) << "nothing repeats either";
  // Keys held when input went off stay down until the slot is cleared.
  gScaleform->clearControllerInput(0);
  EXPECT_EQ(GFxHostViewRecordsStartingWith(m_poView, "Event"), Events{"Event KeyUp 27"});
  gScaleform->clearControllerInput(8);  // no such slot
  CScaleformGFx::setAllowInput(true);
  // A keyboard record, or none, is not read.
  gController[0].m_nKind = kControllerKeyboard;
  hold(kButtonB, true);
  EXPECT_EQ(frame(0.1f), Events());
}

TEST_F(CScaleformInputTest, MappingsReplaceInPlaceAndIgnoreWhatIsOutOfRange) {
  gScaleform->setKeyMapping(kButtonA, 32, 0, true, false);
  gScaleform->setKeyMapping(48, 13, 0, true, false);   // the record has 48 buttons
  gScaleform->setKeyMapping(kButtonA, 13, 8, true, false);   // and there are 8 slots
  gScaleform->setKeyMapping(-1, 13, 0, true, false);
  const Array<CScaleformGFx::SScaleformController::SKeyMapping>& mappings = gScaleform->m_aoControllers[0].m_aoKeyMappings;
  ASSERT_EQ(mappings.n(), 6);
  EXPECT_EQ(mappings[0].m_nControl, kButtonA);
  EXPECT_EQ(mappings[0].m_nKey, 32u);
  gScaleform->clearKeyMapping(kButtonDPadUp, 0);
  ASSERT_EQ(mappings.n(), 5);
  const int order[] = {kButtonA, kButtonB, kButtonDPadDown, kButtonDPadLeft, kButtonDPadRight};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mappings[i].m_nControl, order[i]);
  hold(kButtonA, true);
  EXPECT_EQ(frame(0.1f), Events{"Event KeyDown 32"});
  // Directions go through the first mapping of the cross buttons only: up has none now.
  cross(0, -1);
  EXPECT_EQ(frame(0.1f), Events());
}

TEST_F(CScaleformInputTest, ThePointerMovesAndPressesTheMouseOfEachViewInItsList) {
  GViewport viewport(640, 480, 20, 10, 600, 460);
  m_poView->SetViewport(viewport);
  gScaleform->addWiiPointer(m_poView);
  gScaleform->addWiiPointer(m_poView);
  EXPECT_EQ(gScaleform->m_apoPointerViews.n(), 1);
  GFxHostClearRecords();
  gScaleform->updateWiiPointerPosition(100.0f, 50.0f);
  gScaleform->handleMousePress(100.0f, 50.0f, true);
  gScaleform->handleMousePress(101.0f, 50.0f, false);
  EXPECT_EQ(GFxHostViewRecordsStartingWith(m_poView, "Event"),
            (Events{"Event MouseMove 80 40", "Event MouseDown 80 40", "Event MouseUp 81 40"}));
  gScaleform->removeWiiPointer(m_poView);
  gScaleform->updateWiiPointerPosition(1.0f, 1.0f);
  EXPECT_EQ(gScaleform->m_apoPointerViews.n(), 0);
  // A view taken out of the input gets no keys.
  gScaleform->removeFromInput(m_poView);
  EXPECT_EQ(gScaleform->m_aoControllers[0].m_poView, nullptr);
  hold(kButtonA, true);
  EXPECT_EQ(frame(0.1f), Events());
}

}  // namespace

#include "platform/HomeButtonStrapScreens.h"

#include "tests/platform/HomeButtonFixture.h"

#include <vector>

namespace {

// A press planned at a time since the screens began, held for one poll.
struct SPress {
  float fAt;
  uint32_t nButtons;
};

struct SFrame {
  float fTime;
  float fOpacity;
  SGXDrawRecord oImage;  // the frame's last draw
};

uint32_t s_nStart = 0;
std::vector<SPress> s_oPlan;
std::vector<SFrame> s_oFrames;

// Seconds as the screens count them: engine clock ticks since they began.
float seconds() { return static_cast<float>(getTime() - s_nStart) / 1179648.0f; }

// Runs at every presented frame, before the poll that frame makes.
void onPresent() {
  const std::vector<SGXDrawRecord>& draws = GXHostCurrentFrame().oDraws;
  s_oFrames.push_back({seconds(), CMini3D::constantColorA, draws.empty() ? SGXDrawRecord() : draws.back()});
  if (s_oPlan.empty() || seconds() < s_oPlan.front().fAt) return;
  SPadHostFrame frame;
  frame.nButtons = s_oPlan.front().nButtons;
  PADHostQueueFrame(frame);
  s_oPlan.erase(s_oPlan.begin());
}

class StrapScreensTest : public CHomeButtonTest {
 protected:
  void SetUp() override {
    CHomeButtonTest::SetUp();
    s_oFrames.clear();
    s_oPlan.clear();
    CMini3D::toggleCallback = onPresent;
  }
  void TearDown() override {
    CMini3D::toggleCallback = nullptr;
    CHomeButtonTest::TearDown();
  }

  // Runs a screen with the planned presses; answers how long it took in seconds.
  static float run(bool bNunchuk, std::vector<SPress> plan) {
    s_oPlan = plan;
    s_oFrames.clear();
    s_nStart = getTime();
    if (bNunchuk) renderWiiNunchukScreen("ui\\Panel\\Nunchuk_Reminder\\");
    else renderWiiStrapScreens("ui\\Panel\\Strap_Reminder\\", true);
    return seconds();
  }
};

const float kFrame = 0.04f;  // a frame with its sleep, rounded up

TEST_F(StrapScreensTest, WithoutInputTheyRunTheirLengthFadingInAndOut) {
  struct SCase {
    bool bNunchuk;
    float fLength;
  };
  for (const SCase& c : {SCase{false, 21.0f}, SCase{true, 11.0f}}) {
    SCOPED_TRACE(c.bNunchuk ? "nunchuk" : "strap");
    float length = run(c.bNunchuk, {});
    EXPECT_GE(length, c.fLength);
    EXPECT_LT(length, c.fLength + 3 * kFrame);
    ASSERT_GT(s_oFrames.size(), 100u);
    // The image frames, then the two empty ones.
    std::vector<SFrame> images(s_oFrames.begin(), s_oFrames.end() - 2);
    EXPECT_LT(images.front().fOpacity, 0.1f);
    EXPECT_LT(images.back().fOpacity, 0.1f);
    for (size_t i = 1; i < images.size(); ++i) {
      float t = images[i].fTime;
      // Each frame's opacity was chosen when the frame began, up to a frame before.
      if (t < 0.5f) {
        EXPECT_GT(images[i].fOpacity, images[i - 1].fOpacity) << t;
      } else if (t > 0.5f + kFrame && t < c.fLength - 0.5f) {
        EXPECT_EQ(images[i].fOpacity, 1.0f) << t;
      } else if (t > c.fLength - 0.5f + kFrame) {
        EXPECT_LT(images[i].fOpacity, images[i - 1].fOpacity) << t;
      }
    }
    EXPECT_EQ(homeDisableAlpha, kHomeMenuAllowed);
  }
}

struct SSkipCase {
  const char* szName;
  bool bNunchuk;
  SPress oPress;
  bool bSkips;
};

TEST_F(StrapScreensTest, AButtonSkipsOnlyInsideTheWindowAndHomeNever) {
  const SSkipCase cases[] = {
      {"strap, A at 1 s", false, {1.0f, kWPADButtonA}, false},
      {"strap, A at 2 s", false, {2.0f, kWPADButtonA}, true},
      {"strap, B at 15 s", false, {15.0f, kWPADButtonB}, true},
      {"strap, HOME at 2 s", false, {2.0f, kWPADButtonHome}, false},
      {"nunchuk, A at 2 s", true, {2.0f, kWPADButtonA}, true},
      {"nunchuk, A at 5.2 s: late in the first showing", true, {5.2f, kWPADButtonA}, false},
      {"nunchuk, A at 6 s: early in the second showing", true, {6.0f, kWPADButtonA}, false},
      {"nunchuk, A at 7.5 s", true, {7.5f, kWPADButtonA}, true},
  };
  for (const SSkipCase& c : cases) {
    SCOPED_TRACE(c.szName);
    float length = run(c.bNunchuk, {c.oPress});
    if (c.bSkips) {
      EXPECT_GE(length, c.oPress.fAt + 0.5f - kFrame);
      EXPECT_LE(length, c.oPress.fAt + 0.5f + 3 * kFrame);
      // The fade starts from full and falls.
      std::vector<SFrame> fade;
      for (const SFrame& frame : s_oFrames)
        if (frame.fTime > c.oPress.fAt + kFrame) fade.push_back(frame);
      fade.resize(fade.size() - 2);
      for (size_t i = 1; i < fade.size(); ++i) EXPECT_LT(fade[i].fOpacity, fade[i - 1].fOpacity);
    } else {
      EXPECT_GE(length, c.bNunchuk ? 11.0f : 21.0f);
    }
  }
}

TEST_F(StrapScreensTest, ImagesCoverTheScreenFromTheMiddleOfTheirTexture) {
  struct SCase {
    int nWide;
    float fS0;
  };
  for (const SCase& c : {SCase{0, (1024.0f - 640.0f) / 2048.0f}, SCase{1, (1024.0f - 854.0f) / 2048.0f}}) {
    SCOPED_TRACE(c.nWide);
    CMini3D::wideScreenFlag = c.nWide;
    run(true, {{2.0f, kWPADButtonA}});
    const SGXDrawRecord& image = s_oFrames[10].oImage;
    EXPECT_EQ(image.fMinX, 0.0f);
    EXPECT_EQ(image.fMinY, 0.0f);
    EXPECT_EQ(image.fMaxX, 640.0f);
    EXPECT_EQ(image.fMaxY, 480.0f);
    EXPECT_FLOAT_EQ(image.afS[0], c.fS0);
    EXPECT_FLOAT_EQ(image.afS[1], 1.0f - c.fS0);
    EXPECT_EQ(image.afT[0], 0.0f);
    EXPECT_EQ(image.afT[2], 0.9375f);
  }
  CMini3D::wideScreenFlag = 0;
}

TEST_F(StrapScreensTest, HomeDuringTheScreensShowsTheIconInsteadOfTheMenu) {
  run(false, {{2.0f, kWPADButtonHome}});
  EXPECT_EQ(HBMHostRecord().nCreates, 0);
  EXPECT_EQ(homeDisableAlpha, kHomeMenuAllowed);

  // A game that had the menu forbidden keeps it forbidden.
  wiiProhibitHomeMenu();
  run(true, {{2.0f, kWPADButtonA}});
  EXPECT_EQ(homeDisableAlpha, kHomeMenuNotAllowed);
}

}  // namespace

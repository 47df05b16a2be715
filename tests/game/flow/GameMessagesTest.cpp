// The screen fade's flash, the script fade's checks, the message slots, the box behind a
// message (where it stands, how it fades) and the timed lights.
#include "framework/TaggedText.h"
#include "game/flow/Game.h"

#include "render/DynamicLightQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CGameMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_fDt = gGame.m_fDt;
    gGame.resetScreenFade();
    gGame.m_bFlashActive = false;
    gGame.resetMessages();
    gGame.endLights();
  }
  void TearDown() override {
    gGame.m_fDt = m_fDt;
    gGame.resetScreenFade();
    gGame.m_bFlashActive = false;
    gGame.resetMessages();
    gGame.endLights();
    gDynamicLightQueue->clear();
  }
  float m_fDt;
};

TEST_F(CGameMessagesTest, AFlashShowsAtOnceAndFadesBackOverItsReturnTime) {
  gGame.m_fDt = 0.25f;
  gGame.flash(255, 255, 0, 0, 0.5f);
  gGame.processScreenFadeAndFlash();
  EXPECT_EQ(gGame.m_nFadeColor, 0xFFFF0000u) << "the flash's colour at once";
  EXPECT_FALSE(gGame.m_bFlashActive);
  EXPECT_EQ(gGame.m_nFadeTargetColor, 0u) << "then back to clear";
  EXPECT_FLOAT_EQ(gGame.m_fFadeTime, 0.5f);
  gGame.processScreenFadeAndFlash();
  EXPECT_EQ(gGame.m_nFadeColor >> 24, 127u) << "half way back";
  gGame.processScreenFadeAndFlash();
  EXPECT_EQ(gGame.m_nFadeColor, 0u);

  // A negative return time keeps the colour until the next fade.
  gGame.flash(255, 0, 0, 255, -1.0f);
  for (int i = 0; i < 4; ++i) gGame.processScreenFadeAndFlash();
  EXPECT_EQ(gGame.m_nFadeColor, 0xFF0000FFu);
  gGame.fade(0, 0, 0, 0, 0.0f);
  gGame.processScreenFadeAndFlash();
  EXPECT_EQ(gGame.m_nFadeColor, 0u);
}

TEST_F(CGameMessagesTest, TheScriptFadeIgnoresComponentsOutOfRangeAndNegativeTimes) {
  struct SCase {
    int a, r, g, b;
    float fSeconds;
    bool bTaken;
  };
  const SCase cases[] = {{255, 10, 20, 30, 2.0f, true}, {256, 0, 0, 0, 1.0f, false}, {255, 0, -1, 0, 1.0f, false},
                         {255, 0, 0, 0, -0.5f, false},  {0, 0, 0, 255, 0.0f, true}};
  for (const SCase& c : cases) {
    gGame.m_nFadeTargetColor = 0x12345678u;
    gGame.m_fFadeTime = 9.0f;
    gGame.fade(c.a, c.r, c.g, c.b, c.fSeconds);
    const uint32_t packed = (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r & 0xFF) << 16) |
                            (static_cast<uint32_t>(c.g & 0xFF) << 8) | static_cast<uint32_t>(c.b & 0xFF);
    EXPECT_EQ(gGame.m_nFadeTargetColor, c.bTaken ? packed : 0x12345678u) << c.a << " " << c.g << " " << c.fSeconds;
    EXPECT_FLOAT_EQ(gGame.m_fFadeTime, c.bTaken ? c.fSeconds : 9.0f);
  }
}

TEST_F(CGameMessagesTest, MessagesFillTheirSlotsBounded) {
  const std::string forty(40, 'x');
  gGame.displayMessage(forty.c_str(), -1.0f, 6, 320.0f, 100.0f, 0, true, 0xFF00FF00u, nullptr, 2.0f);
  const SGameMessage& wrapped = gGame.m_aoMessage[0];
  EXPECT_EQ(std::string(wrapped.m_szText), forty) << "slot 6 wraps to slot 0";
  EXPECT_FLOAT_EQ(wrapped.m_fTimeLeft, 3.0f) << "length / 20 + 1 seconds";
  EXPECT_EQ(wrapped.m_poFont, gMediumFont);
  EXPECT_EQ(wrapped.m_nColor, 0xFF00FF00u);
  EXPECT_TRUE(wrapped.m_bBackdrop);

  const std::string tooLong(400, 'y');
  gGame.displayMessage(tooLong.c_str(), 5.0f, 3, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 1.0f);
  EXPECT_EQ(std::string(gGame.m_aoMessage[3].m_szText), std::string(255, 'y')) << "cut at 255 and terminated";
  EXPECT_FLOAT_EQ(gGame.m_aoMessage[3].m_fTimeLeft, 5.0f);

  gGame.displayMessage("", 5.0f, 3, 0.0f, 0.0f, 0, false, 0, nullptr, 1.0f);
  EXPECT_EQ(gGame.m_aoMessage[3].m_fTimeLeft, 0.0f) << "an empty text clears the slot";
  gGame.displayMessage(nullptr, 5.0f, -2, 0.0f, 0.0f, 0, false, 0, nullptr, 1.0f);
  EXPECT_EQ(gGame.m_aoMessage[0].m_fTimeLeft, 0.0f) << "a negative slot is slot 0";
}

// A run without a screen is read from its output: what a slot shows is written down as it
// holds it, and a text that clears a slot writes nothing.
TEST_F(CGameMessagesTest, AShownMessageIsWrittenOnTheDebugChannel) {
  testing::internal::CaptureStdout();
  gGame.displayMessage("Wave 1 cleared", 4.0f, 0, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 1.0f);
  gGame.displayMessage("", 4.0f, 1, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 1.0f);
  gGame.displayMessage(std::string(400, 'y').c_str(), 4.0f, 2, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 1.0f);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Message: Wave 1 cleared\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Message: " + std::string(255, 'y') + "\n"), std::string::npos) << "cut as the slot holds it";
  size_t count = 0;
  for (size_t at = out.find("Message:"); at != std::string::npos; at = out.find("Message:", at + 1)) ++count;
  EXPECT_EQ(count, 2u) << out;
}

// A laid-out piece of text at (x, y), w by h pixels.
CTaggedTextElement laidOut(int x, int y, int w, int h) {
  CTaggedTextElement element;
  element.x = x;
  element.y = y;
  element.width = w;
  element.height = h;
  return element;
}

// The box behind a message holds its lines, a pixel over, with 8 pixels round them: a line
// reaching further right than those before widens it to that line's edge (a left-aligned
// message whose second line is its longest stands in a box as wide as that line, not as
// both lines together), whatever the order; without lines it is the safe area's far corner.
TEST(GameMessageBackdropTest, TheBoxHoldsTheLinesWhateverTheirOrder) {
  struct SCase {
    const char* szCase;
    std::vector<CTaggedTextElement> lines;
    float afBox[4];
  };
  const SCase cases[] = {
      {"one line", {laidOut(100, 50, 200, 20)}, {92, 42, 309, 79}},
      {"the second line longest", {laidOut(40, 150, 180, 19), laidOut(40, 169, 300, 19)}, {32, 142, 349, 197}},
      {"centred, the first longest", {laidOut(40, 150, 300, 19), laidOut(100, 169, 180, 19)}, {32, 142, 349, 197}},
      {"the lowest first", {laidOut(60, 169, 100, 19), laidOut(40, 150, 120, 19)}, {32, 142, 169, 197}},
      {"no lines", {}, {600, 440, 617, 457}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szCase);
    CTaggedTextParser parser;
    for (const CTaggedTextElement& line : c.lines) parser.appendElement(line);
    float box[4];
    CGame::messageBackdropBox(parser, 32.0f, 24.0f, 576.0f, 424.0f, box);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(box[k], c.afBox[k]) << k;
  }
}

// A boxed message's box fades with its text: whole while the text is, at the text's opacity
// through its last second, gone with it; never darker than the box's most.
TEST(GameMessageBackdropTest, TheBoxFadesWithItsText) {
  const struct {
    float fTimeLeft;
    uint32_t nColor;
    uint32_t nAlpha;
  } cases[] = {{3.0f, 0xFFFFFFFFu, 0x88u}, {1.0f, 0xFFFFFFFFu, 0x88u}, {0.5f, 0xFFFFFFFFu, 0x44u},
               {0.1f, 0xFFFFFFFFu, 0x0Eu}, {0.0f, 0xFFFFFFFFu, 0u},     {0.5f, 0x40FFFFFFu, 0x20u},
               {2.0f, 0x40FFFFFFu, 0x40u}};
  for (const auto& c : cases) {
    const float opacity = CGame::messageOpacity(c.fTimeLeft);
    EXPECT_EQ(CGame::messageBackdropAlpha(c.nColor, opacity), c.nAlpha) << c.fTimeLeft << " " << std::hex << c.nColor;
  }
}

CGame::SLight makeTestLight(float duration, float fadeIn, float fadeOut) {
  CGame::SLight light{};
  light.m_nType = 1;
  light.m_vPosition = CVector(1.0f, 2.0f, 3.0f);
  light.m_vSize = CVector(4.0f, 4.0f, 4.0f);
  light.m_oOrientation.identity();
  light.m_nColor = 0xFF8040;
  light.m_fIntensity = 2.0f;
  light.m_fDuration = duration;
  light.m_fFadeIn = fadeIn;
  light.m_fFadeOut = fadeOut;
  light.m_anWords[0] = light.m_anWords[1] = 1;
  return light;
}

TEST_F(CGameMessagesTest, LightsRampInAndOutAndANinthIsDropped) {
  gGame.addLight(makeTestLight(2.0f, 0.5f, 0.5f));
  CGame::SLight& light = gGame.m_aoLight[0];
  EXPECT_FLOAT_EQ(light.m_fTimeLeft, 2.0f);
  struct SStep {
    float fDt;
    float fIntensity;
  };
  const SStep steps[] = {{0.25f, 1.0f}, {0.25f, 2.0f}, {1.0f, 2.0f}, {0.25f, 1.0f}, {0.25f, 0.0f}};
  for (const SStep& step : steps) {
    gDynamicLightQueue->clear();
    light.process(step.fDt);
    EXPECT_FLOAT_EQ(light.m_fCurrentIntensity, step.fIntensity) << "time left " << light.m_fTimeLeft;
    EXPECT_EQ(gDynamicLightQueue->getCount(), step.fIntensity > 0.0f ? 1 : 0);
  }
  EXPECT_EQ(light.m_fTimeLeft, 0.0f) << "the slot is free again";

  for (int i = 0; i < 9; ++i) gGame.addLight(makeTestLight(1.0f + static_cast<float>(i), 0.0f, 0.0f));
  for (int i = 0; i < CGame::kLightSlots; ++i) EXPECT_FLOAT_EQ(gGame.m_aoLight[i].m_fTimeLeft, 1.0f + static_cast<float>(i));
}

}  // namespace

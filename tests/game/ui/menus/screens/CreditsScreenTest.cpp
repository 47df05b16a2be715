// The credits: the sample disc's table of 538 entries laid out, the lines of the credits
// file and its faults through the error path, the fades, the fast scroll on accept, back
// after the input delay, the end when the last entry has gone, and the console's time to
// dimming while they run.
#include "game/ui/menus/screens/CreditsFile.h"
#include "game/ui/menus/screens/CreditsRenderer.h"
#include "game/ui/menus/screens/CreditsScreen.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"
#include "tools/CreditsWriter.h"

#include <fstream>
#include <sstream>

namespace {

// Covers the credits at three depths: single lines through bReadCreditsLine, a CCreditsRenderer
// built on its own, and the whole CreditsScreen running in the menus. The renderer reads
// world/credits.txt while it is constructed, so a test puts the text on the temporary disc first
// and then builds the renderer or opens the screen. Scrolling and fading advance in render(), not
// in the menu step, and the renderer ends its screen from there too. The fixture sets a 640 by 480
// window, since the expected positions and alphas are worked out from its bottom edge at 480.
class CCreditsScreenTest : public CFrontEndScreenTest {
 protected:
  // The window, frame time and dimming time are globals that outlive a test, so their old values
  // are kept for TearDown. The frame time starts at 0; a test that checks fades sets its own.
  void SetUp() override {
    CFrontEndScreenTest::SetUp();
    m_afWindow[0] = CMini3D::winX1, m_afWindow[1] = CMini3D::winY1;
    m_afWindow[2] = CMini3D::winX2, m_afWindow[3] = CMini3D::winY2;
    CMini3D::winX1 = 0.0f, CMini3D::winY1 = 0.0f, CMini3D::winX2 = 640.0f, CMini3D::winY2 = 480.0f;
    m_fPreviousFrameTime = gGame.m_fRealFrameTime;
    gGame.m_fRealFrameTime = 0.0f;
    // The call returns the previous setting, which TearDown needs. The 0 set here is also the
    // value the accept test expects back once the credits have closed.
    m_uPreviousDimming = VISetTimeToDimming(0);
    // The reports of a bad credits file go to stderr.
    OSHostSetOption("warnings", "1");
  }
  // The base teardown runs before the dimming time, frame time and window are put back, so
  // anything it changes in them does not leak into the next test.
  void TearDown() override {
    OSHostSetOption("warnings", "0");
    CFrontEndScreenTest::TearDown();
    VISetTimeToDimming(m_uPreviousDimming);
    gGame.m_fRealFrameTime = m_fPreviousFrameTime;
    CMini3D::winX1 = m_afWindow[0], CMini3D::winY1 = m_afWindow[1];
    CMini3D::winX2 = m_afWindow[2], CMini3D::winY2 = m_afWindow[3];
  }
  // Has to run before a renderer is constructed or the screen opened; a renderer that already
  // exists keeps the entries it read.
  void putCredits(const std::string& text) { m_oDisc.write("world/credits.txt", text); }
  // The credits as the build put them on the sample disc.
  void useSampleCredits() {
    // If the built file is missing the stream yields nothing and an empty credits file is written,
    // which then shows up as a wrong entry count rather than as an open error.
    std::ifstream in(std::string(GAME_BINARY_DIR) + "/disc/world/credits.txt");
    std::stringstream text;
    text << in.rdbuf();
    putCredits(text.str());
  }
  // Null when the menus did not open or another screen is on top, so callers assert on it before
  // using it.
  CreditsScreen* openCredits() {
    if (!open(CreditsScreen::kScreenType)) return nullptr;
    return dynamic_cast<CreditsScreen*>(top());
  }
  // Frames of the menus with each drawn.
  void frames(int count) {
    // Both calls are needed: step() takes the input and render() moves the scroll.
    for (int i = 0; i < count; ++i) {
      step();
      m_poMenus->render();
    }
  }

  float m_afWindow[4] = {};
  float m_fPreviousFrameTime = 0.0f;
  uint32_t m_uPreviousDimming = 0;
};

TEST_F(CCreditsScreenTest, TheSampleCreditsLayOut538EntriesDownFromTheBottom) {
  useSampleCredits();
  CCreditsRenderer credits;
  ASSERT_EQ(credits.nGetEntryCount(), 538);
  int headers = 0;
  for (int i = 0; i < credits.nGetEntryCount(); ++i) {
    const SCreditEntry& entry = credits.oGetEntry(i);
    headers += entry.m_bHeader;
    EXPECT_FALSE(entry.m_bBlank) << i;
    if (i > 0) {
      // The 3 pixels are the gap added after each entry's own height and space, so entries never
      // overlap or change order even where the space is 0.
      EXPECT_GE(entry.m_fY, credits.oGetEntry(i - 1).m_fY + 3.0f) << i;
    }
  }
  EXPECT_EQ(headers, 34);
  // The first entry 3 below the first line (93 above the bottom); the second 120 further.
  const SCreditEntry& first = credits.oGetEntry(0);
  // 480 - 93 puts the first line at 387, and the gap of 3 puts the entry at 390. The next one lies
  // its height, its own space of 120 and another 3 further down.
  EXPECT_FLOAT_EQ(first.m_fY, 480.0f - 93.0f + 3.0f);
  EXPECT_FLOAT_EQ(credits.oGetEntry(1).m_fY, first.m_fY + credits.fGetEntryHeight(&first) + 120.0f + 3.0f);
  // The texts arrive localised: a key without a text stands for itself, without its "$".
  EXPECT_STREQ(first.m_szLeft, "Credits_Title");
  EXPECT_STREQ(first.m_szRight, "");
}

TEST_F(CCreditsScreenTest, CreditsLinesReadOrSayWhyNot) {
  // For a refused line the columns after bRead are filler, as just the result and a non-empty
  // error are checked. The space runs from 0 to 1000: 1000 is read, while 1001, -3 and a number
  // too large for 32 bits are refused. A row needs exactly one bar, though either side may be
  // empty; a header takes no bar.
  const struct {
    const char* szLine;
    bool bRead;
    SCreditsLine::EKind eKind;
    int nSpace;
    const char* szLeft;
    const char* szRight;
  } cases[] = {
      {"", true, SCreditsLine::eKind_None, 0, "", ""},
      {"  // a comment", true, SCreditsLine::eKind_None, 0, "", ""},
      {"header 60 $Credits_Publishing", true, SCreditsLine::eKind_Header, 60, "$Credits_Publishing", ""},
      {"header 0   Writing, Music, Art  ", true, SCreditsLine::eKind_Header, 0, "Writing, Music, Art", ""},
      {"row 38 Ada Morrow | $Credits_Lead", true, SCreditsLine::eKind_Row, 38, "Ada Morrow", "$Credits_Lead"},
      {"row 0 |", true, SCreditsLine::eKind_Row, 0, "", ""},
      {"row 0 | Only Right", true, SCreditsLine::eKind_Row, 0, "", "Only Right"},
      {"blank", true, SCreditsLine::eKind_Blank, 0, "", ""},
      {"row 1000 a|b", true, SCreditsLine::eKind_Row, 1000, "a", "b"},
      {"rows 0 a | b", false, SCreditsLine::eKind_None, 0, "", ""},
      {"row a | b", false, SCreditsLine::eKind_None, 0, "", ""},
      {"row 1001 a | b", false, SCreditsLine::eKind_None, 0, "", ""},
      {"row 99999999999 a | b", false, SCreditsLine::eKind_None, 0, "", ""},
      {"row -3 a | b", false, SCreditsLine::eKind_None, 0, "", ""},
      {"row 0 no bar", false, SCreditsLine::eKind_None, 0, "", ""},
      {"row 0 a | b | c", false, SCreditsLine::eKind_None, 0, "", ""},
      {"header 0 a | b", false, SCreditsLine::eKind_None, 0, "", ""},
      {"header", false, SCreditsLine::eKind_None, 0, "", ""},
      {"blank 3", false, SCreditsLine::eKind_None, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szLine);
    SCreditsLine line;
    DynamicString error;
    EXPECT_EQ(bReadCreditsLine(c.szLine, line, error), c.bRead) << error;
    if (!c.bRead) {
      EXPECT_NE(std::string(error), "");
      continue;
    }
    EXPECT_EQ(line.eKind, c.eKind);
    EXPECT_EQ(line.nSpace, c.nSpace);
    EXPECT_STREQ(line.szLeft, c.szLeft);
    EXPECT_STREQ(line.szRight, c.szRight);
  }
  // A text beyond 127 bytes is cut.
  SCreditsLine line;
  DynamicString error;
  // 300 bytes on each side: both texts are cut to their first 127 bytes independently, and the
  // line still counts as read.
  const std::string longName(300, 'x');
  ASSERT_TRUE(bReadCreditsLine(("row 0 " + longName + " | " + longName).c_str(), line, error));
  EXPECT_EQ(std::string(line.szLeft), longName.substr(0, 127));
  EXPECT_EQ(std::string(line.szRight), longName.substr(0, 127));
}

TEST_F(CCreditsScreenTest, BadCreditsAreReportedAndEndTheCreditsAtOnce) {
  // The third entry's space of 1001 is one over the limit. The two entries before it are good, so
  // a count of 0 proves that they are dropped along with it.
  const std::string bad = writeCredits({creditsHeader(0, "$Credits_Title"), creditsRow(38, "a", "b"),
                                        creditsRow(1001, "a", "b")});
  // Points into bad, which therefore has to stay alive and unchanged while the cases run.
  const char* const kBadThirdLine = bad.c_str();
  const struct {
    const char* szFile;  // null: no file
    const char* szReport;
  } cases[] = {
      {nullptr, "Can't open the credits 'world\\credits.txt'"},
      {kBadThirdLine, "The credits 'world\\credits.txt' line 3: expected the space"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szReport);
    if (c.szFile != nullptr) putCredits(c.szFile);
    // The capture starts before the screen opens, because the file is read during the opening, and
    // it is collected before the first assertion so that a failure cannot leave stderr captured.
    testing::internal::CaptureStderr();
    CreditsScreen* credits = openCredits();
    const std::string report = testing::internal::GetCapturedStderr();
    ASSERT_NE(credits, nullptr);
    EXPECT_NE(report.find(c.szReport), std::string::npos) << report;
    ASSERT_NE(credits->m_poRenderer, nullptr);
    EXPECT_EQ(credits->m_poRenderer->nGetEntryCount(), 0) << "nothing of a bad file is kept";
    // Having no entries is noticed on the first render, which sends the screen into its outro.
    m_poMenus->render();
    EXPECT_EQ(credits->m_eScreenState, FlashScreenBase::eScreenState_OutroBack) << "nothing to show";
    // Plays the movie's part: state 2 reports that the running animation has ended, and the screen
    // then hands over.
    EXPECT_TRUE(fire("set_screen_state", 2.0));
    ASSERT_TRUE(runUntilActive());
    EXPECT_NE(dynamic_cast<MainMenuScreen*>(top()), nullptr) << "without a parent they end on the main menu";
    // Closes the menus so that the next case opens the credits, and reads its file, afresh.
    m_poMenus->exitMenuSystem();
  }
  // Too many entries.
  const std::vector<SCreditsWriterEntry> many(CCreditsRenderer::kMaxCreditEntries + 1, creditsRow(0, "a", "b"));
  putCredits(writeCredits(many));
  testing::internal::CaptureStderr();
  CCreditsRenderer renderer;
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line 4097: more than 4096 entries"), std::string::npos);
  EXPECT_EQ(renderer.nGetEntryCount(), 0);
}

TEST_F(CCreditsScreenTest, TheCreditsFadeInOverTwoSecondsAndOutOverOne) {
  putCredits(writeCredits({creditsHeader(0, "a"), creditsRow(38, "b", "c")}));
  CCreditsRenderer credits;
  // Half a second a frame is a quarter of the fade-in and half of the fade-out. The first frame is
  // therefore at 0.25 and its fill at 0.3 * 0.25 = 0.075; the fourth reaches 0.3 and the fifth
  // stays there.
  gGame.m_fRealFrameTime = 0.5f;
  // The dimming fill is 0.3 of the frame's alpha.
  const float fadeIn[] = {0.3f * 0.25f, 0.3f * 0.5f, 0.3f * 0.75f, 0.3f, 0.3f};
  for (float opacity : fadeIn) {
    credits.render();
    EXPECT_NEAR(credits.m_oBackground.getOpacity(), opacity, 1e-5f);
  }
  EXPECT_FALSE(credits.m_bFadingIn);
  credits.vPlayOutro();
  credits.render();
  // Half of the one second has gone: 0.3 * 0.5 = 0.15.
  EXPECT_NEAR(credits.m_oBackground.getOpacity(), 0.15f, 1e-5f);
  credits.vPlayOutro();
  EXPECT_NEAR(credits.m_fFadeTimer, 0.5f, 1e-5f) << "a second outro changes nothing";
  credits.render();
  EXPECT_FALSE(credits.m_bFadingOut);
  EXPECT_NEAR(credits.m_oBackground.getOpacity(), 0.3f, 1e-5f) << "the last frame at full alpha";
  // Back during the fade-in fades out from full alpha.
  CCreditsRenderer early;
  // One frame brings the fade-in to 0.25. Fading out from there would give 0.3 * 0.25 * 0.5 =
  // 0.0375 on the next frame; the expected 0.15 shows that the outro starts from 1.
  early.render();
  early.vPlayOutro();
  early.render();
  EXPECT_NEAR(early.m_oBackground.getOpacity(), 0.15f, 1e-5f);
}

TEST_F(CCreditsScreenTest, EntriesFadeInFromTheBottomEdgeAndOutTowardTheTop) {
  // No entries are needed, as fGetEntryAlpha is given the position and height directly.
  putCredits("");
  CCreditsRenderer credits;
  // At the bottom the entry's lower edge counts, over 14 pixels: 401 gives 0, 394 gives 7/14 of
  // 255 = 127.5, and 380 + 7 = 387 gives 255. Toward the top an entry 10 high falls from 255 at y
  // 34 through 127.5 at 22 to 0 at 10, a ramp of 24 pixels. Beyond either end the alpha stays at
  // 0.
  const struct {
    float fY, fHeight, fAlpha;
  } cases[] = {
      {401.0f, 0.0f, 0.0f},   // the bottom edge 79 above the window's bottom
      {394.0f, 0.0f, 127.5f}, {380.0f, 7.0f, 255.0f}, {200.0f, 20.0f, 255.0f},
      {34.0f, 10.0f, 255.0f}, {22.0f, 10.0f, 127.5f}, {10.0f, 10.0f, 0.0f}, {-5.0f, 10.0f, 0.0f},
      {500.0f, 10.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(credits.fGetEntryAlpha(c.fY, c.fHeight, 255.0f), c.fAlpha, 1e-3f) << c.fY << " " << c.fHeight;
}

TEST_F(CCreditsScreenTest, AcceptScrollsFastAndBackAfterTheDelayFadesOut) {
  useSampleCredits();
  CreditsScreen* credits = openCredits();
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(text(credits->m_oHeaderLabel), "$ui_mainmenuoptions_list_3");
  EXPECT_EQ(VIHostTimeToDimming(), 1u);
  CCreditsRenderer* renderer = credits->m_poRenderer;
  // Back within half a second of the intro is not taken.
  credits->m_fInputDelay = CreditsScreen::kInputDelay;
  press(kButtonB);
  step();
  releasePad();
  EXPECT_EQ(credits->m_eScreenState, FlashScreenBase::eScreenState_Active);
  // Enough frames to use up the half second, which the assertion confirms before input is tried
  // again.
  frames(15);
  ASSERT_LE(credits->m_fInputDelay, 0.0f);
  // Accept held: three pixels a frame at once; released: one again.
  float scroll = renderer->m_fScroll;
  gController[0].m_nButtons[kButtonA] = 1;
  frames(2);
  EXPECT_TRUE(credits->m_bFast);
  // Two frames at 3 pixels, with no build-up of speed.
  EXPECT_FLOAT_EQ(renderer->m_fScroll, scroll + 6.0f);
  gController[0].m_nButtons[kButtonA] = 0;
  scroll = renderer->m_fScroll;
  frames(2);
  EXPECT_FALSE(renderer->m_bFast);
  EXPECT_FLOAT_EQ(renderer->m_fScroll, scroll + 2.0f);
  // Back fades the credits out and plays the outro.
  press(kButtonB);
  step();
  releasePad();
  EXPECT_TRUE(renderer->m_bFadingOut);
  EXPECT_EQ(credits->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  EXPECT_NE(dynamic_cast<MainMenuScreen*>(top()), nullptr);
  EXPECT_EQ(VIHostTimeToDimming(), 0u) << "the setting from before the credits";
}

TEST_F(CCreditsScreenTest, TheCreditsEndWhenTheLastEntryHasScrolledOff) {
  // Two entries 3 and 6 pixels under the first line (387): off the top (-48) after 438
  // and 441 frames.
  putCredits(writeCredits({creditsHeader(0, "a"), creditsRow(0, "b", "c")}));
  CreditsScreen* credits = openCredits();
  ASSERT_NE(credits, nullptr);
  CCreditsRenderer* renderer = credits->m_poRenderer;
  while (renderer->m_fScroll < 440.0f) renderer->render();
  // The entries lie at 390 and 393. At a scroll of 440 the first is at -50, past the limit of -48,
  // while the second is at -47 and still holds the credits open.
  EXPECT_EQ(renderer->m_nFirstVisible, 1);
  EXPECT_EQ(credits->m_eScreenState, FlashScreenBase::eScreenState_Active);
  // One more pixel puts the second entry at -48. The first visible index then equals the entry
  // count, and the renderer sends its screen into the outro.
  renderer->render();
  EXPECT_EQ(renderer->m_nFirstVisible, 2);
  EXPECT_EQ(credits->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
}

}  // namespace

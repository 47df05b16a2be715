// Frames the game draws through its own render code, as the graphics stand-in pictures
// them, against golden pictures (GAME_UPDATE_GOLDEN=1 rewrites them).
#include "core/StrList.h"
#include "platform/FatalScreen.h"
#include "platform/ROMFont.h"
#include "sdk/gx/GXPicture.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/sdk/gx/GoldenPicture.h"

namespace {

class CGXPictureTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    GXHostSetDrawing(true);
    m_bQuickClear = getQuickClear();
    m_oFogColour = fogColor;
    // What earlier tests may have changed: the quick clear's colour and the viewport.
    fogColor = GXColor{0, 0, 0, 255};
    APIDLLsetViewport(0, 0, PIXX, PIXY);
    setQuickClear(true);
    // A presented frame first: its copy clears what earlier tests left.
    APIDLLtoggle();
  }
  void TearDown() override {
    setQuickClear(m_bQuickClear);
    fogColor = m_oFogColour;
    GXHostSetDrawing(false);
    CGXBackEndTest::TearDown();
  }

 private:
  bool m_bQuickClear = false;
  GXColor m_oFogColour = {};
};

TEST_F(CGXPictureTest, TheDiscMessageScreenInTheROMFont) {
  // The lines as the disc screens lay them out: wrapped, centred, white.
  CStrList lines;
  wrapText(wiiDiscRetryMessage[0], lines, 0.844f * PIXX);
  const float lineHeight = gROMFont->getLineHeight();
  const float top = (PIXY - lineHeight * (lines.getCount() + 4)) / 2.0f;
  gROMFont->m_nColor = 0xFFFFFFFF;
  gROMFont->m_fOpacity = 1.0f;
  for (int i = 0; i < lines.getCount(); ++i) gROMFont->drawStringC(PIXX / 2.0f, top + lineHeight * i, lines[i]);
  APIDLLtoggle();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_EQ(picture.nWidth, 640);
  int lit = 0;
  for (size_t i = 0; i < picture.oRgb.size(); i += 3) lit += picture.oRgb[i] > 128;
  EXPECT_GT(lit, 500);  // the text is there
  expectGoldenPicture(picture, "tests/platform/gx/golden", "disc-retry-message");
}

}  // namespace

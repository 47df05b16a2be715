// Text items as the graphics stand-in pictures them through the game's own back end:
// left-, right- and centre-justified lines with their shadows, a disabled line, and a
// selected line over its highlight box, against a golden picture (GAME_UPDATE_GOLDEN=1
// rewrites it).
#include "game/ui/menus/TextItem.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "core/String.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "platform/gx/Texture.h"
#include "render/TextureCache.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"
#include "tests/render/AsciiTestFont.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

namespace {

void failOnTextItemGXError(const char* message) { ADD_FAILURE() << "GX error: " << message; }

// Pixels of a rectangle that are mostly blue.
int bluePixels(const SGXPicture& picture, int x0, int y0, int x1, int y1) {
  int count = 0;
  for (int y = y0; y < y1 && y < picture.nHeight; ++y)
    for (int x = x0; x < x1 && x < picture.nWidth; ++x) {
      const uint8_t* p = &picture.oRgb[(static_cast<size_t>(y) * picture.nWidth + x) * 3];
      count += p[2] > 80 && p[0] < 40 && p[1] < 40;
    }
  return count;
}

// The game's graphics device over the stand-in, drawing, on the manual clock; the font is
// cached in a texture system of the test's own.
class CTextItemPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostUseManualClock(0);
    GXHostSetErrorHook(failOnTextItemGXError);
    GXHostSetLatency(0);
    m_bHadDevice = CMini3D::tempVertexBuffer != nullptr;
    CMini3D::init();
    // The font scales its colours by the device's opacity, which other tests may have left
    // below opaque.
    m_uPreviousColour = CMini3D::constantColorARGB;
    CMini3D::setARGB(0xFFFFFFFFu);
    DynamicString error;
    loadDLL(error);
    APImode = 1;
    APIDLLinit();
    // Other tests may have pointed the processor at a FIFO of their own.
    wiiReInit(true);
    GXHostSetDrawing(true);
    m_bQuickClear = getQuickClear();
    setQuickClear(true);
    // The quick clear clears to the fog colour, which a game run leaves as its level had it.
    m_oFogColour = fogColor;
    fogColor = GXColor{0, 0, 0, 255};
    APIDLLsetViewport(0, 0, PIXX, PIXY);
    // A texture system another test left is used as it is, and left to it.
    m_bOwnTextures = slotList == nullptr;
    if (m_bOwnTextures) initTexture(kTextItemPictureTextureSlots);
    loadAsciiTestFont(m_oFont, "textpicture.fnt");
    // A presented frame first: its copy clears what earlier tests left.
    APIDLLtoggle();
  }
  void TearDown() override {
    APIDLLfinishDMA();
    m_oFont.kill();
    if (m_bOwnTextures) killTexture();
    resetTextureStages();
    setQuickClear(m_bQuickClear);
    fogColor = m_oFogColour;
    GXHostSetDrawing(false);
    GXHostSetErrorHook(nullptr);
    OSHostSetClock(nullptr);
    CMini3D::setARGB(m_uPreviousColour);
    if (!m_bHadDevice) CMini3D::kill();
  }
  void line(CTextItem& item, const char* text, EJustifyText justify, float x, float y) {
    item.setFont(&m_oFont);
    item.m_bEnabled = true;
    item.setBounds(x, y, 200.0f, 16.0f);
    item.setText(text, justify);
  }
  static const int kTextItemPictureTextureSlots = 64;
  bool m_bHadDevice = false;
  bool m_bOwnTextures = false;
  uint32_t m_uPreviousColour = 0xFFFFFFFFu;
  bool m_bQuickClear = false;
  GXColor m_oFogColour = {};
  CBitFont m_oFont;
};

TEST_F(CTextItemPictureTest, JustifiedLinesShadowsAndTheHighlight) {
  CTextItem left, right, centre, disabled, selected, boxed;
  line(left, "Left line", eJustifyText_Left, 40.0f, 40.0f);
  line(right, "Right line", eJustifyText_Right, 600.0f, 80.0f);
  line(centre, "Centred line", eJustifyText_Center, 320.0f, 120.0f);
  centre.setShadowColor(0xFFC03030);
  line(disabled, "Disabled", eJustifyText_Left, 40.0f, 160.0f);
  disabled.m_bEnabled = false;
  line(selected, "Selected", eJustifyText_Center, 320.0f, 200.0f);
  line(boxed, "Boxed", eJustifyText_Left, 40.0f, 240.0f);
  boxed.m_bBackgroundBox = true;
  boxed.setFontScale(2.0f);
  left.render(false);
  right.render(false);
  centre.render(false);
  disabled.render(false);
  selected.renderSelected();
  boxed.render(false);
  CBitFont::flushAllFonts();
  APIDLLtoggle();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_EQ(picture.nWidth, 640);
  // The text is there, and the highlight's blue under the selected line.
  int lit = 0;
  for (size_t i = 0; i < picture.oRgb.size(); i += 3) lit += picture.oRgb[i] > 128;
  EXPECT_GT(lit, 300);
  // The highlight's blue (half over black) behind the selected and the boxed lines only.
  EXPECT_GT(bluePixels(picture, 260, 170, 380, 200), 20) << "selected";
  EXPECT_GT(bluePixels(picture, 130, 215, 240, 230), 500) << "boxed";
  EXPECT_EQ(bluePixels(picture, 0, 20, 640, 165), 0) << "the plain lines";
  expectGoldenPicture(picture, "tests/game/ui/menus/golden", "text-items");
}

}  // namespace

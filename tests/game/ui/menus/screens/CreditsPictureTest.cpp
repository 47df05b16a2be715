// The credits as the graphics stand-in pictures them through the game's own back end, part
// way through their scroll: a header, two-column rows, single names and the rows fading at
// the top and bottom edges, over the dimmed fill, against a golden picture
// (GAME_UPDATE_GOLDEN=1 rewrites it).
#include "core/String.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/ui/menus/screens/CreditsRenderer.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/Texture.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"
#include "tests/render/AsciiTestFont.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tests/sdk/gx/GoldenPicture.h"
#include "tools/CreditsWriter.h"
#include "tools/TexturePainter.h"
#include "tools/TextureWriter.h"

#include <gtest/gtest.h>

namespace {

void failOnCreditsGXError(const char* message) { ADD_FAILURE() << "GX error: " << message; }

class CCreditsPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostUseManualClock(0);
    GXHostSetErrorHook(failOnCreditsGXError);
    GXHostSetLatency(0);
    m_bHadDevice = CMini3D::tempVertexBuffer != nullptr;
    CMini3D::init();
    DynamicString error;
    loadDLL(error);
    APImode = 1;
    APIDLLinit();
    wiiReInit(true);
    GXHostSetDrawing(true);
    m_bQuickClear = getQuickClear();
    setQuickClear(true);
    APIDLLsetViewport(0, 0, PIXX, PIXY);
    initTexture(kCreditsPictureTextureSlots);
    // The quick clear clears to the fog colour, which a game run before may have left.
    m_oPreviousFog = fogColor;
    fogColor = GXColor{0, 0, 0, 255};
    loadAsciiTestFont(m_oTitleFont, "creditstitle.fnt");
    loadAsciiTestFont(m_oRowFont, "creditsrow.fnt");
    m_poTitleFont = gTitleFont;
    m_poMediumFont = gMediumFont;
    gTitleFont = &m_oTitleFont;
    gMediumFont = &m_oRowFont;
    m_afWindow[0] = CMini3D::winX1, m_afWindow[1] = CMini3D::winY1;
    m_afWindow[2] = CMini3D::winX2, m_afWindow[3] = CMini3D::winY2;
    CMini3D::winX1 = 0.0f, CMini3D::winY1 = 0.0f, CMini3D::winX2 = 640.0f, CMini3D::winY2 = 480.0f;
    // The credits fade by the game's frame time.
    m_poPreviousGame = gGameBase;
    gGameBase = &gGame;
    m_fFrameTime = gGame.m_fRealFrameTime;
    // The fill the credits dim the screen with: a grey one, to be seen.
    STextureImage fill(8, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint8_t* texel = fill.at(x, y);
        texel[0] = texel[1] = texel[2] = 160;
      }
    STextureFileDesc texture;
    texture.payload = encodeTextureRGBA8(fill, 0);
    m_oDisc.write("art/ui/Panel/Common/GenericFill.tex", writeTextureFile(texture));
    APIDLLtoggle();
  }
  void TearDown() override {
    APIDLLfinishDMA();
    fogColor = m_oPreviousFog;
    gGame.m_fRealFrameTime = m_fFrameTime;
    gGameBase = m_poPreviousGame;
    CMini3D::winX1 = m_afWindow[0], CMini3D::winY1 = m_afWindow[1];
    CMini3D::winX2 = m_afWindow[2], CMini3D::winY2 = m_afWindow[3];
    gTitleFont = m_poTitleFont;
    gMediumFont = m_poMediumFont;
    m_oTitleFont.kill();
    m_oRowFont.kill();
    killTexture();
    resetTextureStages();
    setQuickClear(m_bQuickClear);
    GXHostSetDrawing(false);
    GXHostSetErrorHook(nullptr);
    OSHostSetClock(nullptr);
    if (!m_bHadDevice) CMini3D::kill();
  }
  static const int kCreditsPictureTextureSlots = 64;
  CTempDisc m_oDisc;
  bool m_bHadDevice = false;
  bool m_bQuickClear = false;
  GXColor m_oPreviousFog = {0, 0, 0, 255};
  CBitFont m_oTitleFont, m_oRowFont;
  CBitFont* m_poTitleFont = nullptr;
  CBitFont* m_poMediumFont = nullptr;
  float m_afWindow[4] = {};
  float m_fFrameTime = 0.0f;
  CGameBase* m_poPreviousGame = nullptr;
};

TEST_F(CCreditsPictureTest, PartWayThroughTheScroll) {
  std::vector<SCreditsWriterEntry> entries = {creditsHeader(0, "THE CREDITS"),
                                              creditsHeader(120, "Developed by Emberfall Games")};
  entries.push_back(creditsHeader(60, "Primary Team"));
  entries.push_back(creditsRow(38, "Ada Ashdown", "Lead Programmer"));
  entries.push_back(creditsRow(0, "Bram Brightwater", "Lead Artist"));
  entries.push_back(creditsRow(0, "", ""));
  entries.push_back(creditsRow(0, "Cora Calloway", ""));
  entries.push_back(creditsRow(0, "", "Dane Dunmore"));
  for (const char* name : {"Elin Ellery", "Faro Farrow", "Gile Greaves", "Hana Hollin", "Ivo Ingram", "Jessa Jessop",
                           "Kell Kettering", "Lio Lowell", "Mara Marlow", "Nils Northam"})
    entries.push_back(creditsRow(0, name, "Tester"));
  m_oDisc.write("world/credits.txt", writeCredits(entries));
  CCreditsRenderer credits;
  ASSERT_EQ(credits.nGetEntryCount(), 18);
  // The fade-in over (one long frame); the header scrolled well up, the last rows coming
  // in at the bottom.
  gGame.m_fRealFrameTime = 2.0f;
  credits.m_fScroll = 509.0f;
  credits.render();
  APIDLLtoggle();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_EQ(picture.nWidth, 640);
  EXPECT_EQ(credits.m_nFirstVisible, 1) << "the title has scrolled off";
  int lit = 0;
  for (size_t i = 0; i < picture.oRgb.size(); i += 3) lit += picture.oRgb[i] > 200;
  EXPECT_GT(lit, 200) << "the texts";
  expectGoldenPicture(picture, "tests/game/ui/menus/golden", "credits");
}

}  // namespace

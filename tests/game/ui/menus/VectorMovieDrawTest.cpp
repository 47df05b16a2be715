// A movie drawn by the kit through the graphics stand-in:
// shapes, a picture, a rotated and a faded clip, text in mapped fonts through the
// translator with an icon in place of its tag, and a list; the picture matches its
// golden one, the trace names the movie, a run's --shots pictures show it, and the back
// end takes its states back afterwards. The sample disc's save slots, in the game's font,
// keep a saved slot's line inside their list, and the extras' entries inside theirs, as the
// screen record counts it: an entry running past the list's panel is drawn over it.
#include "game/flow/ScreenRecord.h"
#include "kits/vectorui/GFxFontLib.h"
#include "kits/vectorui/GFxHost.h"
#include "kits/vectorui/GFxTranslator.h"
#include "tests/game/ui/menus/ScaleformFixture.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OSHost.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const char* const kDrawnMovie = R"(
movie 320 240 30 background 203050FF
bitmap icon "icon.tga"
tga "icon.tga" 16 16 button A 3C78D8FF FFFFFFFF
fill 10 10 100 40 FF0000FF
outline 120 10 80 40 00FF00FF 3
image icon 210 10 32 32
clip spinner at 270 40 rotation 30
  fill -15 -15 30 30 FFFF00FF
end
clip faded at 10 60 alpha 50
  fill 0 0 100 30 404040FF
end
text title at 10 100 size 18 box 300 30 font "$GameFont1" colour FFFFFFFF value "$hello"
text fallback at 10 136 size 12 box 300 20 colour FFC040FF value "no font here"
clip list at 10 160
  component list width 200 rowheight 20 rows 3 font "$GameFont2" size 14 colour FFFFFFFF highlight 3C78D8FF back 00000080
end
action 1 setup
function setup
  newArray r0
  newObject r1
  setMember r1 "subString" "<A>"
  setMember r1 "image" %icon
  append r0 r1
  call @this.title "setImageSubstitutions" r0
  append @this.list.m_aszListItems "$one"
  append @this.list.m_aszListItems "Two"
  setMember @this.list "selectedIndex" 1
end
)";

class CDrawTranslator : public GFxTranslator {
 public:
  unsigned GetCaps() const override { return Cap_StripTrailingNewLines; }
  void Translate(TranslateInfo* info) override {
    const std::u16string key = info->GetKey();
    if (key == u"$hello") info->SetResult(u"Hello <A> World");
    if (key == u"$one") info->SetResult(u"One");
  }
};

alignas(32) uint8_t s_drawFifo[64 << 10];
alignas(32) uint8_t s_drawFrameBuffer[640 * 480 * 2];
std::vector<std::string> s_drawErrors;
void collectDrawError(const char* message) { s_drawErrors.push_back(message); }

// The graphics processor alone, as the kit finds it: a 640 x 480 frame cleared to black
// and copied out after each drawing; the glue on a disc of its own with the game's fonts
// and a translator, and a view of the drawn movie filling the frame.
class CVectorMovieDrawTest : public CScaleformTest {
 protected:
  void SetUp() override {
    CScaleformTest::SetUp();
    OSHostUseManualClock(0);
    s_drawErrors.clear();
    GXHostSetErrorHook(collectDrawError);
    GXInit(s_drawFifo, sizeof s_drawFifo);
    GXHostSetDrawing(true);
    GXSetScissor(0, 0, 640, 480);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 480);
    GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
    GXCopyDisp(s_drawFrameBuffer, 1);
    startMovie();
  }
  void TearDown() override {
    CScaleformTest::TearDown();
    GXHostSetDrawing(false);
    GXHostSetErrorHook(nullptr);
    OSHostSetClock(nullptr);
    EXPECT_EQ(s_drawErrors, std::vector<std::string>());
  }

  // The built disc's font movie and the given menu movie on the test's disc, the font
  // library of the kit taking the game's fonts from the first; false with a failure noted.
  bool useBuiltMenu(const char* menuFile) {
    const std::string built = std::string(GAME_BINARY_DIR) + "/disc/flash/";
    for (const char* file : {"common/fonts_en.gfx", menuFile}) {
      std::ifstream in(built + file, std::ios::binary);
      EXPECT_TRUE(in) << file;
      if (!in) return false;
      m_oDisc.write(std::string("flash/") + file, Bytes(std::istreambuf_iterator<char>(in), {}));
    }
    GFxMovieDef* fontMovie = load("flash\\common\\fonts_en.swf");
    EXPECT_NE(fontMovie, nullptr) << m_szLoadError;
    if (fontMovie == nullptr) return false;
    GFxFontLib* library = new GFxFontLib;
    library->AddFontsFrom(fontMovie, true);
    loader->SetState(GFxState::State_FontLib, library);
    library->Release();
    return true;
  }

  void startMovie() {
    writeMovie("flash/draw.gfx", kDrawnMovie);
    SVmMovie fonts;
    fonts.oDefs.resize(1);
    fonts.oFonts = {makeVectorFont("Folio Std Bold Condensed", "folio"), makeVectorFont("Stencil", "stencil")};
    m_oDisc.write("flash/fonts.gfx", writeVectorMovie(fonts));
    startKit();
    renderer->SetDependentVideoMode(&GXNtsc480IntDf, renderSync, 0, nullptr);
    GFxMovieDef* fontMovie = load("flash\\fonts.swf");
    ASSERT_NE(fontMovie, nullptr);
    GFxFontLib* library = new GFxFontLib;
    library->AddFontsFrom(fontMovie, true);
    GFxFontMap* map = new GFxFontMap;
    map->MapFont("$GameFont1", "Folio Std Bold Condensed", GFxFontMap::MFF_Original, 1.0f, 0.0f, 0.0f);
    map->MapFont("$GameFont2", "Stencil", GFxFontMap::MFF_Original, 1.0f, 0.0f, 0.0f);
    CDrawTranslator* translator = new CDrawTranslator;
    loader->SetState(GFxState::State_FontLib, library);
    loader->SetState(GFxState::State_FontMap, map);
    loader->SetState(GFxState::State_Translator, translator);
    library->Release();
    map->Release();
    translator->Release();
    m_poView = start("flash\\draw.swf");
    ASSERT_NE(m_poView, nullptr) << m_szLoadError;
    m_poView->SetViewport(GViewport(640, 480, 0, 0, 640, 480));
    GFxValue faded;
    m_poView->GetVariable(&faded, "_root.faded");
    GRenderer::Cxform reddened;
    reddened.M_[GRenderer::Cxform::R_Index][1] = 100.0f;
    faded.SetCxform(reddened);
  }

  void drawFrame() {
    CScaleformGFx::beginRendering();
    m_poView->Display();
    CScaleformGFx::endRendering();
    GXCopyDisp(s_drawFrameBuffer, 1);
    GXDrawDone();
  }

  GFxMovieView* m_poView = nullptr;
};

TEST_F(CVectorMovieDrawTest, TheMovieMatchesItsGoldenPicture) {
  drawFrame();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_EQ(picture.nWidth, 640);
  expectGoldenPicture(picture, "tests/game/ui/menus/golden", "vector-movie");
  const SGXFrameRecord* frame = GXHostFinishedFrame(0);
  ASSERT_NE(frame, nullptr);
  ASSERT_FALSE(frame->oNotes.empty());
  EXPECT_EQ(frame->oNotes[0].szText, "vector-UI _level0 flash\\draw.gfx");
}

TEST_F(CVectorMovieDrawTest, TheBackEndTakesItsStatesBackAfterTheKitsFrame) {
  CScaleformGFx::beginRendering();
  m_poView->Display();
  GXVtxDescList list[GX_VA_MAX_ATTR + 1];
  GXGetVtxDescv(list);
  EXPECT_EQ(list[0].attr, GX_VA_POS);
  EXPECT_EQ(list[1].attr, GX_VA_CLR0);
  EXPECT_EQ(list[2].attr, GX_VA_TEX0);
  EXPECT_EQ(list[3].attr, GX_VA_NULL) << "the kit's own descriptors";
  forceStateChanges = false;
  CScaleformGFx::endRendering();
  EXPECT_TRUE(forceStateChanges) << "the device sends every state again";
  // Outside the renderer's frame the kit draws nothing and says so.
  GXHostResetRecords();
  m_poView->Display();
  EXPECT_EQ(GXHostCurrentFrame().nDraws, 0);
  EXPECT_NE(m_poLog->m_vecLines.back().find("between BeginFrame and EndFrame"), std::string::npos);
}

TEST_F(CVectorMovieDrawTest, TheRunsPicturesShowTheMovie) {
  // As a run with --shots=DIR has it: the option read when the processor starts.
  const std::string folder = std::string(GAME_BINARY_DIR) + "/vector-movie-shots";
  std::filesystem::remove_all(folder);
  OSHostSetOption("shots", folder.c_str());
  GXInit(s_drawFifo, sizeof s_drawFifo);
  OSHostSetOption("shots", nullptr);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  drawFrame();
  GXHostSetShots(nullptr, 1);
  GXHostSetDrawing(true);
  std::vector<std::filesystem::path> shots;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) shots.push_back(entry.path());
  ASSERT_EQ(shots.size(), 1u);
  SGXPicture shot;
  std::string error;
  ASSERT_TRUE(GXHostReadPng(shots[0].string().c_str(), shot, error)) << error;
  // The red rectangle at (10, 10) of the 320 x 240 stage, shown at twice its size.
  const size_t at = (static_cast<size_t>(50) * shot.nWidth + 100) * 3;
  EXPECT_EQ(shot.oRgb[at], 255);
  EXPECT_EQ(shot.oRgb[at + 1], 0);
  EXPECT_EQ(shot.oRgb[at + 2], 0);
  std::filesystem::remove_all(folder);
}

// What the kit tells a listener it draws, for the game's record of the screen: each text
// once, with the box its letters cover; each panel (a fill, each side of an outline) with
// its clip's path; the shapes of a clip that cover the stage together marked as such;
// nothing that does not show (a transparent clip, a shape off the screen).
const char* const kRecordedMovie = R"(
movie 320 240 30
clip veil
  fill 0 0 320 120 00000080
  fill 0 120 320 120 00000080
end
clip box at 20 20
  fill 0 0 100 40 101828FF
  outline 0 0 100 40 FFFFFFFF 2
  text label at 4 4 box 92 20 size 12 colour FFFFFFFF value "Hi there"
  clip hidden alpha 0
    fill 0 0 10 10 FFFFFFFF
  end
end
clip away at 1000 0
  fill 0 0 10 10 FFFFFFFF
end
clip glass at 150 20
  fill 0 0 40 40 101828E0
end
clip faded at 200 20 alpha 50
  fill 0 0 40 40 101828FF
end
)";

struct SDrawnCopy {
  bool bText;
  float afBox[4];
  std::string szText;
  const void* poClip;
  const void* poMovieRoot;
  bool bCoversStage;
  bool bOpaque;
};

void copyDrawn(const GFxHostDrawn& drawn, void* user) {
  static_cast<std::vector<SDrawnCopy>*>(user)->push_back(
      {drawn.bText, {drawn.afBox[0], drawn.afBox[1], drawn.afBox[2], drawn.afBox[3]}, drawn.pszText, drawn.poClip,
       drawn.poMovieRoot, drawn.bCoversStage, drawn.bOpaque});
}

TEST_F(CVectorMovieDrawTest, WhatIsDrawnGoesToTheListener) {
  writeMovie("flash/recorded.gfx", kRecordedMovie);
  GFxMovieView* view = start("flash\\recorded.swf");
  ASSERT_NE(view, nullptr) << m_szLoadError;
  view->SetViewport(GViewport(640, 480, 0, 0, 640, 480));
  std::vector<SDrawnCopy> drawn;
  GFxHostSetDrawnListener(copyDrawn, &drawn);
  CScaleformGFx::beginRendering();
  view->Display();
  CScaleformGFx::endRendering();
  GFxHostSetDrawnListener(nullptr, nullptr);
  CScaleformGFx::beginRendering();
  view->Display();
  CScaleformGFx::endRendering();
  // The stage is shown at twice its size: the box at (20, 20) of it stands at (40, 40).
  ASSERT_EQ(drawn.size(), 11u) << "the movie's background, two halves of the veil, the box, the four sides of its "
                                  "outline, the text, the glass and the faded box";
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(drawn[i].bText);
    EXPECT_TRUE(drawn[i].bCoversStage) << "the background, and the veil's shapes together, cover the stage";
    EXPECT_EQ(drawn[i].szText, i == 0 ? "" : "_level0.veil");
  }
  const float boxes[5][4] = {
      {40, 40, 240, 120}, {40, 40, 240, 44}, {40, 116, 240, 120}, {40, 44, 44, 116}, {236, 44, 240, 116}};
  for (int i = 3; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(drawn[i].bText);
    EXPECT_FALSE(drawn[i].bCoversStage);
    EXPECT_EQ(drawn[i].szText, "_level0.box");
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(drawn[i].afBox[k], boxes[i - 3][k]);
  }
  const SDrawnCopy& text = drawn[8];
  EXPECT_TRUE(text.bText);
  EXPECT_EQ(text.szText, "Hi there");
  EXPECT_EQ(text.poClip, drawn[3].poClip) << "the text field's clip";
  EXPECT_EQ(text.poMovieRoot, drawn[1].poMovieRoot);
  EXPECT_NE(text.poClip, text.poMovieRoot);
  // The letters, inside the field's box (48, 48)-(232, 88), not the box itself.
  EXPECT_GT(text.afBox[0], 48.0f);
  EXPECT_GT(text.afBox[1], 48.0f);
  EXPECT_LT(text.afBox[2], 160.0f);
  EXPECT_LT(text.afBox[3], 88.0f);
  EXPECT_GT(text.afBox[2] - text.afBox[0], 20.0f);
  // Only a fill at full alpha hides what lies under it: not the veil, the glass's nor a
  // fill of full alpha in a clip at half.
  EXPECT_FALSE(drawn[1].bOpaque) << "the veil";
  EXPECT_TRUE(drawn[3].bOpaque) << "the box";
  EXPECT_FALSE(text.bOpaque);
  EXPECT_EQ(drawn[9].szText, "_level0.glass");
  EXPECT_FALSE(drawn[9].bOpaque);
  EXPECT_EQ(drawn[10].szText, "_level0.faded");
  EXPECT_FALSE(drawn[10].bOpaque);
}

// The sample disc's save slots with the game's own font: a used slot's line, as long as
// its save date makes it, stays inside the list and short of the slot's detail box.
TEST_F(CVectorMovieDrawTest, ASavedSlotsLineFitsTheSaveSlotsList) {
  ASSERT_TRUE(useBuiltMenu("frontend/SaveGameScreen.gfx"));
  GFxMovieView* slots = start("flash\\frontend\\SaveGameScreen.swf");
  ASSERT_NE(slots, nullptr) << m_szLoadError;
  slots->SetViewport(GViewport(640, 480, 0, 0, 640, 480));
  EXPECT_TRUE(slots->Invoke("_root.scrollingList.vAddListItem", "%s", "Saved 12/31/26 - 23:59:59"));
  GFxValue list, detail;
  ASSERT_TRUE(slots->GetVariable(&list, "_root.scrollingList._y"));
  ASSERT_TRUE(slots->GetVariable(&detail, "_root.slotDetailContainer._x"));
  CScaleformGFx::beginRendering();
  slots->Display();
  CScaleformGFx::endRendering();
  GXCopyDisp(s_drawFrameBuffer, 1);
  GXDrawDone();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_EQ(picture.nWidth, 640);
  // The first row's text is white; the detail box and the list's edge are blue.
  const int top = static_cast<int>(list.GetNumber()), left = static_cast<int>(detail.GetNumber());
  int white = 0;
  for (int y = top; y < top + 48; ++y)
    for (int x = left - 8; x < left + 40; ++x) {
      const uint8_t* rgb = &picture.oRgb[(static_cast<size_t>(y) * picture.nWidth + x) * 3];
      white += rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200 ? 1 : 0;
    }
  EXPECT_EQ(white, 0) << "text at the slot's detail box, x " << left;
}

// What the kit draws, noted in a screen record as the game notes it (the view fills the
// frame buffer, so its pixels are the record's).
void noteDrawnInRecord(const GFxHostDrawn& drawn, void* user) {
  if (drawn.bCoversStage) {
    static_cast<CScreenRecord*>(user)->vNoteVeil();
    return;
  }
  static_cast<CScreenRecord*>(user)->vNoteBox(drawn.bText ? CScreenRecord::eText : CScreenRecord::ePanel,
                                              drawn.pszText, drawn.afBox[0], drawn.afBox[1], drawn.afBox[2],
                                              drawn.afBox[3], drawn.poClip, drawn.poMovieRoot, drawn.bOpaque);
}

// The sample disc's options menu, which the extras use, in the game's font: the extras'
// four entries, each in turn on the highlight bar, stand inside the list; an entry longer
// than the list is wide runs past its panel and its bar, and the screen record counts the
// frame, naming the entry and the panel.
TEST_F(CVectorMovieDrawTest, TheExtrasEntriesFitTheirListAndOneRunningPastItCounts) {
  ASSERT_TRUE(useBuiltMenu("frontend/OptionsMainMenuScreen.gfx"));
  struct SCase {
    const char* szLongest;
    int nFrames;
  };
  const SCase cases[] = {{"Character Dossiers", 0}, {"Character Dossiers Of Every Friend And Foe", 4}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szLongest);
    GFxMovieView* menu = start("flash\\frontend\\OptionsMainMenuScreen.swf");
    ASSERT_NE(menu, nullptr) << m_szLoadError;
    menu->SetViewport(GViewport(640, 480, 0, 0, 640, 480));
    for (const char* entry : {c.szLongest, "Concept Art", "Skins", "Credits"})
      EXPECT_TRUE(menu->Invoke("_root.scrollingList.vAddListItem", "%s", entry));
    CScreenRecord record;
    record.vReset();
    for (int selected = 0; selected < 4; ++selected) {
      GFxValue list;
      ASSERT_TRUE(menu->GetVariable(&list, "_root.scrollingList"));
      list.SetMember("selectedIndex", GFxValue(static_cast<double>(selected)));
      record.vOpenFrame();
      GFxHostSetDrawnListener(noteDrawnInRecord, &record);
      CScaleformGFx::beginRendering();
      menu->Display();
      CScaleformGFx::endRendering();
      record.vCloseFrame(true);
    }
    EXPECT_EQ(record.nFrames(), c.nFrames);
    if (c.nFrames > 0) {
      EXPECT_EQ(std::string(record.szFirst(0)), "panel _level0.scrollingList");
      EXPECT_EQ(std::string(record.szFirst(1)), std::string("\"") + c.szLongest + "\"");
    }
  }
}

}  // namespace

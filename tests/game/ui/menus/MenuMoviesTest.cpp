// The sample disc's menu and HUD movies keep the contract the game relies on: the
// container's functions load its dependencies and report them, the button-icon library
// gives its bitmap array and binds tags to buttons, the dialog answers, the HUD reports
// every control it loads, and the font movie exports the game's two fonts.
#include "kits/vectorui/GFxFontLib.h"
#include "sdk/dvd/DVDHost.h"
#include "tests/game/ui/menus/ScaleformFixture.h"

namespace {

// These tests read the built sample disc directly, not a copy, so they must not write to it. The
// disc root is global to the process, which is why it is saved and put back around each test.
class CMenuMoviesTest : public CScaleformTest {
 protected:
  void SetUp() override {
    CScaleformTest::SetUp();
    m_szPrevious = DVDHostGetRoot();
    // The root has to be set after the base SetUp and before any movie is loaded, as paths such as
    // "flash\\frontend\\..." are looked up below it.
    DVDHostSetRoot((std::string(GAME_BINARY_DIR) + "/disc").c_str());
    startKit(0x200000, 0x200000);
  }
  void TearDown() override {
    CScaleformTest::TearDown();
    DVDHostSetRoot(m_szPrevious.c_str());
  }
  // The names of the calls the movie made since the last clear.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // A recorded call reads "name(args)". If there is no "(", find gives npos and substr keeps the
    // whole text.
    for (const std::string& call : m_poInterface->m_vecCalls) out.push_back(call.substr(0, call.find('(')));
    return out;
  }
  // Only the call list is emptied; the last arguments and the log lines stay as they were.
  void clearNames() { m_poInterface->m_vecCalls.clear(); }
  GFxValue variable(GFxMovieView* view, const char* path) {
    GFxValue value;
    view->GetVariable(&value, path);
    return value;
  }
  std::string m_szPrevious;
};

TEST_F(CMenuMoviesTest, TheContainerLoadsItsDependenciesAndReportsEach) {
  GFxMovieView* view = start("flash\\frontend\\FrontEndContainer.swf");
  ASSERT_NE(view, nullptr) << m_szLoadError;
  EXPECT_TRUE(view->Invoke("_root.vLoadDependencyIntoObject", "%s, %s", "WiiButtonIconLibrary.swf", "ButtonIcons"));
  EXPECT_TRUE(view->Invoke("_root.vLoadDependencyIntoObject", "%s, %s", "FrontEndBackground.swf", "Background"));
  EXPECT_TRUE(view->Invoke("_root.vLoadDependencyIntoLevel", "%s, %d", "MouseCursor.swf", 999));
  EXPECT_EQ(names(), std::vector<std::string>()) << "loads complete at the next Advance";
  // Invoke only queues a load. Advance completes it even with a step of 0 seconds, so no time
  // needs to pass.
  view->Advance(0.0f);
  EXPECT_EQ(names(), (std::vector<std::string>{"screen_loaded", "screen_loaded", "screen_loaded"}));
  // Three callbacks arrived but there is one argument: m_vecArgs holds those of the latest call
  // only.
  ASSERT_EQ(m_poInterface->m_vecArgs.size(), 1u);
  EXPECT_TRUE(m_poInterface->m_vecArgs[0].IsDisplayObject()) << "each with the movie's root clip";
  EXPECT_EQ(m_poLog->m_vecLines, std::vector<std::string>());

  GFxValue icons = variable(view, "_level0.ButtonIcons.m_abmpButtonIcons");
  ASSERT_TRUE(icons.IsArray());
  EXPECT_EQ(icons.GetArraySize(), 8u);
  GFxValue first, tag, image;
  ASSERT_TRUE(icons.GetElement(0, &first));
  first.GetMember("subString", &tag);
  EXPECT_STREQ(tag.GetString(), "<WII_A>");
  EXPECT_TRUE(first.GetMember("image", &image));
  EXPECT_TRUE(image.IsObject());
  // The HUD's tags are bound to the player's buttons by letter; an unknown letter shows none.
  const GFxValue bind[3] = {GFxValue("<ATTACK>"), GFxValue("B"), GFxValue(0)};
  // This form passes a ready array of values where the others use a format string. Binding a tag
  // adds an entry, so the array grows from 8 to 9.
  EXPECT_TRUE(view->Invoke("ButtonIcons.vSetButtonIcon", nullptr, bind, 3));
  EXPECT_EQ(icons.GetArraySize(), 9u);

  // The cursor in _level999 follows the mouse.
  EXPECT_TRUE(variable(view, "_level999").IsDisplayObject());
  // The viewport is set to 640 by 480 at the origin so that the mouse position 120, 80 can be
  // expected unchanged in the movie's coordinates.
  view->SetViewport(GViewport(640, 480, 0, 0, 640, 480));
  view->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 120, 80));
  EXPECT_EQ(variable(view, "_level999.arrow._x").GetNumber(), 120.0);
  EXPECT_EQ(variable(view, "_level999.arrow._y").GetNumber(), 80.0);

  // A screen that is not on the disc is reported in the log and loads nothing.
  clearNames();
  // The call succeeds although the file is missing, because the function itself exists. The
  // failure shows only after the Advance, as a log line and no callback, so a caller waiting for
  // "screen_loaded" would get none.
  EXPECT_TRUE(view->Invoke("_root.vPushScreen", "%s", "NoSuchScreen.swf"));
  view->Advance(0.0f);
  EXPECT_EQ(names(), std::vector<std::string>());
  ASSERT_EQ(m_poLog->m_vecLines.size(), 1u);
  EXPECT_NE(m_poLog->m_vecLines[0].find("'NoSuchScreen.gfx' does not open"), std::string::npos);

  EXPECT_TRUE(view->Invoke("_root.vClearClassDefinitions", ""));
  EXPECT_TRUE(view->Invoke("_root.vUnloadDependencies", ""));
  EXPECT_TRUE(variable(view, "_level0.ButtonIcons").IsUndefined());
  EXPECT_TRUE(variable(view, "_level999").IsUndefined());
  EXPECT_TRUE(variable(view, "_level0.Background").IsDisplayObject()) << "the background's place stays";
}

TEST_F(CMenuMoviesTest, TheContainersDialogOpensAnswersAndCloses) {
  GFxMovieView* view = start("flash\\frontend\\FrontEndContainer.swf");
  ASSERT_NE(view, nullptr) << m_szLoadError;
  // The arguments go through a variable argument list, where "%s" needs a const char*; a bare
  // nullptr would be passed as a void*, hence the cast.
  EXPECT_TRUE(view->Invoke("_root.vOpenDialog", "%s, %s, %s, %s, %s, %d", "", "$ui_dialog_001",
                           "$ui_dialogresponse_001", "$ui_dialogresponse_002", static_cast<const char*>(nullptr), 1));
  // Key 37 moves the focus and key 13 answers with the focused button, so the result's argument is
  // 0 after the move.
  view->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, 37));
  view->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, 13));
  EXPECT_EQ(names(), (std::vector<std::string>{"dialog_focus_change", "dialog_result"}));
  EXPECT_EQ(m_poInterface->m_vecArgs[0].GetNumber(), 0.0);
  EXPECT_TRUE(view->Invoke("_root.vCloseDialog", ""));
  // The close is reported by the movie at its next Advance, not from inside vCloseDialog.
  view->Advance(0.0f);
  EXPECT_EQ(names().back(), "dialog_closed");
}

TEST_F(CMenuMoviesTest, TheHudReportsEveryControlItLoadsOrCannotLoad) {
  GFxMovieView* view = start("flash\\ingame\\HudContainer.swf");
  ASSERT_NE(view, nullptr) << m_szLoadError;
  EXPECT_TRUE(view->Invoke("_root.vLoadHudControlIntoObject", "%s, %s", "WiiButtonIconLibrary.swf", "ButtonIcons"));
  view->Advance(0.0f);
  EXPECT_EQ(names(), std::vector<std::string>{"control_loaded"});
  EXPECT_TRUE(variable(view, "_level0.ButtonIcons.m_abmpButtonIcons").IsArray());
  // Unlike a missing screen in the front-end container, a missing HUD control still calls back,
  // with an undefined argument. The list was not cleared, so the second "control_loaded" is this
  // one.
  EXPECT_TRUE(view->Invoke("_root.vLoadHudControlIntoLevel", "%s, %d", "controls\\NoSuchControl.swf", 1));
  view->Advance(0.0f);
  EXPECT_EQ(names(), (std::vector<std::string>{"control_loaded", "control_loaded"}));
  EXPECT_TRUE(m_poInterface->m_vecArgs[0].IsUndefined()) << "a control the disc lacks still reports";
}

TEST_F(CMenuMoviesTest, TheFontMovieExportsTheGamesFonts) {
  GFxMovieDef* fonts = load("flash\\common\\fonts_en.swf");
  ASSERT_NE(fonts, nullptr) << m_szLoadError;
  GFxFontLib* library = new GFxFontLib;
  EXPECT_TRUE(library->AddFontsFrom(fonts, true));
  // The index starts at -1 so that the 0 checked below must have been written by FindFont.
  int index = -1;
  EXPECT_EQ(library->FindFont("Folio Std Bold Condensed", index), fonts);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(library->FindFont("stencil", index), fonts) << "names match in any case";
  // "$GameFont1" is not a name the movie exports, and the library does not translate it, so the
  // lookup finds nothing.
  EXPECT_EQ(library->FindFont("$GameFont1", index), nullptr);
  // The library is reference counted, so it is released rather than deleted, and this has to
  // happen before TearDown ends the kit.
  library->Release();
}

}  // namespace

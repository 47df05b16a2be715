// The concept-art gallery and viewer: pages of 21 tiles (17 on the last), locked tiles by
// the unlocked count, page changes at the edges and by the stepper, the viewer's piece
// names and stepping, and indexes from the movie that lie outside the pieces.
#include "game/flow/GameDebugKeys.h"
#include "game/ui/menus/screens/ConceptArtMenuScreen.h"
#include "game/ui/menus/screens/ConceptArtViewerScreen.h"
#include "game/ui/menus/screens/ExtrasScreen.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"

namespace {

class CConceptArtScreensTest : public CFrontEndScreenTest {
 protected:
  void TearDown() override {
    gDebugShowAllConceptArt = false;
    CFrontEndScreenTest::TearDown();
  }
  // The gallery as the extras open it, with the unlocked count.
  ConceptArtMenuScreen* openGallery(int unlocked) {
    gPersistentData->m_nConceptArtUnlocked = unlocked;
    if (!openExtras()) return nullptr;
    fire("list_item_selected", double(ExtrasScreen::eItem_ConceptArt));
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<ConceptArtMenuScreen*>(top());
  }
  // The viewer opened on an unlocked tile of the gallery's current page.
  ConceptArtViewerScreen* openViewer(int tile) {
    fire("list_item_selected", tile);
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<ConceptArtViewerScreen*>(top());
  }
  // The tile list's items and their "locked" properties as the kit holds them.
  static std::vector<bool> lockedTiles(const ConceptArtMenuScreen& gallery) {
    std::vector<bool> locked;
    GFxValue items, properties;
    gallery.m_oTileList.GetMember("m_aszListItems", &items);
    gallery.m_oTileList.GetMember("m_aoItemProperties", &properties);
    for (unsigned i = 0; i < items.GetArraySize(); ++i) {
      GFxValue property, value;
      properties.GetElement(i, &property);
      property.GetMember("locked", &value);
      locked.push_back(value.GetBool());
    }
    return locked;
  }
  static double member(const GFxValue& clip, const char* name) {
    GFxValue value;
    clip.GetMember(name, &value);
    return value.GetNumber();
  }
  static bool flag(const GFxValue& clip, const char* name) {
    GFxValue value;
    clip.GetMember(name, &value);
    return value.GetBool();
  }
};

TEST_F(CConceptArtScreensTest, PagesHoldTwentyOneTilesAndTheLastSeventeenLockedByTheCount) {
  ConceptArtMenuScreen* gallery = openGallery(30);
  ASSERT_NE(gallery, nullptr);
  EXPECT_EQ(text(gallery->m_oHeaderLabel), "$ui_ca_header");
  EXPECT_EQ(gallery->m_oOptionStepper.IsObject(), true);
  GFxValue pages;
  gallery->m_oOptionStepper.GetMember("m_aszOptions", &pages);
  ASSERT_EQ(pages.GetArraySize(), 7u);
  GFxValue first;
  pages.GetElement(0, &first);
  EXPECT_STREQ(first.GetString(), "ui_ca_page 1") << "the localised word (here the key) and the number";

  std::vector<bool> locked = lockedTiles(*gallery);
  ASSERT_EQ(locked.size(), 21u);
  for (int t = 0; t < 21; ++t) EXPECT_FALSE(locked[t]) << t;
  // Falling off the right edge shows the second page: pieces 21 to 41, the first 9 unlocked.
  EXPECT_TRUE(fire("tile_list_fell_off_right", 1.0));
  EXPECT_EQ(gallery->m_nPage, 1);
  locked = lockedTiles(*gallery);
  ASSERT_EQ(locked.size(), 21u);
  for (int t = 0; t < 21; ++t) EXPECT_EQ(locked[t], t >= 9) << t;
  EXPECT_EQ(member(gallery->m_oTileList, "selectedIndex"), 7.0) << "column 0 of row 1";
  // The stepper to the last page keeps the focus on the stepper.
  EXPECT_TRUE(fire("option_stepper_value_changed", 6.0));
  EXPECT_EQ(gallery->m_nPage, 6);
  EXPECT_EQ(lockedTiles(*gallery).size(), 17u) << "pieces 126 to 142";
  EXPECT_TRUE(flag(gallery->m_oOptionStepper, "focused"));
  EXPECT_FALSE(flag(gallery->m_oTileList, "focused"));
  // The ends keep their page.
  EXPECT_TRUE(fire("tile_list_fell_off_right", 0.0));
  EXPECT_EQ(gallery->m_nPage, 6);
  for (int page = 5; page >= 0; --page) {
    EXPECT_TRUE(fire("tile_list_fell_off_left", 2.0));
    EXPECT_EQ(gallery->m_nPage, page);
  }
  EXPECT_EQ(member(gallery->m_oTileList, "selectedIndex"), 20.0) << "the last column of row 2";
  EXPECT_TRUE(fire("tile_list_fell_off_left", 0.0));
  EXPECT_EQ(gallery->m_nPage, 0);
  // A page the stepper cannot have is ignored.
  for (double page : {7.0, -1.0, 1e12}) {
    EXPECT_TRUE(fire("option_stepper_value_changed", page));
    EXPECT_EQ(gallery->m_nPage, 0) << page;
  }
}

TEST_F(CConceptArtScreensTest, OnlyAnUnlockedTileOpensTheViewer) {
  ConceptArtMenuScreen* gallery = openGallery(0);
  ASSERT_NE(gallery, nullptr);
  for (bool bLocked : lockedTiles(*gallery)) EXPECT_TRUE(bLocked);
  for (double tile : {0.0, 20.0, 21.0, -1.0}) {
    EXPECT_TRUE(fire("list_item_selected", tile));
    EXPECT_EQ(gallery->m_eScreenState, FlashScreenBase::eScreenState_Active) << tile;
    EXPECT_EQ(gallery->m_nSelectedArt, -1) << tile;
  }
  m_poMenus->exitMenuSystem();

  gallery = openGallery(25);
  ASSERT_NE(gallery, nullptr);
  EXPECT_TRUE(fire("tile_list_fell_off_right", 0.0));
  EXPECT_TRUE(fire("list_item_selected", 4.0));
  EXPECT_EQ(gallery->m_eScreenState, FlashScreenBase::eScreenState_Active) << "piece 25 is locked";
  ConceptArtViewerScreen* viewer = openViewer(3);
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(gallery->m_nSelectedArt, 24);
  EXPECT_EQ(viewer->m_nArt, 24);
  EXPECT_FALSE(viewer->m_bArtPending) << "the first frame asked for the piece";
  // Back: the gallery returns on the page it left.
  press(kButtonB);
  step();
  releasePad();
  EXPECT_TRUE(flag(viewer->m_oOptionStepper, "disabled"));
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  ASSERT_EQ(top(), gallery);
  EXPECT_EQ(gallery->m_nPage, 1);
  EXPECT_EQ(lockedTiles(*gallery).size(), 21u);
}

TEST_F(CConceptArtScreensTest, TheViewerStepsThroughTheUnlockedPiecesByName) {
  ASSERT_NE(openGallery(12), nullptr);
  GFxHostClearRecords();
  ConceptArtViewerScreen* viewer = openViewer(11);
  ASSERT_NE(viewer, nullptr);
  GFxValue options;
  viewer->m_oOptionStepper.GetMember("m_aszOptions", &options);
  ASSERT_EQ(options.GetArraySize(), 12u);
  GFxValue option;
  options.GetElement(1, &option);
  EXPECT_STREQ(option.GetString(), "2 / 143");
  EXPECT_EQ(member(viewer->m_oOptionStepper, "selectedIndex"), 11.0);
  std::vector<std::string> loads = records("vLoadArt");
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_NE(loads[0].find("ConceptArtScreens\\ConceptArt_012.swf"), std::string::npos) << loads[0];

  // From the last unlocked piece to the first plays "next"; back from the first, "previous".
  const struct {
    double fValue;
    const char* szFrame;
    const char* szFile;
  } steps[] = {{0.0, "next", "ConceptArt_001.swf"}, {11.0, "previous", "ConceptArt_012.swf"},
               {10.0, "previous", "ConceptArt_011.swf"}, {11.0, "next", "ConceptArt_012.swf"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.fValue);
    GFxHostClearRecords();
    EXPECT_TRUE(fire("option_stepper_value_changed", s.fValue));
    EXPECT_EQ(viewer->m_nArt, int(s.fValue));
    const std::vector<std::string> frames = records("GotoAndPlay");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find(s.szFrame), std::string::npos) << frames[0];
    EXPECT_EQ(records("vUnloadArt").size(), 1u);
    loads = records("vLoadArt");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_NE(loads[0].find(s.szFile), std::string::npos) << loads[0];
  }
  // A piece that is locked, or none at all, changes nothing.
  GFxHostClearRecords();
  for (double value : {12.0, 142.0, -1.0}) {
    EXPECT_TRUE(fire("option_stepper_value_changed", value));
    EXPECT_EQ(viewer->m_nArt, 11) << value;
  }
  EXPECT_TRUE(records("vLoadArt").empty());
}

TEST_F(CConceptArtScreensTest, PieceNamesRunFrom001To143AndNothingOutside) {
  const struct {
    int nArt;
    const char* szName;
  } cases[] = {{0, "ConceptArtScreens\\ConceptArt_001.swf"}, {8, "ConceptArtScreens\\ConceptArt_009.swf"},
               {9, "ConceptArtScreens\\ConceptArt_010.swf"}, {98, "ConceptArtScreens\\ConceptArt_099.swf"},
               {99, "ConceptArtScreens\\ConceptArt_100.swf"}, {142, "ConceptArtScreens\\ConceptArt_143.swf"},
               {143, ""}, {-1, ""}, {2147483647, ""}};
  for (const auto& c : cases) {
    char name[ConceptArtViewerScreen::kArtFileSize];
    EXPECT_EQ(ConceptArtViewerScreen::bArtFileName(c.nArt, name, sizeof name), c.szName[0] != 0) << c.nArt;
    EXPECT_STREQ(name, c.szName) << c.nArt;
  }
  // A buffer too small for the name gets none.
  char small[16];
  EXPECT_FALSE(ConceptArtViewerScreen::bArtFileName(0, small, sizeof small));
  EXPECT_STREQ(small, "");
}

TEST_F(CConceptArtScreensTest, TheUnlockedCountIsBoundedAndTheTweakOpensEveryPiece) {
  const struct {
    int nStored;
    bool bTweak;
    int nExpected;
  } cases[] = {{-5, false, 0}, {0, false, 0}, {50, false, 50}, {10000, false, 143}, {0, true, 143}};
  for (const auto& c : cases) {
    gPersistentData->m_nConceptArtUnlocked = c.nStored;
    gDebugShowAllConceptArt = c.bTweak;
    EXPECT_EQ(ConceptArtViewerScreen::nUnlockedConceptArt(), c.nExpected) << c.nStored << " " << c.bTweak;
    ConceptArtMenuScreen gallery;
    EXPECT_EQ(gallery.m_nUnlockedCount, c.nExpected);
  }
  // A viewer made for an index outside the pieces keeps piece 0.
  for (int art : {-1, 143, 5000}) {
    ConceptArtViewerScreen viewer(art);
    EXPECT_EQ(viewer.m_nArt, 0) << art;
  }
  ConceptArtViewerScreen viewer(142);
  EXPECT_EQ(viewer.m_nArt, 142);
}

TEST_F(CConceptArtScreensTest, WithNothingUnlockedTheViewerStillShowsTheFirstPiece) {
  ASSERT_NE(openGallery(3), nullptr);
  ConceptArtViewerScreen* viewer = openViewer(2);
  ASSERT_NE(viewer, nullptr);
  // The count falls under the piece shown (a save reloaded meanwhile): the piece follows.
  gPersistentData->m_nConceptArtUnlocked = 0;
  viewer->vInitialize();
  EXPECT_EQ(viewer->m_nUnlockedCount, 1);
  EXPECT_EQ(viewer->m_nArt, 0);
}

}  // namespace

// The character dossiers and the skins: a locked dossier shows the locked picture and a
// numbered name, the table's rows, the script thread that holds paging and back until it
// ends, the way back to the title; skins offered by their unlocks, a locked one refused,
// and the equipped skin saved once and only after a change.
#include "game/flow/GameDebugKeys.h"
#include "game/ui/menus/screens/CharacterDossierScreen.h"
#include "game/ui/menus/screens/ExtrasScreen.h"
#include "game/ui/menus/screens/SkinDossierScreen.h"
#include "io/MemoryStream.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelProgram.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/game/ui/menus/screens/ScreenFixture.h"
#include "tools/OstrelWriter.h"

namespace {

// Drives the dossier and skin screens the way their movies do: fire() sends in the callbacks a
// movie would make, and the tests then compare the screen's fields with what it wrote back into
// the movie. Dossiers also start a script thread when a viewer program is loaded, and while it
// runs the screen refuses paging and back. The skin screen is reached through the extras, so that
// it has a parent to return to, and its choice is kept in the persistent data. The script machine
// is set up before the menus and killed after them.
class CDossierScreensTest : public CFrontEndScreenTest {
 protected:
  void SetUp() override {
    OstrelVirtualMachine::init();
    CFrontEndScreenTest::SetUp();
  }
  // The debug switch is a global that a test turns on, so it is cleared here; otherwise later
  // tests would find all dossiers unlocked.
  void TearDown() override {
    gDebugShowAllCharacterDossiers = false;
    CFrontEndScreenTest::TearDown();
    OstrelVirtualMachine::kill();
  }
  // A viewer level's program whose functions return at once.
  void loadViewerScript() {
    // Both exports share the address of a single return instruction, so a thread started on either
    // ends the first time it runs. The export names have to match the function texts in the
    // dossier table, signature included. An ASSERT in here leaves this helper but not the test
    // that called it.
    COstrelWriter writer;
    const int address = writer.emit(eOpRET);
    writer.addExport('C', static_cast<uint32_t>(address), "void showWWIIZarn()");
    writer.addExport('C', static_cast<uint32_t>(address), "void hideActor()");
    writer.addInitFunction("viewer");
    DynamicString error;
    OstrelProgram* program = OstrelVirtualMachine::createProgram("viewer", nullptr, error);
    ASSERT_NE(program, nullptr) << error;
    const std::string text = writer.text();
    // The stream is given text's own buffer, so text stays alive until the load is done.
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(program->loadFromStream(stream, error)) << error;
  }
  // Opens the dossiers directly from the container, not through the extras. Null when another
  // screen ends up on top.
  CharacterDossierScreen* openDossiers() {
    if (!open(CharacterDossierScreen::kScreenType)) return nullptr;
    return dynamic_cast<CharacterDossierScreen*>(top());
  }
  // Takes the player's way: pick the skins entry, report the end of the extras' outro, then run
  // until the new screen is active.
  SkinDossierScreen* openSkins() {
    if (!openExtras()) return nullptr;
    fire("list_item_selected", double(ExtrasScreen::eItem_Skins));
    fire("set_screen_state", 2.0);
    if (!runUntilActive()) return nullptr;
    return dynamic_cast<SkinDossierScreen*>(top());
  }
  static GFxValue member(const GFxValue& clip, const char* name) {
    GFxValue value;
    clip.GetMember(name, &value);
    return value;
  }
  // The string is copied into the result because the value holding it ends with this function.
  static std::string fieldText(const GFxValue& field) {
    GFxValue value;
    field.GetText(&value);
    return value.GetString();
  }
  // Back pressed for one frame; true when it asked for a save.
  bool backSaves() {
    // Cleared first, so that the result speaks for this press alone and not for an earlier
    // request.
    gSaveGameManager->m_bSavePending = false;
    press(kButtonB);
    step();
    releasePad();
    return gSaveGameManager->m_bSavePending;
  }
};

TEST_F(CDossierScreensTest, TheTableGivesEachDossierItsFunctionTextAndPicture) {
  // A locked dossier such as 5 gets the row that hides the model, with text 0 and frame 1. Numbers
  // outside 0 to 24 get the same row even when passed as unlocked. Frame 0 goes with the functions
  // that show a model; the unlocked dossiers that hide it have a still picture on a frame of their
  // own.
  const struct {
    int nDossier;
    bool bUnlocked;
    const char* szFunction;
    int nText, nFrame;
  } cases[] = {
      {0, true, "void showWWIIZarn()", 24, 0},   {6, true, "void hideActor()", 3, 3},
      {7, true, "void hideActor()", 4, 2},       {9, true, "void hideActor()", 5, 4},
      {24, true, "void showUlbrekvexlerRobot()", 11, 0}, {5, false, "void hideActor()", 0, 1},
      {25, true, "void hideActor()", 0, 1},      {-1, true, "void hideActor()", 0, 1},
  };
  for (const auto& c : cases) {
    const CharacterDossierScreen::TDossierRow& row = CharacterDossierScreen::oDossierRow(c.nDossier, c.bUnlocked);
    EXPECT_STREQ(row.m_szScriptFunction, c.szFunction) << c.nDossier;
    EXPECT_EQ(row.m_nTextNumber, c.nText) << c.nDossier;
    EXPECT_EQ(row.m_nIconFrame, c.nFrame) << c.nDossier;
  }
  // New progress data holds dossier 0 only; the tweak opens every one.
  EXPECT_TRUE(CharacterDossierScreen::bDossierUnlocked(0));
  EXPECT_FALSE(CharacterDossierScreen::bDossierUnlocked(5));
  gDebugShowAllCharacterDossiers = true;
  EXPECT_TRUE(CharacterDossierScreen::bDossierUnlocked(5));
}

TEST_F(CDossierScreensTest, ALockedDossierShowsTheLockedPictureAndANumberedName) {
  CharacterDossierScreen* dossiers = openDossiers();
  ASSERT_NE(dossiers, nullptr);
  EXPECT_EQ(text(dossiers->m_oHeaderLabel), "$ui_cd_header");
  // Refers to the movie's live field, so it is fetched once and read again after each change of
  // dossier.
  GFxValue name = member(dossiers->m_oNameScrollbar, "text");
  // Dossier 0: the model shows, the icon hides, the key names it.
  EXPECT_FALSE(member(dossiers->m_oCharacterIcon, "_visible").GetBool());
  EXPECT_EQ(fieldText(name), "$ui_cd_character_name_24");
  EXPECT_EQ(text(dossiers->m_oBioDescription), "$ui_cd_character_bio_24");
  EXPECT_EQ(dossiers->m_nScriptThread, -1) << "no viewer level: no thread";

  EXPECT_TRUE(fire("scroll_position_changed", 5.0));
  EXPECT_EQ(dossiers->m_eCurrentDossier, 5);
  EXPECT_TRUE(member(dossiers->m_oCharacterIcon, "_visible").GetBool());
  // Frame 1 is the locked picture, as in the table's row for a locked dossier.
  EXPECT_EQ(member(dossiers->m_oCharacterIcon, "_currentframe").GetNumber(), 1.0);
  EXPECT_EQ(text(member(dossiers->m_oCharacterIcon, "lockedText")), "$ui_cd_character_name_0");
  EXPECT_EQ(fieldText(name), "ui_cd_character_name_0 5") << "the localised text (here the key) and the number";
  EXPECT_EQ(text(dossiers->m_oBioDescription), "$ui_cd_character_bio_0");

  // The unlock is stored before paging there, since the row is chosen when the position changes.
  // Dossier 7 then gets text 4 and frame 2.
  gPersistentData->setCharacterDossierStatus(7, true);
  EXPECT_TRUE(fire("scroll_position_changed", 7.0));
  EXPECT_EQ(member(dossiers->m_oCharacterIcon, "_currentframe").GetNumber(), 2.0) << "a still picture";
  EXPECT_EQ(fieldText(name), "$ui_cd_character_name_4");
  // A position outside the dossiers shows none.
  for (double position : {25.0, -1.0}) {
    // The callback is still handled and returns true; the screen just keeps dossier 7. 25 is one
    // past the last dossier.
    EXPECT_TRUE(fire("scroll_position_changed", position));
    EXPECT_EQ(dossiers->m_eCurrentDossier, 7) << position;
  }
}

TEST_F(CDossierScreensTest, PagingAndBackWaitForTheScriptThatPosesTheModel) {
  // Threads run for the frame's step: the menus' still clock would hold them.
  gGame.m_fDt = 1.0f / 30.0f;
  // Loaded before the screen opens, so that dossier 0 already finds its function during the intro.
  loadViewerScript();
  CharacterDossierScreen* dossiers = openDossiers();
  ASSERT_NE(dossiers, nullptr);
  EXPECT_EQ(dossiers->m_nScriptThread, -1) << "dossier 0's thread ran while the intro played";
  EXPECT_FALSE(member(dossiers->m_oNameScrollbar, "ignoreInput").GetBool());

  EXPECT_TRUE(fire("scroll_position_changed", 3.0));
  // No step has run since the callback, so the thread has been started but cannot have ended yet.
  EXPECT_GE(dossiers->m_nScriptThread, 0) << "the locked dossier hides the model";
  EXPECT_TRUE(member(dossiers->m_oNameScrollbar, "ignoreInput").GetBool());
  // The movie's call is accepted but has no effect, as the hide thread for dossier 3 is still
  // running.
  EXPECT_TRUE(fire("scroll_position_changed", 4.0));
  EXPECT_EQ(dossiers->m_eCurrentDossier, 3) << "no paging while the thread runs";
  // Back in the frame the thread ends is not taken.
  press(kButtonB);
  // This one step both sees the button and ends the thread. The screen stays active, so leaving
  // takes a second press.
  step();
  releasePad();
  EXPECT_EQ(dossiers->m_nScriptThread, -1);
  EXPECT_FALSE(member(dossiers->m_oNameScrollbar, "ignoreInput").GetBool());
  EXPECT_EQ(dossiers->m_eScreenState, FlashScreenBase::eScreenState_Active);
  press(kButtonB);
  step();
  releasePad();
  EXPECT_EQ(dossiers->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
  // The end of the outro leaves for the title with the extras to open there.
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  // The dossiers end in the title action, so the way back is left as a request in the container,
  // which opens the extras over a main menu when the title is next asked for.
  EXPECT_EQ(m_poContainer->m_nSubScreenRequest, ExtrasScreen::kScreenType);
  EXPECT_EQ(step(), OrvantaScreenContainer::eMenuAction_Title);
}

TEST_F(CDossierScreensTest, OnlyUnlockedSkinsAreOfferedAndTheEquippedOneIsMarked) {
  SkinDossierScreen* skins = openSkins();
  ASSERT_NE(skins, nullptr);
  EXPECT_EQ(text(skins->m_oHeaderLabel), "$ui_skins_header");
  GFxValue items = member(skins->m_oTileList, "m_aszListItems");
  GFxValue enabled = member(skins->m_oTileList, "m_abEnabled");
  // The list runs skin 0, skin 2, skin 1. Locked skins show the same name text as a locked
  // dossier, and position 1, skin 2, is both unlocked and equipped in new data.
  const char* const texts[] = {"$ui_cd_character_name_0", "$ui_skins_equipped", "$ui_cd_character_name_0"};
  ASSERT_EQ(items.GetArraySize(), 3u);
  for (unsigned i = 0; i < 3; ++i) {
    GFxValue item, on;
    items.GetElement(i, &item);
    enabled.GetElement(i, &on);
    EXPECT_STREQ(item.GetString(), texts[i]);
    EXPECT_EQ(on.GetBool(), i == 1) << "only skin 2, at position 1";
  }
  EXPECT_EQ(skins->m_nEquippedItem, 1);
  EXPECT_EQ(member(skins->m_oTileList, "selectedIndex").GetNumber(), 1.0);
  // A locked skin reported by the movie is refused.
  EXPECT_TRUE(fire("list_item_selected", 0.0));
  EXPECT_TRUE(fire("list_item_selected", 7.0));
  EXPECT_EQ(skins->m_nEquippedItem, 1);
  // Back still leaves the screen, but without a change no save is requested.
  EXPECT_FALSE(backSaves()) << "nothing changed";
  EXPECT_EQ(gPersistentData->m_eSelectedSkin, 2);
  EXPECT_EQ(skins->m_eScreenState, FlashScreenBase::eScreenState_OutroBack);
}

TEST_F(CDossierScreensTest, AChangedSkinIsStoredAndSavedOnceOnBack) {
  // Unlocked before the screen opens, so that position 2 can be chosen when its list is built.
  gPersistentData->m_abSkinUnlocked[1] = 1;
  SkinDossierScreen* skins = openSkins();
  ASSERT_NE(skins, nullptr);
  // Both callbacks are sent in order: the change of the highlighted entry, then its selection,
  // after which the equipped item is checked.
  EXPECT_TRUE(fire("list_item_changed", 2.0));
  EXPECT_TRUE(fire("list_item_selected", 2.0));
  EXPECT_EQ(skins->m_nEquippedItem, 2);
  // The equipped flag has to move: set on position 2 and cleared on position 1, so that two
  // entries are never marked together.
  GFxValue properties = member(skins->m_oTileList, "m_aoItemProperties");
  GFxValue marked, unmarked;
  properties.GetElement(2, &marked);
  properties.GetElement(1, &unmarked);
  EXPECT_TRUE(member(marked, "equipped").GetBool());
  EXPECT_FALSE(member(unmarked, "equipped").GetBool());
  EXPECT_TRUE(backSaves());
  EXPECT_EQ(gPersistentData->m_eSelectedSkin, 1) << "position 2 is skin 1";
  // The screen is already leaving, so a second press must not request another save.
  EXPECT_FALSE(backSaves()) << "saved once";
  EXPECT_TRUE(fire("set_screen_state", 2.0));
  ASSERT_TRUE(runUntilActive());
  EXPECT_NE(dynamic_cast<ExtrasScreen*>(top()), nullptr);
}

TEST_F(CDossierScreensTest, SkinsAndTheirListPositionsMapBothWays) {
  // Positions 1 and 2 swap their skins, so the mapping is its own inverse: position 1 is skin 2
  // and position 2 is skin 1.
  const int skinAt[] = {0, 2, 1};
  for (int position = 0; position < 3; ++position) {
    EXPECT_EQ(SkinDossierScreen::nSkinAtPosition(position), skinAt[position]);
    EXPECT_EQ(SkinDossierScreen::nPositionOfSkin(skinAt[position]), position);
  }
  // Values out of range fall back to the default skin 2, which sits at position 1, so both
  // fallbacks agree.
  EXPECT_EQ(SkinDossierScreen::nSkinAtPosition(-1), 2);
  EXPECT_EQ(SkinDossierScreen::nPositionOfSkin(9), 1) << "an unknown skin shows as the default one";
}

}  // namespace

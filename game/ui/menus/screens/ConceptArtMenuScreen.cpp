/*
 * Pages through the concept art as a grid of tiles and opens the viewer on a chosen piece. m_nPage
 * is the state the rest hangs on: the steppers and edge callbacks change it, and vSetUpPage then
 * rebuilds the tile list, the focus and the stepper from it. A piece's number is page * 21 + tile,
 * and it counts as unlocked when that number is below m_nUnlockedCount. Opening takes two steps:
 * the selection is stored and the outro started, and the viewer is created when the movie reports
 * state 2.
 */
#include "game/ui/menus/screens/ConceptArtMenuScreen.h"

#include "game/flow/PersistentData.h"
#include "game/ui/menus/UILocalization.h"
#include "game/ui/menus/screens/ConceptArtViewerScreen.h"

#include <cstdio>
#include <cstring>

namespace {

// A page name as the stepper shows it: at most this many characters.
const int kConceptArtPageNameLength = 32;

}  // namespace

// The unlocked count is read after vResetValues, which sets it to 0; in the other order every tile
// would show locked.
ConceptArtMenuScreen::ConceptArtMenuScreen() {
  ConceptArtMenuScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
  m_nUnlockedCount = ConceptArtViewerScreen::nUnlockedConceptArt();
}

ConceptArtMenuScreen::~ConceptArtMenuScreen() {
  ConceptArtMenuScreen::vRelease();
  m_oTileList.SetUndefined();
  m_oOptionStepper.SetUndefined();
}

int ConceptArtMenuScreen::nTilesOnPage(int page) {
  // Page 6 leaves 143 - 126 = 17 tiles. Page 7 would leave -4, which is returned as 0.
  const int rest = CPersistentData::c_nNumConceptArt - page * kTilesPerPage;
  if (rest <= 0) return 0;
  return rest < kTilesPerPage ? rest : kTilesPerPage;
}

void ConceptArtMenuScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_ca_header"));
  GFxValue container, unlockText;
  m_oRootClip.GetMember("container", &container);
  container.GetMember("tilelist", &m_oTileList);
  container.GetMember("optionStepper", &m_oOptionStepper);
  container.GetMember("unlockText", &unlockText);
  if (unlockText.IsObject()) unlockText.SetMember("text", GFxValue("$ui_dialog_011"));
  if (m_oTileList.IsObject()) {
    GFxValue columns;
    m_oTileList.GetMember("columnCount", &columns);
    const double count = columns.GetNumber();
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined. A negative, huge or NaN count becomes 0.
    m_nColumnCount = count >= 0.0 && count < 1024.0 ? static_cast<int>(count) : 0;
    m_oTileList.SetMember("wrapping", GFxValue("normal"));
  }
  if (m_oOptionStepper.IsObject()) {
    const char* pageWord = getLocalizedString("ui_ca_page");
    // Names count from 1 while the stepper's index counts from 0, so the option named 1 stands for
    // m_nPage 0.
    for (int page = 1; page <= kPageCount; ++page) {
      char name[kConceptArtPageNameLength + 1];
      snprintf(name, sizeof name, "%s %u", pageWord != nullptr ? pageWord : "", static_cast<unsigned>(page));
      const GFxValue option(name);
      m_oOptionStepper.Invoke("vAddOption", nullptr, &option, 1);
    }
    m_oOptionStepper.SetMember("focused", GFxValue(false));
    m_oOptionStepper.SetMember("wrapping", GFxValue("normal"));
  }
  // Shows the page in m_nPage, not necessarily the first, and puts the focus on its top left tile.
  vSetUpPage(0, 0);
}

// Rebuilds everything from m_nPage, so callers change the page first. The lock flags are worked
// out even without a tile list; focus and stepper are left alone if the movie has no stepper.
void ConceptArtMenuScreen::vSetUpPage(int column, int row) {
  for (int t = 0; t < kTilesPerPage; ++t) {
    m_aTiles[t].m_bPresent = true;
    // With 30 pieces unlocked, page 1 starts at piece 21, so tiles 0 to 8 are open and tile 9,
    // piece 30, is the first locked one.
    m_aTiles[t].m_bLocked = m_nPage * kTilesPerPage + t >= m_nUnlockedCount;
  }
  if (!m_oTileList.IsObject()) return;
  m_oTileList.Invoke("vClear");
  GFxValue width;
  m_oTileList.GetMember("_width", &width);
  // A seventh of the list's width less one unit: a width of 700 gives columns of 99.
  m_oTileList.SetMember("columnWidth", GFxValue(width.GetNumber() / kColumnsPerPage - 1.0));
  const int tiles = nTilesOnPage(m_nPage);
  // Goes up to the page's own tile count, so the last page gets 17 items although m_aTiles has 21
  // entries. The properties refer to an item by index and so follow the vAddListItem that creates
  // it.
  for (int t = 0; t < tiles; ++t) {
    const GFxValue item[2] = {GFxValue("a"), GFxValue(m_aTiles[t].m_bPresent)};
    m_oTileList.Invoke("vAddListItem", nullptr, item, 2);
    const GFxValue locked[3] = {GFxValue(t), GFxValue("locked"), GFxValue(m_aTiles[t].m_bLocked)};
    m_oTileList.Invoke("vAddItemProperty", nullptr, locked, 3);
    const GFxValue icon[3] = {GFxValue(t), GFxValue("icon"), GFxValue(m_nPage * kTilesPerPage + t)};
    m_oTileList.Invoke("vAddItemProperty", nullptr, icon, 3);
  }
  // The new items are validated before nGetIndex below turns a column and row into an index.
  m_oTileList.Invoke("validateNow");
  if (!m_oOptionStepper.IsObject()) return;
  if (row < 0) {
    m_oOptionStepper.SetMember("focused", GFxValue(true));
    m_oTileList.SetMember("focused", GFxValue(false));
  } else {
    m_oOptionStepper.SetMember("focused", GFxValue(false));
    m_oTileList.SetMember("focused", GFxValue(true));
    const GFxValue at[2] = {GFxValue(column), GFxValue(row)};
    GFxValue index;
    m_oTileList.Invoke("nGetIndex", &index, at, 2);
    m_oTileList.SetMember("selectedIndex", index);
  }
  // The stepper follows pages turned from the tile list too. If it reports this value back,
  // vFlashCallback sees the current page and does not set it up again.
  m_oOptionStepper.SetMember("selectedIndex", GFxValue(m_nPage));
  m_oOptionStepper.Invoke("updateSelectedItem");
}

void ConceptArtMenuScreen::vNextPage(int row) {
  if (m_nPage >= kPageCount - 1) return;
  ++m_nPage;
  // Moving right off a page enters the next one at its left edge.
  vSetUpPage(0, row);
}

void ConceptArtMenuScreen::vPrevPage(int row) {
  if (m_nPage <= 0) return;
  --m_nPage;
  // Moving left off a page enters the previous one at its right edge: with 7 columns that is
  // column 6.
  vSetUpPage(m_nColumnCount - 1, row);
}

void ConceptArtMenuScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void ConceptArtMenuScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                          unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "list_item_selected") == 0) {
    // A tile index outside the page (the movie's own count) opens nothing.
    const bool bOnPage = bNumber && value >= 0 && value < nTilesOnPage(m_nPage);
    const int art = value + m_nPage * kTilesPerPage;
    // The lock is tested again here against the count, so selecting a locked tile does nothing
    // whatever the movie allows. On page 1, tile 3 is piece 24.
    if (bOnPage && art < m_nUnlockedCount) {
      vPlayOutro(eScreenState_OutroForward);
      m_nSelectedArt = art;
    }
  } else if (std::strcmp(methodName, "tile_list_fell_off_left") == 0) {
    // The number sent with these two calls is the row the focus left, which is kept on the new
    // page; without one, row 0 is used.
    vPrevPage(bNumber ? value : 0);
    vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "tile_list_fell_off_right") == 0) {
    vNextPage(bNumber ? value : 0);
    vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "option_stepper_value_changed") == 0) {
    // Only a page that exists: the stepper may report any number.
    if (bNumber && value >= 0 && value < kPageCount && value != m_nPage) {
      m_nPage = value;
      // The negative row keeps the focus on the stepper, where the player is paging.
      vSetUpPage(-1, -1);
      vPlaySound(FlashSounds::eUISound_Change);
    }
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // State 2 is the end of either outro, and m_eScreenState tells which. When the parent has
    // taken over, the base handler is not called any more.
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
    if (m_eScreenState == eScreenState_OutroForward) vOpenChild(new ConceptArtViewerScreen(m_nSelectedArt));
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void ConceptArtMenuScreen::vResetValues() {
  m_nSelectedArt = -1;
  m_nUnlockedCount = 0;
  m_nPage = 0;
  m_nColumnCount = 0;
  m_oTileList.SetUndefined();
  m_oOptionStepper.SetUndefined();
  for (TConceptArtTile& tile : m_aTiles) tile = TConceptArtTile{false, false};
  FlashScreenBase::vResetValues();
}

void ConceptArtMenuScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}

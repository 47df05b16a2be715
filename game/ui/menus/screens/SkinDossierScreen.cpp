/*
 * Shows the three skins as a tile list and tracks which one is marked as equipped. m_nEquippedItem
 * holds a list position, not a skin number, so nSkinAtPosition and nPositionOfSkin translate
 * wherever progress data is read or written. Selections from the movie move the mark at once,
 * while the progress data changes when the player backs out.
 */
#include "game/ui/menus/screens/SkinDossierScreen.h"

#include "game/flow/PersistentData.h"
#include "game/flow/SaveGame.h"

#include <cstring>

SkinDossierScreen::SkinDossierScreen() : m_nEquippedItem(-1) {
  SkinDossierScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

SkinDossierScreen::~SkinDossierScreen() {
  SkinDossierScreen::vRelease();
  m_oTileList.SetUndefined();
}

// Positions 0, 1, 2 hold skins 0, 2, 1. nPositionOfSkin is the inverse, so the two must be changed
// together.
int SkinDossierScreen::nSkinAtPosition(int position) {
  if (position == 0) return 0;
  if (position == 2) return 1;
  return 2;
}

int SkinDossierScreen::nPositionOfSkin(int skin) {
  if (skin == 0) return 0;
  if (skin == 1) return 2;
  return 1;
}

// The range is checked first because nSkinAtPosition turns a bad position into skin 2, which could
// then pass as unlocked.
bool SkinDossierScreen::bPositionUnlocked(int position) {
  if (position < 0 || position >= kSkinCount || gPersistentData == nullptr) return false;
  return gPersistentData->bSkinUnlocked(nSkinAtPosition(position));
}

void SkinDossierScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_skins_header"));
  GFxValue container;
  m_oRootClip.GetMember("unlockDetailContainer", &container);
  // Position -1 matches no tile, so the vSetEquippedSkin call below does not return early and
  // marks the first tile.
  m_nEquippedItem = -1;
  // Without progress data the default skin (position 1) is the equipped one.
  const int equipped = gPersistentData != nullptr ? nPositionOfSkin(gPersistentData->m_eSelectedSkin) : 1;
  if (container.IsObject()) container.GetMember("tileList", &m_oTileList);
  if (m_oTileList.IsObject()) {
    for (int position = 0; position < kSkinCount; ++position) {
      const bool bUnlocked = bPositionUnlocked(position);
      vAddListItemTo(m_oTileList, bUnlocked ? "$ui_skins_equipped" : "$ui_cd_character_name_0", bUnlocked);
    }
    m_oTileList.SetMember("focused", GFxValue(true));
    m_oTileList.SetMember("selectedIndex", GFxValue(equipped));
    m_oTileList.Invoke("validateNow");
  }
  // Comes after the tiles are added, since the mark is a property set on an existing item.
  vSetEquippedSkin(equipped);
  vRemoveHelpText(eHelpIcon_7);
  vAddHelpText(eHelpIcon_3);
}

// The position is stored even without a tile list, so backing out still has a valid choice. Going
// from 1 to 2 sets "equipped" true on item 2 and false on item 1; the early return ensures the
// second call never clears the mark just set.
void SkinDossierScreen::vSetEquippedSkin(int position) {
  if (position == m_nEquippedItem) return;
  const int previous = m_nEquippedItem;
  m_nEquippedItem = position;
  if (!m_oTileList.IsObject()) return;
  const GFxValue on[3] = {GFxValue(position), GFxValue("equipped"), GFxValue(true)};
  m_oTileList.Invoke("vAddItemProperty", nullptr, on, 3);
  const GFxValue off[3] = {GFxValue(previous), GFxValue("equipped"), GFxValue(false)};
  m_oTileList.Invoke("vAddItemProperty", nullptr, off, 3);
  m_oTileList.Invoke("validateNow");
}

void SkinDossierScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) {
    // With position 2 marked, the skin is 1; if that is already the selected skin, nothing is
    // written or saved.
    const int skin = nSkinAtPosition(m_nEquippedItem);
    if (gPersistentData != nullptr && gPersistentData->m_eSelectedSkin != skin) {
      gPersistentData->m_eSelectedSkin = skin;
      if (gSaveGameManager != nullptr) gSaveGameManager->saveGame();
    }
    vPlayOutro(eScreenState_OutroBack);
  }
  FlashScreenBase::vHandleInput(seconds);
}

void SkinDossierScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                       unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "list_item_selected") == 0) {
    // The movie should not offer a locked skin; one it reports anyway is refused.
    if (bNumber && bPositionUnlocked(value)) vSetEquippedSkin(value);
    // The highlighted tile is now either the equipped one or a refused one, so there is nothing
    // left to choose on it.
    vRemoveHelpText(eHelpIcon_7);
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    // The icon appears just for a tile that choosing would change: unlocked and not yet equipped.
    if (bNumber && bPositionUnlocked(value) && value != m_nEquippedItem) vAddHelpText(eHelpIcon_7);
    else vRemoveHelpText(eHelpIcon_7);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // Once control has gone back to the parent, this screen may be deleted, so the base handler
    // must not run on it.
    if (bReturnToParent()) return;
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void SkinDossierScreen::vResetValues() {
  m_nEquippedItem = -1;
  m_oTileList.SetUndefined();
  FlashScreenBase::vResetValues();
}

// Resetting first lets go of the tile list before the base class releases its part.
void SkinDossierScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}

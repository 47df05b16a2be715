/*
 * Lists the three save slots and lets the player continue a used one, start a game in an empty
 * one, or delete one. vInitSaveSlots copies each slot's label and used flag from gSaveGameManager
 * into m_aoSlots, and later decisions read that copy through bSelectedSlotUsed. Movie callbacks
 * move m_nSelectedSlot, open dialogs and bring back their answers; loading and starting a game
 * both end in vEnterMainMenu. Backing out plays an outro, and the movie's report of state 2 then
 * hands over to the parent.
 */
#include "game/ui/menus/screens/SaveGameScreen.h"

#include "core/String.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "game/flow/SaveGame.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/UIUtils.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "game/ui/menus/screens/SplashScreen.h"
#include "platform/input/Controller.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kSaveSlotLevelFrames[] = {"level0", "level1", "level2", "level3", "level4",
                                            "level5", "level6", "level7", "level8", "level8Boss"};

// A damaged slot counts as unused, so it is listed like an empty one and choosing it starts a new
// game there.
bool saveSlotSlotUsed(int slot) {
  const SSlot* data = gSaveGameManager->getSlotData(slot);
  return data->m_bInUse != 0 && data->m_bDamaged == 0;
}

}  // namespace

// The fields are reset before vInitScreen. The qualified call names this class's version, as
// virtual dispatch in a constructor would not reach an override further down anyway.
SaveGameScreen::SaveGameScreen() {
  SaveGameScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

SaveGameScreen::~SaveGameScreen() { SaveGameScreen::vRelease(); }

// The range check guards the table index: 8 gives "level8", 9 gives "level8Boss", and -1 or 10
// gives "empty".
const char* SaveGameScreen::pszGetLevelImageFrame(int level) {
  return level >= 0 && level <= 9 ? kSaveSlotLevelFrames[level] : "empty";
}

// Reads the flag cached by vInitSaveSlots, not the manager, so the slots must be refilled after a
// change before this is asked again.
bool SaveGameScreen::bSelectedSlotUsed() const {
  return m_nSelectedSlot >= 0 && m_nSelectedSlot < kSlotCount && m_aoSlots[m_nSelectedSlot].m_bUsed;
}

// The list members have to be bound before vInitSaveSlots, which skips the movie's list when they
// are not objects but still fills m_aoSlots.
void SaveGameScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_savegame_header"));
  m_oRootClip.GetMember("scrollingList", &m_oScrollingList);
  if (m_oScrollingList.IsObject()) {
    m_oScrollingList.GetMember("m_aszListItems", &m_oListItems);
    m_oScrollingList.SetMember("focused", GFxValue(true));
  }
  GFxValue detailContainer, detail;
  if (m_oRootClip.GetMember("slotDetailContainer", &detailContainer) && detailContainer.IsObject() &&
      detailContainer.GetMember("slotDetail", &detail) && detail.IsObject()) {
    detail.GetMember("label", &m_oSlotLabel);
    detail.GetMember("icon", &m_oSlotIcon);
    m_oSlotLabel.SetMember("text", GFxValue(""));
  }
  vAddHelpText(eHelpIcon_3);
  vInitSaveSlots();
}

void SaveGameScreen::vInitSaveSlots() {
  // A count of -1 removes everything from index 0 on, so a refill after a delete does not append a
  // second set of rows.
  if (m_oListItems.IsObject()) m_oListItems.RemoveElements(0, -1);
  for (int i = 0; i < kSlotCount; ++i) {
    // The active slot becomes the selected one. If no index matches, the selection stays as it
    // was, which is 0 after a reset.
    if (gSaveGameManager->m_nActiveSlot == i) m_nSelectedSlot = i;
    TSlotEntry& entry = m_aoSlots[i];
    entry.m_bUsed = saveSlotSlotUsed(i);
    if (entry.m_bUsed) {
      gSaveGameManager->getSlotDisplayName(entry.m_szLabel, sizeof entry.m_szLabel, i);
      // Ends the label whatever length the display name had, since it goes to the movie as a C
      // string.
      entry.m_szLabel[sizeof entry.m_szLabel - 1] = 0;
    } else {
      snprintf(entry.m_szLabel, sizeof entry.m_szLabel, "%s", "$ui_savegame_1");
    }
    if (m_oListItems.IsObject()) m_oListItems.PushBack(GFxValue(entry.m_szLabel));
  }
  if (m_oScrollingList.IsObject()) {
    m_oScrollingList.SetMember("selectedIndex", GFxValue(m_nSelectedSlot));
    // The rows were changed directly in the item array, so the list is told to redraw itself.
    m_oScrollingList.Invoke("invalidate", nullptr, nullptr, 0);
  }
}

// Shows level 3, for example, as "$ui_level_name_3" with the frame "level3". The help icons switch
// even when the label or picture is missing from the movie, and each branch removes what the other
// adds, so moving between used and empty slots leaves no stale icon.
void SaveGameScreen::vUpdateListItemFocus() {
  const bool bBound = m_oSlotLabel.IsObject() && m_oSlotIcon.IsObject();
  if (bSelectedSlotUsed()) {
    if (bBound) {
      const int level = gSaveGameManager->getSlotData(m_nSelectedSlot)->m_oPersistentData.m_eCurrentLevel;
      char label[64];
      snprintf(label, sizeof label, "$ui_level_name_%d", level);
      m_oSlotLabel.SetMember("text", GFxValue(label));
      m_oSlotIcon.GotoAndPlay(pszGetLevelImageFrame(level));
    }
    vAddHelpText(eHelpIcon_5);
    vAddHelpText(eHelpIcon_6);
    vRemoveHelpText(eHelpIcon_1);
  } else {
    if (bBound) {
      m_oSlotLabel.SetMember("text", GFxValue("$ui_savegame_2"));
      m_oSlotIcon.GotoAndPlay("empty");
    }
    vRemoveHelpText(eHelpIcon_5);
    vRemoveHelpText(eHelpIcon_6);
    vAddHelpText(eHelpIcon_1);
  }
}

void SaveGameScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                    unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  // The answer carries just a button index, so the dialog that was open decides its meaning: a
  // difficulty, 0 to confirm a delete, or 1 to go on after a failed store. An answer without a
  // number is ignored.
  if (std::strcmp(methodName, "dialog_result") == 0) {
    if (bNumber) {
      switch (FlashDialog::m_eCurrentDialog) {
        case eDialog_Difficulty:
          vNewGame(value);
          break;
        case eDialog_Delete:
          if (value == 0) vDeleteSlot();
          break;
        case eDialog_StoreFailed:
          if (value == 1) vLoadSlot();
          break;
        default:
          break;
      }
    }
  } else if (std::strcmp(methodName, "list_item_selected") == 0) {
    char slot[32];
    snprintf(slot, sizeof slot, "slot %d, %s", m_nSelectedSlot, bSelectedSlotUsed() ? "used" : "empty");
    vLogChoice(slot);
    if (bSelectedSlotUsed())
      vLoadSlot();
    else
      vOpenDialog(eDialog_Difficulty, "$ui_dialog_004", "$ui_option_difficulty_1", "$ui_option_difficulty_2",
                  "$ui_option_difficulty_3");
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    // The list holds the three slots only; another index selects nothing.
    if (bNumber && value >= 0 && value < kSlotCount) {
      m_nSelectedSlot = value;
      vUpdateListItemFocus();
      // The movie can also report a change while the intro or outro runs; the selection is then
      // followed without a sound.
      if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
    }
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2 &&
             m_eScreenState == eScreenState_OutroBack && bReturnToParent()) {
    // The parent deletes this screen: nothing of it may be touched afterwards.
    return;
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

// The slot is made active and its data copied to the working slot before the main menu opens,
// because vEnterMainMenu applies the options found there.
void SaveGameScreen::vLoadSlot() {
  gSaveGameManager->setActiveSlot(m_nSelectedSlot);
  gSaveGameManager->updateTempSlotFromSaveFileSlot(m_nSelectedSlot);
  vEnterMainMenu();
}

// The response is the index of the difficulty button, handed on unchanged. It is set after the
// reset and before the save, so the stored game starts with it. When the save fails, the function
// returns before setActiveSlot and the failure dialog takes over.
void SaveGameScreen::vNewGame(int response) {
  gActiveSlot.reset(false);
  gPersistentData->setDifficulty(response);
  DynamicString error;
  if (!gSaveGameManager->saveStateToSlot(m_nSelectedSlot, error, false)) {
    vOpenDialog(eDialog_StoreFailed, "$ui_dialog_008", "$ui_dialogresponse_007", "$ui_dialogresponse_008", nullptr);
    return;
  }
  gSaveGameManager->setActiveSlot(m_nSelectedSlot);
  gSaveGameManager->updateTempSlotFromSaveFileSlot(m_nSelectedSlot);
  gSaveGameManager->saveGame();
  vEnterMainMenu();
}

// The order matters: vInitSaveSlots refreshes the used flags and may move the selection to the
// active slot, and vUpdateListItemFocus then draws from both.
void SaveGameScreen::vDeleteSlot() {
  gSaveGameManager->deleteSlot(m_nSelectedSlot);
  vInitSaveSlots();
  vUpdateListItemFocus();
}

void SaveGameScreen::vEnterMainMenu() {
  vOpenChild(new MainMenuScreen);
  vApplySavedOptions();
}

void SaveGameScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active) {
    // The latch is read and cleared together, so one press opens one dialog. A delete press on an
    // empty slot does nothing, and back is not looked at in that frame.
    const bool bDelete = gController[0].m_nButtonLatch[kButtonMinus] != 0;
    gController[0].m_nButtonLatch[kButtonMinus] = 0;
    if (bDelete) {
      if (bSelectedSlotUsed())
        vOpenDialog(eDialog_Delete, "$ui_dialog_009", "$ui_dialogresponse_001", "$ui_dialogresponse_002", nullptr);
    } else if (bIsMenuBackJustPressed()) {
      // Without a parent, the outro would have no screen to return to. A title screen is created
      // and linked in both directions before the outro starts, ready for bReturnToParent.
      if (m_poParentScreen == nullptr) {
        FlashScreenBase* parent = new SplashScreen;
        parent->m_poChildScreen = this;
        m_poParentScreen = parent;
      }
      vPlayOutro(eScreenState_OutroBack);
    }
  }
  FlashScreenBase::vHandleInput(seconds);
}

void SaveGameScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void SaveGameScreen::vResetValues() {
  for (TSlotEntry& entry : m_aoSlots) {
    entry.m_szLabel[0] = 0;
    entry.m_bUsed = false;
  }
  m_nSelectedSlot = 0;
  m_oScrollingList.SetUndefined();
  m_oListItems.SetUndefined();
  m_oSlotLabel.SetUndefined();
  m_oSlotIcon.SetUndefined();
  FlashScreenBase::vResetValues();
}

// The references into the movie are dropped before the base class releases its part.
void SaveGameScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}

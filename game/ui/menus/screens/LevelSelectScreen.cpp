/*
 * Lets the player browse the levels, shows the records of the one in view and starts the one
 * chosen. vInitialize collects the movie's clips and text fields, then vInitializeListItems works
 * out which levels are available and fills the list. After that the movie drives everything
 * through vFlashCallback: a move in the list changes m_nDisplayedLevel and redraws by vUpdateData,
 * while a choice sets m_nChosenLevel and leads, sometimes through a confirm dialog, to the forward
 * outro. vStartLevel runs at the end of that outro and hands the level over through gLevelToLoad.
 * Progress is read from gPersistentData throughout.
 */
#include "game/ui/menus/screens/LevelSelectScreen.h"

#include "core/CString.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SaveFile.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashDialog.h"
#include "game/ui/menus/UILocalization.h"
#include "game/ui/menus/UIUtils.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kLevelSelectInvalidData = "$levelselect_invalidData";
const char* const kLevelSelectLockedName = "$ui_cd_character_name_0";
// The offset of each timeline clip from the shown level (the centre is never bound).
const int kLevelSelectTimelineOffsets[LevelSelectScreen::eTimeline_Count] = {-2, -1, 0, 1, 2};

void setLevelSelectText(GFxValue& field, const char* text) {
  if (field.IsObject()) field.SetMember("text", GFxValue(text));
}

// A parent that is not an object gives back an undefined value, so lookups can be chained: if
// levelInfo is absent, each field under it also ends up undefined and later text updates skip it.
GFxValue levelSelectChild(const GFxValue& parent, const char* name) {
  GFxValue child;
  if (parent.IsObject()) parent.GetMember(name, &child);
  return child;
}

}  // namespace

LevelSelectScreen::LevelSelectScreen() {
  LevelSelectScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

LevelSelectScreen::~LevelSelectScreen() { LevelSelectScreen::vRelease(); }

// Accepts any integer, because the range test comes before the array access; a negative level is
// simply not available.
bool LevelSelectScreen::bLevelAvailable(int level) const {
  return level >= 0 && level < kLevelCount && m_aoLevels[level].m_bAvailable;
}

void LevelSelectScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_levelselect_header"));
  m_oContainer = levelSelectChild(m_oRootClip, "levelSelectContainer");
  m_oList = levelSelectChild(m_oContainer, "tl");
  m_aoTimeline[eTimeline_StartBuffer] = levelSelectChild(m_oContainer, "tlStartBuffer");
  m_aoTimeline[eTimeline_Previous] = levelSelectChild(m_oContainer, "tlPrevious");
  m_aoTimeline[eTimeline_Next] = levelSelectChild(m_oContainer, "tlNext");
  m_aoTimeline[eTimeline_EndBuffer] = levelSelectChild(m_oContainer, "tlEndBuffer");
  m_oBackground = levelSelectChild(m_oRootClip, "bgArt");
  const GFxValue info = levelSelectChild(m_oRootClip, "levelInfo");
  m_oLevelNumber = levelSelectChild(info, "levelNumber");
  m_oLevelName = levelSelectChild(info, "levelName");
  static const char* const kDataLabels[kCounterCount] = {"$ui_aar_004", "$ui_aar_005", "$ui_aar_007"};
  for (int i = 0; i < kCounterCount; ++i) {
    char name[32];
    snprintf(name, sizeof name, "dataField%d", i);
    const GFxValue dataField = levelSelectChild(info, name);
    m_aoDataCounters[i] = levelSelectChild(dataField, "fieldCounter");
    snprintf(name, sizeof name, "collectibleField%d", i);
    GFxValue collectibleField = levelSelectChild(info, name);
    m_aoCollectibleCounters[i] = levelSelectChild(collectibleField, "collectibleCounter");
    GFxValue label = levelSelectChild(dataField, "fieldLabel");
    setLevelSelectText(label, kDataLabels[i]);
    // The three collectible fields share one clip layout and differ by frame: fields 0, 1 and 2 go
    // to frames 2, 3 and 4.
    if (collectibleField.IsObject()) collectibleField.GotoAndPlay(static_cast<unsigned>(i + 2));
  }
  if (m_oList.IsObject()) {
    m_oList.SetMember("focused", GFxValue(true));
    m_oList.SetMember("wrapping", GFxValue("stick"));
    m_oList.SetMember("direction", GFxValue("horizontal"));
  }
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
  // Comes last because it adds items to m_oList and draws into the fields and clips bound above.
  vInitializeListItems();
}

void LevelSelectScreen::vInitializeListItems() {
  for (int i = 0; i < kLevelCount; ++i)
    snprintf(m_aoLevels[i].m_szLabel, sizeof m_aoLevels[i].m_szLabel, "$ui_level_name_%d", i);
  CStrList built;
  getBuiltLevels(built);
  int current = gPersistentData->m_eCurrentLevel;
  // Level 9 has no list item, so a slot that stands at 9 opens the list on item 8. The unlock test
  // below uses this clamped value too.
  if (current > 8) current = 8;
  const int completed = gPersistentData->m_eMaxLevelCompleted;
  for (int i = 0; i < kLevelCount; ++i) {
    // Either the current level or the progress can unlock: with current 2 and completed 4, levels
    // 0 to 5 are unlocked. In a fresh slot with current 0 and completed -1, only level 0 is.
    const bool bUnlocked = i <= current || i <= completed + 1;
    bool bBuilt = false;
    for (int j = 0; j < built.getCount() && !bBuilt; ++j)
      bBuilt = simplePatternMatch(CPersistentData::szGetLevel(i), built.get(j), false);
    m_aoLevels[i].m_bAvailable = bUnlocked && bBuilt;
  }
  // The index of an item equals its level number, which the callbacks rely on. A level that is not
  // available still takes its place in the list, under the locked name.
  for (int i = 0; i < kListItemCount; ++i) {
    const GFxValue args[2] = {GFxValue(m_aoLevels[i].m_bAvailable ? m_aoLevels[i].m_szLabel : kLevelSelectLockedName),
                              GFxValue(m_aoLevels[i].m_bAvailable)};
    if (m_oList.IsObject()) m_oList.Invoke("vAddListItem", nullptr, args, 2);
  }
  if (m_oList.IsObject()) m_oList.SetMember("selectedIndex", GFxValue(current));
  // Set directly instead of through vOnDisplayedChanged, so the first level appears without a
  // transition or the change sound.
  m_nDisplayedLevel = current;
  vUpdateData();
}

void LevelSelectScreen::vShowFrameOf(GFxValue& clip, int level) {
  if (!clip.IsObject()) return;
  // Frames count from 1, so level 0 plays frame 1 and level 8 frame 9. Neighbours beyond either
  // end of the list, such as -1 or 9, get the frame without a level.
  if (level >= 0 && level < kListItemCount && bLevelAvailable(level))
    clip.GotoAndPlay(static_cast<unsigned>(level + 1));
  else
    clip.GotoAndStop(kNoLevelFrame);
}

void LevelSelectScreen::vUpdateData() {
  const int shown = m_nDisplayedLevel;
  const int completed = gPersistentData->m_eMaxLevelCompleted;
  char text[128];
  const char* word = getLocalizedString("levelselect_Level");
  snprintf(text, sizeof text, "%s %d", word != nullptr ? word : "", shown + 1);
  setLevelSelectText(m_oLevelNumber, text);
  // With completed at 3, levels 0 to 4 are open and 0 to 3 are done. Level 4 then shows its name,
  // combo and collectables, but the invalid-data text in place of a time.
  const bool bOpen = shown <= completed + 1;
  const bool bDone = shown <= completed;
  if (bOpen) snprintf(text, sizeof text, "$ui_level_name_%d", shown);
  setLevelSelectText(m_oLevelName, bOpen ? text : kLevelSelectLockedName);
  if (bOpen) {
    const CPersistentData& data = *gPersistentData;
    // The last mission spans levels 8 and 9, so its combo and time are asked for over both.
    const bool bLastMission = shown == 8 || shown == 9;
    snprintf(text, sizeof text, "%u", static_cast<unsigned>(bLastMission ? data.getTopCombo(8, 9) : data.getTopCombo(shown)));
    setLevelSelectText(m_aoDataCounters[0], text);
    if (bDone) {
      // The cast drops the fraction: a best time of 95.7 is shown as 95 seconds.
      const float best = bLastMission ? data.getBestPlayTime(8, 9) : data.getBestPlayTime(shown);
      // A level without a time reads -1; it shows as none.
      vConvertSecondsToTimeString(best > 0.0f ? static_cast<unsigned>(best) : 0u, text, false, false, true, true, true);
      setLevelSelectText(m_aoDataCounters[1], text);
    } else {
      setLevelSelectText(m_aoDataCounters[1], kLevelSelectInvalidData);
    }
    // The first level shows 0/0 for challenges and relics, whatever the progress data holds for
    // it.
    const bool bFirst = shown == 0;
    snprintf(text, sizeof text, "%u/%u", bFirst ? 0u : static_cast<unsigned>(data.getChallengeComplete(shown)),
             bFirst ? 0u : 4u);
    setLevelSelectText(m_aoDataCounters[2], text);
    snprintf(text, sizeof text, "%u / %u", static_cast<unsigned>(data.getPOWRescued(shown)), 3u);
    setLevelSelectText(m_aoCollectibleCounters[0], text);
    snprintf(text, sizeof text, "%u / %u", static_cast<unsigned>(data.getBombsCollected(shown)), 10u);
    setLevelSelectText(m_aoCollectibleCounters[1], text);
    snprintf(text, sizeof text, "%u/%u", bFirst ? 0u : static_cast<unsigned>(data.getRelicsCollected(shown)),
             bFirst ? 0u : 1u);
    setLevelSelectText(m_aoCollectibleCounters[2], text);
  } else {
    for (int i = 0; i < kCounterCount; ++i) {
      setLevelSelectText(m_aoDataCounters[i], kLevelSelectInvalidData);
      setLevelSelectText(m_aoCollectibleCounters[i], kLevelSelectInvalidData);
    }
  }
  GFxValue incoming = levelSelectChild(m_oBackground, "bgIncoming");
  vShowFrameOf(incoming, shown);
  // For shown level 3 the clips stand for levels 1, 2, 3, 4 and 5. The centre clip stays
  // undefined, so vShowFrameOf returns at once for it.
  for (int i = 0; i < eTimeline_Count; ++i)
    vShowFrameOf(m_aoTimeline[i], shown + kLevelSelectTimelineOffsets[i]);
}

// Starts the level at once or asks first. m_nChosenLevel has to be kept, since vStartLevel reads
// it only after the dialog and the outro.
void LevelSelectScreen::vOnChosen(int index) {
  m_nChosenLevel = index;
  if (!bLevelAvailable(index)) return;
  vLogChoice(m_aoLevels[index].m_szLabel);
  // Stays set through the outro; vFlashCallback clears it again when the dialog closes with any
  // response but 0.
  if (m_oList.IsObject()) m_oList.SetMember("animating", GFxValue(true));
  const int completed = gPersistentData->m_eMaxLevelCompleted;
  // Starts without asking only if the level is the current one, is not yet completed and the slot
  // holds no state. With current 3, completed 2 and no state, choosing 3 starts directly, while
  // choosing 1 opens the dialog.
  if (completed < index && index == gPersistentData->m_eCurrentLevel && gActiveSlot.m_bHasState == 0) {
    vPlayOutro(eScreenState_OutroForward);
    return;
  }
  FlashEvent dialog(eFlashEvent_DialogOpen);
  dialog.nValue1 = kConfirmDialog;
  dialog.nValue2 = 1;
  dialog.pszText1 = "";
  dialog.pszText2 = "$ui_dialog_006";
  dialog.pszText3 = "$ui_dialogresponse_001";
  dialog.pszText4 = "$ui_dialogresponse_002";
  vSendToContainer(dialog);
}

void LevelSelectScreen::vOnDisplayedChanged(int index) {
  // Two different callbacks lead here, so a repeated report of the same index must not replay the
  // transition and the sound.
  if (index == m_nDisplayedLevel) return;
  // Compared unsigned, as the movie's timeline expects: from no level (-1) every move
  // goes back.
  const char* label =
      static_cast<unsigned>(index) > static_cast<unsigned>(m_nDisplayedLevel) ? "transitionNext" : "transitionPrevious";
  if (m_oContainer.IsObject()) m_oContainer.GotoAndPlay(label);
  if (m_oBackground.IsObject()) m_oBackground.GotoAndPlay(label);
  // Must be updated before vUpdateData, which draws whatever level this holds, and after the label
  // above has compared the old value with the new.
  m_nDisplayedLevel = index;
  vPlaySound(FlashSounds::eUISound_Change);
  vUpdateData();
}

// Makes the chosen level the current one and clears the slot's state flag before asking the
// container for the load.
void LevelSelectScreen::vStartLevel() {
  gPersistentData->m_eCurrentLevel = m_nChosenLevel;
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", CPersistentData::szGetLevel(m_nChosenLevel));
  gActiveSlot.m_bHasState = 0;
  FlashEvent request(eFlashEvent_ScreenRequest);
  request.nValue1 = 1;
  vSendToContainer(request);
}

void LevelSelectScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                       unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  // List and dialog callbacks count only in the active state, so a choice reported during an outro
  // is ignored.
  if (m_eScreenState == eScreenState_Active) {
    if (std::strcmp(methodName, "dialog_result") == 0) {
      // The answer is only stored here; the screen acts on it at dialog_closed, where 0 goes ahead
      // and any other value returns to the list.
      if (bNumber && FlashDialog::m_eCurrentDialog == kConfirmDialog) m_nDialogResponse = value;
    } else if (std::strcmp(methodName, "dialog_closed") == 0) {
      if (m_nDialogResponse == 0) vPlayOutro(eScreenState_OutroForward);
      else if (m_oList.IsObject()) m_oList.SetMember("animating", GFxValue(false));
    } else if (std::strcmp(methodName, "list_item_selected") == 0) {
      // The list has nine items: any other index is none of them.
      if (bNumber && value >= 0 && value < kListItemCount) vOnChosen(value);
    } else if (std::strcmp(methodName, "list_item_changed") == 0 ||
               std::strcmp(methodName, "scroll_position_changed") == 0) {
      if (bNumber && value >= 0 && value < kListItemCount) vOnDisplayedChanged(value);
    }
  }
  if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // The parent deletes this screen: nothing of it may be touched afterwards.
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
    if (m_eScreenState == eScreenState_OutroForward) vStartLevel();
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void LevelSelectScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void LevelSelectScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

void LevelSelectScreen::vResetValues() {
  // -1 stands for none in all three: no answer, no level in view, no choice. 0 would be a real
  // answer or level.
  m_nDialogResponse = -1;
  m_nDisplayedLevel = -1;
  m_nChosenLevel = -1;
  for (TLevelEntry& entry : m_aoLevels) {
    entry.m_szLabel[0] = 0;
    entry.m_bAvailable = false;
  }
  m_oContainer.SetUndefined();
  m_oList.SetUndefined();
  for (GFxValue& clip : m_aoTimeline) clip.SetUndefined();
  m_oBackground.SetUndefined();
  m_oLevelNumber.SetUndefined();
  m_oLevelName.SetUndefined();
  for (GFxValue& counter : m_aoDataCounters) counter.SetUndefined();
  for (GFxValue& counter : m_aoCollectibleCounters) counter.SetUndefined();
  FlashScreenBase::vResetValues();
}

void LevelSelectScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}

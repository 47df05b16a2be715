/*
 * Keeps the option rows as plain data and mirrors them into the movie in stages. The owning screen
 * calls vBind, adds its rows and then calls vFinishRows, which lists the labels; the next
 * vHandleInput fills in the controls. From then on the movie moves the controls: vMoveControl only
 * forwards a direction, and the stored value changes when the screen passes the result to bStore.
 * A differing value there sets m_bChanged, which decides whether back saves.
 */
#include "game/ui/menus/screens/OptionsScreenList.h"

#include "game/flow/SaveGame.h"
#include "game/ui/menus/FlashScreenBase.h"

#include <cstdio>
#include <cstring>

OptionsScreenList::OptionsScreenList()
    : m_bNeedsSetup(false), m_nCurrentItem(0), m_aoItems(), m_nItemCount(0), m_bChanged(false) {}

void OptionsScreenList::vBind(const GFxValue& rootClip) {
  // Cleared before the list is looked up, so that a movie without one still starts with no rows,
  // no pending change and the focus on row 0.
  m_nItemCount = 0;
  m_nCurrentItem = 0;
  m_bChanged = false;
  rootClip.GetMember("scrollingList", &m_oScrollingList);
  if (!m_oScrollingList.IsObject()) return;
  m_oScrollingList.GetMember("m_aszListItems", &m_oListItems);
  m_oScrollingList.SetMember("focused", GFxValue(true));
  m_oScrollingList.SetMember("selectedIndex", GFxValue(0));
}

TOptionItem* OptionsScreenList::poAppend(const char* label, int kind, int value) {
  // With four rows held a fifth gives null, which both callers take as a row to drop.
  if (m_nItemCount >= kMaxItems) return nullptr;
  TOptionItem& item = m_aoItems[m_nItemCount++];
  // vBind resets only the count, so the slot may still hold a row from an earlier binding and is
  // cleared before it is filled.
  item = TOptionItem();
  snprintf(item.m_szLabel, sizeof item.m_szLabel, "%s", label != nullptr ? label : "");
  item.m_eKind = kind;
  item.m_fValue = static_cast<float>(value);
  return &item;
}

void OptionsScreenList::vAddStepper(const char* label, const char* const* choices, int choiceCount, int value) {
  TOptionItem* item = poAppend(label, TOptionItem::eKind_Stepper, value);
  if (item == nullptr) return;
  // The count follows the copies, so twelve choices would leave m_nNumChoices at 10.
  for (int j = 0; j < choiceCount && j < TOptionItem::kMaxChoices; ++j) {
    snprintf(item->m_aszChoices[j], sizeof item->m_aszChoices[j], "%s", choices[j]);
    item->m_nNumChoices = j + 1;
  }
}

void OptionsScreenList::vAddSlider(const char* label, float minimum, float maximum, float step, int value) {
  TOptionItem* item = poAppend(label, TOptionItem::eKind_Slider, value);
  if (item == nullptr) return;
  item->m_fSliderMin = minimum;
  item->m_fSliderMax = maximum;
  item->m_fSliderStep = step;
}

void OptionsScreenList::vFinishRows() {
  if (m_oListItems.IsObject())
    for (int i = 0; i < m_nItemCount; ++i) m_oListItems.PushBack(GFxValue(m_aoItems[i].m_szLabel));
  m_bNeedsSetup = true;
}

void OptionsScreenList::vSetupControls() {
  for (int i = 0; i < m_nItemCount && m_oScrollingList.IsObject(); ++i) {
    const TOptionItem& item = m_aoItems[i];
    if (item.m_eKind == TOptionItem::eKind_Stepper) {
      // One call per choice, with true only for the current one: a value of 1 among three choices
      // sends false, true, false. A value outside the choices selects none.
      for (int j = 0; j < item.m_nNumChoices; ++j) {
        const GFxValue args[3] = {GFxValue(static_cast<double>(i)), GFxValue(item.m_aszChoices[j]),
                                  GFxValue(j == static_cast<int>(item.m_fValue))};
        m_oScrollingList.Invoke("vAddOptionStepperOption", nullptr, args, 3);
      }
    } else {
      const GFxValue args[5] = {GFxValue(static_cast<double>(i)), GFxValue(static_cast<double>(item.m_fSliderMin)),
                                GFxValue(static_cast<double>(item.m_fSliderMax)),
                                GFxValue(static_cast<double>(item.m_fSliderStep)),
                                GFxValue(static_cast<double>(item.m_fValue))};
      m_oScrollingList.Invoke("vSetSliderRange", nullptr, args, 5);
    }
  }
  // Cleared even when there was no list to fill, so the setup is tried once per vFinishRows.
  m_bNeedsSetup = false;
}

void OptionsScreenList::vMoveControl(FlashScreenBase& screen, const char* direction) {
  if (!m_oScrollingList.IsObject()) return;
  const GFxValue args[2] = {GFxValue("keyDown"), GFxValue(direction)};
  m_oScrollingList.Invoke("vHandleOptionInput", nullptr, args, 2);
  screen.vPlaySound(FlashSounds::eUISound_Change);
}

void OptionsScreenList::vHandleInput(FlashScreenBase& screen) {
  // Comes ahead of the active check, so the controls can be filled before the screen becomes
  // active.
  if (m_bNeedsSetup) vSetupControls();
  if (screen.m_eScreenState != FlashScreenBase::eScreenState_Active) return;
  if (screen.bIsMenuBackJustPressed()) {
    // Unchanged options are not written again: each write wears the flash memory.
    if (m_bChanged && gSaveGameManager != nullptr) {
      gSaveGameManager->storeOptions();
      gSaveGameManager->saveOptions();
      // Reached only with a save manager; without one the flag stays set, and the outro below
      // still plays.
      m_bChanged = false;
    }
    if (screen.m_poParentScreen != nullptr) screen.vPlayOutro(FlashScreenBase::eScreenState_OutroBack);
  } else if (screen.bIsMenuRightJustPressed()) {
    vMoveControl(screen, "right");
  } else if (screen.bIsMenuLeftJustPressed()) {
    vMoveControl(screen, "left");
  }
}

void OptionsScreenList::vFocus(FlashScreenBase& screen, int item) {
  // The index is kept unchecked; bStore refuses one that lies outside the rows.
  m_nCurrentItem = item;
  if (screen.m_eScreenState == FlashScreenBase::eScreenState_Active) screen.vPlaySound(FlashSounds::eUISound_Change);
}

bool OptionsScreenList::bStore(int item, float value) {
  if (item < 0 || item >= m_nItemCount) return false;
  // Compared before the new value overwrites the old. Going from 0 to 1 and back to 0 still counts
  // as a change, since the flag is not lowered here.
  if (m_aoItems[item].m_fValue != value) m_bChanged = true;
  m_aoItems[item].m_fValue = value;
  return true;
}

// The rows, their count and m_bChanged outlive this call; vBind is what resets the count and the
// flag.
void OptionsScreenList::vRelease() {
  m_bNeedsSetup = false;
  m_nCurrentItem = 0;
  m_oScrollingList.SetUndefined();
  m_oListItems.SetUndefined();
}

/*
 * Fills the list of the options movie with four entries and turns the movie's callbacks into the
 * next screen. vInitialize builds the list and decides which entries are enabled; vFlashCallback
 * takes the player's choice, starts the forward outro and keeps the index in m_nSelected. Only
 * when the movie reports the end of that outro does vOpenSelected act on the index, so it must
 * stay untouched in between. Going back takes the same route with the back outro and ends in
 * bReturnToParent.
 */
#include "game/ui/menus/screens/ExtrasScreen.h"

#include "core/CString.h"
#include "core/StrList.h"
#include "game/flow/Game.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/UIUtils.h"
#include "game/ui/menus/screens/ConceptArtMenuScreen.h"
#include "game/ui/menus/screens/CreditsScreen.h"
#include "game/ui/menus/screens/SkinDossierScreen.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by EItem, so the order here must follow the enum: the text at index 1 belongs to the
// entry that opens the concept art.
const char* const kExtrasItemTexts[ExtrasScreen::kItemCount] = {
    "$ui_extras_list_1", "$ui_extras_list_4", "$ui_extras_list_2", "$ui_mainmenuoptions_list_3"};

}  // namespace

ExtrasScreen::ExtrasScreen() : m_nSelected(-1) {
  ExtrasScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

ExtrasScreen::~ExtrasScreen() {
  ExtrasScreen::vRelease();
  m_oList.SetUndefined();
  m_oListItems.SetUndefined();
}

void ExtrasScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_extras_header"));
  m_oRootClip.GetMember("scrollingList", &m_oList);
  if (m_oList.IsObject()) {
    m_oList.GetMember("m_aszListItems", &m_oListItems);
    m_oList.SetMember("focused", GFxValue(true));
    m_oList.SetMember("selectedIndex", GFxValue(0));
  }
  for (int i = 0; i < kItemCount; ++i) {
    snprintf(m_aItems[i].m_szText, sizeof m_aItems[i].m_szText, "%s", kExtrasItemTexts[i]);
    if (m_oListItems.IsObject()) m_oListItems.PushBack(GFxValue(m_aItems[i].m_szText));
    // The viewer entry starts disabled and is switched on below only if the name of a built level
    // matches; the other three are enabled from the start.
    m_aItems[i].m_bEnabled = i != eItem_CharacterViewer;
  }
  CStrList built;
  getBuiltLevels(built);
  for (int i = 0; i < built.getCount(); ++i)
    if (simplePatternMatch(kCharacterViewerLevel, built.get(i), false)) m_aItems[eItem_CharacterViewer].m_bEnabled = true;
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_1);
}

void ExtrasScreen::vHandleInput(float seconds) {
  if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed() && m_poParentScreen != nullptr)
    vPlayOutro(eScreenState_OutroBack);
  FlashScreenBase::vHandleInput(seconds);
}

void ExtrasScreen::vOpenSelected() {
  switch (m_nSelected) {
    case eItem_CharacterViewer: {
      // The viewer level's script opens the character dossier once the level runs.
      snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", kCharacterViewerLevel);
      FlashEvent request(eFlashEvent_ScreenRequest);
      request.nValue1 = 1;
      vSendToContainer(request);
      break;
    }
    case eItem_ConceptArt: vOpenChild(new ConceptArtMenuScreen); break;
    case eItem_Skins: vOpenChild(new SkinDossierScreen); break;
    case eItem_Credits: vOpenChild(new CreditsScreen); break;
    default: break;
  }
}

void ExtrasScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                  unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "list_item_selected") == 0) {
    // With four entries only 0 to 3 pass, and the range test must come before the m_aItems lookup.
    // A disabled entry starts no outro and leaves m_nSelected as it was.
    if (bNumber && value >= 0 && value < kItemCount && m_aItems[value].m_bEnabled) {
      vLogChoice(m_aItems[value].m_szText);
      vPlayOutro(eScreenState_OutroForward);
      m_nSelected = value;
    }
  } else if (std::strcmp(methodName, "list_item_changed") == 0) {
    if (m_eScreenState == eScreenState_Active) vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // A true result means the parent has taken over and this screen may be gone, so the base call
    // at the end must be skipped.
    if (m_eScreenState == eScreenState_OutroBack && bReturnToParent()) return;
    if (m_eScreenState == eScreenState_OutroForward) vOpenSelected();
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void ExtrasScreen::vResetValues() {
  for (TExtrasItem& item : m_aItems) {
    item.m_szText[0] = 0;
    item.m_bEnabled = true;
  }
  m_oList.SetUndefined();
  m_oListItems.SetUndefined();
  FlashScreenBase::vResetValues();
}

void ExtrasScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}

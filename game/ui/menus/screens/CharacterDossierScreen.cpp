/*
 * Shows one dossier at a time and keeps the movie's texts, its icon and a level script in step.
 * vInitialize fetches the movie members and shows dossier 0; later changes come from the movie
 * through vFlashCallback, which hands the new position to vSetCurrentCharacter. That method picks
 * a table row, writes the name, biography and icon from it and starts the row's script as a
 * thread, whose id is kept in m_nScriptThread. vHandleInput steps the thread once per call, and
 * while the id is not -1 neither paging nor back is answered.
 */
#include "game/ui/menus/screens/CharacterDossierScreen.h"

#include "core/String.h"
#include "game/flow/GameDebugKeys.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/UILocalization.h"
#include "script/OstrelExport.h"
#include "script/OstrelVirtualMachine.h"
#include "sdk/os/OS.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed directly by dossier number, so the order of the rows matters. The text number is
// independent of the index: dossier 0 uses texts 24, and dossier 6 uses texts 3 with icon frame 3.
// The rows that hide the actor are the ones with a nonzero frame, so the picture does not compete
// with a posed model.
const CharacterDossierScreen::TDossierRow kDossierRows[CharacterDossierScreen::kDossierCount] = {
    {"void showWWIIZarn()", 24, 0},         {"void showClassicZarn()", 1, 0},
    {"void showUltimateZarn()", 2, 0},      {"void showMeleeGrunt()", 14, 0},
    {"void showAlliedSoldier()", 23, 0},    {"void showRangedGrunt()", 15, 0},
    {"void hideActor()", 3, 3},             {"void hideActor()", 4, 2},
    {"void showZidivVonDrevlin()", 6, 0},   {"void hideActor()", 5, 4},
    {"void showVarnholt()", 16, 0},         {"void showSkorvaAssassin()", 17, 0},
    {"void showSyrelleSkorva()", 7, 0},     {"void showAdvMeleeGrunt()", 18, 0},
    {"void showAdvRangedGrunt()", 19, 0},   {"void showCorvell()", 13, 0},
    {"void showBrackenhale()", 12, 0},      {"void showSkorvaBrawler()", 25, 0},
    {"void showBerserker()", 21, 0},        {"void showPelko()", 22, 0},
    {"void showUlbrekvexlerHuman()", 8, 0}, {"void showMorthane()", 9, 0},
    {"void showTrumboltMech()", 20, 0},     {"void showKolrath()", 10, 0},
    {"void showUlbrekvexlerRobot()", 11, 0},
};
const CharacterDossierScreen::TDossierRow kLockedDossierRow = {"void hideActor()", 0, 1};
// The locked picture's frame.
const int kDossierLockedFrame = 1;
// A locked name as the scrollbar shows it: at most this many characters.
const int kDossierLockedNameLength = 64;
// The menu action that leaves for the title level, and the screen the front end opens
// there under the main menu.
const int kDossierLeaveAction = 17;
const int kDossierReturnScreen = 18;

}  // namespace

// m_eCurrentDossier is initialised here because vResetValues leaves it as it is.
CharacterDossierScreen::CharacterDossierScreen() : m_nScriptThread(-1), m_eCurrentDossier(0) {
  CharacterDossierScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
}

CharacterDossierScreen::~CharacterDossierScreen() {
  CharacterDossierScreen::vRelease();
  m_oNameScrollbar.SetUndefined();
  m_oBioDescription.SetUndefined();
  m_oCharacterIcon.SetUndefined();
}

const CharacterDossierScreen::TDossierRow& CharacterDossierScreen::oDossierRow(ECharacterDossier dossier,
                                                                              bool bUnlocked) {
  // The range test has to stay ahead of the table access. Dossier 25 gives the locked row even
  // when bUnlocked is true.
  if (!bUnlocked || dossier < 0 || dossier >= kDossierCount) return kLockedDossierRow;
  return kDossierRows[dossier];
}

bool CharacterDossierScreen::bDossierUnlocked(ECharacterDossier dossier) {
  // The tweak is tested first and needs no progress data. Without the tweak, missing progress data
  // leaves every dossier locked.
  if (gDebugShowAllCharacterDossiers) return true;
  return gPersistentData != nullptr && gPersistentData->bCharacterDossierAvailable(dossier);
}

void CharacterDossierScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_cd_header"));
  m_oRootClip.GetMember("characterIcon", &m_oCharacterIcon);
  GFxValue info;
  m_oRootClip.GetMember("characterInfoContainer", &info);
  if (info.IsObject()) {
    info.GetMember("nameScrollbar", &m_oNameScrollbar);
    info.GetMember("bioDescription", &m_oBioDescription);
  }
  if (m_oNameScrollbar.IsObject()) {
    // The last argument is the highest position, not the count: 25 dossiers give positions 0 to
    // 24, which vFlashCallback takes as dossier numbers.
    const GFxValue properties[3] = {GFxValue(1.0), GFxValue(0.0), GFxValue(double(kDossierCount - 1))};
    m_oNameScrollbar.Invoke("setScrollProperties", nullptr, properties, 3);
    m_oNameScrollbar.SetMember("focused", GFxValue(true));
  }
  vSetCurrentCharacter(0);
  // Set after vSetCurrentCharacter has stored the current dossier, so the scrollbar starts on the
  // dossier shown. If the movie reports this position back, vFlashCallback ignores it as no
  // change.
  if (m_oNameScrollbar.IsObject()) m_oNameScrollbar.SetMember("position", GFxValue(m_eCurrentDossier));
  vAddHelpText(eHelpIcon_3);
}

// Looks the function up by its full signature and creates a thread for it, but does not run it;
// vHandleInput does the stepping. A name that is not exported, is not code or has a program index
// outside the list starts nothing.
void CharacterDossierScreen::vStartScript(const char* function) {
  const OstrelExport* entry = OstrelVirtualMachine::findExport(function);
  if (entry == nullptr || entry->kind != OstrelExport::eKindCode) return;
  if (entry->programIndex < 0 || entry->programIndex >= kOstrelMaxPrograms) return;
  // A thread still running for the previous dossier goes: only the newest poses the model.
  if (m_nScriptThread >= 0) OstrelVirtualMachine::killThread(m_nScriptThread);
  DynamicString error;
  m_nScriptThread =
      OstrelVirtualMachine::createThread(entry->value, 0, OstrelVirtualMachine::programList[entry->programIndex], error);
  // Any negative result becomes exactly -1, because vHandleInput and vFlashCallback compare with
  // -1 and would take another negative number for a running thread.
  if (m_nScriptThread < 0) m_nScriptThread = -1;
}

// Works from a single row for icon, name, biography and script, so a locked dossier gets the
// locked version of all four. Each movie member is tested first, so a movie without one of them
// still shows the rest.
void CharacterDossierScreen::vSetCurrentCharacter(ECharacterDossier dossier) {
  const bool bUnlocked = bDossierUnlocked(dossier);
  const TDossierRow& row = oDossierRow(dossier, bUnlocked);
  if (m_oCharacterIcon.IsObject()) {
    // Frame 0 means the model is on show, so the icon is hidden rather than sent to a frame.
    if (row.m_nIconFrame == 0) {
      m_oCharacterIcon.SetMember("_visible", GFxValue(false));
    } else {
      m_oCharacterIcon.SetMember("_visible", GFxValue(true));
      m_oCharacterIcon.GotoAndStop(static_cast<unsigned>(row.m_nIconFrame));
      if (row.m_nIconFrame == kDossierLockedFrame) {
        // Fetched after GotoAndStop, since the text member is looked up in the clip as it stands
        // on the locked frame.
        GFxValue lockedText;
        m_oCharacterIcon.GetMember("lockedText", &lockedText);
        if (lockedText.IsObject()) lockedText.SetMember("text", GFxValue("$ui_cd_character_name_0"));
      }
    }
  }
  char key[64];
  snprintf(key, sizeof key, "$ui_cd_character_name_%i", row.m_nTextNumber);
  if (m_oNameScrollbar.IsObject()) {
    GFxValue nameField;
    m_oNameScrollbar.GetMember("text", &nameField);
    if (nameField.IsObject()) {
      if (!bUnlocked) {
        // The text fields receive the key with its leading "$", while getLocalizedString takes it
        // without, hence key + 1. The locked name is looked up here because a number has to follow
        // it: locked dossier 7 shows the localised name 0, a space and 7. A name that is too long
        // is cut to fit.
        const char* localised = getLocalizedString(key + 1);
        char name[kDossierLockedNameLength + 1];
        snprintf(name, sizeof name, "%s %i", localised != nullptr ? localised : "", static_cast<int>(dossier));
        nameField.SetText(name);
      } else {
        nameField.SetText(key);
      }
    }
  }
  if (m_oBioDescription.IsObject()) {
    char bio[64];
    snprintf(bio, sizeof bio, "$ui_cd_character_bio_%i", row.m_nTextNumber);
    m_oBioDescription.SetMember("text", GFxValue(bio));
  }
  OSReport("Menu %s shows dossier %d, %s, posed by %s\n", szScreenName(kScreenType), static_cast<int>(dossier),
           getLocalizedString(key + 1), row.m_szScriptFunction);
  vStartScript(row.m_szScriptFunction);
  // The scrollbar stops taking input while the script runs; vHandleInput lifts this when the
  // thread ends.
  if (m_oNameScrollbar.IsObject()) m_oNameScrollbar.SetMember("ignoreInput", GFxValue(true));
  m_eCurrentDossier = dossier;
}

void CharacterDossierScreen::vHandleInput(float seconds) {
  // A nonzero result ends the wait: the scrollbar is released, the thread killed and the id
  // cleared, which lets paging through again. Back is looked at in the other branch, so a press
  // during a call that steps the script has no effect here.
  if (m_nScriptThread != -1) {
    DynamicString error;
    if (OstrelVirtualMachine::processThreadSynchronously(m_nScriptThread, error) != 0) {
      if (m_oNameScrollbar.IsObject()) m_oNameScrollbar.SetMember("ignoreInput", GFxValue(false));
      OstrelVirtualMachine::killThread(m_nScriptThread);
      m_nScriptThread = -1;
    }
  } else if (m_eScreenState == eScreenState_Active && bIsMenuBackJustPressed()) {
    vPlayOutro(eScreenState_OutroBack);
  }
  FlashScreenBase::vHandleInput(seconds);
}

void CharacterDossierScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                            unsigned argCount) {
  if (methodName == nullptr) return;
  // Stays -1 when the movie sends no usable number, a value that none of the tests below accept.
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "scroll_position_changed") == 0) {
    // Paging waits for the model to be posed; a position outside the dossiers shows none.
    if (bNumber && m_nScriptThread == -1 && value >= 0 && value < kDossierCount && value != m_eCurrentDossier)
      vSetCurrentCharacter(value);
  } else if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2) {
    // State 2 asks the container to leave through a menu action instead of returning to a parent
    // screen. The request carries the action in nValue1 and the screen to open afterwards in
    // nValue2.
    FlashEvent request(eFlashEvent_ScreenRequest);
    request.nValue1 = kDossierLeaveAction;
    request.bFlag = true;
    request.nValue2 = kDossierReturnScreen;
    vSendToContainer(request);
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void CharacterDossierScreen::vResetValues() {
  // Forgets the thread id without calling the virtual machine.
  m_nScriptThread = -1;
  m_oNameScrollbar.SetUndefined();
  m_oBioDescription.SetUndefined();
  m_oCharacterIcon.SetUndefined();
  FlashScreenBase::vResetValues();
}

void CharacterDossierScreen::vRelease() {
  vResetValues();
  FlashScreenBase::vRelease();
}

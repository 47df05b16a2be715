/*
 * Opens the overlay and the Flash HUD to the game's scripts and offers C++ callers the subtitle
 * functions. initClass registers the enum values and then the native declarations with the virtual
 * machine, each declaration tied to one proxy. A proxy with arguments reads them from the block at
 * fixed offsets, and many proxies pack them into a FlashEvent that sendHudEvent hands to the
 * overlay's wrapper. Others set the HUD model's light and window, open a menu or ask for a level
 * change. Offsets, declarations and enum values are written by hand and have to agree with each
 * other.
 */
#include "game/ui/hud/OverlayGlobals.h"

#include "core/DialogDatabaseEntry.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "game/flow/Game.h"
#include "game/flow/PersistentData.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/MenuWrapper.h"
#include "script/OstrelArguments.h"

#include <cstdio>
#include <cstring>

namespace {

// Sends the event through the overlay's wrapper.
void sendHudEvent(const FlashEvent& event) {
  // Without an overlay or a wrapper the event is dropped silently, and the script gets no error.
  if (gOverlay != nullptr && gOverlay->poGetHud() != nullptr) gOverlay->poGetHud()->vHandleEvent(event);
}

void sendHudEventOfType(EFlashEventType type) { sendHudEvent(FlashEvent(type)); }

// An event of integer fields, from the script's leading int arguments.
void sendHudEventValues(EFlashEventType type, int value1, int value2 = 0, int value3 = 0) {
  // Values the caller leaves out are sent as 0: hideIndicator with icon 3 sends 3, 0, 0.
  FlashEvent event(type);
  event.nValue1 = value1;
  event.nValue2 = value2;
  event.nValue3 = value3;
  sendHudEvent(event);
}

// An event of a text and a duration, from the script's string and float arguments.
void sendHudEventText(EFlashEventType type, void* block) {
  // Fits only natives declared with a string and then a float, the text at offset 0 and the number
  // at 4. showContextText and showMissionTitleBar share it, so neither can change its parameters
  // alone.
  const COstrelArguments a(block);
  FlashEvent event(type);
  event.pszText1 = a.text(0);
  event.fValue1 = a.number(4);
  sendHudEvent(event);
}

// Raises the game object's level change toward the named level (empty: none named).
void requestLevelChange(const char* level) {
  // The name is written before the flag is raised, so the name is in place once the flag is seen.
  // snprintf would cut an overlong name, which is why directLoadToLevel checks the length before
  // it calls this.
  snprintf(gLevelToLoad, sizeof gLevelToLoad, "%s", level);
  gGame.m_bQuitLevelRequested = true;
}

void OverlayGlobals_displayHudModel_proxy(void*) {}

void OverlayGlobals_setHudModelLight_proxy(void* block) {
  const COstrelArguments a(block);
  // The vector takes 12 bytes and each other argument 4, so dir lies at 0, the colours at 12, 16
  // and 20, and the index at 24.
  const int index = a.integer(24);
  if (gOverlay == nullptr) return;
  // setupLight judges the index, and its refusal is reported through COstrelArguments::fail. A
  // missing overlay has already returned above without a message.
  if (!gOverlay->getHudModel().setupLight(a.vector(0), a.number(12), a.number(16), a.number(20), index)) {
    FastString message("setHudModelLight - light index %d is outside 0 to %d", index, CHudModel::kLightCount - 1);
    COstrelArguments::fail(message);
  }
}

void OverlayGlobals_setHudModelAmbient_proxy(void* block) {
  const COstrelArguments a(block);
  if (gOverlay != nullptr) gOverlay->getHudModel().m_vecAmbient = CVector(a.number(0), a.number(4), a.number(8));
}

void OverlayGlobals_setHudModelWindowPosition_proxy(void* block) {
  const COstrelArguments a(block);
  // The result is dropped: after a refused rectangle the old window stays and the script is not
  // told.
  OverlayGlobals::setHudModelWindowPosition(a.number(0), a.number(4), a.number(8), a.number(12));
}

// The progress data and the review screen are dealt with first, each skipped when its object does
// not exist. The level change is requested in any case and names no level.
void OverlayGlobals_startGameOverSplashScreen_proxy(void*) {
  if (gPersistentData != nullptr) gPersistentData->levelTimeComplete();
  if (gMenuController != nullptr) gMenuController->prepAfterActionReviewScreen();
  requestLevelChange("");
}

void OverlayGlobals_directLoadToLevel_proxy(void* block) {
  const COstrelArguments a(block);
  const char* level = a.text(0);
  // The name of the level to load holds 255 characters: a longer one is refused, not cut
  // into the name of another level.
  if (level == nullptr || std::strlen(level) >= sizeof gLevelToLoad) {
    FastString message("directLoadToLevel - level name %s", level == nullptr ? "missing" : "too long");
    COstrelArguments::fail(message);
    return;
  }
  requestLevelChange(level);
}

void OverlayGlobals_startCharacterViewerScreen_proxy(void*) {
  // The menu system starts only when there is a controller and it could prepare the screen.
  if (gMenuController != nullptr && gMenuController->prepCharacterViewerScreen()) gMenuController->activateMenuSystem();
}

void OverlayGlobals_displayChatBox_proxy(void* block) {
  const COstrelArguments a(block);
  // Goes through the overlay and not through sendHudEvent, so a disabled overlay drops the notice;
  // sendHudEvent makes no such check. Scripts can send only the plain text kind this way.
  if (gOverlay != nullptr) gOverlay->displayChatBox(a.text(0), a.flag(4), a.number(8), eUnlockable_Text);
}

void OverlayGlobals_showMissionAccumulator_proxy(void* block) {
  const COstrelArguments a(block);
  // Here nValue1 is the icon, nValue2 the current value and nValue3 the maximum. The update event
  // has no icon, so there the current value is in nValue1 and the maximum in nValue2; a receiver
  // has to go by the event type.
  sendHudEventValues(eFlashEvent_AccumulatorShow, a.integer(0), a.integer(4), a.integer(8));
}

void OverlayGlobals_updateMissionAccumulator_proxy(void* block) {
  const COstrelArguments a(block);
  sendHudEventValues(eFlashEvent_AccumulatorUpdate, a.integer(0), a.integer(4));
}

void OverlayGlobals_incrementMissionAccumulator_proxy(void*) { sendHudEventOfType(eFlashEvent_AccumulatorIncrement); }
void OverlayGlobals_hideMissionAccumulator_proxy(void*) { sendHudEventOfType(eFlashEvent_AccumulatorHide); }

void OverlayGlobals_showBossMeter_proxy(void* block) {
  const COstrelArguments a(block);
  FlashEvent event(eFlashEvent_BossMeterShow);
  // The character travels in pObject1, the same field that holds a dialog entry in a subtitle
  // event, so only the event type tells what the pointer is.
  event.pObject1 = a.entity<CCharacter>(0);
  sendHudEvent(event);
}

void OverlayGlobals_hideBossMeter_proxy(void*) { sendHudEventOfType(eFlashEvent_BossMeterHide); }

void OverlayGlobals_showContextText_proxy(void* block) {
  // Kind 0: a plain context text.
  sendHudEventText(eFlashEvent_ContextTextShow, block);
}

void OverlayGlobals_hideContextText_proxy(void*) { sendHudEventOfType(eFlashEvent_ContextTextHide); }

void OverlayGlobals_showIndicator_proxy(void* block) {
  sendHudEventValues(eFlashEvent_IndicatorShow, COstrelArguments(block).integer(0));
}

void OverlayGlobals_setIndicatorState_proxy(void* block) {
  const COstrelArguments a(block);
  // The icon is in nValue1 for all three indicator events; this one adds the state in nValue2.
  sendHudEventValues(eFlashEvent_IndicatorState, a.integer(0), a.integer(4));
}

void OverlayGlobals_hideIndicator_proxy(void* block) {
  sendHudEventValues(eFlashEvent_IndicatorHide, COstrelArguments(block).integer(0));
}

void OverlayGlobals_clearSubtitles_proxy(void*) { clearSubtitles(); }
void OverlayGlobals_dismissSubtitle_proxy(void*) { sendHudEventOfType(eFlashEvent_SubtitleDismiss); }

void OverlayGlobals_addSubtitle_proxy(void* block) {
  const COstrelArguments a(block);
  // This subtitle brings its own text and duration. The variant with audio sends the same event
  // type, but with a dialog entry in pObject1 and a speaker in pObject2.
  FlashEvent event(eFlashEvent_SubtitleAdd);
  event.nValue1 = a.integer(0);
  event.pszText1 = a.text(4);
  event.fValue1 = a.number(8);
  event.bFlag = a.flag(12);
  sendHudEvent(event);
}

void OverlayGlobals_addSubtitleWithAudio_proxy(void* block) {
  const COstrelArguments a(block);
  // The last argument is declared as a script function but read as an integer at offset 20, and it
  // travels on as a plain number in nValue3.
  addSubtitleWithAudio(a.integer(0), a.object<CDialogDatabaseEntry>(4), a.entity<CActor>(8), a.flag(12), a.number(16),
                       a.integer(20));
}

void OverlayGlobals_showLetterbox_proxy(void*) { sendHudEventOfType(eFlashEvent_LetterboxShow); }
void OverlayGlobals_hideLetterbox_proxy(void*) { sendHudEventOfType(eFlashEvent_LetterboxHide); }

void OverlayGlobals_showAttackDescription_proxy(void* block) {
  sendHudEventValues(eFlashEvent_AttackDescription, COstrelArguments(block).integer(0));
}

void OverlayGlobals_showMissionTitleBar_proxy(void* block) {
  sendHudEventText(eFlashEvent_MissionTitleShow, block);
}

void OverlayGlobals_hideMissionTitleBar_proxy(void*) { sendHudEventOfType(eFlashEvent_MissionTitleHide); }

// One value of a script enum. The enum's name is repeated in each row, which is how initClass_IMPL
// sees where the next enum begins.
struct SOverlayEnumValue {
  const char* szEnum;
  const char* szName;
  int nValue;
};

// Rows of one enum must stay together, because a row apart from its group would export the enum a
// second time. The numbers are written out here, so a change to a C++ enum such as EHudModel has
// to be made in its rows as well. Two names may share a value: eSubtitleIcon_Hero and
// eSubtitleIcon_HeroDefault are both 1.
const SOverlayEnumValue kOverlayEnumValues[] = {
    {"EHudModel", "eHudModelItem_MissionArrow", 0},
    {"EHudModel", "eHudModelItem_Max", 1},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_SteamValve", 0},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_AATurret", 1},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_RadarConsoles", 2},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_ZarnsShield", 3},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_Portraits", 4},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_SerumLab", 5},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_TvMonitors", 6},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_PowerBox", 7},
    {"EMissionAccumulatorTypes", "eMissionAccumulatorType_MortarTurret", 8},
    {"EIndicatorIcons", "eIndicatorIcon_Film", 0},
    {"EIndicatorIcons", "eIndicatorIcon_VexlerClock", 1},
    {"EIndicatorIcons", "eIndicatorIcon_Clock", 2},
    {"EIndicatorIcons", "eIndicatorIcon_Secret", 3},
    {"EIndicatorIcons", "eIndicatorIcon_Saving", 4},
    {"EIndicatorIcons", "eIndicatorIcon_Max", 5},
    {"EIndicatorState", "eIndicatorState_Idle", 0},
    {"EIndicatorState", "eIndicatorState_Active", 1},
    {"ESubtitleIcons", "eSubtitleIcon_None", 0},
    {"ESubtitleIcons", "eSubtitleIcon_Hero", 1},
    {"ESubtitleIcons", "eSubtitleIcon_HeroDefault", 1},
    {"ESubtitleIcons", "eSubtitleIcon_Commander", 2},
    {"ESubtitleIcons", "eSubtitleIcon_Scientist", 3},
    {"ESubtitleIcons", "eSubtitleIcon_Pilot", 4},
    {"ESubtitleIcons", "eSubtitleIcon_Engineer", 5},
    {"ESubtitleIcons", "eSubtitleIcon_Villain", 6},
    {"ESubtitleIcons", "eSubtitleIcon_Henchman", 7},
    {"ESubtitleIcons", "eSubtitleIcon_Doctor", 8},
    {"ESubtitleIcons", "eSubtitleIcon_Spy", 9},
    {"ESubtitleIcons", "eSubtitleIcon_General", 10},
    {"ESubtitleIcons", "eSubtitleIcon_AlliedSolder", 11},
    {"ESubtitleIcons", "eSubtitleIcon_EnemySoldier", 12},
    {"ESubtitleIcons", "eSubtitleIcon_Robot", 13},
    {"ESubtitleIcons", "eSubtitleIcon_Warlord", 14},
    {"ESubtitleIcons", "eSubtitleIcon_LoudSpeaker", 15},
    {"ESubtitleIcons", "eSubtitleIcon_HeroClassic", 16},
    {"ESubtitleIcons", "eSubtitleIcon_HeroUltimate", 17},
    {"ESubtitleIcons", "eSubtitleIcon_AlliedSoldier_OpeningCinema", 18},
    {"ESubtitleIcons", "eSubtitleIcon_Total", 19},
    {"EDamageIndicatorType", "c_eDamageIndicatorType_Normal", 0},
    {"EDamageIndicatorType", "c_eDamageIndicatorType_Poison", 1},
    {"EDamageIndicatorType", "c_eTotalDamageIndicatorTypes", 2},
    {"EAttackDescription", "eAttackDescription_Hit", 0},
    {"EAttackDescription", "eAttackDescription_Stun", 1},
    {"EAttackDescription", "eAttackDescription_Throw", 2},
    {"EAttackDescription", "eAttackDescription_FocusAttack", 3},
    {"EAttackDescription", "eAttackDescription_Weaponize", 4},
    {"EAttackDescription", "eAttackDescription_MultiHit", 5},
};

// The order and types of the parameters fix the offsets that the proxy reads: bSubtitledAlways is
// fourth in addSubtitle, after three arguments of 4 bytes, and is read at 12. A parameter added or
// moved here needs the same change in its proxy. Default values such as -1.0f stand only in these
// strings; the proxies fill in none.
const SOstrelNativeExport kOverlayNatives[] = {
    {"void displayHudModel(EHudModel itemId, float duration)", OverlayGlobals_displayHudModel_proxy},
    {"void setHudModelLight(vector dir, float r, float g, float b, int index)", OverlayGlobals_setHudModelLight_proxy},
    {"void setHudModelAmbient(float r, float g, float b)", OverlayGlobals_setHudModelAmbient_proxy},
    {"void setHudModelWindowPosition(float x1, float y1, float x2, float y2)",
     OverlayGlobals_setHudModelWindowPosition_proxy},
    {"void startGameOverSplashScreen()", OverlayGlobals_startGameOverSplashScreen_proxy},
    {"void directLoadToLevel(string szLevel)", OverlayGlobals_directLoadToLevel_proxy},
    {"void startCharacterViewerScreen()", OverlayGlobals_startCharacterViewerScreen_proxy},
    {"void displayChatBox(string chatBox, bool shouldFade, float duration = -1.0f)",
     OverlayGlobals_displayChatBox_proxy},
    {"void showMissionAccumulator(EMissionAccumulatorTypes iconID, int nCurrentValue, int nMaxValue)",
     OverlayGlobals_showMissionAccumulator_proxy},
    {"void updateMissionAccumulator(int nCurrentValue, int nMaxValue)", OverlayGlobals_updateMissionAccumulator_proxy},
    {"void incrementMissionAccumulator()", OverlayGlobals_incrementMissionAccumulator_proxy},
    {"void hideMissionAccumulator()", OverlayGlobals_hideMissionAccumulator_proxy},
    {"void showBossMeter(@CCharacter poEntity)", OverlayGlobals_showBossMeter_proxy},
    {"void hideBossMeter()", OverlayGlobals_hideBossMeter_proxy},
    {"void showContextText(string pszText, float fDuration = -1.0f)", OverlayGlobals_showContextText_proxy},
    {"void hideContextText()", OverlayGlobals_hideContextText_proxy},
    {"void showIndicator(EIndicatorIcons eIcon)", OverlayGlobals_showIndicator_proxy},
    {"void setIndicatorState(EIndicatorIcons eIcon, EIndicatorState eState)", OverlayGlobals_setIndicatorState_proxy},
    {"void hideIndicator(EIndicatorIcons eIcon)", OverlayGlobals_hideIndicator_proxy},
    {"void clearSubtitles()", OverlayGlobals_clearSubtitles_proxy},
    {"void dismissSubtitle()", OverlayGlobals_dismissSubtitle_proxy},
    {"void addSubtitle(ESubtitleIcons eIcon, string pszTag, float fDuration = 0.0f, bool bSubtitledAlways = false)",
     OverlayGlobals_addSubtitle_proxy},
    {"void addSubtitleWithAudio(ESubtitleIcons eIcon, @CDialogDatabaseEntry poDbEntry, @CActor poSpeaker, bool "
     "bSubtitledAlways = false, float fOuttroDelay = 0.0, (void(@CDialogDatabaseEntry,@CActor,bool)) pScriptCallBack = "
     "NULL)",
     OverlayGlobals_addSubtitleWithAudio_proxy},
    {"void showLetterbox()", OverlayGlobals_showLetterbox_proxy},
    {"void hideLetterbox()", OverlayGlobals_hideLetterbox_proxy},
    {"void showAttackDescription(EAttackDescription eDescription)", OverlayGlobals_showAttackDescription_proxy},
    {"void showMissionTitleBar(string pszText, float fMinDuration = -1.0f)", OverlayGlobals_showMissionTitleBar_proxy},
    {"void hideMissionTitleBar()", OverlayGlobals_hideMissionTitleBar_proxy},
};

}  // namespace

void OverlayGlobals::initClass() {
  // The declaration of addSubtitleWithAudio names this class, so it is made known before the
  // natives are exported.
  OstrelVirtualMachine::forwardDeclareClass("CDialogDatabaseEntry");
  initClass_IMPL();
}

void OverlayGlobals::initClass_IMPL() {
  const char* lastEnum = "";
  for (const SOverlayEnumValue& value : kOverlayEnumValues) {
    // A change of name starts a new enum, which is exported before its first value.
    // EIndicatorState, for example, is exported once, at eIndicatorState_Idle, and its second row
    // adds only a value.
    if (std::strcmp(value.szEnum, lastEnum) != 0) OstrelVirtualMachine::exportEnum(value.szEnum);
    lastEnum = value.szEnum;
    OstrelVirtualMachine::exportEnumValue(value.szEnum, value.szName, value.nValue);
  }
  // The enums come first because these declarations use them as parameter types.
  OstrelVirtualMachine::exportNativeFunctions(nullptr, kOverlayNatives);
}

bool OverlayGlobals::setHudModelWindowPosition(float x1, float y1, float x2, float y2) {
  // The whole condition is negated, so a NaN, which fails every comparison here, is refused as
  // well. The corners must lie within 0 to 1 and span some width and height: 0.25, 0, 0.75, 0.5
  // passes, while an x1 equal to x2 does not. A refusal leaves the old window untouched.
  if (!(0.0f <= x1 && x1 < x2 && x2 <= 1.0f && 0.0f <= y1 && y1 < y2 && y2 <= 1.0f) || gOverlay == nullptr) return false;
  float* window = gOverlay->getHudModel().m_afWindow;
  // The window is kept as x1, x2, y1, y2 and not in parameter order, so 0.25, 0, 0.75, 0.5 is
  // stored as 0.25, 0.75, 0, 0.5.
  window[0] = x1;
  window[1] = x2;
  window[2] = y1;
  window[3] = y2;
  return true;
}

void clearSubtitles() { sendHudEventOfType(eFlashEvent_SubtitlesClear); }

// The form without a native callback, used by the script proxy; a script's callback still goes
// along as its number.
void addSubtitleWithAudio(int icon, const CDialogDatabaseEntry* entry, CActor* speaker, bool bSubtitledAlways,
                          float outroDelay, int scriptCallback) {
  addSubtitleWithAudioCallback(icon, entry, speaker, bSubtitledAlways, outroDelay, nullptr, nullptr, scriptCallback);
}

// Fills the one event behind both forms. The native callback and the script callback have fields
// of their own, so a caller can give either, both or none. Entry and speaker go in as bare
// pointers, and nothing here checks them for null.
void addSubtitleWithAudioCallback(int icon, const CDialogDatabaseEntry* entry, CActor* speaker, bool bSubtitledAlways,
                                  float outroDelay, PFNFlashSubtitleCallback callback, void* callbackData,
                                  int scriptCallback) {
  FlashEvent event(eFlashEvent_SubtitleAdd);
  event.nValue1 = icon;
  // The event's object field is not const, so the cast only makes the entry fit; nothing is
  // changed through it here.
  event.pObject1 = const_cast<CDialogDatabaseEntry*>(entry);
  event.pObject2 = speaker;
  event.bFlag = bSubtitledAlways;
  event.fValue2 = outroDelay;
  event.nValue3 = scriptCallback;
  event.pfnCallback = callback;
  event.pCallbackData = callbackData;
  sendHudEvent(event);
}

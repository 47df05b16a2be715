/*
 * Carries a menu screen from the push of its movie to the end of its outro. vLoad has the
 * container push the movie, which answers through vFlashCallback; those calls move m_eScreenState
 * forward, and ones that do not fit the current state are ignored. vHandleInput feeds the pointer
 * to the movie and compares two bit masks to see whether the help icons must be shown anew. Sounds
 * and dialogs leave as events to the container, which is looked up for each use and skipped when
 * there is none. Parent and child take turns: one is unloaded before the other is loaded.
 */
#include "game/ui/menus/FlashScreenBase.h"

#include "framework/GameBase.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/FlashScreenContainerBase.h"
#include "game/ui/menus/MenuWrapper.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "game/ui/menus/UILocalization.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"
#include "platform/input/Key.h"
#include "platform/input/MenuControls.h"
#include "sdk/os/OS.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Indexed by EHelpIcon, so the order must follow the enum. The two literal tags sit at 6 and 7,
// which puts "$ui_helptext_7" at index 8.
const char* const kHelpIconTags[FlashScreenBase::eHelpIcon_Count] = {
    "$ui_helptext_1", "$ui_helptext_2", "$ui_helptext_3", "$ui_helptext_4", "$ui_helptext_5",
    "$ui_helptext_6", "<MENU_SELECT> Edit", "<WII_Z> Toggle Menu Display", "$ui_helptext_7",
    "$ui_helptext_8", "$ui_helptext_9", "$ui_helptext_10", "$ui_helptext_11",
};

// Logical controls the screens read.
const int kScreenControlPointerSelect = 42;
const int kScreenControlMenuAccept = 43;
const int kScreenControlMenuBack = 46;
const int kScreenControlMenuLeft = 51;
const int kScreenControlMenuRight = 52;
// Debug keyboard keys whose held state must not leak into a screen.
const int kScreenDebugKeys[] = {28, 524};

// What the log calls the screen of each id, as a player would name it; ids without a screen
// are null.
const char* const kScreenNames[] = {
    "title",       "main menu",        "level select", "pause",          "challenge",
    "options",     "game options",     "sound options", "concept art",   "concept art viewer",
    nullptr,       "credits",          nullptr,        nullptr,          nullptr,
    "loading",     "upgrades",         "upgrade overview", "extras",     "save slots",
    nullptr,       "after-action review", "mission details", "controller options", "character dossiers",
    "skins",
};

SControlInstance* firstPlayerControls() {
  return gGameBase != nullptr ? gGameBase->getControlInstance(0) : nullptr;
}

bool firstPlayerJustPressed(int control) {
  SControlInstance* controls = firstPlayerControls();
  return controls != nullptr && controls->justPressed(control);
}

}  // namespace

FlashScreenBase::FlashScreenBase()
    : m_eScreenState(eScreenState_Loading), m_eScreenType(-1), m_szGameAssetName(), m_szFlashAssetName(),
      m_poParentScreen(nullptr), m_poChildScreen(nullptr), m_aeHelpIcons(), m_nHelpIconCount(0), m_uHelpIconMask(0),
      m_uShownHelpIconMask(0) {
  // Empties the names and links before a derived constructor calls vInitScreen, which fills the
  // names in.
  FlashScreenBase::vResetValues();
}

FlashScreenBase::~FlashScreenBase() {
  // The table entry is cleared only if it still holds this screen, so another screen registered
  // since under the same id keeps its place.
  if (FlashScreenContainerBase* container = poContainer()) container->vClearScreen(m_eScreenType, this);
  m_oRootClip.SetUndefined();
  m_oHeader.SetUndefined();
  m_oHeaderLabel.SetUndefined();
  m_oHelpTextContainer.SetUndefined();
  m_oHelpText.SetUndefined();
}

FlashScreenContainerBase* FlashScreenBase::poContainer() {
  return gMenuController != nullptr ? gMenuController->m_poContainer : nullptr;
}

void FlashScreenBase::vInitScreen(int screenType, const char* gameAssetName, const char* flashAssetName) {
  snprintf(m_szGameAssetName, sizeof m_szGameAssetName, "%s", gameAssetName != nullptr ? gameAssetName : "");
  snprintf(m_szFlashAssetName, sizeof m_szFlashAssetName, "%s", flashAssetName != nullptr ? flashAssetName : "");
  m_eScreenType = screenType;
  // From here on the container's table can delete the screen (vDeleteAllScreens), so a registered
  // screen must have been made with new.
  if (FlashScreenContainerBase* container = poContainer()) container->vSetScreen(screenType, this);
}

void FlashScreenBase::vSendToContainer(const FlashEvent& event) const {
  if (FlashScreenContainerBase* container = poContainer()) container->vHandleEvent(event);
}

void FlashScreenBase::vOpenDialog(int dialog, const char* message, const char* button1, const char* button2,
                                  const char* button3) const {
  FlashEvent event(eFlashEvent_DialogOpen);
  // The id must not be 0: that value means no dialog, and the container would go on passing input
  // to the screen underneath.
  event.nValue1 = dialog;
  event.nValue2 = 1;
  event.pszText1 = "";
  event.pszText2 = message;
  event.pszText3 = button1;
  event.pszText4 = button2;
  event.pszText5 = button3;
  vSendToContainer(event);
}

void FlashScreenBase::vOpenChild(FlashScreenBase* child) {
  // Unloading comes first because vPopScreen removes whatever is on top; after the child's load
  // that would be the child. vUnLoad keeps the asset names, so this screen can push the same movie
  // again when the child returns.
  vUnLoad();
  m_poChildScreen = child;
  child->m_poParentScreen = this;
  child->vLoad();
}

bool FlashScreenBase::bReturnToParent() {
  if (m_poParentScreen == nullptr) return false;
  // The parent's base handler deletes this object during the call, so the return below must not
  // read a member.
  m_poParentScreen->vHandleEvent(FlashEvent(eFlashEvent_ScreenReload));
  return true;
}

void FlashScreenBase::vAddListItemTo(GFxValue& list, const char* text, bool bEnabled) {
  const GFxValue args[2] = {GFxValue(text != nullptr ? text : ""), GFxValue(bEnabled)};
  list.Invoke("vAddListItem", nullptr, args, 2);
}

void FlashScreenBase::vDebounceDebugKeys() {
  for (int key : kScreenDebugKeys) gKey.debounce(key);
}

SController* FlashScreenBase::poFirstPlayerController() {
  SControlInstance* controls = firstPlayerControls();
  // The index is checked before it picks a record of gController; one outside the array gives
  // null.
  if (controls == nullptr || controls->m_nController < 0 || controls->m_nController >= kMaxControllers) return nullptr;
  return &gController[controls->m_nController];
}

bool FlashScreenBase::bArgToInt(const GFxValue& value, int& out) {
  if (!value.IsNumber()) return false;
  // Truncating before the range test lets 2147483647.9 pass as 2147483647, while 2147483648 fails.
  // The test must precede the cast, which is undefined for a double outside the int range. On
  // failure out keeps its old value.
  const double number = std::trunc(value.GetNumber());
  // NaN fails both tests.
  if (!(number >= -2147483648.0 && number <= 2147483647.0)) return false;
  out = static_cast<int>(number);
  return true;
}

const char* FlashScreenBase::szScreenName(int screenType) {
  const int count = static_cast<int>(sizeof kScreenNames / sizeof kScreenNames[0]);
  // Id 10 has a null entry and id 26 lies past the end; both come out as "unnamed".
  const char* name = screenType >= 0 && screenType < count ? kScreenNames[screenType] : nullptr;
  return name != nullptr ? name : "unnamed";
}

void FlashScreenBase::vLogChoice(const char* text) const {
  OSReport("Menu %s chose %s\n", szScreenName(m_eScreenType),
                         text != nullptr ? gUILocalization.getTaggedLocalizedString(text) : "nothing");
}

const char* FlashScreenBase::szHelpIconTag(int icon) {
  return icon >= 0 && icon < eHelpIcon_Count ? kHelpIconTags[icon] : nullptr;
}

// Loading ---------------------------------------------------------------------------------------

void FlashScreenBase::vLoad() {
  // The state is not touched here. The constructor or the reload must have set it to Loading, or
  // the movie's "screen_loaded" would be ignored.
  if (FlashScreenContainerBase* container = poContainer()) container->vPushScreen(this, m_szFlashAssetName);
}

void FlashScreenBase::vUnLoad() {
  vResetHelpIcons();
  // The container pops its top entry without asking whose it is, so a screen may unload only while
  // it is on top.
  if (FlashScreenContainerBase* container = poContainer()) container->vPopScreen();
}

void FlashScreenBase::vRelease() { vResetValues(); }

// The screen type is left alone, so the destructor can still find the table entry after a
// vRelease.
void FlashScreenBase::vResetValues() {
  m_eScreenState = eScreenState_Loading;
  m_szGameAssetName[0] = 0;
  m_szFlashAssetName[0] = 0;
  m_poParentScreen = nullptr;
  m_poChildScreen = nullptr;
  m_oRootClip.SetUndefined();
  m_oHeader.SetUndefined();
  m_oHeaderLabel.SetUndefined();
  m_oHelpTextContainer.SetUndefined();
  m_oHelpText.SetUndefined();
  vResetHelpIcons();
}

void FlashScreenBase::vResetHelpIcons() {
  for (EHelpIcon& icon : m_aeHelpIcons) icon = eHelpIcon_None;
  m_nHelpIconCount = 0;
  m_uHelpIconMask = 0;
  // With both masks at 0 the next vHandleInput sees no difference and does not rebuild the movie's
  // help text.
  m_uShownHelpIconMask = 0;
}

void FlashScreenBase::vInitialize() {
  // The button that opened the screen must not act in it.
  debounceAllControls();
  // The pointer is off after this base version has run; a derived screen that wants it must switch
  // it on afterwards.
  if (FlashScreenContainerBase* container = poContainer()) container->vEnableMenuPointer(false);
  if (!m_oRootClip.IsObject()) return;
  m_oRootClip.GetMember("header", &m_oHeader);
  if (m_oHeader.IsObject()) {
    GFxValue labelClip;
    // The label sits either inside a "headerLabel_Clip" or directly in the header; the nested
    // place is tried first.
    if (m_oHeader.GetMember("headerLabel_Clip", &labelClip) && labelClip.IsObject())
      labelClip.GetMember("headerLabel", &m_oHeaderLabel);
    else
      m_oHeader.GetMember("headerLabel", &m_oHeaderLabel);
    if (m_oHeaderLabel.IsObject()) {
      // In Flash, "none" keeps the text field at its own size whatever text is set later.
      m_oHeaderLabel.SetMember("autoSize", GFxValue("none"));
      m_oHeaderLabel.SetMember("text", GFxValue(""));
    }
  }
  // The help text itself is not looked up here: the movie hands it over with "help_text_added".
  m_oRootClip.GetMember("helpTextContainer", &m_oHelpTextContainer);
}

// Callbacks -------------------------------------------------------------------------------------

void FlashScreenBase::vSetIntroOrOutro(const char* label) {
  m_oRootClip.GotoAndPlay(label);
  if (m_oHeader.IsObject()) m_oHeader.GotoAndPlay(label);
  if (m_oHelpTextContainer.IsObject()) m_oHelpTextContainer.GotoAndPlay(label);
}

void FlashScreenBase::vFlashCallback(GFxMovieView*, const char* methodName, const GFxValue* args, unsigned argCount) {
  if (methodName == nullptr) return;
  if (std::strcmp(methodName, "help_text_added") == 0) {
    if (argCount > 0) m_oHelpText = args[0];
  } else if (std::strcmp(methodName, "dialog_result") == 0) {
    // This only asks the movie to close the dialog. The dialog's id is cleared when
    // "dialog_closed" arrives, so the screen gets no input while the dialog is still going away.
    vSendToContainer(FlashEvent(eFlashEvent_DialogClose));
    vPlaySound(FlashSounds::eUISound_Select);
  } else if (std::strcmp(methodName, "dialog_focus_change") == 0) {
    vPlaySound(FlashSounds::eUISound_Change);
  } else if (std::strcmp(methodName, "dialog_closed") == 0) {
    vSendToContainer(FlashEvent(eFlashEvent_DialogClosed));
  } else if (std::strcmp(methodName, "screen_loaded") == 0) {
    // A second "screen_loaded" must not swap the root clip under a screen that is already running.
    if (m_eScreenState != eScreenState_Loading) return;
    if (argCount > 0) m_oRootClip = args[0];
    m_eScreenState = eScreenState_Loaded;
  } else if (std::strcmp(methodName, "set_screen_state") == 0) {
    int state = -1;
    if (argCount == 0 || !bArgToInt(args[0], state)) return;
    // The movie's 0 starts the intro, 1 ends it and 2 ends an outro, each only from the state
    // before it. A 2 that arrives while the screen is Active changes nothing, because only
    // vPlayOutro leads to an outro state.
    if (state == 0 && m_eScreenState == eScreenState_Loaded) {
      // Each screen the player is shown, in turn, for a reader of the run's log. The loading
      // screen's movie runs on the loading thread: the menus' lines go out whole, one call
      // each, never through the debug stream's shared line buffer.
      OSReport("Menu screen %s\n", szScreenName(m_eScreenType));
      // Must run before the intro label is played: it finds the header and the help-text
      // container, which would otherwise miss their intro.
      vInitialize();
      vSetIntroOrOutro("intro");
      m_eScreenState = eScreenState_Intro;
    } else if (state == 1 && m_eScreenState == eScreenState_Intro) {
      m_eScreenState = eScreenState_Active;
    } else if (state == 2 &&
               (m_eScreenState == eScreenState_OutroForward || m_eScreenState == eScreenState_OutroBack)) {
      m_eScreenState = eScreenState_Done;
    }
  }
}

void FlashScreenBase::vPlayOutro(TScreenState state) {
  // Set before the clips play, so a "set_screen_state" call from the outro already finds an outro
  // state.
  m_eScreenState = state;
  vSetIntroOrOutro("outro");
  vPlaySound(state == eScreenState_OutroForward ? FlashSounds::eUISound_Select : FlashSounds::eUISound_Back);
}

void FlashScreenBase::vPlaySound(FlashSounds::TUISounds sound) {
  FlashEvent event(eFlashEvent_PlaySound);
  event.nValue1 = sound;
  vSendToContainer(event);
}

// Input and events ------------------------------------------------------------------------------

void FlashScreenBase::vHandleInput(float) {
  // Several changes between two frames cost one rebuild, and a change undone before the next frame
  // costs none.
  if (m_uHelpIconMask != m_uShownHelpIconMask) {
    vReInitHelpText();
    m_uShownHelpIconMask = m_uHelpIconMask;
  }
  SControlInstance* controls = firstPlayerControls();
  SController* controller = poFirstPlayerController();
  // A controller record is found only through existing controls, so controls needs no null test of
  // its own below.
  if (controller == nullptr || gScaleform == nullptr) return;
  float x = 0.0f, y = 0.0f;
  // Without a position the pointer is off, and the movies ignore it.
  if (!controller->getPointerXY(x, y)) return;
  if (controls->justPressed(kScreenControlPointerSelect)) gScaleform->handleMousePress(x, y, true);
  else if (controls->justReleased(kScreenControlPointerSelect)) gScaleform->handleMousePress(x, y, false);
  else gScaleform->updateWiiPointerPosition(x, y);
}

void FlashScreenBase::vHandleEvent(const FlashEvent& event) {
  if (event.eType != eFlashEvent_ScreenReload || m_poChildScreen == nullptr) return;
  FlashScreenBase* child = m_poChildScreen;
  // The child must pop its movie while it is still on top; only then may it be deleted and this
  // screen pushed in its place.
  child->vUnLoad();
  delete child;
  m_poChildScreen = nullptr;
  // Set before vLoad, so that even a "screen_loaded" sent during the push is accepted.
  m_eScreenState = eScreenState_Loading;
  vLoad();
}

bool FlashScreenBase::bIsMenuAcceptJustPressed() const { return firstPlayerJustPressed(kScreenControlMenuAccept); }
bool FlashScreenBase::bIsMenuBackJustPressed() const { return firstPlayerJustPressed(kScreenControlMenuBack); }
bool FlashScreenBase::bIsMenuLeftJustPressed() const { return firstPlayerJustPressed(kScreenControlMenuLeft); }
bool FlashScreenBase::bIsMenuRightJustPressed() const { return firstPlayerJustPressed(kScreenControlMenuRight); }

// Help icons ------------------------------------------------------------------------------------

void FlashScreenBase::vAddHelpText(EHelpIcon icon) {
  if (icon < 0 || icon >= eHelpIcon_Count || m_nHelpIconCount >= kMaxHelpIcons) return;
  // The range test above has to come first: eHelpIcon_None is -1, and shifting by a negative count
  // is undefined.
  if (m_uHelpIconMask & (1u << icon)) return;
  m_aeHelpIcons[m_nHelpIconCount++] = icon;
  m_uHelpIconMask |= 1u << icon;
}

void FlashScreenBase::vRemoveHelpText(EHelpIcon icon) {
  if (icon < 0 || icon >= eHelpIcon_Count || (m_uHelpIconMask & (1u << icon)) == 0) return;
  int at = 0;
  while (at < m_nHelpIconCount && m_aeHelpIcons[at] != icon) ++at;
  // Closes the gap and keeps the order. Removing 6 from {3, 6, 8} moves 8 to index 1, sets index 2
  // to eHelpIcon_None and leaves a count of 2.
  for (; at + 1 < m_nHelpIconCount; ++at) m_aeHelpIcons[at] = m_aeHelpIcons[at + 1];
  if (m_nHelpIconCount > 0) m_aeHelpIcons[--m_nHelpIconCount] = eHelpIcon_None;
  m_uHelpIconMask &= ~(1u << icon);
}

// Removes the front icon until the list is empty. This ends only because each listed icon also has
// its mask bit; vRemoveHelpText refuses an icon without one, and the count would stop falling.
void FlashScreenBase::vClearAllHelpText() {
  while (m_nHelpIconCount > 0) vRemoveHelpText(m_aeHelpIcons[0]);
}

void FlashScreenBase::vReInitHelpText() {
  if (!m_oHelpText.IsObject()) return;
  // The movie's list is emptied and refilled in the order of m_aeHelpIcons, since the masks tell
  // which icons changed but not where they stand.
  m_oHelpText.Invoke("vRemoveAllHelpText", nullptr);
  for (int i = 0; i < m_nHelpIconCount; ++i) {
    const GFxValue tag(szHelpIconTag(m_aeHelpIcons[i]));
    m_oHelpText.Invoke("vAddHelpText", nullptr, &tag, 1);
  }
  m_oHelpText.Invoke("validateNow", nullptr);
}

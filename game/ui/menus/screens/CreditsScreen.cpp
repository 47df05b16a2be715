/*
 * Connects the credits renderer to the menu screen that owns it. Input sets the renderer's speed
 * or starts its fade together with the screen's back outro, and vDraw hands each frame to it. The
 * end of the scroll comes back through vRendererFinished and starts the same outro. Only when the
 * movie then reports state 2 does vFlashCallback hand control to the parent.
 */
#include "game/ui/menus/screens/CreditsScreen.h"

#include "framework/GameBase.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/menus/screens/CreditsRenderer.h"
#include "game/ui/menus/screens/MainMenuScreen.h"
#include "platform/input/ControlInstance.h"

#include <cstring>

namespace {

// The logical control "MENU_ACCEPT".
const int kCreditsMenuAccept = 43;

}  // namespace

CreditsScreen::CreditsScreen() : m_poRenderer(nullptr), m_bFast(false), m_fInputDelay(0.0f) {
  CreditsScreen::vResetValues();
  vInitScreen(kScreenType, kGameAssetName, kFlashAssetName);
  m_poRenderer = new CCreditsRenderer;
  m_poRenderer->vSetOwner(this);
}

CreditsScreen::~CreditsScreen() { CreditsScreen::vRelease(); }

void CreditsScreen::vInitialize() {
  FlashScreenBase::vInitialize();
  if (m_oHeaderLabel.IsObject()) m_oHeaderLabel.SetMember("text", GFxValue("$ui_mainmenuoptions_list_3"));
  m_fInputDelay = kInputDelay;
  vAddHelpText(eHelpIcon_3);
  vAddHelpText(eHelpIcon_9);
}

void CreditsScreen::vDraw() {
  if (m_poRenderer != nullptr) m_poRenderer->render();
}

void CreditsScreen::vHandleInput(float seconds) {
  // Until the delay has run out, back and accept are ignored here, but the base class still gets
  // its update.
  if (m_fInputDelay > 0.0f) {
    m_fInputDelay -= seconds;
    FlashScreenBase::vHandleInput(seconds);
    return;
  }
  if (m_poRenderer == nullptr) return;
  // A second back while the credits fade out would only start the outro again.
  if (bIsMenuBackJustPressed() && m_eScreenState != eScreenState_OutroBack) {
    m_poRenderer->vPlayOutro();
    vPlayOutro(eScreenState_OutroBack);
  }
  SControlInstance* controls = gGameBase != nullptr ? gGameBase->getControlInstance(0) : nullptr;
  const bool bAccept = controls != nullptr && controls->isPressed(kCreditsMenuAccept);
  // m_bFast mirrors the renderer's speed, so it is told only when accept changes between held and
  // released.
  if (bAccept && !m_bFast) {
    m_bFast = true;
    m_poRenderer->vSpeedUp();
  } else if (!bAccept && m_bFast) {
    m_bFast = false;
    m_poRenderer->vSpeedDown();
  }
  FlashScreenBase::vHandleInput(seconds);
}

void CreditsScreen::vHandleEvent(const FlashEvent& event) { FlashScreenBase::vHandleEvent(event); }

// The renderer may call this repeatedly, and also after back has already started the outro; the
// state test keeps the outro from restarting.
void CreditsScreen::vRendererFinished() {
  if (m_eScreenState != eScreenState_OutroBack) vPlayOutro(eScreenState_OutroBack);
}

void CreditsScreen::vFlashCallback(GFxMovieView* movieView, const char* methodName, const GFxValue* args,
                                   unsigned argCount) {
  if (methodName == nullptr) return;
  int value = -1;
  const bool bNumber = argCount > 0 && bArgToInt(args[0], value);
  if (std::strcmp(methodName, "set_screen_state") == 0 && bNumber && value == 2 &&
      m_eScreenState == eScreenState_OutroBack) {
    if (m_poParentScreen == nullptr) {
      // The new parent is linked in both directions before the return, so that it knows this
      // screen as its child.
      FlashScreenBase* parent = new MainMenuScreen;
      parent->m_poChildScreen = this;
      m_poParentScreen = parent;
    }
    // The parent unloads this screen and deletes it: nothing of it may be touched after.
    bReturnToParent();
    return;
  }
  FlashScreenBase::vFlashCallback(movieView, methodName, args, argCount);
}

void CreditsScreen::vResetValues() {
  m_bFast = false;
  m_fInputDelay = 0.0f;
  FlashScreenBase::vResetValues();
}

// Also run by the destructor, possibly after an earlier release; the null pointer makes the second
// delete do nothing. Deleting the renderer also restores the time to dimming.
void CreditsScreen::vRelease() {
  vResetValues();
  delete m_poRenderer;
  m_poRenderer = nullptr;
  FlashScreenBase::vRelease();
}

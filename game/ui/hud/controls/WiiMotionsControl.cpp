/*
 * Shows a picture for a requested control and plays the movie's intro and outro around it. An
 * event stores the request in m_eRequested, vShow passes it to vUpdateDisplay, and m_eDisplayed
 * remembers what the icon clip was last sent to. m_bShown separately tracks whether the prompt is
 * up, so the picture can change without replaying the intro.
 */
#include "game/ui/hud/controls/WiiMotionsControl.h"

#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/ui/hud/controls/HudControlClips.h"
#include "platform/input/ControlInstance.h"
#include "platform/input/Controller.h"

namespace {

const char* const kWiiMotionsFiles[] = {
    "flash\\InGame\\controls\\WiiMotionsControl.gfx",    "flash\\InGame\\controls\\WiiMotionsControl_I1.tga",
    "flash\\InGame\\controls\\WiiMotionsControl_I3.tga", "flash\\InGame\\controls\\WiiMotionsControl_I5.tga",
    "flash\\InGame\\controls\\WiiMotionsControl_I6.tga", "flash\\InGame\\controls\\WiiMotionsControl_I8.tga",
    "flash\\InGame\\controls\\WiiMotionsControl_IA.tga", "flash\\InGame\\controls\\WiiMotionsControl_IC.tga",
};

// The alternative mapping puts the action on button B; the standard one on A.
bool bPromptAlternativeMapping() {
  const SControlInstance* instance = gGameBase != nullptr ? gGameBase->getControlInstance(0) : nullptr;
  // Without a game base or a control instance the answer is false, which gives the "a_button"
  // label.
  return instance != nullptr && instance->getPhysicalControl(eControlAction) == kButtonB;
}

}  // namespace

WiiMotionsControl::WiiMotionsControl(bool bShowOnLoad) : m_bShown(false), m_eRequested(-1), m_eDisplayed(-1) {
  WiiMotionsControl::vResetValues();
  vInitValues("ingame\\controls\\WiiMotionsControl.swf", "controls\\WiiMotionsControl.swf", bShowOnLoad);
  vHudCacheFiles(kWiiMotionsFiles, true);
}

WiiMotionsControl::~WiiMotionsControl() { vHudCacheFiles(kWiiMotionsFiles, false); }

void WiiMotionsControl::vLoadControl() {
  // Forgets the last picture, so that the next vUpdateDisplay sends its label to the clip again.
  m_eDisplayed = -1;
  if (m_poMovieView != nullptr && m_oRootClip.IsUndefined() && bFindRootClip("container"))
    m_oRootClip.GetMember("iconContainer", &m_oIconContainer);
}

const char* WiiMotionsControl::pszPromptLabel(int control) {
  switch (control) {
    case kPromptRemote:
      return "wiimote";
    case kPromptNunchuk:
      return "nunchuk";
    case kPromptBoth:
      return "both";
    case kPromptBlockButton:
      return bPromptAlternativeMapping() ? "b_button" : "a_button";
    default:
      return nullptr;
  }
}

void WiiMotionsControl::vUpdateDisplay() {
  // While the icon clip is unbound m_eDisplayed stays as it was, so the request is still pending
  // for a later call.
  if (!m_oIconContainer.IsObject() || m_eRequested == m_eDisplayed) return;
  const char* label = pszPromptLabel(m_eRequested);
  // With 16 on display, a request for 39 plays "wiimote" and records 39; a second 39 then returns
  // early. A control without a label stops the clip at "off" and is recorded too.
  if (label != nullptr) m_oIconContainer.GotoAndPlay(label);
  else m_oIconContainer.GotoAndStop("off");
  m_eDisplayed = m_eRequested;
}

void WiiMotionsControl::vShow() {
  // Runs before the m_bShown test, so a prompt that is already up still changes its picture.
  vUpdateDisplay();
  if (m_bShown) return;
  if (m_poMovieView != nullptr) m_oRootClip.GotoAndPlay("intro");
  m_bShown = true;
}

void WiiMotionsControl::vHide() {
  // Cleared so that asking for the same control after a hide starts its picture again.
  m_eDisplayed = -1;
  if (!m_bShown) return;
  if (m_poMovieView != nullptr) m_oRootClip.GotoAndPlay("outro");
  m_bShown = false;
}

void WiiMotionsControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_MotionPromptShow) {
    // Must be set before vShow, which takes the picture from it.
    m_eRequested = event.nValue1;
    m_bActive = true;
    vShow();
  } else if (event.eType == eFlashEvent_MotionPromptHide) {
    vHide();
    m_bActive = false;
  }
  FlashControlBase::vHandleEvent(event);
}

void WiiMotionsControl::vUnloadControl() {
  m_oIconContainer.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void WiiMotionsControl::vResetValues() {
  // Clears the flag directly, without playing "outro", so the next vShow plays "intro".
  m_bShown = false;
  m_eRequested = m_eDisplayed = -1;
  WiiMotionsControl::vUnloadControl();
  FlashControlBase::vResetValues();
}

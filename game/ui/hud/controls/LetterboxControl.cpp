/*
 * Raises and lowers the cinema bars and tells the rest of the HUD to make way by posting hide and
 * show events. Two sources drive it: vUpdate follows the game's cinematics, and script events take
 * over by setting m_bForced. Both go through vShow and vHide, which act just when m_bShown is
 * true, so the flag is set before vShow and cleared after vHide.
 */
#include "game/ui/hud/controls/LetterboxControl.h"

#include "game/flow/Game.h"
#include "game/ui/hud/controls/HudControlClips.h"

namespace {

const char* const kLetterboxFiles[] = {"flash\\InGame\\controls\\LetterboxControl.gfx"};

}  // namespace

LetterboxControl::LetterboxControl(bool bShowOnLoad) : m_bShown(false), m_bForced(false), m_bHelpTextShown(false) {
  LetterboxControl::vResetValues();
  vInitValues("ingame\\controls\\LetterboxControl.swf", "controls\\LetterboxControl.swf", bShowOnLoad);
  vHudCacheFiles(kLetterboxFiles, true);
}

LetterboxControl::~LetterboxControl() { vHudCacheFiles(kLetterboxFiles, false); }

void LetterboxControl::vLoadControl() {
  // Set before the early return, so the control is exempt even when no movie is there yet.
  m_bExemptFromHudHide = true;
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined() || !bFindRootClip("letterbox")) return;
  m_oRootClip.GetMember("textContainer", &m_oTextContainer);
  GFxValue text, field, shadow;
  m_oTextContainer.GetMember("text", &text);
  text.GetMember("dt_Text", &field);
  text.GetMember("dt_ShadowText", &shadow);
  bHudSetImageSubstitutions(*this, field);
  bHudSetImageSubstitutions(*this, shadow);
  vHudSetTexts(field, shadow, "$ui_helptext_8");
}

void LetterboxControl::vShow() {
  if (!m_oRootClip.IsObject() || !m_bShown) return;
  m_oRootClip.GotoAndPlay("intro");
  m_bHelpTextShown = false;
  vPostHudEvent(FlashEvent(eFlashEvent_HudHide));
}

void LetterboxControl::vHide() {
  if (!m_bShown) return;
  if (m_bHelpTextShown && m_oTextContainer.IsObject()) {
    m_oTextContainer.GotoAndPlay("outro");
    m_bHelpTextShown = false;
  }
  m_oRootClip.GotoAndPlay("outro");
  vPostHudEvent(FlashEvent(eFlashEvent_HudShow));
}

void LetterboxControl::vUpdate(float seconds) {
  if (!m_bForced) vFollowCinematics(gGame.bCinemaActive());
}

// Acts on a change alone: a cinematic lasting 100 frames plays one intro, and the first frame
// after it one outro.
void LetterboxControl::vFollowCinematics(bool bCinemaActive) {
  if (bCinemaActive && !m_bShown) {
    m_bShown = true;
    vShow();
  } else if (!bCinemaActive && m_bShown) {
    vHide();
    m_bShown = false;
  }
}

void LetterboxControl::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_LetterboxShow:
      // Bars already raised by a cinematic become forced here and stay up after it ends.
      m_bShown = m_bForced = true;
      vShow();
      break;
    case eFlashEvent_LetterboxHide:
      vHide();
      // With m_bForced cleared, the next vUpdate follows the cinematics again and raises the bars
      // anew if one is still running.
      m_bShown = m_bForced = false;
      break;
    case eFlashEvent_LetterboxReplay:
      if (m_oTextContainer.IsObject()) {
        m_oTextContainer.GotoAndPlay("intro");
        m_bHelpTextShown = true;
      }
      break;
    default:
      break;
  }
  FlashControlBase::vHandleEvent(event);
}

void LetterboxControl::vUnloadControl() {
  m_oTextContainer.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void LetterboxControl::vResetValues() {
  m_bShown = m_bForced = m_bHelpTextShown = false;
  LetterboxControl::vUnloadControl();
  FlashControlBase::vResetValues();
}

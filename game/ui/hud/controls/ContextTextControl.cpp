/*
 * Keeps copies of the hint's texts, icon frame and remaining time, so the hint can be shown again
 * after a subtitle has displaced it. vHandleEvent fills these fields and calls vShow, which writes
 * them to the clips; vUpdate runs the timer and ends the hint through vHide. Two flags decide what
 * is seen: m_bActive says a hint is wanted, and m_bNoSubtitle says the screen is free for it.
 */
#include "game/ui/hud/controls/ContextTextControl.h"

#include "game/ui/hud/controls/HudControlClips.h"
#include "game/ui/menus/UILocalization.h"

#include <cstdio>
#include <initializer_list>

namespace {

const char* const kContextTextFiles[] = {
    "flash\\InGame\\controls\\wii_z.tga",
    "flash\\InGame\\controls\\wii_minus.tga",
    "flash\\InGame\\controls\\wii_c.tga",
    "flash\\InGame\\controls\\wii_b.tga",
    "flash\\InGame\\controls\\wii_a.tga",
    "flash\\InGame\\controls\\wii_2.tga",
    "flash\\InGame\\controls\\wii_1.tga",
    "flash\\InGame\\controls\\wii_plus.tga",
    "flash\\InGame\\controls\\ContextTextControl_I9.tga",
    "flash\\InGame\\controls\\ContextTextControl_IB.tga",
    "flash\\InGame\\controls\\ContextTextControl.gfx",
};

}  // namespace

ContextTextControl::ContextTextControl(bool bShowOnLoad)
    : m_szText(), m_szUnlockText(), m_nUnlockIcon(1), m_fTimeLeft(0.0f), m_bNoSubtitle(true) {
  ContextTextControl::vResetValues();
  vInitValues("ingame\\controls\\ContextTextControl.swf", "controls\\ContextTextControl.swf", bShowOnLoad);
  vHudCacheFiles(kContextTextFiles, true);
}

ContextTextControl::~ContextTextControl() {
  vHudCacheFiles(kContextTextFiles, false);
  ContextTextControl::vUnloadControl();
}

void ContextTextControl::vLoadControl() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined() || !bFindRootClip("contextText")) return;
  m_oRootClip.GetMember("textContainer", &m_oTextContainer);
  m_oTextContainer.GetMember("dt_Text", &m_oText);
  m_oTextContainer.GetMember("dt_ShadowText", &m_oTextShadow);
  m_oRootClip.GetMember("unlockableTextContainer", &m_oUnlockContainer);
  m_oUnlockContainer.GetMember("dt_Text", &m_oUnlockText);
  m_oUnlockContainer.GetMember("dt_ShadowText", &m_oUnlockTextShadow);
  m_oRootClip.GetMember("unlockableIcon", &m_oUnlockIcon);
  // The shadow field gets the button pictures after the main field has accepted them; if the main
  // field fails, the shadow is not tried.
  if (bHudSetImageSubstitutions(*this, m_oText)) bHudSetImageSubstitutions(*this, m_oTextShadow);
  vHudSetTexts(m_oText, m_oTextShadow, "");
}

void ContextTextControl::vShow() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject()) return;
  vHudSetTexts(m_oText, m_oTextShadow, m_szText);
  vHudSetTexts(m_oUnlockText, m_oUnlockTextShadow, m_szUnlockText);
  if (m_oUnlockIcon.IsObject()) m_oUnlockIcon.GotoAndStop(static_cast<unsigned>(m_nUnlockIcon));
  m_oRootClip.GotoAndPlay("intro");
  // A hint that arrives during a subtitle is fully set up but kept invisible; the event that ends
  // the subtitles calls vShow again, so its "intro" is then played in view.
  if (!m_bNoSubtitle) vSetRootVisible(false);
}

void ContextTextControl::vHide() {
  if (m_poMovieView != nullptr && m_oRootClip.IsObject()) m_oRootClip.GotoAndPlay("outro");
}

void ContextTextControl::vUpdate(float seconds) {
  // A time of zero or less never counts down, which is how an untimed hint stays up. The same test
  // stops an expired timer from playing "outro" again on later frames.
  if (m_fTimeLeft <= 0.0f || !m_bNoSubtitle) return;
  m_fTimeLeft -= seconds;
  if (m_fTimeLeft > 0.0f) return;
  vHide();
  m_bActive = false;
}

void ContextTextControl::vHandleEvent(const FlashEvent& event) {
  switch (event.eType) {
    case eFlashEvent_ContextTextShow:
      // The texts are copied, so the control does not depend on the event's strings afterwards. A
      // null becomes an empty text, and one too long for its buffer is cut: 254 bytes fit here and
      // 255 in the unlock line, each plus the terminator.
      snprintf(m_szText, sizeof m_szText, "%s", event.pszText1 != nullptr ? event.pszText1 : "");
      snprintf(m_szUnlockText, sizeof m_szUnlockText, "%s", event.pszText2 != nullptr ? event.pszText2 : "");
      if (m_szText[0] == 0 && m_szUnlockText[0] == 0) break;
      m_nUnlockIcon = event.nValue1;
      m_fTimeLeft = event.fValue1;
      m_bActive = true;
      vShow();
      break;
    case eFlashEvent_ContextTextHide:
      vHide();
      m_bActive = false;
      break;
    case eFlashEvent_SubtitleShown:
      vSetRootVisible(false);
      m_bNoSubtitle = false;
      break;
    case eFlashEvent_SubtitleGone:
      vSetRootVisible(true);
      // The flag must be set before vShow, which would otherwise make the root clip invisible
      // again.
      m_bNoSubtitle = true;
      if (m_bActive) vShow();
      break;
    default:
      break;
  }
  FlashControlBase::vHandleEvent(event);
}

void ContextTextControl::vUnloadControl() {
  for (GFxValue* value : {&m_oTextContainer, &m_oText, &m_oTextShadow, &m_oUnlockContainer, &m_oUnlockText,
                          &m_oUnlockTextShadow, &m_oUnlockIcon})
    value->SetUndefined();
  FlashControlBase::vUnloadControl();
}

void ContextTextControl::vResetValues() {
  m_bNoSubtitle = true;
  m_fTimeLeft = 0.0f;
  m_szText[0] = 0;
  m_szUnlockText[0] = 0;
  m_nUnlockIcon = 1;
  // Clearing the clip handles lets vLoadControl start afresh; the texts and the timer are already
  // empty, so nothing of the old hint carries over.
  ContextTextControl::vUnloadControl();
  FlashControlBase::vResetValues();
}

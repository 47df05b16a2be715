/*
 * Turns a power-up event into a short text animation: vHandleEvent stores the pickup's kind, and
 * vShow looks up its text key, writes it and restarts the clip. No timer is kept here, so the
 * length of the display rests with the movie.
 */
#include "game/ui/hud/controls/PowerUpDisplayControl.h"

#include "game/props/Pickup.h"
#include "game/ui/hud/controls/HudControlClips.h"

namespace {

const char* const kPowerUpDisplayFiles[] = {
    "flash\\InGame\\controls\\PowerUpDisplayControl_I2.tga",
    "flash\\InGame\\controls\\PowerUpDisplayControl_I1.tga",
    "flash\\InGame\\controls\\PowerUpDisplayControl.gfx",
};

}  // namespace

PowerUpDisplayControl::PowerUpDisplayControl(bool bShowOnLoad) : m_ePowerUp(0) {
  PowerUpDisplayControl::vResetValues();
  vInitValues("ingame\\controls\\PowerUpDisplayControl.swf", "controls\\PowerUpDisplayControl.swf", bShowOnLoad);
  vHudCacheFiles(kPowerUpDisplayFiles, true);
}

PowerUpDisplayControl::~PowerUpDisplayControl() {
  vHudCacheFiles(kPowerUpDisplayFiles, false);
  PowerUpDisplayControl::vUnloadControl();
}

// vShow takes null as the sign to leave the movie alone, so a new kind needs a case here before it
// shows anything.
const char* PowerUpDisplayControl::pszPowerUpKey(int kind) {
  switch (kind) {
    case c_ePickup_Invincible:
      return "$Powerup_02";
    case c_ePickup_SonicBlast:
      return "$Powerup_03";
    case c_ePickup_Invisible:
      return "$Powerup_01";
    default:
      return nullptr;
  }
}

void PowerUpDisplayControl::vLoadControl() {
  if (m_poMovieView == nullptr || !m_oRootClip.IsUndefined() || !bFindRootClip("powerUpDisplay")) return;
  GFxValue powerUpText;
  // The text field sits one clip deeper; when PowerUpText is missing, m_oText stays undefined and
  // vShow returns early.
  if (m_oRootClip.GetMember("PowerUpText", &powerUpText)) powerUpText.GetMember("dtText", &m_oText);
}

void PowerUpDisplayControl::vShow() {
  const char* key = pszPowerUpKey(m_ePowerUp);
  if (m_poMovieView == nullptr || !m_oRootClip.IsObject() || !m_oText.IsObject() || key == nullptr) return;
  // The text goes in before the clip restarts, so the animation opens with the new name.
  m_oText.SetText(key);
  m_oRootClip.GotoAndPlay("animation");
}

void PowerUpDisplayControl::vHandleEvent(const FlashEvent& event) {
  if (event.eType == eFlashEvent_PowerUp) {
    m_ePowerUp = event.nValue1;
    vShow();
  }
  FlashControlBase::vHandleEvent(event);
}

void PowerUpDisplayControl::vUnloadControl() {
  m_oText.SetUndefined();
  FlashControlBase::vUnloadControl();
}

void PowerUpDisplayControl::vResetValues() {
  PowerUpDisplayControl::vUnloadControl();
  FlashControlBase::vResetValues();
}

// Names the power-up the hero has just picked up. The movie's "animation" shows the name
// and takes it away again; other pickups show nothing.
#pragma once

#include "game/ui/hud/FlashControlBase.h"

class PowerUpDisplayControl : public FlashControlBase {
 public:
  explicit PowerUpDisplayControl(bool bShowOnLoad = false);
  ~PowerUpDisplayControl() override;

  void vLoadControl() override;
  // The name of an invincibility, sonic-blast or invisibility pickup, then "animation".
  void vShow() override;
  void vHide() override {}
  void vUpdate(float seconds) override {}
  void vUnloadControl() override;
  // 50 records the pickup's kind and shows it; then the HUD-wide ids.
  void vHandleEvent(const FlashEvent& event) override;
  void vResetValues() override;

  // The text key naming the pickup kind; null for a kind that shows nothing.
  static const char* pszPowerUpKey(int kind);

  GFxValue m_oText;
  int m_ePowerUp;
};

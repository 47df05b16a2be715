// A HUD control that keeps every whole event the HUD passes on (the controls' fixture
// keeps their ids only), for tests that look at what a part of the game told the HUD.
#pragma once

#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashEvent.h"

#include <vector>

class CFlashEventRecorder : public FlashControlBase {
 public:
  void vLoadControl() override {}
  void vShow() override {}
  void vHide() override {}
  void vUpdate(float) override {}
  void vHandleEvent(const FlashEvent& event) override { m_vecEvents.push_back(event); }
  std::vector<FlashEvent> m_vecEvents;
};

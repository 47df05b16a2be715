// A HUD control that keeps every whole event the HUD passes on (the controls' fixture
// keeps their ids only), for tests that look at what a part of the game told the HUD.
#pragma once

#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashEvent.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/Overlay.h"

#include <memory>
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

// An overlay of a test's own whose HUD carries the given control (which the HUD then owns);
// the overlay and HUD in place before come back when it goes.
class CScopedTestOverlay {
 public:
  explicit CScopedTestOverlay(FlashControlBase* control)
      : m_poPreviousOverlay(gOverlay), m_poPreviousHud(gHud), m_poOverlay(new COverlay) {
    gOverlay = m_poOverlay.get();
    m_poOverlay->poGetHud()->m_poContainer->vAddControl(control);
  }
  ~CScopedTestOverlay() {
    gOverlay = m_poPreviousOverlay;
    m_poOverlay.reset();
    gHud = m_poPreviousHud;
  }
  CScopedTestOverlay(const CScopedTestOverlay&) = delete;
  CScopedTestOverlay& operator=(const CScopedTestOverlay&) = delete;

 private:
  COverlay* m_poPreviousOverlay;
  HudWrapper* m_poPreviousHud;
  std::unique_ptr<COverlay> m_poOverlay;
};

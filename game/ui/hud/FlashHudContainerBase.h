// The HUD container: owns the HUD's controls in one list, whose order is the order in
// which every HUD event reaches them. So far it is the event delivery; the HUD movie,
// the loading of the controls into its levels and their per-frame steps join it when the
// HUD container is built.
#pragma once

#include "game/ui/hud/FlashEvent.h"

class FlashControlBase;

class FlashHudContainerBase {
 public:
  FlashHudContainerBase() = default;
  // Deletes every control of the list.
  virtual ~FlashHudContainerBase();
  FlashHudContainerBase(const FlashHudContainerBase&) = delete;
  FlashHudContainerBase& operator=(const FlashHudContainerBase&) = delete;

  // Passes the event to every control, from the head of the list, synchronously. A
  // control may send another event from its handler: that one reaches every control
  // before this delivery goes on to the next.
  virtual void vHandleEvent(const FlashEvent& event);

  // Takes the control (owned from now on) onto the tail of the list.
  void vAddControl(FlashControlBase* control);

  FlashControlBase* m_poFirstControl = nullptr;
  int m_nControlCount = 0;
};

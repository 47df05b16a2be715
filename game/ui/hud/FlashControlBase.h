// The base of every HUD control: a small movie in one level of the HUD container's movie.
// So far it is what the container's event delivery needs: a place in the container's
// list and the handling of events. The control's movie, clips and life cycle join it
// when the HUD controls are built.
#pragma once

#include "game/ui/hud/FlashEvent.h"

class FlashHudContainerBase;

class FlashControlBase {
 public:
  FlashControlBase() = default;
  virtual ~FlashControlBase() = default;
  FlashControlBase(const FlashControlBase&) = delete;
  FlashControlBase& operator=(const FlashControlBase&) = delete;

  // Acts on the ids the control knows; the base knows none yet.
  virtual void vHandleEvent(const FlashEvent& event) {}

  FlashHudContainerBase* m_poContainer = nullptr;  // the container that holds the control
  FlashControlBase* m_poNextControl = nullptr;     // next in the container's list; null at the tail
};

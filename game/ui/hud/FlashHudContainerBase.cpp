#include "game/ui/hud/FlashHudContainerBase.h"

#include "game/ui/hud/FlashControlBase.h"

FlashHudContainerBase::~FlashHudContainerBase() {
  while (m_poFirstControl != nullptr) {
    FlashControlBase* next = m_poFirstControl->m_poNextControl;
    delete m_poFirstControl;
    m_poFirstControl = next;
  }
  m_nControlCount = 0;
}

void FlashHudContainerBase::vHandleEvent(const FlashEvent& event) {
  for (FlashControlBase* control = m_poFirstControl; control != nullptr; control = control->m_poNextControl)
    control->vHandleEvent(event);
}

void FlashHudContainerBase::vAddControl(FlashControlBase* control) {
  if (control == nullptr) return;
  control->m_poContainer = this;
  control->m_poNextControl = nullptr;
  FlashControlBase** tail = &m_poFirstControl;
  while (*tail != nullptr) tail = &(*tail)->m_poNextControl;
  *tail = control;
  ++m_nControlCount;
}

/*
 * Builds the overlay's tree from its own members.
 */
#include "game/ui/hud/HudRootElement.h"

CHudRootElement::CHudRootElement() { CHudRootElement::reset(); }

void CHudRootElement::reset() {
  CHudElement::reset();
  m_oHudModel.reset();
  // Reset leaves an element active, so the model is hidden explicitly; a fade of zero does it at
  // once.
  m_oHudModel.deactivate(0.0f);
  addChild(&m_oHudModel);
  m_oChatBox.reset();
  addChild(&m_oChatBox);
  m_oCursor.reset();
  m_oChatBox.reset();
  m_oCursor.deactivate(0.0f);
  addChild(&m_oCursor);
  m_oImage2.reset();
  addChild(&m_oImage2);
  m_oCursor.m_bEnabled = true;
}

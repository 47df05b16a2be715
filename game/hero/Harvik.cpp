#include "game/hero/Harvik.h"

#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"

#include <cmath>

void CHarvik::vPickUp(CPickup* poPickup) {
  if (!poPickup) return;
  switch (poPickup->getPickupKind()) {
    case c_ePickup_Challenge:
      CVexlerChallenge::vTokenCollected();
      break;
    case c_ePickup_Health: vHealth_Adjust(poPickup->fGetValue()); break;
    default: break;
  }
}

void CHarvik::vHealth_Adjust(float fAmount) {
  const float fBefore = m_fHealth;
  m_fHealth = std::fmin(std::fmax(m_fHealth + fAmount, 0.0f), fGetHealthMax());
  if (m_fHealth < fBefore) CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroHurt);
}

void CHarvik::setHeading(float fDegrees) {
  CEulerAngles orientation = getOrientation();
  orientation.heading = fDegrees * 0.01745329238474369f;
  const CVector position = getWorldPosition();
  setPosEulerAngles(&position, &orientation);
}

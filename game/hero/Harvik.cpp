#include "game/hero/Harvik.h"

#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"

#include <cmath>

void CHarvik::vPickUp(CPickup* poPickup) {
  if (!poPickup) return;
  switch (poPickup->getPickupKind()) {
    case c_ePickup_Challenge:
      if (gActiveChallenge) gActiveChallenge->vTokenCollected();
      break;
    case c_ePickup_Health: vHealth_Adjust(poPickup->fGetValue()); break;
    default: break;
  }
}

void CHarvik::vHealth_Adjust(float fAmount) {
  m_fHealth = std::fmin(std::fmax(m_fHealth + fAmount, 0.0f), fGetHealthMax());
}

#include "game/hero/Harvik.h"

#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/HudWrapper.h"

#include <cmath>

float CHarvik::sGVar_fControllerDeadZone = 0.25f;
float CHarvik::sgVar_fPoleOffset = 6.0f;
bool g_bQuickThrow = false;

namespace {

// One HUD event with its first value, through the HUD while there is one.
void sendHarvikHudEvent(EFlashEventType type, int value) {
  if (gHud == nullptr) return;
  FlashEvent event(type);
  event.nValue1 = value;
  gHud->vHandleEvent(event);
}

}  // namespace

void CHarvik::vPickUp(CPickup* poPickup) {
  if (!poPickup) return;
  sendHarvikHudEvent(eFlashEvent_PowerUp, poPickup->getPickupKind());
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
  if (m_fHealth < fBefore) {
    CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroHurt);
    // A loss flashes the damage tint; poison ticks are told apart once his combat is built.
    sendHarvikHudEvent(eFlashEvent_DamageFlash, 0);
  }
}

void CHarvik::setHeading(float fDegrees) {
  CEulerAngles orientation = getOrientation();
  orientation.heading = fDegrees * 0.01745329238474369f;
  const CVector position = getWorldPosition();
  setPosEulerAngles(&position, &orientation);
}

/*
 * Turns an accepted hit into the die event and sorts the model's parts into wreck and whole at
 * set-up.
 */
#include "game/props/DestructibleSwitch.h"

#include "core/CString.h"
#include "game/props/PropSupport.h"

namespace {

const int kPartNameSize = 32;

}  // namespace

bool CDestructibleSwitch::getHurt(SDamageInfo& damage) {
  if (m_bInvulnerable) return false;
  if (!bDamageAccepted(damage, false, false)) return false;
  // Asked before takeHitPoints, so the answer rests on the state the hit found and not on what it
  // left.
  if (bHitWouldTransition()) bSendEvent(E_DIE);
  takeHitPoints(damage);
  damage.damageTaken = true;
  return true;
}

bool CDestructibleSwitch::setupDestructible(String& error, CStrList& warnings) {
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  const int count = m_oModelInstance.getModelPtr() ? m_oModelInstance.getPartCount() : 0;
  for (int i = 0; i < count; ++i) {
    char name[kPartNameSize];
    propPartName(m_oModelInstance, i, name, sizeof name);
    // A part named dead_const matches both patterns and stays shown.
    const bool bWreck = simplePatternMatch("*dead*", name, false) && !simplePatternMatch("*const*", name, false);
    m_oModelInstance.setPartStatus(i, !bWreck);
  }
  return true;
}

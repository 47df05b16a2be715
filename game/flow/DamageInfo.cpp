#include "game/flow/DamageInfo.h"

uint32_t nextAttackId = 1;

SDamageInfo::SDamageInfo(const SDamageInfo& other) {
  reset();
  *this = other;
}

void SDamageInfo::reset() {
  if (nextAttackId == 0) nextAttackId = 1;
  m_nAttackId = nextAttackId++;
  if (nextAttackId == 0) nextAttackId = 1;
  m_nDamageKind = kDefaultDamageKind;
  m_fStrength = 0.0f;
  m_fContinuousStrength = 0.0f;
  m_poWhoFired = nullptr;
  m_bDamageTaken = false;
  m_vecSource = CVector(0.0f, 0.0f, 0.0f);
  m_vecDirection = CVector(0.0f, 0.0f, 0.0f);
  m_bHasContact = false;
  m_contact.reset();
}

uint32_t SDamageInfo::peekNextAttackId() { return nextAttackId == 0 ? 1 : nextAttackId; }

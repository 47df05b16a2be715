// The combat character's damage: taking hurt through its state machine, telling the world
// about its own hits, its melee strikes, and the body sphere it grows during "geom" ranges.
#include "game/actors/BCCharacter.h"

#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"

#include <cmath>

bool CBCCharacter::getHurt(SDamageInfo& damage) { return CCharacter::getHurt(damage); }
void CBCCharacter::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {
  CCharacter::notifyYouHurtMe(victim, damage);
}

void CBCCharacter::vAdjustHurtValues(float& fStrength, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                     const SDamageInfo& damage, bool bFlag) {
  if (m_fHealth - fStrength <= 0.0f) eEvent = E_DIE;
}

void CBCCharacter::vHealth_Adjust(float fDelta) {
  m_fHealth = std::fmin(std::fmax(m_fHealth + fDelta, 0.0f), fGetHealthMax());
}

void CBCCharacter::vGeom_Process_AnimRange(bool bDisableOutsideRange) {}
void CBCCharacter::vGeom_Setup() {}
void CBCCharacter::vGeom_Process(dxGeom* poGeom, float fTargetRadius, float fLerp, float fHeight) {}
void CBCCharacter::vDoMeleeDamage(int nBone, CActor* poObject, float fRadius, bool bImpact) {}
void CBCCharacter::onEnabled(bool bEnabled) { CCharacter::onEnabled(bEnabled); }
void CBCCharacter::enableGeoms(bool bEnable) { CCharacter::enableGeoms(bEnable); }
void CBCCharacter::killBodyAndGeom() { CCharacter::killBodyAndGeom(); }
void CBCCharacter::destroyBodyGeom() {}
void CBCCharacter::destroyMasterSyncGeom() {}

bool impactDamageCallback(const CCollisionInfo& query, SDamageInfo* damage, void* user) { return false; }

// The weapon's attack windows: the owner's animation ranges open and close them; a melee
// window hurts what its sphere touches through the world's damage query, once per victim,
// with the team rules and the first-hit rule.
#include "game/weapons/WeaponBase.h"

#include "physics/Physics.h"
#include "world/PortalSet.h"

#include <cstdio>

namespace {

// The purpose code of weapon damage queries.
const int kWeaponQueryPurposeDamage = 2;

bool weaponMeleeDamageCallback(const CCollisionInfo& ci, SDamageInfo* pDamage, void* user) {
  if (user == nullptr) return false;
  return static_cast<CWeaponBase*>(user)->bHandleMeleeDamagedActor(ci, pDamage);
}

void weaponMeleeDamageTaken(CActor* victim, const SDamageInfo& dealt, void* user) {
  if (user != nullptr) static_cast<CWeaponBase*>(user)->vMeleeBlowTaken(victim, dealt);
}

}  // namespace

// ---- The window driver -------------------------------------------------------------------------

void CWeaponBase::vCloseWindows() {
  if (m_nWeaponFlags & kFlagInMeleeRange) {
    m_nWeaponFlags &= ~kFlagInMeleeRange;
    vAnimationRangeEnd_Melee();
  }
  if (m_nWeaponFlags & kFlagInShootRange) {
    m_nWeaponFlags &= ~kFlagInShootRange;
    vAnimationRangeEnd_Shoot();
  }
}

void CWeaponBase::vAnimationRangeProcess(float dt) {
  CActor* owner = m_hActor_Owner.ptr();
  const CGameModelInstance* model = owner != nullptr ? owner->poGetGameModelInstance() : nullptr;
  // Without an owner or its model there are no ranges to read: whatever was open closes.
  if (model == nullptr) {
    vCloseWindows();
    return;
  }
  const STweaks* tweaks = poGetTweaks();
  if (tweaks->m_bMelee) {
    if (model->bAnimation_InRange(m_szMeleeRange, 0)) {
      if (!(m_nWeaponFlags & kFlagInMeleeRange)) {
        m_nWeaponFlags |= kFlagInMeleeRange;
        vAnimationRangeStart_Melee();
      }
      vAnimationRangeProcess_Melee(dt);
    } else if (m_nWeaponFlags & kFlagInMeleeRange) {
      m_nWeaponFlags &= ~kFlagInMeleeRange;
      vAnimationRangeEnd_Melee();
    }
  }
  if (tweaks->m_bShoot) {
    if (model->bAnimation_InRange(m_szShootRange, 0)) {
      if (!(m_nWeaponFlags & kFlagInShootRange)) {
        m_nWeaponFlags |= kFlagInShootRange;
        vAnimationRangeStart_Shoot(dt);
      }
      vAnimationRangeProcess_Shoot(dt);
    } else if (m_nWeaponFlags & kFlagInShootRange) {
      m_nWeaponFlags &= ~kFlagInShootRange;
      vAnimationRangeEnd_Shoot();
    }
  }
}

// ---- The melee query and record ----------------------------------------------------------------

float CWeaponBase::fGetMeleeRadius() const {
  return m_fMeleeRadiusOverride > 0.0f ? m_fMeleeRadiusOverride : poGetTweaks()->m_fMelee_Radius;
}

void CWeaponBase::vSetUpCollisionInfo(CCollisionInfo& ci) {
  ci.setDefaults();
  ci.m_nPurpose = kWeaponQueryPurposeDamage;
  ci.m_bActorsOnly = true;
  ci.ignoreActor(this);
  CActor* owner = m_hActor_Owner.ptr();
  if (owner != nullptr) ci.ignoreActor(owner);
  for (CActorBase* child = getFirstAttachedChild(); child != nullptr; child = child->getNextAttachedSibling())
    ci.ignoreActor(static_cast<CActor*>(child));
  if (owner != nullptr)
    for (CActorBase* child = owner->getFirstAttachedChild(); child != nullptr; child = child->getNextAttachedSibling())
      ci.ignoreActor(static_cast<CActor*>(child));
  ci.setupSphere(vecGetAttachmentPoint(), fGetMeleeRadius());
}

void CWeaponBase::vPrepareMelee(CCollisionInfo& ci, SDamageInfo& damage) {
  vSetUpCollisionInfo(ci);
  const STweaks* tweaks = poGetTweaks();
  damage.reset();
  damage.strength = m_fMeleeDamageMultiplier * tweaks->m_fMelee_Damage;
  damage.continuousStrength = 0.0f;
  damage.damageType = m_eMeleeDamageTypeOverride != eDamageNone ? m_eMeleeDamageTypeOverride
                                                                 : static_cast<EDamageType>(tweaks->m_eMelee_DamageType);
  // The victim's collision response takes the blow as a body of the weapon's weight.
  damage.collisionNotify.m_fInvEffectiveMass = 1.0f / CPhysics::convertLbsToMass(tweaks->m_fMelee_Weight);
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagResponse] = 1;
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
  damage.attackId = SDamageInfo::getNextAttackId();
  damage.setWeapon(this);
  damage.setWhoFired(m_hActor_Owner.ptr());
  damage.wSourceOfDamage = vecGetAttachmentPoint();
}

void CWeaponBase::vDealMelee(CCollisionInfo& ci, SDamageInfo& damage) {
  if (CActor* forced = m_hForcedDamageActor.ptr()) {
    damage.collisionNotify.m_result.m_vecPoint = ci.getSphere().m_vecOrg;
    forced->getHurt(damage);
  }
  gPortalSet.damageWorld(ci, damage, weaponMeleeDamageCallback, this, weaponMeleeDamageTaken);
}

void CWeaponBase::vSetForcedDamageActor(const CActor*, CActor* poActor) {
  m_hForcedDamageActor = CEntityHandle<CActor>(poActor);
}

// ---- The melee window --------------------------------------------------------------------------

void CWeaponBase::vAnimationRangeStart_Melee() {
  m_nWeaponFlags &= ~kFlagMeleeClearAfterHit;
  m_nWindowVictimCount = 0;
  vPrepareMelee(m_oCollisionInfo, m_oDamageInfo);
}

void CWeaponBase::vAnimationRangeProcess_Melee(float) {
  const CVector centre = vecGetAttachmentPoint();
  m_oCollisionInfo.setupSphere(centre, fGetMeleeRadius());
  m_oDamageInfo.wSourceOfDamage = centre;
  vDealMelee(m_oCollisionInfo, m_oDamageInfo);
}

bool CWeaponBase::bAttackOnce_Melee(const CActor* poOwner) {
  if (!bValidateOwner(poOwner) || !poGetTweaks()->m_bMelee) return false;
  m_nWeaponFlags &= ~kFlagOnceClearAfterHit;
  CCollisionInfo query;
  SDamageInfo damage;
  vPrepareMelee(query, damage);
  m_nAttackOnceId = damage.attackId;
  vDealMelee(query, damage);
  query.setDefaults();
  return true;
}

// ---- Victims -----------------------------------------------------------------------------------

bool CWeaponBase::bWindowHasVictim(const CActor* victim) const {
  for (int i = 0; i < m_nWindowVictimCount; ++i)
    if (m_apoWindowVictims[i] == victim) return true;
  return false;
}

void CWeaponBase::vWindowAddVictim(CActor* victim) {
  if (bWindowHasVictim(victim) || m_nWindowVictimCount >= kMaxWindowVictims) return;
  m_apoWindowVictims[m_nWindowVictimCount++] = victim;
}

bool CWeaponBase::bHandleMeleeDamagedActor(const CCollisionInfo& ci, SDamageInfo* pDamage) {
  if (pDamage == nullptr || ci.m_pResults == nullptr) return false;
  const int last = ci.getResultCount() > 1 ? ci.getResultCount() - 1 : 0;
  CActor* victim = ci.m_pResults[last].m_context.m_entity.m_poActor;
  if (victim == nullptr || victim == this || victim == m_hActor_Owner.ptr()) return false;
  const bool bWindow = pDamage->attackId == m_oDamageInfo.attackId;
  // The window remembers every victim it has hit, however many: none is hit twice, and
  // a window that remembers all it can takes no new ones.
  if (bWindow && (bWindowHasVictim(victim) || m_nWindowVictimCount >= kMaxWindowVictims)) return false;
  const STweaks* tweaks = poGetTweaks();
  if (!bDamageTeamRuleAllows(victim->getGameActorFlags(), m_mGameActorFlags, tweaks->m_bMelee_FriendlyFire,
                             tweaks->m_bMelee_FriendlyFireOnly))
    return false;
  const bool bRepeat = (bWindow && (m_nWeaponFlags & kFlagMeleeClearAfterHit)) ||
                       (pDamage->attackId == m_nAttackOnceId && (m_nWeaponFlags & kFlagOnceClearAfterHit));
  if (bRepeat) {
    pDamage->strength = 0.0f;
    pDamage->continuousStrength = 0.0f;
  }
  if (bWindow && !victim->isOfType("CBCCharacter")) {
    m_oCollisionInfo.ignoreActor(victim);
    vWindowAddVictim(victim);
  }
  m_bBlowRepeat = bRepeat;
  return true;
}

void CWeaponBase::vMeleeBlowTaken(CActor* victim, const SDamageInfo& dealt) {
  // A thing struck (a crate, a pane, a switch) counts once a window when it took the hit (its
  // health, its state or a break changed), not when the blow only touched it; a fighter's
  // blow counts where he takes it (notifyYouHurtMe) or his guard turns it.
  if (!m_bBlowRepeat && dealt.damageTaken && !victim->isOfType("CBCCharacter"))
    vNoteStrike(this, nullptr, m_hActor_Owner.ptr());
}

bool CWeaponBase::bOwnBlow(const SDamageInfo& damage) const {
  return damage.attackId == m_oDamageInfo.attackId || damage.attackId == m_nAttackOnceId;
}

void CWeaponBase::vBlowTurnedAside(const SDamageInfo& damage, const CActor* guard) {
  if (!bOwnBlow(damage) || guard == nullptr) return;
  // A blow its team rule keeps off the guard's side could never have hurt him.
  const STweaks* tweaks = poGetTweaks();
  if (!bDamageTeamRuleAllows(guard->getGameActorFlags(), m_mGameActorFlags, tweaks->m_bMelee_FriendlyFire,
                             tweaks->m_bMelee_FriendlyFireOnly))
    return;
  vNoteStrike(this, nullptr, m_hActor_Owner.ptr());
}

void CWeaponBase::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {
  if (victim == nullptr) return;
  const char* effect = m_szVFXImpactOverride != nullptr ? m_szVFXImpactOverride : m_szVFXImpact;
  if (effect != nullptr) vVFXPlayAndForget(effect, damage.collisionNotify.m_result.m_vecPoint, getOrientation());
  vSoundPlayAndForget(m_oSndHit);
  // A fighter its blow hurt (what else it strikes, bHandleMeleeDamagedActor counts); what its
  // shots and beams strike they count themselves, wherever they strike.
  if (bOwnBlow(damage) && victim->isOfType("CBCCharacter")) vNoteStrike(this, nullptr, m_hActor_Owner.ptr());
  if (damage.attackId == m_oDamageInfo.attackId) {
    m_oCollisionInfo.ignoreActor(victim);
    vWindowAddVictim(victim);
  }
  const bool bClear = (m_nWeaponFlags & kFlagClearOverrideSet) ? (m_nWeaponFlags & kFlagClearOverrideValue) != 0
                                                                : poGetTweaks()->m_bMelee_ClearDamageAfterFirstHit;
  if (bClear && victim->isOfType("CBCCharacter")) {
    if (damage.attackId == m_oDamageInfo.attackId) m_nWeaponFlags |= kFlagMeleeClearAfterHit;
    if (damage.attackId == m_nAttackOnceId) m_nWeaponFlags |= kFlagOnceClearAfterHit;
  }
  if (CActor* owner = m_hActor_Owner.ptr()) owner->notifyYouHurtMe(victim, damage);
}

bool CWeaponBase::bReportState(String& state) const {
  const int nHits = nGetActs(eActHit);
  if (nHits == 0) return false;
  const CActor* owner = m_hActor_Owner.ptr();
  char wounds[48] = "";
  if (m_nHeroWounds > 0) std::snprintf(wounds, sizeof wounds, ", %d on the hero's body", m_nHeroWounds);
  // A weapon back in the recycler has no owner left to name.
  if (owner != nullptr)
    state.printf("hits %d%s, owner %s", nHits, wounds, owner->getName());
  else
    state.printf("hits %d%s", nHits, wounds);
  return true;
}

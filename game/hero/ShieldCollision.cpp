// The shield's sweep and hits: each flying frame it runs a ray from where it was to where
// it goes, ricochets off shield-type surfaces, hurts what it strikes (once per throw each)
// and hits the marked target it arrives at. Also the queries other actors make against
// the shield, and the pickup suction of the "Shield_OrbCollect" upgrade.
#include "game/hero/Shield.h"

#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/BCCharacter.h"
#include "game/ai/AICharacter.h"
#include "game/ai/Awareness.h"
#include "game/flow/SM.h"
#include "game/hero/Harvik.h"
#include "game/props/Pickup.h"
#include "game/props/VexlerChallenge.h"
#include "game/weapons/AreaOfEffect.h"
#include "game/weapons/TrumboltGrenade.h"
#include "game/weapons/WeaponBase.h"
#include "world/PortalSet.h"

#include <algorithm>

namespace {

// A quick throw with "Shield_Unstoppable" hits combat characters this hard.
const float kUnstoppableDamage = 100.0f;
// Each ricochet is turned by a random angle below one degree.
const float kRicochetScatter = 0.0174532924f;

}  // namespace

// ---- The sweep ---------------------------------------------------------------------------------

void CShield::vPrepareSweep() {
  // Resets both members that a throw's sweeps share. The ray runs from the shield itself, so the
  // shield and its owner go on the ignore list, or the first hit could be one of them. bHurtActor
  // adds to the same list later. Stun set here is the type a struck actor gets when it is neither
  // the current target nor hit with a grenade attached.
  m_oSweep.setDefaults();
  m_oSweep.m_bKeepBest = true;
  m_oSweep.m_nPurpose = 0;
  m_oSweep.m_poSourceActor = this;
  m_oSweep.ignoreActor(poGetOwner());
  m_oSweep.ignoreActor(this);
  m_oDamage.reset();
  m_oDamage.damageType = eDamageStun;
  m_oDamage.strength = sGVar_fDamage_NonCharacter;
  m_oDamage.continuousStrength = 0.0f;
  m_oDamage.setWeapon(this);
  m_oDamage.setWhoFired(poGetOwner());
  m_oDamage.damageWhoFired = 0;
  m_oDamage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 1;
}

// Ascending m_fT puts the hit nearest the start of the ray first. The comparison has to stay
// strict: std::sort needs a strict weak ordering, and <= would break that.
bool CShield::collisionResultCmpFunc(const SCollisionResult& a, const SCollisionResult& b) { return a.m_fT < b.m_fT; }

void CShield::vSortResults(SCollisionResult* results, int count) {
  std::sort(results, results + count, collisionResultCmpFunc);
}

// Handles one frame's hits in order along the ray and stops after the first actor or shield-type
// surface, so at most one actor is hurt per call. The result is true on both paths and tells the
// caller nothing about hits.
bool CShield::bProcessCollision(const CVector& from, const CVector& to, float /*dt*/) {
  SCollisionResult results[kMaxSweepResults];
  m_oSweep.setupRay(from, to);
  m_oSweep.setResultList(results, 0, kMaxSweepResults);
  m_oSweep.m_bKeepBest = true;
  gPortalSet.collisionDetection(m_oSweep);
  const int count = m_oSweep.getResultCount();
  // The results array lives on this stack frame while m_oSweep is a member that outlives it, so
  // the pointer is taken back before anything can return.
  m_oSweep.setResultList(nullptr, 0, 0);
  if (count <= 0) return true;
  vSortResults(results, count);
  for (int i = 0; i < count; ++i) {
    const SCollisionResult& result = results[i];
    CActor* actor = result.m_context.m_entity.m_poActor;
    bool bStop = false;
    if (result.m_context.m_nSurface == kGroundTypeShield) {
      // With a limit of 2 the first two shield-type surfaces turn the flight and the third leaves
      // velocity and count alone. Feedback, damage and the stop follow in each case.
      if (m_nBounceCount < m_nBounceLimit) {
        ++m_nBounceCount;
        m_vecVelocity = perturbVector(reflect(m_vecVelocity, result.m_vecNormal), kRicochetScatter);
      }
      vHitFeedback(getWorldPosition());
      if (actor) bHurtActor(actor, result.m_vecPoint, &result);
      bStop = true;
    } else if (actor == nullptr) {
      // A surface without an actor gives feedback but leaves bStop false, so the next result along
      // the ray is still handled.
      vHitFeedback(getWorldPosition());
    } else {
      bStop = bHurtActor(actor, result.m_vecPoint, &result);
    }
    // Runs after each handled hit, when bHurtActor may already have moved on to the next mark. A
    // remaining target overrides the ricochet direction just computed; without one, a shield
    // nobody holds turns back.
    if (m_hCurrentTarget.ptr() != nullptr)
      vSteerToCurrentTarget();
    else if (m_hHolder.ptr() == nullptr)
      m_eShieldState = c_eShieldState_Returning;
    if (bStop) break;
  }
  return true;
}

void CShield::vSteerToCurrentTarget() {
  CActor* target = m_hCurrentTarget.ptr();
  if (target == nullptr) return;
  // Only the heading changes, since the speed comes from the old velocity: (0, 0, 20) with the
  // target along +x becomes (20, 0, 0). The length test keeps a zero vector from being normalised.
  CVector direction = vecAimPoint(target, true) - getWorldPosition();
  if (direction.lengthSq() > 0.0f) direction.normalize();
  m_vecVelocity = direction * m_vecVelocity.length();
}

// ---- One hit -----------------------------------------------------------------------------------

bool CShield::bHurtActor(CActor* poActor, const CVector& point, const SCollisionResult* poResult) {
  if (poActor == nullptr) return false;
  CHarvik* owner = poGetOwner();
  // Must be read before the queue advances below, because m_hCurrentTarget then names the next
  // mark and not the actor struck.
  const bool bCurrentTarget = poActor == m_hCurrentTarget.ptr();
  // The damage record is kept between hits, so a type chosen for this one is put back at the end.
  // Strength needs no saving: both branches below set it afresh.
  const EDamageType eSavedType = m_oDamage.damageType;
  if (dynamic_cast<CBCCharacter*>(poActor)) {
    m_oDamage.strength = bUnstoppableQuickThrow() ? kUnstoppableDamage : sGVar_fDamage_Character;
    if (g_bQuickThrow && owner) owner->m_fComboTimer = 0.0f;
  } else {
    m_oDamage.strength = sGVar_fDamage_NonCharacter;
  }
  if (bCurrentTarget) {
    const bool bShieldTargetWeapon =
        dynamic_cast<CWeaponBase*>(poActor) && poActor->bGetGameActorFlag(c_mGameActorFlag_ShieldTarget);
    m_oDamage.damageType = bShieldTargetWeapon ? eDamageDisarm : eDamageKnockdown;
    // Takes the next live mark off the queue. With A and B marked, striking A makes B current;
    // striking B yields null, and an ordinary throw still in the thrown state starts its return.
    m_hCurrentTarget = CEntityHandle<CActor>(poGetNextTarget());
    if (m_hCurrentTarget.ptr() == nullptr && !g_bQuickThrow && m_eShieldState == c_eShieldState_Thrown)
      m_eShieldState = c_eShieldState_Returning;
  }
  // An attached grenade overrides the type and strength chosen above. It is told to spare this
  // actor before vHitFeedback sets it off, so the blast is not dealt to him a second time.
  if (bGrenadeAttached()) {
    m_oDamage.damageType = eDamageExplosion;
    m_oDamage.strength = CAreaOfEffect::sGVar_aoTweaks[eAreaOfEffectTweakPage_TrumboltGrenade].m_fDamage;
    for (CActorBase* child = getFirstAttachedChild(); child; child = child->getNextAttachedSibling())
      if (CTrumboltGrenade* grenade = dynamic_cast<CTrumboltGrenade*>(child)) grenade->vDisableDamageAgainstActor(poActor);
  }
  m_oDamage.wSourceOfDamage = point;
  m_oDamage.collisionNotify.reset();
  if (poResult) {
    m_oDamage.collisionNotify.setResult(*poResult);
    m_oDamage.collisionNotify.m_vecPointVelocity = m_vecVelocity;
  } else {
    m_oDamage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = 0;
  }
  // Thrown, it struck: the hero who threw it attacked.
  vNoteStrike(this, nullptr, owner);
  // getHurt stands first in the condition so that the damage is dealt even when there is no owner
  // or no further target.
  if (poActor->getHurt(m_oDamage) && owner && dynamic_cast<CAICharacter*>(m_hCurrentTarget.ptr()))
    owner->vIncrementComboCounter();
  const CAICharacter* ai = dynamic_cast<const CAICharacter*>(poActor);
  // Asked after getHurt, since the stun state is a result of the hit, and before the saved damage
  // type is restored.
  const bool bStunned = m_oDamage.damageType == eDamageStun && ai && ai->bInState(S_STUN);
  vVFXKillAndPlay(m_nImpactEffect, bStunned ? c_szVFX_ImpactFlashStun : c_szVFX_ImpactFlash, point, getOrientation());
  vHitFeedback(point);
  m_oDamage.damageType = eSavedType;
  // From here on the sweep passes through this actor, which keeps one throw from hurting him
  // again.
  m_oSweep.ignoreActor(poActor);
  return true;
}

void CShield::vHitFeedback(const CVector& point) {
  m_hReturnSound.start(getWorldPosition(), this);
  CAwareness::vSoundBroadcast(c_szAwareness_ReflectSound, point, sGVar_fAwareness_HitSoundRadius, poGetOwner());
  vExplodeGrenades();
}

bool CShield::bGrenadeAttached() const {
  for (CActorBase* child = getFirstAttachedChild(); child; child = child->getNextAttachedSibling())
    if (dynamic_cast<CTrumboltGrenade*>(child)) return true;
  return false;
}

void CShield::vExplodeGrenades() {
  CActorBase* child = getFirstAttachedChild();
  while (child) {
    // The explosion takes the grenade off the shield: step on before it goes.
    CActorBase* next = child->getNextAttachedSibling();
    if (CTrumboltGrenade* grenade = dynamic_cast<CTrumboltGrenade*>(child)) grenade->vDie();
    child = next;
  }
}

// ---- Queries against the shield ----------------------------------------------------------------

bool CShield::collideWithMe(CCollisionInfo& info) {
  const int purpose = info.m_nPurpose;
  // Pass-through queries never meet the shield. Collision type 0 hides it from the others too,
  // except those that ask to see it always.
  if (purpose == kQueryPassThrough) return false;
  if (m_nCollisionType == 0 && purpose != kQueryAlwaysSeen) return false;
  const int saved = info.m_context.m_nSurface;
  // The surface is set only for the box test, so that a hit records it, then restored for whatever
  // is tested next with the same info. It is the surface type bProcessCollision ricochets from.
  info.m_context.m_nSurface = purpose == kQueryPlainGround ? 0 : kGroundTypeShield;
  const bool bHit = collideWithMyBoundingBox(info);
  info.m_context.m_nSurface = saved;
  return bHit;
}

// ---- Pickup suction ----------------------------------------------------------------------------

bool CShield::bFindActorsInVicinityCallback_ShieldPickup(CActorBase* poActor) {
  return poActor != nullptr && poActor->isOfType("CPickup");
}

void CShield::vDetectPickups() {
  if (!bUpgradeOwned(kUpgradeShieldOrbCollect) || CVexlerChallenge::bChallengeActive()) return;
  // The array size is also passed as the search limit, so pickups beyond kMaxSuckedPickups are
  // left out of this call.
  CActorBase* found[kMaxSuckedPickups];
  const int count = gPortalSet.findActorsInVicinity(getWorldPosition(), sGVar_fPickup_SuckRadius, found,
                                                    kMaxSuckedPickups, 0xFFFFFFFFu,
                                                    &bFindActorsInVicinityCallback_ShieldPickup);
  for (int i = 0; i < count; ++i)
    if (CPickup* pickup = dynamic_cast<CPickup*>(found[i])) pickup->vForceSuck(m_hOwner);
}

// What hurts the hero: every damage passes through getHurt, which scales it by its type and
// the difficulty, lets the raised shield stop it, turns heavy hits into knockdowns and
// shakes the camera; vAdjustHurtValues then decides, before the health changes, whether he
// is vulnerable at all and which event the hit sends.
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"

#include "core/math/MathUtil.h"
#include "game/ai/AICharacter.h"
#include "game/flow/GameDebugKeys.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/props/ExplosivePhysicsObject.h"
#include "game/props/MountableActor.h"
#include "game/props/VexlerChallenge.h"
#include "game/weapons/AreaOfEffectKinds.h"
#include "game/weapons/MeleeWeapons.h"
#include "render/ParticleFx.h"

#include <cmath>

namespace {

const char kBlockSpark[] = "Hits\\Block\\Block_impact.lxa";
// The damage that shakes the camera the most.
const float kDamageForMaxCameraShake = 3000.0f;
// Headings and angles in float carry this much rounding: a point exactly at the edge of
// the guard is still covered.
const float kBlockAngleSlackDegrees = 1.0e-3f;

// A blocked enemy reacts to the block (it may stagger, or end).
void vEnemyBlocked(CAICharacter* enemy, CHarvik* hero, const SDamageInfo& damage) { enemy->vBlocked(hero, damage); }

// The enemy classes are known by name, so that the hero does not build on them (names
// without underscores: the type expression reads "A_B" as "A" or "_B").
bool bOfType(const CActor* poActor, const char* szClass) { return poActor != nullptr && poActor->isOfType(szClass); }

}  // namespace

// ---- Pure parts ----------------------------------------------------------------------------------

float CHarvik::fHurtTypeScale(EDamageType eType) {
  if (eType == eDamageExplosion) return 5.0f;
  if (eType == eDamageBullet) return 3.0f;
  return 1.0f;
}

float CHarvik::fHurtDifficultyScale(int nDifficulty) {
  if (nDifficulty == eDifficulty_Easy) return 0.5f;
  if (nDifficulty == eDifficulty_Hard) return 1.25f;
  return 1.0f;
}

bool CHarvik::bGuardFaces(float fGuardHeading, const CVector& toPoint, float fMaxDegrees) {
  const CVector guard(std::sin(fGuardHeading), 0.0f, std::cos(fGuardHeading));
  const float fLength = toPoint.length();
  const CVector to = fLength > 0.0f ? toPoint * (1.0f / fLength) : CVector(0.0f, 0.0f, 0.0f);
  const float fDot = std::fmax(-1.0f, std::fmin(1.0f, guard.dotProduct(to)));
  const float fDegrees = std::fabs(std::acos(fDot)) * (180.0f / 3.1415927f);
  return fDegrees <= fMaxDegrees + kBlockAngleSlackDegrees;
}

// ---- The block -------------------------------------------------------------------------------------

bool CHarvik::bIsBlocking() const {
  return bInState(S_IDLEBLOCK) || bInState(S_IDLEBLOCKDEFLECT) || bInState(S_WALKBLOCK) || bInState(S_RUNBLOCK);
}

bool CHarvik::bCanReflect(const CVector& point) {
  if (!bShieldCarried() || !bIsBlocking()) return false;
  return bGuardFaces(m_fBlockHeading, point - getWorldPosition(), sGVar_fShield_BlockAngle);
}

CHarvik::EDeflectAim CHarvik::eGetDeflectAim(CVector& point, const CActor* poDeflected) {
  if (m_bAimPointValid) {
    CActor* target = m_hCursorTarget.ptr();
    if (target != nullptr && target != poDeflected) {
      point = target->getBoundsCenter();
      return eDeflectAim_Target;
    }
    point = m_vecAimPoint;
    return eDeflectAim_Pointer;
  }
  const CVector forward = vecGetForward();
  if (CActor* target = poPickShieldTarget(true, &forward, poDeflected)) {
    point = target->getBoundsCenter();
    return eDeflectAim_Target;
  }
  return eDeflectAim_None;
}

// ---- Taking damage -----------------------------------------------------------------------------------

bool CHarvik::getHurt(SDamageInfo& damage) {
  if (!bAlive()) return false;
  // The record is shared by every victim of the attack: his scaling works on his own copy,
  // so the victims after him are dealt what the attack dealt.
  SDamageInfo own = damage;
  own.strength *= fHurtTypeScale(own.damageType);
  if (own.damageType == eDeathGeneric) {
    m_eLastHurtType = eDeathGeneric;
    m_fHealth = 0.0f;
    bProcessEvent(E_DIE, this);
  }
  if (m_bInvincible) return false;
  m_nHurtDirection = eHeading_Front;
  m_eHurtOverrideEvent = -1;
  const CEntityHandle<CActor> hAttacker(own.getWhoFired());
  CActor* weapon = own.getWeapon();
  CActor* attacker = hAttacker.ptr();
  const CVector source =
      own.damageType == eDamageBlunt && attacker != nullptr ? attacker->getWorldPosition() : own.wSourceOfDamage;
  m_nHurtDirection = eGetHeading(source);
  if (gPersistentData) own.strength *= fHurtDifficultyScale(gPersistentData->nGetDifficulty());
  m_bLastCanReflect = bCanReflect(source);
  if (m_bBlockHeld && m_bLastCanReflect) {
    if (CAICharacter* enemy = dynamic_cast<CAICharacter*>(attacker)) {
      m_nBlockEffect = gFx.startEffect(kBlockSpark, 0, true);
      if (m_nBlockEffect != 0)
        gFx.setEffectPositionAndOrientation(m_nBlockEffect, own.collisionNotify.m_result.m_vecPoint, getOrientation());
      m_fComboTimer = 0.0f;
      vEnemyBlocked(enemy, this, own);
      // His guard is the shield's: it turned the blow.
      if (CShield* shield = poGetShield()) shield->vNoteAct(eActBlocked);
      // Being told may end the attacker: what it is, is asked through its handle.
      attacker = hAttacker.ptr();
      weapon = own.getWeapon();
      const bool bKnockdown = own.damageType == eDamageKnockdown;
      const bool bThroughShield = dynamic_cast<CMeleeTrumbolt*>(weapon) != nullptr ||
                                  dynamic_cast<CAreaOfEffect_KolrathJetBootCrush*>(weapon) != nullptr;
      const bool bBowled = dynamic_cast<CAreaOfEffect_KolrathGroundPound*>(weapon) != nullptr ||
                           bOfType(attacker, "CBerserker");
      if (bKnockdown && bThroughShield) {
        // The armoured punch and the jet-boot crush go through the shield.
      } else if (bKnockdown && bBowled) {
        m_eHurtOverrideEvent = E_BLOCKKNOCKDOWN;
      } else if (dynamic_cast<CAreaOfEffect_Syrelle*>(weapon) != nullptr) {
        m_eHurtOverrideEvent = E_KNOCKDOWN;
      } else {
        // The blow struck his guard and went no further.
        if (CWeaponBase* blow = dynamic_cast<CWeaponBase*>(weapon)) blow->vBlowTurnedAside(own, this);
        return false;
      }
    } else if (dynamic_cast<CExplosivePhysicsObject*>(attacker) != nullptr) {
      return false;
    }
  } else if (!m_bLastCanReflect && (own.damageType == eDamageHeavy || own.damageType == eDamageKnockdown)) {
    m_eHurtOverrideEvent = m_bBlockHeld ? E_BLOCKKNOCKDOWN : E_KNOCKDOWN;
  }
  // 10: a hit ends any aiming of the carried shield.
  if (CShield* shield = poGetShield()) {
    if (bShieldCarried()) shield->vClearTargets();
  }
  m_fHurtStrength = 0.0f;
  const bool bTaken = CBCCharacter::getHurt(own);
  damage.damageTaken = own.damageTaken;
  damage.characterHit = own.characterHit;
  if (!bTaken) return false;
  if (m_fHurtStrength > 0.0f && gMainView) {
    const float fShare = std::fmin(m_fHurtStrength, kDamageForMaxCameraShake) / kDamageForMaxCameraShake;
    gMainView->shakeCamera(sGVar_fCameraShake_Hurt_Strength * fShare, sGVar_fCameraShake_Hurt_Duration,
                           sGVar_fCameraShake_Hurt_RampUpTime, sGVar_fCameraShake_Hurt_RampDownTime);
  }
  return true;
}

void CHarvik::vAdjustHurtValues(float& fStrength, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                const SDamageInfo& damage, bool bFlag) {
  CActor* attacker = damage.getWhoFired();
  CActor* weapon = damage.getWeapon();
  // 1: who may hurt him now.
  bool bVulnerable = !(gGameBase && gGameBase->m_bGodMode) && bGamepadAllowed();
  if (m_modelInstance.bSync_IsSyncing()) {
    CActor* partner = m_modelInstance.poSync_GetOtherActor();
    const bool bLateHit = eType == eDamageKnockdown || eType == eDamageKnockdownKill || eType == eDamageElectrocute ||
                          eType == eDamageExplosion;
    if (dynamic_cast<CMountableActor*>(partner) != nullptr) {
      // A mounted gun leaves him open.
    } else if (partner != nullptr && attacker == partner) {
      eType = eDamageNone;
    } else if (!(bLateHit && m_modelInstance.bAnimation_InRange("n", 0))) {
      bVulnerable = false;
    }
  }
  // 2
  if (!bVulnerable) {
    fStrength = 0.0f;
    eEvent = static_cast<EEvent>(-1);
    return;
  }
  // 3: inside a challenge a hit that would kill him refills him instead; the challenge hears
  // of it.
  if (CVexlerChallenge::bChallengeActive() && m_fHealth - fStrength <= 0.0f) {
    CVexlerChallenge::vPostEvent(c_eCombatModifier_HeroWouldDie);
    fStrength = 0.0f;
    m_fHealth = fGetHealthMax();
    eEvent = static_cast<EEvent>(-1);
    return;
  }
  // 4: his counter of the trumbolt boss's punch takes it.
  CAICharacter* enemy = dynamic_cast<CAICharacter*>(attacker);
  if (bOfType(attacker, "CTrumboltZododi") && enemy && enemy->bInState(S_MELEE) &&
      m_modelInstance.bAnimation_PlayingByName("atk_counter_trumbolt_melee_01", 0)) {
    fStrength = 0.0f;
    eEvent = static_cast<EEvent>(-1);
    bNotify = false;
    return;
  }
  // 5
  if (gDebugKeys.m_bUnlimitedHealth) fStrength = 0.0f;
  // 6-7: the event.
  if (m_eHurtOverrideEvent >= 0) {
    eEvent = static_cast<EEvent>(m_eHurtOverrideEvent);
    if (eEvent == E_BLOCKKNOCKDOWN && m_bLastCanReflect) fStrength = 0.0f;
    if (eEvent == E_KNOCKDOWN && dynamic_cast<CAreaOfEffect_Syrelle*>(weapon) != nullptr) fStrength = m_fHealth;
  } else {
    switch (eType) {
      case eDamageNone: eEvent = static_cast<EEvent>(-1); break;
      case eDamageHeavy: eEvent = E_KNOCKBACK; break;
      case eDamageExplosion:
      case eDamageKnockdown:
      case eDamageKnockdownKill: eEvent = E_KNOCKDOWN; break;
      case eDamageElectrocute: eEvent = E_ELECTROCUTE; break;
      case eDamageLaser:
        if (fStrength > 0.0f && m_poSM && m_poSM->bStateHasEvent(E_KNOCKBACKTOPOINT) &&
            bOfType(attacker, "CVexlerMecha"))
          eEvent = E_KNOCKBACKTOPOINT;
        break;
      case eDamagePoison:
        if (!bFlag) {
          m_fPoisonTimer = sGVar_fPoison_Interval;
          m_nPoisonHitsLeft = sGVar_nPoison_DamageCount;
        }
        break;
      default: break;
    }
  }
  // 8
  CBCCharacter::vAdjustHurtValues(fStrength, eType, eEvent, bNotify, damage, bFlag);
  m_fHurtStrength = fStrength;
}

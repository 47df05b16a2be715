// The hero's fists and feet: which enemy a swing is aimed at, which attack plays (by where
// the target stands, by the hit's place in the combo and by the upgrades), the approach
// during the swing, chaining the next hit inside the animation's windows, counting the combo
// and what it pays, the weapons' per-attack overrides, counters and paired moves.
//
// Animation ranges read here: 'd' the move may be left, 'e' the next hit may start, 'f' a
// new target may be picked, 'h' the hero closes in on the target.
#include "game/hero/Harvik.h"

#include "core/math/MathUtil.h"
#include "game/actors/LinePath.h"
#include "game/ai/AICharacter.h"
#include "game/ai/EnemyQueue.h"
#include "game/flow/GameView.h"
#include "game/flow/PersistentData.h"
#include "game/props/DoorActor.h"
#include "game/props/MountableActor.h"
#include "game/props/VexlerChallenge.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/hud/controls/AttackDescriptionControl.h"
#include "game/weapons/WeaponBase.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdio>

namespace {

const float kMeleeHalfPi = 1.5707964f;
const float kMeleePi = 3.1415927f;
// Gravity in feet per second squared, and the flights of the ground kill and jump landing
// (22 frames) and of the jump kick (8 frames).
const float kMeleeGravity = 32.0f;
// Both flights are counted at 30 frames a second, the rate the approach in processStateAttack also
// uses: 22 / 30 = 0.7333 s here and 8 / 30 = 0.26667 s for the kick.
const float kGroundKillFlight = 0.7333f;
const float kJumpKickFlight = 0.26667f;
// The approach never runs faster than this (a traversal attack's than the second).
const float kApproachSpeedMax = 50.0f;
const float kTraversalApproachSpeedMax = 120.0f;
// Against an enemy that is itself attacking, on hard, the hero's ordinary attacks slow.
const float kHardCounterpunchSpeed = 0.75f;
// The turn-around animation a pair starts with when he comes from behind.
const int kAnimationTurnAround = 54;
// Upgrades of the active slot.
const int kUpgradeStunAttack = 7;
const int kUpgradePowerHit = 8;
const int kUpgradeSpinAttack = 10;
// The challenge's token flag for stealth kills: a challenge that rewards them does not
// count a stealth kill as a forbidden move.
const uint32_t kChallengeRewardsStealthKill = 0x40000;
const char kStunFlash[] = "Hits\\ImpactFlash\\ImpactFlashStun.lxa";

// A row's index is its weapon slot, so reordering the table renumbers the slots. Slot 0 matters
// beyond its own strikes: setupStateAttack takes the damage and damage type that decide a finisher
// from it.
struct SMeleeWeaponRow {
  const char* szClass;
  EWeaponLocation eLocation;
  const char* szTag;
  const char* szRange;
};

// Slots 0 to 7. The knees strike with the fist class and the elbows with the foot class:
// the two differ only by their hit sound.
const SMeleeWeaponRow kMeleeWeaponRows[CHarvik::kMeleeWeaponCount] = {
    {"CMeleeHarvik", eWeaponLocation_RightHand, "d_r_hand", "punchR"},
    {"CMeleeHarvik", eWeaponLocation_LeftHand, "d_l_hand", "punchL"},
    {"CMeleeHarvikFoot", eWeaponLocation_RightFoot, "d_r_foot", "kickR"},
    {"CMeleeHarvikFoot", eWeaponLocation_LeftFoot, "d_l_foot", "kickL"},
    {"CMeleeHarvik", eWeaponLocation_RightKnee, "d_r_calf", "kneeR"},
    {"CMeleeHarvik", eWeaponLocation_LeftKnee, "d_l_calf", "kneeL"},
    {"CMeleeHarvikFoot", eWeaponLocation_RightElbow, "d_r_forearm", "elbowR"},
    {"CMeleeHarvikFoot", eWeaponLocation_LeftElbow, "d_l_forearm", "elbowL"},
};

// Without persistent data an upgrade counts as locked. nUpgrade indexes the unlock array directly,
// so it has to be one of the upgrade constants above.
bool bMeleeUpgrade(int nUpgrade) {
  return gPersistentData != nullptr && gPersistentData->m_abUpgradeUnlocked[nUpgrade] != 0;
}

// The trumbolt boss is told apart by its class name: its punches only stagger, and an idle
// stick never prefers it while it stands unstunned.
bool bUnstunnedTrumbolt(CActor* poActor) {
  if (poActor == nullptr || !poActor->isOfType("CTrumboltZododi")) return false;
  CAICharacter* ai = dynamic_cast<CAICharacter*>(poActor);
  // A boss that does not cast to an AI character cannot be asked whether it is stunned, and counts
  // as unstunned.
  return ai == nullptr || !ai->bStunned();
}

// Height is left out because the approach speed computed from this distance is spent along the
// ground. Target picking uses the full three-dimensional length instead.
float fFlatDistance(const CVector& a, const CVector& b) {
  const float dx = b.x - a.x;
  const float dz = b.z - a.z;
  return std::sqrt(dx * dx + dz * dz);
}

// ---- What the enemies answer of their special attacks ----
// A pair the enemy agreed to is kept on the hero until his attack starts it.
void vKeepPendingPair(CHarvik* hero, const char* szHero, const char* szEnemy) {
  // A null name is stored as an empty string and a long one is cut to the buffer. An empty hero
  // name is the sign for "no pair pending" that the attack code tests, so the two buffers are
  // written and cleared together.
  snprintf(hero->m_acPendingPairHero, sizeof hero->m_acPendingPairHero, "%s", szHero ? szHero : "");
  snprintf(hero->m_acPendingPairPartner, sizeof hero->m_acPendingPairPartner, "%s", szEnemy ? szEnemy : "");
}
bool bEnemyGroundGameable(CAICharacter* enemy) { return enemy->bGroundGameable(); }
// Asking is not a plain query: on acceptance the agreed animation names are stored as the hero's
// pending pair. A refusal leaves the buffers as they were, which is why setupStateAttack empties
// them first.
bool bEnemyAcceptsStealthKill(CAICharacter* enemy, CHarvik* hero) {
  const char* szHero = nullptr;
  const char* szEnemy = nullptr;
  if (!enemy->bAttemptStealthKill(hero, szHero, szEnemy)) return false;
  vKeepPendingPair(hero, szHero, szEnemy);
  return true;
}
bool bEnemyAcceptsFinisher(CAICharacter* enemy, CHarvik* hero) {
  const char* szHero = nullptr;
  const char* szEnemy = nullptr;
  // The names are fetched first, so the enemy is asked to take part in the kill only when it has a
  // pair to play.
  if (!enemy->bGetAnimations_FinalSync(szHero, szEnemy) || !enemy->bAttemptSyncKill(hero)) return false;
  vKeepPendingPair(hero, szHero, szEnemy);
  return true;
}
// Works like the finisher's question but with the enemy's combo pair, and writes to the same
// pending buffers.
bool bEnemyAcceptsComboPair(CAICharacter* enemy, CHarvik* hero) {
  const char* szHero = nullptr;
  const char* szEnemy = nullptr;
  if (!enemy->bGetAnimations_ComboSync(szHero, szEnemy) || !enemy->bAttemptSyncKill(hero)) return false;
  vKeepPendingPair(hero, szHero, szEnemy);
  return true;
}
bool bEnemyOffersCounter(CAICharacter* enemy, CHarvik* /*hero*/, int nQuadrant, const char*& szHero,
                         const char*& szEnemy) {
  // Both names start as null so that a refusing enemy cannot leave old values behind. Unlike the
  // kills, a counter hands its names straight to the caller and does not touch the pending pair.
  szHero = szEnemy = nullptr;
  return enemy->bGetAnimations_Counter(szHero, szEnemy, static_cast<CBCCharacter::EHeading>(nQuadrant));
}
// The enemy is told which attack comes at it.
void vEnemyTargeted(CAICharacter* enemy, CHarvik* hero, int eKind) {
  enemy->vTargetedForAttack(hero, static_cast<ESpecialAttack>(eKind));
}
void vEnemyCountered(CAICharacter* enemy, CHarvik* hero) { enemy->vCountered(hero); }
// Every sixth hit on an enemy outside a challenge may drop focus.
void vEnemyCombo6Pickup(CAICharacter* enemy) { enemy->vSpawnPickup_Combo6(); }

}  // namespace

// ---- The melee target ----------------------------------------------------------------------------

CActor* CHarvik::poMeleeTarget() {
  // The handle is the authority and the raw pointer a copy refreshed here. Reading the target
  // through this call gives null once the actor is gone, where m_poMeleeTarget alone could still
  // hold its old address.
  m_poMeleeTarget = m_hMeleeTarget.ptr();
  return m_poMeleeTarget;
}

// Handle and raw pointer are set together; writing one alone would let them disagree until the
// next poMeleeTarget call.
void CHarvik::vSetMeleeTarget(CActor* poTarget) {
  m_hMeleeTarget = CEntityHandle<CActor>(poTarget);
  m_poMeleeTarget = poTarget;
}

bool CHarvik::bBetterMeleeCandidate(const SMeleeCandidate& candidate, const SMeleeCandidate& best, bool bStickIdle) {
  // With an idle stick the angle plays no part: anything else beats an unstunned trumbolt, and
  // between equals in that respect the nearer one wins. Equal candidates give false, so the one
  // found first is kept.
  if (bStickIdle) {
    if (candidate.bUnstunnedTrumbolt != best.bUnstunnedTrumbolt) return best.bUnstunnedTrumbolt;
    return candidate.fDistance < best.fDistance;
  }
  // The score (π/2 + angle)/(π/2 + best angle) × (15 + distance)/(15 + best distance) below
  // 1, compared as products: both factors are positive, so the order is strict.
  const float fMine = (kMeleeHalfPi + candidate.fAngle) * (15.0f + candidate.fDistance);
  // Being near the stick's direction counts for more than being near. Dead ahead at 10 feet scores
  // 1.571 × 25 = 39.3, while 90 degrees aside at 3 feet scores 3.142 × 18 = 56.5, so the farther
  // enemy ahead is chosen.
  const float fBest = (kMeleeHalfPi + best.fAngle) * (15.0f + best.fDistance);
  return fMine < fBest;
}

// Gathers the limits of a candidate as plain facts, so the decision needs no actor. The tests
// before the last one are hard refusals; the last decides between ordinary reach and a drop.
bool CHarvik::bMeleeCandidateInReach(const SMeleeReach& reach, float fMaxAngle, float fReach) {
  // Written as a negated comparison so that an angle that is not a number is refused too.
  if (!(reach.fAngle <= fMaxAngle)) return false;
  // Things that are not AI characters stay limited to the normal range even when the combo has
  // stretched fReach.
  if (!reach.bAICharacter && reach.fDistance > sGVar_fMaxNormalMeleeRange) return false;
  if (reach.fDistance > sGVar_fMaxTraversalMeleeRange) return false;
  if (reach.bAICharacter && reach.bGroundGameable && reach.fDistance > reach.fGroundGameDistanceMax) return false;
  // An enemy lying on the ground that cannot be hit there is passed over, so the swing goes to
  // someone standing.
  if (reach.bAICharacter && !reach.bGroundGameable && reach.bOnGround) return false;
  // A target far enough below is accepted beyond fReach, because a jump down can still get to it;
  // the traversal limit above has already been applied to it.
  return reach.fDistance <= fReach || bJumpDownHeight(reach.fBelow);
}

CActor* CHarvik::poPickMeleeTarget(float fMaxAngle) {
  // From a count of 3 on, the reach grows to the traversal range. The same threshold appears in
  // eChooseAttackKind, so a target picked beyond normal range can be given a traversal attack.
  const float fReach = m_nComboCount > 2 ? sGVar_fMaxTraversalMeleeRange : sGVar_fMaxNormalMeleeRange;
  const CVector position = getWorldPosition();
  // The search fills a fixed array, so at most kMeleeCandidateMax actors are compared in one pick.
  CActorBase* found[kMeleeCandidateMax] = {};
  const int count = gPortalSet.findActorsInVicinity(position, sGVar_fMaxTraversalMeleeRange, found, kMeleeCandidateMax,
                                                     0xFFFFFFFFu, bFindActorsInVicinityTargetable_callback);
  const bool bStickIdle = m_fStickMagnitude < sGVar_fControllerDeadZone;
  CActor* best = nullptr;
  SMeleeCandidate bestFacts;
  for (int i = 0; i < count; ++i) {
    CActor* actor = dynamic_cast<CActor*>(found[i]);
    if (actor == nullptr || actor == this || !actor->bGetGameActorFlag(c_mGameActorFlag_Targetable)) continue;
    if (dynamic_cast<CLinePath*>(actor) != nullptr) continue;
    const CVector to = actor->getWorldPosition() - position;
    CAICharacter* ai = dynamic_cast<CAICharacter*>(actor);
    SMeleeReach reach;
    // The angle is measured from the stick's heading, not from where the hero faces. Wrapping
    // keeps it right across the seam: a target at -3.0 with the stick at 3.0 differs by -6.0,
    // which wraps to 0.283.
    reach.fAngle = std::fabs(wrapPi(std::atan2(to.x, to.z) - m_fStickHeading));
    reach.fDistance = to.length();
    // Positive when the target stands lower than the hero, which is the sign bJumpDownHeight is
    // given in setupStateAttack as well.
    reach.fBelow = -to.y;
    reach.bAICharacter = ai != nullptr;
    reach.bGroundGameable = ai != nullptr && bEnemyGroundGameable(ai);
    reach.fGroundGameDistanceMax = ai != nullptr ? ai->fGetTweak_GroundGame_DistanceMax() : 0.0f;
    reach.bOnGround = ai != nullptr && ai->bInState(S_GROUND);
    if (!bMeleeCandidateInReach(reach, fMaxAngle, fReach)) continue;
    SMeleeCandidate facts;
    facts.fAngle = reach.fAngle;
    facts.fDistance = reach.fDistance;
    facts.bUnstunnedTrumbolt = bUnstunnedTrumbolt(actor);
    // The first acceptable actor is taken without comparison, since bestFacts holds nothing
    // meaningful until then. Null is returned when nobody passes the reach test.
    if (best == nullptr || bBetterMeleeCandidate(facts, bestFacts, bStickIdle)) {
      best = actor;
      bestFacts = facts;
    }
  }
  return best;
}

// ---- The choice of attack --------------------------------------------------------------------------

int CHarvik::eChooseAttackKind(const SAttackKindQuery& q) {
  // The order of these tests is the priority. A pair he is already following comes first, because
  // another attack must not replace it; then the stealth kill, the hit on a downed enemy and the
  // kick out of a roll.
  if (q.bSyncSlave) return eAttackSyncSlave;
  if (q.bStealthKill) return eAttackStealthKill;
  if (q.bAITarget && q.bGroundGameable) return eAttackGroundGame;
  if (q.bFromRoll) return eAttackFromRoll;
  // A jump down or traversal is only noted here and not yet returned, because a finisher outranks
  // both. They in turn outrank the combo rewards below.
  int eKind = eAttackNormal;
  if (q.bHasTarget && q.bJumpDown)
    eKind = eAttackJumpDown;
  else if (q.bHasTarget && q.bBeyondNormalRange && q.nComboCount > 2 && q.bTraversable)
    eKind = eAttackTraversal;
  if (q.bFinisher) return eAttackFinisherSync;
  if (eKind != eAttackNormal) return eKind;
  // n is the number this hit will have if it lands. With 8 hits counted, n is 9: the power pair
  // plays if the enemy agreed to one, otherwise 9 fails the test for 6 and passes the one for 3,
  // giving a stun. At 18 the order is power, spin, stun.
  const int n = q.nComboCount + 1;
  if (n % 9 == 0 && q.bAITarget && q.bCanReceiveDamage && q.bPowerHitPair) return eAttackPowerSync;
  if (n % 6 == 0 && q.bSpinAttack && (!q.bAITarget || q.bCanReceiveDamage)) return eAttackSpin;
  if (n % 3 == 0 && q.bStunAttack && (!q.bCombatTarget || q.bCanReceiveDamage)) return eAttackStun;
  return eAttackNormal;
}

CHarvik::SAttackChoice CHarvik::oChooseAttack(int eKind, int nQuadrant, int nComboCount, bool bJumpAttackPending,
                                              bool bTrumbolt, bool& bFrontAlternation, uint32_t nRandom) {
  // Apart from flipping bFrontAlternation the choice depends on the arguments alone. The last
  // branch catches what the others let through, so the result comes back with an animation set.
  SAttackChoice c;
  // fBlend is not among the values a row sets; it keeps its default unless a branch writes it, and
  // the caller uses it in place of its own blend when it is not negative.
  auto row = [&c](const char* szAnimation, float fLunge, int nStance, float fOffset, int nDescription, int nHint,
                  bool bOrdinary) {
    c.szAnimation = szAnimation;
    c.fLungeDistance = fLunge;
    c.nIdleStance = nStance;
    c.fHeadingOffset = fOffset;
    c.nMoveDescription = nDescription;
    c.nHurtReactionHint = nHint;
    c.bOrdinary = bOrdinary;
  };
  const bool bTraversal = eKind == eAttackTraversal;
  // The count is the one before this hit, so a combo opening to the side plays the 01 animation
  // and its second hit the 02.
  const bool bEven = nComboCount % 2 == 0;
  // The kinds tested before the headings play the same animation wherever the target stands. A
  // stun attack has no row here: it uses the directional animations and differs through the damage
  // type set in vDetermineWeaponOverrides.
  if (eKind == eAttackGroundGame) {
    row("atk_groundkill_01", 0.0f, 1, 0.0f, eAttackDescriptions_GroundAttack, -1, false);
  } else if (eKind == eAttackNormal && bTrumbolt) {
    row(nRandom % 2 == 0 ? "atk_punch_trumbolt_02" : "atk_punch_trumbolt_01", 3.28084f, 1, 0.0f, -1, -1, false);
  } else if (eKind == eAttackFromRoll) {
    row("atk_jump_kick", 3.28084f, 2, 0.0f, -1, -1, false);
    c.fBlend = 0.05f;
  } else if (eKind == eAttackSpin) {
    row("spin_atk_01", 3.28084f, 2, 0.0f, eAttackDescriptions_SpinAttack, -1, false);
  } else if (bJumpAttackPending) {
    row("atk_jump_land_front_01", 0.0f, 1, 0.0f, eAttackDescriptions_PlatformAttack, -1, false);
  } else if (nQuadrant == eHeading_Left) {
    // The heading offset goes with animations that strike aside: a quarter turn one way for left,
    // the other way for right, half a turn for back. It ends up in m_fAnimHeadingOffset, which
    // makes the next attack start without a blend.
    if (bTraversal)
      row("atk_traverse_left_01", 1.9488188f, 1, kMeleeHalfPi, eAttackDescriptions_TraversalAttack, -1, false);
    else if (bEven)
      row("atk_left_01", 3.5761156f, 1, kMeleeHalfPi, -1, 4, true);
    else
      row("atk_left_02", 3.3595803f, 1, kMeleeHalfPi, -1, -1, true);
  } else if (nQuadrant == eHeading_Back) {
    if (bTraversal)
      row("atk_traverse_back_01", 3.1528873f, 2, kMeleePi, eAttackDescriptions_TraversalAttack, -1, false);
    else if (bEven)
      row("atk_back_01", 3.011811f, 2, kMeleePi, -1, 4, true);
    else
      row("atk_back_02", 2.9166667f, 2, kMeleePi, -1, 4, true);
  } else if (nQuadrant == eHeading_Right) {
    if (bTraversal)
      row("atk_traverse_right_01", 4.2224407f, 1, -kMeleeHalfPi, eAttackDescriptions_TraversalAttack, -1, false);
    else if (bEven)
      row("atk_right_01", 4.5144358f, 2, -kMeleeHalfPi, -1, 3, true);
    else
      row("atk_right_02", 3.4744096f, 2, -kMeleeHalfPi, -1, -1, true);
  } else if (bTraversal) {
    row("atk_traverse_front_01", 3.3891077f, 2, 0.0f, eAttackDescriptions_TraversalAttack, -1, false);
  } else {
    // Counts 2 and 3 of each group of four have their own animations; the rest alternate. Starting
    // with the flag clear, counts 0 to 3 play front_01, front_02, front_03 and front_04, and count
    // 4 is back at front_01.
    switch (nComboCount % 4) {
      case 2: row("atk_front_03", 3.746719f, 1, 0.0f, eAttackDescriptions_Hit, 1, true); break;
      case 3: row("atk_front_04", 1.3156167f, 1, 0.0f, eAttackDescriptions_Hit, 3, true); break;
      default:
        if (bFrontAlternation)
          row("atk_front_02", 4.465223f, 1, 0.0f, -1, 4, true);
        else
          row("atk_front_01", 3.874672f, 2, 0.0f, -1, 2, true);
        // The flag belongs to the hero and flips only on these rows, so it outlives the combo: two
        // missed openings in a row, both at count 0, still show different punches.
        bFrontAlternation = !bFrontAlternation;
        break;
    }
  }
  return c;
}

int CHarvik::nComboMilestone(int nBefore, int nAfter) {
  const int milestone = nAfter / 5;
  // Gives the index of a step of five just crossed, or -1. From 4 to 5 the result is 0 and from 44
  // to 45 it is 8; 5 to 6 crosses nothing, and 50 and beyond yields -1, which keeps the index
  // within nine token entries.
  if (milestone == nBefore / 5 || milestone < 1 || milestone >= 10) return -1;
  return milestone - 1;
}

// ---- The attack state ------------------------------------------------------------------------------

void CHarvik::setupStateAttack() {
  // The previous state shapes the attack twice: coming from a forward roll narrows the pick and
  // selects the jump kick, and coming from a rail slide makes the attack a jump down.
  const EState previous = m_poSM ? m_poSM->m_ePreviousState : S_INVALID;
  // 1: a turned attack blends in at once.
  const float fBlend = m_fAnimHeadingOffset == 0.0f ? 0.2f : 0.0f;
  m_hJumpTarget = CEntityHandle<CActor>();
  // Cleared after fBlend has been derived from it. The other way round, a swing chained to a side
  // attack would read 0 and blend over 0.2 s.
  m_fAnimHeadingOffset = 0.0f;
  m_bJumpAttackPending = false;
  m_nIdleStance = 1;
  m_fLungeDistance = 1.0f;
  m_nHurtReaction = -1;
  // A pair he leads is stopped, but one he follows keeps running; it is picked up below as
  // bSyncSlave and turns this attack into a follower's.
  if (m_modelInstance.bSync_IsSyncingAsMaster()) m_modelInstance.vSync_Stop();
  // 2: the old target stops cowering; no weapon is forced on anyone; the shield goes on
  // the back.
  if (CAICharacter* old = dynamic_cast<CAICharacter*>(poMeleeTarget())) old->bProcessEvent(E_UNCOWER, this);
  for (int slot = 0; slot < kMeleeWeaponCount; ++slot)
    if (CWeaponBase* weapon = poGetWeapon(slot)) weapon->vSetForcedDamageActor(this, nullptr);
  vAttachShield(CShield::c_eAttachMode_Back);
  // 3: the target.
  CActor* combo = m_hComboTarget.ptr();
  // A target chosen earlier in the chaining window is honoured while it is still targetable.
  // Otherwise a new one is picked, out of a roll only within 90 degrees of the stick on either
  // side.
  CActor* target = combo && combo->bGetGameActorFlag(c_mGameActorFlag_Targetable)
                       ? combo
                       : poPickMeleeTarget(previous == S_ROLLFORWARD ? kMeleeHalfPi : kMeleePi);
  vSetMeleeTarget(target);
  CAICharacter* ai = dynamic_cast<CAICharacter*>(target);
  CBCCharacter* fighter = dynamic_cast<CBCCharacter*>(target);
  // Must come before the enemies are asked below: a name left from an earlier attack would be read
  // as an agreement and started as a pair.
  m_acPendingPairHero[0] = m_acPendingPairPartner[0] = '\0';
  // 4: the attack speed.
  m_fAttackSpeed = 1.0f;
  // The slowdown reaches only the rows marked as ordinary when the animation is played; at 0.75
  // such a swing takes a third longer. Special attacks keep their full speed.
  if (ai && ai->bInState(S_MELEE) && gPersistentData && gPersistentData->nGetDifficulty() == eDifficulty_Hard)
    m_fAttackSpeed = kHardCounterpunchSpeed;
  // 5-7: the kind.
  const CVector position = getWorldPosition();
  const CVector targetPosition = target ? target->getWorldPosition() : position;
  const float fDistance = (targetPosition - position).length();
  CWeaponBase* first = poGetWeapon(0);
  const EDamageType eFirstType =
      first ? static_cast<EDamageType>(first->poGetTweaks()->m_eMelee_DamageType) : eDamageBlunt;
  // Targets that are not fighters count as able to take damage. The type asked about is that of
  // the weapon in slot 0, or blunt when the slot is empty.
  const bool bCanReceive = fighter == nullptr || fighter->bCanReceiveDamage(eFirstType);
  SAttackKindQuery q;
  q.bSyncSlave = m_modelInstance.bSync_IsSyncingAsSlave();
  CAICharacter* stealth = dynamic_cast<CAICharacter*>(m_hStealthKillTarget.ptr());
  q.bStealthKill = stealth != nullptr && bEnemyAcceptsStealthKill(stealth, this);
  q.bAITarget = ai != nullptr;
  q.bGroundGameable = ai != nullptr && bEnemyGroundGameable(ai);
  q.bFromRoll = previous == S_ROLLFORWARD;
  q.bHasTarget = target != nullptr;
  // The height is hero minus target, so a lower target gives a positive drop. After a rail slide a
  // target at any height is jumped at.
  q.bJumpDown = target != nullptr && (bJumpDownHeight(position.y - targetPosition.y) || previous == S_RAILSLIDE);
  q.bBeyondNormalRange = fDistance > sGVar_fMaxNormalMeleeRange;
  // Props can be reached by a traversal attack without further ado; an AI character needs its own
  // flag for it.
  q.bTraversable = ai == nullptr || (target && target->bGetGameActorFlag(c_mGameActorFlag_TraverseTarget));
  q.bCanReceiveDamage = bCanReceive;
  q.bCombatTarget = fighter != nullptr;
  q.nComboCount = m_nComboCount;
  // The enemy is asked for a pair only when no higher kind has been decided. Agreement fills the
  // pending names, and vStartAttackAnimation prefers a pending pair to the animation of the chosen
  // kind.
  if (ai && !q.bSyncSlave && !q.bStealthKill && !q.bGroundGameable && !q.bFromRoll) {
    const float fDamage = first ? first->fGetMeleeDamageMultiplier() * first->poGetTweaks()->m_fMelee_Damage : 0.0f;
    // Without an enemy queue the target is treated as the last enemy.
    const bool bLastEnemy = m_poEnemyQueue == nullptr || m_poEnemyQueue->nGetCount() <= 1;
    // The blow has to be enough to kill: damage 30 against health 25 qualifies, against 31 it does
    // not. The enemy's consent stands last in the chain because asking has effects, so it is
    // reached only when the other conditions hold.
    q.bFinisher = fDamage >= ai->m_fHealth && bLastEnemy && fDistance <= sGVar_fFinishMoveDistance && bCanReceive &&
                  bEnemyAcceptsFinisher(ai, this);
    // Asked only for a hit whose number is a multiple of 9, with consent last for the same reason
    // as above.
    q.bPowerHitPair = (q.nComboCount + 1) % 9 == 0 && bMeleeUpgrade(kUpgradePowerHit) && bCanReceive &&
                      bEnemyAcceptsComboPair(ai, this);
  }
  q.bSpinAttack = bMeleeUpgrade(kUpgradeSpinAttack);
  q.bStunAttack = bMeleeUpgrade(kUpgradeStunAttack);
  // The stealth victim comes from its own handle and may differ from the picked target, so the
  // melee target is switched before the camera, the animation and the weapons use it.
  if (q.bStealthKill) {
    target = stealth;
    vSetMeleeTarget(target);
    ai = stealth;
  }
  m_eAttackType = eChooseAttackKind(q);
  // The weapons are tied to the victim for the length of the finisher. Both the next setup and
  // exitStateAttack release them again.
  if (m_eAttackType == eAttackFinisherSync)
    for (int slot = 0; slot < kMeleeWeaponCount; ++slot)
      if (CWeaponBase* weapon = poGetWeapon(slot)) weapon->vSetForcedDamageActor(this, target);
  // 8: the one-shot handles are used up whatever was chosen.
  m_hComboTarget = CEntityHandle<CActor>();
  m_hStealthKillTarget = CEntityHandle<CActor>();
  m_hGroundGameTarget = CEntityHandle<CActor>();
  // Read now because starting the pair empties the names, while the camera needs to know that one
  // was agreed.
  const bool bPaired = m_acPendingPairHero[0] != '\0';
  // 9: a challenge hears of the attack.
  if (CVexlerChallenge::bChallengeActive()) {
    const bool bRewarded = gActiveChallenge && (gActiveChallenge->tokenSpawnTypes & kChallengeRewardsStealthKill);
    if (!(m_eAttackType == eAttackStealthKill && bRewarded)) CVexlerChallenge::vPostEvent(c_eCombatModifier_StealthKill);
  }
  // 10: the camera of the kill and the power hit.
  vAttackCamera(target, bPaired);
  // 11: the hit's slow motion.
  const int n = m_nComboCount + 1;
  // -1 is the value both hold outside an attack, and a case that does not set one leaves it there:
  // the finisher sets the scale alone.
  m_fHitSlowMotionScale = m_fHitSlowMotionExtra = -1.0f;
  switch (m_eAttackType) {
    case eAttackSpin:
    case eAttackPowerSync:
      m_fHitSlowMotionScale = sGVar_fSlowMotion_Combo6;
      m_fHitSlowMotionExtra = 0.0f;
      break;
    case eAttackStun:
      m_fHitSlowMotionScale = sGVar_fSlowMotion_Combo3;
      m_fHitSlowMotionExtra = 0.0f;
      break;
    case eAttackFinisherSync: m_fHitSlowMotionScale = sGVar_fSlowMotion_Kill; break;
    case eAttackTraversal:
      // Uses the same hit number as the traversal damage in vDetermineWeaponOverrides: with 5 hits
      // counted, n is 6 and the slow motion goes with the killing knockdown.
      m_fHitSlowMotionScale = n % 6 == 0 ? sGVar_fSlowMotion_Combo6 : 1.0f;
      if (n % 6 == 0) m_fHitSlowMotionExtra = 0.0f;
      break;
    case eAttackSyncSlave: break;
    default: m_fHitSlowMotionScale = 1.0f; break;
  }
  // 12: the animation.
  if (m_eAttackType != eAttackSyncSlave) vStartAttackAnimation(target, fBlend);
  // 13: the enemy hears what comes at it.
  m_bSyncingAfterSetup = m_modelInstance.bSync_IsSyncing();
  // The target is read again instead of using the local one, because a jump kick out of a roll
  // drops the melee target while starting; in that case no enemy is told.
  if (CAICharacter* victim = dynamic_cast<CAICharacter*>(poMeleeTarget()))
    if (!m_bSyncingAfterSetup) vEnemyTargeted(victim, this, m_eAttackType);
}

void CHarvik::vAttackCamera(CActor* poTarget, bool bPaired) {
  CVector forward = poTarget ? poTarget->getWorldPosition() - getWorldPosition()
                             : getOrientationMatrix().getBodyZAxisInInertialSpace();
  forward.y = 0.0f;
  // With the target exactly above or below there is no horizontal direction left, so the hero's
  // own heading is used.
  const float fHeading = forward.lengthSq() > 0.0f ? std::atan2(forward.x, forward.z) : getOrientation().heading;
  if (gMainView == nullptr) return;
  // The old override is taken off before the early return, so that one from a previous attack does
  // not persist in an ortho snap room.
  gMainView->vOverride_Set(eGameViewOverride_None);
  if (m_bInOrthoSnapRoom) return;
  const bool bNoPath = m_poDirectionalCamPath == nullptr;
  int eOverride = eGameViewOverride_None;
  // The kill view is tried before the power hit's. For either, the attack must have an agreed pair
  // and no directional camera path may be set, unless the override's test flag turns it on
  // regardless.
  if ((m_eAttackType == eAttackFinisherSync && bPaired && bNoPath) ||
      CGameView::sGVar_aoGameViewOverride[eGameViewOverride_Kill].m_bTest)
    eOverride = eGameViewOverride_Kill;
  else if ((m_eAttackType == eAttackPowerSync && bPaired && bNoPath) ||
           CGameView::sGVar_aoGameViewOverride[eGameViewOverride_Combo6].m_bTest)
    eOverride = eGameViewOverride_Combo6;
  if (eOverride == eGameViewOverride_None) return;
  gMainView->vOverride_Set(eOverride);
  // The override's focus heading is in degrees and is added to the line from hero to target: a
  // value of 90 turns the camera by 1.571 radians from it.
  m_fAutoCenterHeading = fHeading + CGameView::sGVar_aoGameViewOverride[eOverride].m_fFocusHeading * (kMeleePi / 180.0f);
  m_fAutoCenterTimer = 0.0f;
  if (m_ePendingMoveDescription < 0) m_ePendingMoveDescription = eAttackDescriptions_PowerAttack;
}

void CHarvik::vStartAttackAnimation(CActor* poTarget, float fBlend) {
  CAICharacter* ai = dynamic_cast<CAICharacter*>(poTarget);
  if (m_acPendingPairHero[0] != '\0' && ai != nullptr) {
    // From behind the enemy turns round first; the pair starts when that has played.
    CVector toTarget = poTarget->getWorldPosition() - getWorldPosition();
    toTarget.y = 0.0f;
    // Positive when the target faces away from the hero. With the hero at the origin and a target
    // 5 feet along z also facing along z, the product is 5, so he is behind it.
    const bool bBehind = toTarget.dotProduct(poTarget->getOrientationMatrix().getBodyZAxisInInertialSpace()) > 0.0f;
    const char* szTurn = ai->m_modelInstance.szAnimation_GetByEnum(kAnimationTurnAround);
    if (bBehind && szTurn != nullptr) {
      // Both actors are given the same turn animation. The pending names are kept meanwhile, and
      // processStateAttack uses them for a finisher once the turn is complete.
      CActor* master = CGameModelInstance::poSync_DetermineMasterActor(this, poTarget, szTurn, szTurn);
      CGameModelInstance::bSync_Start(master, master == this ? poTarget : this, szTurn, szTurn, false);
      return;
    }
    vStartPendingPair(poTarget);
    return;
  }
  // Without a target the attack is one to the front at the hero's own height.
  const int nQuadrant = poTarget ? eGetHeading(poTarget->getWorldPosition()) : eHeading_Front;
  const float fDeltaY = poTarget ? poTarget->getWorldPosition().y - getWorldPosition().y : 0.0f;
  const SAttackChoice c = oChooseAttack(m_eAttackType, nQuadrant, m_nComboCount, m_bJumpAttackPending,
                                        bUnstunnedTrumbolt(poTarget), m_bFrontAlternation, randomDraw());
  if (m_bJumpAttackPending) m_bJumpAttackPending = false;
  if (m_eAttackType == eAttackJumpDown && c.szAnimation == nullptr) return;
  // The lunge distance is the gap at which the approach stops, so it has to match how far the
  // chosen animation strikes.
  m_fLungeDistance = c.fLungeDistance;
  m_nIdleStance = c.nIdleStance;
  m_fAnimHeadingOffset = c.fHeadingOffset;
  // How the victim reels: its hurt state reads this as the hurt reaction its attacker caused.
  m_nHurtReaction = c.nHurtReactionHint;
  // A description already waiting is not replaced. It is shown and cleared in
  // vIncrementComboCounter, when a hit is counted.
  if (c.nMoveDescription >= 0 && m_ePendingMoveDescription < 0) m_ePendingMoveDescription = c.nMoveDescription;
  // Jumping attacks leave with the speed that lands them on the target (downward positive).
  const float fLandingLaunch = -fDeltaY / kGroundKillFlight - 0.5f * kMeleeGravity * kGroundKillFlight;
  // Solves drop = v·t + ½·g·t² for v, then flips the sign because the hero's velocity is positive
  // upward. On level ground v is -11.73, so he leaps at 11.73 feet per second; for a target 10
  // feet lower v is 13.64 - 11.73 = 1.90, a slight push downward.
  if (m_eAttackType == eAttackGroundGame || m_eAttackType == eAttackJumpDown) m_fJumpVelocityY = -fLandingLaunch;
  if (m_eAttackType == eAttackFromRoll) {
    // The kick aims 5 feet above the target's position: on level ground 5 / 0.26667 = 18.75 feet
    // per second upward. Gravity is not part of this formula, and without a target he does not
    // rise.
    m_fJumpVelocityY = poTarget ? (5.0f + fDeltaY) / kJumpKickFlight : 0.0f;
    // With the target dropped, processStateAttack takes its branch for a swing without a target
    // and does not steer the flight. The drop must follow the speed above, which uses the target's
    // height through fDeltaY.
    vSetMeleeTarget(nullptr);
  }
  vPlayStateAnimation(c.szAnimation, c.fBlend >= 0.0f ? c.fBlend : fBlend, true, 0.0f,
                      c.bOrdinary ? m_fAttackSpeed : 1.0f);
}

void CHarvik::vStartPendingPair(CActor* poPartner) {
  if (poPartner == nullptr || m_acPendingPairHero[0] == '\0') return;
  // Either side may turn out to be the master. bSync_Start takes the master and its animation
  // first, so the names swap along with the actors.
  CActor* master =
      CGameModelInstance::poSync_DetermineMasterActor(this, poPartner, m_acPendingPairHero, m_acPendingPairPartner);
  if (master == this)
    CGameModelInstance::bSync_Start(this, poPartner, m_acPendingPairHero, m_acPendingPairPartner, false);
  else
    CGameModelInstance::bSync_Start(poPartner, this, m_acPendingPairPartner, m_acPendingPairHero, false);
  // Emptied whether or not the pair started, so a failed start is not tried again on the next
  // tick.
  m_acPendingPairHero[0] = m_acPendingPairPartner[0] = '\0';
}

// Being off the ground counts as a wish to leave, the same as the player's input. Paired moves use
// this test too, in bPairedMoveEnded.
bool CHarvik::bLeaveAttackInput() { return !isOnGround() || m_nJoystickState == 3 || m_bLeaveInput; }

void CHarvik::processStateAttack(float dt) {
  m_hJumpTarget = CEntityHandle<CActor>();
  CActor* target = poMeleeTarget();
  // 2: the kill's pair waits for the turn-around.
  if (m_eAttackType == eAttackFinisherSync && m_acPendingPairHero[0] != '\0' &&
      m_modelInstance.bAnimation_Complete(0, false)) {
    // This comes before the test for a finished animation below. Otherwise the end of the
    // turn-around would finish the state and the kill would not play. Starting the pair empties
    // the names, so the next completed animation does end the attack.
    vStartPendingPair(target);
    return;
  }
  const bool bHitSomething = m_bHitCharacterThisSwing || m_bHitOtherThisSwing;
  // 3: the player may leave the attack's recovery.
  if (m_hComboTarget.ptr() == nullptr && m_modelInstance.bAnimation_InRange("d", 0) && bLeaveAttackInput()) {
    vFinishState();
    return;
  }
  // 4: played to its end.
  if (m_modelInstance.bAnimation_Complete(0, false)) {
    // When no pair is running, his present facing becomes the wanted one, so he does not turn back
    // to the heading he had before the swing.
    if (!m_modelInstance.bSync_IsSyncing()) {
      m_fAnimHeadingOffset = 0.0f;
      m_fDesiredHeading = getOrientation().heading;
    }
    vFinishState();
    return;
  }
  // 5: the next hit starts in the window when one was asked for.
  if (m_modelInstance.bAnimation_InRange("e", 0)) {
    if (m_hComboTarget.ptr() != nullptr) {
      // The count is zeroed before the state is set up again, because the setup derives the kind
      // of the next attack from it: after a miss the next swing is hit number 1.
      if (!bHitSomething) m_nComboCount = 0;
      if (m_poSM) m_poSM->vReSetupState();
      return;
    }
    // Range 'e' also lets the leave input through outside range 'd', but not the other grounds
    // that bLeaveAttackInput accepts.
    if (m_bLeaveInput) {
      vFinishState();
      return;
    }
  }
  // 6: the approach closes on the target while the swing has not hit it.
  m_fMoveSpeed = 0.0f;
  const SAnimationRange* range = nullptr;
  if (target && !m_bHitTargetThisSwing) {
    if (m_modelInstance.bAnimation_InRange("h", range, 0) && range != nullptr) {
      const CBlendChannel* channel = m_modelInstance.poAnimation_GetBlendChannel(0);
      const float fFrame = channel ? channel->m_frame : 0.0f;
      // The time left is held to at least one frame, which avoids a division by zero on the last
      // frame of the range.
      const float fTimeLeft = std::fmax((range->m_end - fFrame) / 30.0f, 1.0f / 30.0f);
      // The speed is worked out anew on each tick, so it follows a moving target. At 10 feet with
      // a lunge distance of 3.5 and 6 frames left, it is 6.5 / 0.2 = 32.5 feet per second.
      float fSpeed = (fFlatDistance(getWorldPosition(), target->getWorldPosition()) - m_fLungeDistance) / fTimeLeft;
      if (target->isOfType("CSkorvaAssassin") && m_eAttackType != eAttackTraversal) fSpeed *= 0.5f;
      const float fMax = m_eAttackType == eAttackTraversal ? kTraversalApproachSpeedMax : kApproachSpeedMax;
      // Inside the lunge distance the computed speed is negative; cutting it at 0 keeps him from
      // sliding backwards.
      m_fMoveSpeed = std::fmin(std::fmax(fSpeed, 0.0f), fMax);
    }
    m_bGroundAheadWalkable = bOKToWalkForward();
  } else if (target == nullptr) {
    m_bGroundAheadWalkable = bOKToWalkForward();
    // Without a target the remaining extra velocity is halved on each call: 8, 4, 2, 1. Where the
    // ground ahead cannot be walked on it is removed at once, except in traversal and jumping
    // attacks, which may cross an edge.
    const bool bJumping = m_eAttackType == eAttackJumpDown || m_eAttackType == eAttackFromRoll;
    if (m_bGroundAheadWalkable || m_eAttackType == eAttackTraversal || bJumping)
      m_vecExtraVelocity = m_vecExtraVelocity * 0.5f;
    else
      m_vecExtraVelocity = kZeroVector;
  }
  // 7: a pair he followed has ended: the turn it held back is applied.
  if (m_eAttackType == eAttackSyncSlave && !m_modelInstance.bSync_IsSyncing()) vApplyCanceledRotation();
  (void)dt;
}

void CHarvik::exitStateAttack() {
  // Has to be done before the target is cleared on the next line, or nobody would be told to stop
  // cowering.
  if (CAICharacter* ai = dynamic_cast<CAICharacter*>(poMeleeTarget())) ai->bProcessEvent(E_UNCOWER, this);
  vSetMeleeTarget(nullptr);
  m_hComboTarget = CEntityHandle<CActor>();
  m_hStealthKillTarget = CEntityHandle<CActor>();
  m_hGroundGameTarget = CEntityHandle<CActor>();
  // The next state decides two things below: a counter keeps the combo alive even without a hit,
  // and a change to S_SYNC lets a running pair continue instead of being cut off.
  const EState next = m_poSM ? m_poSM->m_eNextState : S_INVALID;
  // A missed swing ends the combo; a hit (even on a crate) keeps it alive.
  if (m_bHitCharacterThisSwing || m_bHitOtherThisSwing || next == S_COUNTERATTACK)
    m_fComboTimer = 0.0f;
  else
    m_nComboCount = 0;
  m_nHurtReaction = -1;
  // Back to the ordinary kind, since vDetermineWeaponOverrides reads it in whatever state he is
  // and would go on handing out the special damage type.
  m_eAttackType = eAttackNormal;
  if (gMainView) gMainView->vOverride_Set(eGameViewOverride_None);
  for (int slot = 0; slot < kMeleeWeaponCount; ++slot)
    if (CWeaponBase* weapon = poGetWeapon(slot)) weapon->vSetForcedDamageActor(this, nullptr);
  if (m_modelInstance.bSync_IsSyncing()) m_fDesiredHeading = getOrientation().heading;
  if (next != S_SYNC) vPairedMoveCutOff();
  m_fHitSlowMotionScale = m_fHitSlowMotionExtra = -1.0f;
  // An attack interrupted during the turn-around still holds its names; they are dropped here with
  // the rest.
  m_acPendingPairHero[0] = m_acPendingPairPartner[0] = '\0';
}

void CHarvik::vAttemptCombo() {
  if (m_modelInstance.bAnimation_InRange("e", 0)) {
    // A swing that hit nothing ends the combo even when the next attack follows directly; the new
    // one starts from zero.
    if (!m_bHitCharacterThisSwing && !m_bHitOtherThisSwing) m_nComboCount = 0;
    if (!m_poSM) return;
    // Out of a counter the state really has to change to S_ATTACK, as setting up the current state
    // again would repeat the counter. The counter target is let go first.
    if (bInState(S_COUNTERATTACK)) {
      m_hCounterTarget = CEntityHandle<CActor>();
      m_poCounterTarget = nullptr;
      m_poSM->s(S_ATTACK);
    } else {
      m_poSM->vReSetupState();
    }
  } else if (m_modelInstance.bAnimation_InRange("f", 0)) {
    // Too early to strike, so the target is only remembered; processStateAttack starts the hit
    // when range 'e' opens. If the pick finds nobody the handle stays empty and nothing is
    // chained.
    m_hComboTarget = CEntityHandle<CActor>(poPickMeleeTarget(kMeleePi));
  } else if (bInState(S_ROLLFORWARD) && m_hJumpTarget.ptr() != nullptr) {
    m_hComboTarget = CEntityHandle<CActor>(poPickMeleeTarget(kMeleePi));
  }
}

// ---- Counting hits -----------------------------------------------------------------------------------

void CHarvik::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {
  // The victim may be gone after the base's handling: it is held by its handle.
  const CEntityHandle<CActor> hVictim(victim);
  CBCCharacter::notifyYouHurtMe(victim, damage);
  victim = hVictim.ptr();
  // A victim that disappeared during the base's handling is not credited: the swing stays unmarked
  // by this hit.
  if (victim == nullptr) return;
  // Characters go through the combo count. Anything else only marks the swing as a hit, which
  // keeps the combo from being reset without adding to it.
  if (victim->isOfType("CBCCharacter"))
    vAttackSuccess(victim);
  else
    m_bHitOtherThisSwing = true;
}

void CHarvik::vAttackSuccess(CActor* poVictim) {
  // One swing counts once however many characters it strikes; later victims of the same swing are
  // ignored here.
  if (m_bHitCharacterThisSwing) return;
  m_bHitCharacterThisSwing = true;
  // Ends the approach in processStateAttack. Hitting a different character leaves the flag unset,
  // so he goes on closing in on the chosen one.
  if (poVictim != nullptr && poVictim == poMeleeTarget()) m_bHitTargetThisSwing = true;
  const CEntityHandle<CActor> hVictim(poVictim);
  // Counted before the rewards, so that the test for 6 below sees this hit included. The victim is
  // read again through its handle afterwards, because the count posts events that can run other
  // code.
  vIncrementComboCounter();
  poVictim = hVictim.ptr();
  if (CVexlerChallenge::bChallengeActive()) {
    if (poVictim != nullptr) {
      if (m_eAttackType == eAttackJumpDown) CVexlerChallenge::vPostEvent(c_eTokenSpawnType_PlungeAttack, poVictim);
      if (m_eAttackType == eAttackStealthKill) CVexlerChallenge::vPostEvent(c_eTokenSpawnType_StealthKill, poVictim);
      if (m_eAttackType == eAttackTraversal) CVexlerChallenge::vPostEvent(c_eTokenSpawnType_ComboFinisher, poVictim);
    }
  } else if (m_nComboCount % 6 == 0) {
    if (CAICharacter* ai = dynamic_cast<CAICharacter*>(hVictim.ptr())) vEnemyCombo6Pickup(ai);
  }
  // The camera is not shaken while slow motion is active.
  if (!m_bSlowMotionActive && gMainView)
    gMainView->shakeCamera(sGVar_fCameraShake_Hit_Strength, sGVar_fCameraShake_Hit_Duration,
                           sGVar_fCameraShake_Hit_RampUpTime, sGVar_fCameraShake_Hit_RampDownTime);
}

void CHarvik::vIncrementComboCounter() {
  const int nBefore = m_nComboCount;
  m_fComboTimer = 0.0f;
  ++m_nComboCount;
  if (gPersistentData) gPersistentData->attemptSetNewComboScore(m_nComboCount);
  const int milestone = nComboMilestone(nBefore, m_nComboCount);
  // The milestone is the index into the token table: the fifth hit posts entry 0, the tenth entry
  // 1. Outside a challenge milestones have no effect here.
  if (milestone >= 0 && CVexlerChallenge::bChallengeActive())
    CVexlerChallenge::vPostEvent(static_cast<ETTokenSpawnTypes>(m_aeMilestoneTokens[milestone]), this);
  // Shown here and not when the attack starts, so a move is named once a hit has been counted.
  // Resetting to -1 makes room for the next description.
  if (m_ePendingMoveDescription >= 0) {
    if (gHud) {
      FlashEvent event(eFlashEvent_AttackDescription);
      event.nValue1 = m_ePendingMoveDescription;
      gHud->vHandleEvent(event);
    }
    m_ePendingMoveDescription = -1;
  }
}

// ---- The melee weapons -------------------------------------------------------------------------------

void CHarvik::vWeaponSetup() {
  for (int slot = 0; slot < kMeleeWeaponCount; ++slot) {
    // Slots already filled are left alone, so calling this again adds only what is lacking.
    if (poGetWeapon(slot) != nullptr) continue;
    const SMeleeWeaponRow& row = kMeleeWeaponRows[slot];
    poAddWeapon(row.szClass, row.eLocation, row.szTag, row.szTag, row.szRange, nullptr);
  }
}

void CHarvik::vDetermineWeaponOverrides() {
  CBCCharacter::vDetermineWeaponOverrides();
  // The hit number a traversal attack deals: this swing's once it has hit a character.
  const bool bCounted = bInState(S_ATTACK) && m_bHitCharacterThisSwing;
  const int nHit = bCounted ? m_nComboCount : m_nComboCount + 1;
  const bool bStaggerPunch = m_modelInstance.bAnimation_PlayingByName("atk_punch_trumbolt_01", 0) ||
                             m_modelInstance.bAnimation_PlayingByName("atk_punch_trumbolt_02", 0);
  for (int slot = 0; slot < kMeleeWeaponCount; ++slot) {
    CWeaponBase* weapon = poGetWeapon(slot);
    if (weapon == nullptr) continue;
    if (m_bInvincible) {
      weapon->vOverrideSet_MeleeDamageMultiplier(this, sGVar_fInvincible_DamageMultiplier);
      weapon->vOverrideSet_ClearDamageAfterFirstHit(this, false);
    }
    switch (m_eAttackType) {
      case eAttackStun:
        weapon->vOverrideSet_MeleeDamageTypeOverride(this, eDamageStun);
        weapon->vOverrideSet_MeleeHitVFX(this, kStunFlash);
        break;
      case eAttackSpin:
      case eAttackJumpDown: weapon->vOverrideSet_MeleeDamageTypeOverride(this, eDamageKnockdown); break;
      case eAttackGroundGame: weapon->vOverrideSet_MeleeDamageTypeOverride(this, eDamageGroundGame); break;
      case eAttackTraversal:
        // Every sixth hit kills where the others knock down: a traversal attack as hit 6 or 12
        // uses the killing type, as hit 5 or 7 the plain one.
        weapon->vOverrideSet_MeleeDamageTypeOverride(this, nHit % 6 == 0 ? eDamageKnockdownKill : eDamageKnockdown);
        break;
      default:
        if (bStaggerPunch) weapon->vOverrideSet_MeleeDamageMultiplier(this, 0.0f);
        break;
    }
  }
}

// ---- Counters and paired moves -----------------------------------------------------------------------

void CHarvik::setupStateCounterAttack() {
  vSetMeleeTarget(nullptr);
  m_hComboTarget = CEntityHandle<CActor>();
  // The raw pointer set by whoever started the counter is put in a handle first, so that it can be
  // checked again after the enemy has been told.
  m_hCounterTarget = CEntityHandle<CActor>(m_poCounterTarget);
  CAICharacter* enemy = dynamic_cast<CAICharacter*>(m_hCounterTarget.ptr());
  bool bStarted = false;
  if (enemy != nullptr) {
    const int nQuadrant = eGetHeading(enemy->getWorldPosition());
    vEnemyCountered(enemy, this);
    // Being told may end the enemy: it is asked again through its handle.
    enemy = dynamic_cast<CAICharacter*>(m_hCounterTarget.ptr());
    const char* szHero = nullptr;
    const char* szEnemy = nullptr;
    if (enemy != nullptr && bEnemyOffersCounter(enemy, this, nQuadrant, szHero, szEnemy)) {
      if (enemy->isOfType("CTrumboltZododi")) {
        // The boss is not joined in a pair. The hero's animation is started at the frame the
        // boss's own has reached, so that the two run in step, or at 0 when it has no channel.
        const CBlendChannel* channel = enemy->m_modelInstance.poAnimation_GetBlendChannel(0);
        bStarted = m_modelInstance.bAnimation_PlayByName(szHero, 0, true, 0.0f, channel ? channel->m_frame : 0.0f);
      } else {
        // The enemy leads this pair, so its animation name comes first.
        bStarted = CGameModelInstance::bSync_Start(enemy, this, szEnemy, szHero, false);
        if (bStarted && m_ePendingMoveDescription < 0) m_ePendingMoveDescription = eAttackDescriptions_CounterAttack;
      }
    }
  }
  m_poCounterTarget = m_hCounterTarget.ptr();
  // A missing enemy, a refused counter and a failed start all end up here, before the shield is
  // moved to the arm.
  if (!bStarted) {
    vFinishState();
    return;
  }
  vAttachShield(CShield::c_eAttachMode_LeftArm);
  m_fAnimHeadingOffset = 0.0f;
}

void CHarvik::processStateSync(float dt) {
  (void)dt;
  // A pair that never started (or has ended) leaves nothing to wait for.
  if (!m_modelInstance.bSync_IsSyncing()) {
    vApplyCanceledRotation();
    vFinishState();
    return;
  }
  if (bPairedMoveEnded()) return;
  if (CMountableActor* gun = dynamic_cast<CMountableActor*>(m_modelInstance.poSync_GetOtherActor())) {
    // On a mounted gun the camera turns by half the aim: with the gun at heading 1.0 and an aim of
    // 0.6 it looks along 1.3. Setting the timer to 0 goes with each new heading.
    m_fAutoCenterHeading = gun->getOrientation().heading + 0.5f * m_fGunAim;
    m_fAutoCenterTimer = 0.0f;
  } else if (m_modelInstance.bSync_IsSyncing() && !m_bAimPointValid) {
    // Without an aim point he keeps the facing the pair gives him. With one, the wanted heading is
    // left untouched.
    m_fDesiredHeading = getOrientation().heading;
    m_fAnimHeadingOffset = 0.0f;
  }
}

// ---- Weaponize: the hero swings a stunned enemy, or throws him -----------------------------------------

// A paired move ends at its animation's end, or when the player leaves its recovery
// (range 'd'): the state is finished and true returned.
bool CHarvik::bPairedMoveEnded() {
  if (!m_modelInstance.bAnimation_Complete(0, false) &&
      !(m_modelInstance.bAnimation_InRange("d", 0) && bLeaveAttackInput()))
    return false;
  // The state is finished here, so a caller that gets true has to return at once instead of
  // working on.
  vFinishState();
  return true;
}

// A paired move of the hero's weaponize states: the enemy must be an AI character that
// offers the pair; anything else ends the state at once.
bool CHarvik::bStartWeaponizePair(bool bThrow) {
  // Only reports false when there is no enemy, no offer or no start; ending the state is left to
  // the two setups. The hero leads these pairs, so his name comes first in bSync_Start.
  CAICharacter* enemy = dynamic_cast<CAICharacter*>(m_hWeaponizeTarget.ptr());
  if (enemy == nullptr) return false;
  m_fMoveSpeed = 0.0f;
  vAttachShield(CShield::c_eAttachMode_Back);
  const char* szHero = nullptr;
  const char* szEnemy = nullptr;
  const bool bOffered = bThrow ? enemy->bGetAnimations_WeaponizeThrow(szHero, szEnemy)
                               : enemy->bGetAnimations_Weaponize(szHero, szEnemy);
  return bOffered && CGameModelInstance::bSync_Start(this, enemy, szHero, szEnemy, false);
}

// While he swings or throws, he faces where he aims, or keeps his own facing.
void CHarvik::vWeaponizeFacing() {
  if (m_bAimPointValid) {
    const CVector d = m_vecAimPoint - getWorldPosition();
    // An aim point straight above or below gives no direction, and he falls back to his own
    // facing.
    if (d.x != 0.0f || d.z != 0.0f) {
      m_fDesiredHeading = std::atan2(d.x, d.z);
      return;
    }
  }
  m_fDesiredHeading = getOrientation().heading;
}

void CHarvik::setupStateWeaponize() {
  if (m_ePendingMoveDescription < 0) m_ePendingMoveDescription = eAttackDescriptions_Weaponize;
  // Checked before the camera override is set, so a vanished enemy does not switch the view first.
  if (dynamic_cast<CAICharacter*>(m_hWeaponizeTarget.ptr()) == nullptr) {
    vFinishState();
    return;
  }
  if (gMainView) gMainView->vOverride_Set(eGameViewOverride_Mounted);
  if (!bStartWeaponizePair(false)) vFinishState();
}

void CHarvik::processStateWeaponize(float dt) {
  (void)dt;
  if (bPairedMoveEnded()) return;
  vWeaponizeFacing();
  if (gMainView) gMainView->vOverride_SetFocusPos(true, getWorldPosition());
  const CVector forward = vecGetForwardXZ();
  m_fAutoCenterHeading = std::atan2(forward.x, forward.z);
  m_fAutoCenterTimer = 0.0f;
  // Every press of Interact inside the beating range plays the beating again.
  const SAnimationRange* range = nullptr;
  if (bGamepadJustPressed(eControlInteract) && m_modelInstance.bSync_IsSyncingAsMaster() &&
      m_modelInstance.bAnimation_InRange("m", range, 0) && range != nullptr) {
    const char* szCurrent = m_modelInstance.szAnimation_GetAnimationCurrent(0);
    // The current animation is started over from the beginning of the range with a 0.2 s blend.
    // With a range of frames 20 to 60, a press at frame 45 takes him back to 20; presses outside
    // it do nothing.
    if (szCurrent != nullptr) m_modelInstance.bAnimation_PlayByName(szCurrent, 0, true, 0.2f, range->m_start);
  }
}

void CHarvik::setupStateWeaponizeThrow() {
  if (!bStartWeaponizePair(true)) vFinishState();
}

void CHarvik::processStateWeaponizeThrow(float dt) {
  (void)dt;
  if (bPairedMoveEnded()) return;
  vWeaponizeFacing();
}

void CHarvik::vSync_Aborted() { vFinishState(); }

bool CHarvik::bCanSync(CActor* poOther) {
  if (dynamic_cast<CDoorActor*>(poOther) == nullptr) return false;
  // Despite its name this acts: for a door the sync event is processed right away, and the answer
  // is whether it was accepted. Other actors are refused without an event.
  return bProcessEvent(E_SYNC, poOther);
}

// ---- The camera toward enemies off screen -------------------------------------------------------------

void CHarvik::vHandleEnemyVisibility(int nDrawnEnemies) {
  // The camera is turned only when enemies are queued but none of them is drawn.
  if (nDrawnEnemies > 0 || m_poEnemyQueue == nullptr || m_poEnemyQueue->nGetCount() == 0) return;
  if (m_fAutoCenterTimer <= sGVar_fAutoCenterDelay || m_hCamLookAtActor.ptr() != nullptr) return;
  // The player has precedence: the camera must have been left alone for more than 2 seconds, and
  // tracking must be switched on.
  if (m_fCameraUntouchedTimer <= 2.0f || !m_bEnemyTrackingCamera) return;
  CActor* toward = poMeleeTarget();
  // From the current target the search widens to one within melee reach at any angle, then to the
  // head of the enemy queue, which may be farther away.
  if (toward == nullptr) toward = poPickMeleeTarget(kMeleePi);
  if (toward == nullptr) toward = m_poEnemyQueue->poGetActor(0);
  if (toward == nullptr) return;
  const CVector d = toward->getWorldPosition() - getWorldPosition();
  if (d.x == 0.0f && d.z == 0.0f) return;
  m_fAutoCenterHeading = std::atan2(d.x, d.z);
  // Starting the timer again also spaces out these turns, because the check above refuses until it
  // has passed the delay once more.
  m_fAutoCenterTimer = 0.0f;
}

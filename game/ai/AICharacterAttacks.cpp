// The AI character's answers to the hero's special moves (counters, finishers, stealth
// kills, grabs, throws and the ground game) with its half of each paired animation, the
// hurt animation it picks, the animation signals it acts on, and the attack turn handed to
// a comrade it bumps into while chasing.
#include "game/ai/AICharacter.h"

#include "anim/SkeletalAnimation.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/actors/ScriptedPath.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/PersistentData.h"
#include "game/weapons/WeaponBase.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"

namespace {

const char kAttacksAIChannel[] = "AI";
const char kAttacksCharacterChannel[] = "character";

// The level on which nobody can be killed by stealth.
const int kLevelWithoutStealthKills = 9;

// Animation enumeration values of the paired moves and the hurts.
const int kAnimCounterBack = 18;
const int kAnimCounterFrontA = 19;
const int kAnimCounterFrontB = 20;
const int kAnimCounterLeft = 21;
const int kAnimCounterRight = 22;
const int kAnimCower = 27;
// The first and last values are both included, and the code steps through everything between them:
// 46 to 53 gives eight candidates. The collecting array is sized from the same two constants, so
// moving either end keeps them in step.
const int kAnimFinisherFirst = 46;
const int kAnimFinisherLast = 53;
const int kAnimGroundGame = 64;
const int kAnimSurpriseFirst = 110;
const int kAnimSurpriseLast = 112;
const int kAnimWeaponize = 126;
const int kAnimWeaponizeThrow = 127;
const int kAnimAlert = 1;

// Hurt animations by reaction, heavy then light.
struct SHurtAnimation {
  // The reaction value that eGetAnimation_Hurt searches for; the other two fields are the
  // animations to play for it.
  int eReaction;
  int eHeavy;
  int eLight;
};
// Reaction 2 has no row, so it falls through to the head row below, as does any other value not
// listed.
const SHurtAnimation kHurtAnimations[] = {
    {0, 70, 75},  // back
    {1, 71, 76},  // body
    {3, 68, 73},  // left
    {4, 69, 74},  // right
};
// The fallback row. Its -1 is never compared, because the search runs over the table only.
const SHurtAnimation kHurtAnimationHead = {-1, 67, 72};
// The heavy hurts in the order they are asked for.
const int kHeavyHurts[] = {70, 71, 68, 69, 67};

}  // namespace

// ---- Pairs ------------------------------------------------------------------------------------------

void CAICharacter::vAddAnimationEnumToList(int* panList, int& nCount, int eValue) {
  // An animation the model lacks is skipped, so the list holds playable entries without gaps. The
  // list's size is not checked here: the caller's array must have room for every value it offers.
  if (!panList || !bModelHas(eValue)) return;
  panList[nCount++] = eValue;
}

// Looks up this character's animation by its enumeration value, then derives the partner's
// animation name from that name. It succeeds only when both names exist, which is why the checks
// for counters and grabs call it with throwaway pointers just to learn whether the pair is there.
bool CAICharacter::bGetAnimations_Pair(int eAnimation, const char*& szOther, const char*& szMine) {
  szMine = m_paoAnimationLookup ? m_modelInstance.szAnimation_GetByEnum(eAnimation) : nullptr;
  if (!szMine) return false;
  const char* other = szGetAnimation_OtherSync(szMine);
  // On failure szMine is null but szOther keeps what the caller put in it, so callers must go by
  // the return value and not by szOther.
  if (!other) {
    szMine = nullptr;
    return false;
  }
  szOther = other;
  return true;
}

// Picks between the two front counters at random when the model has both, takes the one it has
// otherwise, and answers -1 when it has neither. A random number is drawn only in the first case.
int CAICharacter::eChooseFrontCounter() {
  const bool bA = bModelHas(kAnimCounterFrontA), bB = bModelHas(kAnimCounterFrontB);
  if (bA && bB) return (randomDraw() & 1) ? kAnimCounterFrontA : kAnimCounterFrontB;
  if (bA) return kAnimCounterFrontA;
  return bB ? kAnimCounterFrontB : -1;
}

// ---- Counters -------------------------------------------------------------------------------------------

bool CAICharacter::bCounterable(CActor* poBy) {
  // The flag must be set and the character alive before anything else is asked; the later steps
  // also need a state machine that takes E_COUNTERED, and an enemy as the one countering.
  if (!poBy || !(m_nCombatFlags & kCombatFlagCounterable) || !bAlive()) return false;
  if ((m_mBehaviour & kBehaviourEnraged) || !m_poSM || !m_poSM->bStateHasEvent(E_COUNTERED)) return false;
  if (!poBy->bIsEnemy(this)) return false;
  // Only the front counter is tested, and the choice is not kept. bGetAnimations_Counter draws
  // again, so the animation played may be the other front one.
  const int eFront = eChooseFrontCounter();
  const char* szOther = nullptr;
  const char* szMine = nullptr;
  return eFront >= 0 && bGetAnimations_Pair(eFront, szOther, szMine);
}

bool CAICharacter::bGetAnimations_Counter(const char*& szOther, const char*& szMine, EHeading eHeading) {
  int eAnimation = -1;
  switch (eHeading) {
    case eHeading_Back: eAnimation = kAnimCounterBack; break;
    case eHeading_Left: eAnimation = kAnimCounterLeft; break;
    case eHeading_Right: eAnimation = kAnimCounterRight; break;
    default:
      // An unknown heading is reported and then handled as a front counter, so the move still gets
      // an animation.
      if (eHeading != eHeading_Front)
        REDTEXT(kAttacksAIChannel, "CAICharacter::bGetAnimations_Counter: unhandled heading %d\n",
                static_cast<int>(eHeading));
      eAnimation = eChooseFrontCounter();
      break;
  }
  if (eAnimation < 0) {
    szMine = nullptr;
    return false;
  }
  return bGetAnimations_Pair(eAnimation, szOther, szMine);
}

// ---- Finishers and combo pairs --------------------------------------------------------------------------

bool CAICharacter::bGetAnimations_FinalSync(const char*& szOther, const char*& szMine) {
  // Both names are cleared first, so a model without any finisher leaves the caller with nulls and
  // not with old names.
  szOther = szMine = nullptr;
  int anFinishers[kAnimFinisherLast - kAnimFinisherFirst + 1];
  int nCount = 0;
  for (int e = kAnimFinisherFirst; e <= kAnimFinisherLast; ++e) vAddAnimationEnumToList(anFinishers, nCount, e);
  if (nCount == 0) return false;
  // The draw is reduced to the number of animations found: with three in the list, a draw of 7
  // picks index 1. The early return above keeps the divisor from being zero.
  return bGetAnimations_Pair(anFinishers[randomDraw() % static_cast<uint32_t>(nCount)], szOther, szMine);
}

// Combo pairs come from the same pool as the finishers, so a change to that range alters both
// moves.
bool CAICharacter::bGetAnimations_ComboSync(const char*& szOther, const char*& szMine) {
  return bGetAnimations_FinalSync(szOther, szMine);
}

bool CAICharacter::bAttemptSyncKill(CActor* poKiller) { return bProcessEvent(E_SYNCKILL, poKiller); }

// ---- Stealth kills --------------------------------------------------------------------------------------

bool CAICharacter::bGetAnimations_StealthKill(const char*& szOther, const char*& szMine) {
  // Room for every value from 110 to 112, the most that the loop below can add.
  int anSurprises[kAnimSurpriseLast - kAnimSurpriseFirst + 1];
  int nCount = 0;
  for (int e = kAnimSurpriseFirst; e <= kAnimSurpriseLast; ++e) vAddAnimationEnumToList(anSurprises, nCount, e);
  // Without surprise animations of its own the character leaves the attacker's choice.
  if (nCount == 0) return true;
  // Each call draws anew, so two calls in a row may give different pairs; use the names from the
  // call that starts the move.
  return bGetAnimations_Pair(anSurprises[randomDraw() % static_cast<uint32_t>(nCount)], szOther, szMine);
}

// A pure query that tests the cheap conditions first and changes no state of the character, though
// looking up a pair may use up a random number. bAttemptStealthKill relies on it before it sends
// the event.
bool CAICharacter::bStealthKillable() {
  if (gPersistentData && gPersistentData->m_eCurrentLevel == kLevelWithoutStealthKills) return false;
  // A character whose brain is the active one cannot be surprised, nor can one without an
  // awareness object.
  if (!bAlive() || !m_poAwareness || nGetActiveBrain() == kBrainActive) return false;
  const char* szOther = nullptr;
  const char* szMine = nullptr;
  if (!bGetAnimations_StealthKill(szOther, szMine)) return false;
  if (!m_poSM || !m_poSM->bStateHasEvent(E_STEALTHKILL)) return false;
  // A character on a scripted path that does not allow awareness is off limits; without a path
  // this test is skipped.
  if (const CScriptedPath* path = dynamic_cast<CScriptedPath*>(m_hScriptedPath.ptr()))
    if (!path->bAllowAwareness()) return false;
  CActor* hero = gHeroCount > 0 ? gHeroList[0] : nullptr;
  if (!hero) return false;
  // The offset points from the hero to the character. This direction matters for the sign of the
  // dot product at the end.
  const CVector offset = getWorldPosition() - hero->getWorldPosition();
  const float reach = fGetTweak_StealthKill_DistanceMax();
  // The full 3D distance counts here, height included, and a hero standing exactly at the reach is
  // refused.
  if (offset.lengthSq() >= reach * reach) return false;
  // The hero must not stand in front of the character.
  const CVector flat(offset.x, 0.0f, offset.z);
  // If the character faces +z and the hero stands 2 behind, the offset's z is +2 and the product
  // is positive, so the kill is allowed. With the hero 2 in front it is -2 and refused; exactly at
  // the side it is 0 and still allowed.
  return vecGetForwardXZ().dotProduct(flat) >= 0.0f;
}

// The names are fetched again because the check above kept its own to itself. A character without
// surprise animations returns them as the caller passed them in, so they must hold the attacker's
// choice beforehand.
bool CAICharacter::bAttemptStealthKill(CActor* poKiller, const char*& szOther, const char*& szMine) {
  if (!bStealthKillable() || !bGetAnimations_StealthKill(szOther, szMine)) return false;
  return bProcessEvent(E_STEALTHKILL, poKiller);
}

// ---- Grabs and throws -----------------------------------------------------------------------------------

namespace {

// Whether the character can be grabbed by the actor for the move of that event and pair.
bool bGrabbable(CAICharacter& self, CActor* poBy, EEvent eEvent, int eAnimation) {
  if (!poBy || !self.bAlive() || !self.m_poSM || !self.m_poSM->bStateHasEvent(eEvent)) return false;
  if (!poBy->bIsEnemy(&self)) return false;
  const char* szOther = nullptr;
  const char* szMine = nullptr;
  return self.bGetAnimations_Pair(eAnimation, szOther, szMine);
}

}  // namespace

// Beyond the common grab test, at least one carried weapon must be marked m_bWeaponizable; empty
// slots are passed over.
bool CAICharacter::bWeaponizable(CActor* poBy) {
  if (!bGrabbable(*this, poBy, E_WEAPONIZE, kAnimWeaponize)) return false;
  for (int i = 0; i < kWeaponSlotCount; ++i)
    if (const CWeaponBase* weapon = poGetWeapon(i))
      if (weapon->poGetTweaks()->m_bWeaponizable) return true;
  return false;
}

bool CAICharacter::bThrowable(CActor* poBy) { return bGrabbable(*this, poBy, E_WEAPONIZE_THROW, kAnimWeaponizeThrow); }

// This and the throw's version only look up names. Whether the move is allowed is decided by
// bWeaponizable and bThrowable, which callers have to ask separately.
bool CAICharacter::bGetAnimations_Weaponize(const char*& szOther, const char*& szMine) {
  return bGetAnimations_Pair(kAnimWeaponize, szOther, szMine);
}

bool CAICharacter::bGetAnimations_WeaponizeThrow(const char*& szOther, const char*& szMine) {
  return bGetAnimations_Pair(kAnimWeaponizeThrow, szOther, szMine);
}

void CAICharacter::vWeaponSetup_ThrowBody() {
  // The thrown body is itself set up as a weapon at its own location. The team is set only if the
  // weapon was really added.
  if (CWeaponBase* weapon = poAddWeapon("CMeleeThrowBody", eWeaponLocation_ThrownBody, nullptr, "d_root", "throwBody",
                                        nullptr))
    weapon->vSetTeam(this, 2);
}

// ---- The ground game and the attack notice ----------------------------------------------------------------

bool CAICharacter::bGroundGameable() { return bAlive() && bInState(S_GROUND) && bModelHas(kAnimGroundGame); }

void CAICharacter::vTargetedForAttack(CActor* poAttacker, ESpecialAttack eKind) {
  switch (eKind) {
    case eAttackGroundGame:
      // The mark is read back in vAdjustHurtValues: a ground game hit kills outright only when the
      // character has been targeted.
      m_bGroundGameTargeted = true;
      break;
    case eAttackJumpDown:
    case eAttackTraversal:
    case eAttackFromRoll:
      // Without a cower animation the warning is ignored, since the state would have nothing to
      // play.
      if (bModelHas(kAnimCower)) bProcessEvent(E_COWER, poAttacker);
      break;
    default:
      break;
  }
}

// ---- Hurt animations --------------------------------------------------------------------------------------

int CAICharacter::eGetAnimation_Hurt(int eReaction) {
  // Only a last hurt of type eDamageHeavy counts as heavy; every other type takes the light
  // column. Reaction 3, for example, gives 68 after a heavy hurt and 73 otherwise.
  const bool bHeavy = m_eLastHurtType == eDamageHeavy;
  const SHurtAnimation* row = &kHurtAnimationHead;
  for (const SHurtAnimation& candidate : kHurtAnimations)
    if (candidate.eReaction == eReaction) row = &candidate;
  return bHeavy ? row->eHeavy : row->eLight;
}

bool CAICharacter::bPlayingHeavyHurtAnimation() {
  // This list repeats the heavy column of the hurt table and the head row, so a new heavy
  // animation has to be added in both places.
  for (int e : kHeavyHurts)
    if (m_modelInstance.bAnimation_PlayingByEnum(e, 0)) return true;
  return false;
}

// ---- Animation signals ------------------------------------------------------------------------------------

const SAnimationEvent* CAICharacter::poGetAlertShoutSignal() const {
  if (!m_paoAnimationLookup) return nullptr;
  const char* szAlert = m_modelInstance.szAnimation_GetByEnum(kAnimAlert);
  return szAlert ? m_modelInstance.poAnimation_GetSignalByAnimationName(szAlert, kSignalAlertShout) : nullptr;
}

void CAICharacter::vShoot(EWeaponLocation eLocation) {
  // Every weapon at that location fires, not just the first one found.
  for (int i = 0; i < kWeaponSlotCount; ++i)
    if (CWeaponBase* weapon = poGetWeapon(i))
      if (weapon->eGetLocation() == eLocation) weapon->poAttackOnce_Shoot(this);
}

// Turns marks in the animations into actions: a shout, shots, a wind-up or paired damage. Signals
// it does not know go on to the combat character.
void CAICharacter::processAnimationSignal(const SAnimationEvent* event) {
  if (!event) {
    REDTEXT(kAttacksAIChannel, "CAICharacter::processAnimationSignal: event NULL\n");
    return;
  }
  if (event->m_kind != 0) {
    REDTEXT(kAttacksAIChannel, "CAICharacter::processAnimationSignal: wrong event type: %d\n",
            static_cast<int>(event->m_kind));
    return;
  }
  switch (event->m_index) {
    case kSignalShout:
      // The signal only raises a flag; no sound is started here.
      m_bShout = true;
      return;
    case kSignalShootLocation1:
    case kSignalShootLocation2: {
      // Location 1 is the left hand and location 2 the right.
      vShoot(event->m_index == kSignalShootLocation1 ? eWeaponLocation_LeftHand : eWeaponLocation_RightHand);
      return;
    }
    case kSignalWindUpLocation2:
      for (int i = 0; i < kWeaponSlotCount; ++i)
        if (CWeaponBase* weapon = poGetWeapon(i))
          if (weapon->eGetLocation() == eWeaponLocation_RightHand) weapon->vShootWindUp(this);
      return;
    case kSignalSyncDamage: {
      // Normally the victim is the partner of the running paired animation, so damage cannot land
      // once the pairing has ended.
      CActor* victim = m_modelInstance.poSync_GetOtherActor();
      // The disc boss's own strike reaches the hero without a pair.
      if (!victim && isOfType("CSyrelleSkorva") && gHeroCount > 0) victim = gHeroList[0];
      if (!victim) {
        REDTEXT(kAttacksCharacterChannel, "CAICharacter::processAnimationSignal(SIGNAL_SYNC_DAMAGE): not syncing");
        return;
      }
      float fDamage = 0.0f;
      // The amount is authored in the animation event itself. Without it no hit is sent, rather
      // than one of strength 0.
      if (!event->m_userData.getFloat("damage", &fDamage)) {
        REDTEXT(kAttacksCharacterChannel, "CAICharacter::processAnimationSignal(SIGNAL_SYNC_DAMAGE): no 'damage' data\n");
        return;
      }
      SDamageInfo damage;
      damage.damageType = eDamageNone;
      damage.strength = fDamage;
      // The attacker must be named: a character in a paired animation turns away hits from anyone
      // but its partner, and vAdjustHurtValues compares against this actor.
      damage.setWhoFired(this);
      victim->getHurt(damage);
      return;
    }
    default:
      CBCCharacter::processAnimationSignal(event);
      return;
  }
}

// ---- The attack turn handed over by contact ------------------------------------------------------------------

void CAICharacter::processNotifyContactCallBack(const dxJointContactGroup* group) {
  // The base class sees every contact, including those that the tests below drop.
  CBCCharacter::processNotifyContactCallBack(group);
  // Only a chasing character whose m_fBatonPassTimer has run out may hand over its turn, which
  // keeps a lasting contact from passing it on at each step.
  if (!bInState(S_MELEECHASE) || m_fBatonPassTimer > 0.0f || !group || group->m_nCount <= 0) return;
  CAICharacter* first = dynamic_cast<CAICharacter*>(GeomGetActor(group->m_apoGeom[0]));
  CAICharacter* second = dynamic_cast<CAICharacter*>(GeomGetActor(group->m_apoGeom[1]));
  // The casts give null for anything but an AI character, so contacts with walls, props or the
  // hero end here.
  if (!first || !second) return;
  if (first != this && second != this) {
    REDTEXT(kAttacksAIChannel, "CAICharacter::processNotifyContactCallBack: we're not involved in this collision\n");
    return;
  }
  CAICharacter* other = first == this ? second : first;
  // Two shapes of the same character can touch each other; it must not pass the turn to itself.
  if (other == this) return;
  const CVector toOther = other->getWorldPosition() - getWorldPosition();
  // Only a comrade ahead qualifies. Height is left out, so a slope does not affect the test:
  // facing +x, a comrade at x +1 passes and one at x -1 does not.
  if (vecGetForwardXZ().dotProduct(CVector(toOther.x, 0.0f, toOther.z)) < 0.0f) return;
  // The comrade ahead takes the attack turn over with the enemy queue's baton pass.
  if (other->bEnemyQueueBatonPass(this, m_hActor_EnemyQueueOwner.ptr())) bProcessEvent(E_DONE, nullptr);
}

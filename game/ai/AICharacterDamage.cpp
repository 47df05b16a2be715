// The AI character's damage, death and drops: how a hit becomes a reaction, the death's
// bookkeeping, what the corpse drops for the hero and how it fades, the saved done flag,
// and when the character may be pushed around.
#include "game/ai/AICharacter.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "game/ai/Awareness.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/hero/Shield.h"
#include "game/props/Pickup.h"
#include "game/props/Spawner.h"
#include "game/props/VexlerChallenge.h"
#include "game/weapons/WeaponBase.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "physics/core/CollisionKernel.h"

#include <initializer_list>

namespace {

const char kDamageChannel[] = "AI";
// Places in the hero's upgrade block.
const int kUpgradeShieldBonusHealth = 4;
const int kUpgradeCombatX2Bonus = 9;
const int kUpgradeCombatX3Bonus = 11;

// Without persistent data no upgrade counts as owned, so the bonuses fall away. The index is not
// checked and must lie within the upgrade block.
bool bUpgradeOwned(int nUpgrade) { return gPersistentData && gPersistentData->m_abUpgradeUnlocked[nUpgrade] != 0; }

// The states in which others may push the character.
const EState kMovableStates[] = {
    S_GAMEPAD_IDLE,    S_GAMEPAD_WALK,      S_GAMEPAD_RUN,           S_GAMEPAD_ANIMATION,     S_HURT,
    S_MELEE,           S_MELEECHASE,        S_AI_STALKBACK,          S_AI_STALKFORWARD,       S_AI_STALKLEFT,
    S_AI_STALKRIGHT,   S_STUN,              S_COUNTERED,             S_GOTO,                  S_WEAPONIZE,
    S_SYNCKILL,        S_ENRAGED,           S_KNOCKDOWN,             S_SYNCDAMAGE,            S_WEAPONIZE_THROW,
    S_AI_MOVE,         S_DODGE,             S_AI_CHASEPOS,           S_AI_TRIPLEMORTARATTACK, S_AI_TRIPLEMORTARFALL,
    S_AI_COUNTERSTART, S_AI_COUNTERATTACK,  S_AI_HEAVYCOMBO,         S_AI_JETBOOTCRUSH,       S_AI_DASH,
    S_AI_GRENADELEFT,  S_AI_GRENADERIGHT,
};
// The array takes its length from the list above, so this check stops the build if a state is
// added or lost by accident; change the number along with the list.
static_assert(sizeof kMovableStates / sizeof kMovableStates[0] == 32, "32 movable states");

}  // namespace

// ---- A hit ------------------------------------------------------------------------------------

bool CAICharacter::getHurt(SDamageInfo& damage) {
  // Done before the hit is worked out, as the character may no longer exist afterwards. The hero
  // is tracked whoever dealt the damage.
  if (m_bAwareWhenHurt && m_poAwareness && gHeroCount > 0 && gHeroList[0])
    m_poAwareness->bForceTrack(gHeroList[0], CAwareness::eSense_Touch);
  // The event the hit sends may end in a script that deletes the character: it is asked
  // about through a handle, never read after it is gone.
  CEntityHandle<CActor> hSelf(this);
  const bool bTaken = CBCCharacter::getHurt(damage);
  // A hit can leave the character unfit for the enemy queue; leaving at once frees its place for a
  // comrade.
  if (hSelf.ptr() && !bEnemyQueueable()) vEnemyQueueLeave();
  return bTaken;
}

// Rewrites a hit before it is applied, through the reference parameters. The order decides:
// pairing first, then held characters, falls, ground game and lying down, and only then the damage
// type. Early returns skip the combat character's own adjustment, which only stuns, disarms and
// the types not named in the switch reach.
void CAICharacter::vAdjustHurtValues(float& fDamage, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                     const SDamageInfo& damage, bool bLast) {
  CActor* attacker = damage.getWhoFired();
  // Only the partner of a paired animation reaches the character, until the pairing's
  // range is over and the animation has reached its 'n' range.
  if (m_modelInstance.bSync_IsSyncing() && attacker != m_modelInstance.poSync_GetOtherActor() &&
      !(m_modelInstance.bSync_RangeOver() && m_modelInstance.bAnimation_InRange("n", 0)))
    eType = eDamageNone;
  if (gGameBase && gGameBase->m_bGodMode && attacker && gGameBase->isHero(attacker)) fDamage = m_fHealth;
  // A held character has any real hit turned into a fall, which the next test makes fatal. Hits
  // already cancelled as eDamageNone stay cancelled.
  if (eType != eDamageNone && m_eAIMode == kAIModeHeld) eType = eDamageFall;

  if (eType == eDamageFall) {
    eEvent = E_FALL;
    // Setting the damage to the current health makes the hit take exactly what is left, whatever
    // strength it came with.
    fDamage = m_fHealth;
    return;
  }
  // Must come before the test for lying down, which would otherwise cancel the damage of the very
  // move meant for a character on the ground.
  if (eType == eDamageGroundGame && bGroundGameTargeted()) {
    eEvent = E_GROUNDGAME;
    fDamage = m_fHealth;
    return;
  }
  // Down: nothing but an explosion hurts, nothing is sent and the attacker is not told.
  if (bInState(S_GROUND) || bInState(S_KNOCKDOWN)) {
    eEvent = kNoEvent;
    bNotify = false;
    if (eType != eDamageExplosion) fDamage = 0.0f;
    return;
  }
  // Marks a kill that earns an extra health pickup: a shield hit during a quick throw, with the
  // upgrade owned and damage above nothing. It is set anew by each hit that gets this far, so the
  // last one decides; hits on a character already down return earlier and leave it alone.
  m_bSpecialKill = dynamic_cast<CShield*>(damage.getWeapon()) != nullptr && g_bQuickThrow &&
                   bUpgradeOwned(kUpgradeShieldBonusHealth) && fDamage != 0.0f;

  switch (eType) {
    case eDamageNone:
      eEvent = kNoEvent;
      return;
    case eDamageExplosion:
    case eDamageKnockdown:
    case eDamageHeavy:
      // A knock-down never dies from the hit: with no health left it dies from the ground.
      eEvent = E_KNOCKDOWN;
      return;
    case eDamageKnockdownKill:
      eEvent = E_KNOCKDOWN;
      fDamage = m_fHealth;
      return;
    case eDamageStun:
      eEvent = E_STUN;
      // Leaves the switch rather than the method, so the combat character can still adjust the
      // stun.
      break;
    case eDamageDisarm:
      eEvent = E_STUN;
      if (!bLast && (m_mBehaviour & kBehaviourDisarmable)) vDisarm(damage);
      break;
    default:
      break;
  }
  CBCCharacter::vAdjustHurtValues(fDamage, eType, eEvent, bNotify, damage, bLast);
}

// Drops every shooting weapon. With a shield as the cause the weapons fly off along its path;
// otherwise they are dropped with no speed.
void CAICharacter::vDisarm(const SDamageInfo& damage) {
  CVector direction(0.0f, 0.0f, 0.0f);
  CActor* shield = dynamic_cast<CShield*>(damage.getWeapon());
  if (shield) {
    const CVector velocity = shield->getInertialVelocity();
    const float length = velocity.length();
    // A shield that is not moving has no direction, and dividing by its length of 0 must be
    // avoided; the weapons then simply fall.
    if (length > 0.0f) direction = velocity * (1.0f / length);
  }
  for (int i = 0; i < kWeaponSlotCount; ++i) {
    CWeaponBase* weapon = poGetWeapon(i);
    if (!weapon || !weapon->poGetTweaks()->m_bShoot) continue;
    CVector velocity(0.0f, 0.0f, 0.0f);
    if (shield) velocity = direction * (sGVar_oPage.fDisarm_SpeedMin + fRandUnit() * sGVar_oPage.fDisarm_SpeedMax);
    bWeaponDrop(i, velocity);
  }
}

void CAICharacter::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {
  CBCCharacter::notifyYouHurtMe(victim, damage);
  if (!victim) {
    REDTEXT(kDamageChannel, "CAICharacter::notifyYouHurtMe: whoGotHurt NULL\n");
    return;
  }
  // Only hits on enemies set the flag; hurting a comrade does not count as a landed hit.
  if (bIsEnemy(victim)) m_mBehaviour |= kBehaviourLandedHit;
}

void CAICharacter::vBlocked(CActor* poBlocker, const SDamageInfo& damage) {
  m_mBehaviour |= kBehaviourBlocked;
  bProcessEvent(E_BLOCKED, poBlocker);
}

void CAICharacter::vCountered(CActor* poCounterer) {
  // A second counter is refused while one is running, so the target of the first is not replaced
  // midway.
  if (bInState(S_COUNTERED)) {
    REDTEXT(kDamageChannel, "CAICharacter::vCountered: already in counter state\n");
    return;
  }
  // The target is set before the event, so that the state it starts already finds the one who
  // countered.
  m_hTargetActor = CEntityHandle<CActor>(poCounterer);
  bProcessEvent(E_COUNTERED, poCounterer);
}

// ---- Death ------------------------------------------------------------------------------------

void CAICharacter::vDead(bool bSilent) {
  // Death can be reached by more than one path, such as vDisable and then the dead state; this
  // guard lets the bookkeeping run only once.
  if (m_bKilled) return;
  m_bKilled = true;
  vHealth_Adjust(-m_fHealth);
  vBrainSet(-1);
  // Silence holds back only this broadcast to the spawners. The death script below still runs.
  if (!bSilent) CSpawner::vBroadcastActorDone(this);

  // The main body is kept but switched off and taken out of all collision categories, while the
  // other shapes are destroyed and their pointers cleared so that nothing uses them again.
  if (dxGeom* body = m_apGeom[0]) {
    GeomDisable(body);
    GeomSetCategoryBits(body, 0);
  }
  for (dxGeom** geom : {&m_poBallGeom, &m_apGeom[1], &m_apGeom[2], &m_apGeom[3]}) {
    if (*geom) GeomDestroy(*geom);
    *geom = nullptr;
  }
  vEnemyQueueLeave();
  if (m_poAwareness) m_poAwareness->vUnregister();
  m_fOpacity = 1.0f;
  vVFXKill(m_nVFX_Rage);
  vVFXKill(m_nVFX_Stun);
  vVFXKill(m_nVFX_Counter);

  // Kept apart from m_bKilled because this flag is saved: a character loaded as finished does not
  // run its death script a second time.
  if (!m_bDone) {
    m_bDone = true;
    // Last: the script may delete the character.
    callEventCommandPassingThis(deathEvent);
  }
}

// Takes the character out of play without a death animation. The handle is needed because vDead
// may run a script that deletes it; the sync may be aborted only if it is still there.
void CAICharacter::vDisable(bool bSilent) {
  if (getAttachParent()) detachMe();
  killBodyAndGeom();
  vWeaponDestroy();
  CEntityHandle<CActor> hSelf(this);
  vDead(bSilent);
  if (!hSelf.ptr()) return;
  if (m_modelInstance.bSync_IsSyncing()) m_modelInstance.vSync_AbortSync();
}

void CAICharacter::vStateSetup_Dead() {
  CEntityHandle<CActor> hSelf(this);
  vDead(false);
  // The death event may have deleted the character.
  if (!hSelf.ptr()) return;
  // The fade timings are copied into members so that vForceDeadFade can shorten them for this
  // corpse alone.
  m_fStateTimer = 0.0f;
  m_fDeadFadeStart = sGVar_oPage.fDeadFade_StartTime;
  m_fDeadFadeTime = sGVar_oPage.fDeadFade_FadeTime;
  // A stomper's corpse lies as long as his explosion needs; a forced fade still shortens it.
  if (m_bGroundStompEnabled) {
    m_fDeadFadeStart = fGetTweak_GroundGame_ExplodeFadeStartTime();
    m_fDeadFadeTime = fGetTweak_GroundGame_ExplodeFadeTime();
  }
  // During a challenge the death is reported to it in place of the normal drops. The timings are
  // already set, so the corpse still fades.
  if (CVexlerChallenge::bChallengeActive()) {
    CVexlerChallenge::vPostEvent(c_eTokenSpawnType_EnemyDeath, this);
    return;
  }
  SPickupAllocation rows[2];
  int nRows = 0;
  // Experience always takes the first row, even with a count of 0; health may follow in the
  // second.
  rows[nRows++] = {c_ePickup_Experience, nGetTweak_Pickup_Experience_DeathCount()};
  const bool bHard = gPersistentData && gPersistentData->nGetDifficulty() == 2;
  // With a count of 2, a normal kill drops 2 health pickups and a special kill 3. On hard
  // difficulty only a special kill drops one.
  if (!bHard || m_bSpecialKill)
    rows[nRows++] = {c_ePickup_Health, (bHard ? 0 : nGetTweak_Pickup_Health_DeathCount()) + (m_bSpecialKill ? 1 : 0)};
  // A long combo multiplies the experience by the best bonus owned, not by both.
  if (CHarvik* hero = gHeroCount > 0 ? dynamic_cast<CHarvik*>(gHeroList[0]) : nullptr) {
    int multiplier = 1;
    // The larger bonus is asked first, so a long combo falls back to doubling if the tripling
    // upgrade is not owned. With 5 experience pickups the hero gets 15, 10 or 5; health is never
    // multiplied.
    if (hero->getComboCount() >= hero->nGetTweak_Multiplier3x() && bUpgradeOwned(kUpgradeCombatX3Bonus))
      multiplier = 3;
    else if (hero->getComboCount() >= hero->nGetTweak_Multiplier2x() && bUpgradeOwned(kUpgradeCombatX2Bonus))
      multiplier = 2;
    for (int i = 0; i < nRows; ++i)
      if (rows[i].ePickup == c_ePickup_Experience) rows[i].nQuantity *= multiplier;
  }
  vScatterPickups(rows, nRows);
}

void CAICharacter::vStateProcess_Dead(float dt) {
  const float total = m_fDeadFadeStart + m_fDeadFadeTime;
  m_fStateTimer = limit(m_fStateTimer + dt, -total, total);
  if (m_fStateTimer >= m_fDeadFadeStart) {
    // With a start of 2 and a fade of 4, the opacity at 3 seconds is 1 - 1/4 = 0.75, and it
    // reaches 0 at 6. A fade time of 0 makes the corpse vanish at once instead of dividing by
    // zero.
    m_fOpacity = m_fDeadFadeTime > 0.0f ? 1.0f - (m_fStateTimer - m_fDeadFadeStart) / m_fDeadFadeTime : 0.0f;
    // Weapons still held fade along with the body, or they would hang visibly in the air.
    for (int i = 0; i < kWeaponSlotCount; ++i)
      if (CWeaponBase* weapon = poGetWeapon(i)) weapon->vSetOpacity(this, m_fOpacity);
  }
  if (m_fStateTimer >= total) bProcessEvent(E_DONE, nullptr);
}

void CAICharacter::vForceDeadFade() {
  // A corpse already fading is left alone; restarting it would make it more opaque again.
  // Otherwise the timer jumps to the start of the fade, and the total shrinks with the new fade
  // time.
  if (!bInState(S_DEAD) || m_fStateTimer > m_fDeadFadeStart) return;
  m_fStateTimer = m_fDeadFadeStart;
  m_fDeadFadeTime = sGVar_oPage.fDeadFade_ForcedFadeTime;
}

// ---- Drops ------------------------------------------------------------------------------------

void CAICharacter::vScatterPickups(const SPickupAllocation* paoRows, int nRows) {
  const SAICharacterPage& page = sGVar_oPage;
  CPickup::vCreateMultipleTypesFromActor(paoRows, nRows, page.fPickup_HeadingSpread * kDegreesToRadians, this,
                                         page.fPickup_HeadingOffset * kDegreesToRadians,
                                         page.fPickup_Pitch * kDegreesToRadians, page.fPickup_Speed, false);
}

// The single-type version, using the same page settings as the one above; the angles are kept in
// degrees on the page and converted here.
void CAICharacter::vScatterPickups(int ePickup, int nCount) {
  const SAICharacterPage& page = sGVar_oPage;
  CPickup::vCreateMultipleFromActor(static_cast<EPickup>(ePickup), nCount, page.fPickup_HeadingSpread * kDegreesToRadians,
                                    this, page.fPickup_HeadingOffset * kDegreesToRadians,
                                    page.fPickup_Pitch * kDegreesToRadians, page.fPickup_Speed, false,
                                    CVector(0.0f, 0.0f, 0.0f));
}

void CAICharacter::vSpawnPickup_Combo6() {
  // Focus pickups are withheld during a challenge, just as the normal death drops are.
  if (CVexlerChallenge::bChallengeActive()) return;
  vScatterPickups(c_ePickup_Focus, nGetTweak_Pickup_Focus_Combo6Count());
}

// ---- Saved state ------------------------------------------------------------------------------

int CAICharacter::getSaveStateSize() { return CBCCharacter::getSaveStateSize() + 1; }

void CAICharacter::saveState(COutStream& stream) {
  // The base block goes first and one byte follows, matching the extra byte in getSaveStateSize
  // and the order in loadState. All three must change together.
  CBCCharacter::saveState(stream);
  const uint8_t bDone = m_bDone ? 1 : 0;
  stream.write(&bDone, 1);
}

bool CAICharacter::loadState(CInStream& stream, String& error) {
  // A damaged combat-character block changes nothing further.
  if (!CBCCharacter::loadState(stream, error)) return false;
  uint8_t bDone = 0;
  // A stream that ends early fails the load before m_bDone is touched.
  if (stream.read(&bDone, 1) != 1) {
    error = "CAICharacter::loadState: error reading bDone";
    return false;
  }
  // Only 0 and 1 are ever saved.
  if (bDone > 1) {
    error.printf("CAICharacter::loadState: bad bDone %d", static_cast<int>(bDone));
    return false;
  }
  // The flag is set directly, without going through vDead, so loading runs no death script and
  // drops no pickups.
  m_bDone = bDone != 0;
  // A finished character is removed again at once.
  if (m_bDone && m_poSM) m_poSM->s(S_DONE);
  return true;
}

// ---- Pushing ----------------------------------------------------------------------------------

int CAICharacter::eDetermineImmovableState() const {
  // Answers 0 for a character that may be pushed, 1 for one that may not, and 2 for keeping
  // whatever holds now. Without a state machine, and in any state not listed, it counts as
  // immovable.
  if (!m_poSM) return 1;
  const EState state = m_poSM->m_eCurrentState;
  if (state == S_FALL || state == S_KNOCKBACKTOPOINT) return 2;
  for (EState movable : kMovableStates)
    if (state == movable) return 0;
  return 1;
}

void CAICharacter::vUpdateImmovableFlag() {
  const int eImmovable = eDetermineImmovableState();
  // During a fall or a knock-back to a point both the flag and the physics mode stay as they are.
  if (eImmovable == 2) return;
  if (eImmovable == 0)
    m_nCombatFlags &= ~kCombatFlagImmovable;
  else
    m_nCombatFlags |= kCombatFlagImmovable;
  // During a paired animation the physics mode is left alone, though the flag above has already
  // been updated.
  if (!m_modelInstance.bSync_IsSyncing()) setPhysicsMode(eImmovable == 0 ? ePhysicsMotor : ePhysicsLocked);
}

// The hero's action targets: for every physical button, the actor a press would act on
// right now (the platform the jump button leaps to; the enemy, prisoner, switch, gun or
// stuck shield the interact button uses), with a button prompt shown over it, and what a
// press on such a button does.
#include "game/hero/Harvik.h"

#include "core/Fatal.h"
#include "game/ai/AICharacter.h"
#include "game/enemies/Kolrath.h"
#include "game/enemies/POW.h"
#include "game/flow/Game.h"
#include "game/props/AnimatedSwitch.h"
#include "game/props/MountableActor.h"
#include "game/props/MultiStateSwitch.h"
#include "platform/input/ControlInstance.h"
#include "render/ParticleFx.h"
#include "world/PortalSet.h"

#include <cmath>

namespace {

// Log channel passed to the REDTEXT reports below.
const char kActionTargetChannel[] = "character";

// The interact target looks among at most this many actors of a kind.
const int kNearestCandidates = 10;
// Both radii are search distances around the hero's position. They limit which enemies the filters
// get to judge, so an enemy 20 units away can be offered for a stealth kill but not for a counter.
const float kStealthKillRadius = 50.0f;
const float kCounterRadius = 10.0f;
// Highest valid logical control, so bounds checks compare with > rather than >=.
const int kLastLogicalControl = CGame::kLogicalControlCount - 1;

const char* const c_szVFX_ActionTarget_Platform = "Controller\\Platform.lxa";
const char* const c_szTag_ActionTargetVFX = "telegraph";

// Pairs a physical button number, which is also the slot index in m_aoActionTarget, with its
// prompt effect. A button with no row gets no prompt, though its slot can still hold a target.
struct SPhysicalControlVFX {
  int ePhysicalControl;
  const char* szEffect;
};
const SPhysicalControlVFX c_aoPhysicalControlVFXDefault[] = {
    {0, "Controller\\A_button.lxa"},
    {1, "Controller\\B_button.lxa"},
    {8, "Controller\\C_button.lxa"},
    {7, "Controller\\Z_button.lxa"},
};

// The hero whose search the vicinity filters serve (main thread only).
CHarvik* s_poSearchingHero = nullptr;

// The vicinity callbacks receive just the candidate actor, so the searching hero reaches them
// through the static. When a filter runs outside poActionTarget_FindNearest, the first hero in the
// list stands in.
CActor* poFilterHero() { return s_poSearchingHero != nullptr ? s_poSearchingHero : gHeroList[0]; }

CAICharacter* poAICharacter(CActorBase* poActor) { return dynamic_cast<CAICharacter*>(poActor); }

// A target stays while it exists, is in play and, for a character, lives.
bool bActionTargetLive(CActor* poActor) {
  // A null pointer covers the handle whose actor is gone. Actors that are not characters pass on
  // being enabled alone.
  if (poActor == nullptr || !poActor->isEnabled()) return false;
  CCharacter* character = dynamic_cast<CCharacter*>(poActor);
  return character == nullptr || character->bAlive();
}

}  // namespace

// ---- Vicinity filters ---------------------------------------------------------------------------

bool CHarvik::bFindActorsInVicinityCallback_Activatable(CActorBase* poActor) {
  CActor* actor = dynamic_cast<CActor*>(poActor);
  if (actor == nullptr || !actor->isEnabled()) return false;
  // The first matching type decides: a switch that cannot sync is rejected here without trying the
  // later casts.
  if (CAnimatedSwitch* animated = dynamic_cast<CAnimatedSwitch*>(actor)) return animated->bCanSync();
  if (CMultiStateSwitch* multi = dynamic_cast<CMultiStateSwitch*>(actor)) return multi->bCanSync();
  if (CMountableActor* gun = dynamic_cast<CMountableActor*>(actor)) return gun->bCanSync();
  return false;
}

bool CHarvik::bFindActorsInVicinityCallback_Counter(CActorBase* poActor) {
  // The cast drops anything that is not an AI character, so the filter can be run over actors of
  // mixed kinds.
  CAICharacter* enemy = poAICharacter(poActor);
  return enemy != nullptr && enemy->bCounterable(poFilterHero());
}

bool CHarvik::bFindActorsInVicinityCallback_Rescue(CActorBase* poActor) {
  CPOW* prisoner = dynamic_cast<CPOW*>(poActor);
  return prisoner != nullptr && prisoner->bRescuable();
}

bool CHarvik::bFindActorsInVicinityCallback_StealthKill(CActorBase* poActor) {
  CAICharacter* enemy = poAICharacter(poActor);
  return enemy != nullptr && enemy->bStealthKillable();
}

bool CHarvik::bFindActorsInVicinityCallback_Weaponize(CActorBase* poActor) {
  CAICharacter* enemy = poAICharacter(poActor);
  return enemy != nullptr && enemy->bWeaponizable(poFilterHero());
}

bool CHarvik::bFindActorsInVicinityCallback_WeaponizeThrow(CActorBase* poActor) {
  CAICharacter* enemy = poAICharacter(poActor);
  return enemy != nullptr && enemy->bThrowable(poFilterHero());
}

bool CHarvik::bFindActorsInVicinityTargetable_callback(CActorBase* poActor) {
  CActor* actor = dynamic_cast<CActor*>(poActor);
  return actor != nullptr && actor->bGetGameActorFlag(c_mGameActorFlag_Targetable);
}

// ---- Choosing the targets -----------------------------------------------------------------------

CActor* CHarvik::poActionTarget_FindNearest(float fRadius, bool (*filter)(CActorBase*)) {
  // The result buffer sits on the stack and its size is passed as the limit, so distances are
  // compared only among the actors the portal set returns, ten at most.
  CActorBase* apoFound[kNearestCandidates];
  // The previous hero is saved and put back rather than set to null, so a search started inside
  // another one leaves the outer search its own hero.
  CHarvik* const poPrevious = s_poSearchingHero;
  s_poSearchingHero = this;
  const int nFound =
      gPortalSet.findActorsInVicinity(getWorldPosition(), fRadius, apoFound, kNearestCandidates, 0xFFFFFFFFu, filter);
  s_poSearchingHero = poPrevious;
  CActor* poNearest = nullptr;
  float fNearest = 0.0f;
  for (int i = 0; i < nFound; ++i) {
    CActor* actor = dynamic_cast<CActor*>(apoFound[i]);
    if (actor == nullptr) continue;
    // Squared distances order the same way as real ones and need no root: an actor offset by (3,
    // 0, 4) scores 25 and beats one at (0, 0, 6) with 36. On a tie the actor found first is kept.
    const float fDistance = (actor->getWorldPosition() - getWorldPosition()).lengthSq();
    if (poNearest == nullptr || fDistance < fNearest) {
      poNearest = actor;
      fNearest = fDistance;
    }
  }
  return poNearest;
}

// Tells whether the hero may begin a counter or a grab: neither animation range may be active, and
// a running sync must have passed its range. Both the target choice and the press ask this, so a
// prompt and its button follow the same rule.
bool CHarvik::bActionTarget_Free() {
  if (m_modelInstance.bAnimation_InRange('o', 0) || m_modelInstance.bAnimation_InRange('i', 0)) return false;
  return !m_modelInstance.bSync_IsSyncing() || m_modelInstance.bSync_RangeOver();
}

bool CHarvik::bShieldGrabbable(const CShield& shield) const {
  // Range is measured flat on x and z, and height is tested separately. The shield must sit near
  // the grab height above the hero's position: with a grab height of 2 and an allowed difference
  // of 1, d.y from 1 to 3 passes.
  const CVector d = shield.getWorldPosition() - getWorldPosition();
  const float fRange = sGVar_fShield_GrabRange;
  if (d.x * d.x + d.z * d.z > fRange * fRange) return false;
  return std::fabs(d.y - sGVar_fShield_GrabHeight) <= sGVar_fShield_GrabHeightDiffAllowed;
}

// Returns the first hit in a fixed priority: stealth kill, counter, weaponize, throw, shield,
// prisoner, then switch or gun. A kind is searched only when the hero's current state accepts its
// event, so a distant stealth kill still outranks a switch within reach.
CActor* CHarvik::poPickInteractTarget() {
  if (m_poSM == nullptr) return nullptr;
  const SM& sm = *m_poSM;
  CActor* target = nullptr;
  // Stealth kills are looked for before the bActionTarget_Free test, so they stay on offer while
  // the hero's animation or sync rules out counters and grabs.
  if (sm.bStateHasEvent(E_ATTACK)) target = poActionTarget_FindNearest(kStealthKillRadius, bFindActorsInVicinityCallback_StealthKill);
  if (target != nullptr) return target;
  if (bActionTarget_Free()) {
    if (sm.bStateHasEvent(E_COUNTER)) target = poActionTarget_FindNearest(kCounterRadius, bFindActorsInVicinityCallback_Counter);
    if (target == nullptr && sm.bStateHasEvent(E_WEAPONIZE))
      target = poActionTarget_FindNearest(sGVar_fWeaponize_Radius, bFindActorsInVicinityCallback_Weaponize);
    if (target == nullptr && sm.bStateHasEvent(E_WEAPONIZE_THROW))
      target = poActionTarget_FindNearest(sGVar_fWeaponize_Radius, bFindActorsInVicinityCallback_WeaponizeThrow);
    if (target != nullptr) return target;
  }
  // The shield, prisoners, switches and guns all hang on this one event; without it the button has
  // no target left to offer.
  if (!sm.bStateHasEvent(E_SYNC)) return nullptr;
  CShield* shield = poGetShield();
  if (shield != nullptr && shield->eGetState() == c_eShieldState_Lying && bShieldGrabbable(*shield)) return shield;
  target = poActionTarget_FindNearest(CPOW::fGetRescueRadius(), bFindActorsInVicinityCallback_Rescue);
  if (target != nullptr) return target;
  return poActionTarget_FindNearest(sGVar_fActivateDistance, bFindActorsInVicinityCallback_Activatable);
}

// Translates a logical control into the slot index of the button bound to it. It gives -1 when the
// control is out of bounds, disabled, unmapped or not on a button, and callers must test for that
// before indexing.
int CHarvik::eGetPhysicalControlFromLogical(int eLogicalControl) {
  if (eLogicalControl < 0 || eLogicalControl > kLastLogicalControl) {
    REDTEXT(kActionTargetChannel, "CHarvik::eGetPhysicalControlFromLogical(%d): eLogicalControl OOB\n", eLogicalControl);
    return -1;
  }
  if (!gGame.m_abLogicalControlEnabled[eLogicalControl]) return -1;
  const SControlInstance* instance = poGetControlInstance();
  if (instance == nullptr || poGetPhysicalController() == nullptr) return -1;
  // The mapping table has its own length, which may be shorter than the number of logical
  // controls, so the index is checked again here.
  if (instance->m_poMappings == nullptr || eLogicalControl >= instance->m_nMappings) return -1;
  // Only a button has a slot: an axis or key mapping has no prompt to show.
  const SControlMapping& mapping = instance->m_poMappings[eLogicalControl];
  if (mapping.m_nType != kMappingButton) return -1;
  // The result indexes m_aoActionTarget, so a physical number outside the slots counts as no
  // button.
  return mapping.m_nPhysical >= 0 && mapping.m_nPhysical < kActionTargetCount ? mapping.m_nPhysical : -1;
}

// Rebuilds the slots from scratch on each call, except for live overrides. If both controls share
// one button, the platforming target takes the slot first and the interact target fills it only
// when it is still empty.
void CHarvik::vActionTarget_Update() {
  for (SActionTargetSlot& slot : m_aoActionTarget) {
    // An override whose actor is gone, disabled or dead is dropped here, so the slot can receive
    // an ordinary target within the same update.
    if (slot.bOverridden && bActionTargetLive(slot.hActor.ptr())) continue;
    slot.bOverridden = false;
    slot.hActor = CEntityHandle<CActor>();
  }
  const int nAction = eGetPhysicalControlFromLogical(eControlAction);
  if (nAction >= 0 && m_aoActionTarget[nAction].hActor.ptr() == nullptr)
    m_aoActionTarget[nAction].hActor = m_hPlatformingTarget;
  const int nInteract = eGetPhysicalControlFromLogical(eControlInteract);
  // The handle test comes first, so an overridden slot also spares the vicinity searches.
  if (nInteract >= 0 && m_aoActionTarget[nInteract].hActor.ptr() == nullptr)
    m_aoActionTarget[nInteract].hActor = CEntityHandle<CActor>(poPickInteractTarget());
  // Emptied slots are visited too, since that is what removes their old prompts.
  for (int nSlot = 0; nSlot < kActionTargetCount; ++nSlot) vActionTarget_UpdateVFX(nSlot);
}

// ---- Prompts ------------------------------------------------------------------------------------

const char* CHarvik::szActionTarget_GetVFX_PhysicalDefault(int ePhysicalControl) {
  for (const SPhysicalControlVFX& row : c_aoPhysicalControlVFXDefault)
    if (row.ePhysicalControl == ePhysicalControl) return row.szEffect;
  REDTEXT(kActionTargetChannel, "CHarvik::szActionTarget_GetVFX_PhysicalDefault(%d): ePhysicalControl unhandled\n",
          ePhysicalControl);
  return nullptr;
}

// Brings one slot's prompt in line with its target: finds the position, picks the effect, then
// either restarts the effect or moves the running one.
void CHarvik::vActionTarget_UpdateVFX(int nSlot) {
  if (nSlot < 0 || nSlot >= kActionTargetCount) return;
  SActionTargetSlot& slot = m_aoActionTarget[nSlot];
  CActor* target = slot.hActor.ptr();
  if (target == nullptr) {
    vVFXKill(slot.nEffect);
    slot.szEffect = nullptr;
    return;
  }
  // Jump and platforming targets share the prompt rules below, whichever of the two handles names
  // the actor.
  const bool bPlatforming = target == m_hPlatformingTarget.ptr() || target == m_hJumpTarget.ptr();
  CVector position = target->getWorldPosition();
  CBCCharacter* character = dynamic_cast<CBCCharacter*>(target);
  if (character != nullptr && (dynamic_cast<CAICharacter*>(target) || dynamic_cast<CPOW*>(target))) {
    CVector tag;
    // Only the height comes from the tag, so the prompt stays centred over the actor and does not
    // sway sideways with the animation. Without the tag, the actor's own position is used.
    if (character->m_modelInstance.bTag_GetWorldPos(c_szTag_ActionTargetVFX, tag)) position.y = tag.y;
  } else if (bPlatforming) {
    position = m_vecPromptAnchor;
  } else if (dynamic_cast<CAnimatedSwitch*>(target) || dynamic_cast<CMultiStateSwitch*>(target)) {
    position.y += sGVar_fButtonVFXOffset_AnimatedSwitchY;
  } else if (dynamic_cast<CMountableActor*>(target)) {
    position.y += sGVar_fButtonVFXOffset_MountableY;
  }
  // The global offset is added on top of the per-type one: a switch at height 10 with offsets of 3
  // and 1 shows its prompt at 14.
  position.y += sGVar_fButtonVFXOffset_GlobalY;

  // Null means no prompt. That is the outcome for a platforming target flagged Platform2 but not
  // Platform, and for a button missing from the table.
  const char* szWanted = nullptr;
  if (bPlatforming && target->bGetGameActorFlag(c_mGameActorFlag_Platform))
    szWanted = c_szVFX_ActionTarget_Platform;
  else if (!(bPlatforming && target->bGetGameActorFlag(c_mGameActorFlag_Platform2)))
    szWanted = szActionTarget_GetVFX_PhysicalDefault(nSlot);

  // Each slot remembers the prompt it shows: with one name for all slots, two prompts of
  // different buttons would restart each other every frame.
  const bool bRunning = slot.nEffect != 0 && gFx.isEffectActive(slot.nEffect);
  // Names are compared by address, which works because they come from constants in this file. An
  // effect that has ended by itself is started again while the target remains.
  if (!bRunning || slot.szEffect != szWanted) {
    vVFXKill(slot.nEffect);
    slot.szEffect = szWanted;
    if (szWanted != nullptr) vVFXPlay(slot.nEffect, szWanted, position, target->getOrientation());
    return;
  }
  gFx.setEffectPositionAndOrientation(slot.nEffect, position, target->getOrientation());
}

// Pins an actor to a control's button until it stops being live, is cleared or is replaced by
// another override. Nothing happens if the control has no usable button.
void CHarvik::vActionTarget_Override(CActor* poActor, int eLogicalControl) {
  if (poActor == nullptr) {
    REDTEXT(kActionTargetChannel, "CHarvik::vActionTarget_Override: poActor NULL\n");
    return;
  }
  const int nSlot = eGetPhysicalControlFromLogical(eLogicalControl);
  if (nSlot < 0) return;
  SActionTargetSlot& slot = m_aoActionTarget[nSlot];
  // Killing the effect and forgetting its name forces a fresh start, even if the new target uses
  // the same prompt as the old one.
  vVFXKill(slot.nEffect);
  slot.szEffect = nullptr;
  slot.hActor = CEntityHandle<CActor>(poActor);
  slot.bOverridden = true;
  vActionTarget_UpdateVFX(nSlot);
}

void CHarvik::vActionTarget_OverrideClear(CActor* poActor) {
  if (poActor == nullptr) return;
  for (int nSlot = 0; nSlot < kActionTargetCount; ++nSlot) {
    // The match is on the actor alone, so a slot filled by the ordinary choice is cleared as well.
    // The loop runs on because one actor may hold several slots.
    if (m_aoActionTarget[nSlot].hActor.ptr() != poActor) continue;
    m_aoActionTarget[nSlot].hActor = CEntityHandle<CActor>();
    m_aoActionTarget[nSlot].bOverridden = false;
    vActionTarget_UpdateVFX(nSlot);
  }
}

void CHarvik::vActionTarget_Clear() {
  for (SActionTargetSlot& slot : m_aoActionTarget) {
    // The effect must be killed before the slot is reset, because the reset wipes the id needed to
    // stop it.
    vVFXKill(slot.nEffect);
    slot = SActionTargetSlot();
  }
}

// ---- A press on a target's button ---------------------------------------------------------------

bool CHarvik::bActionTargetPressed(CActor* poActor) {
  if (m_poSM == nullptr || poActor == nullptr) return false;
  // Kept so that grabs and rescues can tell whether the event really moved the hero into another
  // state.
  const EState eBefore = m_poSM->m_eCurrentState;
  if (CAICharacter* enemy = dynamic_cast<CAICharacter*>(poActor)) {
    if (enemy->bStealthKillable()) {
      // The jet-boot boss is finished through his own paired move, offered only while the
      // hero stands ready for it; every other enemy is taken by the attack.
      if (dynamic_cast<CKolrath*>(enemy) != nullptr) {
        if (m_poSM->bStateHasEvent(E_BOSSSYNC)) {
          const char* szHero = nullptr;
          const char* szEnemy = nullptr;
          enemy->bAttemptStealthKill(this, szHero, szEnemy);
          return true;
        }
      } else if (m_poSM->bStateHasEvent(E_ATTACK)) {
        // The target is stored before the event goes out, so code run by the event already finds
        // it.
        m_hStealthKillTarget = CEntityHandle<CActor>(enemy);
        bProcessEvent(E_ATTACK, enemy);
        return true;
      }
    }
    const bool bFree = bActionTarget_Free();
    if (bFree && m_poSM->bStateHasEvent(E_COUNTER) && enemy->bCounterable(this)) {
      m_hCounterTarget = CEntityHandle<CActor>(enemy);
      m_poCounterTarget = enemy;
      bProcessEvent(E_COUNTER, enemy);
      return true;
    }
    // The enemy takes the grab and hands the hero his part of the pair.
    const struct {
      EEvent eEvent;
      bool (CAICharacter::*bOffered)(CActor*);
    } grabs[] = {{E_WEAPONIZE, &CAICharacter::bWeaponizable}, {E_WEAPONIZE_THROW, &CAICharacter::bThrowable}};
    for (const auto& grab : grabs) {
      if (!bFree || !m_poSM->bStateHasEvent(grab.eEvent) || !(enemy->*grab.bOffered)(this)) continue;
      m_hWeaponizeTarget = CEntityHandle<CActor>(enemy);
      // Acceptance by the enemy is not enough: the hero's own state must have changed too.
      // Otherwise the loop moves on to the throw, and after that the press is reported as unused.
      if (enemy->bProcessEvent(grab.eEvent, this) && m_poSM->m_eCurrentState != eBefore) return true;
    }
    return false;
  }
  if (CShield* shield = dynamic_cast<CShield*>(poActor)) {
    // The shield is called directly and no event passes through the hero's state machine, so there
    // is no state change to compare.
    shield->vPullFromWall();
    return true;
  }
  if (CPOW* prisoner = dynamic_cast<CPOW*>(poActor))
    return prisoner->bProcessEvent(E_RESCUE, this) && m_poSM->m_eCurrentState != eBefore;
  // Switches, guns and platforms end up here: they can hold a slot and show a prompt, but this
  // method starts nothing for them.
  return false;
}

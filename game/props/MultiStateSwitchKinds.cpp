/*
 * Builds six interactive props from the multi-state switch by filling in its fields and wrapping a
 * few of its operations. A factory sets the model, the trigger type and the home state; set-up
 * writes the effect and animation names a prop uses once more, replacing what the level put there,
 * and runs the switch's own set-up. After that the switch's state machine drives the prop. The
 * overrides here decide what an accepted hit does to it, or add a side effect to a change of state
 * and then call the switch's operation.
 */
#include "game/props/MultiStateSwitchKinds.h"

#include "entity/EntityClassType.h"
#include "game/flow/PersistentData.h"
#include "game/flow/SMTables.h"
#include "game/props/Pickup.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

int CFloorLever::fileVersion = 1;
int CRelicChest::fileVersion = 1;
int CToggleTimerButton::fileVersion = 1;
int CPressurePlate::fileVersion = 1;
int CArmoredCase::fileVersion = 1;
int CDispenser::fileVersion = 1;

namespace {

const char* const kLeverHeroAnimation = "characters\\pcs\\zarn_tights\\floorlever_pull_right.ani";
const char* const kLeverSetupAnimation = "objects\\floor_mounted_lever\\floorlever_pull_right.ani";
const char* const kLeverGlow = "Objects\\floor_mounted_lever\\GlowA.lxa";
const char* const kChestHeroAnimation = "characters\\pcs\\zarn_tights\\relic_chest_open.ani";
const char* const kButtonGlowA = "Objects\\buttons_toggle_timer\\GlowA.lxa";
const char* const kButtonGlowB = "Objects\\buttons_toggle_timer\\GlowB.lxa";
const char* const kPlateGlow = "Objects\\pressure_plate\\GlowA.lxa";
const char* const kPlateTransition = "Objects\\pressure_plate\\Trans_AB.lxa";
const char* const kDispenserGlowA = "Objects\\dispenser\\GlowA.lxa";
const char* const kDispenserGlowB = "Objects\\dispenser\\GlowB.lxa";
const char* const kDispenserExplode = "Objects\\dispenser\\DispenserExplode.lxa";
const char* const kDispenserDeathSound = "Play_PowerBox_Death";
// The relic leaves the chest straight up at this speed.
const float kChestRelicSpeed = 20.0f;
// The armoured case is drawn by its third reference point, well ahead of what it holds.
const int kCaseSortType = 3;
const float kCaseSortBias = -1000.0f;

// Every kind registers the same way: after the switch, exported under its own name.
void registerSwitchKind(CEntityClassType& type, CEntityClassTypeRegistry* registry, const char* name) {
  // The result is not needed because the kinds that come through here add no properties. The timer
  // button and the armoured case do add one, so they test the result and register themselves.
  type.registerClass(registry);
  OstrelVirtualMachine::exportClass(name, "CMultiStateSwitch", -1);
}

}  // namespace

// Each entry is a local static built at its first use, so the switch's entry it takes as parent
// exists by then, whatever order the program's globals start in. The unqualified fileVersion is
// looked up inside the class's own member function, so it names that class's number and not the
// inherited one.
#define SWITCH_KIND_REGISTRY(Class)                                                                          \
  CEntityClassType& Class::registryEntry() {                                                                 \
    static CEntityClassType type(#Class, &Class::create, &fileVersion, 1, &CMultiStateSwitch::registryEntry(), \
                                 sizeof(Class), nullptr);                                                    \
    return type;                                                                                             \
  }

SWITCH_KIND_REGISTRY(CFloorLever)
SWITCH_KIND_REGISTRY(CRelicChest)
SWITCH_KIND_REGISTRY(CToggleTimerButton)
SWITCH_KIND_REGISTRY(CPressurePlate)
SWITCH_KIND_REGISTRY(CArmoredCase)
SWITCH_KIND_REGISTRY(CDispenser)

#undef SWITCH_KIND_REGISTRY

// ---- Floor lever ---------------------------------------------------------------------------

CEntity* CFloorLever::create() {
  CFloorLever* s = new CFloorLever;
  s->modelFileName = "objects\\floor_mounted_lever\\floor_lever.dfm";
  s->activationType = eActivationHeroUse;
  s->m_nInitialState = 0;
  s->m_szHeroSyncAnimAB = kLeverHeroAnimation;
  s->m_szEffectState1 = kLeverGlow;
  s->isActorActivatable = true;
  return s;
}

void CFloorLever::initClass(CEntityClassTypeRegistry* registry) {
  registerSwitchKind(registryEntry(), registry, "CFloorLever");
}

bool CFloorLever::setup(String& error, CStrList& warnings) {
  // Written before the switch's set-up so that it works with these names; the animation put in by
  // create() is replaced here too.
  m_szHeroSyncAnimAB = kLeverSetupAnimation;
  m_szEffectState1 = kLeverGlow;
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  // Set only after the switch's set-up has succeeded, so during that call the field still holds
  // what the level gave it.
  activationType = eActivationHeroUse;
  return true;
}

// ---- Relic chest ---------------------------------------------------------------------------

CEntity* CRelicChest::create() {
  CRelicChest* s = new CRelicChest;
  s->modelFileName = "objects\\relic_chest\\relic_chest.dfm";
  s->activationType = eActivationHeroUse;
  s->m_nInitialState = 0;
  s->m_szHeroSyncAnimAB = kChestHeroAnimation;
  s->m_szEffectState1 = "";
  s->m_szEffectState2 = "";
  s->isActorActivatable = true;
  return s;
}

void CRelicChest::initClass(CEntityClassTypeRegistry* registry) {
  registerSwitchKind(registryEntry(), registry, "CRelicChest");
}

bool CRelicChest::setup(String& error, CStrList& warnings) {
  m_szHeroSyncAnimAB = kChestHeroAnimation;
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  activationType = eActivationHeroUse;
  return true;
}

bool CRelicChest::loadState(CInStream& stream, String& error) {
  if (m_poStateMachine && gPersistentData && gPersistentData->getRelicsCollected() > 0) {
    // Raised before the change of state so that the flag is already set when the dead state is
    // entered.
    m_bSilentDeath = true;
    m_poStateMachine->s(S_DEAD);
  }
  // Reached on both paths, so the saved record is read from the stream even for a chest just put
  // in S_DEAD.
  return CMultiStateSwitch::loadState(stream, error);
}

// The relic is made when the opening transition is left, not when it starts, and whichever state
// follows. The switch's own exit operation runs last.
void CRelicChest::exitStateState1to2() {
  CPickup::vCreateMultipleFromActor(c_ePickup_Relic, 1, 0.0f, this, 0.0f, static_cast<float>(-M_PI / 2.0),
                                    kChestRelicSpeed, false, CVector(0.0f, 0.0f, 0.0f));
  vSetGameActorFlagSecret(false);
  CMultiStateSwitch::exitStateState1to2();
}

// ---- Toggle and timer button ---------------------------------------------------------------

CEntity* CToggleTimerButton::create() {
  CToggleTimerButton* s = new CToggleTimerButton;
  s->modelFileName = "objects\\buttons_toggle_timer\\buttons_toggle_timer.dfm";
  s->activationType = eActivationDamage;
  s->m_nInitialState = 1;
  s->m_szEffectState1 = kButtonGlowA;
  s->m_szEffectState2 = kButtonGlowB;
  // The class has no constructor of its own, so the flag gets its first value here.
  s->m_bTimerSwitch = false;
  return s;
}

void CToggleTimerButton::initClass(CEntityClassTypeRegistry* registry) {
  // The property is added only when registration succeeds, while the script export below is made
  // on each call.
  if (registryEntry().registerClass(registry))
    registryEntry().add(CEntityProperty::kTypeBool, "Is this a timer item?", "m_bTimerSwitch",
                        ENTITY_MEMBER_OFFSET(CToggleTimerButton, m_bTimerSwitch), true, 1);
  OstrelVirtualMachine::exportClass("CToggleTimerButton", "CMultiStateSwitch", -1);
}

bool CToggleTimerButton::setup(String& error, CStrList& warnings) {
  m_szEffectState1 = kButtonGlowA;
  m_szEffectState2 = kButtonGlowB;
  // Copied before the switch's set-up, which would otherwise run with the old value:
  // m_bTimerSwitch is the editable property, m_bIsTimer the switch's own flag.
  m_bIsTimer = m_bTimerSwitch;
  return CMultiStateSwitch::setup(error, warnings);
}

// A refused hit returns false and costs no hit points. An accepted one is reported as taken and
// costs hit points even when it leads to no transition.
bool CToggleTimerButton::getHurt(SDamageInfo& damage) {
  if (eGetCurrentState() == S_STATE0 || m_bInvulnerable) return false;
  if (!bDamageAccepted(damage, false, true)) return false;
  // The restart sends no event, so the machine stays in S_STATE2 and no exit or set-up operation
  // runs. The rate is the inverse of the reset time: a reset time of 4 gives 0.25, so the
  // animation lasts four times as long as at rate 1. A reset time of 0 or less plays it at rate 1
  // and avoids the division.
  if (bHitWouldTransition()) {
    // A running timer is shot again: its count-down starts over, its timer does not.
    if (m_bIsTimer && eGetCurrentState() == S_STATE2)
      playSwitchAnimation("idle_b", false, m_fResetTime > 0.0f ? 1.0f / m_fResetTime : 1.0f);
    else
      bSendEvent(E_TRANSITION);
  }
  takeHitPoints(damage);
  damage.damageTaken = true;
  return true;
}

// ---- Pressure plate ------------------------------------------------------------------------

CEntity* CPressurePlate::create() {
  CPressurePlate* s = new CPressurePlate;
  s->modelFileName = "objects\\pressure_plate\\pressure_plate.dfm";
  s->activationType = eActivationTouch;
  s->m_nInitialState = 1;
  s->m_szEffectState1 = kPlateGlow;
  s->m_szEffect1to2 = kPlateTransition;
  return s;
}

void CPressurePlate::initClass(CEntityClassTypeRegistry* registry) {
  registerSwitchKind(registryEntry(), registry, "CPressurePlate");
}

bool CPressurePlate::setup(String& error, CStrList& warnings) {
  // Only the effect names are forced; unlike the lever's set-up, this one does not write
  // activationType.
  m_szEffectState1 = kPlateGlow;
  m_szEffect1to2 = kPlateTransition;
  return CMultiStateSwitch::setup(error, warnings);
}

// ---- Armoured case -------------------------------------------------------------------------

CEntity* CArmoredCase::create() {
  CArmoredCase* s = new CArmoredCase;
  s->modelFileName = "objects\\armored_case\\armored_case.dfm";
  s->activationType = eActivationHeroUse;
  // The case rests closed in S_STATE1, and S_STATE2 is its open state; the two state overrides
  // below rely on this.
  s->m_nInitialState = 1;
  s->oneShot = true;
  s->m_nSortType = kCaseSortType;
  s->m_fSortBias = kCaseSortBias;
  return s;
}

void CArmoredCase::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry))
    registryEntry().add(CEntityProperty::kTypeHActor, "Protected Actor", "containedActor",
                        ENTITY_MEMBER_OFFSET(CArmoredCase, containedActor), true, sizeof(CEntityHandle<CActor>));
  OstrelVirtualMachine::exportClass("CArmoredCase", "CMultiStateSwitch", -1);
}

bool CArmoredCase::setup(String& error, CStrList& warnings) {
  if (!CMultiStateSwitch::setup(error, warnings)) return false;
  // Protection has to be switched on here because no override for S_STATE1 does it. The handle is
  // tested at each use, so a case without an actor works too.
  if (CActor* actor = containedActor.ptr()) setActorInVulnerable(actor, true);
  return true;
}

// Lifts the protection before the switch's own work for the open state. exitStateState2 is the
// counterpart, and the two must stay paired or the actor keeps the wrong setting.
void CArmoredCase::setupStateState2() {
  if (CActor* actor = containedActor.ptr()) setActorInVulnerable(actor, false);
  CMultiStateSwitch::setupStateState2();
}

void CArmoredCase::exitStateState2() {
  // Does not look at which state follows, so each way out of S_STATE2 restores the protection.
  if (CActor* actor = containedActor.ptr()) setActorInVulnerable(actor, true);
  CMultiStateSwitch::exitStateState2();
}

// ---- Dispenser -----------------------------------------------------------------------------

CEntity* CDispenser::create() {
  CDispenser* s = new CDispenser;
  s->modelFileName = "objects\\dispenser\\dispenser.dfm";
  s->activationType = eActivationDamage;
  s->m_nInitialState = 0;
  s->m_szEffectState1 = kDispenserGlowA;
  s->m_szEffectState2 = kDispenserGlowB;
  s->m_szEffectDeath = kDispenserExplode;
  s->m_szSoundDeath = kDispenserDeathSound;
  return s;
}

void CDispenser::initClass(CEntityClassTypeRegistry* registry) {
  registerSwitchKind(registryEntry(), registry, "CDispenser");
}

bool CDispenser::setup(String& error, CStrList& warnings) {
  // Set before the switch's set-up, unlike the lever's, so that call already sees a
  // damage-triggered prop.
  activationType = eActivationDamage;
  m_szEffectState1 = kDispenserGlowA;
  m_szEffectState2 = kDispenserGlowB;
  m_szEffectDeath = kDispenserExplode;
  m_szSoundDeath = kDispenserDeathSound;
  return CMultiStateSwitch::setup(error, warnings);
}

bool CDispenser::getHurt(SDamageInfo& damage) {
  // No state refuses the hit: the dispenser at rest is destroyed by the first one.
  if (!bDamageAccepted(damage, false, false)) return false;
  // Hit points do not decide the destruction: E_DIE is sent whatever is left of them, so
  // damageThreshold sets how strong the hit must be. When bHitWouldTransition refuses, the hit
  // only costs hit points.
  if (bHitWouldTransition()) bSendEvent(E_DIE);
  takeHitPoints(damage);
  damage.damageTaken = true;
  return true;
}

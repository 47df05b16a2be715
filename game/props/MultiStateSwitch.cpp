/*
 * Runs a switch prop that rests in one of three states, passes between them through animated
 * transition states, and can end up dead. Script calls, touches, hits and expired timers become
 * events for the state machine the switch owns, and vSetupState, vProcessState and vExitState pick
 * the handler for the machine's current state. The process method updates the machine first, then
 * brings collision geometry, held effects and animation progress into line with the result. A
 * loaded state waits in m_eLoadedState until the start state is set up. One timer and one
 * triggered flag are shared by the touch, damage and automatic return logic.
 */
#include "game/props/MultiStateSwitch.h"

#include "actors/Trigger.h"
#include "anim/BlendChannel.h"
#include "anim/DeformableModel.h"
#include "anim/Skeleton.h"
#include "collision/CollisionInfo.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/SMTables.h"
#include "game/props/PhysicsObject.h"
#include "game/props/PropSupport.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/Path.h"
#include "physics/BodyRotation.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>
#include <new>

int CMultiStateSwitch::fileVersion = 1;

namespace {

const char* const kSwitchClassName = "CMultiStateSwitch";
// Two 4-byte words, the switch and the triggering actor, as packed by
// callEventCommandPassingThisAndTriggerActor. The two must change together.
const int kSwitchEventArgumentBytes = 8;
// Actor-base flags a switch sets at set-up: listed for rendering, collides, may process
// and always processes; the frame clears the last again.
const uint32_t kSwitchSetupActorFlags = 0x01 | 0x04 | 0x08 | 0x20;
const uint32_t kSwitchAlwaysProcessFlag = 0x20;
const unsigned long kSwitchGeomCategory = 0x10;
const unsigned long kSwitchGeomCollide = 0x210D7;
const int kSwitchPartNameSize = 32;
// Collision query purposes the switch answers in its own way, and the result-context word
// its melee and shot hits carry.
const int kSwitchPurposeMelee = 2;
const int kSwitchPurposeShot = 5;
const int kSwitchPurposeFloor = 8;
const int kSwitchHitContext = 1;

// Fetches the switch from the script argument block at the given byte offset. The proxies test the
// result and do nothing when it is null, so a bad script object never reaches a method call.
CMultiStateSwitch* switchThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CMultiStateSwitch>(offset, kSwitchClassName, method);
}

void CMultiStateSwitch_activate_proxy(void* block) {
  COstrelArguments args(block);
  if (CMultiStateSwitch* s = switchThis(args, 0, "activate")) s->activate();
}
// Block: result, object.
void CMultiStateSwitch_getCurrState_proxy(void* block) {
  COstrelArguments args(block);
  // The result occupies word 0, which pushes the object to byte offset 4. With no valid object the
  // result word is left unwritten.
  if (CMultiStateSwitch* s = switchThis(args, 4, "getCurrState")) args.setWord(0, static_cast<uint32_t>(s->getCurrState()));
}
void CMultiStateSwitch_deactivate_proxy(void* block) {
  COstrelArguments args(block);
  if (CMultiStateSwitch* s = switchThis(args, 0, "deactivate")) s->deactivate();
}
void CMultiStateSwitch_transition_proxy(void* block) {
  COstrelArguments args(block);
  if (CMultiStateSwitch* s = switchThis(args, 0, "transition")) s->transition();
}
void CMultiStateSwitch_ostrel_vReset_proxy(void* block) {
  COstrelArguments args(block);
  if (CMultiStateSwitch* s = switchThis(args, 0, "ostrel_vReset")) s->transition();
}
void CMultiStateSwitch_vTransition0to1_proxy(void* block) {
  COstrelArguments args(block);
  if (CMultiStateSwitch* s = switchThis(args, 0, "vTransition0to1")) s->vTransition0to1();
}
void CMultiStateSwitch_vTransition1to0_proxy(void* block) {
  COstrelArguments args(block);
  if (CMultiStateSwitch* s = switchThis(args, 0, "vTransition1to0")) s->vTransition1to0();
}
void CMultiStateSwitch_setAnimPlaybackRate_proxy(void* block) {
  COstrelArguments args(block);
  // The object takes bytes 0 to 3, so the float argument starts at byte 4. This layout has to
  // agree with the signature string exported in initClass.
  if (CMultiStateSwitch* s = switchThis(args, 0, "setAnimPlaybackRate")) s->setAnimPlaybackRate(args.number(4));
}

bool isSwitchTransitionState(EState state) {
  return state == S_STATE0TO1 || state == S_STATE1TO2 || state == S_STATE2TO1 || state == S_STATE1TO0 ||
         state == S_STATE0TO2 || state == S_STATE2TO0;
}

// Looks the value up in the machine's own state table, so a state added there is accepted by
// loadState with no change here.
bool isSwitchMachineState(int state) {
  const SSM_Table& table = SM_MultiStateSwitch::tables();
  for (int i = 0; i < table.nStateCount; ++i)
    if (table.aeState[i] == state) return true;
  return false;
}

}  // namespace

// ---- Class registration -------------------------------------------------------------------

CEntityClassType& CMultiStateSwitch::registryEntry() {
  // A function-local static is built on first use, so the parent's registryEntry() call in the
  // arguments makes the parent entry exist first, whatever order the source files are initialised
  // in.
  static CEntityClassType type("CMultiStateSwitch", &CMultiStateSwitch::create, &fileVersion, 1,
                               &CAnimatedActor::registryEntry(), sizeof(CMultiStateSwitch), nullptr);
  return type;
}

void CMultiStateSwitch::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CMultiStateSwitch S;
  // Each entry binds a label and a property name to a member's offset and byte size. The sizes are
  // written by hand for the plain types, 4 for int and float and 1 for bool, so a change of a
  // member's type has to be repeated here.
  type.add(P::kTypeString, "Actor Classes", "allowedActorClasses", ENTITY_MEMBER_OFFSET(S, allowedActorClasses), true,
           sizeof(DynamicString));
  type.add(P::kTypeCString, "Actor name filter wildcard", "filterBaseName", ENTITY_MEMBER_OFFSET(S, filterBaseName),
           true, kFilterNameSize);
  type.add(P::kTypeInt, "Hero filter", "filterHeroExclusive", ENTITY_MEMBER_OFFSET(S, filterHeroExclusive), true, 4);
  type.add(P::kTypeInt, "Dead filter", "filterDeadExclusive", ENTITY_MEMBER_OFFSET(S, filterDeadExclusive), true, 4);
  type.add(P::kTypeInt, "SBS active filter", "filterSBSActiveExclusive",
           ENTITY_MEMBER_OFFSET(S, filterSBSActiveExclusive), true, 4);
  type.add(P::kTypeInt, "Activation Type", "activationType", ENTITY_MEMBER_OFFSET(S, activationType), true, 4);
  type.add(P::kTypeEventCommand, "Zero State Event", "zeroStateEvent", ENTITY_MEMBER_OFFSET(S, zeroStateEvent), true,
           sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "One State Event", "oneStateEvent", ENTITY_MEMBER_OFFSET(S, oneStateEvent), true,
           sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "On Activate Event", "ActivateEvent", ENTITY_MEMBER_OFFSET(S, ActivateEvent), true,
           sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "Death Event(if we can die..)", "DeathEvent", ENTITY_MEMBER_OFFSET(S, DeathEvent),
           true, sizeof(CEventCommand));
  type.add(P::kTypeBool, "Retrigger Events on reload?", "retriggerEvents", ENTITY_MEMBER_OFFSET(S, retriggerEvents),
           true, 1);
  type.add(P::kTypeBool, "Is targetable ?", "target", ENTITY_MEMBER_OFFSET(S, target), true, 1);
  type.add(P::kTypeUnsigned, "Damage Types", "damageTypes", ENTITY_MEMBER_OFFSET(S, damageTypes), true, 4);
  type.add(P::kTypeInt, "Threshold", "damageThreshold", ENTITY_MEMBER_OFFSET(S, damageThreshold), true, 4);
  type.add(P::kTypeInt, "Max Hit-points", "maxHitPoints", ENTITY_MEMBER_OFFSET(S, maxHitPoints), true, 4);
  type.add(P::kTypeInt, "Caused by environment filter (not from actor)", "causedByEnvironment",
           ENTITY_MEMBER_OFFSET(S, causedByEnvironment), true, 4);
  type.add(P::kTypeBool, "Is one shot ?", "oneShot", ENTITY_MEMBER_OFFSET(S, oneShot), true, 1);
  type.add(P::kTypeFloat, "Reset Time", "m_fResetTime", ENTITY_MEMBER_OFFSET(S, m_fResetTime), true, 4);
  type.add(P::kTypeBool, "Align Collision to bones??", "m_bBoneAlign", ENTITY_MEMBER_OFFSET(S, m_bBoneAlign), true, 1);
  type.add(P::kTypeInt, "Initial State", "m_nInitialState", ENTITY_MEMBER_OFFSET(S, m_nInitialState), true, 4);
  type.add(P::kTypeBool, "Can we Walk on this?", "m_bIsGround", ENTITY_MEMBER_OFFSET(S, m_bIsGround), true, 1);
}

void CMultiStateSwitch::initClass(CEntityClassTypeRegistry* registry) {
  // Properties are added only when registerClass reports success, which keeps a refused
  // registration from adding them to the entry.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass(kSwitchClassName, "CAnimatedActor", -1);
  // The table is static, so its entries stay valid after initClass returns. Each signature string
  // must match the way its proxy reads the argument block.
  static const SOstrelNativeExport natives[] = {
      {"void activate()", CMultiStateSwitch_activate_proxy},
      {"int getCurrState()", CMultiStateSwitch_getCurrState_proxy},
      {"void deactivate()", CMultiStateSwitch_deactivate_proxy},
      {"void transition()", CMultiStateSwitch_transition_proxy},
      {"void ostrel_vReset()", CMultiStateSwitch_ostrel_vReset_proxy},
      {"void vTransition0to1()", CMultiStateSwitch_vTransition0to1_proxy},
      {"void vTransition1to0()", CMultiStateSwitch_vTransition1to0_proxy},
      {"void setAnimPlaybackRate(float fAnimPlaybackRate)", CMultiStateSwitch_setAnimPlaybackRate_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions(kSwitchClassName, natives);
}

// ---- Life cycle ---------------------------------------------------------------------------

CMultiStateSwitch::CMultiStateSwitch()
    : filterHeroExclusive(2),
      filterDeadExclusive(2),
      filterSBSActiveExclusive(2),
      activationType(eActivationScript),
      zeroStateEvent("void <actor>_zeroStateActivate(@CMultiStateSwitch trigger, @CActor triggerActor)",
                     kSwitchEventArgumentBytes),
      oneStateEvent("void <actor>_oneStateActivate(@CMultiStateSwitch trigger, @CActor triggerActor)",
                    kSwitchEventArgumentBytes),
      ActivateEvent("void <actor>_onActivate(@CMultiStateSwitch trigger, @CActor triggerActor)",
                    kSwitchEventArgumentBytes),
      DeathEvent("void <actor>_onDeath(@CMultiStateSwitch trigger, @CActor triggerActor)", kSwitchEventArgumentBytes),
      retriggerEvents(true),
      target(false),
      damageTypes(0xFFFFFFFFu),
      damageThreshold(0),
      maxHitPoints(100),
      causedByEnvironment(2),
      oneShot(false),
      m_fResetTime(5.0f),
      m_bBoneAlign(false),
      m_nInitialState(0),
      m_bIsGround(true),
      m_poStateMachine(nullptr),
      m_fHitPoints(0.0f),
      m_bIsTimer(false),
      m_bCollisionEnabled(true),
      m_bSilentDeath(false),
      m_nEffectState1(0),
      m_nEffectState2(0),
      m_nAnimChannel(0),
      m_fAnimProgress(-1.0f),
      m_fAnimEndFrame(-1.0f),
      m_nGeomCount(0),
      m_fTimer(0.0f),
      m_eInitialState(S_STATE0),
      m_bZeroStateEventSent(false),
      m_bOneStateEventSent(false),
      m_bActivateEventSent(false),
      bDeathEventSent(false),
      m_bReloaded(false),
      m_bSyncing(false),
      m_bContactThisFrame(false),
      m_bContactLastFrame(false),
      m_fAnimPlaybackRate(1.0f),
      m_bTriggered(false),
      m_bInvulnerable(false),
      m_eLoadedState(S_INVALID) {
  allowedActorClasses = "CActor";
  std::snprintf(filterBaseName, sizeof filterBaseName, "*");
  for (int i = 0; i < kMaxGeoms; ++i) m_apoGeom[i] = nullptr;
  // The nothrow form returns null on failure instead of throwing, which is what makes the check
  // that follows reachable.
  m_poStateMachine = new (std::nothrow) SM_MultiStateSwitch;
  if (!m_poStateMachine) GTFO("CMultiStateSwitch - Out of memory");
}

// The switch owns both its geoms and its state machine. Pointers handed out by poGetStateMachine
// are dead after this.
CMultiStateSwitch::~CMultiStateSwitch() {
  destroyCollision();
  delete m_poStateMachine;
}

int CMultiStateSwitch::getMemorySizeInBytes() {
  // The state machine is a separate heap allocation, so its size is added to what the base class
  // reports.
  return CAnimatedActor::getMemorySizeInBytes() + static_cast<int>(sizeof(SM_MultiStateSwitch));
}

SM* CMultiStateSwitch::poGetStateMachine() const { return m_poStateMachine; }

EState CMultiStateSwitch::eGetCurrentState() const { return m_poStateMachine->m_eCurrentState; }

bool CMultiStateSwitch::bReportState(String& state) const {
  state.printf("%s", szStateName(eGetCurrentState()));
  return true;
}

// Prepares the switch for use and can be run again: animation progress, the loaded state and the
// triggered flag are reset, and old geoms and held effects are removed before new ones are made.
// The first failing step returns false and leaves the later ones undone.
bool CMultiStateSwitch::setup(String& error, CStrList& warnings) {
  if (!CAnimatedActor::setup(error, warnings)) return false;
  if (!m_poStateMachine->setup(error, warnings)) return false;
  m_poStateMachine->m_pOwner = this;

  m_actorFlags |= kSwitchSetupActorFlags;
  if (m_oModelInstance.getModelPtr()) setBoundingBox(*m_oModelInstance.getGoodBoundingBox());

  // The same list is walked twice: names are cleaned for all four commands first, and each
  // command's setup, further down, then works on the cleaned name.
  CEventCommand* const events[] = {&zeroStateEvent, &oneStateEvent, &ActivateEvent, &DeathEvent};
  for (CEventCommand* event : events) cleanPropEventName(*event);

  m_nAnimChannel = 0;
  m_fAnimProgress = -1.0f;
  m_fAnimEndFrame = -1.0f;
  m_eLoadedState = S_INVALID;
  m_bTriggered = false;

  const DynamicString* const effects[] = {&m_szEffectState1, &m_szEffectState2, &m_szEffectDeath, &m_szEffect1to2,
                                          &m_szEffect2to1};
  for (const DynamicString* effect : effects)
    if (!effect->isEmpty() && !gFx.cacheEffect(*effect, error, warnings)) return false;
  if (!m_szSoundDeath.isEmpty()) m_hDeathSound.cache(m_szSoundDeath);

  for (CEventCommand* event : events)
    if (!event->setup(error)) return false;

  // Has to come before setupCollision, which skips slots that are already filled and would
  // otherwise keep the geoms of an earlier setup.
  destroyCollision();
  vVFXKill(m_nEffectState1);
  vVFXKill(m_nEffectState2);
  if (m_bCollisionEnabled && !setupCollision(error, warnings)) {
    warnings.add("Collision setup problem...");
    return false;
  }
  setupPartsShown();
  return true;
}

// Disabling kills both held effects. Enabling starts none here; startHeldEffect does that when
// state 1 or state 2 is next set up.
void CMultiStateSwitch::onEnabled(bool bEnabled) {
  CAnimatedActor::onEnabled(bEnabled);
  if (bEnabled) return;
  vVFXKill(m_nEffectState1);
  vVFXKill(m_nEffectState2);
}

// ---- Parts and collision ------------------------------------------------------------------

void CMultiStateSwitch::setupPartsShown() {
  // Without a model the count is zero and both loops are skipped, so getPartCount is not asked of
  // an empty instance.
  const int count = m_oModelInstance.getModelPtr() ? m_oModelInstance.getPartCount() : 0;
  for (int i = 0; i < count; ++i) m_oModelInstance.setPartStatus(i, true);
  // Everything was made visible first, so this pass only has to hide. A part whose name contains
  // "dead" is hidden until showDeadParts runs, and one containing "timer" is hidden unless
  // m_bIsTimer is set.
  for (int i = 0; i < count; ++i) {
    char name[kSwitchPartNameSize];
    propPartName(m_oModelInstance, i, name, sizeof name);
    if ((!m_bIsTimer && simplePatternMatch("*timer*", name, false)) || simplePatternMatch("*dead*", name, false))
      m_oModelInstance.setPartStatus(i, false);
  }
}

// Sets the visibility of every part outright: names containing "dead" or "const" are shown and the
// rest hidden. A part that should survive the switch's death therefore needs "const" in its name.
void CMultiStateSwitch::showDeadParts() {
  const int count = m_oModelInstance.getModelPtr() ? m_oModelInstance.getPartCount() : 0;
  for (int i = 0; i < count; ++i) {
    char name[kSwitchPartNameSize];
    propPartName(m_oModelInstance, i, name, sizeof name);
    m_oModelInstance.setPartStatus(i, simplePatternMatch("*dead*", name, false) ||
                                          simplePatternMatch("*const*", name, false));
  }
}

// Creates a geom for each part whose name contains "_platform" or "_col". The slot index is the
// part index, so parts numbered kMaxGeoms or higher get no geom.
bool CMultiStateSwitch::setupCollision(String& error, CStrList& warnings) {
  const int count = m_oModelInstance.getModelPtr() ? m_oModelInstance.getPartCount() : 0;
  for (int i = 0; i < count && i < kMaxGeoms; ++i) {
    // A filled slot is kept, so a geom is not replaced, and its pointer not lost, if this runs
    // without destroyCollision first.
    if (m_apoGeom[i]) continue;
    char name[kSwitchPartNameSize];
    propPartName(m_oModelInstance, i, name, sizeof name);
    // Tested on its own because only platform parts get the contact callback below, the route by
    // which this file reports touches to notifyContact.
    const bool bPlatform = simplePatternMatch("*_platform*", name, false);
    if (!bPlatform && !simplePatternMatch("*_col*", name, false)) continue;
    ++m_nGeomCount;
    m_apoGeom[i] = createPropPartGeom(m_oModelInstance, i, this, kSwitchGeomCategory, kSwitchGeomCollide);
    if (!m_apoGeom[i]) {
      error.printf("CMultiStateSwitch::setupCollision - no geom for part %s", name);
      return false;
    }
    if (bPlatform) GeomSetNotifyContactCallback(m_apoGeom[i], &CMultiStateSwitch::platformContactCallback);
  }
  // Places the new geoms now rather than leaving them where they were created until the next
  // process call.
  updateGeo(0.0f);
  return true;
}

// Clears each slot as well as destroying its geom: setupCollision treats a non-null slot as done,
// and a second destroyCollision would otherwise destroy the same geom twice.
void CMultiStateSwitch::destroyCollision() {
  for (int i = 0; i < kMaxGeoms; ++i) {
    GeomDestroy(m_apoGeom[i]);
    m_apoGeom[i] = nullptr;
  }
  m_nGeomCount = 0;
}

void CMultiStateSwitch::updateGeo(float dt) {
  if (!m_bCollisionEnabled) return;
  updatePropPartGeoms(m_apoGeom, m_nGeomCount < kMaxGeoms ? m_nGeomCount : kMaxGeoms, m_oModelInstance, *this,
                      m_bBoneAlign);
}

void CMultiStateSwitch::platformContactCallback(void* context, const dxJointContactGroup* group) {
  // The cast is unchecked, so the context registered with a geom must be a CActor pointer.
  static_cast<CActor*>(context)->notifyContact(group);
}

// ---- Frame --------------------------------------------------------------------------------

void CMultiStateSwitch::process(float dt) {
  // The flag set in setup guarantees processing up to this point. From here on the switch gives up
  // its claim to be processed unconditionally.
  m_actorFlags &= ~kSwitchAlwaysProcessFlag;
  // Runs before the rest so that geoms, effects and progress below reflect a state change made in
  // this same frame.
  m_poStateMachine->vUpdate(dt);
  updateGeo(dt);
  if (m_nEffectState1 != 0 && gFx.isEffectActive(m_nEffectState1))
    gFx.setEffectPositionAndOrientation(m_nEffectState1, m_vecWorldPosition, m_oOrientation);
  if (m_nEffectState2 != 0 && gFx.isEffectActive(m_nEffectState2))
    gFx.setEffectPositionAndOrientation(m_nEffectState2, m_vecWorldPosition, m_oOrientation);
  m_fAnimEndFrame = m_oModelInstance.fAnimation_GetEndFrameCurrent(m_nAnimChannel);
  const CBlendChannel* channel = m_oModelInstance.poAnimation_GetBlendChannel(m_nAnimChannel);
  // Skips the division when there is no channel or the end frame is not positive; m_fAnimProgress
  // then keeps its previous value. Frame 15 of 30 gives 0.5, and frame 33 of 30 is clamped to 1.
  if (channel && m_fAnimEndFrame > 0.0f) {
    m_fAnimProgress = channel->m_frame / m_fAnimEndFrame;
    if (m_fAnimProgress > 1.0f) m_fAnimProgress = 1.0f;
  }
  CAnimatedActor::process(dt);
  if (m_oModelInstance.getModelPtr()) setBoundingBox(*m_oModelInstance.getGoodBoundingBox());
}

// Handles moves the switch makes by itself: leaving the home state after a touch, and returning to
// it after the reset time. Nothing happens in S_STATE0 or for a switch the hero uses, so neither
// the timer nor the contact flags change there.
void CMultiStateSwitch::processAutonomy(float dt) {
  const EState state = eGetCurrentState();
  if (state == S_STATE0 || activationType == eActivationHeroUse) return;
  if (activationType == eActivationTouch) {
    // A touch acts only while the switch rests in its home state. The flag is cleared once the
    // event is sent, so one touch gives one transition, and the contact flags are shifted because
    // this path returns early.
    if (m_bTriggered && state == m_eInitialState) {
      bSendEvent(E_TRANSITION);
      m_bTriggered = false;
      m_bContactLastFrame = m_bContactThisFrame;
      m_bContactThisFrame = false;
      return;
    }
  } else {
    m_bTriggered = false;
  }
  // A one-shot switch still answers the touch above but does not come back on its own, so it
  // leaves before any of the return logic.
  if (oneShot) return;
  if (activationType == eActivationTouch) {
    // While the switch is home, heading home or in a transition there is nothing to return from.
    // The contact flags are left as they are on this path.
    if (bAtOrGoingToInitialState() || isSwitchTransitionState(state)) return;
    // A reset time shorter than the frame returns only once the touching has stopped.
    const bool bReturn = m_fResetTime >= dt
                             ? m_fTimer >= m_fResetTime
                             : m_fTimer >= m_fResetTime && !m_bContactThisFrame && m_bContactLastFrame;
    if (bReturn) {
      bSendEvent(E_TRANSITION);
      // Drops any touch that arrived while the switch was away from home; left set, it would send
      // the switch off again as soon as it got back.
      m_bTriggered = false;
      m_fTimer = 0.0f;
    }
    // Only a timer switch counts here. For the others processStateState1 and processStateState2
    // advance the same m_fTimer, and counting in both places would halve the wait.
    if (m_bIsTimer) m_fTimer += dt;
    m_bContactLastFrame = m_bContactThisFrame;
    m_bContactThisFrame = false;
    return;
  }
  if (bAtOrGoingToInitialState()) return;
  if (m_bIsTimer) {
    m_fTimer += dt;
  } else if (m_fTimer >= m_fResetTime) {
    bSendEvent(E_TRANSITION);
    m_fTimer = 0.0f;
    // The flag was cleared above, so this sets it. Until a later call clears it again,
    // bHitWouldTransition answers false and a hit causes no further transition.
    m_bTriggered = !m_bTriggered;
  }
}

// ---- Queries, touch and damage ------------------------------------------------------------

bool CMultiStateSwitch::collideWithMe(CCollisionInfo& info) {
  // Floor queries hit only when m_bIsGround allows it. Melee and shot queries mark the result, and
  // other purposes test the model without a mark.
  switch (info.m_nPurpose) {
    case kSwitchPurposeFloor:
      return m_bIsGround && collideWithMySkeletalModel(info, m_oModelInstance);
    case kSwitchPurposeMelee:
    case kSwitchPurposeShot: {
      // The mark is in place while the model is tested, then cleared from the query so it does not
      // carry over to whatever uses the same info next. On a hit it is written to the result
      // explicitly.
      info.m_context.m_nSurface = kSwitchHitContext;
      const bool bHit = collideWithMySkeletalModel(info, m_oModelInstance);
      info.m_context.m_nSurface = 0;
      if (bHit) info.getResult()->m_context.m_nSurface = kSwitchHitContext;
      return bHit;
    }
    default: {
      const bool bHit = collideWithMySkeletalModel(info, m_oModelInstance);
      info.m_context.m_nSurface = 0;
      return bHit;
    }
  }
}

// Records a touch but sends no event; processAutonomy acts on it later. The switch may be either
// geom of the pair, so both orders are tried, and a group that does not involve it is ignored.
void CMultiStateSwitch::notifyContact(const dxJointContactGroup* group) {
  if (activationType != eActivationTouch || !group) return;
  CActor* other = nullptr;
  if (GeomGetActor(group->m_apoGeom[0]) == this) other = GeomGetActor(group->m_apoGeom[1]);
  else if (GeomGetActor(group->m_apoGeom[1]) == this) other = GeomGetActor(group->m_apoGeom[0]);
  else return;
  if (!other || !isValidOriginator(other)) return;
  m_bTriggered = true;
  // Restarts the reset count, so continued contact holds a touch switch away from home.
  m_fTimer = 0.0f;
  m_bContactThisFrame = true;
}

// Lets an accepted hit trigger a transition and then charges the hit points. In S_STATE0 or while
// invulnerable it returns before bDamageAccepted, so damage.damageTaken is not even reset in those
// cases.
bool CMultiStateSwitch::getHurt(SDamageInfo& damage) {
  if (eGetCurrentState() == S_STATE0 || m_bInvulnerable) return false;
  if (!bDamageAccepted(damage, true, false)) return false;
  // A hit that finds the switch already triggered, or a one-shot away from home, causes no
  // transition but still costs hit points below.
  if (bHitWouldTransition()) bSendEvent(E_TRANSITION);
  takeHitPoints(damage);
  damage.damageTaken = true;
  return true;
}

// Applies the refusal tests in order and may change the damage record on the way: damageTaken is
// cleared first, and strength can be zeroed. Only switches activated by damage get past the first
// test.
bool CMultiStateSwitch::bDamageAccepted(SDamageInfo& damage, bool bConsultActor, bool bRefuseExplosion) {
  damage.damageTaken = false;
  if (activationType != eActivationDamage) return false;
  // All bits set means every damage type is accepted, and the flag lookup is skipped.
  if (damageTypes != 0xFFFFFFFFu && (damageTypes & propDamageTriggerFlag(damage.damageType)) == 0)
    return false;
  if (damage.strength < static_cast<float>(damageThreshold)) return false;
  // The strength is zeroed but the hit is not refused. The threshold was checked before this, so
  // such a hit can still cause a transition while costing only its continuousStrength.
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) damage.strength = 0.0f;
  if (bRefuseExplosion && damage.damageType == eDamageExplosion) return false;
  if (bConsultActor && !CAnimatedActor::getHurt(damage)) return false;
  CActor* attacker = damage.getWhoFired();
  // With an attacker, a setting of 1 refuses the hit; without one, 0 refuses it. The default of 2
  // accepts both kinds, though an attacker must still pass the originator filters.
  if (attacker) return causedByEnvironment != 1 && isValidOriginator(attacker);
  return causedByEnvironment != 0;
}

bool CMultiStateSwitch::bHitWouldTransition() const {
  if (oneShot) return eGetCurrentState() == m_eInitialState && !m_bTriggered;
  return !m_bTriggered;
}

// Hit points wrap rather than end the switch. With a maximum of 100 and 30 left, a hit of 40 gives
// -10 and refills to 100. The count also starts at 0, so the first hit refills it.
void CMultiStateSwitch::takeHitPoints(const SDamageInfo& damage) {
  m_fHitPoints -= damage.strength + damage.continuousStrength;
  if (m_fHitPoints <= 0.0f) m_fHitPoints = static_cast<float>(maxHitPoints);
}

bool CMultiStateSwitch::isValidOriginator(CActor* actor) const {
  return passesOriginatorFilters(actor, allowedActorClasses, filterBaseName, filterHeroExclusive, filterDeadExclusive,
                                 filterSBSActiveExclusive);
}

// Acts on the given actor, not on this switch. Each cast yields null for a different type or a
// null actor, so anything but a switch or a physics object is left alone.
void CMultiStateSwitch::setActorInVulnerable(CActor* actor, bool bValue) {
  if (CMultiStateSwitch* other = dynamic_cast<CMultiStateSwitch*>(actor))
    other->m_bInvulnerable = bValue;
  else if (CPhysicsObject* object = dynamic_cast<CPhysicsObject*>(actor))
    object->setAsInvulnerable(bValue);
}

// ---- Saved state --------------------------------------------------------------------------

int CMultiStateSwitch::getSaveStateSize() { return CAnimatedActor::getSaveStateSize() + kSaveStateBytes; }

// The order written here is the order loadState reads, with the base class data last. A field
// added here needs the same place in loadState and its bytes counted in kSaveStateBytes.
void CMultiStateSwitch::saveState(COutStream& stream) {
  propWriteInt32(stream, eGetCurrentState());
  propWriteInt32(stream, static_cast<int32_t>(m_mGameActorFlags));
  propWriteBool(stream, bDeathEventSent);
  propWriteBool(stream, m_bActivateEventSent);
  propWriteBool(stream, m_bOneStateEventSent);
  propWriteBool(stream, m_bZeroStateEventSent);
  CAnimatedActor::saveState(stream);
}

bool CMultiStateSwitch::loadState(CInStream& stream, String& error) {
  int32_t state = 0;
  // A state the machine does not have would leave the switch stuck in no state at all.
  if (!propReadInt32(stream, state) || !isSwitchMachineState(state))
    return propLoadFail(error, kSwitchClassName, "m_eLoadedState");
  int32_t flags = 0;
  if (!propReadInt32(stream, flags)) return propLoadFail(error, kSwitchClassName, "m_mGameActorFlags");
  // Filled in the order saveState writes: death, activate, one state, zero state.
  bool sent[4];
  for (bool& b : sent)
    if (!propReadBool(stream, b)) return propLoadFail(error, kSwitchClassName, "bDeathEventSent");
  // Members change only after all of the switch's own fields were read, so a short stream leaves
  // them untouched. The base class reads afterwards and can still fail with these already set.
  m_eLoadedState = static_cast<EState>(state);
  m_mGameActorFlags = static_cast<uint32_t>(flags);
  bDeathEventSent = sent[0];
  m_bActivateEventSent = sent[1];
  m_bOneStateEventSent = sent[2];
  m_bZeroStateEventSent = sent[3];
  // Lets sendStateEvent hold back the event of the restored state when retriggerEvents is off. The
  // first resting state 1 or 2 to be set up, or leaving state 0, clears it.
  m_bReloaded = true;
  return CAnimatedActor::loadState(stream, error);
}

// ---- Events -------------------------------------------------------------------------------

void CMultiStateSwitch::callEventCommandPassingThis(const CEventCommand& command) {
  if (isPropEventValid(command)) CAnimatedActor::callEventCommandPassingThis(command);
}

void CMultiStateSwitch::callEventCommandPassingThisAndTriggerActor(const CEventCommand& command, CActor* actor) {
  if (!isPropEventValid(command)) return;
  // Scripts take 32-bit addresses, and a missing trigger actor is passed as 0. The block size must
  // equal the argument size given to the event commands in the constructor.
  uint32_t block[2] = {pointerToAddress32(this), actor ? pointerToAddress32(actor) : 0u};
  command.call(block, sizeof block, nullptr);
}

// Sends a state event unless it was already sent for good or is being held back after a load. The
// caller's flag is one of the saved ones, so a one-shot switch does not repeat its event after
// loading.
void CMultiStateSwitch::sendStateEvent(const CEventCommand& command, bool& bSent) {
  if ((m_bReloaded && !retriggerEvents) || bSent) return;
  callEventCommandPassingThisAndTriggerActor(command, nullptr);
  // A switch that is not one-shot sends its events every time.
  bSent = oneShot;
}

bool CMultiStateSwitch::bSendEvent(EEvent event) { return m_poStateMachine->bProcessEvent(event); }

void CMultiStateSwitch::activate() { bSendEvent(E_ACTIVATE); }

void CMultiStateSwitch::transition() { bSendEvent(E_TRANSITION); }

void CMultiStateSwitch::deactivate() { bSendEvent(E_DEACTIVATE); }

void CMultiStateSwitch::vTransition0to1() {
  // The 0 and 1 in the name follow zeroStateEvent and oneStateEvent, which are sent in S_STATE1
  // and S_STATE2. So this moves the switch on from S_STATE1, and vTransition1to0 from S_STATE2.
  if (eGetCurrentState() == S_STATE1) bSendEvent(E_TRANSITION);
}

void CMultiStateSwitch::vTransition1to0() {
  if (eGetCurrentState() == S_STATE2) bSendEvent(E_TRANSITION);
}

// Gives scripts a number for a resting state, -1 for dead, and -2 for everything else, including
// all transitions. A script waiting for a move to finish has to expect -2 in between.
int CMultiStateSwitch::getCurrState() const {
  switch (eGetCurrentState()) {
    case S_STATE0:
      return 0;
    case S_STATE1:
      return 1;
    case S_STATE2:
      return 2;
    case S_DEAD:
      return -1;
    default:
      return -2;
  }
}

// More than a query: it stores its answer in m_bSyncing, which startSyncedTransition reads later.
// It has to be asked before the transition starts, while the switch still rests in state 1 or 2,
// since any other state gives false.
bool CMultiStateSwitch::bCanSync() {
  m_bSyncing = false;
  if (activationType == eActivationHeroUse) {
    const EState state = eGetCurrentState();
    m_bSyncing = (state == S_STATE2 && !m_szHeroSyncAnimBA.isEmpty() && bHasAnimation("trans_ba")) ||
                 (state == S_STATE1 && !m_szHeroSyncAnimAB.isEmpty() && bHasAnimation("trans_ab"));
  }
  return m_bSyncing;
}

// Counts transitions that end in the home state as being there, so the return logic does not send
// a second transition during the way back. A home state that is not one of the three resting
// states, possible after a load, gives false.
bool CMultiStateSwitch::bAtOrGoingToInitialState() const {
  const EState state = eGetCurrentState();
  switch (m_eInitialState) {
    case S_STATE0:
      return state == S_STATE0 || state == S_STATE1TO0 || state == S_STATE2TO0;
    case S_STATE1:
      return state == S_STATE1 || state == S_STATE0TO1 || state == S_STATE2TO1;
    case S_STATE2:
      return state == S_STATE2 || state == S_STATE1TO2 || state == S_STATE0TO2;
    default:
      return false;
  }
}

// With a reset time of 5 and 2 on the timer this gives 3. It goes negative once the timer has
// passed the reset time.
float CMultiStateSwitch::fGetRemainingTime() { return m_fResetTime - m_fTimer; }

void CMultiStateSwitch::swapMaterials(const char* from, const char* to) {
  swapPropMaterials(m_oModelInstance, from, to);
}

// ---- Animation helpers --------------------------------------------------------------------

bool CMultiStateSwitch::playSwitchAnimation(const char* name, bool bLoop, float rate) {
  // When the animation is missing, nothing changes and the current one keeps playing. Callers use
  // the false result to choose a substitute.
  if (!bHasAnimation(name)) return false;
  m_fAnimProgress = 0.0f;
  playAnimation(name, bLoop, m_nAnimChannel, rate);
  return true;
}

// The name is matched as a pattern against the current animation. The state set-ups use this to
// avoid restarting an idle that is already running.
bool CMultiStateSwitch::bChannelPlays(const char* name) const {
  return simplePatternMatch(name, m_oModelInstance.szAnimation_GetAnimationCurrent(m_nAnimChannel), false);
}

// Computes progress afresh instead of using m_fAnimProgress, which process refreshes only after
// the state machine has run and is therefore a frame behind for the state handlers.
bool CMultiStateSwitch::bAnimationComplete() const {
  // Having nothing to play counts as finished, as do a missing channel and an empty animation
  // below. Otherwise a transition with no animation would never send E_DONE.
  if (m_oModelInstance.nAnimation_GetAnimationIndexCurrent(m_nAnimChannel) <= 0) return true;
  const CBlendChannel* channel = m_oModelInstance.poAnimation_GetBlendChannel(m_nAnimChannel);
  const float end = m_oModelInstance.fAnimation_GetEndFrameCurrent(m_nAnimChannel);
  if (!channel || end <= 0.0f) return true;
  const float progress = channel->m_frame / end;
  return (progress > 1.0f ? 1.0f : progress) >= 1.0f;
}

// Starts an effect that lasts as long as its state. One that is still active under this handle is
// left running, so setting up the state again does not stack a second copy whose handle would be
// lost.
void CMultiStateSwitch::startHeldEffect(int& handle, const DynamicString& name) {
  if (name.isEmpty() || (handle != 0 && gFx.isEffectActive(handle))) return;
  vVFXPlay(handle, name, m_vecWorldPosition, m_oOrientation);
}

// No handle is kept, so an effect started this way cannot be moved or killed later by the switch.
// It suits bursts during transitions and death.
void CMultiStateSwitch::startEffectAndForget(const DynamicString& name) {
  if (!name.isEmpty()) vVFXPlayAndForget(name, m_vecWorldPosition, m_oOrientation);
}

// Plays a transition paired with the first hero when bCanSync has agreed to it, and otherwise
// plays the switch's animation alone. All of the conditions must hold, including a hero in slot 0.
void CMultiStateSwitch::startSyncedTransition(const char* animation, const DynamicString& heroAnimation) {
  CActor* hero = gHeroList[0];
  if (m_bSyncing && !heroAnimation.isEmpty() && bHasAnimation(animation) && hero) {
    m_fAnimProgress = 0.0f;
    char heroName[kMaxPath];
    // Only the bare file name is extracted, because the hero's half is looked up by animation name
    // while the property may hold a whole path.
    splitFilename(heroAnimation, nullptr, nullptr, heroName, nullptr);
    if (CGameModelInstance::bSync_Start(this, hero, animation, heroName, false)) return;
  }
  // A pairing that cannot start (the hero's set lacks his half) plays the switch's half
  // alone: left on its idle loop, the transition would wait for an end that never comes.
  playSwitchAnimation(animation, false, m_fAnimPlaybackRate);
}

// Called on leaving both paired transitions. The check makes it harmless when the transition was
// played alone.
void CMultiStateSwitch::stopSyncedTransition() {
  if (m_oModelInstance.bSync_IsSyncing()) m_oModelInstance.vSync_Stop();
}

// ---- State dispatch -----------------------------------------------------------------------

void CMultiStateSwitch::vSetupState() {
  // Each change of position, and the switch broken, is what the switch is there to do.
  const int state = eGetCurrentState();
  if (state == S_STATE0TO1 || state == S_STATE1TO2 || state == S_STATE2TO1 || state == S_STATE1TO0 ||
      state == S_STATE2TO0 || state == S_DEAD)
    vNoteAct(eActTriggered);
  switch (state) {
    case S_START: setupStateStart(); break;
    case S_END: setupStateEnd(); break;
    case S_STATE0: setupStateState0(); break;
    case S_STATE1: setupStateState1(); break;
    case S_STATE2: setupStateState2(); break;
    case S_STATE0TO1: setupStateState0to1(); break;
    case S_STATE1TO2: setupStateState1to2(); break;
    case S_STATE2TO1: setupStateState2to1(); break;
    case S_STATE1TO0: setupStateState1to0(); break;
    case S_STATE2TO0: setupStateState2to0(); break;
    case S_DEAD: setupStateDead(); break;
    default: break;
  }
}

void CMultiStateSwitch::vProcessState(float dt) {
  switch (eGetCurrentState()) {
    case S_START: processStateStart(dt); break;
    case S_END: processStateEnd(dt); break;
    case S_STATE0: processStateState0(dt); break;
    case S_STATE1: processStateState1(dt); break;
    case S_STATE2: processStateState2(dt); break;
    case S_STATE0TO1: processStateState0to1(dt); break;
    case S_STATE1TO2: processStateState1to2(dt); break;
    case S_STATE2TO1: processStateState2to1(dt); break;
    case S_STATE1TO0: processStateState1to0(dt); break;
    case S_STATE2TO0: processStateState2to0(dt); break;
    case S_DEAD: processStateDead(dt); break;
    default: break;
  }
}

void CMultiStateSwitch::vExitState() {
  switch (eGetCurrentState()) {
    case S_START: exitStateStart(); break;
    case S_END: exitStateEnd(); break;
    case S_STATE0: exitStateState0(); break;
    case S_STATE1: exitStateState1(); break;
    case S_STATE2: exitStateState2(); break;
    case S_STATE0TO1: exitStateState0to1(); break;
    case S_STATE1TO2: exitStateState1to2(); break;
    case S_STATE2TO1: exitStateState2to1(); break;
    case S_STATE1TO0: exitStateState1to0(); break;
    case S_STATE2TO0: exitStateState2to0(); break;
    case S_DEAD: exitStateDead(); break;
    default: break;
  }
}

// ---- States -------------------------------------------------------------------------------

void CMultiStateSwitch::setupStateStart() {
  // A loaded state takes precedence over m_nInitialState and also becomes the home state. A switch
  // loaded in S_STATE2 therefore rests there and does not return to S_STATE1 by timer. The stored
  // value is cleared before use so it applies once.
  if (m_eLoadedState != S_INVALID) {
    const EState loaded = m_eLoadedState;
    m_eInitialState = loaded;
    m_eLoadedState = S_INVALID;
    m_poStateMachine->s(loaded);
    return;
  }
  static const EState kHomeStates[3] = {S_STATE0, S_STATE1, S_STATE2};
  // Guards the array index. Any value outside 0 to 2 leaves the switch in its start state.
  if (m_nInitialState < 0 || m_nInitialState > 2) return;
  m_eInitialState = kHomeStates[m_nInitialState];
  m_poStateMachine->s(m_eInitialState);
}

void CMultiStateSwitch::setupStateEnd() {}

void CMultiStateSwitch::setupStateState0() {
  swapMaterials("active", "inactive");
  swapMaterials("on", "off");
  // An idle that is already playing is not restarted, which avoids a visible jump. The same check
  // guards the idles of states 1 and 2.
  if (!bChannelPlays("idle_c")) playSwitchAnimation("idle_c", false, m_fAnimPlaybackRate);
}

void CMultiStateSwitch::setupStateState1() {
  swapMaterials("inactive", "active");
  swapMaterials("on", "off");
  // A switch that began in state 0 takes state 1 as home once it gets here. Without this,
  // processStateState1 would see it as away from home and send it onward when the reset time ran
  // out.
  if (m_eInitialState == S_STATE0) m_eInitialState = S_STATE1;
  startHeldEffect(m_nEffectState1, m_szEffectState1);
  sendStateEvent(zeroStateEvent, m_bZeroStateEventSent);
  if (!bChannelPlays("idle_a")) playSwitchAnimation("idle_a", true, m_fAnimPlaybackRate);
  // Cleared only after sendStateEvent has looked at it, so the hold-back covers the restored
  // state's event and later ones go out normally.
  m_bReloaded = false;
}

void CMultiStateSwitch::setupStateState2() {
  // A reusable hero switch starts a fresh reset count each time it arrives here. processAutonomy
  // does nothing for that type, so the timer is not cleared there.
  if (!oneShot && activationType == eActivationHeroUse) m_fTimer = 0.0f;
  swapMaterials("inactive", "active");
  swapMaterials("off", "on");
  startHeldEffect(m_nEffectState2, m_szEffectState2);
  sendStateEvent(oneStateEvent, m_bOneStateEventSent);
  if (!bChannelPlays("idle_b")) {
    // A timer switch slows its idle as the reset time grows: a playback rate of 1 and a reset time
    // of 5 play it at 0.2. The division needs a reset time other than zero.
    const float rate = m_bIsTimer ? m_fAnimPlaybackRate / m_fResetTime : m_fAnimPlaybackRate;
    playSwitchAnimation("idle_b", false, rate);
  }
  m_bReloaded = false;
}

void CMultiStateSwitch::setupStateState0to1() { playSwitchAnimation("trans_ca", false, m_fAnimPlaybackRate); }

void CMultiStateSwitch::setupStateState1to2() {
  startSyncedTransition("trans_ab", m_szHeroSyncAnimAB);
  startEffectAndForget(m_szEffect1to2);
}

void CMultiStateSwitch::setupStateState2to1() {
  startSyncedTransition("trans_ba", m_szHeroSyncAnimBA);
  startEffectAndForget(m_szEffect2to1);
}

void CMultiStateSwitch::setupStateState1to0() { playSwitchAnimation("trans_ac", false, m_fAnimPlaybackRate); }

void CMultiStateSwitch::setupStateState2to0() {
  // Without a direct animation from state 2 to state 0, the way back is played in two parts:
  // trans_ba here, then trans_ac from processStateState2to0.
  if (!playSwitchAnimation("trans_bc", false, m_fAnimPlaybackRate))
    playSwitchAnimation("trans_ba", false, m_fAnimPlaybackRate);
}

// Makes the switch inert: materials go to their inactive look, targeting flags are dropped and the
// held effects end. A silent death skips the event, sound and effect but still changes the visible
// parts.
void CMultiStateSwitch::setupStateDead() {
  swapMaterials("active", "inactive");
  swapMaterials("on", "off");
  vSetGameActorFlagTargetable(false);
  vSetGameActorFlagShieldTarget(false);
  vSetGameActorFlagSecret(false);
  vVFXKill(m_nEffectState1);
  vVFXKill(m_nEffectState2);
  if (!m_bSilentDeath) {
    // This flag is saved and loaded, so restoring a dead switch does not send the event or play
    // the sound again. The death effect lies outside the check and does start again.
    if (!bDeathEventSent) {
      bDeathEventSent = true;
      callEventCommandPassingThisAndTriggerActor(DeathEvent, nullptr);
      vSoundPlayAndForget(m_hDeathSound);
    }
    startEffectAndForget(m_szEffectDeath);
  }
  showDeadParts();
}

void CMultiStateSwitch::processStateStart(float dt) {}
void CMultiStateSwitch::processStateEnd(float dt) {}
void CMultiStateSwitch::processStateState0(float dt) {}

void CMultiStateSwitch::processStateState1(float dt) {
  // At home there is nothing to time, a one-shot stays put, and a timer switch is counted in
  // processAutonomy instead.
  if (m_bIsTimer || oneShot || m_eInitialState == S_STATE1) return;
  m_fTimer += dt;
  // Touch switches only accumulate time here. Their return is decided in processAutonomy, which
  // also weighs the contact flags.
  if (activationType != eActivationTouch && m_fTimer > m_fResetTime) bSendEvent(E_TRANSITION);
}

void CMultiStateSwitch::processStateState2(float dt) {
  if (!m_bIsTimer && !oneShot && m_eInitialState != S_STATE2) {
    m_fTimer += dt;
    if (activationType != eActivationTouch && m_fTimer > m_fResetTime) {
      bSendEvent(E_TRANSITION);
      // The event may already have changed the state, so the test for a finished timer below must
      // not run on the old one.
      return;
    }
  }
  // A timer switch leaves only when both its idle has played out and the reset time has passed,
  // whichever is later.
  if (m_bIsTimer && bAnimationComplete() && m_fTimer > m_fResetTime) bSendEvent(E_DONE);
}

void CMultiStateSwitch::processStateState0to1(float dt) {
  // If trans_ca could not be started, the channel still shows another animation. The name test
  // ends the transition at once instead of waiting on that one; processStateState1to0 does the
  // same for trans_ac.
  if (!bChannelPlays("trans_ca") || bAnimationComplete()) bSendEvent(E_DONE);
}

void CMultiStateSwitch::processStateState1to2(float dt) {
  if (bAnimationComplete()) bSendEvent(E_DONE);
}

void CMultiStateSwitch::processStateState2to1(float dt) {
  if (bAnimationComplete()) bSendEvent(E_DONE);
}

void CMultiStateSwitch::processStateState1to0(float dt) {
  if (!bChannelPlays("trans_ac") || bAnimationComplete()) bSendEvent(E_DONE);
}

void CMultiStateSwitch::processStateState2to0(float dt) {
  if (!bAnimationComplete()) return;
  // Second part of the substitute route: with trans_ba finished, trans_ac is started and the state
  // is kept. When that ends the channel no longer shows trans_ba, so the next pass sends E_DONE.
  // Without trans_ac the first part alone completes the move.
  if (bChannelPlays("trans_ba") && bHasAnimation("trans_ac")) {
    playSwitchAnimation("trans_ac", false, m_fAnimPlaybackRate);
    return;
  }
  bSendEvent(E_DONE);
}

void CMultiStateSwitch::processStateDead(float dt) {}

void CMultiStateSwitch::exitStateStart() {}
void CMultiStateSwitch::exitStateEnd() {}

void CMultiStateSwitch::exitStateState0() {
  // Activation is reported on leaving state 0, before the transition starts, and not on arrival in
  // the next state.
  sendStateEvent(ActivateEvent, m_bActivateEventSent);
  m_bReloaded = false;
  swapMaterials("inactive", "active");
}

// Pairs with startHeldEffect in the state's set-up. State 2 does the same with its own handle, so
// each effect lasts only while its state does.
void CMultiStateSwitch::exitStateState1() { vVFXKill(m_nEffectState1); }

void CMultiStateSwitch::exitStateState2() { vVFXKill(m_nEffectState2); }

void CMultiStateSwitch::exitStateState0to1() {}

void CMultiStateSwitch::exitStateState1to2() {
  // The lit look appears when the transition ends, not when it begins. State 2 swaps the same
  // materials in its set-up, which covers a switch that starts or is loaded there without passing
  // through this transition.
  swapMaterials("off", "on");
  stopSyncedTransition();
}

void CMultiStateSwitch::exitStateState2to1() {
  swapMaterials("on", "off");
  stopSyncedTransition();
}

void CMultiStateSwitch::exitStateState1to0() {}
void CMultiStateSwitch::exitStateState2to0() {}
void CMultiStateSwitch::exitStateDead() {}

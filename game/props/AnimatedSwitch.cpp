/*
 * Runs a two-state prop whose changes can be animated, optionally in step with the hero. Touches,
 * damage, scripts and the reset timer do not change the state themselves: they raise
 * triggerStateChange or a force flag, and the next process call acts on it in processState0 or
 * processState1. Those play the move, flip currState once it has finished, then swap materials,
 * send the state's event and start the idle animation. setup has to build the collision geoms
 * first; process switches them on or off by state and measures the animation progress that the
 * state routines read a frame later.
 */
#include "game/props/AnimatedSwitch.h"

#include "actors/Trigger.h"
#include "anim/BlendChannel.h"
#include "anim/DeformableModel.h"
#include "collision/CollisionInfo.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "game/flow/DamageInfo.h"
#include "game/props/PropSupport.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/Path.h"
#include "physics/BodyRotation.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/core/CollisionKernel.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdio>
#include <cstring>

int CAnimatedSwitch::fileVersion = 1;

namespace {

const unsigned kAnimatedSwitchGeomCategory = 0x1;
const unsigned kAnimatedSwitchGeomCollide = 0x210D7;
// These are compared with the purpose of a collision query in collideWithMe, which answers
// differently for each.
const int kAnimatedSwitchQueryLineOfSight = 1;
const int kAnimatedSwitchQueryMelee = 2;
const int kAnimatedSwitchQueryCamera = 4;
const int kAnimatedSwitchQueryShot = 5;
const int kAnimatedSwitchQueryFloor = 8;

// Fetches the switch from a script argument block. It sits at byte 0 for methods without a result
// and at byte 4 for getCurrState, whose result takes word 0. Each proxy does nothing when no
// switch comes back.
CAnimatedSwitch* animatedSwitchThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CAnimatedSwitch>(offset, "CAnimatedSwitch", method);
}

void CAnimatedSwitch_setMaxHitPoints_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "ostrel_setMaxHitPoints")) s->setMaxHitPoints(args.number(4));
}
void CAnimatedSwitch_ostrel_vReset_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "ostrel_vReset")) s->ostrel_vReset();
}
void CAnimatedSwitch_ostrel_vTransition_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "ostrel_vTransition")) s->vTransition();
}
void CAnimatedSwitch_vTransition0to1_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "vTransition0to1")) s->vTransition0to1();
}
void CAnimatedSwitch_vTransition1to0_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "vTransition1to0")) s->vTransition1to0();
}
void CAnimatedSwitch_getCurrState_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 4, "getCurrState")) args.setWord(0, s->getCurrState());
}
void CAnimatedSwitch_disableSwitch_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "disableSwitch")) s->disableSwitch();
}
void CAnimatedSwitch_enableSwitch_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "enableSwitch")) s->enableSwitch();
}
void CAnimatedSwitch_blockCamera_proxy(void* block) {
  COstrelArguments args(block);
  if (CAnimatedSwitch* s = animatedSwitchThis(args, 0, "blockCamera")) s->blockCamera(args.flag(4));
}

// The physics callback is a plain function, so the actor travels as the untyped context and is
// cast back here.
void animatedSwitchContact(void* context, const dxJointContactGroup* group) {
  static_cast<CActor*>(context)->notifyContact(group);
}

}  // namespace

CEntityClassType& CAnimatedSwitch::registryEntry() {
  static CEntityClassType type("CAnimatedSwitch", &CAnimatedSwitch::create, &fileVersion, 1,
                               &CAnimatedActor::registryEntry(), sizeof(CAnimatedSwitch), nullptr);
  return type;
}

void CAnimatedSwitch::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  typedef CAnimatedSwitch S;
  const int kString = sizeof(DynamicString);
  const int kEvent = sizeof(CEventCommand);
  type.add(P::kTypeString, "Synced Animation 0 -> 1", "syncedAnim0to1", ENTITY_MEMBER_OFFSET(S, syncedAnim0to1), true,
           kString);
  type.add(P::kTypeString, "Synced Animation 1 -> 0", "syncedAnim1to0", ENTITY_MEMBER_OFFSET(S, syncedAnim1to0), true,
           kString);
  type.add(P::kTypeString, "Actor Classes", "allowedActorClasses", ENTITY_MEMBER_OFFSET(S, allowedActorClasses), true,
           kString);
  type.add(P::kTypeCString, "Actor name filter wildcard", "filterBaseName", ENTITY_MEMBER_OFFSET(S, filterBaseName),
           true, kFilterNameSize);
  type.add(P::kTypeInt, "Hero filter", "filterHeroExclusive", ENTITY_MEMBER_OFFSET(S, filterHeroExclusive), true, 4);
  type.add(P::kTypeInt, "Dead filter", "filterDeadExclusive", ENTITY_MEMBER_OFFSET(S, filterDeadExclusive), true, 4);
  type.add(P::kTypeInt, "SBS active filter", "filterSBSActiveExclusive",
           ENTITY_MEMBER_OFFSET(S, filterSBSActiveExclusive), true, 4);
  type.add(P::kTypeUnsigned, "Damage Types", "damageTypes", ENTITY_MEMBER_OFFSET(S, damageTypes), true, 4);
  type.add(P::kTypeInt, "Threshold", "damageThreshold", ENTITY_MEMBER_OFFSET(S, damageThreshold), true, 4);
  type.add(P::kTypeInt, "Max Hit-points", "maxHitPoints", ENTITY_MEMBER_OFFSET(S, maxHitPoints), true, 4);
  // Three-valued, as getHurt reads it: 0 refuses damage that has no attacker, 1 refuses damage
  // that has one, and the default 2 takes both.
  type.add(P::kTypeInt, "Caused by environment filter (not from actor)", "causedByEnvironment",
           ENTITY_MEMBER_OFFSET(S, causedByEnvironment), true, 4);
  type.add(P::kTypeInt, "Activation Type", "activationType", ENTITY_MEMBER_OFFSET(S, activationType), true, 4);
  type.add(P::kTypeInt, "Initial State", "m_nInitialState", ENTITY_MEMBER_OFFSET(S, m_nInitialState), true, 4);
  type.add(P::kTypeBool, "GeomEnable0", "m_bGeomEnable_State0", ENTITY_MEMBER_OFFSET(S, m_bGeomEnable_State0), true,
           1);
  type.add(P::kTypeBool, "GeomEnable1", "m_bGeomEnable_State1", ENTITY_MEMBER_OFFSET(S, m_bGeomEnable_State1), true,
           1);
  type.add(P::kTypeBool, "Can we Walk on this?", "m_bIsGround", ENTITY_MEMBER_OFFSET(S, m_bIsGround), true, 1);
  type.add(P::kTypeEventCommand, "Zero State Event", "zeroStateEvent", ENTITY_MEMBER_OFFSET(S, zeroStateEvent), true,
           kEvent);
  type.add(P::kTypeEventCommand, "One State Event", "oneStateEvent", ENTITY_MEMBER_OFFSET(S, oneStateEvent), true,
           kEvent);
  type.add(P::kTypeBool, "Is targetable ?", "target", ENTITY_MEMBER_OFFSET(S, target), true, 1);
  type.add(P::kTypeBool, "Controls Portal ?", "bControlsPortal", ENTITY_MEMBER_OFFSET(S, bControlsPortal), true, 1);
  type.add(P::kTypeBool, "Is one shot ?", "oneShot", ENTITY_MEMBER_OFFSET(S, oneShot), true, 1);
  type.add(P::kTypeFloat, "Reset Time", "m_fResetTime", ENTITY_MEMBER_OFFSET(S, m_fResetTime), true, 4);
  type.add(P::kTypeBool, "Align Collision to bones??", "m_bBoneAlign", ENTITY_MEMBER_OFFSET(S, m_bBoneAlign), true, 1);
}

void CAnimatedSwitch::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CAnimatedSwitch", "CAnimatedActor", -1);
  static const SOstrelNativeExport natives[] = {
      {"void setMaxHitPoints(float newMaxHitPoints)", &CAnimatedSwitch_setMaxHitPoints_proxy},
      {"void ostrel_vReset()", &CAnimatedSwitch_ostrel_vReset_proxy},
      {"void ostrel_vTransition()", &CAnimatedSwitch_ostrel_vTransition_proxy},
      {"void vTransition0to1()", &CAnimatedSwitch_vTransition0to1_proxy},
      {"void vTransition1to0()", &CAnimatedSwitch_vTransition1to0_proxy},
      {"int getCurrState()", &CAnimatedSwitch_getCurrState_proxy},
      {"void disableSwitch()", &CAnimatedSwitch_disableSwitch_proxy},
      {"void enableSwitch()", &CAnimatedSwitch_enableSwitch_proxy},
      {"void blockCamera(bool bShouldBlock)", &CAnimatedSwitch_blockCamera_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CAnimatedSwitch", natives);
}

// The events are declared with an 8-byte argument block, two 4-byte references, which
// sendStateEvent must match. currState is 0 only until the first process call, when bStartingUp
// has it replaced by m_nInitialState.
CAnimatedSwitch::CAnimatedSwitch()
    : filterHeroExclusive(2),
      filterDeadExclusive(2),
      filterSBSActiveExclusive(2),
      damageTypes(0xFFFFFFFFu),
      damageThreshold(0),
      maxHitPoints(100),
      causedByEnvironment(2),
      activationType(eActivationScript),
      m_nInitialState(0),
      m_bGeomEnable_State0(true),
      m_bGeomEnable_State1(true),
      m_bIsGround(true),
      zeroStateEvent("void <actor>_zeroStateActivate(@CAnimatedSwitch trigger, @CActor triggerActor)", 8),
      oneStateEvent("void <actor>_oneStateActivate(@CAnimatedSwitch trigger, @CActor triggerActor)", 8),
      target(false),
      bControlsPortal(false),
      oneShot(false),
      m_fResetTime(5.0f),
      m_bBoneAlign(false),
      bToggled(false),
      m_fHitPoints(0.0f),
      currState(0),
      m_nAnimChannel(0),
      m_fAnimProgress(-1.0f),
      m_fAnimEndFrame(-1.0f),
      triggerStateChange(false),
      bSentZeroStateEvent(false),
      bSentOneStateEvent(false),
      bWasOnceInStateZero(false),
      bWasOnceInStateOne(false),
      bStartingUp(true),
      bGoingToOne(false),
      bGoingToZero(false),
      bTransitioning(false),
      bForceTo1(false),
      bForceTo0(false),
      bSwapped(false),
      bBlockCamera(false),
      m_nGeomCount(0),
      m_fTimer(0.0f),
      visFlag(false),
      prevVisFlag(false) {
  allowedActorClasses = "CActor";
  std::snprintf(filterBaseName, sizeof filterBaseName, "*");
  // The slots must be null before setup runs, because setupCollision begins by destroying whatever
  // they hold.
  for (int i = 0; i < kMaxGeoms; ++i) m_apoGeom[i] = nullptr;
}

CAnimatedSwitch::~CAnimatedSwitch() { destroyGeoms(); }

// ---- Set-up ----

bool CAnimatedSwitch::setup(String& error, CStrList& warnings) {
  if (!CAnimatedActor::setup(error, warnings)) return false;
  // Collision is cleared and then earned again: by an activation type from touch to hero use, by a
  // platform flag, or by being ground. A script-only switch with none of these does not collide.
  m_actorFlags &= ~kFlagCollides;
  m_actorFlags |= kFlagMayProcess;
  const bool bTriggered = activationType >= eActivationTouch && activationType <= eActivationHeroUse;
  if (bTriggered || bGetGameActorFlag(c_mGameActorFlag_Platform | c_mGameActorFlag_Platform2) || m_bIsGround)
    m_actorFlags |= kFlagCollides;
  m_actorFlags |= kFlagListedForRendering;
  bToggled = false;
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);
  m_fHitPoints = static_cast<float>(maxHitPoints);
  // An empty class expression is accepted as it is; one that is filled in but malformed fails the
  // set-up.
  if (!allowedActorClasses.isEmpty() && !CEntityClassTypeRegistry::isValidClassTypeExp(allowedActorClasses)) {
    error = "Invalid character in allowedActorClasses string. Only class name and logical operators allowed";
    return false;
  }
  cleanPropEventName(zeroStateEvent);
  cleanPropEventName(oneStateEvent);
  m_nAnimChannel = 0;
  m_fAnimProgress = -1.0f;
  m_fAnimEndFrame = -1.0f;
  // Only a warning, because the switch still works through scripts. A zero mask shares no bit with
  // any damage type, so getHurt turns every hit away.
  if (activationType == eActivationDamage && damageTypes == 0)
    warnings.add("Damage trigger doesn't have any allowed damage types.  Will never be activated.");
  if (!zeroStateEvent.setup(error) || !oneStateEvent.setup(error)) return false;
  if (!setupCollision()) {
    warnings.add("Collision setup problem...");
    return false;
  }
  if (bControlsPortal) warnDoorwayRooms(*this, 0.0f, warnings);
  m_oDoorway.leave(bControlsPortal);
  return true;
}

bool CAnimatedSwitch::setupCollision() {
  // Lets setup run more than once without leaking the geoms of the earlier run.
  destroyGeoms();
  const CDeformableModel* model = m_oModelInstance.getModelPtr();
  // A switch without a model is allowed: it just has no geoms.
  if (!model) return true;
  for (int part = 0; part < model->getPartCount() && part < kMaxGeoms; ++part) {
    char name[64];
    propPartName(m_oModelInstance, part, name, sizeof name);
    // Only parts with "_col" in their name get a geom, stored under the part's own index. The
    // slots of the other parts stay null, which is why the loops over m_apoGeom test each entry.
    if (!simplePatternMatch("*_col*", name, false)) continue;
    m_apoGeom[part] =
        createPropPartGeom(m_oModelInstance, part, this, kAnimatedSwitchGeomCategory, kAnimatedSwitchGeomCollide);
    // Makes setup fail. Geoms already built stay in their slots, and the next setup or the
    // destructor destroys them.
    if (!m_apoGeom[part]) return false;
    GeomSetNotifyContactCallback(m_apoGeom[part], &animatedSwitchContact);
    ++m_nGeomCount;
  }
  return true;
}

void CAnimatedSwitch::destroyGeoms() {
  for (int i = 0; i < kMaxGeoms; ++i) {
    if (m_apoGeom[i]) GeomDestroy(m_apoGeom[i]);
    m_apoGeom[i] = nullptr;
  }
  m_nGeomCount = 0;
}

void CAnimatedSwitch::enableGeoms(bool bEnable) {
  for (dxGeom* geom : m_apoGeom) {
    if (!geom) continue;
    if (bEnable)
      GeomEnable(geom);
    else
      GeomDisable(geom);
  }
}

// One enabled geom is enough for true; a switch with no geoms gives false.
bool CAnimatedSwitch::bGeomsEnabled() const {
  for (dxGeom* geom : m_apoGeom)
    if (geom && GeomIsEnabled(geom)) return true;
  return false;
}

void CAnimatedSwitch::updateGeoms() {
  updatePropPartGeoms(m_apoGeom, m_nGeomCount, m_oModelInstance, *this, m_bBoneAlign);
}

void CAnimatedSwitch::onEnabled(bool bEnabled) {
  CAnimatedActor::onEnabled(bEnabled);
  // A portal-controlling switch that is not yet in its doorway offers itself here. Failure is only
  // reported, and enabling goes on.
  if (bControlsPortal && !m_oDoorway.m_bInDoorway) {
    const bool bHadDoorway = m_oDoorway.m_nDoorway >= 0;
    bool bRemembered = false;
    if (m_oDoorway.offer(this, bRemembered) == 0)
      REDTEXT("General", "CAnimatedSwitch::addDoorToDoorway() Wanted to block door '%s' but unable to find suitable doorway",
              getName());
    else if (!bHadDoorway)
      REDTEXT("General", "CAnimatedSwitch::addDoorToDoorway() Door Index == -1!,door= %s", getName());
  }
  // Any toggle in progress is forgotten on enabling as well as disabling. Geoms are switched off
  // at once when disabling; when enabling, process turns them on as the state demands.
  visFlag = prevVisFlag = bToggled = false;
  if (!bEnabled) enableGeoms(false);
}

// ---- Frame ----

void CAnimatedSwitch::process(float dt) {
  // A disabled switch keeps its geoms off. During a move the destination decides: on the way from
  // 0 to 1, m_bGeomEnable_State1 applies although currState is still 0.
  bool bGeom = false;
  if (isEnabled()) {
    if (bGoingToZero)
      bGeom = m_bGeomEnable_State0;
    else if (bGoingToOne)
      bGeom = m_bGeomEnable_State1;
    else
      bGeom = currState == 0 ? m_bGeomEnable_State0 : m_bGeomEnable_State1;
  }
  enableGeoms(bGeom);
  // Happens once. bStartingUp is part of the saved state, so a switch saved after its first frame
  // keeps its loaded state and is not sent back to the initial one.
  if (bStartingUp) {
    currState = m_nInitialState;
    bStartingUp = false;
  }
  // One state routine per frame. When processState0 sets currState to 1, the else keeps
  // processState1 waiting until the next call.
  if (currState == 0)
    processState0();
  else if (currState == 1)
    processState1();
  updateGeoms();
  m_fAnimEndFrame = m_oModelInstance.fAnimation_GetEndFrameCurrent(m_nAnimChannel);
  const CBlendChannel* channel = m_oModelInstance.poAnimation_GetBlendChannel(m_nAnimChannel);
  // Frame 15 of an animation ending at 30 gives 0.5. With no channel or no end frame the progress
  // counts as 1, finished, so a move that cannot be measured still completes.
  m_fAnimProgress = channel && m_fAnimEndFrame > 0.0f ? channel->m_frame / m_fAnimEndFrame : 1.0f;
  if (m_fAnimProgress > 1.0f) m_fAnimProgress = 1.0f;
  CAnimatedActor::process(dt);
}

bool CAnimatedSwitch::bAnimationPlaying(const char* name) const {
  return m_oModelInstance.bAnimation_PlayingByName(name, m_nAnimChannel);
}

// Starts a state change's animation, paired with the hero's when a synced one is named and a hero
// exists, otherwise on the switch alone and unlooped.
void CAnimatedSwitch::startMove(const char* animation, const DynamicString& heroAnimation) {
  vNoteAct(eActTriggered);
  // The caller tests the progress again right after this returns. A 1.0 left by the previous
  // animation would flip the state before the move had been seen.
  m_fAnimProgress = 0.0f;
  CActor* hero = gHeroList[0];
  if (!heroAnimation.isEmpty() && hero) {
    char name[kMaxPath];
    // The property may hold a path, while the sync call is given just the file's name part.
    splitFilename(heroAnimation, nullptr, nullptr, name, nullptr);
    CGameModelInstance::bSync_Start(this, hero, animation, name, false);
  } else {
    playAnimation(animation, false, m_nAnimChannel, 1.0f);
  }
}

// Frame of state 0: take up a request, carry the move to its end over as many frames as it needs,
// and otherwise settle into rest. Arrival from state 1 ends here by clearing bGoingToZero.
void CAnimatedSwitch::processState0() {
  bGoingToZero = false;
  // The request is consumed, and bTransitioning carries the change from here on. bForceTo1 stays
  // set until the change is complete.
  if (triggerStateChange || bForceTo1) {
    triggerStateChange = false;
    bTransitioning = true;
  }
  if (bTransitioning) {
    const bool bHasMove = bHasAnimation("trans_ab");
    // bGoingToOne makes this run once per move; later frames only wait for the progress to reach
    // 1.
    if (bHasMove && !bGoingToOne) {
      bGoingToOne = true;
      startMove("trans_ab", syncedAnim0to1);
      // The doorway opens as the move begins, not when it ends. It is blocked again when "idle_a"
      // starts in state 0.
      m_oDoorway.block(false);
    } else if (bHasMove && m_fAnimProgress >= 1.0f) {
      if (m_oModelInstance.bSync_IsSyncing()) m_oModelInstance.vSync_Stop();
    }
    // Without a "trans_ab" animation the state flips in the same call that took the request. With
    // one, it flips on the first frame that finds the progress at 1.
    if (!bHasMove || (bGoingToOne && m_fAnimProgress >= 1.0f)) {
      bTransitioning = false;
      bForceTo1 = false;
      currState = 1;
    }
    bWasOnceInStateZero = true;
    // Prepares the arrival in state 1: its event may be sent again and the materials swapped once
    // more.
    bSentOneStateEvent = false;
    bSwapped = false;
    return;
  }
  if (!bSwapped) swapMaterials();
  // Sent once per arrival, and only if the switch has left state 1 before. One that starts in
  // state 0 therefore stays silent until it has gone there and back.
  if (bWasOnceInStateOne && !bSentZeroStateEvent) {
    bSentZeroStateEvent = true;
    sendStateEvent(zeroStateEvent);
  }
  // Starting only when the idle is not already playing keeps it from restarting each frame, and
  // the doorway from being blocked each frame.
  if (bHasAnimation("idle_a") && !bAnimationPlaying("idle_a")) {
    m_oDoorway.block(true);
    m_fAnimProgress = 0.0f;
    playAnimation("idle_a", true, m_nAnimChannel, 1.0f);
  }
}

// The mirror of processState0, using "trans_ba" and "idle_b". It makes no doorway calls: the way
// stays open in state 1 and during the move back, until "idle_a" starts.
void CAnimatedSwitch::processState1() {
  bGoingToOne = false;
  if (triggerStateChange || bForceTo0) {
    triggerStateChange = false;
    bTransitioning = true;
  }
  if (bTransitioning) {
    const bool bHasMove = bHasAnimation("trans_ba");
    if (bHasMove && !bGoingToZero) {
      bGoingToZero = true;
      startMove("trans_ba", syncedAnim1to0);
    } else if (bHasMove && m_fAnimProgress >= 1.0f) {
      if (m_oModelInstance.bSync_IsSyncing()) m_oModelInstance.vSync_Stop();
    }
    if (!bHasMove || (bGoingToZero && m_fAnimProgress >= 1.0f)) {
      bTransitioning = false;
      bForceTo0 = false;
      currState = 0;
    }
    bWasOnceInStateOne = true;
    bSentZeroStateEvent = false;
    bSwapped = false;
    return;
  }
  if (!bSwapped) swapMaterials();
  if (bWasOnceInStateZero && !bSentOneStateEvent) {
    bSentOneStateEvent = true;
    sendStateEvent(oneStateEvent);
  }
  if (bHasAnimation("idle_b") && !bAnimationPlaying("idle_b")) {
    m_fAnimProgress = 0.0f;
    playAnimation("idle_b", true, m_nAnimChannel, 1.0f);
  }
}

// Up to two materials change: the last of the palette in the state's word, twice.
void CAnimatedSwitch::swapMaterials() {
  // Both words depend on currState, so this must run after the state has flipped. bSwapped then
  // limits it to one run per arrival.
  const char* from = currState == 0 ? "off" : "on";
  const char* to = currState == 0 ? "on" : "off";
  for (int i = 0; i < 2; ++i) swapLastPropMaterial(m_oModelInstance, from, to);
  bSwapped = true;
}

void CAnimatedSwitch::sendStateEvent(const CEventCommand& event) {
  if (!isPropEventValid(event)) return;
  // Two 4-byte words, as the event prototypes declare: this switch, then the triggering actor,
  // which is passed as null.
  uint32_t block[2] = {pointerToAddress32(this), 0};
  event.call(block, sizeof(block), nullptr);
}

void CAnimatedSwitch::callEventCommandPassingThis(const CEventCommand& command) {
  if (isPropEventValid(command)) CAnimatedActor::callEventCommandPassingThis(command);
}

void CAnimatedSwitch::processAutonomy(float dt) {
  // Only touch switches keep bToggled between calls. A touch recorded while still in the initial
  // state asks for the change again, and the timer is left alone until the switch has moved.
  if (activationType != eActivationTouch) {
    bToggled = false;
  } else if (bToggled && currState == m_nInitialState) {
    triggerStateChange = true;
    return;
  }
  // A one-shot switch never goes back by time. Others do, whatever activated them: with the
  // default 5 seconds and steps of 0.5, ten calls bring the timer to 5.0 and the eleventh requests
  // the return. The test comes before the addition.
  if (oneShot || currState == m_nInitialState) return;
  // Touches zero the timer, so a touch switch holds while it is touched.
  if (m_fTimer >= m_fResetTime) {
    bToggled = !bToggled;
    isActorActivatable = false;
    triggerStateChange = true;
    m_fTimer = 0.0f;
  }
  m_fTimer += dt;
}

// ---- Triggers ----

bool CAnimatedSwitch::isValidOriginator(CActor* actor) const {
  // The same filters serve contacts, collision queries and damage, so a change to them affects all
  // three ways of triggering.
  return passesOriginatorFilters(actor, allowedActorClasses, filterBaseName, filterHeroExclusive, filterDeadExclusive,
                                 filterSBSActiveExclusive);
}

void CAnimatedSwitch::triggerTouch() {
  // Only the first touch asks for a change. Without bToggled a lasting contact would ask on each
  // frame and send the switch back and forth.
  if (!bToggled) {
    bToggled = true;
    triggerStateChange = true;
  }
  m_fTimer = 0.0f;
}

void CAnimatedSwitch::notifyContact(const dxJointContactGroup* group) {
  // The physics route to a touch; collideWithMe offers the other one, for actors whose queries
  // meet the model.
  if (activationType != eActivationTouch || !group) return;
  CActor* other = GeomGetActor(group->m_apoGeom[0]);
  if (other && other != this && isValidOriginator(other)) triggerTouch();
}

bool CAnimatedSwitch::collideWithMe(CCollisionInfo& info) {
  const int purpose = info.m_nPurpose;
  // The order of these tests matters. Camera blocking comes first so that it works in both states
  // and for every activation type, including script-only switches that the range test further down
  // turns away.
  if (bBlockCamera && purpose == kAnimatedSwitchQueryCamera) return collideWithMySkeletalModel(info, m_oModelInstance);
  // In state 1 the switch no longer blocks sight.
  if (currState == 1 && purpose == kAnimatedSwitchQueryLineOfSight) return false;
  // Floor queries depend on m_bIsGround alone, not on the activation type, so a script-only switch
  // can still be stood on.
  if (purpose == kAnimatedSwitchQueryFloor) return m_bIsGround && collideWithMySkeletalModel(info, m_oModelInstance);
  if (activationType < eActivationTouch || activationType > eActivationHeroUse) return false;
  const bool bHit = collidePropModel(*this, info, m_oModelInstance);
  // A hit counts as a touch only when the query names a permitted source actor and is neither a
  // melee nor a shot query: striking the switch is not touching it.
  if (bHit && purpose != kAnimatedSwitchQueryMelee && purpose != kAnimatedSwitchQueryShot &&
      activationType == eActivationTouch && info.m_poSourceActor && isValidOriginator(info.m_poSourceActor))
    triggerTouch();
  return bHit;
}

bool CAnimatedSwitch::getHurt(SDamageInfo& damage) {
  // Cleared before any test, so each early return reports that nothing was taken.
  damage.damageTaken = false;
  if (activationType != eActivationDamage) return false;
  const unsigned int bit = propDamageTriggerFlag(damage.damageType) & kAnimatedSwitchDamageBits;
  // A mask of all ones takes every damage type, even one that has no bit among
  // kAnimatedSwitchDamageBits. Any narrower mask must share the type's bit.
  if (damageTypes != 0xFFFFFFFFu && (damageTypes & bit) == 0) return false;
  if (damage.strength < static_cast<float>(damageThreshold)) return false;
  // A repeated attack counts with no strength; the record itself stays the attack's.
  SDamageInfo own = damage;
  if (gGameBase && !gGameBase->actorDamagedByAttack(this, damage.attackId)) own.strength = 0.0f;
  if (!CAnimatedActor::getHurt(own)) return false;
  CActor* attacker = own.getWhoFired();
  if (attacker) {
    // With an attacker, the hit must be allowed to come from an actor and he must pass the
    // filters. Without one, only causedByEnvironment 0 refuses it.
    if (causedByEnvironment == 1 || !isValidOriginator(attacker)) return false;
  } else if (causedByEnvironment == 0) {
    return false;
  }
  // Any accepted hit asks for a change; the hit points need not run out. A one-shot switch answers
  // only while it is in its initial state.
  if (!bToggled && (!oneShot || currState == m_nInitialState)) triggerStateChange = true;
  m_fHitPoints -= own.strength + own.continuousStrength;
  // Refilled as soon as they run out: with 30 left of 100, a hit of 40 gives -10 and then 100.
  if (m_fHitPoints <= 0.0f) m_fHitPoints = static_cast<float>(maxHitPoints);
  // Written to the caller's record, since the copy used above is discarded on return.
  damage.damageTaken = true;
  return true;
}

int CAnimatedSwitch::getAimPointList(CVector* points) {
  const CBoundingBox3D& box = getBoundingBox();
  // The box is in the switch's own space, so its centre is rotated before the position is added:
  // corners (0, 0, 0) and (2, 4, 0) give the local point (1, 2, 0). The caller's array needs room
  // for one point.
  points[0] = getWorldPosition() + getOrientationMatrix().xformB2I((box.min + box.max) * 0.5f);
  return 1;
}

// ---- The hero's side and script methods ----

bool CAnimatedSwitch::bReportState(String& state) const {
  state.printf("%d", currState);
  return true;
}

void CAnimatedSwitch::vTransition() {
  // Requests a change from whichever state the switch is in, unlike the two directed versions
  // below, which first check where it stands or is heading.
  isActorActivatable = false;
  bToggled = !bToggled;
  triggerStateChange = true;
}

bool CAnimatedSwitch::bCanSync() const {
  // A synced use is offered only for a hero-use, one-shot switch with at least one synced
  // animation, and only before it has been used.
  return activationType == eActivationHeroUse && (!syncedAnim0to1.isEmpty() || !syncedAnim1to0.isEmpty()) &&
         oneShot && currState == m_nInitialState && !bToggled;
}

void CAnimatedSwitch::setMaxHitPoints(float fMax) {
  // The maximum loses its fraction while the current points keep it: 50.5 gives 50.5 points now
  // and 50 after the next refill. Calling this also restores full hit points.
  maxHitPoints = static_cast<int>(fMax);
  m_fHitPoints = fMax;
}

void CAnimatedSwitch::ostrel_vReset() {
  visFlag = prevVisFlag = bToggled = false;
  // The way back is an ordinary change, with its move and its event; currState is not set
  // directly.
  if (currState != m_nInitialState) triggerStateChange = true;
}

void CAnimatedSwitch::vTransition0to1() {
  // Accepted in state 0, or in state 1 while already moving to 0. In the second case processState1
  // consumes triggerStateChange during the running move, and bForceTo1 is what survives to start
  // the new move once state 0 is reached.
  if (currState != 0 && !bGoingToZero) return;
  bForceTo1 = true;
  bToggled = !bToggled;
  triggerStateChange = true;
  // A switch with a synced animation becomes usable again when sent back to its initial state,
  // here 1; vTransition1to0 does the same for an initial state of 0.
  if ((!syncedAnim0to1.isEmpty() || !syncedAnim1to0.isEmpty()) && m_nInitialState == 1) isActorActivatable = true;
}

void CAnimatedSwitch::vTransition1to0() {
  // Mirror of the check in vTransition0to1: state 1, or state 0 on its way to 1, with bForceTo0
  // holding the request until state 1 is reached.
  if (currState != 1 && !bGoingToOne) return;
  bForceTo0 = true;
  bToggled = !bToggled;
  triggerStateChange = true;
  if ((!syncedAnim0to1.isEmpty() || !syncedAnim1to0.isEmpty()) && m_nInitialState == 0) isActorActivatable = true;
}

// ---- Saved state ----

int CAnimatedSwitch::getSaveStateSize() { return CAnimatedActor::getSaveStateSize() + kSaveStateBytes; }

void CAnimatedSwitch::saveState(COutStream& stream) {
  // loadState reads back in exactly this order: state, flags, reset time, timer, animation name,
  // then the base's data. A field added here must be added there and counted in kSaveStateBytes.
  propWriteInt32(stream, currState);
  const bool flags[] = {triggerStateChange, bSentZeroStateEvent, bSentOneStateEvent, bWasOnceInStateZero,
                        bWasOnceInStateOne, bStartingUp,         bGoingToOne,        bGoingToZero,
                        bTransitioning,     isEnabled(),         bSwapped,           bForceTo0,
                        bForceTo1,          visFlag,             prevVisFlag};
  for (bool flag : flags) propWriteBool(stream, flag);
  propWriteFloat(stream, m_fResetTime);
  propWriteFloat(stream, m_fTimer);
  // The name takes a fixed number of bytes whatever its length. Zeroing the buffer keeps stray
  // stack contents out of the save, and snprintf always leaves a terminator inside the field.
  char name[kAnimNameSize] = {};
  std::snprintf(name, sizeof name, "%s", m_oModelInstance.szAnimation_GetAnimationCurrent(m_nAnimChannel));
  stream.write(name, kAnimNameSize);
  CAnimatedActor::saveState(stream);
}

// Everything of this class is read into locals and checked before a member changes, so a short or
// bad record here leaves the switch as it was.
bool CAnimatedSwitch::loadState(CInStream& stream, String& error) {
  // The order must match the flags array in saveState. The names appear only in error messages,
  // but their number sets how many flags are read.
  static const char* const kFlagNames[] = {"triggerStateChange", "bSentZeroStateEvent", "bSentOneStateEvent",
                                           "bWasOnceInStateZero", "bWasOnceInStateOne", "bStartingUp",
                                           "bGoingToOne",        "bGoingToZero",        "bTransitioning",
                                           "bEnabled",           "bSwapped",            "bForceTo0",
                                           "bForceTo1",          "visFlag",             "prevVisFlag"};
  const int kFlags = sizeof kFlagNames / sizeof kFlagNames[0];
  int32_t state = 0;
  // A state other than the two would leave the frame routine doing nothing for ever.
  if (!propReadInt32(stream, state) || (state != 0 && state != 1))
    return propLoadFail(error, "CAnimatedSwitch", "currState");
  bool flags[kFlags];
  for (int i = 0; i < kFlags; ++i)
    if (!propReadBool(stream, flags[i])) return propLoadFail(error, "CAnimatedSwitch", kFlagNames[i]);
  float resetTime = 0.0f;
  float timer = 0.0f;
  if (!propReadFloat(stream, resetTime)) return propLoadFail(error, "CAnimatedSwitch", "fResetTime");
  if (!propReadFloat(stream, timer)) return propLoadFail(error, "CAnimatedSwitch", "fTimer");
  // One byte longer than the field, so the text is terminated even if all the bytes read are
  // non-zero.
  char name[kAnimNameSize + 1] = {};
  if (stream.read(name, kAnimNameSize) != kAnimNameSize) return propLoadFail(error, "CAnimatedSwitch", "szCurrAnim");
  // The stored name is only a name once it ends inside its field and the skeleton has it.
  if (strnlen(name, kAnimNameSize) == kAnimNameSize || (name[0] && !bHasAnimation(name)))
    return propLoadFail(error, "CAnimatedSwitch", "szCurrAnim");
  currState = state;
  triggerStateChange = flags[0];
  bSentZeroStateEvent = flags[1];
  bSentOneStateEvent = flags[2];
  bWasOnceInStateZero = flags[3];
  bWasOnceInStateOne = flags[4];
  bStartingUp = flags[5];
  bGoingToOne = flags[6];
  bGoingToZero = flags[7];
  bTransitioning = flags[8];
  bSwapped = flags[10];
  bForceTo0 = flags[11];
  bForceTo1 = flags[12];
  visFlag = flags[13];
  prevVisFlag = flags[14];
  m_fResetTime = resetTime;
  m_fTimer = timer;
  // The tenth flag is the enabled state, which is applied through the game and not stored in a
  // member here.
  if (gGameBase) gGameBase->enableActor(this, flags[9]);
  // This class saves the animation's name but not its frame, so it is started anew.
  if (name[0]) playAnimation(name, true, m_nAnimChannel, 1.0f);
  // The base's data follows in the stream, as saveState wrote it, so this call has to come after
  // all the reads above.
  return CAnimatedActor::loadState(stream, error);
}

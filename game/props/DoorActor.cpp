/*
 * Runs a door on a state machine: state 0 is ported, 1 shut and 2 open, with a transition state
 * for each way between them. Scripts and the hero's approach send it E_GOTO events; vSetupState
 * starts the animation that belongs to a state, and vProcessState sends E_DONE when a transition's
 * animation is over. The shield is a flag, an effect and a box geom, and changes asked for at a
 * bad moment wait as request flags for a resting state. process brings the lights and geoms into
 * line after the machine has run. A loaded state waits in m_eLoadedState until S_START.
 */
#include "game/props/DoorActor.h"

#include "anim/BlendChannel.h"
#include "anim/DeformableModel.h"
#include "collision/CollisionInfo.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/GlobalVarTable.h"
#include "game/flow/GameView.h"
#include "game/hero/Harvik.h"
#include "game/props/DoorwayBlocker.h"
#include "game/props/PropSupport.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "render/ParticleFx.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <initializer_list>

int CDoorActor::fileVersion = 1;
float CDoorActor::s_fActivateRange = 5.0f;
float CDoorActor::s_fCinemaActivateRange = 0.1f;
int CIronDoor::fileVersion = 1;

namespace {

const unsigned kDoorGeomCategory = 0x1;
const unsigned kDoorGeomCollide = 0x210D7;
const int kDoorQueryCamera = 4;
// The probes that find the rooms on either side of a door stand this far off its faces.
const float kDoorPortalProbeOffset = 2.0f;
const char* const kIronDoorModel = "objects\\iron_door\\iron_door_b.dfm";
const char* const kIronDoorShield = "Objects\\ShockWall\\ShockWall1.lxa";
const char* const kIronDoorGlow = "Objects\\Iron_Door\\IronDoorGlowGreen.lxa";

CDoorActor* doorThis(const COstrelArguments& args, int offset, const char* method) {
  return args.thisEntity<CDoorActor>(offset, "CDoorActor", method);
}

// The three kinds of proxy differ in where the script's block holds things. With no result the
// object is at offset 0.
#define DOOR_VOID_PROXY(method)                                                   \
  void CDoorActor_##method##_proxy(void* block) {                                 \
    COstrelArguments args(block);                                                 \
    if (CDoorActor* door = doorThis(args, 0, #method)) door->method();            \
  }
// The result takes offset 0 here and moves the object to 4.
#define DOOR_BOOL_PROXY(method)                                                   \
  void CDoorActor_##method##_proxy(void* block) {                                 \
    COstrelArguments args(block);                                                 \
    if (CDoorActor* door = doorThis(args, 4, #method)) args.setBool(0, door->method()); \
  }
// No result again, so the object is at 0 and its one argument at 4.
#define DOOR_FLAG_PROXY(method)                                                   \
  void CDoorActor_##method##_proxy(void* block) {                                 \
    COstrelArguments args(block);                                                 \
    if (CDoorActor* door = doorThis(args, 0, #method)) door->method(args.flag(4)); \
  }

// The name given here is pasted into the proxy's name and is also the method called, so open
// yields CDoorActor_open_proxy, which the table in initClass must spell the same way.
DOOR_VOID_PROXY(shieldOn)
DOOR_VOID_PROXY(shieldOff)
DOOR_VOID_PROXY(portOn)
DOOR_VOID_PROXY(portOff)
DOOR_VOID_PROXY(open)
DOOR_VOID_PROXY(close)
DOOR_VOID_PROXY(LockDown)
DOOR_VOID_PROXY(allOpen)
DOOR_BOOL_PROXY(bIsAllOpen)
DOOR_BOOL_PROXY(bIsLockedDown)
DOOR_BOOL_PROXY(bIsPortDown)
DOOR_BOOL_PROXY(bIsShieldOn)
DOOR_FLAG_PROXY(setLightsOn)
DOOR_FLAG_PROXY(setAutoOpenFlag)
DOOR_FLAG_PROXY(disableCinema)
DOOR_FLAG_PROXY(disableCinemaCam)

#undef DOOR_VOID_PROXY
#undef DOOR_BOOL_PROXY
#undef DOOR_FLAG_PROXY

void CDoorActor_setDoorOpenTimer_proxy(void* block) {
  COstrelArguments args(block);
  if (CDoorActor* door = doorThis(args, 0, "setDoorOpenTimer")) door->setDoorOpenTimer(args.number(4));
}

// The offset is turned into world axes before the door's position is added; the other way round
// would swing the position about the world's origin.
CVector doorToWorld(const CActorBase& door, const CVector& local) {
  return door.getWorldPosition() + door.getOrientationMatrix().xformB2I(local);
}

// The resting states, S_START and S_INVALID give false, which keeps vProcessState from sending
// E_DONE out of them.
bool isDoorTransition(EState state) {
  switch (state) {
    case S_STATE0TO1:
    case S_STATE1TO2:
    case S_STATE2TO1:
    case S_STATE1TO0:
    case S_STATE0TO2:
    case S_STATE2TO0:
      return true;
    default:
      return false;
  }
}

}  // namespace

CEntityClassType& CDoorActor::registryEntry() {
  // Built on first use together with the parent's entry; CIronDoor names this one as its parent in
  // the same way.
  static CEntityClassType type("CDoorActor", &CDoorActor::create, &fileVersion, 1, &CAnimatedActor::registryEntry(),
                               sizeof(CDoorActor), nullptr);
  return type;
}

// The offsets are those of CDoorActor, and the size given must match the member: 1 for a bool, 4
// for an int or a float.
void CDoorActor::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeBool, "Open Automatically?", "autoOpen", ENTITY_MEMBER_OFFSET(CDoorActor, autoOpen), true, 1);
  type.add(P::kTypeBool, "shield On at start?", "shieldInitOn", ENTITY_MEMBER_OFFSET(CDoorActor, shieldInitOn), true,
           1);
  type.add(P::kTypeInt, "Initial State", "m_nInitialState", ENTITY_MEMBER_OFFSET(CDoorActor, m_nInitialState), true,
           4);
  type.add(P::kTypeFloat, "Close Timer", "m_fResetTime", ENTITY_MEMBER_OFFSET(CDoorActor, m_fResetTime), true, 4);
  type.add(P::kTypeBool, "Controls Portal ?", "bControlsPortal", ENTITY_MEMBER_OFFSET(CDoorActor, bControlsPortal),
           true, 1);
  type.add(P::kTypeInt, "Cinematic Type", "doorType", ENTITY_MEMBER_OFFSET(CDoorActor, doorType), true, 4);
  type.add(P::kTypeInt, "Which Cinemat", "cinType", ENTITY_MEMBER_OFFSET(CDoorActor, cinType), true, 4);
  type.add(P::kTypeEventCommand, "On Cinema End Event", "CinemaEndEvent",
           ENTITY_MEMBER_OFFSET(CDoorActor, CinemaEndEvent), true, sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "On Cinema Start Event", "CinemaStartEvent",
           ENTITY_MEMBER_OFFSET(CDoorActor, CinemaStartEvent), true, sizeof(CEventCommand));
  type.add(P::kTypeEventCommand, "Door Opening Event", "doorOpeningEvent",
           ENTITY_MEMBER_OFFSET(CDoorActor, doorOpeningEvent), true, sizeof(CEventCommand));
}

void CDoorActor::vSetupTweaks() {
  // Without the variable table the ranges keep their defaults. With it the table is handed the
  // addresses of the statics, which detectZarn reads afresh when it runs.
  if (!gGVars) return;
  gGVars->insertPersistentFloat("Door", "Activate Range", &s_fActivateRange, 0.1f, 20.0f, 0.05f,
                                eUnitDimensionNone);
  gGVars->insertPersistentFloat("Door", "Cinema Activate Range", &s_fCinemaActivateRange, 0.1f, 20.0f, 0.05f,
                                eUnitDimensionNone);
}

void CDoorActor::initClass(CEntityClassTypeRegistry* registry) {
  // A second call finds the class registered and must not add its properties again.
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  vSetupTweaks();
  OstrelVirtualMachine::exportClass("CDoorActor", "CAnimatedActor", -1);
  static const SOstrelNativeExport natives[] = {
      {"void shieldOn()", &CDoorActor_shieldOn_proxy},
      {"void shieldOff()", &CDoorActor_shieldOff_proxy},
      {"void portOn()", &CDoorActor_portOn_proxy},
      {"void portOff()", &CDoorActor_portOff_proxy},
      {"void open()", &CDoorActor_open_proxy},
      {"void close()", &CDoorActor_close_proxy},
      {"void LockDown()", &CDoorActor_LockDown_proxy},
      {"void allOpen()", &CDoorActor_allOpen_proxy},
      {"bool bIsAllOpen()", &CDoorActor_bIsAllOpen_proxy},
      {"bool bIsLockedDown()", &CDoorActor_bIsLockedDown_proxy},
      {"bool bIsPortDown()", &CDoorActor_bIsPortDown_proxy},
      {"bool bIsShieldOn()", &CDoorActor_bIsShieldOn_proxy},
      {"void setLightsOn(bool bLightsOn)", &CDoorActor_setLightsOn_proxy},
      {"void setDoorOpenTimer(float fTime)", &CDoorActor_setDoorOpenTimer_proxy},
      {"void setAutoOpenFlag(bool bAmAutoMatic)", &CDoorActor_setAutoOpenFlag_proxy},
      {"void disableCinema(bool bActive)", &CDoorActor_disableCinema_proxy},
      {"void disableCinemaCam(bool bDisabled)", &CDoorActor_disableCinemaCam_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CDoorActor", natives);
}

// The 8 given with the three events is the size of their two 4-byte handles, the same block that
// sendEvent builds.
CDoorActor::CDoorActor()
    : autoOpen(true),
      shieldInitOn(true),
      m_nInitialState(0),
      m_fResetTime(5.0f),
      bControlsPortal(false),
      doorType(eDoorNoCinematic),
      cinType(1),
      CinemaEndEvent("void <actor>_onCinemaEnd(@CDoorActor trigger, @CActor triggerActor)", 8),
      CinemaStartEvent("void <actor>_onCinemaStart(@CDoorActor trigger, @CActor triggerActor)", 8),
      doorOpeningEvent("void <actor>_onDoorOpening(@CDoorActor trigger, @CActor triggerActor)", 8),
      m_poStateMachine(new SM_DoorActor),
      m_poShieldGeom(nullptr),
      m_nShieldEffect(0),
      m_fTimer(0.0f),
      bShieldOn(false) {
  // Has to happen before the first set-up, because setupCollision begins by destroying whatever
  // these pointers name.
  for (int i = 0; i < kMaxGeoms; ++i) m_apoGeom[i] = nullptr;
  vReset();
}

CDoorActor::~CDoorActor() {
  vVFXKill(m_nShieldEffect);
  // The geoms carry this door as their actor and notify context, so none may outlive it.
  destroyGeoms();
  delete m_poStateMachine;
}

int CDoorActor::getMemorySizeInBytes() {
  // The machine is allocated apart from the door, so its size is added by hand.
  return CAnimatedActor::getMemorySizeInBytes() + static_cast<int>(sizeof(SM_DoorActor));
}

// Leaves the shield, the timer and the geoms alone. It does clear m_eLoadedState, so loadState has
// to come after setup for the loaded state to survive until S_START.
void CDoorActor::vReset() {
  m_nAnimChannel = 0;
  m_fAnimProgress = -1.0f;
  m_fAnimEndFrame = -1.0f;
  m_eLoadedState = S_INVALID;
  m_bShieldOnRequested = m_bShieldOffRequested = m_bHeroNear = m_bAutoOpened = false;
  m_bCinemaCamDisabled = m_bCinematicWanted = m_bHasCinematicFired = m_bCinemaDisabled = false;
  m_bHeroBehind = m_bLightsOn = m_bScriptOpened = m_bCinemaSyncing = m_bCinemaEnded = false;
}

bool CDoorActor::bReportState(String& state) const {
  state.printf("%s", szStateName(eGetState()));
  return true;
}

bool CDoorActor::setup(String& error, CStrList& warnings) {
  if (!CAnimatedActor::setup(error, warnings)) return false;
  vReset();
  if (!m_poStateMachine->setup(error, warnings)) return false;
  // The machine needs its owner before the first vUpdate, as its states act on this door.
  m_poStateMachine->m_pOwner = this;
  m_actorFlags |= kFlagListedForRendering | kFlagCollides | kFlagMayProcess;
  // Comes before setupCollision, which cuts the shield's geom to this box.
  if (const CBoundingBox3D* box = m_oModelInstance.getGoodBoundingBox()) setBoundingBox(*box);

  if (!m_szShieldEffect.isEmpty() && !gFx.cacheEffect(m_szShieldEffect, error, warnings)) return false;
  for (CEventCommand* event : {&CinemaEndEvent, &CinemaStartEvent, &doorOpeningEvent}) {
    cleanPropEventName(*event);
    if (!event->setup(error)) return false;
  }
  if (!setupCollision()) {
    warnings.add("Collision setup problem...");
    return false;
  }
  // Follows vReset, which has just cleared the record that the cinematic was shown.
  m_bCinematicWanted = bCinematicWantedNow();
  // A restart in place keeps the shield and materials as they stand. Otherwise the shield is
  // dropped first, so that raising it starts from nothing, and a door that begins open in state 2
  // gets none.
  if (!gGameBase || !gGameBase->m_bRestartInPlace) {
    dropShield();
    if (shieldInitOn && m_nInitialState != 2) raiseShield();
    swapPropMaterials(m_oModelInstance, "on", "off");
  }
  m_bScriptOpened = false;
  if (bControlsPortal) warnDoorwayRooms(*this, kDoorPortalProbeOffset, warnings);
  m_oDoorway.leave(bControlsPortal);
  return true;
}

bool CDoorActor::bCinematicWantedNow() const {
  // The once type counts until its cinematic has been shown; the record of that is saved with the
  // door.
  return doorType == eDoorCinematicAlways || (doorType == eDoorCinematicOnce && !m_bHasCinematicFired);
}

// ---- Collision ----

bool CDoorActor::setupCollision() {
  // Set-up can run again on the same door, and the old geoms would otherwise stay in the space.
  destroyGeoms();
  const CDeformableModel* model = m_oModelInstance.getModelPtr();
  // No model or no physics is not a failure: the door simply has no geoms, and the code that uses
  // them tests for null.
  if (!model || !gPhysics || !gPhysics->m_poSpace) return true;
  for (int part = 0; part < model->getPartCount() && part < kMaxGeoms; ++part) {
    char name[64];
    propPartName(m_oModelInstance, part, name, sizeof name);
    // A part called leaf_col1 gets a geom and one called leaf does not. Skipped parts leave a null
    // in their slot, so the index remains the part number.
    if (!simplePatternMatch("*_col*", name, false)) continue;
    m_apoGeom[part] = createPropPartGeom(m_oModelInstance, part, this, kDoorGeomCategory, kDoorGeomCollide);
    if (!m_apoGeom[part]) return false;
  }
  const CBoundingBox3D& box = getBoundingBox();
  // The shield fills the whole box: a minimum of (-2, 0, -0.5) and a maximum of (2, 4, 0.5) give a
  // geom of 4 by 4 by 1.
  const CVector size = box.max - box.min;
  m_poShieldGeom = CreateBox(gPhysics->m_poSpace, size.x, size.y, size.z);
  if (!m_poShieldGeom) return false;
  GeomSetMaterial(m_poShieldGeom, eGeomMaterialDefault);
  GeomSetCategoryBits(m_poShieldGeom, kDoorGeomCategory);
  GeomSetCollideBits(m_poShieldGeom, kDoorGeomCollide);
  GeomSetActor(m_poShieldGeom, this);
  GeomSetNotifyContext(m_poShieldGeom, this);
  // Places the new geoms at once, so they do not wait at their starting place for the first
  // process.
  updateGeoms();
  return true;
}

void CDoorActor::destroyGeoms() {
  for (int i = 0; i < kMaxGeoms; ++i) {
    if (m_apoGeom[i]) GeomDestroy(m_apoGeom[i]);
    // Nulled so that the function can run again, from another set-up or from the destructor.
    m_apoGeom[i] = nullptr;
  }
  if (m_poShieldGeom) GeomDestroy(m_poShieldGeom);
  m_poShieldGeom = nullptr;
}

void CDoorActor::updateGeoms() {
  float rotation[12];
  matrixToBodyRotation(getOrientationMatrix(), rotation);
  // Each collision part follows its bone: an open leaf stands where it swung to, out of the
  // doorway, not where it rested when shut.
  updatePropPartGeoms(m_apoGeom, kMaxGeoms, m_oModelInstance, *this, true);
  if (m_poShieldGeom) {
    const CBoundingBox3D& box = getBoundingBox();
    // The door's origin need not be the middle of its box. For the box from (-2, 0, -0.5) to (2,
    // 4, 0.5) the centre is (0, 2, 0) in the door's own axes, and it is turned with the door.
    const CVector centre = doorToWorld(*this, (box.min + box.max) * 0.5f);
    GeomSetPosition(m_poShieldGeom, centre.x, centre.y, centre.z);
    GeomSetRotation(m_poShieldGeom, rotation);
  }
}

bool CDoorActor::bShieldGeomEnabled() const { return m_poShieldGeom && GeomIsEnabled(m_poShieldGeom); }

bool CDoorActor::collideWithMe(CCollisionInfo& info) {
  // The camera is stopped by a raised shield at the bounding box and passes a door that is open or
  // opening. A closing door, such as S_STATE2TO1, meets it with its parts again from the start of
  // the swing.
  if (info.m_nPurpose == kDoorQueryCamera) {
    if (bShieldOn) return collideWithMyBoundingBox(info);
    const EState state = eGetState();
    if (state == S_STATE2 || state == S_STATE1TO2 || state == S_STATE0TO2) return false;
  }
  return collidePropModel(*this, info, m_oModelInstance);
}

// ---- Doorway ----

void CDoorActor::onEnabled(bool bEnabled) {
  CAnimatedActor::onEnabled(bEnabled);
  // A door already in its doorway is not offered a second time when it is enabled again. A failed
  // offer is reported and nothing more.
  if (!bControlsPortal || m_oDoorway.m_bInDoorway) return;
  bool bRemembered = false;
  if (m_oDoorway.offer(this, bRemembered) == 0)
    REDTEXT("General", "DOOR ACTOR: *ERROR* '%s' No suitable Doorway found", getName());
  else if (bRemembered)
    REDTEXT("General", "DOOR ACTOR: *ERROR* '%s' was NOT seup Correctly", getName());
}

// ---- Shield and lights ----

void CDoorActor::raiseShield() {
  // An effect that is still live is kept, so repeated calls do not pile up copies of it. The geom
  // is enabled in either case.
  if (!m_szShieldEffect.isEmpty() && !(m_nShieldEffect && gFx.isEffectActive(m_nShieldEffect))) {
    bShieldOn = true;
    vVFXPlay(m_nShieldEffect, m_szShieldEffect, getWorldPosition(), getOrientation());
  }
  if (m_poShieldGeom) GeomEnable(m_poShieldGeom);
}

void CDoorActor::dropShield() {
  if (m_nShieldEffect && gFx.isEffectActive(m_nShieldEffect)) {
    bShieldOn = false;
    vVFXKill(m_nShieldEffect);
  }
  // Runs even when no effect is live, so the box cannot stay behind in the doorway.
  if (m_poShieldGeom) GeomDisable(m_poShieldGeom);
}

void CDoorActor::applyShieldRequests() {
  // Raising comes before dropping, so with both requests pending the shield ends up down.
  if (m_bShieldOnRequested) raiseShield();
  if (m_bShieldOffRequested) dropShield();
  m_bShieldOnRequested = m_bShieldOffRequested = false;
}

void CDoorActor::setLightStatus(bool bOn) {
  // process compares this with the state and calls here only on a difference, so the materials are
  // not swapped every frame.
  m_bLightsOn = bOn;
  if (bOn)
    swapPropMaterials(m_oModelInstance, "off", "on");
  else
    swapPropMaterials(m_oModelInstance, "on", "off");
}

// ---- Script methods ----

void CDoorActor::shieldOn() {
  switch (eGetState()) {
    case S_STATE0:
    case S_STATE1:
      raiseShield();
      break;
    case S_STATE0TO1:
    case S_STATE2TO1:
    case S_STATE1TO0:
    case S_STATE2TO0:
      // The door is already on its way to state 0 or 1, and vSetupState raises the shield from
      // this request on arrival.
      m_bShieldOnRequested = true;
      break;
    default:
      // Open or opening, the door is sent to state 1 first, and the request waits until it is
      // shut.
      m_bShieldOnRequested = true;
      m_poStateMachine->bProcessEvent(E_GOTO_1);
      break;
  }
}

void CDoorActor::shieldOff() { dropShield(); }

void CDoorActor::portOn() { m_poStateMachine->bProcessEvent(E_GOTO_0); }

void CDoorActor::portOff() {
  // Limited to state 0 because the same event would also shut an open door.
  if (eGetState() == S_STATE0) m_poStateMachine->bProcessEvent(E_GOTO_1);
}

void CDoorActor::open() {
  const EState state = eGetState();
  // A raised shield holds the door, and one that is open or in motion ignores the call.
  if (bShieldOn || (state != S_STATE0 && state != S_STATE1)) return;
  m_poStateMachine->bProcessEvent(E_GOTO_2);
  // While this is set detectZarn leaves the door alone; reaching state 2 clears it.
  m_bScriptOpened = true;
}

void CDoorActor::close() {
  // A door that is still swinging open does not take this call.
  if (eGetState() == S_STATE2) m_poStateMachine->bProcessEvent(E_GOTO_1);
}

void CDoorActor::LockDown() {
  if (eGetState() != S_STATE0) {
    m_poStateMachine->bProcessEvent(E_GOTO_0);
    // Left as a request so that the shield rises when the door comes to rest in state 0, not
    // during the swing.
    m_bShieldOnRequested = true;
  } else if (!bShieldOn) {
    m_bShieldOnRequested = true;
  }
}

void CDoorActor::allOpen() {
  // Unlike open, this goes ahead with the shield up or the door in motion.
  const EState state = eGetState();
  if (state == S_STATE2 || state == S_INVALID) return;
  m_fTimer = 0.0f;
  // The drop is carried out on entry to a resting state. A pending raise is cancelled below, and
  // the flags are set ahead of the event so that whatever it starts already finds them.
  m_bShieldOffRequested = true;
  m_bScriptOpened = true;
  m_bShieldOnRequested = false;
  m_poStateMachine->bProcessEvent(E_GOTO_2);
}

bool CDoorActor::bIsAllOpen() const {
  const EState state = m_poStateMachine->m_eCurrentState;
  // An unshielded door resting shut in state 1 counts as open too; a door in transition does not.
  return (state == S_STATE1 || state == S_STATE2) && !bShieldOn;
}

bool CDoorActor::bIsLockedDown() const { return m_poStateMachine->m_eCurrentState == S_STATE0 && bShieldOn; }

bool CDoorActor::bIsPortDown() const { return m_poStateMachine->m_eCurrentState == S_STATE0; }

void CDoorActor::setLightsOn(bool bLightsOn) {
  // An automatic door takes its lights from its state alone. For the others this swaps materials
  // without touching m_bLightsOn, so the script's choice lasts until process next sees a change.
  if (autoOpen) return;
  if (bLightsOn)
    swapPropMaterials(m_oModelInstance, "off", "on");
  else
    swapPropMaterials(m_oModelInstance, "on", "off");
}

// ---- Frame ----

void CDoorActor::process(float dt) {
  // The machine runs first, so the tests below see the state of this frame.
  m_poStateMachine->vUpdate(dt);
  if (m_nShieldEffect) vVFXPlay(m_nShieldEffect, nullptr, getWorldPosition(), getOrientation());
  // Keeps the box from filling the doorway when no shield is up, whatever path created or enabled
  // it.
  if (!bShieldOn && m_poShieldGeom) GeomDisable(m_poShieldGeom);
  detectZarn(dt);
  const EState state = eGetState();
  // A shut door is lit when it has no shield and dark when it has one. Transitions match neither
  // test, so the lights hold until the door rests.
  if (m_bLightsOn && (state == S_STATE0 || (state == S_STATE1 && bShieldOn)))
    setLightStatus(false);
  else if (!m_bLightsOn && (state == S_STATE2 || (state == S_STATE1 && !bShieldOn)))
    setLightStatus(true);
  m_fAnimEndFrame = m_oModelInstance.fAnimation_GetEndFrameCurrent(m_nAnimChannel);
  const CBlendChannel* channel = m_oModelInstance.poAnimation_GetBlendChannel(m_nAnimChannel);
  // Frame 15 of 60 gives 0.25. An end frame of 0 is kept out of the division, and the result is
  // capped at 1.
  m_fAnimProgress = channel && m_fAnimEndFrame > 0.0f ? channel->m_frame / m_fAnimEndFrame : 0.0f;
  if (m_fAnimProgress > 1.0f) m_fAnimProgress = 1.0f;
  CAnimatedActor::process(dt);
  // Last, so that the geoms are placed after everything above that can move or pose the door.
  updateGeoms();
}

// Only the hero opens doors: the level's hero stands for the search of the hero class.
void CDoorActor::detectZarn(float dt) {
  const EState state = eGetState();
  // A script's opening is left to finish without the timer or the hero's distance interfering.
  if (bShieldOn || state == S_STATE0 || !autoOpen || m_bScriptOpened) return;
  m_fTimer += dt;
  m_bCinematicWanted = bCinematicWantedNow();
  // With the default tweaks the hero must come within 0.1 to start a cinematic, against 5.0 for a
  // plain opening.
  const float range = m_bCinematicWanted ? s_fCinemaActivateRange : s_fActivateRange;
  CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
  const bool bInRange = hero && distance(hero->getWorldPosition(), getWorldPosition()) <= range;
  if (bInRange) m_bHeroNear = true;
  // m_bAutoOpened stays set until the hero has left and the timer has run out, so one approach
  // sends one opening.
  if (state == S_STATE1 && bInRange && !m_bAutoOpened) {
    // The side is taken from the door's forward axis: facing (0, 0, 1) with the hero 2 units back,
    // the product is -2, so he is behind. Exactly level, at 0, counts as behind too.
    if (m_bCinematicWanted)
      m_bHeroBehind = (hero->getWorldPosition() - getWorldPosition()).dotProduct(vecGetForward()) <= 0.0f;
    m_bAutoOpened = true;
    // The close timer counts from the opening, not from the moment the hero leaves.
    m_fTimer = 0.0f;
    m_poStateMachine->bProcessEvent(E_GOTO_2);
  }
  // Both must hold. With 5 seconds set, a hero who leaves after 2 sees the door stay open until 5,
  // while one who leaves after 10 sees it close at once. The timer is not reset here, so a door
  // still swinging is closed when it reaches state 2.
  if (!bInRange && m_fTimer >= m_fResetTime) {
    m_bHeroNear = false;
    m_bAutoOpened = false;
    if (state == S_STATE2) m_poStateMachine->bProcessEvent(E_GOTO_1);
  }
}

void CDoorActor::sendEvent(const CEventCommand& event) {
  if (!isPropEventValid(event)) return;
  // One 4-byte slot for each handle in the event's signature: this door, then a null for the
  // actor.
  uint32_t block[2] = {pointerToAddress32(this), 0};
  event.call(block, sizeof(block), nullptr);
}

void CDoorActor::playOnce(const char* name) {
  // An animation already playing is not restarted, and one the model lacks leaves the current one
  // in place.
  if (!bHasAnimation(name) || m_oModelInstance.bAnimation_PlayingByName(name, m_nAnimChannel)) return;
  m_fAnimProgress = 0.0f;
  playAnimation(name, false, m_nAnimChannel, 1.0f);
}

bool CDoorActor::bAnimationComplete() const {
  // An index of 0 or less is taken as nothing playing, so a model without animations still gets
  // its E_DONE and does not hang in a transition.
  if (m_oModelInstance.nAnimation_GetAnimationIndexCurrent(m_nAnimChannel) <= 0) return true;
  return m_oModelInstance.bAnimation_Complete(m_nAnimChannel, false);
}

void CDoorActor::setupOpening() {
  // With cinType 1 and the hero behind, the door plays camera_sync_2_slow while the hero plays
  // camera_sync_slow: the side changes the door's half alone.
  const char* heroHalf = cinType == 0 ? "camera_sync" : cinType == 1 ? "camera_sync_slow" : nullptr;
  const char* doorHalf = heroHalf;
  if (heroHalf && m_bHeroBehind) doorHalf = cinType == 0 ? "camera_sync_2" : "camera_sync_2_slow";
  const bool bCinematic = m_bCinematicWanted && !m_bCinemaDisabled && !m_bScriptOpened;
  // m_bCinematicWanted may have been worked out before the cinematic was shown, so the once type
  // is checked again and gets the plain swing.
  if (bCinematic && doorType == eDoorCinematicOnce && m_bHasCinematicFired) {
    playOnce("trans_ab");
  } else if (bCinematic) {
    CHarvik* hero = dynamic_cast<CHarvik*>(gHeroList[0]);
    if (doorHalf && hero && hero->bCanSync(this)) {
      sendEvent(CinemaStartEvent);
      CGameModelInstance::bSync_Start(this, hero, doorHalf, heroHalf, false);
      m_bHasCinematicFired = true;
      // Tells vProcessState to watch the sync instead of sending E_DONE.
      m_bCinemaSyncing = true;
      if (!m_bCinemaCamDisabled && gMainView) gMainView->attachToActorTag(this, 1.0f, false, "cam_attach");
    }
  } else {
    playOnce("trans_ab");
  }
  sendEvent(doorOpeningEvent);
  // The doorway opens as the swing begins, while states 0 and 1 block it again only once the door
  // has shut.
  m_oDoorway.block(false);
}

void CDoorActor::vSetupState() {
  // A door swinging, or ported, is what it is there to do.
  const EState state = eGetState();
  if (state == S_STATE0TO1 || state == S_STATE1TO2 || state == S_STATE2TO1 || state == S_STATE1TO0 ||
      state == S_STATE0TO2 || state == S_STATE2TO0)
    vNoteAct(eActTriggered);
  switch (state) {
    case S_START:
      // A loaded state wins over the placed one and is cleared first, so it is used once.
      if (m_eLoadedState != S_INVALID) {
        const EState loaded = m_eLoadedState;
        m_eLoadedState = S_INVALID;
        m_poStateMachine->s(loaded);
      } else if (m_nInitialState >= 0 && m_nInitialState <= 2) {
        // Relies on the three resting states being numbered in a row: an initial state of 2 gives
        // S_STATE2.
        m_poStateMachine->s(static_cast<EState>(S_STATE0 + m_nInitialState));
      }
      break;
    case S_STATE0:
      // The letters in the animation names are c for state 0, a for 1 and b for 2, and a
      // transition names where it comes from first: trans_ca leads from 0 to 1.
      playOnce("idle_c");
      applyShieldRequests();
      m_oDoorway.block(true);
      break;
    case S_STATE1:
      playOnce("idle_a");
      // A cinematic opening comes back to state 1 rather than going on to 2, so its end event is
      // sent from here.
      if (m_bCinemaEnded && !m_bCinemaDisabled) {
        m_bCinemaEnded = false;
        sendEvent(CinemaEndEvent);
        if (doorType == eDoorCinematicOnce) m_bCinemaDisabled = true;
      }
      applyShieldRequests();
      m_oDoorway.block(true);
      break;
    case S_STATE2:
      playOnce("idle_b");
      // Only the drop is honoured while the door is open; a request to raise the shield waits
      // until it has shut.
      if (m_bShieldOffRequested) dropShield();
      m_bShieldOffRequested = false;
      // From here detectZarn has charge again, so an automatic door that a script opened also
      // closes by the timer.
      m_bScriptOpened = false;
      break;
    case S_STATE0TO1:
      playOnce("trans_ca");
      break;
    case S_STATE1TO2:
      setupOpening();
      break;
    case S_STATE2TO1:
      playOnce("trans_ba");
      break;
    case S_STATE1TO0:
      playOnce("trans_ac");
      break;
    case S_STATE2TO0:
      playOnce("trans_bc");
      break;
    case S_STATE0TO2:
      playOnce("trans_cb");
      // This way round does not pass through setupOpening, so it frees the doorway itself, with no
      // opening event and no cinematic.
      m_oDoorway.block(false);
      break;
    default:
      break;
  }
}

void CDoorActor::vProcessState(float dt) {
  const EState state = eGetState();
  if (!isDoorTransition(state)) return;
  if (state == S_STATE1TO2 && m_bCinemaSyncing) {
    // Either half may end the cinematic: the sync breaking off or the door's animation running
    // out. The door then goes to state 1, where vSetupState sends the end event.
    if (!m_oModelInstance.bSync_IsSyncing() || bAnimationComplete()) {
      m_oModelInstance.vSync_Stop();
      m_bCinemaSyncing = false;
      m_bCinemaEnded = true;
      m_poStateMachine->bProcessEvent(E_GOTO_1);
      if (!m_bCinemaCamDisabled && gMainView) gMainView->resetToStandard(1.0f, false);
    }
    return;
  }
  if (bAnimationComplete()) m_poStateMachine->bProcessEvent(E_DONE);
}

void CDoorActor::vExitState() {
  if (eGetState() == S_STATE0TO2) setLightStatus(true);
}

// ---- Saved state ----

int CDoorActor::getSaveStateSize() { return CAnimatedActor::getSaveStateSize() + kSaveStateBytes; }

void CDoorActor::saveState(COutStream& stream) {
  // The order is the format: state, shield, cinematic record, then the base class's data, just as
  // loadState reads them.
  propWriteInt32(stream, eGetState());
  propWriteBool(stream, bShieldOn);
  propWriteBool(stream, m_bHasCinematicFired);
  CAnimatedActor::saveState(stream);
}

bool CDoorActor::loadState(CInStream& stream, String& error) {
  int32_t state = 0;
  if (!propReadInt32(stream, state)) return propLoadFail(error, "CDoorActor", "m_eLoadedState");
  // A stored number the machine does not know would leave it stuck in no state.
  bool bKnown = false;
  for (int i = 0; i < m_poStateMachine->m_nStateCount; ++i)
    if (m_poStateMachine->m_paeState && m_poStateMachine->m_paeState[i] == state) bKnown = true;
  if (!bKnown) return propLoadFail(error, "CDoorActor", "m_eLoadedState");
  bool bShield = false;
  if (!propReadBool(stream, bShield)) return propLoadFail(error, "CDoorActor", "bShieldOn");
  bool bFired = false;
  if (!propReadBool(stream, bFired)) return propLoadFail(error, "CDoorActor", "m_bHasCinematicFired");
  // Set only after the door's own three values have been read, so a short stream leaves them
  // unchanged. The state is not entered here but taken up by vSetupState at S_START.
  m_eLoadedState = static_cast<EState>(state);
  m_bHasCinematicFired = bFired;
  // Dropped first, so that a shield standing from before the load does not survive a save without
  // one.
  dropShield();
  if (bShield) raiseShield();
  return CAnimatedActor::loadState(stream, error);
}

// ---- The iron door ----

CEntity* CIronDoor::create() {
  CIronDoor* door = new CIronDoor;
  // Filled in at creation, ahead of set-up, which loads the model and caches the shield effect by
  // these names.
  door->modelFileName = kIronDoorModel;
  door->m_szShieldEffect = kIronDoorShield;
  return door;
}

CEntityClassType& CIronDoor::registryEntry() {
  static CEntityClassType type("CIronDoor", &CIronDoor::create, &fileVersion, 1, &CDoorActor::registryEntry(),
                               sizeof(CIronDoor), nullptr);
  return type;
}

void CIronDoor::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CIronDoor", "CDoorActor", -1);
}

// The shield's effect and the geoms are left to the base destructor, which runs after this one.
CIronDoor::~CIronDoor() { vVFXKill(m_nGlowEffect); }

bool CIronDoor::setup(String& error, CStrList& warnings) {
  // Cached ahead of the base set-up, so a failure here comes before any geom is made.
  if (!gFx.cacheEffect(kIronDoorGlow, error, warnings)) return false;
  return CDoorActor::setup(error, warnings);
}

void CIronDoor::setLightStatus(bool bOn) {
  // A glow that is still live is kept, so switching on twice does not start a second one.
  if (bOn && !(m_nGlowEffect && gFx.isEffectActive(m_nGlowEffect)))
    vVFXPlay(m_nGlowEffect, kIronDoorGlow, getWorldPosition(), getOrientation());
  else if (!bOn)
    vVFXKill(m_nGlowEffect);
  // The base call also records m_bLightsOn; without it process would see a difference every frame
  // and call here again.
  CDoorActor::setLightStatus(bOn);
}

/*
 * Moves an actor along a camera path under script control, while motors drive a rigid body after
 * it. The shared state is m_fParam, a time on the path: process runs the state machine that steps
 * it toward m_fGoalParam, then positionPlatform evaluates the path there and either warps the
 * platform or sets motor velocities. The body's moved callback copies the simulated pose back to
 * the actor. setup must come first, since it resolves the path and builds body, geom and motors
 * before placing the platform. Script calls arrive through the proxies, and the move calls end in
 * startMoving.
 */
#include "actors/Platform.h"

#include "actors/CameraPathActor.h"
#include "actors/CarrierPath.h"
#include "actors/EnabledState.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/Address32.h"
#include "core/CString.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "framework/LocalTimeFactor.h"
#include "game/flow/DamageInfo.h"
#include "io/InStream.h"
#include "io/OutStream.h"
#include "io/text/RWBase.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/GeomContainer.h"
#include "physics/Physics.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "physics/core/MathAndRotation.h"
#include "physics/core/PrimitiveConvex.h"
#include "render/DisplayList.h"
#include "render/Model.h"
#include "script/OstrelArguments.h"

#include <cmath>
#include <initializer_list>

int CPlatform::fileVersion = 30;

namespace {

const char* const kPlatformDefaultModel = "placeholder.smf";
const float kPlatformProcessRadius = 900.0f;
// A squared distance: the platform counts as being on its path point within 0.01 units.
const float kPlatformLockDistanceSq = 0.0001f;
// A squared speed, compared in process: below 0.01 units per second the geom is not placed again.
const float kPlatformMovedSq = 0.0001f;
// Seconds between two renewals of the attack id.
const float kPlatformDamagePeriod = 3.0f;
const float kPlatformMaxMotorForce = 10000.0f;
const float kPlatformPi = 3.14159265f;
const unsigned kPlatformCategoryMask = 0x1000;
const unsigned kPlatformCollideMask = 0x56;
const int kPlatformCameraPurpose = 4;
const uint32_t kPlatformShadowReceiverFlag = 0x1000;
// The world-object kind whose time factor platforms run by.
const ETimeFactorObjectType kPlatformTimeFactorKind = static_cast<ETimeFactorObjectType>(5);
// Motor parameters; the second and third axes add 0x100 and 0x200.
enum { kPlatformParamLoStop = 0, kPlatformParamHiStop = 1, kPlatformParamVel = 2, kPlatformParamFMax = 3,
       kPlatformParamCFM = 6 };
const int kPlatformAxisStride = 0x100;

// Brings a difference of two angles back to the short way round. It adds or removes one turn at
// most, which is enough when both angles lie within plus or minus pi: 3.0 - (-3.0) = 6.0 becomes
// about -0.283.
float wrapPlatformAngle(float angle) {
  if (angle > kPlatformPi) return angle - 2.0f * kPlatformPi;
  if (angle < -kPlatformPi) return angle + 2.0f * kPlatformPi;
  return angle;
}

// ---- Script methods ----

CPlatform* platformThis(const COstrelArguments& a, int offset, const char* method) {
  // The offset says where the platform stands in the argument block: 4 when the method returns a
  // value, as the result takes the first four bytes, and 0 when it returns nothing.
  return a.thisEntity<CPlatform>(offset, "CPlatform", method);
}

void CPlatform_getParameter_proxy(void* block) {
  COstrelArguments a(block);
  CPlatform* p = platformThis(a, 4, "getParameter");
  // The result is written even without a platform, so the script reads 0 and not what was in the
  // block.
  a.setNumber(0, p ? p->getParameter() : 0.0f);
}

void CPlatform_setParameter_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "setParameter")) p->setParameter(a.number(4));
}

void CPlatform_startMoving_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "startMoving")) p->startMoving(a.number(4), a.number(8));
}

void CPlatform_moveToStart_proxy(void* block) {
  COstrelArguments a(block);
  // Passes the platform's own backward rate, so a movement rate set earlier by script is replaced
  // unless that rate is 0.
  if (CPlatform* p = platformThis(a, 0, "moveToStart")) p->startMoving(0.0f, p->m_fBackwardMovementRate);
}

void CPlatform_moveToEnd_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "moveToEnd")) p->startMoving(p->getPathTotalTime(), p->m_fForwardMovementRate);
}

void CPlatform_moveToNextKey_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "moveToNextKey")) p->moveToAdjacentKey(1, a.number(4));
}

void CPlatform_moveToPrevKey_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "moveToPrevKey")) p->moveToAdjacentKey(-1, a.number(4));
}

void CPlatform_moveToKey_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "moveToKey")) p->moveToKey(a.integer(4), a.number(8));
}

void CPlatform_stopMoving_proxy(void* block) {
  COstrelArguments a(block);
  if (CPlatform* p = platformThis(a, 0, "stopMoving")) p->stopMoving();
}

void CPlatform_getPathTotalTime_proxy(void* block) {
  COstrelArguments a(block);
  CPlatform* p = platformThis(a, 4, "getPathTotalTime");
  a.setNumber(0, p ? p->getPathTotalTime() : 0.0f);
}

void CPlatform_getMovementRate_proxy(void* block) {
  COstrelArguments a(block);
  CPlatform* p = platformThis(a, 4, "getMovementRate");
  a.setNumber(0, p ? p->m_fCurrentRate : 0.0f);
}

void CPlatform_setMovementRate_proxy(void* block) {
  COstrelArguments a(block);
  // Changes the speed of a move in progress. A later startMoving keeps this value just when it is
  // called with a rate of 0.
  if (CPlatform* p = platformThis(a, 0, "setMovementRate")) p->m_fCurrentRate = a.number(4);
}

void CPlatform_enableParts_proxy(void* block) {
  COstrelArguments a(block);
  CPlatform* p = platformThis(a, 4, "enableParts");
  const char* pattern = p ? a.text(8) : nullptr;
  // The result sits at 0, the platform at 4, the name pattern at 8 and the flag at 12. A missing
  // platform or pattern gives 0.
  a.setWord(0, p && pattern ? static_cast<uint32_t>(p->m_oModelInstance.enablePartsByNamePattern(pattern, a.flag(12)))
                            : 0u);
}

}  // namespace

// The entry is a function-local static, built on the first call, so it exists whenever another
// class's registration asks for it.
CEntityClassType& CPlatform::registryEntry() {
  static CEntityClassType type("CPlatform", &CPlatform::CreateFunc, &fileVersion, 30, &CActor::registryEntry(),
                               sizeof(CPlatform), nullptr);
  return type;
}

void CPlatform::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  // The properties are added just when registerClass reports true, while the script exports below
  // run on each call.
  if (type.registerClass(registry)) {
    type.add(P::kTypeModelInstance, "Model", "modelInstance", ENTITY_MEMBER_OFFSET(CPlatform, m_oModelInstance), true,
             CModelInstance::kModelNameSize);
    type.add(P::kTypeInt, "State", "state", ENTITY_MEMBER_OFFSET(CPlatform, m_nState), true, 4);
    type.add(P::kTypeInt, "Ground Type", "groundType", ENTITY_MEMBER_OFFSET(CPlatform, m_nGroundType), true, 4);
    type.add(P::kTypeFloat, "Current time", "param", ENTITY_MEMBER_OFFSET(CPlatform, m_fParam), true, 4);
    type.add(P::kTypeFloat, "Forward movement rate", "forwardMovementRate",
             ENTITY_MEMBER_OFFSET(CPlatform, m_fForwardMovementRate), true, 4);
    type.add(P::kTypeFloat, "Backward movement rate", "backwardMovementRate",
             ENTITY_MEMBER_OFFSET(CPlatform, m_fBackwardMovementRate), true, 4);
    type.add(P::kTypeHActor, "Path", "hPathActor", ENTITY_MEMBER_OFFSET(CPlatform, m_hPathActor), true, 4);
    type.add(P::kTypeEventCondition, "Move to start condition", "toStartCondition",
             ENTITY_MEMBER_OFFSET(CPlatform, m_oToStartCondition), true, sizeof(CEventCondition));
    type.add(P::kTypeEventCondition, "Move to end condition", "toEndCondition",
             ENTITY_MEMBER_OFFSET(CPlatform, m_oToEndCondition), true, sizeof(CEventCondition));
    type.add(P::kTypeEventCondition, "Stop condition", "stopCondition",
             ENTITY_MEMBER_OFFSET(CPlatform, m_oStopCondition), true, sizeof(CEventCondition));
    type.add(P::kTypeEventCommand, "Arrive at End Event", "arriveAtEndEvent",
             ENTITY_MEMBER_OFFSET(CPlatform, m_oArriveAtEndEvent), true, sizeof(CEventCommand));
    type.add(P::kTypeEventCommand, "Arrive at Start Event", "arriveAtStartEvent",
             ENTITY_MEMBER_OFFSET(CPlatform, m_oArriveAtStartEvent), true, sizeof(CEventCommand));
    type.add(P::kTypeString, "Start sound", "startSound", ENTITY_MEMBER_OFFSET(CPlatform, m_szStartSound), true,
             sizeof(DynamicString));
    type.add(P::kTypeString, "Stop sound", "stopSound", ENTITY_MEMBER_OFFSET(CPlatform, m_szStopSound), true,
             sizeof(DynamicString));
    type.add(P::kTypeString, "Active sound", "activeSound", ENTITY_MEMBER_OFFSET(CPlatform, m_szActiveSound), true,
             sizeof(DynamicString));
    type.add(P::kTypeInt, "One Shot", "oneShot", ENTITY_MEMBER_OFFSET(CPlatform, m_nOneShot), true, 4);
    type.add(P::kTypeInt, "Plot as a box in shadow", "plotAsBoxInShadow",
             ENTITY_MEMBER_OFFSET(CPlatform, m_nPlotAsBoxInShadow), true, 4);
    type.add(P::kTypeInt, "Plot in shadow flag", "plotInShadowFlag",
             ENTITY_MEMBER_OFFSET(CPlatform, m_nPlotInShadowFlag), true, 4);
    type.add(P::kTypeEventCommand, "Event to raise when moving", "movingEvent",
             ENTITY_MEMBER_OFFSET(CPlatform, m_oMovingEvent), true, sizeof(CEventCommand));
    type.add(P::kTypeBool, "Is always Visible ?", "alwaysVisible", ENTITY_MEMBER_OFFSET(CPlatform, m_bAlwaysVisible),
             true, 1);
    type.add(P::kTypeBool, "Should we ignore Rotation from interactions?", "ignoreRot",
             ENTITY_MEMBER_OFFSET(CPlatform, m_bIgnoreRot), true, 1);
    type.add(P::kTypeFloat, "Weight (lbs)", "m_fWeightInLBS", ENTITY_MEMBER_OFFSET(CPlatform, m_fWeightInLBS), true,
             4);
    type.add(P::kTypeBool, "Push Camera ?", "pushCamera", ENTITY_MEMBER_OFFSET(CPlatform, m_bPushCamera), true, 1);
    type.add(P::kTypeInt, "Should loop ?", "loop", ENTITY_MEMBER_OFFSET(CPlatform, m_nLoop), true, 4);
    type.add(P::kTypeInt, "Damage style", "damageStyle", ENTITY_MEMBER_OFFSET(CPlatform, m_nDamageStyle), true, 4);
    type.add(P::kTypeInt, "Damage type", "damageType", ENTITY_MEMBER_OFFSET(CPlatform, m_nDamageType), true, 4);
    type.add(P::kTypeInt, "Geom type", "geomType", ENTITY_MEMBER_OFFSET(CPlatform, m_nGeomType), true, 4);
    type.add(P::kTypeInt, "Geom material type", "geomMaterial", ENTITY_MEMBER_OFFSET(CPlatform, m_nGeomMaterial), true,
             4);
    type.add(P::kTypeInt, "Model type", "modelType", ENTITY_MEMBER_OFFSET(CPlatform, m_nModelType), true, 4);
  }
  OstrelVirtualMachine::exportClass("CPlatform", "CActor", sizeof(CPlatform));
  // Script sees the path as a 32-bit word rather than the C++ pointer; setPathActor keeps the two
  // in step.
  OstrelVirtualMachine::exportMemberVariable("CPlatform", "@CCameraPathActor pathActor",
                                             static_cast<int>(ENTITY_MEMBER_OFFSET(CPlatform, m_nPathActorScriptWord)));
  // The argument order in each signature must match the offsets its proxy reads, four bytes per
  // argument after the platform.
  const SOstrelNativeExport natives[] = {
      {"float getParameter()", CPlatform_getParameter_proxy},
      {"void setParameter(float param)", CPlatform_setParameter_proxy},
      {"void startMoving(float goalParam, float movementRate)", CPlatform_startMoving_proxy},
      {"void moveToStart()", CPlatform_moveToStart_proxy},
      {"void moveToEnd()", CPlatform_moveToEnd_proxy},
      {"void moveToNextKey(float movementRate)", CPlatform_moveToNextKey_proxy},
      {"void moveToPrevKey(float movementRate)", CPlatform_moveToPrevKey_proxy},
      {"void moveToKey(int keyIndex, float movementRate)", CPlatform_moveToKey_proxy},
      {"void stopMoving()", CPlatform_stopMoving_proxy},
      {"float getPathTotalTime()", CPlatform_getPathTotalTime_proxy},
      {"float getMovementRate()", CPlatform_getMovementRate_proxy},
      {"void setMovementRate(float movementRate)", CPlatform_setMovementRate_proxy},
      {"int enableParts(string namePattern, bool flag)", CPlatform_enableParts_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CPlatform", natives);
}

CPlatform::CPlatform()
    : m_oToStartCondition("bool <actor>_shouldMoveToStart(@CPlatform platform)", 8),
      m_oToEndCondition("bool <actor>_shouldMoveToEnd(@CPlatform platform)", 8),
      m_oStopCondition("bool <actor>_shouldStop(@CPlatform platform)", 8),
      m_oArriveAtEndEvent("void <actor>_onArriveAtEnd(@CPlatform platform)", 4),
      m_oArriveAtStartEvent("void <actor>_onArriveAtStart(@CPlatform platform)", 4),
      m_oMovingEvent("void <actor>_onMoving(@CPlatform platform)", 4) {
  m_oModelInstance.setModelName(kPlatformDefaultModel);
  m_vecPathPosition = m_vecWorldPosition;
  setProcessPriority(kPlatformPriority);
}

// The body holds this object as its callback context, so it has to go along with the platform. A
// playing active sound is stopped too, as nothing would be left to stop it.
CPlatform::~CPlatform() {
  destroyODEStuff();
  if (m_oActiveInstance.isActive()) m_oActiveInstance.stop();
}

// The one place where pointer and script word are written together. Assigning m_poPathActor
// directly would leave scripts with an old address.
void CPlatform::setPathActor(CCameraPathActor* path) {
  m_poPathActor = path;
  m_nPathActorScriptWord = path ? pointerToAddress32(path) : 0u;
}

// Once the base class has stored the handle, it is resolved to a path at once. The tag is compared
// without regard to case, and a handle to another kind of actor gives a null path.
bool CPlatform::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (!CActor::readPropertyText(tag, value, error)) return false;
  if (tag && __qev_stricmp(tag, "hPathActor") == 0) setPathActor(dynamic_cast<CCameraPathActor*>(m_hPathActor.ptr()));
  return true;
}

// ---- Set-up and the physics body ----

bool CPlatform::setup(String& error, CStrList& warnings) {
  // Runs in a fixed order: model and flags, bounding box, path, physics, placement, then script
  // bindings and sounds. The geom is built from the model and the bounding box, and the placement
  // needs both the path and the body.
  if (!CActor::setup(error, warnings)) return false;
  if (m_nModelType != eModelNone && !m_oModelInstance.cache(error, warnings, false)) return false;
  // Both flags are cleared before the model type sets them, so that a second set-up with another
  // type leaves nothing over from the first.
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides);
  if (m_nModelType == eModelDrawn) {
    m_actorFlags |= kFlagListedForRendering | kFlagCollides;
  } else if (m_nModelType == eModelCollisionOnly) {
    m_actorFlags |= kFlagCollides;
  } else {
    // Without a model there is nothing to build a geom from: type 0 makes createODEStuff return at
    // once without a body.
    m_nGeomType = 0;
    m_nDamageStyle = 0;
  }
  if (m_nGeomType != 0) m_actorFlags |= kFlagCollides;
  if (m_nModelType == eModelNone)
    setBoundingBox(CBoundingBox3D(CVector(-0.25f, 0.0f, -0.25f), CVector(0.25f, 0.5f, 0.25f)));
  else
    setBoundingBox(m_oModelInstance.getBoundingBox());
  // A handle set in code (not read from level text) is resolved here.
  if (!m_poPathActor && m_hPathActor.ptr()) setPathActor(dynamic_cast<CCameraPathActor*>(m_hPathActor.ptr()));
  // The platform warps onto its path below.
  if (!bCarrierPathInsideTheWorld("CPlatform::setup", m_name, m_poPathActor, error)) return false;
  // A repeated set-up frees the earlier body, geom and joints before new ones replace the
  // pointers.
  destroyODEStuff();
  if (!createODEStuff(error)) return false;
  positionPlatform(true);
  // The body sleeps until startProcessing enables it.
  if (m_poBody) BodyDisable(m_poBody);
  for (CEventBase* binding : {static_cast<CEventBase*>(&m_oToStartCondition), static_cast<CEventBase*>(&m_oToEndCondition),
                              static_cast<CEventBase*>(&m_oStopCondition), static_cast<CEventBase*>(&m_oArriveAtEndEvent),
                              static_cast<CEventBase*>(&m_oArriveAtStartEvent), static_cast<CEventBase*>(&m_oMovingEvent)})
    if (!binding->setup(error)) return false;
  setProcessRadius(kPlatformProcessRadius);
  m_oActiveSound.cache(m_szActiveSound);
  m_oStopSound.cache(m_szStopSound);
  m_oStartSound.cache(m_szStartSound);
  return true;
}

// Creates the body, the geom container, a linear and an angular motor, and finally the pose. Geom
// type 0 succeeds with nothing created. If the container fails, the body and the container remain
// in their members, where destroyODEStuff will free them.
bool CPlatform::createODEStuff(String& error) {
  if (m_nGeomType == 0) return true;
  m_poBody = BodyCreate(gPhysics->m_poWorld);
  BodySetActor(m_poBody, this);
  BodySetNotifyContext(m_poBody, this);
  // Whenever the body reports a move, the callback copies its pose to the actor.
  BodySetNotifyMovedCallback(m_poBody, &CPlatform::bodyMovedCallback);
  m_poGeom = new CGeomContainer;
  if (!m_poGeom) GTFO("CPlatform::setup - Out of memory");
  char message[kGeomErrorTextSize] = "";
  // Besides building the geoms this fills m_vecCentreOfGravity, which placeBody and placeGeom
  // need.
  if (!m_poGeom->setup(&m_oModelInstance, m_poBody, CPhysics::convertLbsToMass(m_fWeightInLBS),
                       static_cast<EGeomType>(m_nGeomType), m_localBounds, kPlatformCategoryMask,
                       kPlatformCollideMask, &m_vecCentreOfGravity, message)) {
    error = message;
    // Drops whatever the failed set-up may have written, so that later pose calculations use no
    // offset.
    m_vecCentreOfGravity = CVector(0.0f, 0.0f, 0.0f);
    return false;
  }
  m_poGeom->setMaterial(static_cast<EGeomMaterial>(m_nGeomMaterial));
  m_poGeom->setActor(this);

  const float infinity = dInfinity();
  // Both motors join the body to the fixed world, so their target velocities are world velocities.
  m_poLinearMotor = JointCreateLMotor(gPhysics->m_poWorld, nullptr);
  JointAttach(m_poLinearMotor, m_poBody, nullptr);
  JointSetLMotorNumAxes(m_poLinearMotor, 3);
  m_poAngularMotor = JointCreateAMotor(gPhysics->m_poWorld, nullptr);
  JointSetAMotorMode(m_poAngularMotor, 1);
  JointSetAMotorNumAxes(m_poAngularMotor, 3);
  // When rotation is ignored the angular motor gets no torque and a range closed at 0; otherwise
  // it has the full limit and a range without bounds.
  const float maxTorque = m_bIgnoreRot ? 0.0f : kPlatformMaxMotorForce;
  const float angularStop = m_bIgnoreRot ? 0.0f : infinity;
  for (int axis = 0; axis < 3; ++axis) {
    const float x = axis == 0 ? 1.0f : 0.0f, y = axis == 1 ? 1.0f : 0.0f, z = axis == 2 ? 1.0f : 0.0f;
    // Axis 2 has the base 0x200, so its velocity parameter is 0x202.
    const int base = axis * kPlatformAxisStride;
    JointSetLMotorAxis(m_poLinearMotor, axis, 0, x, y, z);
    JointSetLMotorParam(m_poLinearMotor, base + kPlatformParamVel, 0.0f);
    JointSetLMotorParam(m_poLinearMotor, base + kPlatformParamFMax, kPlatformMaxMotorForce);
    JointSetLMotorParam(m_poLinearMotor, base + kPlatformParamLoStop, -infinity);
    JointSetLMotorParam(m_poLinearMotor, base + kPlatformParamHiStop, infinity);
    JointSetLMotorParam(m_poLinearMotor, base + kPlatformParamCFM, 0.0f);
    JointSetAMotorAxis(m_poAngularMotor, axis, 0, x, y, z);
    // The angular stops are held at 0 until the motor is attached; the second loop then sets their
    // final range.
    JointSetAMotorParam(m_poAngularMotor, base + kPlatformParamLoStop, 0.0f);
    JointSetAMotorParam(m_poAngularMotor, base + kPlatformParamHiStop, 0.0f);
  }
  JointAttach(m_poAngularMotor, m_poBody, nullptr);
  for (int axis = 0; axis < 3; ++axis) {
    const int base = axis * kPlatformAxisStride;
    JointSetAMotorParam(m_poAngularMotor, base + kPlatformParamFMax, maxTorque);
    JointSetAMotorParam(m_poAngularMotor, base + kPlatformParamLoStop, -angularStop);
    JointSetAMotorParam(m_poAngularMotor, base + kPlatformParamHiStop, angularStop);
    JointSetAMotorParam(m_poAngularMotor, base + kPlatformParamCFM, 0.0f);
  }
  // Comes last because the body's position depends on the centre of gravity found above.
  placeBody();
  return true;
}

// Geom and joints go before the body they refer to. The pointers are cleared, so a second call, as
// from setup and later the destructor, finds nothing to free.
void CPlatform::destroyODEStuff() {
  delete m_poGeom;
  m_poGeom = nullptr;
  for (dxJoint** joint : {&m_poAngularMotor, &m_poLinearMotor}) {
    if (*joint) JointDestroy(*joint);
    *joint = nullptr;
  }
  if (m_poBody) BodyDestroy(m_poBody);
  m_poBody = nullptr;
}

// The context is the platform given to BodySetNotifyContext in createODEStuff.
void CPlatform::bodyMovedCallback(void* context) { static_cast<CPlatform*>(context)->copyPoseFromBody(); }

// The reverse of placeBody. The body's origin is its centre of gravity, the actor's is the model's
// origin, so the rotated offset is subtracted: a body at (5, 3, 0) with offset (0, 1, 0) and no
// rotation puts the platform at (5, 2, 0).
void CPlatform::copyPoseFromBody() {
  if (!m_poBody) return;
  const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
  const float* p = BodyGetPosition(m_poBody);
  const CVector position = CVector(p[0], p[1], p[2]) - rotation.xformB2I(m_vecCentreOfGravity);
  // Goes past the class's own setPos on purpose, since that would write the pose straight back
  // into the body.
  CActorBase::setPos(&position, &rotation);
}

// Sends the actor's pose to the body, adding the centre of gravity offset that copyPoseFromBody
// takes off. Velocities are left alone.
void CPlatform::placeBody() {
  if (!m_poBody) return;
  const CVector p = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecCentreOfGravity);
  BodySetPosition(m_poBody, p.x, p.y, p.z);
  float R[12];
  matrixToBodyRotation(m_orientationMatrix, R);
  BodySetRotation(m_poBody, R);
}

// Moves the geom container to the same point that placeBody uses, without touching the body.
void CPlatform::placeGeom() {
  if (!m_poGeom) return;
  m_poGeom->setPosition(m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecCentreOfGravity));
  m_poGeom->setRotation(m_orientationMatrix);
}

void CPlatform::setPos(const CVector* position, const CMatrix* rotation) {
  // The base class must store the new pose first, because placeBody reads it from the members.
  CActor::setPos(position, rotation);
  placeBody();
}

// Switches the geom alone. The body is enabled and disabled by startProcessing and stopProcessing.
void CPlatform::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (!m_poGeom) return;
  if (bEnabled)
    m_poGeom->enable();
  else
    m_poGeom->disable();
}

void CPlatform::startProcessing() {
  CActor::startProcessing();
  if (m_poBody) BodyEnable(m_poBody);
}

void CPlatform::stopProcessing(EStopProcessingReason reason) {
  CActor::stopProcessing(reason);
  if (m_poBody) BodyDisable(m_poBody);
}

// ---- Movement along the path ----

float CPlatform::getPathTotalTime() const { return m_poPathActor ? m_poPathActor->getTotalTime() : 0.0f; }

// Sets goal, direction and rate for the steps that process makes later. The goal is clamped to the
// path: with a total of 10 a goal of 15 becomes 10, and from m_fParam 4 the platform heads for the
// end. A goal equal to m_fParam leaves the state as it was.
void CPlatform::startMoving(float goal, float rate) {
  goal = std::fmin(std::fmax(goal, 0.0f), getPathTotalTime());
  m_fGoalParam = goal;
  if (goal > m_fParam)
    m_nState = eMovingToEnd;
  else if (goal < m_fParam)
    m_nState = eMovingToStart;
  // A positive rate is used as given, a negative one picks the platform's own rate for the
  // direction, and 0 keeps the current rate.
  if (rate > 0.0f)
    m_fCurrentRate = rate;
  else if (rate < 0.0f && m_nState == eMovingToEnd)
    m_fCurrentRate = m_fForwardMovementRate;
  else if (rate < 0.0f && m_nState == eMovingToStart)
    m_fCurrentRate = m_fBackwardMovementRate;
  if (m_oStartSound) m_oStartSound.start(m_vecWorldPosition, this);
  // positionPlatform locks a body that has reached its path point; unlocked, it follows by motor
  // again instead of being warped.
  if (m_poBody) BodyUnlock(m_poBody);
}

void CPlatform::stopMoving() {
  // An already stopped platform returns here, so the stop sound is not played again. Callers that
  // want eAtStart or eAtEnd must set it after this call.
  if (m_nState == eStopped) return;
  m_nState = eStopped;
  if (m_oStopSound) m_oStopSound.start(m_vecWorldPosition, this);
}

void CPlatform::setParameter(float param) {
  m_fParam = param;
  // In the two end states process sets the time back to 0 or to the total, which would undo the
  // new value. eStopped leaves it alone.
  if (m_nState == eAtStart || m_nState == eAtEnd) m_nState = eStopped;
  positionPlatform(false);
}

void CPlatform::moveToAdjacentKey(int step, float rate) {
  if (!m_poPathActor) return;
  const int last = m_poPathActor->getKeyCount() - 1;
  // The small addition keeps a rounding error from costing a key: at 1.99999 the platform counts
  // as being on key 2, so the next one is 3 and not 2 again.
  int key = static_cast<int>(std::floor(m_poPathActor->getKeyForTime(m_fParam) + 0.0001f)) + step;
  if (step > 0 && key < 1) key = 1;
  // The upper limit is applied before the lower one, so a path without keys (last = -1) ends up
  // with key 0 rather than -1.
  if (key > last) key = last;
  if (key < 0) key = 0;
  startMoving(m_poPathActor->getTimeForKey(static_cast<float>(key)), rate);
}

void CPlatform::moveToKey(int keyIndex, float rate) {
  if (!m_poPathActor) return;
  const int last = m_poPathActor->getKeyCount() - 1;
  // Numbers out of range go to the nearest end key: on a path of 5 keys, 9 becomes 4 and -2
  // becomes 0.
  if (keyIndex > last) keyIndex = last;
  if (keyIndex < 0) keyIndex = 0;
  startMoving(m_poPathActor->getTimeForKey(static_cast<float>(keyIndex)), rate);
}

// Puts the platform at the path point for m_fParam. Warping sets the pose at once; otherwise the
// motors get the velocity that would close the gap within one frame, and the simulation does the
// moving. Without a path nothing happens.
void CPlatform::positionPlatform(bool bWarp) {
  if (!m_poPathActor) return;
  CCameraPathActor::CameraPathSKey key;
  m_poPathActor->initKey(&key);
  m_poPathActor->wEval(m_fParam, &key);
  m_poPathActor->killKey(&key);
  m_vecPathPosition = key.position;
  // A locked body cannot be driven by the motors, so it is placed directly, just like a platform
  // without a body.
  if (bWarp || !m_poBody || BodyIsLocked(m_poBody)) {
    warpToEulerAngles(key.position, key.orient);
    placeBody();
    return;
  }
  // The error below is measured from the actor's pose, so that pose must first be brought up to
  // date with the body.
  copyPoseFromBody();
  const CMatrix bodyRotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
  const CEulerAngles bodyAngles = bodyRotation.extractPBH();
  // The components are pitch, heading, bank. Wrapping keeps a target just past half a turn from
  // sending the platform the long way round.
  const CVector angleError(wrapPlatformAngle(key.orient.pitch - bodyAngles.pitch),
                           wrapPlatformAngle(key.orient.heading - bodyAngles.heading),
                           wrapPlatformAngle(key.orient.bank - bodyAngles.bank));
  const CVector positionError = key.position - m_vecWorldPosition;
  // Position alone decides this. Once the body is locked, the next call takes the warp branch and
  // lands exactly on the path point.
  if (positionError.lengthSq() <= kPlatformLockDistanceSq) {
    BodyLock(m_poBody);
    return;
  }
  const float dt = gGameBase ? gGameBase->m_fDt : 0.0f;
  // A gap of 0.1 units in a frame of 0.05 seconds asks for 2 units per second. Without a frame
  // time the factor is 0 and the motors are told to hold still.
  const float inverse = dt > 0.0f ? 1.0f / dt : 0.0f;
  const CVector velocity = positionError * inverse;
  // The angle errors are in the platform's own space, so the spin is turned into world space for
  // the motor; pitch changes sign on the way.
  const CVector spin =
      m_orientationMatrix.xformB2I(CVector(-angleError.x * inverse, angleError.y * inverse, angleError.z * inverse));
  const float linear[3] = {velocity.x, velocity.y, velocity.z};
  const float angular[3] = {spin.x, spin.y, spin.z};
  for (int axis = 0; axis < 3; ++axis) {
    JointSetLMotorParam(m_poLinearMotor, axis * kPlatformAxisStride + kPlatformParamVel, linear[axis]);
    JointSetAMotorParam(m_poAngularMotor, axis * kPlatformAxisStride + kPlatformParamVel, angular[axis]);
  }
  // The body may be asleep, and a sleeping body would not respond to the new motor velocities.
  BodyUnlock(m_poBody);
  BodyEnable(m_poBody);
}

// Raises the event first, then retires a one-shot platform: its body is locked, and
// kOneShotFinished makes process return early from then on.
void CPlatform::arrive(const CEventCommand& event) {
  callEventCommandPassingThis(event);
  if (m_nOneShot == 0) return;
  if (m_poBody) BodyLock(m_poBody);
  m_nOneShot = kOneShotFinished;
}

// Advances the path time by one frame. Short of the goal it reports movement, past the end of the
// path it loops or arrives, and past a goal inside the path it stops there without an arrival
// event.
void CPlatform::stepTowardEnd(float dt, bool* moved) {
  if (conditionHolds(m_oStopCondition)) {
    stopMoving();
    return;
  }
  m_fParam += dt * m_fCurrentRate;
  // The script runs after the time has advanced but before it is checked, so the tests below see
  // changes that the script makes to the platform.
  callEventCommandPassingThis(m_oMovingEvent);
  const float total = getPathTotalTime();
  // Landing exactly on the goal still counts as moving; the platform stops a step later. With goal
  // 5 and steps of 0.25, 5.0 moves on and 5.25 is set back to 5.0.
  if (m_fParam <= m_fGoalParam) {
    *moved = true;
  } else if (m_fParam >= total) {
    if (m_nLoop) {
      // Keeps the overshoot, so the loop runs evenly: 10.2 on a path of 10 continues at 0.2, still
      // heading for the end.
      m_fParam -= total;
    } else {
      m_fParam = m_fGoalParam;
      stopMoving();
      // Has to follow stopMoving, which sets eStopped.
      m_nState = eAtEnd;
    }
    arrive(m_oArriveAtEndEvent);
  } else {
    m_fParam = m_fGoalParam;
    stopMoving();
  }
}

// The counterpart of stepTowardEnd: the time runs down, and 0 is the end of the path that loops or
// arrives.
void CPlatform::stepTowardStart(float dt, bool* moved) {
  if (conditionHolds(m_oStopCondition)) {
    stopMoving();
    return;
  }
  m_fParam -= dt * m_fCurrentRate;
  callEventCommandPassingThis(m_oMovingEvent);
  if (m_fParam >= m_fGoalParam) {
    *moved = true;
  } else if (m_fParam <= 0.0f) {
    if (m_nLoop) {
      m_fParam += getPathTotalTime();
      // After wrapping, the platform is in the end state: process then holds the time at the total
      // until the to-start condition holds again.
      m_nState = eAtEnd;
    } else {
      m_fParam = m_fGoalParam;
      stopMoving();
      m_nState = eAtStart;
    }
    arrive(m_oArriveAtStartEvent);
  } else {
    m_fParam = m_fGoalParam;
    stopMoving();
  }
}

void CPlatform::damageStep() {
  if (m_nDamageStyle != 1 && m_nDamageStyle != 2) return;
  // Style 2 counts just while the path point is level with or above the platform, so not on the
  // way down. The point is the one from the last positionPlatform call.
  if (m_nDamageStyle == 2 && m_vecPathPosition.y < m_vecWorldPosition.y) return;
  // The crushing box query itself is never run: a platform hurts nothing by itself and
  // only renews its attack id while it moves.
  if (m_fDamageTimer > 0.0f) return;
  m_fDamageTimer = kPlatformDamagePeriod;
  // The record is created for its attack id alone and then dropped.
  SDamageInfo record;
  m_nAttackId = record.attackId;
}

// One frame: timers, then the state machine, sound and damage, and finally the new position. The
// state step must come before positionPlatform, which reads the m_fParam it leaves behind.
void CPlatform::process(float dt) {
  m_fDamageTimer = std::fmax(m_fDamageTimer - dt, 0.0f);
  if (m_poBody && gTimeFactor) BodySetTimeFactor(m_poBody, gTimeFactor->getRealTimeFactor(kPlatformTimeFactorKind));
  // An attached platform gets its place on the path from attachParentMovedNotify instead, so the
  // state machine must not move it as well.
  if (m_nOneShot == kOneShotFinished || getAttachParent()) return;
  bool moved = false;
  const float total = getPathTotalTime();
  switch (m_nState) {
    case eAtStart:
      // startMoving just changes the state here; the first step along the path is taken on the
      // next call.
      if (conditionHolds(m_oToEndCondition)) startMoving(total, m_fForwardMovementRate);
      m_fParam = 0.0f;
      break;
    case eAtEnd:
      if (conditionHolds(m_oToStartCondition)) startMoving(0.0f, m_fBackwardMovementRate);
      m_fParam = total;
      break;
    case eStopped:
      // If both conditions hold at once, the end wins.
      if (conditionHolds(m_oToEndCondition))
        startMoving(total, m_fForwardMovementRate);
      else if (conditionHolds(m_oToStartCondition))
        startMoving(0.0f, m_fBackwardMovementRate);
      break;
    case eMovingToEnd:
      stepTowardEnd(dt, &moved);
      break;
    case eMovingToStart:
      stepTowardStart(dt, &moved);
      break;
    default:
      break;
  }
  // The active sound is started again whenever it has run out while the platform moves, and
  // stopped in the first frame without movement.
  if (moved && m_oActiveSound) {
    if (!m_oActiveInstance.isPlaying()) m_oActiveInstance = m_oActiveSound.start(m_vecWorldPosition, this);
  } else if (m_oActiveInstance.isActive()) {
    m_oActiveInstance.stop();
  }
  if (moved) damageStep();
  const CVector before = m_vecWorldPosition;
  positionPlatform(false);
  // Measures how far positionPlatform has really moved the actor, which may differ from the path's
  // own speed. A frame time of 0 gives no velocity.
  const CVector velocity = dt > 0.0f ? (m_vecWorldPosition - before) * (1.0f / dt) : CVector(0.0f, 0.0f, 0.0f);
  if (m_oActiveInstance.isActive()) m_oActiveInstance.setVelocity(velocity);
  if (m_nGeomType != 0 && velocity.lengthSq() > kPlatformMovedSq) placeGeom();
}

// The path's velocity at the current time, scaled by the rate and reversed on the way to the
// start. It is zero in the resting states, even if the body is still closing a gap.
CVector CPlatform::getInertialVelocity() {
  if (!m_poPathActor) return CVector(0.0f, 0.0f, 0.0f);
  if (m_nState == eMovingToEnd) return m_poPathActor->getVelocity(m_fParam, true) * m_fCurrentRate;
  if (m_nState == eMovingToStart) return m_poPathActor->getVelocity(m_fParam, true) * -m_fCurrentRate;
  return CVector(0.0f, 0.0f, 0.0f);
}

// ---- Linked platforms and riders ----

void CPlatform::attachParentMovedNotify(const CXForm& parentTransform) {
  CPlatform* parent = dynamic_cast<CPlatform*>(getAttachParent());
  CXForm female, male;
  // Linking needs a parent platform, a model on both sides and a matching pair of tags. If one of
  // these is missing, the ordinary attachment of the base class applies.
  if (!parent || !parent->m_oModelInstance.getModelPtr() || !m_oModelInstance.getModelPtr() ||
      !parent->m_oModelInstance.getTagToBodyMatrix("female", &female) ||
      !m_oModelInstance.getTagToBodyMatrix("male", &male)) {
    CActor::attachParentMovedNotify(parentTransform);
    return;
  }
  // Just the tag's position is used: the platform does not copy the parent's rotation, but slides
  // along its own path until its tag comes nearest.
  const CVector target = parent->getWorldPosition() + parent->getOrientationMatrix().xformB2I(female.extractTrans());
  computeAttachPositionAlongPath(target, male.extractTrans());
}

// Searches for the path time at which localOffset, carried along the path, comes nearest to
// target. It walks in steps starting at 1 and turns round at half the size whenever a step would
// lead away. Fourteen halvings bring the step below 0.0001, and 100 rounds are the upper limit.
void CPlatform::computeAttachPositionAlongPath(const CVector& target, const CVector& localOffset) {
  if (!m_poPathActor || m_poPathActor->getKeyCount() < 2) return;
  const float total = getPathTotalTime();
  float step = 1.0f;
  CCameraPathActor::CameraPathSKey key;
  m_poPathActor->initKey(&key);
  for (int round = 0; round < 100 && std::fabs(step) > 0.0001f; ++round) {
    m_poPathActor->wEval(m_fParam, &key);
    CMatrix keyRotation;
    keyRotation.genMatrix(key.orient);
    const CVector error = target - (key.position + keyRotation.xformB2I(localOffset));
    const CVector v = m_poPathActor->getVelocity(m_fParam, true);
    // The path's velocity points to where the offset is heading. If that, taken in the step's
    // direction, does not reduce the error, the step is reversed and halved: 1 becomes -0.5, then
    // 0.25.
    if (v.dotProduct(error) * step <= 0.0f) step = -0.5f * step;
    // Already at the start and still drawn backward: the start is the nearest point there is. The
    // end is treated likewise below.
    if (m_fParam <= 0.0f && step < 0.0f) {
      m_fParam = 0.0f;
      break;
    }
    if (m_fParam >= total && step > 0.0f) {
      m_fParam = total;
      break;
    }
    m_fParam += step;
    if (m_fParam <= 0.0f) {
      m_fParam = 0.0f;
      // A step that ran over the start is turned to point inward at half its size, so the search
      // goes on from the limit.
      step = std::fabs(0.5f * step);
    } else if (m_fParam >= total) {
      m_fParam = total;
      step = -std::fabs(0.5f * step);
    }
  }
  m_poPathActor->killKey(&key);
  positionPlatform(false);
}

void CPlatform::restingOnActorNotify(SRestingOnActorNotify& notify) {
  // A platform keeps to its own path rather than being carried by what it rests on.
  if (notify.m_nKind != SRestingOnActorNotify::eStopResting) positionPlatform(false);
  // Movement of the thing it rests on is kept from the base class, while the start and end of
  // resting still reach it.
  if (notify.m_nKind != SRestingOnActorNotify::eMoved) CActor::restingOnActorNotify(notify);
}

bool CPlatform::getTagToBodyMatrix(const char* tag, CXForm* transform) {
  return m_oModelInstance.getTagToBodyMatrix(tag, transform);
}

// ---- Drawing and collision ----

CDisplayListNode* CPlatform::addToDisplayList(CDisplayList& displayList) {
  // A platform with a collision model alone, or with none, is not drawn.
  if (m_nModelType != eModelDrawn) return nullptr;
  instance(displayList);
  CDisplayListNode* node = m_oModelInstance.addToDisplayList(displayList, this, SModelRenderOptions());
  // Added after the model has made its node, so the flags the model chose are kept.
  if (node) node->m_nFlags |= kPlatformShadowReceiverFlag;
  displayList.instanceRestore();
  return node;
}

// Picks the cheapest test that answers the query: nothing for a camera the platform does not push,
// the bounding box for actor boxes and for models without collision parts, and the collision
// meshes for the rest.
bool CPlatform::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose == kPlatformCameraPurpose && !m_bPushCamera) return false;
  if (info.m_nPurpose == CCollisionInfo::kQueryActorBox) return collideWithMyBoundingBox(info);
  if (m_nModelType == eModelNone) return false;
  const CModel* model = m_oModelInstance.getModelPtr();
  if (!model || model->collisionPartCount <= 0) return collideWithMyBoundingBox(info);
  if (!collideWithMyModelCollisionMeshes(info, m_oModelInstance)) return false;
  // Reports the platform's own ground type as the surface. This applies to mesh hits; the box
  // tests above return before it.
  info.getResult()->m_context.m_nSurface = m_nGroundType;
  return true;
}

// ---- Saved state ----

int CPlatform::getSaveStateSize() { return getEnabledStateSize(*this); }

// Size, save and load go through the same family of helpers. If this class is to store more, the
// three must change together, or the size and the stream will no longer agree.
void CPlatform::saveState(COutStream& stream) { saveEnabledState(*this, stream); }

bool CPlatform::loadState(CInStream& stream, String& error) {
  return loadEnabledState(*this, "CPlatform", stream, error);
}

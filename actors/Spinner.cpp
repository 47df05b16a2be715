/*
 * Keeps an actor turning about an axis, with sounds for the phases of the spin and an optional
 * spot light. setup checks the level's settings and stores the rest orientation; after that
 * enableSpin only changes the state, loads the timer and switches sounds. process runs the timer
 * down, derives the current speed from it and calls turn, which rebuilds the orientation from the
 * rest angles and the angle summed so far. Scripts reach the speed, axis, spin and light through
 * the proxies.
 */
#include "actors/Spinner.h"

#include "collision/CollisionInfo.h"
#include "core/StrList.h"
#include "core/math/Quat.h"
#include "entity/EntityClassType.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "script/OstrelArguments.h"

#include <cmath>
#include <initializer_list>

int CSpinner::fileVersion = 10;

namespace {

const char* const kSpinnerDefaultModel = "placeholder.smf";
const char* const kSpinnerDefaultSpot = "lights\\default_light.tga";
const char* const kSpinnerBogusAxis = "Bogus axis of rotation type";
const float kSpinnerTwoPi = 6.2831853f;
const float kSpinnerPi = 3.14159265f;
const int kSpinnerShadowBit = 0x4;
const int kSpinnerSceneBits = 0x807;
const int kSpinnerSightPurpose = 1;
const int kSpinnerCameraPurpose = 4;
const char* const kSpinnerStateNames[] = {"stopped", "spinning up", "running", "spinning down"};

// Brings an angle back between -pi and pi, so that the running sum keeps its precision over a long
// spin: 3.5 becomes 3.5 - 6.283 = -2.783.
float wrapSpinnerAngle(float angle) {
  while (angle > kSpinnerPi) angle -= kSpinnerTwoPi;
  while (angle < -kSpinnerPi) angle += kSpinnerTwoPi;
  return angle;
}

// The result sits at the start of the block with the spinner behind it: at 4 after a float, at 12
// after the three floats of a vector. Functions without a result have the spinner at 0.
void CSpinner_getRPM_proxy(void* block) {
  COstrelArguments a(block);
  CSpinner* spinner = a.thisEntity<CSpinner>(4, "CSpinner", "getRPM");
  a.setNumber(0, spinner ? spinner->m_fRPM : 0.0f);
}

// Counts from the next process call. The sign gives the direction, and 0 halts the turning without
// changing the spin state.
void CSpinner_setRPM_proxy(void* block) {
  COstrelArguments a(block);
  if (CSpinner* spinner = a.thisEntity<CSpinner>(0, "CSpinner", "setRPM")) spinner->m_fRPM = a.number(4);
}

void CSpinner_getAxisOfRotation_proxy(void* block) {
  COstrelArguments a(block);
  CSpinner* spinner = a.thisEntity<CSpinner>(12, "CSpinner", "getAxisOfRotation");
  a.setVector(0, spinner ? spinner->m_vecAxisOfRotation : CVector(0.0f, 0.0f, 0.0f));
}

void CSpinner_setAxisOfRotation_proxy(void* block) {
  COstrelArguments a(block);
  if (CSpinner* spinner = a.thisEntity<CSpinner>(0, "CSpinner", "setAxisOfRotation"))
    spinner->m_vecAxisOfRotation = a.vector(4);
}

void CSpinner_enableSpin_proxy(void* block) {
  COstrelArguments a(block);
  if (CSpinner* spinner = a.thisEntity<CSpinner>(0, "CSpinner", "enableSpin")) spinner->enableSpin(a.flag(4));
}

// Shows only on a spinner set to emit light: process asks for both switches, and setup caches the
// spot texture only in that case.
void CSpinner_enableLight_proxy(void* block) {
  COstrelArguments a(block);
  if (CSpinner* spinner = a.thisEntity<CSpinner>(0, "CSpinner", "enableLight")) spinner->m_bLightOn = a.flag(4);
}

}  // namespace

CEntityClassType& CSpinner::registryEntry() {
  static CEntityClassType type("CSpinner", &CSpinner::create, &fileVersion, 10, &CActor::registryEntry(),
                               sizeof(CSpinner), nullptr);
  return type;
}

void CSpinner::initClass(CEntityClassTypeRegistry* registry) {
  typedef CEntityProperty P;
  CEntityClassType& type = registryEntry();
  if (type.registerClass(registry)) {
    type.add(P::kTypeInt, "Model Type", "modelType", ENTITY_MEMBER_OFFSET(CSpinner, m_nModelType), true, 4);
    type.add(P::kTypeModelInstance, "Model", "modelInstance", ENTITY_MEMBER_OFFSET(CSpinner, m_oModelInstance), true,
             CModelInstance::kModelNameSize);
    type.add(P::kTypeString, "Spin up sound", "spinUpWavName", ENTITY_MEMBER_OFFSET(CSpinner, m_szSpinUpWavName), true,
             sizeof(DynamicString));
    type.add(P::kTypeString, "Loop sound", "loopWavName", ENTITY_MEMBER_OFFSET(CSpinner, m_szLoopWavName), true,
             sizeof(DynamicString));
    type.add(P::kTypeString, "Spin down sound", "spinDownWavName", ENTITY_MEMBER_OFFSET(CSpinner, m_szSpinDownWavName),
             true, sizeof(DynamicString));
    type.add(P::kTypeInt, "Axis coordinate space", "axisOfRotationType",
             ENTITY_MEMBER_OFFSET(CSpinner, m_nAxisOfRotationType), true, 4);
    type.add(P::kTypeVector, "Axis of rotation", "axisOfRotation", ENTITY_MEMBER_OFFSET(CSpinner, m_vecAxisOfRotation),
             true, 12);
    type.add(P::kTypeFloat, "RPM", "rpm", ENTITY_MEMBER_OFFSET(CSpinner, m_fRPM), true, 4);
    type.add(P::kTypeFloat, "Spin up time", "spinUpTime", ENTITY_MEMBER_OFFSET(CSpinner, m_fSpinUpTime), true, 4);
    type.add(P::kTypeFloat, "Spin down time", "spinDownTime", ENTITY_MEMBER_OFFSET(CSpinner, m_fSpinDownTime), true, 4);
    type.add(P::kTypeInt, "Ground Type", "groundType", ENTITY_MEMBER_OFFSET(CSpinner, m_nGroundType), true, 4);
    type.add(P::kTypeInt, "Plot in shadow", "plotInShadowFlag", ENTITY_MEMBER_OFFSET(CSpinner, m_nPlotInShadowFlag),
             true, 4);
    type.add(P::kTypeInt, "Collision Type", "collisionType", ENTITY_MEMBER_OFFSET(CSpinner, m_nCollisionType), true, 4);
    type.add(P::kTypeInt, "Should emit light ?", "emitLight", ENTITY_MEMBER_OFFSET(CSpinner, m_nEmitLight), true, 4);
    type.add(P::kTypeTextureStruct, "Spot texture", "spotTex", ENTITY_MEMBER_OFFSET(CSpinner, m_oSpotTex), true,
             sizeof(textureStruct));
    type.add(P::kTypeFloat, "Spot focal length", "spotFOV", ENTITY_MEMBER_OFFSET(CSpinner, m_fSpotFOV), true, 4);
    type.add(P::kTypeFloat, "Spot Falloff", "spotFalloff", ENTITY_MEMBER_OFFSET(CSpinner, m_fSpotFalloff), true, 4);
    type.add(P::kTypeUnsigned, "Color", "onRGB", ENTITY_MEMBER_OFFSET(CSpinner, m_nOnRGB), true, 4);
    type.add(P::kTypeInt, "Blend Mode", "blendMode", ENTITY_MEMBER_OFFSET(CSpinner, m_nBlendMode), true, 4);
  }
  OstrelVirtualMachine::exportClass("CSpinner", "CActor", sizeof(CSpinner));
  const SOstrelNativeExport natives[] = {
      {"float getRPM()", CSpinner_getRPM_proxy},
      {"void setRPM(float rpm)", CSpinner_setRPM_proxy},
      {"vector getAxisOfRotation()", CSpinner_getAxisOfRotation_proxy},
      {"void setAxisOfRotation(vector axis)", CSpinner_setAxisOfRotation_proxy},
      {"void enableSpin(bool enable)", CSpinner_enableSpin_proxy},
      {"void enableLight(bool enable)", CSpinner_enableLight_proxy},
  };
  OstrelVirtualMachine::exportNativeFunctions("CSpinner", natives);
}

CSpinner::CSpinner() {
  m_oModelInstance.setModelName(kSpinnerDefaultModel);
  m_oSpotTex.setName(kSpinnerDefaultSpot);
  // Carriers move before what they carry.
  setProcessPriority(50);
}

// The sounds were started with this actor as an argument, so they are stopped before it goes.
CSpinner::~CSpinner() {
  for (HSoundInstance* instance : {&m_oLoopInstance, &m_oSpinUpInstance, &m_oSpinDownInstance})
    if (instance->isActive()) instance->stop();
}

bool CSpinner::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides);
  if (m_nCollisionType != eCollisionNone) m_actorFlags |= kFlagCollides;
  if (m_nModelType == eModelDrawn)
    m_actorFlags |= kFlagListedForRendering;
  else if (m_nModelType == eModelCollisionOnly)
    m_actorFlags |= kFlagCollides;
  if (m_nModelType != eModelNone && !m_oModelInstance.cache(error, warnings, false)) return false;
  if (m_nModelType == eModelCollisionOnly && m_nCollisionType == eCollisionNone) {
    error.printf("CSpinner '%s' is model type 'collision only' but is set to collision type none - this will not work.",
                 getName());
    return false;
  }
  // Checked here rather than when it first turns: a level's bad value fails this actor
  // alone instead of stopping the game.
  if (m_nAxisOfRotationType < eAxisOwnFrame || m_nAxisOfRotationType > eAxisParentFrame) {
    error = kSpinnerBogusAxis;
    return false;
  }
  // -1 means no collision part, and collideWithMe then uses the box. Drawn parts are numbered
  // first, so in a model with 3 of them the first collision part is 3.
  m_nCollisionPart = -1;
  if (m_nCollisionType == eCollisionMesh && m_nModelType != eModelNone) {
    CModel* model = m_oModelInstance.getModelPtr();
    if (model && model->collisionPartCount > 0) m_nCollisionPart = model->getRenderPartCount();
    if (m_nCollisionPart < 0) {
      warnings.addf("%s does not have a 'collision' part!  Forcing box collision.", m_oModelInstance.getModelName());
      m_nCollisionType = eCollisionBox;
    }
  }
  if (m_nModelType == eModelNone)
    setBoundingBox(CBoundingBox3D(CVector(-0.25f, 0.0f, -0.25f), CVector(0.25f, 0.5f, 0.25f)));
  else
    setBoundingBox(m_oModelInstance.getBoundingBox());
  // The axis is stored with length 1: (0, 0, 2) becomes (0, 0, 1). A zero axis has no direction
  // and would divide by zero, so it becomes the y axis.
  const float length = m_vecAxisOfRotation.length();
  m_vecAxisOfRotation = length > 0.0f ? m_vecAxisOfRotation * (1.0f / length) : CVector(0.0f, 1.0f, 0.0f);
  if (m_nEmitLight && !CMini3D::cacheTexture(&m_oSpotTex, error, warnings)) return false;
  m_fAngle = 0.0f;
  m_fTurns = 0.0f;
  // turn starts from these angles each time, so they must be the orientation at rest, before any
  // spin is added.
  m_oInitialAngles = m_oOrientation;
  m_oLoopSound.cache(m_szLoopWavName);
  m_oSpinUpSound.cache(m_szSpinUpWavName);
  m_oSpinDownSound.cache(m_szSpinDownWavName);
  return true;
}

// A call that is not ignored loads the timer with the full time of the new phase, and process
// moves the state on from there. Starting a running spinner or stopping a stopped one returns at
// once, leaving timer and sounds alone.
void CSpinner::enableSpin(bool bEnable) {
  if (bEnable) {
    if (m_nSpinState == eSpinRunning) return;
    m_fSpinTimer = m_fSpinUpTime;
    m_nSpinState = eSpinUp;
    if (m_oSpinUpSound && !m_oSpinUpInstance.isPlaying())
      m_oSpinUpInstance = m_oSpinUpSound.start(m_vecWorldPosition, this);
    if (m_oSpinDownInstance.isActive()) m_oSpinDownInstance.stop();
    return;
  }
  if (m_nSpinState == eSpinStopped) return;
  m_nSpinState = eSpinDown;
  m_fSpinTimer = m_fSpinDownTime;
  if (m_oSpinDownSound && !m_oSpinDownInstance.isPlaying())
    m_oSpinDownInstance = m_oSpinDownSound.start(m_vecWorldPosition, this);
  // The loop has to be stopped here, because process only refrains from starting it during
  // spin-down.
  if (m_oLoopInstance.isActive()) m_oLoopInstance.stop();
  if (m_oSpinUpInstance.isActive()) m_oSpinUpInstance.stop();
}

// An unknown type gives false with the axis left unset, and getAngularVel then answers zero. A
// spinner set to its parent's frame but attached to nothing uses the axis as stored.
bool CSpinner::worldAxis(CVector* axis) {
  const CActorBase* parent = getAttachParent();
  switch (m_nAxisOfRotationType) {
    case eAxisOwnFrame:
      *axis = m_vecAxisOfRotation;
      return true;
    case eAxisEulerAdded:
      *axis = m_orientationMatrix.xformB2I(m_vecAxisOfRotation);
      return true;
    case eAxisParentFrame:
      *axis = parent ? parent->getOrientationMatrix().xformB2I(m_vecAxisOfRotation) : m_vecAxisOfRotation;
      return true;
    default:
      return false;
  }
}

bool CSpinner::bReportState(String& state) const {
  if (m_fTurns <= 0.0f) return false;
  // The state indexes the name table, so it is range checked first; a value outside prints as "?".
  const bool bKnown = m_nSpinState >= eSpinStopped && m_nSpinState <= eSpinDown;
  state.printf("%s at %.0f rpm, %.1f turns", bKnown ? kSpinnerStateNames[m_nSpinState] : "?", static_cast<double>(m_fRPM),
               static_cast<double>(m_fTurns));
  return true;
}

CVector CSpinner::getAngularVel() {
  CVector axis;
  if (!worldAxis(&axis)) return CVector(0.0f, 0.0f, 0.0f);
  // One turn per minute is 2 * pi / 60 = pi / 30 radians per second, so 60 rpm gives 6.283.
  return axis * (kSpinnerPi * m_fRPM / 30.0f);
}

CVector CSpinner::getPivotPoint() {
  const CActorBase* parent = getAttachParent();
  return parent ? parent->getWorldPosition() : m_vecWorldPosition;
}

// An attached spinner is taken off its parent for the move and put back afterwards, on the same
// tag if it had one. The tag is read before detachMe, while the attachment still exists.
void CSpinner::turn(float dt) {
  CActorBase* parent = getAttachParent();
  DynamicString tag;
  if (parent) {
    tag = getAttachTag();
    detachMe();
  }
  // At 60 rpm a step of 0.05 seconds adds 0.314 radians, a twentieth of a turn. The turn count
  // below takes the speed without its sign, so it grows in both directions and does not wrap.
  m_fAngle = wrapSpinnerAngle(m_fAngle + m_fCurrentRPM * (kSpinnerTwoPi / 60.0f) * dt);
  m_fTurns += std::fabs(m_fCurrentRPM) * dt / 60.0f;
  // Each step starts from the rest angles with the whole angle, not from the last orientation, so
  // rounding errors do not pile up.
  CEulerAngles angles = m_oInitialAngles;
  if (m_nAxisOfRotationType == eAxisEulerAdded) {
    // In this mode the rotation is turned into Euler angles and added to the rest angles one by
    // one. The other modes multiply the two as quaternions.
    const CEulerAngles extra = quat2euler_L2P(quatRotAxis(m_fAngle, m_vecAxisOfRotation));
    angles = CEulerAngles(angles.pitch + extra.pitch, angles.heading + extra.heading, angles.bank + extra.bank);
  } else {
    // The parent pointer was taken before detachMe, so its present orientation can still be used
    // and the axis follows a parent that turns.
    const CVector axis = m_nAxisOfRotationType == eAxisParentFrame && parent
                             ? parent->getOrientationMatrix().xformB2I(m_vecAxisOfRotation)
                             : m_vecAxisOfRotation;
    angles = quat2euler_L2P(euler2quat_L2P(m_oInitialAngles) * quatRotAxis(m_fAngle, axis));
  }
  warpToEulerAngles(m_vecWorldPosition, angles);
  if (!parent) return;
  if (!tag.isEmpty())
    parent->attachActorToTag(this, tag, true);
  else
    parent->attachActor(this);
}

// At an RPM of 0 the timer still runs but the state stands still. A spin-up whose time ran out
// meanwhile becomes running in the first step after a speed is set.
void CSpinner::process(float dt) {
  m_fSpinTimer -= dt;
  if (m_fSpinTimer < 0.0f) m_fSpinTimer = 0.0f;
  if (m_fRPM != 0.0f) {
    m_fCurrentRPM = m_fRPM;
    // Finished phases are left before the ramps are computed, so a phase time of 0 goes straight
    // to its end state and is never divided by.
    if (m_nSpinState == eSpinUp && m_fSpinTimer <= 0.0f) m_nSpinState = eSpinRunning;
    if (m_nSpinState == eSpinDown && m_fSpinTimer <= 0.0f) m_nSpinState = eSpinStopped;
    // At 100 rpm, with a phase of 4 seconds and 1 second left, spin-up gives 75 and spin-down 25.
    if (m_nSpinState == eSpinUp && m_fSpinUpTime > 0.0f) m_fCurrentRPM = m_fRPM * (1.0f - m_fSpinTimer / m_fSpinUpTime);
    if (m_nSpinState == eSpinDown && m_fSpinDownTime > 0.0f) m_fCurrentRPM = m_fRPM * m_fSpinTimer / m_fSpinDownTime;
    if (m_nSpinState != eSpinStopped) {
      turn(dt);
      // The loop begins during spin-up already and is started again whenever it is found not
      // playing.
      if (m_nSpinState != eSpinDown && m_oLoopSound && !m_oLoopInstance.isPlaying())
        m_oLoopInstance = m_oLoopSound.start(m_vecWorldPosition, this);
    }
  }
  // The light is queued for the next frame only, so each step asks for it again. It does not
  // depend on the spin: a stopped spinner can still shine.
  if (m_nEmitLight && m_bLightOn)
    gDynamicLightQueue->addSpotNextFrame(&m_vecWorldPosition, &m_oOrientation, m_fSpotFOV, m_fSpotFalloff, m_nOnRGB,
                                         &m_oSpotTex, m_nBlendMode ? 1 : 5, false);
}

CDisplayListNode* CSpinner::addToDisplayList(CDisplayList& displayList) {
  if (m_nModelType == eModelNone) return nullptr;
  // The bounds are tested in the spinner's own space, which this call sets up on the list.
  // instanceRestore must follow on the culled path too, or what is added next would inherit that
  // space.
  instance(displayList);
  int flags = m_oModelInstance.getDisplayListFlags();
  if (m_nPlotInShadowFlag == 0) flags &= ~kSpinnerShadowBit;
  const int result = displayList.checkBox(m_localBounds, flags);
  CDisplayListNode* node = nullptr;
  if (result & kSpinnerSceneBits) {
    setLastVisibleFrame(gFrameNumber);
    // Takes result instead of the flags asked for, so the model goes only where its box passed and
    // the box need not be tested twice.
    node = m_oModelInstance.addToDisplayListNoTrivialReject(displayList, result, this, SModelRenderOptions());
  }
  displayList.instanceRestore();
  return node;
}

// The actor-box query is answered even with collision type none. The ground type is put in the
// shared context before the test and set back to 0 after it, so the next actor tested does not
// report it.
bool CSpinner::collideWithMe(CCollisionInfo& info) {
  if (m_nCollisionType == eCollisionNone && info.m_nPurpose != CCollisionInfo::kQueryActorBox) return false;
  // Hits on the spinner report its own ground type (what a shot sounds like on it).
  info.m_context.m_nSurface = m_nGroundType;
  bool bHit;
  // The part test is kept for a collision part after the first part of the model, as the
  // levels were tuned with it.
  if (m_nCollisionType == eCollisionMesh && m_nCollisionPart > 0 && info.m_nPurpose != kSpinnerCameraPurpose &&
      info.m_nPurpose != kSpinnerSightPurpose && info.m_nPurpose != CCollisionInfo::kQueryActorBox) {
    bHit = collideWithMyModelCollisionMeshes(info, m_oModelInstance);
    // Written into the result as well, so a mesh hit carries the spinner's ground type whatever
    // surface the mesh test recorded.
    if (bHit) info.getResult()->m_context.m_nSurface = m_nGroundType;
  } else {
    bHit = collideWithMyBoundingBox(info);
  }
  info.m_context.m_nSurface = 0;
  return bHit;
}

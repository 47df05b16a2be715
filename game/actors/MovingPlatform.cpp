/*
 * Moves a platform along the keys of a scripted path and keeps its optional physics body and geoms
 * in step with it. Set-up resolves the path, caches the model, builds the body and warps onto the
 * first key; process then advances a path time counted in keys, evaluates the path there and hands
 * the result to setPos. setPos records how far the frame moved the platform, and a warp, a wait or
 * a stop zeroes that move. When the path time passes a key, nextWaypoint fires the arrival event
 * and picks the next target from the direction and the path type. Scripts drive the same state
 * through the native functions.
 */
#include "game/actors/MovingPlatform.h"

#include "actors/CarrierPath.h"
#include "collision/CollisionInfo.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/math/Matrix.h"
#include "entity/EntityClassType.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/GeomContainer.h"
#include "physics/Physics.h"
#include "physics/core/PrimitiveConvex.h"
#include "render/DisplayList.h"
#include "render/Model.h"
#include "script/OstrelArguments.h"
#include "script/OstrelVirtualMachine.h"

#include <cmath>

int CMovingPlatformPath::fileVersion = 1;
int CMovingPlatform::fileVersion = 1;

namespace {

const char* const kMovingPlatformDefaultModel = "placeholder.smf";
const float kMovingPlatformProcessRadius = 900.0f;
const unsigned kMovingPlatformCategoryMask = 0x1000;
const unsigned kMovingPlatformCollideMask = 0x56;
const int kMovingPlatformCameraPurpose = 4;
const uint32_t kMovingPlatformRenderFlag = 0x1000;
const CVector kZeroMove(0.0f, 0.0f, 0.0f);

// ---- Script methods ----

CMovingPlatform* platformThis(const COstrelArguments& a, int offset, const char* method) {
  return a.thisEntity<CMovingPlatform>(offset, "CMovingPlatform", method);
}

// The argument block's layout depends on the return type: a method with a result keeps it at
// offset 0 and its platform at 4, while a void method has its platform at 0 and its arguments from
// 4 on. These offsets must agree with the signatures in kMovingPlatformNatives.
void CMovingPlatform_bIsMoveDirectionForward_proxy(void* block) {
  COstrelArguments a(block);
  CMovingPlatform* p = platformThis(a, 4, "bIsMoveDirectionForward");
  a.setBool(0, p && p->bIsMoveDirectionForward());
}

void CMovingPlatform_startMoving_proxy(void* block) {
  COstrelArguments a(block);
  if (CMovingPlatform* p = platformThis(a, 0, "startMoving")) p->startMoving(a.flag(4));
}

void CMovingPlatform_stopMoving_proxy(void* block) {
  COstrelArguments a(block);
  if (CMovingPlatform* p = platformThis(a, 0, "stopMoving")) p->stopMoving();
}

// Returns the running speed, not whether the platform moves: a path that ends clears only
// m_bMoving, so the last speed is still reported, while stopMoving sets it to 0.
void CMovingPlatform_fGetMovementRate_proxy(void* block) {
  COstrelArguments a(block);
  CMovingPlatform* p = platformThis(a, 4, "fGetMovementRate");
  a.setNumber(0, p ? p->m_fCurrentSpeed : 0.0f);
}

void CMovingPlatform_setMovementRate_proxy(void* block) {
  COstrelArguments a(block);
  if (CMovingPlatform* p = platformThis(a, 0, "setMovementRate")) p->setMovementRate(a.number(4), a.number(8));
}

void CMovingPlatform_warpToKey_proxy(void* block) {
  COstrelArguments a(block);
  if (CMovingPlatform* p = platformThis(a, 0, "warpToKey")) p->warpToKey(a.integer(4));
}

// Gives -1 both for a missing platform and for one without a path; the cast stores the same 32
// bits, so the script's int reads -1 again.
void CMovingPlatform_nGetKeyCount_proxy(void* block) {
  COstrelArguments a(block);
  CMovingPlatform* p = platformThis(a, 4, "nGetKeyCount");
  a.setWord(0, static_cast<uint32_t>(p ? p->nGetKeyCount() : -1));
}

void CMovingPlatform_nGetCurrentKey_proxy(void* block) {
  COstrelArguments a(block);
  CMovingPlatform* p = platformThis(a, 4, "nGetCurrentKey");
  a.setWord(0, static_cast<uint32_t>(p ? p->nGetCurrentKey() : 0));
}

// The signature text fixes the parameter order that each proxy reads by offset, so change the two
// together. setMovementRate's default acceleration of 0 means "keep the present one", since the
// method ignores values that are not positive.
const SOstrelNativeExport kMovingPlatformNatives[] = {
    {"bool bIsMoveDirectionForward()", CMovingPlatform_bIsMoveDirectionForward_proxy},
    {"void startMoving(bool bForward)", CMovingPlatform_startMoving_proxy},
    {"void stopMoving()", CMovingPlatform_stopMoving_proxy},
    {"float fGetMovementRate()", CMovingPlatform_fGetMovementRate_proxy},
    {"void setMovementRate(float fMovementRate, float fAcceleration = 0.0f)", CMovingPlatform_setMovementRate_proxy},
    {"void warpToKey(int nKey)", CMovingPlatform_warpToKey_proxy},
    {"int nGetKeyCount()", CMovingPlatform_nGetKeyCount_proxy},
    {"int nGetCurrentKey()", CMovingPlatform_nGetCurrentKey_proxy},
};

// Limits a key to 0..count - 1. With 4 keys, 7 becomes 3 and -1 becomes 0; with a count of 0 the
// first test gives -1 and the second brings it back to 0.
int clampKey(int key, int count) {
  if (key > count - 1) key = count - 1;
  return key < 0 ? 0 : key;
}

}  // namespace

// ---- The platform's path ----

CEntityClassType& CMovingPlatformPath::registryEntry() {
  // A local static is built on the first call, so asking for the parent's entry here makes sure
  // that the parent exists first, whatever order the classes are registered in.
  static CEntityClassType type("CMovingPlatformPath", &CMovingPlatformPath::CreateFunc, &fileVersion, 1,
                               &CScriptedPath::registryEntry(), sizeof(CMovingPlatformPath), nullptr);
  return type;
}

void CMovingPlatformPath::initClass(CEntityClassTypeRegistry* registry) {
  registryEntry().registerClass(registry);
  OstrelVirtualMachine::exportClass("CMovingPlatformPath", "CScriptedPath", -1);
}

// ---- Class registration ----

CEntityClassType& CMovingPlatform::registryEntry() {
  static CEntityClassType type("CMovingPlatform", &CMovingPlatform::CreateFunc, &fileVersion, 1,
                               &CActor::registryEntry(), sizeof(CMovingPlatform), nullptr);
  return type;
}

// Each entry ties a text tag to a member by offset and size, so a member whose type changes needs
// its entry changed as well.
void CMovingPlatform::initProperties(CEntityClassType& type) {
  typedef CEntityProperty P;
  type.add(P::kTypeInt, "Geom type", "m_eGeomType", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_eGeomType), true, 4);
  type.add(P::kTypeInt, "Geom material type", "m_eGeomMaterial", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_eGeomMaterial),
           true, 4);
  type.add(P::kTypeInt, "Model type", "modelType", ENTITY_MEMBER_OFFSET(CMovingPlatform, modelType), true, 4);
  type.add(P::kTypeModelInstance, "Model", "m_modelInst", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_modelInst), true,
           CModelInstance::kModelNameSize);
  type.add(P::kTypeBool, "Start moving", "m_bInitiallyMoving", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_bInitiallyMoving),
           true, 1);
  type.add(P::kTypeInt, "Path direction", "m_eDirection", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_eDirection), true, 4);
  type.add(P::kTypeInt, "Ground Type", "m_eGroundType", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_eGroundType), true, 4);
  // readPropertyText compares against this tag to refresh the typed path pointer; renaming it here
  // alone would leave m_poPath stale after an edit.
  type.add(P::kTypeHActor, "Path", "m_hPathActor", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_hPathActor), true,
           sizeof(m_hPathActor));
  type.add(P::kTypeString, "Start sound", "m_szStartSound", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_szStartSound), true,
           sizeof(DynamicString));
  type.add(P::kTypeString, "Stop sound", "m_szStopSound", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_szStopSound), true,
           sizeof(DynamicString));
  type.add(P::kTypeString, "Active sound", "m_szActiveSound", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_szActiveSound),
           true, sizeof(DynamicString));
  type.add(P::kTypeFloat, "Weight (lbs)", "m_fWeightInLBS", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_fWeightInLBS), true,
           4);
  type.add(P::kTypeBool, "Push Camera ?", "m_bPushCamera", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_bPushCamera), true,
           1);
  type.add(P::kTypeInt, "Initial Key", "m_nInitialKey", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_nInitialKey), true, 4);
  // The initial speed is stored straight in the running speed, which process, stopMoving and
  // setMovementRate overwrite; no separate copy of the starting value is kept.
  type.add(P::kTypeFloat, "Initial Speed", "m_fCurrentSpeed", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_fCurrentSpeed),
           true, 4);
  type.add(P::kTypeFloat, "Initial acceleration", "m_fAcceleration",
           ENTITY_MEMBER_OFFSET(CMovingPlatform, m_fAcceleration), true, 4);
  type.add(P::kTypeFloat, "Max Speed", "m_fMaxSpeed", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_fMaxSpeed), true, 4);
  type.add(P::kTypeBool, "Use Path rotation", "m_bUsePathRot", ENTITY_MEMBER_OFFSET(CMovingPlatform, m_bUsePathRot),
           true, 1);
}

void CMovingPlatform::initClass(CEntityClassTypeRegistry* registry) {
  if (registryEntry().registerClass(registry)) initProperties(registryEntry());
  OstrelVirtualMachine::exportClass("CMovingPlatform", "CActor", -1);
  OstrelVirtualMachine::exportNativeFunctions("CMovingPlatform", kMovingPlatformNatives);
}

CMovingPlatform::CMovingPlatform() {
  m_modelInst.setModelName(kMovingPlatformDefaultModel);
  setProcessPriority(kMovingPlatformPriority);
  m_vecLastPos = m_vecWorldPosition;
}

// The active sound was started with the address of this platform's position, so it is stopped
// before the object goes away.
CMovingPlatform::~CMovingPlatform() {
  destroyODEStuff();
  if (m_hActiveSoundInstance.isActive()) m_hActiveSoundInstance.stop();
}

// Counts one geom container whether or not the platform has made one, so a platform with geom type
// 0 reports slightly more than it holds.
int CMovingPlatform::getMemorySizeInBytes() {
  return CActor::getMemorySizeInBytes() + static_cast<int>(sizeof(CGeomContainer));
}

// Keeps m_poPath in step with the actor handle when the path property is read again. The tag
// compare ignores case, and an actor of another class gives a null path.
bool CMovingPlatform::readPropertyText(const char* tag, CInStream& value, String& error) {
  if (!CActor::readPropertyText(tag, value, error)) return false;
  if (tag && __qev_stricmp(tag, "m_hPathActor") == 0) m_poPath = dynamic_cast<CMovingPlatformPath*>(m_hPathActor.ptr());
  return true;
}

// ---- Set-up and the physics body ----

bool CMovingPlatform::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The cast gives null for no actor or one of another class. The platform then has no path: its
  // key count is -1, and warpToKey and process leave it where it stands.
  m_poPath = dynamic_cast<CMovingPlatformPath*>(m_hPathActor.ptr());
  m_fWaitTimer = 0.0f;
  if (modelType != eModelNone && !m_modelInst.cache(error, warnings, true)) return false;
  m_actorFlags &= ~(kFlagListedForRendering | kFlagCollides);
  if (modelType == eModelDrawn) {
    m_actorFlags |= kFlagListedForRendering | kFlagCollides;
  } else if (modelType == eModelCollisionOnly) {
    m_actorFlags |= kFlagCollides;
  } else {
    // Without a model there is nothing to collide with, so the geom type is cleared and
    // createODEStuff makes no body.
    m_eGeomType = 0;
  }
  if (m_eGeomType != 0) m_actorFlags |= kFlagCollides;
  if (modelType == eModelDrawn)
    setBoundingBox(m_modelInst.getBoundingBox());
  else
    setBoundingBox(CBoundingBox3D(CVector(-0.25f, 0.0f, -0.25f), CVector(0.25f, 0.5f, 0.25f)));
  // The platform warps onto its path below.
  if (!bCarrierPathInsideTheWorld("CMovingPlatform::setup", m_name, m_poPath, error)) return false;
  if (!createODEStuff(error)) return false;
  warpToKey(m_nInitialKey);
  // The body stays disabled until startProcessing enables it.
  if (m_poBody) BodyDisable(m_poBody);
  setProcessRadius(kMovingPlatformProcessRadius);
  // A sound that cannot be cached just does not play.
  if (!m_szActiveSound.isEmpty()) m_hActiveSound.cache(m_szActiveSound, error, warnings, true);
  if (!m_szStopSound.isEmpty()) m_hStopSound.cache(m_szStopSound, error, warnings, true);
  if (!m_szStartSound.isEmpty()) m_hStartSound.cache(m_szStartSound, error, warnings, true);
  // Failed sound caches may have left text in error; it is cleared because set-up still succeeds.
  error = "";
  m_bMoving = m_bInitiallyMoving;
  return true;
}

// Builds the body and geoms, or succeeds at once for geom type 0. Existing ones are reused, and
// the body comes first because the geoms are set up with it. On failure the body offset returns to
// zero and whatever was made stays until destroyODEStuff.
bool CMovingPlatform::createODEStuff(String& error) {
  if (m_eGeomType == 0) return true;
  if (!m_poBody) {
    m_poBody = BodyCreate(gPhysics->m_poWorld);
    BodySetActor(m_poBody, this);
    BodySetNotifyContext(m_poBody, this);
  }
  if (!m_poGeoms) {
    m_poGeoms = new CGeomContainer;
    if (!m_poGeoms) GTFO("CMovingPlatform::setup - Out of memory");
  }
  char message[kGeomErrorTextSize] = "";
  if (!m_poGeoms->setup(&m_modelInst, m_poBody, CPhysics::convertLbsToMass(m_fWeightInLBS),
                        static_cast<EGeomType>(m_eGeomType), m_localBounds, kMovingPlatformCategoryMask,
                        kMovingPlatformCollideMask, &m_vecBodyOffset, message)) {
    error = message;
    m_vecBodyOffset = kZeroMove;
    return false;
  }
  m_poGeoms->setMaterial(static_cast<EGeomMaterial>(m_eGeomMaterial));
  m_poGeoms->setActor(this);
  // The body's origin lies m_vecBodyOffset away from the platform's, in the platform's own frame.
  // The offset is therefore turned into world space before it is added, here and wherever the body
  // or geoms are placed.
  const CVector p = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyOffset);
  BodySetPosition(m_poBody, p.x, p.y, p.z);
  float R[12];
  matrixToBodyRotation(m_orientationMatrix, R);
  BodySetRotation(m_poBody, R);
  return true;
}

// The geoms go before the body they were set up with. Both pointers are nulled, so a second call
// does nothing.
void CMovingPlatform::destroyODEStuff() {
  delete m_poGeoms;
  m_poGeoms = nullptr;
  if (m_poBody) BodyDestroy(m_poBody);
  m_poBody = nullptr;
}

void CMovingPlatform::placeGeoms() {
  if (!m_poGeoms) return;
  m_poGeoms->setPosition(m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyOffset));
  m_poGeoms->setRotation(m_orientationMatrix);
}

// Either pointer may be null, and that part of the body's placement is then left alone. The frame
// move is measured from m_vecLastPos, so the caller must store the old position there first, and
// it is zero unless the platform is moving.
void CMovingPlatform::setPos(const CVector* position, const CMatrix* rotation) {
  CActor::setPos(position, rotation);
  m_vecFrameMove = position && m_bMoving ? *position - m_vecLastPos : kZeroMove;
  if (!m_poBody) return;
  if (position) {
    const CVector p = *position + m_orientationMatrix.xformB2I(m_vecBodyOffset);
    BodySetPosition(m_poBody, p.x, p.y, p.z);
  }
  if (rotation) {
    float R[12];
    matrixToBodyRotation(*rotation, R);
    BodySetRotation(m_poBody, R);
  }
}

void CMovingPlatform::onEnabled(bool bEnabled) {
  CActor::onEnabled(bEnabled);
  if (bEnabled) {
    if (m_poGeoms) m_poGeoms->enable();
    // The instance check keeps a repeated enable from starting a second copy of the sound. It
    // plays while the platform is enabled, whether or not it is travelling.
    if (m_hActiveSound && !m_hActiveSoundInstance.isActive())
      m_hActiveSoundInstance = m_hActiveSound.start(&m_vecWorldPosition, this);
  } else {
    if (m_poGeoms) m_poGeoms->disable();
    if (m_hActiveSoundInstance.isActive()) m_hActiveSoundInstance.stop();
  }
}

void CMovingPlatform::startProcessing() {
  CActor::startProcessing();
  m_actorFlags |= kFlagAlwaysProcess;
  if (m_poBody) BodyEnable(m_poBody);
}

void CMovingPlatform::stopProcessing(EStopProcessingReason reason) {
  CActor::stopProcessing(reason);
  if (m_poBody) BodyDisable(m_poBody);
}

// ---- Travel ----

int CMovingPlatform::nGetKeyCount() const { return m_poPath ? m_poPath->getKeyCount() : -1; }

// Adds the straight distances between neighbouring keys, in either order of arguments: keys 3 and
// 1 give |2 - 1| plus |3 - 2|. A missing path counts as -1 keys and returns 0 before the path is
// used.
float CMovingPlatform::segmentLength(int keyA, int keyB) const {
  const int count = nGetKeyCount();
  if (count <= 0) return 0.0f;
  int lo = clampKey(keyA < keyB ? keyA : keyB, count);
  const int hi = clampKey(keyA < keyB ? keyB : keyA, count);
  float length = 0.0f;
  for (; lo < hi; ++lo) length += (m_poPath->getWKeyPos(lo + 1) - m_poPath->getWKeyPos(lo)).length();
  return length;
}

// Places the platform on a key and restarts its travel from there: target key, segment length and
// both times are all reset together. Forward from key 2 of 5, the target is 3 and both times are
// 2.0. The wait timer and m_bMoving are left as they are.
void CMovingPlatform::warpToKey(int key) {
  if (!m_poPath || m_poPath->getKeyCount() <= 0) return;
  const int count = m_poPath->getKeyCount();
  key = clampKey(key, count);
  CMatrix orientation;
  orientation.genMatrix(m_poPath->getWKeyOrient(key));
  warpTo(m_poPath->getWKeyPos(key), orientation, false);
  m_nTargetKey = clampKey(m_eDirection == eBackward ? key - 1 : key + 1, count);
  m_fSegmentLength = segmentLength(key, m_nTargetKey);
  m_fPathTime = m_fKeyTime = static_cast<float>(key);
  m_vecLastPos = m_poPath->getWKeyPos(m_nTargetKey);
  // A warp is no movement: nothing standing on the platform is thrown by it.
  m_vecFrameMove = kZeroMove;
  // setPos places only the body, so the geoms are moved here.
  placeGeoms();
}

// Runs on arrival at m_nTargetKey, whose event fires before anything changes. With 4 keys and the
// target at 3, going forward, a reversing path turns back to key 2, an ending path stops, and the
// other types warp to key 0.
void CMovingPlatform::nextWaypoint() {
  if (!m_poPath) return;
  m_poPath->vFireArrivedAtEvent(m_nTargetKey, this);
  const int count = m_poPath->getKeyCount();
  const int last = count - 1;
  int next = 0;
  int warpKey = -1;
  if (m_eDirection == eForward) {
    next = m_nTargetKey + 1;
    if (next >= count) {
      switch (m_poPath->m_ePathType) {
        case CScriptedPath::ePathReverse:
          m_eDirection = eBackward;
          next = m_nTargetKey - 1;
          break;
        case CScriptedPath::ePathEnd:
          m_bMoving = false;
          m_vecFrameMove = kZeroMove;
          return;
        default:
          // Wrapping (0) runs on from the first key as the end-state type (3) does, rather
          // than holding at the end while the target index counts on past the keys.
          next = 0;
          warpKey = 0;
          break;
      }
    }
  } else {
    next = m_nTargetKey - 1;
    if (next < 0) {
      switch (m_poPath->m_ePathType) {
        case CScriptedPath::ePathReverse:
          m_eDirection = eForward;
          next = 1;
          break;
        case CScriptedPath::ePathEnd:
          m_bMoving = false;
          m_vecFrameMove = kZeroMove;
          return;
        default:
          // Wrapping and the end-state type run the path backwards again from its end.
          next = last;
          warpKey = last;
          break;
      }
    }
  }
  // The clamp matters for a path with a single key, where turning round would give -1 or 1.
  next = clampKey(next, count);
  m_fSegmentLength = segmentLength(m_nTargetKey, next);
  m_nTargetKey = next;
  m_fWaitTimer = m_poPath->fGetLoopingAnimTimer(next);
  // The warp comes last because it replaces the target and segment length just set: after a wrap
  // to key 0 the target is 1. The wait taken from the key warped to survives it.
  if (warpKey >= 0) warpToKey(warpKey);
}

void CMovingPlatform::process(float dt) {
  if (m_poBody) BodyLock(m_poBody);
  // A frame in which the platform does not move (waiting, stopped) carries nothing.
  m_vecFrameMove = kZeroMove;
  if (!m_poPath) return;
  if (m_fWaitTimer > 0.0f) {
    // When the wait runs out within a frame, the platform goes on in that same frame with the
    // whole dt.
    m_fWaitTimer -= dt;
    if (m_fWaitTimer > 0.0f) return;
  }
  if (!m_bMoving) return;
  if (m_eDirection == eForward) {
    // Path time counts keys, so a distance is divided by the segment's length: at speed 10 over a
    // segment of 20, a dt of 0.1 adds 0.05. The test avoids a division by zero when two keys share
    // a place.
    if (m_fSegmentLength > 0.0f) m_fPathTime += dt * m_fCurrentSpeed / m_fSegmentLength;
    if (m_fPathTime - m_fKeyTime > 1.0f) {
      // Rounding sets the key time to the key just passed while the path time keeps its overshoot:
      // from key 2, a path time of 3.04 gives a key time of 3. Going backward, 1.96 rounds up to
      // 2.
      m_fKeyTime = std::floor(m_fPathTime);
      nextWaypoint();
    }
  } else if (m_eDirection == eBackward) {
    if (m_fSegmentLength > 0.0f) m_fPathTime -= dt * m_fCurrentSpeed / m_fSegmentLength;
    if (m_fKeyTime - m_fPathTime > 1.0f) {
      m_fKeyTime = std::ceil(m_fPathTime);
      nextWaypoint();
    }
  }
  CLinePath::SLineKey key;
  m_poPath->wEval(m_fPathTime, &key, nullptr);
  // The old position has to be saved before setPos, which subtracts it from the new one to get the
  // frame's move.
  m_vecLastPos = m_vecWorldPosition;
  // The new speed counts from the next frame, since this frame's step is already taken. The cap
  // also applies to a rate set by script, after one step at that rate.
  m_fCurrentSpeed = std::fmin(m_fCurrentSpeed + m_fAcceleration * dt, m_fMaxSpeed);
  CMatrix orientation;
  if (m_bUsePathRot) orientation.genMatrix(key.orient);
  setPos(&key.position, m_bUsePathRot ? &orientation : nullptr);
}

// Leaves the speed alone. After stopMoving it is 0, so the platform gets going only through a
// positive acceleration or a call to setMovementRate.
void CMovingPlatform::startMoving(bool bForward) {
  m_eDirection = bForward ? eForward : eBackward;
  m_bMoving = true;
  if (m_hStartSound) m_hStartSound.start(m_vecWorldPosition, this);
}

void CMovingPlatform::stopMoving() {
  m_fCurrentSpeed = 0.0f;
  m_bMoving = false;
  m_vecFrameMove = kZeroMove;
  if (m_hStopSound) m_hStopSound.start(m_vecWorldPosition, this);
}

// An acceleration of 0 or less keeps the current one, so a script may change the speed alone.
void CMovingPlatform::setMovementRate(float rate, float acceleration) {
  m_fCurrentSpeed = rate;
  if (acceleration > 0.0f) m_fAcceleration = acceleration;
}

// ---- Drawing and collision ----

CDisplayListNode* CMovingPlatform::addToDisplayList(CDisplayList& displayList) {
  if (modelType != eModelDrawn) return nullptr;
  // The instance state set here must be restored on the way out, also when the model gives no
  // node.
  instance(displayList);
  CDisplayListNode* node = m_modelInst.addToDisplayList(displayList, this, SModelRenderOptions());
  if (node) node->m_nFlags |= kMovingPlatformRenderFlag;
  displayList.instanceRestore();
  return node;
}

// The tests run from special to general: the camera passes through unless the platform pushes it,
// and actor box queries use the bounding box even without a model. A model without collision parts
// also falls back to the box. The ground type is written only after a hit on the collision meshes.
bool CMovingPlatform::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose == kMovingPlatformCameraPurpose && !m_bPushCamera) return false;
  if (info.m_nPurpose == CCollisionInfo::kQueryActorBox) return collideWithMyBoundingBox(info);
  if (modelType == eModelNone) return false;
  const CModel* model = m_modelInst.getModelPtr();
  if (!model || model->collisionPartCount <= 0) return collideWithMyBoundingBox(info);
  if (!collideWithMyModelCollisionMeshes(info, m_modelInst)) return false;
  info.getResult()->m_context.m_nSurface = m_eGroundType;
  return true;
}

bool CMovingPlatform::getTagToBodyMatrix(const char* tag, CXForm* transform) {
  return m_modelInst.getTagToBodyMatrix(tag, transform);
}

// How a character moves: the motor-driven body, or the locked body that sweeps its own
// shape through the world and slides along what it meets; the floor probe both use,
// gravity, the kill height, characters against characters, and the answers a character
// gives other systems' collision queries.
#include "game/actors/CharacterMovement.h"

#include "game/actors/Character.h"

#include "collision/CollisionNotify.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "framework/GameBase.h"
#include "framework/LocalTimeFactor.h"
#include "game/flow/GameView.h"
#include "physics/Body.h"
#include "script/OstrelArguments.h"
#include "physics/BodyRotation.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/MathAndRotation.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "world/PortalSet.h"

#include <cfloat>
#include <cmath>

// Scales the motor force of the hero alone; updateBodyForDisp gives other characters a force that
// ignores it.
float gCharacterForceScale = 1.0f;
// Counts the sweeps made in bumpAround, one per pass; the overlap test at its end and the floor
// probe are not counted.
unsigned long gnCharacterSweepCount = 0;

namespace {

const int kCapsuleKindCapsule = 3;
const int kCapsuleKindCylinder = 4;
const int kCharacterGeomCount = 4;
// Results against characters carry this ground type ("fl") when the query names none.
const int kCharacterQueryGroundType = 16;
// A sweep stops 0.01 short of what it meets, so a character set down on its floor rests
// 0.01 above it: the grounded test allows a little more than that, or a character that has
// landed would never count as standing again.
const float kGroundedTolerance = 0.0125f;
// Measured from the top of the capsule, not from the feet, so the probe reaches less than 30 below
// the feet.
const float kFloorProbeLength = 30.0f;
const float kStepDownHeight = 3.0f;
const float kSweepStopShort = 0.01f;
// Used when a sweep starts already in contact: the character is nudged this far along the normal
// so that the next pass can move.
const float kTouchingPushOut = 0.005f;
const float kMoveComponentEpsilon = 0.001f;
const float kCoordinateLimit = 32767.0f;
const float kKillHeightDisableDrop = 200.0f;
const int kBumpIterations = 3;
const uint32_t kCollideBitsBodyShape = 0x210D7;
const uint32_t kCollideBitsSecond = 0x96;
const uint32_t kCollideBitsThird = 0x10;

// The motor joints' parameter numbers: the axis's block, then the value within it.
const int kMotorAxisStride = 0x100;
// A parameter number is axis * 0x100 plus one of these values, so the maximum force of the third
// axis is 2 * 0x100 + 3 = 0x203.
enum { kMotorLoStop = 0, kMotorHiStop = 1, kMotorVel = 2, kMotorFMax = 3, kMotorCFM = 6 };

bool isFiniteVector(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Callers divide by this, so it must stay above zero: without a game, or with a frame time of
// zero, a thirtieth of a second stands in.
float characterFrameTime() {
  if (gGameBase && gGameBase->m_fDt > 0.0f) return gGameBase->m_fDt;
  return 1.0f / 30.0f;
}

float horizontalDistanceSq(const CVector& a, const CVector& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

// Sets target speeds only. The force the motor may use to reach them stays as updateBodyForDisp
// last left it.
void setLinearMotorTargets(dxJoint* motor, const CVector& v) {
  if (!motor) return;
  JointSetLMotorParam(motor, 0 * kMotorAxisStride + kMotorVel, v.x);
  JointSetLMotorParam(motor, 1 * kMotorAxisStride + kMotorVel, v.y);
  JointSetLMotorParam(motor, 2 * kMotorAxisStride + kMotorVel, v.z);
}

void setAngularMotorTargetsToZero(dxJoint* motor) {
  if (!motor) return;
  for (int axis = 0; axis < 3; ++axis) JointSetAMotorParam(motor, axis * kMotorAxisStride + kMotorVel, 0.0f);
}

// A carrier that moves what rests on it (moving platforms).
bool carrierCarriesRiders(CActorBase* carrier) {
  CActor* actor = dynamic_cast<CActor*>(carrier);
  return actor && actor->canCarryMe();
}

// In the locked mode the character stands when its feet are on the probed floor; the
// body of the other modes finds its own footing.
bool characterIsGrounded(CCharacter& c) {
  // Because the other modes always answer true here, handleCollisionDetection takes its grounded
  // branch for them in every frame.
  if (c.m_ePhysicsMode != CCharacter::ePhysicsLocked) return true;
  // There is no lower bound: feet below the floor give a negative height and count as standing,
  // which lets collisionDetection lift them back onto it.
  return c.getWorldPosition().y - c.getFloorHeight() < kGroundedTolerance;
}

bool characterRidesCarrier(CCharacter& c) { return carrierCarriesRiders(c.getRestingOn()); }

bool characterListsOverlap(const CCharacter& c, const CCharacter* other) {
  for (int i = 0; i < c.m_nOverlapCount; ++i)
    if (c.m_apOverlapping[i] == other) return true;
  return false;
}

void disableCharacterActor(CCharacter& c) {
  if (gGameBase) {
    gGameBase->enableActor(&c, false);
  } else {
    c.enable(false);
  }
}

// The dead state is set before dieNow, so a second call, even one made from inside dieNow, returns
// at once.
void killCharacterOnce(CCharacter& c) {
  if (c.m_nDeadState != 0) return;
  c.setDeadState(CCharacter::kDeadStateDead);
  c.dieNow();
}

// Below the kill height a character dies once; 200 feet further down it leaves the game.
void applyCharacterKillHeight(CCharacter& c) {
  const float killHeight = gGameBase ? gGameBase->m_fKillHeight : -999.9f;
  const float y = c.getWorldPosition().y;
  // Written as a negation so that a height that is not a number also leaves here. With a kill
  // height of -100 the character dies below -100 and is disabled below -300.
  if (!(y < killHeight)) return;
  killCharacterOnce(c);
  if (y < killHeight - kKillHeightDisableDrop) disableCharacterActor(c);
}

// Broken numbers (a non-finite move, a body flown off the world) take the character out
// of the game as the kill height does, instead of stopping the game.
void takeCharacterOutOfGame(CCharacter& c) {
  killCharacterOnce(c);
  disableCharacterActor(c);
}

// What the character moved into hears of it, as of a physics contact.
void queueCharacterBumpNotify(CCharacter& c, const SCollisionResult& hit, const CVector& initialMove) {
  if (!gGameBase || !hit.m_context.m_entity.canGetNotified()) return;
  SCollisionNotify notify;
  notify.reset();
  notify.m_result = hit;
  notify.m_partner.m_poActor = &c;
  notify.m_partner.m_nIndex1 = -1;
  notify.m_partner.m_nIndex2 = -1;
  // The velocity comes from the whole move bumpAround was asked for, not from what was left at the
  // hit: 0.5 in a thirtieth of a second is reported as 15 per second.
  notify.m_vecPointVelocity = initialMove * (1.0f / characterFrameTime());
  // A mass of zero or less gives an inverse mass of 0 instead of a division by zero.
  const float mass = c.fGetMass();
  notify.m_fInvEffectiveMass = mass > 0.0f ? 1.0f / mass : 0.0f;
  notify.m_nFlags[SCollisionNotify::kFlagResponse] = 1;
  gGameBase->queueCollisionNotify(notify);
}

}  // namespace

// ---- Shapes ----

void CCharacter::getCapsule(CVector* a, CVector* b, float* r) {
  *r = m_fCapsuleRadius;
  *a = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_fCapsuleRadius, 0.0f));
  *b = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_fCapsuleHeight - m_fCapsuleRadius, 0.0f));
}

// The lower end sits 0.1 above the feet, so the flat bottom does not start in the floor the
// character stands on.
void CCharacter::getCylinder(CVector* a, CVector* b, float* r) {
  *a = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, 0.1f, 0.0f));
  *b = m_vecWorldPosition + m_orientationMatrix.xformB2I(CVector(0.0f, m_fCapsuleHeight, 0.0f));
  *r = m_fCapsuleRadius;
}

bool CCharacter::verifyCollisionSetup(CStrList& warnings) {
  if (m_fCapsuleHeight < 0.25f && m_fCapsuleHeight != kCapsuleHeightUnset) return false;
  if (m_fCapsuleRadius < 0.25f) return false;
  // A capsule's end centres lie one radius in from each end, so a body too short for its radius
  // would make them meet or cross. With radius 1 and height 2, 2 is below 2.05 and the character
  // becomes a cylinder.
  if (m_eCapsuleKind == kCapsuleKindCapsule && m_fCapsuleHeight < 2.0f * m_fCapsuleRadius + 0.05f)
    m_eCapsuleKind = kCapsuleKindCylinder;
  return true;
}

// Picks the shape by the same test as bumpAround, so others collide with the very shape the
// character sweeps with.
bool CCharacter::collideWithMyGeomShape(CCollisionInfo& query) {
  CVector a, b;
  float r;
  if (m_eCapsuleKind == kCapsuleKindCylinder) {
    getCylinder(&a, &b, &r);
    return query.intersectCylinder(a, b, r);
  }
  getCapsule(&a, &b, &r);
  return query.intersectCapsule(a, b, r);
}

// ---- Physics mode and geoms ----

void CCharacter::setPhysicsMode(EPhysicsMode mode) {
  if (mode == m_ePhysicsMode) return;
  m_ePhysicsMode = mode;
  m_bBodyLocked = mode == ePhysicsLocked;
  if (m_poBody) {
    if (m_bBodyLocked) {
      BodyLock(m_poBody);
    } else {
      BodyUnlock(m_poBody);
    }
  }
  dxJoint* motors[2] = {m_poLinearMotor, m_poAngularMotor};
  for (dxJoint* motor : motors) {
    if (!motor) continue;
    // Only the motor mode ties the motors to the body. In any other mode they are attached to
    // nothing and cannot pull on it.
    JointAttach(motor, mode == ePhysicsMotor ? m_poBody : nullptr, nullptr);
  }
}

void CCharacter::setCollideBits() {
  const uint32_t bits[kCharacterGeomCount] = {kCollideBitsBodyShape, kCollideBitsSecond, kCollideBitsThird, 0u};
  // A geom slot may be empty and is then skipped; the last slot gets no bits at all.
  for (int i = 0; i < kCharacterGeomCount; ++i)
    if (m_apGeom[i]) GeomSetCollideBits(m_apGeom[i], bits[i]);
}

bool CCharacter::shouldGeomsBeEnabled() {
  if (m_modelInstance.bSync_IsSyncingAsSlave()) return false;
  if (isDisabled()) return false;
  return !isSoftBodyActive();
}

// ---- Positioning ----

void CCharacter::setPos(const CVector* pos, const CMatrix* orient) {
  if (pos) {
    const CVector& now = m_vecWorldPosition;
    // This must run before the base call changes the position that now refers to. Any sideways
    // change drops the cached floor, but a vertical change of up to 5 keeps it, since the floor
    // below the same spot is still the same; a straight fall therefore needs no new probe each
    // frame.
    if (pos->x != now.x || pos->z != now.z || std::fabs(pos->y - now.y) > 5.0f) invalidateFloorHeight();
  }
  CCharacterBase::setPos(pos, orient);
  // In the locked mode the body follows the character. In the other modes simUpdate calls this
  // with the body's own position, so writing it back would be wrong there.
  if (m_ePhysicsMode == ePhysicsLocked) setSimPos();
  if (pos) setLinearMotorTargets(m_poLinearMotor, kZeroVector);
  if (orient) setAngularMotorTargetsToZero(m_poAngularMotor);
  updateGeom();
}

void CCharacter::setSimPos() {
  if (!m_poBody) return;
  // The body's position is its centre of mass, so the offset from the feet is turned with the
  // character and added. simUpdate does the reverse.
  const CVector centre = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog);
  float R[12];
  matrixToBodyRotation(m_orientationMatrix, R);
  BodySetRotation(m_poBody, R);
  BodySetPosition(m_poBody, centre.x, centre.y, centre.z);
  setLinearMotorTargets(m_poLinearMotor, kZeroVector);
  setAngularMotorTargetsToZero(m_poAngularMotor);
}

void CCharacter::simUpdate() {
  // A locked body is placed by setSimPos and has no movement of its own to hand back.
  if (!m_poBody || m_ePhysicsMode == ePhysicsLocked) return;
  const float* p = BodyGetPosition(m_poBody);
  const CVector bodyPos(p[0], p[1], p[2]);
  if (!isFiniteVector(bodyPos) || std::fabs(bodyPos.x) > kCoordinateLimit || std::fabs(bodyPos.y) > kCoordinateLimit ||
      std::fabs(bodyPos.z) > kCoordinateLimit) {
    // The body flew off (or its numbers broke): the character is taken out of the game,
    // as below the kill height, rather than stopping the game.
    REDTEXT("character", "\n**WARNING**\nActor %s tried to move to invalid position lastPos was %g, %g, %g\n\n",
            getName(), static_cast<double>(m_vecWorldPosition.x), static_cast<double>(m_vecWorldPosition.y),
            static_cast<double>(m_vecWorldPosition.z));
    // Returning before setPos keeps the last good position; the broken numbers never reach the
    // character.
    takeCharacterOutOfGame(*this);
    return;
  }
  const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
  // Undoes the offset added in setSimPos: an upright body at height 13 with its centre 3 above the
  // feet puts the character at height 10.
  const CVector pos = bodyPos - rotation.xformB2I(m_vecBodyCog);
  setPos(&pos, &rotation);
}

// The pointer passes through void, so whoever registers this callback must hand over a CCharacter
// pointer, not a pointer to one of its bases.
void CCharacter::notifyMovedFunc(void* character) { static_cast<CCharacter*>(character)->simUpdate(); }

void CCharacter::vWarpCharacter(const CVector& pos, const CMatrix& orient, bool resetCamera) {
  CCharacterBase::warpTo(pos, orient, false);
  // The last position and orientation are set to the new ones, so the jump is not taken for
  // movement made during the frame.
  m_vecLastPos = m_vecWorldPosition;
  m_oLastOrient = m_oOrientation;
  m_vecVelocity = kZeroVector;
  if (resetCamera && m_poView) m_poView->resetCamera();
  // Called directly because setPos moves the body only in the locked mode; without it the next
  // simUpdate would pull a motor-driven character back to where its body was.
  setSimPos();
  if (m_poBody) {
    BodySetLinearVel(m_poBody, 0.0f, 0.0f, 0.0f);
    BodySetAngularVel(m_poBody, 0.0f, 0.0f, 0.0f);
  }
}

void CCharacter::warpTo(const CVector& pos, const CMatrix& orient, bool resetCamera) {
  vWarpCharacter(pos, orient, resetCamera);
}

void CCharacter::vWarpCharacter(const CVector& pos, const CEulerAngles& orient) {
  CMatrix m;
  m.genMatrix(orient);
  vWarpCharacter(pos, m, true);
}

void CCharacter::vWarpCharacterToActor(CActor* destination) {
  if (!destination) {
    COstrelArguments::fail("CCharacter::vWarpCharacterToActor: destActor NULL");
    return;
  }
  // Only the heading is taken over, so a tilted destination does not leave the character leaning.
  vWarpCharacter(destination->getWorldPosition(), CEulerAngles(0.0f, destination->getOrientation().heading, 0.0f));
}

void CCharacter::teleport(const CXForm& transform) {
  // Only the authority of a multiplayer game moves characters this way, and this game is
  // never played in multiplayer: nothing to do.
}

// ---- Floor probe ----

float CCharacter::getFloorHeight() {
  // The cached height holds until something calls invalidateFloorHeight, such as a sideways move,
  // changed geometry nearby or leaving a carrier that does not carry riders.
  if (m_fFloorHeight != kFloorHeightUnknown) return m_fFloorHeight;
  CScratchCollisionInfo query;
  query->setDefaults();
  // Other characters are never floor to this probe, so standing on someone's head does not count
  // as grounded in the locked mode.
  query->ignoreActorType("CCharacter");
  query->ignoreActorType("CShield");
  query->m_nPurpose = CCollisionInfo::kQueryFloorRay;
  query->m_poSourceActor = this;
  const CVector start = m_vecWorldPosition + CVector(0.0f, m_fCapsuleHeight, 0.0f);
  // The sphere has half the capsule's radius, at most 1: a radius of 1.5 gives 0.75 and a radius
  // of 3 gives 1. Below 0.1 a plain ray is used, and r becomes 0 so that the height formula still
  // holds.
  float r = min(0.5f * m_fCapsuleRadius, 1.0f);
  const CVector drop(0.0f, -kFloorProbeLength, 0.0f);
  if (r < 0.1f) {
    r = 0.0f;
    query->setupRay(start, start + drop);
  } else {
    query->setupMovingSphere(start, r, drop);
  }
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) {
    const SCollisionResult& hit = *query->getResult();
    // The sphere's centre stops at 30 * T below the start and touches the floor r lower. From a
    // start at 6 with r 0.5 and T 0.15, the floor is at 6 - 4.5 - 0.5 = 1.
    m_fFloorHeight = start.y - kFloorProbeLength * query->m_fT - r;
    m_vecFloorNormal = hit.m_vecNormal;
    m_nFloorGroundType = hit.m_context.m_nSurface;
    return m_fFloorHeight;
  }
  // Without a hit the lowest point reached is returned but not cached, so the next call probes
  // again. The normal goes back to straight up, so handleCollisionDetection does not work with a
  // stale slope.
  m_vecFloorNormal = CVector(0.0f, 1.0f, 0.0f);
  return start.y - r - kFloorProbeLength;
}

void CCharacter::notifySetGeometryChanged(const CVector& centre, float radius) {
  if ((m_vecWorldPosition - centre).lengthSq() <= radius * radius) invalidateFloorHeight();
}

void CCharacter::stopRestingOnActor() {
  // Asked before the base call, while the carrier is still known.
  if (!carrierCarriesRiders(getRestingOn())) invalidateFloorHeight();
  CCharacterBase::stopRestingOnActor();
}

void CCharacter::restingOnActorNotify(SRestingOnActorNotify&) {}

// ---- Gravity ----

bool CCharacter::shouldAddGravity() {
  // A negative range means the character has no such animation range, and gravity applies.
  const int range = m_anAniRange[eRangeNoGravity];
  if (range < 0) return true;
  return !m_modelInstance.bAnimation_InRange(range, 0);
}

void CCharacter::addGravity(float dt, float scale) {
  if (isCollisionDisabled() || !shouldAddGravity()) return;
  const float gravity = gGameBase ? gGameBase->m_fGravity : 32.0f;
  // Only the velocity changes here; handleCollisionDetection turns it into movement. At a gravity
  // of 32 and 30 frames a second, each frame adds about 1.07 of downward speed.
  m_vecVelocity.y -= scale * gravity * dt;
}

bool CCharacter::isCollisionDisabled() {
  const int range = m_anAniRange[eRangeNoCollision];
  if (range < 0 || !*m_modelInstance.getModelName()) return false;
  return m_modelInstance.bAnimation_InRange(range, 0);
}

// ---- The frame's move ----

void CCharacter::handleCollisionDetection(float dt, bool noGravity) {
  disableCharacterCollision(shouldTurnoffCollision());
  const bool grounded = characterIsGrounded(*this);
  CVector disp;
  if (grounded || noGravity) {
    // The animation's movement is in body space and must be turned into the world before it is
    // added to the displacement stored by updateBodyForDisp.
    disp = m_orientationMatrix.xformB2I(m_modelInstance.m_canceledMovement) + m_vecWorldDisp;
    const bool onFloor = m_ePhysicsMode == ePhysicsLocked ? grounded : m_bTouchingFloor;
    const float d = m_vecFloorNormal * disp;
    // Removes only the part that presses into the floor: with a level floor, (1, -0.2, 0) becomes
    // (1, 0, 0). Movement away from the floor is kept, so a jump can lift off.
    if (onFloor && d < 0.0f) disp -= m_vecFloorNormal * d;
  } else {
    // The velocity is held in body space, which is why collisionDetection turns it back before
    // storing it.
    disp = m_orientationMatrix.xformB2I(m_vecVelocity * dt);
    // Movement gathered during a fall is thrown away; otherwise it would all be applied in one
    // step on landing.
    m_vecWorldDisp = kZeroVector;
    m_modelInstance.m_canceledMovement = kZeroVector;
  }
  collisionDetection(disp);
}

void CCharacter::collisionDetection(CVector& disp) {
  // Must come before the branch, because updateBodyForDisp uses up the extra velocity added here.
  pushOffStandingOnCharacter();
  if (m_poBody && m_ePhysicsMode != ePhysicsLocked) {
    updateBodyForDisp(disp);
    return;
  }
  if (!isFiniteVector(disp)) {
    // Broken numbers from an animation or a controller: the character leaves the game as
    // below the kill height instead of stopping it.
    REDTEXT("character", "CollisionDetection() is using invalid data for %s\n", getName());
    takeCharacterOutOfGame(*this);
    return;
  }
  if (isCollisionDisabled()) {
    // The character goes straight to the new place without a sweep, and no falling speed is
    // carried over to the time when collision returns.
    m_vecVelocity = kZeroVector;
    const CVector pos = m_vecWorldPosition + disp;
    setPos(&pos, nullptr);
    return;
  }
  if (std::fabs(disp.x) < kMoveComponentEpsilon) disp.x = 0.0f;
  if (std::fabs(disp.y) < kMoveComponentEpsilon) disp.y = 0.0f;
  if (std::fabs(disp.z) < kMoveComponentEpsilon) disp.z = 0.0f;
  bool grounded = false;
  if (disp.y <= 0.0f && characterIsGrounded(*this)) {
    grounded = true;
    // A standing character moves level; the floor test after the sideways move decides how far it
    // goes down or up.
    disp.y = 0.0f;
    if (disp.x == 0.0f && disp.z == 0.0f) m_vecVelocity = kZeroVector;
  }
  const CVector start = m_vecWorldPosition;
  float dy = disp.y;
  // Sideways first, vertical second: the floor must be probed at the place actually reached, which
  // may be short of the one asked for.
  if (disp.x != 0.0f || disp.z != 0.0f) bumpAround(CVector(disp.x, 0.0f, disp.z), kBumpIterations);
  const float floor = getFloorHeight();
  const float h = m_vecWorldPosition.y + dy - floor;
  // The vertical move would end below the floor, so it is cut, or turned upward, to end exactly on
  // it.
  if (h < 0.0f) {
    // Keeps a walker on stairs and slopes. Stepping off a 2-foot step gives h = 2, below 3, and dy
    // = -2 sets it down at once; off a 4-foot ledge dy stays 0 and the fall starts in the next
    // frame.
    dy = floor - m_vecWorldPosition.y;
  } else if (h < kStepDownHeight && (grounded || (dy <= 0.0f && characterRidesCarrier(*this)))) {
    dy = floor - m_vecWorldPosition.y;
  }
  bumpAround(CVector(0.0f, dy, 0.0f), kBumpIterations);
  // A falling character's speed is taken from the distance really covered, so a blocked fall does
  // not build up speed. Only the vertical part is kept.
  if (!m_bSkipVelocityUpdate && !getRestingOn() && !grounded && !characterIsGrounded(*this)) {
    const CVector moved = m_orientationMatrix.xformI2B((m_vecWorldPosition - start) * (1.0f / characterFrameTime()));
    m_vecVelocity = CVector(0.0f, moved.y, 0.0f);
  } else {
    m_vecVelocity = kZeroVector;
  }
  applyCharacterKillHeight(*this);
}

void CCharacter::bumpAround(CVector move, int maxIterations) {
  const float epsilon = FLT_EPSILON;
  float len = move.length();
  // A move of no length has no direction to normalise, and it also skips the final push out of the
  // world.
  if (len <= epsilon) return;
  const CVector dir = move * (1.0f / len);
  const CVector initialMove = move;
  CScratchCollisionInfo query;
  const bool cylinder = m_eCapsuleKind == kCapsuleKindCylinder;
  for (int pass = 0; pass < maxIterations; ++pass) {
    query->setDefaults();
    query->m_nPurpose = 0;
    // Without this the sweep would meet the character's own shape first.
    query->ignoreActor(this);
    query->m_poSourceActor = this;
    CVector a, b;
    float r;
    if (cylinder) {
      getCylinder(&a, &b, &r);
      query->setupCylinder(a, b, r, move);
    } else {
      getCapsule(&a, &b, &r);
      query->setupCapsule(a, b, r, move);
    }
    ++gnCharacterSweepCount;
    if (!gPortalSet.collisionDetection(*query) || query->getResultCount() <= 0) {
      // Nothing is in the way: the whole remaining move is made, and the final overlap test is
      // skipped.
      const CVector pos = m_vecWorldPosition + move;
      setPos(&pos, nullptr);
      return;
    }
    const float T = query->m_fT;
    if (T > 1.0f) continue;
    const SCollisionResult& hit = *query->getResult();
    CVector n = hit.m_vecNormal;
    // Already touching at the start: push out slightly and try the same move again, at the cost of
    // one pass.
    if (T < 1e-6f) {
      const CVector pos = m_vecWorldPosition + n * kTouchingPushOut;
      setPos(&pos, nullptr);
      continue;
    }
    // Converts the stopping distance into a fraction of the move: with length 2 and T 0.5, t is
    // 0.495 and the character goes 0.99. The lower bound of 0 keeps it from being moved backwards.
    const float t = max(T - kSweepStopShort / len, 0.0f);
    const CVector pos = m_vecWorldPosition + move * t;
    setPos(&pos, nullptr);
    queueCharacterBumpNotify(*this, hit, initialMove);
    const CVector rem = move * (1.0f - t);
    const float d = n * dir;
    // Removes a little more than the part going into the surface, so the next pass slides clear of
    // it. Moving 1 along x into a wall with normal (-0.707, 0, 0.707), k is about -0.714 and about
    // (0.495, 0, 0.505) remains.
    float k = 1.01f * (n * rem);
    if (std::fabs(d) > epsilon) {
      const float k2 = (rem * dir) / d;
      // Limits the correction so the slide never runs against the original direction. In a head-on
      // hit of length 1, k is held at -1 instead of -1.01 and the move ends at zero rather than
      // bouncing back.
      k = d < 0.0f ? max(k, k2) : min(k, k2);
    } else {
      n -= dir * d;
    }
    move = rem - n * k;
    len = move.length();
    if (len <= epsilon) break;
    // A mostly level move whose remainder has become nearly vertical stops here, so walking into
    // something does not turn into climbing or dropping.
    if (dir.y > -0.3f && dir.y < 0.5f && std::fabs(move.y / len) > 0.9f) break;
    // In the air above an upward-facing surface, the slide is pushed outward and lengthened so the
    // character slips off instead of hanging there. With n.y at 0.5 the factor is 1.85.
    if (dir.y < 0.5f && n.y > 0.0f && move.y <= 0.0f && !characterIsGrounded(*this)) {
      move = CVector(move.x + 0.2f * n.x * n.y, move.y, move.z + 0.2f * n.z * n.y) * (1.1f + 1.5f * n.y);
    }
  }
  // Reached when the passes ran out or the slide was stopped. This tests the shape at rest against
  // the world without actors and pushes it out by the depth of the overlap.
  query->setDefaults();
  query->m_nPurpose = 0;
  query->ignoreAllActors();
  query->m_poSourceActor = this;
  CVector a, b;
  float r;
  if (cylinder) {
    getCylinder(&a, &b, &r);
    query->setupCylinder(a, b, r);
  } else {
    getCapsule(&a, &b, &r);
    query->setupCapsule(a, b, r);
  }
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) {
    const SCollisionResult& hit = *query->getResult();
    const CVector pos = m_vecWorldPosition + hit.m_vecNormal * hit.m_fDepth;
    setPos(&pos, nullptr);
  }
}

// ---- The motor-driven road ----

void CCharacter::updateBodyForDisp(CVector& disp) {
  if (!m_poBody) return;
  const float dt = characterFrameTime();
  // A body put to sleep by the physics would not react to new motor targets.
  BodyEnable(m_poBody);
  BodyInputNextFrame(m_poBody);
  const float timeFactor = gTimeFactor ? gTimeFactor->getCheatTimeFactor() : 1.0f;
  const CVector vel = (disp * (1.0f / dt) + m_vecExtraVelocity) * timeFactor;
  // The extra velocity is spent in this one frame; whoever wants a lasting push must add it again
  // each time.
  m_vecExtraVelocity = kZeroVector;
  m_vecShove *= sGVarShovedReduction;
  setLinearMotorTargets(m_poLinearMotor, vel);
  float* b = BodyGetLinearVel(m_poBody);
  const float w = vel.lengthSq();
  float h = b[0] * b[0] + b[2] * b[2];
  // No movement is asked for, but the body still creeps along a surface within the slope limits:
  // it is stopped outright. Steeper or flatter contacts are left to the physics.
  if (sGVarSlideStopEnable && w == 0.0f && h > 0.0f && (m_bTouchingFloor || m_bOnTopOfGeom) &&
      m_fContactNormalY >= sGVarSurfaceYNormalMinSlide && m_fContactNormalY <= sGVarSurfaceYNormalMaxSlide) {
    BodySetLinearVel(m_poBody, 0.0f, 0.0f, 0.0f);
    h = 0.0f;
  }
  float s = std::sqrt(max(h, w));
  // A minimum of 4 gives the hero enough force to start moving from rest.
  if (w > 0.0f) s = max(s, 4.0f);
  float force = 5.0f * dt / max(fGetMass(), FLT_MIN);
  if (gGameBase && gGameBase->isHero(this)) force = gCharacterForceScale * s * dt;
  float forceY = 0.0f;
  // With no vertical movement asked for, the motor only damps a rise faster than 1: rising at 3
  // gives 0.5 * 3 * dt. A falling body gets no vertical force, so the motor does not hold it up
  // against gravity.
  if (std::fabs(vel.y) <= 0.001f) {
    float u = b[1] - vel.y;
    // A rider going up with its platform is not rising by itself, so the platform's speed is taken
    // off first.
    if (characterRidesCarrier(*this)) u -= getRestingOn()->getInertialVelocity().y;
    forceY = u > 1.0f ? 0.5f * u * dt : 0.0f;
  } else {
    // Must be worked out before the next line scales the sideways force.
    forceY = force * m_fMotorForceScaleY;
    force *= m_fMotorForceScaleXZ;
  }
  if (m_poLinearMotor) {
    const float forces[3] = {force, forceY, force};
    const float infinity = dInfinity();
    for (int axis = 0; axis < 3; ++axis) {
      const int base = axis * kMotorAxisStride;
      JointSetLMotorParam(m_poLinearMotor, base + kMotorFMax, forces[axis]);
      // Infinite stops leave the joint without position limits; only speed and force govern it.
      JointSetLMotorParam(m_poLinearMotor, base + kMotorLoStop, -infinity);
      JointSetLMotorParam(m_poLinearMotor, base + kMotorHiStop, infinity);
      JointSetLMotorParam(m_poLinearMotor, base + kMotorCFM, 0.0f);
    }
  }
  BodySetAutoDisableTimerToMax(m_poBody);
}

// This overload moves nothing. It stores the displacement for handleCollisionDetection to add to
// the animation's movement.
void CCharacter::updateBodyForDisp(CVector& disp, float) { m_vecWorldDisp = disp; }

void CCharacter::updateBodyForRotation(CQuat& q, float) {
  if (!m_poBody) return;
  const CVector v(q.x, q.y, q.z);
  const float len = v.length();
  if (len == 0.0f) return;
  // Angle from the quaternion, wrapped to the short way round; the share of the axis along y then
  // gives the heading. A quarter turn about y, (0, 0.707, 0) with w 0.707, gives about 1.57. A
  // zero rotation returns earlier and leaves the old heading change in place.
  const float angle = wrapPi(2.0f * std::atan2(len, q.w));
  m_fDeltaHeading = (v.y / len) * angle;
}

void CCharacter::pushOffStandingOnCharacter() {
  if (!(sGVar_fPushOffCharacterSpeed > 0.0f)) return;
  CCharacter* other = dynamic_cast<CCharacter*>(m_hStandingOn.ptr());
  if (!other) return;
  CVector dir(m_vecWorldPosition.x - other->m_vecWorldPosition.x, 0.0f,
              m_vecWorldPosition.z - other->m_vecWorldPosition.z);
  const float len = dir.length();
  if (len > 0.0f) {
    dir *= 1.0f / len;
  } else {
    // Directly above the other character there is no sideways direction, so the character is
    // pushed along its own z axis.
    dir = m_orientationMatrix.getBodyZAxisInInertialSpace();
  }
  m_vecExtraVelocity += dir * sGVar_fPushOffCharacterSpeed;
}

// ---- Characters against characters ----

bool CCharacter::isIntersectingCharacter(CCharacter* other) {
  if (!other || other == this) return false;
  if (m_nDeadState == kDeadStateDead || other->m_nDeadState == kDeadStateDead) return false;
  const float myFeet = m_vecWorldPosition.y, otherFeet = other->m_vecWorldPosition.y;
  if (myFeet > otherFeet + other->m_fCapsuleHeight + 1.0f) return false;
  if (otherFeet > myFeet + m_fCapsuleHeight + 1.0f) return false;
  // A margin of 1 is added sideways, as it is in height above, so near contact counts too: two
  // radii of 1 reach 3 between centres.
  const float reach = m_fCapsuleRadius + other->m_fCapsuleRadius + 1.0f;
  return horizontalDistanceSq(m_vecWorldPosition, other->m_vecWorldPosition) <= reach * reach;
}

bool CCharacter::shouldCollideWithCharacter(CCharacter* other) {
  if (!other) return false;
  if (m_bCharacterCollisionOff || other->m_bCharacterCollisionOff) return false;
  // Either list is enough, so the answer is the same whichever of the two characters asks.
  return !characterListsOverlap(*this, other) && !characterListsOverlap(*other, this);
}

void CCharacter::disableCharacterCollision(bool off) {
  if (off) {
    m_nOverlapCount = 0;
    m_bCharacterCollisionOff = true;
    return;
  }
  // The list is built only when collision comes back on, not in every frame that it stays on.
  if (!m_bCharacterCollisionOff) return;
  m_bCharacterCollisionOff = false;
  m_nOverlapCount = 0;
  if (!gGameBase) return;
  const int count = gGameBase->getCharacterCount();
  for (int i = 0; i < count && i < CGameBase::kMaxNearCharacters && m_nOverlapCount < kMaxOverlapping; ++i) {
    CActor* actor = gGameBase->getCharacter(i);
    if (!actor) break;
    CCharacter* other = dynamic_cast<CCharacter*>(actor);
    // Characters already overlapping when collision returns are listed and do not collide, since
    // otherwise both would start stuck inside each other.
    if (other && !characterListsOverlap(*this, other) && isIntersectingCharacter(other))
      m_apOverlapping[m_nOverlapCount++] = other;
  }
}

// ---- Other systems' queries ----

bool CCharacter::collideWithMe(CCollisionInfo& query) {
  const int purpose = query.m_nPurpose;
  if (purpose == 1 || purpose == 4 || purpose == 10 || purpose == 12) return false;
  // A dead or dying character answers only these three purposes and is passed through by the
  // others.
  if (purpose != 2 && purpose != 5 && purpose != 7 && m_nDeadState != 0) return false;
  const bool defaultSurface = query.m_context.m_nSurface == 0;
  // The query is borrowed: its surface is filled in for the test and put back to 0 before
  // returning, so no return may be added in between.
  if (defaultSurface) query.m_context.m_nSurface = kCharacterQueryGroundType;
  bool hit = false;
  switch (query.getPrimitiveType()) {
    case kPrimSphere:
    case kPrimOrientedBox:
    case kPrimMovingOrientedBox:
    case kPrimMovingMesh:
    case kPrimMesh:
    case kPrimMovingMesh2:
      hit = collideWithMySkeletalModel(query, m_modelInstance);
      break;
    case kPrimRay:
    case kPrimMovingSphere:
    case kPrimMovingCapsule: {
      CCharacter* asker = dynamic_cast<CCharacter*>(query.m_poSourceActor);
      // An asker that is not a character, or is null, always gets tested; only characters can be
      // let through by the overlap lists.
      hit = (asker && !shouldCollideWithCharacter(asker)) ? false : collideWithMyGeomShape(query);
      break;
    }
    default:
      hit = collideWithMyBoundingBox(query);
      break;
  }
  if (defaultSurface) query.m_context.m_nSurface = 0;
  return hit;
}

bool CCharacter::isAIObstacle(CActor*) { return true; }

// ---- Attaching ----

void CCharacter::attachNotify() {
  CCharacterBase::attachNotify();
  // The locked mode also cuts off the motors, so the physics cannot pull the character away from
  // what it is attached to.
  setPhysicsMode(ePhysicsLocked);
}

void CCharacter::detachMe() {
  // A character that is not attached keeps its physics mode. A real detach always ends in the
  // motor mode, whatever the mode was before attaching.
  if (!getAttachParent()) return;
  CCharacterBase::detachMe();
  setPhysicsMode(ePhysicsMotor);
}

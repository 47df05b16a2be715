// The character's body: the upright rigid body with its motors and capsule, the contact
// callbacks, the ragdoll's start, frame and get-up, and the cloth step.
#include "game/actors/Character.h"

#include "actors/Platform.h"
#include "anim/ClothSim.h"
#include "anim/DeformableModelInstance.h"
#include "collision/ScratchCollisionInfo.h"
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "core/math/Matrix.h"
#include "core/math/Quat.h"
#include "framework/GameBase.h"
#include "game/actors/MovingPlatform.h"
#include "game/ai/AiControllerBase.h"
#include "game/flow/DamageInfo.h"
#include "io/Path.h"
#include "physics/Body.h"
#include "render/Material.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/SoftBody.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "physics/core/Mass.h"
#include "world/PortalSet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

// Gives the character its physical presence and hands control back and forth between the
// motor-driven body and the ragdoll. Set-up runs computeCog, createBody, then createGeom, because
// each uses what the one before it stored; killBodyAndGeom undoes the last two. Contact callbacks
// leave their results in members such as m_hStandingOn, m_vecExtraVelocity and m_vecShove. A
// ragdoll starts in startSoftBodySim, which locks the body; processSoftBodySim then keeps the
// actor on the ragdoll's root until getUpFromSoftBody stands it up and returns it to the motors.
extern bool sGVarPushEnable;
extern float sGVarPushScale;
extern bool sGVarStopBouncing;
// Multiplies the upward speed that stopBouncing allows before it steps in; a larger value lets
// more bounce through.
extern float sGVarStopBouncingYRange;

namespace {

const unsigned long kCharacterCategoryBits = 0x10;
// Seconds between two checks of whether the ragdoll's root has moved, used only when
// earlyOutFromSoftBodySim() says yes.
const float kRagdollStillCheckTime = 0.5f;
// Seconds during which ragdoll contacts are ignored, both after the start and after each handled
// hit.
const float kRagdollHitCooldown = 0.25f;
const float kRagdollStrength = 99999.9f;
const float kGetupTweenTime = 0.3f;
// How far below the root bone the ground is looked for when getting up.
const float kGetupRayLength = 3.0f;
const float kPlatformGetupTime = 1.0f;
// Least upward part of a contact normal that counts as standing; for a unit normal 0.4 is a
// surface tilted about 66 degrees from level.
const float kStandingNormalY = 0.4f;
// Least agreement between the contact normal and the belt's own up axis, about 37 degrees, so
// touching a belt's side or underside does not carry the character.
const float kConveyorNormalDot = 0.8f;
// Squared relative speed (4 feet per second) from which a contact is a hit.
const float kHardContactSpeedSquared = 16.0f;
const int kMaxClothFidelity = 3;

bool geomMaterialIs(const dxGeom* geom, int material) { return static_cast<int>(GeomGetMaterial(geom)) == material; }

CVector bodyVector(const float* v) { return CVector(v[0], v[1], v[2]); }

// A geom without a body counts as standing still, so callers can compare velocities without a null
// check.
CVector lastBodyVelocity(dxBody* body) {
  return body ? bodyVector(BodyGetLastLinearVel(body)) : CVector(0.0f, 0.0f, 0.0f);
}

CVector contactNormal(const dxJointContact* joint) {
  return CVector(joint->contact.normal[0], joint->contact.normal[1], joint->contact.normal[2]);
}

CVector contactPosition(const dxJointContact* joint) {
  return CVector(joint->contact.pos[0], joint->contact.pos[1], joint->contact.pos[2]);
}

}  // namespace

// ---- Body and geoms ----------------------------------------------------------------------------

CVector CCharacter::computeCog() {
  m_vecBodyCog = CVector(0.0f, 0.5f * m_fCapsuleHeight, 0.0f);
  return m_vecBodyCog;
}

// Without a physics world nothing is made and m_poBody keeps its value, which is why other methods
// test it before use.
void CCharacter::createBody() {
  if (!gPhysics || !gPhysics->m_poWorld) return;
  dxWorld* world = gPhysics->m_poWorld;
  m_poBody = BodyCreate(world);
  // The actor's position is at its feet while the body's is at the centre of gravity, so the
  // offset is turned into world space and added.
  const CVector p = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_vecBodyCog);
  BodySetPosition(m_poBody, p.x, p.y, p.z);
  BodySetNotifyContext(m_poBody, this);
  BodySetActor(m_poBody, this);
  Mass mass;
  // The length between the two round caps: height 6 and radius 1 give 4. A capsule shorter than
  // its two caps is clamped to 0, which leaves a sphere.
  const float fLength = m_fCapsuleHeight - 2.0f * m_fCapsuleRadius;
  MassSetCapsule(&mass, 1.0f, 3, m_fCapsuleRadius, fLength > 0.0f ? fLength : 0.0f);
  // The density of 1 above only shapes the inertia; this scales the whole to the mass that
  // fGetMass() gives.
  MassAdjust(&mass, fGetMass());
  BodySetMass(m_poBody, &mass);
  float R[12];
  matrixToBodyRotation(m_orientationMatrix, R);
  BodySetRotation(m_poBody, R);

  const float infinity = dInfinity();
  // With no second body the motor works against the world, and its three axes are the fixed world
  // axes, so motor velocities are in world space however the character is turned.
  m_poLinearMotor = JointCreateLMotor(world, nullptr);
  JointAttach(m_poLinearMotor, m_poBody, nullptr);
  JointSetLMotorNumAxes(m_poLinearMotor, 3);
  JointSetLMotorAxis(m_poLinearMotor, 0, 0, 1.0f, 0.0f, 0.0f);
  JointSetLMotorAxis(m_poLinearMotor, 1, 0, 0.0f, 1.0f, 0.0f);
  JointSetLMotorAxis(m_poLinearMotor, 2, 0, 0.0f, 0.0f, 1.0f);

  // Keeps the character upright. In Euler mode the caller supplies axes 0 and 2, the first fixed
  // to the body and the other to the second body, here the world; the joint works out axis 1
  // itself.
  m_poAngularMotor = JointCreateAMotor(world, nullptr);
  JointAttach(m_poAngularMotor, m_poBody, nullptr);
  JointSetAMotorMode(m_poAngularMotor, kAMotorEuler);
  JointSetAMotorAxis(m_poAngularMotor, 0, 1, 0.0f, 1.0f, 0.0f);
  JointSetAMotorAxis(m_poAngularMotor, 2, 2, 1.0f, 0.0f, 0.0f);
  // Axis 0, the vertical one, gets endless stops, so the heading can turn freely.
  JointSetAMotorParam(m_poAngularMotor, kMotorLoStop, -infinity);
  JointSetAMotorParam(m_poAngularMotor, kMotorHiStop, infinity);
  // Both stops at 0 lock the other two axes, so contacts cannot tip the character over. For axis 2
  // the low stop is parameter 2 * 0x100 + 0 = 512.
  for (int axis = 1; axis < 3; ++axis) {
    JointSetAMotorParam(m_poAngularMotor, axis * kMotorAxisStride + kMotorLoStop, 0.0f);
    JointSetAMotorParam(m_poAngularMotor, axis * kMotorAxisStride + kMotorHiStop, 0.0f);
  }
}

// Builds the one geom of slot 0 and ties it to the body if there is one, so createBody comes
// first. The geom carries the character both as its actor and as its notify context, which
// notifyContactFunc casts back.
void CCharacter::createGeom() {
  if (!gPhysics || !gPhysics->m_poSpace) return;
  dxGeom* geom = nullptr;
  if (m_eCapsuleKind == 3) {
    // A capsule's length leaves out its caps, so height 6 and radius 1 pass 4, while the cylinder
    // below takes the full 6.
    geom = CreateCapsule(gPhysics->m_poSpace, m_fCapsuleRadius, m_fCapsuleHeight - 2.0f * m_fCapsuleRadius);
    // The capsule lies along its third axis: stand it up along the body's second.
    const float upright[12] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0};
    GeomCreateTransform(geom, nullptr, upright);
  } else {
    // A cylinder already stands along its second axis.
    geom = CreateCylinder(gPhysics->m_poSpace, m_fCapsuleRadius, m_fCapsuleHeight);
    if (geom) GeomCreateTransform(geom, nullptr, nullptr);
  }
  if (!geom) GTFO("CCharacter::createGeom - Out of memory");
  GeomSetCategoryBits(geom, kCharacterCategoryBits);
  GeomSetActor(geom, this);
  GeomSetNotifyContext(geom, this);
  GeomSetNotifyContactCallback(geom, &CCharacter::notifyContactFunc);
  GeomSetNotifyContactThreshold(geom, 0.0f);
  GeomSetMaterial(geom, static_cast<EGeomMaterial>(kMaterialCharacter));
  if (m_poBody) GeomSetBody(geom, m_poBody);
  // Stored before setCollideBits(), which takes no argument and so can reach the geom only through
  // the character.
  m_apGeom[0] = geom;
  setCollideBits();
}

// Works on the four slots of m_apGeom and skips empty ones; m_poBallGeom is not switched here.
void CCharacter::enableGeoms(bool bEnable) {
  for (dxGeom* geom : m_apGeom) {
    if (!geom) continue;
    if (bEnable) GeomEnable(geom);
    else GeomDisable(geom);
  }
}

void CCharacter::updateGeom() { enableGeoms(shouldGeomsBeEnabled()); }

// Geoms go before the body they are attached to, and the motors are destroyed separately because
// destroying a body only detaches its joints. Each pointer is cleared, so a second call does
// nothing and createBody can follow.
void CCharacter::killBodyAndGeom() {
  for (dxGeom** geom : {&m_apGeom[0], &m_poBallGeom, &m_apGeom[1], &m_apGeom[2], &m_apGeom[3]}) {
    if (*geom) GeomDestroy(*geom);
    *geom = nullptr;
  }
  if (m_poBody) BodyDestroy(m_poBody);
  m_poBody = nullptr;
  for (dxJoint** motor : {&m_poLinearMotor, &m_poAngularMotor}) {
    if (*motor) JointDestroy(*motor);
    *motor = nullptr;
  }
  // Gives back one reference to the cached material; clearing the pointer keeps it from being
  // given back twice.
  if (m_poBodyMaterial) {
    CMaterialCache::removeReference(m_poBodyMaterial);
    m_poBodyMaterial = nullptr;
  }
}

dxBody* CCharacter::getODEBody(CVector* offset) { return m_poBody; }
CVector CCharacter::getBodyCog() { return m_vecBodyCog; }

// ---- Contacts of the capsule -------------------------------------------------------------------

void CCharacter::notifyContactFunc(void* context, const dxJointContactGroup* group) {
  if (context) static_cast<CCharacter*>(context)->processNotifyContactCallBack(group);
}

// Sorts one contact group by what the other geom is: hard hit, other character, conveyor or
// platform, and then looks for a contact to stand on. The platform time and flag are reset even
// when the group is empty.
void CCharacter::processNotifyContactCallBack(const dxJointContactGroup* group) {
  m_fOnPlatformTime = 0.0f;
  m_bOnPlatform = false;
  if (!group || group->m_nCount <= 0) return;
  // The character may be either geom of the pair. When it is the second, the contact normals must
  // be negated below so that they point toward it.
  const bool bSwapped = GeomGetActor(group->m_apoGeom[0]) != this;
  dxGeom* mine = group->m_apoGeom[bSwapped ? 1 : 0];
  dxGeom* other = group->m_apoGeom[bSwapped ? 0 : 1];
  dxBody* myBody = GeomGetBody(mine);
  dxBody* otherBody = GeomGetBody(other);
  const CVector myVelocity = lastBodyVelocity(myBody);
  const CVector otherVelocity = lastBodyVelocity(otherBody);
  const bool bMineIsCharacter = geomMaterialIs(mine, kMaterialCharacter);

  if ((myVelocity - otherVelocity).lengthSq() >= kHardContactSpeedSquared)
    CActorBase::standardActorODEContactNotify(this, group);
  CActor* otherActor = GeomGetActor(other);
  if (sGVarPushEnable && bMineIsCharacter && geomMaterialIs(other, kMaterialCharacter) && myBody && otherBody)
    pushFromContact(dynamic_cast<CCharacter*>(otherActor), otherBody);

  // Tested before the platform cases, so a conveyor that is also a platform moves the character by
  // its belt alone.
  if (geomMaterialIs(other, kMaterialConveyor)) {
    applyConveyor(otherActor, group, bSwapped);
  } else if (otherBody) {
    if (const CMovingPlatform* moving = dynamic_cast<CMovingPlatform*>(otherActor)) {
      // The platform moved before this character (its lower priority): riding it is
      // taking its move of this frame as a velocity.
      const float dt = gGameBase ? gGameBase->m_fDt : 0.0f;
      if (dt > 0.0f) m_vecExtraVelocity = moving->m_vecFrameMove * (1.0f / dt);
    } else if (CPlatform* platform = dynamic_cast<CPlatform*>(otherActor)) {
      const float dt = gGameBase ? gGameBase->m_fDt : 0.0f;
      // Turns the character along with the platform: 0.5 radians per second over a 0.04 second
      // frame adds 0.02 radians of heading.
      m_fDeltaHeadingExtra = BodyGetAngularVel(otherBody)[1] * dt;
      float v[3];
      // Takes the velocity at the character's position, not at the platform's centre, so rotation
      // carries it round: standing 3 feet from the axis of a platform turning at 1 radian per
      // second gives 3 feet per second.
      BodyGetPointVel(otherBody, m_vecWorldPosition.x, m_vecWorldPosition.y, m_vecWorldPosition.z, v);
      m_vecExtraVelocity = bodyVector(v) * BodyGetTimeFactor(otherBody);
      (void)platform;
    }
  }

  // The first contact steep enough to stand on decides and ends the loop. A geom of class
  // dSetClass counts as floor; one of another class only sets m_bOnTopOfGeom and skips the bounce
  // check.
  for (int i = 0; i < group->m_nCount; ++i) {
    const float fNormalY = bSwapped ? -contactNormal(group->m_apoContacts[i]).y : contactNormal(group->m_apoContacts[i]).y;
    if (!(fNormalY > kStandingNormalY)) continue;
    m_hStandingOn = CEntityHandle<CActor>(otherActor);
    m_fContactNormalY = fNormalY;
    if (GeomGetClass(other) != dSetClass) {
      m_bOnTopOfGeom = true;
      break;
    }
    m_bTouchingFloor = true;
    if (sGVarStopBouncing && bMineIsCharacter && myBody) stopBouncing(myBody, fNormalY);
    break;
  }
}

// Called for two touching characters. Only a strictly higher priority holds the other one still;
// on a tie or a lower one this character is shoved by the other's movement.
void CCharacter::pushFromContact(CCharacter* other, dxBody* otherBody) {
  if (!other) return;
  if (m_nPushPriority > other->m_nPushPriority) {
    // The stronger side holds the weaker one where it is.
    BodySetLinearVel(otherBody, 0.0f, 0.0f, 0.0f);
    return;
  }
  // The movement is in the other character's own space, so it is turned by that character's
  // matrix, then flattened so that a shove cannot lift anyone. With mass 1 and a push scale of
  // 0.5, a wish to move 2 forward adds 1 to the shove.
  CVector push = other->m_vecMoveRequest + other->m_modelInstance.m_canceledMovement;
  push = other->m_orientationMatrix.xformB2I(push);
  push.y = 0.0f;
  m_vecShove += push * (other->getMass() * sGVarPushScale);
  m_vecShove.y = 0.0f;
  if (m_poBody) BodyAddImpulse(m_poBody, m_vecShove);
  // Pushed off its way, the character's detour no longer starts where it stands.
  if (m_poAiController) m_poAiController->requestObstacleResolve();
}

// The first contact on the belt's upper side sets the velocity and ends the search; it replaces
// m_vecExtraVelocity and does not add to it.
void CCharacter::applyConveyor(CActor* conveyor, const dxJointContactGroup* group, bool bSwapped) {
  if (!conveyor) {
    // A belt that nobody drives moves nothing; the level keeps running.
    redText("character", "CCharacter::notifyContact - Material is conveyor but actor isn't\n");
    return;
  }
  if (!conveyor->isEnabled()) return;
  const CMatrix& axes = conveyor->getOrientationMatrix();
  const CVector up = axes.getBodyYAxisInInertialSpace();
  for (int i = 0; i < group->m_nCount; ++i) {
    CVector normal = contactNormal(group->m_apoContacts[i]);
    if (bSwapped) normal = -normal;
    if (!(normal.dotProduct(up) > kConveyorNormalDot)) continue;
    // The belt's own axes are used, so a sloped or turned belt carries along its surface. A
    // direction outside 1 to 4 leaves the velocity as it was.
    CVector direction;
    switch (conveyor->getConveyorDirection()) {
      case 1: direction = axes.getBodyZAxisInInertialSpace(); break;
      case 2: direction = -axes.getBodyZAxisInInertialSpace(); break;
      case 3: direction = -axes.getBodyXAxisInInertialSpace(); break;
      case 4: direction = axes.getBodyXAxisInInertialSpace(); break;
      default: return;
    }
    m_vecExtraVelocity = direction * conveyor->getConveyorSpeed();
    return;
  }
}

// Limits upward speed after a floor contact while leaving the horizontal speed alone. The caller
// passes only fNormalY above 0.4, which keeps the division below sound.
void CCharacter::stopBouncing(dxBody* body, float fNormalY) {
  const CVector velocity = lastBodyVelocity(body);
  if (!(velocity.y > 0.0f)) return;
  CVector n = velocity;
  n.normalize();
  // The larger horizontal speed times the climb's steepness gives the allowed rise. Velocity (3,
  // 4, 0) on level floor has n.y 0.8, so 3 * 0.8 / 1 = 2.4 and, with a range of 1, the 4 is cut to
  // 2.4. A straight-up bounce has m 0 and loses all its rise. A slope has a smaller fNormalY and
  // so allows more.
  const float m = std::fabs(velocity.x) > std::fabs(velocity.z) ? std::fabs(velocity.x) : std::fabs(velocity.z);
  const float fAllowed = m * n.y / fNormalY;
  if (sGVarStopBouncingYRange * fAllowed < velocity.y) BodySetLinearVel(body, velocity.x, fAllowed, velocity.z);
}

// ---- Soft body ---------------------------------------------------------------------------------

bool CCharacter::isSoftBodyActive() { return CCharacterBase::isSoftBodyActive(); }

// Can be called again: an existing simulation is reset and loaded anew. When loading or setting up
// fails it returns false with the reason in error, before the contact callback is connected.
bool CCharacter::setupSoftBody(String& error, CStrList& warnings) {
  if (!m_poSoftBodySim) m_poSoftBodySim = new CSoftBodySim;
  if (!m_poSoftBodySim) GTFO("CCharacter::setup - Out of memory allocating soft body sim");
  m_poSoftBodySim->reset();
  // The simulation file sits beside the model, without the model's "skeletal" folder.
  const char* model = m_modelInstance.getModelName();
  // Nine characters cover the folder and its separator in either style, so "skeletal/guard.x"
  // looks for "guard.sbs".
  if (strncasecmp(model, "skeletal\\", 9) == 0 || strncasecmp(model, "skeletal/", 9) == 0) model += 9;
  char fileName[256];
  std::snprintf(fileName, sizeof fileName, "%s", model);
  changeExtension(fileName, ".sbs");
  if (!m_poSoftBodySim->load(fileName, error)) return false;
  if (!m_poSoftBodySim->setup(m_modelInstance, error, nullptr, nullptr)) return false;
  m_poSoftBodySim->setNotifyContactCallback(&CCharacter::notifySBSContactFunc, this);
  m_poSoftBodySim->setActor(this);
  return true;
}

void CCharacter::onSoftBodySimStart() { setPhysicsMode(ePhysicsLocked); }

void CCharacter::onSoftBodySimStop() {
  setPhysicsMode(ePhysicsMotor);
  m_fRagdollStopValue = 0.0f;
}

// Adds the simulation's delta, turned into world space, to the actor's position; the null rotation
// passes no new orientation.
void CCharacter::moveToSoftBodyRoot() {
  const CVector position = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_poSoftBodySim->getDelta());
  setPos(&position, nullptr);
}

// The order matters: the simulation starts from the present pose and place, the actor then moves
// to the root, and the still check takes that new place as its reference.
void CCharacter::startSoftBodySim(const CVector* impulse, const CVector* point, int bone) {
  if (!m_poSoftBodySim) return;
  m_poSoftBodySim->startSBS(this, m_modelInstance, &m_vecWorldPosition, &m_orientationMatrix, impulse, point, false);
  moveToSoftBodyRoot();
  m_vecRagdollLastPos = m_vecWorldPosition;
  m_fRagdollStillTimer = kRagdollStillCheckTime;
  // Taken once per fall, so the hits that this ragdoll reports all carry the same attack id.
  m_nRagdollAttackId = SDamageInfo::getNextAttackId();
  m_fRagdollStrength = kRagdollStrength;
  m_nRagdollDamageType = eDeathCrushed;
  // A step of zero time brings the simulation in line with the actor's new position before the
  // animation channels are cleared.
  m_poSoftBodySim->process(0.0f, m_modelInstance, nullptr, &m_vecWorldPosition, &m_orientationMatrix, false, false);
  m_bRagdollRequest = false;
  m_vecRagdollImpulse = CVector(0.0f, 0.0f, 0.0f);
  m_nRagdollBone = -1;
  m_fRagdollHitCooldown = kRagdollHitCooldown;
  m_modelInstance.clearChannels(true);
  onSoftBodySimStart();
}

// One ragdoll frame: step the simulation, follow its root, then decide whether to get up.
// Character collision is switched off again each frame.
void CCharacter::processSoftBodySim(float dt) {
  if (!m_poSoftBodySim) return;
  disableCharacterCollision(true);
  // While ragdoll animation time remains, the model's animation is advanced as well and the
  // simulation is told to tween with it.
  const bool bTween = m_fRagdollAnimTime > 0.0f;
  if (bTween) m_modelInstance.advance(dt);
  m_poSoftBodySim->process(dt, m_modelInstance, nullptr, &m_vecWorldPosition, &m_orientationMatrix, bTween, false);
  // The step itself can end the simulation, and then there is no root left to follow.
  if (!m_poSoftBodySim->isSBSActive()) return;
  moveToSoftBodyRoot();
  if (m_nDeadState != 0) m_nRagdollDeadFlag = 1;

  bool bStill = false;
  // Moving less than 1 foot since the reference point counts as still. Otherwise the present place
  // becomes the new reference and another half second starts, so slow sliding is judged per
  // interval and not over the whole fall.
  if (earlyOutFromSoftBodySim() && m_fRagdollStillTimer <= 0.0f) {
    const CVector moved = m_vecWorldPosition - m_vecRagdollLastPos;
    if (moved.lengthSq() < 1.0f) {
      bStill = true;
    } else {
      m_vecRagdollLastPos = m_vecWorldPosition;
      m_fRagdollStillTimer = kRagdollStillCheckTime;
    }
  }
  bool bGetUp = bStill;
  // The usual way up needs a living character and no tween under way, so a get-up in progress is
  // not started again. The still case above does not go through these tests.
  if (!bGetUp && bAlive() && !m_poSoftBodySim->isTweeningActive()) {
    bGetUp = (m_bOnPlatform && m_fOnPlatformTime > kPlatformGetupTime) || m_poSoftBodySim->isSBSAtRest() ||
             m_poSoftBodySim->isSBSNearRest();
  }
  if (bGetUp) getUpFromSoftBody(bStill);
}

// Picks the animation, finds the heading the ragdoll lies in, sets the actor on the ground facing
// that way, and gives the body back to its motors.
void CCharacter::getUpFromSoftBody(bool bStill) {
  float fStart = 0.0f;
  int nAnimation = getGetupFromSoftbodyAni(fStart);
  // A model whose set has no get-up animation stands up through the animation that every
  // missing one falls back to (as setAnimation plays it), from its start.
  if (nAnimation < 0) {
    nAnimation = 1;
    fStart = 0.0f;
  }
  if (m_poAiController) m_poAiController->m_bGetUp = true;
  setAnimation(nAnimation, fStart, 0.0f, 0);
  const float fTweenHeading = m_poSoftBodySim->tweenToAnimation(nAnimation, fStart, kGetupTweenTime);
  // Read from the root bone while it still has the ragdoll's pose. Lying face up, the head-to-foot
  // sense is reversed, so both branches below turn the heading by half a circle.
  const bool bFaceUp = getGetupFromSoftbodyDir();
  CEulerAngles angles = m_oOrientation;
  if (useNewGetupCode()) {
    CMatrix root;
    root.fromQuatL2P(m_modelInstance.getBoneOrientInParentBoneSpace(0));
    // Takes the root bone's forward axis through body space into world space. The heading comes
    // from its level part only: 0 looks along +z and a quarter turn along +x.
    CVector forward = m_orientationMatrix.xformB2I(root.xformB2I(CVector(0.0f, 0.0f, 1.0f)));
    if (bFaceUp) forward = -forward;
    angles.heading = std::atan2(forward.x, forward.z);
  } else {
    // For example a heading of 2.0 with the face up becomes 5.14, which wraps to about -1.14.
    angles.heading = wrapPi(bFaceUp ? fTweenHeading + kPi : fTweenHeading);
  }
  CMatrix orientation;
  orientation.genMatrix(angles);

  const CVector root = m_vecWorldPosition + m_orientationMatrix.xformB2I(m_modelInstance.getBoneOrgInBodySpace(0));
  CScratchCollisionInfo query;
  query->setDefaults();
  // The ray starts inside the character, so without this it could hit the character itself.
  query->ignoreActor(this);
  query->setupRay(root, root - CVector(0.0f, kGetupRayLength, 0.0f));
  if (gPortalSet.collisionDetection(*query) && query->getResultCount() > 0) {
    const CVector ground = query->getResult()->m_vecPoint;
    setPos(&ground, &orientation);
  } else {
    // With no ground in reach the actor keeps its position and only turns.
    setPos(nullptr, &orientation);
  }
  // The actor has just been moved and turned, so a step of zero time with tweening on fits the
  // simulation to the new transform before the body is unlocked.
  m_poSoftBodySim->process(0.0f, m_modelInstance, nullptr, &m_vecWorldPosition, &m_orientationMatrix, true, false);
  onSoftBodySimStop();
  // Outside the still case the simulation stays active, which lets its tween into the animation
  // run on.
  if (bStill) m_poSoftBodySim->stopSBS();
}

// The default get-up is animation 1 from its first frame. An override may return a negative number
// for "none", which getUpFromSoftBody handles.
int CCharacter::getGetupFromSoftbodyAni(float& startTime) {
  startTime = 0.0f;
  return 1;
}

// True when the root bone's forward axis points upward in the actor's space, meaning the figure
// lies on its back; a model without bones answers false.
bool CCharacter::getGetupFromSoftbodyDir() {
  if (m_modelInstance.getBoneCount() <= 0) return false;
  CMatrix root;
  root.fromQuatL2P(m_modelInstance.getBoneOrientInParentBoneSpace(0));
  return root.xformB2I(CVector(0.0f, 0.0f, 1.0f)).y > 0.0f;
}

// ---- Contacts of the ragdoll -------------------------------------------------------------------

void CCharacter::notifySBSContactFunc(void* context, const dxJointContactGroup* group) {
  if (context) static_cast<CCharacter*>(context)->processSoftBodyCollisionCallBack(group);
}

// Handles contacts of the ragdoll's parts: notes the platform state, records a hit for later, and
// deals damage at once. During the cooldown it changes nothing, not even the platform flag.
void CCharacter::processSoftBodyCollisionCallBack(const dxJointContactGroup* group) {
  if (!group || !isSoftBodyActive() || m_fRagdollHitCooldown > 0.0f) return;
  CActor* actor0 = GeomGetActor(group->m_apoGeom[0]);
  CActor* actor1 = GeomGetActor(group->m_apoGeom[1]);
  const auto isPlatform = [](CActor* a) { return dynamic_cast<CPlatform*>(a) != nullptr; };
  const auto isCharacter = [](CActor* a) { return dynamic_cast<CCharacter*>(a) != nullptr; };
  m_bOnPlatform = (isPlatform(actor0) && isCharacter(actor1)) || (isPlatform(actor1) && isCharacter(actor0));
  if (actor0 != this && actor1 != this) return;
  const bool bSwapped = actor0 != this;
  dxBody* myBody = GeomGetBody(group->m_apoGeom[bSwapped ? 1 : 0]);
  dxBody* otherBody = GeomGetBody(group->m_apoGeom[bSwapped ? 0 : 1]);
  const CVector myVelocity = lastBodyVelocity(myBody);
  const CVector otherVelocity = lastBodyVelocity(otherBody);
  for (int i = 0; i < group->m_nCount; ++i) {
    const dxJointContact* joint = group->m_apoContacts[i];
    const CVector normal = bSwapped ? -contactNormal(joint) : contactNormal(joint);
    // Contacts between the character's own parts are not recorded. A product of 0 or less means
    // the part moves against the normal: falling at (0, -5, 0) onto a floor with normal (0, 1, 0)
    // gives -5. Each later match overwrites the earlier, so one hit is pending at a time.
    if (actor0 != actor1 && normal.dotProduct(myVelocity) <= 0.0f) {
      m_vecRagdollHitPos = contactPosition(joint);
      m_vecRagdollHitNormal = normal;
      m_vecRagdollHitMomentum = myVelocity * m_poSoftBodySim->getMass(true);
      m_nRagdollHitSurface = joint->surface.mode;
      m_bRagdollHitPending = true;
    }
    // Depends on how fast the other body moves, not the ragdoll: with mass 1 and the default
    // threshold of 4, a body at 5 hurts and one at 3 does not. Geometry without a body counts as
    // speed 0.
    if ((otherVelocity * fGetMass()).length() > m_fSoftBodyHurtThreshold) {
      SDamageInfo damage;
      damage.attackId = m_nRagdollAttackId;
      damage.damageType = static_cast<EDamageType>(m_nRagdollDamageType);
      damage.strength = m_fRagdollStrength;
      damage.wSourceOfDamage = getWTargetPos();
      damage.setWhoFired(this);
      damage.collisionNotify.m_result.m_vecPoint = contactPosition(joint);
      getHurt(damage);
    }
  }
}

// The sound hook runs first, while the pending flag and hit values are still set; only then is the
// hit cleared and the cooldown started again.
void CCharacter::processSoftBodyCollisionDamage() {
  processSoftBodyCollisionSfx();
  m_bRagdollHitPending = false;
  m_fRagdollHitCooldown = kRagdollHitCooldown;
}

// Only stores the request. A second call before it is taken up replaces the first, and
// startSoftBodySim clears it.
void CCharacter::requestRagdoll(const CVector& impulse, const CVector& point, const CVector& direction, int bone) {
  m_bRagdollRequest = true;
  m_vecRagdollImpulse = impulse;
  m_vecRagdollPoint = point;
  m_vecRagdollDir = direction;
  m_nRagdollBone = bone;
}

// ---- Cloth -------------------------------------------------------------------------------------

void CCharacter::processClothSim(float dt) {
  const int nFidelity = getClothFidelity();
  if (nFidelity <= 0 || !m_poClothSim) return;
  if (nFidelity > kMaxClothFidelity) {
    // A fidelity this code has no step for leaves the cloth where it hangs.
    redText("character", "CCharacter::processClothSim - Don't know how to handle cloth sim fidelity %d\n", nFidelity);
    return;
  }
  m_poClothSim->pump();
  // The distance moved since m_vecLastPos, turned into the character's own space, so this must run
  // before that member takes the new position.
  CVector movement = m_orientationMatrix.xformI2B(m_vecWorldPosition - m_vecLastPos);
  switch (nFidelity) {
    case 1:
      m_poClothSim->process(dt, &m_modelInstance, &movement, &m_vecWorldPosition, &m_orientationMatrix, 0);
      break;
    case 2:
      // Two half steps cover the same time more finely: a frame of 0.04 seconds becomes two of
      // 0.02.
      for (int step = 0; step < 2; ++step)
        m_poClothSim->process(0.5f * dt, &m_modelInstance, &movement, &m_vecWorldPosition, &m_orientationMatrix, 0);
      break;
    // Only fidelity 3 arrives here, since lower and higher values returned or matched above; it
    // uses the overload that takes an extra count.
    default:
      m_poClothSim->process(dt, 2, &m_modelInstance, &movement, &m_vecWorldPosition, &m_orientationMatrix, 0);
      break;
  }
}

/*
 * Couples an actor to one rigid body in both directions. Explicit moves and warps write the
 * actor's pose into the body, while simUpdate reads the body's pose back into the actor after the
 * physics has moved it. Collision queries and contacts wake the body, and contacts with characters
 * also add a force worked out by calcInertialForce. The body pointer may be null, and the methods
 * that use it directly test for that, except placeBody, whose callers test first.
 */
#include "actors/Vehicle.h"

#include "collision/CollisionInfo.h"
#include "collision/CollisionNotify.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/actors/Character.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"

int CVehicle::fileVersion = 1;

namespace {

const int kVehicleQueryGeneral = 0;
const int kVehicleQueryLineOfSight = 1;
const int kVehicleQueryCamera = 4;
const float kVehiclePushShare = 0.1f;

}  // namespace

CEntityClassType& CVehicle::registryEntry() {
  static CEntityClassType type("CVehicle", nullptr, &fileVersion, 1, &CActor::registryEntry(), sizeof(CVehicle),
                               nullptr);
  return type;
}

void CVehicle::initClass(CEntityClassTypeRegistry* registry) { registryEntry().registerClass(registry); }

CVehicle::~CVehicle() {
  if (gGameBase) gGameBase->removeHero(this);
  if (m_poBody) BodyDestroy(m_poBody);
  m_poBody = nullptr;
}

void CVehicle::placeBody(const CVector& position) {
  BodySetPosition(m_poBody, position.x, position.y, position.z);
  float R[12];
  matrixToBodyRotation(m_orientationMatrix, R);
  BodySetRotation(m_poBody, R);
}

void CVehicle::setPos(const CVector* position, const CMatrix* rotation) {
  // The base move comes first because placeBody takes the rotation from m_orientationMatrix, not
  // from the argument.
  CActor::setPos(position, rotation);
  if (m_poBody && position) placeBody(*position);
}

void CVehicle::warpTo(const CVector& position, const CMatrix& rotation) {
  CActor::warpTo(position, rotation, false);
  if (m_poBody) placeBody(position);
}

void CVehicle::enableBodyAndGeoms() {
  if (m_poBody) BodyEnable(m_poBody);
  m_oGeoms.enable();
}

void CVehicle::simUpdate() {
  if (!m_poBody) return;
  const float* p = BodyGetPosition(m_poBody);
  const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
  const CVector position = CVector(p[0], p[1], p[2]) - rotation.xformB2I(m_vecCentreOffset);
  // The qualified call skips this class's own setPos, which would write the pose just read
  // straight back into the body.
  CActor::setPos(&position, &rotation);
  if (m_vecWorldPosition.y < kParkHeight) {
    BodyDisable(m_poBody);
    m_oGeoms.disable();
  }
}

bool CVehicle::collideWithMe(CCollisionInfo& info) {
  if (info.m_nPurpose == kVehicleQueryLineOfSight || info.m_nPurpose == kVehicleQueryCamera) return false;
  const bool bHit = collideWithMyBoundingBox(info);
  info.m_context.m_nSurface = 0;
  // Queries with other purposes can still report a hit but leave a sleeping vehicle asleep.
  if (bHit && info.m_nPurpose == kVehicleQueryGeneral) enableBodyAndGeoms();
  return bHit;
}

void CVehicle::collisionNotify(const SCollisionNotify& notify) {
  enableBodyAndGeoms();
  CActor* other = notify.m_partner.m_poActor;
  if (!other || !m_poBody || !dynamic_cast<CCharacter*>(other)) return;
  const CVector& n = notify.m_result.m_vecNormal;
  // Keeps only the part of the contact velocity along the normal: with n = (1, 0, 0) and velocity
  // (2, 0, 3) the push is (2, 0, 0). Since calcInertialForce subtracts the body's own velocity,
  // the force also brakes any sideways motion the body has.
  const CVector push = n * (n * notify.m_vecPointVelocity);
  CVector force;
  calcInertialForce(push, force);
  force = force * kVehiclePushShare;
  BodyAddForce(m_poBody, force.x, force.y, force.z);
}

float CVehicle::getSpeed() const {
  if (!m_poBody) return 0.0f;
  const float* v = BodyGetLinearVel(m_poBody);
  return CVector(v[0], v[1], v[2]).length();
}

void CVehicle::calcInertialForce(const CVector& targetVelocity, CVector& force) {
  if (!m_poBody) {
    force = kZeroVector;
    return;
  }
  const float* v = BodyGetLinearVel(m_poBody);
  // Without a physics world the scalar is 0, so the resulting force is zero.
  const float scalar = gPhysics ? gPhysics->getImpulseScalar() : 0.0f;
  force = (targetVelocity - CVector(v[0], v[1], v[2])) * (scalar * BodyGetMassValue(m_poBody));
}

/*
 * Floats a rigid hull by letting the water act on six small bodies whose ball joints carry the
 * lift to it. setup builds the hull body, its geometry and then the contacts, which need the hull
 * already in place. During a physics step each contact's derivative callback works out its own
 * lift and drag from the water height, while process adds propeller push, steering and damping to
 * the hull once a call. Damage enters as one more push on the hull.
 */
#include "game/actors/Boat.h"

#include "core/Fatal.h"
#include "core/math/BoundingBox3D.h"
#include "entity/EntityClassType.h"
#include "framework/GameBase.h"
#include "game/flow/DamageInfo.h"
#include "game/flow/Game.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/Spring.h"
#include "physics/core/Joint.h"
#include "physics/core/JointKinds.h"
#include "physics/core/Mass.h"
#include "platform/input/ControlInstance.h"
#include "render/Model.h"
#include "render/Water.h"

#include <cmath>
#include <new>

int CBoat::fileVersion = 1;

namespace {

const float kBoatDrag = 0.01f;
const float kBoatSpinDrag = 0.125f;
const float kBoatSteerTorque = 3.0f;
const float kBoatSideDrag = 10.0f;
const unsigned kBoatCategoryBits = 0x40000u;
const unsigned kBoatCollideBits = 0x410C7u;

CVector boatBodyPosition(dxBody* body) {
  const float* p = BodyGetPosition(body);
  return CVector(p[0], p[1], p[2]);
}
CVector boatVector(const float* v) { return CVector(v[0], v[1], v[2]); }

// The context is the CBoat that setup stored on the hull body. The cast is unchecked, so this
// callback must not be set on a contact's body, whose context is an SBoatContact.
void boatMovedCallback(void* context) {
  if (CBoat* boat = static_cast<CBoat*>(context)) boat->simUpdate();
}

}  // namespace

bool boatWaterHeight(const CVector& point, float* height) { return gWater && gWater->getHeight(point, height); }

// ---- Contacts ----------------------------------------------------------------------------------

bool SBoatContact::setup(const CVector& boatPosition, const CMatrix& orientation, dxBody* boatBody, float fWeight) {
  if (body) return true;
  weight = fWeight;
  body = BodyCreate(gPhysics->m_poWorld);
  Mass mass;
  MassSetSphereTotal(&mass, CPhysics::convertLbsToMass(weight / 6.0f), 1.0f);
  BodySetMass(body, &mass);
  // With gravity off, the contact adds inertia but no weight of its own for the joint to carry.
  BodySetGravityScale(body, 0.0f);
  // The offset is turned into world space and used both as the body's centre and as the joint's
  // anchor. A ball joint at the centre passes on force but not rotation, so the water's torque on
  // a contact spins that contact alone.
  const CVector at = boatPosition + orientation.xformB2I(offset);
  BodySetPosition(body, at.x, at.y, at.z);
  float R[12];
  matrixToBodyRotation(orientation, R);
  BodySetRotation(body, R);
  joint = JointCreateBall(gPhysics->m_poWorld, nullptr);
  if (!joint) return false;
  JointAttach(joint, body, boatBody);
  JointSetBallAnchor(joint, at.x, at.y, at.z);
  BodyEnable(body);
  // The physics body keeps this address, so a contact must not move in memory while its body
  // exists; the deleted copy operations help to keep that rule.
  BodySetNotifyContext(body, this);
  BodySetDerivativeCallback(body, &SBoatContact::derivativeCallback);
  return true;
}

// The joint goes first because it refers to the body. Clearing both pointers makes a second call
// do nothing, which is needed because the boat's destructor and the contact's own both call this.
void SBoatContact::destroy() {
  if (joint) JointDestroy(joint);
  if (body) BodyDestroy(body);
  joint = nullptr;
  body = nullptr;
}

void SBoatContact::derivativeCallback(void* context, float* force, float* torque, float step) {
  const SBoatContact* contact = static_cast<const SBoatContact*>(context);
  if (!contact || !contact->body || !force || !torque || step == 0.0f) return;
  CVector f, t;
  contact->applyBuoyancy(boatBodyPosition(contact->body), f, t);
  // The values are assigned, not added. Out of the water applyBuoyancy leaves zeros, so the
  // contact then gets no force at all.
  force[0] = f.x;
  force[1] = f.y;
  force[2] = f.z;
  torque[0] = t.x;
  torque[1] = t.y;
  torque[2] = t.z;
}

void SBoatContact::applyBuoyancy(const CVector& position, CVector& force, CVector& torque) const {
  // Zeroed first so that the early return below, for no body, no water or a point at or above the
  // surface, means no push. Past that return the depth is always positive.
  force = torque = CVector(0.0f, 0.0f, 0.0f);
  float surface = 0.0f;
  if (!body || !boatWaterHeight(position, &surface) || position.y >= surface) return;
  buoyancy(surface - position.y, BodyGetMassValue(body), boatVector(BodyGetLinearVel(body)),
           boatVector(BodyGetAngularVel(body)), force, torque);
}

void SBoatContact::buoyancy(float depth, float mass, const CVector& velocity, const CVector& angularVelocity,
                            CVector& force, CVector& torque) {
  CSpring spring;
  // The spring is calibrated afresh from the mass on each call, so nothing carries over between
  // steps.
  spring.calibrate(mass, kGravity, kSpringTravel, kDampingRatio);
  spring.maxCompression = kMaxDepth;
  const float lift = spring.calculateForce(depth, velocity.y);
  CVector drag(0.0f, 0.0f, 0.0f);
  if (velocity.lengthSq() > 0.0f) {
    drag = velocity;
    // The length grows with the square of the speed and its minus sign reverses the direction. The
    // test above keeps out a zero velocity, which has no direction to scale.
    drag.setLength(-kBoatDrag * mass * velocity.lengthSq());
  }
  // The drag's vertical part is dropped, since the spring already damps vertical motion, yet
  // vertical speed still counts in the drag's size. Velocity (3, 4, 0) with mass 1 gives a drag of
  // length 0.25, of which only x = -0.15 is kept.
  force = CVector(drag.x, lift, drag.z);
  torque = angularVelocity * (-kBoatSpinDrag * mass);
}

// ---- The boat ----------------------------------------------------------------------------------

CEntityClassType& CBoat::registryEntry() {
  static CEntityClassType type("CBoat", &CBoat::CreateFunc, &fileVersion, 1, &CVehicle::registryEntry(),
                               sizeof(CBoat), nullptr);
  return type;
}

CEntity* CBoat::CreateFunc() { return new (std::nothrow) CBoat; }

CBoat::CBoat() { m_oBoatModel.setModelName("veh_tugBoat.smf"); }

CBoat::~CBoat() {
  for (SBoatContact& contact : m_aContact) contact.destroy();
}

void CBoat::setMyBoundingBox() {
  CModel* model = m_oBoatModel.getModelPtr();
  // A missing model is treated like a missing part, so the model pointer is only used once it is
  // known to exist.
  const int part = model ? m_oBoatModel.findPartByName("body") : -1;
  if (part < 0) GTFO("%s - model %s doesn't have a part 'body'", getName(), m_oBoatModel.getModelName());
  setBoundingBox(model->getPartBoundingBox(part));
}

bool CBoat::setup(String& error, CStrList& warnings) {
  if (!CActor::setup(error, warnings) || !m_oBoatModel.cache(error, warnings, false)) return false;
  m_actorFlags |= 0x4;
  if (!m_poBody) {
    // The box has to be set before anything below, because the mass, the geometry and the contact
    // positions are all measured from it.
    setMyBoundingBox();
    const CBoundingBox3D& box = getBoundingBox();
    const CVector size = box.max - box.min;
    Mass mass;
    MassSetBoxTotal(&mass, CPhysics::convertLbsToMass(m_fBoatWeight / 3.0f), size.x, size.y, size.z);
    // size.length() is the box's diagonal, not its height: a 6 by 2 by 3 box has a diagonal of 7,
    // so the mass is shifted down by 3.5.
    MassTranslate(&mass, 0.0f, -0.5f * size.length(), 0.0f);
    m_poBody = BodyCreate(gPhysics->m_poWorld);
    BodySetMass(m_poBody, &mass);
    BodySetNotifyContext(m_poBody, this);
    BodySetNotifyMovedCallback(m_poBody, &boatMovedCallback);
    m_vecCentreOffset = CVector(0.0f, 0.0f, 0.0f);
    char message[256] = "";
    if (!m_oGeoms.setup(&m_oBoatModel, m_poBody, mass.mass, static_cast<EGeomType>(5), box, kBoatCategoryBits,
                        kBoatCollideBits, &m_vecCentreOffset, message)) {
      error = message;
      return false;
    }
    m_oGeoms.setActor(this);
    m_oGeoms.setBody(m_poBody);
    // The hull must be at its world position before the contacts are joined, since a ball joint
    // records its anchor relative to where both bodies are at that moment.
    placeBody(getWorldPosition());
    const float hx = 0.5f * size.x;
    const float hz = 0.5f * size.z;
    // Contact height is measured up from the bottom of the box: a bottom at -2 and a height of 1
    // put the contacts at -1. Their x and z are half sizes about the body's origin.
    const float y = box.min.y + m_fContactHeight;
    const CVector offsets[kContactCount] = {CVector(-hx, y, hz), CVector(hx, y, hz),  CVector(-hx, y, 0.0f),
                                            CVector(hx, y, 0.0f), CVector(-hx, y, -hz), CVector(hx, y, -hz)};
    for (int i = 0; i < kContactCount; ++i) {
      m_aContact[i].offset = offsets[i];
      // Two thirds of the weight go to the contacts and one third to the hull. At 320 pounds the
      // hull gets about 106.7 and each contact 213.3 / 6, about 35.6, which adds up to 320 again.
      if (!m_aContact[i].setup(getWorldPosition(), m_orientationMatrix, m_poBody, 2.0f / 3.0f * m_fBoatWeight)) {
        error = "CBoat::setup - a buoyancy contact could not be joined to the hull";
        return false;
      }
    }
    enableBodyAndGeoms();
  }
  m_actorFlags |= 0x1;
  return true;
}

void CBoat::process(float dt) {
  // Without a local player both stay zero, and the damping below still runs.
  float steer = 0.0f;
  float throttle = 0.0f;
  if (m_nLocalPlayerIndex >= 0 && gGameBase) {
    if (const SControlInstance* controls = gGameBase->getControlInstance(m_nLocalPlayerIndex)) {
      steer = controls->getControlState(eControlCharacterTurn);
      throttle = controls->getControlState(eControlCharacterZ);
    }
  }
  if (!m_poBody) return;
  const CBoundingBox3D& box = getBoundingBox();
  // The propeller sits on the centre line at the bottom of the box's low-z end; the throttle has
  // no effect while that point is above the water.
  const CVector propeller = getWorldPosition() + m_orientationMatrix.xformB2I(CVector(0.0f, box.min.y, box.min.z));
  float surface = 0.0f;
  if (boatWaterHeight(propeller, &surface) && surface >= propeller.y) {
    // The control's sign is reversed: a throttle of -1 pushes forward with a force of 5.
    const CVector push = vecGetForward() * (kThrottleScale * -throttle);
    BodyAddForce(m_poBody, push.x, push.y, push.z);
  }
  Mass mass;
  BodyGetMass(m_poBody, &mass);
  // The inertia matrix is stored in rows of four floats, so 0, 5 and 10 are its diagonal.
  const CVector inertia(mass.inertia[0], mass.inertia[5], mass.inertia[10]);
  // One scalar damps all axes alike: a diagonal of (2, 3, 6) has length 7, so a spin of 0.5 meets
  // a torque of 3.5 against it.
  const CVector spin = boatVector(BodyGetAngularVel(m_poBody)) * -inertia.length();
  BodyAddTorque(m_poBody, spin.x, spin.y, spin.z);
  // Scaling by the yaw inertia keeps the turning response similar for light and heavy hulls.
  // Steering does not depend on the propeller being under water.
  BodyAddTorque(m_poBody, 0.0f, kBoatSteerTorque * steer * inertia.y, 0.0f);
  const CVector right = m_orientationMatrix.getBodyXAxisInInertialSpace();
  // The product of two vectors is their dot product, here the speed along the boat's right side.
  // Only that part is damped; forward motion is left alone.
  const float sideways = boatVector(BodyGetLinearVel(m_poBody)) * right;
  const CVector drag = right * (-kBoatSideDrag * mass.mass * sideways);
  BodyAddForce(m_poBody, drag.x, drag.y, drag.z);
}

CDisplayListNode* CBoat::addToDisplayList(CDisplayList& displayList) {
  // The model's parts are in the hull's own space: without the actor's transform pushed the
  // hull would be drawn at the world's origin wherever the body had carried the boat.
  instance(displayList);
  CDisplayListNode* node = m_oBoatModel.addToDisplayList(displayList, this, SModelRenderOptions());
  displayList.instanceRestore();
  return node;
}

bool CBoat::getHurt(SDamageInfo& damage) {
  if (damage.attackId == m_nLastAttackId) return false;
  // The id is recorded before the source test, so a hit ignored there also counts as seen.
  m_nLastAttackId = damage.attackId;
  if (damage.wSourceOfDamage == CVector(0.0f, 0.0f, 0.0f) && !damage.getWhoFired()) return false;
  if (m_poBody) {
    enableBodyAndGeoms();
    // Dividing pounds by 32 turns the weight into mass: 320 pounds scale the hit's velocity by 10
    // times the impulse scalar.
    const float scale = m_fBoatWeight / 32.0f * gPhysics->getImpulseScalar();
    const CVector push = damage.collisionNotify.m_vecPointVelocity * scale;
    BodyAddForce(m_poBody, push.x, push.y, push.z);
    damage.damageTaken = true;
  }
  return true;
}

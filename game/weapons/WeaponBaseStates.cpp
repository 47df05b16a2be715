// The weapon's machine: start, equip, drop as a spinning rigid body, lie on the ground,
// fade and go back to the recycler.
#include "game/weapons/WeaponBase.h"

#include "core/Fatal.h"
#include "core/math/MathUtil.h"
#include "physics/Body.h"
#include "physics/BodyRotation.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Mass.h"

#include <cmath>

namespace {

const float kWeaponDegreesToRadians = 0.01745329238f;
// This is 2 to the power -31, so a draw of 0x40000000 becomes 0.5.
const float kWeaponRandomUnit = 4.656612873077393e-10f;
// The dropped geom's category, surface material and what it collides with.
const unsigned long kWeaponDropCategory = 0x10;
// The 0x10 bit of kWeaponDropCategory is absent here, so a dropped weapon does not itself ask to
// collide with another.
const unsigned long kWeaponDropCollide = 0x210C5;
const int kWeaponDropMaterial = 2;

}  // namespace

// ---- The machine's hooks ---------------------------------------------------------------------

void CWeaponBase::vSetupState() {
  // Dispatches on the state being entered, so m_eCurrentState must already be set when the machine
  // calls this; vExitState needs it still to name the state being left.
  if (m_poSM == nullptr) return;
  switch (m_poSM->m_eCurrentState) {
    case S_DROP: vStateSetup_Drop(); break;
    case S_EQUIP: vStateSetup_Equip(); break;
    case S_GROUND: vStateSetup_Ground(); break;
    case S_START: vStateSetup_Start(); break;
    default: break;
  }
}

void CWeaponBase::vProcessState(float dt) {
  if (m_poSM == nullptr) return;
  switch (m_poSM->m_eCurrentState) {
    case S_DROP: vStateProcess_Drop(dt); break;
    case S_EQUIP: vStateProcess_Equip(dt); break;
    case S_GROUND: vStateProcess_Ground(dt); break;
    case S_START: vStateProcess_Start(dt); break;
    default: break;
  }
}

void CWeaponBase::vExitState() {
  if (m_poSM == nullptr) return;
  switch (m_poSM->m_eCurrentState) {
    case S_DROP: vStateExit_Drop(); break;
    case S_EQUIP: vStateExit_Equip(); break;
    case S_GROUND: vStateExit_Ground(); break;
    default: break;
  }
}

// ---- Start and equip -------------------------------------------------------------------------

void CWeaponBase::vStateProcess_Start(float) {
  // Tries to equip first and falls back to a drop without speed. Comparing the state before and
  // after the event shows whether the machine accepted it; if it did, the drop must not follow.
  CActor* owner = m_hActor_Owner.ptr();
  if (m_poSM != nullptr && bValidateOwner(owner)) {
    const EState before = m_poSM->m_eCurrentState;
    m_poSM->bProcessEvent(E_EQUIP);
    if (m_poSM->m_eCurrentState != before) return;
  }
  bDrop(owner, CVector(0.0f, 0.0f, 0.0f));
}

void CWeaponBase::vStateProcess_Equip(float dt) { vAnimationRangeProcess(dt); }

// vStateProcess_Equip is what advances the attack windows, so one left open past this state would
// no longer be run to its end from there.
void CWeaponBase::vStateExit_Equip() { vCloseWindows(); }

// ---- Dropping ----------------------------------------------------------------------------------

bool CWeaponBase::bDrop(const CActor* poOwner, CVector velocity) {
  // A machine still in S_INVALID has not entered a state that could take E_DROP; an update of zero
  // time gives it the chance.
  if (m_poSM != nullptr && m_poSM->m_eCurrentState == S_INVALID) m_poSM->vUpdate(0.0f);
  if (!bValidateOwner(poOwner) || m_poSM == nullptr) return false;
  const EState before = m_poSM->m_eCurrentState;
  // Entering S_DROP runs vStateSetup_Drop, which clears the owner and creates the body, so the
  // owner check has to come before this event and the velocities after it.
  m_poSM->bProcessEvent(E_DROP);
  // Without a physics world the state can change while no body exists; the result is then false
  // although the weapon has left its owner.
  if (m_poSM->m_eCurrentState == before || m_poBody == nullptr) return false;
  BodySetLinearVel(m_poBody, velocity.x, velocity.y, velocity.z);
  // Six draws in this order: the three magnitudes (z, y, x), then the three signs (x, y, z).
  const STweaks* tweaks = poGetTweaks();
  // With the default 90 and 90 and u at 0.5, an axis gets 90 + 90 * 0.5 = 135 degrees per second,
  // about 2.36 radians; an odd value in the later sign draw makes it negative.
  float magnitude[3];
  for (int axis = 2; axis >= 0; --axis) {
    const float u = static_cast<float>(randomDraw()) * kWeaponRandomUnit;
    magnitude[axis] =
        (tweaks->m_fDrop_AngularSpeedMin + tweaks->m_fDrop_AngularSpeedVariance * u) * kWeaponDegreesToRadians;
  }
  for (int axis = 0; axis < 3; ++axis)
    if (randomDraw() & 1u) magnitude[axis] = -magnitude[axis];
  BodySetAngularVel(m_poBody, magnitude[0], magnitude[1], magnitude[2]);
  return true;
}

void CWeaponBase::vStateSetup_Drop() {
  m_hActor_Owner = CEntityHandle<CActor>();
  m_hForcedDamageActor = CEntityHandle<CActor>();
  detachMe();
  vDestroyBody();
  // With no body, the next vStateProcess_Drop sees zero velocity and sends E_DONE.
  if (gPhysics == nullptr || gPhysics->m_poWorld == nullptr) return;
  m_poBody = BodyCreate(gPhysics->m_poWorld);
  const CVector& position = getWorldPosition();
  BodySetPosition(m_poBody, position.x, position.y, position.z);
  BodySetActor(m_poBody, this);
  const STweaks* tweaks = poGetTweaks();
  // The shape at density 1 fixes how the mass is spread; MassAdjust then scales the total to the
  // page's weight, so the box sizes alter the inertia but not the weight.
  Mass mass;
  if (m_eDropShape == 1)
    MassSetSphere(&mass, 1.0f, tweaks->m_fDrop_SphereRadius);
  else
    MassSetBox(&mass, 1.0f, tweaks->m_fDrop_BoxX, tweaks->m_fDrop_BoxY, tweaks->m_fDrop_BoxZ);
  MassAdjust(&mass, CPhysics::convertLbsToMass(tweaks->m_fDrop_Weight));
  BodySetMass(m_poBody, &mass);
  // The geom gets tied to m_poBody, so the body has to exist by now.
  vCreateGeom();
  BodyEnable(m_poBody);
  m_bContact = false;
}

void CWeaponBase::vCreateGeom() {
  vDestroyGeom();
  if (gPhysics == nullptr || gPhysics->m_poSpace == nullptr) return;
  const STweaks* tweaks = poGetTweaks();
  // The shape choice must match the one used for the mass in vStateSetup_Drop.
  m_poGeom = m_eDropShape == 1 ? CreateSphere(gPhysics->m_poSpace, tweaks->m_fDrop_SphereRadius)
                               : CreateBox(gPhysics->m_poSpace, tweaks->m_fDrop_BoxX, tweaks->m_fDrop_BoxY,
                                           tweaks->m_fDrop_BoxZ);
  if (m_poGeom == nullptr) return;
  GeomSetCategoryBits(m_poGeom, kWeaponDropCategory);
  GeomSetActor(m_poGeom, this);
  GeomSetMaterial(m_poGeom, static_cast<EGeomMaterial>(kWeaponDropMaterial));
  GeomSetBody(m_poGeom, m_poBody);
  GeomSetNotifyContactCallback(m_poGeom, vNotifyContactCallback);
  GeomSetNotifyContext(m_poGeom, this);
  GeomSetNotifyContactThreshold(m_poGeom, 0.0f);
  GeomSetCollideBits(m_poGeom, kWeaponDropCollide);
}

void CWeaponBase::vDestroyBody() {
  if (m_poBody == nullptr) return;
  BodyDestroy(m_poBody);
  m_poBody = nullptr;
}

void CWeaponBase::vDestroyGeom() {
  if (m_poGeom == nullptr) return;
  GeomDestroy(m_poGeom);
  m_poGeom = nullptr;
}

void CWeaponBase::vNotifyContactCallback(void* context, const dxJointContactGroup*) {
  CWeaponBase* weapon = static_cast<CWeaponBase*>(context);
  if (weapon == nullptr) {
    REDTEXT("character", "CWeaponBase::vNotifyContactCallback: poWeapon NULL\n");
    return;
  }
  // Several contacts between two frames merge into one flag; the slowing itself is left to
  // vStateProcess_Drop.
  weapon->m_bContact = true;
}

void CWeaponBase::vStateProcess_Drop(float dt) {
  CVector velocity(0.0f, 0.0f, 0.0f);
  if (m_poBody != nullptr) {
    const float* p = BodyGetPosition(m_poBody);
    const CVector position(p[0], p[1], p[2]);
    const CMatrix rotation = bodyRotationToMatrix(BodyGetRotation(m_poBody));
    setPos(&position, &rotation);
    const float* v = BodyGetLinearVel(m_poBody);
    velocity = CVector(v[0], v[1], v[2]);
  }
  if (velocity.lengthSq() == 0.0f) {
    if (m_poSM != nullptr) m_poSM->bProcessEvent(E_DONE);
    return;
  }
  if (!m_bContact || m_poBody == nullptr) return;
  const float horizontal = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
  float reduced = horizontal - dt * poGetTweaks()->m_fDrop_SpeedReductionPerContact;
  // A long frame could take off more speed than there is; stopping at zero keeps the horizontal
  // motion from reversing.
  if (reduced < 0.0f) reduced = 0.0f;
  const float length = velocity.length();
  const float scale = length > 0.0f ? reduced / length : 0.0f;
  velocity.x *= scale;
  velocity.z *= scale;
  BodySetLinearVel(m_poBody, velocity.x, velocity.y, velocity.z);
  // Another slowing needs a new contact, so a weapon in the air is not slowed here.
  m_bContact = false;
}

void CWeaponBase::vStateExit_Drop() {
  vDestroyBody();
  vDestroyGeom();
}

// ---- Ground ------------------------------------------------------------------------------------

void CWeaponBase::vStateSetup_Ground() { m_fGroundTime = 0.0f; }

void CWeaponBase::vStateProcess_Ground(float dt) {
  m_fGroundTime += dt;
  const float t = m_fGroundTime;
  const float minimum = poGetTweaks()->m_fGround_MinTime;
  const float fade = poGetTweaks()->m_fGround_FadeTime;
  // With the default 5 and 1 the weapon is opaque up to 5 seconds, has opacity 0.5 at 5.5 and is
  // released at 6. A fade time of 0 releases it on reaching the minimum, before the division
  // below.
  if (t >= minimum + fade) {
    vRelease();
  } else if (t <= minimum) {
    m_fOpacity = 1.0f;
  } else if (fade <= 0.0f) {
    vRelease();
  } else {
    const float opacity = 1.0f - (t - minimum) / fade;
    m_fOpacity = opacity < 0.0f ? 0.0f : (opacity > 1.0f ? 1.0f : opacity);
  }
}

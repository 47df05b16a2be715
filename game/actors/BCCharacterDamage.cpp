// The combat character's damage: taking hurt through its state machine, telling the world
// about its own hits, its melee strikes, and the body sphere it grows during "geom" ranges.
#include "game/actors/BCCharacter.h"

#include "anim/SkeletalAnimation.h"
#include "collision/CollisionInfo.h"
#include "core/Fatal.h"
#include "core/math/XForm.h"
#include "framework/GameBase.h"
#include "game/ai/Awareness.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "world/PortalSet.h"

#include <algorithm>
#include <cmath>

namespace {

const char kBCCharacterDamageChannel[] = "character";
const char kBodyGeomRange[] = "geom";
// The collision query purpose of weapon damage.
const int kBCCharacterQueryWeaponDamage = 2;
// The push an impact strike gives its victims, along the line from the strike's centre.
const float kImpactImpulse = 50.0f;

// The unit vector, or zero for a vector of no length.
CVector bcCharacterUnitOrZero(const CVector& v) {
  // The test avoids a division by zero. A victim whose centre lies exactly on the strike's centre
  // therefore gets no push instead of an invalid one.
  const float length = v.length();
  return length > 0.0f ? v * (1.0f / length) : CVector(0.0f, 0.0f, 0.0f);
}

}  // namespace

// ---- Taking damage -----------------------------------------------------------------------------

bool CBCCharacter::getHurt(SDamageInfo& damage) {
  // Every derived class creates its machine; one without cannot post the hurt, so it does
  // not take the hit either.
  if (!m_poSM) {
    REDTEXT(kBCCharacterDamageChannel, "CBCCharacter::getHurt: %s has no state machine\n", getName());
    damage.damageTaken = false;
    return false;
  }
  // Starts as not taken, so that a refusal does not leave an earlier hit's value standing. It
  // becomes true once the health has been changed.
  damage.damageTaken = false;
  // The damage filter is a script that may delete the character: asked through a handle.
  CEntityHandle<CActor> hSelf(this);
  // The handle is tested before any member is touched, because after the base call this object may
  // no longer exist. The order of the two checks and the later bAlive call must stay.
  if (!CCharacter::getHurt(damage) || !hSelf.ptr()) return false;
  if (!bAlive()) return false;
  // Working copies: the adjustment may change strength, type, event and notification without
  // altering the damage record, which is still handed to the notified actors as it came.
  float fStrength = damage.strength;
  EDamageType eType = damage.damageType;
  EEvent eEvent = E_HURT;
  bool bNotify = true;
  // Must run before the health changes, since it compares the present health with the coming loss
  // to choose between hurt and death.
  vAdjustHurtValues(fStrength, eType, eEvent, bNotify, damage, false);
  vHealth_Adjust(-fStrength);
  damage.damageTaken = true;
  CActor* attacker = damage.getWhoFired();
  CActor* weapon = damage.getWeapon();
  // Kept as handles rather than pointers, because the attacker or its weapon may be deleted while
  // this character still remembers them.
  m_hLastAttacker = CEntityHandle<CActor>(attacker);
  m_hLastHurtWeapon = CEntityHandle<CActor>(weapon);
  if (bNotify) {
    // The weapon is told in preference to its owner. Without a weapon, the attacker is told
    // directly, but only if it is a CAICharacter.
    if (weapon)
      weapon->notifyYouHurtMe(this, damage);
    else if (attacker && attacker->isOfType("CAICharacter"))
      attacker->notifyYouHurtMe(this, damage);
  }
  // A negative event means that nothing is to be posted. The health has already changed, so the
  // answer just says whether there was any strength to the hit.
  if (eEvent < 0) return fStrength > 0.0f;
  // A machine that lacks the chosen event, such as E_DIE, gets E_HURT instead. If that is missing
  // too, no event is posted, though the health loss stands.
  if (!m_poSM->bHasEvent(eEvent)) {
    REDTEXT(kBCCharacterDamageChannel, "CBCCharacter::getHurt: SM missing event: %d\n", static_cast<int>(eEvent));
    if (eEvent == E_HURT) return fStrength > 0.0f;
    eEvent = E_HURT;
    if (!m_poSM->bHasEvent(eEvent)) {
      REDTEXT(kBCCharacterDamageChannel, "CBCCharacter::getHurt: SM missing event: E_HURT\n");
      return fStrength > 0.0f;
    }
  }
  // Stored ahead of the event so that the type of this hit is already in place when the state
  // machine reacts.
  m_eLastHurtType = eType;
  m_poSM->bProcessEvent(eEvent);
  return true;
}

// This version decides the event alone and leaves strength, type and notification as they are. A
// hit that takes the health to exactly zero is deadly: 30 health and 30 strength give E_DIE.
void CBCCharacter::vAdjustHurtValues(float& fStrength, EDamageType& eType, EEvent& eEvent, bool& bNotify,
                                     const SDamageInfo& damage, bool bFlag) {
  if (m_fHealth - fStrength <= 0.0f) eEvent = E_DIE;
}

// Adds a signed change, so damage arrives negative, and keeps the result between zero and the
// maximum. With a maximum of 100, health 30 changed by -50 becomes 0, and by +90 becomes 100.
void CBCCharacter::vHealth_Adjust(float fDelta) {
  m_fHealth = std::min(std::max(m_fHealth + fDelta, 0.0f), fGetHealthMax());
}

void CBCCharacter::notifyYouHurtMe(CActor* victim, const SDamageInfo& damage) {
  // A weapon's blow is heard around; the listeners take the hero for its source.
  const CActor* weapon = damage.getWeapon();
  if (weapon != nullptr && weapon->isOfType("CWeaponBase")) {
    // The cast picks the bone-name overload; a bare null would fit both pointer overloads and not
    // compile. A null name places the sound at the default broadcast bone.
    CAwareness::vSoundBroadcast(CAwarenessDefs::c_szSound_MeleeHit,
                                vecAwareness_GetSoundBroadcastPos(static_cast<const char*>(nullptr)),
                                CAwarenessDefs::sGVar_fSoundRadiusMeleeHit, gHeroList[0]);
  }
  CCharacter::notifyYouHurtMe(victim, damage);
}

// ---- Melee strikes -----------------------------------------------------------------------------

bool impactDamageCallback(const CCollisionInfo& query, SDamageInfo* damage, void* user) {
  if (!damage || !query.m_pResults) return false;
  // Picks the last result: index 2 of three, and index 0 when the count is one or less.
  const int last = query.getResultCount() > 1 ? query.getResultCount() - 1 : 0;
  const SCollisionResult& hit = query.m_pResults[last];
  CActor* victim = hit.m_context.m_entity.m_poActor;
  if (!victim) return false;
  SCollisionNotify& notify = damage->collisionNotify;
  notify.setResult(hit);
  notify.m_result.m_vecNormal = bcCharacterUnitOrZero(hit.m_vecNormal);
  // The strike's centre must already be in wSourceOfDamage, as vDoMeleeDamage sets it. A victim
  // centred 4 units away along x gets an impulse of (50, 0, 0); the distance does not change its
  // size.
  notify.m_vecImpulse = bcCharacterUnitOrZero(victim->getBoundsCenter() - damage->wSourceOfDamage) * kImpactImpulse;
  return true;
}

// Strikes with a sphere centred on a bone of this character, or on poObject if one is given. nBone
// is read only when there is no object.
void CBCCharacter::vDoMeleeDamage(int nBone, CActor* poObject, float fRadius, bool bImpact) {
  CVector centre;
  if (!poObject) {
    const CXForm bone = m_modelInstance.getCanonicalToWorldTransform(nBone, m_vecWorldPosition, m_orientationMatrix);
    // The translation of the bone's transform lies in the fourth row of the matrix.
    centre = CVector(bone.m[3][0], bone.m[3][1], bone.m[3][2]);
  } else if (dxBody* body = poObject->getODEBody(nullptr)) {
    const float* p = BodyGetPosition(body);
    centre = CVector(p[0], p[1], p[2]);
  } else {
    centre = poObject->getWorldPosition();
  }
  CCollisionInfo query;
  query.setupSphere(centre, fRadius);
  query.m_nPurpose = kBCCharacterQueryWeaponDamage;
  query.m_bActorsOnly = true;
  // Neither the striker nor the object it strikes with may be hit by its own blow.
  query.ignoreActor(this);
  if (poObject) query.ignoreActor(poObject);
  SDamageInfo damage;
  damage.reset();
  damage.damageType = eDamageBlunt;
  damage.strength = damage.continuousStrength = m_fMeleeDamage;
  const float mass = fGetMass();
  // The guard keeps a character without mass from dividing by zero. A mass of 80 gives 0.0125.
  damage.collisionNotify.m_fInvEffectiveMass = mass > 0.0f ? 1.0f / mass : 0.0f;
  damage.wSourceOfDamage = centre;
  // One id is drawn per call, so all victims of this strike share it and the next strike gets a
  // new one.
  damage.attackId = SDamageInfo::getNextAttackId();
  damage.setWhoFired(this);
  damage.setWeapon(poObject);
  // An impact strike pushes its victims: the victim hands the notify on as a collision.
  damage.collisionNotify.m_nFlags[SCollisionNotify::kFlagQueue] = bImpact ? 1 : 0;
  gPortalSet.damageWorld(query, damage, bImpact ? impactDamageCallback : nullptr, this);
  query.setDefaults();
}

// ---- The body sphere ---------------------------------------------------------------------------

void CBCCharacter::vGeom_Setup() {
  m_fBodyGeomRadius = m_fCapsuleRadius;
  m_fBodyGeomLerp = 0.0f;
  // Can be called again and again: the sphere is made once and kept until it is destroyed, while
  // its target radius and lerp are reset each time.
  if (!m_poBodyGeom && gPhysics && gPhysics->m_poSpace) {
    m_poBodyGeom = CreateSphere(gPhysics->m_poSpace, m_fBodyGeomRadius);
    const dxGeom* shape = m_apGeom[0];
    if (shape) {
      // The sphere's category is taken from the bits the main shape collides with, not from the
      // shape's own category. The main shape must exist by now, or the sphere gets an empty
      // category and the default material.
      GeomSetCategoryBits(m_poBodyGeom, GeomGetCollideBits(shape));
      GeomSetMaterial(m_poBodyGeom, GeomGetMaterial(shape));
    } else {
      REDTEXT(kBCCharacterDamageChannel, "CBCCharacter::vGeom_Setup: geom NULL\n");
      GeomSetCategoryBits(m_poBodyGeom, 0);
      GeomSetMaterial(m_poBodyGeom, eGeomMaterialDefault);
    }
    GeomSetActor(m_poBodyGeom, this);
    GeomCreateTransform(m_poBodyGeom, nullptr, nullptr);
    // Shown only inside "geom" ranges: the first such frame enables it.
    GeomDisable(m_poBodyGeom);
  }
  // A set-up before the body existed attaches the sphere once the body is made.
  if (m_poBodyGeom && m_poBody && GeomGetBody(m_poBodyGeom) != m_poBody) GeomSetBody(m_poBodyGeom, m_poBody);
}

void CBCCharacter::vGeom_Process_AnimRange(bool bDisableOutsideRange) {
  if (!m_poBodyGeom) return;
  const SAnimationRange* range = nullptr;
  const bool bInRange =
      *m_modelInstance.getModelName() && m_modelInstance.bAnimation_InRange(kBodyGeomRange, range, 0);
  const bool bEnabled = GeomIsEnabled(m_poBodyGeom) != 0;
  // Inside a range the sphere is updated. Outside, the flag decides: set, it is switched off
  // below; clear, a sphere already on keeps being updated and one that is off stays off.
  if (bInRange || (!bDisableOutsideRange && bEnabled)) {
    if (!bEnabled) {
      float r = kBodyGeomMinRadius;
      GeomEnable(m_poBodyGeom);
      const dxGeom* shape = m_apGeom[0];
      // On the frame that enables it, the sphere starts from the capsule's radius, so that it
      // grows out of the body instead of from the size it had in the last range.
      if (shape && GeomGetClass(shape) == dCapsuleClass) {
        float length;
        GeomCapsuleGetParams(shape, &r, &length);
      }
      GeomSphereSetRadius(m_poBodyGeom, r);
    }
    // Starting from the present radius means that outside a range, where there is no range data,
    // the target equals the current size and the sphere holds it.
    float r = GeomSphereGetRadius(m_poBodyGeom);
    if (range && !range->m_userData.getFloat("radius", &r))
      REDTEXT(kBCCharacterDamageChannel, "CBCCharacter::vGeom_Process_AnimRange: missing 'radius' data for %s anim range\n",
              kBodyGeomRange);
    // Clamped because a factor above 1 would overshoot the target and one below 0 would move away
    // from it. At 0 the size stays, at 1 it jumps straight to the target.
    m_fBodyGeomLerp = std::min(std::max(sGVar_fGeomLerp, 0.0f), 1.0f);
    m_fBodyGeomRadius = std::max(r, kBodyGeomMinRadius);
    vGeom_Process(m_poBodyGeom, m_fBodyGeomRadius, m_fBodyGeomLerp, m_fCapsuleHeight);
  } else if (bDisableOutsideRange && bEnabled) {
    GeomDisable(m_poBodyGeom);
  }
}

void CBCCharacter::vGeom_Process(dxGeom* poGeom, float fTargetRadius, float fLerp, float fHeight) {
  if (!poGeom) return;
  dxGeom* shape = m_apGeom[0];
  const int geomClass = GeomGetClass(poGeom);
  float radius = 0.0f;
  float length = 0.0f;
  switch (geomClass) {
    case dSphereClass:
      radius = GeomSphereGetRadius(poGeom);
      break;
    case dCapsuleClass:
      GeomCapsuleGetParams(shape ? shape : poGeom, &radius, &length);
      break;
    case dCylinderClass:
      GeomCylinderGetParams(shape ? shape : poGeom, &radius, &length, nullptr);
      break;
    default:
      REDTEXT(kBCCharacterDamageChannel, "CBCCharacter::vGeom_Process: unsupported geom type: %d\n", geomClass);
      return;
  }
  // Moves part of the way on each call, so the growth slows near the target. From 2 toward 4 with
  // a factor of 0.25 it gives 2.5, then 2.875. The lower limit keeps the radius from reaching
  // zero.
  const float newRadius = std::max(radius + fLerp * (fTargetRadius - radius), kBodyGeomMinRadius);
  const bool bChanged = newRadius != radius;
  if (geomClass == dSphereClass) {
    if (bChanged) GeomSphereSetRadius(poGeom, newRadius);
    // The height is worked out even if the radius did not change, since the capsule may have
    // moved. With the capsule centred at 3, a height of 6 and a radius of 2, the sphere's centre
    // is at 3 + 2 - 3 = 2, so both bottoms are at 0.
    if (shape && GeomIsTransformed(shape) && GeomIsTransformed(poGeom)) {
      // The sphere rests at the bottom of the capsule.
      const float* own = GeomGetTransformPosition(poGeom);
      const float shapeY = GeomGetTransformPosition(shape)[1];
      GeomSetTransformPosition(poGeom, own[0], shapeY + newRadius - 0.5f * getCapsuleHeight(), own[2]);
    }
  } else if (geomClass == dCapsuleClass) {
    // A capsule's length leaves out its two round ends, so they are taken off the full height:
    // height 6 and radius 2 leave 2. The minimum stops a wide capsule from getting a negative
    // length.
    if (bChanged) GeomCapsuleSetParams(poGeom, newRadius, std::max(fHeight - 2.0f * newRadius, kBodyGeomMinRadius));
  } else if (bChanged) {
    GeomCylinderSetParams(poGeom, newRadius, length);
  }
}

void CBCCharacter::destroyBodyGeom() {
  if (m_poBodyGeom) GeomDestroy(m_poBodyGeom);
  // Cleared so that a second call does nothing and vGeom_Setup knows to build a new sphere.
  m_poBodyGeom = nullptr;
}

void CBCCharacter::destroyMasterSyncGeom() {
  if (m_poMasterSyncGeom) GeomDestroy(m_poMasterSyncGeom);
  m_poMasterSyncGeom = nullptr;
}

// ---- Physics pieces ----------------------------------------------------------------------------

void CBCCharacter::onEnabled(bool bEnabled) {
  CCharacter::onEnabled(bEnabled);
  if (bEnabled) {
    // The order matters: vGeom_Setup copies its bits and material from the main shape and attaches
    // the sphere to the body, so both are made first. Each piece is built only if it is missing.
    if (!m_poBody) createBody();
    if (!m_apGeom[0]) createGeom();
    if (!m_poBallGeom) createBallGeom();
    setSimPos();
    vGeom_Setup();
  } else {
    destroyBodyGeom();
    destroyMasterSyncGeom();
  }
}

void CBCCharacter::killBodyAndGeom() {
  // The sphere hangs on the body: it goes first.
  destroyBodyGeom();
  destroyMasterSyncGeom();
  CCharacter::killBodyAndGeom();
}

void CBCCharacter::enableGeoms(bool bEnable) {
  CCharacter::enableGeoms(bEnable);
  // Enabling is left to the "geom" ranges.
  if (!bEnable && m_poBodyGeom && GeomIsEnabled(m_poBodyGeom)) GeomDisable(m_poBodyGeom);
}

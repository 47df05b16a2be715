// One collision handed to an actor: the game base queues these and hands each actor its
// own in one call.
//
// The result says where and what: its context's actor is the recipient, its context's geom
// the geom touched (for a physics contact, the partner's), its point and normal the
// contact and its context's surface the surface code. The partner entity is the other
// party. The unnamed words (the impulse vector, the spare float, the partner's entity
// words) are carried and copied for the subsystems that use them.
#pragma once

#include "collision/CollisionResult.h"
#include "core/math/Vector.h"

#include <cstdint>

class CActor;

struct SCollisionNotify {
  // The three flag bytes: the recipient takes the contact's physical response; the record
  // is to be queued as a collision (damage); the record is valid for delivery.
  enum EFlag { kFlagResponse = 0, kFlagQueue = 1, kFlagValid = 2 };

  SCollisionResult m_result;
  SCollisionEntity m_partner;
  uint32_t m_anPartnerData[SCollisionContext::kEntityWords];
  CVector m_vecImpulse;
  CVector m_vecPointVelocity;  // the partner's velocity at the point
  float m_fInvEffectiveMass;   // the partner's, at the contact
  float m_fRestitution;
  float m_fSpare;
  uint8_t m_nFlags[3];

  // reset, and the record is valid.
  SCollisionNotify();
  // Every field to its default but the valid flag: the result as SCollisionResult::reset
  // leaves it, no partner, zero vectors and mass, restitution 0.5, the first two flags set.
  void reset();
  // Copies a whole result into the record.
  void setResult(const SCollisionResult& result) { m_result = result; }

  CActor* getActor() const { return m_result.m_context.m_entity.m_poActor; }
  void setActor(CActor* actor) { m_result.m_context.m_entity.m_poActor = actor; }
  bool isValid() const { return m_nFlags[kFlagValid] != 0; }
};

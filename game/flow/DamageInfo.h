// One damage event handed to an actor's getHurt: which attack it belongs to, its kind and
// strength, where it comes from and which way it goes, and the contact it carries.
//
// Every record draws its attack id from one counter that skips 0, so a hit can be told
// apart from earlier ones of the same attacker and 0 never names an attack. A copy draws a
// fresh id and then takes the original's, so it carries the same attack id.
#pragma once

#include "collision/CollisionNotify.h"
#include "core/math/Vector.h"

#include <cstdint>

class CActor;

struct SDamageInfo {
  static constexpr int kDefaultDamageKind = 101;

  uint32_t m_nAttackId;  // first: the set's damage code reads it as the record's first word
  int m_nDamageKind;
  float m_fStrength;
  float m_fContinuousStrength;  // damage applied over time
  CVector m_vecSource;
  CVector m_vecDirection;
  bool m_bHasContact;
  // The hit point and the impact vector (the result's point, the record's impulse).
  SCollisionNotify m_contact;
  CActor* m_poWhoFired;  // the actor responsible for the attack; null for the environment
  bool m_bDamageTaken;   // set by the victim: whether it took the hit

  SDamageInfo() { reset(); }
  SDamageInfo(const SDamageInfo& other);
  SDamageInfo& operator=(const SDamageInfo& other) = default;

  // The next attack id, damage kind 101, no strength, source and direction zero, no
  // contact.
  void reset();
  // The attack id the next reset hands out.
  static uint32_t peekNextAttackId();
};

// The counter behind the attack ids.
extern uint32_t nextAttackId;

// One contact handed to an actor: who receives it, what it touched, where and how.
//
// The least form the game base's notification queue and the actor base ask of it; the
// collision system fills the rest of the response fields.
#pragma once

#include "core/math/Vector.h"

#include <cstdint>

class CActor;
struct dxGeom;

struct SCollisionNotify {
  // The flag byte that asks the recipient for a physical response.
  static const int kFlagResponse = 0;

  SCollisionNotify() { reset(); }
  // Every field at its default; the record is valid.
  void reset();

  CActor* m_pActor;          // the recipient
  CActor* m_pOtherActor;
  dxGeom* m_pPartnerGeom;    // the geom touched, when it is one of the physics world's
  CVector m_vecPoint;
  CVector m_vecNormal;       // zero when unknown, else of unit length
  CVector m_vecPointVelocity;  // the partner body's velocity at the point
  float m_fInvEffectiveMass;
  float m_fRestitution;
  int m_nSurface;
  uint8_t m_nFlags[3];
  bool m_bValid;
};

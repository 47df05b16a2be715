#include "physics/Body.h"

CVector BodyGetLinearVel(const dxBody* body) { return body->m_vecLinearVel; }
CVector BodyGetAngularVel(const dxBody* body) { return body->m_vecAngularVel; }
void BodyGetMass(const dxBody* body, Mass* mass) { *mass = body->m_mass; }

dxBody* GeomGetBody(const dxGeom* geom) { return geom ? geom->m_pBody : nullptr; }
CActor* GeomGetActor(const dxGeom* geom) { return geom ? geom->m_pActor : nullptr; }

CVector BodyGetLastPointVel(const dxBody* body, const CVector& point) {
  // The least body keeps no position: its centre of gravity stands for it.
  const CVector r = point - body->m_mass.c;
  return body->m_vecLinearVel + body->m_vecAngularVel.crossProduct(r);
}

float computeInvEffectiveMass(const dxBody* body, const CVector& point) {
  return body->m_mass.mass > 0.0f ? 1.0f / body->m_mass.mass : 0.0f;
}

#include "physics/Body.h"

CVector BodyGetLinearVel(const dxBody* body) { return body->m_vecLinearVel; }
CVector BodyGetAngularVel(const dxBody* body) { return body->m_vecAngularVel; }
void BodyGetMass(const dxBody* body, Mass* mass) { *mass = body->m_mass; }

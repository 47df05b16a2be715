// A rigid body of the physics world as the rest of the engine sees it: its velocities and
// its mass record.
//
// The least form the actor base asks of it; the simulation, joints and geoms come with
// the physics system.
#pragma once

#include "core/math/Vector.h"

// A body's mass: its total mass and the centre of gravity in the body's frame.
struct Mass {
  float mass;
  CVector c;
};

struct dxBody {
  CVector m_vecLinearVel;
  CVector m_vecAngularVel;
  Mass m_mass;
};

CVector BodyGetLinearVel(const dxBody* body);
CVector BodyGetAngularVel(const dxBody* body);
void BodyGetMass(const dxBody* body, Mass* mass);

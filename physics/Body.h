// A rigid body of the physics world as the rest of the engine sees it: its velocities and
// its mass record.
//
// The least form the actor base asks of it; the simulation, joints and geoms come with
// the physics system.
#pragma once

#include "core/math/Vector.h"

class CActor;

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

// A geom of the physics world: the body it belongs to (null for static geometry) and the
// actor that owns it.
struct dxGeom {
  dxBody* m_pBody;
  CActor* m_pActor;
};

dxBody* GeomGetBody(const dxGeom* geom);
CActor* GeomGetActor(const dxGeom* geom);
// The velocity of a world point on the body as of the last physics step.
CVector BodyGetLastPointVel(const dxBody* body, const CVector& point);
// The inverse effective mass of the body at a world point; the least body has no inertia
// tensor, so its whole mass answers (0 for a body without mass).
float computeInvEffectiveMass(const dxBody* body, const CVector& point);

// The contacts between two geoms found in one physics step.
struct dxContactPoint {
  CVector m_vecPosition;
  CVector m_vecNormal;  // points from the second geom into the first
  int m_nSurface;
};
struct dxJointContactGroup {
  static const int kMaxContacts = 8;
  dxGeom* m_apGeoms[2];
  int m_nContactCount;
  dxContactPoint m_aContacts[kMaxContacts];
};

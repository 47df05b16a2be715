// The contact joints of one geom pair in one step, and how a body lists the pairs it takes
// part in. Contact joints and these records all come from the world's contact joint
// group, so they stay readable for one step after the one that made them.
#pragma once

#include "physics/core/JointKinds.h"

struct dxSpace;

struct dxJointContactGroup {
  dxGeom* m_apoGeom[2];
  int m_nCount;
  dxJointContact** m_apoContacts;  // m_nCount contact joints
};

// What the broadphases hand through to the near callback.
struct SPhysicsContext {
  dxWorld* m_poWorld;
  dxSpace* m_poSpace;
  dxJointGroup* m_poContactGroup;
};

// One contact as contact handling keeps it; the colliders write the embedded point
// through a stride of one record.
struct Contact {
  dVector3 localPoint1;
  dVector3 localPoint2;
  dVector3 frictionDir1;
  ContactGeom contact;
  dSurfaceParameters surface;
};

// Surface materials as contact handling treats them.
enum {
  kMaterialRagdoll = 1,
  kMaterialSticky = 2,
  kMaterialGripsOnWorld = 3,
  kMaterialSlick = 4,
  kMaterialConveyor = 5,
  kMaterialPickup = 6,
  kMaterialGripsUpright = 7,
  kMaterialGlass = 8,
  kMaterialStiff = 9,
  kMaterialNoBounceGrip = 10,
  kMaterialRaw = 11,
  kMaterialCharacter = 12,
  kMaterialSlide = 13,
  kMaterialStone = 14,
  kMaterialNoBounce = 15,
  kMaterialDefault16 = 16,
};

// The ground type whose steep contacts act as walls ("nc").
const int kGroundTypeWall = 32;

// The near callback of both broadphases: Collide with a maximum of 5, then contact
// handling with the context.
void nearCallback(void* data, dxGeom* o1, dxGeom* o2);
// Wakes the bodies of the woken-geom list and gives each its level contacts now.
void enableCollidedBodies(SPhysicsContext* context);
// The surface every contact starts from.
dSurfaceParameters defaultContactSurface();
// Jointed bodies touching one geom from opposite sides: tilts the contacts of a light
// pinched body, or moves the lighter chain through the geom.
void checkJointedBodyCollisions(SPhysicsContext* context);
// The mass of body's chain seen from `from`: FLT_MAX tied to the world, -1 looping back to
// target or too deep.
float findJointedMassRecursive(int depth, dxBody* target, dxBody* body, dxBody* from);
// Unknown material pairs met so far (each gets the default surface).
extern int gnUnknownMaterialPairs;

// One entry of a body's list of contact groups.
struct dxContactGroupNode {
  dxJointContactGroup* m_poGroup;
  dxContactGroupNode* m_poNext;
};

// Makes and attaches the contact joints of one geom pair for the coming step
// (CPhysics::createContactJointLocal, then CPhysics::dJointAttachContactLocal): one joint
// per point with the given surface.
dxJointContactGroup* addContactGroup(dxWorld* w, dxJointGroup* group, dxGeom* g1, dxGeom* g2, dxBody* b1,
                                     dxBody* b2, const ContactGeom* points, int nPoints,
                                     const dSurfaceParameters& surface);

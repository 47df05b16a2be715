/*
 * Keeps rigid bodies and their world: creation, poses, velocities, mass, forces, and the enabled
 * and locked states. Each body is on its world's body list, and while BODY_DISABLED is clear it is
 * on the enabled list too; linkEnabled and unlinkEnabled keep flag, list and count in step.
 * Enabling and locking spread through joints to connected bodies, while disabling affects one
 * body. Forces only add up in the body here, and many calls that push or move it put its
 * auto-disable timer back to 1.
 */
#include "physics/Body.h"

#include "collision/CollisionResult.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/math/Vector.h"
#include "physics/Physics.h"
#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"

#include <algorithm>
#include <cmath>

namespace {

void copyBodyVector(float* to, const float* from) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

// The enabling core: head of the enabled list, flag cleared, counted.
void linkEnabled(dxBody* b) {
  // The body must not be on the enabled list yet, or it would be linked and counted twice; callers
  // test BODY_DISABLED for this.
  dxWorld* w = b->m_poWorld;
  b->m_poPrevEnabled = nullptr;
  b->m_poNextEnabled = w->m_poFirstEnabled;
  if (w->m_poFirstEnabled) w->m_poFirstEnabled->m_poPrevEnabled = b;
  w->m_poFirstEnabled = b;
  b->m_nFlags &= ~BODY_DISABLED;
  w->m_nEnabledCount++;
  b->m_poPrevContacts = nullptr;
}

// Wakes the jointed group, depth first, through joints whatever their state.
void wakeGroup(dxBody* b) {
  for (dxJointNode* n = b->m_poFirstJointNode; n; n = n->next) {
    dxBody* other = n->body;
    // linkEnabled clears the flag tested here before the recursion, which is what ends the walk
    // when joints form a ring. Locked bodies are neither woken nor passed through, and the walk
    // also stops at bodies already awake.
    if (other && (other->m_nFlags & BODY_DISABLED) && !(other->m_nFlags & BODY_LOCKED)) {
      linkEnabled(other);
      wakeGroup(other);
    }
  }
}

// The body must be on the enabled list: a null previous link is taken to mean it is the head.
void unlinkEnabled(dxBody* b) {
  dxWorld* w = b->m_poWorld;
  if (b->m_poPrevEnabled) {
    b->m_poPrevEnabled->m_poNextEnabled = b->m_poNextEnabled;
  } else {
    w->m_poFirstEnabled = b->m_poNextEnabled;
  }
  if (b->m_poNextEnabled) b->m_poNextEnabled->m_poPrevEnabled = b->m_poPrevEnabled;
  b->m_poPrevEnabled = nullptr;
  b->m_poNextEnabled = nullptr;
  w->m_nEnabledCount--;
  b->m_poPrevContacts = nullptr;
  b->m_nFlags |= BODY_DISABLED;
  // The last velocities are cleared with the current ones, so the averages read 0 and the body
  // does not wake with old motion.
  dZero4(b->m_vecLinearVel);
  dZero4(b->m_vecAngularVel);
  dZero4(b->m_vecLastLinearVel);
  dZero4(b->m_vecLastAngularVel);
}

// Locks the whole jointed group and puts it to sleep. The flag is set before the recursion so that
// a ring of joints ends the walk.
void lockGroup(dxBody* b) {
  b->m_nFlags |= BODY_LOCKED;
  if (!(b->m_nFlags & BODY_DISABLED)) BodyDisableAlreadyLocked(b);
  for (dxJointNode* n = b->m_poFirstJointNode; n; n = n->next) {
    if (n->body && !(n->body->m_nFlags & BODY_LOCKED)) lockGroup(n->body);
  }
}

// Only takes the lock away: the bodies stay disabled until something enables them. The walk does
// not pass through bodies that are already unlocked.
void unlockGroup(dxBody* b) {
  b->m_nFlags &= ~BODY_LOCKED;
  for (dxJointNode* n = b->m_poFirstJointNode; n; n = n->next) {
    if (n->body && (n->body->m_nFlags & BODY_LOCKED)) unlockGroup(n->body);
  }
}

// A teleport records no motion: offset geoms take the new pose as their previous one too.
void moveGeoms(dxBody* b) {
  for (dxGeom* g = b->m_poFirstGeom; g; g = g->m_poBodyNext) {
    // The transform must be refreshed first, as the world position copied below is the one for the
    // new pose.
    if (g->m_poTransform) {
      GeomRefreshTransform(g);
      for (int i = 0; i < 3; i++) g->m_poTransform->m_vecPrevPosition[i] = g->m_poTransform->m_vecWorldPosition[i];
    }
    GeomMoved(g);
  }
}

// Expects a limit of 0 or more: with 15, a value of -20 becomes -15.
float clampTo(float f, float fLimit) { return std::max(-fLimit, std::min(f, fLimit)); }

// Works in a temporary, so the target may also be one of the inputs.
void addCross(float* to, const float* a, const float* b) {
  float c[3];
  dCross(c, a, b);
  for (int i = 0; i < 3; i++) to[i] += c[i];
}

}  // namespace

dxWorld* WorldCreate() {
  dxWorld* w = new dxWorld();
  if (!w) GTFO("WorldCreate - Out of memory");
  w->m_fERP = 0.2f;
  w->m_fCFM = 1e-5f;
  return w;
}

// Frees bodies and joints with the world, reading each next link before its owner is freed. Joints
// in a group are not freed here; they are cut loose from the world, its list and their bodies, so
// they keep no pointers to freed memory.
void WorldDestroy(dxWorld* w) {
  dxBody* b = w->m_poFirstBody;
  while (b) {
    dxBody* next = b->m_poNext;
    delete b;
    b = next;
  }
  dxJoint* j = w->m_poFirstJoint;
  while (j) {
    dxJoint* next = j->m_poNext;
    if (j->m_nFlags & JOINT_IN_GROUP) {
      j->m_poWorld = nullptr;
      j->m_node[0].body = j->m_node[1].body = nullptr;
      j->m_node[0].next = j->m_node[1].next = nullptr;
      j->m_poNext = nullptr;
      j->m_ppLinkBack = nullptr;
    } else {
      ourFree(j);
    }
    j = next;
  }
  delete w;
}

void WorldSetGravity(dxWorld* w, float x, float y, float z) {
  w->m_vecGravity[0] = x;
  w->m_vecGravity[1] = y;
  w->m_vecGravity[2] = z;
}
void WorldSetERP(dxWorld* w, float fERP) { w->m_fERP = fERP; }
void WorldSetCFM(dxWorld* w, float fCFM) { w->m_fCFM = fCFM; }

// A new body starts disabled, with mass 1 and no rotation, and must be enabled before it is on the
// enabled list.
dxBody* BodyCreate(dxWorld* w) {
  dxBody* b = new dxBody();
  if (!b) GTFO("BodyCreate - Out of memory");
  b->m_poWorld = w;
  b->m_mass.mass = 1.0f;
  dRSetIdentity(b->m_mass.inertia);
  b->m_fInvMass = 1.0f;
  dRSetIdentity(b->m_oInvInertia);
  dRSetIdentity(b->m_oRotation);
  dQSetIdentity(b->m_oQuat);
  b->m_nFlags = BODY_DISABLED;
  b->m_eFidelity = eSimFidelityNormal;
  b->m_fTimeFactor = 1.0f;
  b->m_fGravityScale = 1.0f;
  b->m_fAutoDisableTimer = 0.0f;
  b->m_fLinearVelLimit = 1000.0f;
  b->m_fAngularVelLimit = 15.707964f;
  b->m_poNext = w->m_poFirstBody;
  // m_ppLinkBack holds the address of whichever pointer leads to this body, the list head or the
  // previous body's link. BodyDestroy can then unlink it without a search or a special case for
  // the head.
  if (b->m_poNext) b->m_poNext->m_ppLinkBack = &b->m_poNext;
  b->m_ppLinkBack = &w->m_poFirstBody;
  w->m_poFirstBody = b;
  w->m_nBodyCount++;
  return b;
}

// The order matters: the body leaves the enabled list, then its geoms and joints let go of it, and
// only then is it unlinked and freed. The joint loop relies on each call taking the first node off
// the list.
void BodyDestroy(dxBody* b) {
  if (!(b->m_nFlags & BODY_DISABLED)) BodyDisable(b);
  dxGeom* g = b->m_poFirstGeom;
  while (g) {
    dxGeom* next = g->m_poBodyNext;
    GeomSetBody(g, nullptr);
    g = next;
  }
  while (b->m_poFirstJointNode) removeJointReferencesFromAttachedBodies(b->m_poFirstJointNode->joint);
  *b->m_ppLinkBack = b->m_poNext;
  if (b->m_poNext) b->m_poNext->m_ppLinkBack = b->m_ppLinkBack;
  b->m_poWorld->m_nBodyCount--;
  delete b;
}

// Sets the previous position as well, so the jump does not look like movement. It does not wake a
// disabled body.
void BodySetPosition(dxBody* b, float x, float y, float z) {
  b->m_vecPosition[0] = b->m_vecPrevPosition[0] = x;
  b->m_vecPosition[1] = b->m_vecPrevPosition[1] = y;
  b->m_vecPosition[2] = b->m_vecPrevPosition[2] = z;
  b->m_fAutoDisableTimer = 1.0f;
  moveGeoms(b);
}

// Goes through a normalised quaternion and back, so the matrix and quaternion agree and small
// errors in the given matrix are removed.
void BodySetRotation(dxBody* b, const float* R) {
  dRtoQ(R, b->m_oQuat);
  Normalize4(b->m_oQuat);
  dQtoR(b->m_oQuat, b->m_oRotation);
  b->m_fAutoDisableTimer = 1.0f;
  moveGeoms(b);
}

// Each axis is limited on its own, so the direction can change: with a limit of 10, (20, 5, 0)
// becomes (10, 5, 0).
void BodySetLinearVel(dxBody* b, float x, float y, float z) {
  b->m_vecLinearVel[0] = clampTo(x, b->m_fLinearVelLimit);
  b->m_vecLinearVel[1] = clampTo(y, b->m_fLinearVelLimit);
  b->m_vecLinearVel[2] = clampTo(z, b->m_fLinearVelLimit);
  b->m_fAutoDisableTimer = 1.0f;
}

void BodySetAngularVel(dxBody* b, float x, float y, float z) {
  b->m_vecAngularVel[0] = clampTo(x, b->m_fAngularVelLimit);
  b->m_vecAngularVel[1] = clampTo(y, b->m_fAngularVelLimit);
  b->m_vecAngularVel[2] = clampTo(z, b->m_fAngularVelLimit);
  b->m_fAutoDisableTimer = 1.0f;
}

// Takes off a share of the spin: a factor of 2 over a step of 0.01 removes 2 percent. The product
// must stay below 1, or the spin stops or turns round.
void BodyAngularVelDamp(dxBody* b, float fFactor, float fStep) {
  for (int i = 0; i < 3; i++) b->m_vecAngularVel[i] -= b->m_vecAngularVel[i] * (fFactor * fStep);
}

// Here the factor is the share that remains: 0.9 keeps 90 percent, whatever the length of the
// step.
void BodyAddDrag(dxBody* b, float fFactor) {
  for (int i = 0; i < 3; i++) {
    b->m_vecLinearVel[i] *= fFactor;
    b->m_vecAngularVel[i] *= fFactor;
  }
}

// A new limit does not touch the present velocity; it applies from the next BodySetLinearVel.
void BodySetLinearVelLimit(dxBody* b, float fLimit) { b->m_fLinearVelLimit = fLimit; }
void BodySetAngularVelLimit(dxBody* b, float fLimit) { b->m_fAngularVelLimit = fLimit; }
float* BodyGetPosition(dxBody* b) { return b->m_vecPosition; }
float* BodyGetRotation(dxBody* b) { return b->m_oRotation; }
float* BodyGetLinearVel(dxBody* b) { return b->m_vecLinearVel; }
float* BodyGetAngularVel(dxBody* b) { return b->m_vecAngularVel; }
float* BodyGetLastLinearVel(dxBody* b) { return b->m_vecLastLinearVel; }

CVector BodyGetAvgLinearVel(dxBody* b) {
  const float* v = b->m_vecLinearVel;
  const float* l = b->m_vecLastLinearVel;
  return CVector(v[0] + l[0], v[1] + l[1], v[2] + l[2]) * 0.5f;
}

CVector BodyGetAvgAngularVel(dxBody* b) {
  const float* v = b->m_vecAngularVel;
  const float* l = b->m_vecLastAngularVel;
  return CVector(v[0] + l[0], v[1] + l[1], v[2] + l[2]) * 0.5f;
}

// Adds the spin's part, angular velocity x offset, to the linear velocity. A spin of (0, 0, 2) at
// a point 1 along x adds (0, 2, 0).
void BodyGetPointVel(dxBody* b, float px, float py, float pz, float* result) {
  float p[3] = {px - b->m_vecPosition[0], py - b->m_vecPosition[1], pz - b->m_vecPosition[2]};
  copyBodyVector(result, b->m_vecLinearVel);
  addCross(result, b->m_vecAngularVel, p);
}

// The same sum for the previous state, so it pairs the previous position with the last velocities;
// mixing in current values would give a velocity the point never had.
void BodyGetLastPointVel(dxBody* b, float px, float py, float pz, float* result) {
  float p[3] = {px - b->m_vecPrevPosition[0], py - b->m_vecPrevPosition[1], pz - b->m_vecPrevPosition[2]};
  copyBodyVector(result, b->m_vecLastLinearVel);
  addCross(result, b->m_vecLastAngularVel, p);
}

void BodySetMass(dxBody* b, const Mass* mass) {
  b->m_mass = *mass;
  // A mass of 0 stands for a body that cannot be moved: both inverses become 0, which also avoids
  // the division below.
  if (mass->mass == 0.0f) {
    for (float& f : b->m_oInvInertia) f = 0.0f;
    b->m_fInvMass = 0.0f;
    return;
  }
  // If the inertia cannot be inverted, identity is used so that the inverse always holds usable
  // numbers.
  if (!InvertPDMatrix(mass->inertia, b->m_oInvInertia, 3)) dRSetIdentity(b->m_oInvInertia);
  b->m_fInvMass = 1.0f / mass->mass;
}

void BodyGetMass(dxBody* b, Mass* mass) { *mass = b->m_mass; }
float BodyGetMassValue(dxBody* b) { return b->m_mass.mass; }

// Tells how strongly the body answers a push along the contact normal: the inverse mass plus a
// part for the turning it causes. A zero normal or a point coordinate of 999999 or more gives the
// inverse mass alone, and a normal that is not of unit length gives 1.
float computeInvEffectiveMass(dxBody* b, const SCollisionResult& result) {
  const float* point = &result.m_vecPoint.x;
  const float* normal = &result.m_vecNormal.x;
  if (normal[0] == 0.0f && normal[1] == 0.0f && normal[2] == 0.0f) return b->m_fInvMass;
  if (std::fabs(dDot(normal, normal) - 1.0f) >= 0.001f) return 1.0f;
  for (int i = 0; i < 3; i++) {
    if (std::fabs(point[i]) >= 999999.0f) return b->m_fInvMass;
  }
  float r[3] = {point[0] - b->m_vecPosition[0], point[1] - b->m_vecPosition[1], point[2] - b->m_vecPosition[2]};
  // The world inverse inertia R I^-1 R^T applied to r x n, one product at a time.
  float rn[3], body[3], scaled[3], world[3], turn[3];
  // With mass 2, an identity inverse inertia, r = (1, 0, 0) and normal (0, 1, 0), rn is (0, 0, 1),
  // turn is (0, 1, 0) and the result is 0.5 + 1 = 1.5.
  dCross(rn, r, normal);
  // The inverse inertia is kept in the body's own axes, so the vector is turned into them first
  // and back to world axes afterwards.
  dMultiply1_331(body, b->m_oRotation, rn);
  dMultiply0_331(scaled, b->m_oInvInertia, body);
  dMultiply0_331(world, b->m_oRotation, scaled);
  dCross(turn, world, r);
  return b->m_fInvMass + dDot(normal, turn);
}

void BodyAddForce(dxBody* b, float fx, float fy, float fz) {
  b->m_vecForce[0] += fx;
  b->m_vecForce[1] += fy;
  b->m_vecForce[2] += fz;
  b->m_fAutoDisableTimer = 1.0f;
}

void BodyAddTorque(dxBody* b, float fx, float fy, float fz) {
  b->m_vecTorque[0] += fx;
  b->m_vecTorque[1] += fy;
  b->m_vecTorque[2] += fz;
  b->m_fAutoDisableTimer = 1.0f;
}

void BodyAddForceAtPos(dxBody* b, float fx, float fy, float fz, float px, float py, float pz) {
  float f[3] = {fx, fy, fz};
  float p[3] = {px - b->m_vecPosition[0], py - b->m_vecPosition[1], pz - b->m_vecPosition[2]};
  BodyAddForce(b, fx, fy, fz);
  // The torque is offset x force: (0, 3, 0) applied 2 along x gives (0, 0, 6). BodyAddForce has
  // already reset the timer.
  addCross(b->m_vecTorque, p, f);
}

// Turns the impulse into a force with the physics object's scalar, so gPhysics must exist by then.
void BodyAddImpulse(dxBody* b, const CVector& impulse) {
  float fScale = gPhysics->getImpulseScalar();
  BodyAddForce(b, impulse.x * fScale, impulse.y * fScale, impulse.z * fScale);
}

// Adds to a separate sum from BodyAddForce and, unlike it, ignores locked bodies.
void BodyAddExternalForce(dxBody* b, float fx, float fy, float fz) {
  if (b->m_nFlags & BODY_LOCKED) return;
  b->m_vecExtForce[0] += fx;
  b->m_vecExtForce[1] += fy;
  b->m_vecExtForce[2] += fz;
  b->m_fAutoDisableTimer = 1.0f;
}

void BodyAddExternalTorque(dxBody* b, float fx, float fy, float fz) {
  if (b->m_nFlags & BODY_LOCKED) return;
  b->m_vecExtTorque[0] += fx;
  b->m_vecExtTorque[1] += fy;
  b->m_vecExtTorque[2] += fz;
  b->m_fAutoDisableTimer = 1.0f;
}

void BodyAddExternalForceAtPos(dxBody* b, float fx, float fy, float fz, float px, float py, float pz) {
  // Tested here too, because the check inside BodyAddExternalForce would stop the force but not
  // the torque added after it.
  if (b->m_nFlags & BODY_LOCKED) return;
  float f[3] = {fx, fy, fz};
  float p[3] = {px - b->m_vecPosition[0], py - b->m_vecPosition[1], pz - b->m_vecPosition[2]};
  BodyAddExternalForce(b, fx, fy, fz);
  addCross(b->m_vecExtTorque, p, f);
}

// Replaces the sum gathered so far instead of adding to it, and leaves the auto-disable timer
// alone.
void BodySetForce(dxBody* b, float x, float y, float z) {
  b->m_vecForce[0] = x;
  b->m_vecForce[1] = y;
  b->m_vecForce[2] = z;
}

void BodySetTorque(dxBody* b, float x, float y, float z) {
  b->m_vecTorque[0] = x;
  b->m_vecTorque[1] = y;
  b->m_vecTorque[2] = z;
}

// Does nothing for a body that is awake or locked. The lock depth is raised while the list
// changes, and only this body's timer is reset, not those of the neighbours it wakes.
void BodyEnable(dxBody* b) {
  if (!(b->m_nFlags & BODY_DISABLED) || (b->m_nFlags & BODY_LOCKED)) return;
  b->m_poWorld->m_nLockDepth++;
  BodyEnableNoTest(b);
  b->m_poWorld->m_nLockDepth--;
  b->m_fAutoDisableTimer = 1.0f;
}

// For callers that have already raised the lock depth; it also leaves the timer as it is.
void BodyEnableAlreadyLocked(dxBody* b) {
  if (!(b->m_nFlags & BODY_DISABLED) || (b->m_nFlags & BODY_LOCKED)) return;
  BodyEnableNoTest(b);
}

// Skips the tests, so the caller must know that the body is disabled.
void BodyEnableNoTest(dxBody* b) {
  linkEnabled(b);
  wakeGroup(b);
}

// Jointed neighbours stay awake, unlike in BodyEnable, which wakes them.
void BodyDisable(dxBody* b) {
  if (b->m_nFlags & BODY_DISABLED) return;
  b->m_poWorld->m_nLockDepth++;
  unlinkEnabled(b);
  b->m_poWorld->m_nLockDepth--;
}

void BodyDisableAlreadyLocked(dxBody* b) {
  if (b->m_nFlags & BODY_DISABLED) return;
  unlinkEnabled(b);
}

int BodyIsEnabled(dxBody* b) { return (b->m_nFlags & BODY_DISABLED) ? 0 : 1; }
void BodyLock(dxBody* b) { lockGroup(b); }
void BodyUnlock(dxBody* b) { unlockGroup(b); }
int BodyIsLocked(dxBody* b) { return (b->m_nFlags & BODY_LOCKED) ? 1 : 0; }
bool BodyIsAutoDisableCandidate(dxBody* b) { return b->m_fAutoDisableTimer < 1.0f; }
void BodySetAutoDisableTimerToMax(dxBody* b) { b->m_fAutoDisableTimer = 1.0f; }

void BodyInputNextFrame(dxBody* b) {
  b->m_nFlags |= BODY_INPUT;
  // Just under the 1.0 that other calls set, so BodyIsAutoDisableCandidate is true straight away.
  b->m_fAutoDisableTimer = 0.9f;
}

// Gives 1 or 0 for whether there are contacts, not how many.
int BodyGetPrevContactCount(dxBody* b) { return b->m_poPrevContacts ? 1 : 0; }

void BodySetFidelity(dxBody* b, ESimFidelity eFidelity) { b->m_eFidelity = eFidelity; }
void BodySetActor(dxBody* b, CActor* actor) { b->m_poActor = actor; }
void BodySetNotifyContext(dxBody* b, void* pContext) { b->m_pNotifyContext = pContext; }
void BodySetNotifyMovedCallback(dxBody* b, BodyMovedCallback pfn) { b->m_pfnMoved = pfn; }
void BodySetDerivativeCallback(dxBody* b, BodyDerivativeCallback pfn) { b->m_pfnDerivative = pfn; }
void BodySetGravityScale(dxBody* b, float fScale) { b->m_fGravityScale = fScale; }
void BodySetTimeFactor(dxBody* b, float fFactor) { b->m_fTimeFactor = fFactor; }
float BodyGetTimeFactor(dxBody* b) { return b->m_fTimeFactor; }

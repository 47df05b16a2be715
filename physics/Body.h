// Rigid bodies and the worlds that hold them: plain records and free functions.
//
// A world holds its bodies (newest first) and its free-standing joints, and the settings
// the step uses. A body carries its pose, velocities, mass, force accumulators, the
// settings the game tunes, its sleep state and the callbacks through which the game learns
// that it moved. No operation checks its pointer arguments.
#pragma once

#include "physics/core/Mass.h"

class CActor;
class CVector;
struct dxJoint;
struct dxJointNode;
struct dxGeom;
struct SCollisionResult;
struct dxContactGroupNode;

struct dxBody;

struct dxWorld {
  dxBody* m_poFirstBody;
  dxJoint* m_poFirstJoint;
  int m_nBodyCount;
  int m_nJointCount;
  dVector4 m_vecGravity;
  float m_fERP;
  float m_fCFM;
  dxBody* m_poFirstEnabled;  // exactly the bodies without the disabled flag
  int m_nEnabledCount;
  int m_nContactCount;  // contact joints made for the coming step
  int m_nLockDepth;     // nesting of the operations that walk or rewrite the body lists
};

enum ESimFidelity {
  eSimFidelityLow = 0,     // the world-geometry tunnelling check skips the body
  eSimFidelityNormal = 1,
  eSimFidelityHigh = 2,    // a step with this body runs 100 solver iterations
};

// Body flags.
enum {
  BODY_DISABLED = 0x04,
  BODY_INPUT = 0x10,      // driven by input this frame
  BODY_LOCKED = 0x20,     // stays asleep, ignores external forces, static for contacts
  BODY_PRECISION = 0x40,  // the step that contains it runs 100 iterations
  BODY_CONTACT_NOTIFY = 0x80,  // a geom of it has a contact callback
};

typedef void (*BodyMovedCallback)(void* pContext);
// Asked for an extra force and torque at the start of every step; called once more at the
// end of the frame with null pointers and step 0.
typedef void (*BodyDerivativeCallback)(void* pContext, float* pForce, float* pTorque, float fStep);

struct dxBody {
  dxWorld* m_poWorld;
  dxBody* m_poNext;
  dxBody** m_ppLinkBack;  // the pointer that points at this body
  int m_nTag;
  dxBody* m_poPrevEnabled;
  ESimFidelity m_eFidelity;
  float m_fTimeFactor;
  dxContactGroupNode* m_poPrevContacts;
  int m_nFlags;
  dxJointNode* m_poFirstJointNode;
  dMatrix3 m_oRotation;
  dVector4 m_vecPosition;
  dVector4 m_vecPrevPosition;
  dxBody* m_poNextEnabled;
  float m_fInvMass;
  dxGeom* m_poFirstGeom;
  dxContactGroupNode* m_poContacts;
  int m_nIsland;
  float m_fAutoDisableTimer;  // 1 fully awake, below 1 a sleep candidate, 0 asleep
  float m_fGravityScale;
  Mass m_mass;
  dMatrix3 m_oInvInertia;  // body frame
  dQuaternion m_oQuat;
  dVector4 m_vecLinearVel;
  dVector4 m_vecAngularVel;  // world frame
  dVector4 m_vecForce;
  dVector4 m_vecTorque;
  dVector4 m_vecExtForce;  // from game effects, kept until the end of the frame
  dVector4 m_vecExtTorque;
  dVector4 m_vecLastLinearVel;
  dVector4 m_vecLastAngularVel;
  float m_fAngularVelLimit;
  float m_fLinearVelLimit;
  CActor* m_poActor;
  void* m_pNotifyContext;
  BodyMovedCallback m_pfnMoved;
  BodyDerivativeCallback m_pfnDerivative;
  // The outcome of the body's last tunnelling check (0 none, 2 tunnelled and put back):
  // while it is set, refreshing a transformed geom keeps the geom's previous position, the
  // start of the move that was corrected. 0 at creation.
  int m_nTunnelingState;
};

// Worlds.
dxWorld* WorldCreate();
// Frees the bodies still listed without detaching anything; grouped joints are cut loose.
void WorldDestroy(dxWorld* w);
void WorldSetGravity(dxWorld* w, float x, float y, float z);
void WorldSetERP(dxWorld* w, float fERP);
void WorldSetCFM(dxWorld* w, float fCFM);

// Creation: a body starts disabled, with unit mass, at the origin.
dxBody* BodyCreate(dxWorld* w);
// Detaches the body's geoms and joints (the joints stay alive, unattached) and frees it.
void BodyDestroy(dxBody* b);

// Pose and velocity.
void BodySetPosition(dxBody* b, float x, float y, float z);
void BodySetRotation(dxBody* b, const float* R);
void BodySetLinearVel(dxBody* b, float x, float y, float z);
void BodySetAngularVel(dxBody* b, float x, float y, float z);
void BodyAngularVelDamp(dxBody* b, float fFactor, float fStep);
void BodyAddDrag(dxBody* b, float fFactor);
void BodySetLinearVelLimit(dxBody* b, float fLimit);
void BodySetAngularVelLimit(dxBody* b, float fLimit);
float* BodyGetPosition(dxBody* b);
float* BodyGetRotation(dxBody* b);
float* BodyGetLinearVel(dxBody* b);
float* BodyGetAngularVel(dxBody* b);
float* BodyGetLastLinearVel(dxBody* b);
CVector BodyGetAvgLinearVel(dxBody* b);
CVector BodyGetAvgAngularVel(dxBody* b);
void BodyGetPointVel(dxBody* b, float px, float py, float pz, float* result);
void BodyGetLastPointVel(dxBody* b, float px, float py, float pz, float* result);

// Mass.
void BodySetMass(dxBody* b, const Mass* mass);
void BodyGetMass(dxBody* b, Mass* mass);
float BodyGetMassValue(dxBody* b);
// The body's inverse effective mass at a contact along its normal: how much an impulse at
// the result's point changes the point's speed along the result's normal. A zero normal or
// a point at the unknown-position marker (coordinates of 999999 or more, as a reset result
// has) gives the inverse mass; a normal that is not unit length gives 1.
float computeInvEffectiveMass(dxBody* b, const SCollisionResult& result);

// Forces.
void BodyAddForce(dxBody* b, float fx, float fy, float fz);
void BodyAddTorque(dxBody* b, float fx, float fy, float fz);
void BodyAddForceAtPos(dxBody* b, float fx, float fy, float fz, float px, float py, float pz);
void BodyAddImpulse(dxBody* b, const CVector& impulse);
void BodyAddExternalForce(dxBody* b, float fx, float fy, float fz);
void BodyAddExternalTorque(dxBody* b, float fx, float fy, float fz);
void BodyAddExternalForceAtPos(dxBody* b, float fx, float fy, float fz, float px, float py, float pz);
void BodySetForce(dxBody* b, float x, float y, float z);
void BodySetTorque(dxBody* b, float x, float y, float z);

// Sleep state.
void BodyEnable(dxBody* b);
void BodyEnableAlreadyLocked(dxBody* b);
void BodyEnableNoTest(dxBody* b);
void BodyDisable(dxBody* b);
void BodyDisableAlreadyLocked(dxBody* b);
int BodyIsEnabled(dxBody* b);
void BodyLock(dxBody* b);
void BodyUnlock(dxBody* b);
int BodyIsLocked(dxBody* b);
bool BodyIsAutoDisableCandidate(dxBody* b);
void BodySetAutoDisableTimerToMax(dxBody* b);
void BodyInputNextFrame(dxBody* b);
int BodyGetPrevContactCount(dxBody* b);

// Settings and owner.
void BodySetFidelity(dxBody* b, ESimFidelity eFidelity);
void BodySetActor(dxBody* b, CActor* actor);
void BodySetNotifyContext(dxBody* b, void* pContext);
void BodySetNotifyMovedCallback(dxBody* b, BodyMovedCallback pfn);
void BodySetDerivativeCallback(dxBody* b, BodyDerivativeCallback pfn);
void BodySetGravityScale(dxBody* b, float fScale);
void BodySetTimeFactor(dxBody* b, float fFactor);
float BodyGetTimeFactor(dxBody* b);

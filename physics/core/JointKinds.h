// The joint kinds: the kind table rows, the limit-and-motor record shared by the motorised
// kinds, the shared row routines and each kind's record, setters and getters.
#pragma once

#include "physics/core/CollisionKernel.h"
#include "physics/core/Joint.h"

// One motorised axis: a motor and a pair of stops.
struct dxJointLimitMotor {
  float velocity;
  float maxForce;  // the motor is on when above 0
  float loStop;
  float hiStop;
  float awayFactor;  // fraction of maxForce when driving away from the stop it is at
  float normalCFM;
  float stopERP;
  float stopCFM;
  float bounce;
  int limitState;  // 0 free, 1 at the low stop, 2 at the high stop
  float limitError;

  void init(dxWorld* w);
  // Parameter numbers 0 to 8; others are ignored.
  void set(int nParameter, float fValue);
  float get(int nParameter) const;
  // True when the stops can be reached by an angle in -pi..pi (and are in order).
  bool rotationalStopsInRange() const;
  // The stop test on a measured angle; the error is wrapped into -pi..pi.
  void testRotationalLimit(float fAngle);
  // The stop test on a measured length.
  void testLinearLimit(float fPosition);
  // Adds the motor or stop row on the world axis at the given row; 1 when it added one.
  int addLimot(dxJoint* j, dxJoint::Info2* info, int nRow, const float* axis, int bRotational);
};

struct dxJointBall : dxJoint {
  dVector3 anchor1;
  dVector3 anchor2;
};

struct dxJointHinge : dxJoint {
  dVector3 anchor1;
  dVector3 anchor2;
  dVector3 axis1;
  dVector3 axis2;
  dQuaternion relRotation;
  dxJointLimitMotor limitMotor;
};

struct dxJointSlider : dxJoint {
  dVector3 axis1;
  dQuaternion relRotation;
  dVector3 offset;
  dxJointLimitMotor limitMotor;
};

struct dxJointFixed : dxJoint {
  dQuaternion relRotation;
  dVector3 offset;
};

// The contact pass's surface settings of a contact.
struct dSurfaceParameters {
  int mode;
  float friction;
  float friction2;
  float bounce;
  float bounceVelocity;
  float contactERP;
  float contactCFM;
  float surfaceSpeed1;
  float surfaceSpeed2;
  float frictionCFM1;
  float frictionCFM2;
};

// Contact mode bits.
enum {
  dContactMu2 = 0x1,
  dContactFDir1 = 0x2,
  dContactBounce = 0x4,
  dContactSoftERP = 0x8,
  dContactSoftCFM = 0x10,
  dContactMotion1 = 0x20,
  dContactMotion2 = 0x40,
  dContactSlip1 = 0x80,
  dContactSlip2 = 0x100,
  dContactApprox1_1 = 0x1000,
  dContactApprox1_2 = 0x2000,
};

// Depth a contact may sink before it is pushed apart, and the fastest push.
const float kContactDepthAllowance = 0.04f;
const float kContactMaxCorrection = 30.0f;

struct dxJointContact : dxJoint {
  int rowsUsed;
  // The contact position in the first geom's frame and in the second's (world
  // coordinates when it has no pose): how the next step finds this contact again.
  dVector3 localPoint1;
  dVector3 localPoint2;
  dVector3 frictionDir1;
  ContactGeom contact;
  dSurfaceParameters surface;
};

struct dxJointHinge2 : dxJoint {
  dVector3 anchor1;
  dVector3 anchor2;
  dVector3 axis1;
  dVector3 axis2;
  float cos0;
  float sin0;
  dVector3 frame1;
  dVector3 frame2;
  dxJointLimitMotor limitMotor1;
  dxJointLimitMotor limitMotor2;
  float axis1ERP;
  float axis1CFM;
};

struct dxJointUniversal : dxJoint {
  dVector3 anchor1;
  dVector3 anchor2;
  dVector3 axis1;
  dVector3 axis2;
  dQuaternion relRotation1;
  dQuaternion relRotation2;
  dxJointLimitMotor limitMotor1;
  dxJointLimitMotor limitMotor2;
};

struct dxJointAMotor : dxJoint {
  int axisCount;
  int mode;  // 0 axis mode, 1 Euler mode
  int axisFrame[3];  // 0 world, 1 body 1, higher body 2
  dVector3 axes[3];
  dxJointLimitMotor limitMotors[3];
  float angles[3];
  dVector3 reference1;
  dVector3 reference2;
};

struct dxJointLMotor : dxJoint {
  int axisCount;
  int axisFrame[3];
  dVector3 axes[3];
  dVector3 offset;
  dxJointLimitMotor limitMotors[3];
};

extern const dxJointVtable __ball_vtable;
extern const dxJointVtable __hinge_vtable;
extern const dxJointVtable __slider_vtable;
extern const dxJointVtable __contact_vtable;
extern const dxJointVtable __hinge2_vtable;
extern const dxJointVtable __universal_vtable;
extern const dxJointVtable __amotor_vtable;
extern const dxJointVtable __lmotor_vtable;
extern const dxJointVtable __fixed_vtable;

enum {
  dJointTypeBall = 1,
  dJointTypeHinge = 3,
  dJointTypeSlider = 4,
  dJointTypeContact = 5,
  dJointTypeUniversal = 6,
  dJointTypeHinge2 = 7,
  dJointTypeFixed = 8,
  dJointTypeAMotor = 9,
  dJointTypeLMotor = 10,
};

dxJoint* JointCreateBall(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateHinge(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateSlider(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateHinge2(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateUniversal(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateFixed(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateAMotor(dxWorld* w, dxJointGroup* group);
dxJoint* JointCreateLMotor(dxWorld* w, dxJointGroup* group);

// Shared row routines.
void setAnchors(dxJoint* j, float x, float y, float z, float* anchor1, float* anchor2);
void setAxes(dxJoint* j, float x, float y, float z, float* axis1, float* axis2);
void getAnchor(dxJoint* j, float* result, const float* anchor1);
void getAnchor2(dxJoint* j, float* result, const float* anchor2);
// The anchor given first (nRole 0) or second (1) by the caller, undoing a reversal.
void getAnchorInCallerOrder(dxJoint* j, float* result, const float* anchor1, const float* anchor2, int nRole);
void dPlaneSpace(const float* n, float* p, float* q);
void setFixedOrientation(dxJoint* j, dxJoint::Info2* info, const float* relRotation, int nFirstRow);
// Ball rows 0 to 2 on the two anchors.
void setBall(dxJoint* j, dxJoint::Info2* info, const float* anchor1, const float* anchor2);
// relRotation := conj(q1) q2, or conj(q1) without body 2; nothing without body 1.
void setRelativeRotation(dxJoint* j, float* relRotation);
// The hinge angle of the relative rotation r about the body-1 axis.
float getHingeAngleFromRelativeQuat(const float* r, const float* axis);

// Ball, hinge, slider and fixed.
void JointSetBallAnchor(dxJoint* j, float x, float y, float z);
void JointSetBallAnchorX(dxJoint* j, float x, float y, float z);
void JointGetBallAnchor(dxJoint* j, float* result);
void JointGetBallAnchor2(dxJoint* j, float* result);
void JointSetHingeAnchor(dxJoint* j, float x, float y, float z);
void JointSetHingeAnchorX(dxJoint* j, float x, float y, float z);
void JointSetHingeAxis(dxJoint* j, float x, float y, float z);
void JointGetHingeAnchor(dxJoint* j, float* result);
void JointGetHingeAnchor2(dxJoint* j, float* result);
void JointSetHingeParam(dxJoint* j, int nParameter, float fValue);
float JointGetHingeAngle(dxJoint* j);
void JointSetSliderAxis(dxJoint* j, float x, float y, float z);
float JointGetSliderPosition(dxJoint* j);
void JointSetSliderParam(dxJoint* j, int nParameter, float fValue);
void JointSetFixed(dxJoint* j, float fERP, float fCFM);

// Hinge-2, universal and the motors.
void JointSetHinge2Anchor(dxJoint* j, float x, float y, float z);
void makeHinge2V1andV2(dxJointHinge2* j);
float JointGetHinge2Angle1(dxJoint* j);
void JointSetUniversalAnchor(dxJoint* j, float x, float y, float z);
void JointSetUniversalAnchorX(dxJoint* j, float x, float y, float z);
void JointSetUniversalAxis1(dxJoint* j, float x, float y, float z);
void JointSetUniversalAxis2(dxJoint* j, float x, float y, float z);
void JointGetUniversalAnchor(dxJoint* j, float* result);
void JointGetUniversalAnchor2(dxJoint* j, float* result);
void JointSetUniversalParam(dxJoint* j, int nParameter, float fValue);
void universalComputeInitialRelativeRotations(dxJointUniversal* j);
void JointSetAMotorNumAxes(dxJoint* j, int nCount);
void JointSetAMotorAxis(dxJoint* j, int nAxis, int nFrame, float x, float y, float z);
void JointSetAMotorMode(dxJoint* j, int nMode);
void JointSetAMotorParam(dxJoint* j, int nParameter, float fValue);
float JointGetAMotorParam(dxJoint* j, int nParameter);
float JointGetAMotorAngle(dxJoint* j, int nAxis);
void JointComputeAMotorAngles(dxJoint* j);
void JointSetLMotorNumAxes(dxJoint* j, int nCount);
void JointSetLMotorAxis(dxJoint* j, int nAxis, int nFrame, float x, float y, float z);
void JointSetLMotorParam(dxJoint* j, int nParameter, float fValue);
float JointGetLMotorPosition(dxJoint* j, int nAxis);

/*
 * Builds the constraint rows for joints that turn about two axes and for angular and linear motors
 * of up to three axes, and holds their setters and getters. The GetInfo1 step measures the joint
 * where stops need it, leaves a limitState in the limit-and-motor records and counts rows; the
 * GetInfo2 step then fills them, so it must follow GetInfo1 and agree with its count. Stop and
 * motor rows come after the fixed ones and are packed, an idle axis taking none. Axes and anchors
 * are stored in a body's frame or in world coordinates and turned to world form on use. Some
 * setters also record the current pose as zero, so they belong after the bodies are attached.
 */
#include "core/FastMath.h"
#include "physics/Body.h"
#include "physics/core/JointKinds.h"

#include <cmath>

namespace {

// Keeps axis numbers and counts from callers inside the three-entry arrays: with limits 0 and 2,
// axis 7 becomes 2 and -1 becomes 0.
int clampInt(int n, int nLow, int nHigh) { return n < nLow ? nLow : (n > nHigh ? nHigh : n); }

// Hinge-2 -------------------------------------------------------------------------------

void hinge2Init(dxJoint* j) {
  dxJointHinge2* h = static_cast<dxJointHinge2*>(j);
  dZero4(h->anchor1);
  dZero4(h->anchor2);
  dSet3(h->axis1, 1, 0, 0);
  dSet3(h->axis2, 0, 1, 0);
  // With both at 0 the angle error of row 3 is 0 too, so that row resists turning about the common
  // perpendicular but pulls towards no angle.
  h->cos0 = h->sin0 = 0.0f;
  dSet3(h->frame1, 1, 0, 0);
  dSet3(h->frame2, 0, 1, 0);
  h->limitMotor1.init(j->m_poWorld);
  h->limitMotor2.init(j->m_poWorld);
  // Copied from the world here, so a later change to the world's settings does not reach the
  // softness along axis 1.
  h->axis1ERP = j->m_poWorld->m_fERP;
  h->axis1CFM = j->m_poWorld->m_fCFM;
  j->m_nFlags |= JOINT_TWO_BODIES;
}

void hinge2GetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointHinge2* h = static_cast<dxJointHinge2*>(j);
  // Three rows hold the anchor and one holds the angle between the axes. unboundedRows stays at 4
  // while rowCount can grow to 6, since the optional rows follow the unbounded ones.
  info->rowCount = info->unboundedRows = 4;
  if (h->limitMotor1.rotationalStopsInRange()) {
    h->limitMotor1.testRotationalLimit(JointGetHinge2Angle1(j));
  } else {
    // limitState outlives the step; a stale value would ask for a stop row after the stops had
    // been taken away.
    h->limitMotor1.limitState = 0;
  }
  if (h->limitMotor1.limitState || h->limitMotor1.maxForce > 0.0f) info->rowCount++;
  // Axis 2 gets no stop test, only a motor, so its state is held at free.
  h->limitMotor2.limitState = 0;
  if (h->limitMotor2.maxForce > 0.0f) info->rowCount++;
}

void hinge2GetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointHinge2* h = static_cast<dxJointHinge2*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  float ax1[4], ax2[4], q[4];
  dMultiply0_331(ax1, b1->m_oRotation, h->axis1);
  dMultiply0_331(ax2, b2->m_oRotation, h->axis2);
  dCross(q, ax1, ax2);
  // For unit axes the length of the raw cross product is the sine of the angle between them and c
  // is the cosine. s has to be read before q is normalised.
  float s = sqrtfWii(dDot(q, q));
  float c = dDot(ax1, ax2);
  Normalize3(q);
  float p[4], r[4];
  dPlaneSpace(ax1, p, r);
  // The anchor is held along axis 1 and two directions perpendicular to it instead of the world
  // axes, so that row 0 alone carries travel along axis 1 and can have its own softness.
  const float* dirs[3] = {ax1, p, r};
  float a1[4], a2[4], t[4];
  dMultiply0_331(a1, b1->m_oRotation, h->anchor1);
  if (b2) dMultiply0_331(a2, b2->m_oRotation, h->anchor2);
  for (int row = 0; row < 3; row++) {
    float* l1 = info->linear1 + row * info->rowStride;
    float* A1 = info->angular1 + row * info->rowStride;
    // A point at offset a on a body moves along direction d at v.d + w.(a x d), hence the cross
    // product in this order. Body 2 gets the same terms negated, so the row measures relative
    // speed.
    dCross(t, a1, dirs[row]);
    for (int i = 0; i < 3; i++) {
      l1[i] = dirs[row][i];
      A1[i] = t[i];
    }
    if (b2) {
      float* l2 = info->linear2 + row * info->rowStride;
      float* A2 = info->angular2 + row * info->rowStride;
      dCross(t, a2, dirs[row]);
      for (int i = 0; i < 3; i++) {
        l2[i] = -dirs[row][i];
        A2[i] = -t[i];
      }
    }
  }
  float A1p[4], A2p[4];
  for (int i = 0; i < 3; i++) {
    A1p[i] = a1[i] + b1->m_vecPosition[i];
    A2p[i] = b2 ? a2[i] + b2->m_vecPosition[i] : h->anchor2[i];
  }
  // Turns a position gap into a correcting speed: with stepRate 60 and erp 0.2, k is 12 and a gap
  // of 0.01 asks for 0.12.
  float k = info->stepRate * info->erp;
  // Row 0 takes the joint's own ERP where the other rows take the step's. Together with its own
  // CFM, set at the end, this makes travel along axis 1 act like a suspension spring.
  info->rhs[0] = info->stepRate * h->axis1ERP * (dDot(ax1, A2p) - dDot(ax1, A1p));
  info->rhs[1] = k * (dDot(p, A2p) - dDot(p, A1p));
  info->rhs[2] = k * (dDot(r, A2p) - dDot(r, A1p));
  float* A1r3 = info->angular1 + 3 * info->rowStride;
  float* A2r3 = info->angular2 + 3 * info->rowStride;
  for (int i = 0; i < 3; i++) {
    A1r3[i] = q[i];
    if (b2) A2r3[i] = -q[i];
  }
  // With cos0 and sin0 as the cosine and sine of a rest angle T0, this is k sin(T - T0) for axes
  // at angle T. At T = 90 degrees and T0 = 80, s is 1 and c is 0, so the error is cos0, about
  // 0.174.
  info->rhs[3] = k * (h->cos0 * s - h->sin0 * c);
  // n is 1 only if axis 1 added a row, so axis 2's motor lands on row 5 or row 4 without leaving a
  // gap.
  int n = h->limitMotor1.addLimot(j, info, 4, ax1, 1);
  h->limitMotor2.addLimot(j, info, 4 + n, ax2, 1);
  info->cfm[0] = h->axis1CFM;
}

// Universal -----------------------------------------------------------------------------

void universalInit(dxJoint* j) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  dZero4(u->anchor1);
  dZero4(u->anchor2);
  dSet3(u->axis1, 1, 0, 0);
  dSet3(u->axis2, 0, 1, 0);
  dZero4(u->relRotation1);
  dZero4(u->relRotation2);
  u->limitMotor1.init(j->m_poWorld);
  u->limitMotor2.init(j->m_poWorld);
}

void universalAxes(dxJointUniversal* u, float* ax1, float* ax2) {
  dxBody* b1 = jointBody1(u);
  dxBody* b2 = jointBody2(u);
  dMultiply0_331(ax1, b1->m_oRotation, u->axis1);
  if (b2) {
    dMultiply0_331(ax2, b2->m_oRotation, u->axis2);
  } else {
    // Without body 2 the axis is already in world coordinates.
    for (int i = 0; i < 3; i++) ax2[i] = u->axis2[i];
  }
}

// Gives the orientation of a frame whose first axis is a, with b fixing the turn about it. R
// starts as the identity so that it is defined even if dRFrom2Axes writes nothing.
void quatFromAxes(float* q, const float* a, const float* b) {
  float R[12];
  dRSetIdentity(R);
  dRFrom2Axes(R, a[0], a[1], a[2], b[0], b[1], b[2]);
  dRtoQ(R, q);
}

// Treats the frame spanned by the two axes as the cross piece between the bodies and measures each
// body's turn against it, relative to the rotations kept by
// universalComputeInitialRelativeRotations. The second angle is negated because it is measured
// from the other body's side. Both are 0 without body 1.
void universalAngles(dxJointUniversal* u, float* fAngle1, float* fAngle2) {
  dxBody* b1 = jointBody1(u);
  dxBody* b2 = jointBody2(u);
  *fAngle1 = *fAngle2 = 0.0f;
  if (!b1) return;
  float ax1[4], ax2[4], qc[4], qc2[4], t[4], r[4];
  universalAxes(u, ax1, ax2);
  quatFromAxes(qc, ax1, ax2);
  dQMultiply1(t, b1->m_oQuat, qc);
  // t is the same quantity that was stored as relRotation1, so at the recorded pose r is the
  // identity and the angle is 0.
  dQMultiply2(r, t, u->relRotation1);
  *fAngle1 = getHingeAngleFromRelativeQuat(r, u->axis1);
  // Swapping the axes makes axis 2 the frame's first axis, the one body 2 turns about.
  quatFromAxes(qc2, ax2, ax1);
  if (b2) {
    dQMultiply1(t, b2->m_oQuat, qc2);
    dQMultiply2(r, t, u->relRotation2);
  } else {
    dQMultiply2(r, qc2, u->relRotation2);
  }
  *fAngle2 = -getHingeAngleFromRelativeQuat(r, u->axis2);
}

void universalGetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  info->rowCount = info->unboundedRows = 4;
  dxJointLimitMotor* lm[2] = {&u->limitMotor1, &u->limitMotor2};
  bool bLimiting[2] = {lm[0]->rotationalStopsInRange(), lm[1]->rotationalStopsInRange()};
  float fAngles[2] = {0.0f, 0.0f};
  // One call yields both angles, so it runs once, and only when at least one axis has stops that
  // can be reached.
  if (bLimiting[0] || bLimiting[1]) universalAngles(u, &fAngles[0], &fAngles[1]);
  for (int i = 0; i < 2; i++) {
    if (bLimiting[i]) {
      lm[i]->testRotationalLimit(fAngles[i]);
    } else {
      lm[i]->limitState = 0;
    }
    // A stop and a motor on the same axis share one row.
    if (lm[i]->maxForce > 0.0f || lm[i]->limitState) info->rowCount++;
  }
}

void universalGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  setBall(j, info, u->anchor1, u->anchor2);
  float ax1[4], ax2[4], p[4], t[4];
  universalAxes(u, ax1, ax2);
  // d is the cosine of the angle between the axes and serves as the error: 0 when they are
  // perpendicular, 0.5 at 60 degrees.
  float d = dDot(ax1, ax2);
  for (int i = 0; i < 3; i++) t[i] = ax2[i] - d * ax1[i];
  dCross(p, ax1, t);
  Normalize3(p);
  float* A1 = info->angular1 + 3 * info->rowStride;
  float* A2 = info->angular2 + 3 * info->rowStride;
  for (int i = 0; i < 3; i++) {
    A1[i] = p[i];
    if (jointBody2(j)) A2[i] = -p[i];
  }
  // Turning body 1 about +p brings axis 1 towards axis 2 and raises d, so the sign is minus: a
  // positive d drives the axes apart until they are perpendicular.
  info->rhs[3] = -info->stepRate * info->erp * d;
  int n = u->limitMotor1.addLimot(j, info, 4, ax1, 1);
  u->limitMotor2.addLimot(j, info, 4 + n, ax2, 1);
}

// Motors --------------------------------------------------------------------------------

void amotorInit(dxJoint* j) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  m->axisCount = 0;
  m->mode = 0;
  for (int i = 0; i < 3; i++) {
    m->axisFrame[i] = 0;
    dZero4(m->axes[i]);
    m->limitMotors[i].init(j->m_poWorld);
    m->angles[i] = 0.0f;
  }
  dZero4(m->reference1);
  dZero4(m->reference2);
}

// The world form of an axis stored in its frame.
void worldAxis(dxJoint* j, int nFrame, const float* axis, float* result) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (nFrame >= 2 && b2) {
    dMultiply0_331(result, b2->m_oRotation, axis);
  } else if (nFrame >= 1) {
    // A frame on a second body that was detached after the axis was set reads as body 1's.
    dMultiply0_331(result, b1->m_oRotation, axis);
  } else {
    for (int i = 0; i < 3; i++) result[i] = axis[i];
  }
}

void amotorGlobalAxes(dxJointAMotor* m, float* ax0, float* ax1, float* ax2) {
  dxBody* b1 = jointBody1(m);
  dxBody* b2 = jointBody2(m);
  // Euler mode ignores axisFrame: axis 0 is read in body 1's frame and axis 2 in body 2's, so
  // callers must have stored them there.
  if (m->mode == 1) {
    dMultiply0_331(ax0, b1->m_oRotation, m->axes[0]);
    if (b2) {
      dMultiply0_331(ax2, b2->m_oRotation, m->axes[2]);
    } else {
      for (int i = 0; i < 3; i++) ax2[i] = m->axes[2][i];
    }
    // The middle axis is derived from the outer two, not read from axes[1], because it must stay
    // perpendicular to both as the bodies turn. It is undefined when the outer axes are parallel,
    // where the cross product is zero.
    dCross(ax1, ax2, ax0);
    Normalize3(ax1);
    return;
  }
  float* out[3] = {ax0, ax1, ax2};
  for (int i = 0; i < m->axisCount; i++) worldAxis(m, m->axisFrame[i], m->axes[i], out[i]);
}

// Measures signed angles against the references kept by amotorSetReferences. Take axis 0 as x and
// axis 2 as z at the recorded pose, then turn body 1 by 90 degrees about x: ref1 is -y, q is -z,
// the first atan2 gets (-1, 0) and angles[0] is +pi/2.
void amotorEulerAngles(dxJointAMotor* m, const float* ax0, const float* ax1, const float* ax2) {
  dxBody* b1 = jointBody1(m);
  dxBody* b2 = jointBody2(m);
  float ref1[4], ref2[4], q[4];
  dMultiply0_331(ref1, b1->m_oRotation, m->reference1);
  if (b2) {
    dMultiply0_331(ref2, b2->m_oRotation, m->reference2);
  } else {
    for (int i = 0; i < 3; i++) ref2[i] = m->reference2[i];
  }
  dCross(q, ax0, ref1);
  m->angles[0] = -std::atan2(dDot(ax2, q), dDot(ax2, ref1));
  dCross(q, ax0, ax1);
  // The middle angle needs no reference: it is how far axis 2 leans from perpendicular to axis 0,
  // and is 0 at a right angle.
  m->angles[1] = -std::atan2(dDot(ax2, ax0), dDot(ax2, q));
  dCross(q, ax1, ax2);
  m->angles[2] = -std::atan2(dDot(ref2, ax1), dDot(ref2, q));
}

void amotorGetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  info->rowCount = info->unboundedRows = 0;
  if (m->mode == 1) {
    float ax[3][4];
    // The angles must be refreshed before the stop tests below. In axis mode nothing here measures
    // them, and the stored values are tested as they stand.
    amotorGlobalAxes(m, ax[0], ax[1], ax[2]);
    amotorEulerAngles(m, ax[0], ax[1], ax[2]);
  }
  for (int i = 0; i < m->axisCount; i++) {
    m->limitMotors[i].testRotationalLimit(m->angles[i]);
    if (m->limitMotors[i].limitState || m->limitMotors[i].maxForce > 0.0f) info->rowCount++;
  }
}

void amotorGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  float ax[3][4];
  amotorGlobalAxes(m, ax[0], ax[1], ax[2]);
  float rows[3][4];
  if (m->mode == 1) {
    // Relative spin is a sum of the three angle rates along the three axes. Each row must see one
    // rate only, so the outer rows use directions perpendicular to the other two axes: ax1 x ax2
    // cancels the rates about ax1 and ax2. The middle axis is already perpendicular to both outer
    // ones.
    dCross(rows[0], ax[1], ax[2]);
    for (int i = 0; i < 3; i++) rows[1][i] = ax[1][i];
    dCross(rows[2], ax[0], ax[1]);
  } else {
    for (int a = 0; a < 3; a++)
      for (int i = 0; i < 3; i++) rows[a][i] = ax[a][i];
  }
  int r = 0;
  // r moves on only past rows that were added, so an idle axis leaves no hole and the total
  // matches amotorGetInfo1.
  for (int i = 0; i < m->axisCount; i++) r += m->limitMotors[i].addLimot(j, info, r, rows[i], 1);
}

void lmotorInit(dxJoint* j) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  m->axisCount = 0;
  for (int i = 0; i < 3; i++) {
    m->axisFrame[i] = 0;
    dZero4(m->axes[i]);
    m->limitMotors[i].init(j->m_poWorld);
  }
  dZero4(m->offset);
}

void lmotorGetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  info->rowCount = info->unboundedRows = 0;
  for (int i = 0; i < m->axisCount; i++) {
    // The position is measured afresh here, so each stop test uses the bodies' current pose.
    m->limitMotors[i].testLinearLimit(JointGetLMotorPosition(j, i));
    if (m->limitMotors[i].limitState || m->limitMotors[i].maxForce > 0.0f) info->rowCount++;
  }
}

void lmotorGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  int r = 0;
  for (int i = 0; i < m->axisCount; i++) {
    float a[4];
    worldAxis(j, m->axisFrame[i], m->axes[i], a);
    r += m->limitMotors[i].addLimot(j, info, r, a, 0);
  }
}

// Stores a motor axis in its frame (a frame on body 2 falls back to body 1 without one).
void setMotorAxis(dxJoint* j, int* axisFrame, float (*axes)[4], int nAxis, int nFrame, float x, float y,
                  float z) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  nAxis = clampInt(nAxis, 0, 2);
  // The frame number is changed too, so that worldAxis later applies the same body's rotation as
  // the one used here.
  if (nFrame == 2 && !b2) nFrame = 1;
  axisFrame[nAxis] = nFrame;
  float r[4] = {x, y, z, 0.0f};
  if (nFrame == 1 && b1) {
    // The transposed product takes the world direction into the body's frame, so the axis follows
    // that body from now on; worldAxis reverses it.
    dMultiply1_331(axes[nAxis], b1->m_oRotation, r);
  } else if (nFrame >= 2 && b2) {
    dMultiply1_331(axes[nAxis], b2->m_oRotation, r);
  } else {
    dSet3(axes[nAxis], x, y, z);
  }
  axes[nAxis][3] = 0.0f;
  Normalize3(axes[nAxis]);
}

// Keeps axis 2 as seen from body 1 and axis 0 as seen from body 2, which makes the current pose
// the zero of the two outer angles. It reads the stored axes, so it has to run again whenever one
// changes.
void amotorSetReferences(dxJointAMotor* m) {
  dxBody* b1 = jointBody1(m);
  dxBody* b2 = jointBody2(m);
  if (!b1) return;
  float r[4];
  if (b2) {
    dMultiply0_331(r, b2->m_oRotation, m->axes[2]);
    dMultiply1_331(m->reference1, b1->m_oRotation, r);
    dMultiply0_331(r, b1->m_oRotation, m->axes[0]);
    dMultiply1_331(m->reference2, b2->m_oRotation, r);
  } else {
    dMultiply1_331(m->reference1, b1->m_oRotation, m->axes[2]);
    dMultiply0_331(m->reference2, b1->m_oRotation, m->axes[0]);
  }
}

// The axis of a motor parameter number: bits 8 and up, sign kept, clamped to 0..2.
int motorAxisOf(int nParameter) { return clampInt(nParameter >> 8, 0, 2); }

}  // namespace

// A namespace-scope const is local to its source file by default; the extern declarations in the
// header are what let other files link to these tables.
const dxJointVtable __hinge2_vtable = {sizeof(dxJointHinge2), hinge2Init, hinge2GetInfo1, hinge2GetInfo2,
                                       dJointTypeHinge2};
const dxJointVtable __universal_vtable = {sizeof(dxJointUniversal), universalInit, universalGetInfo1,
                                          universalGetInfo2, dJointTypeUniversal};
const dxJointVtable __amotor_vtable = {sizeof(dxJointAMotor), amotorInit, amotorGetInfo1, amotorGetInfo2,
                                       dJointTypeAMotor};
const dxJointVtable __lmotor_vtable = {sizeof(dxJointLMotor), lmotorInit, lmotorGetInfo1, lmotorGetInfo2,
                                       dJointTypeLMotor};

dxJoint* JointCreateHinge2(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__hinge2_vtable); }
dxJoint* JointCreateUniversal(dxWorld* w, dxJointGroup* group) {
  return createJoint(w, group, &__universal_vtable);
}
dxJoint* JointCreateAMotor(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__amotor_vtable); }
dxJoint* JointCreateLMotor(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__lmotor_vtable); }

void JointSetHinge2Anchor(dxJoint* j, float x, float y, float z) {
  dxJointHinge2* h = static_cast<dxJointHinge2*>(j);
  setAnchors(j, x, y, z, h->anchor1, h->anchor2);
  // Moving the anchor also makes the current pose the zero of the axis 1 angle.
  makeHinge2V1andV2(h);
}

// Records, in body 1's frame, two directions perpendicular to axis 1 from which
// JointGetHinge2Angle1 measures. With axis 1 at (1,0,0) and axis 2 at (0.6,0.8,0), d is 0.6, what
// remains is (0,0.8,0), frame1 becomes (0,1,0) and frame2 (0,0,1). Each early return leaves the
// earlier frame in place.
void makeHinge2V1andV2(dxJointHinge2* h) {
  dxBody* b1 = jointBody1(h);
  dxBody* b2 = jointBody2(h);
  if (!b1 || !b2) return;
  float ax1[4], ax2[4], t[4];
  dMultiply0_331(ax1, b1->m_oRotation, h->axis1);
  dMultiply0_331(ax2, b2->m_oRotation, h->axis2);
  if (dDot(ax1, ax1) == 0.0f || dDot(ax2, ax2) == 0.0f) return;
  if (ax1[0] == ax2[0] && ax1[1] == ax2[1] && ax1[2] == ax2[2]) return;
  float d = dDot(ax1, ax2);
  for (int i = 0; i < 3; i++) ax2[i] -= d * ax1[i];
  // A pair that is parallel without being equal leaves nothing perpendicular.
  if (dDot(ax2, ax2) == 0.0f) return;
  Normalize3(ax2);
  dMultiply1_331(h->frame1, b1->m_oRotation, ax2);
  dCross(t, ax1, ax2);
  dMultiply1_331(h->frame2, b1->m_oRotation, t);
}

float JointGetHinge2Angle1(dxJoint* j) {
  dxJointHinge2* h = static_cast<dxJointHinge2*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (!b1 || !b2) return 0.0f;
  float w[4], a[4];
  dMultiply0_331(w, b2->m_oRotation, h->axis2);
  dMultiply1_331(a, b1->m_oRotation, w);
  // Axis 2 as seen from body 1 lies in the frame1 direction at the recorded pose, giving 0.
  // Turning body 2 by +90 degrees about axis 1 moves it to frame2 and gives -pi/2, so the sign
  // follows body 1's turn relative to body 2.
  return -std::atan2(dDot(h->frame2, a), dDot(h->frame1, a));
}

// Must build its quaternions exactly as universalAngles does, including the swapped axes for the
// second one; any difference would show up as a constant offset in the angles the stops are tested
// on.
void universalComputeInitialRelativeRotations(dxJointUniversal* u) {
  dxBody* b1 = jointBody1(u);
  dxBody* b2 = jointBody2(u);
  if (!b1) return;
  float ax1[4], ax2[4], qc[4];
  universalAxes(u, ax1, ax2);
  quatFromAxes(qc, ax1, ax2);
  dQMultiply1(u->relRotation1, b1->m_oQuat, qc);
  quatFromAxes(qc, ax2, ax1);
  if (b2) {
    dQMultiply1(u->relRotation2, b2->m_oQuat, qc);
  } else {
    for (int i = 0; i < 4; i++) u->relRotation2[i] = qc[i];
  }
}

void JointSetUniversalAnchor(dxJoint* j, float x, float y, float z) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  setAnchors(j, x, y, z, u->anchor1, u->anchor2);
  // Setting the anchor, like setting either axis, makes the current pose the zero of both angles.
  universalComputeInitialRelativeRotations(u);
}

void JointSetUniversalAnchorX(dxJoint* j, float x, float y, float z) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  if (jointBody1(j)) {
    // The numbers go into anchor2 unconverted, and anchor1 keeps its coordinates.
    dSet3(u->anchor2, x, y, z);
    u->anchor1[3] = 0.0f;
  }
  universalComputeInitialRelativeRotations(u);
}

void JointSetUniversalAxis1(dxJoint* j, float x, float y, float z) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  // On a reversed joint the caller's first body is stored as body 2, so the caller's axis 1
  // belongs in axis2.
  if (j->m_nFlags & JOINT_REVERSE) setAxes(j, x, y, z, nullptr, u->axis2);
  else setAxes(j, x, y, z, u->axis1, nullptr);
  universalComputeInitialRelativeRotations(u);
}

void JointSetUniversalAxis2(dxJoint* j, float x, float y, float z) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  if (j->m_nFlags & JOINT_REVERSE) setAxes(j, x, y, z, u->axis1, nullptr);
  else setAxes(j, x, y, z, nullptr, u->axis2);
  universalComputeInitialRelativeRotations(u);
}

void JointGetUniversalAnchor(dxJoint* j, float* result) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  getAnchorInCallerOrder(j, result, u->anchor1, u->anchor2, 0);
}

void JointGetUniversalAnchor2(dxJoint* j, float* result) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  getAnchorInCallerOrder(j, result, u->anchor1, u->anchor2, 1);
}

void JointSetUniversalParam(dxJoint* j, int nParameter, float fValue) {
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  // 0x102 sets parameter 2 of the second axis. Other numbers go to the first axis whole, so 0x202
  // arrives as 514, outside the range that set accepts, and is ignored.
  if ((nParameter & 0xFF00) == 0x100) {
    u->limitMotor2.set(nParameter & 0xFF, fValue);
  } else {
    u->limitMotor1.set(nParameter, fValue);
  }
}

void JointSetAMotorNumAxes(dxJoint* j, int nCount) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  // Euler mode needs all three axes, so the requested count is overridden there.
  m->axisCount = (m->mode == 1) ? 3 : clampInt(nCount, 0, 3);
}

void JointSetAMotorAxis(dxJoint* j, int nAxis, int nFrame, float x, float y, float z) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  setMotorAxis(j, m->axisFrame, m->axes, nAxis, nFrame, x, y, z);
  if (m->mode == 1) amotorSetReferences(m);
}

void JointSetAMotorMode(dxJoint* j, int nMode) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  // Values other than 1 act as axis mode. Leaving Euler mode keeps the count of 3 and the last
  // computed angles, which the stop tests go on using.
  m->mode = nMode;
  if (nMode == 1) {
    m->axisCount = 3;
    amotorSetReferences(m);
  }
}

void JointSetAMotorParam(dxJoint* j, int nParameter, float fValue) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  // The low byte picks the parameter and the bits above it the axis: 0x105 is parameter 5 of axis
  // 1, and 0x305 is clamped to axis 2.
  m->limitMotors[motorAxisOf(nParameter)].set(nParameter & 0xFF, fValue);
}

float JointGetAMotorParam(dxJoint* j, int nParameter) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  return m->limitMotors[motorAxisOf(nParameter)].get(nParameter & 0xFF);
}

float JointGetAMotorAngle(dxJoint* j, int nAxis) {
  // Returns the stored angle without measuring; in Euler mode it is as old as the last
  // amotorGetInfo1 or JointComputeAMotorAngles.
  return static_cast<dxJointAMotor*>(j)->angles[clampInt(nAxis, 0, 2)];
}

void JointComputeAMotorAngles(dxJoint* j) {
  dxJointAMotor* m = static_cast<dxJointAMotor*>(j);
  if (m->mode != 1) return;
  float ax[3][4];
  amotorGlobalAxes(m, ax[0], ax[1], ax[2]);
  amotorEulerAngles(m, ax[0], ax[1], ax[2]);
}

void JointSetLMotorNumAxes(dxJoint* j, int nCount) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  // Besides the count, this call records the zero position for all axes, so it has to be repeated
  // after attaching other bodies. Without body 1 only the count changes.
  m->axisCount = clampInt(nCount, 0, 3);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (!b1) return;
  if (b2) {
    float c[4];
    for (int i = 0; i < 3; i++) c[i] = b1->m_vecPosition[i] - b2->m_vecPosition[i];
    // With two bodies the offset is their separation in body 1's frame; with one it is body 1's
    // world position. The two forms are not interchangeable.
    dMultiply1_331(m->offset, b1->m_oRotation, c);
    m->offset[3] = 0.0f;
  } else {
    for (int i = 0; i < 4; i++) m->offset[i] = b1->m_vecPosition[i];
  }
}

void JointSetLMotorAxis(dxJoint* j, int nAxis, int nFrame, float x, float y, float z) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  setMotorAxis(j, m->axisFrame, m->axes, nAxis, nFrame, x, y, z);
}

void JointSetLMotorParam(dxJoint* j, int nParameter, float fValue) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  m->limitMotors[motorAxisOf(nParameter)].set(nParameter & 0xFF, fValue);
}

float JointGetLMotorPosition(dxJoint* j, int nAxis) {
  dxJointLMotor* m = static_cast<dxJointLMotor*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  nAxis = clampInt(nAxis, 0, 2);
  float a[4], d[4];
  worldAxis(j, m->axisFrame[nAxis], m->axes[nAxis], a);
  if (b2) {
    // The offset was recorded in body 1's frame, so it is applied with body 1's rotation:
    // the position stays 0 at the recorded pose whatever the bodies' orientations.
    float o[4];
    dMultiply0_331(o, b1->m_oRotation, m->offset);
    // With no rotation and body 2 at the origin, an offset recorded with body 1 at (2,0,0) gives d
    // = (3,0,0) once body 1 is at (5,0,0), a position of 3 along x.
    for (int i = 0; i < 3; i++) d[i] = b1->m_vecPosition[i] - o[i] - b2->m_vecPosition[i];
  } else {
    for (int i = 0; i < 3; i++) d[i] = b1->m_vecPosition[i] - m->offset[i];
  }
  return dDot(a, d);
}

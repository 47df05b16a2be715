/*
 * Turns ball, hinge, slider, fixed and contact joints into constraint rows for a solver. For each
 * kind the first pass counts the rows and, for hinge and slider, tests the stops; the second fills
 * in the Jacobian, right-hand side and limits, using the limit state the first pass left behind. A
 * row compares the motion of body 1 with that of body 2 along one direction and asks for the speed
 * in rhs. The setters measure from the bodies' current pose, so the bodies must be attached and
 * placed before them. Where there is no second body, its anchor, axis or offset is held in world
 * space.
 */
#include "physics/core/JointKinds.h"
#include "core/FastMath.h"

#include "core/math/MathUtil.h"
#include "physics/Body.h"

#include <cmath>

namespace {

const float kKindPi = 3.14159265f;

float* rowOf(float* block, const dxJoint::Info2* info, int nRow) { return block + nRow * info->rowStride; }

// Rows r..r+2 of the block: the cross-product matrix of a, negated when bNegate.
void setCrossRows(float* block, const dxJoint::Info2* info, int r, const float* a, bool bNegate) {
  // Row i times a vector v gives component i of a x v. A spin w moves a point at arm a by w x a,
  // which is -(a x w); that is why setBall asks for the negated form for body 1.
  float s = bNegate ? -1.0f : 1.0f;
  float* r0 = rowOf(block, info, r);
  float* r1 = rowOf(block, info, r + 1);
  float* r2 = rowOf(block, info, r + 2);
  r0[0] = 0.0f;        r0[1] = -a[2] * s;  r0[2] = a[1] * s;
  r1[0] = a[2] * s;    r1[1] = 0.0f;       r1[2] = -a[0] * s;
  r2[0] = -a[1] * s;   r2[1] = a[0] * s;   r2[2] = 0.0f;
}

void setIdentityRows(float* block, const dxJoint::Info2* info, int r, float s) {
  for (int i = 0; i < 3; i++) {
    float* row = rowOf(block, info, r + i);
    for (int k = 0; k < 3; k++) row[k] = (i == k) ? s : 0.0f;
  }
}

void ballInit(dxJoint* j) {
  dxJointBall* b = static_cast<dxJointBall*>(j);
  dZero4(b->anchor1);
  dZero4(b->anchor2);
}

void ballGetInfo1(dxJoint*, dxJoint::Info1* info) {
  info->rowCount = 3;
  info->unboundedRows = 3;
}

void ballGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  // The overrides belong to this joint only: the solver sets erp afresh for every joint.
  if (j->m_fERP >= 0.0f) info->erp = j->m_fERP;
  // The overrides must be in place before setBall, which multiplies its position error by
  // info->erp. A negative value leaves what the solver passed in.
  if (j->m_fCFM >= 0.0f)
    for (int i = 0; i < 3; i++) info->cfm[i] = j->m_fCFM;
  dxJointBall* b = static_cast<dxJointBall*>(j);
  setBall(j, info, b->anchor1, b->anchor2);
}

void hingeInit(dxJoint* j) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  dZero4(h->anchor1);
  dZero4(h->anchor2);
  dSet3(h->axis1, 1, 0, 0);
  dSet3(h->axis2, 1, 0, 0);
  dZero4(h->relRotation);
  h->limitMotor.init(j->m_poWorld);
}

void hingeGetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  info->unboundedRows = 5;
  // Five rows leave one turn free. The sixth, on that free axis, is shared by the motor and the
  // stop, so having both still adds one row.
  info->rowCount = h->limitMotor.maxForce > 0.0f ? 6 : 5;
  if (h->limitMotor.rotationalStopsInRange()) {
    // The test belongs in this pass: it decides the row count, and addLimot later reads the
    // limitState and limitError it leaves.
    h->limitMotor.testRotationalLimit(JointGetHingeAngle(j));
    if (h->limitMotor.limitState) info->rowCount = 6;
  } else {
    // A state left from an earlier step would make addLimot write a sixth row that was not counted
    // here.
    h->limitMotor.limitState = 0;
  }
}

void hingeGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  setBall(j, info, h->anchor1, h->anchor2);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  float ax1[4], p[4], q[4];
  dMultiply0_331(ax1, b1->m_oRotation, h->axis1);
  // p and q span the plane across the hinge axis. Rows 3 and 4 stop relative spin about these two,
  // which leaves spin about ax1 as the free one.
  dPlaneSpace(ax1, p, q);
  float* a1r3 = rowOf(info->angular1, info, 3);
  float* a1r4 = rowOf(info->angular1, info, 4);
  for (int k = 0; k < 3; k++) {
    a1r3[k] = p[k];
    a1r4[k] = q[k];
  }
  if (b2) {
    float* a2r3 = rowOf(info->angular2, info, 3);
    float* a2r4 = rowOf(info->angular2, info, 4);
    for (int k = 0; k < 3; k++) {
      a2r3[k] = -p[k];
      a2r4[k] = -q[k];
    }
  }
  float ax2[4], b[4];
  if (b2) {
    dMultiply0_331(ax2, b2->m_oRotation, h->axis2);
  } else {
    for (int k = 0; k < 3; k++) ax2[k] = h->axis2[k];
  }
  // The cross product is the turn that brings body 1's axis onto body 2's, its length the sine of
  // the angle between them. With ax1 = (1, 0, 0) and ax2 = (0.995, 0.0998, 0), b is (0, 0,
  // 0.0998); p is (0, 1, 0) and q is (0, 0, 1), so only row 4 gets a correction, 1.2 per second
  // for a stepRate of 60 and an erp of 0.2.
  dCross(b, ax1, ax2);
  float k = info->stepRate * info->erp;
  info->rhs[3] = k * dDot(b, p);
  info->rhs[4] = k * dDot(b, q);
  h->limitMotor.addLimot(j, info, 5, ax1, 1);
}

void sliderInit(dxJoint* j) {
  dxJointSlider* s = static_cast<dxJointSlider*>(j);
  dSet3(s->axis1, 1, 0, 0);
  dZero4(s->relRotation);
  dZero4(s->offset);
  s->limitMotor.init(j->m_poWorld);
}

void sliderGetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointSlider* s = static_cast<dxJointSlider*>(j);
  dxJointLimitMotor& lm = s->limitMotor;
  info->unboundedRows = 5;
  info->rowCount = lm.maxForce > 0.0f ? 6 : 5;
  // Cleared before the condition, since the stops are tested only when at least one is finite and
  // they are not crossed; otherwise an old state would survive.
  lm.limitState = 0;
  if ((lm.loStop > -dInfinity() || lm.hiStop < dInfinity()) && lm.loStop <= lm.hiStop) {
    lm.testLinearLimit(JointGetSliderPosition(j));
    if (lm.limitState) info->rowCount = 6;
  }
}

void sliderGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointSlider* s = static_cast<dxJointSlider*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  // Rows 0 to 2 lock the relative orientation, leaving rows 3 and 4 to stop movement across the
  // axis.
  setFixedOrientation(j, info, s->relRotation, 0);
  float ax1[4], p[4], q[4];
  dMultiply0_331(ax1, b1->m_oRotation, s->axis1);
  dPlaneSpace(ax1, p, q);
  float* l1r3 = rowOf(info->linear1, info, 3);
  float* l1r4 = rowOf(info->linear1, info, 4);
  for (int k = 0; k < 3; k++) {
    l1r3[k] = p[k];
    l1r4[k] = q[k];
  }
  float k = info->stepRate * info->erp;
  if (b2) {
    float c[4], tmp[4];
    // c runs from body 1 to body 2. Equal and opposite pushes along p at the two centres form a
    // couple about c; giving each body half of c x p cancels it, so the row adds no net spin to
    // the pair.
    for (int i = 0; i < 3; i++) c[i] = b2->m_vecPosition[i] - b1->m_vecPosition[i];
    float* rows[2] = {p, q};
    for (int r = 0; r < 2; r++) {
      dCross(tmp, c, rows[r]);
      float* a1 = rowOf(info->angular1, info, 3 + r);
      float* a2 = rowOf(info->angular2, info, 3 + r);
      float* l2 = rowOf(info->linear2, info, 3 + r);
      for (int i = 0; i < 3; i++) {
        a1[i] = a2[i] = 0.5f * tmp[i];
        l2[i] = -rows[r][i];
      }
    }
    float o[4];
    dMultiply0_331(o, b2->m_oRotation, s->offset);
    // c is reused only after the cross products above are done, and now becomes the position
    // error. If body 1 was set at (2, 0, 0) from body 2 and is now at (3, 0.1, 0), c is (-1, -0.1,
    // 0): on an x axis the slide of 1 is ignored, and p = (0, 1, 0) gives a pull of -0.1 k.
    for (int i = 0; i < 3; i++) c[i] += o[i];
    info->rhs[3] = k * dDot(p, c);
    info->rhs[4] = k * dDot(q, c);
  } else {
    float o[4];
    // With one body the offset is the world position it had when the axis was set.
    for (int i = 0; i < 3; i++) o[i] = s->offset[i] - b1->m_vecPosition[i];
    info->rhs[3] = k * dDot(p, o);
    info->rhs[4] = k * dDot(q, o);
  }
  s->limitMotor.addLimot(j, info, 5, ax1, 0);
}

void fixedInit(dxJoint* j) {
  dxJointFixed* f = static_cast<dxJointFixed*>(j);
  dZero4(f->relRotation);
  dZero4(f->offset);
}

void fixedGetInfo1(dxJoint*, dxJoint::Info1* info) {
  info->rowCount = 6;
  info->unboundedRows = 6;
}

void fixedGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  // Both setFixedOrientation and k below read info->erp, so the override has to come first. Hinge,
  // slider and contact rows do not look at these two fields.
  if (j->m_fERP >= 0.0f) info->erp = j->m_fERP;
  if (j->m_fCFM >= 0.0f)
    for (int i = 0; i < 6; i++) info->cfm[i] = j->m_fCFM;
  dxJointFixed* f = static_cast<dxJointFixed*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  setFixedOrientation(j, info, f->relRotation, 3);
  setIdentityRows(info->linear1, info, 0, 1.0f);
  float k = info->stepRate * info->erp;
  if (b2) {
    float o[4];
    dMultiply0_331(o, b1->m_oRotation, f->offset);
    // o is where body 1 should stand relative to body 2, and it turns with body 1. Keeping p1 - p2
    // = o means v1 - v2 + o x w1 = 0, hence the positive cross matrix and nothing in body 2's
    // angular part.
    setCrossRows(info->angular1, info, 0, o, false);
    setIdentityRows(info->linear2, info, 0, -1.0f);
    for (int i = 0; i < 3; i++) info->rhs[i] = k * (b2->m_vecPosition[i] - b1->m_vecPosition[i] + o[i]);
  } else {
    for (int i = 0; i < 3; i++) info->rhs[i] = k * (f->offset[i] - b1->m_vecPosition[i]);
  }
}

void contactInit(dxJoint*) {}

void contactGetInfo1(dxJoint* j, dxJoint::Info1* info) {
  dxJointContact* c = static_cast<dxJointContact*>(j);
  dSurfaceParameters& s = c->surface;
  // Negative friction is written back as 0 in the joint itself, so the second pass sees the
  // corrected value when it sets the limits.
  if (s.friction < 0.0f) s.friction = 0.0f;
  info->rowCount = 1;
  info->unboundedRows = 0;
  if (s.mode & dContactMu2) {
    if (s.friction > 0.0f) info->rowCount++;
    if (s.friction2 < 0.0f) s.friction2 = 0.0f;
    if (s.friction2 > 0.0f) info->rowCount++;
    // Infinite friction has no bound to reach, so its row counts as unbounded. Without dContactMu2
    // a finite friction of 0.5 gives 3 rows with 0 unbounded, and an infinite one 3 rows with 2
    // unbounded.
    if (s.friction == dInfinity()) info->unboundedRows++;
    if (s.friction2 == dInfinity()) info->unboundedRows++;
  } else {
    if (s.friction > 0.0f) info->rowCount += 2;
    if (s.friction == dInfinity()) info->unboundedRows += 2;
  }
}

// One contact row on direction d: J = (d, c1 x d) and (-d, -(c2 x d)).
void contactRow(dxJoint::Info2* info, int nRow, const float* d, const float* c1, const float* c2, bool bSecond) {
  float* l1 = rowOf(info->linear1, info, nRow);
  float* a1 = rowOf(info->angular1, info, nRow);
  float t[4];
  dCross(t, c1, d);
  for (int i = 0; i < 3; i++) {
    l1[i] = d[i];
    a1[i] = t[i];
  }
  // With no second body its half of the row is left untouched.
  if (!bSecond) return;
  float* l2 = rowOf(info->linear2, info, nRow);
  float* a2 = rowOf(info->angular2, info, nRow);
  dCross(t, c2, d);
  for (int i = 0; i < 3; i++) {
    l2[i] = -d[i];
    a2[i] = -t[i];
  }
}

void contactGetInfo2(dxJoint* j, dxJoint::Info2* info) {
  dxJointContact* c = static_cast<dxJointContact*>(j);
  const dSurfaceParameters& s = c->surface;
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  c->rowsUsed = 3;
  float n[4] = {c->contact.normal[0], c->contact.normal[1], c->contact.normal[2], 0.0f};
  // When the bodies were swapped on attachment the normal is turned round to suit the body now in
  // node 0. The copy is flipped, not the stored contact, so calling this again gives the same
  // result.
  if (j->m_nFlags & JOINT_REVERSE) {
    for (int i = 0; i < 3; i++) n[i] = -n[i];
  }
  float c1[4] = {0, 0, 0, 0}, c2[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; i++) {
    c1[i] = c->contact.pos[i] - b1->m_vecPosition[i];
    if (b2) c2[i] = c->contact.pos[i] - b2->m_vecPosition[i];
  }
  contactRow(info, 0, n, c1, c2, b2 != nullptr);
  float erp = (s.mode & dContactSoftERP) ? s.contactERP : info->erp;
  // A small overlap is tolerated without correction, so a resting contact is not pushed fully
  // apart and lost. The speed that removes the rest is capped, which keeps a deep overlap from
  // throwing the bodies apart.
  float depth = c->contact.depth - kContactDepthAllowance;
  if (depth < 0.0f) depth = 0.0f;
  info->rhs[0] = std::fmin(info->stepRate * erp * depth, kContactMaxCorrection);
  if (s.mode & dContactSoftCFM) info->cfm[0] = s.contactCFM;
  if (s.mode & dContactBounce) {
    // Reads row 0 back, so it must follow contactRow. fOut is the separating speed along the
    // normal, negative while the bodies approach. With a bounce of 0.5 and fOut = -4 the target is
    // 2, and it replaces the depth correction only when it is larger. A negative bounceVelocity
    // turns bouncing off.
    float fOut = dDot(rowOf(info->linear1, info, 0), b1->m_vecLinearVel) +
                 dDot(rowOf(info->angular1, info, 0), b1->m_vecAngularVel);
    if (b2) {
      fOut += dDot(rowOf(info->linear2, info, 0), b2->m_vecLinearVel) +
              dDot(rowOf(info->angular2, info, 0), b2->m_vecAngularVel);
    }
    if (s.bounceVelocity >= 0.0f && -fOut > s.bounceVelocity) {
      float fBounce = -s.bounce * fOut;
      if (fBounce > info->rhs[0]) info->rhs[0] = fBounce;
    }
  }
  // The normal row may push the bodies apart but not pull them together.
  info->lowBound[0] = 0.0f;
  info->highBound[0] = dInfinity();
  float t1[4], t2[4];
  // A given direction is used as it stands, so it should be a unit vector across the normal; t2
  // gets its length and direction from it.
  if (s.mode & dContactFDir1) {
    for (int i = 0; i < 3; i++) t1[i] = c->frictionDir1[i];
    dCross(t2, n, t1);
  } else {
    dPlaneSpace(n, t1, t2);
  }
  contactRow(info, 1, t1, c1, c2, b2 != nullptr);
  if (s.mode & dContactMotion1) info->rhs[1] = s.surfaceSpeed1;
  info->lowBound[1] = -s.friction;
  info->highBound[1] = s.friction;
  // Index 0 ties this friction row to the normal row; without the flag the index stays as it was
  // passed in, and the limits are plain numbers.
  if (s.mode & dContactApprox1_1) info->frictionIndex[1] = 0;
  if (s.mode & dContactSlip1) info->cfm[1] = s.frictionCFM1;
  contactRow(info, 2, t2, c1, c2, b2 != nullptr);
  if (s.mode & dContactMotion2) info->rhs[2] = s.surfaceSpeed2;
  // The second direction has its own coefficient only under dContactMu2; otherwise both share the
  // first.
  float fMu = (s.mode & dContactMu2) ? s.friction2 : s.friction;
  info->lowBound[2] = -fMu;
  info->highBound[2] = fMu;
  if (s.mode & dContactApprox1_2) info->frictionIndex[2] = 0;
  if (s.mode & dContactSlip2) info->cfm[2] = s.frictionCFM2;
}

}  // namespace

// createJoint allocates the size given here and runs the init, and JointGetType returns the
// number. The size must be that of the full kind, since the functions cast the common record to
// it.
const dxJointVtable __ball_vtable = {sizeof(dxJointBall), ballInit, ballGetInfo1, ballGetInfo2, dJointTypeBall};
const dxJointVtable __hinge_vtable = {sizeof(dxJointHinge), hingeInit, hingeGetInfo1, hingeGetInfo2,
                                      dJointTypeHinge};
const dxJointVtable __slider_vtable = {sizeof(dxJointSlider), sliderInit, sliderGetInfo1, sliderGetInfo2,
                                       dJointTypeSlider};
const dxJointVtable __contact_vtable = {sizeof(dxJointContact), contactInit, contactGetInfo1, contactGetInfo2,
                                        dJointTypeContact};
const dxJointVtable __fixed_vtable = {sizeof(dxJointFixed), fixedInit, fixedGetInfo1, fixedGetInfo2,
                                      dJointTypeFixed};

dxJoint* JointCreateBall(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__ball_vtable); }
dxJoint* JointCreateHinge(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__hinge_vtable); }
dxJoint* JointCreateSlider(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__slider_vtable); }
dxJoint* JointCreateFixed(dxWorld* w, dxJointGroup* group) { return createJoint(w, group, &__fixed_vtable); }

// Starts with motor and stops both off: no force, and stops at infinity. The softness and stop
// correction are copied from the world, so later changes to the world's values do not reach this
// motor.
void dxJointLimitMotor::init(dxWorld* w) {
  velocity = 0.0f;
  maxForce = 0.0f;
  loStop = -dInfinity();
  hiStop = dInfinity();
  awayFactor = 1.0f;
  normalCFM = w->m_fCFM;
  stopERP = w->m_fERP;
  stopCFM = w->m_fCFM;
  bounce = 0.0f;
  limitState = 0;
  limitError = 0.0f;
}

// A negative force and an awayFactor outside 0 to 1 are ignored and the old value stays; an
// unknown number does nothing. The numbering must match get. Stops are not checked against each
// other here: crossed ones switch the limit off when it is tested.
void dxJointLimitMotor::set(int nParameter, float fValue) {
  switch (nParameter) {
    case 0: loStop = fValue; break;
    case 1: hiStop = fValue; break;
    case 2: velocity = fValue; break;
    case 3: if (fValue >= 0.0f) maxForce = fValue; break;
    case 4: if (fValue >= 0.0f && fValue <= 1.0f) awayFactor = fValue; break;
    case 5: bounce = fValue; break;
    case 6: normalCFM = fValue; break;
    case 7: stopERP = fValue; break;
    case 8: stopCFM = fValue; break;
    default: break;
  }
}

float dxJointLimitMotor::get(int nParameter) const {
  switch (nParameter) {
    case 0: return loStop;
    case 1: return hiStop;
    case 2: return velocity;
    case 3: return maxForce;
    case 4: return awayFactor;
    case 5: return bounce;
    case 6: return normalCFM;
    case 7: return stopERP;
    case 8: return stopCFM;
    default: return 0.0f;
  }
}

// The hinge angle lies between -pi and pi, so stops at infinity on both sides need no test. One
// usable stop is enough: lo = -1 with hi at infinity passes, while lo = 1 with hi = -1 is crossed
// and fails.
bool dxJointLimitMotor::rotationalStopsInRange() const {
  return (loStop >= -kKindPi || hiStop <= kKindPi) && loStop <= hiStop;
}

// State 1 is the low stop and 2 the high one, and exactly on a stop counts as reached. The error
// keeps its sign: an angle of -1.2 with a low stop at -1 gives -0.2. When the stops are equal one
// of the two states results, which addLimot uses to lock the axis. In state 0 the error is left as
// it was and must not be read.
void dxJointLimitMotor::testRotationalLimit(float fAngle) {
  if (fAngle <= loStop) {
    limitState = 1;
    limitError = wrapPi(fAngle - loStop);
  } else if (fAngle >= hiStop) {
    limitState = 2;
    limitError = wrapPi(fAngle - hiStop);
  } else {
    limitState = 0;
  }
}

// Same states and signs as for the angle, but a distance does not wrap round.
void dxJointLimitMotor::testLinearLimit(float fPosition) {
  if (fPosition <= loStop) {
    limitState = 1;
    limitError = fPosition - loStop;
  } else if (fPosition >= hiStop) {
    limitState = 2;
    limitError = fPosition - hiStop;
  } else {
    limitState = 0;
  }
}

// Fills the one row shared by motor and stop, and returns 0 without touching it when neither is
// active. The limit state must come from this step's first pass, where the row was counted.
int dxJointLimitMotor::addLimot(dxJoint* j, dxJoint::Info2* info, int nRow, const float* axis, int bRotational) {
  bool bPowered = maxForce > 0.0f;
  if (!bPowered && limitState == 0) return 0;
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  float* J1 = rowOf(bRotational ? info->angular1 : info->linear1, info, nRow);
  float* J2 = rowOf(bRotational ? info->angular2 : info->linear2, info, nRow);
  for (int i = 0; i < 3; i++) {
    J1[i] = axis[i];
    if (b2) J2[i] = -axis[i];
  }
  float t[4] = {0, 0, 0, 0};
  // A push along the axis at two separate centres would make a couple. As in the slider's rows 3
  // and 4, each body takes half of the lever arm's share to cancel it.
  if (!bRotational && b2) {
    float c[4];
    for (int i = 0; i < 3; i++) c[i] = 0.5f * (b2->m_vecPosition[i] - b1->m_vecPosition[i]);
    dCross(t, c, axis);
    float* A1 = rowOf(info->angular1, info, nRow);
    float* A2 = rowOf(info->angular2, info, nRow);
    for (int i = 0; i < 3; i++) A1[i] = A2[i] = t[i];
  }
  // Equal stops lock the axis, so a motor has nothing to drive.
  if (limitState && loStop == hiStop) bPowered = false;
  if (bPowered) {
    info->cfm[nRow] = normalCFM;
    // Away from the stops the row is a plain motor: reach the wanted speed with no more than
    // maxForce either way.
    if (!limitState) {
      info->rhs[nRow] = velocity;
      info->lowBound[nRow] = -maxForce;
      info->highBound[nRow] = maxForce;
    } else {
      // At a stop the motor pushes the bodies directly; the stop row keeps them apart.
      float f = maxForce;
      // f is the push on body 2, and body 1 gets the opposite. At zero wanted speed the motor
      // presses into the stop it rests on. Driving away from a stop is scaled down: with maxForce
      // 10, awayFactor 0.5 and a positive velocity at the low stop, f is -5, so body 1 gets 5
      // along the axis and body 2 gets -5.
      if (velocity > 0.0f || (velocity == 0.0f && limitState == 2)) f = -f;
      if ((limitState == 1 && velocity > 0.0f) || (limitState == 2 && velocity < 0.0f)) f *= awayFactor;
      if (bRotational) {
        BodyAddTorque(b1, -f * axis[0], -f * axis[1], -f * axis[2]);
        if (b2) BodyAddTorque(b2, f * axis[0], f * axis[1], f * axis[2]);
      } else {
        BodyAddForce(b1, -f * axis[0], -f * axis[1], -f * axis[2]);
        if (b2) {
          BodyAddForce(b2, f * axis[0], f * axis[1], f * axis[2]);
          // These torques match the angular parts filled above; both have the same sign because
          // both bodies carry the same t.
          BodyAddTorque(b1, -f * t[0], -f * t[1], -f * t[2]);
          BodyAddTorque(b2, -f * t[0], -f * t[1], -f * t[2]);
        }
      }
    }
  }
  if (limitState) {
    // The minus turns the error into a return speed: at -0.2 past the low stop, a stepRate of 60
    // and a stopERP of 0.2 give 2.4 along the axis. This replaces the motor's rhs and CFM, since
    // the stop owns the row now.
    info->rhs[nRow] = -info->stepRate * stopERP * limitError;
    info->cfm[nRow] = stopCFM;
    if (loStop == hiStop) {
      info->lowBound[nRow] = -dInfinity();
      info->highBound[nRow] = dInfinity();
    } else {
      // A stop pushes one way only: the low one along the axis, the high one against it. Equal
      // stops, above, hold in both directions.
      if (limitState == 1) {
        info->lowBound[nRow] = 0.0f;
        info->highBound[nRow] = dInfinity();
      } else {
        info->lowBound[nRow] = -dInfinity();
        info->highBound[nRow] = 0.0f;
      }
      if (bounce > 0.0f) {
        const float* v1 = bRotational ? b1->m_vecAngularVel : b1->m_vecLinearVel;
        // v is the relative speed along the axis. At the low stop, v = -3 and bounce 0.5 give 1.5,
        // used only if it beats the correction already in rhs; the high stop mirrors the signs.
        float v = dDot(axis, v1);
        if (b2) v -= dDot(axis, bRotational ? b2->m_vecAngularVel : b2->m_vecLinearVel);
        float fBounce = -bounce * v;
        if (limitState == 1 && v < 0.0f && fBounce > info->rhs[nRow]) info->rhs[nRow] = fBounce;
        if (limitState == 2 && v > 0.0f && fBounce < info->rhs[nRow]) info->rhs[nRow] = fBounce;
      }
    }
  }
  return 1;
}

// Stores one world point in the frame of each body, so that the two copies agree now and drift
// apart only as the joint is strained. With no body attached just the fourth elements are cleared.
void setAnchors(dxJoint* j, float x, float y, float z, float* anchor1, float* anchor2) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (b1) {
    float q[4] = {x - b1->m_vecPosition[0], y - b1->m_vecPosition[1], z - b1->m_vecPosition[2], 0.0f};
    dMultiply1_331(anchor1, b1->m_oRotation, q);
    if (b2) {
      q[0] = x - b2->m_vecPosition[0];
      q[1] = y - b2->m_vecPosition[1];
      q[2] = z - b2->m_vecPosition[2];
      dMultiply1_331(anchor2, b2->m_oRotation, q);
    } else {
      dSet3(anchor2, x, y, z);
    }
  }
  anchor1[3] = 0.0f;
  anchor2[3] = 0.0f;
}

// Takes a world direction into each body's frame. Either output may be null; the slider keeps just
// the first axis. With no body attached nothing is written.
void setAxes(dxJoint* j, float x, float y, float z, float* axis1, float* axis2) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (!b1) return;
  float q[4] = {x, y, z, 0.0f};
  Normalize3(q);
  if (axis1) {
    dMultiply1_331(axis1, b1->m_oRotation, q);
    axis1[3] = 0.0f;
  }
  if (axis2) {
    if (b2) {
      dMultiply1_331(axis2, b2->m_oRotation, q);
      axis2[3] = 0.0f;
    } else {
      dSet3(axis2, x, y, z);
    }
  }
}

// Leaves result untouched when no body is attached.
void getAnchor(dxJoint* j, float* result, const float* anchor1) {
  dxBody* b1 = jointBody1(j);
  if (!b1) return;
  dMultiply0_331(result, b1->m_oRotation, anchor1);
  for (int i = 0; i < 3; i++) result[i] += b1->m_vecPosition[i];
}

void getAnchor2(dxJoint* j, float* result, const float* anchor2) {
  dxBody* b2 = jointBody2(j);
  if (b2) {
    dMultiply0_331(result, b2->m_oRotation, anchor2);
    for (int i = 0; i < 3; i++) result[i] += b2->m_vecPosition[i];
  } else {
    // Without a second body anchor2 already is a world point.
    for (int i = 0; i < 3; i++) result[i] = anchor2[i];
  }
}

// Roles follow the order the caller attached the bodies in. After attaching (null, B), B is body 1
// internally, so role 0 turns into 1 and returns the world point, and role 1 returns the point on
// B.
void getAnchorInCallerOrder(dxJoint* j, float* result, const float* anchor1, const float* anchor2, int nRole) {
  if (j->m_nFlags & JOINT_REVERSE) nRole = 1 - nRole;
  if (nRole == 0) getAnchor(j, result, anchor1);
  else getAnchor2(j, result, anchor2);
}

// Builds two unit vectors across the unit vector n, with q = n x p. It divides by the length of
// n's y-z part or its x-y part, chosen so that the squared length a stays at about one half or
// more and never nears zero. For n = (0, 0, 1), p is (0, -1, 0) and q is (1, 0, 0).
void dPlaneSpace(const float* n, float* p, float* q) {
  if (std::fabs(n[2]) > 0.7071067f) {
    float a = n[1] * n[1] + n[2] * n[2];
    float s = 1.0f / sqrtfWii(a);
    p[0] = 0.0f;
    p[1] = -n[2] * s;
    p[2] = n[1] * s;
    q[0] = a * s;
    q[1] = -n[0] * p[2];
    q[2] = n[0] * p[1];
  } else {
    float a = n[0] * n[0] + n[1] * n[1];
    float s = 1.0f / sqrtfWii(a);
    p[0] = -n[1] * s;
    p[1] = n[0] * s;
    p[2] = 0.0f;
    q[0] = -n[2] * p[1];
    q[1] = n[2] * p[0];
    q[2] = a * s;
  }
}

// Rows 0 to 2 hold the two anchor points together: both are taken to world space, and the gap
// between them, times k, becomes the closing speed. A gap of 0.01 with a stepRate of 60 and an erp
// of 0.2 asks for 0.12. Body 1 must exist.
void setBall(dxJoint* j, dxJoint::Info2* info, const float* anchor1, const float* anchor2) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  float k = info->stepRate * info->erp;
  setIdentityRows(info->linear1, info, 0, 1.0f);
  float a1[4];
  dMultiply0_331(a1, b1->m_oRotation, anchor1);
  setCrossRows(info->angular1, info, 0, a1, true);
  if (b2) {
    setIdentityRows(info->linear2, info, 0, -1.0f);
    float a2[4];
    dMultiply0_331(a2, b2->m_oRotation, anchor2);
    setCrossRows(info->angular2, info, 0, a2, false);
    for (int i = 0; i < 3; i++) info->rhs[i] = k * (a2[i] + b2->m_vecPosition[i] - a1[i] - b1->m_vecPosition[i]);
  } else {
    for (int i = 0; i < 3; i++) info->rhs[i] = k * (anchor2[i] - a1[i] - b1->m_vecPosition[i]);
  }
}

void setFixedOrientation(dxJoint* j, dxJoint::Info2* info, const float* relRotation, int nFirstRow) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  setIdentityRows(info->angular1, info, nFirstRow, 1.0f);
  if (b2) setIdentityRows(info->angular2, info, nFirstRow, -1.0f);
  float qerr[4], e[4];
  if (b2) {
    float qcross[4];
    // qerr is the turn from the recorded relative rotation to the present one, seen in body 1's
    // frame; it is the identity while the joint is unstrained.
    dQMultiply1(qcross, b1->m_oQuat, b2->m_oQuat);
    dQMultiply2(qerr, qcross, relRotation);
  } else {
    dQMultiply3(qerr, b1->m_oQuat, relRotation);
  }
  // q and -q are the same rotation, so the sign with the shorter way round is taken. Only the
  // vector part is used below, so qerr[0] can stay as it is.
  if (qerr[0] < 0.0f) {
    for (int i = 1; i < 4; i++) qerr[i] = -qerr[i];
  }
  dMultiply0_331(e, b1->m_oRotation, qerr + 1);
  float k = info->stepRate * info->erp;
  // The vector part is the sine of half the angle times the axis, so doubling it gives the angle
  // for small errors: 0.1 radians gives about 0.05, doubled back to 0.1.
  for (int i = 0; i < 3; i++) info->rhs[nFirstRow + i] = 2.0f * k * e[i];
}

// Records the present relative rotation as the rest pose. With one body the world stands in for
// body 2 with no rotation, which leaves just the inverse of body 1's quaternion.
void setRelativeRotation(dxJoint* j, float* relRotation) {
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (!b1) return;
  if (b2) {
    dQMultiply1(relRotation, b1->m_oQuat, b2->m_oQuat);
  } else {
    const float* q = b1->m_oQuat;
    relRotation[0] = q[0];
    relRotation[1] = -q[1];
    relRotation[2] = -q[2];
    relRotation[3] = -q[3];
  }
}

// Doubling the half angle gives 0 to 2 pi, folded below to -pi to pi. When the vector part points
// against the axis the quaternion is negated first. The final minus makes it the turn of body 1
// against body 2, matching the sign of the motor row. For axis z, r = (0.7071, 0, 0, -0.7071)
// gives 3 pi / 2, folded to -pi / 2 and returned as pi / 2.
float getHingeAngleFromRelativeQuat(const float* r, const float* axis) {
  float s = sqrtfWii(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
  float fTheta = dDot(r + 1, axis) >= 0.0f ? 2.0f * std::atan2(s, r[0]) : 2.0f * std::atan2(s, -r[0]);
  if (fTheta > kKindPi) fTheta -= 2.0f * kKindPi;
  return -fTheta;
}

float JointGetHingeAngle(dxJoint* j) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (!b1) return 0.0f;
  float r[4];
  if (b2) {
    float qq[4];
    dQMultiply1(qq, b1->m_oQuat, b2->m_oQuat);
    dQMultiply2(r, qq, h->relRotation);
  } else {
    dQMultiply3(r, b1->m_oQuat, h->relRotation);
  }
  // r is in body 1's frame, and so is axis1, so the two can be compared directly.
  return getHingeAngleFromRelativeQuat(r, h->axis1);
}

void JointSetBallAnchor(dxJoint* j, float x, float y, float z) {
  dxJointBall* b = static_cast<dxJointBall*>(j);
  setAnchors(j, x, y, z, b->anchor1, b->anchor2);
}

namespace {
// The X setters: the values stand as they are in anchor2.
void setAnchor2AsGiven(dxJoint* j, float x, float y, float z, float* anchor1, float* anchor2) {
  // anchor1 keeps its place on body 1. With no second body setBall reads anchor2 as a world point,
  // so a new value here becomes the target that the lone body's anchor is pulled towards.
  if (!jointBody1(j)) return;
  dSet3(anchor2, x, y, z);
  anchor1[3] = 0.0f;
}
}  // namespace

void JointSetBallAnchorX(dxJoint* j, float x, float y, float z) {
  dxJointBall* b = static_cast<dxJointBall*>(j);
  setAnchor2AsGiven(j, x, y, z, b->anchor1, b->anchor2);
}

void JointGetBallAnchor(dxJoint* j, float* result) {
  dxJointBall* b = static_cast<dxJointBall*>(j);
  getAnchorInCallerOrder(j, result, b->anchor1, b->anchor2, 0);
}

void JointGetBallAnchor2(dxJoint* j, float* result) {
  dxJointBall* b = static_cast<dxJointBall*>(j);
  getAnchorInCallerOrder(j, result, b->anchor1, b->anchor2, 1);
}

void JointSetHingeAnchor(dxJoint* j, float x, float y, float z) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  setAnchors(j, x, y, z, h->anchor1, h->anchor2);
  // Recording the rotation again makes the current pose angle 0, so the stops count from here.
  setRelativeRotation(j, h->relRotation);
}

void JointSetHingeAnchorX(dxJoint* j, float x, float y, float z) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  setAnchor2AsGiven(j, x, y, z, h->anchor1, h->anchor2);
  setRelativeRotation(j, h->relRotation);
}

void JointSetHingeAxis(dxJoint* j, float x, float y, float z) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  setAxes(j, x, y, z, h->axis1, h->axis2);
  setRelativeRotation(j, h->relRotation);
}

void JointGetHingeAnchor(dxJoint* j, float* result) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  getAnchorInCallerOrder(j, result, h->anchor1, h->anchor2, 0);
}

void JointGetHingeAnchor2(dxJoint* j, float* result) {
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  getAnchorInCallerOrder(j, result, h->anchor1, h->anchor2, 1);
}

void JointSetHingeParam(dxJoint* j, int nParameter, float fValue) {
  static_cast<dxJointHinge*>(j)->limitMotor.set(nParameter, fValue);
}

// The slider position is 0 at the pose held during this call. The offset is body 1's place in body
// 2's frame, the frame in which sliderGetInfo2 and JointGetSliderPosition turn it back;
// JointSetFixed uses body 1's frame instead.
void JointSetSliderAxis(dxJoint* j, float x, float y, float z) {
  dxJointSlider* s = static_cast<dxJointSlider*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  setAxes(j, x, y, z, s->axis1, nullptr);
  setRelativeRotation(j, s->relRotation);
  if (!b1) return;
  if (b2) {
    float c[4];
    for (int i = 0; i < 3; i++) c[i] = b1->m_vecPosition[i] - b2->m_vecPosition[i];
    dMultiply1_331(s->offset, b2->m_oRotation, c);
    s->offset[3] = 0.0f;
  } else {
    for (int i = 0; i < 3; i++) s->offset[i] = b1->m_vecPosition[i];
    s->offset[3] = 0.0f;
  }
}

// Measures how far body 1 has moved from its recorded place along the axis, which turns with body
// 1. Moving body 1 by 1 along the axis gives 1. Body 1 must exist.
float JointGetSliderPosition(dxJoint* j) {
  dxJointSlider* s = static_cast<dxJointSlider*>(j);
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  float ax1[4], d[4];
  dMultiply0_331(ax1, b1->m_oRotation, s->axis1);
  if (b2) {
    float o[4];
    dMultiply0_331(o, b2->m_oRotation, s->offset);
    for (int i = 0; i < 3; i++) d[i] = b1->m_vecPosition[i] - o[i] - b2->m_vecPosition[i];
  } else {
    for (int i = 0; i < 3; i++) d[i] = b1->m_vecPosition[i] - s->offset[i];
  }
  return dDot(ax1, d);
}

void JointSetSliderParam(dxJoint* j, int nParameter, float fValue) {
  static_cast<dxJointSlider*>(j)->limitMotor.set(nParameter, fValue);
}

void JointSetFixed(dxJoint* j, float fERP, float fCFM) {
  dxJointFixed* f = static_cast<dxJointFixed*>(j);
  // The overrides are stored even when no body is attached; the pose is recorded only when there
  // is one.
  j->m_fERP = fERP;
  j->m_fCFM = fCFM;
  dxBody* b1 = jointBody1(j);
  dxBody* b2 = jointBody2(j);
  if (!b1) return;
  setRelativeRotation(j, f->relRotation);
  if (b2) {
    float c[4];
    for (int i = 0; i < 3; i++) c[i] = b1->m_vecPosition[i] - b2->m_vecPosition[i];
    dMultiply1_331(f->offset, b1->m_oRotation, c);
    f->offset[3] = 0.0f;
  } else {
    for (int i = 0; i < 4; i++) f->offset[i] = b1->m_vecPosition[i];
  }
}

// Joint records, attachment, joint groups and the kinds' rules.
#include "tests/physics/PhysicsTestWorld.h"

#include "physics/core/StepFast.h"

#include <cmath>
#include <cstdint>

namespace {

using JointRules = PhysicsWorldTest;

const float kJointTestPi = 3.14159265f;

// Rows of one joint's second pass, laid out as the solver lays them out.
struct SRows {
  SSolverRow rows[6];
  float rhs[6], cfm[6], lo[6], hi[6];
  int findex[6];
  dxJoint::Info2 info;

  // The defaults describe a row that nobody wrote: zero right-hand side, no bounds and findex -1.
  // A test can therefore tell what getInfo2 set from what it left alone.
  SRows(float fStepRate, float fERP) {
    std::memset(rows, 0, sizeof rows);
    for (int i = 0; i < 6; i++) {
      rhs[i] = 0;
      cfm[i] = 1e-5f;
      lo[i] = -dInfinity();
      hi[i] = dInfinity();
      findex[i] = -1;
    }
    // info points into this object's own arrays, so a copied SRows would still write to the
    // original. Keep each one in place while its info is in use.
    info = {fStepRate, fERP, rows[0].J1l, rows[0].J1a, rows[0].J2l, rows[0].J2a, 32, rhs, cfm, lo, hi, findex};
  }
};

}  // namespace

TEST_F(JointRules, AttachingWithANullFirstBodyReverses) {
  dxBody* b = body(0, 0, 0);
  dxBody* c = body(1, 0, 0);
  dxJoint* j = JointCreateHinge(m_poWorld, nullptr);
  JointAttach(j, nullptr, b);
  // With a null first body, b is stored as the first body and the flag records the swap.
  // JointGetBody undoes it, so index 1 gives b as the caller passed it, while jointBody1 reads the
  // stored order. Index 2 is out of range and gives null.
  EXPECT_TRUE(j->m_nFlags & JOINT_REVERSE);
  EXPECT_EQ(JointGetBody(j, 1), b);
  EXPECT_EQ(JointGetBody(j, 0), nullptr);
  EXPECT_EQ(JointGetBody(j, 2), nullptr);
  EXPECT_EQ(jointBody1(j), b);
  // Attaching again removes the joint from the old bodies' lists first.
  JointAttach(j, c, b);
  EXPECT_FALSE(j->m_nFlags & JOINT_REVERSE);
  // b takes part in both attachments. Had the second one left the old node linked, b's list would
  // hold two nodes instead of one.
  int nNodes = 0;
  for (dxJointNode* n = b->m_poFirstJointNode; n; n = n->next) nNodes++;
  EXPECT_EQ(nNodes, 1);
  EXPECT_EQ(JointGetBody(j, 0), c);
  EXPECT_EQ(JointGetType(j), dJointTypeHinge);
  JointDestroy(j);
  EXPECT_EQ(b->m_poFirstJointNode, nullptr);
  EXPECT_EQ(c->m_poFirstJointNode, nullptr);
}

TEST_F(JointRules, JoiningLockedToUnlockedUnlocksTheGroup) {
  struct {
    bool bLockFirst, bLockSecond;
    bool bLockedAfter;
  } const cases[] = {{true, false, false}, {false, true, false}, {true, true, true}, {false, false, false}};
  for (const auto& c : cases) {
    dxBody* a = BodyCreate(m_poWorld);
    dxBody* a2 = BodyCreate(m_poWorld);
    dxJoint* inGroup = JointCreateBall(m_poWorld, nullptr);
    // a and a2 are joined before any lock is taken, so BodyLock(a) has to reach a2 through this
    // joint.
    JointAttach(inGroup, a, a2);
    dxBody* b = BodyCreate(m_poWorld);
    if (c.bLockFirst) BodyLock(a);
    if (c.bLockSecond) BodyLock(b);
    dxJoint* j = JointCreateBall(m_poWorld, nullptr);
    JointAttach(j, a, b);
    EXPECT_EQ(BodyIsLocked(a) == 1, c.bLockedAfter);
    // a2 never touches the new joint directly. In the first row it is locked through a and must
    // come out unlocked, which shows that the unlocking spreads through the whole group and not
    // just to the two bodies being joined.
    EXPECT_EQ(BodyIsLocked(a2) == 1, c.bLockedAfter && c.bLockFirst);
    EXPECT_EQ(BodyIsLocked(b) == 1, c.bLockedAfter);
    EXPECT_FALSE(BodyIsEnabled(a));
    JointDestroy(j);
    JointDestroy(inGroup);
    BodyDestroy(a);
    BodyDestroy(a2);
    BodyDestroy(b);
  }
}

TEST_F(JointRules, AreConnectedExcludingAType) {
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(1, 0, 0);
  dxJointGroup* group = JointGroupCreate(0);
  // A contact is made through createJoint and its vtable, and it lives in the group's memory. It
  // still counts as one of the world's joints.
  dxJoint* contactLike = createJoint(m_poWorld, group, &__contact_vtable);
  JointAttach(contactLike, a, b);
  // The bodies do share a joint here, but its type is the excluded one, so the answer is 0. The
  // hinge below changes it to 1, whichever body is named first.
  EXPECT_EQ(AreConnectedExcluding(a, b, dJointTypeContact), 0);
  dxJoint* hinge = JointCreateHinge(m_poWorld, nullptr);
  JointAttach(hinge, a, b);
  EXPECT_EQ(AreConnectedExcluding(a, b, dJointTypeContact), 1);
  EXPECT_EQ(AreConnectedExcluding(b, a, dJointTypeContact), 1);
  JointGroupDestroy(group);
  // Destroying the group takes its contact out of the world's count. The hinge was created with a
  // null group, so it remains as the single joint.
  EXPECT_EQ(m_poWorld->m_nJointCount, 1);
}

TEST_F(JointRules, GroupBuffersSurviveExactlyOneClear) {
  dxJointGroup* group = JointGroupCreate(0);
  EXPECT_EQ(group->m_poStackA->first, nullptr);  // nothing before the first joint
  void* first = JointGroupAlloc(group, 64);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  EXPECT_EQ(group->m_poStackA->first->size, kJointGroupBlockSize);
  std::memset(first, 0x5A, 64);
  // The group alternates between two stacks. This clear moves allocation to the other stack and
  // leaves the bytes at first untouched; the next clear returns to the first stack and rewinds it.
  // A pointer from the group is therefore good for one clear and is overwritten after the second.
  JointGroupClear(group);
  void* other = JointGroupAlloc(group, 64);
  std::memset(other, 0x11, 64);
  EXPECT_EQ(static_cast<unsigned char*>(first)[0], 0x5A);  // readable one step more
  JointGroupClear(group);
  void* reused = JointGroupAlloc(group, 64);
  EXPECT_EQ(reused, first);  // the second clear hands its memory out again
  // Odd sizes keep every record 16-byte aligned, and a full block moves on to the next.
  for (int i = 0; i < 2000; i++) {
    // Requests run from 24 to 28 bytes. With 16-byte alignment each takes at least 32, so 2000 of
    // them need at least 64000 bytes, and the check below expects that to spill into a second
    // block.
    void* p = JointGroupAlloc(group, 24 + (i % 5));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
  EXPECT_NE(group->m_poCurrent->first->next, nullptr);
  JointGroupDestroy(group);
  // A nonzero size gives both stacks a first block of that size at once. With 0, as above, the
  // first block appears on the first allocation.
  dxJointGroup* preallocated = JointGroupCreate(4096);
  EXPECT_EQ(preallocated->m_poStackA->first->size, 4096);
  EXPECT_EQ(preallocated->m_poStackB->first->size, 4096);
  JointGroupDestroy(preallocated);
}

TEST_F(JointRules, GroupEmptyDetachesItsJoints) {
  dxJointGroup* group = JointGroupCreate(0);
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(1, 0, 0);
  for (int i = 0; i < 300; i++) {
    // Two joint kinds alternate, 150 of each, so emptying the group has to cope with mixed
    // records.
    dxJoint* j = (i % 2) ? JointCreateHinge2(m_poWorld, group) : JointCreateBall(m_poWorld, group);
    JointAttach(j, a, b);
  }
  EXPECT_EQ(m_poWorld->m_nJointCount, 300);
  // The joints and their list nodes must be unhooked from the world and from both bodies, since
  // the group hands the same memory out again. A node left in a body's list would then point at
  // reused bytes.
  JointGroupEmpty(group);
  EXPECT_EQ(m_poWorld->m_nJointCount, 0);
  EXPECT_EQ(m_poWorld->m_poFirstJoint, nullptr);
  EXPECT_EQ(a->m_poFirstJointNode, nullptr);
  EXPECT_EQ(b->m_poFirstJointNode, nullptr);
  JointGroupDestroy(group);
}

TEST_F(JointRules, LimitMotorParametersAndTheAwayFactor) {
  dxJointLimitMotor lm;
  lm.init(m_poWorld);
  // The rows run in order on one motor, so a refused value shows up as the previous one kept.
  // Parameter 3 is the maximum force and refuses -1, leaving 5. Parameter 4 is the away factor and
  // takes 0.25 but refuses 1.5 and -0.1, which lie outside 0 to 1. Parameters 9 and -1 change
  // neither field.
  struct {
    int nParameter;
    float fValue;
    float fMaxForce, fAway;
  } const cases[] = {
      {3, 5.0f, 5.0f, 1.0f}, {3, -1.0f, 5.0f, 1.0f}, {4, 0.25f, 5.0f, 0.25f},
      {4, 1.5f, 5.0f, 0.25f}, {4, -0.1f, 5.0f, 0.25f}, {9, 2.0f, 5.0f, 0.25f}, {-1, 2.0f, 5.0f, 0.25f},
  };
  for (const auto& c : cases) {
    lm.set(c.nParameter, c.fValue);
    EXPECT_EQ(lm.maxForce, c.fMaxForce);
    EXPECT_EQ(lm.awayFactor, c.fAway);
  }
  // A motor at the low stop driving away from it pushes with awayFactor x maxForce.
  dxBody* a = body(0, 0, 0);
  dxJoint* j = JointCreateHinge(m_poWorld, nullptr);
  JointAttach(j, a, nullptr);
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  h->limitMotor = lm;
  h->limitMotor.loStop = -1.0f;
  h->limitMotor.hiStop = 1.0f;
  h->limitMotor.velocity = 2.0f;
  // The limit state is set by hand because getInfo1, which would work it out from the angle, is
  // not called here. 1 stands for the low stop.
  h->limitMotor.limitState = 1;
  h->limitMotor.limitError = -0.1f;
  SRows rows(60.0f, 0.5f);
  float axis[4] = {0, 0, 1, 0};
  BodySetTorque(a, 0, 0, 0);
  // addLimot returns the number of rows it wrote, and it writes at index 5, after the five rows a
  // hinge always has.
  EXPECT_EQ(h->limitMotor.addLimot(j, &rows.info, 5, axis, 1), 1);
  EXPECT_FLOAT_EQ(a->m_vecTorque[2], 5.0f * 0.25f);  // f = -maxForce x away; torque -f
  // An error of -0.1 gives a positive right-hand side, which drives the joint back up towards the
  // low stop. The bounds 0 to infinity let the stop push in that direction but never pull.
  EXPECT_FLOAT_EQ(rows.rhs[5], -60.0f * h->limitMotor.stopERP * -0.1f);
  EXPECT_EQ(rows.lo[5], 0.0f);
  EXPECT_EQ(rows.hi[5], dInfinity());
  // Equal stops hold the joint: the motor is ignored and the row is unbounded.
  h->limitMotor.loStop = h->limitMotor.hiStop = 0.0f;
  // The torque is cleared first because the previous call added 1.25 to it; otherwise the zero
  // expected below would not show that the motor was skipped.
  BodySetTorque(a, 0, 0, 0);
  h->limitMotor.addLimot(j, &rows.info, 5, axis, 1);
  EXPECT_EQ(a->m_vecTorque[2], 0.0f);
  EXPECT_EQ(rows.lo[5], -dInfinity());
  EXPECT_EQ(rows.hi[5], dInfinity());
}

TEST_F(JointRules, HingeStopsAcrossPlusMinusPi) {
  dxBody* a = body(0, 0, 0);
  dxJoint* j = JointCreateHinge(m_poWorld, nullptr);
  JointAttach(j, a, nullptr);
  JointSetHingeAnchor(j, 0, 0, 0);
  JointSetHingeAxis(j, 0, 0, 1);
  dxJointHinge* h = static_cast<dxJointHinge*>(j);
  struct {
    float lo, hi, fTurn;
    int nRows, nState;
    float fError;
  } const cases[] = {
      {-kJointTestPi - 1, kJointTestPi + 1, 0.5f, 5, 0, 0},        // both stops outside -pi..pi: never tested
      {1.0f, -1.0f, 0.5f, 5, 0, 0},              // low above high: never tested
      {-0.5f, 0.5f, 0.0f, 5, 0, 0},              // between the stops
      {-0.5f, 0.5f, 0.7f, 6, 0, 0},              // past one stop (the sign depends on the turn)
      {-3.0f, 3.0f, 3.1f, 6, 0, 0},              // just past 3, well inside pi
      {-3.0f, 3.0f, 3.2f, 6, 0, 0},              // a turn past pi reads as -3.08: small error
  };
  for (const auto& c : cases) {
    float R[12];
    dRSetIdentity(R);
    // The body's x axis goes to (cos, sin, 0) and its y axis to (-sin, cos, 0), which is a turn of
    // fTurn about z, the hinge axis.
    dRFrom2Axes(R, std::cos(c.fTurn), std::sin(c.fTurn), 0, -std::sin(c.fTurn), std::cos(c.fTurn), 0);
    BodySetRotation(a, R);
    JointSetHingeParam(j, 0, c.lo);
    JointSetHingeParam(j, 1, c.hi);
    dxJoint::Info1 info;
    __hinge_vtable.getInfo1(j, &info);
    // A hinge has five rows, and a sixth appears when a stop is passed.
    EXPECT_EQ(info.rowCount, c.nRows) << c.lo << " " << c.fTurn;
    if (info.rowCount == 6) {
      EXPECT_NE(h->limitMotor.limitState, 0);
      // The overshoots are 0.7 - 0.5 = 0.2, 3.1 - 3 = 0.1, and for 3.2, which reads as 3.2 - 2 pi
      // = -3.083, about 0.083 below the low stop of -3. Measured against the high stop, that last
      // one would come out near -6.
      EXPECT_LT(std::fabs(h->limitMotor.limitError), 0.3f);
    } else {
      EXPECT_EQ(h->limitMotor.limitState, 0);
    }
    JointSetHingeParam(j, 0, -dInfinity());
    JointSetHingeParam(j, 1, dInfinity());
  }
  // Parameter 3 gives the motor a maximum force. The stops were reset to infinity at the end of
  // the loop, so the sixth row here comes from the motor alone.
  JointSetHingeParam(j, 3, 1.0f);
  dxJoint::Info1 info;
  __hinge_vtable.getInfo1(j, &info);
  EXPECT_EQ(info.rowCount, 6);  // powered
}

TEST_F(JointRules, ContactRowsDepthAllowanceAndCorrectionCap) {
  dxBody* a = body(0, 0, 0);
  // Depth up to 0.04 gets no correction. Beyond that the right-hand side is step rate x ERP x
  // (depth - 0.04): a depth of 0.14 gives 60 x 0.5 x 0.1 = 3. A depth of 10 would give 298.8 and
  // is capped at 30. Friction adds two rows to the normal one.
  struct {
    float fDepth, fFriction;
    int nMode;
    float fRhs;
    int nRowCount;
  } const cases[] = {
      {0.03f, 0.0f, 0, 0.0f, 1},
      {0.04f, 1.0f, 0, 0.0f, 3},
      {0.14f, 1.0f, 0, 60.0f * 0.5f * 0.1f, 3},
      {10.0f, 1.0f, 0, 30.0f, 3},
      {0.14f, 1.0f, dContactSoftERP, 60.0f * 0.2f * 0.1f, 3},
  };
  for (const auto& c : cases) {
    dxJointGroup* group = JointGroupCreate(0);
    dxJointContact* contact = static_cast<dxJointContact*>(createJoint(m_poWorld, group, &__contact_vtable));
    JointAttach(contact, a, nullptr);
    std::memset(&contact->contact, 0, sizeof contact->contact);
    contact->contact.normal[1] = 1.0f;
    contact->contact.depth = c.fDepth;
    std::memset(&contact->surface, 0, sizeof contact->surface);
    contact->surface.mode = c.nMode;
    contact->surface.friction = c.fFriction;
    // contactERP is filled in for every case but counts only when the mode has dContactSoftERP.
    // Then 0.2 replaces the 0.5 from the rows, giving 1.2 instead of 3.
    contact->surface.contactERP = 0.2f;
    dxJoint::Info1 info1;
    __contact_vtable.getInfo1(contact, &info1);
    EXPECT_EQ(info1.rowCount, c.nRowCount);
    SRows rows(60.0f, 0.5f);
    __contact_vtable.getInfo2(contact, &rows.info);
    EXPECT_NEAR(rows.rhs[0], c.fRhs, 1e-4) << c.fDepth;
    EXPECT_EQ(rows.lo[0], 0.0f);
    // hi[1] starts at infinity, so finding 0 in the frictionless case shows that getInfo2 writes a
    // friction row even where getInfo1 counted one row. Likewise rowsUsed is 3 in each case, so it
    // must not be read as the row count.
    EXPECT_EQ(rows.hi[1], c.fFriction);
    EXPECT_EQ(contact->rowsUsed, 3);
    JointGroupDestroy(group);
  }
}

TEST_F(JointRules, BounceNeedsTheApproachSpeed) {
  dxBody* a = body(0, 0, 0);
  for (float fApproach : {0.2f, 0.05f}) {
    dxJointGroup* group = JointGroupCreate(0);
    dxJointContact* contact = static_cast<dxJointContact*>(createJoint(m_poWorld, group, &__contact_vtable));
    JointAttach(contact, a, nullptr);
    std::memset(&contact->contact, 0, sizeof contact->contact);
    contact->contact.normal[1] = 1.0f;
    std::memset(&contact->surface, 0, sizeof contact->surface);
    contact->surface.mode = dContactBounce;
    contact->surface.bounce = 0.5f;
    contact->surface.bounceVelocity = 0.1f;
    // The normal is +y, so a velocity of -y is an approach. The depth is zero, which leaves bounce
    // as the only source of the right-hand side.
    BodySetLinearVel(a, 0, -fApproach, 0);
    SRows rows(60.0f, 0.5f);
    __contact_vtable.getInfo2(contact, &rows.info);
    // 0.2 exceeds the bounce velocity of 0.1 and gives 0.5 x 0.2 = 0.1. At 0.05 the body is too
    // slow and no bounce is asked for.
    EXPECT_FLOAT_EQ(rows.rhs[0], fApproach > 0.1f ? 0.5f * fApproach : 0.0f);
    JointGroupDestroy(group);
  }
}

TEST_F(JointRules, BallAndFixedOverridesStayWithTheirJoint) {
  dxBody* a = body(0, 0, 0);
  dxJoint* ball = JointCreateBall(m_poWorld, nullptr);
  JointAttach(ball, a, nullptr);
  JointSetBallAnchor(ball, 1, 0, 0);
  // The joint's own ERP takes the place of the 0.5 passed in: the row becomes 60 x 0.2 x 1 = 12,
  // where the passed value would give 30.
  ball->m_fERP = 0.2f;
  BodySetPosition(a, 0, -1, 0);  // the anchor is one unit off
  SRows rows(60.0f, 0.5f);
  __ball_vtable.getInfo2(ball, &rows.info);
  EXPECT_FLOAT_EQ(rows.rhs[1], 60.0f * 0.2f * 1.0f);
  EXPECT_EQ(rows.info.erp, 0.2f);  // the solver hands the next joint the world's again
  float anchor[4];
  // The first anchor moves with the body and is now at (1, -1, 0). The second has no body to
  // follow and stays at (1, 0, 0). Their difference is the error that the row above corrects.
  JointGetBallAnchor(ball, anchor);
  EXPECT_FLOAT_EQ(anchor[1], -1.0f);
  JointGetBallAnchor2(ball, anchor);
  EXPECT_FLOAT_EQ(anchor[0], 1.0f);
  EXPECT_FLOAT_EQ(anchor[1], 0.0f);
  dxJoint* fixed = JointCreateFixed(m_poWorld, nullptr);
  JointAttach(fixed, a, nullptr);
  // JointSetFixed records the current pose, so it has to come after the attachment. Its last
  // argument ends up as the cfm of all six rows, replacing the 1e-5 that SRows put there.
  JointSetFixed(fixed, 0.8f, 0.2f);
  SRows fixedRows(60.0f, 0.5f);
  __fixed_vtable.getInfo2(fixed, &fixedRows.info);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(fixedRows.cfm[i], 0.2f);
    EXPECT_NEAR(fixedRows.rhs[i], 0.0f, 1e-6);  // held where it was set
  }
}

TEST_F(JointRules, MotorAxesCountsAndParameters) {
  dxBody* a = body(0, 0, 0);
  dxJoint* j = JointCreateAMotor(m_poWorld, nullptr);
  JointAttach(j, a, nullptr);
  // The axis count is clamped to 0 to 3, so 5 becomes 3 and -1 becomes 0.
  struct {
    int nIn, nOut;
  } const counts[] = {{5, 3}, {-1, 0}, {2, 2}};
  for (const auto& c : counts) {
    JointSetAMotorNumAxes(j, c.nIn);
    EXPECT_EQ(static_cast<dxJointAMotor*>(j)->axisCount, c.nOut);
  }
  JointSetAMotorAxis(j, 7, 2, 0, 0, 3);  // axis 2; frame 2 without a second body is frame 1
  EXPECT_EQ(static_cast<dxJointAMotor*>(j)->axisFrame[2], 1);
  // The axis was given as (0, 0, 3) and is stored at unit length.
  EXPECT_FLOAT_EQ(static_cast<dxJointAMotor*>(j)->axes[2][2], 1.0f);
  // The high byte of a parameter number picks the axis and the low byte the field: 0x102 is field
  // 2, the velocity, of axis 1. An unknown field such as 0x109 reads as 0.
  JointSetAMotorParam(j, 0x102, 4.0f);
  EXPECT_EQ(JointGetAMotorParam(j, 0x102), 4.0f);
  EXPECT_EQ(JointGetAMotorParam(j, 0x109), 0.0f);
  JointSetAMotorParam(j, 0x502, 6.0f);  // axis clamped to 2
  EXPECT_EQ(JointGetAMotorParam(j, 0x202), 6.0f);
  static_cast<dxJointAMotor*>(j)->angles[2] = 0.75f;
  // Reading clamps the axis number too, so 3 returns the angle of axis 2.
  EXPECT_EQ(JointGetAMotorAngle(j, 3), 0.75f);
  JointSetAMotorMode(j, 1);
  // Mode 1 fixes the count at three axes, so asking for one has no effect.
  JointSetAMotorNumAxes(j, 1);
  EXPECT_EQ(static_cast<dxJointAMotor*>(j)->axisCount, 3);
  dxJoint* u = JointCreateUniversal(m_poWorld, nullptr);
  JointAttach(u, a, nullptr);
  JointSetUniversalParam(u, 0x102, 2.5f);
  // On a universal joint the high byte 1 selects limitMotor2. 0x202 must not reach limitMotor1,
  // whose velocity stays 0, nor overwrite the 2.5 set just before.
  JointSetUniversalParam(u, 0x202, 3.5f);
  EXPECT_EQ(static_cast<dxJointUniversal*>(u)->limitMotor2.velocity, 2.5f);
  EXPECT_EQ(static_cast<dxJointUniversal*>(u)->limitMotor1.velocity, 0.0f);
}

TEST_F(JointRules, LinearMotorPositionInOneBodysFrame) {
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(0, 0, 2);
  // Turn body 1 only: with the offset recorded and applied in body 1's frame the position
  // is 0 at the recorded pose whatever the orientations.
  float R[12];
  dRSetIdentity(R);
  // This sends body 1's x axis to world z and keeps y, so its frame no longer matches body 2's. An
  // offset recorded in one frame and applied in the other would show up as a nonzero position.
  dRFrom2Axes(R, 0, 0, 1, 0, 1, 0);
  BodySetRotation(a, R);
  dxJoint* j = JointCreateLMotor(m_poWorld, nullptr);
  JointAttach(j, a, b);
  JointSetLMotorNumAxes(j, 1);
  JointSetLMotorAxis(j, 0, 0, 0, 0, 1);
  EXPECT_NEAR(JointGetLMotorPosition(j, 0), 0.0f, 1e-6);
  // Body 1 moves 5 along the motor's axis, world z, so the position goes from 0 to +5. Moving the
  // first body forward counts as positive.
  BodySetPosition(a, 0, 0, 5);
  EXPECT_NEAR(JointGetLMotorPosition(j, 0), 5.0f, 1e-5);
  // A stop 5 units past: error -5.
  JointSetLMotorParam(j, 0, 10.0f);
  dxJoint::Info1 info;
  __lmotor_vtable.getInfo1(j, &info);
  EXPECT_EQ(info.rowCount, 1);
  EXPECT_NEAR(static_cast<dxJointLMotor*>(j)->limitMotors[0].limitError, -5.0f, 1e-5);
}

TEST_F(JointRules, UniversalWithOnlyTheSecondAxisLimited) {
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(0, 1, 0);
  dxJoint* j = JointCreateUniversal(m_poWorld, nullptr);
  JointAttach(j, a, b);
  JointSetUniversalAnchor(j, 0, 0.5f, 0);
  JointSetUniversalAxis1(j, 1, 0, 0);
  JointSetUniversalAxis2(j, 0, 0, 1);
  // 0x100 and 0x101 are the low and high stops of the second axis. The low one goes above zero so
  // that the untouched starting pose already breaks it.
  JointSetUniversalParam(j, 0x100, 0.1f);
  JointSetUniversalParam(j, 0x101, 0.2f);
  dxJoint::Info1 info;
  __universal_vtable.getInfo1(j, &info);
  dxJointUniversal* u = static_cast<dxJointUniversal*>(j);
  EXPECT_EQ(u->limitMotor1.limitState, 0);
  EXPECT_EQ(u->limitMotor2.limitState, 1);  // angle 0 lies below the low stop 0.1
  // Four rows hold the joint itself, and the second axis's stop adds the fifth although the first
  // axis has none.
  EXPECT_EQ(info.rowCount, 5);
}

TEST_F(JointRules, Hinge2FrameIgnoresDegenerateAxes) {
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(1, 0, 0);
  dxJoint* j = JointCreateHinge2(m_poWorld, nullptr);
  JointAttach(j, a, b);
  dxJointHinge2* h = static_cast<dxJointHinge2*>(j);
  // axis2 is written directly, which leaves the frame as it was. JointSetHinge2Anchor rebuilds it,
  // hence the call after each change.
  h->axis2[0] = 1.0f;
  h->axis2[1] = 0.0f;  // equal to axis 1
  JointSetHinge2Anchor(j, 0.5f, 0, 0);
  // With parallel axes there is no perpendicular direction to build a frame from, so the earlier
  // one is kept: frame1 along x and frame2 along y.
  EXPECT_EQ(h->frame1[0], 1.0f);
  EXPECT_EQ(h->frame2[1], 1.0f);
  h->axis2[0] = 0.0f;
  h->axis2[1] = 1.0f;
  JointSetHinge2Anchor(j, 0.5f, 0, 0);
  // Now axis 1 is x and axis 2 is y. frame1 is the part of axis 2 perpendicular to axis 1, which
  // is y, and frame2 is their cross product, x cross y = z. The angle is measured from this pose,
  // so it starts at 0.
  EXPECT_FLOAT_EQ(h->frame1[1], 1.0f);
  EXPECT_FLOAT_EQ(h->frame2[2], 1.0f);
  EXPECT_NEAR(JointGetHinge2Angle1(j), 0.0f, 1e-6);
}

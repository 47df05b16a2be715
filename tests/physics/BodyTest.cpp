// Bodies and worlds: creation, the sleep state in jointed groups, velocities and forces.
#include "tests/physics/PhysicsTestWorld.h"

#include "core/math/Vector.h"
#include "physics/Physics.h"

namespace {

// These tests call the body functions on a fresh world, then read the fields of bodies, joints and
// world directly, so a call is judged by the links and counts it leaves as well as by its getters.
// BodyCreate gives a sleeping body, while the fixture's body(x, y, z) gives one that is already in
// the enabled list. Walking that list gives a count independent of m_nEnabledCount, so a broken
// link shows up even when the stored number is right.
int enabledListLength(dxWorld* w) {
  int n = 0;
  for (dxBody* b = w->m_poFirstEnabled; b; b = b->m_poNextEnabled) n++;
  return n;
}

using BodyRules = PhysicsWorldTest;

}  // namespace

TEST_F(BodyRules, ANewBodyIsAsleepWithUnitMass) {
  dxBody* b = BodyCreate(m_poWorld);
  EXPECT_EQ(m_poWorld->m_nBodyCount, 1);
  EXPECT_FALSE(BodyIsEnabled(b));
  EXPECT_TRUE(BodyIsAutoDisableCandidate(b));
  EXPECT_EQ(enabledListLength(m_poWorld), 0);
  EXPECT_EQ(b->m_fInvMass, 1.0f);
  // Rows are four floats wide, so index 10 is 4 * 2 + 2, the last diagonal entry.
  EXPECT_EQ(b->m_mass.inertia[10], 1.0f);
  EXPECT_EQ(b->m_oQuat[0], 1.0f);
  EXPECT_EQ(b->m_fLinearVelLimit, 1000.0f);
  EXPECT_FLOAT_EQ(b->m_fAngularVelLimit, 15.707964f);
  BodyDestroy(b);
  EXPECT_EQ(m_poWorld->m_nBodyCount, 0);
  EXPECT_EQ(m_poWorld->m_poFirstBody, nullptr);
}

// A chain a - b - c of ball joints, all asleep; each row acts on it and states the result.
TEST_F(BodyRules, EnableLockUnlockAndDestroyInJointedGroups) {
  enum EAction { eEnableFirst, eEnableLocked, eLockMiddle, eUnlockEnd, eDestroyMiddle, eEnableAwake };
  struct {
    const char* szName;
    EAction eAction;
    int nEnabled;     // bodies in the enabled list after the action
    bool bLocked[3];  // a, b, c
    float fTimer[3];
  } const cases[] = {
      {"enable one wakes the chain, only it gets the timer", eEnableFirst, 3, {false, false, false}, {1, 0, 0}},
      {"enable on a locked body does nothing", eEnableLocked, 0, {true, true, true}, {0, 0, 0}},
      {"lock one locks and disables the group", eLockMiddle, 0, {true, true, true}, {1, 0, 0}},
      {"unlock any member unlocks the group, asleep", eUnlockEnd, 0, {false, false, false}, {1, 0, 0}},
      {"destroy the middle leaves the joints unattached", eDestroyMiddle, 0, {false, false, false}, {0, 0, 0}},
      {"enable on an awake body keeps its timer", eEnableAwake, 3, {false, false, false}, {0.5f, 0, 0}},
  };
  // Each row builds its own chain and takes it down again; the zero counts at the end of the loop
  // body prove that the next row starts from an empty world.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    dxBody* bodies[3];
    for (int i = 0; i < 3; i++) bodies[i] = BodyCreate(m_poWorld);
    dxJoint* j1 = JointCreateBall(m_poWorld, nullptr);
    dxJoint* j2 = JointCreateBall(m_poWorld, nullptr);
    JointAttach(j1, bodies[0], bodies[1]);
    JointAttach(j2, bodies[1], bodies[2]);
    switch (c.eAction) {
      case eEnableFirst: BodyEnable(bodies[0]); break;
      case eEnableLocked:
        BodyLock(bodies[0]);
        // The lock was put on a, yet c refuses to wake: locking has spread through both joints.
        BodyEnable(bodies[2]);
        break;
      case eLockMiddle:
        BodyEnable(bodies[0]);
        // Waking a first gives it a timer of 1, which the lock leaves alone although it puts the
        // whole chain to sleep.
        BodyLock(bodies[1]);
        break;
      case eUnlockEnd:
        BodyEnable(bodies[0]);
        BodyLock(bodies[1]);
        // The lock was requested on b and is released through c, so no member owns it. Unlocking
        // does not wake the bodies: the enabled count stays 0.
        BodyUnlock(bodies[2]);
        break;
      case eDestroyMiddle:
        // Losing b also detaches the joints from a and c, but both joints stay in the world's
        // count and still have to be destroyed below.
        BodyDestroy(bodies[1]);
        // The null makes the check and clean-up loops skip the freed body.
        bodies[1] = nullptr;
        EXPECT_EQ(JointGetBody(j1, 0), nullptr);
        EXPECT_EQ(JointGetBody(j1, 1), nullptr);
        EXPECT_EQ(JointGetBody(j2, 0), nullptr);
        EXPECT_EQ(bodies[0]->m_poFirstJointNode, nullptr);
        EXPECT_EQ(bodies[2]->m_poFirstJointNode, nullptr);
        EXPECT_EQ(m_poWorld->m_nJointCount, 2);
        break;
      case eEnableAwake:
        BodyEnable(bodies[0]);
        // 0.5 is neither the 0 of a new body nor the 1 set by waking, so a second enable that
        // restarted the timer would be noticed.
        bodies[0]->m_fAutoDisableTimer = 0.5f;
        BodyEnable(bodies[0]);
        break;
    }
    EXPECT_EQ(m_poWorld->m_nEnabledCount, c.nEnabled);
    EXPECT_EQ(enabledListLength(m_poWorld), c.nEnabled);
    for (int i = 0; i < 3; i++) {
      if (!bodies[i]) continue;
      EXPECT_EQ(BodyIsLocked(bodies[i]), c.bLocked[i] ? 1 : 0) << i;
      EXPECT_EQ(bodies[i]->m_fAutoDisableTimer, c.fTimer[i]) << i;
      // The getter and the BODY_DISABLED flag must tell the same story, whatever the action was.
      EXPECT_EQ(BodyIsEnabled(bodies[i]) == 1, !(bodies[i]->m_nFlags & BODY_DISABLED));
    }
    JointDestroy(j1);
    JointDestroy(j2);
    for (dxBody* b : bodies)
      if (b) BodyDestroy(b);
    EXPECT_EQ(m_poWorld->m_nBodyCount, 0);
    EXPECT_EQ(m_poWorld->m_nJointCount, 0);
    EXPECT_EQ(m_poWorld->m_nEnabledCount, 0);
  }
}

// New bodies go to the head, so the list is c, b, a. Taking out b must join c and a in both
// directions, and it also clears b's velocity.
TEST_F(BodyRules, DisablingUnlinksFromTheMiddleOfTheEnabledList) {
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(0, 1, 0);
  dxBody* c = body(0, 2, 0);
  BodySetLinearVel(b, 1, 2, 3);
  BodyDisable(b);
  EXPECT_EQ(enabledListLength(m_poWorld), 2);
  EXPECT_EQ(m_poWorld->m_nEnabledCount, 2);
  EXPECT_EQ(b->m_vecLinearVel[1], 0.0f);
  EXPECT_EQ(c->m_poNextEnabled, a);
  EXPECT_EQ(a->m_poPrevEnabled, c);
}

// The clamp works on each component alone: (2000, -5, 0) becomes (1000, -5, 0). Scaling the whole
// vector to the limit would have changed the -5 too.
TEST_F(BodyRules, VelocityClampAndVelocityGetters) {
  struct {
    float in[3];
    float out[3];
    bool bAngular;
  } const cases[] = {
      {{2000, -5, 0}, {1000, -5, 0}, false},
      {{-1e9f, 0, 999}, {-1000, 0, 999}, false},
      {{20, -20, 1}, {15.707964f, -15.707964f, 1}, true},
  };
  dxBody* b = body(0, 0, 0);
  for (const auto& c : cases) {
    // Cleared for each row, so that the 1 expected below can only come from this row's setter.
    b->m_fAutoDisableTimer = 0.0f;
    if (c.bAngular) {
      BodySetAngularVel(b, c.in[0], c.in[1], c.in[2]);
    } else {
      BodySetLinearVel(b, c.in[0], c.in[1], c.in[2]);
    }
    const float* v = c.bAngular ? BodyGetAngularVel(b) : BodyGetLinearVel(b);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(v[i], c.out[i]);
    EXPECT_EQ(b->m_fAutoDisableTimer, 1.0f);
  }
  BodySetLinearVel(b, 1, 0, 0);
  BodySetAngularVel(b, 0, 2, 0);
  float v[4];
  // The spin adds (0, 2, 0) x (0, 0, 3) = (6, 0, 0) to the linear (1, 0, 0), which gives 7 along
  // x.
  BodyGetPointVel(b, 0, 0, 3, v);
  EXPECT_FLOAT_EQ(v[0], 7.0f);
  // The average is taken between the last and the current velocity: (3 + 1) / 2 = 2.
  b->m_vecLastLinearVel[0] = 3.0f;
  EXPECT_FLOAT_EQ(BodyGetAvgLinearVel(b).x, 2.0f);
}

TEST_F(BodyRules, MassZeroAndFailingInversion) {
  dxBody* b = body(0, 0, 0);
  Mass m;
  MassSetZero(&m);
  BodySetMass(b, &m);
  // Zero mass gives zero inverses instead of a division by zero.
  EXPECT_EQ(b->m_fInvMass, 0.0f);
  for (float f : b->m_oInvInertia) EXPECT_EQ(f, 0.0f);
  MassSetBoxTotal(&m, 2, 1, 1, 1);
  m.inertia[0] = -1.0f;  // not positive definite
  // The mass is still taken, 1 / 2 = 0.5, though the inertia cannot be inverted. The inverse's
  // checked diagonal entries become 1; they were 0 after the previous step, so this call wrote
  // them.
  BodySetMass(b, &m);
  EXPECT_EQ(b->m_fInvMass, 0.5f);
  EXPECT_EQ(b->m_oInvInertia[0], 1.0f);
  EXPECT_EQ(b->m_oInvInertia[5], 1.0f);
  MassSetBoxTotal(&m, 12, 1, 1, 1);
  BodySetMass(b, &m);
  // A unit cube of mass 12 has inertia 12 * (1 + 1) / 12 = 2 about each axis, hence the inverse
  // 0.5.
  EXPECT_NEAR(b->m_oInvInertia[0], 0.5f, 1e-6);
  EXPECT_EQ(BodyGetMassValue(b), 12.0f);
}

TEST_F(BodyRules, ForcesOnLockedAndFreeBodies) {
  dxBody* b = BodyCreate(m_poWorld);
  BodyLock(b);
  BodyAddExternalForce(b, 1, 2, 3);
  BodyAddExternalForceAtPos(b, 1, 2, 3, 4, 5, 6);
  BodyAddExternalTorque(b, 1, 2, 3);
  EXPECT_EQ(b->m_vecExtForce[0], 0.0f);
  EXPECT_EQ(b->m_vecExtTorque[0], 0.0f);
  EXPECT_EQ(b->m_fAutoDisableTimer, 0.0f);
  // Unlike the external calls above, this one is not refused by the lock: the force is stored and
  // the timer restarts.
  BodyAddForce(b, 1, 2, 3);
  EXPECT_EQ(b->m_vecForce[1], 2.0f);
  EXPECT_EQ(b->m_fAutoDisableTimer, 1.0f);
  dxBody* free = body(1, 0, 0);
  BodyAddForceAtPos(free, 0, 1, 0, 2, 0, 0);  // lever (1, 0, 0) x (0, 1, 0) = (0, 0, 1)
  EXPECT_EQ(free->m_vecTorque[2], 1.0f);
  BodyAddExternalForceAtPos(free, 0, 0, 2, 1, 1, 0);  // (0, 1, 0) x (0, 0, 2) = (2, 0, 0)
  EXPECT_EQ(free->m_vecExtTorque[0], 2.0f);
  BodyInputNextFrame(free);
  EXPECT_FLOAT_EQ(free->m_fAutoDisableTimer, 0.9f);
  EXPECT_TRUE(free->m_nFlags & BODY_INPUT);
}

TEST_F(BodyRules, SettingThePoseIsATeleport) {
  dxBody* b = body(0, 0, 0);
  // A previous position that differs from the current one shows whether the setter overwrites it.
  b->m_vecPrevPosition[0] = 5.0f;
  BodySetPosition(b, 1, 2, 3);
  for (int i = 0; i < 3; i++) EXPECT_EQ(b->m_vecPrevPosition[i], b->m_vecPosition[i]);
  float R[12];
  dRSetIdentity(R);
  // The axes (0, 1, 0) and (-1, 0, 0) make a quarter turn about z.
  dRFrom2Axes(R, 0, 1, 0, -1, 0, 0);
  BodySetRotation(b, R);
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) EXPECT_NEAR(b->m_oRotation[4 * i + k], R[4 * i + k], 1e-6);
  dxGeom g = {};
  GeomSetBody(&g, b);
  // With the flags cleared, those found below must have been raised by moving the body.
  g.m_nFlags = 0;
  BodySetPosition(b, 0, 0, 0);
  EXPECT_EQ(g.m_nFlags & (GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED), GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED);
  // The geom lives on the stack and is in no space; destroying the body while it is in scope lets
  // the body clear its back pointer.
  BodyDestroy(b);
  EXPECT_EQ(g.m_poBody, nullptr);
}

TEST_F(BodyRules, WorldDestroyCutsGroupedJointsLoose) {
  dxJointGroup* group = JointGroupCreate(0);
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(1, 0, 0);
  dxJoint* grouped = JointCreateBall(m_poWorld, group);
  JointAttach(grouped, a, b);
  JointAttach(JointCreateHinge(m_poWorld, nullptr), a, b);
  WorldDestroy(m_poWorld);
  // Replaces the destroyed world, so the fixture's pointer does not dangle.
  m_poWorld = WorldCreate();
  // The joint can still be read here because its memory belongs to the group, not to the world.
  EXPECT_EQ(grouped->m_poWorld, nullptr);
  EXPECT_EQ(JointGetBody(grouped, 0), nullptr);
  JointGroupEmpty(group);  // touches no freed body or world
  JointGroupDestroy(group);
}

// Scenes stepped by the world step, each against the numbers the step promises.
#include "tests/physics/PhysicsTestWorld.h"

#include "physics/PhysicsProcessContacts.h"
#include "physics/core/StepFast.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Scenes of unit boxes and joints are stepped at a sixtieth of a second, then their positions,
// velocities, sleep state and solver counts are compared with expected numbers. A scene owns a
// world, a contact group and a list of its boxes. When collision is on, a step runs in a fixed
// order: contacts are made from the present positions, the world is stepped, and the group is
// emptied. The solver counts live in one global, so a check has to read them straight after the
// step it is about. The first test drives a table of scenes through setup, step and check; the
// later ones step by hand.
const float kSceneStep = 1.0f / 60.0f;

// A world whose contacts a test makes afresh before every step, the way the contact pass
// does: unit boxes resting on each other and on the ground at y = 0.
class CScene {
 public:
  CScene() : m_poWorld(WorldCreate()), m_poGroup(JointGroupCreate(0)) {
    WorldSetGravity(m_poWorld, 0, -32, 0);
    WorldSetERP(m_poWorld, 0.5f);
  }
  // The contact group is destroyed first, while the world its joints were made in still exists.
  ~CScene() {
    JointGroupDestroy(m_poGroup);
    WorldDestroy(m_poWorld);
  }

  // The position is the box's centre, so a box resting on the ground is made at y = 0.5. Its total
  // mass is 1 whatever its volume. The explicit enable matters: a newly created body is asleep and
  // would be left out of the step.
  dxBody* box(float x, float y, float z) {
    dxBody* b = BodyCreate(m_poWorld);
    BodySetPosition(b, x, y, z);
    Mass m;
    MassSetBoxTotal(&m, 1.0f, 1, 1, 1);
    BodySetMass(b, &m);
    BodyEnable(b);
    m_vecBoxes.push_back(b);
    return b;
  }

  // Four corner contacts under every box that touches the ground or the box below it.
  void collideColumn() {
    // Each box looks for a support whose centre is lower, whose top reaches to within 0.01 of its
    // bottom, and whose x is less than one box width away; z is not compared. In a fresh column,
    // box 2 has its bottom at 2.0: box 1 with its top at 2.0 qualifies, box 0 with its top at 1.0
    // does not. If several qualify, the last in the list is used.
    for (size_t i = 0; i < m_vecBoxes.size(); i++) {
      dxBody* upper = m_vecBoxes[i];
      float fBottom = upper->m_vecPosition[1] - 0.5f;
      dxBody* lower = nullptr;
      float fTop = 0.0f;
      for (dxBody* other : m_vecBoxes) {
        float fOtherTop = other->m_vecPosition[1] + 0.5f;
        if (other != upper && other->m_vecPosition[1] < upper->m_vecPosition[1] && fOtherTop > fBottom - 0.01f &&
            std::fabs(other->m_vecPosition[0] - upper->m_vecPosition[0]) < 1.0f) {
          lower = other;
          fTop = fOtherTop;
        }
      }
      // With no box below, the ground is the support, and fTop is still 0 for it. A box hanging
      // more than 0.01 above the ground gets no contacts.
      if (!lower && fBottom > 0.01f) continue;
      touch(upper, lower, fTop - fBottom);
    }
  }

  // The upper box's bottom corners, each at its own depth below the lower surface.
  void touch(dxBody* upper, dxBody* lower, float fDepth) {
    // This gives back the height of the supporting surface. A level box centred at 0.49 on the
    // ground has its bottom at -0.01 and fDepth 0.01, so the surface is 0 and all four corners get
    // depth 0.01. On a tilted box the depths differ, and a corner above the surface gets a
    // negative one.
    float fSurface = upper->m_vecPosition[1] - 0.5f + fDepth;
    ContactGeom points[4] = {};
    for (int k = 0; k < 4; k++) {
      // Bit 0 of k picks the side in x and bit 1 the side in z, so k from 0 to 3 visits the four
      // bottom corners. The corner is then turned by the body's rotation before the position is
      // added.
      float local[4] = {(k & 1) ? 0.5f : -0.5f, -0.5f, (k & 2) ? 0.5f : -0.5f, 0.0f};
      float world[4];
      dMultiply0_331(world, upper->m_oRotation, local);
      for (int i = 0; i < 3; i++) points[k].pos[i] = upper->m_vecPosition[i] + world[i];
      points[k].normal[1] = 1.0f;
      points[k].depth = fSurface - points[k].pos[1];
    }
    dSurfaceParameters surface = {};
    surface.friction = 1.0f;
    // A null lower body stands for the ground. The normal points up, from the second body to the
    // first, so the upper box has to be passed first.
    addContactGroup(m_poWorld, m_poGroup, nullptr, nullptr, upper, lower, points, 4, surface);
  }

  // Contacts hold for one step only. Without the clear, old contacts would pile up with stale
  // positions and depths, and the contact and row counts would grow with the number of steps.
  void step(int nSteps, bool bCollide) {
    for (int i = 0; i < nSteps; i++) {
      if (bCollide) collideColumn();
      WorldStepFast1(m_poWorld, kSceneStep, 0);
      JointGroupClear(m_poGroup);
    }
  }

  dxWorld* m_poWorld;
  dxJointGroup* m_poGroup;
  // The world destroys these bodies; the list only keeps the order in which they were made, which
  // the checks index.
  std::vector<dxBody*> m_vecBoxes;
};

}  // namespace

TEST(PhysicsScenes, TableOfScenes) {
  // One row of the table: setup fills a fresh scene, nSteps steps are run with or without
  // contacts, and check reads the result.
  struct SScene {
    const char* szName;
    std::function<void(CScene&)> setup;
    int nSteps;
    bool bCollide;
    std::function<void(CScene&)> check;
  };
  // The step changes velocity before position, so the k-th step moves the body by 32 * k * h * h.
  // Summed over 60 steps, k gives 60 * 61 / 2 = 1830, a drop of about 16.27 and a height of about
  // 83.73, where the exact formula would give a drop of 16.
  const float kFallen = 100.0f - 32.0f * kSceneStep * kSceneStep * (60.0f * 61.0f / 2.0f);
  const SScene scenes[] = {
      {"free fall for a second", [](CScene& s) { s.box(0, 100, 0); }, 60, false,
       [=](CScene& s) {
         EXPECT_NEAR(s.m_vecBoxes[0]->m_vecPosition[1], kFallen, 1e-3);
         EXPECT_NEAR(s.m_vecBoxes[0]->m_vecLinearVel[1], -32.0f, 1e-3);
         EXPECT_EQ(gSolverStats.nIterations, 10);
       }},
      {"a mass-0 body is not moved", [](CScene& s) {
         // The zero mass replaces the mass of 1 that box() set. Ten steps of gravity must then
         // leave the height at exactly 10, hence the comparison without a tolerance.
         dxBody* b = s.box(0, 10, 0);
         Mass m;
         MassSetZero(&m);
         BodySetMass(b, &m);
         BodyAddForce(b, 100, 0, 0);
       }, 10, false, [](CScene& s) { EXPECT_EQ(s.m_vecBoxes[0]->m_vecPosition[1], 10.0f); }},
      {"column of 12 keeps 10 iterations and stands",
       [](CScene& s) { for (int i = 0; i < 12; i++) s.box(0, 0.5f + i, 0); }, 60, true,
       [](CScene& s) {
         // The rows that follow show 13 boxes running 22 iterations and 52 running 100. For the
         // height, the top box starts at 11.5 and each of the 12 contacts may give 0.06, so it has
         // to stay above 10.78.
         EXPECT_EQ(gSolverStats.nIterations, 10);
         // Each contact settles within the depth allowance and the column stays upright.
         EXPECT_GT(s.m_vecBoxes[11]->m_vecPosition[1], 11.5f - 12 * 0.06f);
         EXPECT_NEAR(s.m_vecBoxes[11]->m_vecPosition[0], 0.0f, 0.25f);
         EXPECT_NEAR(s.m_vecBoxes[11]->m_vecPosition[2], 0.0f, 0.25f);
       }},
      {"column of 13 runs 22", [](CScene& s) { for (int i = 0; i < 13; i++) s.box(0, 0.5f + i, 0); }, 1, true,
       [](CScene&) { EXPECT_EQ(gSolverStats.nIterations, 22); }},
      {"column of 52 runs 100", [](CScene& s) { for (int i = 0; i < 52; i++) s.box(0, 0.5f + i, 0); }, 1, true,
       [](CScene&) { EXPECT_EQ(gSolverStats.nIterations, 100); }},
      {"high fidelity runs 100", [](CScene& s) { BodySetFidelity(s.box(0, 5, 0), eSimFidelityHigh); }, 1, false,
       [](CScene&) { EXPECT_EQ(gSolverStats.nIterations, 100); }},
      {"a precision request runs 100 once", [](CScene& s) { s.box(0, 5, 0)->m_nFlags |= BODY_PRECISION; }, 1, false,
       [](CScene& s) {
         EXPECT_EQ(gSolverStats.nIterations, 100);
         // The step clears the flag itself, so the request has to be made again for a later step.
         EXPECT_FALSE(s.m_vecBoxes[0]->m_nFlags & BODY_PRECISION);
       }},
      {"a box resting on the ground", [](CScene& s) { s.box(0, 0.5f, 0); }, 30, true,
       [](CScene& s) {
         EXPECT_NEAR(s.m_vecBoxes[0]->m_vecPosition[1], 0.5f, 0.05f);
         // The counts are those of the last step, not a sum over all 30: four corners, with three
         // solver rows for each.
         EXPECT_EQ(gSolverStats.nContacts, 4);
         EXPECT_EQ(gSolverStats.nRows, 12);
       }},
      {"a body asleep after about a second", [](CScene& s) { s.box(0, 0.5f, 0); }, 58, true,
       [](CScene& s) {
         // The 58 steps come to about 0.97 seconds, just short of falling asleep. Four more, run
         // from inside the check, make 62 steps or about 1.03 seconds.
         EXPECT_TRUE(BodyIsEnabled(s.m_vecBoxes[0]));
         s.step(4, true);
         EXPECT_FALSE(BodyIsEnabled(s.m_vecBoxes[0]));
       }},
      {"a slow crawl stops dead; a fast spin is limited",
       [](CScene& s) {
         // Gravity is switched off for this body so that the step's own limits are all that can
         // change its velocities. The crawl must become exactly 0, and the spin of 20 is cut to
         // about 5 pi radians per second, which is 15 degrees in one step.
         dxBody* b = s.box(0, 5, 0);
         BodySetGravityScale(b, 0.0f);
         b->m_vecLinearVel[0] = 0.005f;
         b->m_vecAngularVel[1] = 20.0f;
       }, 1, false,
       [](CScene& s) {
         EXPECT_EQ(s.m_vecBoxes[0]->m_vecLinearVel[0], 0.0f);
         EXPECT_FLOAT_EQ(s.m_vecBoxes[0]->m_vecAngularVel[1], 15.707964f);
       }},
  };
  for (const SScene& scene : scenes) {
    SCOPED_TRACE(scene.szName);
    // A new scene for each row keeps bodies and contacts from leaking into the next.
    CScene s;
    scene.setup(s);
    s.step(scene.nSteps, scene.bCollide);
    scene.check(s);
  }
}

TEST(PhysicsScenes, AnEmptyWorldStepChangesNothing) {
  CScene s;
  dxBody* b = BodyCreate(s.m_poWorld);  // asleep
  // A made-up count that the step must leave alone. With the only body asleep there is nothing to
  // simulate, and a step that rewrote the count would show here.
  s.m_poWorld->m_nContactCount = 3;
  s.step(1, false);
  EXPECT_EQ(s.m_poWorld->m_nContactCount, 3);
  EXPECT_EQ(b->m_vecPosition[1], 0.0f);
}

TEST(PhysicsScenes, IslandsSleepAndWakeAsAWhole) {
  CScene s;
  dxBody* a = s.box(0, 0.5f, 0);
  dxBody* b = s.box(0, 1.5f, 0);
  s.step(30, true);
  // After half a second at rest both timers have moved off 1 and agree, because the contacts
  // between the boxes put them in one island.
  EXPECT_LT(a->m_fAutoDisableTimer, 1.0f);
  EXPECT_EQ(a->m_fAutoDisableTimer, b->m_fAutoDisableTimer);
  BodySetLinearVel(b, 3, 0, 0);
  // The timer is set low by hand so that the 1.0 expected for both boxes can only come from a
  // reset. The moving box resets its neighbour's timer along with its own.
  b->m_fAutoDisableTimer = 0.2f;
  s.step(1, true);
  EXPECT_EQ(a->m_fAutoDisableTimer, 1.0f);
  EXPECT_EQ(b->m_fAutoDisableTimer, 1.0f);
}

TEST(PhysicsScenes, JointedNeighboursWakeAtTheStep) {
  CScene s;
  dxBody* awake = s.box(0, 10, 0);
  dxBody* asleep = s.box(1, 10, 0);
  dxJoint* j = JointCreateBall(s.m_poWorld, nullptr);
  JointAttach(j, awake, asleep);
  JointSetBallAnchor(j, 0.5f, 10, 0);
  // This comes after the attach because box() enables the body. The step has to wake it through
  // the joint, since no contacts are made here.
  BodyDisable(asleep);
  s.step(1, false);
  EXPECT_TRUE(BodyIsEnabled(asleep));
  EXPECT_EQ(gSolverStats.nIterations, 20);  // a jointed body
  EXPECT_EQ(gSolverStats.nJoints, 1);
  // A ball joint holds three directions, and no contact adds rows.
  EXPECT_EQ(gSolverStats.nRows, 3);
}

TEST(PhysicsScenes, PendulumHingeSwingsOnItsRadius) {
  CScene s;
  dxBody* bob = s.box(1, 0, 0);
  dxJoint* hinge = JointCreateHinge(s.m_poWorld, nullptr);
  // A null second body fixes the hinge to the world. The bob starts level with the anchor, one
  // unit to its right, and swings down under gravity.
  JointAttach(hinge, bob, nullptr);
  JointSetHingeAnchor(hinge, 0, 0, 0);
  JointSetHingeAxis(hinge, 0, 0, 1);
  float fLowest = 0.0f;
  for (int i = 0; i < 90; i++) {
    s.step(1, false);
    float* p = bob->m_vecPosition;
    // The radius is checked after each step, so a drift that later corrected itself would still be
    // caught.
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1]), 1.0f, 0.03f) << i;
    EXPECT_NEAR(p[2], 0.0f, 1e-3);
    fLowest = std::min(fLowest, p[1]);
  }
  EXPECT_LT(fLowest, -0.9f);
  // It turns only about the hinge axis.
  EXPECT_NEAR(bob->m_vecAngularVel[0], 0.0f, 0.01f);
  EXPECT_NEAR(bob->m_vecAngularVel[1], 0.0f, 0.01f);
  // The angle is 0 at the start and falls as the bob swings down: straight below, at (0, -1), the
  // expression gives -pi / 2.
  EXPECT_NEAR(JointGetHingeAngle(hinge), -std::atan2(-bob->m_vecPosition[1], bob->m_vecPosition[0]), 0.05f);
}

TEST(PhysicsScenes, SliderStopsHoldTheBody) {
  struct {
    float lo, hi;
    // A value under -100 is not a position but marks the case without stops, where the body just
    // has to fall past -5. In 90 steps of free fall it drops about 36.
    float fExpected;
  } const cases[] = {{-1.0f, 1.0f, -1.0f}, {-0.25f, 0.0f, -0.25f}, {-dInfinity(), dInfinity(), -1000.0f}};
  for (const auto& c : cases) {
    CScene s;
    dxBody* b = s.box(0, 0, 0);
    dxJoint* slider = JointCreateSlider(s.m_poWorld, nullptr);
    JointAttach(slider, b, nullptr);
    JointSetSliderAxis(slider, 0, 1, 0);
    // Parameter 0 is the low stop and parameter 1 the high one. Both are measured along the axis
    // from where the body was attached, so the falling body comes to rest on the low stop.
    JointSetSliderParam(slider, 0, c.lo);
    JointSetSliderParam(slider, 1, c.hi);
    s.step(90, false);
    if (c.fExpected > -100.0f) {
      EXPECT_NEAR(JointGetSliderPosition(slider), c.fExpected, 0.05f);
    } else {
      EXPECT_LT(JointGetSliderPosition(slider), -5.0f);
    }
    EXPECT_NEAR(b->m_vecPosition[0], 0.0f, 1e-3);
  }
}

// A sleeping or locked body takes no part in the step: contacts treat it as static, on
// either side of the contact.
TEST(PhysicsScenes, ContactsWithBodiesOutOfTheStepAreStatic) {
  // The contacts are made by hand instead of by collideColumn so that the locked body can be given
  // as the first body as well as the second.
  for (bool bLockedFirst : {false, true}) {
    CScene s;
    dxBody* base = s.box(0, 0.5f, 0);
    dxBody* top = s.box(0, 1.5f, 0);
    BodyLock(base);
    for (int i = 0; i < 30; i++) {
      ContactGeom points[4] = {};
      for (int k = 0; k < 4; k++) {
        points[k].pos[0] = (k & 1) ? 0.5f : -0.5f;
        points[k].pos[1] = 1.0f;
        points[k].pos[2] = (k & 2) ? 0.5f : -0.5f;
        // The normal points from the second body to the first.
        points[k].normal[1] = bLockedFirst ? -1.0f : 1.0f;
        // The contact plane is the top of the base at y = 1. With the top box centred at 1.49 its
        // bottom is at 0.99 and the depth is 0.01.
        points[k].depth = 1.0f - (top->m_vecPosition[1] - 0.5f);
      }
      dSurfaceParameters surface = {};
      surface.friction = 1.0f;
      if (bLockedFirst) {
        addContactGroup(s.m_poWorld, s.m_poGroup, nullptr, nullptr, base, top, points, 4, surface);
      } else {
        addContactGroup(s.m_poWorld, s.m_poGroup, nullptr, nullptr, top, base, points, 4, surface);
      }
      WorldStepFast1(s.m_poWorld, kSceneStep, 0);
      JointGroupClear(s.m_poGroup);
    }
    EXPECT_NEAR(top->m_vecPosition[1], 1.5f, 0.06f) << bLockedFirst;
    EXPECT_EQ(base->m_vecPosition[1], 0.5f);
    EXPECT_FALSE(BodyIsEnabled(base));
    // Just the top box counts as a body of the step; the locked base is left out though it has
    // contacts.
    EXPECT_EQ(gSolverStats.nBodies, 1);
  }
}

// The physics manager: its frame step, notifications, conversions and leak check.
#include "physics/Physics.h"

#include "core/math/Vector.h"
#include "physics/Body.h"
#include "physics/PhysicsProcessContacts.h"
#include "physics/Sweep.h"
#include "physics/core/CollisionSpace.h"
#include "physics/core/Mass.h"
#include "physics/core/PrimitiveSet.h"
#include "render/DisplayList.h"
#include "render/DisplayListPrim.h"
#include "physics/core/StepFast.h"
#include "sdk/os/OSHost.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// What a body's callbacks saw.
struct SCalls {
  std::vector<float> vecSteps;  // derivative calls, step 0 marks the end of a frame
  int nMoved = 0;
  int nContacts = 0;
};

// Only logs the step and leaves force and torque alone, so watched bodies move as they would
// without it.
void recordDerivative(void* pContext, float* pForce, float* pTorque, float fStep) {
  static_cast<SCalls*>(pContext)->vecSteps.push_back(fStep);
}

void recordMoved(void* pContext) { static_cast<SCalls*>(pContext)->nMoved++; }

void recordContact(void* pContext, const dxJointContactGroup*) { static_cast<SCalls*>(pContext)->nContacts++; }

// Every test gets fresh worlds. TearDown runs killSet even for tests that never called initSet or
// have already called killSet, so that call has to cope with having nothing to release.
class PhysicsManager : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before gPhysics->init, like in the frame step test, which starts the manager again after
    // changing the option.
    OSHostSetOption("tv-format", "0");
    gSweepObjects->init();  // as the game base does at start-up
    gPhysics->init();
  }
  void TearDown() override {
    gPhysics->killSet();
    gPhysics->kill();
    OSHostSetOption("tv-format", "0");
  }

  // Makes an awake body that reports to calls. The body keeps the address of calls, so calls must
  // live until the caller destroys the body.
  dxBody* watched(dxWorld* w, SCalls& calls, float y) {
    dxBody* b = BodyCreate(w);
    BodySetPosition(b, 0, y, 0);
    BodySetNotifyContext(b, &calls);
    BodySetDerivativeCallback(b, recordDerivative);
    BodySetNotifyMovedCallback(b, recordMoved);
    BodyEnable(b);
    return b;
  }
};

}  // namespace

// Within one frame the main world takes two substeps and then a closing call with step 0, while
// the debris world takes a single step. Setting the option to "1" changes the debris step and the
// impulse scalar but not the main substeps. A step of zero reaches no callback.
TEST_F(PhysicsManager, FrameStepsOnBothWorlds) {
  struct {
    const char* szTvFormat;
    float fStep;
    std::vector<float> vecMain, vecDebris;
    int nMoved;
    float fImpulseScalar;
  } const cases[] = {
      {"0", 0.0f, {}, {}, 0, 60.0f},
      {"0", 1.0f / 30.0f, {1.0f / 60.0f, 1.0f / 60.0f, 0.0f}, {1.0f / 30.0f}, 1, 60.0f},
      {"1", 1.0f / 30.0f, {1.0f / 60.0f, 1.0f / 60.0f, 0.0f}, {1.0f / 25.0f}, 1, 50.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szTvFormat);
    // SetUp has already started the manager, and a second init without a kill is fatal.
    gPhysics->kill();
    OSHostSetOption("tv-format", c.szTvFormat);
    gPhysics->init();
    gPhysics->initSet();
    EXPECT_EQ(gPhysics->getImpulseScalar(), c.fImpulseScalar);
    EXPECT_EQ(gPhysics->getImpulseScalar2(), c.fImpulseScalar / 2);
    EXPECT_EQ(gPhysics->m_poWorld->m_fERP, 0.5f);
    EXPECT_EQ(gPhysics->m_poDebrisWorld->m_fERP, 0.75f);
    SCalls main, debris;
    dxBody* b = watched(gPhysics->m_poWorld, main, 100.0f);
    dxBody* chunk = watched(gPhysics->m_poDebrisWorld, debris, 100.0f);
    gPhysics->process(c.fStep, 2);
    // Exact comparison works because halving a float loses nothing: 1/30 split in two has the same
    // bits as 1.0f / 60.0f.
    EXPECT_EQ(main.vecSteps, c.vecMain);
    // The debris world notifies nothing at the end of its frame.
    EXPECT_EQ(debris.vecSteps, c.vecDebris);
    // The move notice comes once for the frame, not once for each substep.
    EXPECT_EQ(main.nMoved, c.nMoved);
    EXPECT_EQ(debris.nMoved, 0);
    EXPECT_EQ(gPhysics->m_nMovedCount, c.nMoved);
    if (c.fStep <= 0.0f) {
      EXPECT_EQ(b->m_vecPosition[1], 100.0f);
    }
    BodyDestroy(b);
    BodyDestroy(chunk);
    gPhysics->killSet();
  }
}

TEST_F(PhysicsManager, ExternalForcesLastTheFrameAndPlainForcesOneSubstep) {
  SCalls calls;
  dxBody* b = watched(gPhysics->m_poWorld, calls, 0.0f);
  BodySetGravityScale(b, 0.0f);
  BodyAddExternalForce(b, 60.0f, 0, 0);  // unit mass: 60 ft/s^2
  BodyAddForce(b, 0, 0, 60.0f);
  gPhysics->process(1.0f / 30.0f, 2);
  // 60 ft/s^2 over the whole 1/30 s gives 2, while the plain force acts for 1/60 s and gives 1.
  // Gravity is off, so nothing else adds to the velocity.
  EXPECT_NEAR(b->m_vecLinearVel[0], 2.0f, 1e-4);  // both substeps
  EXPECT_NEAR(b->m_vecLinearVel[2], 1.0f, 1e-4);  // the first only
  EXPECT_EQ(b->m_vecExtForce[0], 0.0f);
  gPhysics->process(1.0f / 30.0f, 2);
  EXPECT_NEAR(b->m_vecLinearVel[0], 2.0f, 1e-4);  // gone in the next frame
  BodyDestroy(b);
}

TEST_F(PhysicsManager, ABodyBelowTheWorldIsDisabledWithoutNotice) {
  SCalls calls;
  dxBody* b = watched(gPhysics->m_poWorld, calls, -32666.0f);
  // At 120 a second the body falls by about 4 during the frame, to roughly -32670.
  BodySetLinearVel(b, 0, -120, 0);
  BodyInputNextFrame(b);
  gPhysics->process(1.0f / 30.0f, 2);
  EXPECT_FALSE(BodyIsEnabled(b));
  // The body did move, but being dropped from the simulation replaces the usual notice.
  EXPECT_EQ(calls.nMoved, 0);
  SCalls above;
  dxBody* safe = watched(gPhysics->m_poWorld, above, 0.0f);
  BodyInputNextFrame(safe);
  gPhysics->process(1.0f / 30.0f, 2);
  EXPECT_EQ(above.nMoved, 1);
  // The input mark lasts for one frame and is cleared by the step that used it.
  EXPECT_FALSE(safe->m_nFlags & BODY_INPUT);
  BodyDestroy(b);
  BodyDestroy(safe);
}

// Each geom is judged by its own threshold. At speed 6 a threshold of 7 keeps the first geom
// silent while 5 lets the second one hear of the contact, and a threshold of 0 lets speed 4
// through. A geom without a body is notified as well.
TEST_F(PhysicsManager, ContactCallbackThresholdOneCallPerPair) {
  struct {
    float fThreshold1, fThreshold2;
    float fSpeed;
    bool bSecondBody;
    int nFirstCalls, nSecondCalls;
  } const cases[] = {
      {5, 5, 6, true, 1, 1},  {5, 5, 4, true, 0, 0}, {0, 0, 4, true, 1, 1},
      {5, 0, 6, true, 1, 1},  {7, 5, 6, true, 0, 1}, {5, 5, 6, false, 1, 1},
  };
  gPhysics->initSet();
  for (const auto& c : cases) {
    dxWorld* w = gPhysics->m_poWorld;
    dxBody* a = BodyCreate(w);
    BodySetPosition(a, 0, 1, 0);
    BodyEnable(a);
    BodySetGravityScale(a, 0.0f);
    BodySetLinearVel(a, 0, -c.fSpeed, 0);
    dxBody* b = nullptr;
    if (c.bSecondBody) {
      b = BodyCreate(w);
      BodyEnable(b);
      BodySetGravityScale(b, 0.0f);
    }
    SCalls first, second;
    dxGeom g1 = {}, g2 = {};
    GeomSetBody(&g1, a);
    GeomSetBody(&g2, b);
    g1.m_pfnContactCallback = g2.m_pfnContactCallback = recordContact;
    g1.m_pNotifyContext = &first;
    g2.m_pNotifyContext = &second;
    g1.m_fContactThreshold = c.fThreshold1;
    g2.m_fContactThreshold = c.fThreshold2;
    ContactGeom point = {};
    point.pos[1] = 0.5f;
    // The normal points up and the body moves straight down, so its whole speed counts as approach
    // along the normal.
    point.normal[1] = 1.0f;
    dSurfaceParameters surface = {};
    addContactGroup(w, gPhysics->m_poContactGroup, &g1, &g2, a, b, &point, 1, surface);
    WorldStepFast1(w, 1.0f / 60.0f, 0);
    // Notices go out after the step and before the group is cleared, while the contact joints
    // still exist.
    gPhysics->notifyContacts(w);
    JointGroupClear(gPhysics->m_poContactGroup);
    EXPECT_EQ(first.nContacts, c.nFirstCalls) << c.fSpeed;
    EXPECT_EQ(second.nContacts, c.nSecondCalls) << c.fSpeed;
    // The geoms live on the stack, so they are detached before the bodies and the geoms themselves
    // go away.
    GeomSetBody(&g1, nullptr);
    GeomSetBody(&g2, nullptr);
    BodyDestroy(a);
    if (b) BodyDestroy(b);
  }
}

TEST(PhysicsUnits, PoundConversionAndClamp) {
  struct {
    // A pound is a thousandth of a mass unit, held between 0.0005 and 10. So 0.1 lb is raised to
    // 0.0005, 100 lb gives 0.1, and 20000 lb is cut from 20 to 10. The way back has no such limit,
    // as 20 gives 20000.
    float fPounds, fMass;
  } const cases[] = {{0.1f, 0.0005f}, {0.5f, 0.0005f}, {100.0f, 0.1f}, {10000.0f, 10.0f}, {20000.0f, 10.0f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(CPhysics::convertLbsToMass(c.fPounds), c.fMass) << c.fPounds;
  EXPECT_FLOAT_EQ(CPhysics::convertMassToLbs(20.0f), 20000.0f);
}

TEST_F(PhysicsManager, LeakCheckAndDoubleInitAreFatal) {
  // Passes on fresh worlds first, so the death below is due to the body alone. That body is in the
  // debris world, which shows that both worlds are counted.
  gPhysics->makeSureWorldIsEmpty();
  BodyCreate(gPhysics->m_poDebrisWorld);
  EXPECT_DEATH(gPhysics->makeSureWorldIsEmpty(), "CPhysics::makeSureWorldIsEmpty - World is NOT empty");
  EXPECT_DEATH(gPhysics->init(), "CPhysics::init - World already created");
}

TEST_F(PhysicsManager, GravityImpulsesAndIslands) {
  gPhysics->setGravity(CVector(0, -10, 0));
  EXPECT_EQ(gPhysics->m_poWorld->m_vecGravity[1], -10.0f);
  // Gravity is set for the main world only, and the debris world keeps its own.
  EXPECT_EQ(gPhysics->m_poDebrisWorld->m_vecGravity[1], -32.0f);
  dxBody* b = BodyCreate(gPhysics->m_poWorld);
  BodyAddImpulse(b, CVector(1, 0, 0));
  // The impulse is turned into a force by the scalar of 60, so that over one substep of 1/60 s it
  // delivers exactly 1.
  EXPECT_EQ(b->m_vecForce[0], 60.0f);
  gPhysics->activateIsland(b);
  EXPECT_TRUE(BodyIsEnabled(b));
  BodyDestroy(b);
}

// A frame of standard shapes: the sweep space pairs them, the colliders and contact
// handling make contact joints, the step rests them on the ground and the callbacks hear of it.
TEST_F(PhysicsManager, AFrameOfStandardShapesComesToRestOnTheGround) {
  gSweepObjects->reset();
  dxSpace* space = gPhysics->m_poSpace;
  dxGeom* ground = CreateBox(space, 40, 1, 40);
  // The box is 1 high, so its top lies at y = 0 and each rest height below is simply half the
  // shape's thickness: 0.5 for box and sphere, the radius 0.25 for the lying capsule.
  GeomSetPosition(ground, 0, -0.5f, 0);
  struct SShape {
    dxGeom* geom;
    float fRestY;
  };
  SShape shapes[] = {{CreateBox(space, 1, 1, 1), 0.5f}, {CreateSphere(space, 0.5f), 0.5f},
                     {CreateCapsule(space, 0.25f, 1.0f), 0.25f}};
  SCalls calls;
  float x = -4.0f;
  for (SShape& s : shapes) {
    dxBody* b = BodyCreate(gPhysics->m_poWorld);
    BodySetPosition(b, x, 2.0f, 0);
    Mass m;
    // All three shapes use the tensor of a unit cube weighing 20 lb, a mass of 0.02. Only the
    // resting height is checked, so the tensor need not match the shape.
    MassSetBoxTotal(&m, CPhysics::convertLbsToMass(20), 1, 1, 1);
    BodySetMass(b, &m);
    BodyEnable(b);
    GeomSetBody(s.geom, b);
    GeomSetNotifyContext(s.geom, &calls);
    GeomSetNotifyContactCallback(s.geom, recordContact);
    x += 4.0f;
  }
  // The capsule lies along x.
  float R[12];
  // The third column is (0, 0, -1) x (0, 1, 0) = (1, 0, 0), which turns the capsule's long axis
  // from z to x.
  dRFrom2Axes(R, 0, 0, -1, 0, 1, 0);
  BodySetRotation(shapes[2].geom->m_poBody, R);
  // 90 frames are three seconds, while the fall from y = 2 takes about a third of one, which
  // leaves time to settle.
  for (int frame = 0; frame < 90; ++frame) gPhysics->process(1.0f / 30.0f, 2);
  EXPECT_GT(calls.nContacts, 0);
  for (SShape& s : shapes) {
    EXPECT_NEAR(GeomGetPosition(s.geom)[1], s.fRestY, 0.08f) << GeomGetClass(s.geom);
    // A shape at rest still holds its slot in the broadphase.
    EXPECT_GE(s.geom->m_nSweepSlot, 0);
  }
  for (SShape& s : shapes) {
    // The body pointer is read first, because the geom that holds it is destroyed next.
    dxBody* b = s.geom->m_poBody;
    GeomDestroy(s.geom);
    BodyDestroy(b);
  }
  GeomDestroy(ground);
}

TEST_F(PhysicsManager, TheLevelSetGeomLivesFromInitSetToKillSet) {
  gPhysics->initSet();
  ASSERT_NE(odeSetID, nullptr);
  EXPECT_EQ(GeomGetClass(odeSetID), dSetClass);
  EXPECT_EQ(GeomGetCategoryBits(odeSetID), 1u);
  EXPECT_EQ(GeomGetCollideBits(odeSetID), ~0u);
  dxGeom* box = CreateBox(nullptr, 1, 1, 1);
  ContactGeom c[12];
  // Nothing has been loaded into the level's geom here, so a box on the origin finds no contact.
  EXPECT_EQ(Collide(box, odeSetID, 5, c, sizeof(ContactGeom)), 0);
  GeomDestroy(box);
  gPhysics->killSet();
  EXPECT_EQ(odeSetID, nullptr);
}

// Island activation puts a body's enabled geoms back into the broadphase before it wakes
// their islands; disabled geoms stay out. The geom form serves geoms without a body.
TEST_F(PhysicsManager, ActivatingAnIslandBringsItsGeomsBackIntoTheBroadphase) {
  struct {
    const char* szCase;
    bool bGeomEnabled;
    bool bOnBody;
    bool bInBroadphaseAfter;
  } const cases[] = {
      {"sleeping body, geom out of the broadphase", true, true, true},
      {"sleeping body, disabled geom", false, true, false},
      {"static geom out of the broadphase", true, false, true},
      {"disabled static geom", false, false, false},
  };
  for (const auto& c : cases) {
    gSweepObjects->reset();
    dxGeom* g = CreateBox(gPhysics->m_poSpace, 1, 1, 1);
    dxBody* b = c.bOnBody ? BodyCreate(gPhysics->m_poWorld) : nullptr;
    if (b) GeomSetBody(g, b);
    // Even a step of zero runs the broadphase, which gives the new geom its slot.
    gPhysics->process(0.0f, 2);  // the space enters the dirty geom
    ASSERT_GE(g->m_nSweepSlot, 0) << c.szCase;
    if (b) BodyDisable(b);
    if (!c.bGeomEnabled) GeomDisable(g);
    // Taken out by hand to stand for a geom that has dropped out of the broadphase. A slot of -1
    // means it is not in there.
    GeomLeaveBroadphase(g);
    ASSERT_EQ(g->m_nSweepSlot, -1) << c.szCase;
    if (b) {
      gPhysics->activateIsland(b);
      // The body wakes even when its only geom is disabled and stays out of the broadphase.
      EXPECT_TRUE(BodyIsEnabled(b)) << c.szCase;
    } else {
      gPhysics->activateIsland(g);
    }
    EXPECT_EQ(g->m_nSweepSlot >= 0, c.bInBroadphaseAfter) << c.szCase;
    GeomDestroy(g);
    if (b) BodyDestroy(b);
  }
}

TEST_F(PhysicsManager, AGeomTheBroadphaseRefusesStopsIslandActivation) {
  gSweepObjects->reset();
  dxGeom* g = CreateBox(gPhysics->m_poSpace, 1, 1, 1);
  gPhysics->process(0.0f, 2);
  // The geom has to be out first, otherwise activation would have no reason to add it again and
  // the bad box would go unnoticed.
  GeomLeaveBroadphase(g);
  // A box with a NaN bound cannot be ordered along its axis, so the broadphase refuses it.
  g->m_aabb[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_DEATH(gPhysics->activateIsland(g), "Error adding object to sweep and prune system");
  GeomDestroy(g);
}

TEST_F(PhysicsManager, TheLeakCheckNamesAGeomLeftInASpace) {
  gPhysics->initSet();
  EXPECT_EQ(odeSetID->m_nFlags & (GEOM_DIRTY | GEOM_AABB_BAD | GEOM_MOVED), 0);
  SpaceAdd(gPhysics->m_poSpace, odeSetID);
  gPhysics->makeSureWorldIsEmpty();  // the level's own geom is no leftover
  // Taken out again so that the loop below starts from spaces without any geom.
  SpaceRemove(gPhysics->m_poSpace, odeSetID);
  for (dxSpace* space : {gPhysics->m_poSpace, gPhysics->m_poDebrisSpace}) {
    dxGeom* left = CreateSphere(space, 1.0f);
    EXPECT_DEATH(gPhysics->makeSureWorldIsEmpty(), "CPhysics::makeSureWorldIsEmpty - World is NOT empty");
    GeomDestroy(left);
    // Passing again after the geom is destroyed shows that the geom alone caused the refusal.
    gPhysics->makeSureWorldIsEmpty();
  }
}

// The debug drawing colours each geom by its own state and its body's.
TEST_F(PhysicsManager, DebugDrawingColoursGeomsByState) {
  gSweepObjects->reset();
  struct {
    const char* szCase;
    bool bBody, bGeomEnabled, bBodyEnabled, bLocked;
    float fTimer;
    unsigned nColor;
  } const cases[] = {
      {"static, enabled", false, true, false, false, 1.0f, 0x3F9900CCu},
      {"static, disabled", false, false, false, false, 1.0f, 0x3FFF9900u},
      {"locked body, disabled geom", true, false, false, true, 1.0f, 0x3F000000u},
      {"disabled geom on an awake body", true, false, true, false, 1.0f, 0x3FFF9900u},
      {"sleeping body", true, true, false, false, 1.0f, 0x3FFF0000u},
      {"body about to sleep", true, true, true, false, 0.5f, 0x3F0000FFu},
      {"awake body", true, true, true, false, 1.0f, 0x3F00FF00u},
  };
  // The cases also fix the order of the tests on state: a locked body wins over a disabled geom,
  // and a disabled geom wins over an awake body. The timer alone separates an awake body (1.0)
  // from one about to sleep (0.5).
  CDisplayList list;
  for (const auto& c : cases) {
    list.reset();
    dxGeom* g = CreateBox(gPhysics->m_poSpace, 1, 1, 1);
    GeomSetPosition(g, 0, 0, 10);
    dxBody* b = nullptr;
    if (c.bBody) {
      b = BodyCreate(gPhysics->m_poWorld);
      BodySetPosition(b, 0, 0, 10);
      GeomSetBody(g, b);
      if (c.bBodyEnabled) BodyEnable(b);
      else BodyDisable(b);
      if (c.bLocked) b->m_nFlags |= BODY_LOCKED;
      b->m_fAutoDisableTimer = c.fTimer;
    }
    if (!c.bGeomEnabled) GeomDisable(g);
    gPhysics->addDebug3DToDisplayList(list, nullptr);
    // A geom on a body draws the body's axes first and then its box, so the box is the last node
    // in either case.
    ASSERT_EQ(list.m_nNodeCount, c.bBody ? 2 : 1) << c.szCase;
    const CDisplayListNode& last = list.m_aoNodes[list.m_nNodeCount - 1];
    const auto* box = static_cast<const CDisplayListPrim_BoxSolid3D*>(last.m_pUserData);
    EXPECT_EQ(box->m_nKind, kDisplayPrimBoxSolid3D) << c.szCase;
    EXPECT_EQ(box->m_nColor, c.nColor) << c.szCase;
    if (c.bBody) {
      const auto* axis = static_cast<const CDisplayListPrim_Axis*>(list.m_aoNodes[0].m_pUserData);
      EXPECT_EQ(axis->m_nKind, kDisplayPrimAxis) << c.szCase;
    }
    GeomDestroy(g);
    if (b) BodyDestroy(b);
  }
}

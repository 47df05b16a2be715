// Contact handling as a table of cases: which pairs are dropped, who wakes when, the
// iteration request, and the surface each material pair gets; then the pinch check.
#include "physics/PhysicsProcessContacts.h"

#include "game/actors/Character.h"
#include "physics/Body.h"
#include "physics/Physics.h"
#include "physics/core/CollisionSpace.h"
#include "physics/core/Mass.h"
#include "tests/TestGameBase.h"
#include "tests/physics/PhysicsTestWorld.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

// Stands in for a belt with fixed answers, speed 3 and direction 1, so the conveyor rows can check
// the surface speed against a known number.
class CTestConveyor : public CActor {
 public:
  float getConveyorSpeed() const override { return 3.0f; }
  int getConveyorDirection() const override { return 1; }
};

class ContactHandling : public PhysicsWorldTest {
 protected:
  // gGameBase is saved before the test game is made, and TearDown puts it back after that game is
  // gone, so neither construction nor destruction can leave a changed pointer behind. The two geom
  // counters live in the shared gPhysics object, so they are zeroed here or a count from an
  // earlier test would carry over.
  void SetUp() override {
    PhysicsWorldTest::SetUp();
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTestGameBase);
    m_poGroup = JointGroupCreate(0);
    m_context = {m_poWorld, gPhysics->m_poSpace, m_poGroup};
    gPhysics->m_nWokenGeoms = gPhysics->m_nJointedGeoms = 0;
  }
  void TearDown() override {
    // The geoms were created without a space, so no space will free them and the fixture has to
    // destroy each one itself.
    for (dxGeom* g : m_geoms) GeomDestroy(g);
    JointGroupDestroy(m_poGroup);
    m_poGame.reset();
    gGameBase = m_poPrevious;
    PhysicsWorldTest::TearDown();
  }

  // A box geom on a body of the given weight (0 for a static geom) with a material.
  dxGeom* geom(float x, float y, float z, float fPounds, int nMaterial) {
    dxGeom* g = CreateBox(nullptr, 1, 1, 1);
    m_geoms.push_back(g);
    GeomSetMaterial(g, static_cast<EGeomMaterial>(nMaterial));
    // A weight of zero leaves the geom without a body, which is what makes it static; its position
    // must then be set on the geom. With a weight, the position goes to the body instead and the
    // geom follows it.
    if (fPounds > 0.0f) {
      dxBody* b = body(x, y, z);
      Mass m;
      MassSetBoxTotal(&m, CPhysics::convertLbsToMass(fPounds), 1, 1, 1);
      BodySetMass(b, &m);
      GeomSetBody(g, b);
    } else {
      GeomSetPosition(g, x, y, z);
    }
    return g;
  }

  // One contact at pos with the normal, handled for (g1, g2); the group made, or null.
  dxJointContactGroup* touch(dxGeom* g1, dxGeom* g2, const CVector& pos, const CVector& normal, float fDepth = 0.1f,
                             int nGroundType = 0) {
    // Zeroing the whole struct keeps stray stack values out of the fields that are not filled in
    // below.
    Contact c = {};
    dSet3(c.contact.pos, pos.x, pos.y, pos.z);
    dSet3(c.contact.normal, normal.x, normal.y, normal.z);
    c.contact.depth = fDepth;
    c.contact.groundType = nGroundType;
    // A contact group is found through a body's list, so a static g1 means looking at g2's body.
    // With two static geoms there is no list to look at and the result is null whatever
    // processContacts returns.
    dxBody* first = g1->m_poBody ? g1->m_poBody : g2->m_poBody;
    dxContactGroupNode* before = first ? first->m_poContacts : nullptr;
    if (!gPhysics->processContacts(&m_context, g1, g2, &c, 1)) return nullptr;
    // New groups go in at the head of the list, so a changed head means this call made one. An
    // unchanged head gives null, which keeps a group from an earlier touch from being returned by
    // mistake.
    return first && first->m_poContacts != before ? first->m_poContacts->m_poGroup : nullptr;
  }

  std::unique_ptr<CTestGameBase> m_poGame;
  CGameBase* m_poPrevious = nullptr;
  dxJointGroup* m_poGroup = nullptr;
  // Points at the main space after SetUp; the waking test swaps the space to get the debris
  // behaviour.
  SPhysicsContext m_context;
  std::vector<dxGeom*> m_geoms;
};

}  // namespace

// The same touch is made twice, with the ball joint and after its removal. The second one has to
// succeed, which shows that the joint caused the drop and not the contact itself.
TEST_F(ContactHandling, JointedPairsAreDropped) {
  dxGeom* a = geom(0, 0, 0, 10, 0);
  dxGeom* b = geom(0, 1, 0, 10, 0);
  dxJoint* j = JointCreateBall(m_poWorld, nullptr);
  JointAttach(j, a->m_poBody, b->m_poBody);
  EXPECT_EQ(touch(a, b, CVector(0, 0.5f, 0), CVector(0, -1, 0)), nullptr);
  EXPECT_EQ(m_poWorld->m_nContactCount, 0);
  JointDestroy(j);
  EXPECT_NE(touch(a, b, CVector(0, 0.5f, 0), CVector(0, -1, 0)), nullptr);
}

TEST_F(ContactHandling, WakingInTheMainWorldAndTheDebrisWorld) {
  dxGeom* awake = geom(0, 0, 0, 10, 0);
  dxGeom* asleep = geom(0, 1, 0, 10, 0);
  // Puts one body to sleep while the other stays awake, so the touch has exactly one body to wake.
  BodyDisable(asleep->m_poBody);
  touch(awake, asleep, CVector(0, 0.5f, 0), CVector(0, -1, 0));
  EXPECT_EQ(BodyIsEnabled(asleep->m_poBody), 0) << "the main world wakes after the pass";
  ASSERT_EQ(gPhysics->m_nWokenGeoms, 1);
  EXPECT_EQ(gPhysics->m_apoWokenGeoms[0], asleep);
  // Waking is put off in the main world: the touch just records the geom in m_apoWokenGeoms, and
  // this call enables the bodies of the recorded geoms.
  enableCollidedBodies(&m_context);
  EXPECT_EQ(BodyIsEnabled(asleep->m_poBody), 1);
  // The debris world wakes at once.
  dxSpace debris(nullptr);
  // Any space other than gPhysics->m_poSpace should do here, so an empty local one is enough. This
  // time the body must be awake without a call to enableCollidedBodies.
  m_context.m_poSpace = &debris;
  BodyDisable(asleep->m_poBody);
  touch(awake, asleep, CVector(0, 0.5f, 0), CVector(0, -1, 0));
  EXPECT_EQ(BodyIsEnabled(asleep->m_poBody), 1);
  EXPECT_EQ(gPhysics->m_nWokenGeoms, 1);
}

// Both bodies get BODY_PRECISION when a much heavier body rests on a lighter one. The positions
// are the same in every row, so the sign of the normal decides which body is on top: with 5 lb
// first and 100 lb second, -0.9 asks for precision and 0.9 does not.
TEST_F(ContactHandling, HeavyOnLightAsksForPrecision) {
  struct SCase {
    float fFirst, fSecond;  // pounds of g1 and g2
    float fNormalY;         // out of g2 into g1
    bool bPrecise;
  };
  const SCase cases[] = {
      {100, 5, 0.9f, true},    // 100 lb first, resting on 5 lb
      {5, 100, -0.9f, true},   // the same pair the other way round
      {5, 100, 0.9f, false},   // 5 lb on 100 lb
      {20, 20, 0.9f, false},   // equal weights
      {100, 5, 0.5f, false},   // not resting on top
  };
  for (const SCase& c : cases) {
    // Fresh geoms and bodies for each row, since a flag set by an earlier row would otherwise
    // still be there.
    dxGeom* g1 = geom(0, 1, 0, c.fFirst, 0);
    dxGeom* g2 = geom(0, 0, 0, c.fSecond, 0);
    // The z part completes a unit normal: for y = 0.9 it is the root of 0.19, about 0.436.
    touch(g1, g2, CVector(0, 0.5f, 0), CVector(0, c.fNormalY, std::sqrt(1 - c.fNormalY * c.fNormalY)));
    EXPECT_EQ((g1->m_poBody->m_nFlags & BODY_PRECISION) != 0, c.bPrecise) << c.fFirst << " on " << c.fSecond;
    EXPECT_EQ((g2->m_poBody->m_nFlags & BODY_PRECISION) != 0, c.bPrecise);
  }
}

TEST_F(ContactHandling, SurfacesByMaterial) {
  CCharacter character;
  character.m_fCapsuleHeight = 6.0f;  // feet 3 ft below the body's centre
  CTestConveyor conveyor;
  // Inputs come first: the two materials, the contact point, its normal and the ground type. The
  // expected surface mode, friction, depth and normal follow. The depth handed in is 0.1 for all
  // rows, so 0.09 in the standing row is a real change.
  struct SCase {
    const char* szName;
    int m1, m2;
    CVector pos, normal;
    int nGroundType;
    int nMode;
    float fFriction;
    float fDepth;
    CVector expectNormal;
  };
  const CVector up(0, 1, 0);
  const SCase cases[] = {
      {"default", 0, 0, CVector(0, 0, 0), up, 0, 0x3014, 0.82f, 0.1f, up},
      {"ground type 32 flattens", 0, 0, CVector(0, 0, 0), CVector(0.6f, 0.8f, 0), kGroundTypeWall, 0x3014, 0.82f,
       0.1f, CVector(1, 0, 0)},
      {"ground type 32 keeps a floor", 0, 0, CVector(0, 0, 0), up, kGroundTypeWall, 0x3014, 0.82f, 0.1f, up},
      {"character above its feet", 12, 0, CVector(0, -2.5f, 0), up, 0, 0x3010, 0.001f, 0.1f, up},
      {"character at its feet, standing", 12, 0, CVector(0, -3, 0), up, 0, 0x3010, 0.82f, 0.09f, up},
      {"slick", 4, 0, CVector(0, 0, 0), up, 0, 0x3014, 0.2f, 0.1f, up},
      {"sticky", 0, 2, CVector(0, 0, 0), up, 0, 0x14, 1e30f, 0.1f, up},
      {"stiff", 9, 16, CVector(0, 0, 0), up, 0, 0x3018, 0.1f, 0.1f, up},
      {"no bounce grip against other", 10, 0, CVector(0, 0, 0), up, 0, 0x18, 1e30f, 0.1f, up},
      {"no bounce grip on both", 10, 10, CVector(0, 0, 0), up, 0, 0x18, 0.05f, 0.1f, up},
      {"pickup on a wall", 6, 0, CVector(0, 0, 0), CVector(1, 0, 0), 0, 0x3014, 0.05f, 0.1f, CVector(1, 0, 0)},
      {"pickup on a floor", 6, 0, CVector(0, 0, 0), up, 0, 0x3193, 2.5f, 0.1f, up},
      {"ragdoll bone", 1, 0, CVector(0, 0, 0), up, 0, 0x301C, 0.82f, 0.1f, up},
      {"slide flattens steep normals", 13, 0, CVector(0, 0, 0), CVector(0.8f, 0.6f, 0), 0, 0x3018, 0.05f, 0.1f,
       CVector(1, 0, 0)},
      {"stone", 14, 0, CVector(0, 0, 0), up, 0, 0x3010, 0.82f, 0.1f, up},
      {"upright grip standing", 7, 0, CVector(0, 0, 0), up, 0, 0x3004, 0.05f, 0.1f, up},
      {"raw contacts get the default", 11, 12, CVector(0, 0, 0), up, 0, 0x3014, 0.82f, 0.1f, up},
      {"unknown pair gets the default", 5, 8, CVector(0, 0, 0), up, 0, 0x3014, 0.82f, 0.1f, up},
      {"conveyor second", 0, 5, CVector(0, 0, 0), up, 0, 0x3014 | 0x76, 0.82f, 0.1f, up},
  };
  // The counter is global and may already be above zero, so the test compares the difference.
  const int nUnknownBefore = gnUnknownMaterialPairs;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szName);
    // The first geom has a body and the second is static, so touch finds the group through g1's
    // list.
    dxGeom* g1 = geom(0, 0, 0, 50, c.m1);
    dxGeom* g2 = geom(0, -1, 0, 0, c.m2);
    // The character and conveyor rows need an actor behind the geom, because capsule height, speed
    // and direction are read from it. Material 12 as the second geom gets none.
    if (c.m1 == 12) GeomSetActor(g1, &character);
    if (c.m2 == 5) GeomSetActor(g2, &conveyor);
    dxJointContactGroup* group = touch(g1, g2, c.pos, c.normal, 0.1f, c.nGroundType);
    ASSERT_NE(group, nullptr);
    const dxJointContact* j = group->m_apoContacts[0];
    // The mode is compared whole, so one extra or missing bit fails the row. For the conveyor row,
    // 0x3014 | 0x76 comes to 0x3076.
    EXPECT_EQ(j->surface.mode, c.nMode);
    EXPECT_FLOAT_EQ(j->surface.friction, c.fFriction);
    EXPECT_NEAR(j->contact.depth, c.fDepth, 1e-6f);
    // Flattening drops the y part and scales the rest back to length one: (0.6, 0.8, 0) becomes
    // (0.6, 0, 0) and then (1, 0, 0).
    EXPECT_NEAR(j->contact.normal[0], c.expectNormal.x, 1e-5f);
    EXPECT_NEAR(j->contact.normal[1], c.expectNormal.y, 1e-5f);
    if (c.m2 == 5) {
      EXPECT_FLOAT_EQ(j->surface.surfaceSpeed1, 3.0f);
      EXPECT_FLOAT_EQ(j->frictionDir1[2], 1.0f);  // the conveyor's third column
      EXPECT_FLOAT_EQ(g1->m_poBody->m_fAutoDisableTimer, 1.0f);
    }
  }
  // Of all the rows above, one alone may raise the counter. The raw contact row gets the same
  // default surface but must not count as unknown.
  EXPECT_EQ(gnUnknownMaterialPairs, nUnknownBefore + 1);
  // A character that moves loses grip at its feet: by its own velocity or by a push (a
  // platform's, a conveyor's); the two together can also cancel out.
  const struct {
    // What matters is the sum of the two velocities: (1, 0, 0) plus (-1, 0, 0) is zero, so the
    // friction is the standing 0.82, while a sum of any length above zero in this table gives
    // 0.05.
    const char* szName;
    CVector own, push;
    float fFriction;
  } moving[] = {{"walking", CVector(1, 0, 0), CVector(0, 0, 0), 0.05f},
                {"pushed", CVector(0, 0, 0), CVector(0, 0, 2), 0.05f},
                {"walking against a push", CVector(1, 0, 0), CVector(-1, 0, 0), 0.82f}};
  for (const auto& k : moving) {
    SCOPED_TRACE(k.szName);
    // Both velocities are written on each pass because the one character is shared by all the
    // cases.
    character.m_vecSelfPropelledVelocity = k.own;
    character.m_vecExtraVelocity = k.push;
    dxGeom* g1 = geom(0, 0, 0, 50, 12);
    dxGeom* g2 = geom(0, -1, 0, 0, 0);
    GeomSetActor(g1, &character);
    // The contact lies 3 ft below the centre, half the capsule height of 6, so it counts as a
    // contact at the feet.
    dxJointContactGroup* group = touch(g1, g2, CVector(0, -3, 0), up);
    EXPECT_FLOAT_EQ(group->m_apoContacts[0]->surface.friction, k.fFriction);
    EXPECT_FLOAT_EQ(group->m_apoContacts[0]->surface.bounce, 0.0f);
  }
}

// A running conveyor keeps the contact's first body awake: the first geom's body, or the
// conveyor's own when the first geom has none (it then takes the first place).
TEST_F(ContactHandling, AConveyorKeepsTheContactsFirstBodyAwake) {
  CTestConveyor conveyor;
  const struct {
    const char* szCase;
    float fFirstPounds;
    float fConveyorPounds;
    // Tell whether each body's timer should have been set to 1. A geom of zero pounds has no body,
    // so its flag is not checked.
    bool bFirstAwake, bConveyorAwake;
  } cases[] = {
      {"a box on a fixed belt", 50, 0, true, false},
      {"a moving belt under a fixed block", 0, 50, false, true},
      {"a box on a moving belt", 50, 50, true, false},
  };
  for (const auto& c : cases) {
    dxGeom* g1 = geom(0, 0, 0, c.fFirstPounds, 0);
    dxGeom* belt = geom(0, -1, 0, c.fConveyorPounds, 5);
    GeomSetActor(belt, &conveyor);
    // Starting from 0.25 makes a write of 1.0 visible; a body that is left alone keeps a different
    // value.
    for (dxGeom* g : {g1, belt})
      if (g->m_poBody) g->m_poBody->m_fAutoDisableTimer = 0.25f;
    ASSERT_NE(touch(g1, belt, CVector(0, -0.5f, 0), CVector(0, 1, 0)), nullptr) << c.szCase;
    if (g1->m_poBody) {
      EXPECT_EQ(g1->m_poBody->m_fAutoDisableTimer == 1.0f, c.bFirstAwake) << c.szCase;
    }
    if (belt->m_poBody) {
      EXPECT_EQ(belt->m_poBody->m_fAutoDisableTimer == 1.0f, c.bConveyorAwake) << c.szCase;
    }
  }
}

// Impulses of the last step are carried over when the new contact lies close to an old one and the
// body was not moved. The test plays the step's part by hand, shifting the current contact list to
// the previous one between touches.
TEST_F(ContactHandling, ABoxThatDidNotMoveKeepsItsImpulses) {
  dxGeom* box = geom(0, 0.5f, 0, 20, 0);
  dxGeom* floor = geom(0, -0.5f, 0, 0, 0);
  dxBody* b = box->m_poBody;
  dxJointContactGroup* first = touch(box, floor, CVector(0.4f, 0, 0.4f), CVector(0, 1, 0));
  // Six different values, 1 to 6, so the later check on the last slot shows that the whole row was
  // copied and in order.
  for (int i = 0; i < 6; ++i) first->m_apoContacts[0]->m_afImpulse[i] = 1.0f + i;
  // What the step does with this step's contacts.
  b->m_poPrevContacts = b->m_poContacts;
  // The current list has to be emptied after the shift, or the next touch would add to a list that
  // also counts as the previous one.
  b->m_poContacts = nullptr;
  // 0.05 from the old point, near enough to match.
  dxJointContactGroup* second = touch(box, floor, CVector(0.45f, 0, 0.4f), CVector(0, 1, 0));
  EXPECT_FLOAT_EQ(second->m_apoContacts[0]->m_afImpulse[5], 6.0f);
  // Too far from the old point: no warm start.
  b->m_poPrevContacts = b->m_poContacts;
  b->m_poContacts = nullptr;
  // 0.85 from the old point in x, so the impulses start at zero.
  dxJointContactGroup* third = touch(box, floor, CVector(-0.4f, 0, 0.4f), CVector(0, 1, 0));
  EXPECT_FLOAT_EQ(third->m_apoContacts[0]->m_afImpulse[0], 0.0f);
  // A moved box has no contacts of the last step to start from.
  b->m_poPrevContacts = b->m_poContacts;
  b->m_poContacts = nullptr;
  // Nonzero values are needed here, because the third contact started at zero and a wrong
  // carry-over would otherwise go unseen.
  for (int i = 0; i < 6; ++i) third->m_apoContacts[0]->m_afImpulse[i] = 2.0f;
  // The coordinates are those the box was made with, so it is the call itself, not a new place,
  // that ends the warm start. The next touch repeats the last point, which rules out distance as
  // the reason.
  BodySetPosition(b, 0, 0.5f, 0);
  dxJointContactGroup* fourth = touch(box, floor, CVector(-0.4f, 0, 0.4f), CVector(0, 1, 0));
  EXPECT_FLOAT_EQ(fourth->m_apoContacts[0]->m_afImpulse[0], 0.0f);
}

// Two jointed limbs squeeze a third geom between them. A light body in the middle gets tilted
// contact normals; a static one stays put and the lighter limb is moved instead.
TEST_F(ContactHandling, PinchCheckTiltsALightPlankAndMovesTheLighterChain) {
  for (bool bHeavyPillar : {false, true}) {
    SCOPED_TRACE(bHeavyPillar ? "static pillar" : "light plank");
    // The second pass expects exactly two jointed geoms again, so the first pass's entries must
    // not be counted.
    gPhysics->m_nJointedGeoms = 0;
    dxGeom* limbA = geom(-1, 0, 0, 20, 0);
    dxGeom* limbB = geom(1, 0, 0, 40, 0);
    // Zero pounds makes the pillar static, and one pound makes a plank far lighter than the limbs'
    // 20 and 40. Its centre lies 0.3 above theirs, which gives the tilt its direction.
    dxGeom* x = geom(0, 0.3f, 0, bHeavyPillar ? 0.0f : 1.0f, 0);
    dxJoint* j = JointCreateBall(m_poWorld, nullptr);
    JointAttach(j, limbA->m_poBody, limbB->m_poBody);
    // x touches A from +x and B from -x: the normals out of x point at the limbs.
    dxJointContactGroup* c1 = touch(limbA, x, CVector(-0.5f, 0, 0), CVector(-1, 0, 0));
    dxJointContactGroup* c2 = touch(limbB, x, CVector(0.5f, 0, 0), CVector(1, 0, 0));
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    ASSERT_EQ(gPhysics->m_nJointedGeoms, 2);
    // Has to run after both touches, since it works from the geoms and contacts they recorded.
    checkJointedBodyCollisions(&m_context);
    const float* posA = limbA->m_poBody->m_vecPosition;
    if (!bHeavyPillar) {
      // Both sides tilt by a tenth so that the plank, whose centre lies above the limbs,
      // is pushed up and out (the normals push the limbs down); nothing moves.
      EXPECT_NEAR(c1->m_apoContacts[0]->contact.normal[1], -0.0995f, 1e-4f);
      // Adding -0.1 in y to a unit normal along x and scaling back gives -0.1 / sqrt(1.01), about
      // -0.0995.
      EXPECT_NEAR(c2->m_apoContacts[0]->contact.normal[1], -0.0995f, 1e-4f);
      EXPECT_FLOAT_EQ(posA[0], -1.0f);
    } else {
      // The lighter limb A goes through the pillar to B's side: distance 2 plus depth 0.1.
      EXPECT_NEAR(posA[0], 1.1f, 1e-5f);
      EXPECT_FLOAT_EQ(c1->m_apoContacts[0]->contact.normal[1], 0.0f);
    }
    JointDestroy(j);
  }
}

// Masses add up along the joints: 10 lb and 30 lb come to 0.04, as one pound converts to 0.001.
// Passing b as the last argument leaves it out, and 0.01 remains.
TEST_F(ContactHandling, JointedChainMass) {
  dxGeom* a = geom(0, 0, 0, 10, 0);
  dxGeom* b = geom(1, 0, 0, 30, 0);
  dxJoint* j = JointCreateBall(m_poWorld, nullptr);
  JointAttach(j, a->m_poBody, b->m_poBody);
  EXPECT_NEAR(findJointedMassRecursive(200, a->m_poBody, a->m_poBody, nullptr), 0.04f, 1e-6f);
  EXPECT_NEAR(findJointedMassRecursive(200, a->m_poBody, a->m_poBody, b->m_poBody), 0.01f, 1e-6f);
  dxJoint* toWorld = JointCreateBall(m_poWorld, nullptr);
  // A joint with no second body ties the chain to the world. It then cannot be moved, which is
  // reported as FLT_MAX, even though the anchor sits on b and the search starts at a.
  JointAttach(toWorld, b->m_poBody, nullptr);
  EXPECT_EQ(findJointedMassRecursive(200, a->m_poBody, a->m_poBody, nullptr), FLT_MAX);
  JointDestroy(toWorld);
  JointDestroy(j);
}

TEST_F(ContactHandling, ABodyAtRestKeepsItsLevelContacts) {
  // odeSetID serves as the second geom below, so the set must exist before the first touch and is
  // removed at the end.
  gPhysics->initSet();
  dxGeom* box = geom(0, 0.5f, 0, 20, 0);
  dxBody* b = box->m_poBody;
  dxJointContactGroup* first = touch(box, odeSetID, CVector(0.4f, 0, 0.4f), CVector(0, 1, 0));
  ASSERT_NE(first, nullptr);
  // A marker value: finding 7 in the new group shows that the old impulses came along with the
  // contact.
  first->m_apoContacts[0]->m_afImpulse[2] = 7.0f;
  b->m_poPrevContacts = b->m_poContacts;
  b->m_poContacts = nullptr;
  // No touch is made here; the new group is built from the previous step's contacts, because the
  // body has not moved since.
  gPhysics->addSetContactsToNonMovingBodies(&m_context);
  ASSERT_NE(b->m_poContacts, nullptr);
  const dxJointContactGroup* kept = b->m_poContacts->m_poGroup;
  EXPECT_EQ(kept->m_apoGeom[0], nullptr);  // no first geom: no callback, no pinch
  EXPECT_EQ(kept->m_apoGeom[1], odeSetID);
  EXPECT_FLOAT_EQ(kept->m_apoContacts[0]->m_afImpulse[2], 7.0f);
  // A body that moved collides again instead.
  b->m_poPrevContacts = b->m_poContacts;
  b->m_poContacts = nullptr;
  // Written straight into the field and not through BodySetPosition, so the previous contacts are
  // still listed. The changed position alone has to stop them from being reused.
  b->m_vecPosition[1] += 0.01f;
  gPhysics->addSetContactsToNonMovingBodies(&m_context);
  EXPECT_EQ(b->m_poContacts, nullptr);
  gPhysics->killSet();
}

// Creation and attachment are separate steps: the first allocates the joints and lists the group
// on the bodies, the second fills in the joints' body pointers. The cases cover a missing body on
// either side.
TEST_F(ContactHandling, ContactGroupsAreMadeThenAttached) {
  dxBody* a = body(0, 0, 0);
  dxBody* b = body(0, 1, 0);
  // Static geoms, because the bodies are passed separately and the geoms are just recorded in the
  // group.
  dxGeom* ga = geom(0, 0, 0, 0, 0);
  dxGeom* gb = geom(0, 1, 0, 0, 0);
  struct {
    const char* name;
    dxBody* b1;
    dxBody* b2;
    dxBody* first;   // the joints' first body once attached
    dxBody* second;
    bool bReversed;
  } const cases[] = {
      {"two bodies", a, b, a, b, false},
      {"no first body", nullptr, b, b, nullptr, true},
      {"no second body", a, nullptr, a, nullptr, false},
  };
  for (const auto& c : cases) {
    dxBody* listed[2] = {c.b1, c.b2};
    // The heads are taken before the call, since both bodies collect groups from case to case and
    // a list that is merely not empty would prove nothing.
    dxContactGroupNode* before[2] = {a->m_poContacts, b->m_poContacts};
    const int nContacts = m_poWorld->m_nContactCount;
    const int nGroupJoints = m_poGroup->m_nJointCount;
    dxJoint* firstJoint = m_poWorld->m_poFirstJoint;
    dxJointContactGroup* group =
        CPhysics::createContactJointLocal(c.b1, c.b2, ga, gb, m_poWorld, m_poGroup, &__contact_vtable, 3, false);
    ASSERT_EQ(group->m_nCount, 3) << c.name;
    EXPECT_EQ(group->m_apoGeom[0], ga) << c.name;
    EXPECT_EQ(group->m_apoGeom[1], gb) << c.name;
    EXPECT_EQ(m_poWorld->m_nContactCount, nContacts + 3) << c.name;
    EXPECT_EQ(m_poGroup->m_nJointCount, nGroupJoints) << c.name << ": only the buffer's reuse ends them";
    EXPECT_EQ(m_poWorld->m_poFirstJoint, firstJoint) << c.name << ": not in the world's joint list";
    // Each body given lists the group, at the head of its contacts.
    for (int i = 0; i < 2; ++i) {
      // This local hides the fixture's body() helper inside the loop.
      dxBody* body = i == 0 ? a : b;
      const bool bListed = listed[0] == body || listed[1] == body;
      EXPECT_EQ(body->m_poContacts != before[i] && body->m_poContacts->m_poGroup == group, bListed) << c.name << i;
    }
    for (int k = 0; k < 3; ++k) {
      const dxJointContact* j = group->m_apoContacts[k];
      // The attach call below gets the first joint and a count, so it depends on the joints being
      // contiguous.
      EXPECT_EQ(j, group->m_apoContacts[0] + k) << c.name << ": the joints lie one after another";
      EXPECT_EQ(j->m_poKind, &__contact_vtable);
      EXPECT_EQ(j->m_nFlags, JOINT_IN_GROUP);
      EXPECT_EQ(j->m_node[0].body, nullptr) << c.name << ": not attached yet";
    }
    // A nonzero tag on a joint other than the first shows that attaching resets every joint in the
    // run.
    group->m_apoContacts[1]->m_nTag = 7;
    CPhysics::dJointAttachContactLocal(group->m_apoContacts[0], c.b1, c.b2, 3);
    for (int k = 0; k < 3; ++k) {
      const dxJointContact* j = group->m_apoContacts[k];
      // A null first body is swapped to the second place and JOINT_REVERSE records the swap, so
      // (null, b) ends up as (b, null).
      EXPECT_EQ(j->m_node[0].body, c.first) << c.name << k;
      EXPECT_EQ(j->m_node[1].body, c.second) << c.name << k;
      EXPECT_EQ((j->m_nFlags & JOINT_REVERSE) != 0, c.bReversed) << c.name << k;
      EXPECT_EQ(j->m_nFlags & JOINT_IN_GROUP, JOINT_IN_GROUP) << c.name << k;
      EXPECT_EQ(j->m_nTag, 0) << c.name << k;
    }
  }
  // Attaching again with both bodies clears the reversed bit the first joint carried.
  dxJointContactGroup* group =
      CPhysics::createContactJointLocal(nullptr, b, ga, gb, m_poWorld, m_poGroup, &__contact_vtable, 2, false);
  CPhysics::dJointAttachContactLocal(group->m_apoContacts[0], nullptr, b, 2);
  CPhysics::dJointAttachContactLocal(group->m_apoContacts[0], a, b, 2);
  // Checked on the second joint, to show that the cleared flag reaches the ones after the first.
  EXPECT_EQ(group->m_apoContacts[1]->m_nFlags & JOINT_REVERSE, 0);
  EXPECT_EQ(group->m_apoContacts[1]->m_node[0].body, a);
}

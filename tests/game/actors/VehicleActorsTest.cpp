// The boat and rolling ball: the boat's buoyancy spring held at its depth
// limit and never pulling down, its drag and spin damping, a repeated attack id taken once;
// the ball's press edge, camera-relative roll torque and flat forward; and the classes'
// factories.
#include "core/math/MathUtil.h"
#include "entity/EntityClassType.h"
#include "game/actors/Boat.h"
#include "game/actors/PhysBallActor.h"
#include "game/flow/DamageInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(Boat, TheWatersPushIsASpringHeldAtOneAndAHalfFeet) {
  const float m = 2.0f;  // stiffness 64 m, damping -8 m
  struct SCase {
    float fDepth;
    float fRise;
    float fLift;
  };
  const SCase cases[] = {
      {0.5f, 0.0f, 64.0f},             // half a foot down, still
      {2.0f, 0.0f, 192.0f},            // 2 feet down pushes as 1.5
      {1.5f, 0.0f, 192.0f},
      {1.0f, -3.0f, 128.0f + 48.0f},   // sinking fast gets more lift
      {1.0f, 3.0f, 128.0f - 48.0f},    // rising is damped
      {0.5f, 10.0f, 64.0f},            // rising fast is never pulled down by the damping
  };
  for (const SCase& c : cases) {
    CVector force, torque;
    SBoatContact::buoyancy(c.fDepth, m, CVector(0.0f, c.fRise, 0.0f), CVector(0.0f, 0.0f, 0.0f), force, torque);
    EXPECT_NEAR(force.y, c.fLift, 1e-3f) << c.fDepth << " rising " << c.fRise;
  }
}

TEST(Boat, DragOpposesTheVelocityAndSpinIsDamped) {
  CVector force, torque;
  SBoatContact::buoyancy(1.0f, 2.0f, CVector(3.0f, 0.0f, 4.0f), CVector(0.0f, 8.0f, 0.0f), force, torque);
  // -0.01 m |v|^2 along v: 0.5 against a speed of 5.
  EXPECT_NEAR(force.x, -0.3f, 1e-5f);
  EXPECT_NEAR(force.z, -0.4f, 1e-5f);
  EXPECT_NEAR(torque.y, -2.0f, 1e-5f);
  SBoatContact::buoyancy(1.0f, 2.0f, CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f), force, torque);
  EXPECT_EQ(force.x, 0.0f);
  EXPECT_EQ(force.z, 0.0f);
}

TEST(Boat, TheSameAttackMovesTheBoatOnce) {
  CBoat boat;
  SDamageInfo hit;
  hit.wSourceOfDamage = CVector(1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(boat.getHurt(hit));
  EXPECT_FALSE(boat.getHurt(hit)) << "the same attack id again";
  SDamageInfo nowhere;
  EXPECT_FALSE(boat.getHurt(nowhere)) << "no source and nobody firing";
  SDamageInfo again;
  again.wSourceOfDamage = CVector(0.0f, 2.0f, 0.0f);
  EXPECT_TRUE(boat.getHurt(again));
}

TEST(Boat, TheBoatAndTheBallHaveFactories) {
  struct SCase {
    CEntityClassType* type;
    const char* szName;
  };
  const SCase cases[] = {{&CBoat::registryEntry(), "CBoat"}, {&CPhysBallActor::registryEntry(), "CPhysBallActor"}};
  for (const SCase& c : cases) {
    EXPECT_STREQ(c.type->getName(), c.szName);
    EXPECT_EQ(c.type->getParent(), &CVehicle::registryEntry());
    EXPECT_EQ(c.type->getLatestVersion(), 1);
    ASSERT_NE(c.type->getFactory(), nullptr);
    std::unique_ptr<CEntity> made(c.type->getFactory()());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<CActor*>(made.get())->getLocalPlayerIndex(), -1);
  }
  CBoat boat;
  EXPECT_EQ(boat.m_fBoatWeight, 320.0f);
  EXPECT_EQ(boat.m_poBody, nullptr);
  EXPECT_STREQ(boat.m_oBoatModel.getModelName(), "veh_tugBoat.smf");
  CPhysBallActor ball;
  EXPECT_STREQ(ball.m_oBallModel.getModelName(), "50GallonDrumGreen.smf");
  EXPECT_EQ(ball.m_fRollTorque, 500.0f);
}

TEST(PhysBall, HoldingAButtonPressesItOnce) {
  bool bWasDown = false;
  const bool held[] = {true, true, true, false, true, false, false};
  const bool pressed[] = {true, false, false, false, true, false, false};
  for (size_t i = 0; i < sizeof(held); ++i) EXPECT_EQ(CPhysBallActor::pressEdge(held[i], bWasDown), pressed[i]) << i;
}

TEST(PhysBall, TheStickRollsTheBallRelativeToTheCamera) {
  const CVector forward(0.0f, 0.0f, 1.0f);
  struct SCase {
    float x, z;
    CVector torque;
  };
  const SCase cases[] = {
      {0.0f, 1.0f, CVector(-500.0f, 0.0f, 0.0f)},  // forward rolls about the camera's side
      {0.0f, -0.5f, CVector(250.0f, 0.0f, 0.0f)},  // backward alone still rolls
      {1.0f, 0.0f, CVector(0.0f, 0.0f, -500.0f)},  // right rolls about the camera's forward
      {0.05f, 0.1f, CVector(0.0f, 0.0f, 0.0f)},    // inside the dead zone
      {0.5f, 0.05f, CVector(0.0f, 0.0f, -250.0f)},
  };
  for (const SCase& c : cases) {
    const CVector torque = CPhysBallActor::rollTorque(forward, c.x, c.z, 500.0f);
    EXPECT_NEAR(torque.x, c.torque.x, 1e-3f) << c.x << ", " << c.z;
    EXPECT_NEAR(torque.y, c.torque.y, 1e-3f) << c.x << ", " << c.z;
    EXPECT_NEAR(torque.z, c.torque.z, 1e-3f) << c.x << ", " << c.z;
  }
  // A camera turned to +x turns the axes with it.
  const CVector turned = CPhysBallActor::rollTorque(CVector(1.0f, 0.0f, 0.0f), 0.0f, 1.0f, 500.0f);
  EXPECT_NEAR(turned.z, 500.0f, 1e-3f);
}

TEST(PhysBall, TheBurstDirectionIsTheFlatViewDirection) {
  const CVector flat = CPhysBallActor::flatForward(CVector(3.0f, -5.0f, 4.0f));
  EXPECT_NEAR(flat.x, 0.6f, 1e-6f);
  EXPECT_EQ(flat.y, 0.0f);
  EXPECT_NEAR(flat.z, 0.8f, 1e-6f);
  EXPECT_EQ(CPhysBallActor::flatForward(CVector(0.0f, -1.0f, 0.0f)), CVector(0.0f, 0.0f, 0.0f))
      << "looking straight down gives no direction";
}

// A world for the physics tests, destroyed with everything left in it, and helpers that
// stand bodies in it.
#pragma once

#include "physics/Body.h"
#include "physics/Sweep.h"
#include "physics/core/JointKinds.h"

#include <gtest/gtest.h>

class PhysicsWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // What the game base does at start-up: the broadphase's scratch heap.
    gSweepObjects->init();
    m_poWorld = WorldCreate();
    WorldSetGravity(m_poWorld, 0, -32, 0);
  }
  void TearDown() override { WorldDestroy(m_poWorld); }

  dxBody* body(float x, float y, float z, bool bEnabled = true) {
    dxBody* b = BodyCreate(m_poWorld);
    BodySetPosition(b, x, y, z);
    if (bEnabled) BodyEnable(b);
    return b;
  }

  dxWorld* m_poWorld = nullptr;
};

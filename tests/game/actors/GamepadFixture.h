// A test fixture for characters driven by controller 0 (see SGamepadSetup).
#pragma once

#include "tests/game/actors/GamepadSetup.h"

#include <gtest/gtest.h>

class GamepadFixture : public ::testing::Test, protected SGamepadSetup {
 protected:
  void SetUp() override { begin(); }
  void TearDown() override { end(); }
};

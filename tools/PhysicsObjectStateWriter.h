// Writes the saved record of a physics object (after its actor's record, which is empty
// for the game's actors): hit points, the die flag, the body's position, previous
// position, rotation and quaternion, then each component's enabled flag, damage state and
// hit points and each logical part's status word; big-endian, no gaps.
#pragma once
#include "tools/BinaryWriter.h"

#include <array>
#include <cstdint>
#include <vector>

struct SPhysObjectStateComponent {
  uint16_t enabled = 1;
  uint16_t damageState = 0;
  float hitPoints = 10.0f;
};

struct SPhysObjectStateDesc {
  float hitPoints = 10.0f;
  uint8_t dieCalled = 0;
  std::array<float, 4> pos = {{0, 0, 0, 0}};
  std::array<float, 4> lastPos = {{0, 0, 0, 0}};
  std::array<float, 12> rotation = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
  std::array<float, 4> quaternion = {{1, 0, 0, 0}};
  std::vector<SPhysObjectStateComponent> components;
  std::vector<uint32_t> partStatus;
};

Bytes writePhysicsObjectState(const SPhysObjectStateDesc& desc);

// Rooms and lights as scripts see them: names, part switches, the light's switch, colour
// and intensity with their clamps, and the set's light functions.
#include "tests/script/OstrelTestMachine.h"
#include "tests/world/SetLoadFixture.h"
#include "render/SkyBox.h"
#include "world/PortalSetScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace {

// The tests call the native script functions directly, without running a script, through blocks of
// 32-bit words that carry both arguments and results. A function that returns something has its
// result in the first words and its arguments after them; a void function's arguments start at
// word 0. SetUp exports one light and one room to the virtual machine, and their script addresses
// stand in the blocks as the object. The tests of the set's lights and the sky box work on globals
// instead, and put them back at the end.
class PortalSetScript : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    // Both classes are registered before the exports below, whose declarations name them as types.
    CRoom::initClass();
    CPortalLight::initClass();
    FastString error;
    ASSERT_NE(OstrelVirtualMachine::exportGlobalVariable("CPortalLight gLightTest", m_light.get(), nullptr, &error,
                                                         static_cast<int>(sizeof(CPortalLight))),
              nullptr)
        << static_cast<const char*>(error);
    ASSERT_NE(OstrelVirtualMachine::exportGlobalVariable("CRoom gRoomTest", m_room.get(), nullptr, &error,
                                                         static_cast<int>(sizeof(CRoom))),
              nullptr)
        << static_cast<const char*>(error);
    m_nLight = OstrelVirtualMachine::getScriptAddress(m_light.get());
    m_nRoom = OstrelVirtualMachine::getScriptAddress(m_room.get());
  }
  float resultFloat(const uint32_t* block, int slot) {
    float value;
    // Copying the bytes keeps the bit pattern, where a numeric cast would convert it: the word
    // 0x3F800000 has to read as 1.0.
    std::memcpy(&value, &block[slot], sizeof value);
    return value;
  }
  uint32_t word(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  }

  // Argument blocks and string slots live in the low memory script words can address.
  uint32_t* block(std::initializer_list<uint32_t> words) {
    // Each call clears and refills the same eight words, so an earlier block's result must be
    // checked before the next block is built. The list may hold at most eight words.
    std::memset(m_anBlock, 0, sizeof m_anBlock);
    std::copy(words.begin(), words.end(), m_anBlock);
    return m_anBlock;
  }

  uint32_t m_anBlock[8] = {};
  uint32_t m_nString = 0;
  std::unique_ptr<CPortalLight> m_light{new CPortalLight};
  std::unique_ptr<CRoom> m_room{new CRoom};
  uint32_t m_nLight = 0, m_nRoom = 0;
};

TEST_F(PortalSetScript, LightColourAndIntensityAreClamped) {
  uint32_t block[4] = {m_nLight, word(2.0f), word(-1.0f), word(0.5f)};
  CPortalLight_ostrel_setColor(block);
  // Each component is clamped to 0..1, scaled by 255 and cut to a whole number: 2.0 gives 255,
  // -1.0 gives 0, and 0.5 gives 127.5, stored as 127.
  EXPECT_EQ(m_light->m_nColor, 0xFF007Fu) << "red 255, green 0, blue 127";
  uint32_t white[4] = {m_nLight, word(1.0f), word(1.0f), word(1.0f)};
  CPortalLight_ostrel_setColor(white);
  // The colour result takes three words, which puts the light in word 3. White is used because 255
  // comes back as exactly 1.0.
  uint32_t colour[4] = {0, 0, 0, m_nLight};
  CPortalLight_ostrel_getColor(colour);
  EXPECT_EQ(resultFloat(colour, 0), 1.0f);
  EXPECT_EQ(resultFloat(colour, 2), 1.0f);
  struct SIntensityCase {
    float fSet, fStored;
  };
  // Intensity is held to -4..4, so a negative light is allowed and 1.5 passes unchanged.
  for (const SIntensityCase& c : {SIntensityCase{10.0f, 4.0f}, SIntensityCase{-10.0f, -4.0f}, SIntensityCase{1.5f, 1.5f}}) {
    uint32_t set[2] = {m_nLight, word(c.fSet)};
    CPortalLight_ostrel_setIntensity(set);
    uint32_t get[2] = {0, m_nLight};
    CPortalLight_ostrel_getIntensity(get);
    EXPECT_EQ(resultFloat(get, 0), c.fStored) << c.fSet;
  }
  uint32_t off[2] = {m_nLight, 0};
  CPortalLight_ostrel_enable(off);
  // The result word starts at 7, so the 0 expected below must have been written by the call.
  uint32_t enabled[2] = {7, m_nLight};
  CPortalLight_ostrel_isEnabled(enabled);
  EXPECT_EQ(enabled[0], 0u);
  // A null object does not crash the call; it leaves a message for the virtual machine.
  uint32_t nullLight[4] = {0, word(1.0f), word(1.0f), word(1.0f)};
  CPortalLight_ostrel_setColor(nullLight);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "CPortalLight::setColor - called on NULL object");
}

TEST_F(PortalSetScript, TheSetsLightFunctions) {
  DynamicString error;
  ASSERT_TRUE(gPortalSet.setupLighting(2, 0, error));
  std::snprintf(gPortalSet.getLight(0)->m_szName, CBasicLightInfo::kNameSize, "%s", "lamp");
  OstrelVirtualMachine::assignString(&m_nString, "lamp");
  // Light 0 does bear this name, and the 99 shows that the function really writes its 0.
  uint32_t* find = block({99, m_nString});
  PortalSet_ostrel_findLightByName(find);
  EXPECT_EQ(find[0], 0u) << "no light is ever found by name";
  OstrelVirtualMachine::releaseString(&m_nString);
  uint32_t off[1] = {0};  // a void function's block starts with its arguments
  PortalSet_ostrel_enableAllLights(off);
  EXPECT_FALSE(gPortalSet.getLight(0)->m_bEnabled);
  EXPECT_FALSE(gPortalSet.getLight(1)->m_bEnabled);
  // The set is global, so its two lights are removed again for the tests that follow.
  ASSERT_TRUE(gPortalSet.setupLighting(0, 0, error));
}

TEST_F(PortalSetScript, TheSkyBoxAnglesComeInDegrees) {
  // A void function's block starts with its arguments.
  float args[4] = {90.0f, -45.0f, 180.0f, 0.0f};
  uint32_t slam = 1;
  // The fourth argument is an integer flag in a float array; assigning 1.0f would store other bits
  // than the integer 1.
  std::memcpy(&args[3], &slam, sizeof slam);
  PortalSet_ostrel_setSkyboxAngle(args);
  EXPECT_NEAR(gSkyBox->getTargetAngles().pitch, 1.570797f, 1e-5f);
  EXPECT_NEAR(gSkyBox->getTargetAngles().bank, -0.785398f, 1e-5f);
  EXPECT_NEAR(gSkyBox->getTargetAngles().heading, 3.14159f, 1e-5f);
  // With the flag set, the current angle reaches the target at once, without any update in
  // between.
  EXPECT_NEAR(gSkyBox->getAngles().heading, 3.14159f, 1e-5f) << "slammed";
  gSkyBox->setAngles(0.0f, 0.0f, 0.0f, true);
}

TEST_F(PortalSetScript, RoomNamesAndPartSwitches) {
  std::snprintf(m_room->m_szName, CRoom::kNameSize, "%s", "Gate");
  uint32_t* nameBlock = block({0, m_nRoom});
  CRoom_ostrel_getName(nameBlock);
  EXPECT_STREQ(OstrelVirtualMachine::getStringText(nameBlock[0]), "Gate");
  // The returned name is a script string held by the block's first word, and the test has to
  // release it.
  OstrelVirtualMachine::releaseString(&nameBlock[0]);
  OstrelVirtualMachine::assignString(&m_nString, "bars");
  uint32_t* enable = block({0, m_nRoom, m_nString, 1});
  CRoom_ostrel_enablePart(enable);
  EXPECT_EQ(enable[0], 0u) << "the room has no parts";
  // This reuses the memory of the block above, whose result has already been checked; the 5 must
  // be overwritten with 0.
  uint32_t* nullRoom = block({5, 0, m_nString, 1});
  CRoom_ostrel_enablePart(nullRoom);
  EXPECT_EQ(nullRoom[0], 0u);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "CRoom::enableParts - called on NULL object");
  OstrelVirtualMachine::releaseString(&m_nString);
}

}  // namespace

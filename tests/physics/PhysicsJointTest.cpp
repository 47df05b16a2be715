// The script joint description: its defaults, its script layout and setPosFromTag's errors.
#include "physics/PhysicsJoint.h"

#include "tests/script/OstrelTestMachine.h"

#include <cstring>

namespace {

// Shares one joint description with the script machine and drives its script entry points as a
// script would. SetUp registers the classes, exports m_data under a script name and keeps its
// script address, which the tests then pass in argument blocks of 32-bit words. The results are
// read back from m_data, from the block and from the machine's pending exception.
class ScriptJointData : public OstrelTestMachine {
 protected:
  void SetUp() override {
    OstrelTestMachine::SetUp();
    PhysicsJointGlobals::initClass();
    SJointData::initClass();
    FastString error;
    ASSERT_NE(OstrelVirtualMachine::exportGlobalVariable("SJointData gJointTest", &m_data, nullptr, &error,
                                                         static_cast<int>(sizeof m_data)),
              nullptr)
        << static_cast<const char*>(error);
    m_nReference = OstrelVirtualMachine::getScriptAddress(&m_data);
  }

  SJointData m_data;
  uint32_t m_nReference = 0;
};

}  // namespace

TEST_F(ScriptJointData, ConstructorDefaultsAndEnumeration) {
  // Garbage in every byte, so a field that reads as its default must have been written by the
  // constructor.
  std::memset(&m_data, 0x7F, sizeof m_data);
  uint32_t block[1] = {m_nReference};
  SJointData_constructor_proxy(block);
  EXPECT_EQ(m_data.type, ePhysicsJointBasic);
  EXPECT_EQ(m_data.stopERP, 0.8f);
  EXPECT_EQ(m_data.stopCFM, 0.2f);
  EXPECT_EQ(m_data.loStop, 0.0f);
  EXPECT_EQ(m_data.wPos[2], 0.0f);
  EXPECT_EQ(m_data.actor, 0u);
  uint32_t nothing[1] = {0};
  SJointData_constructor_proxy(nothing);  // a null struct is left alone
  EXPECT_EQ(OstrelVirtualMachine::findExport("EPhysicsJointType ePhysicsJointHinge2")->value, 6);
  EXPECT_EQ(OstrelVirtualMachine::findExport("EPhysicsJointType ePhysicsJointMax")->value, 7);
}

TEST_F(ScriptJointData, SetPosFromTagErrors) {
  m_data.setDefaults();
  m_data.wPos[0] = 3.0f;
  // The first word receives the result and starts at 1, so the 0 checked below was really written.
  // The second is the object, here one without an actor.
  uint32_t block[4] = {1, m_nReference, 0, 0};
  SJointData_setPosFromTag_proxy(block);
  EXPECT_EQ(block[0], 0u);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "Can't get tag position from actor.  Missing tag?");
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, eProcessTickNativeError);
  // A failed lookup keeps the old position.
  EXPECT_EQ(m_data.wPos[0], 3.0f);
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  // An object reference of 0 raises an error of its own.
  uint32_t nullObject[4] = {1, 0, 0, 0};
  SJointData_setPosFromTag_proxy(nullObject);
  EXPECT_STREQ(OstrelVirtualMachine::nativeFunctionExceptionMessage, "SJointData::setPosFromTag - called on NULL object");
}

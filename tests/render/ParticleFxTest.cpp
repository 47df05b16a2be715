// The effect facade: every call reaches the one effect manager and comes back with its
// answer, the "_lxa" chunk loader is registered, and the scripts' effect functions refuse
// an effect that was never cached.
#include "render/ParticleFx.h"

#include "core/StrList.h"
#include "core/String.h"
#include "effects/Lumivex.h"
#include "io/MemoryStream.h"
#include "io/Package.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/script/OstrelTestMachine.h"
#include "tools/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(ParticleFx, CallsComeBackWithTheManagersAnswers) {
  DynamicString error;
  CStrList warnings;
  EXPECT_FALSE(gFx.cacheEffect("sparks", error, warnings));
  EXPECT_STREQ(static_cast<const char*>(error), "Effect 'sparks' is not in the effect cache");
  EXPECT_EQ(gFx.startEffect("sparks", 0, true), 0u);
  EXPECT_FALSE(gFx.killEffect(0));
  EXPECT_FALSE(gFx.isEffectActive(3));
  EXPECT_FALSE(gFx.setEffectPosition(3, CVector(1, 2, 3)));
  EXPECT_FALSE(gFx.setEffectPositionAndOrientation(3, CVector(1, 2, 3), CEulerAngles(0, 1, 0)));
  CMatrix identity;
  identity.identity();
  EXPECT_FALSE(gFx.setEffectPositionAndOrientation(3, CVector(1, 2, 3), identity));
}

TEST(ParticleFx, PackagesWithEffectChunksLoadOnceTheLoaderIsRegistered) {
  const Bytes bytes = writePackage({{"_lxa", "sparks.lxb", Bytes(40, 7)}});
  char error[512] = "";
  clearPackageLoadHandlers();
  {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_FALSE(loadPackage(stream, error));
    EXPECT_STREQ(error, "Unknown tag '_lxa', name 'sparks.lxb'");
  }
  gFx.addPackageLoadHandlers();
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_TRUE(loadPackage(stream, error)) << error;
  clearPackageLoadHandlers();
}

class ParticleFxGlobalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OstrelVirtualMachine::init();
    ParticleFxGlobals::initClass();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  }
  void TearDown() override {
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
  }
  int32_t call(const char* key, std::vector<uint32_t> words) {
    words.resize(16, 0);
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    EXPECT_NE(record, nullptr) << key;
    if (record) OstrelVirtualMachine::findNative(record->value, nullptr)(block);
    int32_t result;
    std::memcpy(&result, block, 4);
    return result;
  }
};

TEST_F(ParticleFxGlobalsTest, StartingAnUncachedEffectRaisesTheScriptExceptionAndYieldsNothing) {
  const uint32_t name = scriptStringWord("sparks", 0);
  call("void cacheEffect(string)", {0, name});
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0) << "caching reports nothing to the script";
  EXPECT_EQ(call("int startEffect(string,vector,vector)", {0xFFFFFFFFu, name, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, eProcessTickNativeError);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "Cannot find effect 'sparks', did you cache it?");
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  call("void killEffect(int)", {0, 5});
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
}

}  // namespace

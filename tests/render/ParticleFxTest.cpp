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
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/EffectWriter.h"
#include "tools/PackageWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Brings the effect manager up over a temporary disc that holds the two effect files the manager
// test needs. Both files are written before gLumivex.init(), so whatever init or a later
// cacheEffect reads is already there.
class ParticleFxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_disc.write("fx/placeholder.lxb", writeEffectFile(SLxbEffect()));
    m_disc.write("fx/sparks.lxb", writeEffectFile(SLxbEffect()));
    gLumivex.init();
  }
  void TearDown() override { gLumivex.kill(); }
  CTempDisc m_disc;
};

TEST_F(ParticleFxTest, CallsComeBackWithTheManagersAnswers) {
  DynamicString error;
  CStrList warnings;
  EXPECT_TRUE(gFx.cacheEffect("sparks", error, warnings));
  const LumivexHandle handle = gFx.startEffect("sparks", 0, true);
  // Handle 1 is the first one given out after init. Handle 3 below was not given out, so both
  // position setters refuse it, and a start that fails answers 0.
  EXPECT_EQ(handle, 1);
  EXPECT_TRUE(gFx.isEffectActive(handle));
  EXPECT_TRUE(gFx.setEffectPosition(handle, CVector(1, 2, 3)));
  EXPECT_EQ(gLumivex.getEffectInstanceFromHandle(handle)->m_position, CVector(1, 2, 3));
  EXPECT_FALSE(gFx.setEffectPosition(3, CVector(1, 2, 3)));
  EXPECT_FALSE(gFx.setEffectPositionAndOrientation(3, CVector(1, 2, 3), CEulerAngles(0, 1, 0)));
  EXPECT_TRUE(gFx.killEffect(handle));
  // The handle dies with the first kill, so killing it again reports false.
  EXPECT_FALSE(gFx.killEffect(handle));
  EXPECT_EQ(gFx.startEffect("embers", 0, true), 0) << "never cached";
}

TEST_F(ParticleFxTest, PackagesWithEffectChunksLoadOnceTheLoaderIsRegistered) {
  // A package entry is a tag, a name and its bytes. The name "packed" is the key getEffect finds
  // later, and no file of that name is on the disc.
  const Bytes bytes = writePackage({{"_lxa", "packed", writeEffectFile(SLxbEffect())}});
  char error[512] = "";
  // The handler list is shared by the whole program. Emptying it first makes the tag unknown
  // whatever ran earlier.
  clearPackageLoadHandlers();
  {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_FALSE(loadPackage(stream, error));
    EXPECT_STREQ(error, "Unknown tag '_lxa', name 'packed'");
  }
  gFx.addPackageLoadHandlers();
  // A new stream over the same bytes, because the refused load has already read from the first
  // one.
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_TRUE(loadPackage(stream, error)) << error;
  EXPECT_NE(gLumivex.getEffect("packed"), nullptr);
  clearPackageLoadHandlers();
}

class ParticleFxGlobalsTest : public ::testing::Test {
 protected:
  // The virtual machine must be up before initClass registers the exports that call() looks up.
  void SetUp() override {
    // A disc without effect files: nothing can be cached, not even the placeholder.
    m_disc.reset(new CTempDisc);
    OstrelVirtualMachine::init();
    ParticleFxGlobals::initClass();
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  }
  void TearDown() override {
    OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
    OstrelVirtualMachine::kill();
    gLumivex.kill();
    m_disc.reset();
  }
  std::unique_ptr<CTempDisc> m_disc;
  // Runs a native function the way a script would. The words are padded to 16 and copied to the
  // last thread's stack, the native works on that block, and its result is read back from word 0,
  // where it overwrites what was passed.
  int32_t call(const char* key, std::vector<uint32_t> words) {
    words.resize(16, 0);
    uint8_t* block = OstrelVirtualMachine::scriptMemory->stacks[kOstrelMaxThreads - 1];
    std::memcpy(block, words.data(), words.size() * 4);
    const OstrelExport* record = OstrelVirtualMachine::findExport(key);
    // ASSERT_NE cannot be used in a function that returns a value, so the check goes on and the
    // next line guards the null record.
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
  // Word 0 starts as 0xFFFFFFFF, so reading 0 proves the native wrote its result. The name follows
  // in word 1, then six words for the two vectors.
  EXPECT_EQ(call("int startEffect(string,vector,vector)", {0xFFFFFFFFu, name, 0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, eProcessTickNativeError);
  EXPECT_STREQ(static_cast<const char*>(OstrelVirtualMachine::nativeFunctionExceptionMessage),
               "Cannot find effect 'sparks', did you cache it?");
  // Cleared by hand, so that the 0 checked after killEffect shows that killing the unknown handle
  // 5 raised nothing.
  OstrelVirtualMachine::nativeFunctionExceptionCode = 0;
  call("void killEffect(int)", {0, 5});
  EXPECT_EQ(OstrelVirtualMachine::nativeFunctionExceptionCode, 0);
}

}  // namespace

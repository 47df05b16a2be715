// The dynamic light queue: which glows and spots are admitted and how they are set up,
// its limit of 256, a count that holds nonsense, and the light probe's release.
#include "render/DynamicLightQueue.h"

#include "core/Heap.h"
#include "core/math/EulerAngles.h"
#include "render/BackEndTable.h"
#include "render/DynamicLightProbe.h"
#include "render/RenderPacket.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The queue is global, so it is emptied on both sides of a test; lights left in it would shift the
// indices that the next test reads.
class CDynamicLightQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { gDynamicLightQueue->clear(); }
  void TearDown() override { gDynamicLightQueue->clear(); }
};

// The fields up to nAdditive describe the call, and those from bQueued on are the expected result.
// The last five are not looked at when bQueued is false.
struct SQueuedGlowCase {
  const char* szWhat;
  bool bSpot;
  float fRange;  // radius of a glow, range of a spot
  int nMode, nCastShadows, nAdditive;
  bool bQueued;
  int nBlendMode, nSetFlag, nActorFlag, nCastSet, nCastActor;
};

TEST_F(CDynamicLightQueueTest, GlowsAndSpotsAreAdmittedAsTheirArgumentsSay) {
  // For a glow, mode 1 lights the set only, mode 2 actors only, and any other value tried, such as
  // 0 or 7, lights both. Shadows are cast only on what is lit, so mode 1 with shadows gives 1 for
  // the set and 0 for actors. An additive light gets blend mode 1; otherwise a glow gets 2 and a
  // spot 0. Spots take neither a mode nor a shadow argument, so those columns are unused for them.
  // The least range, 0.01, is itself admitted.
  const SQueuedGlowCase cases[] = {
      {"glow below the least range", false, 0.005f, 0, 1, 0, false, 0, 0, 0, 0, 0},
      {"glow at the least range", false, 0.01f, 0, 0, 0, true, 2, 1, 1, 0, 0},
      {"glow lighting the set only", false, 4, 1, 1, 0, true, 2, 1, 0, 1, 0},
      {"glow lighting actors only", false, 4, 2, 1, 1, true, 1, 0, 1, 0, 1},
      {"glow of an unknown mode", false, 4, 7, 1, 1, true, 1, 1, 1, 1, 1},
      {"spot, not additive", true, 10, 0, 0, 0, true, 0, 1, 1, 0, 0},
      {"spot, additive", true, 10, 0, 0, 1, true, 1, 1, 1, 0, 0},
      {"spot below the least range", true, 0.005f, 0, 0, 1, false, 0, 0, 0, 0, 0},
  };
  const CVector position(1, 2, 3);
  const CEulerAngles orientation(0, 0, 0);
  for (const SQueuedGlowCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    // Each case starts from an empty queue, so entry 0 is the light that this case added.
    gDynamicLightQueue->clear();
    if (c.bSpot) {
      gDynamicLightQueue->addSpotNextFrame(&position, &orientation, 18, c.fRange, 0x123456, nullptr, c.nAdditive,
                                           false);
    } else {
      gDynamicLightQueue->addGlowNextFrame(&position, c.fRange, 0x123456, c.nMode, c.nCastShadows, c.nAdditive);
    }
    ASSERT_EQ(gDynamicLightQueue->getCount(), c.bQueued ? 1 : 0);
    if (!c.bQueued) continue;
    const CDynamicLightInfo& light = *gDynamicLightQueue->getLight(0);
    EXPECT_EQ(light.m_eLightType, c.bSpot ? eLightTypeSpot : eLightTypeOmni);
    EXPECT_EQ(light.m_vPosition, position);
    EXPECT_EQ(light.m_fFallOff, c.fRange);
    EXPECT_EQ(light.m_nColor, 0x123456u);
    EXPECT_EQ(light.m_nBlendMode, c.nBlendMode);
    EXPECT_EQ(light.m_nLightSetFlag, c.nSetFlag);
    EXPECT_EQ(light.m_nLightActorFlag, c.nActorFlag);
    EXPECT_EQ(light.m_nCastSetShadows, c.nCastSet);
    EXPECT_EQ(light.m_nCastActorShadows, c.nCastActor);
    EXPECT_EQ(light.m_nRenderSwitchA, 0) << "a queued light is never part of the static lighting";
    EXPECT_EQ(light.m_nRenderSwitchB, 0);
    // Half way along the axis (world Z for the zero orientation) is inside either shape.
    const CVector ahead = position + CVector(0, 0, c.fRange * 0.5f);
    EXPECT_TRUE(light.m_oWorldBox.intersectsSphere(ahead, 0.001f)) << "the matrices and the world box were computed";
    // Three ranges away lies outside either shape: for the glow of radius 4 the point is 12 away,
    // and for the spot of range 10 it is 30 away. A world box that was merely huge would fail
    // here.
    EXPECT_FALSE(light.m_oWorldBox.intersectsSphere(position + CVector(0, 0, c.fRange * 3.0f), 0.001f));
  }
}

TEST_F(CDynamicLightQueueTest, GlowAndSpotShapesAndTextures) {
  const CVector position(0, 0, 0);
  const CEulerAngles orientation(0, 0, 0);
  textureStruct* gobo = &CBasicLightInfo::fakeSpotTex;
  // The spot is added first and the glow second, and the entries are read back in that order.
  gDynamicLightQueue->addSpotNextFrame(&position, &orientation, 18, 10, 0xFFFFFF, gobo, 0, true);
  gDynamicLightQueue->addGlowNextFrame(&position, 3, 0xFFFFFF, 0, 0, 0);
  ASSERT_EQ(gDynamicLightQueue->getCount(), 2);
  const CDynamicLightInfo& spot = *gDynamicLightQueue->getLight(0);
  // At 90 degrees the beam is as wide to each side as it is long, so a range of 10 gives 10 each
  // way, 20 across and 10 deep.
  EXPECT_EQ(spot.m_vSize, CVector(20, 20, 10)) << "a focal length of 18 sees 90 degrees across";
  EXPECT_EQ(spot.m_fNearClip, 1.0f);
  EXPECT_EQ(spot.m_poGoboTexture, gobo);
  textureStruct* defaultGobo = nullptr;
  textureStruct* defaultFalloff = nullptr;
  CBasicLightInfo::getDefaultLightTextures(eLightTypeSpot, &defaultGobo, &defaultFalloff);
  // Only the gobo was passed in, so the falloff texture falls back to the default for spots.
  EXPECT_EQ(spot.m_poFalloffTexture, defaultFalloff);
  const CDynamicLightInfo& glow = *gDynamicLightQueue->getLight(1);
  // The size is the full width, twice the radius of 3.
  EXPECT_EQ(glow.m_vSize, CVector(6, 6, 6));
  EXPECT_EQ(glow.m_fInnerFalloff, 0.0f);
  // The same two pointers are filled again with the defaults for omni lights, so the checks on the
  // spot must come before this call.
  CBasicLightInfo::getDefaultLightTextures(eLightTypeOmni, &defaultGobo, &defaultFalloff);
  EXPECT_EQ(glow.m_poGoboTexture, defaultGobo);
  EXPECT_EQ(glow.m_poFalloffTexture, defaultFalloff);
}

TEST_F(CDynamicLightQueueTest, HoldsAtMost256AndReadsOnlyWhatIsQueued) {
  CDynamicLightInfo light;
  light.m_nBlendMode = 0;
  // The loop runs one past the limit and the colour records the index. Entry 255 still holding 255
  // shows that the extra light was dropped and did not overwrite the last one.
  for (int i = 0; i < CDynamicLightQueue::kMaxLights + 1; ++i) {
    light.m_nColor = static_cast<uint32_t>(i);
    gDynamicLightQueue->addDynamicLightNextFrame(light);
  }
  EXPECT_EQ(gDynamicLightQueue->getCount(), 256) << "the 257th light is dropped";
  EXPECT_EQ(gDynamicLightQueue->getLight(255)->m_nColor, 255u);
  EXPECT_EQ(gDynamicLightQueue->getLight(255)->m_nBlendMode, 0) << "the light's own blend mode";
  EXPECT_EQ(gDynamicLightQueue->getLight(256), nullptr);
  EXPECT_EQ(gDynamicLightQueue->getLight(-1), nullptr);
  // This is below the least range of 0.01, so the light is refused here just as a glow or a spot
  // would be.
  light.m_fFallOff = 0.001f;
  gDynamicLightQueue->clear();
  gDynamicLightQueue->addDynamicLightNextFrame(light);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 0) << "a light of almost no range";
  EXPECT_EQ(gDynamicLightQueue->getLight(0), nullptr) << "an entry past the count is not a queued light";

  // A count that holds nonsense reads as what the table can hold.
  gDynamicLightQueue->m_nCount = 1000;
  EXPECT_EQ(gDynamicLightQueue->getCount(), 256);
  EXPECT_EQ(gDynamicLightQueue->getLight(300), nullptr);
  gDynamicLightQueue->m_nCount = -5;
  EXPECT_EQ(gDynamicLightQueue->getCount(), 0);
  EXPECT_EQ(gDynamicLightQueue->getLight(0), nullptr);
  // The range has to be raised again first, or the light would be refused for its range and the
  // count would show nothing.
  light.m_fFallOff = 5;
  // The index must come from the corrected count of 0; using -5 as it stands would write in front
  // of the table.
  gDynamicLightQueue->addDynamicLightNextFrame(light);
  EXPECT_EQ(gDynamicLightQueue->getCount(), 1) << "queueing after a negative count starts at the first entry";
}

// What the probe's release hands the back end, in order.
std::string gDynamicLightProbeTextureCalls;
// Both recorders append to one string, so a single comparison checks the handles, the number of
// calls and their order.
int recordProbeUnregister(int handle) {
  gDynamicLightProbeTextureCalls += "unregister " + std::to_string(handle) + "; ";
  return 1;
}
int recordProbeFree(int handle) {
  gDynamicLightProbeTextureCalls += "free " + std::to_string(handle) + "; ";
  return 1;
}

TEST(CDynamicLightProbeTest, ValidOnlyUntilFreedAndFreesEachResourceOnce) {
  // The table is global, so it is saved whole and put back at the end. The checks in this test are
  // all EXPECT ones, which do not leave early, so the restoring line is reached even when one of
  // them fails.
  const SBackEndEntries saved = gBackEnd;
  gBackEnd.pAPIDLLunregisterTexture = recordProbeUnregister;
  gBackEnd.pAPIDLLfreeTexture = recordProbeFree;
  gDynamicLightProbeTextureCalls.clear();
  {
    // The probe lives in an inner block so that its destructor runs while the recorders are still
    // installed and before the log is checked for the last time.
    CDynamicLightProbe probe;
    EXPECT_EQ(probe.getProbe(), nullptr) << "not built yet";
    probe.m_hTexture0 = 7;
    probe.m_hTexture1 = 9;
    // The loop variable is a reference to the pointer, so each new block is stored in the probe's
    // own array.
    for (uint8_t*& block : probe.m_apoPacketMemory) block = CRenderPacket::allocPacketMemory(64);
    probe.m_poHeapBlock = ourMalloc(16);
    // getProbe goes by this flag, which is set by hand here in place of building the probe.
    probe.m_bValid = true;
    EXPECT_EQ(probe.getProbe(), &probe);
    probe.freeMemory();
    EXPECT_EQ(gDynamicLightProbeTextureCalls, "unregister 7; free 7; unregister 9; free 9; ");
    // The cleared handles and pointers are what make a second release harmless: a handle of 0
    // reaches neither recorder.
    EXPECT_EQ(probe.m_hTexture0, 0);
    EXPECT_EQ(probe.m_hTexture1, 0);
    for (uint8_t* block : probe.m_apoPacketMemory) EXPECT_EQ(block, nullptr);
    EXPECT_EQ(probe.m_poHeapBlock, nullptr);
    EXPECT_EQ(probe.getProbe(), nullptr) << "nothing draws with what was released";
    gDynamicLightProbeTextureCalls.clear();
    probe.freeMemory();
    EXPECT_EQ(gDynamicLightProbeTextureCalls, "") << "the second release finds nothing";
    // The probe already counts as not built, yet the destructor must still release this texture:
    // it goes by the handle and not by whether getProbe would return the probe. The other handle
    // is 0 and is passed over.
    probe.m_hTexture1 = 3;  // the destructor releases what is left
  }
  EXPECT_EQ(gDynamicLightProbeTextureCalls, "unregister 3; free 3; ");
  gBackEnd = saved;
}

}  // namespace

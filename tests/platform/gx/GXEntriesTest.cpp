/*
 * Checks how single back end entries turn the device's arguments into the graphics library's
 * values, by reading the globals they set, the calls they record, or both. Lights, fog, blend
 * factors and depth compare are kept in globals, while culling and write masks go out as calls
 * straight away. Those globals outlast the entry call, so several tests end by putting back the
 * values they changed.
 */
#include "GXTestSupport.h"

#include "platform/gx/GXEntries.h"

namespace {

using CGXEntriesTest = CGXBackEndTest;

TEST_F(CGXEntriesTest, LightColoursStopAtLightFour) {
  directionalLightsChanged = 0;
  // Colours are clamped to 0 to 1, so 2.0 is kept as 1.0 and -1.0 as 0. The light marks its own
  // bit, 1 << 4 = 0x10; refused indices answer 0 and leave the mask alone.
  EXPECT_EQ(APIDLLsetLightColor(4, 0.5f, 2.0f, -1.0f), 1);
  EXPECT_EQ(lightR[4], 0.5f);
  EXPECT_EQ(lightG[4], 1.0f);
  EXPECT_EQ(lightB[4], 0.0f);
  EXPECT_EQ(directionalLightsChanged, 0x10u);
  EXPECT_EQ(APIDLLsetLightColor(5, 1, 1, 1), 0);
  EXPECT_EQ(APIDLLsetLightColor(-1, 1, 1, 1), 0);
  EXPECT_EQ(directionalLightsChanged, 0x10u);
  APIDLLsetLightColor(4, 0, 0, 0);
}

TEST_F(CGXEntriesTest, DepthCompareTranslatesThreeValuesAndAlwaysAnswersMinusOne) {
  struct SCase {
    int nFunction, nExpected;
  };
  const SCase cases[] = {{0, GX_LESS}, {1, GX_LEQUAL}, {4, GX_GEQUAL}, {2, GX_GEQUAL}, {7, GX_GEQUAL}};
  for (const SCase& c : cases) {
    EXPECT_EQ(APIDLLsetZCmpFunc(c.nFunction), -1);
    EXPECT_EQ(zCompare, c.nExpected) << c.nFunction;
  }
  zCompare = GX_LEQUAL;
}

TEST_F(CGXEntriesTest, BlendFactorsFollowTheDevicesNumbering) {
  struct SCase {
    int nFactor, nDest, nMode;
  };
  // Of these factors only 5 subtracts; 6 comes right after it and shows that the mode goes back to
  // blending. Values without an entry of their own, such as 9, act like 0.
  const SCase cases[] = {{1, GX_BL_ONE, GX_BM_BLEND},        {2, GX_BL_SRCCLR, GX_BM_BLEND},
                         {3, GX_BL_INVSRCCLR, GX_BM_BLEND},  {4, GX_BL_ZERO, GX_BM_BLEND},
                         {5, GX_BL_ONE, GX_BM_SUBTRACT},     {6, GX_BL_SRCALPHA, GX_BM_BLEND},
                         {0, GX_BL_INVSRCALPHA, GX_BM_BLEND}, {9, GX_BL_INVSRCALPHA, GX_BM_BLEND}};
  for (const SCase& c : cases) {
    EXPECT_EQ(APIDLLsetDestBlend(c.nFactor), 1);
    EXPECT_EQ(destBlend, c.nDest) << c.nFactor;
    EXPECT_EQ(blendMode, c.nMode) << c.nFactor;
  }
  const int sources[][2] = {{1, GX_BL_ONE}, {2, GX_BL_ZERO}, {3, GX_BL_SRCALPHA}, {0, GX_BL_SRCALPHA}};
  for (const auto& c : sources) {
    APIDLLsetSrcBlend(c[0]);
    EXPECT_EQ(srcBlend, c[1]) << c[0];
  }
  APIDLLsetSrcBlend(0);
  APIDLLsetDestBlend(0);
}

TEST_F(CGXEntriesTest, AnOmniLightBrighterThanOneIsHalvedAndDoubledInTheProgram) {
  // 2.0 is over one, so the whole colour is halved before scaling: 2.0 / 2 * 255 = 255, and 1.0
  // gives 127.5. A scale factor of 1 records that it has to be doubled again.
  APIDLLsetOmniLight(12.0f, 2.0f, 1.0f, 0.5f);
  EXPECT_FLOAT_EQ(omniLightColorR, 255.0f);
  EXPECT_FLOAT_EQ(omniLightColorG, 127.5f);
  EXPECT_FLOAT_EQ(omniLightColorB, 63.75f);
  EXPECT_EQ(omniLightScaleFactor, 1);
  EXPECT_EQ(omniRadius, 12.0f);
  APIDLLsetOmniLight(0.0f, 1.0f, 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(omniLightColorG, 127.5f);
  EXPECT_EQ(omniLightScaleFactor, 0);
}

TEST_F(CGXEntriesTest, FogWithoutAMaximumIsOffButStillMarkedChanged) {
  fogModeChanged = false;
  // The far distance is divided by the last argument, 100 / 2 = 50, and the near one is kept.
  // Green 0.5 * 255 = 127.5 is cut to 127.
  APIDLLsetFog(1.0f, 0.5f, 0.0f, 10.0f, 100.0f, 2.0f);
  EXPECT_TRUE(enableFog);
  EXPECT_EQ(fogMax, 50.0f);
  EXPECT_EQ(fogMin, 10.0f);
  EXPECT_EQ(fogColor.g, 127);
  fogModeChanged = false;
  APIDLLsetFog(1.0f, 1.0f, 1.0f, 10.0f, 100.0f, 0.0f);
  EXPECT_FALSE(enableFog);
  EXPECT_TRUE(fogModeChanged);
  enableFog = true;
  fogMin = 0.0f;
  fogMax = 8192.0f;
}

TEST_F(CGXEntriesTest, CullingClippingAndWritesAreSentAtOnce) {
  struct SCase {
    int nMode;
    int nSent;  // -1: nothing sent
  };
  const SCase cases[] = {{0, GX_CULL_BACK}, {1, GX_CULL_FRONT}, {2, GX_CULL_NONE}, {3, -1}};
  for (const SCase& c : cases) {
    GXHostResetRecords();
    EXPECT_EQ(APIDLLenableCulling(c.nMode), 1);
    if (c.nSent < 0) {
      EXPECT_EQ(count(kGXCallSetCullMode), 0);
    } else {
      ASSERT_EQ(count(kGXCallSetCullMode), 1);
      EXPECT_EQ(calls().back().anArgs[0], uint32_t(c.nSent));
    }
  }
  // The first call follows bit 3; the second is off for 0xE, where only bit 0 is missing.
  const int masks[][3] = {{0xF, 1, 1}, {0x7, 0, 1}, {0xE, 1, 0}, {0x0, 0, 0}};
  for (const auto& m : masks) {
    GXHostResetRecords();
    APIDLLsetColorWriteEnable(m[0]);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].anArgs[0], uint32_t(m[1])) << m[0];
    EXPECT_EQ(calls()[1].anArgs[0], uint32_t(m[2])) << m[0];
  }
  APIDLLenableCulling(0);
  APIDLLsetColorWriteEnable(0xF);
}

TEST_F(CGXEntriesTest, TheAlphaTestUsesTheLastFunctionAndReference) {
  APIDLLsetAlphaRef(0x180);  // the low 8 bits
  GXHostResetRecords();
  APIDLLsetAlphaCompareFunc(3);
  ASSERT_EQ(count(kGXCallSetAlphaCompare), 1);
  EXPECT_EQ(calls()[0].anArgs[0], uint32_t(GX_LEQUAL));
  EXPECT_EQ(calls()[0].anArgs[1], 0x80u);
  APIDLLsetAlphaRef(0);
  GXHostResetRecords();
  APIDLLsetAlphaCompareFunc(9);
  // The asked function is still remembered, though a different one is sent.
  EXPECT_EQ(gLastAlphaCompareFunc, GX_GREATER);
  EXPECT_EQ(calls()[0].anArgs[0], uint32_t(GX_ALWAYS));  // no reference: always passes
}

TEST_F(CGXEntriesTest, InitCardExplainsItself) {
  char text[80] = {};
  EXPECT_EQ(APIDLLinitCard(0, nullptr, text), -1);
  EXPECT_STREQ(text, "You should not call initCard on the GC if you can avoid it.");
  EXPECT_EQ(APIDLLinitCard(0, nullptr, nullptr), -1);
}

TEST_F(CGXEntriesTest, ANewSpecularPowerMarksLightsZeroToThree) {
  directionalLightsChanged = 0;
  // Passing the present value marks nothing; only a real change sets the bits of lights 0 to 3,
  // 0xF.
  APIDLLsetMaxSpecularPower(specularShininess);
  EXPECT_EQ(directionalLightsChanged, 0u);
  APIDLLsetMaxSpecularPower(64.0f);
  EXPECT_EQ(directionalLightsChanged, 0xFu);
  APIDLLsetMaxSpecularPower(128.0f);
}

}  // namespace

// The probe's ambient cube read for a direction, texel by texel, and the binding of its
// cubes for a draw: both resident, not yet resident, or no probe at all.
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/world/ProbeCubeFixture.h"

#include "core/StrList.h"
#include "core/String.h"
#include "render/TextureCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::pair<int, int>>& probeClampCalls() {
  static std::vector<std::pair<int, int>> s_calls;
  return s_calls;
}

class CLightingProbeTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    probeClampCalls().clear();
    gBackEnd.pAPIDLLsetTextureClamp = [](int mode, int stage) {
      probeClampCalls().push_back({mode, stage});
      return APIDLLsetTextureClamp(mode, stage);
    };
  }
  void TearDown() override {
    removeProbeCube(m_oProbe.m_oAmbientCube);
    removeProbeCube(m_oProbe.m_oEnvironmentCube);
    CGXBackEndTest::TearDown();
  }
  CLightingProbe m_oProbe;
};

TEST_F(CLightingProbeTest, TheAmbientTexelIsPickedByFaceAndRawComponents) {
  uint32_t texels[CLightingProbe::kAmbientCubeTexels];
  for (int i = 0; i < CLightingProbe::kAmbientCubeTexels; ++i) texels[i] = static_cast<uint32_t>(i);
  giveProbeCube(m_oProbe.m_oAmbientCube, "probe_test_ambient", texels);
  struct SCase {
    CVector vDirection;
    uint32_t nTexel;  // face * 16 + v * 4 + u
  };
  const SCase cases[] = {
      {CVector(5, 0, 0), 10},          // +x, the middle of the face
      {CVector(1, 1, 0), 14},          // x wins the tie with y; t = 0.707 gives row 3
      {CVector(1, -1, 1), 0},          // a three-way tie is x; s and t at -0.577
      {CVector(-1, 0, 0), 26},         // -x
      {CVector(0, 2, 0), 42},          // +y
      {CVector(0, -1, 0.5f), 58},      // -y, t = z = 0.447 gives row 2
      {CVector(0.5f, -0.3f, 1), 70},   // +z, s = 0.432, t = -0.259
      {CVector(0, 0, -1), 90},         // -z
      {CVector(0, 0, 0), 10},          // no direction reads face 0
  };
  for (const SCase& c : cases)
    EXPECT_EQ(m_oProbe.sampleAmbient(c.vDirection), c.nTexel)
        << c.vDirection.x << ", " << c.vDirection.y << ", " << c.vDirection.z;
}

TEST_F(CLightingProbeTest, ACubeWithoutTexelsOrTooSmallSamplesBlack) {
  EXPECT_EQ(m_oProbe.sampleAmbient(CVector(1, 0, 0)), 0u) << "no texture";
  const uint32_t texels[6 * 2 * 2] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  giveProbeCube(m_oProbe.m_oAmbientCube, "probe_test_small", texels, 2);
  EXPECT_EQ(m_oProbe.sampleAmbient(CVector(1, 0, 0)), 0u) << "a 2 x 2 cube holds 24 of the 96 texels";
}

TEST_F(CLightingProbeTest, SelectBindsBothCubesOnlyWhenBothAreLoaded) {
  CStrList errors;
  CStrList warnings;
  // The probes cache the stock cubes with their own; selecting them uncached would stop.
  ASSERT_TRUE(CLightingProbe::cacheStockCubes(errors, warnings));
  textureStruct blackCube;
  blackCube.setName("blackcube.tga");
  ASSERT_TRUE(CMini3D::isTextureInCache(&blackCube));
  EXPECT_STREQ(CLightingProbe::defaultEnvMap.getName(), "_default_env_cube.tga");
  struct SCase {
    const char* szWhat;
    bool bProbe;
    bool bAmbient;
    bool bEnvironment;
    bool bOwnCubes;
  };
  const SCase cases[] = {
      {"no probe", false, false, false, false},
      {"environment cube not resident", true, true, false, false},
      {"both resident", true, true, true, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szWhat);
    removeProbeCube(m_oProbe.m_oAmbientCube);
    removeProbeCube(m_oProbe.m_oEnvironmentCube);
    m_oProbe = CLightingProbe();
    if (c.bAmbient) giveProbeCubeColour(m_oProbe.m_oAmbientCube, "probe_test_ambient", 0x102030);
    if (c.bEnvironment) giveProbeCubeColour(m_oProbe.m_oEnvironmentCube, "probe_test_environment", 0x405060);
    probeClampCalls().clear();
    CLightingProbe::select(c.bProbe ? &m_oProbe : nullptr);
    if (c.bOwnCubes) {
      EXPECT_EQ(currentSlot[14], m_oProbe.m_oAmbientCube.m_oTexture.m_nSlot);
      EXPECT_EQ(currentSlot[2], m_oProbe.m_oEnvironmentCube.m_oTexture.m_nSlot);
      EXPECT_EQ(probeClampCalls(), (std::vector<std::pair<int, int>>{{7, 14}, {7, 2}}));
    } else {
      EXPECT_EQ(currentSlot[14], blackCube.m_nSlot);
      EXPECT_EQ(currentSlot[2], CLightingProbe::defaultEnvMap.m_nSlot);
      EXPECT_TRUE(probeClampCalls().empty());
    }
  }
  CMini3D::removeTextureFromCache(&blackCube);
  CMini3D::removeTextureFromCache(&CLightingProbe::defaultEnvMap);
}

}  // namespace

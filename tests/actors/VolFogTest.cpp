// Volumetric fog: the fade box from the drift, the fade-in over the frames it is seen, the
// billboard's turn and flips from its phase, the back-to-front order, and the refusal of
// a count the display list could never hold.
#include "actors/VolFog.h"

#include "core/StrList.h"
#include "core/math/MathUtil.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"
#include "tests/framework/LevelFixture.h"

#include <gtest/gtest.h>

namespace {

class CVolFogTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    gRandomNumber = 99;
  }
  bool setup(CVolFog& fog) {
    FastString error;
    CStrList warnings;
    const bool bOk = fog.setup(error, warnings);
    m_szError = static_cast<const char*>(error);
    return bOk;
  }
  std::string m_szError;
};

TEST_F(CVolFogTest, TheFadeBoxFollowsThePositiveDrift) {
  struct {
    CVector drift;
    CVector min, max;
  } cases[] = {
      // No drift: the sides a tenth of a foot outside the box, 10 % to 90 % of the height.
      {CVector(0.0f, 0.0f, 0.0f), CVector(-10.1f, 1.0f, -10.1f), CVector(10.1f, 9.0f, 10.1f)},
      // A negative drift counts as none.
      {CVector(-2.0f, -1.0f, -0.5f), CVector(-10.1f, 1.0f, -10.1f), CVector(10.1f, 9.0f, 10.1f)},
      // A slow drift insets by its tenth; a fast one by at most a tenth.
      {CVector(0.5f, 0.5f, 3.0f), CVector(-9.5f, 0.5f, -9.0f), CVector(9.5f, 9.5f, 9.0f)},
  };
  for (const auto& c : cases) {
    CVolFog fog;
    fog.m_vecDriftVelocity = c.drift;
    ASSERT_TRUE(setup(fog)) << m_szError;
    EXPECT_NEAR(fog.m_oFadeBox.min.x, c.min.x, 1e-4f) << c.drift.x;
    EXPECT_NEAR(fog.m_oFadeBox.min.y, c.min.y, 1e-4f) << c.drift.y;
    EXPECT_NEAR(fog.m_oFadeBox.min.z, c.min.z, 1e-4f) << c.drift.z;
    EXPECT_NEAR(fog.m_oFadeBox.max.x, c.max.x, 1e-4f) << c.drift.x;
    EXPECT_NEAR(fog.m_oFadeBox.max.y, c.max.y, 1e-4f) << c.drift.y;
    EXPECT_NEAR(fog.m_oFadeBox.max.z, c.max.z, 1e-4f) << c.drift.z;
  }
}

TEST_F(CVolFogTest, BillboardsFadeOutsideTheFadeBox) {
  CVolFog fog;
  fog.m_fAlpha = 1.0f;
  ASSERT_TRUE(setup(fog)) << m_szError;
  EXPECT_EQ(fog.getBillboardColor(CVector(0.0f, 5.0f, 0.0f), 1.0f), 0xFFFFFFFFu);
  // Halfway through the bottom tenth: half the alpha.
  EXPECT_EQ(fog.getBillboardColor(CVector(0.0f, 0.5f, 0.0f), 1.0f) >> 24, 127u);
  // Halfway through the top tenth, likewise.
  EXPECT_EQ(fog.getBillboardColor(CVector(0.0f, 9.5f, 0.0f), 1.0f) >> 24, 127u);
  // A fade factor of 0 leaves only the alpha byte.
  EXPECT_EQ(fog.getBillboardColor(CVector(0.0f, 5.0f, 0.0f), 0.0f), 0u);
  EXPECT_EQ(fog.getBillboardColor(CVector(0.0f, 5.0f, 0.0f), 0.5f), 0x7F7F7F7Fu);
}

TEST_F(CVolFogTest, AFadeInRunsOnlyOverFramesTheFogWasSeen) {
  CVolFog fog;
  fog.m_fFadeInTime = 2.0f;
  fog.m_vecDriftVelocity = CVector(1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(setup(fog)) << m_szError;
  EXPECT_EQ(fog.m_nState, 0);
  EXPECT_EQ(fog.getFadeFactor(), 0.0f);
  const CVector before = fog.m_avecPositions[0];

  // Not seen: nothing moves, the fade waits.
  fog.setLastVisibleFrame(gFrameNumber - 5);
  fog.process(1.0f);
  EXPECT_EQ(fog.getFadeFactor(), 0.0f);
  EXPECT_EQ(fog.m_avecPositions[0].x, before.x);

  fog.setLastVisibleFrame(gFrameNumber);
  fog.process(1.0f);
  EXPECT_FLOAT_EQ(fog.getFadeFactor(), 0.5f);
  fog.process(1.0f);
  EXPECT_EQ(fog.getFadeFactor(), 1.0f);
  EXPECT_EQ(fog.m_nState, 1);
  // Drifted two feet, wrapped inside the box.
  float x = before.x + 2.0f;
  if (x > 10.0f) x -= 20.0f;
  EXPECT_NEAR(fog.m_avecPositions[0].x, x, 1e-4f);
}

TEST_F(CVolFogTest, ThePhasePicksTheTurnAndTheFlips) {
  struct {
    int phase;
    int index;
    float sx, sy;
  } cases[] = {{7, 1, -1.0f, -1.0f}, {0, 0, 1.0f, 1.0f}, {1, 0, -1.0f, 1.0f}, {2, 0, 1.0f, -1.0f},
               {4 * 33 + 1, 1, -1.0f, 1.0f}, {65535, 31, -1.0f, -1.0f}};
  for (const auto& c : cases) {
    int index;
    float sx, sy;
    CVolFog::decodePhase(c.phase, &index, &sx, &sy);
    EXPECT_EQ(index, c.index) << c.phase;
    EXPECT_EQ(sx, c.sx) << c.phase;
    EXPECT_EQ(sy, c.sy) << c.phase;
  }
}

TEST_F(CVolFogTest, BillboardsSortFarthestFirstWithTheirData) {
  float depths[] = {3.0f, 9.0f, -1.0f, 5.0f};
  CVector positions[] = {CVector(3, 0, 0), CVector(9, 0, 0), CVector(-1, 0, 0), CVector(5, 0, 0)};
  int phases[] = {30, 90, -10, 50};
  uint32_t colors[] = {0x3u, 0x9u, 0x1u, 0x5u};
  CVolFog::sortBackToFront(4, depths, positions, phases, colors);
  const float expected[] = {9.0f, 5.0f, 3.0f, -1.0f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(depths[i], expected[i]);
    EXPECT_EQ(positions[i].x, expected[i]);
    EXPECT_EQ(phases[i], static_cast<int>(expected[i] * 10.0f));
  }
  EXPECT_EQ(colors[0], 0x9u);
  EXPECT_EQ(colors[3], 0x1u);
}

TEST_F(CVolFogTest, ACountTheDisplayListCouldNotHoldIsRefused) {
  const int fits = (CDisplayList::kArenaSize - CVolFog::getRecordSize(0)) / 20;
  EXPECT_LE(CVolFog::getRecordSize(fits), CDisplayList::kArenaSize);
  EXPECT_GT(CVolFog::getRecordSize(fits + 1), CDisplayList::kArenaSize);
  {
    CVolFog fog;
    fog.m_nBillboardCount = fits + 1;
    EXPECT_FALSE(setup(fog));
    EXPECT_NE(m_szError.find("do not fit the display list"), std::string::npos) << m_szError;
    EXPECT_EQ(fog.m_avecPositions.n(), 0);
  }
  {
    CVolFog fog;
    fog.m_nBillboardCount = -1;
    EXPECT_FALSE(setup(fog));
  }
}

TEST_F(CVolFogTest, ASeenFogAddsOneNodeWithItsBillboards) {
  CVolFog fog;
  fog.m_nBillboardCount = 7;
  ASSERT_TRUE(setup(fog)) << m_szError;
  CDisplayList list;
  EXPECT_EQ(fog.addToDisplayList(list), nullptr);
  ASSERT_EQ(list.m_nNodeCount, 1);
  EXPECT_EQ(list.m_aoNodes[0].m_fPriority, 1000.0f);
  EXPECT_EQ(list.m_nUserDataUsed, CVolFog::getRecordSize(7));
  EXPECT_EQ(list.m_nInstanceDepth, 0);
  EXPECT_TRUE(fog.wasVisible(0));

  gRenderVolFog = false;
  CDisplayList hidden;
  fog.addToDisplayList(hidden);
  gRenderVolFog = true;
  EXPECT_EQ(hidden.m_nNodeCount, 0);
  EXPECT_EQ(fog.nGetActs(eActShowed), 1) << "shown in the one list it went into";
}

}  // namespace

/*
 * Checks how the back end renders into the special textures: where their memory lies, which slots
 * and stages it accepts, and which copies and draws a render pass records. The fixture asks for
 * three targets, which take slots 0 to 2 of specialRenderTextureList, with the save area and the
 * back buffer copy behind them. The base SetUp has to run first because it brings the back end up,
 * and the targets are freed before the base TearDown.
 */
#include "GXTestSupport.h"

#include "platform/gx/RenderTextures.h"
#include "render/SpecialTextures.h"

namespace {

class CRenderTexturesTest : public CGXBackEndTest {
 protected:
  void SetUp() override {
    CGXBackEndTest::SetUp();
    gSpecialTextures.m_nCount = 3;
    const int sizes[3][2] = {{64, 64}, {128, 32}, {32, 32}};
    for (int i = 0; i < 3; ++i) {
      gSpecialTextures.m_anWidth[i] = sizes[i][0];
      gSpecialTextures.m_anHeight[i] = sizes[i][1];
    }
    // A value other than zero, so that the first test can see the creation set the counters back
    // to 0.
    for (int& counter : gSpecialTextures.m_anCounters) counter = 9;
    APIDLLcreateSpecialTextures();
  }
  void TearDown() override {
    APIDLLfreeSpecialTextures();
    CGXBackEndTest::TearDown();
  }
  // Counts the texture copies whose clear argument equals the given one; a match adds 1 because
  // the bool is promoted to int.
  static int copies(int clear) {
    int n = 0;
    for (const SGXCallRecord& call : calls()) n += call.eCall == kGXCallCopyTex && call.anArgs[0] == uint32_t(clear);
    return n;
  }
};

TEST_F(CRenderTexturesTest, TargetsSaveAreaAndBackBufferCopyShareOnePool) {
  ASSERT_EQ(renderTextureCount, 5);
  EXPECT_EQ(frameBufferSaveTextureSlot, 3);
  EXPECT_EQ(backBufferAsRenderTexture, 4);
  const CTexture& save = specialRenderTextureList[3];
  const CTexture& back = specialRenderTextureList[4];
  EXPECT_EQ(save.m_nWidth, 128);  // the largest width and the largest height
  EXPECT_EQ(save.m_nHeight, 64);
  EXPECT_EQ(save.m_nDataSize, 128 * 64 * 4);
  EXPECT_EQ(back.m_nWidth, EFBX / 2);
  EXPECT_EQ(back.m_nHeight, EFBY / 2);
  // The save area takes 128 x 64 x 4 = 32768 bytes, so the back buffer copy and target 0 both
  // start at offset 32768, target 1 at 40960 and target 2 at 49152.
  const uint8_t* pool = static_cast<const uint8_t*>(save.m_poImage);
  EXPECT_EQ(back.m_poImage, pool + save.m_nDataSize);
  EXPECT_EQ(specialRenderTextureList[0].m_poImage, back.m_poImage);
  EXPECT_EQ(specialRenderTextureList[1].m_poImage, pool + save.m_nDataSize + 64 * 64 * 2);
  EXPECT_EQ(specialRenderTextureList[2].m_poImage, pool + save.m_nDataSize + (64 * 64 + 128 * 32) * 2);
  for (int counter : gSpecialTextures.m_anCounters) EXPECT_EQ(counter, 0);
  // Making them again rebuilds everything.
  APIDLLcreateSpecialTextures();
  EXPECT_EQ(renderTextureCount, 5);
}

TEST_F(CRenderTexturesTest, OnlyTheSpecialTexturesCanBeSelectedOrRenderedInto) {
  struct SCase {
    int nSlot, nStage, nResult;
  };
  // Slot 3 exists but is the save area, so it is refused like slot -1; stages 2 and 40 are refused
  // even for a valid target.
  const SCase cases[] = {{0, 0, 1}, {2, 6, 1}, {3, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, 40, 0}};
  for (const SCase& c : cases) {
    EXPECT_EQ(APIDLLselectRenderTexture(c.nSlot, c.nStage), c.nResult) << c.nSlot << " " << c.nStage;
  }
  EXPECT_EQ(APIDLLbeginRenderToTexture(3, 0), 0);
  EXPECT_EQ(APIDLLcopyBackBufferToRenderTexture(4, 0, 0, 640, 480, 0), 0);
  EXPECT_EQ(curRenderTextureSlot, -1);
}

TEST_F(CRenderTexturesTest, ARenderPassSavesTheCornerDrawsWithoutDepthAndPutsItBack) {
  ASSERT_EQ(APIDLLbeginRenderToTexture(1, 0), 1);
  EXPECT_EQ(curRenderTextureSlot, 1);
  EXPECT_TRUE(forceZBufferOff);
  EXPECT_EQ(copies(0), 1);  // the corner into the save area
  EXPECT_EQ(pixelsX, 128);
  EXPECT_EQ(pixelsY, 32);
  GXHostResetRecords();
  setRenderStates(0xC0, kWiiVertexPrelit, nullptr);
  for (const SGXCallRecord& call : calls()) {
    if (call.eCall == kGXCallSetZMode) {
      EXPECT_EQ(call.anArgs[0], 0u);
    }
  }
  GXHostResetRecords();
  EXPECT_EQ(APIDLLendRenderToTexture(), 1);
  EXPECT_EQ(copies(1), 1);  // the target, clearing the frame buffer
  EXPECT_EQ(GXHostCurrentFrame().oDraws.size(), 1u);  // the save area back
  EXPECT_EQ(curRenderTextureSlot, -1);
  EXPECT_FALSE(forceZBufferOff);
  EXPECT_EQ(scaleX, screenScaleX);
  EXPECT_EQ(pixelsX, EFBX);
}

TEST_F(CRenderTexturesTest, CopyingTheBackBufferDrawsItsHalfSizeCopyIntoTheTarget) {
  GXHostResetRecords();
  ASSERT_EQ(APIDLLcopyBackBufferToRenderTexture(0, 0, 0, 640, 480, 0), 1);
  EXPECT_EQ(count(kGXCallCopyTex), 3);  // the back buffer, the corner, the target
  ASSERT_EQ(GXHostCurrentFrame().oDraws.size(), 2u);
  // 64 is the width of target 0: the first draw fills the target, the second puts the saved corner
  // back.
  EXPECT_EQ(GXHostCurrentFrame().oDraws[0].fMaxX, 64.0f);
  EXPECT_EQ(curRenderTextureSlot, -1);
}

}  // namespace

// What the copies' clear and the frame buffer's pixel format leave in the frame buffer.
#include "tests/sdk/gx/GXRasterFixture.h"

#include <gtest/gtest.h>

namespace {

class GXRasterCopyTest : public GXRasterTest {
 protected:
  static uint8_t efbAlpha(int x, int y) { return static_cast<uint8_t>(GXHostEfbColour(x, y)); }
};

alignas(32) uint8_t s_copyTarget[32 * 32 * 4];

TEST_F(GXRasterCopyTest, AClearingCopyWritesOnlyWhatTheUpdatesLetThrough) {
  struct SUpdates {
    const char* szName;
    bool bColour, bAlpha, bDepth;
  };
  const SUpdates cases[] = {
      {"all", true, true, true},          {"no depth", true, true, false}, {"alpha only", false, true, true},
      {"colour only", true, false, false}, {"none", false, false, false},
  };
  const uint32_t drawnColour = 0x80C0E040, clearDepth = 0x123456;
  for (bool display : {true, false}) {
    for (const SUpdates& c : cases) {
      SCOPED_TRACE(std::string(display ? "display copy, " : "texture copy, ") + c.szName);
      GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);  // a format that keeps alpha
      setUpScene();
      GXSetZMode(1, GX_ALWAYS, 1);
      rect(0, 0, 64, 48, 0.25f, drawnColour);
      const uint32_t drawnDepth = GXHostEfbDepth(10, 10);
      ASSERT_EQ(GXHostEfbColour(10, 10), drawnColour);
      ASSERT_NE(drawnDepth, clearDepth);

      GXSetZMode(1, GX_ALWAYS, c.bDepth);
      GXSetColorUpdate(c.bColour);
      GXSetAlphaUpdate(c.bAlpha);
      GXSetCopyClear(GXColor{10, 20, 30, 200}, clearDepth);
      if (display) {
        GXCopyDisp(s_rasterFrameBuffer, 1);
      } else {
        GXSetTexCopySrc(0, 0, 32, 32);
        GXSetTexCopyDst(32, 32, GX_TF_RGBA8, 0);
        GXCopyTex(s_copyTarget, 1);
      }
      const uint32_t colour = GXHostEfbColour(10, 10);
      EXPECT_EQ(colour >> 8, c.bColour ? 0x0A141Eu : drawnColour >> 8);
      EXPECT_EQ(colour & 0xFF, c.bAlpha ? 200u : (drawnColour & 0xFF));
      EXPECT_EQ(GXHostEfbDepth(10, 10), c.bDepth ? clearDepth : drawnDepth);
      if (!display) {
        EXPECT_EQ(GXHostEfbColour(40, 40), drawnColour);  // outside the copied block
      }
      GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    }
  }
}

TEST_F(GXRasterCopyTest, WithoutAnAlphaFormatTheFrameBufferAlphaIsOpaque) {
  // The processor starts with RGB8: alpha writes go nowhere, alpha reads as 255.
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  EXPECT_EQ(GXHostEfbColour(10, 10), 0x306090FFu);
  GXSetCopyClear(GXColor{1, 2, 3, 0}, 0xFFFFFF);
  GXCopyDisp(s_rasterFrameBuffer, 1);
  EXPECT_EQ(GXHostEfbColour(10, 10), 0x010203FFu);

  // A format with alpha keeps it; going back to one without makes it opaque again.
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  EXPECT_EQ(efbAlpha(10, 10), 0x40);
  GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR);
  EXPECT_EQ(efbAlpha(10, 10), 0xFF);
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  EXPECT_EQ(efbAlpha(10, 10), 0xFF);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);

  // Blending by the destination's alpha sees an opaque destination: the layer is hidden.
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_INVDSTALPHA, GX_BL_DSTALPHA, GX_LO_COPY);
  rect(8, 8, 56, 40, 0.5f, 0xF0F0F0FF);
  EXPECT_EQ(pixel(show(), 20, 20), 0x306090u);

  // A texture copied from the frame buffer is opaque.
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  rect(0, 0, 64, 48, 0.5f, 0x30609040);
  GXSetTexCopySrc(0, 0, 4, 4);
  GXSetTexCopyDst(4, 4, GX_TF_RGBA8, 0);
  GXCopyTex(s_copyTarget, 0);
  EXPECT_EQ(s_copyTarget[0], 0xFF);  // an RGBA8 tile starts with its alpha-red pairs
}

}  // namespace

// The writer's skinned box bodies carry texture coordinates, so a textured material shows
// its texture across a box's broad faces rather than one texel's colour over the whole body.
#include "platform/gx/GXRenderPacket.h"
#include "tools/DeformableModelWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

int16_t skinnedBoxTexCoord(const SGCPacketHeader& header, int vertex, int axis) {
  const uint8_t* at = header.attributeArray() + vertex * header.nStride + 2 * axis;
  return static_cast<int16_t>((at[0] << 8) | at[1]);
}

TEST(SkinnedBoxBlock, TexCoordsSpanTheBoxBroadFaces) {
  struct SCase {
    std::array<float, 6> box;
    int uAxis, vAxis;  // the corner bits that move u and v
    float uSpan, vSpan;
  };
  const SCase cases[] = {
      {{{-2, 0, -0.15f, 2, 4.6f, 0.15f}}, 0, 1, 2.0f, 2.3f},  // a door leaf, thin in z
      {{{-0.3f, 0, -1, 0.3f, 5, 1}}, 2, 1, 1.0f, 2.5f},      // a post, thin in x
      {{{-2, 0, -3, 2, 0.2f, 3}}, 0, 2, 2.0f, 3.0f},         // a slab, thin in y
  };
  for (const SCase& c : cases) {
    SSkinnedBoxDesc box;
    box.box = c.box;
    const Bytes block = writeSkinnedBoxBlock({box});
    SGCPacketHeader header;
    ASSERT_TRUE(header.read(block.data(), static_cast<int>(block.size())));
    ASSERT_EQ(header.nTexCoord0Frac, 10);
    const float scale = 1.0f / (1 << header.nTexCoord0Frac);
    const int uFar = 1 << c.uAxis, vFar = 1 << c.vAxis;
    EXPECT_NEAR((skinnedBoxTexCoord(header, uFar, 0) - skinnedBoxTexCoord(header, 0, 0)) * scale, c.uSpan, 0.01f);
    EXPECT_NEAR(std::fabs((skinnedBoxTexCoord(header, vFar, 1) - skinnedBoxTexCoord(header, 0, 1)) * scale), c.vSpan,
                0.01f);
    // The thin axis moves neither coordinate.
    const int thin = 7 & ~(uFar | vFar);
    EXPECT_EQ(skinnedBoxTexCoord(header, thin, 0), skinnedBoxTexCoord(header, 0, 0));
    EXPECT_EQ(skinnedBoxTexCoord(header, thin, 1), skinnedBoxTexCoord(header, 0, 1));
  }
}

}  // namespace

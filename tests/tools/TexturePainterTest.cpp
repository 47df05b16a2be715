// The painter's round spot, which the blob shadow's texture is: the colour at its own alpha
// in the middle, fading without a step to clear at the rim, clear in the corners, the same
// on every side, and its recipe line refused when it does not read. Its stripes: bands across
// the height, columns across the width (the projected shadow's depth falloff is one).
#include "tools/TexturePainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TexturePainterSpot, OpaqueInTheMiddleClearAtTheRimAndTheSameOnEverySide) {
  STextureImage image(32, 32);
  ASSERT_TRUE(paintTextureLine(image, "spot", {"102030C0", "0.25"}));
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* texel = image.at(x, y);
      ASSERT_EQ(texel[0], 0x10) << x << "," << y << ": the colour everywhere, for filtering at the edge";
      ASSERT_EQ(texel[1], 0x20);
      ASSERT_EQ(texel[2], 0x30);
      ASSERT_EQ(texel[3], image.at(image.width - 1 - x, y)[3]) << x << "," << y << ": mirrored left to right";
      ASSERT_EQ(texel[3], image.at(y, x)[3]) << x << "," << y << ": mirrored about the diagonal";
    }
  const struct {
    int x, y;
    int minAlpha, maxAlpha;
  } texels[] = {
      {16, 16, 0xC0, 0xC0},  // the middle, within the inner quarter of the radius
      {19, 16, 0xC0, 0xC0},
      {0, 0, 0, 0},          // the corners lie outside the spot
      {31, 31, 0, 0},
      {0, 16, 0, 2},         // the rim, half a texel inside it
      {8, 16, 0x40, 0xA0},   // half way out: part faded
  };
  for (const auto& t : texels)
    EXPECT_TRUE(image.at(t.x, t.y)[3] >= t.minAlpha && image.at(t.x, t.y)[3] <= t.maxAlpha)
        << t.x << "," << t.y << ": alpha " << int(image.at(t.x, t.y)[3]);
  // From the middle out the alpha never rises, nor drops by more than a smooth fade does.
  for (int x = 16; x > 0; --x) {
    EXPECT_LE(image.at(x - 1, 16)[3], image.at(x, 16)[3]) << x;
    EXPECT_LE(image.at(x, 16)[3] - image.at(x - 1, 16)[3], 0x20) << x;
  }
}

TEST(TexturePainterSpot, ALineThatDoesNotReadIsRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"000000FF"}, {"000000FF", "1"}, {"000000FF", "1.5"}, {"000000FF", "-0.1"}, {"black", "0.2"},
      {"000000FF", "0.2", "3"},
  };
  for (const std::vector<std::string>& words : bad) {
    STextureImage image(8, 8);
    EXPECT_FALSE(paintTextureLine(image, "spot", words)) << words.size() << " words, " << words.back();
  }
}

// Each stripe covers the texels from its first fraction up to, not including, its second,
// rows for bands and columns for columns, and leaves the rest as it was.
TEST(TexturePainterStripes, BandsPaintRowsAndColumnsPaintColumnsBetweenFractions) {
  const struct {
    const char* szKeyword;
    std::vector<std::string> words;
    bool bColumns;
    std::vector<int> painted;  // the rows (bands) or columns (columns) painted
  } cases[] = {
      {"bands", {"000000", "0", "0.125"}, false, {0}},
      {"columns", {"000000", "0", "0.125"}, true, {0}},
      {"columns", {"000000", "0.25", "0.5", "0.75", "1"}, true, {2, 3, 6, 7}},
  };
  for (const auto& c : cases) {
    STextureImage image(8, 8);
    ASSERT_TRUE(paintTextureLine(image, c.szKeyword, c.words)) << c.szKeyword;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const int line = c.bColumns ? x : y;
        bool painted = false;
        for (int p : c.painted) painted = painted || p == line;
        EXPECT_EQ(image.at(x, y)[0], painted ? 0 : 255) << c.szKeyword << " " << x << "," << y;
      }
  }
  STextureImage image(8, 8);
  EXPECT_FALSE(paintTextureLine(image, "columns", {"000000", "0"})) << "a stripe needs both its ends";
}

}  // namespace

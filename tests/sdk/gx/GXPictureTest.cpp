// The pictures the graphics stand-in shows beside the frames it draws: the console's fatal
// screen, its letters the ROM font's glyphs as the font tool made them, against a golden
// picture; and the fatal call writing it as the run's last frame.
#include "sdk/font/ROMFontImage.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/os/OS.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class GXPictureScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { GXHostSetDrawing(true); }
  void TearDown() override { GXHostSetDrawing(false); }
};

// The texel of a character's cell as the font tool wrote it (0 to 15).
int romTexel(uint8_t c, int x, int y) {
  int sheet = 0, cellX = 0, cellY = 0;
  romFontCellOf(c, &sheet, &cellX, &cellY);
  const uint8_t* image = kROMFontSheets + size_t(sheet) * kROMFontSheetBytes;
  const int sx = cellX + x, sy = cellY + y;
  const uint8_t pair = image[((sy / 8) * (kROMFontSheetSide / 8) + sx / 8) * 32 + (sy % 8) * 4 + (sx % 8) / 2];
  return (sx % 2 == 0 ? pair >> 4 : pair) & 15;
}

TEST_F(GXPictureScreenTest, TheFatalScreenWritesItsMessageInTheROMFont) {
  const char* const lines[] = {"An error has occurred.", "Press the Eject Button, remove the", "Game Disc, and turn off the power."};
  const std::string message = std::string(lines[0]) + "\n" + lines[1] + "\n" + lines[2];
  const GXColor white = {255, 255, 255, 255}, blue = {0, 0, 160, 255};
  GXHostShowFatalScreen(white, blue, message.c_str());
  const SGXPicture picture = GXHostLastPicture();
  ASSERT_GT(picture.nWidth, 2 * kGXFatalScreenMargin);
  expectGoldenPicture(picture, "tests/sdk/gx/golden", "fatal-screen");

  // Each letter, in its advance, is the glyph the font tool made, white over blue by its
  // coverage (where it has none, the edge of the letter before may reach in); the spaces
  // are blue.
  int letters = 0;
  for (int line = 0; line < 3; ++line) {
    int x = kGXFatalScreenMargin;
    const int y = kGXFatalScreenMargin + kGXFatalScreenLineHeight * line;
    uint8_t previous = ' ';
    int previousAdvance = 0;
    for (const char* p = lines[line]; *p; ++p) {
      const uint8_t c = static_cast<uint8_t>(*p);
      const int advance = kROMFontWidths[c - kROMFontFirstChar];
      ASSERT_GT(advance, 0) << *p;
      int ink = 0;
      for (int ty = 0; ty < kROMFontCellHeight; ++ty)
        for (int tx = 0; tx < advance; ++tx) {
          const int own = romTexel(c, tx, ty);
          const int reaching = tx + previousAdvance < kROMFontCellWidth ? romTexel(previous, tx + previousAdvance, ty) : 0;
          const int coverage = own > 0 ? own : reaching;
          const uint8_t* at = &picture.oRgb[(size_t(y + ty) * picture.nWidth + x + tx) * 3];
          ASSERT_EQ(at[0], (255 * coverage + 7) / 15) << "'" << *p << "' at " << tx << "," << ty;
          ASSERT_EQ(at[2], (160 * (15 - coverage) + 255 * coverage + 7) / 15) << "'" << *p << "'";
          ink += own > 0;
        }
      EXPECT_EQ(ink > 0, c != ' ') << "'" << *p << "'";
      letters += c != ' ';
      x += advance;
      previous = c;
      previousAdvance = advance;
    }
  }
  EXPECT_GT(letters, 60);
  // A narrow I, a wide W.
  EXPECT_LT(kROMFontWidths['I' - kROMFontFirstChar] + 4, kROMFontWidths['W' - kROMFontFirstChar]);
}

TEST_F(GXPictureScreenTest, ALongLineBreaksAtSpacesWithinTheMargins) {
  std::string message;
  for (int i = 0; i < 40; ++i) message += "word ";
  GXHostShowFatalScreen(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, message.c_str());
  const SGXPicture picture = GXHostLastPicture();
  int lastInkRow = -1;
  for (int y = 0; y < picture.nHeight; ++y)
    for (int x = 0; x < picture.nWidth; ++x) {
      if (picture.oRgb[(size_t(y) * picture.nWidth + x) * 3] == 0) continue;
      EXPECT_GE(x, kGXFatalScreenMargin);
      EXPECT_LT(x, picture.nWidth - kGXFatalScreenMargin) << "past the right margin at row " << y;
      lastInkRow = y;
    }
  // Forty words of about forty pixels take more than two lines.
  EXPECT_GT(lastInkRow, kGXFatalScreenMargin + 2 * kGXFatalScreenLineHeight);
}

// The fatal call shows the screen as the run's last picture before the process ends.
TEST(GXPictureFatalDeathTest, TheFatalCallWritesItsScreen) {
  // A folder of this run's own: another test program may run this test at the same time.
  std::string pattern = testing::TempDir() + "fatal-screen-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  EXPECT_EXIT(
      {
        GXHostSetShots(folder.c_str(), 1);
        OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "The game stopped.");
      },
      testing::ExitedWithCode(1), "fatal screen");
  // The one picture the child wrote (its number counts the pictures taken before it).
  std::string path;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) path = entry.path().string();
  SGXPicture written;
  std::string error;
  ASSERT_TRUE(GXHostReadPng(path.c_str(), written, error)) << error;
  int lit = 0;
  for (size_t i = 0; i < written.oRgb.size(); i += 3) lit += written.oRgb[i] > 128;
  EXPECT_GT(lit, 100) << "the message is there";
  std::filesystem::remove_all(folder);
}

}  // namespace

// Frames the game draws through its own render code, as the graphics stand-in pictures
// them, against golden pictures (GAME_UPDATE_GOLDEN=1 rewrites them), and the letters in
// them against the glyphs the font tool made.
#include "core/StrList.h"
#include "platform/FatalScreen.h"
#include "platform/ROMFont.h"
#include "sdk/font/Font.h"
#include "sdk/gx/GXPicture.h"
#include "tests/platform/gx/GXTestSupport.h"
#include "tests/sdk/gx/GoldenPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using CGXPictureTest = CGXDrawingTest;

std::vector<double> romGlyph(const OSFontHeader& font, uint8_t c) {
  const char text[2] = {static_cast<char>(c), 0};
  void* sheet = nullptr;
  int32_t x = 0, y = 0, advance = 0;
  OSGetFontTexture(text, &sheet, &x, &y, &advance);
  const uint8_t* bytes = static_cast<const uint8_t*>(sheet);
  std::vector<double> glyph;
  for (int ty = 0; ty < font.cellHeight; ++ty)
    for (int tx = 0; tx < font.cellWidth; ++tx) {
      const int sx = x + tx, sy = y + ty;
      const uint8_t pair = bytes[((sy / 8) * (font.sheetWidth / 8) + sx / 8) * 32 + (sy % 8) * 4 + (sx % 8) / 2];
      glyph.push_back(((sx % 2 == 0 ? pair >> 4 : pair) & 15) * 17.0);
    }
  return glyph;
}

double glyphCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  const double n = static_cast<double>(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    sa += a[i];
    sb += b[i];
    saa += a[i] * a[i];
    sbb += b[i] * b[i];
    sab += a[i] * b[i];
  }
  const double da = std::sqrt(saa / n - sa / n * sa / n), db = std::sqrt(sbb / n - sb / n * sb / n);
  return da > 0 && db > 0 ? (sab / n - sa / n * sb / n) / (da * db) : 0.0;
}

// How well the picture at a character's place (x, y on the screen) matches a glyph: the
// correlation of the frame's brightness over the cell's pixels within its advance (the
// next letter's ink may lie in the rest) (the frame buffer is the
// screen scaled to its size) with the glyph filtered to each pixel as the sampler does and
// shown white over black (its intensity is also its coverage), at its best within a pixel
// of the place (the centring and the scale round either way).
double glyphMatchAt(const SGXPicture& picture, const OSFontHeader& font, float x, float y, int advance,
                    const std::vector<double>& glyph) {
  const float sx = static_cast<float>(picture.nWidth) / PIXX, sy = static_cast<float>(picture.nHeight) / PIXY;
  auto texel = [&](int tx, int ty) {
    return tx < 0 || ty < 0 || tx >= font.cellWidth || ty >= font.cellHeight ? 0.0 : glyph[ty * font.cellWidth + tx];
  };
  std::vector<double> drawn, expected;
  for (int py = static_cast<int>(y * sy) - 1; py <= static_cast<int>((y + font.cellHeight) * sy) + 1; ++py)
    for (int px = static_cast<int>(x * sx); px < static_cast<int>((x + advance) * sx); ++px) {
      if (px < 0 || py < 0 || px >= picture.nWidth || py >= picture.nHeight) continue;
      const float u = (px + 0.5f) / sx - x - 0.5f, v = (py + 0.5f) / sy - y - 0.5f;
      const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
      const double fu = u - u0, fv = v - v0;
      const double filtered = (texel(u0, v0) * (1 - fu) + texel(u0 + 1, v0) * fu) * (1 - fv) +
                              (texel(u0, v0 + 1) * (1 - fu) + texel(u0 + 1, v0 + 1) * fu) * fv;
      expected.push_back(filtered * filtered / 255.0);
      drawn.push_back(picture.oRgb[(static_cast<size_t>(py) * picture.nWidth + px) * 3]);
    }
  return glyphCorrelation(drawn, expected);
}

double bestGlyphMatch(const SGXPicture& picture, const OSFontHeader& font, float x, float y, int advance,
                      const std::vector<double>& glyph) {
  double best = -1.0;
  for (float dy = -1.0f; dy <= 1.0f; dy += 0.5f)
    for (float dx = -1.0f; dx <= 1.0f; dx += 0.5f)
      best = std::max(best, glyphMatchAt(picture, font, x + dx, y + dy, advance, glyph));
  return best;
}

// Every letter of the message, where the screen drew it, looks like the glyph the font tool
// made for that character, and more than like the glyph of any other character of the
// message: the text reads.
void expectMessageReads(const SGXPicture& picture, const CStrList& lines, float top) {
  const OSFontHeader& font = *gROMFont->m_poFontData;
  const uint8_t* widths = reinterpret_cast<const uint8_t*>(&font) + font.widthTable;
  std::vector<uint8_t> used;
  for (int i = 0; i < lines.getCount(); ++i)
    for (const char* p = lines[i]; *p; ++p)
      if (*p != ' ' && std::find(used.begin(), used.end(), static_cast<uint8_t>(*p)) == used.end())
        used.push_back(static_cast<uint8_t>(*p));
  int letters = 0;
  for (int i = 0; i < lines.getCount(); ++i) {
    float pen = PIXX / 2.0f - gROMFont->getTextWidth(lines[i]) / 2.0f;
    const float y = top + gROMFont->getLineHeight() * i;
    for (const char* p = lines[i]; *p; ++p) {
      const uint8_t c = static_cast<uint8_t>(*p);
      if (c != ' ') {
        const int advance = widths[c - font.firstChar];
        const double own = bestGlyphMatch(picture, font, pen, y, advance, romGlyph(font, c));
        EXPECT_GT(own, 0.9) << "'" << *p << "' of \"" << lines[i] << "\"";
        for (uint8_t other : used) {
          if (other == c) continue;
          EXPECT_GT(own, bestGlyphMatch(picture, font, pen, y, advance, romGlyph(font, other)))
              << "'" << *p << "' looks like '" << static_cast<char>(other) << "'";
        }
        ++letters;
      }
      pen += widths[c - font.firstChar];
    }
  }
  EXPECT_GT(letters, 20);
}

TEST_F(CGXPictureTest, TheDiscMessageScreenInTheROMFont) {
  // The lines as the disc screens lay them out: wrapped, centred, white.
  CStrList lines;
  wrapText(wiiDiscRetryMessage[0], lines, 0.844f * PIXX);
  const float lineHeight = gROMFont->getLineHeight();
  const float top = (PIXY - lineHeight * (lines.getCount() + 4)) / 2.0f;
  gROMFont->m_nColor = 0xFFFFFFFF;
  gROMFont->m_fOpacity = 1.0f;
  for (int i = 0; i < lines.getCount(); ++i) gROMFont->drawStringC(PIXX / 2.0f, top + lineHeight * i, lines[i]);
  APIDLLtoggle();
  const SGXPicture& picture = GXHostLastPicture();
  ASSERT_EQ(picture.nWidth, 640);
  int lit = 0;
  for (size_t i = 0; i < picture.oRgb.size(); i += 3) lit += picture.oRgb[i] > 128;
  EXPECT_GT(lit, 500);  // the text is there
  expectGoldenPicture(picture, "tests/platform/gx/golden", "disc-retry-message");
  expectMessageReads(picture, lines, top);
  // Letters of their own widths: a narrow I, a wide W.
  const OSFontHeader& font = *gROMFont->m_poFontData;
  const uint8_t* widths = reinterpret_cast<const uint8_t*>(&font) + font.widthTable;
  EXPECT_LT(widths['I' - font.firstChar] + 4, widths['W' - font.firstChar]);
}

}  // namespace

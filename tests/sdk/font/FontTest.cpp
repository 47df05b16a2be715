// The ROM font stand-in: the block it lays out, the glyph lookup and the host's faults.
#include "sdk/font/Font.h"
#include "sdk/font/FontHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_vecBlock.assign(OS_FONT_SIZE_ANSI + 32, 0xCD);
    uintptr_t address = reinterpret_cast<uintptr_t>(m_vecBlock.data());
    m_poFont = reinterpret_cast<OSFontHeader*>((address + 31) & ~uintptr_t(31));
  }
  void TearDown() override {
    OSHostSetFontUnavailable(false);
    OSHostSetFontEncode(OS_FONT_ENCODE_ANSI);
  }

  // The I4 texel at (x, y) of a sheet in 8-by-8 tiles.
  int texel(const uint8_t* sheet, int x, int y) const {
    const uint8_t pair = sheet[((y / 8) * (m_poFont->sheetWidth / 8) + x / 8) * 32 + (y % 8) * 4 + (x % 8) / 2];
    return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
  }

  std::vector<uint8_t> m_vecBlock;
  OSFontHeader* m_poFont = nullptr;
};

TEST_F(FontTest, RefusesWhatTheConsoleWould) {
  EXPECT_FALSE(OSInitFont(nullptr));
  EXPECT_FALSE(OSInitFont(reinterpret_cast<OSFontHeader*>(reinterpret_cast<uint8_t*>(m_poFont) + 4)));
  OSHostSetFontUnavailable(true);
  EXPECT_FALSE(OSInitFont(m_poFont));
  OSHostSetFontUnavailable(false);
  EXPECT_TRUE(OSInitFont(m_poFont));
}

TEST_F(FontTest, EncodingIsTheHostsChoice) {
  OSHostSetFontEncode(OS_FONT_ENCODE_SJIS);
  EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_SJIS);
  ASSERT_TRUE(OSInitFont(m_poFont));
  EXPECT_EQ(m_poFont->fontType, OS_FONT_ENCODE_SJIS);
  OSHostSetFontEncode(OS_FONT_ENCODE_ANSI);
  EXPECT_EQ(OSGetFontEncode(), OS_FONT_ENCODE_ANSI);
}

// Every character's cell lies on a sheet inside the block, and its ink ends at most at its
// advance (a glyph that fills its advance reaches it with an anti-aliased edge): text
// measured by advances covers what is drawn. Only the spaces are blank.
TEST_F(FontTest, EveryGlyphFitsItsCellAndAdvance) {
  ASSERT_TRUE(OSInitFont(m_poFont));
  const OSFontHeader& font = *m_poFont;
  EXPECT_EQ(font.cellHeight, font.ascent + font.descent);
  EXPECT_GE(font.leading, font.cellHeight);
  EXPECT_EQ(font.sheetImage % 32, 0u);
  const uint8_t* block = reinterpret_cast<const uint8_t*>(m_poFont);
  for (int c = font.firstChar; c <= font.lastChar; ++c) {
    SCOPED_TRACE(c);
    const char text[2] = {static_cast<char>(c), 0};
    void* sheet = nullptr;
    int32_t x = -1, y = -1, advance = -1;
    ASSERT_EQ(OSGetFontTexture(text, &sheet, &x, &y, &advance), text + 1);
    const uint8_t* sheetBytes = static_cast<const uint8_t*>(sheet);
    ASSERT_GE(sheetBytes, block + font.sheetImage);
    ASSERT_LE(sheetBytes + font.sheetSize, block + OS_FONT_SIZE_ANSI);
    ASSERT_LE(x + font.cellWidth, font.sheetWidth);
    ASSERT_LE(y + font.cellHeight, font.sheetHeight);
    ASSERT_GT(advance, 0);
    ASSERT_LE(advance, font.cellWidth);
    int ink = 0;
    for (int row = 0; row < font.cellHeight; ++row)
      for (int column = 0; column < font.cellWidth; ++column)
        if (texel(sheetBytes, x + column, y + row)) {
          ++ink;
          ASSERT_LE(column, advance) << "ink past the advance";
        }
    if (c == ' ' || c == 0xA0)
      EXPECT_EQ(ink, 0);
    else
      EXPECT_GT(ink, 0);
  }
}

TEST_F(FontTest, CharactersWithoutGlyphDrawTheInvalidOne) {
  ASSERT_TRUE(OSInitFont(m_poFont));
  void* invalidSheet = nullptr;
  int32_t invalidX, invalidY, invalidAdvance;
  const char invalid[2] = {static_cast<char>(m_poFont->invalChar), 0};
  OSGetFontTexture(invalid, &invalidSheet, &invalidX, &invalidY, &invalidAdvance);
  for (const char* text : {"\x01", "\n", "\x7F"}) {
    void* sheet = nullptr;
    int32_t x, y, advance;
    EXPECT_EQ(OSGetFontTexture(text, &sheet, &x, &y, &advance), text + 1);
    EXPECT_EQ(sheet, invalidSheet);
    EXPECT_EQ(x, invalidX);
    EXPECT_EQ(y, invalidY);
  }
  EXPECT_EQ(OSGetFontTexture(nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  const char* empty = "";
  EXPECT_EQ(OSGetFontTexture(empty, nullptr, nullptr, nullptr, nullptr), empty) << "never past the end";
}

// Texts are Windows-1252: a byte above 127 is one character with a glyph of its own.
TEST_F(FontTest, CharactersAbove127AreOneByteEach) {
  ASSERT_TRUE(OSInitFont(m_poFont));
  const char* text = "\xE9\xFC";
  void* firstSheet = nullptr;
  void* secondSheet = nullptr;
  int32_t firstX, firstY, secondX, secondY, advance;
  const char* next = OSGetFontTexture(text, &firstSheet, &firstX, &firstY, &advance);
  ASSERT_EQ(next, text + 1);
  ASSERT_EQ(OSGetFontTexture(next, &secondSheet, &secondX, &secondY, &advance), text + 2);
  EXPECT_TRUE(firstSheet != secondSheet || firstX != secondX || firstY != secondY);
}

}  // namespace

/*
 * Runs bitmap fonts through loading, measuring, drawing and text fitting, using small font files
 * built in memory. A description from lettersFont is changed by the test, turned into text by
 * writeFont and read by loadFontText; the fixture's load then also caches the pages. Caching and
 * drawing need the texture cache, which the fixture opens before each test and closes after it.
 * Drawn letters wait as quads, four vertices each, until flush empties them, so tests look at the
 * quads before flushing. The font count and the font cache are global, and tests that fill them
 * empty them again.
 */
#include "render/BitFont.h"

#include "core/StrList.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "render/VertexDesc.h"
#include "tests/render/RenderFixtureText.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/FontWriter.h"

#include <gtest/gtest.h>

namespace {

// Parses without caching any page, which suits tests of refused files and of texture sizes chosen
// by hand. The stream ends before the caller's string does, so a temporary can be passed.
bool loadFontText(CBitFont& font, const std::string& text, const char* name, DynamicString& error) {
  CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
  CStrList warnings;
  return font.loadFnt(stream, name, error, warnings);
}

// A font whose letters are 8 wide and advance 8, with a space of 10.
SFontDesc lettersFont() {
  SFontDesc desc;
  // The order matters to the tests: a to e come first as the consecutive run that version 1 needs,
  // and the two-byte letter comes last so that version 2 can drop it with pop_back.
  for (const char* letter : {"a", "b", "c", "d", "e", "A", "V", "-", "!", "?", "\xC3\xA9"}) {
    SFontCharDesc c;
    c.text = letter;
    c.width = 8;
    desc.chars.push_back(c);
  }
  return desc;
}

class BitFont : public ::testing::Test {
 protected:
  // Drawing selects the font's pages, which must be in the texture cache, and scales each
  // colour's alpha by the device's opacity, which other tests leave where they set it.
  void SetUp() override {
    initTexture(kBitFontTestTextureSlots);
    CMini3D::setARGB(0xFFFFFFFFu);
  }
  // Fonts are locals of the test bodies, so they are destroyed before the texture cache closes.
  void TearDown() override { killTexture(); }
  // A failed ASSERT leaves just this helper, not the test that called it, so the test would go on
  // with a font that is not ready.
  void load(CBitFont& font, const SFontDesc& desc, const char* name = "letters.fnt") {
    DynamicString error;
    ASSERT_TRUE(loadFontText(font, writeFont(desc), name, error)) << static_cast<const char*>(error);
    CStrList warnings;
    ASSERT_TRUE(font.cache(error, warnings)) << static_cast<const char*>(error);
  }
  static const int kBitFontTestTextureSlots = 64;
  CTempDisc m_disc;
};

}  // namespace

// Version 3 accepts 7, 11 or 12 header values but not 8. A refused file gives the same short
// message whatever the cause, and leaves the font with no characters.
TEST_F(BitFont, HeaderValueCountsAndVersions) {
  struct SCase {
    int version, headerValues, charCount;
    bool loads;
  } cases[] = {
      {3, 7, -1, true}, {3, 11, -1, true}, {3, 12, -1, true}, {3, 8, -1, false},
      {3, 12, 0, false}, {3, 12, 5000, false},  // no characters; more than the file holds
      {1, 0, -1, true}, {2, 0, -1, true}, {4, 0, -1, false},
  };
  for (const SCase& c : cases) {
    SFontDesc desc = lettersFont();
    desc.version = c.version;
    desc.headerValues = c.headerValues;
    desc.charCount = c.charCount;
    if (c.version == 1) desc.chars.resize(5);   // a to e, one byte each
    if (c.version == 2) desc.chars.pop_back();  // ASCII only
    CBitFont font;
    DynamicString error;
    EXPECT_EQ(loadFontText(font, writeFont(desc), "f.fnt", error), c.loads) << c.version << "/" << c.headerValues;
    if (!c.loads) {
      EXPECT_STREQ(error, "f.fnt is corrupt");
    }
    EXPECT_EQ(font.getCharCount() > 0, c.loads);
  }
}

TEST_F(BitFont, LetterSpacingOutsideItsRangeIsRefused) {
  struct SCase {
    const char* label;
    std::string text;
    bool loads;
    const char* error;
  };
  auto spaced = [](int version, int spacing) {
    SFontDesc desc = lettersFont();
    desc.version = version;
    desc.letterSpacing = spacing;
    if (version == 1) desc.chars.resize(5);
    // Version 2 takes ASCII alone; the two-byte letter would end the program instead of returning
    // an error.
    if (version == 2) desc.chars.pop_back();
    return writeFont(desc);
  };
  // Both ends of the range are allowed and one step past either is refused. 6666666666 less twice
  // 2^32 is -1923267926, the value the message reports.
  const SCase cases[] = {
      {"widest", spaced(3, 1024), true, ""},
      {"narrowest", spaced(2, -1024), true, ""},
      {"too wide", spaced(3, 1025), false, "f.fnt is corrupt: letter spacing 1025 is outside -1024..1024"},
      {"too narrow", spaced(1, -1025), false, "f.fnt is corrupt: letter spacing -1025 is outside -1024..1024"},
      // Ten digits wrap when read as an int.
      {"beyond an int", "\n2\n\n6666666666,3,2,1,0", false,
       "f.fnt is corrupt: letter spacing -1923267926 is outside -1024..1024"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    CBitFont font;
    DynamicString error;
    EXPECT_EQ(loadFontText(font, c.text, "f.fnt", error), c.loads);
    EXPECT_STREQ(error, c.error);
  }
}

TEST_F(BitFont, FittingAtAScaleBeyondTheRangeOfIntIsTooWide) {
  SFontDesc desc = lettersFont();
  desc.chars[0].width = 30;  // "a": 3e9 wide at this scale
  CBitFont font;
  load(font, desc);
  font.setScale(1e8f);
  char out[16];
  int consumed = -1;
  // 30 * 1e8 = 3e9 is above the largest int, 2147483647, so the width must be compared without
  // squeezing it into an int. The first letter is already too wide, so nothing is copied or
  // consumed.
  EXPECT_EQ(font.fitText("ab", out, sizeof out, 100, 0x10, &consumed), 2);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(consumed, 0);
}

TEST_F(BitFont, VersionsReadTheirFields) {
  SFontDesc v1 = lettersFont();
  v1.version = 1;
  v1.chars.resize(3);
  v1.chars[1].u1 = 0.5f;
  v1.chars[2].height = 14;
  CBitFont one;
  load(one, v1);
  EXPECT_EQ(one.getCharCount(), 3);
  EXPECT_EQ(one.getCharInfo("b")->u1, 0.5f);
  // Codes hold the letter's bytes from the top down: "b" is 0x62 followed by three zero bytes, and
  // the two-byte letter below becomes 0xC3A90000.
  EXPECT_EQ(one.getCharInfo("b")->code, 0x62000000u);
  EXPECT_EQ(one.getCharacterHeight(), 14);
  SFontDesc v2 = lettersFont();
  v2.version = 2;
  v2.chars.resize(3);
  SFontCharDesc again = v2.chars[0];
  again.width = 3;  // a second line for "a": the last one counts
  v2.chars.push_back(again);
  CBitFont two;
  load(two, v2);
  // The repeated line for "a" replaces the earlier record instead of adding one, so four lines
  // make three characters.
  EXPECT_EQ(two.getCharCount(), 3);
  EXPECT_EQ(two.getCharInfo("a")->width, 3);
  SFontDesc v3 = lettersFont();
  v3.chars[0].advance = 9;
  v3.chars[1].xOffset = 2;
  CBitFont three;
  load(three, v3);
  EXPECT_EQ(three.getCharInfo("a")->advance, 9);
  EXPECT_EQ(three.getCharInfo("b")->advance, 8);
  EXPECT_EQ(three.getCharInfo("b")->xOffset, 2);
  const SChar* accent = three.getCharInfo("\xC3\xA9");
  ASSERT_NE(accent, nullptr);
  EXPECT_EQ(accent->code, 0xC3A90000u);
  // Unknown letters and the empty string give null, so callers must check before reading a record.
  EXPECT_EQ(three.getCharInfo("z"), nullptr);
  EXPECT_EQ(three.getCharInfo(""), nullptr);
}

// The highest page used sets the number of pages: page 2 makes three, even though no letter is on
// page 1. A single page has no number in its name, and page 8 would need nine, one over the limit.
TEST_F(BitFont, PagesAreNamedFromTheFont) {
  SFontDesc desc = lettersFont();
  CBitFont single;
  load(single, desc, "title.fnt");
  EXPECT_STREQ(single.getPage(0).getName(), "title.tga");
  desc.chars[3].page = 2;
  CBitFont three;
  load(three, desc, "title.fnt");
  EXPECT_STREQ(three.getPage(0).getName(), "title00.tga");
  EXPECT_STREQ(three.getPage(2).getName(), "title02.tga");
  desc.chars[3].page = 8;
  CBitFont tooMany;
  DynamicString error;
  EXPECT_FALSE(loadFontText(tooMany, writeFont(desc), "title.fnt", error));
  EXPECT_STREQ(error, "Too many textures for font title.fnt - had 9, max is 8");
}

TEST_F(BitFont, TextureRectanglesFromThePageSize) {
  SFontDesc desc = lettersFont();
  desc.marginLeft = 1;
  desc.marginTop = 2;
  desc.chars[0].x = 16;
  desc.chars[0].y = 32;
  CBitFont font;
  DynamicString error;
  ASSERT_TRUE(loadFontText(font, writeFont(desc), "letters.fnt", error)) << static_cast<const char*>(error);
  // The page size is passed in here, so no texture is needed. The left and top margins widen the
  // rectangle: u0 is (16 - 1) / 128 and v0 is (32 - 2) / 64, while u1 is (16 + 8) / 128 and v1 is
  // (32 + 10) / 64.
  font.computeTexCoords(0, 128, 64);
  const SChar* a = font.getCharInfo("a");
  EXPECT_FLOAT_EQ(a->u0, 15.0f / 128);
  EXPECT_FLOAT_EQ(a->v0, 30.0f / 64);
  EXPECT_FLOAT_EQ(a->u1, 24.0f / 128);
  EXPECT_FLOAT_EQ(a->v1, 42.0f / 64);
}

TEST_F(BitFont, WidthsHeightsAndScale) {
  CBitFont font;
  load(font, lettersFont());
  struct SCase {
    const char* text;
    float width;
  } cases[] = {
      {"", 0}, {"a", 8}, {"ab", 17}, {"a b", 28}, {"ab\nabc", 26}, {"a\rb", 17}, {"azb", 18},  // z: spacing only
  };
  // Spacing of 1 goes between letters and not after the last: "ab" is 8 + 1 + 8 = 17 and "a b" is
  // 8 + 1 + 10 + 1 + 8 = 28. Text with line breaks is as wide as its widest line, so "ab\nabc"
  // gives 26.
  for (const SCase& c : cases) EXPECT_EQ(font.getTextWidth(c.text), c.width) << c.text;
  EXPECT_EQ(font.getTextHeight("ab"), 10);
  EXPECT_EQ(font.getTextHeight("a\nb"), 12 * 2 + 2);
  EXPECT_EQ(font.getCharWidth(" "), 10.0f);
  EXPECT_EQ(font.getCharWidth("z"), 0.0f);
  font.setScale(2.0f);
  EXPECT_EQ(font.getLineHeight(), 25);
  EXPECT_EQ(font.getLineGap(), 9);
  EXPECT_EQ(font.getTextWidth("ab"), 34.0f);
  struct SBytes {
    unsigned char first;
    int bytes;
  } lengths[] = {{0x41, 1}, {0xC3, 2}, {0xE2, 3}, {0xF0, 4}, {0x80, 1}, {0xFF, 1}};
  // The first byte alone decides the length. Bytes that cannot start a letter, such as 0x80 and
  // 0xFF, count as 1, so a scan over bad text still moves forward.
  for (const SBytes& b : lengths) EXPECT_EQ(CBitFont::getCharBytes(b.first), b.bytes) << int(b.first);
}

TEST_F(BitFont, KerningMovesThePenInSpaceWidths) {
  // Has to be on the disc before the font loads, because loading looks for a kerning file with the
  // font's base name.
  m_disc.write("data/letters.kern", writeKerning({{"A", {{"V", -0.5f}, {"Q", 3.0f}}}, {"Z", {{"A", 1.0f}}}}, true));
  CBitFont font;
  load(font, lettersFont());
  const SChar* a = font.getCharInfo("A");
  ASSERT_NE(a->kerning, nullptr);
  EXPECT_EQ(a->findKernTo("V"), -0.5f);
  EXPECT_EQ(a->findKernTo("Q"), 0.0f);  // Q is not in the font: the pair was skipped
  // A kerning value is a share of the space's width: -0.5 * 10 = -5, so "AV" shrinks from 17 to
  // 12.
  EXPECT_EQ(font.getTextWidth("AV"), 17.0f - 5.0f);
  font.drawText("AV", 0, 0, 0xFFFFFFFF, 0);
  ASSERT_EQ(font.getWaitingVertices(), 8);
  // Vertex 4 starts the second letter, whose pen is at 8 + 1 = 9 before the kerning pulls it back.
  EXPECT_FLOAT_EQ(font.getWaitingQuads()[4].m_vPosition.x, 9.0f - 5.0f);
  font.flush();
  EXPECT_EQ(font.getWaitingVertices(), 0);
}

TEST_F(BitFont, DrawingPlacesQuadsAndSkipsCarriageReturns) {
  CBitFont font;
  SFontDesc desc = lettersFont();
  desc.chars[1].yOffset = 3;
  load(font, desc);
  font.drawText("a\rb", 10, 20, 0x80FFFFFF, 0);
  // Two quads for three characters: the carriage return neither draws nor moves the pen, so "b"
  // starts at 10 + 8 + 1 = 19.
  ASSERT_EQ(font.getWaitingVertices(), 8);
  const SD3DTLVertex* q = font.getWaitingQuads();
  EXPECT_FLOAT_EQ(q[0].m_vPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(q[4].m_vPosition.x, 19.0f);
  EXPECT_FLOAT_EQ(q[4].m_vPosition.y, 23.0f);
  // Vertex 6 is on the letter's bottom edge: 20 plus the offset 3 plus the height 10.
  EXPECT_FLOAT_EQ(q[6].m_vPosition.y, 33.0f);
  EXPECT_FLOAT_EQ(q[0].m_vPosition.z, 1.1f);
  EXPECT_EQ(q[0].m_nDiffuse, 0x80FFFFFFu);
  font.flush();
  // A shadow draws first; the outline draws it four times.
  font.drawText("a", 0, 0, 0xFFFFFFFF, 0xFF000000);
  EXPECT_EQ(font.getWaitingVertices(), 8);
  EXPECT_FLOAT_EQ(font.getWaitingQuads()[0].m_vPosition.x, 2.0f);
  font.flush();
  font.setShadowType(eFontShadowOutline);
  font.drawText("a", 0, 0, 0xFFFFFFFF, 0xFF000000);
  // Four shadow quads and the letter itself make five, and 5 * 4 = 20 vertices.
  EXPECT_EQ(font.getWaitingVertices(), 20);
  font.flush();
  // The 18 returned is two steps of 8 + 1, one more than getTextWidth gives for the same text, so
  // the two are not interchangeable.
  EXPECT_EQ(font.drawTextR("ab", 100, 0, 0xFFFFFFFF, 0), 18);
  EXPECT_FLOAT_EQ(font.getWaitingQuads()[0].m_vPosition.x, 84.0f);
  font.flush();
}

TEST_F(BitFont, FitTextCases) {
  CBitFont font;
  load(font, lettersFont());
  // Letters are 9 apart, a space 11: "ab" 17, "ab c" 37, "ab cd" 46.
  struct SCase {
    const char* source;
    int width, flags;
    // 0 means the whole text fitted, 1 that the buffer was full, 2 that the text was too wide and
    // 3 that it stopped at a line break.
    int result;
    const char* fitted;
    // Counts bytes of the source, including skipped spaces and line breaks, so it can exceed the
    // fitted length. A caller continues from here.
    int consumed;
  } cases[] = {
      {"ab cd", 40, 0x2F, 2, "ab", 3},      // the first word alone, its space consumed
      {"ab cd", 100, 0x2F, 0, "ab cd", 5},
      {"  ab", 100, 0x01, 0, "ab", 4},
      {"ab\ncd", 100, 0x08, 3, "ab", 2},
      {"ab\ncd", 100, 0x00, 0, "abcd", 5},
      {"abcde", 30, 0x00, 2, "", 0},         // no break point: back to the start
      {"abcde", 30, 0x10, 2, "abc", 3},      // cut where it overflowed
      {"abcde", 30, 0x20, 2, "abc", 3},      // break point at the start: cut exactly
      {"ab   cd", 40, 0x06, 2, "ab", 5},     // trailing space trimmed, spaces after skipped
      {"abcdeabcde", 1000, 0x00, 1, "", 0},      // 5 bytes are full, and no break point
      {"abcdeabcde", 1000, 0x10, 1, "abcd", 4},
      {"ab cdeabcde", 1000, 0x00, 1, "ab ", 3},
      {"a-b", 100, 0x00, 0, "a-b", 3},
      {"\xC3\xA9" "a", 17, 0x00, 0, "\xC3\xA9" "a", 3},
  };
  for (const SCase& c : cases) {
    char out[64];
    int consumed = -1;
    // Rows that expect a full buffer get 5 bytes, which is four letters and the terminator.
    int size = c.result == 1 ? 5 : static_cast<int>(sizeof out);
    EXPECT_EQ(font.fitText(c.source, out, size, c.width, c.flags, &consumed), c.result) << c.source << " " << c.width;
    EXPECT_STREQ(out, c.fitted) << c.source << " " << c.width;
    EXPECT_EQ(consumed, c.consumed) << c.source << " " << c.width;
  }
}

TEST_F(BitFont, WrapTextFillsLines) {
  CBitFont font;
  load(font, lettersFont());
  char lines[4][16];
  // "ab cd" is exactly 46 wide and still fits, "ee" moves down, and the line break starts the
  // third line. The rows lie one after another, 16 bytes apart, and the unused fourth is set to an
  // empty string.
  EXPECT_EQ(font.wrapText("ab cd ee\nab", &lines[0][0], 4, 16, 46), 3);
  EXPECT_STREQ(lines[0], "ab cd");
  EXPECT_STREQ(lines[1], "ee");
  EXPECT_STREQ(lines[2], "ab");
  EXPECT_STREQ(lines[3], "");
  char joined[64];
  EXPECT_EQ(font.wrapText2("ab cd ee ab", joined, sizeof joined, 46), 2);
  // Here the lines share one buffer, and the space where the text wraps becomes a line break.
  EXPECT_STREQ(joined, "ab cd\nee ab");
}

TEST_F(BitFont, FontsListThemselvesUpToTwenty) {
  std::vector<std::unique_ptr<CBitFont>> fonts;
  // Counting starts from the fonts already alive, so the test does not assume that the list is
  // empty.
  int before = gFontCount;
  DynamicString error;
  for (int i = before; i < CBitFont::kMaxFonts; ++i) {
    fonts.emplace_back(new CBitFont);
    ASSERT_TRUE(loadFontText(*fonts.back(), writeFont(lettersFont()), "f.fnt", error));
  }
  EXPECT_EQ(gFontCount, CBitFont::kMaxFonts);
  CBitFont extra;
  EXPECT_FALSE(loadFontText(extra, writeFont(lettersFont()), "f.fnt", error));
  EXPECT_STREQ(error, "Too many fonts");
  fonts.clear();
  // The refused font is still in scope, so this also shows that a failed load takes no place in
  // the list.
  EXPECT_EQ(gFontCount, before);
}

// The font cache keeps sixteen entries and refuses the seventeenth; the ones nobody holds
// go at the next removal, the held one stays and moves to the front.
TEST_F(BitFont, TheFontCacheHoldsSixteenAndRemovesTheUnheld) {
  CFontCache::init();
  DynamicString error;
  CBitFontCacheEntry* held = nullptr;
  for (int i = 0; i < CFontCache::kMaxFonts; ++i) {
    CBitFontCacheEntry* entry = CFontCache::allocFromCache(error);
    ASSERT_NE(entry, nullptr) << i;
    EXPECT_EQ(entry->cacheIndex, i);
    EXPECT_EQ(entry->referenceCount, 0);
    if (i == 5) held = entry;
  }
  EXPECT_EQ(CFontCache::allocFromCache(error), nullptr);
  EXPECT_STREQ(error, "Font cache full. The cache can store a maximum of 16 fonts.");
  // A new entry starts with no holders; raising the count by hand is what keeps this one through
  // removeUnused.
  held->referenceCount = 1;
  CFontCache::removeUnused();
  EXPECT_EQ(CFontCache::getUsedCount(), 1);
  // The pointer stays valid after the removal, but the index changes from 5 to 0, so indices must
  // not be kept across it.
  EXPECT_EQ(held->cacheIndex, 0);
  held->referenceCount = 0;
  CFontCache::kill();
  EXPECT_EQ(CFontCache::getUsedCount(), 0);
}

namespace {

// Meant for death tests: the load should end the process, so its result and error text are
// ignored.
void loadFontFromText(const std::string& text) {
  CBitFont font;
  DynamicString error;
  loadFontText(font, text, "bad.fnt", error);
}

}  // namespace

TEST_F(BitFont, FatalFileErrors) {
  // In this style the child process starts the test again from the top, fixture included, so the
  // kerning file below is written there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // These mistakes end the program, unlike the corrupt files above, which return false with an
  // error. Here the first character, 70, lies after the last, 60.
  EXPECT_DEATH(loadFontFromText("//\n1\n//\n1,12,2,2,1\n//\n70,60\n"), "Invalid font firstChar/lastChar 70/60");
  EXPECT_DEATH(loadFontFromText("//\n2\n//\n1,12,2,2,1\n\xC3\xA9 0, 0, 8, 8, 0\n"),
               "Invalid ASCII character 0xC3 in font file");
  m_disc.write("data/bad.kern", "5\nA 3\nB 0.5\n");
  // The path contains a backslash and a dot, which a pattern would not read literally, so the text
  // is quoted first. The kerning file is picked up because loadFontFromText calls its font
  // bad.fnt.
  EXPECT_DEATH(loadFontFromText(writeFont(lettersFont())), quoteForDeathTest("Error reading font kerning table data\\bad.kern"));
  EXPECT_DEATH(CBitFont().loadFnt("absent.fnt"), quoteForDeathTest("Can't open data\\absent.fnt"));
}

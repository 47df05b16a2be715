// The ROM font: button tokens, measures, what it draws, wrapping and message lines.
#include "render/TextureCache.h"
#include "platform/ROMFont.h"

#include "core/StrList.h"
#include "platform/Message.h"
#include "render/TextureStruct.h"
#include "core/Heap.h"
#include "sdk/font/Font.h"
#include "sdk/font/FontHost.h"
#include "tests/platform/ScreenRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The font's advance for one character, as the operating system answers it.
float advance(char c) {
  // OSGetFontTexture takes a string, so the character gets its own terminator. The null arguments
  // are the sheet and cell position, which are not needed to measure.
  const char text[2] = {c, 0};
  int32_t width = 0;
  OSGetFontTexture(text, nullptr, nullptr, nullptr, &width);
  return static_cast<float>(width);
}

// Sums at scale 1 and knows neither newlines nor button tokens, so callers pass plain characters
// of a single line. "{Q}" counts as three characters here, and an empty string gives 0.
float advances(const char* text) {
  float sum = 0.0f;
  for (; *text; ++text) sum += advance(*text);
  return sum;
}

// Leaves the shared font as every test expects to find it.
class CFontState {
 public:
  // The font is one shared object, so it is reset on both sides of a test. The destructor also
  // runs when a failed ASSERT leaves the test early. The shadow offsets are not reset, so a test
  // that changes them must put them back itself.
  CFontState() { reset(); }
  ~CFontState() { reset(); }
  static void reset() {
    gROMFont->m_fScale = 1.0f;
    gROMFont->m_nColor = 0xFFFFFFFF;
    gROMFont->m_nShadowColor = 0;
    gROMFont->m_fOpacity = 1.0f;
  }
};

// Uses no CFontState, because its reset would write several of the values checked here and hide a
// wrong default.
TEST(ROMFont, StartsLoadedWithItsDefaults) {
  ASSERT_TRUE(gROMFont->m_bInitialised);
  ASSERT_NE(gROMFont->m_poFontData, nullptr);
  EXPECT_EQ(gROMFont->m_fScale, 1.0f);
  EXPECT_EQ(gROMFont->m_nColor, 0xFFFFFFFFu);
  EXPECT_EQ(gROMFont->m_nShadowColor, 0u);
  EXPECT_EQ(gROMFont->m_fOpacity, 1.0f);
  EXPECT_EQ(gROMFont->m_fShadowOffsetX, 2.0f);
  EXPECT_EQ(gROMFont->m_fShadowOffsetY, 2.0f);
}

TEST(ROMFont, TheBlockIsAsLargeAsTheConsolesEncodingNeeds) {
  for (uint16_t encode : {OS_FONT_ENCODE_ANSI, OS_FONT_ENCODE_SJIS}) {
    // The encoding must be set before the font is made, since the size of the block is expected to
    // follow it.
    OSHostSetFontEncode(encode);
    const uint32_t before = gOurMem2Heap.m_nUsedBytes;
    CROMFont* font = new CROMFont;
    ASSERT_NE(font, nullptr);
    // The font data and the object itself both come from this heap, so the growth must cover the
    // two together. The upper limit below is the same for both encodings and leaves 4096 bytes
    // beyond the SJIS data.
    EXPECT_GE(gOurMem2Heap.m_nUsedBytes - before,
              (encode == OS_FONT_ENCODE_SJIS ? OS_FONT_SIZE_SJIS : OS_FONT_SIZE_ANSI) + sizeof(CROMFont));
    EXPECT_LT(gOurMem2Heap.m_nUsedBytes - before, OS_FONT_SIZE_SJIS + 4096u);
    delete font;
  }
  OSHostSetFontEncode(OS_FONT_ENCODE_ANSI);
  // The shared font is the one made last: give it back its sheets.
  ASSERT_TRUE(OSInitFont(gROMFont->m_poFontData));
}

// Takes 1 MB blocks until none is left, then 4 KB blocks to use up the remains. Nothing is freed,
// so this may run only in the child process of a death test. The font object is on the stack,
// which leaves its data as the request that fails.
void loadWithoutMemory() {
  while (ourMalloc2(1 << 20) != nullptr) {
  }
  while (ourMalloc2(1 << 12) != nullptr) {
  }
  CROMFont font;
}

void loadFromAnOldBootROM() {
  OSHostSetFontUnavailable(true);
  CROMFont font;
}

TEST(ROMFontDeathTest, NoMemoryOrAnOldBootROMHaltsTheConsole) {
  // The threadsafe style runs each statement in a newly started process, so the emptied heap and
  // the unavailable font never reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(loadWithoutMemory(), ::testing::ExitedWithCode(1), "fatal screen.*\nIns. memory to load ROM font.");
  EXPECT_EXIT(loadFromAnOldBootROM(), ::testing::ExitedWithCode(1),
              "fatal screen.*\nROM font is available in boot ROM ver 0.8 or later.");
}

TEST(ROMFont, ButtonTokensGiveTheirRectangleAndScale) {
  // The corners are in texels, and the checks divide them by 255 across and 127 down. For "{A}",
  // s1 is 37.5 / 255, about 0.147. The factor multiplies a common 0.74, so "{+}" gives 0.74 * 1.65
  // = 1.221.
  struct SCase {
    const char* szText;
    float s0, t0, s1, t1, fFactor;
  };
  const SCase cases[] = {
      {"{A} to jump", 0, 57, 37.5f, 93.5f, 1.0f},
      {"{v}", 226, 73, 253, 50, 1.0f},         // the up arrow upside down
      {"{<}", 253, 81, 228, 107, 1.0f},        // the right arrow mirrored
      {"{+}", 72, 38, 90, 56, 1.65f},
      {"{ZL}", 0, 95, 38.5f, 122.5f, 1.0f},    // not "{Z}"
      {"{Z}", 73, 66, 110.5f, 101.5f, 1.0f},
      {"{GB}", 38, 5, 65.5f, 32.5f, 1.15f},
      {"{R}", 133, 107, 183.5f, 124.5f, 1.2f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szText);
    // No case expects a negative result, so an output that getButtonTex left unwritten fails its
    // check.
    float s0 = -1, t0 = -1, s1 = -1, t1 = -1, scale = -1;
    ASSERT_TRUE(gROMFont->getButtonTex(c.szText, s0, t0, s1, t1, scale));
    EXPECT_FLOAT_EQ(s0, c.s0 / 255.0f);
    EXPECT_FLOAT_EQ(t0, c.t0 / 127.0f);
    EXPECT_FLOAT_EQ(s1, c.s1 / 255.0f);
    EXPECT_FLOAT_EQ(t1, c.t1 / 127.0f);
    EXPECT_FLOAT_EQ(scale, 0.74f * c.fFactor);
  }
  float s0, t0, s1, t1, scale;
  // A token must stand at the very start and be closed and known, so "x{A}" fails although it
  // contains one. Text after the token does no harm, as "{A} to jump" shows above.
  for (const char* text : {"{Q}", "A}", "{A", "{GQ}", "", "x{A}"})
    EXPECT_FALSE(gROMFont->getButtonTex(text, s0, t0, s1, t1, scale)) << text;
}

TEST(ROMFont, WidthIsTheWidestLineOfAdvancesAndButtons) {
  CFontState state;
  // The A button is 37.5 texels wide with a factor of 1, which makes 27.75 units at font scale 1.
  // The font scale applies to buttons as well as characters, so at 0.5 it adds 13.875.
  const float buttonA = 37.5f * 0.74f;
  struct SCase {
    const char* szText;
    float fScale;
    float fWidth;
  };
  const SCase cases[] = {
      {"", 1.0f, 0.0f},
      {"Wild", 1.0f, advances("Wild")},
      {"Wild", 2.0f, 2.0f * advances("Wild")},
      {"ab\nmmmm\ni", 1.0f, advances("mmmm")},
      {"a{A}b", 1.0f, advances("ab") + buttonA},
      {"a{A}b", 0.5f, 0.5f * (advances("ab") + buttonA)},
      {"{Q}", 1.0f, advances("{Q}")},  // no token: drawn as characters
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szText);
    gROMFont->m_fScale = c.fScale;
    EXPECT_FLOAT_EQ(gROMFont->getTextWidth(c.szText), c.fWidth);
  }
}

// The member is built before SetUp and destroyed after TearDown, so each drawing test starts with
// a white, opaque font without a shadow and leaves it that way.
class ROMFontDrawTest : public CScreenRecorderTest {
 protected:
  CFontState m_oState;
};

TEST_F(ROMFontDrawTest, AButtonBetweenWordsIsCentredInTheLine) {
  gROMFont->m_nColor = 0xFF102030;
  gROMFont->m_fOpacity = 0.5f;
  gROMFont->drawString(100.0f, 50.0f, "a{A}b");
  ASSERT_EQ(quads().size(), 3u);
  const OSFontHeader& font = *gROMFont->m_poFontData;
  const SRecordedQuad& a = quads()[0];
  EXPECT_EQ(a.x0, 100.0f);
  EXPECT_EQ(a.y0, 50.0f);
  // The quad covers the whole cell, while the next item starts after the character's advance. The
  // two widths need not be equal.
  EXPECT_EQ(a.x1 - a.x0, font.cellWidth);
  EXPECT_EQ(a.y1 - a.y0, font.ascent + font.descent);
  // Half of 0xFF is 127.5, which is cut to 0x7F rather than rounded up.
  EXPECT_EQ(a.nColour, 0x7F102030u) << "the font colour, alpha times opacity";
  const SRecordedQuad& button = quads()[1];
  // The height comes from the token's rows, 93.5 - 57 = 36.5 texels, or about 27.01 units after
  // scaling.
  const float width = 37.5f * 0.74f, height = 36.5f * 0.74f;
  EXPECT_FLOAT_EQ(button.x0, 100.0f + advance('a'));
  EXPECT_FLOAT_EQ(button.x1 - button.x0, width);
  EXPECT_FLOAT_EQ(button.y0, 50.0f + (font.ascent + font.descent - height) / 2.0f);
  EXPECT_FLOAT_EQ(button.y1 - button.y0, height);
  EXPECT_FLOAT_EQ(button.s0, 0.0f);
  EXPECT_FLOAT_EQ(button.t0, 57.0f / 127.0f);
  EXPECT_FLOAT_EQ(button.s1, 37.5f / 255.0f);
  EXPECT_FLOAT_EQ(button.t1, 93.5f / 127.0f);
  EXPECT_EQ(button.nColour, 0x7FFFFFFFu) << "buttons are white";
  EXPECT_FLOAT_EQ(quads()[2].x0, 100.0f + advance('a') + width);
  EXPECT_EQ(currentSlot[0], 0) << "a character's sheet replaces the buttons";
  // Here the button is the last thing drawn, so its texture is still in stage 0 and can be looked
  // up by name.
  gROMFont->drawString(100.0f, 50.0f, "{A}");
  ASSERT_GT(currentSlot[0], 0);
  EXPECT_STREQ(slotList[currentSlot[0]].m_szName, kButtonTextureName);
}

TEST_F(ROMFontDrawTest, CharactersComeFromTheirCellsOnTheBoundSheet) {
  gROMFont->drawString(0.0f, 0.0f, "Q\n{Q}");
  // One quad for the first Q and three for "{Q}". Quad 2 is therefore the second Q, which must use
  // the same cell as quad 0.
  ASSERT_EQ(quads().size(), 4u);
  const OSFontHeader& font = *gROMFont->m_poFontData;
  void* sheet = nullptr;
  int32_t x, y, width;
  OSGetFontTexture("Q", &sheet, &x, &y, &width);
  EXPECT_FLOAT_EQ(quads()[0].s0, static_cast<float>(x) / font.sheetWidth);
  EXPECT_FLOAT_EQ(quads()[0].t0, static_cast<float>(y) / font.sheetHeight);
  EXPECT_FLOAT_EQ(quads()[0].s1, static_cast<float>(x + font.cellWidth) / font.sheetWidth);
  EXPECT_FLOAT_EQ(quads()[0].t1, static_cast<float>(y + font.cellHeight) / font.sheetHeight);
  // The stage holds the sheet of the last character drawn, the closing brace, so this check relies
  // on that character sharing a sheet with Q.
  EXPECT_EQ(desiredTexture[0]->m_poImage, sheet) << "the sheet is bound on stage 0";
  // The newline starts again at the left, one leading lower; "{Q}" is three characters.
  EXPECT_EQ(quads()[1].x0, 0.0f);
  EXPECT_EQ(quads()[1].y0, static_cast<float>(font.leading));
  EXPECT_FLOAT_EQ(quads()[2].s0, quads()[0].s0);
}

TEST_F(ROMFontDrawTest, ShadowDrawsCharactersTwiceAndButtonsOnce) {
  gROMFont->m_nShadowColor = 0xFF000000;
  gROMFont->drawString(10.0f, 20.0f, "a{A}b");
  // The shadow pass gives quads 0 and 1 for the two letters. The normal pass then gives quads 2 to
  // 4, with the button in the middle. Drawing the whole shadow first keeps it beneath the text.
  ASSERT_EQ(quads().size(), 5u);
  const float width = 37.5f * 0.74f;
  EXPECT_EQ(quads()[0].x0, 12.0f);
  EXPECT_EQ(quads()[0].y0, 22.0f);
  EXPECT_EQ(quads()[0].nColour, 0xFF000000u);
  EXPECT_FLOAT_EQ(quads()[1].x0, 12.0f + advance('a') + width) << "the button is skipped but advances";
  EXPECT_EQ(quads()[2].x0, 10.0f);
  EXPECT_EQ(quads()[2].nColour, 0xFFFFFFFFu);
  EXPECT_EQ(gROMFont->m_nShadowColor, 0xFF000000u);
  EXPECT_EQ(gROMFont->m_nColor, 0xFFFFFFFFu);
}

// Each line is centred by its own width. Empty lines take no height either, so "two" lies one
// leading below "one" and not three.
TEST_F(ROMFontDrawTest, CentredLinesSkipEmptyLines) {
  gROMFont->drawStringC(320.0f, 100.0f, "one\n\n\ntwo");
  ASSERT_EQ(quads().size(), 6u);
  EXPECT_FLOAT_EQ(quads()[0].x0, 320.0f - advances("one") / 2.0f);
  EXPECT_EQ(quads()[0].y0, 100.0f);
  EXPECT_FLOAT_EQ(quads()[3].x0, 320.0f - advances("two") / 2.0f);
  EXPECT_EQ(quads()[3].y0, 100.0f + gROMFont->m_poFontData->leading);
}

TEST_F(ROMFontDrawTest, ALineTooLongForTheCentringBufferContinuesBelow) {
  const std::string text(300, 'a');
  gROMFont->drawStringC(320.0f, 0.0f, text.c_str());
  ASSERT_EQ(quads().size(), 300u);
  // The first line takes 255 characters, quads 0 to 254, and the other 45 go one leading lower. No
  // character is lost at the split.
  EXPECT_EQ(quads()[254].y0, 0.0f);
  EXPECT_EQ(quads()[255].y0, static_cast<float>(gROMFont->m_poFontData->leading));
}

TEST_F(ROMFontDrawTest, TheDevicesColourAndBlendSwitchAreKept) {
  // This colour differs from the font's white, so a draw that left its own colour behind would be
  // noticed.
  CMini3D::setARGB(0x80402010u);
  CMini3D::blendFlag = 0;
  gROMFont->drawString(0.0f, 0.0f, "x");
  gROMFont->drawStringC(0.0f, 0.0f, "x");
  EXPECT_EQ(CMini3D::constantColorARGB, 0x80402010u);
  EXPECT_EQ(CMini3D::blendFlag, 0);
  // The fixture's font state covers only the font, so the device colour is put back by hand.
  CMini3D::setARGB(0xFFFFFFFFu);
}

// Wrapping ---------------------------------------------------------------------------------

std::vector<std::string> wrapped(const char* text, float width) {
  // The lines are copied into strings because the list ends with this function.
  CStrList lines;
  wrapText(text, lines, width);
  std::vector<std::string> out;
  for (int i = 0; i < lines.getCount(); ++i) out.push_back(lines[i]);
  return out;
}

TEST(ROMFontWrap, BreaksAtSpacesAndNewlinesAndEvensShortLastLines) {
  CFontState state;
  const float word = advances("abcd"), space = advance(' ');
  struct SCase {
    const char* szText;
    float fWidth;
    std::vector<std::string> vecLines;
  };
  // An exact fit counts as fitting, as the case two words and one space wide shows. In the
  // five-word case, 90 % of four words and three spaces is 3.6 words and 2.7 spaces. The fourth
  // word no longer fits and moves down to join "e".
  const SCase cases[] = {
      {"abcd", 1000.0f, {"abcd"}},
      {"abcd abcd", 1000.0f, {"abcd abcd"}},
      {"abcd\nabcd", 1000.0f, {"abcd", "abcd"}},
      {"abcd abcd abcd", 2 * word + space, {"abcd abcd", "abcd"}},
      // The short last word sends the text round again at 90 % of the width.
      {"abcd abcd abcd abcd e", 4 * word + 3 * space, {"abcd abcd abcd", "abcd e"}},
      // A narrower pass that would cut a word keeps the lines of the width that held it.
      {"abcdefghij k", advances("abcdefghij"), {"abcdefghij", "k"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szText);
    EXPECT_EQ(wrapped(c.szText, c.fWidth), c.vecLines);
  }
}

// "short" fits the width, so the failure comes from the second word, and the message quotes that
// word rather than the whole text.
TEST(ROMFontWrapDeathTest, AWordWiderThanTheLineIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(wrapped("short unbreakablewordhere", advances("unbreakable")), ::testing::ExitedWithCode(1),
              "wrapText message string too long: \"unbreakablewordhere\"");
}

// Message lines ----------------------------------------------------------------------------

TEST(ROMFontMessage, MeasuresAtScaleOneAndCountsLines) {
  CFontState state;
  // A scale other than 1 makes the test tell the two apart: measuring at the caller's scale would
  // double both width and height.
  gROMFont->m_fScale = 2.0f;
  CMessage message;
  message.setText("ab\nmmm");
  ASSERT_NE(message.m_szText, nullptr);
  EXPECT_STREQ(message.m_szText, "ab\nmmm");
  EXPECT_FLOAT_EQ(message.m_fWidth, advances("mmm"));
  EXPECT_EQ(message.m_fHeight, 2.0f * gROMFont->m_poFontData->leading);
  EXPECT_EQ(gROMFont->m_fScale, 2.0f) << "the caller's scale comes back";
  // Kept only to compare addresses. An unchanged address shows that the same text was not copied
  // again.
  const char* copy = message.m_szText;
  message.setText("ab\nmmm");
  EXPECT_EQ(message.m_szText, copy) << "the same text changes nothing";
  // An empty text is stored as no string at all, with both measures at zero, so users of a message
  // must expect a null pointer.
  message.setText("");
  EXPECT_EQ(message.m_szText, nullptr);
  EXPECT_EQ(message.m_fWidth, 0.0f);
  EXPECT_EQ(message.m_fHeight, 0.0f);
  message.setText(nullptr);
  EXPECT_EQ(message.m_szText, nullptr);
}

}  // namespace

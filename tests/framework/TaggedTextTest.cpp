#include "framework/TaggedText.h"

#include "core/Language.h"
#include "core/String.h"
#include "core/StrList.h"
#include "framework/GameBase.h"
#include "io/MemoryStream.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/FontWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Maps "Jump" to button A, "Climb" to the pad's up, "Odd" to a button no icon shows, and
// "Move" to the left stick's x axis.
class CTaggedTextGame : public CGameBase {
 public:
  void simulate() override {}
  void gameLoop() override {}
  int getAxisMappingForLogicalControl(const char* control, int) override {
    return std::string(control) == "Move" ? 11 : -1;
  }
  int getButtonMappingForLogicalControl(const char* control, int) override {
    std::string name = control;
    return name == "Jump" ? 0 : name == "Odd" ? 6 : name == "Climb" ? 11 : -1;
  }
};

class TaggedText : public ::testing::Test {
 protected:
  void SetUp() override {
    m_poPrevious = gGameBase;
    m_poGame.reset(new CTaggedTextGame);
    // Letters 8 wide, 9 apart with the spacing; a space 11; characters 10 high.
    SFontDesc desc = describeAsciiFont(8);
    std::string text = writeFont(desc);
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_oFont.loadFnt(stream, "tagged.fnt", error, warnings));
    // Rendering selects the font's pages, which must be in the texture cache. The icons'
    // picture is the placeholder this test's empty disc gives: layout needs only its rows.
    initTexture(kTaggedTextTestTextureSlots);
    CTaggedTextParser::cache();
    ASSERT_TRUE(m_oFont.cache(error, warnings)) << static_cast<const char*>(error);
  }
  static const int kTaggedTextTestTextureSlots = 64;
  CTempDisc m_oDisc;
  void TearDown() override {
    m_oFont.kill();
    killTexture();
    m_poGame.reset();
    gGameBase = m_poPrevious;
    currentLanguage = eLanguageEnglish;
  }
  // Each element as "line:text" ("line:[icon]" for an icon), joined by "|".
  std::string layout(const char* text, int width, bool* ok = nullptr, std::string* message = nullptr) {
    CTaggedTextParser parser;
    parser.setFont(&m_oFont);
    DynamicString error;
    bool parsed = parser.parse(text, width, error);
    if (ok) *ok = parsed;
    if (message) *message = static_cast<const char*>(error);
    std::string out;
    for (int i = 0; i < parser.getElementCount(); ++i) {
      const CTaggedTextElement& e = parser.getElement(i);
      if (!out.empty()) out += "|";
      out += std::to_string(e.line) + ":" + (e.kind == CTaggedTextElement::kIcon ? "[icon]" : e.text);
    }
    return out;
  }

  CBitFont m_oFont;
  std::unique_ptr<CTaggedTextGame> m_poGame;
  CGameBase* m_poPrevious = nullptr;
};

}  // namespace

TEST_F(TaggedText, LayoutCases) {
  // "one two" is 64 wide, "one" 26, an icon 30.
  struct SCase {
    const char* text;
    int width;
    const char* expected;
  } cases[] = {
      {"one two", 100, "0:one two"},
      {"one two three", 70, "0:one two|1:three"},
      {"  one", 100, "0:one"},
      {"one<nl>two", 100, "0:one|1:two"},
      {"one<newline><NL>two", 100, "0:one|2:two"},                 // the empty line takes no room
      {"one<doubleNewLine>two", 100, "0:one|1:|2:two"},
      {"well-known words", 70, "0:well-|1:known|2:words"},      // a break after the hyphen
      {"ab cd<Jump>", 100, "0:ab cd|0:[icon]"},
      {"ab cd<Jump>", 70, "0:ab|1:cd|1:[icon]"},                // the icon follows the second word
      {"abcdef<Jump>", 70, "0:abcdef|1:[icon]"},                // no break point: the icon moves alone
      {"<Jump>", 20, "0:[icon]"},                                 // wider than the box: alone on its line
      {"<Move><BigArrowUp><startButtonName>", 200, "0:[icon]|0:[icon]|0:[icon]"},
      {"<Odd>", 200, "0:???"},                                     // a code no row holds
      {"<selectButtonName>", 200, "0:BACK"},
  };
  for (const SCase& c : cases) {
    bool ok = false;
    std::string message;
    EXPECT_EQ(layout(c.text, c.width, &ok, &message), c.expected) << c.text;
    EXPECT_TRUE(ok) << c.text << ": " << message;
  }
}

TEST_F(TaggedText, FrenchKeepsSpacesBeforeExclamationAndQuestionMarks) {
  EXPECT_EQ(layout("aaaaaa !", 70), "0:aaaaaa|1:!");
  currentLanguage = eLanguageFrench;
  bool ok = true;
  std::string message;
  layout("aaaaaa !", 70, &ok, &message);
  EXPECT_FALSE(ok);  // the only break point left is the line's start
  EXPECT_EQ(message, "Width of 70 could not fit text 'aaaaaa !'");
}

TEST_F(TaggedText, ErrorsAsATable) {
  std::string longTag = "<" + std::string(62, 'x') + ">";
  struct SCase {
    std::string text;
    std::string error;
  } cases[] = {
      {"a <Fly> b", "Unknown tag 'Fly'"},
      {"a <nl b", "Syntax error starting at '" + std::string(15, ' ') + "<nl b'"},  // padded to 20
      {"a <> b", "Syntax error starting at '" + std::string(16, ' ') + "<> b'"},
      {"abcdefghijkl", "Width of 50 could not fit text 'abcdefghijkl'"},
      {longTag, "Buffer overrun: the tag starting at '<xxxxxxxxxxxxxxxxxxx' is longer than 61 characters"},
  };
  for (const SCase& c : cases) {
    bool ok = true;
    std::string message;
    layout(c.text.c_str(), 50, &ok, &message);
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(message, c.error) << c.text;
  }
  // 61 characters still fit the buffer (and name no tag).
  bool ok = true;
  std::string message;
  layout(("<" + std::string(61, 'x') + ">").c_str(), 50, &ok, &message);
  EXPECT_EQ(message, "Unknown tag '" + std::string(61, 'x') + "'");
}

TEST_F(TaggedText, ColoursAndTheirRestore) {
  CTaggedTextParser parser;
  parser.setFont(&m_oFont);
  parser.setColor(0xFF112233);
  DynamicString error;
  ASSERT_TRUE(parser.parse("a<color=80FF0000>b<Jump><color=restore>c", 200, error));
  ASSERT_EQ(parser.getElementCount(), 4);
  EXPECT_EQ(parser.getElement(0).color, 0xFF112233u);
  EXPECT_EQ(parser.getElement(1).color, 0x80FF0000u);
  EXPECT_EQ(parser.getElement(2).color, 0xFFFFFFFFu);  // tag elements are white
  EXPECT_EQ(parser.getElement(3).color, 0xFF112233u);
  EXPECT_EQ(parser.getCurrentColor(), 0xFF112233u);
}

TEST_F(TaggedText, PositionAlignsLinesAndElements) {
  CTaggedTextParser parser;
  parser.setFont(&m_oFont);
  DynamicString error;
  ASSERT_TRUE(parser.parse("one two<nl>ab<Jump>", 100, error));
  parser.position(300, 200, 100, eTextAlignX_Right, eTextAlignY_Bottom);
  // Line 0: "one two" (64 wide, 10 high); line 1: "ab" (17) and an icon (30 by 30).
  const CTaggedTextElement& two = parser.getElement(0);
  const CTaggedTextElement& ab = parser.getElement(1);
  const CTaggedTextElement& icon = parser.getElement(2);
  EXPECT_EQ(two.x + two.width, 300);
  EXPECT_EQ(icon.x + icon.width, 300);
  EXPECT_EQ(ab.x, 300 - 47);
  // The block is 40 high and ends at y; text sits on its line's bottom, icons centre on it.
  EXPECT_EQ(two.y, 160);
  EXPECT_EQ(ab.y, 170 + 30 - 10);
  EXPECT_EQ(icon.y, 170 + 15);
  parser.position(300, 200, 100, eTextAlignX_Center, eTextAlignY_Center);
  EXPECT_EQ(two.x, (250 + 350 - 64) / 2);
  EXPECT_EQ(two.y, 180);
}

TEST_F(TaggedText, IconRowsAndSizes) {
  CTaggedTextParser parser;
  parser.setFont(&m_oFont);
  DynamicString error;
  ASSERT_TRUE(parser.parse("<BigArrowRight><Move>", 200, error));
  const CTaggedTextElement& arrow = parser.getElement(0);
  EXPECT_EQ(arrow.width, 30);
  EXPECT_EQ(arrow.u0, 0.8125f);
  const CTaggedTextElement& stick = parser.getElement(1);
  EXPECT_EQ(stick.u0, 0.5f);
  EXPECT_EQ(stick.v1, 0.5f);
  m_oFont.setScale(2.0f);
  CTaggedTextParser scaled;
  scaled.setFont(&m_oFont);
  ASSERT_TRUE(scaled.parse("<Climb>", 200, error));
  EXPECT_EQ(scaled.getElement(0).height, 60);
  EXPECT_TRUE(scaled.getElement(0).arrowUp);
}

TEST_F(TaggedText, RenderingDrawsTextIconsAndArrows) {
  CMini3D::setWindow(0, 0, 640, 480);
  // A failed parse shows its message instead: "Unknown tag 'Fly'" has 15 visible characters.
  renderTaggedText("<Fly>", &m_oFont, 10, 20, 100, eTextAlignX_Left, eTextAlignY_Top);
  EXPECT_EQ(m_oFont.getWaitingVertices(), 15 * 4);
  m_oFont.flush();
  // "ab" with its shadow, then the pad icon and its up arrow as two polygons.
  CMini3D::stats.reset();
  renderTaggedText("ab<Climb>", &m_oFont, 10, 20, 200, eTextAlignX_Left, eTextAlignY_Top);
  EXPECT_EQ(m_oFont.getWaitingVertices(), 2 * 2 * 4);
  EXPECT_EQ(CMini3D::stats.m_nDrawCalls, 2);
  m_oFont.flush();
  EXPECT_EQ(m_oFont.getShadowType(), eFontShadowDrop);
}

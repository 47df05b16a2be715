// The element tree's text kinds with a small font: a text element lays its tagged text out
// in its wrap width scaled like the element and aligns it about its screen place, skips a
// text the parser refuses, and keeps the font's scale; the chat box types its source a
// piece per interval, waits and hides; the debug lines move the text cursor a line each.
#include "core/String.h"
#include "core/StrList.h"
#include "framework/EditorTools.h"
#include "game/ui/hud/ChatBox.h"
#include "game/ui/hud/HudText.h"
#include "io/MemoryStream.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "tools/FontWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lays out, types and draws HUD text with a small generated font whose measures are known, so that
// the expected positions are plain arithmetic. SetUp loads the font from memory, makes sure that
// texture slots exist before the font is cached, and sets a 640 by 480 window. The tests share
// m_oFont; the one that replaces gEdFont relies on TearDown to put the saved pointer back.
class HudTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Letters 8 wide, 9 apart with the spacing; a space 11; characters 10 high.
    const std::string text = writeFont(describeAsciiFont(8));
    CInStreamMemory stream(text.data(), static_cast<int>(text.size()));
    DynamicString error;
    CStrList warnings;
    ASSERT_TRUE(m_oFont.loadFnt(stream, "hud.fnt", error, warnings));
    // A null slotList means that nothing has set up the textures yet. Just in that case the
    // fixture creates them, and TearDown then ends them.
    m_bOwnTextures = slotList == nullptr;
    if (m_bOwnTextures) initTexture(kHudTextTestTextureSlots);
    ASSERT_TRUE(m_oFont.cache(error, warnings)) << static_cast<const char*>(error);
    CMini3D::setWindow(0, 0, 640, 480);
    m_poEdFont = gEdFont;
  }
  void TearDown() override {
    // The global goes back first, so that it does not point at m_oFont once the font is killed.
    // The font in turn goes before the texture slots it was cached in.
    gEdFont = m_poEdFont;
    m_oFont.flush();
    m_oFont.kill();
    if (m_bOwnTextures) killTexture();
  }
  static const int kHudTextTestTextureSlots = 16;
  CBitFont m_oFont;
  CBitFont* m_poEdFont = nullptr;
  bool m_bOwnTextures = false;
};

TEST_F(HudTextTest, TheTextWrapsInItsScaledWidthAndAlignsAboutItsScreenPlace) {
  CHudElement parent;
  parent.setPosition(100.0f, 50.0f, 0.0f);
  parent.setScale(2.0f, 0.0f);
  CHudText text;
  parent.addChild(&text);
  text.setPosition(10.0f, 0.0f, 0.0f);
  text.m_fWrapWidth = 40.0f;  // 80 wide on the screen
  // "one two" takes about 65 of the 80 units; a space and "three" would bring it to about 120, so
  // "three" wraps.
  text.setText("one two three", &m_oFont, eHAlign_Right, eVAlign_Bottom);
  struct SCase {
    int nVAlign;
    // The anchor is y = 50: Bottom ends the block there (50 - 20 = 30), Center straddles it (50 -
    // 10 = 40), Top starts there.
    int nBlockTop;  // the two lines are 20 high together
  };
  for (const SCase& c : {SCase{eVAlign_Bottom, 30}, SCase{eVAlign_Center, 40}, SCase{eVAlign_Top, 50}}) {
    SCOPED_TRACE(c.nVAlign);
    text.m_eVAlign = c.nVAlign;
    CTaggedTextParser parser;
    DynamicString error;
    ASSERT_TRUE(text.parseText(parser, error)) << static_cast<const char*>(error);
    ASSERT_EQ(parser.getElementCount(), 2) << "\"one two\", then \"three\"";
    for (int i = 0; i < 2; ++i) {
      const CTaggedTextElement& line = parser.getElement(i);
      EXPECT_EQ(line.line, i);
      // The parent's scale also applies to the child's offset: 100 + 10 * 2 = 120.
      EXPECT_EQ(line.x + line.width, 120) << "right-aligned at the element's screen place";
      EXPECT_EQ(line.y, c.nBlockTop + 10 * i);
    }
  }
}

TEST_F(HudTextTest, ARefusedTextIsNotDrawnAndTheFontKeepsItsScale) {
  CHudText text;
  text.setScale(1.5f, 0.0f);
  text.setText("<Fly>", &m_oFont, eHAlign_Left, eVAlign_Top);
  CTaggedTextParser parser;
  DynamicString error;
  EXPECT_FALSE(text.parseText(parser, error));
  EXPECT_STREQ(static_cast<const char*>(error), "Unknown tag 'Fly'");
  text.render();
  EXPECT_EQ(m_oFont.getWaitingVertices(), 0) << "nothing drawn that frame";
  // A valid text in the same element draws again, so the refusal leaves no lasting state behind.
  text.setText("ab", &m_oFont, eHAlign_Left, eVAlign_Top);
  text.render();
  EXPECT_GT(m_oFont.getWaitingVertices(), 0);
  EXPECT_EQ(m_oFont.getScale(), 1.0f) << "scaled by the element only while it draws";
}

TEST_F(HudTextTest, TheChatBoxTypesAPiecePerIntervalThenWaitsAndHides) {
  CChatBox box;
  box.m_poFont = &m_oFont;
  box.m_oSource.setFont(&m_oFont);
  box.m_fBoxWidth = 200.0f;
  box.m_fBoxHeight = 60.0f;
  DynamicString error;
  ASSERT_TRUE(box.m_oSource.parse("first<nl>second<nl>third", 200, error));
  ASSERT_EQ(box.m_oSource.getElementCount(), 3);
  box.m_nSourceLine = box.m_nSourceElement = 0;
  box.m_fWaitTimeMax = 0.5f;
  EXPECT_EQ(box.getOpacity(), 0.0f) << "a reset box is transparent";
  box.deactivate(0.0f);
  box.activate(0.0f);
  EXPECT_EQ(box.getOpacity(), 1.0f) << "shown at once on becoming active";
  box.process(CChatBox::kCharInterval);
  EXPECT_EQ(box.m_oDisplay.getElementCount(), 1);
  EXPECT_EQ(box.m_nSourceLine, 1);
  // The extra 0.001 keeps rounding from leaving the second interval just short.
  box.process(2.0f * CChatBox::kCharInterval + 0.001f);
  EXPECT_EQ(box.m_oDisplay.getElementCount(), 3) << "two intervals, two pieces";
  EXPECT_FALSE(box.isTyping());
  // Clearing the counters makes the draw calls below those of this one render.
  CMini3D::stats.reset();
  box.render();
  EXPECT_GT(CMini3D::stats.m_nDrawCalls, 0) << "the shown text, flushed with the children";
  box.process(0.25f);
  EXPECT_EQ(box.m_eState, CHudElement::eState_Active) << "still waiting";
  // 0.25 + 0.3 = 0.55 passes the 0.5 wait. The state is read after one more call of zero length,
  // which adds a pass but no time.
  box.process(0.3f);
  box.process(0.0f);
  EXPECT_EQ(box.m_eState, CHudElement::eState_Deactivating) << "the wait is over: it fades out over a second";
  box.process(1.0f);
  box.process(0.0f);
  EXPECT_EQ(box.m_eState, CHudElement::eState_Inactive);
  box.freeMemory();
  EXPECT_EQ(box.m_oDisplay.getElementCount(), 0);
}

TEST_F(HudTextTest, TheDebugLinesMoveTheCursorALineEach) {
  gEdFont = &m_oFont;
  float x = 20.0f, y = 30.0f;
  CHudText text;
  text.renderDebug(x, y);
  // That is 1 + 5 + 1 + 3 = 10 lines of 10 each; x must come back unchanged.
  EXPECT_EQ(y, 30.0f + 10.0f * 10.0f) << "state, five values, \"transform\" and three rows";
  EXPECT_EQ(x, 20.0f);
  y = 0.0f;
  CChatBox box;
  box.renderDebug(x, y);
  EXPECT_EQ(y, 13.0f * 10.0f) << "and the chat box's three";
  m_oFont.flush();
  gEdFont = nullptr;
  y = 0.0f;
  text.renderDebug(x, y);
  EXPECT_EQ(y, 0.0f) << "nothing without the debug font";
}

}  // namespace

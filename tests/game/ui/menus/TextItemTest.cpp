// The text item on a bitmap font: the colour of each look, the justification and the
// shadow as the quads the font queues, the 255-byte cut, the size, and the device states
// a draw leaves as it found them.
#include "game/ui/menus/TextItem.h"
#include "render/Mini3D.h"
#include "render/TextureCache.h"
#include "render/VertexDesc.h"
#include "tests/render/AsciiTestFont.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CTextItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bHadDevice = CMini3D::tempVertexBuffer != nullptr;
    CMini3D::init();
    initTexture(kTextItemTestTextureSlots);
    loadAsciiTestFont(m_oFont, "textitem.fnt");
    m_oItem.setFont(&m_oFont);
    m_oItem.setBounds(100.0f, 50.0f, 200.0f, 20.0f);
  }
  void TearDown() override {
    m_oFont.kill();
    killTexture();
    if (!m_bHadDevice) CMini3D::kill();
  }
  // The corners of the last box the device filled and its colour.
  static std::vector<float> lastBox(uint32_t* colour) {
    const SD3DTLVertex* v = reinterpret_cast<const SD3DTLVertex*>(CMini3D::tempVertexBuffer);
    *colour = v[0].m_nDiffuse;
    return {v[0].m_vPosition.x, v[0].m_vPosition.y, v[2].m_vPosition.x, v[2].m_vPosition.y};
  }
  // The quads the font holds as (x, colour) of each quad's first corner; the batch is
  // emptied.
  std::vector<std::pair<float, uint32_t>> drawn() {
    std::vector<std::pair<float, uint32_t>> quads;
    const SD3DTLVertex* v = m_oFont.getWaitingQuads();
    for (int i = 0; i < m_oFont.getWaitingVertices(); i += 4)
      quads.emplace_back(v[i].m_vPosition.x, v[i].m_nDiffuse);
    m_oFont.flush();
    return quads;
  }
  static const int kTextItemTestTextureSlots = 64;
  bool m_bHadDevice = false;
  CBitFont m_oFont;
  CTextItem m_oItem;
};

TEST_F(CTextItemTest, EachLookDrawsInItsColour) {
  m_oItem.setText("ab", eJustifyText_Left);
  m_oItem.setShadowColor(0);
  const struct {
    bool bEnabled;
    bool bSelected;
    uint32_t uColour;
  } cases[] = {{false, false, 0xFF96785A}, {false, true, 0xFF96785A}, {true, false, 0xFFFAFAFA}, {true, true, 0xFFFFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bEnabled << c.bSelected);
    m_oItem.m_bEnabled = c.bEnabled;
    m_oItem.render(c.bSelected);
    const auto quads = drawn();
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].second, c.uColour);
  }
  // Hidden, or without a font, nothing is drawn.
  m_oItem.m_bVisible = false;
  m_oItem.render(false);
  m_oItem.renderSelected();
  EXPECT_TRUE(drawn().empty());
  m_oItem.m_bVisible = true;
  m_oItem.setFont(nullptr);
  m_oItem.render(false);
  EXPECT_TRUE(drawn().empty());
}

TEST_F(CTextItemTest, JustificationPlacesTheTextAndTheShadowGoesFirst) {
  m_oItem.m_bEnabled = true;
  // "ab" is 17 wide: letters 8 wide, 9 apart.
  const struct {
    EJustifyText eJustify;
    float fFirstX;
  } cases[] = {{eJustifyText_Left, 100.0f}, {eJustifyText_Right, 84.0f}, {eJustifyText_Center, 92.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eJustify);
    m_oItem.setText("ab", c.eJustify);
    m_oItem.render(false);
    const auto quads = drawn();
    ASSERT_EQ(quads.size(), 4u) << "shadow and text";
    EXPECT_EQ(quads[0].second, 0xFF000000u) << "the shadow first";
    EXPECT_EQ(quads[0].first, c.fFirstX + 2.0f) << "the font's shadow offset";
    EXPECT_EQ(quads[2].first, c.fFirstX);
    EXPECT_EQ(quads[2].second, 0xFFFAFAFAu);
  }
}

TEST_F(CTextItemTest, TextIsCutTo255BytesAndMeasured) {
  const std::string longText(300, 'x');
  m_oItem.setText(longText.c_str(), eJustifyText_Right);
  EXPECT_EQ(std::string(m_oItem.m_szText), longText.substr(0, 255));
  EXPECT_EQ(m_oItem.m_eJustify, eJustifyText_Right);
  m_oItem.setText("", eJustifyText_Left);
  EXPECT_STREQ(m_oItem.m_szText, "");
  m_oItem.setText(nullptr, eJustifyText_Left);
  EXPECT_STREQ(m_oItem.m_szText, "");
  m_oItem.setText("ab", eJustifyText_Left);
  int width = 0, height = 0;
  m_oItem.getSize(&width, &height);
  EXPECT_EQ(width, 17);
  EXPECT_EQ(height, 20);
  m_oItem.setFontScale(2.0f);
  m_oItem.render(false);
  drawn();
  m_oItem.getSize(&width, nullptr);
  EXPECT_EQ(width, 34) << "at the item's scale";
}

// The highlight box: behind a plain render's whole rectangle when asked for, behind the
// text alone (a character "W" high) when the item is drawn selected.
TEST_F(CTextItemTest, TheHighlightBoxCoversTheRectangleOrTheSelectedText) {
  m_oItem.m_bEnabled = true;
  m_oItem.setText("ab", eJustifyText_Center);
  const float textHeight = static_cast<float>(m_oFont.getCharHeight("W"));
  uint32_t colour = 0;
  m_oItem.m_bBackgroundBox = true;
  m_oItem.render(true);
  EXPECT_EQ(lastBox(&colour), (std::vector<float>{98.0f, 50.0f, 303.0f, 71.0f}));
  EXPECT_EQ(colour, CTextItem::kHighlightColor);
  // Selected: from 2 left of the centred text (100 - 17 / 2) to 3 right of its end.
  m_oItem.m_bBackgroundBox = false;
  m_oItem.renderSelected();
  EXPECT_EQ(lastBox(&colour), (std::vector<float>{89.0f, 50.0f, 112.0f, 50.0f + 1.0f + textHeight + 1.0f}));
  const auto quads = drawn();
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[3].second, 0xFFFAFAFAu) << "the selected item keeps its normal colours over the box";
  m_oItem.setText("ab", eJustifyText_Right);
  m_oItem.renderSelected();
  drawn();
  EXPECT_EQ(lastBox(&colour)[0], 100.0f - 17.0f + 1.0f - 2.0f);
}

TEST_F(CTextItemTest, DrawingPutsTheDeviceStatesBack) {
  m_oItem.m_bEnabled = true;
  m_oItem.setText("ab", eJustifyText_Center);
  m_oItem.m_bBackgroundBox = true;
  CMini3D::setDestBlend(3);
  CMini3D::setARGB(0xFF102030u);
  const int blend = CMini3D::blendFlag;
  // The item sets the font's scale (and so its line height) before it draws.
  m_oFont.setScale(1.0f);
  const int lineHeight = m_oFont.getLineHeight();
  m_oItem.render(false);
  m_oItem.renderSelected();
  drawn();
  EXPECT_EQ(CMini3D::destBlendFlag, 3);
  EXPECT_EQ(CMini3D::blendFlag, blend);
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  EXPECT_FLOAT_EQ(a, 1.0f);
  EXPECT_FLOAT_EQ(r, 0x10 / 255.0f);
  EXPECT_EQ(m_oFont.getLineHeight(), lineHeight);
  EXPECT_FALSE(m_oItem.m_bDrawingSelected);
  CMini3D::setDestBlend(0);
}

}  // namespace

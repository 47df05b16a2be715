// The on-screen message slots and the game's fonts.
#include "game/flow/Game.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "framework/TaggedText.h"
#include "game/flow/ScreenRecord.h"
#include "game/ui/hud/Overlay.h"
#include "io/OutStream.h"
#include "render/BitFont.h"
#include "render/HUDPoly.h"
#include "render/Mini3D.h"

#include <cstdio>
#include <cstring>
#include <new>

// Owns the glyphs that the menu, help text, HUD, medium, small and matrix pointers below share
// after initFonts(). A scale set through one of those pointers is therefore seen through the
// others as well.
CBitFont* gFolioBoldFont = nullptr;
CBitFont* gDebugFont = nullptr;
CBitFont* gMenuFont = nullptr;
CBitFont* gHelptextFont = nullptr;
CBitFont* gHudFont = nullptr;
CBitFont* gMediumFont = nullptr;
CBitFont* gSmallFont = nullptr;
CBitFont* gMatrixFont = nullptr;
// The scale last given to the fonts by scaleFontsToScreenResolution(), the smaller of the
// overlay's two axis scales.
float gFontScale = 1.0f;
const char* const kFolioBold28FontName = "ui\\font_folioBold_28";
const char* const kDebugFontName = "ui\\font_debug";

namespace {

// The virtual screen messages are placed on.
const float kMessageScreenWidth = 640.0f;
const float kMessageScreenHeight = 480.0f;
// A message without a time shows one second plus a second for every 20 characters.
const float kMessageCharactersPerSecond = 20.0f;
// Fraction of the safe area's height used when a message has no row of its own: an area 480 high
// puts it 360 below the top.
const float kMessageDefaultRow = 0.75f;
const int kMessageFontSpaceWidth = 10;
// Caps the box at 136 of 255, a little over half opaque, so the scene still shows through behind
// fully opaque text.
const uint32_t kMessageBackdropMaxAlpha = 0x88;
const float kMessageBackdropMargin = 8.0f;
// Twice the margin: the box first moves 8 left and up, so it must grow by 16 to reach 8 past the
// text on the right and bottom.
const float kMessageBackdropGrowth = 16.0f;

// After initFonts() several entries lead to the same font, so loops over this table visit it
// repeatedly. Whatever they do must stand being repeated, such as setting an absolute scale rather
// than multiplying the present one.
CBitFont** const kGameFontPointers[] = {&gTitleFont, &gMenuFont,   &gHelptextFont, &gHudFont,
                                        &gMediumFont, &gSmallFont, &gMatrixFont,   &gEdFont};

// Draws the box behind a laid-out message and notes it in the record as the message's own.
void drawMessageBackdrop(const CTaggedTextParser& parser, float left, float top, float width, float height,
                         uint32_t color, float fOpacity, const void* poMessage) {
  // Filled as left, top, right, bottom, while the polygon wants a corner and a size, hence the
  // subtractions below.
  float edges[4];
  CGame::messageBackdropBox(parser, left, top, width, height, edges);
  const uint32_t alpha = CGame::messageBackdropAlpha(color, fOpacity);
  CHUDPoly box;
  box.m_fX = edges[0];
  box.m_fY = edges[1];
  box.m_fWidth = edges[2] - edges[0];
  box.m_fHeight = edges[3] - edges[1];
  // The text's red, green and blue are dropped, so the box is black at the computed alpha: 0x88
  // gives 0x88000000.
  box.m_nColor = alpha << 24;
  box.draw(ePolyBlendAlpha, eClampBoth);
  if (alpha > 0)
    gScreenRecord.vNotePanel("message box", box.m_fX, box.m_fY, box.m_fX + box.m_fWidth, box.m_fY + box.m_fHeight,
                             poMessage, alpha == 0xFFu);
}

}  // namespace

// Full strength until the last second, then falling with the time: 0.25 seconds left gives 0.25.
// There is no lower clamp, because renderMessages() skips expired slots before it asks.
float CGame::messageOpacity(float fTimeLeft) { return fTimeLeft < 1.0f ? fTimeLeft : 1.0f; }

// The box takes the text's alpha up to the cap and fades along with it. Colour 0xFFFFFFFF at
// opacity 0.5 gives 136 * 0.5 + 0.5 = 68.5, cut to 68.
uint32_t CGame::messageBackdropAlpha(uint32_t color, float fOpacity) {
  uint32_t alpha = color >> 24;
  if (alpha > kMessageBackdropMaxAlpha) alpha = kMessageBackdropMaxAlpha;
  // Written as a negated comparison so that a NaN also ends here, before the conversion to an
  // unsigned integer, which is undefined for NaN and for negative results.
  if (!(fOpacity > 0.0f)) return 0;
  if (fOpacity > 1.0f) fOpacity = 1.0f;
  return static_cast<uint32_t>(static_cast<float>(alpha) * fOpacity + 0.5f);
}

// The box holds the laid-out elements: a line reaching further right (or lower) than those
// before it widens the box to its edge, not by its whole width, which stood a left-aligned
// message whose second line was its longest in a box twice its width.
void CGame::messageBackdropBox(const CTaggedTextParser& parser, float left, float top, float width, float height,
                               float box[4]) {
  // With no elements the box stays one unit in size at the area's lower right corner, before the
  // margin is added.
  float boxX = left + width, boxY = top + height, boxW = 1.0f, boxH = 1.0f;
  if (parser.getElementCount() > 0) {
    float right = 0.0f, bottom = 0.0f;
    for (int i = 0; i < parser.getElementCount(); ++i) {
      const CTaggedTextElement& element = parser.getElement(i);
      const float x = static_cast<float>(element.x), y = static_cast<float>(element.y);
      const float elementRight = x + static_cast<float>(element.width);
      const float elementBottom = y + static_cast<float>(element.height);
      // The first element seeds all four edges, so the starting values above can't stretch the box
      // toward the corner.
      if (i == 0 || x < boxX) boxX = x;
      if (i == 0 || y < boxY) boxY = y;
      if (i == 0 || elementRight > right) right = elementRight;
      if (i == 0 || elementBottom > bottom) bottom = elementBottom;
    }
    // Two lines at x 100 with widths 50 and 80 give right = 180 and a width of 81. With the
    // margins the box then runs from 92 to 189.
    boxW = right - boxX + 1.0f;
    boxH = bottom - boxY + 1.0f;
  }
  box[0] = boxX - kMessageBackdropMargin;
  box[1] = boxY - kMessageBackdropMargin;
  box[2] = box[0] + boxW + kMessageBackdropGrowth;
  box[3] = box[1] + boxH + kMessageBackdropGrowth;
}

// Fills one slot, replacing what it showed. A negative x centres the message, a negative y puts it
// on the default row, and a negative time is worked out from the length. The slot's m_fWrapWidth
// is not touched here.
void CGame::displayMessage(const char* text, float time, int slot, float x, float y, int alignX, bool bBackdrop,
                           uint32_t color, CBitFont* font, float scale) {
  // A slot number out of range lands in slot 0 and replaces the message there.
  if (slot < 0 || slot >= kMessageSlots) slot = 0;
  SGameMessage& message = m_aoMessage[slot];
  // Empty or null text takes the slot's message down. Zeroing the time is enough, since
  // renderMessages() tests it first.
  if (text == nullptr || text[0] == '\0') {
    message.m_fTimeLeft = 0.0f;
    return;
  }
  message.m_nColor = color;
  message.m_fScale = scale;
  message.m_fX = x;
  message.m_fY = y;
  message.m_eAlignX = alignX;
  message.m_bBackdrop = bBackdrop;
  message.m_poFont = font != nullptr ? font : gMediumFont;
  // Forty characters give 40 / 20 + 1 = 3 seconds. The count is of the raw text, markup included.
  // A time of exactly 0 is kept and shows nothing.
  message.m_fTimeLeft =
      time >= 0.0f ? time : static_cast<float>(strlen(text)) / kMessageCharactersPerSecond + 1.0f;
  // Text longer than the buffer is cut and still terminated. Passing it through "%s" keeps percent
  // signs in a message from being read as formats.
  snprintf(message.m_szText, sizeof(message.m_szText), "%s", text);
  // The debug channel keeps what the screen showed, for a run that is read rather than watched.
  gOutStreamDebug.printf("Message: %s\n", message.m_szText);
}

void CGame::resetMessages() {
  for (SGameMessage& message : m_aoMessage) {
    message.m_szText[0] = '\0';
    message.m_fTimeLeft = 0.0f;
    message.m_eAlignX = eTextAlignX_Center;
    message.m_poFont = gTitleFont;
    message.m_bBackdrop = false;
    message.m_nColor = 0xFFFFFFFFu;
    // Minus one marks each as not given: renderMessages() then centres the text, uses the default
    // row and derives the wrap width.
    message.m_fX = message.m_fY = message.m_fWrapWidth = -1.0f;
    message.m_fScale = 1.0f;
  }
}

// Draws the live slots in index order, so a later slot lies over an earlier one. The slots are
// read as const: counting their time down is not done here.
void CGame::renderMessages() {
  const float left = static_cast<float>(getSafeAreaBorderX());
  const float top = static_cast<float>(getSafeAreaBorderY());
  const float width = static_cast<float>(getSafeAreaSizeX());
  const float height = static_cast<float>(getSafeAreaSizeY());
  for (const SGameMessage& message : m_aoMessage) {
    if (!(message.m_fTimeLeft > 0.0f) || message.m_szText[0] == '\0' || message.m_poFont == nullptr) continue;
    CTaggedTextParser parser;
    parser.setFont(message.m_poFont);
    parser.setColor(message.m_nColor);
    const float opacity = messageOpacity(message.m_fTimeLeft);
    parser.setOpacity(opacity);
    ETextAlignX alignX = static_cast<ETextAlignX>(message.m_eAlignX);
    float x, wrap;
    // A message without a column is centred whatever alignment it was given.
    if (message.m_fX < 0.0f) {
      alignX = eTextAlignX_Center;
      x = left + width * 0.5f;
      wrap = width;
    } else {
      // Positions are in a 640 by 480 space stretched over the safe area: x 320 in an area 1280
      // wide lands 640 from its left edge. An explicit wrap width is used as it stands, without
      // this scaling.
      x = left + message.m_fX * width / kMessageScreenWidth;
      if (message.m_fWrapWidth > 0.0f) wrap = message.m_fWrapWidth;
      else if (alignX == eTextAlignX_Left) wrap = left + width - x;
      else if (alignX == eTextAlignX_Center) wrap = width;
      else wrap = x - left;
    }
    const float y = message.m_fY < 0.0f ? top + kMessageDefaultRow * height
                                        : top + message.m_fY * height / kMessageScreenHeight;
    const float fontScale = message.m_poFont->getScale();
    // Slots can share a font object, so the message's scale is multiplied in for this one draw and
    // the old value is put back below, also when parsing fails. Without that the scales would
    // compound from slot to slot.
    message.m_poFont->setScale(message.m_fScale * fontScale);
    DynamicString error;
    if (parser.parse(message.m_szText, static_cast<int>(wrap), error)) {
      // Placing needs the elements made by parse(), and the backdrop needs their placed positions.
      // The box is drawn before the text so that it lies behind it.
      parser.position(static_cast<int>(x), static_cast<int>(y), static_cast<int>(wrap), alignX, eTextAlignY_Top);
      if (message.m_bBackdrop) drawMessageBackdrop(parser, left, top, width, height, message.m_nColor, opacity,
                                                  &message);
      parser.render();
      gScreenRecord.vNoteText(message.m_szText, parser, &message);
    }
    message.m_poFont->setScale(fontScale);
  }
  CGameBase::renderMessages();
}

// Fonts ------------------------------------------------------------------------------------

CBitFont* CGame::loadFont(const char* name) {
  // The nothrow form returns null instead of throwing, which lets the failure be reported with the
  // font's name.
  CBitFont* font = new (std::nothrow) CBitFont;
  if (font == nullptr) GTFO("Could not allocate memory for font %s.", name);
  char szFile[256];
  snprintf(szFile, sizeof(szFile), "%s.fnt", name);
  font->loadFnt(szFile);
  font->setSpaceWidth(kMessageFontSpaceWidth);
  return font;
}

// Loads two fonts and points the other names at them. Run killFonts() before calling this again,
// because the two owning pointers are overwritten.
void CGame::initFonts() {
  gFolioBoldFont = loadFont(kFolioBold28FontName);
  gTitleFont = gMenuFont = gHelptextFont = gHudFont = gMediumFont = gSmallFont = gFolioBoldFont;
  gDebugFont = loadFont(kDebugFontName);
  gEdFont = gDebugFont;
  gMatrixFont = gFolioBoldFont;
}

// Deletes just the two loaded fonts. The other pointers are aliases, so deleting through them
// would free the same object twice; they are cleared so none is left dangling.
void CGame::killFonts() {
  gTitleFont = gMenuFont = gHelptextFont = gHudFont = gMediumFont = gSmallFont = nullptr;
  delete gDebugFont;
  delete gFolioBoldFont;
  gDebugFont = gMatrixFont = gFolioBoldFont = gEdFont = nullptr;
}

void CGame::cacheFonts() {
  for (CBitFont** font : kGameFontPointers)
    if (*font != nullptr) (*font)->cacheUngracefully();
  scaleFontsToScreenResolution();
}

void CGame::scaleFontsToScreenResolution() {
  // The smaller axis scale keeps text from outgrowing either direction: 2.0 by 1.5 gives 1.5.
  // gOverlay must exist by now, and so before cacheFonts() too.
  gFontScale = gOverlay->m_fScaleX < gOverlay->m_fScaleY ? gOverlay->m_fScaleX : gOverlay->m_fScaleY;
  for (CBitFont** font : kGameFontPointers)
    if (*font != nullptr) (*font)->setScale(gFontScale);
}

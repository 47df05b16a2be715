/*
 * Measures, draws and wraps text in the console's built-in font. Drawing and measuring share one
 * loop, walk, which steps a pen through the text and takes each item as a button token, a newline
 * or a glyph, so a measured width matches what is drawn. The scale, colours and opacity are plain
 * members that the next call reads, and both draw methods first draw themselves once more for the
 * shadow. wrapText relies on the same measuring through gROMFont, so its widths are in the font's
 * current scale. init must have loaded the font data before any of this; the constructor sees to
 * that.
 */
#include "platform/ROMFont.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "platform/gx/Texture.h"
#include "render/BackEndTable.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"
#include "sdk/font/Font.h"
#include "sdk/os/OS.h"

#include <cmath>
#include <cstring>

const char* const kWiiDPADUpButton = "{^}";
const char* const kWiiDPADDownButton = "{v}";
const char* const kWiiDPADLeftButton = "{<}";
const char* const kWiiDPADRightButton = "{>}";
const char* const kWiiAButton = "{A}";
const char* const kWiiBButton = "{B}";
const char* const kWii1Button = "{1}";
const char* const kWii2Button = "{2}";
const char* const kWiiPlusButton = "{+}";
const char* const kWiiMinusButton = "{-}";
const char* const kWiiCButton = "{C}";
const char* const kWiiZButton = "{Z}";
const char* const kWiiCCAButton = "{a}";
const char* const kWiiCCBButton = "{b}";
const char* const kWiiCCXButton = "{x}";
const char* const kWiiCCYButton = "{y}";
const char* const kWiiCCLButton = "{L}";
const char* const kWiiCCRButton = "{R}";
const char* const kWiiCCZLButton = "{ZL}";
const char* const kWiiCCZRButton = "{ZR}";
const char* const kWiiGCAButton = "{GA}";
const char* const kWiiGCBButton = "{GB}";
const char* const kWiiGCXButton = "{GX}";
const char* const kWiiGCYButton = "{GY}";
const char* const kWiiGCZButton = "{GZ}";
const char* const kWiiGCLButton = "{GL}";
const char* const kWiiGCRButton = "{GR}";
const char* const kButtonTextureName = "ui\\wii_controller_buttons.tga";

namespace {

const float kButtonScale = 0.74f;
// Divisors that turn the pixel corners of the token table into texture coordinates: pixel 255
// across becomes 1.0.
const float kButtonTexWidth = 255.0f;
const float kButtonTexHeight = 127.0f;
const int kRenderFlags = 0x20;
// Bytes drawStringC takes for one line; its buffer adds one for the terminator.
const int kMaxCentredLine = 255;

struct SButtonToken {
  // Points at the token constant, not at its characters, hence the second dereference in
  // getButtonTex.
  const char* const* pszToken;
  float s0, t0, s1, t1;  // pixels, left, top, right, bottom
  // Enlarges small pictures on top of kButtonScale: the 18 pixel wide plus sign comes out 18 *
  // 0.74 * 1.65, about 22 units, at font scale 1.
  float fFactor;
};

// Tested in this order. Swapped corners draw a picture upside down or mirrored.
const SButtonToken c_buttonTokens[] = {
    {&kWiiDPADUpButton, 226, 50, 253, 73, 1.0f},  {&kWiiDPADDownButton, 226, 73, 253, 50, 1.0f},
    {&kWiiDPADLeftButton, 253, 81, 228, 107, 1.0f}, {&kWiiDPADRightButton, 228, 81, 253, 107, 1.0f},
    {&kWiiAButton, 0, 57, 37.5f, 93.5f, 1.0f},     {&kWiiBButton, 38, 57, 72.5f, 98.5f, 1.0f},
    {&kWii1Button, 91, 38, 118.5f, 65.5f, 1.2f},   {&kWii2Button, 119, 38, 146.5f, 65.5f, 1.2f},
    {&kWiiPlusButton, 72, 38, 90, 56, 1.65f},      {&kWiiMinusButton, 51, 38, 70.5f, 56.5f, 1.65f},
    {&kWiiCButton, 147, 38, 185.5f, 65.5f, 1.0f},  {&kWiiZButton, 73, 66, 110.5f, 101.5f, 1.0f},
    {&kWiiCCAButton, 149, 66, 186.5f, 103.5f, 1.0f}, {&kWiiCCBButton, 111, 66, 148.5f, 103.5f, 1.0f},
    {&kWiiCCXButton, 187, 38, 224.5f, 75.5f, 1.0f}, {&kWiiCCYButton, 187, 76, 224.5f, 113.5f, 1.0f},
    {&kWiiCCLButton, 81, 107, 131.5f, 124.5f, 1.2f}, {&kWiiCCRButton, 133, 107, 183.5f, 124.5f, 1.2f},
    {&kWiiCCZLButton, 0, 95, 38.5f, 122.5f, 1.0f}, {&kWiiCCZRButton, 39, 99, 77.5f, 126.5f, 1.0f},
    {&kWiiGCAButton, 0, 0, 37.5f, 37.5f, 1.0f},    {&kWiiGCBButton, 38, 5, 65.5f, 32.5f, 1.15f},
    {&kWiiGCXButton, 66, 0, 89.5f, 37.5f, 1.0f},   {&kWiiGCYButton, 90, 0, 124.5f, 23.5f, 1.0f},
    {&kWiiGCZButton, 0, 38, 50.5f, 55.5f, 1.0f},   {&kWiiGCLButton, 125, 4, 177.5f, 37.5f, 1.0f},
    {&kWiiGCRButton, 178, 4, 230.5f, 37.5f, 1.0f},
};

// True while the shadow pass of a text is drawn: buttons get no shadow.
bool drawingShadow = false;

// Built on first use, because init needs it while myROMFont is still being constructed during
// static initialisation.
textureStruct& buttons() {
  static textureStruct s_buttons;
  return s_buttons;
}

// Its constructor loads the font before main runs, so the heap and the font encoding must already
// be available by then.
CROMFont myROMFont;

// Draws only while the render device has its back end: the font may measure before.
bool canDrawText() { return APImode != 0; }

}  // namespace

CROMFont* gROMFont = &myROMFont;

CROMFont::CROMFont()
    : m_poFontData(nullptr),
      m_fScale(1.0f),
      m_nColor(0xFFFFFFFF),
      m_nShadowColor(0),
      m_fOpacity(1.0f),
      m_fShadowOffsetX(2.0f),
      m_fShadowOffsetY(2.0f),
      m_bInitialised(false) {
  // m_bInitialised must be false by now, or init would return without loading anything.
  init();
}

CROMFont::~CROMFont() {
  ourFree(m_poFontData);
  m_poFontData = nullptr;
  m_bInitialised = false;
}

void CROMFont::init() {
  // A repeated call does nothing at all: it does not put colours, scale or offsets back to their
  // defaults.
  if (m_bInitialised) return;
  // The buffer has to suit the encoding, as the Shift JIS font needs a different size from the
  // ANSI one.
  const int size = static_cast<int>(OSGetFontEncode() == OS_FONT_ENCODE_SJIS ? OS_FONT_SIZE_SJIS : OS_FONT_SIZE_ANSI);
  m_poFontData = static_cast<OSFontHeader*>(ourMalloc2(size));
  if (m_poFontData == nullptr)
    OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "Ins. memory to load ROM font.");
  if (!OSInitFont(m_poFontData))
    OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "ROM font is available in boot ROM ver 0.8 or later.");
  m_fScale = 1.0f;
  m_nColor = 0xFFFFFFFF;
  m_nShadowColor = 0;
  m_fOpacity = 1.0f;
  m_fShadowOffsetX = 2.0f;
  m_fShadowOffsetY = 2.0f;
  m_bInitialised = true;
  // Only names the button sheet. walk caches the picture when it first draws a token, since this
  // can run before there is a renderer.
  buttons().setName(kButtonTextureName);
}

// Matches by prefix. Each token includes its closing brace, so "{Z}" cannot be mistaken for "{ZL}"
// and the table's order does not affect the result. Case counts: "{A}" and "{a}" are different
// buttons. An unknown token returns false with the outputs untouched, and walk then draws its
// brace as an ordinary glyph.
bool CROMFont::getButtonTex(const char* text, float& s0, float& t0, float& s1, float& t1, float& scale) const {
  if (text == nullptr || text[0] != '{') return false;
  for (const SButtonToken& token : c_buttonTokens) {
    const char* name = *token.pszToken;
    if (std::strncmp(text, name, std::strlen(name)) != 0) continue;
    // For "{A}", s runs from 0 to 37.5 / 255, about 0.147, and t from 57 / 127 to 93.5 / 127,
    // about 0.449 to 0.736.
    s0 = token.s0 / kButtonTexWidth;
    s1 = token.s1 / kButtonTexWidth;
    t0 = token.t0 / kButtonTexHeight;
    t1 = token.t1 / kButtonTexHeight;
    scale = kButtonScale * token.fFactor;
    return true;
  }
  return false;
}

// Scales only the top byte: 0xFF at opacity 0.5 gives 127. The cap at 255 keeps an opacity above 1
// from overflowing the byte when it is shifted into place.
uint32_t CROMFont::colourWithOpacity(uint32_t colour) const {
  const uint32_t alpha = static_cast<uint32_t>(static_cast<float>(colour >> 24) * m_fOpacity);
  return (colour & 0x00FFFFFF) | (alpha > 255 ? 255u : alpha) << 24;
}

void CROMFont::drawQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                        uint32_t colour) {
  // Each quad asks for a depth of its own; a depth of 0 gets rhw 0 instead of a division by zero.
  const float z = CMini3D::getNext2DZ();
  const float rhw = z != 0.0f ? 1.0f / z : 0.0f;
  SD3DTLVertex vertices[4] = {
      {CVector(x0, y0, z), rhw, colour, 0, s0, t0},
      {CVector(x1, y0, z), rhw, colour, 0, s1, t0},
      {CVector(x1, y1, z), rhw, colour, 0, s1, t1},
      {CVector(x0, y1, z), rhw, colour, 0, s0, t1},
  };
  // Two triangles sharing the diagonal from the top left to the bottom right corner.
  static const uint16_t c_indices[6] = {0, 1, 2, 0, 2, 3};
  callBackEnd(gBackEnd.pAPIDLLpolyListD3DTL, vertices, 4, c_indices, 2, kRenderFlags);
}

// Uses the font's leading, whereas glyph and button heights come from ascent plus descent.
float CROMFont::getLineHeight() const { return m_poFontData->leading * m_fScale; }

// Works the picture's size back from its texture coordinates, so the scale from getButtonTex has
// to come with them. At font scale 1 the A button is 37.5 * 0.74 = 27.75 wide.
float CROMFont::drawButton(float x, float y, float s0, float t0, float s1, float t1, float scale,
                           bool measureOnly) {
  const float lineHeight = (m_poFontData->ascent + m_poFontData->descent) * m_fScale;
  // The absolute value keeps the width positive for tokens whose corners are swapped to mirror the
  // picture.
  const float width = std::fabs(s1 - s0) * kButtonTexWidth * m_fScale * scale;
  const float height = std::fabs(t1 - t0) * kButtonTexHeight * m_fScale * scale;
  // A picture taller than the line gives a negative offset and sticks out equally above and below
  // it.
  const float top = y + (lineHeight - height) / 2.0f;
  if (measureOnly) return width;
  // Buttons keep their own colours: white, with the text's alpha.
  drawQuad(x, top, x + width, top + height, s0, t0, s1, t1, colourWithOpacity(m_nColor | 0x00FFFFFF));
  return width;
}

// Draws the whole cell, while walk moves the pen by the glyph's own advance, so neighbouring cells
// need not meet exactly at their edges. The sheet must have been selected first, as walk does.
void CROMFont::drawChar(float x, float y, int sheetX, int sheetY) {
  const OSFontHeader& font = *m_poFontData;
  const float width = font.cellWidth * m_fScale;
  const float height = (font.ascent + font.descent) * m_fScale;
  const float sheetWidth = font.sheetWidth, sheetHeight = font.sheetHeight;
  drawQuad(x, y, x + width, y + height, sheetX / sheetWidth, sheetY / sheetHeight,
           (sheetX + font.cellWidth) / sheetWidth, (sheetY + font.cellHeight) / sheetHeight,
           colourWithOpacity(m_nColor));
}

// x stays the left edge of every line and pen is the offset from it. A newline sets pen back to 0
// and moves y down one line, while widest remembers the longest line so far. Null or empty text
// gives 0. With bDraw off no render state is touched, which lets text be measured before the
// renderer exists.
float CROMFont::walk(float x, float y, const char* text, bool bDraw, bool bNewlines) {
  float pen = 0.0f, widest = 0.0f;
  const char* p = text;
  while (p != nullptr && *p) {
    float s0 = 0.0f, t0 = 0.0f, s1 = 0.0f, t1 = 0.0f, scale = 0.0f;
    if (getButtonTex(p, s0, t0, s1, t1, scale)) {
      // Skips the token's characters; getButtonTex has already matched a token that ends in a
      // brace.
      const char* brace = std::strchr(p, '}');
      if (brace == nullptr) GTFO("No closing brace on confirmed button string? Impossible!");
      p = brace + 1;
      // Bound again for every token, because a glyph drawn in between selects the font sheet.
      if (bDraw) {
        CMini3D::cacheTextureUngracefully(&buttons());
        CMini3D::texture(&buttons(), 0);
      }
      // In the shadow pass the button is only measured, so the pen still moves past it and the
      // shadow of the following text stays lined up.
      pen += drawButton(x + pen, y, s0, t0, s1, t1, scale, !bDraw || drawingShadow);
    } else if (*p == '\n' && bNewlines) {
      pen = 0.0f;
      y += getLineHeight();
      ++p;
    } else {
      void* sheet = nullptr;
      int32_t sheetX = 0, sheetY = 0, advance = 0;
      // Returns the start of the next character, which in Shift JIS can be two bytes further on,
      // so p must not simply be incremented.
      const char* next = OSGetFontTexture(p, &sheet, &sheetX, &sheetY, &advance);
      if (bDraw) {
        selectSystemFont(sheet, m_poFontData, 0);
        drawChar(x + pen, y, sheetX, sheetY);
      }
      pen += advance * m_fScale;
      p = next;
    }
    // Checked after every item, so a line's width is already recorded when its newline resets pen.
    if (pen > widest) widest = pen;
  }
  return widest;
}

float CROMFont::getTextWidth(const char* text) { return walk(0.0f, 0.0f, text, false, true); }

namespace {

// The render device's colour and blend switch, saved for a text and restored after it.
struct STextState {
  // Both belong to the whole renderer, so each beginText needs its endText or later drawing
  // inherits the text's settings.
  uint32_t nColour;
  int nBlendFlag;
};

STextState beginText() {
  STextState state{CMini3D::constantColorARGB, CMini3D::blendFlag};
  // The text's own colours travel in the vertices of each quad, not in this constant.
  CMini3D::setARGB(0xFFFFFFFFu);
  CMini3D::blendFlag = 1;
  return state;
}

void endText(const STextState& state) {
  callBackEnd(gBackEnd.pAPIDLLsetSrcBlend, 0);
  callBackEnd(gBackEnd.pAPIDLLsetDestBlend, 0);
  CMini3D::blendFlag = state.nBlendFlag;
  CMini3D::setARGB(state.nColour);
}

}  // namespace

// Draws the text a second time by calling the given draw method again. Clearing m_nShadowColor
// first stops that inner call from starting a shadow of its own, and so ends the recursion. The
// offset is in screen units and ignores m_fScale: by default text at (10, 20) has its shadow at
// (12, 22).
void CROMFont::drawShadow(float x, float y, const char* text, void (CROMFont::*draw)(float, float, const char*)) {
  if (m_nShadowColor == 0) return;
  const uint32_t colour = m_nColor, shadow = m_nShadowColor;
  m_nColor = shadow;
  m_nShadowColor = 0;
  drawingShadow = true;
  (this->*draw)(x + m_fShadowOffsetX, y + m_fShadowOffsetY, text);
  drawingShadow = false;
  // m_nColor and m_nShadowColor must both be put back, as the caller draws the real text with them
  // next.
  m_nColor = colour;
  m_nShadowColor = shadow;
}

void CROMFont::drawString(float x, float y, const char* text) {
  // The shadow comes first so that the text lies over it, and before beginText so that the two
  // passes do not nest their saved states.
  drawShadow(x, y, text, &CROMFont::drawString);
  const STextState state = beginText();
  walk(x, y, text, canDrawText(), true);
  endText(state);
}

// Copies one line at a time into a local buffer, measures it and starts it half its width left of
// x. A line longer than 255 bytes carries on as a further centred line. A run of newlines between
// two lines counts as one, so "a\n\nb" puts b directly under a.
void CROMFont::drawStringC(float x, float y, const char* text) {
  if (text == nullptr) return;
  drawShadow(x, y, text, &CROMFont::drawStringC);
  const STextState state = beginText();
  while (*text) {
    char line[kMaxCentredLine + 1];
    int length = 0;
    while (*text && *text != '\n' && length < kMaxCentredLine) line[length++] = *text++;
    line[length] = 0;
    while (*text == '\n') ++text;
    // The newlines were already removed while splitting, so walk need not look for them.
    walk(x - getTextWidth(line) / 2.0f, y, line, canDrawText(), false);
    y += getLineHeight();
  }
  endText(state);
}

// Wrapping --------------------------------------------------------------------------------

namespace {

// Counts the first pass too, so at most four narrower ones follow.
const int kWrapPasses = 5;

struct SWrapPass {
  float fNarrowest;         // narrowest line wider than 0; negative when none
  const char* szTooLong;    // the word that did not fit (in the copy), or null
};

// Ends the line in place with a temporary zero, then restores the character, because the pass
// still has to read on from there. Empty lines are added too but do not count towards the
// narrowest width.
void addLine(char* copy, int start, int end, CStrList& lines, SWrapPass& pass) {
  const char saved = copy[end];
  copy[end] = 0;
  lines.add(copy + start);
  const float width = gROMFont->getTextWidth(copy + start);
  if (width > 0.0f && (pass.fNarrowest < 0.0f || width < pass.fNarrowest)) pass.fNarrowest = width;
  copy[end] = saved;
}

// One pass over the copy. A word too wide leaves the copy cut after it and names it.
SWrapPass wrapPass(char* copy, CStrList& lines, float maxWidth) {
  // Greedy wrapping: each space, newline or end is a candidate break, and the text from start up
  // to it is measured whole. With room for five equal characters, "aa bb cc" fits up to "aa bb",
  // fails at "aa bb cc", breaks at the second space and goes on with "cc". Empty text gives one
  // empty line.
  SWrapPass pass{-1.0f, nullptr};
  lines.removeAll();
  int start = 0, lastSpace = -1;
  for (int i = 0;; ++i) {
    const char c = copy[i];
    if (c != ' ' && c != '\n' && c != 0) continue;
    copy[i] = 0;
    const float width = gROMFont->getTextWidth(copy + start);
    copy[i] = c;
    // A line exactly maxWidth wide still fits.
    if (width > maxWidth) {
      // With no space to fall back on, the line so far is a single word and cannot be broken.
      if (lastSpace < 0) {
        copy[i] = 0;
        pass.szTooLong = copy + start;
        return pass;
      }
      addLine(copy, start, lastSpace, lines, pass);
      start = lastSpace + 1;
      lastSpace = -1;
      // The loop's increment brings i back to start, so the word that overflowed is measured again
      // as the beginning of the new line.
      i = start - 1;
      continue;
    }
    if (c == 0) {
      addLine(copy, start, i, lines, pass);
      return pass;
    }
    if (c == '\n') {
      addLine(copy, start, i, lines, pass);
      start = i + 1;
      // Forgets the space of the finished line; breaking there later would reach back before
      // start.
      lastSpace = -1;
    } else {
      lastSpace = i;
    }
  }
}

}  // namespace

// Wraps a private copy, since the passes write terminators into it. text must not be null, and
// maxWidth is in the font's current scale.
void wrapText(const char* text, CStrList& lines, float maxWidth) {
  const int length = static_cast<int>(std::strlen(text));
  char* copy = static_cast<char*>(ourMalloc2(length + 1));
  if (copy == nullptr) GTFO("Out of memory");
  std::memcpy(copy, text, length + 1);
  SWrapPass pass = wrapPass(copy, lines, maxWidth);
  if (pass.szTooLong) GTFO("wrapText message string too long: \"%s\"", pass.szTooLong);
  for (int passes = 1; passes < kWrapPasses; ++passes) {
    const float narrower = maxWidth * 0.9f;
    // Stops once the shortest line is at least a fifth of the next width. From 400, the next width
    // is 360 and the limit 72: a 50 wide line causes another pass at 360, after which the limit is
    // 64.8.
    if (pass.fNarrowest < 0.0f || pass.fNarrowest >= 0.2f * narrower) break;
    pass = wrapPass(copy, lines, narrower);
    if (pass.szTooLong) {
      // A narrower pass only evens the lines out: a word that no longer fits keeps the
      // lines of the width that held it.
      std::memcpy(copy, text, length + 1);
      // This width has already held every word, so the result needs no check.
      wrapPass(copy, lines, maxWidth);
      break;
    }
    // Only a width that worked is kept, so a later failure falls back to the last good one.
    maxWidth = narrower;
  }
  ourFree(copy);
}

// The console's built-in ROM font, drawn as textured quads through the render device: it
// needs nothing from the disc, so the disc-error screens can use it when the disc is gone.
// Texts may hold button tokens ("{A}", "{GX}", ...), drawn as the controller button's
// picture in place of the characters.
#pragma once

#include <cstdint>

class CStrList;
struct OSFontHeader;

// The button tokens, as texts embed them.
extern const char* const kWiiDPADUpButton;
extern const char* const kWiiDPADDownButton;
extern const char* const kWiiDPADLeftButton;
extern const char* const kWiiDPADRightButton;
extern const char* const kWiiAButton;
extern const char* const kWiiBButton;
extern const char* const kWii1Button;
extern const char* const kWii2Button;
extern const char* const kWiiPlusButton;
extern const char* const kWiiMinusButton;
extern const char* const kWiiCButton;
extern const char* const kWiiZButton;
extern const char* const kWiiCCAButton;
extern const char* const kWiiCCBButton;
extern const char* const kWiiCCXButton;
extern const char* const kWiiCCYButton;
extern const char* const kWiiCCLButton;
extern const char* const kWiiCCRButton;
extern const char* const kWiiCCZLButton;
extern const char* const kWiiCCZRButton;
extern const char* const kWiiGCAButton;
extern const char* const kWiiGCBButton;
extern const char* const kWiiGCXButton;
extern const char* const kWiiGCYButton;
extern const char* const kWiiGCZButton;
extern const char* const kWiiGCLButton;
extern const char* const kWiiGCRButton;

// The texture holding the button pictures.
extern const char* const kButtonTextureName;

class CROMFont {
 public:
  // Loads the font (init).
  CROMFont();
  // Frees the font data.
  virtual ~CROMFont();
  CROMFont(const CROMFont&) = delete;
  CROMFont& operator=(const CROMFont&) = delete;

  // Loads the font once into the second bank. No memory, or a boot ROM without the font,
  // halts the console with the operating system's fatal screen.
  virtual void init();

  // True when text starts with a button token: the token's rectangle in the button
  // texture (normalised) and the button's scale.
  virtual bool getButtonTex(const char* text, float& s0, float& t0, float& s1, float& t1, float& scale) const;
  // One button centred in the line's height at (x, y); returns its width. measureOnly
  // draws nothing.
  virtual float drawButton(float x, float y, float s0, float t0, float s1, float t1, float scale,
                           bool measureOnly);
  // One glyph cell of the bound sheet at (x, y).
  virtual void drawChar(float x, float y, int sheetX, int sheetY);
  // Text from (x, y), line after line.
  virtual void drawString(float x, float y, const char* text);
  // Each line centred on x; empty lines take no height.
  virtual void drawStringC(float x, float y, const char* text);
  // The widest line's width at the current scale.
  virtual float getTextWidth(const char* text);
  // Line to line distance at the current scale.
  virtual float getLineHeight() const;

  OSFontHeader* m_poFontData;
  float m_fScale;
  uint32_t m_nColor;        // ARGB, alpha in the top byte
  uint32_t m_nShadowColor;  // 0: no shadow
  float m_fOpacity;         // multiplies the colour's alpha
  float m_fShadowOffsetX;
  float m_fShadowOffsetY;
  bool m_bInitialised;

 private:
  // Walks one text: draws when asked (buttons only when no shadow is being drawn) and
  // answers the widest line. With bNewlines off, a newline is an ordinary character.
  float walk(float x, float y, const char* text, bool bDraw, bool bNewlines);
  // The shadow pass of a text, when a shadow colour is set: the same text in the shadow
  // colour, offset, without buttons.
  void drawShadow(float x, float y, const char* text, void (CROMFont::*draw)(float, float, const char*));
  void drawQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                uint32_t colour);
  uint32_t colourWithOpacity(uint32_t colour) const;
};

extern CROMFont* gROMFont;

// Breaks text into lines no wider than maxWidth, at spaces and newlines. When a line comes
// out very short, the text is wrapped again narrower (at most five passes), for lines of
// more even length. A word wider than maxWidth is fatal.
void wrapText(const char* text, CStrList& lines, float maxWidth);

// Tagged text: text with markup in angle brackets that lays itself out in a box of a given
// width. It wraps at white space and after hyphens, takes line breaks and colour changes
// from tags, and shows controller button, stick and arrow icons in the flow of the text;
// the icon for a logical control is the picture of whatever physical control the game
// maps to it.
#pragma once

#include "core/Array.h"
#include "render/BitFont.h"
#include "render/TextureStruct.h"

class String;

enum ETextAlignX : int { eTextAlignX_Left = 0, eTextAlignX_Center = 1, eTextAlignX_Right = 2 };
enum ETextAlignY : int { eTextAlignY_Top = 0, eTextAlignY_Center = 1, eTextAlignY_Bottom = 2 };

// The title font, which tagged text draws with unless told otherwise; the game sets it
// when it loads its fonts.
extern CBitFont* gTitleFont;

struct STagLayoutInfo {
  const char* name;
  int code;
  float width, height;
  float u0, u1, v0, v1;
  unsigned char arrowUp, arrowDown, arrowLeft, arrowRight;
  const char* messageKey;  // empty: the row is an icon
};

class CTaggedTextElement {
 public:
  enum : int { kText = 0, kIcon = 1 };
  static constexpr int kTextSize = 128;

  int x = 0, y = 0;  // while parsing y is unused; position places both
  int width = 0, height = 0;
  int line = 0;
  int kind = kText;
  unsigned int color = 0xFFFFFFFF;
  float opacity = 1.0f;
  CBitFont* font = nullptr;
  unsigned int shadowColor = 0;
  char text[kTextSize] = {};
  textureStruct iconTexture;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  bool arrowUp = false, arrowDown = false, arrowLeft = false, arrowRight = false;
};

class CTaggedTextParser {
 public:
  // The icon texture, shared by every parser.
  static constexpr const char* kWiiControllerIconFilename = "ui\\wii_controller.tga";
  static textureStruct controllerIconsTexture;

  CTaggedTextParser();
  void setDefaults();
  void setFont(CBitFont* font) { m_poFont = font; }
  void setOpacity(float opacity) { m_fOpacity = opacity; }
  // Sets the base and the current colour.
  void setColor(unsigned int color) { m_nBaseColor = m_nCurrentColor = color; }
  void setShadowColor(unsigned int color) { m_nShadowColor = color; }
  void setShadowType(EFontShadowType type) { m_eShadowType = type; }

  // Appends the text's elements laid out for the width; false with the error for an
  // unknown or malformed tag, a tag longer than its buffer, and text that cannot fit.
  bool parse(const char* text, int width, String& error);
  // Places the elements in a box of the width at (x, y) with the alignments.
  void position(int x, int y, int width, ETextAlignX alignX, ETextAlignY alignY);
  void render();
  // Caches the icon texture; fatal when it cannot be loaded.
  static void cache();

  int getElementCount() const { return m_aoElements.n(); }
  const CTaggedTextElement& getElement(int index) const { return m_aoElements[index]; }
  CTaggedTextElement& getElement(int index) { return m_aoElements[index]; }
  // Appends a copy of an element laid out by another parser: a text typed out piece by
  // piece copies its source's elements one at a time.
  void appendElement(const CTaggedTextElement& element);
  // Gives the elements' storage back (setDefaults keeps it for the next text).
  void freeElements() { m_aoElements.allocate(0); }
  unsigned int getCurrentColor() const { return m_nCurrentColor; }
  // The box the placed elements cover together (left, top, right, bottom); false without any.
  bool bCovers(int box[4]) const;

 private:
  struct SBreak;
  bool addTagElement(const char* name, String& error, bool* known);
  void appendIcon(const STagLayoutInfo& row);
  void appendTagText(const char* text);
  void restoreBreak(const SBreak& mark);

  Array<CTaggedTextElement> m_aoElements;
  CBitFont* m_poFont;
  float m_fOpacity;
  unsigned int m_nBaseColor;
  unsigned int m_nCurrentColor;
  unsigned int m_nShadowColor;
  EFontShadowType m_eShadowType;
  int m_nLine;  // the line being filled while parsing
};

// Parses, positions and renders with a default parser on the font; a failed parse shows
// its message at (x, y) in white instead.
void renderTaggedText(const char* text, CBitFont* font, int x, int y, int width, ETextAlignX alignX,
                      ETextAlignY alignY);

namespace TaggedTextGlobals {
// Exports ETextAlignX and ETextAlignY to scripts.
void initClass();
}  // namespace TaggedTextGlobals

extern const STagLayoutInfo kTagButtonLayoutInfo[13];
extern const STagLayoutInfo kTagAxisLayoutInfo[4];
extern const STagLayoutInfo kTagBigArrowLayoutInfo[4];
extern const STagLayoutInfo kTagArrowUpLayoutInfo;
extern const STagLayoutInfo kTagArrowDownLayoutInfo;
extern const STagLayoutInfo kTagArrowLeftLayoutInfo;
extern const STagLayoutInfo kTagArrowRightLayoutInfo;

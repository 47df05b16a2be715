// Bitmap fonts: a ".fnt" text file lists each character's rectangle in one to eight
// texture pages (".tga"), an optional ".kern" file beside it gives kerning pairs.
// Characters are identified by their UTF-8 bytes. Text is drawn as screen-space quads,
// batched per font and flushed when the page changes, the batch fills, or the device ends
// a scene.
#pragma once

#include "render/TextureStruct.h"

#include <cstdint>

class CInStream;
class COutStream;
class CStrList;
class String;
struct SD3DTLVertex;

enum EFontShadowType : int { eFontShadowDrop = 0, eFontShadowOutline = 1 };

struct SKernPair {
  uint32_t code;  // the following character; 0 ends a list
  float amount;   // in space widths
};

struct SChar {
  uint32_t code;  // UTF-8 bytes from the top byte down: 'A' is 0x41000000
  uint16_t x, y;
  uint16_t width, height;
  uint16_t page;
  int16_t yOffset;
  int16_t advance;
  int16_t xOffset;
  float u0, v0, u1, v1;
  const SKernPair* kerning;

  // The kerning amount to the character that starts the text; 0 when none.
  float findKernTo(const char* following) const;
};

// Measures one line of text character by character as it grows: the width equals the
// font's measure of everything added so far. Plain data, so a layout can keep a copy as a
// break point and return to it.
struct STextLineMeasure {
  float width;          // up to and including the last character's advance and spacing
  float lastExtra;      // the last character's extent less its advance
  const SChar* last;    // for the kerning to the next character
  bool any;

  void start() {
    width = lastExtra = 0.0f;
    last = nullptr;
    any = false;
  }
  // The line's width as the font measures it.
  float total(float spacing) const;
};

class CBitFont {
 public:
  static constexpr int kMaxPages = 8;
  static constexpr int kMaxFonts = 20;
  static constexpr int kBatchVertices = 1000;

  // fitText flags.
  enum : int {
    kFitSkipLeadingSpace = 0x01,
    kFitTrimTrailingSpace = 0x02,
    kFitSkipSpaceAfter = 0x04,
    kFitStopAtLineBreak = 0x08,
    kFitCutExactly = 0x10,
    kFitCutWhenNoBreak = 0x20,
    kFitAppend = 0x40,
  };
  // fitText results.
  enum : int { kFitEnded = 0, kFitFull = 1, kFitTooWide = 2, kFitLineBreak = 3 };

  CBitFont();
  virtual ~CBitFont();
  CBitFont(const CBitFont&) = delete;
  CBitFont& operator=(const CBitFont&) = delete;
  virtual float getTextWidth(const char* text) const;
  virtual int getTextHeight(const char* text) const;

  // Reads a font file; false with "%s is corrupt" (and the other load errors), the font
  // left empty. The kerning file is looked for in "data" beside it.
  bool loadFnt(CInStream& stream, const char* name, String& error, CStrList& warnings);
  // Opens the name in "data"; any failure stops the program.
  void loadFnt(const char* name);
  // Frees everything, leaves the global list and resets the fields.
  void kill();
  void reset();
  bool cache(String& error, CStrList& warnings);
  void cacheUngracefully();
  // The texture rectangles of the page's characters that have none, from the page's size
  // in texels and the glyph margins.
  void computeTexCoords(int page, int pageWidth, int pageHeight);

  void setScale(float scale);
  float getScale() const { return m_fScale; }
  int getSpaceWidth() const;
  void setSpaceWidth(int width);
  const SChar* getCharInfo(const char* text) const;
  static int getCharBytes(unsigned char first);
  float getCharWidth(const char* text) const;
  int getCharHeight(const char* text) const;
  // Adds the character at the text to a line measure; returns its byte length.
  int measureChar(STextLineMeasure& line, const char* text) const;
  float getLetterSpacing() const { return m_nLetterSpacing * m_fScale; }

  int drawText(const char* text, int x, int y, unsigned int color, unsigned int shadowColor);
  int drawText(int x, int y, unsigned int color, unsigned int shadowColor, const char* text) {
    return drawText(text, x, y, color, shadowColor);
  }
  int drawTextR(const char* text, int x, int y, unsigned int color, unsigned int shadowColor);
  int drawTextC(const char* text, int x, int y, unsigned int color, unsigned int shadowColor);

  int fitText(const char* source, char* destination, int destinationSize, int maxWidth, int flags,
              int* consumed) const;
  int wrapText(const char* source, char* lines, int lineCount, int stride, int maxWidth) const;
  int wrapText2(const char* source, char* buffer, int bufferSize, int maxWidth) const;

  void flush();
  static void flushAllFonts();
  void selectTexture(int page, int stage);

  // Layout values read by the tagged text and the menus.
  int getCharacterHeight() const { return m_nCharHeight; }
  int getLineHeight() const { return m_nLineHeight; }
  // The unscaled line height setScale scales; a caller that sets its own scaled line
  // height (the dialog boxes) puts the font's back afterwards.
  float getBaseSize() const { return m_fBaseSize; }
  void setLineHeight(int height) { m_nLineHeight = height; }
  int getLineGap() const { return m_nLineGap; }
  int getCharCount() const { return m_nCharCount; }
  const SChar* getChars() const { return m_aoChars; }
  int getWaitingVertices() const { return m_nBatchCount; }
  const SD3DTLVertex* getWaitingQuads() const { return static_cast<const SD3DTLVertex*>(m_pBatch); }
  textureStruct& getPage(int page) { return m_aoPages[page]; }
  EFontShadowType getShadowType() const { return m_eShadowType; }
  void setShadowType(EFontShadowType type) { m_eShadowType = type; }
  int getMemoryUsage() const;

 private:
  bool loadVersionLines(CInStream& stream, int version);
  bool loadVersion1(CInStream& stream);
  bool loadVersion2(CInStream& stream);
  bool loadVersion3(CInStream& stream);
  void loadKerning(const char* name);
  bool allocChars(int count);
  int drawLine(const char* text, float x, float y, unsigned int color);
  void emitQuad(const SChar& c, float penX, float penY, unsigned int color);

  SChar* m_aoChars;
  int m_nCharCount;
  textureStruct m_aoPages[kMaxPages];
  void* m_pBatchAlloc;
  void* m_pBatch;
  int m_nBatchCount;
  int m_nBatchPage;
  int m_nLargestWidth;
  int m_nCharHeight;
  int m_nLineHeight, m_nLetterSpacing, m_nLineGap, m_nShadowX, m_nShadowY;
  int m_nSpaceWidth;
  SKernPair* m_aoKerning;
  bool m_bSetStatesOnFlush;
  int m_nMarginTop, m_nMarginRight, m_nMarginBottom, m_nMarginLeft;
  void* m_poSystemFont;
  bool m_bUseSystemFont;
  float m_fDepth, m_fRhw;
  float m_fScale, m_fBaseSize;
  bool m_bRightToLeft;
  EFontShadowType m_eShadowType;
  bool m_bListed;
};

// The loaded fonts, which flushAllFonts walks.
extern CBitFont* gFontList[CBitFont::kMaxFonts];
extern int gFontCount;

class CBitFontCacheEntry : public CBitFont {
 public:
  int cacheIndex = -1;
  int referenceCount = 0;
  char name[64] = {};
};

// A reference-counted table of 16 fonts by name. This system loads its fonts directly, so
// the game puts nothing in it; the game base still runs it up and down with the other caches.
class CFontCache {
 public:
  static constexpr int kMaxFonts = 16;
  static void init();
  static void kill();
  static void removeUnused();
  static void memoryUsageReport(COutStream& out, bool detailed);
  // A new empty font of no reference in the next entry, as the other caches give theirs;
  // null with "Font cache full. The cache can store a maximum of 16 fonts." when every
  // entry is taken.
  static CBitFontCacheEntry* allocFromCache(String& error);
  static int getUsedCount();
};

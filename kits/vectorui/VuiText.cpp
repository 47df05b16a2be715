// Texts: finding a text's font, converting between UTF-8 and 16-bit texts, and laying
// lines out for measuring and drawing.
#include "kits/vectorui/VuiDraw.h"

#include <cstring>

namespace {

const float kVuiLineSpacing = 1.2f;
const float kVuiTextGutter = 2.0f;
// This sizes the line array on the stack in run(). Text past the 64th line is neither measured nor
// drawn.
const int kVuiMaxTextLines = 64;
// The kit's own font, for texts whose font no movie has: a box per character.
const float kVuiBoxAdvance = 0.6f;
const float kVuiBoxSpace = 0.35f;

}  // namespace

// The mapping comes first: it may replace the name and set the scale and offsets. The shared font
// library is asked next, then the movie's own fonts. When nothing matches, poMovie stays null and
// nFont -1, but a mapping's scale is kept, and the layout applies it to the box font too.
SVuiFontRef vuiFindFont(const CVuiStateBag* states, const CVuiMovieDefImpl* movie, const char* name) {
  SVuiFontRef ref{nullptr, -1, 1.0f, 0.0f, 0.0f};
  if (name == nullptr || name[0] == 0) return ref;
  const char* wanted = name;
  if (states != nullptr && states->fontMap() != nullptr) {
    const GFxFontMap::MapEntry* entry = states->fontMap()->GetFontMapping(name);
    if (entry != nullptr) {
      // Both lookups below use the substitute. The name asked for is not tried again if the
      // substitute is missing.
      wanted = entry->szSubstitute;
      ref.fScale = entry->fScale;
      ref.fOffsetX = entry->fOffsetX;
      ref.fOffsetY = entry->fOffsetY;
    }
  }
  if (states != nullptr && states->fontLib() != nullptr) {
    int index = -1;
    GFxMovieDef* holder = states->fontLib()->FindFont(wanted, index);
    if (holder != nullptr) {
      ref.poMovie = static_cast<const CVuiMovieDefImpl*>(holder);
      ref.nFont = index;
      return ref;
    }
  }
  if (movie != nullptr) {
    const int index = movie->data().findFont(wanted);
    if (index >= 0) {
      ref.poMovie = movie;
      ref.nFont = index;
    }
  }
  return ref;
}

// Reads one character and moves text past it. It moves by at least one byte even on malformed
// input, so loops over it end. The terminator counts as a character too, so callers must test for
// the end first. E2 82 AC gives 2, then 2 << 6 | 2 = 130, then 130 << 6 | 0x2C = 0x20AC.
UInt32 vuiNextCodePoint(const char*& text) {
  const UByte* p = reinterpret_cast<const UByte*>(text);
  UInt32 c = p[0];
  int extra = 0;
  if (c < 0x80) {
    text += 1;
    return c;
  }
  if ((c & 0xE0) == 0xC0) {
    c &= 0x1F;
    extra = 1;
  } else if ((c & 0xF0) == 0xE0) {
    c &= 0x0F;
    extra = 2;
  } else if ((c & 0xF8) == 0xF0) {
    c &= 0x07;
    extra = 3;
  } else {
    text += 1;
    return '?';
  }
  for (int i = 1; i <= extra; ++i) {
    // A terminating zero fails this test as well, so a character cut short by the text's end is
    // not read past it. The byte that fails is not consumed: the next call takes it as a new first
    // byte.
    if ((p[i] & 0xC0) != 0x80) {
      text += i;
      return '?';
    }
    c = c << 6 | (p[i] & 0x3F);
  }
  text += extra + 1;
  return c;
}

// Returns the 16-bit units written, without the terminator. Unless outCount is 0 the result is
// terminated, and what does not fit is cut off.
UPInt vuiUtf8ToUtf16(const char* text, UPInt bytes, char16_t* out, UPInt outCount) {
  if (outCount == 0) return 0;
  UPInt written = 0;
  const char* end = text + bytes;
  while (text < end && *text && written + 1 < outCount) {
    const UInt32 c = vuiNextCodePoint(text);
    if (c >= 0x10000) {
      // A pair needs two units and the terminator after them. With outCount 3 it fits at written 0
      // but not at written 1, and half a pair is never written.
      if (written + 2 >= outCount) break;
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D, its low ten bits 0x200
      // give 0xDE00.
      out[written++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out[written++] = static_cast<char16_t>(c);
    }
  }
  out[written] = 0;
  return written;
}

UPInt vuiUtf16ToUtf8(const char16_t* text, UPInt count, char* out, UPInt outBytes) {
  if (outBytes == 0) return 0;
  UPInt written = 0;
  for (UPInt i = 0; i < count && text[i]; ++i) {
    UInt32 c = text[i];
    // The high half counts only with a low half after it within count. A half on its own becomes
    // '?', since UTF-8 has no form for it.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = '?';
    }
    // The character is built here first, so that one that does not fit is left out whole instead
    // of being cut in the middle.
    char bytes[4];
    int n = 0;
    if (c < 0x80) {
      bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | c >> 6);
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<char>(0xE0 | c >> 12);
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<char>(0xF0 | c >> 18);
      bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    if (written + static_cast<UPInt>(n) + 1 > outBytes) break;
    std::memcpy(out + written, bytes, static_cast<size_t>(n));
    written += static_cast<UPInt>(n);
  }
  out[written] = 0;
  return written;
}

// Layout ------------------------------------------------------------------------------------

// Receives what a laid-out text is made of, in the text's own space.
class IVuiTextSink {
 public:
  virtual ~IVuiTextSink() {}
  virtual void rect(float x, float y, float w, float h) = 0;
  virtual void image(const CVuiBitmap& bitmap, float x, float y, float w, float h) = 0;
};

namespace {

enum EVuiTokenKind { kVuiTokenGlyph, kVuiTokenSpace, kVuiTokenImage, kVuiTokenBreak };

// One step of the scan. nBytes is how far it moves in the source text; the pointers are borrowed
// from the movie's data and the substitutions.
struct SVuiToken {
  EVuiTokenKind eKind;
  int nBytes;
  float fAdvance;
  const SVuiGlyph* poGlyph;
  const CVuiBitmap* poImage;
};

// Splits a text into tokens and lines. Measuring and drawing share run(), so both break lines at
// the same places. The style and substitutions are kept by reference and must outlive the layout.
class CVuiTextLayout {
 public:
  CVuiTextLayout(const SVuiTextStyle& style, const SVuiValue& substitutions)
      : m_oStyle(style), m_oSubstitutions(substitutions), m_poData(nullptr), m_poFont(nullptr) {
    if (style.oFont.poMovie != nullptr && style.oFont.nFont >= 0) {
      m_poData = &style.oFont.poMovie->data();
      m_poFont = &m_poData->aFonts[style.oFont.nFont];
    }
    const float size = style.fSize * style.oFont.fScale;
    // Turns font units into the text's units: size 20 with an em of 1000 gives 0.02, so an advance
    // of 500 is 10 wide. Without a font the unit is the size itself, and the box constants are
    // fractions of it.
    m_fUnit = m_poFont ? size / m_poFont->nEm : size;
    m_fLineHeight = size * kVuiLineSpacing;
  }

  // The first pass finds the lines as byte ranges; the second scans them again and feeds the sink.
  // A null sink stops after measuring. Width is the widest line and height the line count times
  // the line height, both without gutters.
  void run(const char* text, IVuiTextSink* sink, float& width, float& height) {
    struct SLine {
      int nStart, nEnd;
      float fWidth;
    } lines[kVuiMaxTextLines];
    int count = 0;
    const int length = static_cast<int>(std::strlen(text));
    const float room = m_oStyle.w - 2.0f * kVuiTextGutter;
    int start = 0;
    // With <= an empty text still has one line, and a text ending in a break has an empty last
    // one: "a\\n" gives the ranges 0-1 and 2-2.
    while (start <= length && count < kVuiMaxTextLines) {
      int at = start, lastSpace = -1;
      float lineWidth = 0.0f, widthAtSpace = 0.0f;
      int end = length, next = length + 1;
      while (at < length) {
        SVuiToken token = scan(text + at);
        if (token.eKind == kVuiTokenBreak) {
          end = at;
          next = at + token.nBytes;
          break;
        }
        // The first token of a line is taken even when it is wider than the room; otherwise the
        // line would end where it began and the text would never advance. Spaces do not wrap but
        // hang over the edge.
        if (m_oStyle.bWrap && lineWidth > 0.0f && lineWidth + token.fAdvance > room && token.eKind != kVuiTokenSpace) {
          // The line goes back to its last space, which belongs to neither line; + 1 skips it, as
          // a space or tab is one byte. In the box font at size 10 with room 20, "ab cd" reaches
          // 15.5 after the space, and "c" would make 21.5: the first line is "ab", 12 wide, and
          // the next starts at "c".
          if (lastSpace >= 0) {
            end = lastSpace;
            lineWidth = widthAtSpace;
            next = lastSpace + 1;
          } else {
            end = at;
            next = at;
          }
          break;
        }
        if (token.eKind == kVuiTokenSpace) {
          lastSpace = at;
          widthAtSpace = lineWidth;
        }
        lineWidth += token.fAdvance;
        at += token.nBytes;
      }
      lines[count++] = SLine{start, end, lineWidth};
      start = next;
    }
    width = 0.0f;
    for (int i = 0; i < count; ++i)
      if (lines[i].fWidth > width) width = lines[i].fWidth;
    height = count * m_fLineHeight;
    if (sink == nullptr) return;
    float boxX = m_oStyle.x, boxW = m_oStyle.w;
    // The box takes the width of the text and keeps its centre, its right edge or else its left
    // edge. With x 10, w 100 and a fitted width of 40, x becomes 40 for centre and 70 for right.
    if (m_oStyle.eAutoSize != kVuiAutoSizeNone) {
      const float fitted = width + 2.0f * kVuiTextGutter;
      if (m_oStyle.eAutoSize == kVuiAutoSizeCenter) boxX += (boxW - fitted) * 0.5f;
      else if (m_oStyle.eAutoSize == kVuiAutoSizeRight) boxX += boxW - fitted;
      boxW = fitted;
    }
    for (int i = 0; i < count; ++i) {
      float x = boxX + kVuiTextGutter;
      // Negative when a line is wider than the box: a centred line then sticks out on both sides,
      // a right-aligned one on the left.
      const float spare = boxW - 2.0f * kVuiTextGutter - lines[i].fWidth;
      if (m_oStyle.eAlign == kVuiAlignCenter) x += spare * 0.5f;
      else if (m_oStyle.eAlign == kVuiAlignRight) x += spare;
      const float top = m_oStyle.y + kVuiTextGutter + i * m_fLineHeight;
      for (int at = lines[i].nStart; at < lines[i].nEnd;) {
        SVuiToken token = scan(text + at);
        emit(token, x, top, sink);
        x += token.fAdvance;
        at += token.nBytes;
      }
    }
  }

 private:
  // Reads the token at p without changing the layout, so the second pass gets the same tokens as
  // the first.
  SVuiToken scan(const char* p) const {
    SVuiToken token{kVuiTokenGlyph, 1, 0.0f, nullptr, nullptr};
    if (*p == '\n' || *p == '\r') {
      token.eKind = kVuiTokenBreak;
      token.nBytes = p[0] == '\r' && p[1] == '\n' ? 2 : 1;
      return token;
    }
    if (*p == '<') {
      const CVuiArray* list = m_oSubstitutions.array();
      for (int i = 0; list != nullptr && i < list->size(); ++i) {
        SVuiValue tag, picture;
        vuiGetMember(list->at(i), "subString", tag);
        vuiGetMember(list->at(i), "image", picture);
        const size_t length = std::strlen(tag.string());
        // An empty tag would match everywhere and move the scan by no bytes, so run() would never
        // end.
        if (!tag.isString() || length == 0 || std::strncmp(p, tag.string(), length) != 0) continue;
        if (picture.isObject() && picture.poNode->kind() == kVuiNodeBitmap) {
          token.eKind = kVuiTokenImage;
          token.nBytes = static_cast<int>(length);
          token.poImage = static_cast<const CVuiBitmap*>(picture.poNode);
          const SVuiBitmapDef& def = token.poImage->movie()->data().aBitmaps[token.poImage->index()];
          const float size = m_oStyle.fSize;
          // Pictures are as high as the text size and keep their proportions: 64x32 at size 16 is
          // 32 wide. A height of 0 gives a square instead of a division by zero.
          token.fAdvance = def.nHeight > 0 ? size * def.nWidth / def.nHeight : size;
          return token;
        }
      }
    }
    const char* next = p;
    const UInt32 code = vuiNextCodePoint(next);
    token.nBytes = static_cast<int>(next - p);
    if (code == ' ' || code == '\t') token.eKind = kVuiTokenSpace;
    if (m_poFont != nullptr) {
      token.poGlyph = findGlyph(code);
      // A missing character borrows the glyph of '?'. A missing space does not: it gets 0.3 em
      // below. A missing tab takes the width of '?' but is still a space, so emit() draws nothing.
      if (token.poGlyph == nullptr && code != ' ') token.poGlyph = findGlyph('?');
      token.fAdvance = token.poGlyph ? token.poGlyph->nAdvance * m_fUnit : m_poFont->nEm * 0.3f * m_fUnit;
    } else {
      token.fAdvance = (token.eKind == kVuiTokenSpace ? kVuiBoxSpace : kVuiBoxAdvance) * m_fUnit;
    }
    return token;
  }

  const SVuiGlyph* findGlyph(UInt32 code) const {
    for (int i = 0; i < m_poFont->nGlyphs; ++i) {
      const SVuiGlyph& glyph = m_poData->aGlyphs[m_poFont->nFirstGlyph + i];
      if (glyph.nCode == code) return &glyph;
    }
    return nullptr;
  }

  void emit(const SVuiToken& token, float x, float top, IVuiTextSink* sink) const {
    if (token.eKind == kVuiTokenImage) {
      sink->image(*token.poImage, x, top, token.fAdvance, m_oStyle.fSize);
      return;
    }
    if (token.eKind != kVuiTokenGlyph) return;
    if (m_poFont == nullptr) {
      // The box is narrower than its advance of 0.6, which leaves a gap between neighbours: at
      // size 20 it is 9 wide in a step of 12.
      sink->rect(x + 0.05f * m_fUnit, top + 0.2f * m_fUnit, 0.45f * m_fUnit, 0.7f * m_fUnit);
      return;
    }
    if (token.poGlyph == nullptr) return;
    // The mapping's offsets are fractions of the em. They become font units here because m_fUnit
    // scales them together with the rectangle.
    const float dx = m_oStyle.oFont.fOffsetX * m_poFont->nEm;
    const float dy = m_oStyle.oFont.fOffsetY * m_poFont->nEm;
    for (int r = 0; r < token.poGlyph->nRects; ++r) {
      const SVuiGlyphRect& rect = m_poData->aGlyphRects[token.poGlyph->nFirstRect + r];
      sink->rect(x + (rect.x + dx) * m_fUnit, top + (rect.y + dy) * m_fUnit, rect.w * m_fUnit, rect.h * m_fUnit);
    }
  }

  const SVuiTextStyle& m_oStyle;
  const SVuiValue& m_oSubstitutions;
  const CVuiMovieData* m_poData;
  const SVuiFontDef* m_poFont;
  float m_fUnit;
  float m_fLineHeight;
};

}  // namespace

void vuiMeasureText(const SVuiTextStyle& style, const char* utf8, const SVuiValue& substitutions, float& width,
                    float& height) {
  CVuiTextLayout layout(style, substitutions);
  layout.run(utf8 ? utf8 : "", nullptr, width, height);
}

namespace {

// Passes the layout's pieces to the drawer with the matrix and colours of one text. It borrows
// them all, so it must not outlive the call that made it.
class CVuiDrawingSink : public IVuiTextSink {
 public:
  CVuiDrawingSink(CVuiDrawer& drawer, const float m[6], const SVuiColourTransform& cx, UInt32 colour)
      : m_oDrawer(drawer), m_poMatrix(m), m_oCx(cx), m_nColour(colour) {}
  void rect(float x, float y, float w, float h) override { m_oDrawer.fillRect(m_poMatrix, x, y, w, h, m_nColour, m_oCx); }
  void image(const CVuiBitmap& bitmap, float x, float y, float w, float h) override {
    m_oDrawer.bitmap(m_poMatrix, bitmap.movie()->data().aBitmaps[bitmap.index()], x, y, w, h, m_oCx);
  }

 private:
  CVuiDrawer& m_oDrawer;
  const float* m_poMatrix;
  const SVuiColourTransform& m_oCx;
  UInt32 m_nColour;
};

}  // namespace

void CVuiDrawer::text(const float m[6], const SVuiColourTransform& cx, const SVuiTextStyle& style, const char* utf8,
                      const SVuiValue& substitutions) {
  CVuiTextLayout layout(style, substitutions);
  CVuiDrawingSink sink(*this, m, cx, style.nColour);
  float width = 0.0f, height = 0.0f;
  // Its pieces make one text for the host's listener.
  m_bInText = true;
  // Cleared before the layout runs, because afterwards it decides whether the text is reported at
  // all; a value left from an earlier text would report this one wrongly.
  m_bTextShown = false;
  layout.run(utf8 ? utf8 : "", &sink, width, height);
  m_bInText = false;
  if (m_bTextShown) noteDrawn(true, m_afTextBox, utf8 ? utf8 : "", false);
}

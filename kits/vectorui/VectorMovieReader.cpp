/*
 * Turns the bytes of a movie file into a filled CVuiMovieData and answers name and frame lookups
 * on the result. Unpacking comes first: it checks the magic and yields the body, either in place
 * inside the file or inflated into a block from the heap. The body is then parsed front to back
 * through a bounded byte reader whose failure flag sticks, and the sections fill flat arrays in
 * which an owner keeps a first index and a count. Later sections check their indices against
 * arrays filled by earlier ones, so the section order matters. A failure stops the parse and
 * leaves one line of text in the caller's reason buffer.
 */
#include "kits/vectorui/VectorMovieReader.h"

#include <zlib.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The attribute has the compiler check the arguments against the format: parameter 3 is the format
// and the variable arguments begin at 4.
void failWith(char* reason, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void failWith(char* reason, int size, const char* format, ...) {
  // A caller that wants no message may pass a null buffer or a size of 0. Failure itself is
  // reported by the return values, so nothing is lost but the text.
  if (reason == nullptr || size <= 0) return;
  va_list args;
  va_start(args, format);
  // Cuts the message to fit the buffer and always terminates it, as size is at least 1 here.
  vsnprintf(reason, static_cast<size_t>(size), format, args);
  va_end(args);
}

// Little-endian fields from a bounded block; the first read past the end fails and every
// later read answers 0.
class CVuiByteReader {
 public:
  // The block is borrowed, not copied, so it must outlive the reader.
  CVuiByteReader(const UByte* data, UPInt size) : m_po(data), m_nSize(size), m_nAt(0), m_bFailed(false) {}
  bool failed() const { return m_bFailed; }
  // Where the next read starts. A failed read does not move it, so after a failure it still points
  // at the field that did not fit.
  UPInt at() const { return m_nAt; }
  UPInt left() const { return m_nSize - m_nAt; }
  // The gate in front of the reads. It compares with what is left instead of adding to the
  // position, so a huge count cannot wrap around and pass. Once it has failed it refuses even a
  // request for 0 bytes.
  bool has(UPInt bytes) {
    if (m_bFailed || bytes > left()) {
      m_bFailed = true;
      return false;
    }
    return true;
  }
  UByte u8() { return has(1) ? m_po[m_nAt++] : 0; }
  UInt16 u16() {
    if (!has(2)) return 0;
    UInt16 v = static_cast<UInt16>(m_po[m_nAt] | m_po[m_nAt + 1] << 8);
    m_nAt += 2;
    return v;
  }
  UInt32 u32() {
    if (!has(4)) return 0;
    // Each byte is widened to UInt32 before its shift; a plain int would have the top byte shifted
    // into its sign bit. Bytes 00 10 00 00 give 0x1000, or 4096.
    UInt32 v = static_cast<UInt32>(m_po[m_nAt]) | static_cast<UInt32>(m_po[m_nAt + 1]) << 8 |
               static_cast<UInt32>(m_po[m_nAt + 2]) << 16 | static_cast<UInt32>(m_po[m_nAt + 3]) << 24;
    m_nAt += 4;
    return v;
  }
  float f32() {
    UInt32 bits = u32();
    float v;
    // Copies the bit pattern, since reading the integer through a float pointer would break the
    // aliasing rules. The result may be infinite or NaN, so callers check it.
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double f64() {
    // The low half is stored first. The halves are read in two statements because the operands of
    // one expression could be evaluated in either order.
    UInt64 lo = u32();
    UInt64 hi = u32();
    UInt64 bits = hi << 32 | lo;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Hands out a pointer into the block itself and steps over the bytes. Null means the reader has
  // failed; a count of 0 on a healthy reader succeeds.
  const UByte* bytes(UPInt count) {
    if (!has(count)) return nullptr;
    const UByte* p = m_po + m_nAt;
    m_nAt += count;
    return p;
  }

 private:
  const UByte* m_po;
  UPInt m_nSize;
  UPInt m_nAt;
  bool m_bFailed;
};

// Reads one movie body; each step checks what it read before the next relies on it.
class CVuiBodyReader {
 public:
  CVuiBodyReader(const UByte* body, UPInt size, CVuiMovieData& data, char* reason, int reasonSize)
      : m_oIn(body, size), m_oData(data), m_szReason(reason), m_nReasonSize(reasonSize) {}

  bool read() {
    // The steps run in the order of the body, and the first false skips the rest. Definitions need
    // the strings and bitmaps, symbols need the definitions, and instances runs once every index
    // it follows has been checked.
    return header() && strings() && fonts() && bitmaps() && definitions() && symbols() && instances() && end();
  }

 private:
  // Writes the message and answers false, so a step can return it directly. If the reader has run
  // out, truncation takes the place of the caller's wording and what only names the section; the
  // offset counts from the start of the body, not of the file.
  bool fail(const char* what) {
    if (m_oIn.failed()) failWith(m_szReason, m_nReasonSize, "truncated at byte %lu (%s)",
                                 static_cast<unsigned long>(m_oIn.at()), what);
    else failWith(m_szReason, m_nReasonSize, "%s", what);
    return false;
  }
  // The format is parameter 2 because the hidden this counts as the first. The finished text goes
  // on to fail, which prints it through "%s", so a percent sign in it is not read as a format
  // again.
  __attribute__((format(printf, 2, 3))) bool failf(const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return fail(text);
  }
  // Answers true while no read has run past the end, so it chains with the other checks by &&.
  // Steps call it before judging values, because a field that could not be read looks like a real
  // 0.
  bool truncated(const char* what) { return m_oIn.failed() ? fail(what) : true; }
  // A count, read as u16, that must not pass the limit and whose records (at least
  // minBytes each) must fit in what is left.
  bool count(int& n, int limit, UPInt minBytes, const char* what) {
    n = m_oIn.u16();
    if (m_oIn.failed()) return fail(what);
    if (n > limit) return failf("%u entries where at most %u fit", static_cast<unsigned>(n), static_cast<unsigned>(limit));
    // Tested before anything is reserved or looped over, so a short body cannot claim a large
    // table. With 100 labels of 4 bytes, 399 bytes left is refused and 400 is accepted.
    if (static_cast<UPInt>(n) * minBytes > m_oIn.left()) {
      // Asks for one byte more than is left purely to set the failure flag, so that fail reports a
      // truncation with its offset.
      m_oIn.has(m_oIn.left() + 1);
      return fail(what);
    }
    return true;
  }
  // With optional set, kVuiNone passes as "no string"; otherwise it is rejected like any other
  // index past the table. Later lookups use the stored indices without checking them again.
  bool stringIndex(UInt16 index, bool optional, const char* what) {
    if (optional && index == kVuiNone) return true;
    if (index >= m_oData.stringCount()) {
      char text[160];
      snprintf(text, sizeof text, "%s names string %u of %d", what, index, m_oData.stringCount());
      return fail(text);
    }
    return true;
  }
  bool finite(float v, const char* what) {
    if (std::isfinite(v)) return true;
    char text[160];
    snprintf(text, sizeof text, "%s is not a number", what);
    return fail(text);
  }
  bool noRoom() { return fail("no room in the kit's heap for the movie"); }

  bool header() {
    m_oData.nVersion = m_oIn.u16();
    UInt16 flags = m_oIn.u16();
    m_oData.fStageWidth = m_oIn.f32();
    m_oData.fStageHeight = m_oIn.f32();
    m_oData.fFrameRate = m_oIn.f32();
    m_oData.nBackground = m_oIn.u32();
    // Comes before the range checks: a truncated header reads as zeros and would otherwise be
    // reported as version 0.
    if (m_oIn.failed()) return fail("header");
    if (m_oData.nVersion < kVuiOldestVersion || m_oData.nVersion > kVuiVersion)
      return failf("version %u (this kit reads %u to %u)", m_oData.nVersion, kVuiOldestVersion, kVuiVersion);
    if (flags != 0) return failf("unknown flags 0x%x", flags);
    // Written as a negated "in range" test so that NaN is refused too: every comparison with NaN
    // is false, and the negation turns that into a failure.
    if (!(m_oData.fStageWidth > 0.0f && m_oData.fStageWidth <= kVuiMaxStageSize && m_oData.fStageHeight > 0.0f &&
          m_oData.fStageHeight <= kVuiMaxStageSize))
      return fail("stage size out of range");
    if (!(m_oData.fFrameRate >= kVuiMinFrameRate && m_oData.fFrameRate <= kVuiMaxFrameRate))
      return fail("frame rate out of range");
    return true;
  }

  // Packs the strings end to end in aChars, each with a terminator, and notes where each one
  // starts. "ab" and "c" become a b 0 c 0 with starts 0 and 3.
  bool strings() {
    int n = 0;
    if (!count(n, kVuiMaxStrings, 2, "string table")) return false;
    if (!m_oData.aStringStarts.reserve(n)) return noRoom();
    for (int i = 0; i < n; ++i) {
      UInt16 length = m_oIn.u16();
      if (length > kVuiMaxStringBytes) return failf("string %u is %u bytes long", static_cast<unsigned>(i), length);
      const UByte* chars = m_oIn.bytes(length);
      // Also catches a length that could not be read: it came back as 0, but the failed reader
      // refuses even an empty request.
      if (chars == nullptr) return fail("string table");
      // The lookups compare with strcmp, which would stop at an embedded zero and take the string
      // for a shorter one.
      for (UInt16 c = 0; c < length; ++c)
        if (chars[c] == 0) return failf("string %u holds a zero byte", static_cast<unsigned>(i));
      const int start = m_oData.aChars.size();
      // Room for the characters and the terminator is reserved here, which is why the push_back
      // calls below go unchecked.
      if (!m_oData.aStringStarts.push_back(start) || !m_oData.aChars.reserve(start + length + 1)) return noRoom();
      for (UInt16 c = 0; c < length; ++c) m_oData.aChars.push_back(static_cast<char>(chars[c]));
      m_oData.aChars.push_back(0);
    }
    return true;
  }

  bool fonts() {
    int n = 0;
    // Eight bytes is a font with no glyphs: name, em, ascent and glyph count, two bytes each.
    if (!count(n, kVuiMaxFonts, 8, "font table")) return false;
    for (int i = 0; i < n; ++i) {
      SVuiFontDef font{};
      font.nName = m_oIn.u16();
      font.nEm = m_oIn.u16();
      font.nAscent = m_oIn.u16();
      int glyphs = 0;
      if (!truncated("font") || !stringIndex(font.nName, false, "a font")) return false;
      // Glyph rectangles are stored as single bytes, so an em of at most 255 keeps its whole
      // height within their reach.
      if (font.nEm == 0 || font.nEm > 255 || font.nAscent > font.nEm) return fail("font em or ascent out of range");
      if (!count(glyphs, kVuiMaxGlyphs, 5, "glyphs")) return false;
      // Taken before the glyphs are appended. A font's glyphs then sit together at nFirstGlyph,
      // and each glyph's rectangles do the same in aGlyphRects.
      font.nFirstGlyph = m_oData.aGlyphs.size();
      font.nGlyphs = glyphs;
      for (int g = 0; g < glyphs; ++g) {
        SVuiGlyph glyph{};
        glyph.nCode = m_oIn.u16();
        glyph.nAdvance = m_oIn.u16();
        glyph.nRects = m_oIn.u8();
        if (!truncated("glyph")) return false;
        // An advance may be up to four ems: with an em of 200, 800 passes and 801 fails.
        if (glyph.nRects > kVuiMaxGlyphRects || glyph.nAdvance > 4 * font.nEm) return fail("glyph out of range");
        glyph.nFirstRect = m_oData.aGlyphRects.size();
        for (int r = 0; r < glyph.nRects; ++r) {
          SVuiGlyphRect rect;
          rect.x = m_oIn.u8();
          rect.y = m_oIn.u8();
          rect.w = m_oIn.u8();
          rect.h = m_oIn.u8();
          if (!truncated("glyph rectangles")) return false;
          if (!m_oData.aGlyphRects.push_back(rect)) return noRoom();
        }
        if (!m_oData.aGlyphs.push_back(glyph)) return noRoom();
      }
      if (!m_oData.aFonts.push_back(font)) return noRoom();
    }
    return true;
  }

  bool bitmaps() {
    int n = 0;
    if (!count(n, kVuiMaxBitmaps, 4, "bitmap table")) return false;
    for (int i = 0; i < n; ++i) {
      SVuiBitmapDef bitmap{};
      bitmap.nName = m_oIn.u16();
      bitmap.nFile = m_oIn.u16();
      if (!truncated("bitmap") || !stringIndex(bitmap.nName, false, "a bitmap") ||
          !stringIndex(bitmap.nFile, false, "a bitmap's file"))
        return false;
      if (!m_oData.aBitmaps.push_back(bitmap)) return noRoom();
    }
    return true;
  }

  // Reads the component record that each definition carries, even one whose kind is
  // kVuiComponentNone, and holds them all to the same checks.
  bool component(SVuiComponentDef& c) {
    c.eKind = m_oIn.u8();
    c.fWidth = m_oIn.f32();
    c.fRowHeight = m_oIn.f32();
    c.nVisibleRows = m_oIn.u16();
    c.nFont = m_oIn.u16();
    c.fTextSize = m_oIn.f32();
    c.nTextColour = m_oIn.u32();
    c.nHighlightColour = m_oIn.u32();
    c.nDisabledColour = m_oIn.u32();
    c.nBackColour = m_oIn.u32();
    c.fMinimum = m_oIn.f32();
    c.fMaximum = m_oIn.f32();
    c.fStep = m_oIn.f32();
    // A version 1 record ends before the icon fields, so they start as "none". Left at 0 they
    // would name the first string.
    c.nIconSymbol = c.nIconProperty = kVuiNone;
    if (m_oData.nVersion >= 2) {
      c.nIconSymbol = m_oIn.u16();
      c.nIconProperty = m_oIn.u16();
    }
    if (!truncated("component")) return false;
    if (c.eKind >= kVuiComponentKindCount) return failf("component kind %u", c.eKind);
    if (!stringIndex(c.nFont, true, "a component's font") || !stringIndex(c.nIconSymbol, true, "a component's icons") ||
        !stringIndex(c.nIconProperty, true, "a component's icon property"))
      return false;
    // Must come before the range checks below: those are plain comparisons, and a NaN would slip
    // through them as false.
    if (!finite(c.fWidth, "component width") || !finite(c.fRowHeight, "row height") ||
        !finite(c.fTextSize, "text size") || !finite(c.fMinimum, "minimum") || !finite(c.fMaximum, "maximum") ||
        !finite(c.fStep, "step"))
      return false;
    if (c.nVisibleRows > 64 || c.fRowHeight < 0.0f || c.fTextSize < 0.0f || c.fMaximum < c.fMinimum ||
        c.fStep < 0.0f)
      return fail("component values out of range");
    return true;
  }

  bool items(SVuiClipDef& def) {
    int n = 0;
    if (!count(n, kVuiMaxItems, 19, "items")) return false;
    def.nFirstItem = m_oData.aItems.size();
    def.nItems = n;
    for (int i = 0; i < n; ++i) {
      SVuiItemDef item{};
      item.eKind = m_oIn.u8();
      // The bitmap index comes before the rectangle, while the colour and thickness follow it. An
      // unknown kind is read as if it were a fill and is rejected once the truncation check has
      // passed.
      if (item.eKind == kVuiItemBitmap) item.nBitmap = m_oIn.u16();
      item.x = m_oIn.f32();
      item.y = m_oIn.f32();
      item.w = m_oIn.f32();
      item.h = m_oIn.f32();
      if (item.eKind != kVuiItemBitmap) item.nColour = m_oIn.u32();
      if (item.eKind == kVuiItemLine) item.fThickness = m_oIn.f32();
      if (!truncated("item")) return false;
      if (item.eKind >= kVuiItemKindCount) return failf("item kind %u", item.eKind);
      if (item.eKind == kVuiItemBitmap && item.nBitmap >= m_oData.aBitmaps.size())
        return failf("item names bitmap %u of %u", item.nBitmap, static_cast<unsigned>(m_oData.aBitmaps.size()));
      // Thickness is checked for all kinds; items that store none keep the 0 from their
      // initialisation and pass.
      if (!finite(item.x, "item x") || !finite(item.y, "item y") || !finite(item.w, "item width") ||
          !finite(item.h, "item height") || !finite(item.fThickness, "line thickness"))
        return false;
      if (!m_oData.aItems.push_back(item)) return noRoom();
    }
    return true;
  }

  bool children(SVuiClipDef& def) {
    int n = 0;
    // A clip child is the shorter kind, at 30 + 2 = 32 bytes against 53 for a text.
    if (!count(n, kVuiMaxChildren, kVuiChildBytes + kVuiChildClipBytes, "children")) return false;
    def.nFirstChild = m_oData.aChildren.size();
    def.nChildren = n;
    for (int i = 0; i < n; ++i) {
      SVuiChildDef child{};
      child.eKind = m_oIn.u8();
      child.nName = m_oIn.u16();
      // Depth is signed in the file, so the 16 bits are reinterpreted: 0xFFFF becomes -1.
      child.nDepth = static_cast<int16_t>(m_oIn.u16());
      child.x = m_oIn.f32();
      child.y = m_oIn.f32();
      child.fRotation = m_oIn.f32();
      child.fXScale = m_oIn.f32();
      child.fYScale = m_oIn.f32();
      child.fAlpha = m_oIn.f32();
      child.bVisible = m_oIn.u8() != 0;
      // Fields the child's kind does not store must read as "none", since 0 is a valid definition
      // or string index.
      child.nDef = kVuiNone;
      child.nFont = kVuiNone;
      child.nText = kVuiNone;
      if (child.eKind == kVuiChildClip) {
        child.nDef = m_oIn.u16();
      } else if (child.eKind == kVuiChildText) {
        child.nFont = m_oIn.u16();
        child.fSize = m_oIn.f32();
        child.nColour = m_oIn.u32();
        child.eAlign = m_oIn.u8();
        child.eAutoSize = m_oIn.u8();
        child.nFlags = m_oIn.u8();
        child.fWidth = m_oIn.f32();
        child.fHeight = m_oIn.f32();
        child.nText = m_oIn.u16();
      }
      if (!truncated("child")) return false;
      if (child.eKind >= kVuiChildKindCount) return failf("child kind %u", child.eKind);
      if (!stringIndex(child.nName, false, "a child")) return false;
      if (!finite(child.x, "child x") || !finite(child.y, "child y") || !finite(child.fRotation, "rotation") ||
          !finite(child.fXScale, "x scale") || !finite(child.fYScale, "y scale") || !finite(child.fAlpha, "alpha"))
        return false;
      if (child.eKind == kVuiChildText) {
        if (!stringIndex(child.nFont, true, "a text's font") || !stringIndex(child.nText, true, "a text")) return false;
        if (!finite(child.fSize, "text size") || !finite(child.fWidth, "text width") ||
            !finite(child.fHeight, "text height"))
          return false;
        if (child.eAlign >= kVuiAlignCount || child.eAutoSize >= kVuiAutoSizeCount ||
            (child.nFlags & ~kVuiTextFlagMask) != 0 || child.fSize < 0.0f || child.fSize > 512.0f)
          return fail("text settings out of range");
      }
      // Definitions are checked once all are read: a child may name a later one.
      if (!m_oData.aChildren.push_back(child)) return noRoom();
    }
    return true;
  }

  // Needs def.nFrames already set. Label frames count from 0, so a clip of 10 frames accepts 0 to
  // 9.
  bool labels(SVuiClipDef& def) {
    int n = 0;
    if (!count(n, kVuiMaxLabels, 4, "labels")) return false;
    def.nFirstLabel = m_oData.aLabels.size();
    def.nLabels = n;
    for (int i = 0; i < n; ++i) {
      SVuiLabelDef label;
      label.nFrame = m_oIn.u16();
      label.nName = m_oIn.u16();
      if (!truncated("label") || !stringIndex(label.nName, false, "a label")) return false;
      if (label.nFrame >= def.nFrames) return failf("label at frame %u of %u", label.nFrame, def.nFrames);
      if (!m_oData.aLabels.push_back(label)) return noRoom();
    }
    return true;
  }

  // Needs nFrames and nChildren of the definition, so it runs after children. functionCount is an
  // upper bound on the action numbers; the caller passes the format's limit, as the real count is
  // not yet known.
  bool frames(SVuiClipDef& def, int functionCount) {
    int n = 0;
    // Seven bytes is a record without sets: frame 2, stop 1, action 2 and set count 2.
    if (!count(n, kVuiMaxFrames, 7, "frame records")) return false;
    def.nFirstFrame = m_oData.aFrames.size();
    def.nFrameRecords = n;
    // Starts below 0 so that a first record for frame 0 counts as being in order.
    int previous = -1;
    for (int i = 0; i < n; ++i) {
      SVuiFrameDef frame{};
      frame.nFrame = m_oIn.u16();
      frame.bStop = m_oIn.u8() != 0;
      frame.nAction = m_oIn.u16();
      int sets = 0;
      if (!truncated("frame record")) return false;
      if (frame.nFrame >= def.nFrames) return failf("frame record for frame %u of %u", frame.nFrame, def.nFrames);
      // In frame order, one record a frame: the player finds them by binary search.
      if (static_cast<int>(frame.nFrame) <= previous) return fail("frame records out of order");
      previous = frame.nFrame;
      if (frame.nAction != kVuiNone && frame.nAction >= functionCount)
        return failf("frame action %u of %u functions", frame.nAction, static_cast<unsigned>(functionCount));
      if (!count(sets, kVuiMaxFrameSets, kVuiFrameSetBytes, "frame sets")) return false;
      frame.nFirstSet = m_oData.aSets.size();
      frame.nSets = sets;
      for (int s = 0; s < sets; ++s) {
        SVuiFrameSet set;
        set.nTarget = m_oIn.u16();
        set.eProperty = m_oIn.u8();
        set.fValue = m_oIn.f32();
        if (!truncated("frame set")) return false;
        // A target is the child's position within this definition, not an index into aChildren.
        // kVuiNone stands for the clip itself.
        if (set.nTarget != kVuiNone && set.nTarget >= def.nChildren)
          return failf("frame set on child %u of %u", set.nTarget, static_cast<unsigned>(def.nChildren));
        if (set.eProperty >= kVuiPropertyCount) return failf("frame set of property %u", set.eProperty);
        if (!finite(set.fValue, "frame set value")) return false;
        if (!m_oData.aSets.push_back(set)) return noRoom();
      }
      if (!m_oData.aFrames.push_back(frame)) return noRoom();
    }
    return true;
  }

  // Reads one operand and, for a member, the two below it, appending them to aOperands after its
  // own parts. index receives the position of the operand itself. A parent therefore lies behind
  // its children: a member of a path and a string is stored as path, string, member, and index
  // names the third.
  bool operand(int depth, int& index) {
    // Bounds the recursion before another byte is read. The outermost operand is at depth 0, so
    // four members may nest with plain operands at depth 4, and a fifth level is refused.
    if (depth > kVuiMaxOperandDepth) return fail("operands nested too deep");
    SVuiOperand op{};
    op.eKind = m_oIn.u8();
    // -1 marks "no child"; 0 would be a real position in aOperands.
    op.nLeft = op.nRight = -1;
    switch (op.eKind) {
      case kVuiOperandNumber:
        op.fNumber = m_oIn.f64();
        if (!truncated("operand")) return false;
        if (!std::isfinite(op.fNumber)) return fail("a number operand is not a number");
        break;
      case kVuiOperandString:
      case kVuiOperandPath:
        op.nIndex = m_oIn.u16();
        if (!truncated("operand") || !stringIndex(op.nIndex, false, "an operand")) return false;
        break;
      case kVuiOperandBitmap:
        op.nIndex = m_oIn.u16();
        if (!truncated("operand")) return false;
        if (op.nIndex >= m_oData.aBitmaps.size()) return failf("operand names bitmap %u of %u", op.nIndex,
                                                               static_cast<unsigned>(m_oData.aBitmaps.size()));
        break;
      case kVuiOperandArg:
      case kVuiOperandRegister:
        op.nSmall = m_oIn.u8();
        if (!truncated("operand")) return false;
        if (op.nSmall >= (op.eKind == kVuiOperandArg ? kVuiMaxArgs : kVuiMaxRegisters))
          return failf("operand slot %u out of range", op.nSmall);
        break;
      case kVuiOperandMember:
        // The indices land in the local op, not in an array element, so growth of aOperands during
        // the recursion cannot leave a dangling reference.
        if (!operand(depth + 1, op.nLeft) || !operand(depth + 1, op.nRight)) return false;
        break;
      case kVuiOperandUndefined:
      case kVuiOperandNull:
      case kVuiOperandFalse:
      case kVuiOperandTrue:
      case kVuiOperandThis:
        // These kinds have no payload, yet the check matters: a kind byte past the end reads as 0,
        // which is kVuiOperandUndefined.
        if (!truncated("operand")) return false;
        break;
      default:
        if (!truncated("operand")) return false;
        return failf("operand kind %u", op.eKind);
    }
    index = m_oData.aOperands.size();
    if (!m_oData.aOperands.push_back(op)) return noRoom();
    return true;
  }

  // Reads the functions of one definition with their actions and operands. Frame records and load
  // callbacks refer to functions within the same definition, so names are not compared across
  // definitions.
  bool functions(SVuiClipDef& def) {
    int n = 0;
    if (!count(n, kVuiMaxFunctions, 4, "functions")) return false;
    def.nFirstFunction = m_oData.aFunctions.size();
    def.nFunctions = n;
    for (int i = 0; i < n; ++i) {
      SVuiFunctionDef function{};
      function.nName = m_oIn.u16();
      int actions = 0;
      if (!truncated("function") || !stringIndex(function.nName, false, "a function")) return false;
      if (!count(actions, kVuiMaxActions, 2, "actions")) return false;
      function.nFirstAction = m_oData.aActions.size();
      function.nActions = actions;
      for (int a = 0; a < actions; ++a) {
        SVuiActionDef action{};
        action.eOpcode = m_oIn.u8();
        action.nOperands = m_oIn.u8();
        if (!truncated("action")) return false;
        if (action.eOpcode >= kVuiOpcodeCount) return failf("opcode %u", action.eOpcode);
        // The opcode was range-checked just above, which keeps this table lookup in bounds. The
        // pair holds the fewest and the most operands.
        const UByte* range = kVuiOpcodeOperands[action.eOpcode];
        if (action.nOperands < range[0] || action.nOperands > range[1])
          return failf("opcode %u with %u operands", action.eOpcode, action.nOperands);
        // Only the outermost operands are listed in aActionOperands, so operand o is found at
        // nFirstOperand + o even when members put extra entries into aOperands. For setMember with
        // a member target and two plain values, aOperands gains five entries and the list holds
        // positions 0 + 2, 3 and 4 from where they began.
        action.nFirstOperand = m_oData.aActionOperands.size();
        for (int o = 0; o < action.nOperands; ++o) {
          int root = -1;
          if (!operand(0, root)) return false;
          if (!m_oData.aActionOperands.push_back(root)) return noRoom();
        }
        if (!destinationsAreRegisters(action)) return fail("a result must go to a register");
        if (!m_oData.aActions.push_back(action)) return noRoom();
      }
      if (!m_oData.aFunctions.push_back(function)) return noRoom();
    }
    return true;
  }

  // Finds the operand that receives a result and checks its kind. It relies on the operand count
  // having been validated and on the action's operands having been appended already. Actions
  // without a destination pass.
  bool destinationsAreRegisters(const SVuiActionDef& action) {
    int slot = -1;
    if (action.eOpcode == kVuiOpNewObject || action.eOpcode == kVuiOpNewArray) slot = 0;
    // The register of an attach is optional and comes fifth, so there is a slot to check only when
    // five operands are given.
    if (action.eOpcode == kVuiOpAttach && action.nOperands == 5) slot = 4;
    if (slot < 0) return true;
    const SVuiOperand& op = m_oData.aOperands[m_oData.aActionOperands[action.nFirstOperand + slot]];
    return op.eKind == kVuiOperandRegister;
  }

  bool definitions() {
    int n = 0;
    // Each at least its frame count, its component record as its version stores it, and
    // five empty counts (items, children, labels, frame records, functions).
    const UPInt leastBytes = 2 + static_cast<UPInt>(vuiComponentBytes(m_oData.nVersion)) + 5 * 2;
    if (!count(n, kVuiMaxClipDefs, leastBytes, "clip definitions")) return false;
    // Definition 0 is the root, so there must be at least one; instances also takes the address of
    // the first element.
    if (n == 0) return fail("no root clip");
    for (int i = 0; i < n; ++i) {
      SVuiClipDef def{};
      def.nFrames = m_oIn.u16();
      if (!truncated("clip definition")) return false;
      if (def.nFrames == 0 || def.nFrames > kVuiMaxFrames)
        return failf("definition %u has %u frames", static_cast<unsigned>(i), def.nFrames);
      if (!component(def.oComponent) || !items(def) || !children(def) || !labels(def)) return false;
      if (!framesThenFunctions(def)) return false;
      if (!m_oData.aDefs.push_back(def)) return noRoom();
    }
    // Text children are skipped: their nDef is kVuiNone and would fail the comparison.
    for (const SVuiChildDef& child : m_oData.aChildren)
      if (child.eKind == kVuiChildClip && child.nDef >= m_oData.aDefs.size())
        return failf("a child places definition %u of %u", child.nDef, static_cast<unsigned>(m_oData.aDefs.size()));
    return true;
  }

  // Frame records come before the functions they name: read the records, then the
  // functions, then check the records' action numbers against the function count.
  bool framesThenFunctions(SVuiClipDef& def) {
    if (!frames(def, kVuiMaxFunctions)) return false;
    if (!functions(def)) return false;
    for (int i = 0; i < def.nFrameRecords; ++i) {
      const SVuiFrameDef& frame = m_oData.aFrames[def.nFirstFrame + i];
      if (frame.nAction != kVuiNone && frame.nAction >= def.nFunctions)
        return failf("frame action %u of %u functions", frame.nAction, static_cast<unsigned>(def.nFunctions));
    }
    return true;
  }

  bool symbols() {
    int n = 0;
    if (!count(n, kVuiMaxSymbols, 4, "symbols")) return false;
    for (int i = 0; i < n; ++i) {
      SVuiSymbolDef symbol;
      symbol.nName = m_oIn.u16();
      symbol.nDef = m_oIn.u16();
      if (!truncated("symbol") || !stringIndex(symbol.nName, false, "a symbol")) return false;
      if (symbol.nDef >= m_oData.aDefs.size())
        return failf("symbol of definition %u of %u", symbol.nDef, static_cast<unsigned>(m_oData.aDefs.size()));
      if (!m_oData.aSymbols.push_back(symbol)) return noRoom();
    }
    return true;
  }

  // Every definition must instantiate to a bounded tree: no definition may place itself,
  // however deep, and none may build more than kVuiMaxInstances clips.
  bool instances() {
    // At least 1, because definitions refuses an empty table.
    const int n = m_oData.aDefs.size();
    // The scratch arrays come from the same heap as the movie's own arrays and are released when
    // this method returns.
    GMemoryHeap* heap = GMemoryHeap::GetHeapOfBlock(&m_oData.aDefs[0]);
    CVuiVector<int> counts(heap), depths(heap);
    if (!counts.resize(n, 0) || !depths.resize(n, 0)) return noRoom();
    // Starts from every definition, not just the root, since a symbol can name one that the root
    // never reaches.
    for (int i = 0; i < n; ++i)
      if (!countInstances(i, counts, depths, 0)) return false;
    return true;
  }
  // counts: 0 not counted, -1 being counted (on the current path), else the count; depths:
  // how deep the placements under each counted definition go.
  bool countInstances(int def, CVuiVector<int>& counts, CVuiVector<int>& depths, int depth) {
    if (counts[def] > 0) return true;
    // Meeting a -1 means the walk has come back to a definition it is still inside, so
    // instantiating it would never end.
    if (counts[def] < 0) return failf("definition %u places itself", static_cast<unsigned>(def));
    // Limits the recursion itself, and so the stack, to 32 levels.
    if (depth >= kVuiMaxNesting) return failf("placements nested deeper than %d", kVuiMaxNesting);
    counts[def] = -1;
    long total = 1;
    int deepest = 1;
    const SVuiClipDef& d = m_oData.aDefs[def];
    for (int c = 0; c < d.nChildren; ++c) {
      const SVuiChildDef& child = m_oData.aChildren[d.nFirstChild + c];
      // A text child adds one to the count but no nesting level.
      if (child.eKind != kVuiChildClip) {
        ++total;
        continue;
      }
      if (!countInstances(child.nDef, counts, depths, depth + 1)) return false;
      total += counts[child.nDef];
      if (depths[child.nDef] + 1 > deepest) deepest = depths[child.nDef] + 1;
      // Stops as soon as the limit is passed, which keeps the sum small. The results are then
      // incomplete, but the check below rejects the definition before they are stored.
      if (total > kVuiMaxInstances) break;
    }
    if (total > kVuiMaxInstances)
      return failf("definition %u builds more than %u clips", static_cast<unsigned>(def), kVuiMaxInstances);
    // The depth argument alone is not enough: a definition counted earlier returns at once without
    // being walked. If a long chain is counted from its innermost definition outwards, only the
    // stored depths show its full length.
    if (deepest > kVuiMaxNesting) return failf("placements nested deeper than %d", kVuiMaxNesting);
    counts[def] = static_cast<int>(total);
    depths[def] = deepest;
    return true;
  }

  // Bytes left over mean the body is not what its counts described, so they are an error and not
  // ignored.
  bool end() {
    if (m_oIn.left() != 0) {
      char text[80];
      snprintf(text, sizeof text, "%lu bytes after the end", static_cast<unsigned long>(m_oIn.left()));
      return fail(text);
    }
    return true;
  }

  CVuiByteReader m_oIn;
  // Filled in place and not owned; it must outlive the reader.
  CVuiMovieData& m_oData;
  char* m_szReason;
  int m_nReasonSize;
};

// Lets zlib take its working memory from the kit's heap, which arrives as opaque. The division
// refuses a product that would wrap in UPInt, with size 0 kept out of the divisor, and Z_NULL
// tells zlib that the allocation failed.
voidpf vuiZlibAlloc(voidpf opaque, uInt items, uInt size) {
  if (size != 0 && items > ~UPInt(0) / size) return Z_NULL;
  return static_cast<GMemoryHeap*>(opaque)->Alloc(static_cast<UPInt>(items) * size, 16, "zlib");
}
void vuiZlibFree(voidpf, voidpf block) { GMemoryHeap::Free(block); }

}  // namespace

// Finds the body of a movie file. A plain movie gives a pointer into file with bOwned false, so
// file must stay alive as long as body is used. A compressed one gives a new block with bOwned
// true, which the caller must release with GMemoryHeap::Free. After a failure body is null and
// there is nothing to release.
bool vuiUnpackMovieFile(const UByte* file, UPInt size, bool bZlibAllowed, GMemoryHeap* heap, const UByte*& body,
                        UPInt& bodySize, bool& bOwned, char* reason, int reasonSize) {
  body = nullptr;
  bodySize = 0;
  bOwned = false;
  if (size < 4) {
    failWith(reason, reasonSize, "truncated at byte %lu (magic)", static_cast<unsigned long>(size));
    return false;
  }
  if (std::memcmp(file, kVuiMagicPlain, 4) == 0) {
    // The subtraction cannot wrap, as sizes below 4 have already been turned away.
    if (size - 4 > kVuiMaxBodyBytes) {
      failWith(reason, reasonSize, "body of %lu bytes is too large", static_cast<unsigned long>(size - 4));
      return false;
    }
    body = file + 4;
    bodySize = size - 4;
    return true;
  }
  if (std::memcmp(file, kVuiMagicZlib, 4) != 0) {
    failWith(reason, reasonSize, "not a movie of this kit (bad magic)");
    return false;
  }
  if (!bZlibAllowed) {
    failWith(reason, reasonSize, "compressed movie and the loader has no zlib support");
    return false;
  }
  if (size < 8) {
    failWith(reason, reasonSize, "truncated at byte %lu (compressed size)", static_cast<unsigned long>(size));
    return false;
  }
  const UPInt declared = static_cast<UPInt>(file[4]) | static_cast<UPInt>(file[5]) << 8 |
                         static_cast<UPInt>(file[6]) << 16 | static_cast<UPInt>(file[7]) << 24;
  // The declared size decides how much is allocated, so it is bounded before the heap is asked.
  if (declared == 0 || declared > kVuiMaxBodyBytes) {
    failWith(reason, reasonSize, "compressed body size %lu out of range", static_cast<unsigned long>(declared));
    return false;
  }
  UByte* out = static_cast<UByte*>(heap->Alloc(declared, 16, "movie body"));
  if (out == nullptr) {
    failWith(reason, reasonSize, "no room in the kit's heap for the movie");
    return false;
  }
  z_stream stream{};
  stream.zalloc = vuiZlibAlloc;
  stream.zfree = vuiZlibFree;
  stream.opaque = heap;
  // When this fails zlib keeps nothing, so only the output block has to be given back.
  if (inflateInit(&stream) != Z_OK) {
    GMemoryHeap::Free(out);
    failWith(reason, reasonSize, "no room in the kit's heap to inflate the movie");
    return false;
  }
  // zlib declares its input pointer without const, but inflate only reads from it.
  stream.next_in = const_cast<Bytef*>(file + 8);
  stream.avail_in = static_cast<uInt>(size - 8);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(declared);
  // The output block has room for the whole declared body, so a single call with Z_FINISH is
  // enough. A stream that would produce more cannot reach Z_STREAM_END.
  const int result = inflate(&stream, Z_FINISH);
  const UPInt produced = stream.total_out;
  const uInt leftIn = stream.avail_in;
  inflateEnd(&stream);
  // All three must hold: the stream ended properly, it filled the declared size exactly, and no
  // input follows it. A short stream would otherwise leave the tail of the block uninitialised.
  if (result != Z_STREAM_END || produced != declared || leftIn != 0) {
    GMemoryHeap::Free(out);
    if (result == Z_MEM_ERROR) failWith(reason, reasonSize, "no room in the kit's heap to inflate the movie");
    else failWith(reason, reasonSize, "compressed body is damaged or not %lu bytes", static_cast<unsigned long>(declared));
    return false;
  }
  body = out;
  bodySize = declared;
  bOwned = true;
  return true;
}

// Appends to the arrays in data without clearing them, so data should be newly constructed;
// indices in the body count from the start of those arrays. After false, data keeps whatever was
// read up to the failure. Nothing in data points into body, so body can be released afterwards.
bool vuiReadMovieBody(const UByte* body, UPInt size, CVuiMovieData& data, char* reason, int reasonSize) {
  CVuiBodyReader reader(body, size, data, reason, reasonSize);
  return reader.read();
}

// CVuiMovieData ---------------------------------------------------------------------------

CVuiMovieData::CVuiMovieData(GMemoryHeap* heap)
    : nVersion(0), fStageWidth(0), fStageHeight(0), fFrameRate(0), nBackground(0), aChars(heap),
      aStringStarts(heap), aFonts(heap), aGlyphs(heap), aGlyphRects(heap), aBitmaps(heap), aDefs(heap),
      aItems(heap), aChildren(heap), aLabels(heap), aFrames(heap), aSets(heap), aFunctions(heap), aActions(heap),
      aActionOperands(heap), aOperands(heap), aSymbols(heap) {}

// Compares names exactly and searches only the functions of def. With duplicate names the first
// one wins.
const SVuiFunctionDef* CVuiMovieData::findFunction(const SVuiClipDef& def, const char* name) const {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < def.nFunctions; ++i) {
    const SVuiFunctionDef& f = aFunctions[def.nFirstFunction + i];
    if (std::strcmp(string(f.nName), name) == 0) return &f;
  }
  return nullptr;
}

// Gives the frame counted from 0, or -1 when the label is unknown; 0 is therefore a valid answer.
int CVuiMovieData::findLabel(const SVuiClipDef& def, const char* label) const {
  if (label == nullptr) return -1;
  for (int i = 0; i < def.nLabels; ++i) {
    const SVuiLabelDef& l = aLabels[def.nFirstLabel + i];
    if (std::strcmp(string(l.nName), label) == 0) return l.nFrame;
  }
  return -1;
}

// Binary search over the definition's records, which the reader guarantees are in strictly rising
// frame order. Null is an ordinary answer for a frame without a record. With records for frames 0,
// 4 and 9, looking for 9 tries 4 and then 9.
const SVuiFrameDef* CVuiMovieData::findFrame(const SVuiClipDef& def, int frame) const {
  int lo = 0, hi = def.nFrameRecords - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const SVuiFrameDef& f = aFrames[def.nFirstFrame + mid];
    if (f.nFrame == frame) return &f;
    if (f.nFrame < frame) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

// Answers the index of the definition the symbol names, not the symbol's own position, or -1.
int CVuiMovieData::findSymbol(const char* name) const {
  if (name == nullptr) return -1;
  for (const SVuiSymbolDef& symbol : aSymbols)
    if (std::strcmp(string(symbol.nName), name) == 0) return symbol.nDef;
  return -1;
}

int CVuiMovieData::findBitmap(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < aBitmaps.size(); ++i)
    if (std::strcmp(string(aBitmaps[i].nName), name) == 0) return i;
  return -1;
}

// Font names match without regard to case, unlike the other lookups here.
int CVuiMovieData::findFont(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < aFonts.size(); ++i)
    if (strcasecmp(string(aFonts[i].nName), name) == 0) return i;
  return -1;
}

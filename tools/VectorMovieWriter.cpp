/*
 * Turns a movie description into the binary file the vector-UI kit defines, and draws and stores
 * the pictures that go with it. A builder first writes fonts, bitmaps, definitions and symbols to
 * one buffer, replacing names with indexes and gathering strings as it goes. Only then can it
 * write the header and string table, append that buffer, and wrap the result plain or
 * zlib-compressed. An unresolved name stops the build with a reason. The picture functions stand
 * apart: drawButtonIcon returns pixels in the layout writeTga takes.
 */
#include "tools/VectorMovieWriter.h"

#include "kits/vectorui/VectorMovieFormat.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// Each of these factories sets the kind and just the field that the builder's operand() reads for
// that kind; the other fields keep their defaults.
SVmOperand SVmOperand::number(double v) {
  SVmOperand op;
  op.eKind = kNumber;
  op.fNumber = v;
  return op;
}
SVmOperand SVmOperand::string(const std::string& text) {
  SVmOperand op;
  op.eKind = kString;
  op.szText = text;
  return op;
}
SVmOperand SVmOperand::arg(int n) {
  SVmOperand op;
  op.eKind = kArg;
  op.nSlot = n;
  return op;
}
SVmOperand SVmOperand::reg(int n) {
  SVmOperand op;
  op.eKind = kRegister;
  op.nSlot = n;
  return op;
}
SVmOperand SVmOperand::path(const std::string& text) {
  SVmOperand op;
  op.eKind = kPath;
  op.szText = text;
  return op;
}
SVmOperand SVmOperand::member(const SVmOperand& object, const SVmOperand& name) {
  SVmOperand op;
  op.eKind = kMember;
  // Holds copies of both operands, object first; operand() relies on that order and on there being
  // exactly two.
  op.oMember = {object, name};
  return op;
}
SVmOperand SVmOperand::bitmap(const std::string& name) {
  SVmOperand op;
  op.eKind = kBitmap;
  op.szText = name;
  return op;
}
SVmOperand SVmOperand::self() {
  SVmOperand op;
  op.eKind = kThis;
  return op;
}
SVmOperand SVmOperand::boolean(bool value) {
  SVmOperand op;
  // The value lives in the kind itself, so a boolean is written as a tag with nothing after it.
  op.eKind = value ? kTrue : kFalse;
  return op;
}
SVmOperand SVmOperand::null() {
  SVmOperand op;
  op.eKind = kNull;
  return op;
}

namespace {

// Builds the body after the string table while it collects the strings it names.
class CVectorMovieBuilder {
 public:
  explicit CVectorMovieBuilder(const SVmMovie& movie) : m_oMovie(movie) {
    // Indexed up front so that a child can name a definition that comes later in the list. When
    // two share a name, the later one wins the lookup.
    for (size_t i = 0; i < movie.oDefs.size(); ++i) m_oDefIndex[movie.oDefs[i].szName] = static_cast<int>(i);
    for (size_t i = 0; i < movie.oBitmaps.size(); ++i) m_oBitmapIndex[movie.oBitmaps[i].szName] = static_cast<int>(i);
  }

  // The output is left untouched when a name does not resolve, since only pack() writes to it. The
  // error text is set only on failure.
  bool build(Bytes& out, std::string& error) {
    m_pError = &error;
    // Written before the header because every name() call may add to the string table, which comes
    // earlier in the file and must be complete when it is stored.
    CBinaryWriter rest;
    rest.put16(static_cast<uint16_t>(m_oMovie.oFonts.size()));
    for (const SVmFont& font : m_oMovie.oFonts) {
      rest.put16(name(font.szName));
      rest.put16(font.nEm);
      rest.put16(font.nAscent);
      rest.put16(static_cast<uint16_t>(font.oGlyphs.size()));
      for (const SVmGlyph& glyph : font.oGlyphs) {
        rest.put16(glyph.nCode);
        rest.put16(glyph.nAdvance);
        rest.put8(static_cast<uint8_t>(glyph.oRects.size()));
        // Each rectangle takes exactly four bytes: missing values become 0 and extra ones are
        // dropped.
        for (const std::vector<uint8_t>& r : glyph.oRects)
          for (int i = 0; i < 4; ++i) rest.put8(i < static_cast<int>(r.size()) ? r[i] : 0);
      }
    }
    rest.put16(static_cast<uint16_t>(m_oMovie.oBitmaps.size()));
    for (const SVmBitmap& bitmap : m_oMovie.oBitmaps) {
      rest.put16(name(bitmap.szName));
      rest.put16(name(bitmap.szFile));
    }
    rest.put16(static_cast<uint16_t>(m_oMovie.oDefs.size()));
    for (const SVmClipDef& def : m_oMovie.oDefs)
      if (!definition(rest, def)) return false;
    // Counted in a pass of its own because the count goes ahead of the entries.
    int symbols = 0;
    for (const SVmClipDef& def : m_oMovie.oDefs) symbols += def.bExported ? 1 : 0;
    rest.put16(static_cast<uint16_t>(symbols));
    for (size_t i = 0; i < m_oMovie.oDefs.size(); ++i) {
      if (!m_oMovie.oDefs[i].bExported) continue;
      rest.put16(name(m_oMovie.oDefs[i].szName));
      // The position among all definitions, not among the exported ones: if only the third is
      // exported, its entry stores 2.
      rest.put16(static_cast<uint16_t>(i));
    }
    CBinaryWriter body;
    body.put16(m_oMovie.nVersion);
    body.put16(0);
    body.putFloat(m_oMovie.fWidth);
    body.putFloat(m_oMovie.fHeight);
    body.putFloat(m_oMovie.fFrameRate);
    body.put32(m_oMovie.nBackground);
    // From here on nothing may call name(): the table is being fixed, and a string added later
    // would have an index but no entry.
    body.put16(static_cast<uint16_t>(m_oStrings.size()));
    for (const std::string& text : m_oStrings) {
      body.put16(static_cast<uint16_t>(text.size()));
      body.putBytes(text.data(), text.size());
    }
    body.putBytes(rest.bytes());
    return pack(body.bytes(), out, error);
  }

 private:
  // Returns the string's index in the table, adding it on first use. Indexes follow the order of
  // first use and never change: asking for "a", "b", "a" gives 0, 1, 0.
  uint16_t name(const std::string& text) {
    auto found = m_oStringIndex.find(text);
    if (found != m_oStringIndex.end()) return found->second;
    const uint16_t index = static_cast<uint16_t>(m_oStrings.size());
    m_oStrings.push_back(text);
    m_oStringIndex[text] = index;
    return index;
  }

  // Always returns false, so a caller can store the reason and leave in one statement. build()
  // must have set m_pError first.
  bool fail(const std::string& what) {
    *m_pError = what;
    return false;
  }

  // Writes one definition in the fixed order component, items, children, labels, frames,
  // functions. Each list follows its own count. False as soon as a reference does not resolve,
  // with the reason already stored.
  bool definition(CBinaryWriter& out, const SVmClipDef& def) {
    out.put16(static_cast<uint16_t>(def.nFrames));
    const SVmComponent& c = def.oComponent;
    out.put8(c.nKind);
    out.putFloat(c.fWidth);
    out.putFloat(c.fRowHeight);
    out.put16(static_cast<uint16_t>(c.nVisibleRows));
    // An empty font name becomes the "none" index and adds no string to the table; the other
    // optional names below work the same way.
    out.put16(c.szFont.empty() ? kVuiNone : name(c.szFont));
    out.putFloat(c.fTextSize);
    out.put32(c.nTextColour);
    out.put32(c.nHighlightColour);
    out.put32(c.nDisabledColour);
    out.put32(c.nBackColour);
    out.putFloat(c.fMinimum);
    out.putFloat(c.fMaximum);
    out.putFloat(c.fStep);
    // A version 1 record has no room for these two indexes, so icon names set in such a movie are
    // dropped without an error.
    if (m_oMovie.nVersion >= 2) {
      out.put16(c.szIconSymbol.empty() ? kVuiNone : name(c.szIconSymbol));
      out.put16(c.szIconProperty.empty() ? kVuiNone : name(c.szIconProperty));
    }
    out.put16(static_cast<uint16_t>(def.oItems.size()));
    for (const SVmItem& item : def.oItems) {
      out.put8(item.nKind);
      // The kind decides the layout: a bitmap item stores an index before its rectangle and no
      // colour, others a colour after it, and lines a thickness as well.
      if (item.nKind == kVuiItemBitmap) {
        int index = item.nBitmapIndex;
        // The name is looked up only when no index was given; an index of 0 or more is stored
        // without checking that such a bitmap exists.
        if (index < 0) {
          auto found = m_oBitmapIndex.find(item.szBitmap);
          if (found == m_oBitmapIndex.end()) return fail("no bitmap named '" + item.szBitmap + "'");
          index = found->second;
        }
        out.put16(static_cast<uint16_t>(index));
      }
      out.putFloat(item.x);
      out.putFloat(item.y);
      out.putFloat(item.w);
      out.putFloat(item.h);
      if (item.nKind != kVuiItemBitmap) out.put32(item.nColour);
      if (item.nKind == kVuiItemLine) out.putFloat(item.fThickness);
    }
    out.put16(static_cast<uint16_t>(def.oChildren.size()));
    for (const SVmChild& child : def.oChildren) {
      out.put8(child.bText ? kVuiChildText : kVuiChildClip);
      out.put16(name(child.szName));
      // Negative depths are kept as 16-bit two's complement: -1 is stored as 0xFFFF.
      out.put16(static_cast<uint16_t>(static_cast<int16_t>(child.nDepth)));
      out.putFloat(child.x);
      out.putFloat(child.y);
      out.putFloat(child.fRotation);
      out.putFloat(child.fXScale);
      out.putFloat(child.fYScale);
      out.putFloat(child.fAlpha);
      out.put8(child.bVisible ? 1 : 0);
      if (child.bText) {
        const SVmText& t = child.oText;
        out.put16(t.szFont.empty() ? kVuiNone : name(t.szFont));
        out.putFloat(t.fSize);
        out.put32(t.nColour);
        out.put8(t.nAlign);
        out.put8(t.nAutoSize);
        out.put8(t.nFlags);
        out.putFloat(t.fWidth);
        out.putFloat(t.fHeight);
        out.put16(t.szText.empty() ? kVuiNone : name(t.szText));
      } else {
        int index = child.nDefIndex;
        if (index < 0) {
          auto found = m_oDefIndex.find(child.szDefinition);
          if (found == m_oDefIndex.end()) return fail("no clip definition named '" + child.szDefinition + "'");
          index = found->second;
        }
        out.put16(static_cast<uint16_t>(index));
      }
    }
    out.put16(static_cast<uint16_t>(def.oLabels.size()));
    for (const auto& label : def.oLabels) {
      out.put16(static_cast<uint16_t>(label.first));
      out.put16(name(label.second));
    }
    out.put16(static_cast<uint16_t>(def.oFrames.size()));
    for (const SVmFrame& frame : def.oFrames) {
      out.put16(static_cast<uint16_t>(frame.nFrame));
      out.put8(frame.bStop ? 1 : 0);
      // Stays "none" for a frame without an action. Otherwise it is the position in this
      // definition's own function list, so the same number means another function in another
      // definition.
      uint16_t action = kVuiNone;
      if (!frame.szAction.empty()) {
        // The first function with the name wins, unlike definitions and bitmaps, where the last
        // does.
        size_t f = 0;
        while (f < def.oFunctions.size() && def.oFunctions[f].szName != frame.szAction) ++f;
        if (f == def.oFunctions.size()) return fail("no function '" + frame.szAction + "' for a frame of " + def.szName);
        action = static_cast<uint16_t>(f);
      }
      out.put16(action);
      out.put16(static_cast<uint16_t>(frame.oSets.size()));
      for (const SVmSet& set : frame.oSets) {
        // An explicit index wins, then a child's name. With neither, the target stays -1 and is
        // written as "none", meaning the clip itself.
        int target = set.nTargetIndex;
        if (target < 0 && !set.szTarget.empty()) {
          size_t c = 0;
          while (c < def.oChildren.size() && def.oChildren[c].szName != set.szTarget) ++c;
          if (c == def.oChildren.size()) return fail("no child '" + set.szTarget + "' in " + def.szName);
          target = static_cast<int>(c);
        }
        out.put16(target < 0 ? kVuiNone : static_cast<uint16_t>(target));
        out.put8(set.nProperty);
        out.putFloat(set.fValue);
      }
    }
    out.put16(static_cast<uint16_t>(def.oFunctions.size()));
    for (const SVmFunction& function : def.oFunctions) {
      out.put16(name(function.szName));
      out.put16(static_cast<uint16_t>(function.oActions.size()));
      for (const SVmAction& action : function.oActions) {
        out.put8(action.nOpcode);
        out.put8(static_cast<uint8_t>(action.oOperands.size()));
        for (const SVmOperand& op : action.oOperands)
          if (!operand(out, op)) return false;
      }
    }
    return true;
  }

  // Writes a tag byte, then what the kind needs: a string index, a one-byte slot, a bitmap index,
  // a double, nested operands or nothing.
  bool operand(CBinaryWriter& out, const SVmOperand& op) {
    switch (op.eKind) {
      case SVmOperand::kNumber: {
        out.put8(kVuiOperandNumber);
        uint64_t bits;
        // Copies the bit pattern, since a cast would convert the value. The low half goes first:
        // 1.0 is written as 0 and then 0x3FF00000.
        std::memcpy(&bits, &op.fNumber, sizeof bits);
        out.put32(static_cast<uint32_t>(bits));
        out.put32(static_cast<uint32_t>(bits >> 32));
        return true;
      }
      case SVmOperand::kString: out.put8(kVuiOperandString); out.put16(name(op.szText)); return true;
      case SVmOperand::kPath: out.put8(kVuiOperandPath); out.put16(name(op.szText)); return true;
      case SVmOperand::kArg: out.put8(kVuiOperandArg); out.put8(static_cast<uint8_t>(op.nSlot)); return true;
      case SVmOperand::kRegister: out.put8(kVuiOperandRegister); out.put8(static_cast<uint8_t>(op.nSlot)); return true;
      case SVmOperand::kBitmap: {
        int index = op.nSlot;
        // Here a name takes precedence over the index, the reverse of bitmap items.
        if (!op.szText.empty()) {
          auto found = m_oBitmapIndex.find(op.szText);
          if (found == m_oBitmapIndex.end()) return fail("no bitmap named '" + op.szText + "'");
          index = found->second;
        }
        out.put8(kVuiOperandBitmap);
        out.put16(static_cast<uint16_t>(index));
        return true;
      }
      case SVmOperand::kMember:
        // Checked because the two elements are indexed directly below, and a hand-built operand
        // may hold any number.
        if (op.oMember.size() != 2) return fail("a member operand needs an object and a name");
        out.put8(kVuiOperandMember);
        // Nested members come out in prefix order: member(member(a, b), c) is tag, tag, a, b, c. A
        // failure in the object skips the name, so the first reason is kept.
        return operand(out, op.oMember[0]) && operand(out, op.oMember[1]);
      case SVmOperand::kNull: out.put8(kVuiOperandNull); return true;
      case SVmOperand::kFalse: out.put8(kVuiOperandFalse); return true;
      case SVmOperand::kTrue: out.put8(kVuiOperandTrue); return true;
      case SVmOperand::kThis: out.put8(kVuiOperandThis); return true;
      default: out.put8(kVuiOperandUndefined); return true;
    }
  }

  // Puts the magic in front of the body. Only the compressed form also stores a size.
  bool pack(const Bytes& body, Bytes& out, std::string& error) {
    out.clear();
    if (!m_oMovie.bCompressed) {
      out.insert(out.end(), kVuiMagicPlain, kVuiMagicPlain + 4);
      out.insert(out.end(), body.begin(), body.end());
      return true;
    }
    // The worst-case size, so the buffer cannot be too small; compress2 then replaces it with the
    // real length, to which the buffer is cut.
    uLongf packedSize = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, body.data(), static_cast<uLong>(body.size()), 9) != Z_OK) {
      error = "zlib could not compress the movie";
      return false;
    }
    packed.resize(packedSize);
    CBinaryWriter file;
    file.putBytes(kVuiMagicZlib, 4);
    // The length before compression, without the magic and this field, which tells a reader how
    // much to unpack.
    file.put32(static_cast<uint32_t>(body.size()));
    file.putBytes(packed);
    out = file.bytes();
    return true;
  }

  // A reference, not a copy: the movie must outlive the builder.
  const SVmMovie& m_oMovie;
  std::map<std::string, int> m_oDefIndex;
  std::map<std::string, int> m_oBitmapIndex;
  // Strings in file order; m_oStringIndex maps each back to its position, and name() keeps the two
  // in step.
  std::vector<std::string> m_oStrings;
  std::map<std::string, uint16_t> m_oStringIndex;
  std::string* m_pError = nullptr;
};

}  // namespace

bool writeVectorMovie(const SVmMovie& movie, Bytes& out, std::string& error) {
  // A new builder for each call, so the string table starts empty.
  CVectorMovieBuilder builder(movie);
  return builder.build(out, error);
}

Bytes writeVectorMovie(const SVmMovie& movie) {
  Bytes out;
  std::string error;
  if (!writeVectorMovie(movie, out, error)) {
    fprintf(stderr, "writeVectorMovie: %s\n", error.c_str());
    std::abort();
  }
  return out;
}

// Pictures ----------------------------------------------------------------------------------

Bytes writeTga(int width, int height, const std::vector<uint32_t>& pixels, bool bRunLength, bool bTopDown) {
  CBinaryWriter out;
  out.put8(0);                    // no image id
  out.put8(0);                    // no colour map
  out.put8(bRunLength ? 10 : 2);  // true colour
  for (int i = 0; i < 5; ++i) out.put8(0);
  out.put16(0);
  out.put16(0);
  out.put16(static_cast<uint16_t>(width));
  out.put16(static_cast<uint16_t>(height));
  out.put8(32);
  // The low bits give 8 bits of alpha; 0x20 marks rows stored from the top, making the byte 0x28.
  out.put8(static_cast<uint8_t>(8 | (bTopDown ? 0x20 : 0)));
  // Takes a position in file order and finds the pixel in the top-first source. Bottom-up with
  // height 4, file row 0 reads source row 3. Positions past the end of a short pixel list read as
  // clear black.
  auto pixelAt = [&](int index) {
    const int row = index / width, column = index % width;
    const int sourceRow = bTopDown ? row : height - 1 - row;
    const size_t at = static_cast<size_t>(sourceRow) * width + column;
    return at < pixels.size() ? pixels[at] : 0u;
  };
  auto putPixel = [&](uint32_t rgba) {
    out.put8(static_cast<uint8_t>(rgba >> 8));   // blue
    out.put8(static_cast<uint8_t>(rgba >> 16));  // green
    out.put8(static_cast<uint8_t>(rgba >> 24));  // red
    out.put8(static_cast<uint8_t>(rgba));        // alpha
  };
  const int total = width * height;
  if (!bRunLength) {
    for (int i = 0; i < total; ++i) putPixel(pixelAt(i));
    return out.bytes();
  }
  // Runs of equal pixels as repeat packets, the rest one by one, at most 128 each.
  for (int i = 0; i < total;) {
    int run = 1;
    while (i + run < total && run < 128 && pixelAt(i + run) == pixelAt(i)) ++run;
    if (run > 1) {
      // The high bit marks a repeat packet and the rest is the length less one. 300 equal pixels
      // make runs of 128, 128 and 44, with headers 0xFF, 0xFF and 0xAB.
      out.put8(static_cast<uint8_t>(0x80 | (run - 1)));
      putPixel(pixelAt(i));
    } else {
      // A header of 0 is a raw packet of one pixel, so a pixel unlike its successor costs five
      // bytes.
      out.put8(0);
      putPixel(pixelAt(i));
    }
    i += run;
  }
  return out.bytes();
}

// Draws a filled disc, then the letter over it in ink. Pixels outside both stay 0, which is fully
// clear.
std::vector<uint32_t> drawButtonIcon(int size, char letter, uint32_t background, uint32_t ink) {
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0u);
  // Measured between pixel centres: size 32 has its centre at 15.5 and a radius of 15.5, so the
  // disc just reaches the outer rows and columns.
  const float centre = (size - 1) * 0.5f, radius = size * 0.5f - 0.5f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = x - centre, dy = y - centre;
      if (dx * dx + dy * dy <= radius * radius) pixels[static_cast<size_t>(y) * size + x] = background;
    }
  // The letter scaled to about half the button, centred.
  const int scale = size / 14 > 0 ? size / 14 : 1;
  // For size 32 the scale is 2, so the 10 by 14 letter starts at column 11, row 9.
  const int left = (size - 5 * scale) / 2, top = (size - 7 * scale) / 2;
  // Stops before row 7, so a letter's descender is not drawn.
  for (int row = 0; row < 7; ++row)
    for (int column = 0; column < 5; ++column) {
      if (!vectorFontPixel(letter, column, row)) continue;
      for (int sy = 0; sy < scale; ++sy)
        for (int sx = 0; sx < scale; ++sx) {
          const int x = left + column * scale + sx, y = top + row * scale + sy;
          // Needed for tiny icons, as the scale never drops below 1: at size 4 the letter starts
          // at row -1 and is wider than the picture.
          if (x >= 0 && y >= 0 && x < size && y < size) pixels[static_cast<size_t>(y) * size + x] = ink;
        }
    }
  return pixels;
}

/*
 * Builds the text of bitmap font and kerning files in memory and returns it; no file is opened
 * here. writeFont picks one of three character layouts by version. Numbers pass through
 * formatFontLine, while the text of version 2 characters and kerning pairs is appended directly,
 * so its length is not limited by that buffer. describeAsciiFont makes a description that
 * writeFont can take.
 */
#include "tools/FontWriter.h"

#include <cstdarg>
#include <cstdio>

namespace {

std::string formatFontLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatFontLine(const char* format, ...) {
  // vsnprintf cuts a line past 511 characters and still ends it with a zero, which the conversion
  // to std::string needs.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

std::string version3Char(const SFontCharDesc& c) {
  // Unused bytes stay zero and bytes past the fourth are dropped: "A" gives 41,0,0,0.
  unsigned char b[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4 && i < c.text.size(); ++i) b[i] = static_cast<unsigned char>(c.text[i]);
  std::string line = formatFontLine("%x,%x,%x,%x, %d, %d,%d, %d,%d, %d", b[0], b[1], b[2], b[3], c.page, c.x, c.y,
                                    c.width, c.height, c.yOffset);
  // The trailing values are positional, so an xOffset needs an advance before it. With width 8, no
  // advance and xOffset 2, the line ends in ", 8, 2".
  if (c.advance >= 0 || c.xOffset >= 0) line += formatFontLine(", %d", c.advance >= 0 ? c.advance : c.width);
  if (c.xOffset >= 0) line += formatFontLine(", %d", c.xOffset);
  return line + "\n";
}

}  // namespace

std::string writeFont(const SFontDesc& f) {
  std::string out = "// bitmap font\n" + formatFontLine("%d\n", f.version);
  out += "// spacing, line height, gap, shadow\n";
  if (f.version == 1 || f.version == 2) {
    out += formatFontLine("%d,%d,%d,%d,%d\n", f.letterSpacing, f.lineHeight, f.lineGap, f.shadowX, f.shadowY);
  } else {
    const int values[12] = {f.letterSpacing, f.lineHeight,  f.lineGap,     f.shadowX,      f.shadowY,      f.charHeight,
                            f.largestWidth,  f.marginTop,   f.marginRight, f.marginBottom, f.marginLeft,   f.spaceWidth};
    // headerValues must not exceed 12, the size of values.
    for (int i = 0; i < f.headerValues; ++i) out += formatFontLine(i ? ",%d" : "%d", values[i]);
    out += "\n";
  }
  if (f.version == 1) {
    // Only the first code is read; the others are taken to follow it without gaps. 94 characters
    // from "!" give 33,126, and an empty font gives 0,-1.
    int first = f.chars.empty() ? 0 : static_cast<unsigned char>(f.chars.front().text[0]);
    int last = first + static_cast<int>(f.chars.size()) - 1;
    out += "// first, last\n" + formatFontLine("%d,%d\n", first, last);
    for (const SFontCharDesc& c : f.chars)
      out += formatFontLine("%d,%d, %d,%d, %d, %g,%g, %g,%g\n", c.x, c.y, c.width, c.height, c.yOffset, c.u0, c.v0, c.u1,
                            c.v1);
  } else if (f.version == 2) {
    for (const SFontCharDesc& c : f.chars)
      out += c.text + formatFontLine(" %d, %d, %d, %d, %d\n", c.x, c.y, c.width, c.height, c.yOffset);
  } else {
    // A given charCount changes only this number; the rows below still follow chars.
    int count = f.charCount >= 0 ? f.charCount : static_cast<int>(f.chars.size());
    out += "// characters\n" + formatFontLine("%d\n", count);
    for (const SFontCharDesc& c : f.chars) out += version3Char(c);
  }
  return out;
}

std::string writeKerning(const std::vector<SKernBlockDesc>& blocks, bool bom) {
  int entries = 0;
  // A block counts one for its own line and one for each pair: blocks of 2 and 0 pairs give 4.
  for (const SKernBlockDesc& block : blocks) entries += 1 + static_cast<int>(block.pairs.size());
  std::string out = bom ? "\xEF\xBB\xBF" : "";
  out += formatFontLine("%d\n", entries);
  for (const SKernBlockDesc& block : blocks) {
    out += block.left + formatFontLine(" %d\n", static_cast<int>(block.pairs.size()));
    for (const auto& pair : block.pairs) out += pair.first + formatFontLine(" %g\n", pair.second);
  }
  return out;
}

SFontDesc describeAsciiFont(int width) {
  SFontDesc font;
  font.spaceWidth = 10;
  for (int c = 33; c < 127; ++c) {
    SFontCharDesc ch;
    ch.text = std::string(1, static_cast<char>(c));
    // Cells are 16 by 16, sixteen in a row, counted from the space: "A" (65) is cell 33, at x 16,
    // y 32.
    ch.x = (c - 32) % 16 * 16;
    ch.y = (c - 32) / 16 * 16;
    ch.width = width;
    ch.height = 10;
    font.chars.push_back(ch);
  }
  return font;
}

// Writes bitmap font files (".fnt", versions 1 to 3) and their kerning files (".kern").
#pragma once

#include <string>
#include <vector>

struct SFontCharDesc {
  std::string text;  // the character, UTF-8 (version 1 uses its first byte as the code)
  int page = 0;
  int x = 0, y = 0, width = 8, height = 10;
  int yOffset = 0;
  int advance = -1;  // -1: the width (not written)
  int xOffset = -1;  // -1: 0 (not written)
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // version 1 only
};

struct SFontDesc {
  int version = 3;
  int letterSpacing = 1, lineHeight = 12, lineGap = 2, shadowX = 2, shadowY = 1;
  int charHeight = 10, largestWidth = 8;
  int marginTop = 0, marginRight = 0, marginBottom = 0, marginLeft = 0;
  int spaceWidth = 10;
  int headerValues = 12;  // version 3: how many values the header line gives (7, 11 or 12)
  int charCount = -1;     // version 3: -1 writes the real count
  std::vector<SFontCharDesc> chars;
};

struct SKernBlockDesc {
  std::string left;
  std::vector<std::pair<std::string, float>> pairs;
};

std::string writeFont(const SFontDesc& font);
// With the byte-order mark first when bom is set.
std::string writeKerning(const std::vector<SKernBlockDesc>& blocks, bool bom = false);
// A version-3 font of the printable ASCII characters, each width wide.
SFontDesc describeAsciiFont(int width);

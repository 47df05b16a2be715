// Host stand-in for the console's ROM font: a font the operating system lays into a block
// the game gives it, with per-character advance widths and glyph cells on texture sheets.
//
// The host font is made here, not copied from any console: one set of 8-bit characters
// (0x20 to 0xFF, the Western character set) with glyphs of a free font that the build
// rasterises (sdk/font/ROMFontImage.h), in both encodings (the encoding only decides how
// big a block the game must give). Text is read one byte per character.
#pragma once

#include <cstdint>

typedef int BOOL;

enum : uint16_t { OS_FONT_ENCODE_ANSI = 0, OS_FONT_ENCODE_SJIS = 1 };

// The block the game must give OSInitFont, by encoding.
const uint32_t OS_FONT_SIZE_ANSI = 131360;
const uint32_t OS_FONT_SIZE_SJIS = 1183488;

// The start of the font block. Offsets count from the header's first byte.
struct OSFontHeader {
  uint16_t fontType;      // the encoding
  uint16_t firstChar;     // lowest character with a glyph
  uint16_t lastChar;      // highest character with a glyph
  uint16_t invalChar;     // drawn for characters without a glyph
  uint16_t ascent;
  uint16_t descent;
  uint16_t width;         // widest advance
  uint16_t leading;       // line to line
  uint16_t cellWidth;     // one glyph cell on a sheet
  uint16_t cellHeight;
  uint32_t sheetSize;     // bytes of one sheet
  uint16_t sheetFormat;   // GXTexFmt of the sheets (I4: intensity is also the coverage)
  uint16_t sheetColumn;   // cells across a sheet
  uint16_t sheetRow;      // cells down a sheet
  uint16_t sheetWidth;    // texels
  uint16_t sheetHeight;
  uint16_t sheetCount;
  uint32_t widthTable;    // offset of one advance byte per character from firstChar
  uint32_t sheetImage;    // offset of the first sheet (32-byte aligned); sheets follow
};

// 1 on a console whose ROM holds the Shift-JIS font, else 0.
uint16_t OSGetFontEncode();

// Lays the ROM font into the block (OS_FONT_SIZE_* bytes by encoding, 32-byte aligned)
// and makes it the font the other calls read. False for a null or misaligned block, or
// when the boot ROM cannot give the font.
BOOL OSInitFont(OSFontHeader* fontData);

// The glyph of the character at string: the sheet it is on, its cell's top-left texel and
// its advance width. Answers the position of the next character. Null string: null and
// nothing filled. Characters without a glyph answer the invalid character's glyph.
const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y, int32_t* width);

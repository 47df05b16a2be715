// The host's ROM font as the build made it: glyphs of a free font rasterised by the font
// tool (tools/cli/MakeFonts.cpp) into the processor's 4-bit intensity sheets, and one
// advance per character. The build compiles the tool's output into the stand-in; the
// layout below is shared by both.
#pragma once

#include <cstdint>

const uint16_t kROMFontFirstChar = 0x20;
const uint16_t kROMFontLastChar = 0xFF;
const uint16_t kROMFontCellWidth = 16;
const uint16_t kROMFontCellHeight = 24;
const uint16_t kROMFontAscent = 19;  // the baseline, from a cell's top
const uint16_t kROMFontDescent = 5;
const uint16_t kROMFontSheetSide = 256;
const uint16_t kROMFontColumns = kROMFontSheetSide / kROMFontCellWidth;
const uint16_t kROMFontRows = kROMFontSheetSide / kROMFontCellHeight;
const uint32_t kROMFontSheetBytes = uint32_t(kROMFontSheetSide) * kROMFontSheetSide / 2;
const uint16_t kROMFontGlyphCount = kROMFontLastChar - kROMFontFirstChar + 1;
const uint16_t kROMFontSheetCount =
    (kROMFontGlyphCount + kROMFontColumns * kROMFontRows - 1) / (kROMFontColumns * kROMFontRows);
// The pixel size the glyphs are rasterised at: the font's lines then fit the cell.
const int kROMFontPixelSize = 15;

// The cell of a character: its sheet and the top-left texel of its cell there.
inline void romFontCellOf(uint8_t c, int* sheet, int* x, int* y) {
  const int index = c - kROMFontFirstChar;
  const int perSheet = kROMFontColumns * kROMFontRows;
  *sheet = index / perSheet;
  *x = (index % perSheet) % kROMFontColumns * kROMFontCellWidth;
  *y = (index % perSheet) / kROMFontColumns * kROMFontCellHeight;
}

// The tool's output: one advance per character from the first, and the sheets one after
// another (4-bit intensity in 8-by-8 texel tiles of 32 bytes).
extern const uint8_t kROMFontWidths[kROMFontGlyphCount];
extern const uint8_t kROMFontSheets[kROMFontSheetCount * kROMFontSheetBytes];

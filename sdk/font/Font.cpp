// The host's ROM font: glyphs of a free font, rasterised at build time by the font tool
// into I4 sheets in the processor's 8-by-8 tiles (sdk/font/ROMFontImage.h).
#include "sdk/font/Font.h"
#include "sdk/font/FontHost.h"
#include "sdk/font/ROMFontImage.h"

#include "sdk/gx/GX.h"
#include "sdk/os/OSHost.h"

#include <cstring>

namespace {

const uint16_t kInvalidChar = '?';
const uint16_t kLeading = 26;
const uint32_t kWidthTableOffset = 64;
const uint32_t kSheetOffset = 320;

static_assert(sizeof(OSFontHeader) <= kWidthTableOffset, "the header overlaps the width table");
static_assert(kWidthTableOffset + kROMFontGlyphCount <= kSheetOffset, "the width table overlaps the sheets");
static_assert(kSheetOffset + kROMFontSheetCount * kROMFontSheetBytes <= OS_FONT_SIZE_ANSI,
              "the font does not fit its block");

const OSFontHeader* s_font = nullptr;
int s_encode = -1;  // -1: not set, read the option
// Whether the encoding came from the options, and their count when it was read.
bool s_bEncodeFromOptions = false;
uint32_t s_nEncodeOptions = 0;
bool s_unavailable = false;

// The tool gives a character the font lacks no width: it has no glyph.
bool hasGlyph(uint8_t c) { return c >= kROMFontFirstChar && kROMFontWidths[c - kROMFontFirstChar] != 0; }

}  // namespace

uint16_t OSGetFontEncode() {
  if (s_encode < 0) {
    s_encode = OSHostGetOptionIntInRange("font-encode", 0, 0, 1);
    s_bEncodeFromOptions = true;
    s_nEncodeOptions = OSHostOptionsGeneration();
  } else if (s_bEncodeFromOptions && s_nEncodeOptions != OSHostOptionsGeneration()) {
    // The game's ROM font is made before main, from the environment's value: one given on
    // the command line later cannot change it, and is refused rather than ignored.
    s_nEncodeOptions = OSHostOptionsGeneration();
    if (OSHostGetOptionIntInRange("font-encode", 0, 0, 1) != s_encode)
      OSHostRefuseOption("font-encode", OSHostGetOption("font-encode", "", nullptr),
                         "is read before the command line: give it in the environment, as GAME_FONT_ENCODE");
  }
  return static_cast<uint16_t>(s_encode);
}

void OSHostSetFontEncode(uint16_t encode) {
  s_encode = encode == 1 ? 1 : 0;
  s_bEncodeFromOptions = false;
}
void OSHostSetFontUnavailable(bool unavailable) { s_unavailable = unavailable; }

BOOL OSInitFont(OSFontHeader* fontData) {
  if (fontData == nullptr || reinterpret_cast<uintptr_t>(fontData) % 32 != 0 || s_unavailable) return 0;
  uint8_t* block = reinterpret_cast<uint8_t*>(fontData);
  std::memset(block, 0, kSheetOffset);
  OSFontHeader header = {};
  header.fontType = OSGetFontEncode();
  header.firstChar = kROMFontFirstChar;
  header.lastChar = kROMFontLastChar;
  header.invalChar = kInvalidChar;
  header.ascent = kROMFontAscent;
  header.descent = kROMFontDescent;
  header.width = kROMFontCellWidth;
  header.leading = kLeading;
  header.cellWidth = kROMFontCellWidth;
  header.cellHeight = kROMFontCellHeight;
  header.sheetSize = kROMFontSheetBytes;
  header.sheetFormat = GX_TF_I4;
  header.sheetColumn = kROMFontColumns;
  header.sheetRow = kROMFontRows;
  header.sheetWidth = kROMFontSheetSide;
  header.sheetHeight = kROMFontSheetSide;
  header.sheetCount = kROMFontSheetCount;
  header.widthTable = kWidthTableOffset;
  header.sheetImage = kSheetOffset;
  std::memcpy(block, &header, sizeof header);
  std::memcpy(block + kWidthTableOffset, kROMFontWidths, sizeof kROMFontWidths);
  std::memcpy(block + kSheetOffset, kROMFontSheets, sizeof kROMFontSheets);
  s_font = fontData;
  return 1;
}

const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y, int32_t* width) {
  if (string == nullptr || s_font == nullptr) return nullptr;
  uint8_t c = static_cast<uint8_t>(*string);
  if (!hasGlyph(c)) c = static_cast<uint8_t>(s_font->invalChar);
  const uint8_t* block = reinterpret_cast<const uint8_t*>(s_font);
  int sheet, cellX, cellY;
  romFontCellOf(c, &sheet, &cellX, &cellY);
  if (image) *image = const_cast<uint8_t*>(block + s_font->sheetImage + sheet * s_font->sheetSize);
  if (x) *x = cellX;
  if (y) *y = cellY;
  if (width) *width = block[s_font->widthTable + c - s_font->firstChar];
  return *string ? string + 1 : string;
}

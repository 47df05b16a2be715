// The host's ROM font: generated glyphs on I4 sheets in the processor's 8-by-8 tiles.
#include "sdk/font/Font.h"
#include "sdk/font/FontHost.h"

#include "sdk/gx/GX.h"
#include "sdk/os/OSHost.h"

#include <cstring>

namespace {

const uint16_t kFirstChar = 0x20;
const uint16_t kLastChar = 0xFF;
const uint16_t kInvalidChar = '?';
const uint16_t kCellWidth = 16;
const uint16_t kCellHeight = 24;
const uint16_t kAscent = 19;
const uint16_t kDescent = 5;
const uint16_t kLeading = 26;
const uint16_t kSheetSide = 256;
const uint16_t kColumns = kSheetSide / kCellWidth;
const uint16_t kRows = kSheetSide / kCellHeight;
const uint32_t kSheetBytes = kSheetSide * kSheetSide / 2;
const uint16_t kGlyphCount = kLastChar - kFirstChar + 1;
const uint16_t kSheetCount = (kGlyphCount + kColumns * kRows - 1) / (kColumns * kRows);
const uint32_t kWidthTableOffset = 64;
const uint32_t kSheetOffset = 320;
const uint16_t kCapHeight = 13;

static_assert(sizeof(OSFontHeader) <= kWidthTableOffset, "the header overlaps the width table");
static_assert(kWidthTableOffset + kGlyphCount <= kSheetOffset, "the width table overlaps the sheets");
static_assert(kSheetOffset + kSheetCount * kSheetBytes <= OS_FONT_SIZE_ANSI, "the font does not fit its block");

const OSFontHeader* s_font = nullptr;
int s_encode = -1;  // -1: not set, read the option
bool s_unavailable = false;

// Varied advances, so that measuring a text by its characters is a real test.
uint8_t advanceOf(uint16_t c) {
  if (c == ' ') return 6;
  if (std::strchr("!'.,:;|iIl", static_cast<int>(c)) != nullptr) return 6;
  if (std::strchr("mwMW@", static_cast<int>(c)) != nullptr) return 16;
  return 11;
}

bool hasGlyph(uint8_t c) { return c >= kFirstChar && c != 0x7F; }

void setTexel(uint8_t* sheet, int x, int y, uint8_t intensity) {
  const int tilesAcross = kSheetSide / 8;
  uint8_t* tile = sheet + ((y / 8) * tilesAcross + x / 8) * 32;
  uint8_t& pair = tile[(y % 8) * 4 + (x % 8) / 2];
  if (x % 2 == 0)
    pair = static_cast<uint8_t>((pair & 0x0F) | intensity << 4);
  else
    pair = static_cast<uint8_t>((pair & 0xF0) | intensity);
}

// A frame as wide as the advance with the character's bits as dots through the middle:
// every glyph differs and its ink stays within its advance.
void drawGlyph(uint8_t* sheet, int cellX, int cellY, uint8_t c, uint8_t advance) {
  if (c == ' ') return;
  const int top = kAscent - kCapHeight, bottom = kAscent - 1, left = 1, right = advance - 2;
  for (int x = left; x <= right; ++x) {
    setTexel(sheet, cellX + x, cellY + top, 15);
    setTexel(sheet, cellX + x, cellY + bottom, 15);
  }
  for (int y = top; y <= bottom; ++y) {
    setTexel(sheet, cellX + left, cellY + y, 15);
    setTexel(sheet, cellX + right, cellY + y, 15);
  }
  for (int bit = 0; bit < 8 && left + 1 + bit < right; ++bit)
    if (c & (1 << bit)) setTexel(sheet, cellX + left + 1 + bit, cellY + (top + bottom) / 2, 15);
}

void cellOf(uint8_t c, int* sheet, int* x, int* y) {
  const int index = c - kFirstChar;
  const int perSheet = kColumns * kRows;
  *sheet = index / perSheet;
  *x = (index % perSheet) % kColumns * kCellWidth;
  *y = (index % perSheet) / kColumns * kCellHeight;
}

}  // namespace

uint16_t OSGetFontEncode() {
  if (s_encode < 0) s_encode = OSHostGetOptionIntInRange("font-encode", 0, 0, 1);
  return static_cast<uint16_t>(s_encode);
}

void OSHostSetFontEncode(uint16_t encode) { s_encode = encode == 1 ? 1 : 0; }
void OSHostSetFontUnavailable(bool unavailable) { s_unavailable = unavailable; }

BOOL OSInitFont(OSFontHeader* fontData) {
  if (fontData == nullptr || reinterpret_cast<uintptr_t>(fontData) % 32 != 0 || s_unavailable) return 0;
  uint8_t* block = reinterpret_cast<uint8_t*>(fontData);
  std::memset(block, 0, kSheetOffset + kSheetCount * kSheetBytes);
  OSFontHeader header = {};
  header.fontType = OSGetFontEncode();
  header.firstChar = kFirstChar;
  header.lastChar = kLastChar;
  header.invalChar = kInvalidChar;
  header.ascent = kAscent;
  header.descent = kDescent;
  header.width = kCellWidth;
  header.leading = kLeading;
  header.cellWidth = kCellWidth;
  header.cellHeight = kCellHeight;
  header.sheetSize = kSheetBytes;
  header.sheetFormat = GX_TF_I4;
  header.sheetColumn = kColumns;
  header.sheetRow = kRows;
  header.sheetWidth = kSheetSide;
  header.sheetHeight = kSheetSide;
  header.sheetCount = kSheetCount;
  header.widthTable = kWidthTableOffset;
  header.sheetImage = kSheetOffset;
  std::memcpy(block, &header, sizeof header);
  for (int c = kFirstChar; c <= kLastChar; ++c) {
    const uint8_t advance = advanceOf(static_cast<uint16_t>(c));
    block[kWidthTableOffset + c - kFirstChar] = advance;
    int sheet, x, y;
    cellOf(static_cast<uint8_t>(c), &sheet, &x, &y);
    if (hasGlyph(static_cast<uint8_t>(c)))
      drawGlyph(block + kSheetOffset + sheet * kSheetBytes, x, y, static_cast<uint8_t>(c), advance);
  }
  s_font = fontData;
  return 1;
}

const char* OSGetFontTexture(const char* string, void** image, int32_t* x, int32_t* y, int32_t* width) {
  if (string == nullptr || s_font == nullptr) return nullptr;
  uint8_t c = static_cast<uint8_t>(*string);
  if (!hasGlyph(c)) c = static_cast<uint8_t>(s_font->invalChar);
  const uint8_t* block = reinterpret_cast<const uint8_t*>(s_font);
  int sheet, cellX, cellY;
  cellOf(c, &sheet, &cellX, &cellY);
  if (image) *image = const_cast<uint8_t*>(block + s_font->sheetImage + sheet * s_font->sheetSize);
  if (x) *x = cellX;
  if (y) *y = cellY;
  if (width) *width = block[s_font->widthTable + c - s_font->firstChar];
  return *string ? string + 1 : string;
}

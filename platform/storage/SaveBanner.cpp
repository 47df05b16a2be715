/*
 * Builds the save banner in memory and stores it by the same staged route as a save.
 * loadWiiSaveImages fills two shared texture buffers and createBanner copies from them, so the
 * images are loaded first; where a buffer is null, its area of the banner becomes plain 0xFF
 * bytes. Each picture comes from a block-structured texture file or, failing that, from raw pixels
 * converted into tiles. The title goes from the message list through a static UTF-8 buffer into
 * 16-bit units, which makes the text helpers unfit for overlapping use.
 */
#include "platform/storage/SaveBanner.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/Language.h"
#include "core/MessageList.h"
#include "io/InStreamFile.h"
#include "platform/storage/NAND.h"
#include "platform/storage/SaveFileHeader.h"

#include <cstring>

char* gWiiSaveBannerTexture = nullptr;
char* gWiiSaveIconTexture = nullptr;

namespace {

const char kTextureBlockTag[] = "nw4r_txd";
// The head ends with the four-byte offset of the first block: 34 + 4 = 38.
const int kTextureFileHeadSize = 38;
const int kTextureFirstBlockOffset = 34;
const int kTextureBlockHeadSize = 12;
const int kUtf8BufferSize = 400;
const int kTitleBufferSize = 64;
const uint32_t kBannerFlagNoCopy = 0x10;
const uint16_t kTradeMarkUnit = 0x0099;
const uint16_t kTradeMarkSign = 0x2122;
const uint16_t kIllegalUnit = 0x0041;

const char16_t kSecondLine[] = u"Kelvane";
const char16_t kSecondLineItalian[] = u"Kelvane (edizione italiana)";

const uint8_t TrailingBytesForUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// What the marker bits of a sequence add up to once shifted, by number of trailing bytes; for two
// bytes (0xC0 << 6) + 0x80 = 0x3080.
const uint32_t OffsetsFromUTF8[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};

char s_szUtf8[kUtf8BufferSize];

const char* bannerPictureName() {
  switch (getCurrentLanguage()) {
    case eLanguageFrench:
      return "banner_fr.tga";
    case eLanguageItalian:
      return "banner_it.tga";
    case eLanguageSpanish:
      return "banner_es.tga";
    default:
      return "banner.tga";
  }
}

// Null only when memory runs out. The caller owns the buffer. The final fill covers all of it,
// including bytes a failed texture read may have left behind.
char* loadPicture(int size, const char* textureName, const char* rawName) {
  char* picture = static_cast<char*>(ourMalloc(size));
  if (picture == nullptr) return nullptr;
  if (getTgaTexData(textureName, picture, static_cast<unsigned>(size)) < 0 &&
      getARGBTexData(rawName, picture, static_cast<unsigned>(size)) < 0)
    memset(picture, 0xFF, static_cast<size_t>(size));
  return picture;
}

bool readAt(CInStreamFile& file, int position, void* buffer, int size) {
  return file.seek(position, 0) == 1 && file.read(buffer, size) == size;
}

// Keeps the top five bits of each colour: 255, 128, 0 with a non-zero alpha gives 0x8000 | 31 <<
// 10 | 16 << 5 = 0xFE00.
uint16_t rgb5a3Of(const uint8_t* pixel) {
  return static_cast<uint16_t>((pixel[3] != 0 ? 0x8000 : 0) | (pixel[0] >> 3) << 10 | (pixel[1] >> 3) << 5 |
                               (pixel[2] >> 3));
}

// The game's name as the banner's first line: Latin-1 through UTF-8 into UTF-16, the
// trade-mark character shown as the trade-mark sign. False when it does not fit the line.
bool buildTitle(uint16_t* title) {
  const char* text = messageLookup("APP_NAME");
  const char* utf8 = convertAsciiStringToUTF8String(text);
  // Each decoding step consumes at least one byte, so fewer than 64 UTF-8 bytes give at most 63
  // units and leave room in title for the closing zero.
  if (strlen(text) >= static_cast<size_t>(kTitleBufferSize) || strlen(utf8) >= static_cast<size_t>(kTitleBufferSize))
    return false;
  const unsigned char* source = reinterpret_cast<const unsigned char*>(utf8);
  int count = 0;
  while (*source != 0) {
    uint16_t unit = ConvertUTF8toUTF16(source);
    // Latin-1 0x99 arrives as the bytes C2 99, decodes back to 0x0099 and is stored as 0x2122.
    title[count++] = unit == kTradeMarkUnit ? kTradeMarkSign : unit;
  }
  title[count] = 0;
  return count < kNANDBannerCommentLength;
}

void copyLine(uint16_t* line, const char16_t* text) {
  int i = 0;
  // Cuts the text at 63 units, so the terminator always fits.
  for (; text[i] != 0 && i < kTitleBufferSize - 1; ++i) line[i] = static_cast<uint16_t>(text[i]);
  line[i] = 0;
}

void fillBanner(NANDBanner* banner, const uint16_t* title) {
  uint16_t secondLine[kTitleBufferSize];
  copyLine(secondLine, getCurrentLanguage() == eLanguageItalian ? kSecondLineItalian : kSecondLine);
  NANDInitBanner(banner, 0, title, secondLine);
  uint8_t* bytes = banner->bytes;
  if (gWiiSaveBannerTexture) {
    memcpy(bytes + kNANDBannerTextureOffset, gWiiSaveBannerTexture, kBannerTextureSize);
  } else {
    REDTEXT("Storage",
            "CNAND::createBanner()  loadWiiSaveImages() must be called before calling CNAND::createBanner().");
    memset(bytes + kNANDBannerTextureOffset, 0xFF, kBannerTextureSize);
  }
  if (gWiiSaveIconTexture) memcpy(bytes + kIconOffsetInBanner, gWiiSaveIconTexture, kIconTextureSize);
  else memset(bytes + kIconOffsetInBanner, 0xFF, kIconTextureSize);
  uint8_t* speed = bytes + kNANDBannerIconSpeedOffset;
  // Only the two lowest bits are cleared; the others stay as NANDInitBanner left them, as do the
  // other flags below. Both edits therefore have to follow that call.
  putBigEndian16(speed, static_cast<uint16_t>(getBigEndian16(speed) & ~3u));
  uint8_t* flags = bytes + kNANDBannerFlagsOffset;
  putBigEndian32(flags, getBigEndian32(flags) | kBannerFlagNoCopy);
}

}  // namespace

void loadWiiSaveImages() {
  // The banner pointer alone marks the images as loaded. If its allocation failed, a later call
  // tries again.
  if (gWiiSaveBannerTexture) {
    REDTEXT("Storage", "loadWiiSaveImages() Banner Textures already loaded.");
    return;
  }
  gWiiSaveBannerTexture = loadPicture(kBannerTextureSize, bannerPictureName(), "banner.raw");
  // An icon kept from a call whose banner found no memory is not taken a second time.
  if (!gWiiSaveIconTexture) gWiiSaveIconTexture = loadPicture(kIconTextureSize, "icon.tga", "icon.raw");
}

void unloadWiiSaveImages() {
  ourFree(gWiiSaveBannerTexture);
  ourFree(gWiiSaveIconTexture);
  // Nulling the pointers lets a later load start afresh and makes fillBanner use plain bytes
  // instead of freed memory.
  gWiiSaveBannerTexture = nullptr;
  gWiiSaveIconTexture = nullptr;
}

int getTgaTexData(const char* name, char* destination, unsigned int size) {
  CInStreamFile file;
  if (!file.open(name, eFileModeBinary)) return -1;
  int64_t length = file.getLength();
  uint8_t head[kTextureFileHeadSize];
  if (!readAt(file, 0, head, kTextureFileHeadSize)) return -1;
  int64_t position = getBigEndian32(head + kTextureFirstBlockOffset);
  // Every step moves forward by at least a block head, so the walk ends within the file.
  while (position + kTextureBlockHeadSize <= length) {
    uint8_t block[kTextureBlockHeadSize];
    if (!readAt(file, static_cast<int>(position), block, kTextureBlockHeadSize)) return -1;
    uint32_t blockSize = getBigEndian32(block + 8);
    // The first test also keeps the subtraction below from wrapping. The sum is taken in 64 bits,
    // so a huge block size cannot slip past the length check.
    if (blockSize < static_cast<uint32_t>(kTextureBlockHeadSize) || position + blockSize > length) return -1;
    if (memcmp(block, kTextureBlockTag, 8) == 0) {
      if (size > blockSize - kTextureBlockHeadSize) return -1;
      // Reading the block head left the file at the block's contents, so no seek is needed. A
      // banner needs a block of at least 24576 + 12 = 24588 bytes.
      if (file.read(destination, static_cast<int>(size)) != static_cast<int>(size)) return -1;
      return static_cast<int>(size);
    }
    position += blockSize;
  }
  return -1;
}

int getARGBTexData(const char* name, char* destination, unsigned int size) {
  int width = 0;
  int height = 0;
  // The size wanted is the only clue to the dimensions: 192 * 64 * 2 = 0x6000 and 48 * 48 * 2 =
  // 4608. The raw file is twice as large, at four bytes a pixel.
  if (size == static_cast<unsigned>(kBannerTextureSize)) {
    width = kBannerTextureWidth;
    height = kBannerTextureHeight;
  } else if (size == static_cast<unsigned>(kIconTextureSize)) {
    width = kIconTextureWidth;
    height = kIconTextureHeight;
  } else {
    return -1;
  }
  int rawSize = width * height * 4;
  uint8_t* raw = static_cast<uint8_t*>(ourMalloc2(rawSize));
  if (raw == nullptr) return -1;
  CInStreamFile file;
  bool bRead = file.open(name, eFileModeBinary) && file.read(raw, rawSize) == rawSize;
  if (bRead) {
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    // The output runs on in tile order while the source is picked by row and column. Pixel (5, 0)
    // is the second texel of the second tile: 16 + 1 = 17 texels in, at byte 34. Both dimensions
    // must be multiples of 4.
    for (int tileY = 0; tileY < height; tileY += 4)
      for (int tileX = 0; tileX < width; tileX += 4)
        for (int y = tileY; y < tileY + 4; ++y)
          for (int x = tileX; x < tileX + 4; ++x, out += 2) putBigEndian16(out, rgb5a3Of(raw + (y * width + x) * 4));
  }
  ourFree(raw);
  return bRead ? 0 : -1;
}

// The result is valid until the next call overwrites it. Null gives an empty string.
char* convertAsciiStringToUTF8String(const char* text) {
  int out = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); c && *c != 0; ++c) {
    int need = *c < 0x80 ? 1 : 2;
    // Reserves a byte for the terminator and never splits a two-byte character.
    if (out + need >= kUtf8BufferSize) break;
    if (need == 1) {
      s_szUtf8[out++] = static_cast<char>(*c);
    } else {
      // 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      s_szUtf8[out++] = static_cast<char>(0xC0 | (*c >> 6));
      s_szUtf8[out++] = static_cast<char>(0x80 | (*c & 0x3F));
    }
  }
  s_szUtf8[out] = 0;
  return s_szUtf8;
}

bool IsLegalUTF8(const unsigned char* source, int length) {
  if (length < 1 || length > 4) return false;
  unsigned char lead = source[0];
  // Leads 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only start overlong forms, and
  // those above 0xF4 lie beyond U+10FFFF.
  if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4) return false;
  if (length == 1) return true;
  unsigned char second = source[1];
  if (second > 0xBF) return false;
  // The narrower ranges refuse overlong forms after 0xE0 and 0xF0, and values above U+10FFFF after
  // 0xF4. A string's closing zero fails in every case, so a cut-off sequence is not read past its
  // end.
  switch (lead) {
    case 0xE0:
      if (second < 0xA0) return false;
      break;
    case 0xF0:
      if (second < 0x90) return false;
      break;
    case 0xF4:
      if (second < 0x80 || second > 0x8F) return false;
      break;
    default:
      if (second < 0x80) return false;
  }
  for (int i = 2; i < length; ++i)
    if (source[i] < 0x80 || source[i] > 0xBF) return false;
  return true;
}

uint16_t ConvertUTF8toUTF16(const unsigned char*& source) {
  int extra = TrailingBytesForUTF8[*source];
  if (!IsLegalUTF8(source, extra + 1)) {
    // Moving on by one byte keeps buildTitle's loop advancing.
    ++source;
    return kIllegalUnit;
  }
  uint32_t value = 0;
  for (int i = 0; i <= extra; ++i) {
    // Marker bits are summed along with the payload and taken off at the end: C3 A9 gives (0xC3 <<
    // 6) + 0xA9 = 0x3169, less 0x3080 is 0xE9.
    value += *source++;
    if (i < extra) value <<= 6;
  }
  return static_cast<uint16_t>(value - OffsetsFromUTF8[extra]);
}

bool CNAND::createBanner(bool bAnew) {
  begin(kBannerFileName);
  NANDFileInfo file;
  // Opening serves only as an existence test, and any failure counts as absent. The handle is
  // closed before the file may be replaced.
  bool bExists = record(NANDOpen(kBannerFileName, &file, kNANDAccessReadWrite)) >= 0;
  if (bExists) NANDClose(&file);
  if (bExists && !bAnew) return true;
  uint16_t title[kTitleBufferSize];
  if (!buildTitle(title)) {
    REDTEXT("Storage", "CNAND::createBanner() the game's name does not fit the banner");
    return false;
  }
  NANDBanner* banner = static_cast<NANDBanner*>(ourMemAlign2(32, sizeof(NANDBanner)));
  if (banner == nullptr) GTFO("Out of memory!");
  fillBanner(banner, title);
  // Room is checked before anything is written, and the buffer is freed whether or not storing
  // succeeds.
  int code = checkRoomForFile(kBannerFileSize);
  if (code == kStorageOk) code = storeFile(kBannerFileName, banner->bytes, kBannerFileSize);
  ourFree(banner);
  return code == kStorageOk;
}

/*
 * Loads bitmap fonts from text descriptions, measures and wraps UTF-8 text with them, and draws it
 * as textured quads. Loading fills a table of characters sorted by packed code, names the texture
 * pages and attaches kerning; cache must then run before drawing, so that the pages are loaded and
 * texture coordinates exist. Drawing only adds quads to the font's vertex batch, and flush sends
 * them to the render device. Fitting and wrapping use the same character measure as getTextWidth,
 * which follows the pen movement of drawLine. A separate cache holds reference-counted font
 * entries and deletes those with no references.
 */
#include "render/BitFont.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/InStreamFile.h"
#include "io/OutStream.h"
#include "io/Path.h"
#include "render/APITexture.h"
#include "render/Mini3D.h"
#include "render/MorphTarget.h"
#include "render/VertexDesc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The loaded fonts, not owned, packed in the first gFontCount slots. A font enters at the end of a
// successful loadFnt and leaves in kill, and flushAllFonts walks the list.
CBitFont* gFontList[CBitFont::kMaxFonts];
int gFontCount = 0;

namespace {

const char* const kFontFolder = "data";
// Aligning the batch to 32 bytes skips at most 31 bytes, so at least 32001 of these stay usable.
const int kFontBatchBytes = 32032;
const int kFontLineSize = 1024;
// Letter spacing is in texels of a page, and no page is wider than 1024: a spacing
// beyond that either way is a damaged file.
const int kMaxLetterSpacing = 1024;

// Packs up to four bytes with the first one highest, so that numeric order is byte order. "A"
// gives 0x41000000 and the bytes C3 A9 give 0xC3A90000. The loaders build their codes in the same
// layout; a change here must be made there too.
uint32_t packCharCode(const char* text, int bytes) {
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t byte = i < bytes ? static_cast<unsigned char>(text[i]) : 0;
    // A terminator inside a cut-off character ends the packing, so nothing past the end of the
    // string is read.
    if (byte == 0) bytes = i;
    code |= byte << (24 - 8 * i);
  }
  return code;
}

// Code 0 stands for no character: null or empty text gives it, and the lookups treat it as not
// found.
uint32_t codeOfCharAt(const char* text) {
  if (text == nullptr || text[0] == 0) return 0;
  return packCharCode(text, CBitFont::getCharBytes(static_cast<unsigned char>(text[0])));
}

// An all-zero rectangle means that the coordinates were not in the file and have yet to be
// computed.
bool charHasTexRect(const SChar& c) { return c.u0 != 0.0f || c.v0 != 0.0f || c.u1 != 0.0f || c.v1 != 0.0f; }

// Opacity runs from 0 to 255, and 255 leaves the alpha as it is. Alpha 128 at opacity 128 becomes
// 128 * 128 / 255 = 64; the colour channels are untouched.
unsigned int scaleAlpha(unsigned int color, int opacity) {
  unsigned int alpha = ((color >> 24) * static_cast<unsigned int>(opacity)) / 255u;
  return (color & 0x00FFFFFF) | (alpha << 24);
}

void unlistFont(CBitFont* font) {
  for (int i = 0; i < gFontCount; ++i)
    if (gFontList[i] == font) {
      // Closes the gap and keeps the order of the other fonts, since the walkers expect no empty
      // slot below gFontCount.
      for (int j = i + 1; j < gFontCount; ++j) gFontList[j - 1] = gFontList[j];
      gFontList[--gFontCount] = nullptr;
      return;
    }
}

}  // namespace

// SChar and the line measure ------------------------------------------------------------------------

float SChar::findKernTo(const char* following) const {
  // The kerning pointer leads to this character's run inside the font's shared table. The run ends
  // at a pair with code 0, which is why a following code of 0 is never searched for.
  if (kerning == nullptr) return 0.0f;
  uint32_t next = codeOfCharAt(following);
  if (next == 0) return 0.0f;
  for (const SKernPair* pair = kerning; pair->code != 0; ++pair)
    if (pair->code == next) return pair->amount;
  return 0.0f;
}

// The width so far holds a letter spacing after each character, and the last one has to go.
// lastExtra swaps the last character's advance for its drawn width. With advance 8, width 10 and
// spacing 1, the line holds 9 and the total is 9 + 2 - 1 = 10.
float STextLineMeasure::total(float spacing) const {
  float w = width + lastExtra;
  if (w > 0.0f) w -= spacing;
  return w;
}

// Adds one character to the line and returns how many bytes it takes. It must move the width just
// as drawLine moves the pen, otherwise aligned and wrapped text would not match what is drawn.
int CBitFont::measureChar(STextLineMeasure& line, const char* text) const {
  int bytes = getCharBytes(static_cast<unsigned char>(text[0]));
  float s = m_fScale, L = m_nLetterSpacing * s, W = getSpaceWidth() * s;
  // The kerning of the previous character depends on this one: it lands now.
  if (line.last != nullptr) {
    // Kerning amounts are fractions of the space width: -0.1 with a scaled space of 10 pulls the
    // next character 1 to the left.
    float kern = line.last->findKernTo(text);
    if (kern != 0.0f) line.width += kern * W;
  }
  line.any = true;
  if (text[0] == ' ') {
    line.width += W + L;
    line.lastExtra = 0.0f;
    // Forgetting the last character means no kerning is applied from a space to what follows it.
    line.last = nullptr;
    return 1;
  }
  const SChar* c = getCharInfo(text);
  if (c == nullptr) {
    // A character the font lacks takes only the letter spacing, as in drawLine.
    line.width += L;
    line.lastExtra = 0.0f;
    line.last = nullptr;
    return bytes;
  }
  float advance = c->advance * s;
  // The first character of a line starts at the line's edge, so its own offset is left out.
  if (line.width > 0.0f) line.width += c->xOffset * s;
  line.width += advance + L;
  line.lastExtra = c->width * s - advance;
  line.last = c;
  return bytes;
}

// Construction and loading ---------------------------------------------------------------------------

CBitFont::CBitFont() : m_aoChars(nullptr), m_pBatchAlloc(nullptr), m_aoKerning(nullptr), m_bListed(false) { reset(); }

CBitFont::~CBitFont() { kill(); }

// Returns the plain fields to their defaults but leaves the character table, the batch allocation
// and the kerning table alone. Those must be freed first, as kill does, or be null, as in the
// constructor.
void CBitFont::reset() {
  m_nCharCount = 0;
  for (textureStruct& page : m_aoPages) page.setName("");
  // Points into m_pBatchAlloc and is never freed on its own.
  m_pBatch = nullptr;
  m_nBatchCount = 0;
  m_nBatchPage = -1;
  m_nLargestWidth = 0;
  m_nCharHeight = 0;
  m_nLineHeight = 0;
  m_nLetterSpacing = 1;
  m_nLineGap = 2;
  m_nShadowX = 2;
  m_nShadowY = 1;
  m_nSpaceWidth = 0;
  m_bSetStatesOnFlush = true;
  m_nMarginTop = m_nMarginRight = m_nMarginBottom = m_nMarginLeft = 0;
  m_poSystemFont = nullptr;
  m_bUseSystemFont = false;
  m_fDepth = 1.1f;
  // The reciprocal of the depth above; both go into each vertex.
  m_fRhw = 1.0f / 1.1f;
  m_fScale = 1.0f;
  m_fBaseSize = 12.0f;
  m_bRightToLeft = false;
  m_eShadowType = eFontShadowDrop;
}

// Brings the font back to its unloaded state and may be called repeatedly, because each pointer is
// nulled after its free. The loader uses it both to drop an earlier font and to undo a failed
// load.
void CBitFont::kill() {
  ourFree(m_aoChars);
  m_aoChars = nullptr;
  ourFree(m_pBatchAlloc);
  m_pBatchAlloc = nullptr;
  ourFree(m_aoKerning);
  m_aoKerning = nullptr;
  // Without this flushAllFonts would later call into a font that is gone.
  if (m_bListed) unlistFont(this);
  m_bListed = false;
  reset();
}

// Replaces the table. A count of zero or less succeeds with an empty one; when memory runs out the
// font is left with no characters.
bool CBitFont::allocChars(int count) {
  ourFree(m_aoChars);
  m_aoChars = nullptr;
  m_nCharCount = 0;
  if (count <= 0) return true;
  m_aoChars = static_cast<SChar*>(ourMalloc2(count * static_cast<int>(sizeof(SChar))));
  if (m_aoChars == nullptr) return false;
  // Zeroed records have code 0, no kerning and no texture rectangle, which the rest of the code
  // reads as empty.
  std::memset(m_aoChars, 0, count * sizeof(SChar));
  m_nCharCount = count;
  return true;
}

// The oldest layout: a range of single-byte codes, one line for each, with texture coordinates
// given in the file. The first and last codes are inclusive, so 32 to 126 makes 95 records. False
// means a malformed file, while a bad range is fatal.
bool CBitFont::loadVersion1(CInStream& stream) {
  if (stream.skipLine(1) != 1) return false;
  if (stream.scanf("%d,%d,%d,%d,%d\n", &m_nLetterSpacing, &m_nLineHeight, &m_nLineGap, &m_nShadowX, &m_nShadowY) != 5)
    return false;
  if (stream.skipLine(1) != 1) return false;
  int first = 0, last = 0;
  if (stream.scanf("%d,%d\n", &first, &last) != 2) return false;
  if (first < 0 || first > last || last > 255) GTFO("Invalid font firstChar/lastChar %d/%d\n", first, last);
  if (!allocChars(last - first + 1)) GTFO("Out of memory");
  for (int i = 0; i < m_nCharCount; ++i) {
    SChar& c = m_aoChars[i];
    int x, y, w, h, yOffset;
    if (stream.scanf("%d,%d, %d,%d, %d, %f,%f, %f,%f\n", &x, &y, &w, &h, &yOffset, &c.u0, &c.v0, &c.u1, &c.v1) != 9)
      return false;
    c.code = static_cast<uint32_t>(first + i) << 24;
    c.x = static_cast<uint16_t>(x);
    c.y = static_cast<uint16_t>(y);
    c.width = static_cast<uint16_t>(w);
    c.height = static_cast<uint16_t>(h);
    c.yOffset = static_cast<int16_t>(yOffset);
    // This layout has no advance of its own, so the pen moves by the character's width.
    c.advance = static_cast<int16_t>(w);
    m_nCharHeight = std::max(m_nCharHeight, static_cast<int>(c.height));
    m_nLargestWidth = std::max(m_nLargestWidth, static_cast<int>(c.width));
  }
  return true;
}

// Reads one line per character, named by the character itself, until a line does not give all six
// fields. The end of the list is therefore not an error. Texture coordinates stay zero and are
// filled in by cache.
bool CBitFont::loadVersion2(CInStream& stream) {
  if (stream.skipLine(1) != 1) return false;
  if (stream.scanf("%d,%d,%d,%d,%d\n", &m_nLetterSpacing, &m_nLineHeight, &m_nLineGap, &m_nShadowX, &m_nShadowY) != 5)
    return false;
  // Codes are single bytes below 0x80: a table of 128 keeps the last line of each.
  SChar table[128];
  bool present[128] = {};
  int count = 0;
  for (;;) {
    char token[16];
    int x, y, w, h, yOffset;
    if (stream.scanf("%15s %d, %d, %d, %d, %d\n", token, &x, &y, &w, &h, &yOffset) != 6) break;
    unsigned char byte = static_cast<unsigned char>(token[0]);
    if (byte >= 0x80) GTFO("Invalid ASCII character 0x%X in font file\n", byte);
    SChar& c = table[byte];
    std::memset(&c, 0, sizeof c);
    // A repeated character overwrites its earlier line and must not be counted twice, because the
    // count sizes the final table.
    if (!present[byte]) ++count;
    present[byte] = true;
    c.code = static_cast<uint32_t>(byte) << 24;
    c.x = static_cast<uint16_t>(x);
    c.y = static_cast<uint16_t>(y);
    c.width = static_cast<uint16_t>(w);
    c.height = static_cast<uint16_t>(h);
    c.yOffset = static_cast<int16_t>(yOffset);
    c.advance = static_cast<int16_t>(w);
    m_nCharHeight = std::max(m_nCharHeight, h);
    m_nLargestWidth = std::max(m_nLargestWidth, w);
  }
  if (!allocChars(count)) GTFO("Out of memory");
  int out = 0;
  // Packs the used entries together in rising byte order.
  for (int byte = 0; byte < 128; ++byte)
    if (present[byte]) m_aoChars[out++] = table[byte];
  return true;
}

// Reads characters of up to four bytes spread over several texture pages. The header may have 7,
// 11 or 12 values; without the later ones the margins and the space width are zero.
bool CBitFont::loadVersion3(CInStream& stream) {
  char line[kFontLineSize];
  if (stream.skipLine(1) != 1) return false;
  if (stream.getLine(line, sizeof line) < 0) return false;
  int v[12] = {};
  int got = std::sscanf(line, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                        &v[7], &v[8], &v[9], &v[10], &v[11]);
  if (got != 7 && got != 11 && got != 12) return false;
  m_nLetterSpacing = v[0];
  m_nLineHeight = v[1];
  m_nLineGap = v[2];
  m_nShadowX = v[3];
  m_nShadowY = v[4];
  m_nCharHeight = v[5];
  m_nLargestWidth = v[6];
  m_nMarginTop = v[7];
  m_nMarginRight = v[8];
  m_nMarginBottom = v[9];
  m_nMarginLeft = v[10];
  m_nSpaceWidth = v[11];
  if (stream.skipLine(1) != 1) return false;
  int count = 0;
  if (stream.scanf("%d\n", &count) != 1 || count <= 0) return false;
  // Every character takes a line of the file: a count the file cannot hold is corrupt.
  int left = streamBytesLeft(stream);
  // The extra one allows for a last line without its line end. A negative number of bytes left
  // skips the check.
  if (left >= 0 && count > left + 1) return false;
  if (!allocChars(count)) GTFO("Out of memory");
  for (int i = 0; i < count; ++i) {
    if (stream.getLine(line, sizeof line) < 0) return false;
    unsigned int b[4] = {};
    int page = 0, x = 0, y = 0, w = 0, h = 0, yOffset = 0, advance = 0, xOffset = 0;
    int n = std::sscanf(line, "%x,%x,%x,%x, %d, %d,%d, %d,%d, %d, %d, %d", &b[0], &b[1], &b[2], &b[3], &page, &x, &y,
                        &w, &h, &yOffset, &advance, &xOffset);
    if (n < 10) continue;  // left empty (code 0)
    SChar& c = m_aoChars[i];
    // Same layout as packCharCode: the four hex fields C3, A9, 0, 0 become 0xC3A90000, which is
    // what a lookup of that text produces.
    c.code = (b[0] & 0xFF) << 24 | (b[1] & 0xFF) << 16 | (b[2] & 0xFF) << 8 | (b[3] & 0xFF);
    // A negative page turns into the largest 16-bit number, so that the page limit in loadFnt sees
    // it instead of a wrapped small value.
    c.page = static_cast<uint16_t>(page < 0 ? 0xFFFF : page);
    c.x = static_cast<uint16_t>(x);
    c.y = static_cast<uint16_t>(y);
    c.width = static_cast<uint16_t>(w);
    c.height = static_cast<uint16_t>(h);
    c.yOffset = static_cast<int16_t>(yOffset);
    // The last two fields are optional: without an advance the width is used, without an offset it
    // is zero.
    c.advance = static_cast<int16_t>(n >= 11 ? advance : w);
    c.xOffset = static_cast<int16_t>(n >= 12 ? xOffset : 0);
  }
  return true;
}

bool CBitFont::loadVersionLines(CInStream& stream, int version) {
  switch (version) {
    case 1: return loadVersion1(stream);
    case 2: return loadVersion2(stream);
    case 3: return loadVersion3(stream);
    default: return false;
  }
}

// Kerning is optional: a missing file, or one without a positive count on its first line, leaves
// the font without it. Errors after that are fatal. The file is a series of blocks, each with a
// line naming the left character and its number of pairs, then one line per pair. Characters are
// looked up with getCharInfo, so the table must already be sorted.
void CBitFont::loadKerning(const char* name) {
  char kernName[256];
  std::snprintf(kernName, sizeof kernName, "%s", name);
  changeExtension(kernName, ".kern");
  CInStreamFile stream;
  if (!stream.open(kFontFolder, kernName, eFileModeBinary)) return;
  char line[512];
  if (stream.getLine(line, sizeof line) < 0) return;
  const char* text = line;
  // Steps over a UTF-8 byte order mark, which would stop the number from being parsed.
  if (static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
      static_cast<unsigned char>(text[2]) == 0xBF)
    text += 3;
  char* end = nullptr;
  long entries = std::strtol(text, &end, 10);
  if (end == text || entries <= 0) return;
  // Each entry takes at least three bytes of the file.
  int left = streamBytesLeft(stream);
  if (left >= 0 && entries > left / 3 + 1) GTFO("Error reading font kerning table %s\\%s", kFontFolder, kernName);
  // A pair line stores at most one record and a block's first line at most one terminator, so the
  // entries alone bound what is written.
  m_aoKerning = static_cast<SKernPair*>(ourMalloc2(static_cast<int>(2 * entries + 1) * static_cast<int>(sizeof(SKernPair))));
  if (m_aoKerning == nullptr) GTFO("Out of memory allocating font kerning table.");
  int stored = 0;
  for (long i = 0; i < entries;) {
    char token[16];
    char delimiter = 0;
    stream.readToDel(token, sizeof token, " \n", &delimiter, true);
    int pairs = 0;
    // The count covers block lines as well as pairs. With 4 entries, a first block can hold at
    // most 3 pairs, since its own line uses one.
    if (stream.scanf("%d\n", &pairs) != 1 || pairs < 0 || pairs > entries - i - 1)
      GTFO("Error reading font kerning table %s\\%s", kFontFolder, kernName);
    ++i;
    SChar* left = const_cast<SChar*>(getCharInfo(token));
    int blockStart = stored;
    for (int j = 0; j < pairs; ++j, ++i) {
      stream.readToDel(token, sizeof token, " \n", &delimiter, true);
      float amount = 0.0f;
      if (stream.scanf("%f\n", &amount) != 1) GTFO("Error reading font kerning table %s\\%s", kFontFolder, kernName);
      const SChar* right = getCharInfo(token);
      // Pairs with a character the font lacks are read to keep the place in the file, but not
      // stored.
      if (left != nullptr && right != nullptr) m_aoKerning[stored++] = {right->code, amount};
    }
    if (left != nullptr) {
      // The terminator that findKernTo stops at. It is written even for a block with no usable
      // pairs, so the pointer set next always leads to a closed run.
      m_aoKerning[stored++] = {0, 0.0f};
      left->kerning = &m_aoKerning[blockStart];
    }
  }
}

// Loads the font in steps that depend on each other: records, sorting, page names, kerning, batch
// memory, and the font list last. Each returned failure goes through kill, so the font ends up
// empty and unlisted. The textures are only named here; cache loads them.
bool CBitFont::loadFnt(CInStream& stream, const char* name, String& error, CStrList&) {
  kill();
  int version = 0;
  bool ok = stream.skipLine(1) == 1 && stream.scanf("%d\n", &version) == 1 && loadVersionLines(stream, version);
  if (!ok) {
    kill();
    error.printf("%s is corrupt", name);
    return false;
  }
  if (m_nLetterSpacing < -kMaxLetterSpacing || m_nLetterSpacing > kMaxLetterSpacing) {
    // The message must be made before kill, which sets the spacing back to its default.
    error.printf("%s is corrupt: letter spacing %d is outside %d..%d", name, m_nLetterSpacing, -kMaxLetterSpacing,
                 kMaxLetterSpacing);
    kill();
    return false;
  }
  // getCharInfo searches by halving, and loadKerning already depends on it.
  std::sort(m_aoChars, m_aoChars + m_nCharCount, [](const SChar& a, const SChar& b) { return a.code < b.code; });
  int highest = 0;
  for (int i = 0; i < m_nCharCount; ++i) highest = std::max(highest, static_cast<int>(m_aoChars[i].page));
  if (highest >= kMaxPages) {
    kill();
    error.printf("Too many textures for font %s - had %d, max is %d", name, highest + 1, kMaxPages);
    return false;
  }
  char pageName[textureStruct::kFileNameSize];
  for (int page = 0; page <= highest; ++page) {
    std::snprintf(pageName, sizeof pageName, "%s", name);
    // A font with one page keeps its plain name, while several pages get a two-digit number:
    // title.fnt with two pages uses title00.tga and title01.tga.
    if (highest > 0) {
      removeExtension(pageName);
      size_t length = std::strlen(pageName);
      std::snprintf(pageName + length, sizeof pageName - length, "%02d", page);
    }
    changeExtension(pageName, "tga");
    m_aoPages[page].setName(pageName);
  }
  loadKerning(name);
  m_pBatchAlloc = ourMalloc2(kFontBatchBytes);
  if (m_pBatchAlloc == nullptr) GTFO("Out of memory");
  // Rounds up to the next multiple of 32: 0x1004 becomes 0x1020. The original pointer is kept for
  // freeing.
  m_pBatch = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(m_pBatchAlloc) + 31) & ~static_cast<uintptr_t>(31));
  if (gFontCount >= kMaxFonts) {
    kill();
    error = "Too many fonts";
    return false;
  }
  gFontList[gFontCount++] = this;
  m_bListed = true;
  return true;
}

// For callers that cannot go on without the font: any failure is fatal, with the loader's message
// when there is one.
void CBitFont::loadFnt(const char* name) {
  CInStreamFile stream;
  DynamicString error;
  CStrList warnings;
  if (!stream.open(kFontFolder, name, eFileModeBinary)) {
    error.printf("Can't open %s\\%s", kFontFolder, name);
  } else if (loadFnt(stream, name, error, warnings)) {
    return;
  }
  if (!error.isEmpty()) GTFO("%s", static_cast<const char*>(error));
  GTFO("Failed to load font '%s'", name);
}

// Loads every page from 0 to the highest one used, then computes the texture coordinates if no
// character has any. This has to wait until here because it needs the page sizes. A font without
// characters succeeds at once.
bool CBitFont::cache(String& error, CStrList& warnings) {
  if (m_nCharCount == 0) return true;
  int highest = 0;
  bool anyRect = false;
  for (int i = 0; i < m_nCharCount; ++i) {
    highest = std::max(highest, static_cast<int>(m_aoChars[i].page));
    anyRect = anyRect || charHasTexRect(m_aoChars[i]);
  }
  for (int page = 0; page <= highest; ++page)
    if (!CMini3D::cacheTexture(&m_aoPages[page], error, warnings)) return false;
  // One rectangle from the file is enough to take the file's coordinates for the whole font.
  if (anyRect) return true;
  for (int page = 0; page <= highest; ++page) {
    SAPITextureFormat format;
    if (!CMini3D::getTextureFormat(&m_aoPages[page], &format) || format.m_nWidth <= 0 || format.m_nHeight <= 0) {
      error.printf("Cannot get font texture format for %s", m_aoPages[page].getName());
      return false;
    }
    computeTexCoords(page, format.m_nWidth, format.m_nHeight);
  }
  return true;
}

// Turns texel positions into fractions of the page, widened by the margins that emitQuad also adds
// to the quad. With x 10, width 8, side margins of 1 and a page 256 wide, u runs from 9/256 to
// 19/256. Characters that already have a rectangle are skipped, so another call changes nothing
// for them.
void CBitFont::computeTexCoords(int page, int pageWidth, int pageHeight) {
  float w = static_cast<float>(pageWidth), h = static_cast<float>(pageHeight);
  for (int i = 0; i < m_nCharCount; ++i) {
    SChar& c = m_aoChars[i];
    if (c.page != page || charHasTexRect(c)) continue;
    c.u0 = (c.x - m_nMarginLeft) / w;
    c.v0 = (c.y - m_nMarginTop) / h;
    c.u1 = (c.x + c.width + m_nMarginRight) / w;
    c.v1 = (c.y + c.height + m_nMarginBottom) / h;
  }
}

void CBitFont::cacheUngracefully() {
  DynamicString error;
  CStrList warnings;
  if (!cache(error, warnings)) GTFO("CBitFont: %s", static_cast<const char*>(error));
}

// Metrics ------------------------------------------------------------------------------------------------

void CBitFont::setScale(float scale) {
  // The line height and gap are replaced by values derived from the base size, already scaled.
  // Base 12 at scale 1 gives ceil(12.5) = 13 and ceil(4.5) = 5. Drawing adds them without scaling
  // again.
  m_fScale = scale;
  m_nLineHeight = static_cast<int>(std::ceil(0.5f + scale * m_fBaseSize));
  m_nLineGap = static_cast<int>(std::ceil(0.5f + scale * m_fBaseSize / 3.0f));
}

// Unscaled. The font's own space record wins over the separate setting.
int CBitFont::getSpaceWidth() const {
  const SChar* space = getCharInfo(" ");
  return space != nullptr ? space->width : m_nSpaceWidth;
}

void CBitFont::setSpaceWidth(int width) {
  SChar* space = const_cast<SChar*>(getCharInfo(" "));
  // Both places are set, so getSpaceWidth gives the new width whether or not the font has a space
  // record.
  if (space != nullptr) space->width = static_cast<uint16_t>(width);
  m_nSpaceWidth = width;
}

// Length of a UTF-8 character from its first byte. A stray continuation byte or an invalid lead
// counts as 1, so loops over text always move forward.
int CBitFont::getCharBytes(unsigned char first) {
  if (first < 0x80) return 1;
  if ((first & 0xE0) == 0xC0) return 2;
  if ((first & 0xF0) == 0xE0) return 3;
  if ((first & 0xF8) == 0xF0) return 4;
  return 1;
}

// Halving search over the sorted codes; null for null or empty text and for a character the font
// lacks. The result points into the table and is valid until the font is reloaded or killed.
const SChar* CBitFont::getCharInfo(const char* text) const {
  uint32_t code = codeOfCharAt(text);
  if (code == 0) return nullptr;
  int low = 0, high = m_nCharCount - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    uint32_t here = m_aoChars[mid].code;
    if (here == code) return &m_aoChars[mid];
    if (here < code) low = mid + 1;
    else high = mid - 1;
  }
  return nullptr;
}

float CBitFont::getCharWidth(const char* text) const {
  if (text != nullptr && text[0] == ' ') return getSpaceWidth() * m_fScale;
  const SChar* c = getCharInfo(text);
  return c != nullptr ? c->width * m_fScale : 0.0f;
}

int CBitFont::getCharHeight(const char* text) const {
  const SChar* c = getCharInfo(text);
  return c != nullptr ? static_cast<int>(std::ceil((c->height + c->yOffset) * m_fScale)) : 0;
}

// Widest line in whole units, with fractions cut off. Line feeds end a line, carriage returns
// count for nothing, and null text gives 0.
float CBitFont::getTextWidth(const char* text) const {
  float widest = 0.0f;
  float spacing = m_nLetterSpacing * m_fScale;
  STextLineMeasure line;
  line.start();
  for (const char* p = text; p != nullptr;) {
    if (*p == 0 || *p == '\n') {
      float width = std::trunc(line.total(spacing));
      widest = std::max(widest, width);
      if (*p == 0) break;
      line.start();
      ++p;
      continue;
    }
    if (*p == '\r') {
      ++p;
      continue;
    }
    int bytes = measureChar(line, p);
    // Stops at the terminator even when the last character is cut short.
    for (int i = 0; i < bytes && *p != 0; ++i) ++p;
  }
  return widest;
}

int CBitFont::getTextHeight(const char* text) const {
  int breaks = 0;
  for (const char* p = text; p && *p; ++p)
    if (*p == '\n') ++breaks;
  // Text with line breaks is measured by line metrics alone: height 13, gap 5 and two breaks give
  // 13 + 2 * 18 = 49. A single line is instead as tall as its lowest-reaching character.
  if (breaks > 0) return static_cast<int>(m_nLineHeight + breaks * (m_nLineHeight + m_nLineGap) + 0.5f);
  float tallest = 0.0f;
  for (const char* p = text; p && *p;) {
    const SChar* c = getCharInfo(p);
    if (c != nullptr) tallest = std::max(tallest, std::ceil((c->height + c->yOffset) * m_fScale));
    int bytes = getCharBytes(static_cast<unsigned char>(*p));
    for (int i = 0; i < bytes && *p != 0; ++i) ++p;
  }
  return static_cast<int>(tallest + 0.5f);
}

int CBitFont::getMemoryUsage() const {
  return static_cast<int>(sizeof(CBitFont)) + (m_pBatchAlloc ? kFontBatchBytes : 0) +
         m_nCharCount * static_cast<int>(sizeof(SChar));
}

// Drawing --------------------------------------------------------------------------------------------------

void CBitFont::emitQuad(const SChar& c, float penX, float penY, unsigned int color) {
  // Before a successful load there is no batch, and nothing is drawn.
  if (m_pBatch == nullptr) return;
  // A batch is drawn with one texture, so a change of page sends what is waiting, as does a batch
  // without room for four more vertices.
  if (m_nBatchCount > 0 && (m_nBatchPage != c.page || m_nBatchCount + 4 > kBatchVertices)) flush();
  m_nBatchPage = c.page;
  float s = m_fScale;
  // The quad grows by the same margins as the texture rectangle, which keeps the character itself
  // at the pen position.
  float x0 = penX - m_nMarginLeft * s, y0 = penY + (c.yOffset - m_nMarginTop) * s;
  float x1 = penX + (c.width + m_nMarginRight) * s, y1 = penY + (c.yOffset + c.height + m_nMarginBottom) * s;
  const float corners[4][4] = {{x0, y0, c.u0, c.v0}, {x1, y0, c.u1, c.v0}, {x1, y1, c.u1, c.v1}, {x0, y1, c.u0, c.v1}};
  SD3DTLVertex* out = static_cast<SD3DTLVertex*>(m_pBatch) + m_nBatchCount;
  for (const auto& corner : corners) {
    out->m_vPosition = CVector(corner[0], corner[1], m_fDepth);
    out->m_fRhw = m_fRhw;
    out->m_nDiffuse = color;
    out->m_nSpecular = 0;
    out->m_fU = corner[2];
    out->m_fV = corner[3];
    ++out;
  }
  m_nBatchCount += 4;
}

// Queues the quads of the text and returns how far the pen moved on the last line, trailing letter
// spacing included. That makes it differ from getTextWidth.
int CBitFont::drawLine(const char* text, float x, float y, unsigned int color) {
  color = scaleAlpha(color, gOpacity);
  float s = m_fScale, L = m_nLetterSpacing * s, W = getSpaceWidth() * s;
  float penX = x, penY = y, lineStart = x;
  for (const char* p = text; *p != 0;) {
    if (*p == '\r') {
      ++p;
      continue;
    }
    if (*p == '\n') {
      penX = lineStart;
      penY += m_nLineHeight + m_nLineGap;
      ++p;
      continue;
    }
    int bytes = getCharBytes(static_cast<unsigned char>(*p));
    if (*p == ' ') {
      penX += W + L;
    } else if (const SChar* c = getCharInfo(p)) {
      if (penX != lineStart) penX += c->xOffset * s;
      emitQuad(*c, penX, penY, color);
      penX += c->advance * s + L;
      // Kerning depends on the character after this one, so it is found by stepping over this
      // one's bytes, stopping at the terminator.
      const char* next = p;
      for (int i = 0; i < bytes && *next != 0; ++i) ++next;
      float kern = c->findKernTo(next);
      if (kern != 0.0f) penX += kern * W;
    } else {
      penX += L;
    }
    for (int i = 0; i < bytes && *p != 0; ++i) ++p;
  }
  return static_cast<int>(penX - lineStart);
}

int CBitFont::drawText(const char* text, int x, int y, unsigned int color, unsigned int shadowColor) {
  if (text == nullptr) return 0;
  // Shadows are queued before the text so that the text lands on top. A shadow colour of 0 means
  // none. The outline style draws all four diagonals: offsets 2 and 1 give (2, 1), (2, -1), (-2,
  // 1) and (-2, -1).
  if (shadowColor != 0) {
    float ox = static_cast<float>(m_nShadowX), oy = static_cast<float>(m_nShadowY);
    drawLine(text, x + ox, y + oy, shadowColor);
    if (m_eShadowType == eFontShadowOutline) {
      drawLine(text, x + ox, y - oy, shadowColor);
      drawLine(text, x - ox, y + oy, shadowColor);
      drawLine(text, x - ox, y - oy, shadowColor);
    }
  }
  return drawLine(text, static_cast<float>(x), static_cast<float>(y), color);
}

int CBitFont::drawTextR(const char* text, int x, int y, unsigned int color, unsigned int shadowColor) {
  // The given x is the last column of the text: width 50 at x 100 starts at 51.
  return drawText(text, x - static_cast<int>(getTextWidth(text)) + 1, y, color, shadowColor);
}

int CBitFont::drawTextC(const char* text, int x, int y, unsigned int color, unsigned int shadowColor) {
  // Half the width is cut to a whole number: width 51 at x 100 starts at 75.
  return drawText(text, x - static_cast<int>(getTextWidth(text) / 2.0f), y, color, shadowColor);
}

void CBitFont::selectTexture(int page, int stage) {
  // Only pages named by the loader are valid; an unnamed one is as fatal as a number out of range.
  if (page < 0 || page >= kMaxPages || m_aoPages[page].getName()[0] == 0)
    GTFO("CBitFont::selectTexture called with invalid index %d", page);
  CMini3D::texture(&m_aoPages[page], stage);
}

// Draws the waiting quads with blending on and clipping off, then puts back the flags, the blend
// mode and the clipping it changed for the draw. An empty batch returns before touching any device
// state.
void CBitFont::flush() {
  if (m_nBatchCount == 0) return;
  int clip = CMini3D::getClipEnable();
  CMini3D::disableClipping();
  CMini3D::setDefaultMaterialStates();
  selectTexture(m_nBatchPage, 0);
  int blend = CMini3D::blendFlag, poly = CMini3D::polyFlag, fog = CMini3D::fogFlag;
  EMultiTextureBlend mtb = CMini3D::mtb;
  CMini3D::blendFlag = 1;
  CMini3D::polyFlag = 0;
  CMini3D::fogFlag = 0;
  CMini3D::setMultiTextureBlend(eMultiTextureBlendPlain);
  CMini3D::quadList(kSD3DTLVertexDesc, m_pBatch, m_nBatchCount);
  CMini3D::blendFlag = blend;
  CMini3D::polyFlag = poly;
  CMini3D::fogFlag = fog;
  CMini3D::setMultiTextureBlend(mtb);
  if (clip != 0) CMini3D::enableClipping();
  // The vertices are only reused from the start once the count is zero; emitQuad appends after it.
  m_nBatchCount = 0;
}

void CBitFont::flushAllFonts() {
  for (int i = 0; i < gFontCount; ++i) gFontList[i]->flush();
}

// Fitting and wrapping ---------------------------------------------------------------------------------

namespace {

// Where a fit may return to: source bytes consumed, destination length and the measure.
struct SFitBreak {
  int consumed;
  int length;
  STextLineMeasure line;
  // Index of the first byte of an unfinished character, or -1 when none is open.
  int pendingStart;
};

// The terminator is excluded so that scans over spaces end with the string.
bool isFitSpace(char c) { return c != 0 && isCharSpace(c); }

int skipFitSpace(const char* source, int pos, bool stopAtLineBreak) {
  while (isFitSpace(source[pos]) && !(stopAtLineBreak && source[pos] == '\n')) ++pos;
  return pos;
}

}  // namespace

// Copies source byte by byte, measuring each character once complete, and remembers the last place
// where a break is allowed. When the next byte is too wide or finds no room, it returns to that
// place. If "hello world" runs out of width at the "r", the fit goes back to just after the space:
// with trimming, the destination is "hello" and 6 bytes are consumed. The result tells why it
// stopped.
int CBitFont::fitText(const char* source, char* destination, int destinationSize, int maxWidth, int flags,
                      int* consumed) const {
  const bool stopAtBreak = (flags & kFitStopAtLineBreak) != 0;
  float spacing = m_nLetterSpacing * m_fScale;
  int length = 0;
  if (flags & kFitAppend) length = static_cast<int>(std::strlen(destination));
  else if (destinationSize > 0) destination[0] = 0;
  const int startLength = length;
  // The line being filled: what follows the destination's last line break.
  STextLineMeasure line;
  line.start();
  int lineStart = 0;
  for (int i = 0; i < length; ++i)
    if (destination[i] == '\n') lineStart = i + 1;
  // When appending, the text already on the last line uses up part of the width, so it is measured
  // first.
  for (int i = lineStart; i < length;) i += measureChar(line, destination + i);
  int pendingStart = -1;  // start of a character whose bytes are still coming
  int pos = (flags & kFitSkipLeadingSpace) ? skipFitSpace(source, 0, stopAtBreak) : 0;
  SFitBreak mark = {pos, length, line, pendingStart};
  int result = kFitEnded;
  for (;;) {
    char c = source[pos];
    if (c == 0) break;
    if (c == '\r' || c == '\n') {
      if (c == '\n' && stopAtBreak) {
        result = kFitLineBreak;
        break;
      }
      // Line ends are dropped rather than copied, but still count as a place to break.
      ++pos;
      mark = {pos, length, line, pendingStart};
      continue;
    }
    // One byte is kept for the terminator.
    if (length >= destinationSize - 1) {
      result = kFitFull;
      break;
    }
    STextLineMeasure before = line;
    int pendingBefore = pendingStart;
    destination[length++] = c;
    destination[length] = 0;
    unsigned char byte = static_cast<unsigned char>(c);
    // A continuation byte joins the open character; any other byte starts a new one. For C3 A9 the
    // first byte is only stored, and the width is added when the second makes the length 2.
    bool continuation = (byte & 0xC0) == 0x80 && pendingStart >= 0;
    if (!continuation) pendingStart = length - 1;
    if (length - pendingStart == getCharBytes(static_cast<unsigned char>(destination[pendingStart]))) {
      measureChar(line, destination + pendingStart);
      pendingStart = -1;
    }
    // Compared as floats: a width beyond the range of int is still too wide.
    if (std::trunc(line.total(spacing)) > static_cast<float>(maxWidth)) {
      destination[--length] = 0;
      line = before;
      pendingStart = pendingBefore;
      result = kFitTooWide;
      break;
    }
    ++pos;
    if (isFitSpace(c)) mark = {pos, length, line, pendingStart};
  }
  if (result == kFitFull || result == kFitTooWide) {
    // No need to go back when the fit stopped right before a space, as the word is complete. A
    // word with no break since the start is cut in the middle if the flags allow it, since going
    // back would leave nothing.
    bool cutHere = isFitSpace(source[pos]) || (flags & kFitCutExactly) ||
                   ((flags & kFitCutWhenNoBreak) && mark.length == startLength);
    if (!cutHere) {
      pos = mark.consumed;
      length = mark.length;
    }
  }
  if (flags & kFitTrimTrailingSpace)
    while (length > startLength && isFitSpace(destination[length - 1])) --length;
  if (destinationSize > 0) destination[length] = 0;
  if (flags & kFitSkipSpaceAfter) pos = skipFitSpace(source, pos, stopAtBreak);
  if (consumed != nullptr) *consumed = pos;
  return result;
}

// Fills fixed slots of stride bytes, one line each and at most stride - 1 characters long, and
// returns how many were used. Text beyond the last slot is left out.
int CBitFont::wrapText(const char* source, char* lines, int lineCount, int stride, int maxWidth) const {
  if (lineCount <= 0 || stride <= 0) return 0;
  std::memset(lines, 0, static_cast<size_t>(lineCount) * stride);
  const int flags = kFitSkipLeadingSpace | kFitTrimTrailingSpace | kFitSkipSpaceAfter | kFitStopAtLineBreak | kFitCutWhenNoBreak;
  int pos = 0, count = 0;
  for (int i = 0; i < lineCount; ++i) {
    char* line = lines + i * stride;
    int used = 0;
    int result = fitText(source + pos, line, stride, maxWidth, flags, &used);
    pos += used;
    // fitText stops in front of the line feed, so it is stepped over here. An empty line keeps its
    // slot: "a\n\nb" gives "a", "" and "b", count 3.
    if (result == kFitLineBreak && source[pos] == '\n') ++pos;
    if (result == kFitEnded) {
      if (line[0] != 0) ++count;
      break;
    }
    ++count;
  }
  return count;
}

// Like wrapText, but writes all lines into one buffer with line feeds between them. Each round
// appends, and fitText measures only what follows the last line feed, so each line gets the full
// width.
int CBitFont::wrapText2(const char* source, char* buffer, int bufferSize, int maxWidth) const {
  if (bufferSize <= 0) return 0;
  buffer[0] = 0;
  const int flags = kFitSkipLeadingSpace | kFitTrimTrailingSpace | kFitSkipSpaceAfter | kFitStopAtLineBreak |
                    kFitCutWhenNoBreak | kFitAppend;
  int pos = 0, count = 0;
  for (;;) {
    int before = static_cast<int>(std::strlen(buffer));
    int used = 0;
    int result = fitText(source + pos, buffer, bufferSize, maxWidth, flags, &used);
    pos += used;
    if (result == kFitLineBreak && source[pos] == '\n') ++pos;
    int after = static_cast<int>(std::strlen(buffer));
    // An empty line counts when a break made it, but not when the text simply ended.
    if (after > before || result != kFitEnded) ++count;
    if (result == kFitEnded || result == kFitFull) break;
    // A character wider than the width alone would never move on.
    if (used == 0 && result == kFitTooWide) break;
    // The line feed and the terminator need two free bytes.
    if (after + 1 >= bufferSize) break;
    buffer[after] = '\n';
    buffer[after + 1] = 0;
  }
  return count;
}

// The font cache ----------------------------------------------------------------------------------------

namespace {

bool s_bFontCacheInitted = false;
int s_nFontCacheUsedCount = 0;
CBitFontCacheEntry* s_apoFontCacheList[CFontCache::kMaxFonts];

}  // namespace

void CFontCache::init() { s_bFontCacheInitted = true; }

// Adds a new entry at the end of the list, which keeps owning it until removeUnused. A full list
// and a failed allocation both give null with the same message.
CBitFontCacheEntry* CFontCache::allocFromCache(String& error) {
  CBitFontCacheEntry* entry =
      s_nFontCacheUsedCount < kMaxFonts ? new (std::nothrow) CBitFontCacheEntry : nullptr;
  if (entry == nullptr) {
    error.printf("Font cache full. The cache can store a maximum of %d fonts.", kMaxFonts);
    return nullptr;
  }
  entry->cacheIndex = s_nFontCacheUsedCount;
  s_apoFontCacheList[s_nFontCacheUsedCount++] = entry;
  return entry;
}

int CFontCache::getUsedCount() { return s_nFontCacheUsedCount; }

// Deletes the entries without references and moves the rest down in order. Entries keep their
// address, but cacheIndex may change, so an index must not be held across this call. The write
// position never passes the read position, so no entry is overwritten before it is looked at.
void CFontCache::removeUnused() {
  if (!s_bFontCacheInitted) return;
  int kept = 0;
  for (int i = 0; i < s_nFontCacheUsedCount; ++i) {
    CBitFontCacheEntry* entry = s_apoFontCacheList[i];
    s_apoFontCacheList[i] = nullptr;
    if (entry->referenceCount == 0) {
      delete entry;
      continue;
    }
    entry->cacheIndex = kept;
    s_apoFontCacheList[kept++] = entry;
  }
  s_nFontCacheUsedCount = kept;
}

// Unused entries are removed first, so whatever remains is still referenced, and that is fatal.
// Does nothing without an earlier init.
void CFontCache::kill() {
  if (!s_bFontCacheInitted) return;
  removeUnused();
  if (s_nFontCacheUsedCount > 0)
    GTFO("%d font left in the fnt cache.  See debug output for more info.", s_nFontCacheUsedCount);
  s_bFontCacheInitted = false;
}

void CFontCache::memoryUsageReport(COutStream& out, bool detailed) {
  CBitFontCacheEntry* sorted[kMaxFonts];
  int count = s_nFontCacheUsedCount;
  // Sorts a copy, because the order of the real list must keep matching each entry's cacheIndex.
  std::copy(s_apoFontCacheList, s_apoFontCacheList + count, sorted);
  std::sort(sorted, sorted + count,
            [](CBitFontCacheEntry* a, CBitFontCacheEntry* b) { return __qev_stricmp(a->name, b->name) < 0; });
  if (detailed) {
    out.printf("%-45s%10s%8s%8s\n", "font", "bytes", "parts", "frames");
    out.printf("%-45s%10s%8s%8s\n", "-----------", "-----", "-----", "------");
  }
  int total = 0;
  for (int i = 0; i < count; ++i) {
    int bytes = sorted[i]->getMemoryUsage();
    if (detailed) out.printf("%-45s%10d\n", sorted[i]->name, bytes);
    total += bytes;
  }
  if (detailed) {
    char label[64];
    std::snprintf(label, sizeof label, "TOTAL for %d fonts", count);
    out.printf("--------------\n");
    out.printf("%-45s%10d\n", label, total);
  } else {
    // The short form gives the total in units of 1024 bytes: 1536 bytes print as 1.5K.
    out.printf("%d fonts: %.1fK\n", count, total / 1024.0);
  }
}

/*
 * Turns characters of a font file into 8-bit coverage bitmaps through FreeType, and maps
 * Windows-1252 bytes to the code points that the glyph lookup takes. open loads the face, sets its
 * pixel size and records the line metrics, and must succeed before glyph is used. glyph renders
 * into the face's one shared slot and copies the result out, so a glyph handed back outlives the
 * next call.
 */
#include "tools/font/FontRasteriser.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace {

FT_Library libraryOf(void* library) { return static_cast<FT_Library>(library); }
FT_Face faceOf(void* face) { return static_cast<FT_Face>(face); }

// 26.6 fixed point to whole pixels, rounded.
int wholePixels(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

// Windows-1252's characters from 0x80 to 0x9F; 0 where it has none.
const uint16_t kWesternHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

uint32_t westernCodePoint(uint8_t byte) {
  if (byte < 0x20 || byte == 0x7F) return 0;
  if (byte >= 0x80 && byte < 0xA0) return kWesternHighControls[byte - 0x80];
  return byte;  // ASCII and Latin-1 agree with Unicode
}

CFontRasteriser::CFontRasteriser() : m_pLibrary(nullptr), m_pFace(nullptr), m_nAscender(0), m_nDescender(0) {}

CFontRasteriser::~CFontRasteriser() {
  // The face goes first: closing the library also destroys its faces, which would leave this
  // handle stale.
  if (m_pFace != nullptr) FT_Done_Face(faceOf(m_pFace));
  if (m_pLibrary != nullptr) FT_Done_FreeType(libraryOf(m_pLibrary));
}

bool CFontRasteriser::open(const std::string& path, int pixelSize, std::string& error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = "FreeType did not start";
    return false;
  }
  m_pLibrary = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    error = "cannot open the font " + path;
    return false;
  }
  m_pFace = face;
  if (pixelSize < 4 || pixelSize > 256 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    error = "the font " + path + " has no size of " + std::to_string(pixelSize) + " pixels";
    return false;
  }
  m_nAscender = wholePixels(face->size->metrics.ascender);
  // FreeType's descender is negative below the baseline, so the sign is turned: -320 in 26.6 is
  // kept as 5.
  m_nDescender = -wholePixels(face->size->metrics.descender);
  return true;
}

bool CFontRasteriser::glyph(uint32_t codePoint, SRasterGlyph& out) {
  FT_Face face = faceOf(m_pFace);
  // Index 0 is the font's missing-glyph shape and counts as no glyph; a null face leaves by the
  // same way, with out untouched.
  const FT_UInt index = face != nullptr ? FT_Get_Char_Index(face, codePoint) : 0;
  if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return false;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  out.width = static_cast<int>(bitmap.width);
  out.height = static_cast<int>(bitmap.rows);
  out.left = face->glyph->bitmap_left;
  out.top = face->glyph->bitmap_top;
  out.advance = wholePixels(face->glyph->advance.x);
  // A space has an empty bitmap yet succeeds with its advance. Source rows lie pitch bytes apart,
  // which may exceed the width; the copy is packed.
  out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x)
      out.coverage[static_cast<size_t>(y) * out.width + x] = bitmap.buffer[y * bitmap.pitch + x];
  return true;
}

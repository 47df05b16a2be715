// Glyphs of a scalable font at one pixel size, rasterised through FreeType for the font
// tool (tools/cli/MakeFonts.cpp): coverage bitmaps placed on a baseline, with their
// advances. Only the build's font tool links FreeType; the game reads what it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One glyph: coverage 0-255, rows from the top; left and top place the bitmap from the pen
// on the baseline (top counts up from the baseline).
struct SRasterGlyph {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  int advance = 0;  // whole pixels
  std::vector<uint8_t> coverage;

  uint8_t at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : coverage[static_cast<size_t>(y) * width + x];
  }
};

class CFontRasteriser {
 public:
  CFontRasteriser();
  ~CFontRasteriser();
  CFontRasteriser(const CFontRasteriser&) = delete;
  CFontRasteriser& operator=(const CFontRasteriser&) = delete;

  // Opens the font file at the pixel size (the height of the em); false with the reason.
  bool open(const std::string& path, int pixelSize, std::string& error);
  // The glyph of a Unicode code point; false when the font has none for it.
  bool glyph(uint32_t codePoint, SRasterGlyph& out);
  // Whole pixels above and below the baseline that the font's lines reach.
  int ascender() const { return m_nAscender; }
  int descender() const { return m_nDescender; }

 private:
  void* m_pLibrary;
  void* m_pFace;
  int m_nAscender;
  int m_nDescender;
};

// The Unicode code point of a byte of the 8-bit Western character set the game's text uses
// (Windows-1252); 0 for a byte that names no character.
uint32_t westernCodePoint(uint8_t byte);

// Writes the vector-UI kit's movie files (".gfx", kits/vectorui/VectorMovieFormat.h) from
// plain C++ descriptions, and the ".tga" pictures movies show. The writer writes what it
// is given: names are resolved, but counts, frames and operands pass through unchecked,
// so tests can make the bad files the kit must refuse.
#pragma once

#include "tools/BinaryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

struct SVmOperand {
  enum EKind { kUndefined, kNull, kFalse, kTrue, kNumber, kString, kArg, kRegister, kPath, kMember, kBitmap, kThis };
  EKind eKind = kUndefined;
  double fNumber = 0.0;
  std::string szText;  // string, path, bitmap name
  int nSlot = 0;       // arg or register; for a bitmap, an index used when the name is empty
  std::vector<SVmOperand> oMember;  // object and name

  static SVmOperand number(double v);
  static SVmOperand string(const std::string& text);
  static SVmOperand arg(int n);
  static SVmOperand reg(int n);
  static SVmOperand path(const std::string& text);
  static SVmOperand member(const SVmOperand& object, const SVmOperand& name);
  static SVmOperand bitmap(const std::string& name);
  static SVmOperand self();
  static SVmOperand boolean(bool value);
  static SVmOperand null();
};

struct SVmAction {
  uint8_t nOpcode = 0;  // EVuiOpcode
  std::vector<SVmOperand> oOperands;
};

struct SVmFunction {
  std::string szName;
  std::vector<SVmAction> oActions;
};

struct SVmItem {
  uint8_t nKind = 0;  // EVuiItemKind
  float x = 0, y = 0, w = 0, h = 0;
  uint32_t nColour = 0xFFFFFFFF;
  float fThickness = 1.0f;
  std::string szBitmap;
  int nBitmapIndex = -1;  // used as it is when not -1
};

struct SVmText {
  std::string szFont;
  float fSize = 12.0f;
  uint32_t nColour = 0xFFFFFFFF;
  uint8_t nAlign = 0, nAutoSize = 0, nFlags = 0;
  float fWidth = 100.0f, fHeight = 20.0f;
  std::string szText;
};

struct SVmChild {
  std::string szName;
  int nDepth = 0;
  float x = 0, y = 0, fRotation = 0, fXScale = 100, fYScale = 100, fAlpha = 100;
  bool bVisible = true;
  bool bText = false;
  SVmText oText;
  std::string szDefinition;  // a clip: the definition's name
  int nDefIndex = -1;        // used as it is when not -1
};

struct SVmSet {
  std::string szTarget;  // empty: the clip itself
  uint8_t nProperty = 0;  // EVuiProperty
  float fValue = 0;
  int nTargetIndex = -1;  // used as it is when not -1
};

struct SVmFrame {
  int nFrame = 0;  // 0-based
  bool bStop = false;
  std::string szAction;  // a function of the definition, or empty
  std::vector<SVmSet> oSets;
};

struct SVmComponent {
  uint8_t nKind = 0;  // EVuiComponent
  float fWidth = 200, fRowHeight = 24;
  int nVisibleRows = 0;
  std::string szFont;
  float fTextSize = 16;
  uint32_t nTextColour = 0xFFFFFFFF, nHighlightColour = 0x3060C0FF, nDisabledColour = 0x808080FF,
           nBackColour = 0x00000000;
  float fMinimum = 0, fMaximum = 100, fStep = 1;
  // A tile list's icons: the symbol each tile shows in place of its text, at the frame
  // labelled by the tile's item property of that name (none when empty).
  std::string szIconSymbol, szIconProperty;
};

struct SVmClipDef {
  std::string szName;     // how children and symbols name it
  bool bExported = false;  // a library symbol under its name
  int nFrames = 1;
  SVmComponent oComponent;
  std::vector<SVmItem> oItems;
  std::vector<SVmChild> oChildren;
  std::vector<std::pair<int, std::string>> oLabels;  // 0-based frame, name
  std::vector<SVmFrame> oFrames;                       // written in the order given
  std::vector<SVmFunction> oFunctions;
};

struct SVmGlyph {
  uint16_t nCode = 0;
  uint16_t nAdvance = 0;
  std::vector<std::vector<uint8_t>> oRects;  // x, y, w, h
};

struct SVmFont {
  std::string szName;
  uint16_t nEm = 36;
  uint16_t nAscent = 32;
  std::vector<SVmGlyph> oGlyphs;
};

struct SVmBitmap {
  std::string szName;
  std::string szFile;
};

struct SVmMovie {
  float fWidth = 640, fHeight = 480, fFrameRate = 30;
  uint32_t nBackground = 0x000000FF;
  bool bCompressed = false;
  uint16_t nVersion = 2;  // written as it is (the kit's kVuiVersion); version 1 has no icons
  std::vector<SVmFont> oFonts;
  std::vector<SVmBitmap> oBitmaps;
  std::vector<SVmClipDef> oDefs;  // the first is the root
};

// The file; false with the reason when a name does not resolve.
bool writeVectorMovie(const SVmMovie& movie, Bytes& out, std::string& error);
// The same for descriptions known to be good (tests, seeds): a bad one ends the program.
Bytes writeVectorMovie(const SVmMovie& movie);

// The writer's pixel fonts, made here from a 5 x 7 design of the printable ASCII
// characters: "folio" draws each row's runs as solid bars (a bold condensed face),
// "stencil" each pixel as a square apart from its neighbours.
SVmFont makeVectorFont(const std::string& name, const std::string& style);
// Whether the 5 x 7 design lights the pixel (column 0..4, row 0..7, 7 the descender).
bool vectorFontPixel(char c, int column, int row);

// Pictures: 0xRRGGBBAA pixels, rows from the top.
Bytes writeTga(int width, int height, const std::vector<uint32_t>& pixels, bool bRunLength = false,
               bool bTopDown = false);
// A round button of the colour with the letter in the writer's pixel font.
std::vector<uint32_t> drawButtonIcon(int size, char letter, uint32_t background, uint32_t ink);

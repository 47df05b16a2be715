// A movie file as the kit holds it once read and checked: every index in here has been
// checked against what it indexes, so the player trusts them. Lives in the movie
// definition's load-data heap.
#pragma once

#include "kits/vectorui/VectorMovieFormat.h"
#include "kits/vectorui/VuiVector.h"
#include "sdk/gx/GX.h"

struct SVuiGlyphRect {
  UByte x, y, w, h;
};
struct SVuiGlyph {
  UInt16 nCode;
  UInt16 nAdvance;
  int nFirstRect;
  int nRects;
};
struct SVuiFontDef {
  UInt16 nName;
  UInt16 nEm;
  UInt16 nAscent;
  int nFirstGlyph;
  int nGlyphs;
};

// A bitmap's picture once its ".tga" part was read: RGBA8 in the processor's tiles.
struct SVuiBitmapDef {
  UInt16 nName;
  UInt16 nFile;
  UInt16 nWidth;
  UInt16 nHeight;
  void* poTexels;  // null when the part could not be read (drawn as nothing)
  GXTexObj oTexture;
};

struct SVuiComponentDef {
  UByte eKind;
  float fWidth;
  float fRowHeight;
  UInt16 nVisibleRows;
  UInt16 nFont;
  float fTextSize;
  UInt32 nTextColour;
  UInt32 nHighlightColour;
  UInt32 nDisabledColour;
  UInt32 nBackColour;
  float fMinimum;
  float fMaximum;
  float fStep;
  // A tile list's icons: the symbol shown in each tile, at the frame labelled by the tile's
  // item property named here (string indices, or none).
  UInt16 nIconSymbol;
  UInt16 nIconProperty;
};

struct SVuiItemDef {
  UByte eKind;
  UInt16 nBitmap;
  float x, y, w, h;
  UInt32 nColour;
  float fThickness;
};

struct SVuiChildDef {
  UByte eKind;
  UInt16 nName;
  SInt32 nDepth;
  float x, y, fRotation, fXScale, fYScale, fAlpha;
  bool bVisible;
  UInt16 nDef;  // clip
  // text
  UInt16 nFont;
  float fSize;
  UInt32 nColour;
  UByte eAlign;
  UByte eAutoSize;
  UByte nFlags;
  float fWidth, fHeight;
  UInt16 nText;
};

struct SVuiLabelDef {
  UInt16 nFrame;
  UInt16 nName;
};

struct SVuiFrameSet {
  UInt16 nTarget;
  UByte eProperty;
  float fValue;
};

struct SVuiFrameDef {
  UInt16 nFrame;
  bool bStop;
  UInt16 nAction;
  int nFirstSet;
  int nSets;
};

struct SVuiOperand {
  UByte eKind;
  UByte nSmall;     // arg or register number
  UInt16 nIndex;    // string, path or bitmap
  double fNumber;
  int nLeft, nRight;  // member: object and name operands
};

struct SVuiActionDef {
  UByte eOpcode;
  UByte nOperands;
  int nFirstOperand;  // into the operand roots
};

struct SVuiFunctionDef {
  UInt16 nName;
  int nFirstAction;
  int nActions;
};

struct SVuiClipDef {
  UInt16 nFrames;
  SVuiComponentDef oComponent;
  int nFirstItem, nItems;
  int nFirstChild, nChildren;
  int nFirstLabel, nLabels;
  int nFirstFrame, nFrameRecords;
  int nFirstFunction, nFunctions;
};

struct SVuiSymbolDef {
  UInt16 nName;
  UInt16 nDef;
};

class CVuiMovieData {
 public:
  explicit CVuiMovieData(GMemoryHeap* heap);

  const char* string(int index) const { return index >= 0 && index < aStringStarts.size() ? &aChars[aStringStarts[index]] : ""; }
  int stringCount() const { return aStringStarts.size(); }
  // The function of a definition with that name (case-sensitive), or null.
  const SVuiFunctionDef* findFunction(const SVuiClipDef& def, const char* name) const;
  // A frame number (0-based) for a label of the definition, or -1.
  int findLabel(const SVuiClipDef& def, const char* label) const;
  // The frame record for a frame, or null when the frame has none.
  const SVuiFrameDef* findFrame(const SVuiClipDef& def, int frame) const;
  int findSymbol(const char* name) const;  // definition index or -1
  int findBitmap(const char* name) const;  // bitmap index or -1
  int findFont(const char* name) const;    // font index or -1 (case ignored)

  UInt16 nVersion;
  float fStageWidth, fStageHeight, fFrameRate;
  UInt32 nBackground;
  CVuiVector<char> aChars;
  CVuiVector<int> aStringStarts;
  CVuiVector<SVuiFontDef> aFonts;
  CVuiVector<SVuiGlyph> aGlyphs;
  CVuiVector<SVuiGlyphRect> aGlyphRects;
  CVuiVector<SVuiBitmapDef> aBitmaps;
  CVuiVector<SVuiClipDef> aDefs;
  CVuiVector<SVuiItemDef> aItems;
  CVuiVector<SVuiChildDef> aChildren;
  CVuiVector<SVuiLabelDef> aLabels;
  CVuiVector<SVuiFrameDef> aFrames;
  CVuiVector<SVuiFrameSet> aSets;
  CVuiVector<SVuiFunctionDef> aFunctions;
  CVuiVector<SVuiActionDef> aActions;
  CVuiVector<int> aActionOperands;
  CVuiVector<SVuiOperand> aOperands;
  CVuiVector<SVuiSymbolDef> aSymbols;
};

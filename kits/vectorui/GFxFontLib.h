// Fonts shared between movies: the font library holds the fonts of font movies, and the
// font map renames the fonts texts ask for to the fonts that draw them.
#pragma once

#include "kits/vectorui/GFxState.h"
#include "kits/vectorui/VuiVector.h"

class GFxMovieDef;

class GFxFontLib : public GFxState {
 public:
  GFxFontLib();
  ~GFxFontLib() override;
  // Makes every font the movie exports available to all movies; the library keeps the
  // movie (pinned or not, it holds a reference). False when the heap has no room.
  bool AddFontsFrom(GFxMovieDef* movieDef, bool pin = true);
  // The movie holding a font of that name (case ignored) and the font's index in it.
  GFxMovieDef* FindFont(const char* name, int& fontIndex) const;
  int GetMovieCount() const { return m_aMovies.size(); }

 private:
  CVuiVector<GFxMovieDef*> m_aMovies;
};

class GFxFontMap : public GFxState {
 public:
  enum MapFontFlags {
    MFF_Normal = 0,
    MFF_Bold = 1,
    MFF_Italic = 2,
    MFF_BoldItalic = 3,
    MFF_Original = 16,  // the substitute keeps its own style
  };
  struct MapEntry {
    char szName[64];
    char szSubstitute[64];
    unsigned nFlags;
    float fScale;
    float fOffsetX;  // in ems
    float fOffsetY;
  };

  GFxFontMap() : GFxState(State_FontMap) {}
  ~GFxFontMap() override;
  // Texts in fontName are drawn in newFontName; false when either name is empty or too
  // long (63 characters) or the heap has no room. A second mapping of a name replaces it.
  bool MapFont(const char* fontName, const char* newFontName, unsigned flags = MFF_Original, float scaleFactor = 1.0f,
               float offsetX = 0.0f, float offsetY = 0.0f);
  // The mapping of a name (case ignored), or null.
  const MapEntry* GetFontMapping(const char* fontName) const;

 private:
  CVuiVector<MapEntry> m_aEntries;
};

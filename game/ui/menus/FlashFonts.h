// The menus' and HUD's fonts: the font movie "flash\common\fonts_en.swf" in the kit's
// font library, and the font map that gives its fonts the names the movies ask for
// ("$GameFont1", "$GameFont2"). Everything lives in the kit's memory: the fonts are
// unloaded before every rebuild of the kit and loaded again after it.
#pragma once

class GFxFontLib;
class GFxFontMap;
class GFxMovieDef;

class FlashFonts {
 public:
  static constexpr const char* kFontMovie = "flash\\common\\fonts_en.swf";

  FlashFonts() = default;
  ~FlashFonts();
  FlashFonts(const FlashFonts&) = delete;
  FlashFonts& operator=(const FlashFonts&) = delete;

  // Loads the font movie and hands the library and the map to the kit's loader, once;
  // nothing without the kit or the movie (the movies then use the kit's own fonts).
  void vLoadFonts();
  // Lets go of the three, when loaded.
  void vUnloadFonts();
  bool bLoaded() const { return m_poFontMovie != nullptr; }

  GFxMovieDef* m_poFontMovie = nullptr;
  GFxFontLib* m_poFontLib = nullptr;
  GFxFontMap* m_poFontMap = nullptr;
};

/*
 * Loads the font movie and registers a font library and a font map with the kit's loader. The
 * movie pointer doubles as the loaded flag for both loading and unloading.
 */
#include "game/ui/menus/FlashFonts.h"

#include "core/StrList.h"
#include "core/String.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "kits/vectorui/GFxFontLib.h"
#include "kits/vectorui/GFxLoader.h"
#include "kits/vectorui/GFxMovieDef.h"

FlashFonts::~FlashFonts() { vUnloadFonts(); }

void FlashFonts::vLoadFonts() {
  if (m_poFontMovie != nullptr || loader == nullptr) return;
  DynamicString error;
  CStrList warnings;
  m_poFontMovie = CScaleformGFx::load(kFontMovie, 0, error, warnings);
  // Nothing else has been made yet, and the null pointer lets a later call try again.
  if (m_poFontMovie == nullptr) return;
  m_poFontLib = new GFxFontLib;
  if (m_poFontLib != nullptr) {
    loader->SetState(GFxState::State_FontLib, m_poFontLib);
    m_poFontLib->AddFontsFrom(m_poFontMovie, true);
  }
  m_poFontMap = new GFxFontMap;
  if (m_poFontMap != nullptr) {
    loader->SetState(GFxState::State_FontMap, m_poFontMap);
    m_poFontMap->MapFont("$GameFont1", "Folio Std Bold Condensed", GFxFontMap::MFF_Original, 1.0f, 0.0f, 0.0f);
    m_poFontMap->MapFont("$GameFont2", "Stencil", GFxFontMap::MFF_Original, 1.0f, 0.0f, 0.0f);
  }
}

void FlashFonts::vUnloadFonts() {
  if (m_poFontMovie == nullptr) return;
  if (m_poFontLib != nullptr) m_poFontLib->Release();
  if (m_poFontMap != nullptr) m_poFontMap->Release();
  m_poFontMovie->Release();
  // Cleared pointers make a second unload, such as the destructor's, a no-op and let vLoadFonts
  // start afresh.
  m_poFontLib = nullptr;
  m_poFontMap = nullptr;
  m_poFontMovie = nullptr;
}

// The credits scroll behind the credits screen, drawn by the engine with its bitmap fonts:
// the table of the credits file (CreditsFile.h), laid out once, scrolled one pixel a drawn
// frame (three while fast) over a dimmed full-screen fill, fading in over two seconds at
// the start and out over one at the end. Entries fade out toward the top and in from the
// bottom edge. It tells its screen when the last entry has scrolled off the top, when the
// fade-out after vPlayOutro ends, or at once when the table is empty.
//
// While it exists the console's time to dimming is 1; the previous setting comes back
// when it goes.
#pragma once

#include "core/Array.h"
#include "game/ui/hud/HudElement.h"
#include "game/ui/hud/HudImage.h"

#include <cstdint>

class CInStream;
class CreditsScreen;
class String;

struct SCreditEntry {
  bool m_bHeader;
  char m_szLeft[128];   // localised, UTF-8
  char m_szRight[128];  // localised, UTF-8
  bool m_bBlank;
  float m_fY;  // pixels from the top of the window before scrolling
};

class CCreditsRenderer {
 public:
  static constexpr const char* kCreditsFolder = "world";
  static constexpr const char* kCreditsFile = "credits.txt";
  // Entries a credits file may hold.
  static constexpr int kMaxCreditEntries = 4096;

  // Caches the fill texture (fatal when it cannot be), sets the time to dimming and builds
  // the table from the credits file.
  CCreditsRenderer();
  // Restores the time to dimming, uncaches the texture and frees the table.
  virtual ~CCreditsRenderer();
  CCreditsRenderer(const CCreditsRenderer&) = delete;
  CCreditsRenderer& operator=(const CCreditsRenderer&) = delete;

  // One drawn frame: the fades, one scroll step, the fill and the entries on screen.
  virtual void render();
  // Starts the one-second fade-out (once).
  virtual void vPlayOutro();
  virtual void vSetOwner(CreditsScreen* owner) { m_poOwner = owner; }
  virtual void vSpeedDown() { m_bFast = false; }
  virtual void vSpeedUp() { m_bFast = true; }
  // The table from the credits file; a file that is missing or does not read leaves the
  // table empty and reports why on the "General" channel.
  virtual void vInitData();
  // Appends an entry at the layout cursor, its texts localised and in UTF-8.
  virtual void vAddEntry(bool bHeader, const char* left, const char* right, bool bBlank);
  virtual float fGetEntryHeight(const SCreditEntry* entry);

  // Reads a credits file into the table (emptied first), the layout cursor from the top:
  // false with "line N: ..." in error at the first line that does not read, or when the
  // file holds more than kMaxCreditEntries entries; the table is then empty.
  bool bLoadCredits(CInStream& stream, String& error);
  int nGetEntryCount() const { return m_aEntries.n(); }
  const SCreditEntry& oGetEntry(int index) const { return m_aEntries[index]; }
  // An entry's alpha at a screen position, of the frame's alpha (0 to 255): it fades in
  // from the bottom edge and out toward the top.
  float fGetEntryAlpha(float y, float height, float alpha) const;

  CHudImage m_oBackground;
  SHudImage m_oBackgroundImage;
  bool m_bFast;
  bool m_bFadingIn;
  bool m_bFadingOut;
  CreditsScreen* m_poOwner;  // not owned
  float m_fCentreX;
  float m_fNextY;
  float m_fScroll;
  float m_fFadeTimer;
  int32_t m_nFirstVisible;
  Array<SCreditEntry> m_aEntries;

 private:
  void vNotifyOwner();
  void vDrawEntry(const SCreditEntry& entry, float y, float alpha);
};

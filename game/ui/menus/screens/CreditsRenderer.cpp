/*
 * Lays the credits out once and then scrolls them by subtracting a growing offset. The constructor
 * runs vInitData, which passes the open file to bLoadCredits; each parsed line goes through
 * vAddEntry, which fixes the entry's position and moves the cursor m_fNextY down. From then on
 * render does the work for each frame: it advances the fade and the scroll, draws the fill, and
 * draws the entries from m_nFirstVisible until one lies below the window. The owner hears of the
 * end through vNotifyOwner.
 */
#include "game/ui/menus/screens/CreditsRenderer.h"

#include "core/Fatal.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/ui/menus/TextItem.h"
#include "game/ui/menus/UILocalization.h"
#include "game/ui/menus/screens/CreditsFile.h"
#include "game/ui/menus/screens/CreditsScreen.h"
#include "io/InStreamFile.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "sdk/vi/VI.h"

#include <cstdio>
#include <cstring>

namespace {

// The fill that dims the screen behind the credits.
textureStruct m_textBackgroundFill;
// The time to dimming before the credits set theirs.
uint32_t m_oLastDimTime = 0;

// Layout, in pixels.
const float kCreditsFirstLineFromBottom = 93.0f;
const float kCreditsEntrySpace = 3.0f;
const float kCreditsHeaderScale = 0.85f;
const float kCreditsRowScale = 0.5f;
const float kCreditsColumnOffset = 26.0f;
const float kCreditsItemWidth = 500.0f;
const float kCreditsItemHeight = 50.0f;
// Colours without their alpha.
const uint32_t kCreditsTextColour = 0xECF6FA;
const uint32_t kCreditsShadowColour = 0x001537;
// Scroll steps per drawn frame and the fades, in seconds.
const float kCreditsStep = 1.0f;
const float kCreditsFastStep = 3.0f;
const float kCreditsFadeIn = 2.0f;
const float kCreditsFadeOut = 1.0f;
const float kCreditsDimming = 0.3f;
// The fade bands: toward the top from 34 down to 10 pixels, from the bottom edge between
// 93 and 79 pixels above it.
const float kCreditsTopFadeEnd = 10.0f;
const float kCreditsTopFadeLength = 24.0f;
const float kCreditsTopFadeStart = kCreditsTopFadeEnd + kCreditsTopFadeLength;
const float kCreditsBottomFadeLength = 14.0f;
// The sum of kCreditsFirstLineFromBottom and kCreditsBottomFadeLength (93 + 14). The fade formula
// still clamps to full alpha between 107 and 93 pixels, so the early test causes no jump.
const float kCreditsBottomFadeTest = 107.0f;
// An entry above this fraction of the window height has scrolled off; one below the other
// lies under the screen.
const float kCreditsOffTop = -0.1f;
const float kCreditsBelow = 1.1f;
const int kCreditsLineSize = 512;
// The justifications of the text item.
const int kCreditsJustifyLeft = 0;
const int kCreditsJustifyRight = 1;
const int kCreditsJustifyCentre = 2;

float creditsWindowWidth() { return CMini3D::winX2 - CMini3D::winX1; }
float creditsWindowHeight() { return CMini3D::winY2 - CMini3D::winY1; }

float creditsClamp01(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// Puts alpha (0 to 255) into the top byte. The clamp comes before the cast because converting an
// out-of-range float to an unsigned integer is undefined; 127.5 becomes 0x7F. The colour must have
// an empty top byte, as it is combined with OR.
uint32_t creditsColour(float alpha, uint32_t colour) {
  const float clamped = alpha < 0.0f ? 0.0f : alpha > 255.0f ? 255.0f : alpha;
  return (static_cast<uint32_t>(clamped) << 24) | colour;
}

// Looked up when it is a key, then in UTF-8; empty stays empty.
void creditsLocalise(const char* text, char* out, size_t size) {
  out[0] = 0;
  const char* localised = gUILocalization.getTaggedLocalizedString(text != nullptr ? text : "");
  if (localised == nullptr || localised[0] == 0) return;
  snprintf(out, size, "%s", UILocalization::convertAsciiToUTF8(localised));
}

}  // namespace

CCreditsRenderer::CCreditsRenderer()
    : m_bFast(false), m_bFadingIn(true), m_bFadingOut(false), m_poOwner(nullptr), m_fCentreX(0.0f), m_fNextY(0.0f),
      m_fScroll(0.0f), m_fFadeTimer(kCreditsFadeIn), m_nFirstVisible(0), m_aEntries(0, kMaxCreditEntries) {
  m_textBackgroundFill.setName("ui\\Panel\\Common\\GenericFill.tga");
  CMini3D::cacheTextureUngracefully(&m_textBackgroundFill);
  // The previous setting is kept at file level, not in the object, so only one renderer may exist
  // at a time: a second would save the 1 set here as the value to restore.
  m_oLastDimTime = VISetTimeToDimming(1);
  m_oBackgroundImage = SHudImage{&m_textBackgroundFill, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
  m_oBackground.reset();
  m_oBackground.setImage(&m_oBackgroundImage, 0.0f, eHAlign_Right, eVAlign_Bottom);
  // Comes last because it fills m_aEntries and measures entries with the fonts. Positions are
  // fixed here, so a later change of font or window height does not move them.
  vInitData();
}

CCreditsRenderer::~CCreditsRenderer() {
  VISetTimeToDimming(m_oLastDimTime);
  CMini3D::removeTextureFromCache(&m_textBackgroundFill);
  m_aEntries.allocate(0);
}

// A blank entry, or one whose font is not there, has no height. The layout and the fade both use
// this value, so it has to agree with the fonts and scales set in vDrawEntry.
float CCreditsRenderer::fGetEntryHeight(const SCreditEntry* entry) {
  if (entry == nullptr || entry->m_bBlank) return 0.0f;
  const CBitFont* font = entry->m_bHeader ? gTitleFont : gMediumFont;
  if (font == nullptr) return 0.0f;
  return (entry->m_bHeader ? kCreditsHeaderScale : kCreditsRowScale) * font->getBaseSize();
}

void CCreditsRenderer::vAddEntry(bool bHeader, const char* left, const char* right, bool bBlank) {
  const int index = m_aEntries.n();
  m_aEntries.n(index + 1);
  SCreditEntry& entry = m_aEntries[index];
  entry.m_bHeader = bHeader;
  creditsLocalise(left, entry.m_szLeft, sizeof entry.m_szLeft);
  creditsLocalise(right, entry.m_szRight, sizeof entry.m_szRight);
  entry.m_bBlank = bBlank;
  // The gap goes before the entry, and a blank gets none. With a font base size of 40 a row is 0.5
  // * 40 = 20 pixels high, so it moves the cursor by 3 + 20 = 23.
  if (!bBlank) m_fNextY += kCreditsEntrySpace;
  entry.m_fY = m_fNextY;
  // Reads m_bHeader and m_bBlank from the entry, so both have to be set by now.
  m_fNextY += fGetEntryHeight(&entry);
}

bool CCreditsRenderer::bLoadCredits(CInStream& stream, String& error) {
  m_aEntries.n(0);
  m_nFirstVisible = 0;
  m_fNextY = creditsWindowHeight() - kCreditsFirstLineFromBottom;
  char line[kCreditsLineSize];
  int lineNumber = 0;
  int read = 0;
  while ((read = stream.getLine(line, sizeof line)) >= 0) {
    // Counted before comments and empty lines are skipped, so that error messages give the line's
    // true place in the file.
    ++lineNumber;
    SCreditsLine entry;
    DynamicString reason;
    if (!bReadCreditsLine(line, entry, reason)) {
      error.printf("line %d: %s", lineNumber, static_cast<const char*>(reason));
      // The entries already read are dropped too: an empty table is how render knows that there is
      // nothing to show.
      m_aEntries.n(0);
      return false;
    }
    if (entry.eKind == SCreditsLine::eKind_None) continue;
    // Tested before adding, so a file with exactly kMaxCreditEntries entries still loads.
    if (m_aEntries.n() >= kMaxCreditEntries) {
      error.printf("line %d: more than %d entries", lineNumber, kMaxCreditEntries);
      m_aEntries.n(0);
      return false;
    }
    m_fNextY += static_cast<float>(entry.nSpace);
    vAddEntry(entry.eKind == SCreditsLine::eKind_Header, entry.szLeft, entry.szRight,
              entry.eKind == SCreditsLine::eKind_Blank);
  }
  // Any other negative result is the normal end of the file. The line that failed was never
  // counted, hence the + 1.
  if (read == -2) {
    error.printf("line %d: the file could not be read", lineNumber + 1);
    m_aEntries.n(0);
    return false;
  }
  return true;
}

void CCreditsRenderer::vInitData() {
  m_aEntries.n(0);
  m_fNextY = creditsWindowHeight() - kCreditsFirstLineFromBottom;
  CInStreamFile file;
  DynamicString error;
  if (!file.open(kCreditsFolder, kCreditsFile, eFileModeText)) {
    REDTEXT("General", "Can't open the credits '%s\\%s'", kCreditsFolder, kCreditsFile);
    return;
  }
  if (!bLoadCredits(file, error)) REDTEXT("General", "The credits '%s\\%s' %s", kCreditsFolder, kCreditsFile, static_cast<const char*>(error));
  file.close();
}

// In a window 480 high, an entry whose bottom is at 387 has full alpha, at 394 half and at 401
// none; near the top, y = 34 gives full alpha, 22 half and 10 none. The bottom band is tested
// first and wins if an entry lies in both.
float CCreditsRenderer::fGetEntryAlpha(float y, float height, float alpha) const {
  const float windowHeight = creditsWindowHeight();
  const float bottom = y + height;
  if (bottom > windowHeight - kCreditsBottomFadeTest)
    return alpha * creditsClamp01(1.0f - (bottom - (windowHeight - kCreditsFirstLineFromBottom)) / kCreditsBottomFadeLength);
  if (y < kCreditsTopFadeStart) return alpha * creditsClamp01((y - kCreditsTopFadeEnd) / kCreditsTopFadeLength);
  return alpha;
}

void CCreditsRenderer::vPlayOutro() {
  if (m_bFadingOut) return;
  m_bFadingOut = true;
  // Both fades share this timer, so an outro that starts during the fade-in takes it over; render
  // tests m_bFadingOut first.
  m_fFadeTimer = kCreditsFadeOut;
}

// Called from inside render, which goes on using the table afterwards, so the owner must not
// delete the renderer during the call. With an empty table it is called on every frame.
void CCreditsRenderer::vNotifyOwner() {
  if (m_poOwner != nullptr) m_poOwner->vRendererFinished();
}

void CCreditsRenderer::vDrawEntry(const SCreditEntry& entry, float y, float alpha) {
  if (entry.m_bBlank) return;
  CTextItem item;
  const uint32_t colour = creditsColour(alpha, kCreditsTextColour);
  item.setForegroundColor(colour);
  item.setDisabledForegroundColor(colour);
  item.setShadowColor(creditsColour(alpha, kCreditsShadowColour));
  item.setFont(entry.m_bHeader ? gTitleFont : gMediumFont);
  item.setFontScale(entry.m_bHeader ? kCreditsHeaderScale : kCreditsRowScale);
  struct {
    const char* szText;
    float fX;
    int nJustify;
  } texts[2] = {{entry.m_szLeft, m_fCentreX, kCreditsJustifyCentre}, {nullptr, 0.0f, kCreditsJustifyLeft}};
  // A row with both texts puts them on either side of the centre: with the centre at 320, the left
  // one is placed at 294 and the right one at 346. A row with a single text is centred like a
  // header, and the unused slot stays null and is skipped.
  if (!entry.m_bHeader) {
    if (entry.m_szRight[0] == 0) {
      texts[0] = {entry.m_szLeft, m_fCentreX, kCreditsJustifyCentre};
    } else if (entry.m_szLeft[0] == 0) {
      texts[0] = {entry.m_szRight, m_fCentreX, kCreditsJustifyCentre};
    } else {
      texts[0] = {entry.m_szLeft, m_fCentreX - kCreditsColumnOffset, kCreditsJustifyRight};
      texts[1] = {entry.m_szRight, m_fCentreX + kCreditsColumnOffset, kCreditsJustifyLeft};
    }
  }
  for (const auto& text : texts) {
    if (text.szText == nullptr) continue;
    item.setBounds(text.fX, y, kCreditsItemWidth, kCreditsItemHeight);
    item.setText(text.szText, static_cast<EJustifyText>(text.nJustify));
    const uint32_t previous = CMini3D::constantColorARGB;
    // The constant colour is global render state: opaque white leaves the item's own colours
    // unchanged, and the previous value is put back for whatever draws next.
    CMini3D::setARGB(0xFFFFFFFFu);
    item.render(false);
    CMini3D::setARGB(previous);
  }
}

void CCreditsRenderer::render() {
  const float frameTime = gGameBase != nullptr ? gGameBase->m_fRealFrameTime : 0.0f;
  float alpha = 255.0f;
  if (m_bFadingOut) {
    m_fFadeTimer -= frameTime;
    if (m_fFadeTimer <= 0.0f) {
      m_bFadingOut = false;
      vNotifyOwner();
    } else {
      // Needs no division because the fade-out lasts one second: 0.25 s left gives 63.75. The 0.5
      // in the fade-in below is likewise one over its two seconds, so a change to either duration
      // needs its factor changed too.
      alpha = 255.0f * m_fFadeTimer;
    }
  } else if (m_bFadingIn) {
    m_fFadeTimer -= frameTime;
    if (m_fFadeTimer <= 0.0f) m_bFadingIn = false;
    else alpha = 255.0f * (1.0f - 0.5f * m_fFadeTimer);
  }
  // The scroll advances per drawn frame while the fades follow real time, so a lower frame rate
  // slows only the scroll.
  m_fScroll += m_bFast ? kCreditsFastStep : kCreditsStep;

  const float width = creditsWindowWidth();
  const float height = creditsWindowHeight();
  m_oBackgroundImage.fWidth = width;
  m_oBackgroundImage.fHeight = height;
  m_fCentreX = 0.5f * width;
  m_oBackground.setOpacity(kCreditsDimming * alpha / 255.0f, 0.0f);
  m_oBackground.setImage(&m_oBackgroundImage, 0.0f, eHAlign_Left, eVAlign_Top);
  m_oBackground.render();

  // A table that did not load has nothing to show: the credits are over.
  if (m_aEntries.n() == 0) vNotifyOwner();
  for (int i = m_nFirstVisible; i < m_aEntries.n(); ++i) {
    const SCreditEntry& entry = m_aEntries[i];
    const float y = entry.m_fY - m_fScroll;
    // Retired entries are not visited again, so the last one reports the end once. At a height of
    // 480 an entry retires at y = -48.
    if (y <= kCreditsOffTop * height) {
      m_nFirstVisible = i + 1;
      if (m_nFirstVisible == m_aEntries.n()) vNotifyOwner();
      continue;
    }
    // Positions never decrease along the table, so all later entries are below the screen as well.
    if (y > kCreditsBelow * height) break;
    vDrawEntry(entry, y, fGetEntryAlpha(y, fGetEntryHeight(&entry), alpha));
  }
  const uint32_t previous = CMini3D::constantColorARGB;
  CMini3D::setARGB(0xFFFFFFFFu);
  CBitFont::flushAllFonts();
  CMini3D::setARGB(previous);
}

/*
 * Keeps a fixed pool of modal message boxes and shows one at a time over a paused game. A client
 * takes a box with pCreateDialogBox, adds options and later calls close(); process, run each
 * frame, picks the box to show, steps its state and frees its slot once it has folded away. A box
 * with higher priority makes the shown one fold up, wait suspended and unfold again later. The
 * boxes share fonts with the rest of the game, so drawing sets a font's scale and line height and
 * then puts them back. init has to run after the fonts exist, and before boxes are created,
 * because each box copies the default font settings.
 */
#include "game/flow/GameDialogSystem.h"

#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "framework/TaggedText.h"
#include "game/flow/Game.h"
#include "game/flow/ScreenRecord.h"
#include "game/ui/menus/ScaleformGFx.h"
#include "game/ui/menus/UILocalization.h"
#include "platform/input/ControlInstance.h"
#include "render/BitFont.h"
#include "render/HUDPoly.h"
#include "render/Mini3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>


CGameDialogSystem gDialogSystem;
CGameDialogSystem* gpDialogSystem = &gDialogSystem;

namespace {

// Used for both unfolding and folding, so a preempted box and its successor take about half a
// second to change places.
const float kDialogOpenSeconds = 0.25f;
const float kDialogInputDelaySeconds = 1.1f;
const float kDialogTwoPi = 6.2831855f;
const int kDialogIconSize = 25;
const uint32_t kDialogPanelColor = 0xFF000000u;
const uint32_t kDialogTextColor = 0xFF68A9ECu;
const uint32_t kDialogSelectedTextColor = 0xFFD3E8FFu;
const uint32_t kDialogOutlineColor = 0xFF000000u;
// The logical controls the boxes read.
const int kDialogControlMenuAccept = 43;
const int kDialogControlMenuUp = 49;
const int kDialogControlMenuDown = 50;

// Copies UTF-8 text into a field, cut at the start of a character when it does not fit.
void copyDialogText(char* field, int size, const char* text) {
  int length = static_cast<int>(std::strlen(text));
  if (length >= size) {
    // text[length] is the first byte left out. If it is a continuation byte, the cut moves back to
    // that character's lead byte, which is dropped too. With size 4 and the bytes 61 62 E2 82 AC,
    // length goes from 5 to 3, then to 2, leaving "ab".
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field, text, length);
  field[length] = 0;
}

// The conversion comes before the cut, so the size limit counts converted bytes. A null text is
// stored as an empty one.
void storeDialogText(char* field, int size, const char* text) {
  copyDialogText(field, size, UILocalization::convertAsciiToUTF8(text ? text : ""));
}

float clampDialogAmount(float amount) { return amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount); }

// The window the boxes are drawn in, in pixels.
void getDialogWindow(float* width, float* height) {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  *width = x2 - x1;
  *height = y2 - y1;
}

void fillDialogSettings(CDialogFontSettings& settings, CBitFont* font, float scale, uint32_t color) {
  settings.m_pFont = font;
  settings.m_fScale = scale;
  settings.m_nColor = color;
  settings.m_nOutlineColor = kDialogOutlineColor;
  settings.m_eAlign = CDialogFontSettings::eAlignCentre;
  settings.m_fSavedScale = 1.0f;
  settings.m_nSavedLineHeight = 0;
}

int dialogLineStep(const CBitFont& font) {
  return static_cast<int>(font.getLineHeight() + font.getLineGap() + 0.5f);
}

}  // namespace

// ---- Font settings ----------------------------------------------------------------------

void CDialogFontSettings::apply() {
  // Saves what restore() puts back. The two must pair up without nesting: a second apply() before
  // restore() would save the already changed scale, and the font would keep it for its other
  // users.
  if (!m_pFont) return;
  m_fSavedScale = m_pFont->getScale();
  m_nSavedLineHeight = m_pFont->getLineHeight();
  // A scale of -1 or less leaves the font as it is; restore() then writes back unchanged values.
  if (m_fScale > -1.0f) {
    m_pFont->setScale(m_fScale);
    // The scaled line height follows the fonts' base size, but a line is never shorter than
    // the font's own glyphs at that scale: a font taller than the base size would otherwise
    // draw the lines of a wrapped body over each other.
    const int scaled = static_cast<int>(m_fScale * m_pFont->getBaseSize() * m_pFont->getScale());
    const int glyphs = static_cast<int>(static_cast<float>(m_pFont->getCharacterHeight()) * m_pFont->getScale());
    m_pFont->setLineHeight(scaled > glyphs ? scaled : glyphs);
  }
}

void CDialogFontSettings::restore() {
  if (!m_pFont) return;
  m_pFont->setScale(m_fSavedScale);
  m_pFont->setLineHeight(m_nSavedLineHeight);
}

// Pass applyScale as false when the caller has already called apply(), as the box drawing does to
// measure and draw under one scale. The result is the step of a single line, even for wrapped
// text, and 0 without a font.
int CDialogFontSettings::renderText(const char* text, int x, int y, bool applyScale) {
  if (!m_pFont) {
    REDTEXT("General", "CDialogFontSettings::renderText() tried to render text with no font set.");
    return 0;
  }
  if (applyScale) apply();
  if (m_eAlign == eAlignCentre)
    m_pFont->drawTextC(text, x, y, m_nColor, m_nOutlineColor);
  else if (m_eAlign == eAlignRight)
    m_pFont->drawTextR(text, x, y, m_nColor, m_nOutlineColor);
  else
    m_pFont->drawText(text, x, y, m_nColor, m_nOutlineColor);
  // Measured before restore(), while the line height is still the scaled one.
  const int step = dialogLineStep(*m_pFont);
  if (applyScale) restore();
  return step;
}

// ---- Boxes --------------------------------------------------------------------------------

void CGameDialogBox::reset() {
  // The owner, the font settings and m_bInUse are left alone, so pCreateDialogBox sets those
  // itself. A client may also reset a box that is showing and refill it; process sees the new
  // state and unfolds it again.
  m_fActivateDelay = 0.0f;
  m_fTimer = 0.0f;
  m_fLeft = m_fTop = 0.1f;
  m_fWidth = m_fHeight = 0.9f;
  m_fOpenAmount = 1.0f;
  m_fInputDelay = 0.25f;
  m_fSpinAngle = 0.0f;
  m_eState = eStateNew;
  m_szTitle[0] = 0;
  m_szBody[0] = 0;
  m_bPreempted = false;
  m_ePriority = 0;
  m_nOptionCount = 0;
  m_pSelectedOption = nullptr;
  for (CGameDialogBoxOption& option : m_aoOptions) {
    option.m_pCallback = nullptr;
    option.m_nValue = 0;
    option.m_szText[0] = 0;
  }
}

// This only starts the folding. The slot is still taken until process steps the box to its end,
// and repeated calls do not restart the timer.
void CGameDialogBox::close() {
  if (!m_bInUse || m_eState == eStateClosing) return;
  // A box never shown has nothing to fold away: it ends on its next step.
  const bool bShown = m_eState != eStateNew && m_eState != eStateWaiting;
  // Starting the timer at the full 0.25 seconds makes the next step compute an open amount of 0 or
  // less, so the box ends at once.
  m_fTimer = bShown ? 0.0f : kDialogOpenSeconds;
  m_eState = eStateClosing;
}

// Works only on a box that has not been processed as the active one yet, so call it right after
// creating or resetting the box. While it waits, pickCandidate passes it over and the game is not
// paused for it.
void CGameDialogBox::setActivateDelayTime(float seconds) {
  if (m_eState != eStateNew) return;
  m_fActivateDelay = seconds;
  m_eState = eStateWaiting;
}

void CGameDialogBox::setTitle(const char* title) { storeDialogText(m_szTitle, kTitleSize, title); }
void CGameDialogBox::setBody(const char* body) { storeDialogText(m_szBody, kBodySize, body); }

void CGameDialogBox::addDialogOption(const char* text, void (*callback)(int value), int value) {
  if (m_nOptionCount >= kMaxOptions) {
    REDTEXT("General", "%s: addDialogOption Failed. No Free Options Max %d", "CGameDialogBox::addDialogOption",
            kMaxOptions);
    return;
  }
  CGameDialogBoxOption& option = m_aoOptions[m_nOptionCount];
  storeDialogText(option.m_szText, CGameDialogBoxOption::kTextSize, text);
  option.m_pCallback = callback;
  option.m_nValue = value;
  // The first option added starts out selected. The pointer refers into this box's own option
  // array, so reset() has to clear it.
  if (!m_pSelectedOption) m_pSelectedOption = &option;
  m_nOptionCount += 1;
}

// Texts, options and the selection are kept, so a box that was suspended comes back with the same
// option selected.
void CGameDialogBox::open() {
  m_bPreempted = false;
  m_eState = eStateOpening;
  m_fTimer = 0.0f;
  m_fSpinAngle = 0.0f;
  m_fOpenAmount = 0.0f;
}

// Steps the box's state, with m_fTimer counting the seconds in the current one. False tells
// process that the box has finished and its slot can be freed.
bool CGameDialogBox::bProcess(float dt) {
  m_fTimer += dt;
  switch (m_eState) {
    case eStateWaiting:
      m_fActivateDelay -= dt;
      if (m_fActivateDelay <= 0.0f) {
        m_fTimer = 0.0f;
        // Leaving the waiting state is what lets pickCandidate choose the box. When it becomes the
        // active one, open() starts the unfolding from zero again.
        m_eState = eStateOpening;
      }
      return true;
    case eStateSuspended:
      // Reached when the active box folded up for another one, but has since become the best
      // candidate itself again; otherwise process would have switched boxes before this step.
      open();
      return true;
    case eStateOpening:
      m_fOpenAmount = clampDialogAmount(m_fTimer / kDialogOpenSeconds);
      if (m_fOpenAmount >= 1.0f) {
        m_eState = eStateActive;
        m_fTimer = 0.0f;
        // Replaces the 0.25 set by reset(). Presses in the first 1.1 seconds after unfolding are
        // ignored, so a button pressed as the box appears does not pick an option.
        m_fInputDelay = kDialogInputDelaySeconds;
      }
      return true;
    case eStateActive:
      if (m_fInputDelay > 0.0f) m_fInputDelay -= dt;
      // One turn a second; the angle itself is kept within one turn as well.
      m_fSpinAngle = std::fmod(m_fSpinAngle + std::fmod(kDialogTwoPi * dt, kDialogTwoPi), kDialogTwoPi);
      if (m_fInputDelay <= 0.0f) processInput();
      return true;
    case eStateClosing:
      m_fOpenAmount = clampDialogAmount(1.0f - m_fTimer / kDialogOpenSeconds);
      if (m_fOpenAmount > 0.0f) return true;
      // A preempted box stays in use and is suspended, to be shown again later; one closed by its
      // client returns false and is freed.
      if (!m_bPreempted) return false;
      m_eState = eStateSuspended;
      return true;
    default:
      REDTEXT("General", "CGameDialogBox::renderPanel() Called renderPanel() on a dialog that is not in use.");
      return false;
  }
}

// Reads the first control instance only. Up and down wrap around: with three options, up from 0
// gives -1 and then 2, and down from 2 gives 3 % 3 = 0. A change of selection takes precedence
// over accept in the same frame.
void CGameDialogBox::processInput() {
  SControlInstance* controls = gGameBase ? gGameBase->getControlInstance(0) : nullptr;
  if (!controls || m_nOptionCount <= 0) return;
  const int selected = getSelectedIndex();
  int next = selected;
  if (controls->justPressed(kDialogControlMenuUp)) {
    next = selected - 1;
    if (next < 0) next = m_nOptionCount - 1;
  } else if (controls->justPressed(kDialogControlMenuDown)) {
    next = (selected + 1) % m_nOptionCount;
  }
  if (next != selected) {
    if (next < 0) next = 0;
    if (next >= m_nOptionCount) next = m_nOptionCount - 1;
    m_pSelectedOption = &m_aoOptions[next];
  } else if (controls->justPressed(kDialogControlMenuAccept) && m_pSelectedOption &&
             m_pSelectedOption->m_pCallback) {
    // Choosing an option does not close the box. It stays active and accepts further presses until
    // something, such as the callback, calls close(). An option without a callback does nothing on
    // accept.
    m_pSelectedOption->m_pCallback(m_pSelectedOption->m_nValue);
  }
}

// Draws the panel grown from the window's centre by amount, 0 to 1, and returns its pixel
// rectangle. In a window 1280 wide with m_fWidth 0.5, the left edge fraction is 0.25: amount 1
// gives x 320 and width 640, amount 0.5 gives x 480 and width 320.
void CGameDialogBox::renderPanel(float amount, int* x, int* y, int* width, int* height) {
  float windowWidth = 0.0f, windowHeight = 0.0f;
  getDialogWindow(&windowWidth, &windowHeight);
  const float panelWidth = windowWidth * m_fWidth;
  const float panelHeight = windowHeight * m_fHeight;
  // The box is always centred: left and top are recomputed from the size here, so values set
  // earlier have no effect. The tests avoid dividing by zero when the window is empty.
  m_fLeft = windowWidth > 0.0f ? (windowWidth - panelWidth) / (2.0f * windowWidth) : 0.0f;
  m_fTop = windowHeight > 0.0f ? (windowHeight - panelHeight) / (2.0f * windowHeight) : 0.0f;
  *x = static_cast<int>(windowWidth / 2.0f + amount * (windowWidth * m_fLeft - windowWidth / 2.0f));
  *y = static_cast<int>(windowHeight / 2.0f + amount * (windowHeight * m_fTop - windowHeight / 2.0f));
  *width = static_cast<int>(panelWidth * amount);
  *height = static_cast<int>(panelHeight * amount);
  float alpha, red, green, blue;
  // The drawing colour is shared state, so it is saved here and put back after the fill.
  CMini3D::getARGB(&alpha, &red, &green, &blue);
  CMini3D::setARGB(kDialogPanelColor);
  CMini3D::boxFill(*x, *y, *x + *width, *y + *height);
  CMini3D::setARGB(alpha, red, green, blue);
  // The box stands over everything, the game held behind it: what was drawn before it is the
  // picture it stands on (a message poking out at its sides as well), and its panel holds
  // its own texts.
  gScreenRecord.vNoteVeil();
  char name[CScreenRecord::kNameSize];
  std::snprintf(name, sizeof name, "dialog box %.52s", m_szTitle);
  gScreenRecord.vNotePanel(name, static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*x + *width),
                           static_cast<float>(*y + *height), this, (kDialogPanelColor >> 24) == 0xFFu);
}

void CGameDialogBox::renderDefaultActive() {
  int x, y, width, height;
  renderPanel(1.0f, &x, &y, &width, &height);
  const int centre = x + width / 2;
  const int bodyTop = y + m_aoFontSettings[eFontTitle].renderText(m_szTitle, centre, y + 20, true) + 50;

  int bodyHeight = 0;
  CDialogFontSettings& body = m_aoFontSettings[eFontBody];
  if (body.m_pFont) {
    char wrapped[512];
    const int lines = body.m_pFont->wrapText2(m_szBody, wrapped, static_cast<int>(sizeof(wrapped)), width - 40);
    body.apply();
    // The half is added per line before the cast, so four lines of height 20 and gap 2 give 4 *
    // 22.5 = 90 pixels, slightly more than the 88 of the plain sum. The scaled line height is
    // needed, so this stands between apply() and restore().
    bodyHeight = static_cast<int>(lines * (body.m_pFont->getLineHeight() + body.m_pFont->getLineGap() + 0.5f));
    body.renderText(wrapped, centre, bodyTop, false);
    body.restore();
  }

  int top = bodyTop + bodyHeight + 30;
  // Options start no higher than the bottom third of the panel, and lower if the body is long.
  // With y 36 and height 648 the limit is 468: a body ending at 300 puts them at 468, one ending
  // at 500 at 530.
  if (top < y + height - height / 3) top = y + height - height / 3;
  for (int i = 0; i < m_nOptionCount; ++i) {
    const bool bSelected = &m_aoOptions[i] == m_pSelectedOption;
    CDialogFontSettings& settings = m_aoFontSettings[bSelected ? eFontSelectedOption : eFontOption];
    CGameDialogSystem::SIcon& icon =
        gDialogSystem.m_aTextureStruct[bSelected ? CGameDialogSystem::eIconStar : CGameDialogSystem::eIconBullet];
    // renderText only reports the absent font here. The icon's place depends on the font's widths,
    // so it is skipped as well and top does not move.
    if (!settings.m_pFont) {
      settings.renderText(m_aoOptions[i].m_szText, centre, top, false);
      continue;
    }
    settings.apply();
    settings.renderText(m_aoOptions[i].m_szText, centre, top, false);
    const int half = static_cast<int>((settings.m_pFont->getTextWidth(m_aoOptions[i].m_szText) + 0.5f) / 2.0f);
    // This is the icon's centre, one space left of the centred text. With centre 640, text width
    // 200, icon width 25 and a space of 8, it is 640 - 12 - 100 - 8 = 520.
    const int iconX = centre - icon.nWidth / 2 - half - settings.m_pFont->getSpaceWidth();
    const int step = settings.m_pFont->getLineHeight() + settings.m_pFont->getLineGap();
    const int iconY = top + step / 2;
    top += step;
    settings.restore();
    CHUDPoly poly;
    poly.m_fX = static_cast<float>(iconX);
    poly.m_fY = static_cast<float>(iconY);
    poly.m_fWidth = poly.m_fHeight = static_cast<float>(kDialogIconSize);
    poly.m_poTexture = &icon.oTexture;
    // Only the selected option's star turns; the bullets of the others stay still.
    if (bSelected && m_fSpinAngle != 0.0f) poly.m_fRotation = m_fSpinAngle;
    poly.m_nAlignX = poly.m_nAlignY = kHUDAlignCentre;
    poly.draw(ePolyBlendAlpha, eClampBoth);
  }
}

// ---- The system ---------------------------------------------------------------------------

CGameDialogSystem::CGameDialogSystem()
    : m_bSavedInputFlag(true), m_bWasPaused(false), m_nOpenCount(0), m_pActiveBox(nullptr) {
  // The system is a global object, built before the game has fonts, so the settings start without
  // any and init() fills them in.
  for (CDialogFontSettings& settings : m_aoDefaultFontSettings) fillDialogSettings(settings, nullptr, 1.0f, 0);
  for (CGameDialogBox& box : m_aoBoxes)
    for (int i = 0; i < CGameDialogBox::kFontSettings; ++i) box.m_aoFontSettings[i] = m_aoDefaultFontSettings[i];
  for (SIcon& icon : m_aTextureStruct) icon.nWidth = icon.nHeight = 0;
}

void CGameDialogSystem::init() {
  // Entries without a name get an empty texture name and size 0; cache() and kill() recognise them
  // by the empty name and skip them.
  static const char* const kIconNames[kIconCount] = {nullptr, nullptr, nullptr,
                                                     "ui\\panel\\common\\BulletPoints\\StarPoint.%s",
                                                     "ui\\panel\\common\\BulletPoints\\BulletPoint.%s"};
  for (int i = 0; i < kIconCount; ++i) {
    char name[textureStruct::kFileNameSize] = "";
    if (kIconNames[i]) std::snprintf(name, sizeof(name), kIconNames[i], "tga");
    m_aTextureStruct[i].oTexture.setName(name);
    m_aTextureStruct[i].nWidth = m_aTextureStruct[i].nHeight = kIconNames[i] ? kDialogIconSize : 0;
  }
  fillDialogSettings(m_aoDefaultFontSettings[CGameDialogBox::eFontTitle], gTitleFont, 1.0f, kDialogTextColor);
  fillDialogSettings(m_aoDefaultFontSettings[CGameDialogBox::eFontBody], gMenuFont, 0.6f, kDialogTextColor);
  fillDialogSettings(m_aoDefaultFontSettings[CGameDialogBox::eFontOption], gMenuFont, 0.6f, kDialogTextColor);
  fillDialogSettings(m_aoDefaultFontSettings[CGameDialogBox::eFontSelectedOption], gMenuFont, 0.6f,
                     kDialogSelectedTextColor);
  m_bSavedInputFlag = true;
}

// Without the vertex buffer nothing is loaded and that counts as success. A texture that fails
// does not stop the rest from being tried, but the result is false.
bool CGameDialogSystem::cache(String& error, CStrList& warnings) {
  if (!CMini3D::tempVertexBuffer) return true;
  bool bCached = true;
  for (SIcon& icon : m_aTextureStruct)
    if (icon.oTexture.getName()[0] != 0 && !CMini3D::cacheTexture(&icon.oTexture, error, warnings)) bCached = false;
  return bCached;
}

void CGameDialogSystem::kill() {
  // Boxes still handed out end with the game: they point at its fonts, which go after this.
  for (CGameDialogBox& box : m_aoBoxes) {
    if (!box.m_bInUse) continue;
    box.reset();
    box.m_bInUse = false;
  }
  // Hands input back to the Flash interface if pauseGameLoop took it away for the box that was
  // showing.
  if (m_pActiveBox && gScaleform && m_bSavedInputFlag) CScaleformGFx::setAllowInput(true);
  m_pActiveBox = nullptr;
  m_nOpenCount = 0;
  for (CDialogFontSettings& settings : m_aoDefaultFontSettings) settings.m_pFont = nullptr;
  if (!CMini3D::tempVertexBuffer) return;
  for (SIcon& icon : m_aTextureStruct) {
    if (icon.oTexture.getName()[0] == 0) continue;
    CMini3D::releaseTexture(&icon.oTexture);
    // The empty name marks the texture as released, so a second kill() skips it. init() has to set
    // the names again before the next cache().
    icon.oTexture.setName("");
  }
}

// The box belongs to the system; the client gets a pointer into the pool, which is good only until
// the box finishes closing, since the slot may then go to someone else. Null when all slots are
// taken, so callers must check.
CGameDialogBox* CGameDialogSystem::pCreateDialogBox(const char* title, const char* body, EDialogPriority priority,
                                                    void* owner) {
  for (CGameDialogBox& box : m_aoBoxes) {
    if (box.m_bInUse) continue;
    m_nOpenCount += 1;
    box.reset();
    for (int i = 0; i < CGameDialogBox::kFontSettings; ++i) box.m_aoFontSettings[i] = m_aoDefaultFontSettings[i];
    box.setTitle(title);
    box.setBody(body);
    // Set after reset(), which puts the priority back to 0.
    box.m_ePriority = priority;
    box.m_pOwner = owner;
    box.m_bInUse = true;
    return &box;
  }
  REDTEXT("General", "CGameDialogSystem::pCreateDialogBox No free dialogs! Max %d", kMaxDialogs);
  return nullptr;
}

// Finds the box with the highest priority, and on a tie the one in the later slot: with priorities
// 1, 2, 2 the third wins, even over a second that is already showing. Waiting boxes and those with
// a negative priority are not considered.
CGameDialogBox* CGameDialogSystem::pickCandidate() {
  CGameDialogBox* candidate = nullptr;
  for (CGameDialogBox& box : m_aoBoxes) {
    if (!box.m_bInUse || box.m_eState == CGameDialogBox::eStateWaiting || box.m_ePriority < 0) continue;
    if (!candidate || box.m_ePriority >= candidate->m_ePriority) candidate = &box;
  }
  return candidate;
}

void CGameDialogSystem::showActiveBox() {
  // A box its client closed before it showed only finishes closing: opening it would bring
  // back a box no one will close again.
  if (m_pActiveBox->m_eState != CGameDialogBox::eStateClosing) m_pActiveBox->open();
}

void CGameDialogSystem::process(float dt) {
  // Waiting boxes are stepped before the pick, so one whose delay ends now can show in this same
  // frame. Other boxes are stepped only while active.
  for (CGameDialogBox& box : m_aoBoxes)
    if (box.m_bInUse && box.m_eState == CGameDialogBox::eStateWaiting) box.bProcess(dt);
  CGameDialogBox* candidate = pickCandidate();
  // The count includes waiting boxes, so the candidate can still be null here; then nothing is
  // shown and the game runs on.
  if (!m_pActiveBox && m_nOpenCount > 0) {
    m_pActiveBox = candidate;
    if (m_pActiveBox) {
      showActiveBox();
      pauseGameLoop(true);
    }
  }
  // Preemption takes several frames: the first call starts folding the active box and marks it,
  // later ones let it fold, and once it is suspended the best candidate takes its place. The game
  // stays paused throughout.
  if (candidate && m_pActiveBox && candidate != m_pActiveBox) {
    if (!m_pActiveBox->m_bPreempted) {
      // A box its client is closing already finishes as asked: it does not come back.
      if (m_pActiveBox->m_eState != CGameDialogBox::eStateClosing) {
        m_pActiveBox->close();
        m_pActiveBox->m_bPreempted = true;
      }
    } else if (m_pActiveBox->m_eState == CGameDialogBox::eStateSuspended) {
      m_pActiveBox = pickCandidate();
      if (m_pActiveBox)
        showActiveBox();
      else
        REDTEXT("General", "CGameDialogSystem::process No active dialog?");
    }
  }
  // A box its client refilled (reset) while it showed starts again with its new content.
  if (m_pActiveBox && m_pActiveBox->m_eState == CGameDialogBox::eStateNew) m_pActiveBox->open();
  if (m_pActiveBox && !m_pActiveBox->bProcess(dt)) {
    m_nOpenCount -= 1;
    m_pActiveBox->reset();
    // The slot must be released before the next pick: reset() leaves the box in the new state, and
    // pickCandidate would choose it again if it still counted as in use.
    m_pActiveBox->m_bInUse = false;
    m_pActiveBox = pickCandidate();
    // The pause is lifted only when no box is ready to follow, so the game does not run for a
    // moment between two boxes.
    if (m_pActiveBox)
      showActiveBox();
    else
      pauseGameLoop(false);
  }
}

// While the box folds or unfolds only the bare panel is drawn; title, body and options appear once
// it is active. A suspended box draws nothing.
void CGameDialogSystem::render() {
  CGameDialogBox* box = m_pActiveBox;
  if (!box) return;
  int x, y, width, height;
  switch (box->m_eState) {
    case CGameDialogBox::eStateOpening:
    case CGameDialogBox::eStateClosing:
      box->renderPanel(box->m_fOpenAmount, &x, &y, &width, &height);
      break;
    case CGameDialogBox::eStateActive:
      box->renderDefaultActive();
      break;
    case CGameDialogBox::eStateNew:
      REDTEXT("General", "CGameDialogBox::renderPanel() Called renderPanel() on a dialog that is not in use.");
      break;
    default:
      break;
  }
}

// Calls come in pairs, true when the first box shows and false when no box is left to show. The
// first saves the state it finds, so the second undoes only what was changed: a game already
// paused stays paused, and Flash input that was already off stays off.
void CGameDialogSystem::pauseGameLoop(bool pause) {
  if (pause) {
    m_bWasPaused = gGameBase && gGameBase->bGamePaused();
    if (gGameBase && !m_bWasPaused) gGameBase->gameLoopPause(false, false);
    m_bSavedInputFlag = gScaleform ? CScaleformGFx::allowInputFlag : true;
    if (gScaleform) CScaleformGFx::setAllowInput(false);
  } else {
    if (gScaleform && m_bSavedInputFlag) CScaleformGFx::setAllowInput(true);
    if (gGameBase && !m_bWasPaused) gGameBase->gameLoopGo(false, false);
  }
}

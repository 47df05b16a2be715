/*
 * Runs what is drawn over the scene during play: the tree with the cursor and chat box, the
 * mission arrow, and the Flash HUD behind its wrapper. One static overlay is reached through
 * gOverlay. init reads the window and prepares the cursor images, cache loads the assets, and
 * setupElements places the elements and makes the HUD visible when the game loop starts. In each
 * frame process moves the cursor and updates the HUD, and render draws with its own blend state
 * and then puts the scene's back. m_bHudVisible gates the Flash HUD's update and drawing, and
 * m_bCursorCached keeps the tree from being drawn without its textures.
 */
#include "game/ui/hud/Overlay.h"

#include "core/StrList.h"
#include "core/String.h"
#include "framework/GameBase.h"
#include "game/flow/Game.h"
#include "game/flow/MissionSystem.h"
#include "game/flow/PersistentData.h"
#include "game/hero/Harvik.h"
#include "game/props/NodeMesh.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "game/ui/hud/HudWrapper.h"
#include "game/ui/menus/MenuWrapper.h"
#include "platform/input/Key.h"
#include "render/BitFont.h"
#include "render/Mini3D.h"
#include "render/ModelInstance.h"

#include <strings.h>

#include <cstring>

namespace {

const char* const kHudModelNames[eHudModelItem_Max] = {"fx\\Objects\\Pointer.smf"};
const CVector kHudModelDefaultPosition(0.0f, 0.0f, 1000.0f);
const CVector kHudModelDefaultSpin(0.0f, 0.05f, 0.0f);
const CVector kMissionArrowStart(0.0f, 7.0f, 30.0f);
const float kCursorSize = 15.0f;
// The debug keyboard's key that shows and hides the HUD.
const int kHudToggleKey = 35;
const char* const kTitleLevel = "FrontEnd";

COverlay sOverlay;

// The title level is loading or running: the overlay has nothing to show there.
bool titleLevelLoaded() {
  if (gGameBase == nullptr) return false;
  // The level's name, without its folder and its ".lvl".
  const char* name = gGameBase->getLevelName();
  // Keeps what follows the last slash of either kind: "levels\FrontEnd.lvl" becomes
  // "FrontEnd.lvl".
  for (const char* at = name; *at != 0; ++at)
    if (*at == '\\' || *at == '/') name = at + 1;
  const size_t title = std::strlen(kTitleLevel);
  // The prefix alone is not enough: after its eight characters the name must end or go on with
  // just ".lvl". Case does not matter, so "frontend.LVL" matches, but "FrontEnd2" does not.
  return strncasecmp(name, kTitleLevel, title) == 0 && (name[title] == 0 || strcasecmp(name + title, ".lvl") == 0);
}

bool cinemaActive() { return gGameBase != nullptr && gGameBase->getActiveCinematCount() > 0; }

bool gameLoopRunning() { return gGameBase != nullptr && gGameBase->m_bGameLoopRunning; }

// The HUD font's line height at scale 1, whatever scale it is drawing at now.
float hudFontLineHeight() {
  // Without a font the height is 0, which makes the chat box 0 high in setupElements.
  if (gHudFont == nullptr) return 0.0f;
  const float kept = gHudFont->getScale();
  gHudFont->setScale(1.0f);
  const float height = static_cast<float>(gHudFont->getCharHeight("X"));
  gHudFont->setScale(kept);
  return height;
}

// The HUD draws its text at the font's own size: the scale the scene left is kept aside
// while the HUD draws and put back after.
class CHudFontScaleOne {
 public:
  CHudFontScaleOne() : m_fKept(gHudFont != nullptr ? gHudFont->getScale() : 1.0f) {
    if (gHudFont != nullptr) gHudFont->setScale(1.0f);
  }
  ~CHudFontScaleOne() {
    if (gHudFont != nullptr) gHudFont->setScale(m_fKept);
  }
  // A copy would put the scale back a second time when it is destroyed.
  CHudFontScaleOne(const CHudFontScaleOne&) = delete;
  CHudFontScaleOne& operator=(const CHudFontScaleOne&) = delete;

 private:
  float m_fKept;
};

}  // namespace

COverlay* gOverlay = &sOverlay;

// Filled from string literals before any constructor runs, so the constructor of sOverlay can read
// the names although sOverlay is defined further up.
const char* const COverlay::kCursorTextures[kCursorImages] = {
    "ui\\cursorActive.tga", "ui\\cursorInactive.tga", "ui\\crossHair.tga", "ui\\Cursor_FocusModel.tga"};

void COverlay::createHudModels() {
  for (int i = 0; i < m_nHudModels; ++i) {
    // A model that is still there is kept, so init can call this after the constructor without
    // leaking or replacing it.
    if (m_apoHudModels[i] != nullptr) continue;
    m_apoHudModels[i] = new CModelInstance;
    m_apoHudModels[i]->setModelName(kHudModelNames[i]);
  }
  // The arrow only borrows the instance; m_apoHudModels owns it and kill deletes it.
  m_oMissionArrow.m_poModelInstance = m_apoHudModels[eHudModelItem_MissionArrow];
}

COverlay::COverlay()
    : m_bEnabled(true), m_fWinX1(0.0f), m_fWinX2(0.0f), m_fWinY1(0.0f), m_fWinY2(0.0f), m_fWinWidth(0.0f),
      m_fWinHeight(0.0f), m_nHudModels(eHudModelItem_Max), m_apoHudModels(), m_fPointerX(0.0f), m_fPointerY(0.0f),
      m_bPointerValid(true), m_fScaleX(1.0f), m_fScaleY(1.0f), m_bHudVisible(false), m_poHud(nullptr), m_bCursorCached(false),
      m_aoCursorImages() {
  createHudModels();
  for (int i = 0; i < kCursorImages; ++i) m_aoCursorTextures[i].setName(kCursorTextures[i]);
  // The wrapper lives as long as the overlay. kill empties it without deleting it, so a later init
  // can fill it again.
  m_poHud = new HudWrapper;
}

COverlay::~COverlay() {
  kill();
  delete m_poHud;
  m_poHud = nullptr;
}

void COverlay::readWindow() {
  CMini3D::getWindow(&m_fWinX1, &m_fWinY1, &m_fWinX2, &m_fWinY2);
  m_fWinWidth = m_fWinX2 - m_fWinX1;
  m_fWinHeight = m_fWinY2 - m_fWinY1;
  // The scales compare the window with the 640 by 448 design size: a window 1280 wide gives
  // m_fScaleX 2.
  m_fScaleX = m_fWinWidth / kDesignWidth;
  m_fScaleY = m_fWinHeight / kDesignHeight;
}

void COverlay::init() {
  // A game started again after kill gets its models back.
  createHudModels();
  m_oRoot.reset();
  m_oRoot.activate(0.0f);
  readWindow();
  m_fPointerX = m_fPointerY = 0.0f;
  for (int i = 0; i < kCursorImages; ++i)
    m_aoCursorImages[i] = SHudImage{&m_aoCursorTextures[i], 0.0f, 1.0f, 0.0f, 1.0f, kCursorSize, kCursorSize};
  m_bPointerValid = true;
  if (m_poHud != nullptr) m_poHud->init();
}

void COverlay::kill() {
  for (CModelInstance*& model : m_apoHudModels) {
    delete model;
    model = nullptr;
  }
  // These elements hold plain pointers and own nothing, so they are cleared together with the
  // deleted models and do not dangle.
  m_oMissionArrow.m_poModelInstance = nullptr;
  m_oRoot.m_oHudModel.m_poModelInstance = nullptr;
  m_bCursorCached = false;
  if (m_poHud != nullptr) m_poHud->kill();
  m_bHudVisible = false;
}

bool COverlay::cache(String& error, CStrList& warnings) {
  if (titleLevelLoaded()) return true;
  // A model that fails ends the caching before the cursor textures and the Flash HUD are tried.
  for (CModelInstance* model : m_apoHudModels)
    if (model != nullptr && !model->cache(error, warnings, false)) return false;
  for (textureStruct& texture : m_aoCursorTextures) CMini3D::cacheTextureUngracefully(&texture);
  m_bCursorCached = true;
  // A movie that fails to load does not fail the overlay: the result is dropped and cache returns
  // true.
  if (m_poHud != nullptr) m_poHud->cache(error, warnings);
  return true;
}

void COverlay::releaseAssets(bool bPause) {
  // From here render leaves the element tree out until cache has run again.
  m_bCursorCached = false;
  for (CModelInstance* model : m_apoHudModels)
    if (model != nullptr) model->releaseAssets();
  if (m_poHud != nullptr) m_poHud->releaseAssets(bPause);
}

void COverlay::onGameLoopStart() {
  if (m_bEnabled) setupElements();
}

void COverlay::onGameLoopPause() {
  if (!m_bEnabled) return;
  // Neither the Flash HUD nor the arrow is drawn until setupElements or the debug key sets this
  // again. The models stay loaded, unlike at a stop.
  m_bHudVisible = false;
  if (m_poHud != nullptr) m_poHud->releaseAssets(true);
}

void COverlay::onGameLoopStop() {
  if (!m_bEnabled) return;
  // setupElements loads the arrow's model again at the next start if its model pointer is null by
  // then.
  for (CModelInstance* model : m_apoHudModels)
    if (model != nullptr) model->releaseAssets();
  if (m_poHud != nullptr) m_poHud->releaseAssets(false);
}

void COverlay::setupElements() {
  // Also brings back a HUD that the debug key had hidden before this start.
  m_bHudVisible = true;
  CHudModel& hudModel = m_oRoot.m_oHudModel;
  hudModel.m_vecPosition = kHudModelDefaultPosition;
  hudModel.m_vecSpin = kHudModelDefaultSpin;
  if (m_poHud != nullptr) m_poHud->setupElements();
  // The chat box sits low in the middle, four lines of the HUD font high.
  CChatBox& chatBox = m_oRoot.m_oChatBox;
  // Needs the m_fWinHeight that readWindow has set: at a height of 448 the box is placed at 0.8 *
  // 448 - 64 = 294.4.
  chatBox.setPosition(CMini3D::screenCenterX, 0.8f * m_fWinHeight - 64.0f, 0.0f);
  chatBox.m_eBoxHAlign = eHAlign_Center;
  chatBox.m_eBoxVAlign = eVAlign_Top;
  chatBox.m_fBoxWidth = 853.3333f;
  // A line height of 20 gives 4 * 20 * 0.875 = 70.
  chatBox.m_fBoxHeight = 4.0f * hudFontLineHeight() * 0.875f;
  chatBox.m_uShadowColor = 0xff000000u;
  chatBox.m_oImage.setImage(nullptr, 0.0f, eHAlign_Center, eVAlign_Center);
  // The reset comes before the fields are set, so that the values below are the ones the arrow
  // starts with.
  m_oMissionArrow.reset();
  m_oMissionArrow.m_vecPosition = kMissionArrowStart;
  m_oMissionArrow.m_bEnabled = true;
  m_oMissionArrow.activate(0.0f, 0.0f, -1.0f);
  CModelInstance* arrowModel = m_oMissionArrow.m_poModelInstance;
  // The model may not be loaded yet, for example because cache loads nothing for the title level.
  // The result, error and warnings of this late load are dropped, so a failure does not stop the
  // setup.
  if (arrowModel != nullptr && arrowModel->getModelPtr() == nullptr) {
    DynamicString error;
    CStrList warnings;
    arrowModel->cache(error, warnings, false);
  }
}

void COverlay::processCursor(bool bCinemaActive, bool bFocusAiming) {
  CHudImage& cursor = m_oRoot.m_oCursor;
  // A disabled cursor stays as EnableCursor left it, at opacity 0.
  if (!cursor.m_bEnabled) return;
  const float centreX = m_fWinX1 + m_fWinWidth * 0.5f, centreY = m_fWinY1 + m_fWinHeight * 0.5f;
  // A pointer of 0, 0 is the centre. In a window from 0 to 640 an x of 0.5 gives 320 + 320 * 0.5 =
  // 480, and -1 and 1 give the two edges.
  cursor.setPosition(centreX + centreX * m_fPointerX, centreY + centreY * m_fPointerY, 0.0f);
  cursor.setScale(2.0f, 0.0f);
  if (m_bPointerValid) {
    cursor.setOpacity(bCinemaActive ? 0.0f : 1.0f, 0.0f);
    const int image = bFocusAiming ? eCursor_Focus : eCursor_Active;
    cursor.setImage(&m_aoCursorImages[image], 0.0f, eHAlign_Center, eVAlign_Center);
  } else {
    cursor.setImage(&m_aoCursorImages[eCursor_Inactive], 0.0f, eHAlign_Center, eVAlign_Center);
    cursor.setOpacity(0.0f, 0.0f);
  }
  cursor.activate(0.0f);
}

void COverlay::process(float seconds) {
  // Read before the early return, so the size and scales stay current while the game loop stands
  // still or the overlay is disabled.
  readWindow();
  if (!gameLoopRunning() || !m_bEnabled) return;
  const CHarvik* hero = poGetHudHero();
  // The hero can be absent; the cursor then keeps its ordinary image.
  processCursor(cinemaActive(), hero != nullptr && hero->isShieldFocusActive());
  m_oRoot.process(seconds);
  // Read before the Flash HUD's turn, so a HUD just shown is updated in the same frame and one
  // just hidden is not. The tree is processed either way.
  if (gKey.debounce(kHudToggleKey)) m_bHudVisible = !m_bHudVisible;
  if (m_bHudVisible && m_poHud != nullptr) m_poHud->process(seconds);
}

// Takes everything from its argument, so the rule can be tried out without the game's globals.
bool COverlay::bArrowWanted(const SMissionArrowConditions& c) {
  return c.bEnabled && c.bHudVisible && !c.bCinemaActive && c.bPersistentData && c.bArrowOption &&
         c.bMissionActive && c.bArrowShown && c.bNodeMeshReady;
}

bool COverlay::bShouldRenderArrow() const {
  // Starts all false, so without progress data the option, mission and shown flags stay false and
  // no arrow is drawn.
  SMissionArrowConditions conditions{};
  conditions.bEnabled = m_bEnabled;
  conditions.bHudVisible = m_bHudVisible;
  conditions.bCinemaActive = cinemaActive();
  conditions.bPersistentData = gPersistentData != nullptr;
  if (gPersistentData != nullptr) {
    conditions.bArrowOption = gPersistentData->bOptionsMissionArrowEnabled();
    conditions.bMissionActive = gPersistentData->m_bMissionActive != 0;
    conditions.bArrowShown = gPersistentData->m_bMissionArrowVisible != 0;
  }
  // The arrow needs a route to point along: the mission system's node mesh, computed.
  conditions.bNodeMeshReady =
      theMissionManager.m_poCurrentNodeMesh != nullptr && theMissionManager.m_poCurrentNodeMesh->m_bPathReady;
  return bArrowWanted(conditions);
}

void COverlay::setArrowDirection(const CVector& position, const CEulerAngles& orientation) {
  m_oMissionArrow.m_vecPosition = position;
  // The rotation vector holds pitch in x, heading in y and bank in z.
  m_oMissionArrow.m_vecRotation = CVector(orientation.pitch, orientation.heading, orientation.bank);
}

void COverlay::render() {
  if (!m_bEnabled || !gameLoopRunning()) return;
  if (gGameBase != nullptr && gGameBase->m_bCheatHideHud) return;
  CMini3D::clear(2);
  CMini3D::setDefaultMaterialStates();
  CBitFont::flushAllFonts();
  // The arrow is drawn under the default material states set above, before the HUD's blend and fog
  // values replace them.
  if (bShouldRenderArrow()) m_oMissionArrow.render();
  // Copies of the render state that the HUD is about to change. A state added to the changes below
  // needs a copy here and a line at the end, or whatever is drawn next inherits the HUD's value.
  const float savedAlpha = CMini3D::constantColorA;
  const ESourceBlend savedSrcBlend = CMini3D::srcBlend;
  const int savedDestBlend = CMini3D::destBlendFlag;
  const int savedBlendFlag = CMini3D::blendFlag;
  const int savedPolyFlag = CMini3D::polyFlag;
  const int savedFogFlag = CMini3D::fogFlag;
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  CMini3D::setOpacity(1.0f);
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(0));
  CMini3D::setDestBlend(0);
  CMini3D::blendFlag = 1;
  CMini3D::polyFlag = 0;
  CMini3D::fogFlag = 0;
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(0));
  {
    // Lives to the end of this block, so the flush below still runs at font scale 1 and under the
    // HUD's blend state; the scene's font scale returns after it.
    CHudFontScaleOne scale;
    if (m_bHudVisible) {
      // The tree draws the cursor's textures, which a level's cache brings in.
      if (m_bCursorCached) m_oRoot.render();
      if (m_poHud != nullptr) m_poHud->render();
    }
    CBitFont::flushAllFonts();
  }
  CMini3D::setMultiTextureBlend(savedMtb);
  CMini3D::fogFlag = savedFogFlag;
  CMini3D::polyFlag = savedPolyFlag;
  CMini3D::blendFlag = savedBlendFlag;
  CMini3D::setDestBlend(savedDestBlend);
  CMini3D::setSrcBlend(savedSrcBlend);
  CMini3D::setOpacity(savedAlpha);
}

// Packs the notice into a context text event that only points at the text, so the text must stay
// valid through the call. The two concept art kinds add a second text, kind 4 moves the text to
// the second place and leaves the first null, and other kinds send the text alone.
int COverlay::displayChatBox(const char* text, bool, float duration, int kind) {
  if (!m_bEnabled) return 0;
  FlashEvent event(eFlashEvent_ContextTextShow);
  event.pszText1 = text;
  event.fValue1 = duration;
  event.nValue1 = kind;
  switch (kind) {
    case eUnlockable_ConceptArt: event.pszText2 = "$ui_collectables_6"; break;
    case eUnlockable_ConceptArtMany: event.pszText2 = "$ui_collectables_7"; break;
    case eUnlockable_SecondLine:
      event.pszText2 = text;
      event.pszText1 = nullptr;
      break;
    default: break;
  }
  if (m_poHud != nullptr) m_poHud->vHandleEvent(event);
  return 0;
}

int COverlay::displayChatBox_ConceptArtUnlocked(const char* text, bool bShouldFade, float duration, int count) {
  // A count of 0 or less gives kind 1, a count of 1 gives kind 2, and a count of 5 gives kind 3.
  const int kind = count <= 0 ? eUnlockable_Text : count == 1 ? eUnlockable_ConceptArt : eUnlockable_ConceptArtMany;
  return displayChatBox(text, bShouldFade, duration, kind);
}

void COverlay::EnableCursor(bool bEnable) {
  m_oRoot.m_oCursor.m_bEnabled = bEnable;
  // Set here because processCursor returns early for a disabled cursor and would leave it showing.
  // For an enabled one the next processCursor decides the opacity again.
  m_oRoot.m_oCursor.setOpacity(bEnable ? 1.0f : 0.0f, 0.0f);
}

void COverlay::pauseForMenu() {
  if (gGameBase != nullptr) gGameBase->gameLoopPause(false, false);
}

// The game loop is paused before the menu is prepared, and the menu system starts only when the
// preparation reports success.
void COverlay::displayLevelUpMenu() {
  if (!m_bEnabled) return;
  pauseForMenu();
  if (gMenuController != nullptr && gMenuController->prepLevelUpMenu()) gMenuController->activateMenuSystem();
}

void COverlay::displayVexlerChallengeScreen() {
  if (!m_bEnabled) return;
  pauseForMenu();
  if (gMenuController != nullptr && gMenuController->prepVexlerChallengeScreen()) gMenuController->activateMenuSystem();
}


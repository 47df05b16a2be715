// The frame's pictures: each game view builds its display list and renders it into its
// part of the screen, everything drawn over the views follows, and the frame time is
// measured against the frame-rate limit.
#include "game/flow/Game.h"

#include "framework/LocalTimeFactor.h"
#include "game/actors/Character.h"
#include "game/flow/GameDialogSystem.h"
#include "game/flow/GameView.h"
#include "game/flow/ScreenRecord.h"
#include "game/ui/hud/Overlay.h"
#include "game/ui/menus/MenuWrapper.h"
#include "platform/Startup.h"
#include "platform/Thread.h"
#include "platform/gx/GXDevice.h"
#include "render/BitFont.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/PostProcessFx.h"
#include "render/Water.h"
#include "world/PortalSet.h"

#include <climits>

CDisplayList* theDisplayList = nullptr;

namespace {

// The wait's last 1/500 s is spun on the clock.
const int kFrameSpinPerSecond = 500;

// The window of view i of count: the whole screen for one view, the upper and lower
// halves for two; more views keep the windows they have.
void setGameViewWindow(int i, int count) {
  CGameView* view = gGameViewList[i];
  const float width = static_cast<float>(PIXX);
  const float height = static_cast<float>(PIXY);
  if (count == 1) {
    view->setWindow(0.0f, 0.0f, width, height);
  } else if (count == 2) {
    view->setWindow(0.0f, static_cast<float>(i) * height * 0.5f, width, static_cast<float>(i + 1) * height * 0.5f);
  }
}

}  // namespace

void CGame::buildGameViewList() {
  for (int i = 0; i < kMaxGameViews; ++i) {
    gameViewList[i].reset();
    gGameViewList[i] = &gameViewList[i];
  }
  CGameView::setMainView(gGameViewList[0]);
  gGameViewCount = 1;
  if (theDisplayList == nullptr) theDisplayList = new CDisplayList[kMaxGameViews];
}

void CGame::killGameViews() {
  delete[] theDisplayList;
  theDisplayList = nullptr;
  for (int i = 0; i < kMaxGameViews; ++i) gGameViewList[i] = nullptr;
  CGameView::setMainView(nullptr);
  gGameViewCount = 0;
}

void CGame::createDisplayList() {
  m_bRenderingDisplayList = true;
  if (theDisplayList == nullptr) return;
  for (int i = 0; i < gGameViewCount; ++i) {
    setGameViewWindow(i, gGameViewCount);
    gGameViewList[i]->createDisplayList(theDisplayList[i]);
  }
}

void CGame::renderDisplayList() {
  const bool bMenuActive = gMenuController->isMenuActive();
  // What is drawn over the scene goes to the record, in play and on the title's menus.
  gScreenRecord.vOpenFrame();
  if (bMenuActive && !gMenuController->getRenderGameBehindMenu()) {
    CMini3D::beginScene();
    gOverlay->render();
  } else if (theDisplayList != nullptr) {
    for (int i = 0; i < gGameViewCount; ++i) {
      setGameViewWindow(i, gGameViewCount);
      gGameViewList[i]->renderDisplayList(theDisplayList[i]);
    }
  }
  CMini3D::setWindow(0.0f, 0.0f, static_cast<float>(PIXX), static_cast<float>(PIXY));
  if (gRenderGlobalWater) gPortalSet.saveBackBufferForWaterRender();
  if (theDisplayList != nullptr && theDisplayList[0].m_oRenderOptions.m_bPostEffects && gGameViewCount == 1)
    CPostProcessFx::render();
  gOverlay->render();
  renderMessages();
  gMenuController->renderRuntimeMenu();
  // Text waits in its font until the fonts are flushed: what was written before the menu
  // and the dialog boxes is drawn now, under them, as the order of drawing says.
  if (bMenuActive) {
    CMini3D::clear(2);
    CBitFont::flushAllFonts();
    gMenuController->render();
  }
  if (gDialogSystem.bIsActive()) CBitFont::flushAllFonts();
  gDialogSystem.render();
  // A frame blanked or faded to an opaque colour shows none of it.
  gScreenRecord.vCloseFrame(m_nFrameClearCount <= 0 && (m_nFadeColor >> 24) < 0xFFu);
  renderPerformanceMeters();
  CBitFont::flushAllFonts();
  if (m_nFrameClearCount > 0) {
    CMini3D::clear(1);
    --m_nFrameClearCount;
  }
  renderScreenFade();
  CMini3D::endScene();
  m_bRenderingDisplayList = false;
}

void CGame::computeFrameTime(float maxRate) {
  if (m_bLimitFrameRate) maxRate = m_fMaxFrameRate;
  gLockTo30Hz = sGVar_bLock30Hz;
  // The wait sleeps through most of the frame and leaves only its last 2 ms to the
  // base's spin on the clock, so a fast frame does not hold a core for the whole wait.
  const int limit = static_cast<int>(static_cast<float>(kFrameClockRate) / maxRate);
  const int elapsed = static_cast<int>(getTime() - static_cast<uint32_t>(m_nLastClock));
  const int spin = kFrameClockRate / kFrameSpinPerSecond;
  if (elapsed >= 0 && limit - elapsed > spin)
    sleepThread(static_cast<double>(limit - elapsed - spin) / static_cast<double>(kFrameClockRate));
  CGameBase::computeFrameTime(maxRate);
  // Game time: the time factor's master advances by the unscaled step and the simulation
  // step is scaled by the world's factor in whole 1/65536 s; deltaT and the visual and
  // video steps stay unscaled, so that local time factors scale the unscaled step once.
  CMaterial::currentTime -= m_fDt;
  gTimeFactor->process(m_fDt);
  const float factor = gTimeFactor->getRealTimeFactor(eTimeFactorObjectWorld);
  // Truncated toward zero; a factor so large that the step leaves the int range is held
  // at its edge rather than overflowing.
  const double product = static_cast<double>(deltaT) * static_cast<double>(factor);
  const int scaled = product >= 2147483647.0    ? INT_MAX
                     : product <= -2147483648.0 ? INT_MIN
                                                : static_cast<int>(product);
  m_fDt = static_cast<float>(scaled) / 65536.0f;
  CMaterial::currentTime += m_fDt;
}

void CGame::addCharacterAniDebugToDisplayList(CDisplayList& list) {
  for (int i = 0; i < getCharacterCount(); ++i)
    if (CCharacter* character = dynamic_cast<CCharacter*>(getCharacter(i))) character->addDebugAniToDisplayList(list);
}

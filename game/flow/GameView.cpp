#include "game/flow/GameView.h"

#include "render/ChunkList.h"
#include "render/DisplayList.h"
#include "world/PortalSet.h"

CGameView* gGameViewList[kMaxGameViews] = {nullptr, nullptr};
int gGameViewCount = 0;
CGameView* gRenderView = nullptr;

void CGameView::reset() {
  CBaseView::reset();
  m_oScriptShake = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  m_nScriptShakes = 0;
}

void CGameView::shakeDueToScript(float strength, float duration, float rampUp, float rampDown, float speed) {
  m_oScriptShake = {strength, duration, rampUp, rampDown, speed};
  ++m_nScriptShakes;
}

void CGameView::applyStreamingCinemat(const CVector& position, const CEulerAngles& angles) {
  CBaseView::applyStreamingCinemat(position, angles);
}

void CGameView::addToDisplayList(CDisplayList& list) {
  const ELightingMode mode = m_bDebugUnlit ? eLightingUnlit
                                           : (m_bDebugBasicLight ? eLightingBasicDirectional : eLightingFull);
  m_oRenderOptions.setLightingMode(mode);
  CBaseView::addToDisplayList(list);
  gChunks->addToDisplayList(list);
}

void CGameView::addDebugToDisplayList(CDisplayList& list) { CBaseView::addDebugToDisplayList(list); }

void CGameView::renderDisplayList(CDisplayList& list) {
  CBaseView::renderDisplayList(list);
  gPortalSet.renderFog();
  renderDisplayList2D(list);
}

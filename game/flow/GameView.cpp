#include "game/flow/GameView.h"

#include "core/math/Matrix.h"
#include "entity/ActorBase.h"
#include "render/ChunkList.h"
#include "render/DisplayList.h"
#include "world/PortalSet.h"

#include <cmath>

CGameView* gGameViewList[kMaxGameViews] = {nullptr, nullptr};
int gGameViewCount = 0;
CGameView* gRenderView = nullptr;

namespace {

const float kGameViewRadiansPerDegree = 3.14159265f / 180.0f;

// 18 over the tangent of half the field of view: the device's focal length.
float focalLengthForFov(float degrees) { return 18.0f / std::tan(degrees * kGameViewRadiansPerDegree * 0.5f); }

}  // namespace

CGameView::CGameView() { reset(); }

void CGameView::setViewTarget(CActorBase* target) { m_hViewTarget = CEntityHandle<CActorBase>(target); }

void CGameView::reset() {
  CBaseView::reset();
  m_hViewTarget = CEntityHandle<CActorBase>();
  m_vFocusPosition = CVector(0.0f, 0.0f, 0.0f);
  m_fCurrentDistance = kStandardDistance;
  m_fCurrentFinalPitch = kStandardPitchFinal * kGameViewRadiansPerDegree;
  m_oReferenceOrientation = CEulerAngles(0.0f, 0.0f, 0.0f);
  m_fFieldOfView = kStandardFovAngle;
  m_fFocalLength = focalLengthForFov(m_fFieldOfView);
  m_oScriptShake = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  m_nScriptShakes = 0;
}

void CGameView::shakeDueToScript(float strength, float duration, float rampUp, float rampDown, float speed) {
  m_oScriptShake = {strength, duration, rampUp, rampDown, speed};
  ++m_nScriptShakes;
}

void CGameView::process(float) {
  const CActorBase* followed = m_hViewTarget.ptr();
  if (m_bCinematic || followed == nullptr) return;
  updateHistory();
  m_fFocalLength = focalLengthForFov(m_fFieldOfView);
  const CVector& target = followed->getWorldPosition();
  const float heading = followed->getOrientation().heading;
  m_oReferenceOrientation = CEulerAngles(kStandardPitchRequest * kGameViewRadiansPerDegree, heading, 0.0f);
  // The pivot lies straight above the target, so the heading does not move it.
  m_vFocusPosition = target + CVector(0.0f, kStandardPivotHeight, 0.0f);
  m_fCurrentDistance = kStandardDistance;
  CMatrix reference;
  reference.genMatrix(m_oReferenceOrientation);
  m_vPosition = m_vFocusPosition - reference.getBodyZAxisInInertialSpace() * m_fCurrentDistance;
  m_oAngles = CEulerAngles(m_oReferenceOrientation.pitch + m_fCurrentFinalPitch, heading, 0.0f);
  m_vVisibilityPosition = m_vPosition;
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

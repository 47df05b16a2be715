/*
 * Shows a model in a view set up just for it, on top of what is already drawn. The model is placed
 * by m_vecPosition and m_vecRotation; the base position, bank, scale and opacity aren't read for
 * it, so a fade only sets how long a transition lasts.
 */
#include "game/ui/hud/HudModel.h"

#include "core/math/EulerAngles.h"
#include "render/Mini3D.h"
#include "render/ModelInstance.h"

// The instance pointer is set here because reset doesn't touch it.
CHudModel::CHudModel() : m_poModelInstance(nullptr) { CHudModel::reset(); }

void CHudModel::reset() {
  CHudElement::reset();
  m_fFadeTime = m_fDisplayTimeLeft = 0.0f;
  m_vecPosition = m_vecRotation = m_vecSpin = CVector(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < kLightCount; ++i) {
    m_avecLightDir[i] = CVector(0.0f, 0.0f, 1.0f);
    m_avecLightColor[i] = CVector(1.0f, 1.0f, 1.0f);
  }
  m_vecAmbient = CVector(1.0f, 1.0f, 1.0f);
  m_afWindow[0] = 0.0f;
  m_afWindow[1] = 1.0f;
  m_afWindow[2] = 0.0f;
  m_afWindow[3] = 1.0f;
}

void CHudModel::activate(float fade, float, float displayTime) {
  // Stored even when the base activation does nothing, so calling this on an active model renews
  // its time.
  m_fDisplayTimeLeft = displayTime;
  CHudElement::activate(fade);
}

void CHudModel::process(float seconds) {
  // Without an instance the base step is skipped too, so a transition stands still until one is
  // set.
  if (m_eState == eState_Inactive || m_poModelInstance == nullptr) return;
  CHudElement::process(seconds);
  if (m_fDisplayTimeLeft <= 0.0f) deactivate(m_fFadeTime);
  m_fDisplayTimeLeft -= seconds;
  if (m_fDisplayTimeLeft < 0.0f) m_fDisplayTimeLeft = 0.0f;
  // The spin isn't multiplied by the seconds: 0.05 over 60 calls turns the model by 3, however
  // long they took.
  m_vecRotation.x += m_vecSpin.x;
  m_vecRotation.y += m_vecSpin.y;
  m_vecRotation.z += m_vecSpin.z;
}

bool CHudModel::setupLight(const CVector& direction, float r, float g, float b, int index) {
  if (index < 0 || index >= kLightCount) return false;
  m_avecLightDir[index] = direction;
  m_avecLightColor[index] = CVector(r, g, b);
  return true;
}

void CHudModel::render() {
  CHudElement::render();
  if (m_eState == eState_Inactive || m_poModelInstance == nullptr || m_poModelInstance->getModelPtr() == nullptr)
    return;
  // These device settings are shared with other drawing, so they are kept here and put back after
  // the model. The view, clipping, zoom and light values set below are not restored.
  const EMultiTextureBlend savedBlend = CMini3D::mtb;
  const int savedBlendFlag = CMini3D::blendFlag;
  const int savedPolyFlag = CMini3D::polyFlag;
  const int savedLighting = CMini3D::useLighting;
  float window[4];
  CMini3D::getWindow(&window[0], &window[1], &window[2], &window[3]);
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(0));
  CMini3D::blendFlag = 0;
  CMini3D::polyFlag = 0xc0;
  CMini3D::setLightEnable(1);
  CMini3D::setZoomValues(1.0f, 1.0f);
  CMini3D::setClipping(CVector(0.0f, 0.0f, 1.0f), CVector(0.0f, 0.0f, 2550.0f));
  CMini3D::clear(2);
  CMini3D::setViewPosition(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setViewOrientation(CEulerAngles(0.0f, 0.0f, 0.0f));
  // The view's matrix keeps the scene camera's position until the origin is set again:
  // without this the model would be placed relative to where the scene's camera stood.
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  CMini3D::setAmbientLight(m_vecAmbient.x, m_vecAmbient.y, m_vecAmbient.z);
  for (int i = 0; i < kLightCount; ++i) {
    CMini3D::setLightVector(m_avecLightDir[i], i);
    CMini3D::setLightColor(m_avecLightColor[i].x, m_avecLightColor[i].y, m_avecLightColor[i].z, i);
  }
  const float screen[3] = {m_vecPosition.x, m_vecPosition.y, m_vecPosition.z};
  float world[3] = {0.0f, 0.0f, 0.0f};
  // Converted after the view is set up, so that the world point belongs to this view and not to
  // the scene's.
  CMini3D::screenToWorld(screen, world);
  CMini3D::instance(CEulerAngles(m_vecRotation.x, m_vecRotation.y, m_vecRotation.z),
                    CVector(world[0], world[1], world[2]));
  m_poModelInstance->render();
  CMini3D::instanceRestore();
  CMini3D::setWindow(window[0], window[1], window[2], window[3]);
  CMini3D::setLightEnable(savedLighting);
  CMini3D::polyFlag = savedPolyFlag;
  CMini3D::blendFlag = savedBlendFlag;
  CMini3D::setMultiTextureBlend(savedBlend);
}

// An element that shows a 3D model over the HUD in its own view: the mission arrow and
// the HUD model slot.
#pragma once

#include "game/ui/hud/HudElement.h"

class CModelInstance;

class CHudModel : public CHudElement {
 public:
  static const int kLightCount = 3;

  CHudModel();
  void reset() override;
  // Keeps the display time (negative: for ever), then the base activation with the fade.
  void activate(float fade, float unused, float displayTime);
  using CHudElement::activate;
  // Only with a model instance: the base step, the display time, then the spin.
  void process(float seconds) override;
  // The model in a view of its own at the world point of its screen position.
  void render() override;
  // Light 0 to 2 gets the direction and colour; other indices change nothing.
  bool setupLight(const CVector& direction, float r, float g, float b, int index);

  float m_fFadeTime;
  float m_fDisplayTimeLeft;
  CModelInstance* m_poModelInstance;  // not owned
  CVector m_vecPosition;              // screen x and y, and a depth
  CVector m_vecRotation;              // Euler angles
  CVector m_vecSpin;                  // added once per frame
  CVector m_avecLightDir[kLightCount];
  CVector m_avecLightColor[kLightCount];
  CVector m_vecAmbient;
  float m_afWindow[4];  // x1, x2, y1, y2
};

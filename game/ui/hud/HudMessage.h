// A timed message with an image and a text: it hides itself when its time runs out and
// can make its image pulse between two opacities. The overlay owns one and never shows it.
#pragma once

#include "game/ui/hud/HudImage.h"
#include "game/ui/hud/HudText.h"

class CHudMessage : public CHudElement {
 public:
  CHudMessage();
  void reset() override;
  void enter(int state, float time) override;
  void process(float seconds) override;

  float m_fDisplayTimeLeft;
  float m_fFadeTime;
  bool m_bPulse;
  float m_afPulseOpacity[2];
  float m_afPulseTime[2];
  int m_nPulsePhase;
  CHudImage m_oImage;
  CHudText m_oText;
};

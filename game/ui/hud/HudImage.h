// An element that shows an image, cross-fading from the previous one when it changes.
#pragma once

#include "game/ui/hud/HudElement.h"

class CHudImage : public CHudElement {
 public:
  CHudImage();
  void reset() override;
  // Stores the alignments; a new image becomes current and the old one fades out over
  // the fade (reversed part-way like every blend). The same image changes nothing else.
  void setImage(SHudImage* image, float fade, int hAlign, int vAlign);
  void process(float seconds) override;
  // The children, then the previous and the current image by their weights.
  void render() override;
  // The previous image's weight now; the current one has the rest.
  float fPreviousWeight() const;

  int m_eHAlign, m_eVAlign;
  SHudImage* m_poPrevImage;
  SHudImage* m_poImage;
  float m_fFadeTimeLeft, m_fFadeTime;
  bool m_bFixedBlend;
  float m_fFixedBlend;

 private:
  void drawImage(const SHudImage* image, float weight) const;
};

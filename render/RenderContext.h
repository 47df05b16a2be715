// The lighting part of what a display-list node callback is handed: the pass being drawn
// and the frame's render options. The lights and the lighting models' blends join it with
// the level's lighting.
#pragma once

#include "render/RenderOptions.h"

struct SRenderContext {
  int m_nPass;
  SRenderOptions m_oOptions;

  void reset() {
    m_nPass = 0;
    m_oOptions = SRenderOptions();
    m_oOptions.setDefaults();
  }
};

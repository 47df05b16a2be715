#include "game/flow/GameGlobals.h"

#include "game/flow/Game.h"

namespace {

bool fadeComponentValid(float value) { return value >= 0.0f && value <= 255.0f; }

}  // namespace

void fade(float opacity, float r, float g, float b, float duration) {
  // NaN fails every comparison, so it is refused with the rest.
  if (!fadeComponentValid(opacity) || !fadeComponentValid(r) || !fadeComponentValid(g) || !fadeComponentValid(b) ||
      !(duration >= 0.0f))
    return;
  gGame.m_nFadeTargetColor = (static_cast<uint32_t>(opacity) << 24) | (static_cast<uint32_t>(r) << 16) |
                              (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
  gGame.m_fFadeTime = duration;
}

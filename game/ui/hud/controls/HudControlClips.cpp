/*
 * Wraps clip reads and writes so that a control can call them on clips it never managed to bind: a
 * missing clip yields the fallback or is skipped.
 */
#include "game/ui/hud/controls/HudControlClips.h"

#include "game/ui/hud/FlashControlBase.h"
#include "game/ui/hud/FlashHudContainerBase.h"
#include "render/Mini3D.h"

void vHudCacheFiles(const char* const* files, int count, bool bAdd) {
  for (int i = 0; i < count; ++i) {
    if (bAdd) FlashControlBase::vCacheAsset(files[i]);
    else FlashControlBase::vUncacheAsset(files[i]);
  }
}

void vHudSetTexts(GFxValue& field, GFxValue& shadow, const char* text) {
  if (field.IsObject()) field.SetText(text);
  if (shadow.IsObject()) shadow.SetText(text);
}

// A member that exists but holds no number also gives the fallback, so no text is converted.
double dHudClipNumber(const GFxValue& clip, const char* member, double fallback) {
  GFxValue value;
  if (!clip.IsObject() || !clip.GetMember(member, &value) || !value.IsNumber()) return fallback;
  return value.GetNumber();
}

void vHudSetClipNumber(GFxValue& clip, const char* member, double value) {
  if (clip.IsObject()) clip.SetMember(member, GFxValue(value));
}

bool bHudStretchForWideScreen(GFxValue& clip, double baseXScale) {
  // The result reports the screen, not the write: it is true on a wide screen even when the clip
  // is unbound. FocusIndicatorControl uses it to decide whether to counter-scale its text.
  if (CMini3D::wideScreenFlag == 0) return false;
  vHudSetClipNumber(clip, "_xscale", baseXScale * kHudWideScreenStretch);
  return true;
}

void vHudWindowSize(float& width, float& height) {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
  CMini3D::getWindow(&x1, &y1, &x2, &y2);
  width = x2 - x1;
  height = y2 - y1;
}

bool bHudSetImageSubstitutions(const FlashControlBase& control, GFxValue& field) {
  if (!field.IsObject() || control.m_poContainer == nullptr) return false;
  GFxValue library = control.m_poContainer->m_oButtonIcons;
  return field.Invoke("setImageSubstitutions", nullptr, &library, 1);
}

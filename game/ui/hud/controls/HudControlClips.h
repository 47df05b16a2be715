// Small operations on a HUD control's clips that several controls share: the cached file
// lists, a text and its shadow, the wide-screen stretch of a full-screen control, and the
// container's button-icon library for inline pictures in texts.
#pragma once

#include "kits/vectorui/GFxValue.h"

class FlashControlBase;

// Adds (or removes) every file of the list to (or from) the kit's asset cache, in order.
void vHudCacheFiles(const char* const* files, int count, bool bAdd);
template <int N>
void vHudCacheFiles(const char* const (&files)[N], bool bAdd) {
  vHudCacheFiles(files, N, bAdd);
}

// Sets the text into both fields; an unbound field is skipped.
void vHudSetTexts(GFxValue& field, GFxValue& shadow, const char* text);
// A number member of a clip; the fallback when the clip or the member is missing.
double dHudClipNumber(const GFxValue& clip, const char* member, double fallback);
// Sets a number member of a clip that exists.
void vHudSetClipNumber(GFxValue& clip, const char* member, double value);

// A full-screen control on a wide screen: the clip's "_xscale" becomes base × the stretch
// from 4:3 to 16:9; on a 4:3 screen the clip keeps the scale the movie gives it. True when
// it stretched.
static constexpr double kHudWideScreenStretch = 1.334375;
bool bHudStretchForWideScreen(GFxValue& clip, double baseXScale);
// The render device's window, width and height.
void vHudWindowSize(float& width, float& height);

// Lets the field show the container's button pictures inline ("setImageSubstitutions" with
// the container's button-icon library); false when the call could not be made.
bool bHudSetImageSubstitutions(const FlashControlBase& control, GFxValue& field);

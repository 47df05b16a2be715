/*
 * Turns the render device's numbered settings and 0 to 1 floats into graphics processor values.
 * The results go into state shared with the back end, from which setRenderStates builds the next
 * draw; where it must notice a change, an entry also raises a flag or a bit. Culling, clipping and
 * the write masks go to the processor at once. The constant answers at the end touch no state.
 */
#include "platform/gx/GXEntries.h"

#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXRenderStates.h"
#include "sdk/gx/GXHost.h"

#include <cstring>

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
// Truncates rather than rounds: 0.5 gives 127, and only 1 or more gives 255.
uint8_t byteOf(float v) { return static_cast<uint8_t>(clamp01(v) * 255.0f); }

// Alpha is left as it was, so a caller that needs it sets it itself, as the fog does.
void setRgb(GXColor& colour, float r, float g, float b) {
  colour.r = byteOf(r);
  colour.g = byteOf(g);
  colour.b = byteOf(b);
}

}  // namespace

// The one host difference of the frame's marks: the processor stand-in keeps them for its
// trace.
void APIDLLtraceNote(const char* text) { GXHostTraceNote(text); }

int APIDLLinitCard(int, const SAPICardInfo*, char* errorText) {
  // The text takes 60 bytes with its terminator, so the caller's buffer must be at least that
  // long.
  if (errorText != nullptr) strcpy(errorText, "You should not call initCard on the GC if you can avoid it.");
  return -1;
}

int APIDLLsetOpacity(float alpha) {
  constantColor.a = byteOf(alpha);
  return 1;
}

void APIDLLsetColorWriteEnable(int mask) {
  // The processor has one switch for the three colour channels together, so a partial mask such as
  // 0x6 turns colour off whole; 0xF writes both and 0x1 alpha alone.
  GXSetColorUpdate((mask & 0xE) == 0xE ? 1 : 0);
  GXSetAlphaUpdate(mask & 1);
}

int APIDLLsetAmbientLightColor(float r, float g, float b) {
  setRgb(ambientLightColor, r, g, b);
  return 1;
}

int APIDLLsetLightColor(int light, float r, float g, float b) {
  // The light number indexes the arrays and the change mask, so one out of range must stop here.
  if (light < 0 || light >= kMaxDirectionalLights) return 0;
  lightR[light] = clamp01(r);
  lightG[light] = clamp01(g);
  lightB[light] = clamp01(b);
  directionalLightsChanged |= 1u << light;
  return 1;
}

int APIDLLsetSelfIlluminationColor(float r, float g, float b) {
  setRgb(selfIlluminationColor, r, g, b);
  return 1;
}

int APIDLLenableCulling(int mode) {
  static const GXCullMode s_aeModes[3] = {GX_CULL_BACK, GX_CULL_FRONT, GX_CULL_NONE};
  if (mode >= 0 && mode < 3) GXSetCullMode(s_aeModes[mode]);
  return 1;
}

int APIDLLenableClipping(bool enable) {
  GXSetClipMode(enable ? GX_CLIP_ENABLE : GX_CLIP_DISABLE);
  return 1;
}

int APIDLLsetFog(float r, float g, float b, float start, float end, float maximum) {
  if (maximum > 0.0f) {
    setRgb(fogColor, r, g, b);
    fogColor.a = 255;
    fogMin = start;
    // A maximum of 0.5 with an end of 100 puts fogMax at 200; the test above keeps the divisor
    // above 0.
    fogMax = end / maximum;
    enableFog = true;
  } else {
    enableFog = false;
  }
  // Raised on both paths, since switching fog off must reach the processor too.
  fogModeChanged = true;
  return 1;
}

int APIDLLsetOmniLight(float radius, float r, float g, float b) {
  // One bright component halves all three, which keeps the hue. A colour of 1.5, 1, 0.5 becomes
  // 0.75, 0.5, 0.25 with the scale factor at 1; a component above 2 is still clipped to 1 below.
  if (r > 1.0f || g > 1.0f || b > 1.0f) {
    r /= 2.0f;
    g /= 2.0f;
    b /= 2.0f;
    omniLightScaleFactor = 1;
  } else {
    omniLightScaleFactor = 0;
  }
  omniLightColorR = clamp01(r) * 255.0f;
  omniLightColorG = clamp01(g) * 255.0f;
  omniLightColorB = clamp01(b) * 255.0f;
  omniRadius = radius;
  return 1;
}

int APIDLLsetGlow(float strength) {
  glowStrength = byteOf(strength);
  return 1;
}

int APIDLLsetAlphaCompareFunc(int function) {
  switch (function) {
    case 1: gLastAlphaCompareFunc = GX_GEQUAL; break;
    case 2: gLastAlphaCompareFunc = GX_LESS; break;
    case 3: gLastAlphaCompareFunc = GX_LEQUAL; break;
    case 4: gLastAlphaCompareFunc = GX_EQUAL; break;
    default: gLastAlphaCompareFunc = GX_GREATER; break;
  }
  // Sets the last reference value again, so that the new function takes effect without waiting for
  // the next reference.
  return APIDLLsetAlphaRef(lastAlphaRef);
}

int APIDLLsetSrcBlend(int factor) {
  srcBlend = factor == 1 ? GX_BL_ONE : factor == 2 ? GX_BL_ZERO : GX_BL_SRCALPHA;
  return 1;
}

int APIDLLsetDestBlend(int factor) {
  // Reset first, so that the subtract mode of factor 5 does not outlast the next call.
  blendMode = GX_BM_BLEND;
  switch (factor) {
    case 1: destBlend = GX_BL_ONE; break;
    case 2: destBlend = GX_BL_SRCCLR; break;
    case 3: destBlend = GX_BL_INVSRCCLR; break;
    case 4: destBlend = GX_BL_ZERO; break;
    case 5:
      destBlend = GX_BL_ONE;
      blendMode = GX_BM_SUBTRACT;
      break;
    case 6: destBlend = GX_BL_SRCALPHA; break;
    default: destBlend = GX_BL_INVSRCALPHA; break;
  }
  return 1;
}

int APIDLLsetZCmpFunc(int function) {
  if (function == 0) zCompare = GX_LESS;
  if (function == 1) zCompare = GX_LEQUAL;
  if (function == 4) zCompare = GX_GEQUAL;
  return -1;
}

int APIDLLsetMaxSpecularPower(float power) {
  if (power != specularShininess) {
    specularShininess = power;
    // Lights 0 to 3 only: light 4 takes the new power when its vector next changes.
    directionalLightsChanged |= 0xF;
  }
  return 1;
}

int APIDLLlockFrame() { return 0; }
int APIDLLunlockFrame() { return 0; }
int APIDLLcreateDynamicMeshBasis() { return -1; }
int APIDLLrenderDynamicMeshBasis() { return -1; }
int APIDLLpolyListStencil() { return -1; }
void APIDLLsetMatrixPalette() {}
void APIDLLsetLastMatrixPalette() {}
int APIDLLdotListD3DL() { return 0; }
int APIDLLdotListD3DTL() { return 0; }
int APIDLLlineListD3DTL() { return 0; }
int APIDLLsetFillMode(int) { return 0; }
int APIDLLdrawPixels() { return 0; }
int APIDLLbeginCubeMapRender() { return 0; }
int APIDLLendCubeMapRender() { return 0; }
int APIDLLselectCubeTexture(int, int) { return 0; }
int APIDLLbeginShadowMapRender() { return -1; }
int APIDLLendShadowMapRender() { return -1; }
int APIDLLselectShadowMapTexture(int) { return -1; }
int APIDLLallocVertexBuffer() { return -1; }
int APIDLLfreeVertexBuffer() { return -1; }
int APIDLLgetVertexBuffer() { return 0; }
int APIDLLunregisterVertexBuffer() { return -1; }
int APIDLLallocIndexBuffer() { return -1; }
int APIDLLfreeIndexBuffer() { return -1; }
int APIDLLgetIndexBuffer() { return 0; }
int APIDLLunregisterIndexBuffer() { return -1; }
int APIDLLsetStencilEnable() { return 0; }
int APIDLLsetStencilPass() { return 0; }
int APIDLLsetStencilFunc() { return 0; }
int APIDLLsetWaterConstants() { return -1; }

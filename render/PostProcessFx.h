// The frame's full-screen post-effect settings: depth of field, HDR exposure and bloom,
// the colour-curve switches, saturation per game view, contrast, brightness, colour
// levels, distortion and tear, film grain, vignette and film scratches.
//
// Only depth of field reaches the back end: each view's main scene hands it the planes
// in use (or a zero strength) and switches the back end into its oversize frame-buffer
// mode, and render ends that mode view by view after the frame's scene. The other
// settings are state that scripts set and that blends over time: every blended setting
// keeps its current value, the value its blend started from (last...) and its target
// (desired...), with one shared one-second blend timer, lerpTimer. Main thread only.
#pragma once

#include "render/TextureStruct.h"

struct SDOFPlanes {
  // The script type "SDOFPlanes" (16 bytes); a script-made one starts as the planes in use.
  static void initClass();
  float nearStartDepth;  // nearer than this the image is fully blurred
  float nearEndDepth;    // from here on the near blur is gone
  float farStartDepth;   // beyond this the far blur begins
  float farEndDepth;     // beyond this the image is fully blurred
};

struct SGen2DOFSettings {
  int startDistance;
  int step;
  int opacity;
};

const float kDefaultDOFNearStartDepth = 5.0f;
const float kDefaultDOFNearEndDepth = 10.0f;
const float kDefaultDOFFarStartDepth = 100.0f;
const float kDefaultDOFFarEndDepth = 400.0f;

class CPostProcessFx {
 public:
  // The script class (no size), the global "postProcessFx" and its 59 methods. A method
  // called on a null object reports "CPostProcessFx::<method> - called on NULL object"
  // (result code -10) and changes nothing.
  static void initClass();
  static void initClass_IMPL();
  // Registers the tweak page "PostProcessFx" once (shared with reset).
  static void initDebugInfo();
  // Caches the nine film-effect textures; one that cannot be loaded is fatal.
  static void cache();
  // A level's start: the default planes with no transition, every blended setting at its
  // reset value with no blend running, the second-generation settings at 500, 100, 31.
  // The switches, the film effects, enableDOF and blurAmount are left as they are.
  void reset();
  static void resetFilmGrainValues();
  static void resetVignetteValues();
  static void resetFilmScratchValues();
  // Moves the planes along their transition and the blended settings along their blend;
  // both end exactly on their targets.
  void process(float dt);
  // Depth of field to the back end, then the oversize frame-buffer mode on.
  static void beginMainScene();
  static void endMainScene() {}
  // Ends the oversize mode for each game view in its window; nothing while drawing a
  // cube map or into a render texture, or while gRenderPostProcessFX is off.
  static void render();
  static void setBlurAmount(float amount) { blurAmount = amount; }

  // The script methods. Each blended setter sets its target and starts a one-second blend.
  void setDOFPlanes(const SDOFPlanes* info);
  void setDOFSettings(bool bEnable, const SDOFPlanes* info, float fTransitionTime);
  static void getDOFSettings(bool* bEnabled, SDOFPlanes* info);
  static void setExposure(float value);
  static void setEmissive(float value);
  static void setSaturation(float value);
  // Only views 0 and 1 exist: any other is refused with a native-call error; false then.
  static bool setSaturationView(float value, int nView);
  static void setContrast(float value);    // clamped to 0..2
  static void setBrightness(float value);  // clamped to -1..1
  // Refused (a native-call error, nothing stored) unless above 0; false then.
  static bool setBrightThreshold(float threshold);
  static void setBloomIntensity(float value);
  static void setBloomMultiplier(float value);
  static void setBloomSize(float value);
  static void setRedMin(float value);
  static void setGreenMin(float value);
  static void setBlueMin(float value);
  static void setRedScale(float value);
  static void setGreenScale(float value);
  static void setBlueScale(float value);
  static void setRedMax(float value);
  static void setGreenMax(float value);
  static void setBlueMax(float value);
  static void setDistortionAmount(float value);
  static void setTearMinHeight(float value);
  static void setTearMaxHeight(float value);
  static void setTearMaxOffset(float value);
  // Checks startDistance > 0, step 1..500, opacity 0..255 in that order; the first that
  // fails is reported as a native-call error and nothing is stored.
  static bool setDOFSettings_Gen2(int startDistance, int step, int opacity);
  // The film effects: stored at once, and the blend timer restarted.
  static void setFilmEffect(bool* setting, bool value);
  static void setFilmEffect(float* setting, float value);
  static void setFilmEffect(int* setting, int value);
  static float getDefaultSaturation() { return 1.0f; }

  float m_fTransitionTime = 0.0f;  // what is left of the depth-of-field transition, seconds

  static bool enableDOF;
  static SDOFPlanes dofPlanes, desiredPlanes;

  static float exposure, lastExposure, desiredExposure;
  static float emissive, lastEmissive, desiredEmissive;
  static float saturation[2], lastSaturation[2], desiredSaturation[2];
  static float brightThreshold, lastBrightThreshold, desiredBrightThreshold;
  static float bloomIntensity, lastBloomIntensity, desiredBloomIntensity;
  static float bloomMultiplier, lastBloomMultiplier, desiredBloomMultiplier;
  static float bloomSize, lastBloomSize, desiredBloomSize;
  static float contrast, lastContrast, desiredContrast;
  static float brightness, lastBrightness, desiredBrightness;
  static float redMin, lastRedMin, desiredRedMin;
  static float greenMin, lastGreenMin, desiredGreenMin;
  static float blueMin, lastBlueMin, desiredBlueMin;
  static float redScale, lastRedScale, desiredRedScale;
  static float greenScale, lastGreenScale, desiredGreenScale;
  static float blueScale, lastBlueScale, desiredBlueScale;
  static float redMax, lastRedMax, desiredRedMax;
  static float greenMax, lastGreenMax, desiredGreenMax;
  static float blueMax, lastBlueMax, desiredBlueMax;
  static float distortionAmount, lastDistortionAmount, desiredDistortionAmount;
  static float tearMinHeight, lastTearMinHeight, desiredTearMinHeight;
  static float tearMaxHeight, lastTearMaxHeight, desiredTearMaxHeight;
  static float tearMaxOffset, lastTearMaxOffset, desiredTearMaxOffset;
  static float lerpTimer;

  static bool enableHDR, enableColorCurves, enableColorCurvesHDR, enableDistortion;
  static bool tearUseStencil, blurUseStencil, filmGrainUseStencil;

  static bool enableFilmGrain, fastFilmGrain;
  static float grainSize, grainValue;
  static bool enableVignette;
  static float vignetteAlpha, vignettePulseRate, vignettePulseAmount, vignetteTextureOffset;
  static bool enableFilmScratch;
  static float splotchAlpha, splotchSize;
  static int splotchFrequency;
  static float hairDirtAlpha, hairDirtSize;
  static int hairDirtFrequency;
  static float largeScratchAlpha, largeScratchXPos;
  static int largeScratchFrequency;

  static float blurAmount;
  static SGen2DOFSettings gen2Settings;

  static textureStruct grainTexture, vignetteTextureCorner, vignetteTextureSide, vignetteTextureTop, noiseTexture,
      streak12x1Texture, scratches6x1Texture, splotches8x8Texture, hairs4x4Texture;

 private:
  static void setBlendTarget(float* desired, float value);
};

extern CPostProcessFx thePostProcessFx;
extern CPostProcessFx* gPostProcessFx;
// The switch of CPostProcessFx::render ("Render post process fx" under "Rendering").
extern bool gRenderPostProcessFX;

/*
 * Holds the screen effect settings, moves them smoothly towards their targets, hands depth of
 * field to the renderer and exposes it all to scripts. Blended settings have a current, a last and
 * a desired value: a setter writes the desired one and restarts lerpTimer, and process mixes the
 * three. The depth planes run on their own timer, m_fTransitionTime, while switches and film
 * settings change at once. In a frame, beginMainScene comes before the scene and render after it.
 * Nearly all state is static, so script proxies mostly use their object just to reject calls on
 * null.
 */
#include "render/PostProcessFx.h"

#include "framework/GlobalVarTable.h"
#include "game/flow/GameView.h"
#include "platform/gx/GXDevice.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

#include <cstring>

// The pointer is what initClass exports as the script variable postProcessFx, so scripts work on
// this one instance.
CPostProcessFx thePostProcessFx;
CPostProcessFx* gPostProcessFx = &thePostProcessFx;
// While this is false, render returns without doing anything.
bool gRenderPostProcessFX = false;

bool CPostProcessFx::enableDOF = false;
// The planes load as zeros and receive the default depths in reset.
SDOFPlanes CPostProcessFx::dofPlanes = {0.0f, 0.0f, 0.0f, 0.0f};
SDOFPlanes CPostProcessFx::desiredPlanes = {0.0f, 0.0f, 0.0f, 0.0f};

// Defines the three values of one setting with a common start value, so that before the first
// setter call a blend has nothing to move. Name is the capitalised form needed to build the last
// and desired member names.
#define POST_FX_BLENDED(name, Name, loadValue) \
  float CPostProcessFx::name = loadValue, CPostProcessFx::last##Name = loadValue, CPostProcessFx::desired##Name = loadValue;
// These are the values at program start. reset uses those in kPostFxBlends, which can differ:
// exposure loads as 1.0 but resets to 0.9.
POST_FX_BLENDED(exposure, Exposure, 1.0f)
POST_FX_BLENDED(emissive, Emissive, 1.0f)
POST_FX_BLENDED(brightThreshold, BrightThreshold, 1.0f)
POST_FX_BLENDED(bloomIntensity, BloomIntensity, 2.0f)
POST_FX_BLENDED(bloomMultiplier, BloomMultiplier, 1.0f)
POST_FX_BLENDED(bloomSize, BloomSize, 1.0f)
POST_FX_BLENDED(contrast, Contrast, 1.0f)
POST_FX_BLENDED(brightness, Brightness, 0.0f)
POST_FX_BLENDED(redMin, RedMin, 0.0f)
POST_FX_BLENDED(greenMin, GreenMin, 0.0f)
POST_FX_BLENDED(blueMin, BlueMin, 0.0f)
POST_FX_BLENDED(redScale, RedScale, 1.0f)
POST_FX_BLENDED(greenScale, GreenScale, 1.0f)
POST_FX_BLENDED(blueScale, BlueScale, 1.0f)
POST_FX_BLENDED(redMax, RedMax, 255.0f)
POST_FX_BLENDED(greenMax, GreenMax, 255.0f)
POST_FX_BLENDED(blueMax, BlueMax, 255.0f)
POST_FX_BLENDED(distortionAmount, DistortionAmount, 1.0f)
POST_FX_BLENDED(tearMinHeight, TearMinHeight, 2.0f)
POST_FX_BLENDED(tearMaxHeight, TearMaxHeight, 2.0f)
POST_FX_BLENDED(tearMaxOffset, TearMaxOffset, 0.0f)
#undef POST_FX_BLENDED
float CPostProcessFx::saturation[2] = {1.0f, 1.0f};
// Saturation is kept once per view, index 0 and 1, which is why it is written out instead of using
// the macro.
float CPostProcessFx::lastSaturation[2] = {1.0f, 1.0f};
float CPostProcessFx::desiredSaturation[2] = {1.0f, 1.0f};
// Counts down from 1 to 0 and serves directly as the weight of the last values, so a blend takes
// one unit of the dt given to process.
float CPostProcessFx::lerpTimer = 0.0f;

// These switches are not blended, and reset leaves them as they are.
bool CPostProcessFx::enableHDR = true;
bool CPostProcessFx::enableColorCurves = true;
bool CPostProcessFx::enableColorCurvesHDR = true;
bool CPostProcessFx::enableDistortion = true;
bool CPostProcessFx::tearUseStencil = true;
bool CPostProcessFx::blurUseStencil = false;
bool CPostProcessFx::filmGrainUseStencil = false;

// The film settings below have no last or desired value. The three reset methods for grain,
// vignette and scratches repeat the numbers given here, so a changed default has to be changed in
// both places.
bool CPostProcessFx::enableFilmGrain = false;
bool CPostProcessFx::fastFilmGrain = false;
float CPostProcessFx::grainSize = 1.2f;
float CPostProcessFx::grainValue = 0.2f;
bool CPostProcessFx::enableVignette = false;
float CPostProcessFx::vignetteAlpha = 0.65f;
float CPostProcessFx::vignettePulseRate = 1.12f;
float CPostProcessFx::vignettePulseAmount = 0.05f;
float CPostProcessFx::vignetteTextureOffset = 0.0f;
bool CPostProcessFx::enableFilmScratch = false;
float CPostProcessFx::splotchAlpha = 0.5f;
float CPostProcessFx::splotchSize = 128.0f;
int CPostProcessFx::splotchFrequency = 10;
float CPostProcessFx::hairDirtAlpha = 0.99f;
float CPostProcessFx::hairDirtSize = 128.0f;
int CPostProcessFx::hairDirtFrequency = 34;
float CPostProcessFx::largeScratchAlpha = 0.5f;
float CPostProcessFx::largeScratchXPos = 128.0f;
int CPostProcessFx::largeScratchFrequency = 10;

float CPostProcessFx::blurAmount = 0.0f;
// The order is start distance, step, opacity, as setDOFSettings_Gen2 fills it.
SGen2DOFSettings CPostProcessFx::gen2Settings = {500, 100, 31};

textureStruct CPostProcessFx::grainTexture, CPostProcessFx::vignetteTextureCorner,
    CPostProcessFx::vignetteTextureSide, CPostProcessFx::vignetteTextureTop, CPostProcessFx::noiseTexture,
    CPostProcessFx::streak12x1Texture, CPostProcessFx::scratches6x1Texture, CPostProcessFx::splotches8x8Texture,
    CPostProcessFx::hairs4x4Texture;

namespace {

// One blended setting: its three values and the value reset gives it. Emissive and
// saturation keep their start and target at reset; the next process step settles them.
struct SPostFxBlend {
  // Pointers to the static members let reset and process treat all settings in one loop.
  float* pfCurrent;
  float* pfLast;
  float* pfDesired;
  float fResetValue;
  bool bResetKeepsBlend;
};

// Builds the usual row, in which reset overwrites the last and desired values too.
#define POST_FX_BLEND_ROW(name, Name, resetValue)                                                      \
  {&CPostProcessFx::name, &CPostProcessFx::last##Name, &CPostProcessFx::desired##Name, resetValue, false}
// A setting takes part in blending and in reset through its row here; one without a row would keep
// its current value whatever its setter stored. The two saturation views need separate rows
// because each can have its own target.
const SPostFxBlend kPostFxBlends[] = {
    POST_FX_BLEND_ROW(exposure, Exposure, 0.9f),
    {&CPostProcessFx::emissive, &CPostProcessFx::lastEmissive, &CPostProcessFx::desiredEmissive, 1.0f, true},
    {&CPostProcessFx::saturation[0], &CPostProcessFx::lastSaturation[0], &CPostProcessFx::desiredSaturation[0], 1.0f,
     true},
    {&CPostProcessFx::saturation[1], &CPostProcessFx::lastSaturation[1], &CPostProcessFx::desiredSaturation[1], 1.0f,
     true},
    POST_FX_BLEND_ROW(brightThreshold, BrightThreshold, 1.0f),
    POST_FX_BLEND_ROW(bloomIntensity, BloomIntensity, 2.0f),
    POST_FX_BLEND_ROW(bloomMultiplier, BloomMultiplier, 1.0f),
    POST_FX_BLEND_ROW(bloomSize, BloomSize, 1.0f),
    POST_FX_BLEND_ROW(contrast, Contrast, 1.0f),
    POST_FX_BLEND_ROW(brightness, Brightness, 0.0f),
    POST_FX_BLEND_ROW(redMin, RedMin, 0.0f),
    POST_FX_BLEND_ROW(greenMin, GreenMin, 0.0f),
    POST_FX_BLEND_ROW(blueMin, BlueMin, 0.0f),
    POST_FX_BLEND_ROW(redScale, RedScale, 1.0f),
    POST_FX_BLEND_ROW(greenScale, GreenScale, 1.0f),
    POST_FX_BLEND_ROW(blueScale, BlueScale, 1.0f),
    POST_FX_BLEND_ROW(redMax, RedMax, 255.0f),
    POST_FX_BLEND_ROW(greenMax, GreenMax, 255.0f),
    POST_FX_BLEND_ROW(blueMax, BlueMax, 255.0f),
    POST_FX_BLEND_ROW(distortionAmount, DistortionAmount, 1.0f),
    POST_FX_BLEND_ROW(tearMinHeight, TearMinHeight, 2.0f),
    POST_FX_BLEND_ROW(tearMaxHeight, TearMaxHeight, 2.0f),
    POST_FX_BLEND_ROW(tearMaxOffset, TearMaxOffset, 0.0f),
};
#undef POST_FX_BLEND_ROW

bool postFxDebugRegistered = false;

void postFxRegisterDebugInfo() {
  // The flag is set only once a table exists, so a call made too early does nothing and the next
  // one, from initDebugInfo or reset, tries again. Later calls do not insert the entries twice.
  if (postFxDebugRegistered || !gGVars) return;
  postFxDebugRegistered = true;
  const char* category = "PostProcessFx";
  gGVars->insertBool(category, "DOF Enable", &CPostProcessFx::enableDOF);
  gGVars->insertFloat(category, "DOF near start depth", &CPostProcessFx::dofPlanes.nearStartDepth, 0.0f, 100.0f,
                      0.5f, eUnitDimensionNone);
  gGVars->insertFloat(category, "DOF near end depth", &CPostProcessFx::dofPlanes.nearEndDepth, 0.0f, 100.0f, 0.5f,
                      eUnitDimensionNone);
  gGVars->insertFloat(category, "DOF far start depth", &CPostProcessFx::dofPlanes.farStartDepth, 0.0f, 10000.0f,
                      1.0f, eUnitDimensionNone);
  gGVars->insertFloat(category, "DOF far end depth", &CPostProcessFx::dofPlanes.farEndDepth, 0.0f, 10000.0f, 1.0f,
                      eUnitDimensionNone);
  gGVars->insertBool(category, "enableHDR", &CPostProcessFx::enableHDR);
  // A value written straight into exposure lasts while no blend is running, because process then
  // copies it into the last and desired values. During a blend the next process step replaces it.
  gGVars->insertFloat(category, "exposure", &CPostProcessFx::exposure, 0.0f, 1.0f, 0.01f, eUnitDimensionNone);
}

// The initializers follow the field order near start, near end, far start, far end.
const SDOFPlanes kDefaultDOFPlanes = {kDefaultDOFNearStartDepth, kDefaultDOFNearEndDepth, kDefaultDOFFarStartDepth,
                                     kDefaultDOFFarEndDepth};

float postFxClamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

void CPostProcessFx::initDebugInfo() { postFxRegisterDebugInfo(); }

// Pairs each texture with its file name so one loop can prepare them all. The name must be set
// first, because caching receives nothing but the texture.
void CPostProcessFx::cache() {
  struct STextureName {
    textureStruct* poTexture;
    const char* szName;
  };
  const STextureName textures[] = {
      {&grainTexture, "grain.tga"},
      {&vignetteTextureCorner, "ui\\Panel\\Film_Grain\\Vignette_Corner.tga"},
      {&vignetteTextureSide, "ui\\Panel\\Film_Grain\\Vignette_Side.tga"},
      {&vignetteTextureTop, "ui\\Panel\\Film_Grain\\Vignette_Top_Bottom.tga"},
      {&noiseTexture, "ui\\Panel\\Film_Grain\\noise.tga"},
      {&streak12x1Texture, "ui\\Panel\\Film_Grain\\12x1PagedVerticalScratches.tga"},
      {&scratches6x1Texture, "ui\\Panel\\Film_Grain\\6x1VerticalScratches.tga"},
      {&splotches8x8Texture, "ui\\Panel\\Film_Grain\\8x8PagesSplotches2.tga"},
      {&hairs4x4Texture, "ui\\Panel\\Film_Grain\\4x4HairsNDirt2_512.tga"},
  };
  for (const STextureName& t : textures) {
    t.poTexture->setName(t.szName);
    CMini3D::cacheTextureUngracefully(t.poTexture);
  }
}

// Returns the blended settings and the depth planes to their defaults without a transition. The
// enable switches and film settings are not part of it; the film settings have reset methods of
// their own.
void CPostProcessFx::reset() {
  postFxRegisterDebugInfo();
  m_fTransitionTime = 0.0f;
  // Current and desired planes are set alike and the transition time is zero, so the next process
  // step leaves the planes alone.
  dofPlanes = kDefaultDOFPlanes;
  desiredPlanes = kDefaultDOFPlanes;
  for (const SPostFxBlend& b : kPostFxBlends) {
    *b.pfCurrent = b.fResetValue;
    // With lerpTimer at 0, the next process step copies the current value over the start and
    // target kept here.
    if (b.bResetKeepsBlend) continue;
    *b.pfLast = b.fResetValue;
    *b.pfDesired = b.fResetValue;
  }
  gen2Settings = {500, 100, 31};
  // Stops a blend in progress; otherwise process would go on mixing the values and overwrite those
  // just set.
  lerpTimer = 0.0f;
}

// Works at once and, unlike setFilmEffect, leaves lerpTimer alone. The same holds for the two
// methods below.
void CPostProcessFx::resetFilmGrainValues() {
  enableFilmGrain = false;
  fastFilmGrain = false;
  grainSize = 1.2f;
  grainValue = 0.2f;
}

void CPostProcessFx::resetVignetteValues() {
  enableVignette = false;
  vignetteAlpha = 0.65f;
  vignettePulseRate = 1.12f;
  vignettePulseAmount = 0.05f;
}

void CPostProcessFx::resetFilmScratchValues() {
  enableFilmScratch = false;
  splotchAlpha = 0.5f;
  splotchSize = 128.0f;
  splotchFrequency = 10;
  hairDirtAlpha = 0.99f;
  hairDirtSize = 128.0f;
  hairDirtFrequency = 34;
  largeScratchAlpha = 0.5f;
  largeScratchXPos = 128.0f;
  largeScratchFrequency = 10;
}

// Advances two independent changes by dt: first the depth planes towards desiredPlanes, then the
// blended settings towards their desired values. Either can run while the other rests.
void CPostProcessFx::process(float dt) {
  if (m_fTransitionTime > 0.0f) {
    // The remaining time fits into this step, so the targets are copied, which ends exactly on
    // them without rounding left over.
    if (m_fTransitionTime <= dt) {
      dofPlanes = desiredPlanes;
      m_fTransitionTime = 0.0f;
    } else {
      m_fTransitionTime = m_fTransitionTime - dt > 0.0f ? m_fTransitionTime - dt : 0.0f;
      // The fraction is taken over the time still left after this step; once more than
      // half of the rest goes in one step it would pass 1 and carry the planes beyond
      // their targets, so it stops at 1.
      float fraction = m_fTransitionTime > 0.0f ? dt / m_fTransitionTime : 1.0f;
      // With 1.0 left and steps of 0.25, the fractions are 1/3, 1/2 and 1: a plane going from 0 to
      // 12 passes 4 and 8 and arrives in the third step. The step after that finds 0.25 left and
      // ends the transition.
      if (fraction > 1.0f) fraction = 1.0f;
      // Walks over the struct as four floats in a row, so SDOFPlanes must keep exactly these
      // neighbouring float fields, in the same order for both structs.
      float* planes = &dofPlanes.nearStartDepth;
      const float* targets = &desiredPlanes.nearStartDepth;
      for (int i = 0; i < 4; ++i) planes[i] += (targets[i] - planes[i]) * fraction;
    }
  }
  if (lerpTimer > 0.0f) {
    // Counted down before mixing, so the step that reaches 0 gives the desired value full weight
    // and ends exactly on it.
    lerpTimer = lerpTimer - dt > 0.0f ? lerpTimer - dt : 0.0f;
    // Going from last 1.0 to desired 2.0 with a dt of 0.25, the timer falls to 0.75 and the
    // current value becomes 0.25 * 2.0 + 0.75 * 1.0 = 1.25.
    for (const SPostFxBlend& b : kPostFxBlends)
      *b.pfCurrent = (1.0f - lerpTimer) * *b.pfDesired + lerpTimer * *b.pfLast;
  } else {
    // At rest, start and target follow the current value. The next setter thus blends from what is
    // on screen, and the settings it does not touch have equal ends and stay still, although the
    // timer is shared by all rows.
    for (const SPostFxBlend& b : kPostFxBlends) {
      *b.pfLast = *b.pfCurrent;
      *b.pfDesired = *b.pfCurrent;
    }
  }
}

// Passes the planes to the renderer before the oversize mode begins. The order turns round between
// the two sides: near goes from blurry to focus, far from focus to blurry.
void CPostProcessFx::beginMainScene() {
  if (enableDOF) {
    gWiiRendDOFStrength = 1.0f;
    gWiiRendDOFNearBlurry = dofPlanes.nearStartDepth;
    gWiiRendDOFNearFocus = dofPlanes.nearEndDepth;
    gWiiRendDOFFarFocus = dofPlanes.farStartDepth;
    gWiiRendDOFFarBlurry = dofPlanes.farEndDepth;
  } else {
    // A strength of 0 is the off state, so the plane values are left as they were.
    gWiiRendDOFStrength = 0.0f;
  }
  wiiRendBeginOversizeEFBMode();
}

// Ends the oversize mode that beginMainScene began, once for each view, with that view's window
// set if the views are windowed.
void CPostProcessFx::render() {
  // Cube map and texture renders leave here, before the window or the depth of field strength is
  // touched.
  if (CMini3D::inCubeMapRender || CMini3D::renderToTextureFlag || !gRenderPostProcessFX) return;
  // The first view decides for all: its third window value must be above 0. Otherwise the current
  // window is used for every view and nothing needs restoring.
  const bool bWindowed = gGameViewCount > 0 && gGameViewList[0] && gGameViewList[0]->m_afWindow[2] > 0.0f;
  float saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Saved because the loop changes the window; whatever is drawn afterwards gets the old one back.
  if (bWindowed) CMini3D::getWindow(&saved[0], &saved[1], &saved[2], &saved[3]);
  // Keeps the loop within gGameViewList even if the count is larger than the array.
  const int count = gGameViewCount < kMaxGameViews ? gGameViewCount : kMaxGameViews;
  for (int i = 0; i < count; ++i) {
    const CGameView* view = gGameViewList[i];
    if (bWindowed && view)
      CMini3D::setWindow(view->m_afWindow[0], view->m_afWindow[1], view->m_afWindow[2], view->m_afWindow[3]);
    wiiRendEndOversizeEFBMode();
    // Depth of field applies to the first pass alone; later views run with strength 0 until
    // beginMainScene sets it again.
    gWiiRendDOFStrength = 0.0f;
  }
  if (bWindowed) CMini3D::setWindow(saved[0], saved[1], saved[2], saved[3]);
}

// ---- Script methods ----------------------------------------------------------------------------

void CPostProcessFx::setBlendTarget(float* desired, float value) {
  *desired = value;
  // At 1 the last values carry the full weight, so the change starts from them and not with a jump
  // to the target.
  lerpTimer = 1.0f;
}

// Takes effect at once and cancels a running transition, which would otherwise pull the planes on
// to older targets. Whether depth of field is enabled does not change, and null is ignored.
void CPostProcessFx::setDOFPlanes(const SDOFPlanes* info) {
  if (!info) return;
  dofPlanes = *info;
  desiredPlanes = *info;
  m_fTransitionTime = 0.0f;
}

// Null planes leave everything as it was, including the enable flag. The flag itself switches at
// once; the time spreads only the movement of the planes.
void CPostProcessFx::setDOFSettings(bool bEnable, const SDOFPlanes* info, float fTransitionTime) {
  if (!info) return;
  enableDOF = bEnable;
  // process does not move the planes when the time is 0, so an immediate change has to be made
  // here.
  if (fTransitionTime == 0.0f) dofPlanes = *info;
  desiredPlanes = *info;
  m_fTransitionTime = fTransitionTime;
}

// Gives the planes in use, which during a transition lie between start and target. If either
// pointer is null, neither result is written.
void CPostProcessFx::getDOFSettings(bool* bEnabled, SDOFPlanes* info) {
  if (!bEnabled || !info) return;
  *bEnabled = enableDOF;
  *info = dofPlanes;
}

// Stores the target unclamped, as do the other one-line setters except those for contrast and
// brightness.
void CPostProcessFx::setExposure(float value) { setBlendTarget(&desiredExposure, value); }
void CPostProcessFx::setEmissive(float value) { setBlendTarget(&desiredEmissive, value); }

// The first view's target is stored directly and the second goes through setBlendTarget; the one
// timer restart there covers both.
void CPostProcessFx::setSaturation(float value) {
  desiredSaturation[0] = value;
  setBlendTarget(&desiredSaturation[1], value);
}

// Changes one view and leaves the target of the other. A wrong index raises a script exception and
// changes nothing, neither a target nor the timer.
bool CPostProcessFx::setSaturationView(float value, int nView) {
  if (nView < 0 || nView > 1) {
    OstrelVirtualMachine::nativeFunctionException("CPostProcessFx::setSaturationView - nView must be 0 or 1",
                                                  eProcessTickNativeError);
    return false;
  }
  setBlendTarget(&desiredSaturation[nView], value);
  return true;
}

// The target is limited to 0 to 2, so 3.0 is stored as 2.0; brightness below is limited to -1 to
// 1.
void CPostProcessFx::setContrast(float value) { setBlendTarget(&desiredContrast, postFxClamp(value, 0.0f, 2.0f)); }
void CPostProcessFx::setBrightness(float value) {
  setBlendTarget(&desiredBrightness, postFxClamp(value, -1.0f, 1.0f));
}

bool CPostProcessFx::setBrightThreshold(float threshold) {
  // Written as a negated comparison so that NaN, for which every comparison is false, is refused
  // along with zero and negative numbers.
  if (!(threshold > 0.0f)) {
    OstrelVirtualMachine::nativeFunctionException("CPostProcessFx::setBrightThreshold - threshold must be greater than 0",
                                                  eProcessTickNativeError);
    return false;
  }
  setBlendTarget(&desiredBrightThreshold, threshold);
  return true;
}

void CPostProcessFx::setBloomIntensity(float value) { setBlendTarget(&desiredBloomIntensity, value); }
void CPostProcessFx::setBloomMultiplier(float value) { setBlendTarget(&desiredBloomMultiplier, value); }
void CPostProcessFx::setBloomSize(float value) { setBlendTarget(&desiredBloomSize, value); }
void CPostProcessFx::setRedMin(float value) { setBlendTarget(&desiredRedMin, value); }
void CPostProcessFx::setGreenMin(float value) { setBlendTarget(&desiredGreenMin, value); }
void CPostProcessFx::setBlueMin(float value) { setBlendTarget(&desiredBlueMin, value); }
void CPostProcessFx::setRedScale(float value) { setBlendTarget(&desiredRedScale, value); }
void CPostProcessFx::setGreenScale(float value) { setBlendTarget(&desiredGreenScale, value); }
void CPostProcessFx::setBlueScale(float value) { setBlendTarget(&desiredBlueScale, value); }
void CPostProcessFx::setRedMax(float value) { setBlendTarget(&desiredRedMax, value); }
void CPostProcessFx::setGreenMax(float value) { setBlendTarget(&desiredGreenMax, value); }
void CPostProcessFx::setBlueMax(float value) { setBlendTarget(&desiredBlueMax, value); }
void CPostProcessFx::setDistortionAmount(float value) { setBlendTarget(&desiredDistortionAmount, value); }
void CPostProcessFx::setTearMinHeight(float value) { setBlendTarget(&desiredTearMinHeight, value); }
void CPostProcessFx::setTearMaxHeight(float value) { setBlendTarget(&desiredTearMaxHeight, value); }
void CPostProcessFx::setTearMaxOffset(float value) { setBlendTarget(&desiredTearMaxOffset, value); }

// Accepts a start distance from 1, a step from 1 to 500 and an opacity from 0 to 255. The checks
// run in that order and the first one to fail supplies the message.
bool CPostProcessFx::setDOFSettings_Gen2(int startDistance, int step, int opacity) {
  const char* failure = nullptr;
  if (startDistance <= 0)
    failure = "CPostProcessFx::setDOFSettings_Gen2 - startDistance must be greater than 0";
  else if (step < 1 || step > 500)
    failure = "CPostProcessFx::setDOFSettings_Gen2 - step must be greater than 0 and less than 501";
  else if (opacity < 0 || opacity > 255)
    failure = "CPostProcessFx::setDOFSettings_Gen2 - opacity must be >= 0 and <= 255";
  if (failure) {
    OstrelVirtualMachine::nativeFunctionException(failure, eProcessTickNativeError);
    return false;
  }
  // Reached only when all three values passed, so the settings never hold a mix of old and new.
  // They apply without a blend.
  gen2Settings = {startDistance, step, opacity};
  return true;
}

// Three overloads, one per setting type, write the setting itself, so the new value counts at
// once.
void CPostProcessFx::setFilmEffect(bool* setting, bool value) {
  *setting = value;
  // The timer drives only the rows of kPostFxBlends, which film settings are not in. With no blend
  // running, those rows have equal ends and do not move.
  lerpTimer = 1.0f;
}
void CPostProcessFx::setFilmEffect(float* setting, float value) {
  *setting = value;
  lerpTimer = 1.0f;
}
void CPostProcessFx::setFilmEffect(int* setting, int value) {
  *setting = value;
  lerpTimer = 1.0f;
}

// ---- Script bindings ---------------------------------------------------------------------------

namespace {

// Used for the export and for the error text, so both show scripts the same class name.
const char* const kPostFxClassName = "CPostProcessFx";

// Parameters are found by byte offset; copying them out avoids any demand on the block's
// alignment.
uint32_t postFxWordAt(const void* block, int offset) {
  uint32_t word = 0;
  std::memcpy(&word, static_cast<const char*>(block) + offset, 4);
  return word;
}

// Takes the four bytes as a float's bit pattern. Reading them with postFxWordAt and converting
// would turn 1.0 into 1065353216.
float postFxFloatAt(const void* block, int offset) {
  float value = 0.0f;
  std::memcpy(&value, static_cast<const char*>(block) + offset, 4);
  return value;
}

// The object of a method call at the offset, or null after reporting the call on null.
CPostProcessFx* postFxObjectAt(const void* block, int offset, const char* method) {
  // The block holds a script address, not a C++ pointer, and resolveAddress translates it for an
  // object of the given size. A null block is treated like a null object.
  void* object = block ? OstrelVirtualMachine::resolveAddress(postFxWordAt(block, offset), sizeof(CPostProcessFx))
                       : nullptr;
  if (!object) {
    FastString message("%s::%s - called on NULL object", kPostFxClassName, method);
    OstrelVirtualMachine::nativeFunctionException(message, eProcessTickNativeError);
  }
  return static_cast<CPostProcessFx*>(object);
}

// Raises no exception for an address that does not resolve. Its callers handle the null: the plane
// setters ignore it, and getDOFSettings and the constructor write nothing.
SDOFPlanes* postFxPlanesAt(const void* block, int offset) {
  return static_cast<SDOFPlanes*>(OstrelVirtualMachine::resolveAddress(postFxWordAt(block, offset), sizeof(SDOFPlanes)));
}

// Makes a proxy for a void method with one float: the object lies at 0, the argument at 4. The
// setter is static, so the object is looked up just to report a call on null, with the method's
// name in the message.
#define POSTFX_FLOAT_PROXY(method)                                                      \
  void PostFx_##method##_proxy(void* block) {                                           \
    if (postFxObjectAt(block, 0, #method)) CPostProcessFx::method(postFxFloatAt(block, 4)); \
  }
// Each line defines PostFx_<method>_proxy, the name under which kPostFxMethods lists it. For
// setBrightThreshold the bool result is dropped, since the method has raised the exception itself.
POSTFX_FLOAT_PROXY(setExposure)
POSTFX_FLOAT_PROXY(setEmissive)
POSTFX_FLOAT_PROXY(setSaturation)
POSTFX_FLOAT_PROXY(setContrast)
POSTFX_FLOAT_PROXY(setBrightness)
POSTFX_FLOAT_PROXY(setBrightThreshold)
POSTFX_FLOAT_PROXY(setBloomIntensity)
POSTFX_FLOAT_PROXY(setBloomMultiplier)
POSTFX_FLOAT_PROXY(setBloomSize)
POSTFX_FLOAT_PROXY(setDistortionAmount)
POSTFX_FLOAT_PROXY(setRedMin)
POSTFX_FLOAT_PROXY(setRedScale)
POSTFX_FLOAT_PROXY(setRedMax)
POSTFX_FLOAT_PROXY(setGreenMin)
POSTFX_FLOAT_PROXY(setGreenScale)
POSTFX_FLOAT_PROXY(setGreenMax)
POSTFX_FLOAT_PROXY(setBlueMin)
POSTFX_FLOAT_PROXY(setBlueScale)
POSTFX_FLOAT_PROXY(setBlueMax)
POSTFX_FLOAT_PROXY(setTearMinHeight)
POSTFX_FLOAT_PROXY(setTearMaxHeight)
POSTFX_FLOAT_PROXY(setTearMaxOffset)
#undef POSTFX_FLOAT_PROXY

// The switches: set to the argument, nothing else.
#define POSTFX_SWITCH_PROXY(name)                                                                \
  void PostFx_##name##_proxy(void* block) {                                                      \
    if (postFxObjectAt(block, 0, "ostrel_" #name)) CPostProcessFx::name = postFxWordAt(block, 4) != 0; \
  }
POSTFX_SWITCH_PROXY(enableDOF)
POSTFX_SWITCH_PROXY(enableHDR)
POSTFX_SWITCH_PROXY(enableColorCurves)
POSTFX_SWITCH_PROXY(enableColorCurvesHDR)
POSTFX_SWITCH_PROXY(enableDistortion)
POSTFX_SWITCH_PROXY(tearUseStencil)
POSTFX_SWITCH_PROXY(blurUseStencil)
POSTFX_SWITCH_PROXY(filmGrainUseStencil)
#undef POSTFX_SWITCH_PROXY

// The film effects: stored at once, with the blend timer restarted.
#define POSTFX_FILM_PROXY(method, setting, type)                                                    \
  void PostFx_##method##_proxy(void* block) {                                                       \
    if (!postFxObjectAt(block, 0, #method)) return;                                                 \
    const uint32_t word = postFxWordAt(block, 4);                                                   \
    float real;                                                                                     \
    std::memcpy(&real, &word, 4);                                                                   \
    CPostProcessFx::setFilmEffect(&CPostProcessFx::setting, type##FromScript(word, real));          \
  }
bool boolFromScript(uint32_t word, float) { return word != 0; }
// The three converters share one signature so that the macro can build the name from its type
// argument. Each uses one of its two inputs, the word or the same bits read as a float.
int intFromScript(uint32_t word, float) { return static_cast<int32_t>(word); }
float floatFromScript(uint32_t, float real) { return real; }
// The second argument names the setting that is written, which need not resemble the method: the
// setStreak methods store into the largeScratch settings, setStreakSize into largeScratchXPos.
POSTFX_FILM_PROXY(setGrainEnable, enableFilmGrain, bool)
POSTFX_FILM_PROXY(setGrainFast, fastFilmGrain, bool)
POSTFX_FILM_PROXY(setGrainSize, grainSize, float)
POSTFX_FILM_PROXY(setGrainValue, grainValue, float)
POSTFX_FILM_PROXY(setVignetteEnable, enableVignette, bool)
POSTFX_FILM_PROXY(setVignetteAlpha, vignetteAlpha, float)
POSTFX_FILM_PROXY(setVignettePulseRate, vignettePulseRate, float)
POSTFX_FILM_PROXY(setVignettePulseAmount, vignettePulseAmount, float)
POSTFX_FILM_PROXY(setVignetteTextureOffset, vignetteTextureOffset, float)
POSTFX_FILM_PROXY(setFilmScratchEnable, enableFilmScratch, bool)
POSTFX_FILM_PROXY(setSplotchAlpha, splotchAlpha, float)
POSTFX_FILM_PROXY(setSplotchSize, splotchSize, float)
POSTFX_FILM_PROXY(setSplotchFrequency, splotchFrequency, int)
POSTFX_FILM_PROXY(setHairDirtAlpha, hairDirtAlpha, float)
POSTFX_FILM_PROXY(setHairDirtSize, hairDirtSize, float)
POSTFX_FILM_PROXY(setHairDirtFrequency, hairDirtFrequency, int)
POSTFX_FILM_PROXY(setStreakAlpha, largeScratchAlpha, float)
POSTFX_FILM_PROXY(setStreakSize, largeScratchXPos, float)
POSTFX_FILM_PROXY(setStreakFrequency, largeScratchFrequency, int)
#undef POSTFX_FILM_PROXY

void PostFx_reset_proxy(void* block) {
  // Unlike the static resets below, this one needs the resolved object, because reset also clears
  // its m_fTransitionTime.
  if (CPostProcessFx* fx = postFxObjectAt(block, 0, "reset")) fx->reset();
}
void PostFx_resetFilmGrainValues_proxy(void* block) {
  if (postFxObjectAt(block, 0, "resetFilmGrainValues")) CPostProcessFx::resetFilmGrainValues();
}
void PostFx_resetVignetteValues_proxy(void* block) {
  if (postFxObjectAt(block, 0, "resetVignetteValues")) CPostProcessFx::resetVignetteValues();
}
void PostFx_resetFilmScratchValues_proxy(void* block) {
  if (postFxObjectAt(block, 0, "resetFilmScratchValues")) CPostProcessFx::resetFilmScratchValues();
}
void PostFx_setDOFPlanes_proxy(void* block) {
  // An address that does not resolve arrives as null, and setDOFPlanes then changes nothing.
  if (CPostProcessFx* fx = postFxObjectAt(block, 0, "setDOFPlanes")) fx->setDOFPlanes(postFxPlanesAt(block, 4));
}
void PostFx_setDOFSettings_proxy(void* block) {
  // The parameters follow the object in steps of four bytes: flag at 4, planes at 8, time at 12.
  // The flag is a whole word, and anything but 0 means true.
  if (CPostProcessFx* fx = postFxObjectAt(block, 0, "setDOFSettings"))
    fx->setDOFSettings(postFxWordAt(block, 4) != 0, postFxPlanesAt(block, 8), postFxFloatAt(block, 12));
}
void PostFx_getDOFSettings_proxy(void* block) {
  if (!postFxObjectAt(block, 0, "getDOFSettings")) return;
  // Both addresses are resolved before anything is written, so a bad one leaves the script's two
  // variables as they were.
  void* enabled = OstrelVirtualMachine::resolveAddress(postFxWordAt(block, 4), 4);
  SDOFPlanes* planes = postFxPlanesAt(block, 8);
  if (!enabled || !planes) return;
  // The script's flag fills four bytes while a C++ bool is usually smaller. Going through a local
  // and writing a full word keeps old bytes from remaining in the script's variable.
  bool bEnabled = false;
  CPostProcessFx::getDOFSettings(&bEnabled, planes);
  const int32_t word = bEnabled ? 1 : 0;
  std::memcpy(enabled, &word, 4);
}
void PostFx_setSaturationView_proxy(void* block) {
  // The index is read as signed, so a script's -1 arrives as -1 and is refused by the range check
  // in setSaturationView.
  if (postFxObjectAt(block, 0, "setSaturationView"))
    CPostProcessFx::setSaturationView(postFxFloatAt(block, 4), static_cast<int32_t>(postFxWordAt(block, 8)));
}
void PostFx_setDOFSettings_Gen2_proxy(void* block) {
  // The three ints arrive signed, which lets the range checks see negative numbers as such.
  if (postFxObjectAt(block, 0, "setDOFSettings_Gen2"))
    CPostProcessFx::setDOFSettings_Gen2(static_cast<int32_t>(postFxWordAt(block, 4)),
                                        static_cast<int32_t>(postFxWordAt(block, 8)),
                                        static_cast<int32_t>(postFxWordAt(block, 12)));
}
void PostFx_getDefaultSaturation_proxy(void* block) {
  // A method with a result has its return slot at 0, which moves the object to 4. On a null object
  // the slot is not written.
  if (!postFxObjectAt(block, 4, "getDefaultSaturation")) return;
  const float value = CPostProcessFx::getDefaultSaturation();
  std::memcpy(block, &value, 4);
}

// A new script object starts with the planes now in use, so a script can change one depth and hand
// the struct back with the others intact.
void SDOFPlanes_constructor_proxy(void* block) {
  if (!block) return;
  if (SDOFPlanes* planes = postFxPlanesAt(block, 0)) *planes = CPostProcessFx::dofPlanes;
}
// Four floats own nothing, so there is nothing to release; the function exists to back the
// exported destructor.
void SDOFPlanes_destructor_proxy(void*) {}

// One exported method: the declaration as the script sees it and the function that unpacks its
// block.
struct SPostFxMethod {
  const char* szDeclaration;
  OstrelNativeFunction pfnProxy;
};

// The parameter types in a declaration fix the block's layout, so they must agree with the offsets
// the proxy reads. For setDOFSettings that is object 0, bEnable 4, info 8 and fTransitionTime 12.
// A proxy without a row here cannot be called from scripts.
const SPostFxMethod kPostFxMethods[] = {
    {"void reset()", PostFx_reset_proxy},
    {"void enableDOF(bool flag)", PostFx_enableDOF_proxy},
    {"void setDOFPlanes(@SDOFPlanes info)", PostFx_setDOFPlanes_proxy},
    {"void setDOFSettings(bool bEnable, @SDOFPlanes info, float fTransitionTime)", PostFx_setDOFSettings_proxy},
    {"void getDOFSettings(@bool bEnabled, @SDOFPlanes info)", PostFx_getDOFSettings_proxy},
    {"void enableHDR(bool flag)", PostFx_enableHDR_proxy},
    {"void enableColorCurves(bool flag)", PostFx_enableColorCurves_proxy},
    {"void enableColorCurvesHDR(bool flag)", PostFx_enableColorCurvesHDR_proxy},
    {"void enableDistortion(bool flag)", PostFx_enableDistortion_proxy},
    {"void tearUseStencil(bool flag)", PostFx_tearUseStencil_proxy},
    {"void blurUseStencil(bool flag)", PostFx_blurUseStencil_proxy},
    {"void filmGrainUseStencil(bool flag)", PostFx_filmGrainUseStencil_proxy},
    {"void setBloomIntensity(float intensity)", PostFx_setBloomIntensity_proxy},
    {"void setBloomMultiplier(float mult)", PostFx_setBloomMultiplier_proxy},
    {"void setBloomSize(float size)", PostFx_setBloomSize_proxy},
    {"void setDistortionAmount(float intensity)", PostFx_setDistortionAmount_proxy},
    {"void setExposure(float exp)", PostFx_setExposure_proxy},
    {"void setEmissive(float v)", PostFx_setEmissive_proxy},
    {"void setSaturation(float v)", PostFx_setSaturation_proxy},
    {"void setSaturationView(float v, int nView)", PostFx_setSaturationView_proxy},
    {"void setContrast(float contrast)", PostFx_setContrast_proxy},
    {"void setBrightness(float brightness)", PostFx_setBrightness_proxy},
    {"void setBrightThreshold(float threshold)", PostFx_setBrightThreshold_proxy},
    {"void setDOFSettings_Gen2(int startDistance, int step, int opacity)", PostFx_setDOFSettings_Gen2_proxy},
    {"void setRedMin(float value)", PostFx_setRedMin_proxy},
    {"void setRedScale(float value)", PostFx_setRedScale_proxy},
    {"void setRedMax(float value)", PostFx_setRedMax_proxy},
    {"void setGreenMin(float value)", PostFx_setGreenMin_proxy},
    {"void setGreenScale(float value)", PostFx_setGreenScale_proxy},
    {"void setGreenMax(float value)", PostFx_setGreenMax_proxy},
    {"void setBlueMin(float value)", PostFx_setBlueMin_proxy},
    {"void setBlueScale(float value)", PostFx_setBlueScale_proxy},
    {"void setBlueMax(float value)", PostFx_setBlueMax_proxy},
    {"void setTearMinHeight(float value)", PostFx_setTearMinHeight_proxy},
    {"void setTearMaxHeight(float value)", PostFx_setTearMaxHeight_proxy},
    {"void setTearMaxOffset(float value)", PostFx_setTearMaxOffset_proxy},
    {"void setGrainEnable(bool value)", PostFx_setGrainEnable_proxy},
    {"void setGrainFast(bool value)", PostFx_setGrainFast_proxy},
    {"void setGrainSize(float value)", PostFx_setGrainSize_proxy},
    {"void setGrainValue(float value)", PostFx_setGrainValue_proxy},
    {"void setVignetteEnable(bool value)", PostFx_setVignetteEnable_proxy},
    {"void setVignetteAlpha(float value)", PostFx_setVignetteAlpha_proxy},
    {"void setVignettePulseRate(float value)", PostFx_setVignettePulseRate_proxy},
    {"void setVignettePulseAmount(float value)", PostFx_setVignettePulseAmount_proxy},
    {"void setVignetteTextureOffset(float value)", PostFx_setVignetteTextureOffset_proxy},
    {"void setFilmScratchEnable(bool value)", PostFx_setFilmScratchEnable_proxy},
    {"void setSplotchAlpha(float value)", PostFx_setSplotchAlpha_proxy},
    {"void setSplotchSize(float value)", PostFx_setSplotchSize_proxy},
    {"void setSplotchFrequency(int value)", PostFx_setSplotchFrequency_proxy},
    {"void setHairDirtAlpha(float value)", PostFx_setHairDirtAlpha_proxy},
    {"void setHairDirtSize(float value)", PostFx_setHairDirtSize_proxy},
    {"void setHairDirtFrequency(int value)", PostFx_setHairDirtFrequency_proxy},
    {"void setStreakAlpha(float value)", PostFx_setStreakAlpha_proxy},
    {"void setStreakSize(float value)", PostFx_setStreakSize_proxy},
    {"void setStreakFrequency(int value)", PostFx_setStreakFrequency_proxy},
    {"float getDefaultSaturation()", PostFx_getDefaultSaturation_proxy},
    {"void resetFilmGrainValues()", PostFx_resetFilmGrainValues_proxy},
    {"void resetVignetteValues()", PostFx_resetVignetteValues_proxy},
    {"void resetFilmScratchValues()", PostFx_resetFilmScratchValues_proxy},
};

}  // namespace

// The class is exported first because the variable and the methods that follow refer to it by
// name.
void CPostProcessFx::initClass() {
  OstrelVirtualMachine::exportClass(kPostFxClassName, nullptr, -1);
  // Binds the script's variable to the C++ instance, which is the object that postFxObjectAt later
  // resolves in the proxies.
  OstrelVirtualMachine::exportGlobalVariable("CPostProcessFx postProcessFx", gPostProcessFx, nullptr, nullptr,
                                             static_cast<int>(sizeof(CPostProcessFx)));
  initClass_IMPL();
}

void CPostProcessFx::initClass_IMPL() {
  // Passes the whole table on, so a new script method takes a proxy and a row, with no change
  // here.
  for (const SPostFxMethod& m : kPostFxMethods)
    OstrelVirtualMachine::exportNativeFunction(kPostFxClassName, m.szDeclaration, m.pfnProxy);
}

// Makes the struct usable as a script type, created through the constructor proxy and with its
// fields open to direct access.
void SDOFPlanes::initClass() {
  const char* className = "SDOFPlanes";
  OstrelVirtualMachine::exportClass(className, nullptr, static_cast<int>(sizeof(SDOFPlanes)));
  OstrelVirtualMachine::exportNativeFunction(className, "void constructor()", SDOFPlanes_constructor_proxy);
  OstrelVirtualMachine::exportNativeFunction(className, "void destructor()", SDOFPlanes_destructor_proxy);
  // The offsets count four bytes per float in field order. Moving a field in the struct without
  // changing them would make scripts read the wrong depth, and process relies on the same layout.
  OstrelVirtualMachine::exportMemberVariable(className, "float nearStartDepth", 0);
  OstrelVirtualMachine::exportMemberVariable(className, "float nearEndDepth", 4);
  OstrelVirtualMachine::exportMemberVariable(className, "float farStartDepth", 8);
  OstrelVirtualMachine::exportMemberVariable(className, "float farEndDepth", 12);
}

#include "render/PostProcessFx.h"

#include "framework/GlobalVarTable.h"
#include "game/flow/GameView.h"
#include "platform/gx/GXDevice.h"
#include "render/Mini3D.h"
#include "script/OstrelVirtualMachine.h"

CPostProcessFx thePostProcessFx;
CPostProcessFx* gPostProcessFx = &thePostProcessFx;
bool gRenderPostProcessFX = false;

bool CPostProcessFx::enableDOF = false;
SDOFPlanes CPostProcessFx::dofPlanes = {0.0f, 0.0f, 0.0f, 0.0f};
SDOFPlanes CPostProcessFx::desiredPlanes = {0.0f, 0.0f, 0.0f, 0.0f};

#define POST_FX_BLENDED(name, Name, loadValue) \
  float CPostProcessFx::name = loadValue, CPostProcessFx::last##Name = loadValue, CPostProcessFx::desired##Name = loadValue;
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
float CPostProcessFx::lastSaturation[2] = {1.0f, 1.0f};
float CPostProcessFx::desiredSaturation[2] = {1.0f, 1.0f};
float CPostProcessFx::lerpTimer = 0.0f;

bool CPostProcessFx::enableHDR = true;
bool CPostProcessFx::enableColorCurves = true;
bool CPostProcessFx::enableColorCurvesHDR = true;
bool CPostProcessFx::enableDistortion = true;
bool CPostProcessFx::tearUseStencil = true;
bool CPostProcessFx::blurUseStencil = false;
bool CPostProcessFx::filmGrainUseStencil = false;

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
SGen2DOFSettings CPostProcessFx::gen2Settings = {500, 100, 31};

textureStruct CPostProcessFx::grainTexture, CPostProcessFx::vignetteTextureCorner,
    CPostProcessFx::vignetteTextureSide, CPostProcessFx::vignetteTextureTop, CPostProcessFx::noiseTexture,
    CPostProcessFx::streak12x1Texture, CPostProcessFx::scratches6x1Texture, CPostProcessFx::splotches8x8Texture,
    CPostProcessFx::hairs4x4Texture;

namespace {

// One blended setting: its three values and the value reset gives it. Emissive and
// saturation keep their start and target at reset; the next process step settles them.
struct SPostFxBlend {
  float* pfCurrent;
  float* pfLast;
  float* pfDesired;
  float fResetValue;
  bool bResetKeepsBlend;
};

#define POST_FX_BLEND_ROW(name, Name, resetValue)                                                      \
  {&CPostProcessFx::name, &CPostProcessFx::last##Name, &CPostProcessFx::desired##Name, resetValue, false}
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
  gGVars->insertFloat(category, "exposure", &CPostProcessFx::exposure, 0.0f, 1.0f, 0.01f, eUnitDimensionNone);
}

const SDOFPlanes kDefaultDOFPlanes = {kDefaultDOFNearStartDepth, kDefaultDOFNearEndDepth, kDefaultDOFFarStartDepth,
                                     kDefaultDOFFarEndDepth};

float postFxClamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

void CPostProcessFx::initDebugInfo() { postFxRegisterDebugInfo(); }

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

void CPostProcessFx::reset() {
  postFxRegisterDebugInfo();
  m_fTransitionTime = 0.0f;
  dofPlanes = kDefaultDOFPlanes;
  desiredPlanes = kDefaultDOFPlanes;
  for (const SPostFxBlend& b : kPostFxBlends) {
    *b.pfCurrent = b.fResetValue;
    if (b.bResetKeepsBlend) continue;
    *b.pfLast = b.fResetValue;
    *b.pfDesired = b.fResetValue;
  }
  gen2Settings = {500, 100, 31};
  lerpTimer = 0.0f;
}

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

void CPostProcessFx::process(float dt) {
  if (m_fTransitionTime > 0.0f) {
    if (m_fTransitionTime <= dt) {
      dofPlanes = desiredPlanes;
      m_fTransitionTime = 0.0f;
    } else {
      m_fTransitionTime = m_fTransitionTime - dt > 0.0f ? m_fTransitionTime - dt : 0.0f;
      // The fraction is taken over the time still left after this step; once more than
      // half of the rest goes in one step it would pass 1 and carry the planes beyond
      // their targets, so it stops at 1.
      float fraction = m_fTransitionTime > 0.0f ? dt / m_fTransitionTime : 1.0f;
      if (fraction > 1.0f) fraction = 1.0f;
      float* planes = &dofPlanes.nearStartDepth;
      const float* targets = &desiredPlanes.nearStartDepth;
      for (int i = 0; i < 4; ++i) planes[i] += (targets[i] - planes[i]) * fraction;
    }
  }
  if (lerpTimer > 0.0f) {
    lerpTimer = lerpTimer - dt > 0.0f ? lerpTimer - dt : 0.0f;
    for (const SPostFxBlend& b : kPostFxBlends)
      *b.pfCurrent = (1.0f - lerpTimer) * *b.pfDesired + lerpTimer * *b.pfLast;
  } else {
    for (const SPostFxBlend& b : kPostFxBlends) {
      *b.pfLast = *b.pfCurrent;
      *b.pfDesired = *b.pfCurrent;
    }
  }
}

void CPostProcessFx::beginMainScene() {
  if (enableDOF) {
    gWiiRendDOFStrength = 1.0f;
    gWiiRendDOFNearBlurry = dofPlanes.nearStartDepth;
    gWiiRendDOFNearFocus = dofPlanes.nearEndDepth;
    gWiiRendDOFFarFocus = dofPlanes.farStartDepth;
    gWiiRendDOFFarBlurry = dofPlanes.farEndDepth;
  } else {
    gWiiRendDOFStrength = 0.0f;
  }
  wiiRendBeginOversizeEFBMode();
}

void CPostProcessFx::render() {
  if (CMini3D::inCubeMapRender || CMini3D::renderToTextureFlag || !gRenderPostProcessFX) return;
  const bool bWindowed = gGameViewCount > 0 && gGameViewList[0] && gGameViewList[0]->m_afWindow[2] > 0.0f;
  float saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (bWindowed) CMini3D::getWindow(&saved[0], &saved[1], &saved[2], &saved[3]);
  const int count = gGameViewCount < kMaxGameViews ? gGameViewCount : kMaxGameViews;
  for (int i = 0; i < count; ++i) {
    const CGameView* view = gGameViewList[i];
    if (bWindowed && view)
      CMini3D::setWindow(view->m_afWindow[0], view->m_afWindow[1], view->m_afWindow[2], view->m_afWindow[3]);
    wiiRendEndOversizeEFBMode();
    gWiiRendDOFStrength = 0.0f;
  }
  if (bWindowed) CMini3D::setWindow(saved[0], saved[1], saved[2], saved[3]);
}

// ---- Script methods ----------------------------------------------------------------------------

void CPostProcessFx::setBlendTarget(float* desired, float value) {
  *desired = value;
  lerpTimer = 1.0f;
}

void CPostProcessFx::setDOFPlanes(const SDOFPlanes* info) {
  if (!info) return;
  dofPlanes = *info;
  desiredPlanes = *info;
  m_fTransitionTime = 0.0f;
}

void CPostProcessFx::setDOFSettings(bool bEnable, const SDOFPlanes* info, float fTransitionTime) {
  if (!info) return;
  enableDOF = bEnable;
  if (fTransitionTime == 0.0f) dofPlanes = *info;
  desiredPlanes = *info;
  m_fTransitionTime = fTransitionTime;
}

void CPostProcessFx::getDOFSettings(bool* bEnabled, SDOFPlanes* info) {
  if (!bEnabled || !info) return;
  *bEnabled = enableDOF;
  *info = dofPlanes;
}

void CPostProcessFx::setExposure(float value) { setBlendTarget(&desiredExposure, value); }
void CPostProcessFx::setEmissive(float value) { setBlendTarget(&desiredEmissive, value); }

void CPostProcessFx::setSaturation(float value) {
  desiredSaturation[0] = value;
  setBlendTarget(&desiredSaturation[1], value);
}

bool CPostProcessFx::setSaturationView(float value, int nView) {
  if (nView < 0 || nView > 1) {
    OstrelVirtualMachine::nativeFunctionException("CPostProcessFx::setSaturationView - nView must be 0 or 1",
                                                  eProcessTickNativeError);
    return false;
  }
  setBlendTarget(&desiredSaturation[nView], value);
  return true;
}

void CPostProcessFx::setContrast(float value) { setBlendTarget(&desiredContrast, postFxClamp(value, 0.0f, 2.0f)); }
void CPostProcessFx::setBrightness(float value) {
  setBlendTarget(&desiredBrightness, postFxClamp(value, -1.0f, 1.0f));
}

bool CPostProcessFx::setBrightThreshold(float threshold) {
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
  gen2Settings = {startDistance, step, opacity};
  return true;
}

void CPostProcessFx::setFilmEffect(bool* setting, bool value) {
  *setting = value;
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

// The render device's texture-stage operations: switching stages off and forgetting them,
// the stock textures, the material state reset, blend, clamp, transform and filter modes,
// rendering into textures and the cache entries that stand for render targets. The stage
// bookkeeping (currentSlot) is kept in step with every change of the back end's bindings.
#include "core/Fatal.h"
#include "core/StrList.h"
#include "core/String.h"
#include "platform/gx/GXRenderStates.h"
#include "render/BackEndTable.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/SpecialTextures.h"
#include "render/TextureCache.h"
#include "render/TextureStruct.h"
#include "render/VertexDesc.h"

#include <cstdio>

textureStruct whiteTexture;
textureStruct blackTexture;
textureStruct blackCubeTexture;
// The sizes 64 and 16 are repeated as capacities in resetTextureCache; change both places
// together, or the cap there no longer protects these arrays.
textureStruct renderTextureList[64];
textureStruct cubeMapList[16];

int CMini3D::renderToTextureNumber = 0;
// Starts true so that the first reset of all transforms reaches the back end, whatever state that
// is in.
bool CMini3D::textureTransformActive = true;
void* CMini3D::texture_base = nullptr;
void* CMini3D::opacity_base = nullptr;
void* CMini3D::texturePal = nullptr;

namespace {

// The stock handles carry their names from start-up.
struct SStockTextureNames {
  // Objects of one file are constructed in the order of their definition, so the three handles
  // above already exist here. Were this object defined before them, their constructors would run
  // later and empty the names again.
  SStockTextureNames() {
    whiteTexture.setName("white.tga");
    blackTexture.setName("_swatch_gray_000.tga");
    blackCubeTexture.setName("blackcube.tga");
  }
} s_oStockTextureNames;

const int s_anDefaultDisabledStages[] = {12, 21, 6, 20, 23, 1, 13, 22, 10, 39};

// Clears the record of what the stage has selected. A stage outside the array is skipped here, but
// the callers still pass its number to the back end.
void forgetStage(int stage) {
  if (stage >= 0 && stage < eTextureStageCount) currentSlot[stage] = 0;
}

// A texture cannot be read while it is being drawn into, so this is fatal. The flag is tested too,
// because renderToTextureNumber keeps its old value after a pass ends.
void refuseRenderTextureInUse(int number) {
  if (CMini3D::renderToTextureFlag && CMini3D::renderToTextureNumber == number) {
    GTFO("CMini3D::selectRenderTexture - Selecting render texture %d and rendering to it", number);
  }
}

// Names each handle by its index, for example "renderTexture3" for i = 3, and then enters it in
// the cache under that name. Errors and warnings from caching are dropped.
void cacheRenderTargetEntries(textureStruct* list, int count, int capacity, const char* format) {
  if (count > capacity) count = capacity;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    list[i].setName(name);
    // Without a slot list nothing can be cached, but the loop goes on so that the remaining
    // handles still get their names.
    if (slotList == nullptr) continue;
    DynamicString error;
    CStrList warnings;
    CMini3D::cacheTexture(&list[i], error, warnings);
  }
}

}  // namespace

void CMini3D::disableTextureStage(int stage) {
  forgetStage(stage);
  callBackEnd(gBackEnd.pAPIDLLdisableTextureStage, stage);
}

void CMini3D::invalidateTextureStage(int stage) {
  forgetStage(stage);
  callBackEnd(gBackEnd.pAPIDLLinvalidateTextureStage, stage);
}

// Touches only the bookkeeping: unlike the single-stage form it calls no back-end entry itself.
void CMini3D::invalidateAllTextureStages() { forgetTextureStageSelections(); }

void CMini3D::selectWhiteTexture(int stage) { texture(&whiteTexture, stage); }
void CMini3D::selectBlackTexture(int stage) { texture(&blackTexture, stage); }
void CMini3D::selectBlackCubeTexture(int stage) { texture(&blackCubeTexture, stage); }

bool CMini3D::cacheBlackCubeTexture(String& error, CStrList& warnings) {
  // When the texture is already cached the second half is not evaluated, so error and warnings
  // stay as the caller passed them.
  return isTextureInCache(&blackCubeTexture) || cacheTexture(&blackCubeTexture, error, warnings);
}

void CMini3D::getWhiteTexture(textureStruct* out) {
  // The copy takes the slot number as well as the name. It does not follow later changes to
  // whiteTexture, such as the unbinding in resetTextureCache.
  if (out != nullptr) *out = whiteTexture;
}

void CMini3D::cache2DTextures() {
  DynamicString error;
  CStrList warnings;
  cacheTexture(&whiteTexture, error, warnings);
  cacheTexture(&blackTexture, error, warnings);
  CMaterialCache::cacheStockMaterials();
}

// The whole reset runs under the mutex. Textures are freed first, then the pointers and handles
// that referred to them are cleared, and only then are the render targets entered anew.
void CMini3D::resetTextureCache() {
  lockMutex();
  freeAllTextures();
  texture_base = opacity_base = texturePal = nullptr;
  // Only the slots are cleared; the names stay, so the handles can be resolved again. The stock
  // textures are not reloaded here.
  whiteTexture.m_nSlot = blackTexture.m_nSlot = blackCubeTexture.m_nSlot = textureStruct::kSlotUnbound;
  cacheRenderTargetEntries(renderTextureList, gSpecialTextures.m_nCount, 64, "renderTexture%d");
  cacheRenderTargetEntries(cubeMapList, gSpecialTextures.m_nCubeMapCount, 16, "renderCubeMap%d");
  unlockMutex();
}

void CMini3D::createSpecialTextures() {
  callBackEndAlways(gBackEnd.pAPIDLLcreateSpecialTextures);
  forgetTextureStageSelections();
}

void CMini3D::freeSpecialTextures() {
  callBackEndAlways(gBackEnd.pAPIDLLfreeSpecialTextures);
  forgetTextureStageSelections();
}

void CMini3D::setDefaultMaterialStates() {
  setAlphaRef(0);
  callBackEnd(gBackEnd.pAPIDLLsetTextureClamp, 0, 0);
  // Null with stage -1 means all stages, and costs no back-end call when no transform was set
  // since the last such reset.
  setTextureTransform(nullptr, -1);
  for (int stage : s_anDefaultDisabledStages) disableTextureStage(stage);
  // Not one of the table's entries: the back end's material selection is called by name.
  if (APImode != 0) APIDLLselectMaterial(nullptr);
  // Cleared to match the null selection, even when APImode is 0 and that call was skipped.
  gLastMaterial = nullptr;
}

// Returns 0 without a call when the mode is unchanged, otherwise the back end's result. Because
// mtb filters repeated requests, it must be changed only together with the back end.
int CMini3D::setMultiTextureBlend(EMultiTextureBlend blend) {
  if (blend == mtb) return 0;
  mtb = blend;
  return callBackEndAlways(gBackEnd.pAPIDLLsetMultiTextureBlend, static_cast<int>(blend));
}

void CMini3D::setTextureClamp(int mode, int stage) { callBackEnd(gBackEnd.pAPIDLLsetTextureClamp, mode, stage); }

// Setting a matrix on stage 2 raises textureTransformActive; null for stage 2 clears that stage
// but leaves the flag up, as other stages may still have transforms. Null with -1 then resets them
// all and lowers the flag, and a second such call returns early.
void CMini3D::setTextureTransform(const float* matrix, int stage) {
  if (matrix == nullptr && stage < 0) {
    if (!textureTransformActive) return;
    callBackEnd(gBackEnd.pAPIDLLsetTextureTransform, nullptr, -1);
    textureTransformActive = false;
    return;
  }
  // A matrix given with a negative stage goes to stage 0.
  if (stage < 0) stage = 0;
  callBackEnd(gBackEnd.pAPIDLLsetTextureTransform, matrix, stage);
  if (matrix != nullptr) textureTransformActive = true;
}

void CMini3D::setTextureFilterMode(ETextureFilterMode mode, int stage) {
  callBackEndAlways(gBackEnd.pAPIDLLsetTextureFilterMode, static_cast<int>(mode), stage);
}

void CMini3D::beginRenderToTexture(int number, int flags) {
  if (renderToTextureFlag) GTFO("CMini3D::beginRenderToTexture - Already doing it");
  // This entry is called directly, not through callBackEnd, so it has to be tested for null first.
  if (gBackEnd.pAPIDLLbeginRenderToTexture == nullptr) GTFO("Need DX8 driver to render to texture");
  gBackEnd.pAPIDLLbeginRenderToTexture(number, flags);
  renderToTextureFlag = 1;
  renderToTextureNumber = number;
  forgetTextureStageSelections();
}

void CMini3D::endRenderToTexture() {
  if (!renderToTextureFlag) GTFO("CMini3D::endRenderToTexture - Wasn't doing it");
  callBackEndAlways(gBackEnd.pAPIDLLendRenderToTexture);
  renderToTextureFlag = 0;
  forgetTextureStageSelections();
}

// The target is bound by its number and not by a cache slot, so currentSlot no longer describes
// the stage. All stages are forgotten, not just this one.
void CMini3D::selectRenderTexture(int number, int stage) {
  refuseRenderTextureInUse(number);
  callBackEndAlways(gBackEnd.pAPIDLLselectRenderTexture, number, stage);
  forgetTextureStageSelections();
}

void CMini3D::copyBackBufferToRenderTexture(int number, float x1, float y1, float x2, float y2,
                                           EMultiTextureBlend blend) {
  // Four zeros stand for the current window. Any other rectangle, such as 0, 0, 256, 256, is
  // passed on unchanged.
  if (x1 == 0.0f && y1 == 0.0f && x2 == 0.0f && y2 == 0.0f) {
    x1 = winX1;
    y1 = winY1;
    x2 = winX2;
    y2 = winY2;
  }
  callBackEndAlways(gBackEnd.pAPIDLLcopyBackBufferToRenderTexture, number, x1, y1, x2, y2, static_cast<int>(blend));
}

void CMini3D::renderRenderTextureToScreen(int number) {
  const int savedBlend = blendFlag;
  const int savedPolyFlag = polyFlag;
  blendFlag = 0;
  polyFlag = 0xC0;
  refuseRenderTextureInUse(number);
  callBackEndAlways(gBackEnd.pAPIDLLselectRenderTexture, number, 0);
  forgetTextureStageSelections();
  // The quad is built in the shared scratch buffer, so whatever it held is overwritten.
  SD3DTLVertex* v = reinterpret_cast<SD3DTLVertex*>(tempVertexBuffer);
  // Each row is x, y, u, v: a square of 256 by 256 at the origin showing the whole texture,
  // whatever the size of the render target.
  const float corners[4][4] = {{0, 0, 0, 0}, {256, 0, 1, 0}, {256, 256, 1, 1}, {0, 256, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    v[i].m_vPosition = CVector(corners[i][0], corners[i][1], 1.0f);
    v[i].m_fRhw = 1.0f;
    v[i].m_nDiffuse = 0xFFFFFFFFu;
    v[i].m_nSpecular = 0;
    v[i].m_fU = corners[i][2];
    v[i].m_fV = corners[i][3];
  }
  // Two triangles that share the diagonal from corner 0 to corner 2.
  static const unsigned short s_anQuadIndices[6] = {0, 1, 2, 0, 2, 3};
  polyList(v, 4, s_anQuadIndices, 2);
  blendFlag = savedBlend;
  polyFlag = savedPolyFlag;
}

// This and the two functions below end their pass in the same order: back end, flag, selections.
// Unlike endRenderToTexture they do not check that a pass was begun.
void CMini3D::endCubeMapRender() {
  callBackEndAlways(gBackEnd.pAPIDLLendCubeMapRender);
  inCubeMapRender = 0;
  forgetTextureStageSelections();
}

void CMini3D::endShadowMapRender() {
  callBackEndAlways(gBackEnd.pAPIDLLendShadowMapRender);
  inShadowMapRender = 0;
  forgetTextureStageSelections();
}

void CMini3D::endShadowCubeRender() {
  callBackEndAlways(gBackEnd.pAPIDLLendShadowCubeRender);
  inShadowCubeRender = 0;
  forgetTextureStageSelections();
}

/*
 * Connects the render device to the graphics back end by filling a table of function pointers, and
 * takes the back end through start and stop. initAccelerator remembers the window, loads the
 * table, then runs the back end's own set-up and the card's, stopping at the first step that
 * reports 0. killAccelerator goes the other way. The globals carry the state between the two: the
 * table, the flags that say whether it may be used, and the settings that go into the card record.
 */
#include "render/BackEndTable.h"

#include "core/String.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXEntries.h"
#include "platform/gx/GXPrimitives.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/RenderTextures.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"

#include <cstring>

// Every slot is one pointer, so the table can be counted as a row of pointer-sized words.
static_assert(sizeof(SBackEndEntries) == kBackEndEntryCount * sizeof(void (*)()), "one pointer per entry");

// Starts all null, so a call made through callBackEndAlways before the first load does nothing
// instead of jumping to a stray address.
SBackEndEntries gBackEnd = {};
int APImode = 0;
uint8_t isDLLLoaded = 0;
void* lastHwnd = nullptr;
// This and the next two settings are read when initAccelerator sets up the card, so a change made
// later reaches that set-up only at the next start.
int rendererVideoCard = 0;
int gWindowedMode = 0;
int bitsPerPixel = 32;

namespace {

// Assigns by member name, so the order of these lines is free and an entry whose signature differs
// from its slot fails to compile. Slots not named here, such as pAPIDLLsetTextureFilterMode, are
// left as they were: null, from the table's start or from unloadDLL. Calls through them by the
// callBackEnd helpers give the result type's zero.
void fillBackEndEntries(SBackEndEntries& t) {
  t.pAPIDLLinit = APIDLLinit;
  t.pAPIDLLkill = APIDLLkill;
  t.pAPIDLLinitCard = APIDLLinitCard;
  t.pAPIDLLtoggle = APIDLLtoggle;
  t.pAPIDLLfinishDMA = APIDLLfinishDMA;
  t.pAPIDLLbeginScene = APIDLLbeginScene;
  t.pAPIDLLendScene = APIDLLendScene;
  t.pAPIDLLlockFrame = APIDLLlockFrame;
  t.pAPIDLLunlockFrame = APIDLLunlockFrame;
  t.pAPIDLLallocateTexture = APIDLLallocateTexture;
  t.pAPIDLLregisterTexture = APIDLLregisterTexture;
  t.pAPIDLLunregisterTexture = APIDLLunregisterTexture;
  t.pAPIDLLuploadTexture = APIDLLuploadTexture;
  t.pAPIDLLselectTexture = APIDLLselectTexture;
  t.pAPIDLLfreeTexture = APIDLLfreeTexture;
  t.pAPIDLLclear = APIDLLclear;
  t.pAPIDLLsetViewport = APIDLLsetViewport;
  t.pAPIDLLsetProjection = APIDLLsetProjection;
  t.pAPIDLLsetOpacity = APIDLLsetOpacity;
  t.pAPIDLLsetColorWriteEnable = APIDLLsetColorWriteEnable;
  t.pAPIDLLsetConstantColor = APIDLLsetConstantColor;
  t.pAPIDLLsetAmbientLightColor = APIDLLsetAmbientLightColor;
  t.pAPIDLLsetLightColor = APIDLLsetLightColor;
  t.pAPIDLLsetTransform = APIDLLsetTransform;
  t.pAPIDLLsetTextureTransform = APIDLLsetTextureTransform;
  t.pAPIDLLpolyListV = APIDLLpolyListV;
  t.pAPIDLLpolyListBasis = APIDLLpolyListBasis;
  t.pAPIDLLcreateDynamicMeshBasis = APIDLLcreateDynamicMeshBasis;
  t.pAPIDLLrenderDynamicMeshBasis = APIDLLrenderDynamicMeshBasis;
  t.pAPIDLLpolyListStencil = APIDLLpolyListStencil;
  t.pAPIDLLsetMatrixPalette = APIDLLsetMatrixPalette;
  t.pAPIDLLsetLastMatrixPalette = APIDLLsetLastMatrixPalette;
  t.pAPIDLLpolyListD3DL = APIDLLpolyListD3DL;
  t.pAPIDLLpolyListD3DTL = APIDLLpolyListD3DTL;
  t.pAPIDLLpolyList = APIDLLpolyList;
  t.pAPIDLLquadList = APIDLLquadList;
  t.pAPIDLLtriList = APIDLLtriList;
  t.pAPIDLLdotListD3DL = APIDLLdotListD3DL;
  t.pAPIDLLdotListD3DTL = APIDLLdotListD3DTL;
  t.pAPIDLLlineListD3DL = APIDLLlineListD3DL;
  t.pAPIDLLlineListD3DTL = APIDLLlineListD3DTL;
  t.pAPIDLLsetLineThickness = APIDLLsetLineThickness;
  t.pAPIDLLresetTextureCache = APIDLLresetTextureCache;
  t.pAPIDLLcreateSpecialTextures = APIDLLcreateSpecialTextures;
  t.pAPIDLLfreeSpecialTextures = APIDLLfreeSpecialTextures;
  t.pAPIDLLenableCulling = APIDLLenableCulling;
  t.pAPIDLLenableClipping = APIDLLenableClipping;
  t.pAPIDLLdisableTextureStage = APIDLLdisableTextureStage;
  t.pAPIDLLinvalidateTextureStage = APIDLLinvalidateTextureStage;
  t.pAPIDLLsetTextureClamp = APIDLLsetTextureClamp;
  t.pAPIDLLsetFog = APIDLLsetFog;
  t.pAPIDLLsetFillMode = APIDLLsetFillMode;
  t.pAPIDLLenableLighting = APIDLLenableLighting;
  t.pAPIDLLsetOmniLight = APIDLLsetOmniLight;
  t.pAPIDLLsetGlow = APIDLLsetGlow;
  t.pAPIDLLdrawPixels = APIDLLdrawPixels;
  t.pAPIDLLsetMultiTextureBlend = APIDLLsetMultiTextureBlend;
  t.pAPIDLLsetSelfIlluminationColor = APIDLLsetSelfIlluminationColor;
  t.pAPIDLLbeginCubeMapRender = APIDLLbeginCubeMapRender;
  t.pAPIDLLendCubeMapRender = APIDLLendCubeMapRender;
  t.pAPIDLLselectCubeTexture = APIDLLselectCubeTexture;
  t.pAPIDLLbeginShadowMapRender = APIDLLbeginShadowMapRender;
  t.pAPIDLLendShadowMapRender = APIDLLendShadowMapRender;
  t.pAPIDLLselectShadowMapTexture = APIDLLselectShadowMapTexture;
  t.pAPIDLLbeginRenderToTexture = APIDLLbeginRenderToTexture;
  t.pAPIDLLendRenderToTexture = APIDLLendRenderToTexture;
  t.pAPIDLLselectRenderTexture = APIDLLselectRenderTexture;
  t.pAPIDLLcopyBackBufferToRenderTexture = APIDLLcopyBackBufferToRenderTexture;
  t.pAPIDLLallocVertexBuffer = APIDLLallocVertexBuffer;
  t.pAPIDLLfreeVertexBuffer = APIDLLfreeVertexBuffer;
  t.pAPIDLLgetVertexBuffer = APIDLLgetVertexBuffer;
  t.pAPIDLLunregisterVertexBuffer = APIDLLunregisterVertexBuffer;
  t.pAPIDLLallocIndexBuffer = APIDLLallocIndexBuffer;
  t.pAPIDLLfreeIndexBuffer = APIDLLfreeIndexBuffer;
  t.pAPIDLLgetIndexBuffer = APIDLLgetIndexBuffer;
  t.pAPIDLLunregisterIndexBuffer = APIDLLunregisterIndexBuffer;
  t.pAPIDLLsetAlphaRef = APIDLLsetAlphaRef;
  t.pAPIDLLsetAlphaCompareFunc = APIDLLsetAlphaCompareFunc;
  t.pAPIDLLsetStencilEnable = APIDLLsetStencilEnable;
  t.pAPIDLLsetStencilPass = APIDLLsetStencilPass;
  t.pAPIDLLsetStencilFunc = APIDLLsetStencilFunc;
  t.pAPIDLLsetSrcBlend = APIDLLsetSrcBlend;
  t.pAPIDLLsetDestBlend = APIDLLsetDestBlend;
  t.pAPIDLLsetZCmpFunc = APIDLLsetZCmpFunc;
  t.pAPIDLLsetMaxSpecularPower = APIDLLsetMaxSpecularPower;
  t.pAPIDLLsetWaterConstants = APIDLLsetWaterConstants;
  t.pAPIDLLdrawSprite = APIDLLdrawSprite;
  t.pAPIDLLdrawSpriteFloat = APIDLLdrawSpriteFloat;
  t.pAPIDLLsetClut = APIDLLsetClut;
  t.pAPIDLLsetMemoryTextureInPlace = APIDLLsetMemoryTextureInPlace;
}

}  // namespace

bool loadDLL(String&) {
  // The reset runs through what the table holds now: nothing at the first load.
  CMini3D::resetTextureCache();
  // Must follow the reset above: on a first load the slots are still null then, so the reset
  // cannot reach a back end that has not been started.
  fillBackEndEntries(gBackEnd);
  isDLLLoaded = 1;
  return true;
}

// Only forgets the entries and does not stop the back end, which is why killAccelerator calls
// pAPIDLLkill first. lastHwnd is kept, so a later initAccelerator with a null window can reuse it.
void unloadDLL() {
  isDLLLoaded = 0;
  APImode = 0;
  gBackEnd = SBackEndEntries();
}

int countBackEndEntries() {
  uintptr_t words[kBackEndEntryCount];
  static_assert(sizeof words == sizeof gBackEnd, "one word per entry");
  // Copying the bytes allows slots of different function types to be tested alike as integers, a
  // null one reading as 0. After loadDLL the count should equal kBackEndFilledEntryCount, after
  // unloadDLL 0.
  std::memcpy(words, &gBackEnd, sizeof words);
  int count = 0;
  for (uintptr_t word : words) count += word != 0 ? 1 : 0;
  return count;
}

bool initAccelerator(void* window, String& error) {
  if (window != nullptr) {
    lastHwnd = window;
  } else {
    window = lastHwnd;
  }
  if (!loadDLL(error)) return false;
  // The back end is given no length, so its message must fit 256 bytes including the terminator.
  // Starting empty keeps error well defined when a step fails without writing a message.
  char szMessage[256] = "";
  // Here 0 means failure. The "always" form is needed because APImode is still 0 during a first
  // start, and callBackEnd would return 0 without calling the entry.
  if (callBackEndAlways(gBackEnd.pAPIDLLinit, szMessage) == 0) {
    error = szMessage;
    return false;
  }
  // Called by name: the card set-up is not one of the device's table calls.
  const SAPICardInfo info = {PIXX, PIXY, bitsPerPixel, gWindowedMode, window};
  // The record is a local variable, so the pointer to it is good only during this call.
  if (APIDLLinitCard(rendererVideoCard, &info, szMessage) == 0) {
    error = szMessage;
    return false;
  }
  return true;
}

// The stop call has to come before unloadDLL: with the slot already null it would be skipped
// without a sign. It runs even while APImode is 0, and its result is ignored, so the table is
// emptied either way.
void killAccelerator() {
  callBackEndAlways(gBackEnd.pAPIDLLkill);
  unloadDLL();
}

void initTextureHeap() {}

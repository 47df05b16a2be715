#include "render/BackEndTable.h"

#include "core/String.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXEntries.h"
#include "platform/gx/GXPrimitives.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/RenderTextures.h"
#include "platform/gx/Texture.h"

#include <cstring>

// Every slot is one pointer, so the table can be counted as a row of pointer-sized words.
static_assert(sizeof(SBackEndEntries) == kBackEndEntryCount * sizeof(void (*)()), "one pointer per entry");

SBackEndEntries gBackEnd = {};
int APImode = 0;

void loadDLL() {
  SBackEndEntries& t = gBackEnd;
  t = SBackEndEntries();
  t.pAPIDLLinit = APIDLLinit;
  t.pAPIDLLkill = APIDLLkill;
  t.pAPIDLLinitCard = APIDLLinitCard;
  t.pAPIDLLtoggle = APIDLLtoggle;
  t.pAPIDLLfinishDMA = APIDLLfinishDMA;
  t.pAPIDLLbeginScene = APIDLLbeginScene;
  t.pAPIDLLendScene = APIDLLendScene;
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
  t.pAPIDLLpolyListD3DL = APIDLLpolyListD3DL;
  t.pAPIDLLpolyListD3DTL = APIDLLpolyListD3DTL;
  t.pAPIDLLpolyList = APIDLLpolyList;
  t.pAPIDLLquadList = APIDLLquadList;
  t.pAPIDLLtriList = APIDLLtriList;
  t.pAPIDLLlineListD3DL = APIDLLlineListD3DL;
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
  t.pAPIDLLenableLighting = APIDLLenableLighting;
  t.pAPIDLLsetOmniLight = APIDLLsetOmniLight;
  t.pAPIDLLsetGlow = APIDLLsetGlow;
  t.pAPIDLLsetMultiTextureBlend = APIDLLsetMultiTextureBlend;
  t.pAPIDLLsetSelfIlluminationColor = APIDLLsetSelfIlluminationColor;
  t.pAPIDLLbeginRenderToTexture = APIDLLbeginRenderToTexture;
  t.pAPIDLLendRenderToTexture = APIDLLendRenderToTexture;
  t.pAPIDLLselectRenderTexture = APIDLLselectRenderTexture;
  t.pAPIDLLcopyBackBufferToRenderTexture = APIDLLcopyBackBufferToRenderTexture;
  t.pAPIDLLsetAlphaRef = APIDLLsetAlphaRef;
  t.pAPIDLLsetAlphaCompareFunc = APIDLLsetAlphaCompareFunc;
  t.pAPIDLLsetSrcBlend = APIDLLsetSrcBlend;
  t.pAPIDLLsetDestBlend = APIDLLsetDestBlend;
  t.pAPIDLLsetZCmpFunc = APIDLLsetZCmpFunc;
  t.pAPIDLLsetMaxSpecularPower = APIDLLsetMaxSpecularPower;
  t.pAPIDLLdrawSprite = APIDLLdrawSprite;
  t.pAPIDLLdrawSpriteFloat = APIDLLdrawSpriteFloat;
  t.pAPIDLLsetClut = APIDLLsetClut;
  t.pAPIDLLsetMemoryTextureInPlace = APIDLLsetMemoryTextureInPlace;
}

void unloadDLL() { gBackEnd = SBackEndEntries(); }

int countBackEndEntries() {
  uintptr_t words[kBackEndEntryCount];
  static_assert(sizeof words == sizeof gBackEnd, "one word per entry");
  std::memcpy(words, &gBackEnd, sizeof words);
  int count = 0;
  for (uintptr_t word : words) count += word != 0 ? 1 : 0;
  return count;
}

bool initAccelerator(void* window, String& error) {
  // The console has one screen, so there is no window to remember.
  (void)window;
  loadDLL();
  if (callBackEndAlways(gBackEnd.pAPIDLLinit) == 0) {
    error = "The graphics back end did not start";
    return false;
  }
  // The card answers with any non-zero value on success (this back end's is -1) and leaves
  // its message in the buffer either way.
  char szMessage[256] = "";
  if (callBackEndAlways(gBackEnd.pAPIDLLinitCard, PIXX, PIXY, szMessage) == 0) {
    error = szMessage[0] != 0 ? szMessage : "The video card did not start";
    return false;
  }
  return true;
}

void killAccelerator() {
  callBackEndAlways(gBackEnd.pAPIDLLkill);
  unloadDLL();
}

void initTextureHeap() {}

#include "render/BackEndTable.h"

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
bool gBackEndActive = false;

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
  gBackEndActive = true;
}

void unloadDLL() {
  gBackEndActive = false;
  gBackEnd = SBackEndEntries();
}

int countBackEndEntries() {
  uintptr_t words[kBackEndEntryCount];
  static_assert(sizeof words == sizeof gBackEnd, "one word per entry");
  std::memcpy(words, &gBackEnd, sizeof words);
  int count = 0;
  for (uintptr_t word : words) count += word != 0 ? 1 : 0;
  return count;
}

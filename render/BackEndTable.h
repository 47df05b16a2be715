// The render device's table of back-end entries. The device never calls the graphics back
// end by name (apart from the card set-up and the material selection): it keeps one pointer
// per back-end operation and calls through it only when the pointer is set
// (callBackEndAlways), and for most operations only while the back end is active as well
// (callBackEnd, APImode). loadDLL fills the table; initAccelerator loads it and starts the
// back end, killAccelerator stops the back end and empties the table.
#pragma once

#include <cstdint>
#include <utility>

class CVertexDesc;
class String;
struct SViewStack;
struct SAPITexture;
struct SAPITextureFormat;
struct SD3DLVertex;

// A slot whose entry's argument list this program does not know. Such slots stay empty on
// this console, so nothing can call through them with the wrong arguments.
typedef void (*PFNAPIDLLUnknown)();

// The card record the device hands to the back end's card set-up.
struct SAPICardInfo {
  int nWidth;         // PIXX
  int nHeight;        // PIXY
  int nBitsPerPixel;  // bitsPerPixel
  int nWindowed;      // gWindowedMode
  void* poWindow;
};

// The table, in the back end's order. Loading fills 90 entries; the 20 this console has no
// operation for stay empty (their type says so where the argument list is unknown).
struct SBackEndEntries {
  int (*pAPIDLLinit)(char* message);
  int (*pAPIDLLkill)();
  int (*pAPIDLLinitCard)(int card, const SAPICardInfo* info, char* message);
  int (*pAPIDLLtoggle)();
  int (*pAPIDLLfinishDMA)();
  PFNAPIDLLUnknown pAPIDLLsetMotionBlur;
  int (*pAPIDLLbeginScene)();
  int (*pAPIDLLendScene)();
  int (*pAPIDLLlockFrame)();
  int (*pAPIDLLunlockFrame)();
  int (*pAPIDLLallocateTexture)(const SAPITextureFormat* format, int mode);
  int (*pAPIDLLregisterTexture)(int handle, uint8_t* data);
  int (*pAPIDLLunregisterTexture)(int handle);
  int (*pAPIDLLuploadTexture)(int handle, const SAPITexture* texture);
  int (*pAPIDLLselectTexture)(int handle, int stage);
  int (*pAPIDLLfreeTexture)(int handle);
  int (*pAPIDLLclear)(int flags, uint32_t colour);
  void (*pAPIDLLsetViewport)(int x, int y, int width, int height);
  void (*pAPIDLLsetProjection)(int kind, float xScale, float yScale, float nearZ, float farZ);
  int (*pAPIDLLsetOpacity)(float alpha);
  void (*pAPIDLLsetColorWriteEnable)(int mask);
  int (*pAPIDLLsetConstantColor)(float a, float r, float g, float b);
  int (*pAPIDLLsetAmbientLightColor)(float r, float g, float b);
  int (*pAPIDLLsetLightColor)(int light, float r, float g, float b);
  int (*pAPIDLLsetTransform)(const SViewStack* level);
  int (*pAPIDLLsetTextureTransform)(const float* matrix, int slot);
  int (*pAPIDLLpolyListV)(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                          int flags);
  int (*pAPIDLLpolyListBasis)(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                              int flags);
  PFNAPIDLLUnknown pAPIDLLpolyListBone;
  int (*pAPIDLLcreateDynamicMeshBasis)();
  int (*pAPIDLLrenderDynamicMeshBasis)();
  int (*pAPIDLLpolyListStencil)();
  void (*pAPIDLLsetMatrixPalette)();
  void (*pAPIDLLsetLastMatrixPalette)();
  int (*pAPIDLLpolyListD3DL)(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                             int flags);
  int (*pAPIDLLpolyListD3DTL)(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                              int flags);
  int (*pAPIDLLpolyList)(const CVertexDesc* desc, const void* vertices, int vertexCount, const uint16_t* indices,
                         int triangleCount, int flags);
  int (*pAPIDLLquadList)(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags);
  int (*pAPIDLLtriList)(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags);
  int (*pAPIDLLdotListD3DL)();
  int (*pAPIDLLdotListD3DTL)();
  int (*pAPIDLLlineListD3DL)(const SD3DLVertex* vertices, int vertexCount, int flags, bool strip);
  int (*pAPIDLLlineListD3DTL)();
  void (*pAPIDLLsetLineThickness)(float width);
  int (*pAPIDLLresetTextureCache)();
  void (*pAPIDLLcreateSpecialTextures)();
  void (*pAPIDLLfreeSpecialTextures)();
  int (*pAPIDLLenableCulling)(int mode);
  int (*pAPIDLLenableClipping)(bool enable);
  void (*pAPIDLLdisableTextureStage)(int stage);
  void (*pAPIDLLinvalidateTextureStage)(int stage);
  int (*pAPIDLLsetTextureClamp)(int flags, int stage);
  int (*pAPIDLLsetFog)(float r, float g, float b, float start, float end, float maximum);
  int (*pAPIDLLsetFillMode)(int mode);
  int (*pAPIDLLenableLighting)(int enable);
  int (*pAPIDLLsetOmniLight)(float radius, float r, float g, float b);
  int (*pAPIDLLsetGlow)(float strength);
  int (*pAPIDLLdrawPixels)();
  int (*pAPIDLLsetMultiTextureBlend)(int mode);
  int (*pAPIDLLsetSelfIlluminationColor)(float r, float g, float b);
  int (*pAPIDLLbeginCubeMapRender)();
  int (*pAPIDLLendCubeMapRender)();
  int (*pAPIDLLselectCubeTexture)(int handle, int stage);
  int (*pAPIDLLbeginShadowMapRender)();
  int (*pAPIDLLendShadowMapRender)();
  int (*pAPIDLLselectShadowMapTexture)(int stage);
  PFNAPIDLLUnknown pAPIDLLgetShadowMapTextureHandle;
  PFNAPIDLLUnknown pAPIDLLgetRenderTextureHandle;
  PFNAPIDLLUnknown pAPIDLLcopyDepthToTexture;
  PFNAPIDLLUnknown pAPIDLLselectDepthTexture;
  PFNAPIDLLUnknown pAPIDLLbeginShadowCubeRender;
  int (*pAPIDLLendShadowCubeRender)();
  PFNAPIDLLUnknown pAPIDLLselectShadowCubeTexture;
  PFNAPIDLLUnknown pAPIDLLtransferDataToVolume;
  PFNAPIDLLUnknown pAPIDLLselectVolumeTexture;
  int (*pAPIDLLbeginRenderToTexture)(int number, int flags);
  int (*pAPIDLLendRenderToTexture)();
  int (*pAPIDLLselectRenderTexture)(int number, int stage);
  int (*pAPIDLLcopyBackBufferToRenderTexture)(int number, float x0, float y0, float x1, float y1, int blend);
  PFNAPIDLLUnknown pAPIDLLselectDynamicTexture;
  PFNAPIDLLUnknown pAPIDLLbeginUpdateDynamicTexture;
  PFNAPIDLLUnknown pAPIDLLendUpdateDynamicTexture;
  int (*pAPIDLLallocVertexBuffer)();
  int (*pAPIDLLfreeVertexBuffer)();
  int (*pAPIDLLgetVertexBuffer)();
  int (*pAPIDLLunregisterVertexBuffer)();
  int (*pAPIDLLallocIndexBuffer)();
  int (*pAPIDLLfreeIndexBuffer)();
  int (*pAPIDLLgetIndexBuffer)();
  int (*pAPIDLLunregisterIndexBuffer)();
  int (*pAPIDLLsetAlphaRef)(int reference);
  int (*pAPIDLLsetAlphaCompareFunc)(int function);
  int (*pAPIDLLsetStencilEnable)();
  int (*pAPIDLLsetStencilPass)();
  int (*pAPIDLLsetStencilFunc)();
  int (*pAPIDLLsetSrcBlend)(int factor);
  int (*pAPIDLLsetDestBlend)(int factor);
  int (*pAPIDLLsetZCmpFunc)(int function);
  int (*pAPIDLLsetMaxSpecularPower)(float power);
  int (*pAPIDLLsetWaterConstants)();
  PFNAPIDLLUnknown pAPIDLLsetDepthBias;
  void (*pAPIDLLsetShaderGPRAllocation)(int registers);
  PFNAPIDLLUnknown pAPIDLLsetShaderConstant;
  int (*pAPIDLLsetTextureFilterMode)(int mode, int stage);
  void (*pAPIDLLdrawSprite)(const int* source, const int* destination, int flags);
  void (*pAPIDLLdrawSpriteFloat)(const float* source, const float* destination, int flags);
  void (*pAPIDLLsetClut)(int colourCount, int ignored, const uint32_t* colours);
  void (*pAPIDLLsetMemoryTextureInPlace)(int ignored, void* data, int width, int height);
  void (*pAPIDLLsetCustomClipPlaneEnable)(int plane, bool enable);
  void (*pAPIDLLsetCustomClipPlane)(int plane, const float* normal, float distance);
};

const int kBackEndEntryCount = 110;

const int kBackEndFilledEntryCount = 90;

// The device's table, all empty until loadDLL.
extern SBackEndEntries gBackEnd;
// Non-zero while the back end is active: set to 1 by the render device once initAccelerator
// succeeded, 0 after unloading.
extern int APImode;
// 1 once the table is filled, 0 after unloading.
extern uint8_t isDLLLoaded;
// The last window handle given to initAccelerator.
extern void* lastHwnd;
// The video card number handed to the back end's card set-up.
extern int rendererVideoCard;
// The device's windowed-mode value, handed on in the card record.
extern int gWindowedMode;
extern int bitsPerPixel;

// Resets the texture cache (through what the table held), then fills the table. Always
// true; the error is not written.
bool loadDLL(String& error);
// Empties all 110 entries and clears isDLLLoaded and APImode.
void unloadDLL();
// How many of the table's pointers are set.
int countBackEndEntries();

// Loads the table and starts the back end and its video card (a null window: the last one
// given). False with the back end's message in error when a step fails.
bool initAccelerator(void* window, String& error);
// Stops the back end (pAPIDLLkill) and empties the table.
void killAccelerator();
// The texture system's heap, once the back end runs: nothing to set up.
void initTextureHeap();

// Calls the entry when it is set, whether the back end runs or not ("always" operations);
// otherwise nothing happens and the result is the result type's zero.
template <typename R, typename... P, typename... A>
R callBackEndAlways(R (*entry)(P...), A&&... args) {
  if (entry == nullptr) return R();
  return entry(std::forward<A>(args)...);
}

// Calls the entry when it is set and the back end runs (APImode).
template <typename R, typename... P, typename... A>
R callBackEnd(R (*entry)(P...), A&&... args) {
  if (APImode == 0) return R();
  return callBackEndAlways(entry, std::forward<A>(args)...);
}

// The render device's table of back-end entries. The device never calls the graphics back
// end by name: it keeps one pointer per back-end operation and calls through it only when
// the pointer is set (callBackEndAlways), and for most operations only while the back end
// runs as well (callBackEnd, APImode). loadDLL fills the table; initAccelerator loads it
// and starts the back end, killAccelerator stops the back end and empties the table.
#pragma once

#include <cstdint>
#include <utility>

class CVertexDesc;
class String;
struct SViewStack;
struct SAPITexture;
struct SAPITextureFormat;
struct SD3DLVertex;

// A slot whose entry's argument list this program does not know. Such slots stay empty,
// so nothing can call through them with the wrong arguments.
typedef void (*PFNAPIDLLUnknown)();

struct SBackEndEntries {
  // Entries the back end provides, in the device's order.
  int (*pAPIDLLinit)();
  int (*pAPIDLLkill)();
  int (*pAPIDLLinitCard)(int, int, char* errorText);
  int (*pAPIDLLtoggle)();
  int (*pAPIDLLfinishDMA)();
  int (*pAPIDLLbeginScene)();
  int (*pAPIDLLendScene)();
  int (*pAPIDLLallocateTexture)(const SAPITextureFormat* format, int noAllocation);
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
  int (*pAPIDLLpolyListD3DL)(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                             int flags);
  int (*pAPIDLLpolyListD3DTL)(const void* vertices, int vertexCount, const uint16_t* indices, int triangleCount,
                              int flags);
  int (*pAPIDLLpolyList)(const CVertexDesc* desc, const void* vertices, int vertexCount, const uint16_t* indices,
                         int triangleCount, int flags);
  int (*pAPIDLLquadList)(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags);
  int (*pAPIDLLtriList)(const CVertexDesc* desc, const void* vertices, int vertexCount, int flags);
  int (*pAPIDLLlineListD3DL)(const SD3DLVertex* vertices, int vertexCount, int flags, bool strip);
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
  int (*pAPIDLLenableLighting)(int enable);
  int (*pAPIDLLsetOmniLight)(float radius, float r, float g, float b);
  int (*pAPIDLLsetGlow)(float strength);
  int (*pAPIDLLsetMultiTextureBlend)(int mode);
  int (*pAPIDLLsetSelfIlluminationColor)(float r, float g, float b);
  int (*pAPIDLLbeginRenderToTexture)(int slot, int flags);
  int (*pAPIDLLendRenderToTexture)();
  int (*pAPIDLLselectRenderTexture)(int slot, int stage);
  int (*pAPIDLLcopyBackBufferToRenderTexture)(int slot, float x0, float y0, float x1, float y1);
  int (*pAPIDLLsetAlphaRef)(int reference);
  int (*pAPIDLLsetAlphaCompareFunc)(int function);
  int (*pAPIDLLsetSrcBlend)(int factor);
  int (*pAPIDLLsetDestBlend)(int factor);
  int (*pAPIDLLsetZCmpFunc)(int function);
  int (*pAPIDLLsetMaxSpecularPower)(float power);
  void (*pAPIDLLdrawSprite)(const int* source, const int* destination, int flags);
  void (*pAPIDLLdrawSpriteFloat)(const float* source, const float* destination, int flags);
  void (*pAPIDLLsetClut)(int colourCount, int ignored, const uint32_t* colours);
  void (*pAPIDLLsetMemoryTextureInPlace)(int ignored, void* data, int width, int height);

  // Operations the back end does not perform. Where the device calls one, the slot has its
  // argument list and stays empty; the others' argument lists are not known here. The
  // device skips empty slots, and skipping an operation that would do nothing changes
  // nothing.
  PFNAPIDLLUnknown pAPIDLLlockFrame;
  PFNAPIDLLUnknown pAPIDLLunlockFrame;
  PFNAPIDLLUnknown pAPIDLLcreateDynamicMeshBasis;
  PFNAPIDLLUnknown pAPIDLLrenderDynamicMeshBasis;
  PFNAPIDLLUnknown pAPIDLLpolyListStencil;
  PFNAPIDLLUnknown pAPIDLLsetMatrixPalette;
  PFNAPIDLLUnknown pAPIDLLsetLastMatrixPalette;
  PFNAPIDLLUnknown pAPIDLLdotListD3DL;
  PFNAPIDLLUnknown pAPIDLLdotListD3DTL;
  PFNAPIDLLUnknown pAPIDLLlineListD3DTL;
  void (*pAPIDLLsetFillMode)(int mode);
  PFNAPIDLLUnknown pAPIDLLdrawPixels;
  PFNAPIDLLUnknown pAPIDLLbeginCubeMapRender;
  PFNAPIDLLUnknown pAPIDLLendCubeMapRender;
  PFNAPIDLLUnknown pAPIDLLselectCubeTexture;
  PFNAPIDLLUnknown pAPIDLLbeginShadowMapRender;
  PFNAPIDLLUnknown pAPIDLLendShadowMapRender;
  PFNAPIDLLUnknown pAPIDLLselectShadowMapTexture;
  PFNAPIDLLUnknown pAPIDLLsetStencilEnable;
  PFNAPIDLLUnknown pAPIDLLsetStencilPass;
  PFNAPIDLLUnknown pAPIDLLsetStencilFunc;
  PFNAPIDLLUnknown pAPIDLLallocVertexBuffer;
  PFNAPIDLLUnknown pAPIDLLfreeVertexBuffer;
  PFNAPIDLLUnknown pAPIDLLunregisterVertexBuffer;
  PFNAPIDLLUnknown pAPIDLLallocIndexBuffer;
  PFNAPIDLLUnknown pAPIDLLfreeIndexBuffer;
  PFNAPIDLLUnknown pAPIDLLunregisterIndexBuffer;
  PFNAPIDLLUnknown pAPIDLLsetWaterConstants;
  PFNAPIDLLUnknown pAPIDLLgetVertexBuffer;
  PFNAPIDLLUnknown pAPIDLLgetIndexBuffer;

  // Operations this back end has no entry for at all.
  PFNAPIDLLUnknown pAPIDLLsetMotionBlur;
  PFNAPIDLLUnknown pAPIDLLpolyListBone;
  PFNAPIDLLUnknown pAPIDLLgetShadowMapTextureHandle;
  PFNAPIDLLUnknown pAPIDLLgetRenderTextureHandle;
  PFNAPIDLLUnknown pAPIDLLcopyDepthToTexture;
  PFNAPIDLLUnknown pAPIDLLselectDepthTexture;
  PFNAPIDLLUnknown pAPIDLLbeginShadowCubeRender;
  PFNAPIDLLUnknown pAPIDLLendShadowCubeRender;
  PFNAPIDLLUnknown pAPIDLLselectShadowCubeTexture;
  PFNAPIDLLUnknown pAPIDLLtransferDataToVolume;
  PFNAPIDLLUnknown pAPIDLLselectVolumeTexture;
  PFNAPIDLLUnknown pAPIDLLselectDynamicTexture;
  PFNAPIDLLUnknown pAPIDLLbeginUpdateDynamicTexture;
  PFNAPIDLLUnknown pAPIDLLendUpdateDynamicTexture;
  PFNAPIDLLUnknown pAPIDLLsetDepthBias;
  void (*pAPIDLLsetShaderGPRAllocation)(int registers);
  PFNAPIDLLUnknown pAPIDLLsetShaderConstant;
  PFNAPIDLLUnknown pAPIDLLsetTextureFilterMode;
  void (*pAPIDLLsetCustomClipPlaneEnable)(int plane, bool enable);
  void (*pAPIDLLsetCustomClipPlane)(int plane, const float* normal, float distance);
};

const int kBackEndEntryCount = 110;

// The device's table, all empty until loadDLL.
extern SBackEndEntries gBackEnd;
// 1 while the back end runs (from a successful CMini3D::setAcceleration until
// restoreVideoMode), else 0.
extern int APImode;

// Fills the table with the graphics back end's entries; the back end is not started.
void loadDLL();
// Empties the table.
void unloadDLL();
// How many of the table's pointers are set.
int countBackEndEntries();

// Loads the table and starts the back end and its video card (the window: null for the
// last one given). False with the back end's message in error when a step fails; the
// table is then left loaded.
bool initAccelerator(void* window, String& error);
// Stops the back end and empties the table.
void killAccelerator();
// The texture system's heap, once the back end runs. This texture system keeps its
// images in the general heaps, so there is nothing further to set up.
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

// The back end's setting entries for the render device: they translate the device's
// numbering into processor values and store them; setRenderStates sends them with the
// next draw (the culling, clipping, colour-write and alpha-test entries send at once).
// Colour components are clamped to 0..1, scaled by 255 and truncated.
#pragma once

// Copies "You should not call initCard on the GC if you can avoid it." into the buffer
// when one is given (the caller's buffer holds it). Returns -1.
struct SAPICardInfo;

int APIDLLinitCard(int card, const SAPICardInfo* info, char* errorText);
// Marks where a scene or pass begins in the frame (the processor's trace shows it).
void APIDLLtraceNote(const char* text);
int APIDLLsetOpacity(float alpha);
// Colour writes only when bits 1, 2 and 3 are all set; alpha writes with bit 0.
void APIDLLsetColorWriteEnable(int mask);
int APIDLLsetAmbientLightColor(float r, float g, float b);
// 0 for a light outside 0 to 4.
int APIDLLsetLightColor(int light, float r, float g, float b);
int APIDLLsetSelfIlluminationColor(float r, float g, float b);
// 0 back faces, 1 front faces, 2 none; other values change nothing.
int APIDLLenableCulling(int mode);
int APIDLLenableClipping(bool enable);
// A maximum above 0 turns fog on from start to end / maximum; otherwise fog is off.
int APIDLLsetFog(float r, float g, float b, float start, float end, float maximum);
// Colours above 1 are halved and the light doubled in the program.
int APIDLLsetOmniLight(float radius, float r, float g, float b);
int APIDLLsetGlow(float strength);
// 1 greater or equal, 2 less, 3 less or equal, 4 equal, anything else greater.
int APIDLLsetAlphaCompareFunc(int function);
// 1 one, 2 zero, anything else source alpha.
int APIDLLsetSrcBlend(int factor);
// 1 one, 2 source colour, 3 inverse source colour, 4 zero, 5 one subtracting, 6 source
// alpha, anything else inverse source alpha.
int APIDLLsetDestBlend(int factor);
// 0 less, 1 less or equal, 4 greater or equal; others change nothing. Returns -1.
int APIDLLsetZCmpFunc(int function);
int APIDLLsetMaxSpecularPower(float power);

// Operations this console answers with a constant and nothing else.
int APIDLLlockFrame();
int APIDLLunlockFrame();
int APIDLLcreateDynamicMeshBasis();
int APIDLLrenderDynamicMeshBasis();
int APIDLLpolyListStencil();
void APIDLLsetMatrixPalette();
void APIDLLsetLastMatrixPalette();
int APIDLLdotListD3DL();
int APIDLLdotListD3DTL();
int APIDLLlineListD3DTL();
int APIDLLsetFillMode(int mode);
int APIDLLdrawPixels();
int APIDLLbeginCubeMapRender();
int APIDLLendCubeMapRender();
int APIDLLselectCubeTexture(int handle, int stage);
int APIDLLbeginShadowMapRender();
int APIDLLendShadowMapRender();
int APIDLLselectShadowMapTexture(int stage);
int APIDLLallocVertexBuffer();
int APIDLLfreeVertexBuffer();
int APIDLLgetVertexBuffer();
int APIDLLunregisterVertexBuffer();
int APIDLLallocIndexBuffer();
int APIDLLfreeIndexBuffer();
int APIDLLgetIndexBuffer();
int APIDLLunregisterIndexBuffer();
int APIDLLsetStencilEnable();
int APIDLLsetStencilPass();
int APIDLLsetStencilFunc();
int APIDLLsetWaterConstants();

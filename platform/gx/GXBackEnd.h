// Private to the graphics back end (platform/gx): the state its units share. There is one
// back end and no objects; each value is defined in the unit that owns it (named at each
// group). Only the back end and its tests include this.
#pragma once

#include "sdk/gx/GX.h"

#include <atomic>
#include <cstdint>

class CTexture;

const int kNumTextureStages = 40;
const int kNumTexMaps = 8;
const uint8_t kNoTexMap = 255;
const int kMaxDirectionalLights = 5;

// Device, frames and presentation (GXDevice.cpp) -------------------------------------------
extern int PIXX, PIXY;
extern float efbSizeX, efbSizeY;
extern float efbSizeXNormal, efbSizeYNormal, efbSizeXOversized, efbSizeYOversized;
extern int EFBX, EFBY;
extern float scaleX, scaleY, screenScaleX, screenScaleY;
extern int windowX1, windowY1, pixelsX, pixelsY;
extern int logicalWinX1, logicalWinY1, logicalWinXS, logicalWinYS;
extern float zMin, zMax;
extern int desiredProjectionMode;  // 1 orthographic, 0 perspective
extern Mtx44 perspectiveProjectionMatrix, orthoProjectionMatrix, screenSpaceOrthoProjectionMatrix;
// Entry 0: world to view; entry 1: the fixed screen-space matrix.
extern Mtx posMatrix[2];
extern Mtx nrmMatrix[2];
extern bool reloadMatrices;
extern bool forceStateChanges;
extern OSMutex renderMutex;
extern int enableVSync;
extern int currentFrameNumber;
// The last frame the processor has finished (-1: none yet). Written by the breakpoint
// callback, read on the presenting thread.
extern std::atomic<int> lastFrameRendered;

// Render-state settings and remembered decisions (GXRenderStates.cpp) -----------------------
extern int srcBlend, destBlend, blendMode;  // GXBlendFactor, GXBlendFactor, GXBlendMode
extern int zCompare;                        // GXCompare
extern GXColor fogColor;
extern float fogMin, fogMax;
extern bool enableFog, fogModeChanged;
extern bool enableLighting;
extern int glowStrength;            // 0 to 255
extern int omniLightScaleFactor;    // 0 or 1
extern int multiTextureBlendMode;
extern bool forceZBufferOff;
extern bool directSkeletalPosNormMode;
extern int gLastAlphaCompareFunc;  // GXCompare
extern int lastAlphaRef;

// Texture environment program and lighting (GXTevProgram.cpp) -------------------------------
extern float directionalLightVector[kMaxDirectionalLights][3];
extern float lightR[kMaxDirectionalLights], lightG[kMaxDirectionalLights], lightB[kMaxDirectionalLights];
extern GXColor directionalLightColor[kMaxDirectionalLights];
extern uint32_t directionalLightsChanged;
extern float specularShininess;
extern float omniLightColorR, omniLightColorG, omniLightColorB;  // 0 to 255
extern float omniRadius;
extern GXColor ambientLightColor, selfIlluminationColor, constantColor;
extern bool gUsePlanarReflectionUVMapping;
extern Mtx texMat3x4, planarTexMat3x4;
extern float falloffTexMat2x4[2][4];

// Texture stages (Texture.cpp) ---------------------------------------------------------------
extern CTexture* desiredTexture[kNumTextureStages];
extern uint8_t clampModeS[kNumTextureStages], clampModeT[kNumTextureStages];  // GXTexWrapMode
extern uint8_t textureStageMapID[kNumTextureStages];
extern CTexture* lastTexture[kNumTexMaps];
extern bool clampModeChanged;
extern float texMat2x4[3][2][4];
extern int curRenderTextureSlot;  // -1: drawing to the screen

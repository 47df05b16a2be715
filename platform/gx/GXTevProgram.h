// The texture environment program and lighting: the steps of setRenderStates that turn
// the stages selected for a draw into texture-coordinate generators, TEV stages, light
// objects and colour channels, and the texture matrices of the projected light, the
// planar reflection and the sphere map.
#pragma once

#include "platform/gx/GXBackEnd.h"

#include <cstdint>

// What the state selection decided for one draw.
struct SStageSelection {
  bool abUsed[kNumTextureStages];
  int nFlags;              // render flags after the depth override
  int nMode;               // multi-texture blend mode
  int nVertexType;
  uint32_t nVertexFlags;
  bool bPrelit;
  bool bGobo;              // projected light
  bool bDetail;            // stage 12 or 20
  bool bSpecular;          // stage 6
  bool bVertexAlpha;
  bool bLightingChannel;
  bool bForce;
};

// The generators and their count, then the TEV stages and their count. More than eight
// generators is fatal "Too many tex coord gens!".
void sendTexCoordGensAndTevProgram(const SStageSelection& selection);
// Changed light objects, then the channel controls and count when an input changed.
void sendLightsAndChannels(const SStageSelection& selection);
// Ambient and material colours of both channels and TEV constant 0, when changed.
void sendChannelColors(const SStageSelection& selection);
// The generator count of the last program sent.
int texCoordGenCount();
// Forgets what was sent, so that everything goes out again.
void resetTevProgramState();

// Load texture matrix 1 (projected light) or 3 (planar reflection); return the slot.
int loadGoboMatrix();
int loadPlanarReflectionMatrix();
// out = a x b, 4 by 4, row-major; out may not alias a or b.
void matrixMult(float out[4][4], const float a[4][4], const float b[4][4]);

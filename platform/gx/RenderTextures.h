// The special render textures: one render target per entry of the device's special
// texture table, the save area that keeps the corner of the frame a render target draws
// over, and the half-size copy of the back buffer. Their texels share one pool.
#pragma once

class CTexture;

const int kNumRenderTextures = 16;
extern CTexture specialRenderTextureList[kNumRenderTextures];
extern int renderTextureCount;
extern int frameBufferSaveTextureSlot;  // -1: none
extern int backBufferAsRenderTexture;   // -1: none

// Drops any earlier set and makes the textures of gSpecialTextures. More than 14 entries,
// or no memory, is fatal.
void APIDLLcreateSpecialTextures();
void APIDLLfreeSpecialTextures();
// 1, or 0 for a slot outside the special textures or a stage without a map.
int APIDLLselectRenderTexture(int slot, int stage);
// Draws go into the target from here (without depth) until the end. Flag bit 1 draws the
// target's current content first. 1, or 0 for a bad slot.
int APIDLLbeginRenderToTexture(int slot, int flags);
int APIDLLendRenderToTexture();
// The logical rectangle of the screen, scaled into the target. 1, or 0 for a bad slot.
// The blend mode is not used.
int APIDLLcopyBackBufferToRenderTexture(int slot, float x0, float y0, float x1, float y1, int blend);

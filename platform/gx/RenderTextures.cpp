/*
 * Manages textures that are rendered to by drawing in the corner of the frame buffer and copying
 * it out. APIDLLcreateSpecialTextures sets up the table's textures plus two internal ones, all in
 * one memory pool. APIDLLbeginRenderToTexture saves the corner, drawing happens there, and
 * APIDLLendRenderToTexture copies the result out and draws the saved corner back. There is a
 * single save texture and a single current slot, so begin and end pairs cannot nest.
 * APIDLLcopyBackBufferToRenderTexture runs such a pair itself.
 */
#include "platform/gx/RenderTextures.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "platform/gx/GXBackEnd.h"
#include "platform/gx/GXDevice.h"
#include "platform/gx/GXPrimitives.h"
#include "platform/gx/GXRenderStates.h"
#include "platform/gx/Texture.h"
#include "render/Mini3D.h"
#include "render/SpecialTextures.h"

#include <cstring>

CTexture specialRenderTextureList[kNumRenderTextures];
int renderTextureCount = 0;
int frameBufferSaveTextureSlot = -1;
int backBufferAsRenderTexture = -1;

namespace {

void* renderTexturePoolPtr = nullptr;

// Clears the entry without freeing anything, so an old texture object must be released first. The
// image pointer stays null until the pool has been divided up.
void setUp(CTexture& texture, int width, int height, int type) {
  memset(&texture, 0, sizeof texture);
  texture.m_nWidth = static_cast<uint16_t>(width);
  texture.m_nHeight = static_cast<uint16_t>(height);
  texture.m_nType = type;
  int format = textureFormatOfType(type);
  texture.m_nDataSize = static_cast<int>(GXGetTexBufferSize(texture.m_nWidth, texture.m_nHeight, format, 0, 0));
  texture.m_poTexObj = static_cast<GXTexObj*>(ourMalloc2(sizeof(GXTexObj)));
  if (texture.m_poTexObj == nullptr) GTFO("Out of memory");
}

// Must run after m_poImage is assigned, because the texture object records the image address.
void initObject(CTexture& texture, bool nearest) {
  GXInitTexObj(texture.m_poTexObj, texture.m_poImage, texture.m_nWidth, texture.m_nHeight,
               static_cast<GXTexFmt>(textureFormatOfType(texture.m_nType)), GX_CLAMP, GX_CLAMP, 0);
  GXTexFilter filter = nearest ? GX_NEAR : GX_LINEAR;
  GXInitTexObjLOD(texture.m_poTexObj, filter, filter, 0.0f, 0.0f, 0.0f, 0, 0, GX_ANISO_1);
}

// Keeps callers away from the two internal textures behind the table's, and rejects slots before
// creation, when renderTextureCount is 0.
bool specialSlot(int slot) { return slot >= 0 && slot < gSpecialTextures.m_nCount && slot < renderTextureCount; }

// The vertical filter meant for the display copy would blend neighbouring lines into a texture
// copy.
void copyFilterOff() { GXSetCopyFilter(0, nullptr, 0, nullptr); }

void copyFilterBack() {
  const GXRenderModeObj* mode = getGXRenderModeObj();
  GXSetCopyFilter(mode->aa, mode->sample_pattern, 1, mode->vfilter);
}

// Copies from the top left corner of the frame buffer; clear also resets the copied area once it
// has been read.
void copyInto(CTexture& texture, int width, int height, bool clear) {
  GXSetTexCopySrc(0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  GXSetTexCopyDst(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                  static_cast<GXTexFmt>(textureFormatOfType(texture.m_nType)), 0);
  GXCopyTex(texture.m_poImage, clear ? 1 : 0);
}

// A white, unlit quad of a texture over the logical rectangle; the device's colour and
// lighting come back afterwards.
void drawTexture(CTexture& texture, float width, float height, float s0, float t0, float s1, float t1) {
  APIDLLsetConstantColor(1.0f, 1.0f, 1.0f, 1.0f);
  APIDLLenableLighting(0);
  setRenderStates(0, kWiiVertexPrelit, nullptr);
  // The depth lies just inside zMax, so the quad is not cut off at the far end of the range.
  renderQuad(0.0f, 0.0f, width, height, 0.99999f * zMax, s0, t0, s1, t1, &texture);
  CMini3D::setARGB(CMini3D::constantColorARGB);
  APIDLLenableLighting(CMini3D::useLighting != 0);
}

}  // namespace

void APIDLLfreeSpecialTextures() {
  // The processor writes the render textures' memory when it reaches their copies: it has
  // reached every one before that memory goes back to the heap.
  if (renderTexturePoolPtr != nullptr && GXGetCPUFifo() != nullptr) GXDrawDone();
  ourFree(renderTexturePoolPtr);
  renderTexturePoolPtr = nullptr;
  for (int i = 0; i < renderTextureCount; ++i) {
    // List entries are reused at the same addresses, so a pointer left here would match whatever
    // texture is set up there next.
    for (CTexture*& bound : lastTexture) {
      if (bound == &specialRenderTextureList[i]) bound = nullptr;
    }
    for (CTexture*& wanted : desiredTexture) {
      if (wanted == &specialRenderTextureList[i]) wanted = nullptr;
    }
    specialRenderTextureList[i].freeObjects();
    memset(&specialRenderTextureList[i], 0, sizeof specialRenderTextureList[i]);
  }
  renderTextureCount = 0;
  curRenderTextureSlot = -1;
  frameBufferSaveTextureSlot = -1;
  backBufferAsRenderTexture = -1;
}

void APIDLLcreateSpecialTextures() {
  APIDLLfreeSpecialTextures();
  memset(gSpecialTextures.m_anCounters, 0, sizeof gSpecialTextures.m_anCounters);
  int count = gSpecialTextures.m_nCount;
  // The back end holds two render textures of its own after the table's.
  if (count < 0 || count > kNumRenderTextures - 2) GTFO("Too many special textures: %d", count);
  int maxWidth = 0, maxHeight = 0, specialBytes = 0;
  for (int i = 0; i < count; ++i) {
    setUp(specialRenderTextureList[i], gSpecialTextures.m_anWidth[i], gSpecialTextures.m_anHeight[i], 4);
    if (gSpecialTextures.m_anWidth[i] > maxWidth) maxWidth = gSpecialTextures.m_anWidth[i];
    if (gSpecialTextures.m_anHeight[i] > maxHeight) maxHeight = gSpecialTextures.m_anHeight[i];
    specialBytes += specialRenderTextureList[i].m_nDataSize;
  }
  frameBufferSaveTextureSlot = count;
  backBufferAsRenderTexture = count + 1;
  renderTextureCount = count + 2;
  CTexture& save = specialRenderTextureList[frameBufferSaveTextureSlot];
  CTexture& back = specialRenderTextureList[backBufferAsRenderTexture];
  // Large enough for the biggest special texture, since it must hold any corner that rendering
  // overwrites. With an empty table it falls back to 8 by 8.
  setUp(save, maxWidth > 0 ? maxWidth : 8, maxHeight > 0 ? maxHeight : 8, 3);
  setUp(back, static_cast<int>(efbSizeXOversized) / 2, static_cast<int>(efbSizeYOversized) / 2, 4);
  // The save texture has memory of its own; behind it the special textures and the back-buffer
  // copy overlap. With 32 KB for save, 128 KB of special textures and 150 KB for back, the pool is
  // 182 KB.
  int poolSize = save.m_nDataSize + (specialBytes > back.m_nDataSize ? specialBytes : back.m_nDataSize);
  renderTexturePoolPtr = ourMemAlign2(64, poolSize);
  if (renderTexturePoolPtr == nullptr) GTFO("Out of memory");
  uint8_t* pool = static_cast<uint8_t*>(renderTexturePoolPtr);
  save.m_poImage = pool;
  // The back-buffer copy shares its memory with the first special textures: it lives only
  // for the copy that reads it back.
  back.m_poImage = pool + save.m_nDataSize;
  uint8_t* next = pool + save.m_nDataSize;
  for (int i = 0; i < count; ++i) {
    specialRenderTextureList[i].m_poImage = next;
    // GX buffer sizes are multiples of 32 bytes, so each image keeps the alignment textures need.
    next += specialRenderTextureList[i].m_nDataSize;
  }
  // The save texture is drawn back unscaled, so it uses nearest filtering to return the pixels
  // unblended.
  for (int i = 0; i < renderTextureCount; ++i) initObject(specialRenderTextureList[i], i == frameBufferSaveTextureSlot);
}

int APIDLLselectRenderTexture(int slot, int stage) {
  // Refuses stages without a texture map too, leaving desiredTexture as it was.
  if (!specialSlot(slot) || stage < 0 || stage >= kNumTextureStages || textureStageMapID[stage] == kNoTexMap) {
    return 0;
  }
  desiredTexture[stage] = &specialRenderTextureList[slot];
  return 1;
}

int APIDLLbeginRenderToTexture(int slot, int flags) {
  if (!specialSlot(slot)) return 0;
  curRenderTextureSlot = slot;
  forceZBufferOff = true;
  CTexture& save = specialRenderTextureList[frameBufferSaveTextureSlot];
  GXFlush();
  copyFilterOff();
  // Saves the area without clearing it, before any drawing for the target can change it.
  copyInto(save, save.m_nWidth, save.m_nHeight, false);
  copyFilterBack();
  CTexture& target = specialRenderTextureList[slot];
  int width = gSpecialTextures.m_anWidth[slot];
  int height = gSpecialTextures.m_anHeight[slot];
  scaleX = static_cast<float>(target.m_nWidth) / static_cast<float>(width);
  scaleY = static_cast<float>(target.m_nHeight) / static_cast<float>(height);
  APIDLLsetViewport(0, 0, width, height);
  // Flag 2 draws the texture's earlier contents first, so that new rendering goes on top of them.
  if (flags & 2) drawTexture(target, static_cast<float>(width), static_cast<float>(height), 0.0f, 0.0f, 1.0f, 1.0f);
  return 1;
}

int APIDLLendRenderToTexture() {
  // Ending with no render open counts as success and changes nothing.
  if (curRenderTextureSlot < 0) return 1;
  CTexture& target = specialRenderTextureList[curRenderTextureSlot];
  GXFlush();
  copyFilterOff();
  // Clears the corner after the copy; the saved pixels are drawn over it below.
  copyInto(target, target.m_nWidth, target.m_nHeight, true);
  copyFilterBack();
  // The copies changed memory the texture unit may have cached. The sync and the invalidation must
  // come before the save texture is sampled.
  GXPixModeSync();
  GXInvalidateTexAll();
  GXFlush();
  // The target state is dropped before the quad is drawn, so the restore uses the screen's scale.
  curRenderTextureSlot = -1;
  forceZBufferOff = false;
  scaleX = screenScaleX;
  scaleY = screenScaleY;
  CTexture& save = specialRenderTextureList[frameBufferSaveTextureSlot];
  drawTexture(save, save.m_nWidth, save.m_nHeight, 0.0f, 0.0f, 1.0f, 1.0f);
  APIDLLsetViewport(0, 0, PIXX, PIXY);
  return 1;
}

int APIDLLcopyBackBufferToRenderTexture(int slot, float x0, float y0, float x1, float y1, int) {
  if (!specialSlot(slot)) return 0;
  CTexture& back = specialRenderTextureList[backBufferAsRenderTexture];
  // The hardware's box filter halves the whole frame.
  GXSetTexCopySrc(0, 0, static_cast<uint16_t>(efbSizeX), static_cast<uint16_t>(efbSizeY));
  // The format is fixed here, while the texture object of back takes its format from type 4, so
  // the two have to agree.
  GXSetTexCopyDst(static_cast<uint16_t>(efbSizeX / 2), static_cast<uint16_t>(efbSizeY / 2), GX_TF_RGB565, 1);
  GXCopyTex(back.m_poImage, 0);
  GXPixModeSync();
  GXInvalidateTexAll();
  GXFlush();
  // Starts only after the frame has been copied, since drawing into the corner would otherwise
  // appear in the copy.
  APIDLLbeginRenderToTexture(slot, 0);
  float halfX = efbSizeX / 2.0f, halfY = efbSizeY / 2.0f;
  // Arguments are in 640 by 480 units. They become texels of the half-size copy, then fractions of
  // back: with halfX 320 and a width of 320, x0 = 160 gives s0 = 0.25.
  float s0 = x0 / 640.0f * halfX / back.m_nWidth, t0 = y0 / 480.0f * halfY / back.m_nHeight;
  float s1 = x1 / 640.0f * halfX / back.m_nWidth, t1 = y1 / 480.0f * halfY / back.m_nHeight;
  drawTexture(back, static_cast<float>(gSpecialTextures.m_anWidth[slot]),
              static_cast<float>(gSpecialTextures.m_anHeight[slot]), s0, t0, s1, t1);
  // The target's image may lie in the memory of back, so it is written only now, after the quad
  // has read the copy.
  APIDLLendRenderToTexture();
  return 1;
}

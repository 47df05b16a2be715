// One texture record of the graphics back end and the texture stages that want records.
// Texel data arrives already in the processor's layout; a record becomes a processor
// texture object the first time it is bound.
#pragma once

#include "sdk/gx/GX.h"

#include <cstdint>

class CInStream;
struct SAPITexture;
struct SAsyncLoadRequest;
struct SAPITextureFormat;
struct OSFontHeader;

class CTexture {
 public:
  void* m_poImage;          // all mip levels, largest first, 64-byte aligned
  void* m_poPalette;        // or null
  GXTexObj* m_poTexObj;     // made on first bind
  GXTlutObj* m_poTlutObj;   // made on first bind when there is a palette
  uint16_t m_nWidth;
  uint16_t m_nHeight;
  int m_nType;              // texture type number
  uint8_t m_bOwnsMemory;
  uint16_t m_nMipCount;     // levels below the largest
  int m_nDataSize;          // 0 marks a free record
  int m_nPaletteSize;
  uint8_t m_bForeignTexObj;  // m_poTexObj belongs to someone else (a video texture)

  // Takes the format's size, type and mip count and, unless noAllocation, image and
  // palette memory of its own (second bank). Fatal: a size that is not a power of two up
  // to 1024, an unknown type, no data or no memory.
  void allocate(const SAPITextureFormat& format, int noAllocation);
  // Copies the image (imageBytes of it at most, the rest of the record zeroed) and the
  // palette into the record unless they are its own memory; the record is bound again on
  // its next draw. Fatal: no data, no memory, a type that cannot be uploaded.
  void upload(const void* image, const void* palette, int imageBytes);
  // Frees what the record owns and its processor objects, and makes it free.
  void release();

  // Binds the record on a texture map: makes its processor objects when it has none (out
  // of memory is fatal), loads its palette into the palette slot, sets the wrap modes.
  void load(int map, int paletteSlot, int wrapS, int wrapT);
  // Gives back the processor objects (the record keeps its texels).
  void freeObjects();
};

const int kNumTextureRecords = 768;
extern CTexture textureList[kNumTextureRecords];

// The processor format of a texture type, or -1 for a type the back end does not know.
int textureFormatOfType(int type);

// Sets the stage tables up: every stage's map from the fixed stage-to-map table, clamp
// in both directions, nothing wanted and nothing bound.
void resetTextureStages();

// Stage entries of the back end. A stage above 39 or without a map is refused.
int APIDLLsetTextureClamp(int flags, int stage);
void APIDLLdisableTextureStage(int stage);
void APIDLLinvalidateTextureStage(int stage);
// Copies a 2 by 4 matrix into a slot; null resets the slot (all three when slot < 0).
int APIDLLsetTextureTransform(const float* matrix, int slot);

// Texture record entries of the back end. Handles index textureList; 0 is never handed out.
int APIDLLallocateTexture(const SAPITextureFormat* format, int noAllocation);
int APIDLLregisterTexture(int handle, uint8_t* data);
int APIDLLunregisterTexture(int handle);
int APIDLLuploadTexture(int handle, const SAPITexture* texture);
int APIDLLfreeTexture(int handle);
int APIDLLresetTextureCache();
int APIDLLselectTexture(int handle, int stage);
// Puts someone else's processor texture (the movie player's frame) into the record the
// stage wants; the record never frees it. 0 for a bad stage or a stage that wants nothing.
int APIDLLselectTexture(GXTexObj* object, int stage);
// Reads a ready-to-use payload (palette first for palette types) into an allocated record.
// Fatal: no memory, or a stream that ends before the payload does.
void loadOptimizedTextureGC(int handle, const SAPITexture* texture, CInStream& stream, int type);
// The two-phase form: a request without a destination gets a buffer and the payload's
// length (the load manager then reads the data); a request with one is uploaded from it
// and its buffer freed.
void loadOptimizedTextureGC(int handle, const SAPITexture* texture, SAsyncLoadRequest& request, int type);

// Loads 16 colours 0xAARRGGBB (alpha 0 transparent, anything else opaque) into the shared
// palette slot once the processor has drawn what came before. No colours is fatal.
void APIDLLsetClut(int colourCount, int ignored, const uint32_t* colours);
// Binds caller 4-bit texels over the shared palette on stage 0.
void APIDLLsetMemoryTextureInPlace(int ignored, void* data, int width, int height);
// Binds a sheet of the ROM font on stage 0, blended by its coverage. The map is not used.
void selectSystemFont(void* sheet, const OSFontHeader* font, int map);

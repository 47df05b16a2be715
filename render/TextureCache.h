// The texture cache: a fixed table of slots, one texture per slot, found by the texture's
// name. Users hold a textureStruct, which remembers the slot its name resolved to; the
// render device remembers per texture stage the slot it selected last (currentSlot) and
// calls the back end only on a change. The caching and selecting operations that are
// members of CMini3D live with it (render/Mini3D.h); this header holds the slot record and
// the module's free functions.
#pragma once

#include "render/APITexture.h"

#include <cstdint>

class CInStream;
class COutStream;
class textureStruct;

// Texture stage numbers 0 to 39; the back end maps each to a hardware unit or ignores it.
enum ETextureStage : int {
  eTextureStage0 = 0,
  eTextureStageCount = 40,
};

enum ETextureCacheControl : int {
  eTextureCacheStatic = 0,  // data resident
  eTextureCacheStream = 1,  // format and hardware handle; data registered at run time
  eTextureCacheManage = 2,  // all levels but the top resident in a low-detail texture
};

// One slot. It begins with the texture description the back end and the loader read.
struct STextureEntry {
  SAPITexture m_oTexture;
  char m_szName[256];       // empty: a free slot
  int m_nHardwareHandle;    // back-end handle; render target number for types 20 and 21
  int m_nLowDetailHandle;   // manage slots only
  uint8_t* m_poStreamingData;
  int m_nPendingLoad;       // asynchronous request id in flight, else 0
  int m_nReferenceCount;    // handles bound to the slot; never frees or keeps it
  int m_nCacheControl;      // ETextureCacheControl
  void* m_poManagedMemory;
  int m_nSkippedFirstMip;

  SAPITextureFormat& format() { return m_oTexture.m_oFormat; }
  const SAPITextureFormat& format() const { return m_oTexture.m_oFormat; }

  // Gives the slot back-end textures as its cacheControl asks (nothing for types 20 and
  // 21). Fatal: an unknown cacheControl, or no handle at all from the back end.
  void allocateHardware();
  // Hands the CPU copy to the back end (allocating hardware first when there is none) and
  // drops the copy, except for stream slots and type 24.
  void upload();
  // Selects the slot into a stage in the back end and counts the selection.
  void selectHardware(int stage);
  // Frees the CPU copy: pixels, opacity map and palette (one block when the pixels follow
  // the palette).
  void freeSoftware();
  // Empties the slot: back-end textures, CPU copy, everything.
  void release();
  // Pumps the asynchronous loads until the slot's pending load has completed.
  void waitForPendingLoad();

  // Fills the slot from a ".tex" stream (see render/TextureFile.cpp). False after
  // releasing the slot; the reason, when wanted, goes to reason.
  bool loadOptimized(const char* name, CInStream& stream, bool headerOnly, bool package);
  bool loadOptimized(const char* name, CInStream& stream, bool headerOnly, bool package, char* reason,
                     int reasonSize);
  // Starts (with a name) or continues (null, from the header callback) an asynchronous load
  // of the texture's ".tex" file; while it is in flight the slot's pending load is set.
  // False (slot released) when nothing could be queued or read.
  bool loadOptimizedAsync(const char* name, int priority);
  // Turns the slot into a render texture, render cube map or direct handle for a special
  // name; false (slot untouched) for any other name.
  bool checkSpecialType(const char* name);
};

extern STextureEntry* slotList;
extern int slotCountTotal;
extern int slotCountUsed;
extern int currentSlot[eTextureStageCount];

// Allocates and zeroes the slot table; fatal "Out of memory".
void initTexture(int slotCount);
// freeAllTextures, then deletes the table.
void killTexture();
// Empties every slot and resets the back end's texture cache.
void freeAllTextures();
// The handle's slot by name (binding the handle and counting a reference when it was not
// bound to it), or null.
STextureEntry* findSlot(textureStruct* handle);
// Hands out an empty slot (reference count 1); fatal when none is left.
int findFreeSlot();
// Forgets what every stage holds, so that the next selection reaches the back end.
void forgetTextureStageSelections();

// The format's transparency kind; 0 for an empty name; fatal when not cached.
int getTextureTransparency(textureStruct* handle);
// CPU-visible texel memory: the pixels of a type 24 texture, else the streaming data; null
// when not cached.
uint8_t* getRawTextureMemory(textureStruct* handle);
// Writes the texture memory report.
void textureMemoryUsageReport(COutStream& out, bool summaryOnly);
void doneCachingTextures(int);

struct SActiveLoadRequest;
// Completion steps of the asynchronous load.
void loadOptimizedAsyncHeaderCallback(SActiveLoadRequest* request);
void loadOptimizedAsyncDataCallback(SActiveLoadRequest* request);

// Caches a texture from a package chunk stream (managed: a manage slot).
void cacheOptimizedTexture(const char* name, bool managed, CInStream& stream);

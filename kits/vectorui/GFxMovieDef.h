// A loaded movie: what the loader read from one file, shared by every view made of it.
#pragma once

#include "kits/vectorui/GFxState.h"
#include "kits/vectorui/GMemoryHeap.h"

class GFxMovieView;
class GFxFontCacheManager;

class GFxMovieDef : public GRefCountBase {
 public:
  // The heap of a view: created under the global heap with this description. The
  // collection settings are kept; this kit collects nothing.
  struct MemoryParams {
    GMemoryHeap::HeapDesc Desc;
    float HeapLimitMultiplier;
    unsigned MaxCollectionRoots;
    unsigned FramesBetweenCollections;
    MemoryParams() : HeapLimitMultiplier(0.25f), MaxCollectionRoots(0), FramesBetweenCollections(0) {}
  };

  // A new view (one reference, the caller's); with initFirstFrame its first frame has
  // run. Null when the heaps have no room.
  virtual GFxMovieView* CreateInstance(const MemoryParams& memParams, bool initFirstFrame = true) = 0;
  GFxMovieView* CreateInstance(bool initFirstFrame = true) { return CreateInstance(MemoryParams(), initFirstFrame); }

  // The heap holding what was read from the file.
  virtual GMemoryHeap* GetLoadDataHeap() const = 0;
  // The loader's font cache manager.
  virtual GFxFontCacheManager* GetFontCacheManager() const = 0;

  virtual const char* GetFileURL() const = 0;
  virtual float GetWidth() const = 0;
  virtual float GetHeight() const = 0;
  virtual float GetFrameRate() const = 0;
  virtual unsigned GetFrameCount() const = 0;
};

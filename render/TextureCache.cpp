/*
 * Keeps textures in a table of slots, resolves handles to slots by name, and passes allocation,
 * upload and selection on to the back end. initTexture must run first; slot 0 stays out of use so
 * that index 0 can mean no slot. Drawing goes through CMini3D::texture, which checks the handle's
 * name against the slot, skips a stage that already holds it and otherwise calls selectHardware,
 * which may finish a pending load and upload first. Code that replaces a slot's back-end textures
 * clears currentSlot, so that a stale selection is not taken for current.
 */
#include "render/TextureCache.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/AsyncLoadManager.h"
#include "io/OutStream.h"
#include "render/BackEndTable.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"
#include "sdk/os/OS.h"

#include <algorithm>
#include <cstring>
#include <new>

STextureEntry* slotList = nullptr;
int slotCountTotal = 0;
int slotCountUsed = 0;
int currentSlot[eTextureStageCount];

namespace {

const int kTexturePendingPriority = 2147483646;
const int kPaletteBlockBytes = 1024;

bool namesMatch(const char* a, const char* b) { return __qev_stricmp(a, b) == 0; }

bool isRenderTargetType(int type) { return type == eTexTypeRenderTexture || type == eTexTypeRenderCubeMap; }

void freeHardwareHandles(STextureEntry& slot) {
  if (slot.m_nHardwareHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, slot.m_nHardwareHandle);
  if (slot.m_nLowDetailHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, slot.m_nLowDetailHandle);
  slot.m_nHardwareHandle = 0;
  slot.m_nLowDetailHandle = 0;
}

}  // namespace

void forgetTextureStageSelections() { std::memset(currentSlot, 0, sizeof currentSlot); }

void STextureEntry::freeSoftware() {
  const int type = format().m_nType;
  uint8_t* pixels = m_oTexture.m_poPixels;
  uint8_t* palette = m_oTexture.m_poPalette;
  // Here the pixels lie 1024 bytes into the palette's block, so only the palette pointer may be
  // freed; the pixel pointer is an address inside that block.
  if ((type == 1 || type == 2 || type == 8) && palette != nullptr && pixels == palette + kPaletteBlockBytes) {
    ourFree(palette);
  } else {
    ourFree(pixels);
    ourFree(m_oTexture.m_poOpacityMap);
    ourFree(palette);
  }
  m_oTexture.m_poPixels = m_oTexture.m_poOpacityMap = m_oTexture.m_poPalette = nullptr;
}

void STextureEntry::release() {
  // The back end is told while the handle is still set and before the managed memory is freed.
  if (m_nCacheControl == eTextureCacheManage && m_poManagedMemory != nullptr) {
    callBackEndAlways(gBackEnd.pAPIDLLunregisterTexture, m_nHardwareHandle);
    forgetTextureStageSelections();
    m_poStreamingData = nullptr;
    ourFree(m_poManagedMemory);
    m_poManagedMemory = nullptr;
  }
  forgetTextureStageSelections();
  // For render targets the handle field holds a target number, not a texture to free.
  if (!isRenderTargetType(format().m_nType)) freeHardwareHandles(*this);
  freeSoftware();
  // Zeroing clears the name, which marks the slot free, and also the reference count and cache
  // control; code that reuses the slot sets the count again afterwards.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void STextureEntry::waitForPendingLoad() {
  // Holds the request id whose priority was last raised. The id can change while waiting, as a
  // load continues under another request, and the new one is then raised too.
  int raised = 0;
  while (m_nPendingLoad > 0) {
    if (raised != m_nPendingLoad) {
      raised = m_nPendingLoad;
      gAsyncLoadManager->increasePriority(raised, kTexturePendingPriority, true);
    }
    gAsyncLoadManager->process();
    // The drive works meanwhile; a yield lets it (under the manual clock the clock moves on
    // to the read's end, which a bare spin would never reach).
    OSYieldThread();
  }
}

void STextureEntry::allocateHardware() {
  if (isRenderTargetType(format().m_nType)) return;
  forgetTextureStageSelections();
  freeHardwareHandles(*this);
  if (APImode != 0 && gBackEnd.pAPIDLLallocateTexture != nullptr) {
    switch (m_nCacheControl) {
      case eTextureCacheStatic:
        m_nHardwareHandle = gBackEnd.pAPIDLLallocateTexture(&format(), 0);
        break;
      case eTextureCacheStream:
        m_nHardwareHandle = gBackEnd.pAPIDLLallocateTexture(&format(), 1);
        break;
      case eTextureCacheManage:
        // A manage slot gets a full-size texture plus a half-size one with one mip fewer: 256x128
        // with count 8 adds 128x64 with count 7. With count 0 or a side under 2 there is nothing
        // to halve, and only the low-detail handle is set.
        if (format().m_nMipCount > 0 && format().m_nWidth >= 2 && format().m_nHeight >= 2) {
          SAPITextureFormat lower = format();
          lower.m_nWidth /= 2;
          lower.m_nHeight /= 2;
          lower.m_nMipCount -= 1;
          m_nHardwareHandle = gBackEnd.pAPIDLLallocateTexture(&format(), 1);
          m_nLowDetailHandle = gBackEnd.pAPIDLLallocateTexture(&lower, 0);
        } else {
          m_nHardwareHandle = 0;
          m_nLowDetailHandle = gBackEnd.pAPIDLLallocateTexture(&format(), 0);
        }
        break;
      default:
        GTFO("Unhandle cacheControl");
    }
  }
  // Both must be 0 to fail, as a small manage slot has only the low-detail handle. With APImode 0
  // nothing is allocated and this is fatal, so upload returns before calling here.
  if (m_nHardwareHandle == 0 && m_nLowDetailHandle == 0) {
    GTFO("Can't allocate a texture on the video card.  Please lower your graphics settings.");
  }
}

void STextureEntry::upload() {
  forgetTextureStageSelections();
  if (APImode == 0 || m_oTexture.m_poPixels == nullptr) return;
  if (m_nHardwareHandle == 0) allocateHardware();
  callBackEndAlways(gBackEnd.pAPIDLLuploadTexture, m_nHardwareHandle, &m_oTexture);
  // Cube maps keep their pixels, which getRawTextureMemory hands out. Where the copy is dropped
  // the pixels become null, so a further upload returns early.
  if (m_nCacheControl != eTextureCacheStream && format().m_nType != eTexTypeCubeMap32Bit) freeSoftware();
}

void STextureEntry::selectHardware(int stage) {
  CMini3D::stats.m_nTextureSelections += 1;
  CMini3D::stats.m_nTexelsSelected += format().m_nWidth * format().m_nHeight;
  if (APImode == 0) return;
  switch (format().m_nType) {
    case eTexTypeRenderTexture:
      if (CMini3D::renderToTextureFlag && CMini3D::renderToTextureNumber == m_nHardwareHandle) {
        GTFO("CMini3D::selectRenderTexture - Selecting render texture %d and rendering to it", m_nHardwareHandle);
      }
      callBackEndAlways(gBackEnd.pAPIDLLselectRenderTexture, m_nHardwareHandle, stage);
      // Clears what the other stages hold as well; CMini3D::texture records this stage again after
      // the call returns.
      forgetTextureStageSelections();
      return;
    case eTexTypeRenderCubeMap:
      callBackEndAlways(gBackEnd.pAPIDLLselectCubeTexture, m_nHardwareHandle, stage);
      forgetTextureStageSelections();
      return;
    default:
      break;
  }
  if (m_nCacheControl == eTextureCacheManage) {
    callBackEndAlways(gBackEnd.pAPIDLLselectTexture,
                      m_poStreamingData != nullptr ? m_nHardwareHandle : m_nLowDetailHandle, stage);
    return;
  }
  waitForPendingLoad();
  // First use uploads the CPU copy; without pixels the handle stays 0 and nothing is selected.
  if (m_nHardwareHandle == 0) upload();
  if (m_nHardwareHandle != 0) callBackEndAlways(gBackEnd.pAPIDLLselectTexture, m_nHardwareHandle, stage);
}

// The table --------------------------------------------------------------------------------

void initTexture(int slotCount) {
  if (slotCount < 0) slotCount = 0;
  slotList = new (std::nothrow) STextureEntry[slotCount];
  if (slotList == nullptr) GTFO("Out of memory");
  std::memset(static_cast<void*>(slotList), 0, sizeof(STextureEntry) * static_cast<size_t>(slotCount));
  slotCountTotal = slotCount;
  // Starting at 1 keeps slot 0 unused, since 0 means nothing selected in currentSlot and not found
  // in findFreeSlot.
  slotCountUsed = 1;
  forgetTextureStageSelections();
}

void killTexture() {
  freeAllTextures();
  delete[] slotList;
  slotList = nullptr;
  slotCountTotal = 0;
  slotCountUsed = 0;
}

void freeAllTextures() {
  slotCountUsed = 1;
  for (int i = 0; i < slotCountTotal; ++i) {
    STextureEntry& slot = slotList[i];
    // Cancelling in a pass of its own means the second pass waits only for loads that could not be
    // cancelled.
    if (slot.m_nPendingLoad > 0 && gAsyncLoadManager->cancelPending(slot.m_nPendingLoad)) slot.m_nPendingLoad = 0;
  }
  for (int i = 0; i < slotCountTotal; ++i) {
    slotList[i].waitForPendingLoad();
    slotList[i].release();
  }
  callBackEndAlways(gBackEnd.pAPIDLLresetTextureCache);
  forgetTextureStageSelections();
  CMini3D::textureTransformActive = true;
  gLastMaterial = nullptr;
}

STextureEntry* findSlot(textureStruct* handle) {
  if (handle == nullptr || slotList == nullptr) return nullptr;
  const int bound = handle->m_nSlot;
  // The remembered slot still carries the name, ignoring case, so no reference is added.
  if (bound >= 1 && bound < slotCountUsed && namesMatch(slotList[bound].m_szName, handle->getName())) {
    return &slotList[bound];
  }
  // This scan rebinds the handle and counts a reference, so even a query such as isTextureInCache
  // can change both.
  for (int i = 1; i < slotCountUsed; ++i) {
    STextureEntry& slot = slotList[i];
    if (slot.m_szName[0] == 0 || !namesMatch(slot.m_szName, handle->getName())) continue;
    handle->m_nSlot = i;
    slot.m_nReferenceCount += 1;
    return &slot;
  }
  return nullptr;
}

// Untouched slots are used up before holes are searched: with 4 slots and 3 used, the call returns
// 3, and the next one scans slots 1 to 3 for an empty name. The caller must bind its handle and
// name the slot, because an unnamed slot counts as free.
int findFreeSlot() {
  int index = 0;
  if (slotCountUsed < slotCountTotal) {
    index = slotCountUsed++;
  } else {
    for (int i = 1; i < slotCountTotal && index == 0; ++i)
      if (slotList[i].m_szName[0] == 0) index = i;
    if (index == 0) GTFO("All texture cache slots used.  (Size is %d)!", slotCountTotal);
  }
  slotList[index].release();
  slotList[index].m_nReferenceCount = 1;
  return index;
}

// Queries -------------------------------------------------------------------------------------

int getTextureTransparency(textureStruct* handle) {
  if (handle == nullptr || handle->getName()[0] == 0) return 0;
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) GTFO("getTextureTransparency - Texture '%s' isn't cached", handle->getName());
  return slot->format().m_nTransparency;
}

uint8_t* getRawTextureMemory(textureStruct* handle) {
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) return nullptr;
  if (slot->format().m_nType == eTexTypeCubeMap32Bit) return slot->m_oTexture.m_poPixels;
  return slot->m_poStreamingData;
}

void doneCachingTextures(int) {}

// The memory report --------------------------------------------------------------------------

void textureMemoryUsageReport(COutStream& out, bool summaryOnly) {
  STextureEntry** sorted = new (std::nothrow) STextureEntry*[slotCountTotal > 0 ? slotCountTotal : 1];
  if (sorted == nullptr) GTFO("Out of memory");
  int count = 0;
  for (int i = 1; i < slotCountTotal; ++i)
    if (slotList[i].m_szName[0] != 0) sorted[count++] = &slotList[i];
  std::stable_sort(sorted, sorted + count, [](const STextureEntry* a, const STextureEntry* b) {
    return __qev_stricmp(a->m_szName, b->m_szName) < 0;
  });
  if (!summaryOnly) {
    out.printf("%-64s%7s%7s%5s %-25s%10s  %s\n", "Name", "Width", "Height", "Mip", "Format", "Size", "Cache");
  }
  int textures = 0, streaming = 0;
  double staticBytes = 0.0, streamingBytes = 0.0, savings = 0.0;
  for (int i = 0; i < count; ++i) {
    STextureEntry& slot = *sorted[i];
    slot.waitForPendingLoad();
    SAPITextureFormat shown = slot.format();
    int size = shown.getMemorySizeInBytes();
    const char* label = "static";
    if (slot.m_nCacheControl == eTextureCacheStream) {
      label = "stream";
      streaming += 1;
      streamingBytes += size;
    } else {
      if (slot.m_nCacheControl == eTextureCacheManage) {
        label = "manage";
      } else if (slot.m_nSkippedFirstMip) {
        // The stored format lacks the top level, so it is rebuilt: 128x128 with count 7 is shown
        // as 256x256 with count 8. The listed size and the static total use this full size, and
        // the difference goes into savings.
        shown.m_nWidth *= 2;
        shown.m_nHeight *= 2;
        shown.m_nMipCount += 1;
        const int full = shown.getMemorySizeInBytes();
        savings += full - size;
        size = full;
      }
      textures += 1;
      staticBytes += size;
    }
    if (!summaryOnly) {
      out.printf("%-64s%7d%7d%5d %-25s%10d  %s\n", slot.m_szName, shown.m_nWidth, shown.m_nHeight, shown.m_nMipCount,
                 getTextureTypeName(shown.m_nType), size, label);
    }
  }
  const double kK = 1.0 / 1024.0;
  if (summaryOnly) {
    out.printf("%d textures: %.1fK  (non-streaming)\n", textures, staticBytes * kK);
    out.printf("%d streaming textures: %.1fK\n", streaming, streamingBytes * kK);
    out.printf("skipped mip savings: %.1fK\n", savings * kK);
  } else {
    out.printf("\n");
    out.printf("TOTAL: %d textures, %.1f K.  %d streaming, %.1f K.  skipped mip savings %.1f K\n", textures,
               staticBytes * kK, streaming, streamingBytes * kK, savings * kK);
  }
  delete[] sorted;
}

// Members of the render device -----------------------------------------------------------

void CMini3D::texture(textureStruct* handle, int stage) {
  int index = handle->m_nSlot;
  // A slot that was emptied or handed to another texture since the handle was bound must
  // not draw that other texture: the name decides, and a texture cached elsewhere under
  // the name binds the handle anew.
  if (index >= 1 && index < slotCountUsed && !namesMatch(slotList[index].m_szName, handle->getName())) {
    // findSlot rebinds the handle when the name is cached in another slot; index 0 leads to the
    // fatal error below.
    STextureEntry* found = handle->getName()[0] != 0 ? findSlot(handle) : nullptr;
    index = found != nullptr ? handle->m_nSlot : 0;
  }
  if (index < 1 || index >= slotCountUsed) {
    GTFO("Texture '%s' was selected for rendering without being cached", handle->getName());
  }
  STextureEntry& slot = slotList[index];
  if (slot.m_nCacheControl == eTextureCacheStream && slot.m_poStreamingData == nullptr) {
    GTFO("Streamiing Texture '%s' was selected for rendering without it's data being loaded", handle->getName());
  }
  if (stage < 0 || stage >= eTextureStageCount) return;
  if (currentSlot[stage] == index) return;
  slot.selectHardware(stage);
  // On these two stages the black texture is selected and the stage then disabled; currentSlot
  // still records it, so a repeat is skipped.
  if ((stage == 6 || stage == 10) && index == blackTexture.m_nSlot) {
    callBackEnd(gBackEnd.pAPIDLLdisableTextureStage, stage);
  }
  // Written last because selectHardware can clear the whole table, through upload or a
  // render-target selection.
  currentSlot[stage] = index;
}

void CMini3D::memoryTexture(textureStruct* handle, SAPITexture* texture) {
  if (handle == nullptr || handle->getName()[0] == 0 || texture == nullptr) return;
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) {
    handle->m_nSlot = findFreeSlot();
    slot = &slotList[handle->m_nSlot];
  }
  const SAPITextureFormat& given = texture->m_oFormat;
  SAPITextureFormat& held = slot->format();
  // A new slot has a zeroed format, so it normally takes this branch and gets its name here. With
  // matching type, size and transparency the slot keeps its hardware handle and only the contents
  // are replaced.
  if (held.m_nType != given.m_nType || held.m_nWidth != given.m_nWidth || held.m_nHeight != given.m_nHeight ||
      held.m_nTransparency != given.m_nTransparency) {
    slot->release();
    slot->m_nReferenceCount = 1;
    held = given;
    std::strcpy(slot->m_szName, handle->getName());
  }
  slot->freeSoftware();
  // The slot takes over the caller's buffers and may free them with ourFree as soon as upload has
  // run, so the caller must not free or reuse them.
  slot->m_oTexture.m_poPixels = texture->m_poPixels;
  slot->m_oTexture.m_poOpacityMap = texture->m_poOpacityMap;
  slot->m_oTexture.m_poPalette = texture->m_poPalette;
  slot->upload();
  // upload cleared the stage selections, so this reaches the back end even if stage 0 already held
  // the slot.
  CMini3D::texture(handle, eTextureStage0);
}

void CMini3D::releaseTexture(textureStruct* handle) {
  if (handle == nullptr || handle->m_nSlot <= 0) return;
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) return;
  // Only the count drops; the texture stays cached. If findSlot had to rebind a stale handle, the
  // reference it added is the one removed here.
  slot->m_nReferenceCount -= 1;
  handle->m_nSlot = textureStruct::kSlotUnbound;
}

void CMini3D::removeTextureFromCache(textureStruct* handle) {
  if (handle == nullptr) {
    forgetTextureStageSelections();
    return;
  }
  STextureEntry* slot = findSlot(handle);
  if (slot != nullptr) {
    // The load must end first, since release zeroes the pending id that ties the request to this
    // slot.
    slot->waitForPendingLoad();
    slot->release();
    // Only removing the last used slot shortens the range: with 10 used, removing slot 9 leaves 9,
    // while removing slot 4 leaves a hole for findFreeSlot. Other handles still bound here fail
    // the name check on their next use.
    if (handle->m_nSlot == slotCountUsed - 1 && slotCountUsed > 1) slotCountUsed -= 1;
  }
  handle->m_nSlot = textureStruct::kSlotRemoved;
  forgetTextureStageSelections();
}

bool CMini3D::isTextureInCache(textureStruct* handle) {
  if (handle == nullptr || handle->getName()[0] == 0) return false;
  STextureEntry* slot = findSlot(handle);
  // A slot that is still loading counts as not in the cache.
  return slot != nullptr && slot->m_nPendingLoad == 0;
}

bool CMini3D::isTextureLoaded(textureStruct* handle) {
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) return false;
  if (slot->m_nCacheControl == eTextureCacheStream) return slot->m_poStreamingData != nullptr;
  return true;
}

bool CMini3D::getTextureFormat(textureStruct* handle, SAPITextureFormat* out) {
  if (handle == nullptr || handle->getName()[0] == 0) return false;
  STextureEntry* slot = findSlot(handle);
  if (slot == nullptr) return false;
  // A load in flight may not have filled in the format yet, so this blocks; a null out merely
  // tests for the texture.
  slot->waitForPendingLoad();
  if (out != nullptr) *out = slot->format();
  return true;
}

void CMini3D::suspendManagedTextureCacheIO(bool) {}

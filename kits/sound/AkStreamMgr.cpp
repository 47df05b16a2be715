/*
 * Reads whole files through a resolver, which opens a name and says which device holds it, and
 * that device's I/O hook, which delivers the bytes. Create must come first, then CreateDevice and
 * SetFileLocationResolver, before akStreamReadFile can succeed. The manager, resolver and device
 * table are file-wide state under one mutex. A read takes copies of what it needs under that mutex
 * and does the opening, reading and closing without it.
 */
#include "kits/sound/AkStreamMgr.h"

#include "kits/sound/AkMemoryMgr.h"
#include "kits/sound/AkRecord.h"
#include "kits/sound/AkStreamRead.h"
#include "kits/sound/SoundKitHost.h"

#include <mutex>

namespace {

// A device id is an index into s_aDevices, so the valid ids run from 0 to 3.
const int kMaxDevices = 4;
// No bank the stand-in reads is larger; anything claiming more is refused before memory
// is taken.
const int64_t kMaxStreamFileSize = 0x10000000;

// One slot of the device table. A default-constructed SDevice is a free slot, which is how
// DestroyDevice empties one. The hook is borrowed and never deleted here, while the I/O memory
// belongs to the slot.
struct SDevice {
  bool m_bUsed = false;
  AK::StreamMgr::IAkLowLevelIOHook* m_poHook = nullptr;
  AK::StreamMgr::AkDeviceSettings m_oSettings = {};
  void* m_poIOMemory = nullptr;
};

class CStreamMgr : public AK::IAkStreamMgr {
 public:
  void Destroy() override;
};

// Guards all the variables below. It is not recursive, so no function here may call another that
// locks it while holding it.
std::mutex s_streamMutex;
CStreamMgr s_oStreamMgr;
bool s_bCreated = false;
void* s_poMemory = nullptr;
uint32_t s_nMemorySize = 0;
AK::StreamMgr::IAkFileLocationResolver* s_poResolver = nullptr;
SDevice s_aDevices[kMaxDevices];

// Calling this with no manager only leaves a record. The byte count must be lowered before
// s_nMemorySize is cleared, since it is lowered by that size.
void CStreamMgr::Destroy() {
  std::lock_guard<std::mutex> lock(s_streamMutex);
  akRecord("StreamMgr::Destroy");
  if (!s_bCreated) return;
  if (s_poMemory) AK::FreeHook(s_poMemory);
  akCountHookBytes(-static_cast<int64_t>(s_nMemorySize));
  s_poMemory = nullptr;
  s_nMemorySize = 0;
  s_bCreated = false;
}

// The outcome of one deferred transfer, written by the hook's completion callback.
struct STransferResult {
  // Starts false, so readStep can tell a callback that never came from one that reported a result.
  bool m_bDone;
  AKRESULT m_eResult;
};

// The cookie is a local of readStep, so it is valid only until that function returns.
void transferDone(AkAsyncIOTransferInfo* transfer, AKRESULT result) {
  STransferResult* poResult = static_cast<STransferResult*>(transfer->pCookie);
  poResult->m_eResult = result;
  poResult->m_bDone = true;
}

// Reads one piece of the file into destination, choosing the call by the hook's actual class. A
// hook that is neither deferred nor blocking yields AK_Fail.
AKRESULT readStep(SDevice& device, AkFileDesc& descriptor, uint8_t* destination, uint64_t position,
                  uint32_t size) {
  AkIoHeuristics oHeuristics = {0.0f, 50};
  if (auto* poDeferred = dynamic_cast<AK::StreamMgr::IAkIOHookDeferred*>(device.m_poHook)) {
    STransferResult oResult = {false, AK_Fail};
    AkAsyncIOTransferInfo oTransfer = {};
    oTransfer.uFilePosition = position;
    oTransfer.uBufferSize = size;
    oTransfer.uRequestedSize = size;
    oTransfer.pBuffer = destination;
    oTransfer.pCallback = transferDone;
    oTransfer.pCookie = &oResult;
    AKRESULT eRead = poDeferred->Read(descriptor, oHeuristics, oTransfer);
    // This stand-in waits for nothing: a hook that has not called back by now failed.
    if (eRead != AK_Success || !oResult.m_bDone) return AK_Fail;
    // Read's own result only says that the request was accepted; the outcome of the transfer is
    // what the callback stored.
    return oResult.m_eResult;
  }
  auto* poBlocking = dynamic_cast<AK::StreamMgr::IAkIOHookBlocking*>(device.m_poHook);
  if (!poBlocking) return AK_Fail;
  AkIOTransferInfo oTransfer = {position, size, size};
  return poBlocking->Read(descriptor, oHeuristics, destination, oTransfer);
}

}  // namespace

AKRESULT akStreamReadFile(const char* name, AkMemPoolId poolId, void*& memory, uint32_t& size) {
  AK::StreamMgr::IAkFileLocationResolver* poResolver;
  {
    // The lock ends before Open runs, so a resolver that calls into the stream manager does not
    // deadlock on the mutex.
    std::lock_guard<std::mutex> lock(s_streamMutex);
    poResolver = s_bCreated ? s_poResolver : nullptr;
  }
  if (!poResolver) return AK_Fail;
  AkFileDesc oDescriptor = {};
  AkFileSystemFlags oFlags = {0, 0};
  bool bSyncOpen = true;
  if (poResolver->Open(name, AK_OpenModeRead, &oFlags, bSyncOpen, oDescriptor) != AK_Success) return AK_FileNotFound;
  // A copy of the slot, used without the lock. An id out of range leaves it at its defaults, so
  // m_bUsed is false just as for a free slot.
  SDevice oDevice;
  {
    std::lock_guard<std::mutex> lock(s_streamMutex);
    if (oDescriptor.deviceID >= 0 && oDescriptor.deviceID < kMaxDevices) oDevice = s_aDevices[oDescriptor.deviceID];
  }
  if (!oDevice.m_bUsed) return AK_Fail;
  AKRESULT eResult = AK_Success;
  // From here on a failure is kept in eResult instead of returned, so that the descriptor still
  // reaches Close below.
  if (oDescriptor.iFileSize <= 0 || oDescriptor.iFileSize > kMaxStreamFileSize) eResult = AK_InvalidFile;
  uint8_t* poMemory = nullptr;
  // An accepted size is at most 0x10000000 and fits 32 bits. For a refused one the narrowed value
  // goes unused, because the allocation and the loop both need AK_Success.
  uint32_t nSize = static_cast<uint32_t>(oDescriptor.iFileSize);
  if (eResult == AK_Success) {
    poMemory = static_cast<uint8_t*>(AK::MemoryMgr::Malign(poolId, nSize, 32));
    if (!poMemory) eResult = AK_InsufficientMemory;
  }
  uint32_t nGranularity = oDevice.m_oSettings.uGranularity;
  // With the default granularity of 16384, a file of 40000 bytes is read in steps of 16384, 16384
  // and 7232. The first failing step ends the loop. CreateDevice refuses granularity 0, which
  // would make every step empty and the loop endless.
  for (uint32_t nDone = 0; eResult == AK_Success && nDone < nSize;) {
    uint32_t nStep = nSize - nDone < nGranularity ? nSize - nDone : nGranularity;
    eResult = readStep(oDevice, oDescriptor, poMemory + nDone, nDone, nStep);
    nDone += nStep;
  }
  oDevice.m_poHook->Close(oDescriptor);
  if (eResult != AK_Success) {
    // On failure the block goes back to its pool and the caller's memory and size stay untouched.
    if (poMemory) AK::MemoryMgr::Falign(poolId, poMemory);
    return eResult;
  }
  memory = poMemory;
  size = nSize;
  return AK_Success;
}

namespace AK {

namespace StreamMgr {

void GetDefaultSettings(AkStreamMgrSettings& settings) { settings.uMemorySize = 32768; }

IAkStreamMgr* Create(const AkStreamMgrSettings& settings) {
  std::lock_guard<std::mutex> lock(s_streamMutex);
  akRecord("StreamMgr::Create %u", settings.uMemorySize);
  // The refusal is tested first, so a pending one is used up even when another condition would
  // have failed the call.
  if (akTakeRefusal(kAkHostRefuseStreamMgr) || s_bCreated || !MemoryMgr::IsInitialized()) return nullptr;
  // Size 0 is allowed: the manager then exists without a block, and Destroy has nothing to free.
  if (settings.uMemorySize > 0) {
    s_poMemory = AllocHook(settings.uMemorySize);
    if (!s_poMemory) return nullptr;
    s_nMemorySize = settings.uMemorySize;
    akCountHookBytes(s_nMemorySize);
  }
  s_bCreated = true;
  return &s_oStreamMgr;
}

IAkStreamMgr* Get() {
  std::lock_guard<std::mutex> lock(s_streamMutex);
  return s_bCreated ? &s_oStreamMgr : nullptr;
}

void SetFileLocationResolver(IAkFileLocationResolver* resolver) {
  std::lock_guard<std::mutex> lock(s_streamMutex);
  akRecord("StreamMgr::SetFileLocationResolver %s", resolver ? "set" : "null");
  s_poResolver = resolver;
}

void GetDefaultDeviceSettings(AkDeviceSettings& settings) {
  settings = AkDeviceSettings();
  settings.uIOMemorySize = 2 * 1024 * 1024;
  settings.uIOMemoryAlignment = 32;
  settings.uGranularity = 16 * 1024;
  // This default suits a blocking hook only; for a deferred one the caller must change the flag or
  // CreateDevice refuses.
  settings.uSchedulerTypeFlags = AK_SCHEDULER_BLOCKING;
  settings.uThreadStackSize = 32 * 1024;
  settings.uMaxConcurrentIO = 8;
}

AkDeviceID CreateDevice(const AkDeviceSettings& settings, IAkLowLevelIOHook* hook) {
  std::lock_guard<std::mutex> lock(s_streamMutex);
  akRecord("StreamMgr::CreateDevice %u %u %u %u", settings.uIOMemorySize, settings.uGranularity,
           settings.uSchedulerTypeFlags, settings.uThreadStackSize);
  if (akTakeRefusal(kAkHostRefuseDevice) || !s_bCreated || !hook || settings.uGranularity == 0) {
    return AK_INVALID_DEVICE_ID;
  }
  // The hook's class must agree with the scheduler flag, since readStep later picks the read call
  // by class alone.
  bool bDeferred = dynamic_cast<IAkIOHookDeferred*>(hook) != nullptr;
  bool bWantsDeferred = settings.uSchedulerTypeFlags == AK_SCHEDULER_DEFERRED_LINED_UP;
  if (bDeferred != bWantsDeferred) return AK_INVALID_DEVICE_ID;
  // The lowest free slot wins: with 0 and 2 in use, the new device gets id 1.
  for (int n = 0; n < kMaxDevices; ++n) {
    if (s_aDevices[n].m_bUsed) continue;
    void* poIOMemory = nullptr;
    if (settings.uIOMemorySize > 0) {
      poIOMemory = AllocHook(settings.uIOMemorySize);
      // The slot has not been touched yet, so it stays free.
      if (!poIOMemory) return AK_INVALID_DEVICE_ID;
      akCountHookBytes(settings.uIOMemorySize);
    }
    s_aDevices[n].m_bUsed = true;
    s_aDevices[n].m_poHook = hook;
    s_aDevices[n].m_oSettings = settings;
    s_aDevices[n].m_poIOMemory = poIOMemory;
    return n;
  }
  // All slots are taken.
  return AK_INVALID_DEVICE_ID;
}

AKRESULT DestroyDevice(AkDeviceID deviceId) {
  std::lock_guard<std::mutex> lock(s_streamMutex);
  akRecord("StreamMgr::DestroyDevice %d", deviceId);
  if (deviceId < 0 || deviceId >= kMaxDevices || !s_aDevices[deviceId].m_bUsed) return AK_InvalidParameter;
  SDevice& device = s_aDevices[deviceId];
  if (device.m_poIOMemory) {
    FreeHook(device.m_poIOMemory);
    // Uses the size stored at creation, so it must run before the slot is reset.
    akCountHookBytes(-static_cast<int64_t>(device.m_oSettings.uIOMemorySize));
  }
  // Frees the slot, whose id a later CreateDevice may hand out again.
  device = SDevice();
  return AK_Success;
}

}  // namespace StreamMgr
}  // namespace AK

// The sound kit's stream manager: it reads bank and stream files through two objects the
// program hands it, a file-location resolver (name or id to an open file description) and
// a low-level I/O hook per device (bytes of such a file into the kit's buffers).
#pragma once

#include "kits/sound/AkTypes.h"

namespace AK {

class IAkStreamMgr {
 public:
  // Destroys the stream manager; the program must have destroyed its devices.
  virtual void Destroy() = 0;

 protected:
  virtual ~IAkStreamMgr() {}
};

namespace StreamMgr {

class IAkFileLocationResolver {
 public:
  virtual ~IAkFileLocationResolver() {}
  virtual AKRESULT Open(const char* fileName, AkOpenMode openMode, AkFileSystemFlags* flags, bool& syncOpen,
                        AkFileDesc& descriptor) = 0;
  virtual AKRESULT Open(unsigned long fileId, AkOpenMode openMode, AkFileSystemFlags* flags, bool& syncOpen,
                        AkFileDesc& descriptor) = 0;
};

class IAkLowLevelIOHook {
 public:
  virtual ~IAkLowLevelIOHook() {}
  virtual AKRESULT Close(AkFileDesc& descriptor) = 0;
  // Every transfer's position and size are multiples of this.
  virtual uint32_t GetBlockSize(AkFileDesc& descriptor) = 0;
  virtual void GetDeviceDesc(AkDeviceDesc& description) = 0;
  virtual uint32_t GetDeviceData() = 0;
};

// A hook whose reads end through the transfer's callback (which may come before Read
// returns).
class IAkIOHookDeferred : public IAkLowLevelIOHook {
 public:
  virtual AKRESULT Read(AkFileDesc& descriptor, const AkIoHeuristics& heuristics,
                        AkAsyncIOTransferInfo& transfer) = 0;
  virtual AKRESULT Write(AkFileDesc& descriptor, const AkIoHeuristics& heuristics,
                         AkAsyncIOTransferInfo& transfer) = 0;
  virtual void Cancel(AkFileDesc& descriptor, AkAsyncIOTransferInfo& transfer, bool& allCancelled) = 0;
};

// A hook whose reads are complete when Read returns.
class IAkIOHookBlocking : public IAkLowLevelIOHook {
 public:
  virtual AKRESULT Read(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, void* buffer,
                        AkIOTransferInfo& transfer) = 0;
  virtual AKRESULT Write(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, void* data,
                         AkIOTransferInfo& transfer) = 0;
};

struct AkStreamMgrSettings {
  uint32_t uMemorySize;
};

enum { AK_SCHEDULER_BLOCKING = 1, AK_SCHEDULER_DEFERRED_LINED_UP = 2 };

struct AkDeviceSettings {
  void* pIOMemory;
  uint32_t uIOMemorySize;
  uint32_t uIOMemoryAlignment;
  uint32_t uGranularity;
  uint32_t uSchedulerTypeFlags;
  uint32_t uThreadStackSize;
  uint32_t uMaxConcurrentIO;
};

void GetDefaultSettings(AkStreamMgrSettings& settings);
// The stream manager, or null when the memory manager is down, one exists already or its
// memory cannot be had.
IAkStreamMgr* Create(const AkStreamMgrSettings& settings);
// The one that exists, or null.
IAkStreamMgr* Get();
void SetFileLocationResolver(IAkFileLocationResolver* resolver);
void GetDefaultDeviceSettings(AkDeviceSettings& settings);
// A device reading through the hook, or AK_INVALID_DEVICE_ID when there is no stream
// manager, the settings are unusable (granularity 0, the scheduler not matching the hook)
// or the I/O memory cannot be had. The hook must outlive the device.
AkDeviceID CreateDevice(const AkDeviceSettings& settings, IAkLowLevelIOHook* hook);
AKRESULT DestroyDevice(AkDeviceID deviceId);

}  // namespace StreamMgr
}  // namespace AK

// A reader of bank and stream files through a file stream, complete when Read returns.
// Built but not handed to the kit.
#pragma once

#include "kits/sound/AkStreamMgr.h"

class CIOHookBlocking : public AK::StreamMgr::IAkIOHookBlocking {
 public:
  ~CIOHookBlocking() override {}
  // Frees the resolver entry at once, whatever its open count.
  AKRESULT Close(AkFileDesc& descriptor) override;
  uint32_t GetBlockSize(AkFileDesc& descriptor) override { return 32; }
  void GetDeviceDesc(AkDeviceDesc& description) override;
  uint32_t GetDeviceData() override { return 0; }
  // Fails for a request of no bytes, one past the end of the file, or a short read.
  AKRESULT Read(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, void* buffer,
                AkIOTransferInfo& transfer) override;
  AKRESULT Write(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, void* data,
                 AkIOTransferInfo& transfer) override {
    return AK_Fail;
  }
};

extern CIOHookBlocking wwiseIOHookBlocking;

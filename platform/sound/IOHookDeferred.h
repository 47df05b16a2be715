// The kit's reader of bank and stream files: reads straight from the disc in steps of at
// most 32 KiB through one static bounce buffer, and reports each transfer through its
// callback before Read returns. One read at a time (the kit's stream thread).
#pragma once

#include "kits/sound/AkStreamMgr.h"

#include <cstdint>

struct DVDFileInfo;

const int kMaxWwiseReadBufferSize = 32768;

class CIOHookDeferred : public AK::StreamMgr::IAkIOHookDeferred {
 public:
  ~CIOHookDeferred() override {}
  // Gives one open back; the last frees the resolver entry.
  AKRESULT Close(AkFileDesc& descriptor) override;
  uint32_t GetBlockSize(AkFileDesc& descriptor) override { return 32; }
  void GetDeviceDesc(AkDeviceDesc& description) override;
  uint32_t GetDeviceData() override { return 0; }
  // Fails, reading nothing, for a request of no bytes or one that reaches past the end of
  // the file; fails when a disc step fails or brings no bytes.
  AKRESULT Read(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer) override;
  AKRESULT Write(AkFileDesc& descriptor, const AkIoHeuristics& heuristics, AkAsyncIOTransferInfo& transfer) override {
    return AK_Fail;
  }
  void Cancel(AkFileDesc& descriptor, AkAsyncIOTransferInfo& transfer, bool& allCancelled) override {}

  static void vWwiseDVDReadCallback(int32_t result, DVDFileInfo* fileInfo);
};

extern CIOHookDeferred wwiseIOHookDeferred;

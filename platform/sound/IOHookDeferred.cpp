#include "platform/sound/IOHookDeferred.h"

#include "io/FileInfo.h"
#include "platform/sound/FileLocationResolver.h"
#include "sdk/dvd/DVD.h"
#include "sdk/os/OS.h"

#include <atomic>
#include <cstring>


namespace {

const int kDiscUnit = 32;
const int kSoundReadPriority = 2;
const int kWaitMilliseconds = 10;

alignas(32) uint8_t szWwiseReadBuffer[kMaxWwiseReadBufferSize + 32];
// Written by the disc library's callback: the result first, then the flag.
std::atomic<bool> gbWwiseDVDReadCallback{false};
std::atomic<int32_t> gnWwiseDVDReadResult{0};

uint8_t* bounceBuffer() {
  uintptr_t nAddress = reinterpret_cast<uintptr_t>(szWwiseReadBuffer);
  return reinterpret_cast<uint8_t*>((nAddress + 31) & ~static_cast<uintptr_t>(31));
}

// One disc step into the bounce buffer; the bytes read, or -1.
int32_t readStep(DVDFileInfo& file, int32_t length, int32_t offset) {
  gbWwiseDVDReadCallback = false;
  gnWwiseDVDReadResult = 0;
  if (!DVDReadAsyncPrio(&file, bounceBuffer(), length, offset, CIOHookDeferred::vWwiseDVDReadCallback,
                        kSoundReadPriority)) {
    return -1;
  }
  while (!gbWwiseDVDReadCallback.load(std::memory_order_acquire)) {
    OSSleepTicks(OSMillisecondsToTicks(kWaitMilliseconds));
  }
  return gnWwiseDVDReadResult.load();
}

}  // namespace

void CIOHookDeferred::vWwiseDVDReadCallback(int32_t result, DVDFileInfo* fileInfo) {
  gnWwiseDVDReadResult = result;
  gbWwiseDVDReadCallback.store(true, std::memory_order_release);
}

AKRESULT CIOHookDeferred::Close(AkFileDesc& descriptor) {
  SResolverEntry* poEntry = static_cast<SResolverEntry*>(descriptor.hFile);
  if (!poEntry) return AK_Success;
  if (--poEntry->m_nOpenCount <= 0) {
    poEntry->m_nOpenCount = 0;
    poEntry->m_oInfo.name[0] = 0;
  }
  return AK_Success;
}

void CIOHookDeferred::GetDeviceDesc(AkDeviceDesc& description) { fillSoundDeviceDesc(description, "Deferred"); }

AKRESULT CIOHookDeferred::Read(AkFileDesc& descriptor, const AkIoHeuristics& heuristics,
                               AkAsyncIOTransferInfo& transfer) {
  SResolverEntry* poEntry = static_cast<SResolverEntry*>(descriptor.hFile);
  if (gShouldNotHitTheDisk || !poEntry) return AK_Fail;
  // Only the entry's own bytes are read: a request past its end would read the next file.
  uint64_t nEnd = transfer.uFilePosition + transfer.uRequestedSize;
  if (transfer.uRequestedSize == 0 || nEnd > static_cast<uint64_t>(poEntry->m_oInfo.uncompressedSize)) {
    return AK_Fail;
  }
  DVDFileInfo oFile;
  if (!DVDFastOpen(poEntry->m_oInfo.physical.entryNum, &oFile)) return AK_Fail;
  AKRESULT eResult = AK_Success;
  int64_t nRemaining = transfer.uRequestedSize;
  uint8_t* poDestination = static_cast<uint8_t*>(transfer.pBuffer);
  int64_t nDiscPosition = poEntry->m_oInfo.offset + static_cast<int64_t>(transfer.uFilePosition & 0xFFFFFFFFu);
  while (nRemaining > 0 && eResult == AK_Success) {
    // Disc steps start on a whole unit; the bytes before the position are skipped.
    int64_t nStart = nDiscPosition & ~static_cast<int64_t>(kDiscUnit - 1);
    int64_t nSkip = nDiscPosition - nStart;
    int64_t nStep = (nSkip + nRemaining + kDiscUnit - 1) & ~static_cast<int64_t>(kDiscUnit - 1);
    if (nStep > kMaxWwiseReadBufferSize) nStep = kMaxWwiseReadBufferSize;
    int32_t nRead = readStep(oFile, static_cast<int32_t>(nStep), static_cast<int32_t>(nStart));
    // A step that brings none of the wanted bytes would repeat for ever.
    if (nRead <= nSkip) {
      eResult = AK_Fail;
      break;
    }
    int64_t nCopy = nRead - nSkip < nRemaining ? nRead - nSkip : nRemaining;
    memcpy(poDestination, bounceBuffer() + nSkip, static_cast<size_t>(nCopy));
    poDestination += nCopy;
    nDiscPosition += nCopy;
    nRemaining -= nCopy;
  }
  if (transfer.pCallback) transfer.pCallback(&transfer, eResult);
  DVDClose(&oFile);
  return eResult;
}

// Asynchronous disc reads: a caller names a resolved file, a byte range of it and a
// destination, gets a small handle at once, polls it until the bytes have arrived and
// closes it. Used by the read-ahead stream and the load manager, from the main and the
// loading thread.
//
// Reads go straight into the destination when it is 32-byte aligned and the range starts
// on a 32-byte boundary of the disc and is a whole number of 32-byte units; otherwise
// through a bounce buffer from the second memory bank. Either way no byte beyond
// destination + count is written.
#pragma once

#include <cstdint>

struct DVDFileInfo;
struct SFileInfo;

enum EAsyncLoadStatus {
  eAsyncLoadFree = 0,
  eAsyncLoadBusy = 2,      // what asyncLoadGetStatus answers while the read runs
  eAsyncLoadComplete = 3,
  eAsyncLoadFailed = -1,
};

const int kAsyncLoadSlots = 16;  // slot 0 is never handed out

void initAsyncIO();
// Closes every slot still open.
void killAsyncIO();
// Starts reading count bytes at offset of the described file into destination; the
// handle (1..15), or 0 when nothing was started (no free slot, no such file, a range
// outside the file, or the drive refused the request).
int asyncLoadBegin(const SFileInfo& info, int offset, int count, void* destination);
// 2 while the read runs, 3 when the bytes are in the destination, -1 when it failed, 0
// for a free slot. Drive errors met here are handled (the disc messages), and the read
// is issued again after a disc change, a bounded number of times.
int asyncLoadGetStatus(int handle);
// Frees the slot, whatever its status; the handle is not used again.
void asyncLoadClose(int handle);
// The disc library's completion callback.
void asyncCallback(int32_t result, DVDFileInfo* file);

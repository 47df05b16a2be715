#include "sdk/dvd/DVD.h"

void DVDInit() {}

int DVDCheckDiskAsync(DVDCommandBlock* block, DVDCBCallback callback) {
  // The host disc is a directory that cannot be taken out: the answer is always "in".
  block->state = 0;
  block->callback = callback;
  if (callback) callback(1, block);
  return 1;
}

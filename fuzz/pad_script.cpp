// Remote input scripts (the host's --padscript): words, numbers, repeats and comments, one
// frame a line, checked whole before anything is queued.
#include "sdk/pad/PADHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser takes text that ends at its first zero, as a file's text does.
  char* text = new (std::nothrow) char[size + 1];
  if (!text) return 0;
  if (size != 0) std::memcpy(text, data, size);  // an empty input may come without a buffer
  text[size] = 0;
  char error[256];
  bool parsed = PADHostParseScript(text, error, sizeof error);
  // A refused script queues nothing; an accepted one never more than the limit.
  int queued = PADHostQueuedFrames();
  if ((!parsed && queued != 0) || queued < 0 || queued > 1000000) std::abort();
  PADHostReset();
  delete[] text;
  return 0;
}

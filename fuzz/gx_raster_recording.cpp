// Rasteriser recordings (the host's --gx-record, read back by the rasteriser benchmark):
// every record checked when read, and a small recording that was accepted replayed into
// the rasteriser, which must draw it without fault.
#include "sdk/gx/GX.h"
#include "sdk/gx/GXHost.h"
#include "sdk/gx/GXPicture.h"
#include "sdk/gx/GXRasterRecord.h"
#include "sdk/os/OSHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

alignas(32) uint8_t s_recordingFifo[64 * 1024];

void ignoreRecordingError(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bUp = false;
  if (!s_bUp) {
    s_bUp = true;
    OSHostUseManualClock(0);
    GXHostSetErrorHook(ignoreRecordingError);
    GXInit(s_recordingFifo, sizeof s_recordingFifo);
  }
  CGXRasterRecording recording;
  std::string error;
  bool parsed = recording.parse(data, size, error);
  if (!parsed && error.empty()) std::abort();  // a refusal always says why
  // Large triangles are slow, not wrong: only small recordings are drawn.
  if (parsed && recording.vertices() <= 60) {
    GXHostSetDrawing(true);
    recording.replay();
    GXHostSetDrawing(false);
  }
  return 0;
}

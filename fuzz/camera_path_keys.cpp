// Camera paths read from level text: the input is the inside of a camera path's entity
// block (its properties and its "Keys" block); the path is built, evaluated across its
// time, searched for a closest time and written back.
#include "actors/CameraPathActor.h"
#include "core/String.h"
#include "fuzz/FuzzEntityText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCameraPathActor path;
  DynamicString error;
  fuzzReadEntityText(path, "Path", data, size, error);
  path.setupPath();
  const float total = path.getTotalTime();
  CCameraPathActor::CameraPathSKey key;
  for (int i = -1; i <= 9; ++i) {
    const float t = total * static_cast<float>(i) / 8.0f;
    path.wEval(t, &key);
    path.getKeyForTime(t);
    path.getTimeForKey(static_cast<float>(i) * 0.5f);
  }
  int segment = -1;
  float param = -1.0f;
  path.findClosestTimeToPoint(CVector(1.0f, 2.0f, 3.0f), &segment, &param, 0.01f);
  path.findClosestTimeToPoint(CVector(1.0f, 2.0f, 3.0f), &segment, &param, 0.01f);
  fuzzWriteEntityText(path, "Path", error);
  return 0;
}

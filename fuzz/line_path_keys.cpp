// Line paths read from level text: the input is the inside of a line path's entity block
// (its properties and its "Keys" block); the path is set up, evaluated across its keys,
// searched for a closest time, its keys queried and written back.
#include "core/String.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "fuzz/FuzzActorClasses.h"
#include "fuzz/FuzzEntityText.h"
#include "game/actors/LinePath.h"
#include "script/OstrelVirtualMachine.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The class with its properties ("Rail Slide", "Platform Speed" and the rest).
  static bool s_bRegistered = false;
  if (!s_bRegistered) {
    s_bRegistered = true;
    fuzzRegisterActorBaseClasses();
    CLinePath::initClass(gActorClassRegistry);
  }
  CLinePath path;
  DynamicString error;
  fuzzReadEntityText(path, "Path", data, size, error);
  path.setupPath();
  CLinePath::SLineKey key;
  CLinePath::SEvalResult result;
  const int count = path.getKeyCount();
  for (int i = -2; i <= 2 * count + 2; ++i) {
    path.wEval(0.5f * static_cast<float>(i), &key, &result);
    path.getWKeyPos(i);
    path.getWKeyOrient(i);
  }
  CVector closest;
  float distance = 0.0f;
  path.findClosestTimeToPoint(CVector(1.0f, 2.0f, 3.0f), nullptr, nullptr, &closest, &distance);
  fuzzWriteEntityText(path, "Path", error);
  return 0;
}

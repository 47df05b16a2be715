// Camera paths read from level text: the input is the inside of a camera path's entity
// block (its properties and its "Keys" block); the path is built, evaluated across its
// time, searched for a closest time and written back.
#include "actors/CameraPathActor.h"
#include "core/String.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"
#include "io/text/Writer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string block = "<Path>\n" + std::string(reinterpret_cast<const char*>(data), size) + "\n</Path>\n";
  CCameraPathActor path;
  DynamicString error;
  CInStreamMemory in(block.data(), static_cast<int>(block.size()));
  CReader reader(in);
  if (reader.beginBlock("Path", error)) path.readText(reader, error);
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
  COutStreamMemory out;
  {
    CWriter writer(out);
    if (writer.beginBlock("Path", error)) path.writeText(writer, error);
    while (writer.getDepth() > 0 && writer.endBlock(error)) {
    }
  }
  return 0;
}

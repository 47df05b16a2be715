// The block text reader over arbitrary text: a loader-like walk that peeks at every item
// and takes it through each kind of call (blocks opened, skipped and closed, properties
// read raw and through the typed reads).
#include "core/String.h"
#include "core/math/EulerAngles.h"
#include "core/math/Vector.h"
#include "io/MemoryStream.h"
#include "io/text/Reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void takeProperty(CReader& reader, int step, String& error) {
  switch (step % 6) {
    case 0: {
      int n;
      reader.read_int(nullptr, &n, error);
      break;
    }
    case 1: {
      CVector v;
      reader.read_CVector(nullptr, &v, error);
      break;
    }
    case 2: {
      CEulerAngles e;
      reader.read_CEulerAngles(nullptr, &e, error, step % 4 == 2);
      break;
    }
    case 3: {
      DynamicString text;
      reader.read_String(nullptr, &text, error);
      break;
    }
    case 4: {
      char text[16];
      reader.read_cstring(nullptr, text, 15, error);
      break;
    }
    default:
      if (reader.beginProperty(error)) reader.endProperty(error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  CInStreamMemory in(data, static_cast<int>(size));
  CReader reader(in);
  DynamicString error;
  FastString tag;
  for (int step = 0;; ++step) {
    int before = in.tell();
    int kind = reader.peek(tag, error);
    if (in.tell() != before) std::abort();  // peek must consume nothing
    if (kind == CReader::kItemEnd) break;
    if (kind == CReader::kItemBlockStart) {
      if (step % 3 == 0)
        reader.skip(error);
      else
        reader.beginBlock(step % 2 ? "Level" : nullptr, error);
    } else if (kind == CReader::kItemBlockEnd && reader.getDepth() > 0 && step % 2 == 0) {
      reader.endBlock(error);
    } else if (kind == CReader::kItemProperty) {
      takeProperty(reader, step, error);
    } else {
      reader.readTag(tag, error);
    }
    if (in.tell() <= before) std::abort();  // every step must make progress
  }
  while (reader.getDepth() > 0 && reader.endBlock(error)) {
  }
  return 0;
}

// Packages from the disc: chunk heads, sizes and filler. Two loaders are registered, one
// that reads a little of its chunk and one that reads nothing.
#include "io/MemoryStream.h"
#include "io/Package.h"

#include <cstddef>
#include <cstdint>

namespace {

void readSome(int, const char*, CInStream& stream) {
  char buffer[16];
  stream.read(buffer, sizeof buffer);
}

void readNothing(int, const char*, CInStream&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_bRegistered = false;
  if (!s_bRegistered) {
    addPackageLoadHandler("1tex", readSome);
    addPackageLoadHandler("_mat", readNothing);
    s_bRegistered = true;
  }
  static const uint8_t s_nothing = 0;
  CInStreamMemory stream(size > 0 ? data : &s_nothing, static_cast<int>(size));
  char error[512];
  loadPackage(stream, error);
  return 0;
}

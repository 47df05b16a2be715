// Stored user data lists from asset files. The version word is forced to 1 (any other is
// a deliberate fatal stop), so the fuzzer spends its time on counts and items.
#include "core/UserDataList.h"
#include "io/MemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < 4) bytes.resize(4);
  const uint8_t version[4] = {1, 0, 0, 0};
  memcpy(bytes.data(), version, 4);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CUserDataList list;
  if (list.loadBinary(stream)) {
    int value = 0;
    float number = 0.0f;
    for (int i = 0; i < list.n(); ++i) list[i].getAsString();
    list.getInt("a", &value);
    list.getFloat("a", &number);
    list.getString("a");
  }
  return 0;
}

// Save files in flash memory: the listing, a load from the start and from an offset, and
// a rewrite that keeps what the old header holds. The input is the whole file.
#include "platform/storage/NAND.h"
#include "platform/storage/StorageDevice.h"
#include "sdk/nand/NANDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kName = "FUZZ";
const int kMaxLoad = 1 << 16;

void useScratchFlash() {
  static bool s_bReady = false;
  if (s_bReady) return;
  const char* temp = getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/save-fuzz.XXXXXX";
  if (mkdtemp(&pattern[0]) == nullptr) abort();
  NANDHostSetRoot(pattern.c_str());
  s_bReady = true;
  // The exit handler captures nothing, so the path must be static. It is built before atexit is
  // called, hence destroyed only after the handler has run.
  static std::string s_root = pattern;
  atexit([] {
    NANDHostWaitIdle();
    std::filesystem::remove_all(s_root);
  });
}

void putFile(const uint8_t* data, size_t size) {
  // Deleting first keeps the tail of a longer earlier input out of this one.
  NANDDelete(kName);
  NANDCreate(kName, 0x34, 0);
  NANDFileInfo file;
  if (NANDOpen(kName, &file, kNANDAccessReadWrite) != kNANDResultOk) return;
  struct alignas(32) SBlock {
    uint8_t bytes[32];
  };
  // The extra block keeps the 32-byte aligned buffer non-empty: size 0 gives one block, 33 gives
  // two. Only size bytes are written, so the padding never reaches the file.
  std::vector<SBlock> buffer(size / 32 + 1);
  if (size > 0) memcpy(buffer.data(), data, size);
  NANDWrite(&file, buffer.data(), static_cast<uint32_t>(size));
  NANDClose(&file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  useScratchFlash();
  putFile(data, size);
  SConsoleFileInfo record;
  nand.listFiles(kName, &record, 1);
  int length = record.m_nSize - kFileHeaderSize;
  // A file no longer than its header gives a length below 1 and is loaded with the full 65536
  // instead.
  if (length < 1 || length > kMaxLoad) length = kMaxLoad;
  std::vector<uint8_t> loaded(static_cast<size_t>(length));
  loadStorageDeviceFileBegin(0, kName, loaded.data(), 0, length);
  // Offset 1 with length - 1 ends at the same byte as the load from the start.
  if (loadStorageDeviceFileBegin(0, kName, loaded.data(), 1, length - 1) == 0) {
    NANDHostWaitIdle();
    while (storageDeviceFileProcess(nullptr) == 0) NANDHostWaitIdle();
  }
  // The cap at length keeps both calls inside the buffer: a length of 10 passes 10, not 64.
  nand.writeFile(kName, loaded.data(), 64 < length ? 64 : length);
  nand.readFile(kName, loaded.data(), 64 < length ? 64 : length);
  return 0;
}

// The save banner's texture files from the disc: the walk over the blocks to the picture.
#include "platform/storage/SaveBanner.h"
#include "sdk/dvd/DVDHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string s_root;

// The folder is made once per process; a non-empty s_root marks it as ready for later inputs.
void useScratchDisc() {
  if (!s_root.empty()) return;
  const char* temp = getenv("TMPDIR");
  std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/banner-fuzz.XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name only
  // after this call.
  if (mkdtemp(&pattern[0]) == nullptr) abort();
  s_root = pattern;
  DVDHostSetRoot(s_root.c_str());
  atexit([] { std::filesystem::remove_all(s_root); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  useScratchDisc();
  // Mode "wb" truncates the previous input's file, so an empty input leaves a file of zero bytes
  // rather than stale content.
  FILE* file = fopen((s_root + "/fuzz.tga").c_str(), "wb");
  if (file == nullptr) return 0;
  if (size > 0) fwrite(data, 1, size, file);
  fclose(file);
  std::vector<char> picture(kBannerTextureSize);
  getTgaTexData("fuzz.tga", picture.data(), kIconTextureSize);
  getTgaTexData("fuzz.tga", picture.data(), kBannerTextureSize);
  return 0;
}

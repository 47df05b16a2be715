// The .qez header of a staging file: any bytes as the file, resolved and, when accepted,
// read through the decoding stream.
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "sdk/dvd/DVDHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string s_root;
  if (s_root.empty()) {
    char pattern[] = "/tmp/qezfuzz.XXXXXX";
    s_root = mkdtemp(pattern);
    DVDHostSetRoot(s_root.c_str());
  }
  FILE* file = fopen((s_root + "/f.qez").c_str(), "wb");
  if (!file) return 0;
  fwrite(data, 1, size, file);
  fclose(file);
  SFileInfo info;
  info.setName(nullptr, "f");
  if (getQEZFileInfo(&info, getLocalFileInfo) && info.compression == 0) {
    CInStreamFile stream;
    char buffer[256];
    if (stream.open(info, eFileModeBinary))
      while (stream.read(buffer, sizeof(buffer)) > 0) {
      }
  }
  return 0;
}

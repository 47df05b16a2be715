// The .qez header of a staging file: any bytes as the file, resolved and, when accepted,
// read through the decoding stream.
#include "fuzz/ScratchFolder.h"
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "sdk/dvd/DVDHost.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SScratchFolder s_root("/tmp/qezfuzz.");
  DVDHostSetRoot(s_root.path.c_str());
  FILE* file = fopen((s_root.path + "/f.qez").c_str(), "wb");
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

// pack_picture <in.png> <out.png>
// Writes a picture again packed. The game stores the frames it writes as it plays unpacked,
// which is cheap to write but four times the size: pictures kept for good (the README's) are
// packed first. The pixels are the same.
#include "sdk/gx/GXPicture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <in.png> <out.png>\n", argv[0]);
    return 2;
  }
  SGXPicture picture;
  std::string error;
  if (!GXHostReadPng(argv[1], picture, error) || !GXHostWritePng(argv[2], picture, error)) {
    fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
    return 1;
  }
  return 0;
}

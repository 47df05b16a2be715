// Bitmaps of movies: ".tga" parts (true colour, 24 or 32 bits, plain or run-length
// encoded, either row order) turned into the graphics processor's RGBA8 tiles.
#pragma once

#include "kits/vectorui/GTypes.h"

class GMemoryHeap;

const int kVuiMaxBitmapSide = 1024;

// The picture's texels in a new 32-byte aligned block of the heap (the caller frees it),
// width and height rounded up to 4 by transparent texels; false with the reason when the
// file is not such a picture or the heap has no room.
bool vuiDecodeTga(const UByte* file, UPInt size, GMemoryHeap* heap, void*& texels, int& width, int& height,
                  char* reason, int reasonSize);

// Where the texel (x, y) of an RGBA8 picture width texels wide (a multiple of 4) lies:
// the byte of its alpha; red follows it, green and blue sit 32 bytes further.
inline UPInt vuiTiledRgba8Offset(int width, int x, int y) {
  const int tilesAcross = width / 4;
  const int tile = (y / 4) * tilesAcross + x / 4;
  return static_cast<UPInt>(tile) * 64 + static_cast<UPInt>((y % 4) * 4 + x % 4) * 2;
}

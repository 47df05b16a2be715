/*
 * Checks a TGA file's header, then unpacks its pixels one by one into a zeroed block laid out in
 * the graphics processor's 4x4 tiles. Plain files go through the same loop as run-length encoded
 * ones, as runs of one pixel. Each read is checked against the file's size and each run against
 * the pixels left. On failure the block is freed, texels stays null and the reason is written if
 * the caller gave room for it.
 */
#include "kits/vectorui/VuiTga.h"

#include "kits/vectorui/GMemoryHeap.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const int kTgaHeaderBytes = 18;
const UByte kTgaTrueColour = 2;
const UByte kTgaTrueColourRle = 10;

void tgaFail(char* reason, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void tgaFail(char* reason, int size, const char* format, ...) {
  if (reason == nullptr || size <= 0) return;
  va_list args;
  va_start(args, format);
  vsnprintf(reason, static_cast<size_t>(size), format, args);
  va_end(args);
}

// A tile keeps alpha and red in its first 32 bytes, green and blue in the next. In a picture 8
// wide, texel (5, 2) has alpha at 82, red at 83, green at 114 and blue at 115. Pixels of 24 bits
// become opaque.
void putTexel(UByte* texels, int paddedWidth, int x, int y, const UByte* bgra, int bytesPerPixel) {
  UByte* at = texels + vuiTiledRgba8Offset(paddedWidth, x, y);
  at[0] = bytesPerPixel == 4 ? bgra[3] : 255;
  at[1] = bgra[2];
  at[32] = bgra[1];
  at[33] = bgra[0];
}

}  // namespace

bool vuiDecodeTga(const UByte* file, UPInt size, GMemoryHeap* heap, void*& texels, int& width, int& height,
                  char* reason, int reasonSize) {
  texels = nullptr;
  if (size < static_cast<UPInt>(kTgaHeaderBytes)) {
    tgaFail(reason, reasonSize, "truncated at byte %lu (header)", static_cast<unsigned long>(size));
    return false;
  }
  const UByte idLength = file[0];
  const UByte colourMapType = file[1];
  const UByte imageType = file[2];
  width = file[12] | file[13] << 8;
  height = file[14] | file[15] << 8;
  const UByte bits = file[16];
  const UByte descriptor = file[17];
  if (colourMapType != 0 || (imageType != kTgaTrueColour && imageType != kTgaTrueColourRle)) {
    tgaFail(reason, reasonSize, "not a true-colour picture (type %u)", imageType);
    return false;
  }
  if (bits != 24 && bits != 32) {
    tgaFail(reason, reasonSize, "%u bits a pixel", bits);
    return false;
  }
  if (width <= 0 || height <= 0 || width > kVuiMaxBitmapSide || height > kVuiMaxBitmapSide) {
    tgaFail(reason, reasonSize, "size %dx%d out of range", width, height);
    return false;
  }
  const int bytesPerPixel = bits / 8;
  const bool bTopDown = (descriptor & 0x20) != 0;
  const int paddedWidth = (width + 3) & ~3;
  const int paddedHeight = (height + 3) & ~3;
  const UPInt bytes = static_cast<UPInt>(paddedWidth) * paddedHeight * 4;
  UByte* out = static_cast<UByte*>(heap->Alloc(bytes, 32, "bitmap"));
  if (out == nullptr) {
    tgaFail(reason, reasonSize, "no room in the kit's heap for a %dx%d picture", width, height);
    return false;
  }
  // Zero is transparent, which is what the padding texels stay: the loop writes only the picture's
  // own.
  std::memset(out, 0, bytes);
  UPInt at = kTgaHeaderBytes + idLength;
  const UPInt pixels = static_cast<UPInt>(width) * height;
  UPInt done = 0;
  bool bOk = at <= size;
  while (bOk && done < pixels) {
    UPInt run = 1;
    bool bRepeat = false;
    if (imageType == kTgaTrueColourRle) {
      if (at >= size) {
        bOk = false;
        break;
      }
      const UByte packet = file[at++];
      // The low seven bits hold the count less one: 0x83 repeats one pixel four times, 0x03 is
      // followed by four separate pixels.
      run = (packet & 0x7F) + 1u;
      bRepeat = (packet & 0x80) != 0;
    }
    // Checked before any texel of the run is written, since a longer run would give rows outside
    // the block.
    if (run > pixels - done) {
      tgaFail(reason, reasonSize, "a run passes the picture's end");
      GMemoryHeap::Free(out);
      return false;
    }
    for (UPInt i = 0; i < run; ++i) {
      const UPInt source = bRepeat ? at : at + i * bytesPerPixel;
      if (source + bytesPerPixel > size) {
        bOk = false;
        break;
      }
      const int x = static_cast<int>((done + i) % width);
      const int row = static_cast<int>((done + i) / width);
      // Rows are stored bottom first unless the descriptor's 0x20 bit is set, so the file's row 0
      // becomes row height - 1.
      putTexel(out, paddedWidth, x, bTopDown ? row : height - 1 - row, file + source, bytesPerPixel);
    }
    at += bRepeat ? bytesPerPixel : run * bytesPerPixel;
    done += run;
  }
  if (!bOk) {
    tgaFail(reason, reasonSize, "truncated at byte %lu (pixels)", static_cast<unsigned long>(size));
    GMemoryHeap::Free(out);
    return false;
  }
  texels = out;
  return true;
}

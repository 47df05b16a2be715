// Pictures of the displayed frames and their PNG files.
#include "sdk/gx/GXPicture.h"

#include "sdk/gx/GXRaster.h"
#include "sdk/gx/GXScratch.h"
#include "sdk/os/OS.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// The last displayed frame, in host memory; a picture object is made only when asked for.
gxraster::CScratch<uint8_t> s_oLastRgb;
int s_nLastWidth = 0, s_nLastHeight = 0;
SGXPicture s_oLast;
uint32_t s_nTaken = 0;
std::string s_oFolder;
int s_nEvery = 1;

bool writePng(const char* path, const uint8_t* rgb, int width, int height, std::string& error);

}  // namespace

namespace gxraster {

// Called by the display copy with the embedded frame buffer (RGBA rows).
void pictureFromCopy(const uint8_t* efb, int efbWidth, int left, int top, int width, int height) {
  s_nLastWidth = width;
  s_nLastHeight = height;
  s_oLastRgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = efb + (size_t(top + y) * efbWidth + left) * 4;
    uint8_t* out = &s_oLastRgb[size_t(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      out[3 * x] = row[4 * x];
      out[3 * x + 1] = row[4 * x + 1];
      out[3 * x + 2] = row[4 * x + 2];
    }
  }
  uint32_t number = s_nTaken++;
  if (s_oFolder.empty() || number % static_cast<uint32_t>(s_nEvery) != 0) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/frame-%05u.png", s_oFolder.c_str(), number);
  std::string error;
  if (!writePng(path, s_oLastRgb.data(), width, height, error)) OSReport("GX: %s\n", error.c_str());
}

}  // namespace gxraster

void GXHostSetDrawing(bool drawing) { gxraster::g_bDrawing = drawing; }
bool GXHostDrawing() { return gxraster::g_bDrawing; }

void GXHostSetShots(const char* folder, int every) {
  if (folder == nullptr) {
    s_oFolder.clear();
    return;
  }
  s_oFolder = folder;
  while (s_oFolder.size() > 1 && s_oFolder.back() == '/') s_oFolder.pop_back();
  s_nEvery = every < 1 ? 1 : every;
  if (mkdir(s_oFolder.c_str(), 0777) != 0 && errno != EEXIST) {
    OSReport("GX: cannot make the pictures folder %s: %s\n", s_oFolder.c_str(), strerror(errno));
  }
  gxraster::g_bDrawing = true;
}

const SGXPicture& GXHostLastPicture() {
  s_oLast.nWidth = s_nLastWidth;
  s_oLast.nHeight = s_nLastHeight;
  s_oLast.oRgb.assign(s_oLastRgb.data(), s_oLastRgb.data() + s_oLastRgb.size());
  return s_oLast;
}
uint32_t GXHostPicturesTaken() { return s_nTaken; }

namespace {

// libpng reports through longjmp, so the work is done in functions holding only plain
// data; the message is kept for the caller.
struct SPngMessage {
  char szText[200];
};

void pngError(png_structp png, png_const_charp message) {
  SPngMessage* keep = static_cast<SPngMessage*>(png_get_error_ptr(png));
  snprintf(keep->szText, sizeof keep->szText, "%s", message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

bool writeRows(FILE* file, const uint8_t* rgb, int width, int height, SPngMessage* message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    snprintf(message->szText, sizeof message->szText, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Frames are written while the game runs: the fastest deflate level and one fixed filter
  // (trying every filter on every row took most of the encoder's time) cost a frame about a
  // sixth of what the defaults did, for files a little larger.
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rgb + size_t(y) * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Reads the size first (into width and height), then, once the caller has room, the rows.
struct SPngReader {
  png_structp poPng;
  png_infop poInfo;
};

bool readHeader(FILE* file, SPngReader* reader, png_uint_32* width, png_uint_32* height, SPngMessage* message) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, message, pngError, pngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  reader->poPng = png;
  reader->poInfo = info;
  if (png == nullptr || info == nullptr) {
    snprintf(message->szText, sizeof message->szText, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  // Whatever the file holds becomes 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != *width * 3) {
    snprintf(message->szText, sizeof message->szText, "not convertible to RGB");
    return false;
  }
  return true;
}

bool readRows(SPngReader* reader, uint8_t* rgb, png_uint_32 width, png_uint_32 height) {
  if (setjmp(png_jmpbuf(reader->poPng))) return false;
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(reader->poPng, rgb + size_t(y) * width * 3, nullptr);
  png_read_end(reader->poPng, nullptr);
  return true;
}

}  // namespace

bool GXHostWritePng(const char* path, const SGXPicture& picture, std::string& error) {
  if (picture.nWidth <= 0 || picture.nHeight <= 0 ||
      picture.oRgb.size() != size_t(picture.nWidth) * picture.nHeight * 3) {
    error = std::string("no picture to write to ") + path;
    return false;
  }
  return writePng(path, picture.oRgb.data(), picture.nWidth, picture.nHeight, error);
}

namespace {

bool writePng(const char* path, const uint8_t* rgb, int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = std::string("no picture to write to ") + path;
    return false;
  }
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    error = std::string("cannot write ") + path + ": " + strerror(errno);
    return false;
  }
  SPngMessage message = {};
  bool written = writeRows(file, rgb, width, height, &message);
  if (fclose(file) != 0 && written) {
    snprintf(message.szText, sizeof message.szText, "%s", strerror(errno));
    written = false;
  }
  if (!written) error = std::string("cannot write ") + path + ": " + message.szText;
  return written;
}

}  // namespace

bool GXHostReadPng(const char* path, SGXPicture& picture, std::string& error) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    error = std::string("cannot read ") + path + ": " + strerror(errno);
    return false;
  }
  SPngMessage message = {};
  SPngReader reader = {nullptr, nullptr};
  png_uint_32 width = 0, height = 0;
  bool ok = readHeader(file, &reader, &width, &height, &message);
  if (ok && (width == 0 || height == 0 || width > 4096 || height > 4096)) {
    snprintf(message.szText, sizeof message.szText, "picture size out of range");
    ok = false;
  }
  if (ok) {
    picture.nWidth = static_cast<int>(width);
    picture.nHeight = static_cast<int>(height);
    picture.oRgb.assign(size_t(width) * height * 3, 0);
    ok = readRows(&reader, picture.oRgb.data(), width, height);
  }
  png_destroy_read_struct(&reader.poPng, &reader.poInfo, nullptr);
  fclose(file);
  if (!ok) error = std::string("cannot read ") + path + ": " + message.szText;
  return ok;
}

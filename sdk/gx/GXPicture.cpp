// Pictures of the displayed frames and their PNG files. The frames to keep are handed to a
// writer thread that owns the PNG encoder: encoding and writing a frame takes as long as
// drawing a simple one, and on the frame's path it would hold the game back by that much.
// The writer holds at most kPendingPictures frames; a frame that finds them all waiting
// waits for a free one, so memory stays bounded however slowly the files are written.
#include "sdk/gx/GXPicture.h"

#include "sdk/font/ROMFontImage.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXRaster.h"
#include "sdk/gx/GXScratch.h"
#include "sdk/os/OS.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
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

const int kPendingPictures = 4;
const int kPicturePathSize = 4096;

// One frame waiting to be written, in a slot of its own (host memory, kept for reuse).
struct SPendingPicture {
  gxraster::CScratch<uint8_t> oRgb;
  int nWidth = 0, nHeight = 0;
  char szPath[kPicturePathSize] = {};
};

class CPictureWriter;
CPictureWriter& pictureWriter();

// The writer: a ring of slots, filled by the frame's thread and emptied in order by its own.
// Plain host primitives: a forked child (a death test) makes them anew, since it inherits
// them in whatever state the parent's threads had them.
class CPictureWriter {
 public:
  CPictureWriter() {
    pthread_mutex_init(&m_oMutex, nullptr);
    pthread_cond_init(&m_oChanged, nullptr);
    // The child has no writer thread and takes nothing pending: it starts a writer of its
    // own on its first frame. The lock is held across the fork, so that no count is half
    // changed in the child's copy.
    pthread_atfork([] { pthread_mutex_lock(&pictureWriter().m_oMutex); },
                   [] { pthread_mutex_unlock(&pictureWriter().m_oMutex); },
                   [] {
                     CPictureWriter& writer = pictureWriter();
                     pthread_mutex_init(&writer.m_oMutex, nullptr);
                     pthread_cond_init(&writer.m_oChanged, nullptr);
                     writer.m_bStarted = false;
                     writer.m_bWriting = false;
                     writer.m_nFirst = writer.m_nCount = 0;
                   });
  }
  ~CPictureWriter() {
    pthread_mutex_lock(&m_oMutex);
    m_bStopping = true;
    pthread_cond_broadcast(&m_oChanged);
    pthread_mutex_unlock(&m_oMutex);
    if (m_bStarted) pthread_join(m_oThread, nullptr);
  }

  // Copies the frame into the next free slot, waiting for one while all are in use.
  void post(const char* path, const uint8_t* rgb, int width, int height) {
    pthread_mutex_lock(&m_oMutex);
    // A host thread of its own, made without the console's heaps.
    if (!m_bStarted) m_bStarted = pthread_create(&m_oThread, nullptr, &CPictureWriter::entry, this) == 0;
    if (!m_bStarted) {
      pthread_mutex_unlock(&m_oMutex);
      std::string error;
      if (!writePng(path, rgb, width, height, error)) OSReport("GX: %s\n", error.c_str());
      return;
    }
    while (m_nCount == kPendingPictures) pthread_cond_wait(&m_oChanged, &m_oMutex);
    SPendingPicture& slot = m_aoSlots[(m_nFirst + m_nCount) % kPendingPictures];
    // The slot is the frame thread's until it is counted: copied outside the lock.
    pthread_mutex_unlock(&m_oMutex);
    slot.oRgb.resize(size_t(width) * height * 3);
    std::memcpy(slot.oRgb.data(), rgb, slot.oRgb.size());
    slot.nWidth = width;
    slot.nHeight = height;
    snprintf(slot.szPath, sizeof slot.szPath, "%s", path);
    pthread_mutex_lock(&m_oMutex);
    ++m_nCount;
    pthread_cond_broadcast(&m_oChanged);
    pthread_mutex_unlock(&m_oMutex);
  }

  // Returns once every frame handed over is written.
  void flush() {
    pthread_mutex_lock(&m_oMutex);
    while (m_nCount != 0 || m_bWriting) pthread_cond_wait(&m_oChanged, &m_oMutex);
    pthread_mutex_unlock(&m_oMutex);
  }

 private:
  static void* entry(void* writer) {
    static_cast<CPictureWriter*>(writer)->run();
    return nullptr;
  }
  void run() {
    pthread_mutex_lock(&m_oMutex);
    for (;;) {
      while (m_nCount == 0 && !m_bStopping) pthread_cond_wait(&m_oChanged, &m_oMutex);
      if (m_nCount == 0) break;
      SPendingPicture& slot = m_aoSlots[m_nFirst];
      m_bWriting = true;
      pthread_mutex_unlock(&m_oMutex);
      std::string error;
      if (!writePng(slot.szPath, slot.oRgb.data(), slot.nWidth, slot.nHeight, error)) OSReport("GX: %s\n", error.c_str());
      pthread_mutex_lock(&m_oMutex);
      m_bWriting = false;
      m_nFirst = (m_nFirst + 1) % kPendingPictures;
      --m_nCount;
      pthread_cond_broadcast(&m_oChanged);
    }
    pthread_mutex_unlock(&m_oMutex);
  }

  SPendingPicture m_aoSlots[kPendingPictures];
  int m_nFirst = 0;
  int m_nCount = 0;
  bool m_bWriting = false;
  bool m_bStopping = false;
  pthread_mutex_t m_oMutex;
  pthread_cond_t m_oChanged;
  pthread_t m_oThread = {};
  bool m_bStarted = false;
};

// Made on first use and ended with the program, after writing what it still holds.
CPictureWriter& pictureWriter() {
  static CPictureWriter s_oWriter;
  return s_oWriter;
}

}  // namespace

namespace {

// Takes the frame as the last one shown and hands it to the writer when it is to be kept.
void showPicture(int width, int height) {
  s_nLastWidth = width;
  s_nLastHeight = height;
  uint32_t number = s_nTaken++;
  if (s_oFolder.empty() || number % static_cast<uint32_t>(s_nEvery) != 0) return;
  char path[kPicturePathSize];
  snprintf(path, sizeof path, "%s/frame-%05u.png", s_oFolder.c_str(), number);
  pictureWriter().post(path, s_oLastRgb.data(), width, height);
}

// The ROM font's advance of a character, and whether it has a glyph.
int fatalScreenAdvance(uint8_t c) { return c < kROMFontFirstChar ? 0 : kROMFontWidths[c - kROMFontFirstChar]; }

uint8_t fatalScreenChar(uint8_t c) { return c == '\t' ? ' ' : (fatalScreenAdvance(c) != 0 ? c : '?'); }

// The glyph of the character with its cell's top left at (x, y), blending the colours by
// its 4-bit coverage.
void drawFatalScreenGlyph(int width, int height, int x, int y, uint8_t c, const GXColor& fore, const GXColor& back) {
  int sheet = 0, cellX = 0, cellY = 0;
  romFontCellOf(c, &sheet, &cellX, &cellY);
  const uint8_t* image = kROMFontSheets + size_t(sheet) * kROMFontSheetBytes;
  for (int ty = 0; ty < kROMFontCellHeight; ++ty)
    for (int tx = 0; tx < kROMFontCellWidth; ++tx) {
      const int px = x + tx, py = y + ty, sx = cellX + tx, sy = cellY + ty;
      if (px < 0 || py < 0 || px >= width || py >= height) continue;
      const uint8_t pair = image[((sy / 8) * (kROMFontSheetSide / 8) + sx / 8) * 32 + (sy % 8) * 4 + (sx % 8) / 2];
      const int coverage = (sx % 2 == 0 ? pair >> 4 : pair) & 15;
      if (coverage == 0) continue;
      uint8_t* out = &s_oLastRgb[(size_t(py) * width + px) * 3];
      const uint8_t f[3] = {fore.r, fore.g, fore.b}, b[3] = {back.r, back.g, back.b};
      for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>((b[i] * (15 - coverage) + f[i] * coverage + 7) / 15);
    }
}

// The width of the word starting at text (up to a space, a line feed or the end).
int fatalScreenWordWidth(const char* text) {
  int width = 0;
  for (; *text && *text != ' ' && *text != '\n'; ++text) width += fatalScreenAdvance(fatalScreenChar(static_cast<uint8_t>(*text)));
  return width;
}

}  // namespace

void GXHostShowFatalScreen(const GXColor& foreground, const GXColor& background, const char* message) {
  if (!gxraster::g_bDrawing) return;
  // The operating system shows it in a video mode of its own: the whole 640 by 480 screen.
  const int width = 640, height = 480;
  s_oLastRgb.resize(size_t(width) * height * 3);
  for (size_t p = 0; p < size_t(width) * height; ++p) {
    s_oLastRgb[3 * p] = background.r;
    s_oLastRgb[3 * p + 1] = background.g;
    s_oLastRgb[3 * p + 2] = background.b;
  }
  const int right = width - kGXFatalScreenMargin;
  int x = kGXFatalScreenMargin, y = kGXFatalScreenMargin;
  for (const char* p = message != nullptr ? message : ""; *p; ++p) {
    const uint8_t c = fatalScreenChar(static_cast<uint8_t>(*p));
    const bool wordStart = p == message || p[-1] == ' ' || p[-1] == '\n';
    if (*p == '\n' || (wordStart && c != ' ' && x > kGXFatalScreenMargin && x + fatalScreenWordWidth(p) > right)) {
      x = kGXFatalScreenMargin;
      y += kGXFatalScreenLineHeight;
      if (*p == '\n') continue;
    }
    drawFatalScreenGlyph(width, height, x, y, c, foreground, background);
    x += fatalScreenAdvance(c);
  }
  showPicture(width, height);
}

namespace gxraster {

// Whether the next display copy's picture is wanted: always, unless pictures go to a folder
// and --shot-every leaves it out.
bool pictureKept() { return s_oFolder.empty() || s_nTaken % static_cast<uint32_t>(s_nEvery) == 0; }

// A display copy whose picture is left out, counted as shown.
void pictureLeftOut() { ++s_nTaken; }

// Called by the display copy with the embedded frame buffer (RGBA rows).
void pictureFromCopy(const uint8_t* efb, int efbWidth, int left, int top, int width, int height) {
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
  showPicture(width, height);
}

}  // namespace gxraster

void GXHostSetDrawing(bool drawing) { gxraster::g_bDrawing = drawing; }
bool GXHostDrawing() { return gxraster::g_bDrawing; }

void GXHostFlushPictures() { pictureWriter().flush(); }

void GXHostSetShots(const char* folder, int every) {
  if (folder == nullptr) {
    GXHostFlushPictures();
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

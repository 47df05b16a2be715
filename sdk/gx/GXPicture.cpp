// Pictures of the displayed frames and their PNG files. The frames to keep are handed to
// writer threads that own the PNG encoders: encoding and writing a frame takes longer than
// drawing one on the fill threads, so on the frame's path it would hold the game back, and
// one writer alone would fall behind a frame drawn on several cores. The writers hold at
// most kPendingPictures frames; a frame that finds them all waiting waits for a free one, so
// memory stays bounded however slowly the files are written.
#include "sdk/gx/GXPicture.h"

#include "sdk/font/ROMFontImage.h"
#include "sdk/gx/GX.h"
#include "sdk/gx/GXFillThreads.h"
#include "sdk/gx/GXRaster.h"
#include "sdk/gx/GXRasterFill.h"
#include "sdk/gx/GXScratch.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSHostThread.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The last displayed frame, in host memory; a picture object is made only when asked for.
gxraster::CScratch<uint8_t> s_oLastRgb;
int s_nLastWidth = 0, s_nLastHeight = 0;
SGXPicture s_oLast;
uint32_t s_nTaken = 0;
std::string s_oFolder;
int s_nEvery = 1;

// How a picture's rows are packed: the frames a run writes as it plays are stored as they are
// (deflate's stored blocks, which keep every pixel), since packing them cost the writer about
// five times the instructions for files a quarter the size; a picture written once (a golden
// one kept in the tests) is packed.
enum EPngPacking { kPngStored, kPngPacked };

bool writePng(const char* path, const uint8_t* rgb, int width, int height, EPngPacking ePacking, std::string& error);

const int kPendingPictures = 4;
const int kPictureWriters = 2;
const int kPicturePathSize = 4096;

// One frame in a slot of its own (host memory, kept for reuse): free, waiting to be
// written (with its place in the order frames were handed over), or being written.
enum EPictureSlot { kSlotFree, kSlotWaiting, kSlotWriting };
struct SPendingPicture {
  gxraster::CScratch<uint8_t> oRgb;
  int nWidth = 0, nHeight = 0;
  char szPath[kPicturePathSize] = {};
  EPictureSlot eState = kSlotFree;
  uint64_t nOrder = 0;
};

class CPictureWriter;
CPictureWriter& pictureWriter();

// The writers: slots filled by the frame's thread and taken, the longest waiting first, by
// the writer threads. Plain host primitives: a forked child (a death test) makes them anew,
// since it inherits them in whatever state the parent's threads had them.
class CPictureWriter {
 public:
  CPictureWriter() {
    // The fill's threads are made first, so that they outlive the writers: the display
    // copies they still hold at the end are written.
    gxraster::fillThreads();
    pthread_mutex_init(&m_oMutex, nullptr);
    pthread_cond_init(&m_oChanged, nullptr);
    // The child has no writer threads and takes nothing pending: it starts writers of its
    // own on its first frame. The lock is held across the fork, so that no count is half
    // changed in the child's copy, and taken once every picture handed over is written: a
    // writer allocates as it encodes, and a thread the child does not have would leave the
    // allocator's locks held in it.
    pthread_atfork([] {
                     CPictureWriter& writer = pictureWriter();
                     pthread_mutex_lock(&writer.m_oMutex);
                     while (writer.busySlots() != 0) pthread_cond_wait(&writer.m_oChanged, &writer.m_oMutex);
                   },
                   [] { pthread_mutex_unlock(&pictureWriter().m_oMutex); },
                   [] {
                     CPictureWriter& writer = pictureWriter();
                     pthread_mutex_init(&writer.m_oMutex, nullptr);
                     pthread_cond_init(&writer.m_oChanged, nullptr);
                     writer.m_nStarted = 0;
                     writer.m_bStartTried = false;
                     for (SPendingPicture& slot : writer.m_aoSlots) slot.eState = kSlotFree;
                   });
  }
  ~CPictureWriter() {
    gxraster::waitForFill();
    pthread_mutex_lock(&m_oMutex);
    m_bStopping = true;
    pthread_cond_broadcast(&m_oChanged);
    pthread_mutex_unlock(&m_oMutex);
    for (int i = 0; i < m_nStarted; ++i) pthread_join(m_aoThread[i], nullptr);
  }

  // Copies the frame into a free slot, waiting for one while all are in use.
  void post(const char* path, const uint8_t* rgb, int width, int height) {
    pthread_mutex_lock(&m_oMutex);
    if (!m_bStartTried) start();
    if (m_nStarted == 0) {
      pthread_mutex_unlock(&m_oMutex);
      std::string error;
      if (!writePng(path, rgb, width, height, kPngStored, error)) fail(error);
      return;
    }
    SPendingPicture* slot = nullptr;
    while ((slot = freeSlot()) == nullptr) pthread_cond_wait(&m_oChanged, &m_oMutex);
    // The slot is the frame thread's until it is marked waiting: copied outside the lock.
    slot->eState = kSlotWriting;
    pthread_mutex_unlock(&m_oMutex);
    slot->oRgb.resize(size_t(width) * height * 3);
    std::memcpy(slot->oRgb.data(), rgb, slot->oRgb.size());
    slot->nWidth = width;
    slot->nHeight = height;
    snprintf(slot->szPath, sizeof slot->szPath, "%s", path);
    pthread_mutex_lock(&m_oMutex);
    slot->eState = kSlotWaiting;
    slot->nOrder = m_nPosted++;
    pthread_cond_broadcast(&m_oChanged);
    pthread_mutex_unlock(&m_oMutex);
  }

  // The first picture that could not be written, with the host's reason; empty while
  // every one was.
  std::string failure() {
    pthread_mutex_lock(&m_oMutex);
    std::string failure = m_oFailure;
    pthread_mutex_unlock(&m_oMutex);
    return failure;
  }
  void forgetFailure() {
    pthread_mutex_lock(&m_oMutex);
    m_oFailure.clear();
    pthread_mutex_unlock(&m_oMutex);
  }

  // Returns once every frame handed over is written.
  void flush() {
    pthread_mutex_lock(&m_oMutex);
    while (busySlots() != 0) pthread_cond_wait(&m_oChanged, &m_oMutex);
    pthread_mutex_unlock(&m_oMutex);
  }

 private:
  // Host threads of their own, made without the console's heaps; as many as will start
  // (none: the frame's thread writes its pictures itself). A process that may run on two
  // processors or fewer has no core to spare for a second writer.
  void start() {
    m_bStartTried = true;
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    const int wanted = processors > 2 ? kPictureWriters : 1;
    while (m_nStarted < wanted &&
           OSHostStartThread(&m_aoThread[m_nStarted], &CPictureWriter::entry, this, false)) {
      ++m_nStarted;
    }
  }

  SPendingPicture* freeSlot() {
    for (SPendingPicture& slot : m_aoSlots) {
      if (slot.eState == kSlotFree) return &slot;
    }
    return nullptr;
  }

  SPendingPicture* longestWaiting() {
    SPendingPicture* first = nullptr;
    for (SPendingPicture& slot : m_aoSlots) {
      if (slot.eState == kSlotWaiting && (first == nullptr || slot.nOrder < first->nOrder)) first = &slot;
    }
    return first;
  }

  void fail(const std::string& error) {
    pthread_mutex_lock(&m_oMutex);
    if (m_oFailure.empty()) m_oFailure = error;
    pthread_mutex_unlock(&m_oMutex);
  }

  int busySlots() const {
    int busy = 0;
    for (const SPendingPicture& slot : m_aoSlots) busy += slot.eState != kSlotFree ? 1 : 0;
    return busy;
  }

  static void* entry(void* writer) {
    static_cast<CPictureWriter*>(writer)->run();
    return nullptr;
  }
  void run() {
    pthread_mutex_lock(&m_oMutex);
    for (;;) {
      SPendingPicture* slot = nullptr;
      while ((slot = longestWaiting()) == nullptr && !m_bStopping) pthread_cond_wait(&m_oChanged, &m_oMutex);
      if (slot == nullptr) break;
      slot->eState = kSlotWriting;
      pthread_mutex_unlock(&m_oMutex);
      std::string error;
      const bool bWritten =
          writePng(slot->szPath, slot->oRgb.data(), slot->nWidth, slot->nHeight, kPngStored, error);
      pthread_mutex_lock(&m_oMutex);
      if (!bWritten && m_oFailure.empty()) m_oFailure = error;
      slot->eState = kSlotFree;
      pthread_cond_broadcast(&m_oChanged);
    }
    pthread_mutex_unlock(&m_oMutex);
  }

  SPendingPicture m_aoSlots[kPendingPictures];
  uint64_t m_nPosted = 0;
  bool m_bStopping = false;
  pthread_mutex_t m_oMutex;
  pthread_cond_t m_oChanged;
  pthread_t m_aoThread[kPictureWriters] = {};
  int m_nStarted = 0;
  bool m_bStartTried = false;
  std::string m_oFailure;
};

// Made on first use and ended with the program, after writing what it still holds.
CPictureWriter& pictureWriter() {
  static CPictureWriter s_oWriter;
  return s_oWriter;
}

}  // namespace

namespace {

// Takes the frame as the last one shown and hands it to the writer when it is to be kept.
void showPicture(int width, int height, uint32_t number) {
  s_nLastWidth = width;
  s_nLastHeight = height;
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
  // Display copies still queued write the last picture before it.
  gxraster::waitForFill();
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
  showPicture(width, height, s_nTaken++);
}

namespace gxraster {

// Whether the next display copy's picture is wanted: always, unless pictures go to a folder
// and --shot-every leaves it out.
bool pictureKept() { return s_oFolder.empty() || s_nTaken % static_cast<uint32_t>(s_nEvery) == 0; }

// A display copy whose picture is left out, counted as shown.
void pictureLeftOut() { ++s_nTaken; }

// A display copy whose picture is taken: its number, counted as shown when the copy is made
// (its picture is made when the fill runs the copy).
uint32_t pictureTaken() { return s_nTaken++; }

namespace {

// The display copy's rows are taken by the fill threads, this many at a time: the drawing
// thread would otherwise spend on them the time of many draws, once a frame.
const int kPictureBandRows = 16;

struct SPictureCopy {
  const uint8_t* pnEfb;
  int nEfbWidth, nLeft, nTop, nWidth, nHeight;
  void (*pfnAfterRows)(int y0, int y1, void* context);
  void* poContext;
};

void copyPictureBand(int band, int, void* context) {
  const SPictureCopy& copy = *static_cast<const SPictureCopy*>(context);
  const int last = std::min(copy.nHeight, (band + 1) * kPictureBandRows);
  for (int y = band * kPictureBandRows; y < last; ++y) {
    const uint8_t* row = copy.pnEfb + (size_t(copy.nTop + y) * copy.nEfbWidth + copy.nLeft) * 4;
    uint8_t* out = &s_oLastRgb[size_t(y) * copy.nWidth * 3];
    for (int x = 0; x < copy.nWidth; ++x) {
      out[3 * x] = row[4 * x];
      out[3 * x + 1] = row[4 * x + 1];
      out[3 * x + 2] = row[4 * x + 2];
    }
  }
  if (copy.pfnAfterRows != nullptr) copy.pfnAfterRows(band * kPictureBandRows, last, copy.poContext);
}

}  // namespace

// Called by the display copy, as the fill runs it, with the embedded frame buffer (RGBA rows)
// and the number pictureTaken gave it; afterRows(y0, y1, context), where given, by the thread
// that took the picture's rows [y0, y1), once it has (the copy's clear of them).
void pictureFromCopy(const uint8_t* efb, int efbWidth, int left, int top, int width, int height, uint32_t number,
                     void (*afterRows)(int y0, int y1, void* context), void* context) {
  s_oLastRgb.resize(size_t(width) * height * 3);
  SPictureCopy copy = {efb, efbWidth, left, top, width, height, afterRows, context};
  runFillJobs((height + kPictureBandRows - 1) / kPictureBandRows, copyPictureBand, &copy);
  showPicture(width, height, number);
}

}  // namespace gxraster

void GXHostSetDrawing(bool drawing) {
  // The copies queued are written before the caller, drawing no more, may let go of their
  // memory; those a left-out frame's draws made wait no longer.
  if (!drawing) {
    gxraster::drawCapturedDraws();
    gxraster::runDeferredCopies();
    gxraster::waitForFill();
  }
  gxraster::g_bDrawing = drawing;
}
bool GXHostDrawing() { return gxraster::g_bDrawing; }

void GXHostFlushPictures() {
  gxraster::waitForFill();
  pictureWriter().flush();
}

namespace gxraster {

bool picturesFailed(std::string& reason) {
  if (s_oFolder.empty()) return false;
  reason = pictureWriter().failure();
  return !reason.empty();
}

void checkWrites(bool bFinal) {
  // The refusal ends the process, whose end checks again.
  static bool s_bTold = false;
  if (s_bTold) return;
  if (bFinal) GXHostFlushPictures();
  std::string reason;
  if (picturesFailed(reason)) {
    s_bTold = true;
    const std::string need = "needs a folder that exists or can be made, and can be written: " + reason;
    OSHostRefuseOption("shots", s_oFolder.c_str(), need.c_str());
  }
  std::string path;
  if (recordingFailed(path, reason)) {
    s_bTold = true;
    const std::string need = "needs a file that can be written: its records could not be written: " + reason;
    OSHostRefuseOption("gx-record", path.c_str(), need.c_str());
  }
}

void forgetLastPicture() {
  s_oLastRgb.clear();
  s_nLastWidth = 0;
  s_nLastHeight = 0;
}

void checkWritesAtExit() {
  static bool s_bRegistered = false;
  if (s_bRegistered) return;
  s_bRegistered = true;
  // Made first, so that the writer is still there when the check runs at exit.
  pictureWriter();
  std::atexit([] { checkWrites(true); });
}

}  // namespace gxraster

void GXHostFinishWrites() { gxraster::checkWrites(true); }

bool GXHostSetShots(const char* folder, int every) {
  // The display copies queued are written where they were asked to be, after the draws
  // captured for them.
  gxraster::drawCapturedDraws();
  gxraster::waitForFill();
  if (folder == nullptr) {
    GXHostFlushPictures();
    std::string failure;
    const bool bWritten = !gxraster::picturesFailed(failure);
    pictureWriter().forgetFailure();
    s_oFolder.clear();
    return bWritten;
  }
  std::string wanted = folder;
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  // Checked once here: a folder that cannot take the pictures would fail every frame.
  struct stat info;
  const bool bMade = mkdir(wanted.c_str(), 0777) == 0 || errno == EEXIST;
  if (!bMade || stat(wanted.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      access(wanted.c_str(), W_OK | X_OK) != 0)
    return false;
  pictureWriter().forgetFailure();
  gxraster::checkWritesAtExit();
  s_oFolder = wanted;
  s_nEvery = every < 1 ? 1 : every;
  gxraster::g_bDrawing = true;
  return true;
}

const SGXPicture& GXHostLastPicture() {
  gxraster::waitForFill();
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

// The frames a run writes as it plays, stored, are written here rather than by the encoder:
// it passed every byte through two copies on its way to deflate's stored blocks, which cost
// the writers a third as much again as the checksums a PNG file needs. The file holds one
// IDAT chunk, a zlib stream of stored blocks of the rows (each after its filter byte, 0:
// none), the blocks cutting across rows where they fill.
void bigEndian32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v >> 24);
  at[1] = static_cast<uint8_t>(v >> 16);
  at[2] = static_cast<uint8_t>(v >> 8);
  at[3] = static_cast<uint8_t>(v);
}

const size_t kMostStoredBytes = 65535;  // in one stored block

// A chunk being written: the CRC of its type and data so far; and in the IDAT chunk the
// Adler-32 of the rows and the room left in the stored block being written and after it.
struct SStoredPng {
  FILE* poFile;
  bool bWritten;
  uint32_t nCrc;
  uint32_t nAdler;
  size_t nBlockLeft;
  size_t nRowBytesLeft;
};

void putBytes(SStoredPng& png, const uint8_t* bytes, size_t count) {
  png.nCrc = static_cast<uint32_t>(crc32(png.nCrc, bytes, static_cast<uInt>(count)));
  png.bWritten = png.bWritten && fwrite(bytes, 1, count, png.poFile) == count;
}

void startChunk(SStoredPng& png, const char* type, uint32_t length) {
  uint8_t bytes[4];
  bigEndian32(bytes, length);
  png.bWritten = png.bWritten && fwrite(bytes, 1, 4, png.poFile) == 4;
  png.nCrc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
  putBytes(png, reinterpret_cast<const uint8_t*>(type), 4);
}

void endChunk(SStoredPng& png) {
  uint8_t bytes[4];
  bigEndian32(bytes, png.nCrc);
  png.bWritten = png.bWritten && fwrite(bytes, 1, 4, png.poFile) == 4;
}

// Bytes of the rows, each stored block started where the last is full.
void putRowBytes(SStoredPng& png, const uint8_t* bytes, size_t count) {
  png.nAdler = static_cast<uint32_t>(adler32(png.nAdler, bytes, static_cast<uInt>(count)));
  while (count > 0) {
    if (png.nBlockLeft == 0) {
      const size_t length = std::min(png.nRowBytesLeft, kMostStoredBytes);
      const uint8_t last = length == png.nRowBytesLeft ? 1 : 0;
      const uint8_t header[5] = {last, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)};
      putBytes(png, header, sizeof header);
      png.nBlockLeft = length;
    }
    const size_t piece = std::min(count, png.nBlockLeft);
    putBytes(png, bytes, piece);
    bytes += piece;
    count -= piece;
    png.nBlockLeft -= piece;
    png.nRowBytesLeft -= piece;
  }
}

bool writeStoredRows(FILE* file, const uint8_t* rgb, int width, int height, SPngMessage* message) {
  const size_t rowBytes = 1 + 3 * size_t(width), allRowBytes = rowBytes * size_t(height);
  const size_t blocks = (allRowBytes + kMostStoredBytes - 1) / kMostStoredBytes;
  const size_t idatBytes = 2 + 5 * blocks + allRowBytes + 4;
  if (idatBytes > 0x7FFFFFFFu) {
    snprintf(message->szText, sizeof message->szText, "a picture of %d by %d is too large to store", width, height);
    return false;
  }
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  SStoredPng png = {file, fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature, 0, 0, 0, 0};
  uint8_t header[13] = {};
  bigEndian32(header, static_cast<uint32_t>(width));
  bigEndian32(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;  // bits a component
  header[9] = 2;  // RGB
  startChunk(png, "IHDR", sizeof header);
  putBytes(png, header, sizeof header);
  endChunk(png);
  startChunk(png, "IDAT", static_cast<uint32_t>(idatBytes));
  const uint8_t zlibHeader[2] = {0x78, 0x01};  // deflate with a 32 KB window, no dictionary
  putBytes(png, zlibHeader, sizeof zlibHeader);
  png.nAdler = static_cast<uint32_t>(adler32(0, Z_NULL, 0));
  png.nRowBytesLeft = allRowBytes;
  const uint8_t noFilter = 0;
  for (int y = 0; y < height; ++y) {
    putRowBytes(png, &noFilter, 1);
    putRowBytes(png, rgb + size_t(y) * width * 3, rowBytes - 1);
  }
  uint8_t check[4];
  bigEndian32(check, png.nAdler);
  putBytes(png, check, sizeof check);
  endChunk(png);
  startChunk(png, "IEND", 0);
  endChunk(png);
  if (!png.bWritten) snprintf(message->szText, sizeof message->szText, "Write Error");
  return png.bWritten;
}

bool writePackedRows(FILE* file, const uint8_t* rgb, int width, int height, SPngMessage* message) {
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
  // The fastest deflate level and one fixed filter (trying every filter on every row took
  // most of the encoder's time) cost a picture about a sixth of what the defaults did, for
  // files a little larger.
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
  return writePng(path, picture.oRgb.data(), picture.nWidth, picture.nHeight, kPngPacked, error);
}

namespace {

bool writePng(const char* path, const uint8_t* rgb, int width, int height, EPngPacking ePacking, std::string& error) {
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
  errno = 0;
  bool written = ePacking == kPngStored ? writeStoredRows(file, rgb, width, height, &message)
                                        : writePackedRows(file, rgb, width, height, &message);
  // The host's reason says more than the encoder's "Write Error".
  if (!written && ferror(file) && errno != 0) snprintf(message.szText, sizeof message.szText, "%s", strerror(errno));
  if (fclose(file) != 0 && written) {
    snprintf(message.szText, sizeof message.szText, "%s", strerror(errno));
    written = false;
  }
  if (!written) {
    error = std::string("cannot write ") + path + ": " + message.szText;
    // No file that looks like a picture and holds none.
    remove(path);
  }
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

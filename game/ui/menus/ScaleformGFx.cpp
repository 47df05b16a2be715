/*
 * Starts and stops the vector-UI kit, loads its movies and supplies their files. init builds
 * allocator, kit system, glue object, loader and renderer in that order, since each step relies on
 * earlier ones, and kill takes them down again; both work on the file-scope pointers below. A
 * movie load goes through the loader to the file opener, which makes a CGFxQEVFile that reads from
 * the asset cache or else the disc. The cache is filled in two steps, names first and data later,
 * and is independent of init and kill.
 */
#include "game/ui/menus/ScaleformGFx.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/String.h"
#include "io/FileInfo.h"
#include "io/OutStream.h"
#include "io/Path.h"
#include "kits/vectorui/GFxLoader.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "kits/vectorui/GRendererWii.h"
#include "kits/vectorui/GSystem.h"
#include "platform/gx/GXDevice.h"
#include "render/Mini3D.h"

#include <cstdio>
#include <cstring>

CScaleformGFx* gScaleform = nullptr;
bool CScaleformGFx::allowInputFlag = true;
// The two arenas handed to the kit's allocator; one stays null when its size is 0.
void* heapPtr = nullptr;
void* heapPtr2 = nullptr;
GSysAllocStaticWrapper* sysAlloc = nullptr;
GRenderSync* renderSync = nullptr;
GFxLoader* loader = nullptr;
GRendererWii* renderer = nullptr;
GFxRenderConfig* renderConfig = nullptr;
// Static storage starts zeroed, so every entry begins with an empty name and counts as free. kill
// does not touch the array, so cached files outlive a resize.
SScaleformAssetCache gasAssetCache[kScaleformAssetCacheEntries];

// The kit's fatal reports name the glue as their source.
#define SCALEFORM_GTFO(...)               \
  do {                                    \
    gtfoSourceFile = "scaleform_gfx";     \
    gtfoSourceLine = __LINE__;            \
    reallyGTFO(__VA_ARGS__);              \
  } while (0)

// GSysAllocStaticWrapper ------------------------------------------------------------------

GSysAllocStaticWrapper::GSysAllocStaticWrapper(void* mem1, unsigned size1, void* mem2, unsigned size2)
    : GSysAllocStatic(mem1, size1, mem2, size2), m_nPeakUsed(0) {}

void* GSysAllocStaticWrapper::Alloc(UPInt size, UPInt align) {
  void* block = GSysAllocStatic::Alloc(size, align);
  if (block == nullptr)
    SCALEFORM_GTFO(
        "Out of heap space for Scaleform GFX.  You may need to increase the heap size or reduce the complexity of "
        "the movies.");
  // Measured after the allocation so that the new block counts. A rise from 900 to 1000 bytes in
  // use moves a peak of 900 to 1000; a later drop to 600 leaves it there.
  if (GetUsedSpace() > m_nPeakUsed) m_nPeakUsed = static_cast<unsigned>(GetUsedSpace());
  return block;
}

bool GSysAllocStaticWrapper::ReallocInPlace(void* block, UPInt oldSize, UPInt newSize, UPInt align) {
  const bool bDone = GSysAllocStatic::ReallocInPlace(block, oldSize, newSize, align);
  // Growing in place can raise the use without passing through Alloc, so the peak is checked here
  // too. A refusal is passed on to the kit and is not fatal.
  if (bDone && GetUsedSpace() > m_nPeakUsed) m_nPeakUsed = static_cast<unsigned>(GetUsedSpace());
  return bDone;
}

// Start and end -----------------------------------------------------------------------------

CScaleformGFx::CScaleformGFx() : m_nTotalMemSize(0) {}
CScaleformGFx::~CScaleformGFx() {}

bool CScaleformGFx::init(unsigned size1, unsigned size2) {
  // sysAlloc doubles as the mark that the kit is running; kill sets it back to null, which lets
  // init run again.
  if (sysAlloc != nullptr) return false;
  if (size1 != 0) heapPtr = ourMalloc(static_cast<int>(size1));
  if (size2 != 0) heapPtr2 = ourMalloc2(static_cast<int>(size2));
  sysAlloc = new GSysAllocStaticWrapper(heapPtr, size1, heapPtr2, size2);
  // The kit's system gets its allocator before any loader, log or renderer is created.
  GSystem::Init(GMemoryHeap::HeapDesc(0, 16, 0x4000, 0x4000, 0x40000, 0, 1, 0), sysAlloc);
  gScaleform = new CScaleformGFx;
  if (gScaleform == nullptr) SCALEFORM_GTFO("Out of memory to create CScaleformGFx");
  gScaleform->m_nTotalMemSize = size1 + size2;
  CGFxQEVFileOpener* opener = new CGFxQEVFileOpener;
  if (opener == nullptr) SCALEFORM_GTFO("Out of memory to create GFxFileOpener");
  GFxZlibSupport* zlib = new GFxZlibSupport;
  loader = new GFxLoader(opener, zlib, nullptr);
  // Drops the local reference once the loader has been given the object.
  if (zlib) zlib->Release();
  if (loader == nullptr || !loader->IsValid()) SCALEFORM_GTFO("Out of memory trying to create GFxLoader");
  GFxQEVLog* log = new GFxQEVLog;
  if (log == nullptr) SCALEFORM_GTFO("Out of memory to create GFxQEVLog");
  loader->SetState(GFxState::State_Log, log);
  renderer = GRendererWii::CreateRenderer();
  if (renderer == nullptr) SCALEFORM_GTFO("Out of memory to create GRenderer");
  if (renderSync == nullptr) renderSync = GRendererWii::CreateRenderSync_DrawSync();
  // The renderer needs the sync object here, so that is created first.
  renderer->SetDependentVideoMode(getGXRenderModeObj(), renderSync, 0, nullptr);
  renderConfig = new GFxRenderConfig(renderer, 0);
  if (renderConfig == nullptr) SCALEFORM_GTFO("Out of memory to create GFxRenderConfig");
  // The render configuration wraps the renderer, and through this state the loader's movies get to
  // use it.
  loader->SetState(GFxState::State_RenderConfig, renderConfig);
  renderConfig->SetRenderFlags(GFxRenderConfig::RF_EdgeAA);
  // The loader holds its own references.
  opener->Release();
  log->Release();
  return true;
}

// Takes the kit down from its users to its memory: loader, configuration and renderer go first,
// then the glue, then the kit's system, then the allocator and last the arenas. Freeing an arena
// earlier would pull the memory from under objects that still have to be released.
void CScaleformGFx::kill() {
  delete renderSync;
  renderSync = nullptr;
  if (renderer != nullptr) renderer->ResetVideoMode();
  delete loader;
  loader = nullptr;
  if (renderConfig != nullptr) renderConfig->Release();
  renderConfig = nullptr;
  if (renderer != nullptr) renderer->Release();
  renderer = nullptr;
  // The controllers release their views with the glue.
  delete gScaleform;
  gScaleform = nullptr;
  // Must follow the glue's deletion, because the controller slots still call Release on their
  // views there.
  GSystem::Destroy();
  if (GMemory::GetGlobalHeap() != nullptr) GMemory::GetGlobalHeap()->DumpMemoryLeaks();
  delete sysAlloc;
  sysAlloc = nullptr;
  ourFree(heapPtr);
  heapPtr = nullptr;
  ourFree2(heapPtr2);
  heapPtr2 = nullptr;
}

// Only the totals are compared, so going from 3 MB + 1 MB to 2 MB + 2 MB changes nothing. A real
// resize replaces the glue object: key mappings, input views and the pointer list start empty, and
// pointers saved from gScaleform no longer hold.
void CScaleformGFx::resize(unsigned size1, unsigned size2) {
  if (gScaleform == nullptr || gScaleform->m_nTotalMemSize == size1 + size2) return;
  kill();
  init(size1, size2);
}

GFxMovieDef* CScaleformGFx::load(const char* name, unsigned loadFlags, String& error, CStrList&) {
  if (gScaleform == nullptr || loader == nullptr || name == nullptr) return nullptr;
  char path[kMaxPath];
  // Copied because changeExtension edits the text in place: "flash\menu.swf" is opened as
  // "flash\menu.gfx".
  snprintf(path, sizeof path, "%s", name);
  changeExtension(path, "gfx");
  GFxMovieDef* movie = loader->CreateMovie(path, loadFlags);
  if (movie == nullptr) error.printf("Unable to load '%s'.  Debug log may have more info.", path);
  return movie;
}

// On success the caller holds both the definition and the view and has to release both. The name
// is relative to the flash folder, so "frontend\FrontEndContainer.swf" ends up as
// "flash\frontend\FrontEndContainer.gfx".
GFxMovieView* CScaleformGFx::loadMovieView(const char* movieName, GFxMovieDef*& def, String& error,
                                           CStrList& warnings) {
  char path[160];
  snprintf(path, sizeof path, "flash\\%s", movieName);
  def = load(path, 2, error, warnings);
  if (def == nullptr) return nullptr;
  if (def->GetFontCacheManager() != nullptr) def->GetFontCacheManager()->EnableDynamicCache(false);
  GFxMovieDef::MemoryParams memory;
  memory.Desc = GMemoryHeap::HeapDesc(0, 16, 0x2000, 0x2000, 0xFFFFFFFF, 0, 0, 0);
  memory.HeapLimitMultiplier = 0.25f;
  GFxMovieView* view = def->CreateInstance(memory, true);
  if (view == nullptr) {
    // The definition is no use without a view, so its reference is dropped and the caller's
    // pointer cleared; the caller has nothing to release.
    def->Release();
    def = nullptr;
    return nullptr;
  }
  // With a transparent background, whatever was drawn before the movie stays visible behind it.
  view->SetBackgroundAlpha(0.0f);
  // Sticky makes the kit set the variable again when the timeline recreates its target, so the
  // flag is not lost as the movie plays.
  view->SetVariable("m_bWiiWideScreen", GFxValue(CMini3D::wideScreenFlag != 0), GFxMovieView::SV_Sticky);
  view->SetViewScaleMode(GFxMovieView::SM_ShowAll);
  view->SetViewAlignment(GFxMovieView::Align_Center);
  return view;
}

void CScaleformGFx::beginRendering() {
  if (renderer != nullptr) renderer->BeginFrame();
}

void CScaleformGFx::endRendering() {
  if (renderer != nullptr) renderer->EndFrame();
  // Runs even without a renderer, so the caller can count on the graphics states after this call.
  resetWiiStatesForScaleform();
}

void CScaleformGFx::getMemoryUsageReport(COutStream& stream, bool) {
  if (sysAlloc == nullptr) return;
  // Bytes in use divided by 1024: 1536 prints as 1.50KB.
  stream.printf("%-40s  %8.2fKB\n", "Total for Scaleform system", static_cast<double>(sysAlloc->GetUsedSpace()) / 1024.0);
}

// The asset cache ---------------------------------------------------------------------------

namespace {

void forgetAssetCacheEntry(SScaleformAssetCache& entry) {
  ourFree(entry.m_poData);
  // The empty name is what makes the entry free for addAssetCache again.
  entry.m_szName[0] = 0;
  entry.m_poData = nullptr;
  entry.m_nSize = 0;
}

}  // namespace

// Only reserves an entry; the data comes with the next loadAssetCache. A name of up to 511
// characters fits, leaving room for the terminator.
bool CScaleformGFx::addAssetCache(const char* name) {
  // A name the entry cannot hold whole would never be found again: it is not cached.
  if (name == nullptr || name[0] == 0 || std::strlen(name) >= sizeof gasAssetCache[0].m_szName) return false;
  SScaleformAssetCache* free = nullptr;
  for (SScaleformAssetCache& entry : gasAssetCache) {
    if (entry.m_szName[0] == 0) {
      // The first free entry is remembered but the search goes on, since removals leave holes:
      // with entry 0 free and the name in entry 3, stopping early would store it twice.
      if (free == nullptr) free = &entry;
      continue;
    }
    if (__qev_stricmp(entry.m_szName, name) == 0) return true;
  }
  if (free == nullptr) return false;
  snprintf(free->m_szName, sizeof free->m_szName, "%s", name);
  free->m_poData = nullptr;
  free->m_nSize = 0;
  return true;
}

void CScaleformGFx::removeAssetCache(const char* name) {
  if (name == nullptr) return;
  for (SScaleformAssetCache& entry : gasAssetCache) {
    if (entry.m_szName[0] != 0 && __qev_stricmp(entry.m_szName, name) == 0) {
      forgetAssetCacheEntry(entry);
      // addAssetCache keeps names unique, so the first match is the only one.
      return;
    }
  }
}

void CScaleformGFx::loadAssetCache() {
  for (SScaleformAssetCache& entry : gasAssetCache) {
    // Entries that have data are skipped, so repeated calls read only new names and retry files
    // that failed before.
    if (entry.m_szName[0] == 0 || entry.m_poData != nullptr) continue;
    CInStreamFile stream;
    // A file that does not open keeps its name with null data, and CGFxQEVFile::OpenFile then
    // tries the disc.
    if (!stream.open(entry.m_szName, eFileModeBinary)) continue;
    const int length = stream.getLength();
    if (length > 0) {
      void* data = ourMalloc2(length);
      // Only a file read whole is kept: a part of one would be served as the file.
      if (data != nullptr && stream.read(data, length) == length) {
        entry.m_poData = data;
        entry.m_nSize = static_cast<unsigned>(length);
      } else {
        ourFree(data);
      }
    }
    stream.close();
  }
}

// Names go together with the data, so files must be added again before another load.
void CScaleformGFx::unloadAssetCache() {
  for (SScaleformAssetCache& entry : gasAssetCache)
    if (entry.m_szName[0] != 0) forgetAssetCacheEntry(entry);
}

bool CScaleformGFx::getAssetCache(const char* name, void** data, unsigned* size) {
  if (name == nullptr) return false;
  for (const SScaleformAssetCache& entry : gasAssetCache) {
    if (entry.m_szName[0] == 0 || __qev_stricmp(entry.m_szName, name) != 0) continue;
    // The data may be null for an entry that is named but not loaded, so callers must check it as
    // well as the result.
    if (data) *data = entry.m_poData;
    if (size) *size = entry.m_nSize;
    return true;
  }
  return false;
}

// The kit's files -----------------------------------------------------------------------------

CGFxQEVFile::CGFxQEVFile() : m_poStream(&m_oFileStream), m_szPath() {}

CGFxQEVFile::~CGFxQEVFile() { m_poStream->close(); }

bool CGFxQEVFile::OpenFile(const char* path) {
  void* data = nullptr;
  unsigned size = 0;
  // An entry counts only with its data present, and the size must fit the int the memory stream
  // takes. Anything else falls through to the disc.
  if (gScaleform != nullptr && CScaleformGFx::getAssetCache(path, &data, &size) && data != nullptr && size != 0 &&
      size <= 0x7FFFFFFFu) {
    m_oMemoryStream.open(data, static_cast<int>(size));
    m_poStream = &m_oMemoryStream;
    return true;
  }
  if (!m_oFileStream.open(path, eFileModeBinary)) return false;
  snprintf(m_szPath, sizeof m_szPath, "%s", path);
  // From here on the other methods go through m_poStream and need not know which source was
  // chosen.
  m_poStream = &m_oFileStream;
  return true;
}

bool CGFxQEVFile::IsValid() { return m_poStream->ok() != 0; }

int CGFxQEVFile::Tell() { return m_poStream->tell(); }

// Measures by seeking to the end and then back. At position 100 of a 4096-byte file it returns
// 4096 and leaves the position at 100.
int CGFxQEVFile::GetLength() {
  const int position = m_poStream->tell();
  m_poStream->seek(0, 2);
  const int length = m_poStream->tell();
  m_poStream->seek(position, 0);
  return length;
}

int CGFxQEVFile::Read(UByte* buffer, int count) {
  const int read = m_poStream->read(buffer, count);
  // The stream answers -1 when it is already at the end: for the kit that is no error.
  if (read == -1) return 0;
  // Other negative results are folded into the kit's single error value: -2 becomes -1, while 512
  // stays 512.
  return read < 0 ? -1 : read;
}

// Returns the distance asked for, not the new position, which is what Seek returns.
int CGFxQEVFile::SkipBytes(int count) { return m_poStream->seek(count, 1) > 0 ? count : -1; }

// Length minus position: at 1000 in a 4096-byte file, 3096 bytes are left.
int CGFxQEVFile::BytesAvailable() { return GetLength() - m_poStream->tell(); }

int CGFxQEVFile::Seek(int offset, int origin) {
  if (m_poStream->seek(offset, origin) <= 0) return -1;
  return m_poStream->tell();
}

SInt64 CGFxQEVFile::LSeek(SInt64 offset, int origin) {
  // Checked before the cast to int, which would otherwise cut the value: 0x7FFFFFFF passes,
  // 0x80000000 gives -1.
  if (offset < -0x7FFFFFFFLL || offset > 0x7FFFFFFFLL) return -1;
  return Seek(static_cast<int>(offset), origin);
}

bool CGFxQEVFile::Close() { return m_poStream->close() != 0; }

CGFxQEVFileOpener::~CGFxQEVFileOpener() {}

GFile* CGFxQEVFileOpener::OpenFile(const char* path, int flags, int mode) { return OpenFileEx(path, nullptr, flags, mode); }

SInt64 CGFxQEVFileOpener::GetFileModifyTime(const char* path) { return getFileTime("", path); }

// One forbidden flag is enough to refuse, even when reading is asked for as well. A returned file
// carries a reference that the caller must release.
GFile* CGFxQEVFileOpener::OpenFileEx(const char* path, GFxLog*, int flags, int) {
  if (flags & (GFile::Open_Write | GFile::Open_Truncate | GFile::Open_Create)) return nullptr;
  CGFxQEVFile* file = new CGFxQEVFile;
  if (file == nullptr) return nullptr;
  if (path == nullptr || !file->OpenFile(path)) {
    // The kit's files are reference counted, so the unused one goes through Release rather than
    // delete.
    file->Release();
    return nullptr;
  }
  return file;
}

void GFxQEVLog::LogMessageVarg(LogMessageType, const char* format, va_list args) {
  // vsnprintf cuts a longer message at 511 characters and still terminates it.
  char line[512];
  vsnprintf(line, sizeof line, format, args);
  // Passed as an argument to "%s", so a percent sign in the finished message is not read as a
  // format.
  REDTEXT("UI", "%s", line);
}

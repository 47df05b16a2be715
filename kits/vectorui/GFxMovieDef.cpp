// Loading: the loader and its states, reading a file into a checked movie definition,
// and making views of it.
#include "kits/vectorui/GFxLoader.h"

#include "kits/vectorui/GSystem.h"
#include "kits/vectorui/VectorMovieReader.h"
#include "kits/vectorui/VuiMovie.h"
#include "kits/vectorui/VuiTga.h"
#include "sdk/os/OS.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Turns a path into a reference-counted movie. CreateMovie calls vuiLoadMovie, which reads the
// bytes through the opener state, unpacks and parses them into a CVuiMovieData in a heap of its
// own, wraps both in a CVuiMovieDefImpl and then fetches the pictures from the movie's folder.
// CreateInstance gives each view a further heap. The loader and its movies share one CVuiStateBag,
// each holding a reference, so an opener must be set before anything loads.
std::atomic<UInt32> s_nNextViewSerial{1};
const UPInt kVuiMaxFileBytes = kVuiMaxBodyBytes + 8;
const UPInt kVuiMaxBitmapFileBytes = 4u << 20;
const int kVuiReadChunk = 0x10000;

// The whole file into a new block of the heap; false with the reason.
bool vuiReadWholeFile(GFile* file, GMemoryHeap* heap, UPInt limit, UByte*& bytes, UPInt& size, char* reason,
                      int reasonSize) {
  // Cleared first, so on false the caller sees a null block and a filled reason; on true the block
  // is the caller's to free.
  bytes = nullptr;
  const int length = file->GetLength();
  if (length < 0 || static_cast<UPInt>(length) > limit) {
    snprintf(reason, static_cast<size_t>(reasonSize), "file length %d out of range", length);
    return false;
  }
  // An empty file still asks for 1 byte, so a null buffer can only mean that the allocation
  // failed. A length of 0 then succeeds with size 0.
  UByte* buffer = static_cast<UByte*>(heap->Alloc(length > 0 ? static_cast<UPInt>(length) : 1, 16, "file"));
  if (buffer == nullptr) {
    snprintf(reason, static_cast<size_t>(reasonSize), "no room in the kit's heap for %d bytes", length);
    return false;
  }
  int got = 0;
  // Reads at most 65536 bytes at a time: a file of 150000 bytes takes reads of 65536, 65536 and
  // 18928. A read that returns 0 or less ends the loop, and the length check below turns that into
  // a failure.
  while (got < length) {
    const int want = length - got < kVuiReadChunk ? length - got : kVuiReadChunk;
    const int n = file->Read(buffer + got, want);
    if (n <= 0) break;
    got += n;
  }
  if (got != length) {
    GMemoryHeap::Free(buffer);
    snprintf(reason, static_cast<size_t>(reasonSize), "read %d of %d bytes", got, length);
    return false;
  }
  bytes = buffer;
  size = static_cast<UPInt>(length);
  return true;
}

void vuiDestroyMovieData(CVuiMovieData* data) {
  if (data == nullptr) return;
  // The data was built with placement new inside a heap block, so its destructor has to be called
  // by hand before the block is freed.
  data->~CVuiMovieData();
  GMemoryHeap::Free(data);
}

// The movie's pictures, read through the opener from the movie's folder. A picture that
// cannot be read is reported and left empty: the movie shows nothing in its place.
void vuiLoadBitmaps(CVuiStateBag* states, CVuiMovieData& data, GMemoryHeap* heap, const char* folder,
                    const char* moviePath) {
  for (SVuiBitmapDef& bitmap : data.aBitmaps) {
    const char* name = data.string(bitmap.nFile);
    char path[512];
    char reason[160] = "";
    GFile* file = nullptr;
    // The name comes from the movie file itself, so it is checked before it is joined to the
    // folder and opened.
    if (!vuiRelativeNameOk(name)) {
      snprintf(reason, sizeof reason, "not a name inside the movie's folder");
    } else {
      snprintf(path, sizeof path, "%s%s", folder, name);
      file = states->opener()->OpenFileEx(path, states->log(), GFile::Open_Read | GFile::Open_Buffered,
                                          GFile::Mode_Read);
      if (file == nullptr) snprintf(reason, sizeof reason, "the file does not open");
    }
    if (file != nullptr) {
      UByte* bytes = nullptr;
      UPInt size = 0;
      if (vuiReadWholeFile(file, heap, kVuiMaxBitmapFileBytes, bytes, size, reason, sizeof reason)) {
        void* texels = nullptr;
        int width = 0, height = 0;
        if (vuiDecodeTga(bytes, size, heap, texels, width, height, reason, sizeof reason)) {
          bitmap.poTexels = texels;
          bitmap.nWidth = static_cast<UInt16>(width);
          bitmap.nHeight = static_cast<UInt16>(height);
          // The texture is declared with both sides rounded up to a multiple of 4, because GX
          // stores RGBA8 in tiles of 4 by 4 texels: 30 by 17 becomes 32 by 20. nWidth and nHeight
          // keep the picture's real size.
          GXInitTexObj(&bitmap.oTexture, texels, static_cast<uint16_t>((width + 3) & ~3),
                       static_cast<uint16_t>((height + 3) & ~3), GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, 0);
        }
        // The file's bytes go as soon as decoding ends, whether it worked or not, so the texels
        // must be a block of their own.
        GMemoryHeap::Free(bytes);
      }
      file->Close();
      file->Release();
    }
    // Null texels are the one sign of failure for all the steps above; reason holds the text of
    // the step that stopped.
    if (bitmap.poTexels == nullptr)
      states->logf("CreateMovie: '%s': bitmap '%s': %s", moviePath, data.string(bitmap.nName), reason);
  }
}

}  // namespace

// Refuses empty names, names starting at a root, and names with a colon or two dots in a row
// anywhere, so "a..b.tga" is refused too. Subfolders such as "icons/a.tga" pass.
bool vuiRelativeNameOk(const char* name) {
  if (name == nullptr || name[0] == 0 || name[0] == '\\' || name[0] == '/') return false;
  if (std::strchr(name, ':') != nullptr || std::strstr(name, "..") != nullptr) return false;
  return true;
}

// CVuiStateBag ------------------------------------------------------------------------------

CVuiStateBag::CVuiStateBag() : m_apoStates() {}

CVuiStateBag::~CVuiStateBag() {
  for (GFxState* state : m_apoStates)
    if (state) state->Release();
}

// The type picks the slot and is not compared with the state's own type. Callers must pass a
// matching pair, since the accessors below cast the slot's content by its position. A null state
// empties the slot.
void CVuiStateBag::set(GFxState::StateType type, GFxState* state) {
  if (type <= GFxState::State_None || type >= GFxState::State_Count) return;
  // The new reference is taken before the old one is dropped: setting the state already in the
  // slot would otherwise be able to destroy it in between.
  if (state) state->AddRef();
  if (m_apoStates[type]) m_apoStates[type]->Release();
  m_apoStates[type] = state;
}

GFxState* CVuiStateBag::get(GFxState::StateType type) const {
  return type > GFxState::State_None && type < GFxState::State_Count ? m_apoStates[type] : nullptr;
}

GFxLog* CVuiStateBag::log() const { return static_cast<GFxLog*>(get(GFxState::State_Log)); }
GFxFileOpenerBase* CVuiStateBag::opener() const {
  return static_cast<GFxFileOpenerBase*>(get(GFxState::State_FileOpener));
}
GFxTranslator* CVuiStateBag::translator() const {
  return static_cast<GFxTranslator*>(get(GFxState::State_Translator));
}
GFxFontLib* CVuiStateBag::fontLib() const { return static_cast<GFxFontLib*>(get(GFxState::State_FontLib)); }
GFxFontMap* CVuiStateBag::fontMap() const { return static_cast<GFxFontMap*>(get(GFxState::State_FontMap)); }
// Null without a render configuration. The cast requires the configuration's renderer to be a
// GRendererWii.
GRendererWii* CVuiStateBag::renderer() const {
  GFxRenderConfig* config = static_cast<GFxRenderConfig*>(get(GFxState::State_RenderConfig));
  return config ? static_cast<GRendererWii*>(config->GetRenderer()) : nullptr;
}

void CVuiStateBag::logf(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  GFxLog* target = log();
  // The finished line is passed as an argument to "%s", so a percent sign in a path or name is not
  // read as a format again.
  if (target) target->LogError("%s", line);
  else OSReport("%s\n", line);
}

// Loading -----------------------------------------------------------------------------------

CVuiMovieDefImpl* vuiLoadMovie(CVuiStateBag* states, const char* path, bool* bMissing) {
  // Tells the two kinds of null apart: true means that nothing was opened and nothing logged, so
  // the caller reports it; false means that the reason has been logged here.
  if (bMissing) *bMissing = false;
  GMemoryHeap* global = GMemory::GetGlobalHeap();
  if (states == nullptr || path == nullptr || global == nullptr || states->opener() == nullptr) {
    if (bMissing) *bMissing = true;
    return nullptr;
  }
  GFile* file = states->opener()->OpenFileEx(path, states->log(), GFile::Open_Read | GFile::Open_Buffered,
                                             GFile::Mode_Read);
  if (file == nullptr) {
    if (bMissing) *bMissing = true;
    return nullptr;
  }
  char reason[200] = "";
  UByte* bytes = nullptr;
  UPInt size = 0;
  const bool bRead = vuiReadWholeFile(file, global, kVuiMaxFileBytes, bytes, size, reason, sizeof reason);
  file->Close();
  file->Release();
  GMemoryHeap* heap = nullptr;
  CVuiMovieData* data = nullptr;
  bool bGood = bRead;
  if (bGood) {
    // The movie gets a heap of its own under the global one, and the data object is placed in the
    // same heap that it is handed for its contents.
    heap = global->CreateHeap("MovieData", GMemoryHeap::HeapDesc());
    void* place = heap ? heap->Alloc(sizeof(CVuiMovieData), 16, "movie data") : nullptr;
    if (place != nullptr) data = new (place) CVuiMovieData(heap);
    if (data == nullptr) {
      snprintf(reason, sizeof reason, "no room in the kit's heap for the movie");
      bGood = false;
    }
  }
  if (bGood) {
    const UByte* body = nullptr;
    UPInt bodySize = 0;
    bool bOwned = false;
    // Unpacking yields a body that is either a new block, marked by bOwned, or not ours to free.
    // The file's bytes stay until parsing is done; afterwards both go, so the data must keep no
    // pointer into them.
    bGood = vuiUnpackMovieFile(bytes, size, states->hasZlib(), heap, body, bodySize, bOwned, reason, sizeof reason) &&
            vuiReadMovieBody(body, bodySize, *data, reason, sizeof reason);
    if (bOwned) GMemoryHeap::Free(const_cast<UByte*>(body));
  }
  GMemoryHeap::Free(bytes);
  CVuiMovieDefImpl* movie = nullptr;
  if (bGood) {
    // From here the movie owns the heap and the data. If it cannot be made, the failure branch
    // below still frees both, the data first because it lies in the heap.
    movie = new CVuiMovieDefImpl(states, heap, data, path);
    if (movie == nullptr) {
      snprintf(reason, sizeof reason, "no room in the kit's heap for the movie");
      bGood = false;
    }
  }
  if (!bGood) {
    vuiDestroyMovieData(data);
    if (heap) heap->Release();
    states->logf("CreateMovie: '%s': %s", path, reason);
    return nullptr;
  }
  // Runs last because the constructor works out the folder. A picture that fails is logged but
  // does not fail the movie.
  vuiLoadBitmaps(states, *data, heap, movie->folder(), path);
  return movie;
}

// CVuiMovieDefImpl --------------------------------------------------------------------------

CVuiMovieDefImpl::CVuiMovieDefImpl(CVuiStateBag* states, GMemoryHeap* heap, CVuiMovieData* data, const char* path)
    : m_poStates(states), m_poHeap(heap), m_poData(data), m_szPath(), m_szFolder() {
  // This reference keeps the bag alive after the loader is gone, though its slots are empty by
  // then.
  m_poStates->AddRef();
  snprintf(m_szPath, sizeof m_szPath, "%s", path);
  snprintf(m_szFolder, sizeof m_szFolder, "%s", m_szPath);
  // Cuts after the last slash of either kind: "menus/hud/a.gfx" gives "menus/hud/", and a path
  // without a slash gives an empty folder.
  char* end = m_szFolder + std::strlen(m_szFolder);
  while (end > m_szFolder && end[-1] != '\\' && end[-1] != '/') --end;
  *end = 0;
}

// The order matters: the texels are found through the data, the data lies in the heap, and the
// heap goes after both.
CVuiMovieDefImpl::~CVuiMovieDefImpl() {
  for (SVuiBitmapDef& bitmap : m_poData->aBitmaps) GMemoryHeap::Free(bitmap.poTexels);
  vuiDestroyMovieData(m_poData);
  m_poHeap->Release();
  m_poStates->Release();
}

GFxMovieView* CVuiMovieDefImpl::CreateInstance(const MemoryParams& memParams, bool initFirstFrame) {
  GMemoryHeap* global = GMemory::GetGlobalHeap();
  GMemoryHeap* heap = global ? global->CreateHeap("MovieView", memParams.Desc) : nullptr;
  if (heap == nullptr) return nullptr;
  // The view is built inside its own heap, which is released here only if the view could not be
  // made. Once it exists, a failed start releases just the view.
  CVuiMovieViewImpl* view = new (heap) CVuiMovieViewImpl(this, heap, s_nNextViewSerial.fetch_add(1));
  if (view == nullptr) {
    heap->Release();
    return nullptr;
  }
  if (!view->start(initFirstFrame)) {
    view->Release();
    return nullptr;
  }
  return view;
}

GFxFontCacheManager* CVuiMovieDefImpl::GetFontCacheManager() const {
  return static_cast<GFxFontCacheManager*>(m_poStates->get(GFxState::State_FontCacheManager));
}
float CVuiMovieDefImpl::GetWidth() const { return m_poData->fStageWidth; }
float CVuiMovieDefImpl::GetHeight() const { return m_poData->fStageHeight; }
float CVuiMovieDefImpl::GetFrameRate() const { return m_poData->fFrameRate; }
// The count is that of the first definition, so aDefs must hold at least one entry.
unsigned CVuiMovieDefImpl::GetFrameCount() const { return m_poData->aDefs[0].nFrames; }

// GFxLoader ---------------------------------------------------------------------------------

GFxLoader::GFxLoader(GFxFileOpenerBase* fileOpener, GFxZlibSupportBase* zlib, GFxJpegSupportBase* jpeg)
    : m_poStates(new CVuiStateBag()) {
  if (m_poStates == nullptr) return;
  m_poStates->set(GFxState::State_FileOpener, fileOpener);
  m_poStates->set(GFxState::State_ZlibSupport, zlib);
  m_poStates->set(GFxState::State_JpegSupport, jpeg);
  GFxFontCacheManager* cache = new GFxFontCacheManager(true, false);
  if (cache != nullptr) {
    m_poStates->set(GFxState::State_FontCacheManager, cache);
    // The bag took its own reference, so dropping the creating one leaves the bag as sole owner.
    cache->Release();
  }
}

GFxLoader::~GFxLoader() {
  if (m_poStates == nullptr) return;
  // The states go with the loader even while its movies live on: a font library holds
  // font movies, which hold the states, and that circle would keep all of them.
  for (int type = GFxState::State_None + 1; type < GFxState::State_Count; ++type)
    m_poStates->set(static_cast<GFxState::StateType>(type), nullptr);
  // Frees the bag at once if no movie is left; otherwise the last movie to go does.
  m_poStates->Release();
}

void GFxLoader::SetState(GFxState::StateType type, GFxState* state) {
  // The external interface belongs to a view, so setting it on the loader does nothing.
  if (m_poStates == nullptr || type == GFxState::State_ExternalInterface) return;
  m_poStates->set(type, state);
}

GFxState* GFxLoader::GetState(GFxState::StateType type) const { return m_poStates ? m_poStates->get(type) : nullptr; }

// The load constants are ignored. A null path or a loader without states returns null with no log
// line.
GFxMovieDef* GFxLoader::CreateMovie(const char* path, unsigned) {
  if (m_poStates == nullptr || path == nullptr) return nullptr;
  bool bMissing = false;
  CVuiMovieDefImpl* movie = vuiLoadMovie(m_poStates, path, &bMissing);
  if (movie == nullptr && bMissing) m_poStates->logf("CreateMovie: '%s': the file does not open", path);
  return movie;
}

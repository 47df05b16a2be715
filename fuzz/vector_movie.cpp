// Movie files of the vector-UI kit, as its loader reads them through a file opener: a
// movie that loads is played for a few frames with every function of its root called,
// keys and the pointer sent, movies it asks for loaded (the same bytes again) and drawn
// into a renderer without pictures; afterwards every block of the kit's arena must be
// back.
#include "kits/vectorui/GFile.h"
#include "kits/vectorui/GFxLoader.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "kits/vectorui/GRendererWii.h"
#include "kits/vectorui/GSysAllocStatic.h"
#include "kits/vectorui/GSystem.h"
#include "kits/vectorui/VuiMovie.h"
#include "sdk/gx/GXHost.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Eight mebibytes, 8388608 bytes; inputs are capped at one mebibyte, an eighth of this.
const size_t kVectorFuzzArena = 8u << 20;

// A read-only file over the fuzzer's bytes.
class CVectorFuzzFile : public GFile {
 public:
  // The bytes are borrowed, not copied, so the input must outlive the file.
  CVectorFuzzFile(const uint8_t* data, int size) : m_poData(data), m_nSize(size), m_nAt(0) {}
  const char* GetFilePath() override { return ""; }
  bool IsValid() override { return true; }
  bool IsWritable() override { return false; }
  int Tell() override { return m_nAt; }
  SInt64 LTell() override { return m_nAt; }
  int GetLength() override { return m_nSize; }
  SInt64 LGetLength() override { return m_nSize; }
  int GetErrorCode() override { return 0; }
  int Write(const UByte*, int) override { return -1; }
  // Reads are cut to what is left: with 10 bytes and the position at 7, a request for 8 gives 3
  // and the next gives 0. A negative count also gives 0 and leaves the position alone.
  int Read(UByte* buffer, int count) override {
    const int n = count < m_nSize - m_nAt ? count : m_nSize - m_nAt;
    if (n <= 0) return 0;
    std::memcpy(buffer, m_poData + m_nAt, static_cast<size_t>(n));
    m_nAt += n;
    return n;
  }
  int SkipBytes(int) override { return -1; }
  int BytesAvailable() override { return m_nSize - m_nAt; }
  bool Flush() override { return false; }
  // Seeking and skipping are refused, so the position moves only through Read and only forwards.
  int Seek(int, int) override { return -1; }
  SInt64 LSeek(SInt64, int) override { return -1; }
  bool ChangeSize(int) override { return false; }
  int CopyFromStream(GFile*, int) override { return -1; }
  bool Close() override { return true; }

 private:
  const uint8_t* m_poData;
  int m_nSize;
  int m_nAt;
};

// Every movie is the input; every picture its second half.
class CVectorFuzzOpener : public GFxFileOpenerBase {
 public:
  CVectorFuzzOpener(const uint8_t* data, size_t size) : m_poData(data), m_nSize(static_cast<int>(size)) {}
  GFile* OpenFile(const char* path, int flags, int mode) override { return OpenFileEx(path, nullptr, flags, mode); }
  SInt64 GetFileModifyTime(const char*) override { return 0; }
  GFile* OpenFileEx(const char* path, GFxLog*, int, int) override {
    const size_t length = std::strlen(path);
    // The length test keeps the suffix pointer inside the string, so a path that is just ".tga"
    // opens as a movie. For pictures an odd size gives the extra byte to the second half: of 7
    // bytes, the file starts at 3 and holds 4.
    if (length > 4 && std::strcmp(path + length - 4, ".tga") == 0)
      return new CVectorFuzzFile(m_poData + m_nSize / 2, m_nSize - m_nSize / 2);
    // A new file object per open gives nested loads of the same bytes their own positions.
    return new CVectorFuzzFile(m_poData, m_nSize);
  }

 private:
  const uint8_t* m_poData;
  int m_nSize;
};

class CVectorFuzzLog : public GFxLog {
 public:
  void LogMessageVarg(LogMessageType, const char*, va_list) override {}
};

void vectorFuzzGXError(const char* message) {
  // Aborting turns a refused graphics command into a crash that the fuzzer records with its input.
  fprintf(stderr, "the kit drew what the processor refuses: %s\n", message);
  std::abort();
}

void playVectorFuzzMovie(GFxMovieDef* movie) {
  GFxMovieView* view = movie->CreateInstance();
  if (view == nullptr) return;
  view->SetViewport(GViewport(640, 480, 0, 0, 640, 480));
  // The cast is unchecked and relies on the kit's loader making definitions of this class.
  const CVuiMovieData& data = static_cast<CVuiMovieDefImpl*>(movie)->data();
  const SVuiClipDef& root = data.aDefs[0];
  // The root's functions are one run in the movie's shared table: nFunctions entries from
  // nFirstFunction on.
  for (int i = 0; i < root.nFunctions; ++i) {
    char path[512];
    // A name too long for the buffer is cut at 511 characters, which only changes the path that is
    // invoked.
    snprintf(path, sizeof path, "_root.%s", data.string(data.aFunctions[root.nFirstFunction + i].nName));
    view->Invoke(path, "%s, %d, %s", "a.swf", 1, "b");
  }
  for (int frame = 0; frame < 6; ++frame) {
    view->Advance(0.1f);
    for (unsigned key : {13u, 27u, 37u, 38u, 39u, 40u}) view->HandleEvent(GFxKeyEvent(GFxEvent::KeyDown, key));
    // The pointer goes from (0, 0) to (200, 150) over the six frames, inside the 640 by 480
    // viewport.
    view->HandleEvent(GFxMouseEvent(GFxEvent::MouseMove, 0, 40.0f * frame, 30.0f * frame));
    view->HandleEvent(GFxMouseEvent(GFxEvent::MouseDown, 0, 40.0f * frame, 30.0f * frame));
    // The renderer is fetched through the view's state because the caller has already dropped its
    // own reference.
    GRendererWii* renderer = static_cast<GRendererWii*>(
        static_cast<GFxRenderConfig*>(view->GetState(GFxState::State_RenderConfig))->GetRenderer());
    renderer->BeginFrame();
    view->Display();
    renderer->EndFrame();
  }
  view->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static uint8_t* s_arena = static_cast<uint8_t*>(std::aligned_alloc(64, kVectorFuzzArena));
  alignas(32) static uint8_t s_fifo[64 << 10];
  static bool s_bGX = false;
  // The graphics library is started once per process and keeps the same static fifo for later
  // inputs.
  if (!s_bGX) {
    GXInit(s_fifo, sizeof s_fifo);
    s_bGX = true;
  }
  GXHostSetErrorHook(vectorFuzzGXError);
  static GXRenderModeObj s_mode = GXNtsc480IntDf;
  if (size > (1u << 20)) return 0;
  GSysAllocStatic alloc(s_arena, kVectorFuzzArena);
  // The kit's heap must be up before any of its objects is created below, and it takes its memory
  // from the static arena.
  if (!GSystem::Init(GMemoryHeap::HeapDesc(), &alloc)) std::abort();
  CVectorFuzzOpener* opener = new CVectorFuzzOpener(data, size);
  GFxZlibSupport* zlib = new GFxZlibSupport;
  GFxLoader* loader = new GFxLoader(opener, zlib, nullptr);
  CVectorFuzzLog* log = new CVectorFuzzLog;
  GRendererWii* renderer = GRendererWii::CreateRenderer();
  renderer->SetDependentVideoMode(&s_mode, nullptr, 0, nullptr);
  GFxRenderConfig* config = new GFxRenderConfig(renderer, GFxRenderConfig::RF_EdgeAA);
  loader->SetState(GFxState::State_Log, log);
  loader->SetState(GFxState::State_RenderConfig, config);
  // The loader and the config hold their own references by now, so dropping the local ones leaves
  // deletion of the loader to free these objects.
  opener->Release();
  zlib->Release();
  log->Release();
  config->Release();
  renderer->Release();
  GFxMovieDef* movie = loader->CreateMovie("fuzz\\m.gfx");
  if (movie != nullptr) {
    playVectorFuzzMovie(movie);
    movie->Release();
  }
  // The order matters: view and movie are released first, then the loader, and only then the heap
  // they were allocated from.
  delete loader;
  GSystem::Destroy();
  // The kit gives every block back: anything left is a leak of the kit's own.
  if (GMemory::GetGlobalHeap() != nullptr || alloc.GetUsedSpace() != 0) {
    // The leak list is printed before the abort, while the heap still exists to be asked.
    if (GMemory::GetGlobalHeap()) GMemory::GetGlobalHeap()->DumpMemoryLeaks();
    std::abort();
  }
  GXHostSetErrorHook(nullptr);
  return 0;
}

// The vector-UI kit started over an arena of the test's own, with a loader whose files
// come from a table in memory, a log that keeps its lines and an external interface that
// keeps what the movies call; the kit's records are kept for the test. Each test ends with
// every kit block given back.
#pragma once

#include "kits/vectorui/GFxHost.h"
#include "kits/vectorui/GFxLoader.h"
#include "kits/vectorui/GFxMovieDef.h"
#include "kits/vectorui/GFxMovieView.h"
#include "kits/vectorui/GSysAllocStatic.h"
#include "kits/vectorui/GSystem.h"
#include "sdk/os/OSHost.h"
#include "tools/VectorMovieWriterText.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

// A file over bytes the opener keeps.
class CVuiTestFile : public GFile {
 public:
  CVuiTestFile(const Bytes* bytes, const std::string& path) : m_poBytes(bytes), m_szPath(path) {}
  const char* GetFilePath() override { return m_szPath.c_str(); }
  bool IsValid() override { return true; }
  bool IsWritable() override { return false; }
  int Tell() override { return m_nAt; }
  SInt64 LTell() override { return m_nAt; }
  int GetLength() override { return static_cast<int>(m_poBytes->size()); }
  SInt64 LGetLength() override { return GetLength(); }
  int GetErrorCode() override { return 0; }
  int Write(const UByte*, int) override { return -1; }
  int Read(UByte* buffer, int count) override {
    const int left = GetLength() - m_nAt;
    const int n = count < left ? count : left;
    if (n > 0) std::memcpy(buffer, m_poBytes->data() + m_nAt, static_cast<size_t>(n));
    m_nAt += n > 0 ? n : 0;
    return n > 0 ? n : 0;
  }
  int SkipBytes(int count) override { return Seek(count, Seek_Cur) < 0 ? -1 : count; }
  int BytesAvailable() override { return GetLength() - m_nAt; }
  bool Flush() override { return false; }
  int Seek(int offset, int origin) override {
    const int base = origin == Seek_Cur ? m_nAt : origin == Seek_End ? GetLength() : 0;
    if (base + offset < 0 || base + offset > GetLength()) return -1;
    return m_nAt = base + offset;
  }
  SInt64 LSeek(SInt64 offset, int origin) override { return Seek(static_cast<int>(offset), origin); }
  bool ChangeSize(int) override { return false; }
  int CopyFromStream(GFile*, int) override { return -1; }
  bool Close() override { return true; }

 private:
  const Bytes* m_poBytes;
  std::string m_szPath;
  int m_nAt = 0;
};

class CVuiTestOpener : public GFxFileOpenerBase {
 public:
  GFile* OpenFile(const char* path, int flags, int mode) override { return OpenFileEx(path, nullptr, flags, mode); }
  SInt64 GetFileModifyTime(const char*) override { return 0; }
  GFile* OpenFileEx(const char* path, GFxLog*, int, int) override {
    m_vecOpened.push_back(path);
    auto found = m_oFiles.find(path);
    return found == m_oFiles.end() ? nullptr : new CVuiTestFile(&found->second, path);
  }
  std::map<std::string, Bytes> m_oFiles;
  std::vector<std::string> m_vecOpened;
};

class CVuiTestLog : public GFxLog {
 public:
  void LogMessageVarg(LogMessageType, const char* format, va_list args) override {
    char line[1024];
    vsnprintf(line, sizeof line, format, args);
    m_vecLines.push_back(line);
  }
  std::vector<std::string> m_vecLines;
};

// Keeps each call as "name(arg, arg)" with the values as the records show them, the
// thread it came on, and the values themselves until the next call.
class CVuiTestInterface : public GFxExternalInterface {
 public:
  void Callback(GFxMovieView*, const char* name, const GFxValue* args, unsigned count) override {
    std::string call = std::string(name) + "(";
    m_vecArgs.assign(args, args + count);
    for (unsigned i = 0; i < count; ++i) call += (i ? ", " : "") + describe(args[i]);
    m_vecCalls.push_back(call + ")");
    m_vecThreads.push_back(std::this_thread::get_id());
  }
  static std::string describe(const GFxValue& v) {
    char text[64];
    switch (v.GetType()) {
      case GFxValue::VT_Undefined: return "undefined";
      case GFxValue::VT_Null: return "null";
      case GFxValue::VT_Boolean: return v.GetBool() ? "true" : "false";
      case GFxValue::VT_Number: snprintf(text, sizeof text, "%g", v.GetNumber()); return text;
      case GFxValue::VT_String: return std::string("\"") + v.GetString() + "\"";
      case GFxValue::VT_Array: return "[array]";
      case GFxValue::VT_DisplayObject: return "[clip]";
      default: return "[object]";
    }
  }
  std::vector<std::string> m_vecCalls;
  std::vector<std::thread::id> m_vecThreads;
  std::vector<GFxValue> m_vecArgs;
};

// A movie from its readable description, and the pictures it describes beside it (file
// name and bytes); a description that does not read fails the test.
inline void makeVectorMovieFiles(const std::string& description, Bytes& movie,
                                 std::vector<std::pair<std::string, Bytes>>& pictures) {
  SVmMovie desc;
  std::vector<SVmPicture> described;
  std::string error;
  ASSERT_TRUE(readVectorMovieText(description, desc, described, error)) << error;
  ASSERT_TRUE(writeVectorMovie(desc, movie, error)) << error;
  for (const SVmPicture& picture : described)
    pictures.push_back({picture.szFile, writeTga(picture.nWidth, picture.nHeight, picture.oPixels)});
}

class CVuiKitTest : public ::testing::Test {
 protected:
  virtual size_t arenaBytes() const { return 4u << 20; }

  void SetUp() override {
    m_bRecordsKept = OSHostRecordsKept();
    OSHostKeepRecords(true);
    GFxHostClearRecords();
    GFxHostClearSystemReports();
    m_vecArena.assign(arenaBytes(), 0);
    m_poSysAlloc = new GSysAllocStatic(m_vecArena.data(), m_vecArena.size());
    ASSERT_TRUE(GSystem::Init(GMemoryHeap::HeapDesc(), m_poSysAlloc));
    m_poOpener = new CVuiTestOpener;
    m_poLog = new CVuiTestLog;
    m_poInterface = new CVuiTestInterface;
    GFxZlibSupport* zlib = new GFxZlibSupport;
    m_poLoader = new GFxLoader(m_poOpener, zlib, nullptr);
    zlib->Release();
    m_poLoader->SetState(GFxState::State_Log, m_poLog);
  }

  void TearDown() override {
    for (GFxMovieView* view : m_vecViews) view->Release();
    for (GFxMovieDef* movie : m_vecMovies) movie->Release();
    m_vecViews.clear();
    m_vecMovies.clear();
    delete m_poLoader;
    m_poInterface->Release();
    m_poLog->Release();
    m_poOpener->Release();
    GSystem::Destroy();
    EXPECT_EQ(GFxHostSystemReports(), std::vector<std::string>()) << "the kit reported what was left";
    EXPECT_EQ(m_poSysAlloc->GetUsedSpace(), 0u) << "every block of the arena given back";
    if (GMemory::GetGlobalHeap()) GMemory::GetGlobalHeap()->DumpMemoryLeaks();
    delete m_poSysAlloc;
    GFxHostClearRecords();
    OSHostKeepRecords(m_bRecordsKept);
  }

  // A movie from its readable description, as a file the opener serves.
  void addMovie(const std::string& path, const std::string& description) {
    Bytes bytes;
    std::vector<std::pair<std::string, Bytes>> pictures;
    makeVectorMovieFiles(description, bytes, pictures);
    m_poOpener->m_oFiles[path] = bytes;
    const std::string folder = path.substr(0, path.find_last_of("\\/") + 1);
    for (const auto& picture : pictures) m_poOpener->m_oFiles[folder + picture.first] = picture.second;
  }

  // The movie (released by the fixture), or null.
  GFxMovieDef* load(const std::string& path) {
    GFxMovieDef* movie = m_poLoader->CreateMovie(path.c_str());
    if (movie) m_vecMovies.push_back(movie);
    return movie;
  }

  // A view of the movie with the test's external interface (released by the fixture).
  GFxMovieView* start(const std::string& path, bool bInitFirstFrame = true) {
    GFxMovieDef* movie = load(path);
    if (movie == nullptr) return nullptr;
    GFxMovieView* view = movie->CreateInstance(GFxMovieDef::MemoryParams(), bInitFirstFrame);
    if (view == nullptr) return nullptr;
    view->SetExternalInterface(m_poInterface);
    m_vecViews.push_back(view);
    return view;
  }

  // Lets the fixture forget a view the test released itself.
  void forget(GFxMovieView* view) {
    for (size_t i = 0; i < m_vecViews.size(); ++i)
      if (m_vecViews[i] == view) m_vecViews.erase(m_vecViews.begin() + static_cast<long>(i));
  }

  std::vector<std::string>& calls() { return m_poInterface->m_vecCalls; }
  std::vector<std::string>& logLines() { return m_poLog->m_vecLines; }

  bool m_bRecordsKept = false;
  std::vector<uint8_t> m_vecArena;
  GSysAllocStatic* m_poSysAlloc = nullptr;
  CVuiTestOpener* m_poOpener = nullptr;
  CVuiTestLog* m_poLog = nullptr;
  CVuiTestInterface* m_poInterface = nullptr;
  GFxLoader* m_poLoader = nullptr;
  std::vector<GFxMovieDef*> m_vecMovies;
  std::vector<GFxMovieView*> m_vecViews;
};

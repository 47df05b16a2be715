// File access: many small files opened and read through a mounted pod against the same
// files loose on the disc, and lookup by name in a pod of 10,000 entries (name and hash
// mode).
#include "io/FileInfo.h"
#include "io/InStreamFile.h"
#include "io/MemoryStream.h"
#include "io/Pod.h"
#include "sdk/dvd/DVDHost.h"
#include "tools/PodWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Compares two ways of reading the same small files and times name lookup in a large in-memory
// pod. The read benchmarks share one temporary disc folder, created on first use and deleted at
// exit, and switch between pod and loose access through the global pod and the file info hooks.
// Those globals are cleared before and after each run, since the library may call a benchmark
// function several times. The lookup benchmark uses its own pod object and touches neither.
const int kSmallFiles = 256;
const int kSmallFileSize = 2048;
const int kLookupEntries = 10000;

std::string smallName(int index) { return "loose\\file" + std::to_string(index) + ".bin"; }

// One disc folder holding every small file loose and the same files in one pod.
class CBenchDisc {
 public:
  CBenchDisc() {
    char pattern[] = "/tmp/game-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array.
    m_szRoot = mkdtemp(pattern);
    std::filesystem::create_directories(m_szRoot + "/loose");
    std::vector<SPodWriterEntry> entries;
    for (int i = 0; i < kSmallFiles; ++i) {
      // With 256 files, each is filled with its own byte value, 0 to 255.
      Bytes data(kSmallFileSize, static_cast<uint8_t>(i));
      entries.push_back({smallName(i), data, 0});
      write("loose/file" + std::to_string(i) + ".bin", data);
    }
    SPodWriterHeader header;
    write("small.pod", writePod(header, entries).bytes);
    DVDHostSetRoot(m_szRoot.c_str());
  }
  ~CBenchDisc() { std::filesystem::remove_all(m_szRoot); }

 private:
  void write(const std::string& path, const Bytes& bytes) {
    FILE* file = fopen((m_szRoot + "/" + path).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  std::string m_szRoot;
};

CBenchDisc& benchDisc() {
  static CBenchDisc s_disc;
  return s_disc;
}

void readSmallFiles(benchmark::State& state, bool bPod) {
  // Called for its side effect: the files and the disc root must exist before the pod is mounted.
  benchDisc();
  resetGetFileInfoHooks();
  gPod->kill();
  if (bPod) {
    char error[kPodErrorSize];
    if (!gPod->mountPodSet("small.pod", error, false)) state.SkipWithError(error);
    addGetFileInfoHook(getFileInfoPod);
  }
  // The loose run has this hook alone; the pod run adds it after the pod's.
  addGetFileInfoHook(getLocalFileInfo);
  std::vector<char> buffer(kSmallFileSize);
  for (auto _ : state) {
    for (int i = 0; i < kSmallFiles; ++i) {
      // Constructed and destroyed per file, so both fall within the timing along with open and
      // read.
      CInStreamFile stream;
      if (!stream.open(smallName(i).c_str(), eFileModeBinary)) state.SkipWithError("missing file");
      benchmark::DoNotOptimize(stream.read(buffer.data(), kSmallFileSize));
    }
  }
  state.SetBytesProcessed(state.iterations() * kSmallFiles * kSmallFileSize);
  state.SetItemsProcessed(state.iterations() * kSmallFiles);
  gPod->kill();
  resetGetFileInfoHooks();
}

void BM_SmallFilesThroughPod(benchmark::State& state) { readSmallFiles(state, true); }
void BM_SmallFilesLooseOnDisc(benchmark::State& state) { readSmallFiles(state, false); }
BENCHMARK(BM_SmallFilesThroughPod)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallFilesLooseOnDisc)->Unit(benchmark::kMillisecond);

void BM_PodLookupByName(benchmark::State& state) {
  bool bHash = state.range(0) != 0;
  std::vector<SPodWriterEntry> entries;
  std::vector<std::string> names;
  for (int i = 0; i < kLookupEntries; ++i) {
    names.push_back("world\\level" + std::to_string(i % 40) + "\\asset_" + std::to_string(i) + ".dat");
    // One byte of data per entry is enough, as only the lookup is timed.
    entries.push_back({names.back(), Bytes(1, 0), 0});
  }
  SPodWriterHeader header;
  Bytes image = writePod(header, entries).bytes;
  CInStreamMemory stream(image.data(), static_cast<int>(image.size()));
  CPodFile pod(bHash);
  char error[kPodErrorSize];
  if (!pod.readArchive(stream, error)) state.SkipWithError(error);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pod.find(names[next].c_str()));
    // 7919 shares no factor with 10000, so the walk (0, 7919, 5838, 3757 and so on) visits each
    // name once before repeating, and successive lookups land far apart in the list.
    next = (next + 7919) % names.size();
  }
  state.SetLabel(bHash ? "hash mode" : "name mode");
}
// Argument 0 runs name mode, 1 hash mode.
BENCHMARK(BM_PodLookupByName)->Arg(0)->Arg(1);

}  // namespace

// The glue's life, its loads, its arenas, its asset cache and the files it gives the kit.
#include "io/FileInfo.h"
#include "io/MemoryStream.h"
#include "kits/vectorui/GRendererWii.h"
#include "sdk/os/OSHost.h"
#include "tests/game/ui/menus/ScaleformFixture.h"

#include <cstring>

namespace {

// Exercises the glue through its static functions, with files the tests write to a temporary disc.
// A movie is asked for by its .swf name, and the loader's file opener looks for the .gfx file
// first in the asset cache, then on the disc. The tests share the glue's globals (gScaleform,
// loader, sysAlloc) and the cache, which works without a running kit and is emptied separately
// from it. Objects living in the kit must be released before a resize that rebuilds it or a kill,
// because the fixture expects no report of leftovers at the end.
const char* const kScaleformTinyMovie = "movie 64 64 30\nfill 0 0 8 8 FFFFFFFF\n";

TEST_F(CScaleformTest, InitOnceResizeOnlyForAnotherTotalAndKillEverything) {
  CScaleformGFx::resize(0x700000, 0x700000);
  EXPECT_EQ(gScaleform, nullptr) << "resize before init does nothing";
  startKit(0x80000, 0x100000);
  ASSERT_NE(gScaleform, nullptr);
  CScaleformGFx* glue = gScaleform;
  GSysAllocStaticWrapper* arenas = sysAlloc;
  // The total is the sum of both arenas: 0x80000 + 0x100000 = 0x180000.
  EXPECT_EQ(glue->getTotalMemSize(), 0x180000u);
  EXPECT_NE(heapPtr, nullptr);
  EXPECT_NE(heapPtr2, nullptr);
  ASSERT_NE(renderConfig, nullptr);
  EXPECT_EQ(renderConfig->GetRenderFlags(), 16u);
  EXPECT_NE(renderer->GetVideoMode(), nullptr);
  EXPECT_NE(loader->GetState(GFxState::State_FileOpener), nullptr);
  EXPECT_NE(loader->GetState(GFxState::State_ZlibSupport), nullptr);
  struct {
    unsigned nSize1, nSize2;
    bool bRebuilt;
  } const cases[] = {
      {0x80000, 0x100000, false},
      {0x100000, 0x80000, false},  // the same total counts as the same budget
      {0x100000, 0x100000, true},
  };
  // The refused call asks for 0x200000 in all, so an unchanged total of 0x180000 shows that its
  // sizes were dropped too.
  EXPECT_FALSE(CScaleformGFx::init(0x100000, 0x100000)) << "a second init changes nothing";
  EXPECT_EQ(gScaleform, glue);
  EXPECT_EQ(sysAlloc, arenas);
  EXPECT_EQ(gScaleform->getTotalMemSize(), 0x180000u);
  // The last case destroys the kit's memory, and the test's log and interface would still be alive
  // in it.
  releaseMovies();
  for (const auto& c : cases) {
    // A mark on the glue: a rebuilt glue is a new one without it.
    gScaleform->m_aoControllers[0].m_bMapAnalogToDPad = false;
    // Read before the resize, since a rebuilt glue already answers with the new total. Only the
    // third case changes it, from 0x180000 to 0x200000.
    const unsigned total = gScaleform->getTotalMemSize();
    CScaleformGFx::resize(c.nSize1, c.nSize2);
    EXPECT_EQ(gScaleform->m_aoControllers[0].m_bMapAnalogToDPad, c.bRebuilt) << c.nSize1 << " + " << c.nSize2;
    EXPECT_EQ(gScaleform->getTotalMemSize(), c.bRebuilt ? c.nSize1 + c.nSize2 : total);
  }
  CScaleformGFx::kill();
  EXPECT_EQ(gScaleform, nullptr);
  EXPECT_EQ(sysAlloc, nullptr);
  EXPECT_EQ(loader, nullptr);
  EXPECT_EQ(renderer, nullptr);
  EXPECT_EQ(renderConfig, nullptr);
  EXPECT_EQ(renderSync, nullptr);
  EXPECT_EQ(heapPtr, nullptr);
  EXPECT_EQ(heapPtr2, nullptr);
  // The fixture's teardown also calls kill after this test, so a repeated call has to be harmless.
  CScaleformGFx::kill();  // safe with nothing there
}

TEST_F(CScaleformTest, LoadOpensTheGfxFileOfTheNameAndReportsAMissingOne) {
  writeMovie("flash/frontend/FrontEndContainer.gfx", kScaleformTinyMovie);
  // The file is on the disc already, so the null comes from the kit not running.
  EXPECT_EQ(load("flash\\frontend\\FrontEndContainer.swf"), nullptr) << "nothing before init";
  startKit();
  GFxMovieDef* movie = load("flash\\frontend\\FrontEndContainer.swf");
  ASSERT_NE(movie, nullptr);
  // Only the extension changes; the backslashes stay in the URL although the file was written with
  // forward slashes.
  EXPECT_STREQ(movie->GetFileURL(), "flash\\frontend\\FrontEndContainer.gfx");
  EXPECT_EQ(load("flash\\frontend\\Missing.swf"), nullptr);
  EXPECT_EQ(m_szLoadError, "Unable to load 'flash\\frontend\\Missing.gfx'.  Debug log may have more info.");
  // Comparing the whole list also shows that the successful load logged nothing.
  EXPECT_EQ(m_poLog->m_vecLines,
            std::vector<std::string>{"CreateMovie: 'flash\\frontend\\Missing.gfx': the file does not open"});
}

// The game's log of the kit puts the kit's messages (a menu movie that does not load, a
// script that fails in one) on the warning channel.
TEST_F(CScaleformTest, TheGamesLogSaysTheKitsMessagesOnTheWarningChannel) {
  startKit();
  // Made directly because startKit put the test's own log on the loader. It is released before the
  // teardown kills the kit.
  GFxQEVLog* log = new GFxQEVLog;
  OSHostSetOption("warnings", "1");
  ::testing::internal::CaptureStderr();
  log->LogError("CreateMovie: '%s': %s", "flash\\frontend\\Menu.gfx", "the file does not open");
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  OSHostSetOption("warnings", "0");
  log->Release();
  EXPECT_NE(warnings.find("CreateMovie: 'flash\\frontend\\Menu.gfx': the file does not open"), std::string::npos)
      << warnings;
}

TEST_F(CScaleformTest, AnArenaThatRunsOutIsFatal) {
  // Two whole fonts make the movie need more than the 0x4000 bytes (16 KB) the only arena gets
  // below.
  SVmMovie big;
  big.oDefs.resize(1);
  big.oFonts.push_back(makeVectorFont("A", "stencil"));
  big.oFonts.push_back(makeVectorFont("B", "folio"));
  m_oDisc.write("flash/big.gfx", writeVectorMovie(big));
  // The block runs in a child process, so neither its init nor its death touches the globals of
  // this one.
  EXPECT_DEATH(
      {
        CScaleformGFx::init(0x4000, 0);
        load("flash\\big.swf");
      },
      "Out of heap space for Scaleform GFX.  You may need to increase the heap size or reduce the complexity of the "
      "movies.");
}

TEST_F(CScaleformTest, TheMemoryReportNamesTheKitsTotal) {
  COutStreamMemory before;
  // The report is a member function, and gScaleform is null before startKit, so a local glue
  // without a kit is asked.
  CScaleformGFx glue;
  glue.getMemoryUsageReport(before, false);
  EXPECT_EQ(before.getLength(), 0) << "nothing without the kit";
  startKit();
  COutStreamMemory report;
  gScaleform->getMemoryUsageReport(report, true);
  const std::string text(report.getBuffer(), static_cast<size_t>(report.getLength()));
  char expected[128];
  // The name is padded to 40 columns and the size to 8 with two decimals: 1536 bytes would read
  // 1.50KB after the padding. The used space is read after the report, so making the report must
  // not change it.
  snprintf(expected, sizeof expected, "%-40s  %8.2fKB\n", "Total for Scaleform system",
           static_cast<double>(sysAlloc->GetUsedSpace()) / 1024.0);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(text.compare(0, 26, "Total for Scaleform system"), 0);
  EXPECT_GE(sysAlloc->m_nPeakUsed, sysAlloc->GetUsedSpace());
}

TEST_F(CScaleformTest, TheAssetCacheFindsNamesInAnyCaseAndHoldsTwoHundred) {
  EXPECT_TRUE(CScaleformGFx::addAssetCache("flash\\InGame\\controls\\A.gfx"));
  // Must not take a second entry: this name and the 199 added below fill the 200 exactly, and a
  // duplicate entry would make the last of them fail.
  EXPECT_TRUE(CScaleformGFx::addAssetCache("FLASH\\ingame\\CONTROLS\\a.GFX")) << "present already";
  for (int i = 1; i < kScaleformAssetCacheEntries; ++i)
    EXPECT_TRUE(CScaleformGFx::addAssetCache(("name" + std::to_string(i)).c_str())) << i;
  EXPECT_FALSE(CScaleformGFx::addAssetCache("the 201st")) << "the cache is full";
  EXPECT_TRUE(CScaleformGFx::addAssetCache("NAME7")) << "a name present is still found";
  // Values no lookup would give, so that a miss which writes to its outputs shows.
  void* data = reinterpret_cast<void*>(1);
  unsigned size = 7;
  EXPECT_FALSE(CScaleformGFx::getAssetCache("the 201st", &data, &size));
  EXPECT_EQ(data, reinterpret_cast<void*>(1)) << "outputs untouched";
  // True means only that the name is known. Nothing has loaded the cache yet, so data is null and
  // size 0, and a caller has to check the data as well.
  EXPECT_TRUE(CScaleformGFx::getAssetCache("flash\\ingame\\controls\\a.gfx", &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  CScaleformGFx::removeAssetCache("name5");
  EXPECT_TRUE(CScaleformGFx::addAssetCache("the 201st")) << "a freed entry takes a new name";
  // A name no entry can hold whole could never be found again: it is not cached.
  EXPECT_FALSE(CScaleformGFx::addAssetCache(std::string(600, 'x').c_str()));
  CScaleformGFx::unloadAssetCache();
  EXPECT_FALSE(CScaleformGFx::getAssetCache("name7", &data, &size)) << "unloading empties the cache";
}

TEST_F(CScaleformTest, CachedFilesComeFromMemoryAndAFailedOneFromTheDisc) {
  writeMovie("flash/cached.gfx", kScaleformTinyMovie);
  writeMovie("flash/later.gfx", kScaleformTinyMovie);
  startKit();
  ASSERT_TRUE(CScaleformGFx::addAssetCache("flash\\cached.gfx"));
  ASSERT_TRUE(CScaleformGFx::addAssetCache("flash\\later.gfx"));
  // Adding a name reads nothing; loadAssetCache does. This file goes before that read, so its
  // entry stays empty, while the other goes after it and can then come from memory only.
  m_oDisc.remove("flash/later.gfx");
  CScaleformGFx::loadAssetCache();
  m_oDisc.remove("flash/cached.gfx");
  void* data = nullptr;
  unsigned size = 0;
  ASSERT_TRUE(CScaleformGFx::getAssetCache("flash\\cached.gfx", &data, &size));
  EXPECT_NE(data, nullptr);
  EXPECT_GT(size, 0u);
  // Read from memory: the disc no longer has it.
  GFxMovieDef* cached = load("flash\\cached.swf");
  ASSERT_NE(cached, nullptr);
  // The failed entry is there without data; its file is looked for on the disc again.
  ASSERT_TRUE(CScaleformGFx::getAssetCache("flash\\later.gfx", &data, &size));
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(load("flash\\later.swf"), nullptr);
  // The name is still in the cache without data, and that must not hide a file that has come back.
  writeMovie("flash/later.gfx", kScaleformTinyMovie);
  EXPECT_NE(load("flash\\later.swf"), nullptr);
  // The opener is asked directly because the path of the opened file tells which source served it.
  GFxFileOpenerBase* opener = static_cast<GFxFileOpenerBase*>(loader->GetState(GFxState::State_FileOpener));
  GFile* fromMemory = opener->OpenFile("flash\\cached.gfx");
  GFile* fromDisc = opener->OpenFile("flash\\later.gfx");
  ASSERT_NE(fromMemory, nullptr);
  ASSERT_NE(fromDisc, nullptr);
  EXPECT_STREQ(fromMemory->GetFilePath(), "") << "a cached file has no disc path";
  EXPECT_STREQ(fromDisc->GetFilePath(), "flash\\later.gfx");
  // The caller owns a reference to each opened file and has to give it back before the kit goes.
  fromMemory->Release();
  fromDisc->Release();
}

TEST_F(CScaleformTest, TheKitsFilesAreReadOnlyAndSeekFromTheirOrigin) {
  m_oDisc.write("flash/data.bin", patternBytes(100));
  startKit();
  GFxFileOpenerBase* opener = static_cast<GFxFileOpenerBase*>(loader->GetState(GFxState::State_FileOpener));
  // One of the bits 0x2, 0x4 and 0x8 is enough for a refusal, even beside another bit as in 0x3.
  for (int flags : {0x2, 0x4, 0x8, 0x3})
    EXPECT_EQ(opener->OpenFile("flash\\data.bin", flags), nullptr) << flags;
  EXPECT_EQ(opener->OpenFile("flash\\none.bin"), nullptr);
  GFile* file = opener->OpenFile("flash\\data.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsValid());
  EXPECT_FALSE(file->IsWritable());
  EXPECT_EQ(file->GetLength(), 100);
  EXPECT_EQ(file->Write(reinterpret_cast<const UByte*>("x"), 1), -1);
  // The rows run in order on one file of 100 bytes: 10 from the start, 5 further is 15, and 20
  // before the end is 80. A target before the start or past the end answers -1.
  struct {
    int nOffset, nOrigin, nPosition;
  } const seeks[] = {
      {10, GFile::Seek_Set, 10}, {5, GFile::Seek_Cur, 15}, {-20, GFile::Seek_End, 80},
      {-1, GFile::Seek_Set, -1}, {1, GFile::Seek_End, -1},
  };
  for (const auto& s : seeks) {
    EXPECT_EQ(file->Seek(s.nOffset, s.nOrigin), s.nPosition) << s.nOffset << " from " << s.nOrigin;
    // The position after a refused seek is not checked, and the next successful seek counts from
    // the end, so it does not depend on it.
    if (s.nPosition >= 0) {
      EXPECT_EQ(file->Tell(), s.nPosition);
    }
  }
  // Cut to 32 bits the offset would be 0, a valid seek to the start.
  EXPECT_EQ(file->LSeek(0x100000000LL, GFile::Seek_Set), -1) << "no 32-bit wrap to offset 0";
  // 100 - 30 = 70 leaves 30 bytes; skipping 10 moves to 80, so a read of 64 gets the last 20,
  // beginning with the byte of value 80.
  EXPECT_EQ(file->LSeek(-30, GFile::Seek_End), 70);
  EXPECT_EQ(file->BytesAvailable(), 30);
  EXPECT_EQ(file->SkipBytes(10), 10);
  UByte bytes[64];
  EXPECT_EQ(file->Read(bytes, 64), 20);
  EXPECT_EQ(bytes[0], 80);
  EXPECT_EQ(file->Read(bytes, 64), 0) << "the end of the file is no failure";
  EXPECT_TRUE(file->Close());
  // Closing does not give up the reference, so the release is still needed.
  file->Release();
  EXPECT_EQ(opener->GetFileModifyTime("flash\\data.bin"), getFileTime("", "flash\\data.bin"));
}

}  // namespace

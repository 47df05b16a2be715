/*
 * Checks how a file name becomes an SFileInfo: through a chain of registered resolvers, through
 * the headers of .qez files and through the staging folders. The chain is global, so the fixture
 * clears it before and after each test and puts known files on a temporary disc. Typically a test
 * sets a name, asks for the description and compares where the data lies, how long it is and how
 * it is compressed. Global flags that a test sets are put back by hand.
 */
#include "io/FileInfo.h"

#include "io/FileFinder.h"
#include "io/InStreamFile.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/QezWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A resolver standing where the pods go: it knows "shared.txt" and "packed.bin".
bool testResolver(SFileInfo* info) {
  if (strcmp(info->name, "shared.txt") == 0 || strcmp(info->name, "packed.bin") == 0) {
    strcpy(info->physicalName, "archive.pod");
    info->offset = 40;
    info->size = 7;
    // For packed.bin, which is marked compressed, the 99 stays as the decoded size; for shared.txt
    // it must come back as 7.
    info->uncompressedSize = 99;  // getFileInfo corrects this for a stored file
    info->compression = strcmp(info->name, "packed.bin") == 0 ? 1 : 0;
    info->source = eFileSourcePod;
    info->physical.entryNum = 0;
    return true;
  }
  return false;
}
bool otherResolver(SFileInfo*) { return false; }

class FileInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetGetFileInfoHooks();
    m_disc.write("shared.txt", "on the disc");
    m_disc.write("data/x.txt", "x file");
    m_disc.write("archive.pod", patternBytes(64));
  }
  void TearDown() override { resetGetFileInfoHooks(); }
  bool resolve(const char* name, SFileInfo& info) {
    info.setName(nullptr, name);
    return getFileInfo(&info);
  }
  CTempDisc m_disc;
};

TEST_F(FileInfoTest, AResolverAheadOfTheDiscWinsAndTheDiscAnswersTheRest) {
  // Resolvers are asked in the order they were added. shared.txt exists in both places, so the
  // source in the result shows which one answered.
  addGetFileInfoHook(testResolver);
  addGetFileInfoHook(getLocalFileInfo);
  SFileInfo info;
  ASSERT_TRUE(resolve("shared.txt", info));
  EXPECT_EQ(eFileSourcePod, info.source);
  EXPECT_EQ(7, info.uncompressedSize);  // stored as is: equal to size whatever was written
  ASSERT_TRUE(resolve("data\\x.txt", info));
  EXPECT_EQ(eFileSourceDisc, info.source);
  EXPECT_STREQ("data/x.txt", info.physicalName);
  EXPECT_EQ(0, info.offset);
  EXPECT_EQ(6, info.size);
  EXPECT_EQ(6, info.uncompressedSize);
  EXPECT_EQ(6, dosFileLength("data", "x.txt"));
  EXPECT_EQ(99, dosFileLength(nullptr, "packed.bin"));  // compressed: the decoded size
  EXPECT_EQ(-1, dosFileLength("data", "none.txt"));
  EXPECT_EQ(0, getFileTime("data", "x.txt"));

  removeGetFileInfoHook(testResolver);
  removeGetFileInfoHook(otherResolver);  // absent: nothing happens
  // getLocalFileInfo is the one left, so the next lookup of the same name reaches the disc.
  EXPECT_EQ(1, getFileInfoHookCount());
  ASSERT_TRUE(resolve("shared.txt", info));
  EXPECT_EQ(eFileSourceDisc, info.source);
}

// With no resolver registered getFileInfo still finds disc files, whatever the case of the name,
// while an empty name is refused.
TEST_F(FileInfoTest, AnEmptyChainAsksTheDisc) {
  SFileInfo info;
  EXPECT_TRUE(resolve("DATA/X.TXT", info));
  EXPECT_FALSE(resolve("", info));
}

TEST_F(FileInfoTest, DotComponentsResolveAndNothingLeavesTheDisc) {
  // A real file just outside the disc's root: without it the refusals below could pass merely
  // because nothing was there.
  m_disc.write("../beside.txt", "x");
  SFileInfo info;
  // Neither data/sub nor a was created on the disc, so the dots are worked out on the path text
  // and not by walking folders.
  for (const char* name : {"data\\.\\x.txt", "data\\sub\\..\\x.txt", "a\\..\\data\\x.txt"}) {
    ASSERT_TRUE(resolve(name, info)) << name;
    EXPECT_STREQ("data/x.txt", info.physicalName) << name;
  }
  // In the second name the first .. cancels data and the next one would climb above the root.
  for (const char* name : {"..\\beside.txt", "data\\..\\..\\beside.txt", "\\..\\beside.txt", "C:\\beside.txt"})
    EXPECT_FALSE(resolve(name, info)) << name;
}

TEST_F(FileInfoTest, SetNameJoinsWithABackslashAndRefusesToCut) {
  SFileInfo info;
  info.setName("world", "a.txt");
  EXPECT_STREQ("world\\a.txt", info.name);
  info.setName("", "a.txt");
  EXPECT_STREQ("a.txt", info.name);
  info.setName(nullptr, "a.txt");
  EXPECT_STREQ("a.txt", info.name);
  std::string longName(300, 'n');
  info.setName("world", longName.c_str());
  // An overlong name leaves an empty string, which then fails to resolve; a shortened one could
  // match a different file.
  EXPECT_STREQ("", info.name);
}

TEST_F(FileInfoTest, FiveResolversFitAndASixthIsFatal) {
  // The same function takes a new slot each time: duplicates are not merged.
  for (int i = 0; i < 5; ++i) addGetFileInfoHook(otherResolver);
  EXPECT_DEATH(addGetFileInfoHook(otherResolver), "addGetFileInfoHook - too many!");
}

TEST_F(FileInfoTest, AQezHeaderNarrowsTheDescriptionToTheData) {
  Bytes file = makeQEZHeader(1, 300);
  // 12 header bytes plus 100 of data make 112, which gives the offset and size expected below; 300
  // is only the header's claim about the decoded length.
  file.resize(112, 0xAB);
  m_disc.write("level.dat.qez", file);
  SFileInfo info;
  info.setName(nullptr, "level.dat");
  ASSERT_TRUE(getQEZFileInfo(&info, getLocalFileInfo));
  // The lookup needs the .qez name, but the caller's own name is back afterwards.
  EXPECT_STREQ("level.dat", info.name);
  EXPECT_EQ(12, info.offset);
  EXPECT_EQ(100, info.size);
  EXPECT_EQ(300, info.uncompressedSize);
  EXPECT_EQ(1, info.compression);
}

TEST_F(FileInfoTest, BadQezHeadersFailQuietly) {
  struct SCase {
    const char* what;
    Bytes file;
  } cases[] = {
      {"wrong magic", {'q', 'e', 'x', 0, 0, 0, 1, 0, 4, 0, 0, 0, 1, 2}},
      {"version 1", makeQEZHeader(1, 4, 1)},
      {"unknown type", makeQEZHeader(11, 4)},
      {"stored size differs", makeQEZHeader(0, 5)},
      {"size beyond 31 bits", makeQEZHeader(1, 0x80000000u)},
      {"short header", {'q', 'e', 'z', 0, 0, 0}},
  };
  for (const SCase& c : cases) {
    Bytes file = c.file;
    // Padding to 16 leaves 4 data bytes behind the 12-byte header, so the stored file that claims
    // 5 disagrees with its real length. The six-byte case stays short.
    if (file.size() >= 12) file.resize(16, 0);
    m_disc.write("bad.qez", file);
    SFileInfo info;
    info.setName(nullptr, "bad");
    EXPECT_FALSE(getQEZFileInfo(&info, getLocalFileInfo)) << c.what;
    EXPECT_STREQ("bad", info.name) << c.what;
  }
  SFileInfo info;
  info.setName(nullptr, "missing");
  EXPECT_FALSE(getQEZFileInfo(&info, getLocalFileInfo));
  EXPECT_STREQ("missing", info.name);
}

TEST_F(FileInfoTest, AQezFileIsDecodedThroughTheFileStream) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i % 7) + " of the staging file\n";
  Bytes data(text.begin(), text.end());
  for (ECompressionType type : {kCompressionLZW, kCompressionRLE, kCompressionBZipHuffman}) {
    Bytes file;
    ASSERT_TRUE(makeQEZFile(type, data, file));
    m_disc.write("text.txt.qez", file);
    SFileInfo info;
    info.setName(nullptr, "text.txt");
    ASSERT_TRUE(getQEZFileInfo(&info, getLocalFileInfo));
    CInStreamFile stream;
    // The description found through the header is enough to open the stream; getLength and read
    // then speak of decoded bytes.
    ASSERT_TRUE(stream.open(info, eFileModeBinary));
    EXPECT_EQ(static_cast<int>(text.size()), stream.getLength());
    std::string decoded(text.size(), 0);
    EXPECT_EQ(static_cast<int>(text.size()), stream.read(&decoded[0], static_cast<int>(text.size())));
    EXPECT_EQ(text, decoded) << compressorNames[type];
  }
}

TEST_F(FileInfoTest, TheStagingResolverLooksInThePlatformThenTheCommonFolder) {
  m_disc.write("editdata/staging/wii/level.txt", "platform");
  m_disc.write("editdata/staging/wiicommon/shared.txt", "common!");
  Bytes packed;
  ASSERT_TRUE(makeQEZFile(kCompressionLZW, Bytes(50, 'z'), packed));
  m_disc.write("editdata/staging/wii/packed.txt.qez", packed);
  SFileInfo info;
  info.setName(nullptr, "Level.txt");
  ASSERT_TRUE(getStagingAreaFileInfo(&info));
  // The caller's spelling with its capital is kept, while the physical path comes out in lower
  // case.
  EXPECT_STREQ("Level.txt", info.name);
  EXPECT_STREQ("editdata/staging/wii/level.txt", info.physicalName);
  info.setName(nullptr, "shared.txt");
  ASSERT_TRUE(getStagingAreaFileInfo(&info));
  EXPECT_EQ(7, info.size);
  // packed.txt exists only as packed.txt.qez, and its lookup is made with this flag on.
  gCompressedStagingArea = 1;
  info.setName(nullptr, "packed.txt");
  ASSERT_TRUE(getStagingAreaFileInfo(&info));
  EXPECT_EQ(50, info.uncompressedSize);
  EXPECT_EQ(static_cast<int32_t>(kCompressionLZW), info.compression);
  gCompressedStagingArea = 0;
  gShouldNotHitTheDisk = 1;
  info.setName(nullptr, "none.txt");
  EXPECT_FALSE(getStagingAreaFileInfo(&info));
  EXPECT_EQ(1, gShouldNotHitTheDisk);  // restored
  gShouldNotHitTheDisk = 0;
}

TEST_F(FileInfoTest, TheFileFinderNeverFindsAndNextNeedsASearch) {
  CFileFinder finder;
  EXPECT_FALSE(finder.open("tex\\*.tex,*.bmp;snd\\*.wav"));
  EXPECT_FALSE(finder.open("*.*"));
  EXPECT_STREQ("", finder.getFoundName());
  // The failed opens leave no search behind, so next is fatal even after them.
  EXPECT_DEATH(finder.next(), "CFileFinder::open - search not opened!");
}

}  // namespace

/*
 * Builds package files in memory with writePackage, damages some of them and checks what
 * loadPackage makes of each. The loaders registered in SetUp load nothing real: they record their
 * calls in s_calls with the stream position, and readingLoader also reads s_readCount bytes, so a
 * test can vary how much of a chunk is consumed. These globals and the handler table outlive a
 * test, so SetUp resets them. The stream tests go through load(); the last test goes by file name,
 * through a mounted pod and the test disc.
 */
#include "io/Package.h"

#include "core/Language.h"
#include "game/flow/Game.h"
#include "io/MemoryStream.h"
#include "tests/io/TempDisc.h"
#include "tests/io/codecs/CodecDriver.h"
#include "tools/PackageWriter.h"
#include "tools/PodWriter.h"
#include "io/Pod.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SCall {
  std::string tag;
  std::string name;
  int position;  // where the stream stood when the loader was called
};
std::vector<SCall> s_calls;
// Bytes that readingLoader takes from the stream; at most 256, the size of its buffer.
int s_readCount = 0;

// Unpacks a tag from the top byte down: 0x31746578 gives "1tex".
std::string tagText(int tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>(tag >> shift);
  return text;
}

// Records the call before reading, so position is where loadPackage left the stream and not where
// this loader leaves it.
void readingLoader(int tag, const char* name, CInStream& stream) {
  s_calls.push_back({tagText(tag), name, stream.tell()});
  char buffer[256];
  stream.read(buffer, s_readCount);
}

// Records "other" in place of the tag, so a call that lands here can be told from one to
// readingLoader.
void otherLoader(int tag, const char* name, CInStream& stream) { s_calls.push_back({"other", name, stream.tell()}); }

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearPackageLoadHandlers();
    s_calls.clear();
    s_readCount = 0;
    addPackageLoadHandler("1tex", readingLoader);
    addPackageLoadHandler("_mat", readingLoader);
    addPackageLoadHandler("1tex", otherLoader);
  }
  void TearDown() override {
    clearPackageLoadHandlers();
    // The flag is global: left set, it would make loads in later tests stop early with success.
    gQuitFlag = 0;
  }
  bool load(const Bytes& bytes) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    return loadPackage(stream, m_szError);
  }
  char m_szError[512] = "";
};

}  // namespace

TEST_F(PackageTest, OnlyTheEndChunkLoadsNothing) {
  Bytes file = writePackage({});
  // The end chunk is a bare head of 96 bytes: magic at 0, tag at 4, size at 8, name from 12 on.
  ASSERT_EQ(file.size(), 96u);
  EXPECT_TRUE(load(file));
  EXPECT_TRUE(s_calls.empty());
  EXPECT_STREQ(m_szError, "");
}

// A 5-byte chunk is followed by 27 filler bytes, whatever its loader read.
TEST_F(PackageTest, ChunksReachTheirLoadersAndFillerIsSkipped) {
  Bytes file = writePackage({{"1tex", "tex\\a", bytesOf("12345")}, {"_mat", "mat\\b", bytesOf(std::string(40, 'm'))}});
  // The first loader reads nothing, all five bytes or three of them; the second head must be found
  // at the same place each time.
  for (int readCount : {0, 5, 3}) {
    s_calls.clear();
    s_readCount = readCount;
    ASSERT_TRUE(load(file)) << m_szError;
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].tag, "1tex");  // the first registration of a tag wins
    EXPECT_EQ(s_calls[0].name, "tex\\a");
    EXPECT_EQ(s_calls[0].position, 96);
    EXPECT_EQ(s_calls[1].tag, "_mat");
    // 96 of head, 5 of data and 27 of filler put the second head at 128; its data starts 96 bytes
    // further, at 224.
    EXPECT_EQ(s_calls[1].position, 128 + 96);
  }
}

TEST_F(PackageTest, StoredTagIsPackedWithTheFirstCharacterOnTop) {
  Bytes file = writePackage({{"1tex", "a", {}}});
  // The tag is one 32-bit number with '1' in its top byte, stored low byte first, so the text
  // stands reversed in the file.
  EXPECT_EQ(file[4], 'x');
  EXPECT_EQ(file[7], '1');
  EXPECT_EQ(file[0], 0x61);  // the magic's low byte first
}

TEST_F(PackageTest, FormatFaultsStopWithTheirText) {
  Bytes good = writePackage({{"1tex", "a", bytesOf("12345")}});
  Bytes badMagic = good;
  badMagic[0] ^= 1;
  Bytes hugeChunk = good;
  // The size becomes 0x7F0000F0, still positive as a signed 32-bit number but far beyond the end
  // of the file.
  hugeChunk[8] = 0xF0;
  hugeChunk[11] = 0x7F;
  struct SCase {
    const char* what;
    Bytes file;
    const char* error;
  };
  // Of the two cuts, 50 bytes end inside the 96-byte head, while 99 keep the head and three of the
  // five data bytes.
  const SCase cases[] = {
      {"unknown tag", writePackage({{"zzzz", "odd name", bytesOf("1")}}), "Unknown tag 'zzzz', name 'odd name'"},
      {"magic", badMagic, "File is corrupt - magic value mismatch in chunk head"},
      {"no end chunk", writePackage({{"1tex", "a", bytesOf("12345")}}, false), "I/O error or file is corrupt"},
      {"cut head", Bytes(good.begin(), good.begin() + 50), "I/O error or file is corrupt"},
      {"cut data", Bytes(good.begin(), good.begin() + 99), "I/O error or file is corrupt"},
      {"chunk larger than the file", hugeChunk, "I/O error or file is corrupt"},
      {"empty", Bytes(), "I/O error or file is corrupt"},
  };
  for (const SCase& test : cases) {
    s_calls.clear();
    EXPECT_FALSE(load(test.file)) << test.what;
    EXPECT_STREQ(m_szError, test.error) << test.what;
  }
  // The oversized chunk never reached its loader.
  EXPECT_TRUE(s_calls.empty());
}

TEST_F(PackageTest, ChunkNameIsCutAtItsField) {
  Bytes file = writePackage({{"1tex", std::string(100, 'n'), {}}});
  ASSERT_TRUE(load(file));
  ASSERT_EQ(s_calls.size(), 1u);
  // The name field runs from byte 12 to byte 95, which is 84 bytes: 83 characters and the
  // terminator.
  EXPECT_EQ(s_calls[0].name, std::string(83, 'n'));
}

TEST_F(PackageTest, QuittingStopsTheReaderWithSuccess) {
  gQuitFlag = 1;
  // The unknown tag and the absent end chunk would each fail a normal load, so success shows that
  // the flag is looked at first.
  EXPECT_TRUE(load(writePackage({{"zzzz", "a", {}}}, false)));
  EXPECT_TRUE(s_calls.empty());
}

TEST(PackageNameTest, PlainAndLocalisedNames) {
  char name[64];
  getPackageName("common", name);
  EXPECT_STREQ(name, "common.pkg");
  getLocalizedPackageName("common", name);
  EXPECT_EQ(std::string(name), std::string(getLanguageCode(getCurrentLanguage())) + "_common.pkg");
}

TEST(PackageHandlerDeathTest, TooManyLoadersAndBadTagsAreFatal) {
  clearPackageLoadHandlers();
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run or change
  // this process's handler table.
  EXPECT_EXIT(addPackageLoadHandler("abc", otherLoader), ::testing::ExitedWithCode(1),
              "Msg: addPackageLoadHandler - Invalid tag name 'abc'");
  // Repeating one tag is enough to fill the table, since each registration takes a slot of its
  // own.
  for (int i = 0; i < kMaxPackageLoadHandlers; ++i) addPackageLoadHandler("abcd", otherLoader);
  EXPECT_EXIT(addPackageLoadHandler("abcd", otherLoader), ::testing::ExitedWithCode(1),
              "Msg: addPackageLoadHandler - too many!");
  clearPackageLoadHandlers();
}

// By name the package is looked for in the "package" folder, through the pods first.
TEST_F(PackageTest, ByNameFromAPodOrTheDiscAndFatalWhenBroken) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  CPodTestDisc disc;
  CPodTestDisc::usePodsThenDisc();
  SPodWriterHeader header;
  // The entry is stored with compression 8, so the package must also come through the pod's
  // decoder.
  disc.write("p.pod", writePod(header, {{"package\\level.pkg", writePackage({{"_mat", "m", bytesOf("xyz")}}), 8}}).bytes);
  disc.write("package/loose.pkg", writePackage({{"1tex", "t", {}}}));
  disc.write("package/broken.pkg", writePackage({{"what", "w", {}}}));
  char error[kPodErrorSize];
  ASSERT_TRUE(gPod->mountPodSet("p.pod", error, false)) << error;
  EXPECT_TRUE(loadPackage("level.pkg"));
  EXPECT_TRUE(loadPackage("loose.pkg"));
  ASSERT_EQ(s_calls.size(), 2u);
  EXPECT_EQ(s_calls[0].tag, "_mat");
  EXPECT_EQ(s_calls[1].tag, "1tex");
  // A package that is not found just returns false; one that is found but broken ends the process
  // with exit code 1.
  EXPECT_FALSE(loadPackage("missing.pkg"));
  EXPECT_EXIT(loadPackage("broken.pkg"), ::testing::ExitedWithCode(1),
              "Msg: Error loading broken.pkg: Unknown tag 'what', name 'w'");
}

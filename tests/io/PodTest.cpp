/*
 * Writes pod archives with writePod to a test disc, mounts them through the global gPod and checks
 * lookup, order, chaining, limits and the refusal of damaged files. makePod gives the archives the
 * same three file names but puts a tag in their contents, so the text read back tells which pod
 * served it. Mounted pods are state shared by all steps of a test, so tests that reuse file names
 * call gPod->kill() before they mount again. The last test skips gPod and feeds cut archives
 * straight to CPodFile.
 */
#include "io/Pod.h"

#include "io/MemoryStream.h"
#include "io/OutStream.h"
#include "tests/io/TempDisc.h"
#include "tests/io/codecs/CodecDriver.h"
#include "tools/PodWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Repetition makes the text worth compressing: "bravo v4 " 40 times is 360 bytes.
std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Builds a pod of three entries with compression 0, 8 and 1, in mixed letter case. The order
// matters to the tests: index 1 in dataOffsets and storedSizes is B.bin, and the count of three
// feeds the limits in the corruption table.
SPodImage makePod(int version, int priority, const std::string& tag, const std::string& nextPod = "") {
  SPodWriterHeader header;
  header.version = version;
  header.priority = priority;
  header.nextPod = nextPod;
  header.texts[0] = "made for a test";
  return writePod(header, {{"data\\a.txt", bytesOf("alpha " + tag), 0},
                           {"Data\\Sub\\B.bin", bytesOf(repeated("bravo " + tag + " ", 40)), 8},
                           {"z.txt", bytesOf("zulu " + tag), 1}});
}

// Overwrites four bytes at the given offset, low byte first; at + 4 must not pass the end of
// bytes.
void put32(Bytes& bytes, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

class PodTest : public ::testing::Test {
 protected:
  // Sets the search order that the tests rely on: mounted pods first, then loose files on the
  // disc.
  void SetUp() override { CPodTestDisc::usePodsThenDisc(); }
  // Leaves the error text in m_szError, where a failed test can print or compare it.
  bool mount(const char* name, bool bHash = false) { return gPod->mountPodSet(name, m_szError, bHash); }
  std::string podName(int index) const { return gPod->getPod(index)->getName(); }

  CPodTestDisc m_oDisc;
  char m_szError[kPodErrorSize] = "";
};

}  // namespace

// Every version, in both modes: entries found by name in any letter case, described from
// the pod's file, and read back (compressed ones decoded) through the file stream.
TEST_F(PodTest, VersionsThreeToFiveFoundByNameAndByHash) {
  for (int version : {3, 4, 5}) {
    for (bool bHash : {false, true}) {
      SCOPED_TRACE(testing::Message() << "version " << version << (bHash ? " hash" : " name"));
      // The pod of the previous round must go first, because the same file is about to be
      // rewritten in another version.
      gPod->kill();
      SPodImage image = makePod(version, 0, "v" + std::to_string(version));
      m_oDisc.write("PODS/TEST.POD", image.bytes);
      // Mounted by another spelling than it was written with, so letter case and separators of the
      // disc path must not matter.
      ASSERT_TRUE(mount("pods\\test.pod", bHash)) << m_szError;
      const CPodFile* pod = gPod->getPod(0);
      // The version is reported in hundreds: 3 becomes 300.
      EXPECT_EQ(pod->getVersion(), version * 100);
      EXPECT_EQ(pod->isHashMode(), bHash);
      EXPECT_STREQ(pod->getText(0), "made for a test");
      EXPECT_GE(pod->find("DATA\\A.TXT"), 0);
      EXPECT_GE(pod->find("data\\sub\\b.bin"), 0);
      // Inside a pod letter case is ignored but the separator is not: a forward slash finds
      // nothing, in both modes.
      EXPECT_EQ(pod->find("data/a.txt"), -1);
      EXPECT_EQ(pod->find("data\\c.txt"), -1);

      SFileInfo info;
      info.setName(nullptr, "data\\sub\\b.bin");
      ASSERT_TRUE(getFileInfo(&info));
      EXPECT_EQ(info.source, eFileSourcePod);
      // Offset and size must be those of the stored data in the pod file, as the writer reported
      // them.
      EXPECT_EQ(info.offset, static_cast<int32_t>(image.dataOffsets[1]));
      EXPECT_EQ(info.size, static_cast<int32_t>(image.storedSizes[1]));
      // A version 3 pod reports no compression although makePod asks for 8, so there the stored
      // size must be the plain one.
      EXPECT_EQ(info.compression, version == 3 ? 0 : 8);
      std::string b = repeated("bravo v" + std::to_string(version) + " ", 40);
      EXPECT_EQ(info.uncompressedSize, static_cast<int32_t>(b.size()));
      // Reads through the file stream, so the result has the full text length and not the stored
      // size.
      EXPECT_EQ(readWholeFile("DATA\\SUB\\b.bin"), b);
      EXPECT_EQ(readWholeFile("z.txt"), "zulu v" + std::to_string(version));
      EXPECT_EQ(readWholeFile("data\\a.txt"), "alpha v" + std::to_string(version));
    }
  }
}

TEST_F(PodTest, PodsByPriorityAheadOfTheDisc) {
  m_oDisc.write("first.pod", makePod(4, 10, "first").bytes);
  m_oDisc.write("second.pod", makePod(4, 5, "second").bytes);
  m_oDisc.write("third.pod", makePod(4, 5, "third").bytes);
  m_oDisc.write("data/a.txt", "loose");
  m_oDisc.write("data/only.txt", "only on disc");
  ASSERT_TRUE(mount("first.pod"));
  // With one pod mounted, its entry already hides the loose data/a.txt on the disc.
  EXPECT_EQ(readWholeFile("data\\a.txt"), "alpha first");
  ASSERT_TRUE(mount("second.pod"));
  ASSERT_TRUE(mount("third.pod"));
  // Mount order alone would leave first.pod in front; sorting gives second, third, first.
  gPod->enforceMountPriority();
  // Priority 5 ahead of 10; between the two of 5 the one mounted first.
  EXPECT_EQ(readWholeFile("data\\a.txt"), "alpha second");
  EXPECT_EQ(podName(2), "first.pod");
  SFileInfo info;
  info.setName("data", "only.txt");
  ASSERT_TRUE(getFileInfo(&info));
  EXPECT_EQ(info.source, eFileSourceDisc);
  // No pod has this name, so the search falls through to the disc.
  EXPECT_EQ(readWholeFile("data\\only.txt"), "only on disc");
  gPod->kill();
  // With the pods gone, the loose file they were hiding is found again.
  EXPECT_EQ(readWholeFile("data\\a.txt"), "loose");
}

TEST_F(PodTest, MountingTheSameFileTwiceKeepsOneCopyAtTheEnd) {
  m_oDisc.write("a.pod", makePod(3, 0, "a").bytes);
  m_oDisc.write("b.pod", makePod(3, 0, "b").bytes);
  ASSERT_TRUE(mount("a.pod"));
  ASSERT_TRUE(mount("b.pod"));
  // The same file in other letters: the older mount is dropped and the new one goes to the end, so
  // a, b becomes b, a.
  ASSERT_TRUE(mount("A.POD"));
  ASSERT_EQ(gPod->getPodCount(), 2);
  EXPECT_EQ(podName(0), "b.pod");
  // Compared without regard to case, so either spelling of the name may be the one that is kept.
  EXPECT_STRCASEEQ(podName(1).c_str(), "a.pod");
}

TEST_F(PodTest, ChainsMountInOrderAndStopAtAMissingOrRepeatedPod) {
  // one.pod names two.pod, which names three.pod, so mounting the first brings in all three, and
  // in that order.
  m_oDisc.write("one.pod", makePod(5, 0, "one", "two.pod").bytes);
  m_oDisc.write("two.pod", makePod(5, 0, "two", "three.pod").bytes);
  m_oDisc.write("three.pod", makePod(4, 0, "three").bytes);
  ASSERT_TRUE(mount("one.pod")) << m_szError;
  ASSERT_EQ(gPod->getPodCount(), 3);
  EXPECT_EQ(podName(1), "two.pod");
  EXPECT_EQ(podName(2), "three.pod");

  gPod->kill();
  m_oDisc.remove("three.pod");
  // The result is false although two pods are now mounted, so a caller cannot take failure to mean
  // that nothing changed.
  EXPECT_FALSE(mount("one.pod"));
  EXPECT_STREQ(m_szError, "File not found");
  EXPECT_EQ(gPod->getPodCount(), 2);  // what mounted before the failure stays

  // A chain that comes back to itself stops instead of looping.
  for (const char* next : {"one.pod", "ONE.POD", "two.pod"}) {
    gPod->kill();
    m_oDisc.write("two.pod", makePod(5, 0, "two", next).bytes);
    EXPECT_FALSE(mount("one.pod")) << next;
    EXPECT_STREQ(m_szError, "File is corrupt");
    ASSERT_EQ(gPod->getPodCount(), 2);
    EXPECT_EQ(podName(0), "one.pod");
    EXPECT_EQ(podName(1), "two.pod");
  }
}

TEST_F(PodTest, TheHundredAndFirstPodIsRefused) {
  Bytes image = makePod(3, 0, "x").bytes;
  // Writes one file more than can be mounted, p0 to p100, so the last mount fails on the limit and
  // not on an absent file.
  for (int i = 0; i <= kMaxPods; ++i) m_oDisc.write("p" + std::to_string(i) + ".pod", image);
  for (int i = 0; i < kMaxPods; ++i) ASSERT_TRUE(mount(("p" + std::to_string(i) + ".pod").c_str()));
  // The literal name is the extra file as long as kMaxPods is 100.
  EXPECT_FALSE(mount("p100.pod"));
  EXPECT_STREQ(m_szError, "Too many PODs already mounted");
  EXPECT_EQ(gPod->getPodCount(), kMaxPods);
}

TEST_F(PodTest, WildcardSearchAcrossPodsInNameMode) {
  m_oDisc.write("a.pod", makePod(4, 0, "a").bytes);
  m_oDisc.write("h.pod", makePod(4, 0, "h").bytes);
  ASSERT_TRUE(mount("a.pod"));
  // This pod holds the same three names but is mounted by hash, and the search must not return
  // anything from it.
  ASSERT_TRUE(mount("h.pod", true));
  SPodFileSearch search;
  std::vector<std::string> found;
  // The search keeps its place in the SPodFileSearch, so the same object must be passed to each
  // following call.
  for (bool bMore = gPod->findFirstFile("data\\*.txt;*.BIN", &search); bMore; bMore = gPod->findNextFile(&search)) {
    found.push_back(search.file.name);
    EXPECT_STREQ(search.file.physicalName, "a.pod");
  }
  // Names come back in the pod's own letter case, though "*.BIN" was asked for. z.txt lies outside
  // data and matches neither pattern.
  EXPECT_EQ(found, (std::vector<std::string>{"data\\a.txt", "Data\\Sub\\B.bin"}));
  // The call that finds nothing more also clears the name.
  EXPECT_STREQ(search.file.name, "");
}

TEST_F(PodTest, MemoryReportCountsEntriesAndNames) {
  m_oDisc.write("a.pod", makePod(4, 0, "a").bytes);
  ASSERT_TRUE(mount("a.pod"));
  COutStreamMemory out;
  gPod->getMemoryUsageReport(out, false);
  std::string text(out.getBuffer(), out.getLength());
  // rfind from position 0 tests for a prefix; the sizes that follow are left unchecked.
  EXPECT_EQ(text.rfind("1 PODs, 3 files, ", 0), 0u) << text;
}

// Damaged archives: each case fails with its text, mounts nothing and leaves the pods
// already mounted as they were.
TEST_F(PodTest, CorruptPodsFailAndLeaveNothingMounted) {
  SPodImage good = makePod(4, 0, "good");
  m_oDisc.write("good.pod", good.bytes);
  ASSERT_TRUE(mount("good.pod"));
  struct SCase {
    const char* what;
    uint32_t at;
    uint32_t value;
    const char* error;
  };
  uint32_t entries = good.entryTableOffset;
  uint32_t fileSize = static_cast<uint32_t>(good.bytes.size());
  // Each row changes one field of the good archive. The limits follow from its three entries: a
  // name table of 2 bytes is less than one per entry, and 769 is one above 3 * 256, while 700
  // keeps within that and is refused for running past the file. Within an entry, +0 is the name
  // offset, +4 the size, +8 the data offset and +16 the compression; +28 is the name offset of the
  // second entry.
  const SCase cases[] = {
      {"magic", 3, '6' | ('D' << 8) | 0u, "File is corrupt"},
      {"negative count", kPodCountOffset, 0xFFFFFFFFu, "File is corrupt"},
      {"count over the limit", kPodCountOffset, 10000000u, "File is corrupt"},
      {"count past the file", kPodCountOffset, 100000u, "File is corrupt"},
      {"name table below the count", kPodNameTableSizeOffset, 2u, "File is corrupt"},
      {"name table above 256 per entry", kPodNameTableSizeOffset, 769u, "File is corrupt"},
      {"name table past the file", kPodNameTableSizeOffset, 700u, "File is corrupt"},
      {"entry table past the file", kPodEntryTableOffset, fileSize, "File is corrupt"},
      {"negative entry table", kPodEntryTableOffset, 0x80000000u, "File is corrupt"},
      {"name offset past the table", entries + 0, good.nameTableSize, "File is corrupt"},
      {"negative name offset", entries + 28, 0xFFFFFFFFu, "File is corrupt"},
      {"data past the end", entries + 8, fileSize, "File is corrupt"},
      {"size past the end", entries + 4, fileSize, "File is corrupt"},
      {"negative size", entries + 4, 0xFFFFFFF0u, "File is corrupt"},
      {"unknown compression", entries + 16, 11u, "File is corrupt"},
      {"last name unterminated", good.nameTableOffset + good.nameTableSize - 1, 0x41414141u, "File is corrupt"},
  };
  for (const SCase& test : cases) {
    Bytes bad = good.bytes;
    // Offset 3 marks the magic row: one byte is replaced there and the row's value is not used.
    if (test.at == 3) {
      bad[3] = '6';
    } else if (test.at + 4 <= bad.size()) {
      put32(bad, test.at, test.value);
    }
    m_oDisc.write("bad.pod", bad);
    EXPECT_FALSE(mount("bad.pod")) << test.what;
    EXPECT_STREQ(m_szError, test.error) << test.what;
    // Stops at the first row that leaves something behind, since later rows count on good.pod
    // being alone.
    ASSERT_EQ(gPod->getPodCount(), 1) << test.what;
    EXPECT_EQ(podName(0), "good.pod");
  }
  EXPECT_FALSE(mount("missing.pod"));
  EXPECT_STREQ(m_szError, "File not found");
  EXPECT_EQ(readWholeFile("data\\a.txt"), "alpha good");
}

// Cut anywhere, an archive never mounts, and nothing of it stays.
TEST(PodFileTest, EveryCutOfAnArchiveFailsCleanly) {
  // Works on CPodFile directly, so no disc or mounted pod is involved.
  for (int version : {3, 4, 5}) {
    Bytes whole = makePod(version, 0, "cut").bytes;
    // The last entry's data ends the file, so every shorter cut loses something needed.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
      // The stream is told that it ends after cut bytes, from none at all up to one short of the
      // whole.
      CInStreamMemory stream(whole.data(), static_cast<int>(cut));
      CPodFile pod;
      char error[kPodErrorSize];
      ASSERT_FALSE(pod.readArchive(stream, error)) << version << " cut " << cut;
      // A failed read must leave the object as empty as a new one, with no entries and no version
      // from the part it did read.
      EXPECT_EQ(pod.getEntryCount(), 0);
      EXPECT_EQ(pod.getVersion(), 0);
    }
  }
}

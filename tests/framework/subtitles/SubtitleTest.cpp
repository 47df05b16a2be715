// Subtitle sets from writer-made ".subb" fixtures: the current subtitle over time, the
// language kept, refused files, and the shared cache with its compaction.
#include "framework/subtitles/SubtitleCache.h"
#include "framework/subtitles/SubtitleSet.h"

#include "core/Language.h"
#include "core/StrList.h"
#include "io/MemoryStream.h"
#include "tests/sdk/dvd/TempDisc.h"
#include "tools/SubtitleWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes subtitle sets with known times and reads them back, either straight from bytes with
// loadBinary or by name through an instance. Instances that ask for the same name share one set in
// the static cache, which counts the holders and keeps a set without any until removeUnused or the
// need for room drops it. An instance is then updated with a time and asked for the current text.
// The cache and the current language are global, so the fixture starts and ends the cache around
// each test and restores the language. This helper makes a subtitle with an English text alone,
// its times in seconds.
SSubtitleDesc subtitleLine(const std::string& english, float start, float end) {
  SSubtitleDesc subtitle;
  subtitle.texts = {english};
  subtitle.start = start;
  subtitle.end = end;
  return subtitle;
}

class CSubtitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_ePreviousLanguage = currentLanguage;
    currentLanguage = eLanguageEnglish;
    CSubtitleCache::init();
  }
  void TearDown() override {
    CSubtitleCache::kill();
    currentLanguage = m_ePreviousLanguage;
  }
  // Writes the set to "data\subtitle\<name>.subb" on the test's disc.
  void put(const std::string& name, const SSubtitleSetDesc& desc) { m_disc.write("data/subtitle/" + name + ".subb", writeSubtitleSet(desc)); }
  // Goes around both the disc and the cache, so a test can load bytes that are damaged or belong
  // to no file. The stream reads from the caller's bytes, which outlive it.
  static bool read(const Bytes& bytes, CSubtitleSet& set, String& error) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    return set.loadBinary(stream, error);
  }

  CTempDisc m_disc;
  ELanguage m_ePreviousLanguage = eLanguageEnglish;
};

TEST_F(CSubtitleTest, TheCurrentSubtitleFollowsTheTime) {
  SSubtitleSetDesc desc;
  desc.dependencies = {"voice.wav"};
  desc.subtitles = {subtitleLine("one", 1.0f, 3.0f), subtitleLine("two", 3.0f, 5.0f), subtitleLine("over", 4.0f, 6.0f),
                    subtitleLine("later", 8.0f, 9.0f)};
  put("talk", desc);
  CSubtitleSetInstance instance;
  DynamicString error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache("talk.wav", error, warnings)) << error;
  // The rows depend on their order, because update reports a change against the previous row. At
  // 5.0 the second subtitle has ended and the overlapping one takes over until 6.0; its duration
  // is the full 6 - 4 = 2 s, not the 1 s still left.
  struct SCase {
    float time;
    bool changed;
    const char* text;  // null: none current
    float duration;
  };
  const SCase cases[] = {
      {0.5f, false, nullptr, 0.0f},  // before the first: still none
      {1.0f, true, "one", 2.0f},     {2.9f, false, "one", 2.0f},
      {3.0f, true, "two", 2.0f},     // the end is not inside
      {4.5f, false, "two", 2.0f},    // overlapping: the first in the file wins
      {5.0f, true, "over", 2.0f},    {7.0f, true, nullptr, 0.0f},  // a gap
      {8.5f, true, "later", 1.0f},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(instance.update(c.time), c.changed) << c.time;
    // Starting from -1 shows that the duration is written as 0 even when no subtitle is current.
    float duration = -1.0f;
    const char* text = instance.getCurrentText(&duration);
    if (c.text) {
      ASSERT_NE(text, nullptr) << c.time;
      EXPECT_STREQ(text, c.text) << c.time;
    } else {
      EXPECT_EQ(text, nullptr) << c.time;
    }
    EXPECT_FLOAT_EQ(duration, c.duration) << c.time;
  }
  instance.freeMemory();
  EXPECT_FALSE(instance.update(1.0f));
  EXPECT_EQ(instance.getCurrentText(nullptr), nullptr);
}

TEST_F(CSubtitleTest, OnlyTheGamesLanguageIsKept) {
  // The cache is restarted so that it runs wholly under German, not under the language SetUp
  // chose.
  CSubtitleCache::kill();
  currentLanguage = eLanguageGerman;
  CSubtitleCache::init();
  SSubtitleDesc subtitle;
  // German is the fifth text. The long texts around it have different lengths, so the loader must
  // step over each by its own size to find Hallo and then the second subtitle.
  subtitle.texts = {std::string(700, 'e'), "fr", "it", "es", "Hallo"};
  subtitle.texts.resize(13, std::string(300, 'x'));
  subtitle.start = 0.0f;
  subtitle.end = 1.0f;
  SSubtitleSetDesc desc;
  desc.subtitles = {subtitle, subtitleLine("english only", 1.0f, 2.0f)};
  CSubtitleSet set;
  DynamicString error;
  ASSERT_TRUE(read(writeSubtitleSet(desc), set, error)) << error;
  ASSERT_EQ(set.getCount(), 2);
  for (int l = 0; l < CSubtitleSet::kLanguageCount; ++l)
    EXPECT_EQ(set.getSubtitle(0).m_aszTexts[l].isEmpty(), l != eLanguageGerman) << l;
  EXPECT_STREQ(set.getSubtitle(0).m_aszTexts[eLanguageGerman], "Hallo");
  EXPECT_TRUE(set.getSubtitle(1).m_aszTexts[eLanguageGerman].isEmpty()) << "a text the file lacks is empty";
}

TEST_F(CSubtitleTest, BadFilesAreRefused) {
  SSubtitleSetDesc good;
  good.subtitles = {subtitleLine("a", 0.0f, 1.0f), subtitleLine("b", 1.0f, 2.0f)};
  const Bytes whole = writeSubtitleSet(good);
  struct SCase {
    const char* name;
    Bytes bytes;
  };
  std::vector<SCase> cases;
  SSubtitleSetDesc negative = good;
  // As a signed 32-bit number this is negative. The other counts are positive but promise more
  // subtitles than the bytes hold: the largest possible one, and 3 where two were written.
  negative.countOverride = 0x80000000;
  cases.push_back({"a negative count", writeSubtitleSet(negative)});
  SSubtitleSetDesc huge = good;
  huge.countOverride = 0x7FFFFFFF;
  cases.push_back({"a count the data cannot hold", writeSubtitleSet(huge)});
  SSubtitleSetDesc oneMore = good;
  oneMore.countOverride = 3;
  cases.push_back({"one more than written", writeSubtitleSet(oneMore)});
  // Cut inside the last time, inside a text's padding, and before the count.
  for (size_t cut : {whole.size() - 2, whole.size() - 9 - 4 * 12, size_t(4 + 17)})
    cases.push_back({"truncated", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))});
  cases.push_back({"empty", Bytes()});
  for (const SCase& c : cases) {
    CSubtitleSet set;
    DynamicString error;
    EXPECT_FALSE(read(c.bytes, set, error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
    // A refused load leaves no subtitles behind, even if the first ones could be read before the
    // data ran out.
    EXPECT_EQ(set.getCount(), 0) << c.name;
  }
  // Through a file: the instance holds nothing and says so.
  put("cut", SSubtitleSetDesc());
  m_disc.write("data/subtitle/cut.subb", Bytes(whole.begin(), whole.end() - 3));
  CSubtitleSetInstance instance;
  DynamicString error;
  CStrList warnings;
  // At this level a damaged file and a missing one give the same message and the same empty
  // instance.
  EXPECT_FALSE(instance.cache("cut", error, warnings));
  EXPECT_STREQ(error, "CSubtitleSet - unable to open file cut");
  EXPECT_EQ(instance.getSet(), nullptr);
  EXPECT_FALSE(instance.cache("missing", error, warnings));
  EXPECT_STREQ(error, "CSubtitleSet - unable to open file missing");
}

TEST_F(CSubtitleTest, AWrongVersionIsFatal) {
  SSubtitleSetDesc desc;
  desc.version = 2;
  const Bytes bytes = writeSubtitleSet(desc);
  CSubtitleSet set;
  DynamicString error;
  // Unlike a bad count, a wrong version does not return false but ends the program, so the read
  // runs in a child process.
  EXPECT_DEATH(read(bytes, set, error), "CSubtitleSet::loadBinary - Bad version 2 must be 3");
}

TEST_F(CSubtitleTest, InstancesShareSetsAndCompactionFreesUnheldOnes) {
  SSubtitleSetDesc desc;
  desc.subtitles = {subtitleLine("x", 0.0f, 1.0f)};
  // The loop includes kMaxSets, so there is one file more than the cache can store: s0 to s32.
  for (int i = 0; i <= CSubtitleCache::kMaxSets; ++i) put("s" + std::to_string(i), desc);
  DynamicString error;
  CStrList warnings;
  {
    CSubtitleSetInstance first, second;
    // S0 and s0 give one shared set with two holders, so names are compared without regard to
    // case.
    ASSERT_TRUE(first.cache("S0", error, warnings));
    ASSERT_TRUE(second.cache("s0", error, warnings));
    EXPECT_EQ(first.getSet(), second.getSet());
    EXPECT_EQ(first.getSet()->m_refCount, 2);
  }
  // Both instances have let go at the end of the block, yet the set stays cached until it is asked
  // to be removed.
  EXPECT_EQ(CSubtitleCache::cacheUsedCount, 1);
  CSubtitleCache::removeUnused(false);
  EXPECT_EQ(CSubtitleCache::cacheUsedCount, 0);

  std::vector<std::unique_ptr<CSubtitleSetInstance>> held;
  for (int i = 0; i < CSubtitleCache::kMaxSets; ++i) {
    held.emplace_back(new CSubtitleSetInstance);
    ASSERT_TRUE(held.back()->cache(("s" + std::to_string(i)).c_str(), error, warnings)) << error;
  }
  CSubtitleSetInstance extra;
  EXPECT_FALSE(extra.cache("s32", error, warnings));
  EXPECT_STREQ(error, "Subtitle cache full. The cache can store a maximum of 32 files.");
  // Letting go of s5 gives compaction something to drop. The sets behind it move down by one, s6
  // from slot 5 + 1 to 5, which frees the last slot, 31, for s32. A slot number is therefore not
  // fixed while a set is held.
  held[5]->freeMemory();
  ASSERT_TRUE(extra.cache("s32", error, warnings)) << error;
  EXPECT_EQ(extra.getSet()->m_cacheSlot, CSubtitleCache::kMaxSets - 1);
  EXPECT_EQ(held[6]->getSet()->m_cacheSlot, 5) << "the sets behind the freed slot moved forward";
}

TEST_F(CSubtitleTest, PackageChunksAreKeptUnheldUntilTheNextCompaction) {
  SSubtitleSetDesc desc;
  desc.subtitles = {subtitleLine("packed", 0.0f, 1.0f)};
  const Bytes bytes = writeSubtitleSet(desc);
  // Each pass needs a new stream, since the first one has been read to its end.
  for (int pass = 0; pass < 2; ++pass) {
    CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
    CSubtitleCache::packageHandler__sub(0, "Scene1", stream);
  }
  EXPECT_EQ(CSubtitleCache::cacheUsedCount, 1) << "a chunk of a cached name is ignored";
  CSubtitleSetInstance instance;
  DynamicString error;
  CStrList warnings;
  // No such file was written to the disc, so the set can come from nowhere but the package chunk.
  // Its name matches although the case differs.
  ASSERT_TRUE(instance.cache("scene1", error, warnings));
  instance.update(0.5f);
  EXPECT_STREQ(instance.getCurrentText(nullptr), "packed");
  instance.freeMemory();
  CSubtitleCache::removeUnused(false);
  EXPECT_EQ(CSubtitleCache::find("Scene1"), nullptr);

  const Bytes cut(bytes.begin(), bytes.end() - 1);
  CInStreamMemory corrupt(cut.data(), static_cast<int>(cut.size()));
  // Damaged data in a package is fatal, where the same damage in a file on disc just makes cache
  // return false.
  EXPECT_DEATH(CSubtitleCache::packageHandler__sub(0, "Broken", corrupt), "Subtitle 'Broken' in package is corrupt.  ");
}

}  // namespace

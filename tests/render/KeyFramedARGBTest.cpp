/*
 * Checks a colour track of timed keys: sampling it once or in a loop, and carrying it through its
 * binary and text forms. The sampling cases run from a table, the format cases build their bytes
 * with the writer tool or by hand and load them back. Faulty text makes the loader return false
 * with a message, while faulty binary data stops the program, so the latter is tested with death
 * tests.
 */
#include "render/KeyFramedARGB.h"

#include "core/String.h"
#include "io/MemoryStream.h"
#include "tests/render/RenderFixtureText.h"
#include "tools/KeyFramedARGBWriter.h"

#include <gtest/gtest.h>

namespace {

// The other channels are 2, 3 and 4 times alpha, so two channels swapped by mistake would show.
CKeyFramedARGB::SKey key(float t, float a) { return {t, a, a * 2, a * 3, a * 4}; }

}  // namespace

TEST(KeyFramedARGB, SamplingAsATable) {
  // The looped cases wrap at the last key's time. With keys at 1 and 3, 3.5 becomes 0.5, which
  // lies before the first key: it is half way from the last key's 0.6 to the first key's 0.2,
  // giving 0.4. A single key at time 0 has no period to divide by and simply gives its own colour.
  struct SCase {
    const char* label;
    std::vector<CKeyFramedARGB::SKey> keys;
    bool loop;
    float t, alpha;
  } cases[] = {
      {"one key", {key(1, 0.5f)}, false, 9.0f, 0.5f},
      {"before the first", {key(1, 0.2f), key(2, 0.6f)}, false, 0.0f, 0.2f},
      {"after the last", {key(1, 0.2f), key(2, 0.6f)}, false, 5.0f, 0.6f},
      {"exactly a key", {key(1, 0.2f), key(2, 0.6f), key(3, 1.0f)}, false, 2.0f, 0.6f},
      {"between", {key(1, 0.2f), key(2, 0.6f)}, false, 1.5f, 0.4f},
      {"loop halfway", {key(0, 0.0f), key(2, 1.0f)}, true, 3.0f, 0.5f},
      {"loop wraps", {key(1, 0.2f), key(3, 0.6f)}, true, 3.5f, 0.4f},
      {"loop without a period", {key(0, 0.3f)}, true, 3.5f, 0.3f},
      {"empty", {}, false, 1.0f, 0.0f},
  };
  for (const SCase& c : cases) {
    CKeyFramedARGB track;
    track.setKeys(c.loop ? CKeyFramedARGB::kTypeLoop : CKeyFramedARGB::kTypeOnce, c.keys.data(),
                  static_cast<int>(c.keys.size()));
    CKeyFramedARGB::SARGB colour = c.loop ? track.computeLoop(c.t) : track.computeLoopOnce(c.t);
    EXPECT_NEAR(colour.fA, c.alpha, 1e-5f) << c.label;
    EXPECT_NEAR(colour.fB, c.alpha * 4, 1e-5f) << c.label;
  }
}

TEST(KeyFramedARGB, BinaryFormResetAndMemorySize) {
  CKeyFramedARGB track;
  EXPECT_EQ(track.getMemorySizeInBytes(), 48);
  SKeyFramedARGBWriterDesc desc;
  desc.type = 2;
  desc.keys = {{{0, 1, 0.5f, 0.25f, 0}}, {{2, 0, 1, 1, 1}}};
  Bytes bytes = writeKeyFramedARGB(desc);
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  track.loadBinary(stream);
  EXPECT_EQ(track.getType(), 2);
  ASSERT_EQ(track.getCount(), 2);
  EXPECT_EQ(track.getKeys()[0].fR, 0.5f);
  // Each key adds 20 bytes, five floats of four, to the fixed 48.
  EXPECT_EQ(track.getMemorySizeInBytes(), 48 + 40);
  track.reset();
  EXPECT_EQ(track.getCount(), 0);
  EXPECT_EQ(track.getType(), 0);
  EXPECT_EQ(track.getMemorySizeInBytes(), 48);
}

TEST(KeyFramedARGB, TextRoundTripAndTheBufferForm) {
  const CKeyFramedARGB::SKey keys[] = {{0.5f, 1, 0.25f, 0.125f, 0}, {1.5f, 0, 1, 1, 0.75f}};
  CKeyFramedARGB track;
  track.setKeys(1, keys, 2);
  COutStreamMemory out;
  track.saveText(out);
  CInStreamMemory in;
  out.detachToInStreamMemory(in);
  CKeyFramedARGB back;
  // Filled beforehand, to show that a successful load empties the message.
  char error[1024] = "x";
  ASSERT_TRUE(back.loadText(in, error));
  EXPECT_STREQ(error, "");
  EXPECT_EQ(back.getKeys()[1].fB, 0.75f);
  // The count promises one key, but its line has four numbers where a key needs five, and the text
  // ends without the closing brace.
  const char* corrupt = "// CKeyFramedARGB version\n1\nType\n0\nCount\n1\nData {\n1, 2, 3, 4\n";
  CInStreamMemory bad(corrupt, static_cast<int>(std::strlen(corrupt)));
  EXPECT_FALSE(back.loadText(bad, error));
  EXPECT_STREQ(error, "Corrupt CKeyFramedARGB");
}

namespace {

void loadTrackBytes(const Bytes& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int>(bytes.size()));
  CKeyFramedARGB track;
  track.loadBinary(stream);
}

}  // namespace

TEST(KeyFramedARGBDeathTest, BinaryErrorsStop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SKeyFramedARGBWriterDesc desc;
  desc.version = 2;
  EXPECT_DEATH(loadTrackBytes(writeKeyFramedARGB(desc)), "Wrong CKeyFramedARGB binary version");
  desc.version = 1;
  // The count is held against the bytes left in the stream, so a huge one is refused by number
  // before any key is read.
  desc.keyCount = 1000000;
  EXPECT_DEATH(loadTrackBytes(writeKeyFramedARGB(desc)), "Invalid key count 1000000");
  // -1 makes the writer put in the true number of keys, here 1, as the message below shows.
  desc.keyCount = -1;
  desc.keys = {{{0, 1, 1, 1, 1}}};
  // A cut inside the keys leaves fewer bytes than the count needs.
  EXPECT_DEATH(loadTrackBytes(firstBytes(writeKeyFramedARGB(desc), 26)), "Invalid key count 1");
  // Six bytes end inside the header, before there is a count to check.
  EXPECT_DEATH(loadTrackBytes(firstBytes(writeKeyFramedARGB(desc), 6)), "Unexpected end of file");
}

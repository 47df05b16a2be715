// The readable cinematic as the disc's tool reads it: keyed records fill every frame, moving
// evenly between keys and holding outside them, and every line it cannot use is refused.
#include "tools/CinematWriter.h"

#include "core/CString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Each test writes its text to a temporary file named after the process id, and TearDown removes
// it even when an assertion ended the test early.
class CinematDescription : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(m_path); }
  bool read(const std::string& text, SCinematFileDesc& desc) {
    // The unnamed stream closes at the end of the statement, so the reader finds the whole text.
    std::ofstream(m_path) << text;
    return readCinematDescription(m_path, desc);
  }
  std::filesystem::path m_path =
      std::filesystem::temp_directory_path() / ("cinematic-" + std::to_string(::getpid()) + ".cinemat.txt");
};

// The root has keys at frames 1 and 3 and the head a single one at frame 4, so the six frames
// cover the stretch before, between and after keys. The camera has no key at all and takes its
// focal value from its own line.
TEST_F(CinematDescription, KeysFillEveryFrameMovingEvenlyAndHoldingOutsideThem) {
  SCinematFileDesc desc;
  ASSERT_TRUE(read("# a nod\n"
                   "rate 15\n"
                   "frames 6\n"
                   "element Keeper\n"
                   "part head\n"
                   "element camera camera\n"
                   "focal 36\n"
                   "key 1 Keeper root 0 0 0 0 90 0\n"
                   "key 3 Keeper root 4 0 -2 0 180 0  # half way at frame 2\n"
                   "key 4 Keeper head 0 2 0 30 0 0\n",
                   desc));
  EXPECT_FLOAT_EQ(desc.framesPerSecond, 15.0f);
  ASSERT_EQ(desc.elements.size(), 2u);
  EXPECT_EQ(desc.elements[0].name, "Keeper");
  EXPECT_FALSE(desc.elements[0].bCamera);
  ASSERT_EQ(desc.elements[0].parts.size(), 1u);
  // A part keeps only the hash of its bone's name, taken without regard to case, so the name
  // itself cannot be compared.
  EXPECT_EQ(desc.elements[0].parts[0].boneHash, static_cast<uint32_t>(computeStringHashIgnoreCase("head", 0)));
  EXPECT_TRUE(desc.elements[1].bCamera);
  ASSERT_EQ(desc.frames.size(), 6u);
  // Frame 2 lies halfway from key 1 to key 3: x = 0 + (4 - 0) / 2 = 2 and heading = 90 + (180 -
  // 90) / 2 = 135. The head's y is 2 throughout, also in the frames before its key.
  const struct {
    int frame;
    float x;
    float heading;
    float headY;
  } cases[] = {
      {0, 0.0f, 90.0f, 2.0f},   // before the first key: held
      {2, 2.0f, 135.0f, 2.0f},  // half way between the keys
      {3, 4.0f, 180.0f, 2.0f},
      {5, 4.0f, 180.0f, 2.0f},  // after the last: held
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    // A frame lists its elements in the order they were declared: 0 is Keeper, 1 the camera.
    const SCinematElementFrameDesc& keeper = desc.frames[static_cast<size_t>(c.frame)].elements[0];
    EXPECT_FLOAT_EQ(keeper.root.position[0], c.x);
    // The text gives degrees while the conversion takes radians; the heading is the middle one of
    // the three angles.
    EXPECT_EQ(keeper.root.angles[1], cinematAngleUnits(c.heading * 3.14159265f / 180.0f));
    ASSERT_EQ(keeper.parts.size(), 1u);
    EXPECT_FLOAT_EQ(keeper.parts[0].position[1], c.headY) << "one key holds throughout";
    EXPECT_EQ(desc.frames[static_cast<size_t>(c.frame)].elements[1].focal, 4096) << "36 = 18 * 4096 / 2048";
  }
  EXPECT_FALSE(writeCinematFile(desc).empty());
}

// Frames count from 0, so with "frames 2" the last is 1 and a key at 2 is already outside. A key
// needs six numbers after the bone, three of position and three of angle; the short one has five.
// In the cases without frames or element each line reads by itself, and the file as a whole is
// refused for what it lacks.
TEST_F(CinematDescription, ALineItCannotUseFailsTheWholeFile) {
  const struct {
    const char* szCase;
    const char* szText;
  } cases[] = {
      {"an unknown keyword", "frames 2\nelement A\nwobble 1\n"},
      {"a part before any element", "frames 2\npart head\n"},
      {"two elements of one name", "frames 2\nelement A\nelement A\n"},
      {"an element kind other than camera", "frames 2\nelement A light\n"},
      {"a key past the last frame", "frames 2\nelement A\nkey 2 A root 0 0 0 0 0 0\n"},
      {"a key of an unknown element", "frames 2\nelement A\nkey 0 B root 0 0 0 0 0 0\n"},
      {"a key of a bone the element lacks", "frames 2\nelement A\npart head\nkey 0 A tail 0 0 0 0 0 0\n"},
      {"a key short of its angles", "frames 2\nelement A\nkey 0 A root 0 0 0 0 0\n"},
      {"the frames given after a key", "frames 2\nelement A\nkey 0 A root 0 0 0 0 0 0\nframes 3\n"},
      {"no frames", "element A\n"},
      {"no element", "frames 2\n"},
      {"a rate of zero", "rate 0\nframes 2\nelement A\n"},
  };
  for (const auto& c : cases) {
    SCinematFileDesc desc;
    EXPECT_FALSE(read(c.szText, desc)) << c.szCase;
  }
}

}  // namespace

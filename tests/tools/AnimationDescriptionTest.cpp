// The readable animation as the disc's tool reads it: each bone's tracks, and the second
// track of a channel a bone already has refused with the line that gives it.
#include "tools/AnimationDescription.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

class AnimationDescription : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(m_path); }
  bool read(const std::string& text, SAnimationFileDesc& desc, std::string& error) {
    std::ofstream(m_path) << text;
    return readAnimationDescription(m_path, desc, error);
  }
  std::filesystem::path m_path =
      std::filesystem::temp_directory_path() / ("animation-" + std::to_string(::getpid()) + ".ani.txt");
};

TEST_F(AnimationDescription, ABoneTakesOnePositionOneScaleAndOneRotationTrack) {
  SAnimationFileDesc desc;
  std::string error;
  ASSERT_TRUE(read("frames 11\n"
                   "track arm position\n"
                   "key 0 0 1 0\n"
                   "track arm scale\n"
                   "key 0 1 1 1\n"
                   "track arm angleyx  # turned about both axes in one track\n"
                   "key 0 30 -90\n"
                   "key 10 0 0\n",
                   desc, error))
      << error;
  ASSERT_EQ(desc.tracks.size(), 3u);
  EXPECT_EQ(desc.tracks[2].keys.kind, 5);
  ASSERT_EQ(desc.tracks[2].keys.keys.size(), 2u);
  EXPECT_NEAR(desc.tracks[2].keys.keys[0].value[0], 30.0f * 3.14159265f / 180.0f, 1e-6f);
  EXPECT_NEAR(desc.tracks[2].keys.keys[0].value[1], -90.0f * 3.14159265f / 180.0f, 1e-6f);
}

// The pose takes only one rotation of a bone: a second track would replace the first without
// a word, whatever kinds the two are.
TEST_F(AnimationDescription, ASecondTrackOfAChannelTheBoneHasIsRefusedAtItsLine) {
  const struct {
    const char* second;
    const char* reason;
  } cases[] = {
      {"track arm_l angley", "bone arm_l already has a track of kind anglex"},
      {"track arm_l hpb", "bone arm_l already has a track of kind anglex"},
      {"track arm_l quat", "bone arm_l already has a track of kind anglex"},
      {"track arm_l anglex", "bone arm_l already has a track of kind anglex"},
  };
  for (const auto& c : cases) {
    SAnimationFileDesc desc;
    std::string error;
    EXPECT_FALSE(read(std::string("frames 2\ntrack arm_l anglex\nkey 0 -85\ntrack arm_r angley\nkey 0 30\n") +
                          c.second + "\nkey 0 30\n",
                      desc, error))
        << c.second;
    EXPECT_NE(error.find(":6: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  SAnimationFileDesc desc;
  std::string error;
  EXPECT_FALSE(read("track hips position\nkey 0 0 0 0\ntrack hips position\nkey 0 0 1 0\n", desc, error));
  EXPECT_NE(error.find(":3: bone hips already has a track of kind position"), std::string::npos) << error;
}

}  // namespace

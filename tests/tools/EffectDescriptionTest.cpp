// The readable effect as the disc's tool reads it: a colour ramp is whole keys of five
// numbers, and a line with a number short or over is refused with its file and line rather
// than read with its colours shifted into the wrong channels.
#include "tools/EffectWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Besides the result, read() hands back the reader's error text, which starts with the path;
// m_path therefore serves both to write the file and to check the message.
class EffectDescription : public testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove(m_path); }
  bool read(const std::string& text, SLxbEffect& effect, std::string& error) {
    // Written and closed within this one statement, before the reader opens the path; each call
    // replaces the previous text.
    std::ofstream(m_path) << text;
    return readEffectDescription(m_path, effect, error);
  }
  std::filesystem::path m_path =
      std::filesystem::temp_directory_path() / ("effect-" + std::to_string(::getpid()) + ".lxb.txt");
};

TEST_F(EffectDescription, ARampReadsAsWholeKeysOfTimeAlphaRedGreenBlue) {
  SLxbEffect effect;
  std::string error;
  ASSERT_TRUE(read("# sparks turning red as they fade\n"
                   "system 0 30 0 0               # module 0\n"
                   "children 1 2\n"
                   "ramp 1  0 1 1.00 0.94 0.88  0.5 0.8 1.00 0.19 0.09  1 0 1.00 0.19 0.09\n"
                   "quads textures/spark.tga 1 0 50 0 1   # module 2, on frame 1\n"
                   "root 0\n",
                   effect, error))
      << error;
  // The system, ramp and quads lines make one module each, numbered in order from 0; the children
  // and root lines only refer to those numbers and add none.
  ASSERT_EQ(effect.modules.size(), 3u);
  EXPECT_EQ(effect.modules[1].type, 13);
  // The 1 after "ramp" stands apart from the keys. The 15 numbers behind it make three keys of
  // five, so the first is time 0, alpha 1, then red 1.00, green 0.94 and blue 0.88.
  EXPECT_EQ(effect.modules[1].own, lxbColorModuleFields(1,
                                                        {{{0, 1, 1.00f, 0.94f, 0.88f}},
                                                         {{0.5f, 0.8f, 1.00f, 0.19f, 0.09f}},
                                                         {{1, 0, 1.00f, 0.19f, 0.09f}}},
                                                        false));
  EXPECT_EQ(effect.modules[2].frame, 1) << "an optional last word is the line's own, not one left over";
}

TEST_F(EffectDescription, ALineWithWordsShortOrOverIsRefusedNamingItsFileAndLine) {
  // The counts in the reasons leave out the ramp's leading 1: three keys of six numbers give 18,
  // and keys of 5, 4 and 5 give 14. For the frame 1.5 the whole number 1 is read and ".5" stays
  // behind.
  const struct {
    const char* szCase;
    const char* szLine;
    const char* szReason;  // part of the error after the file and line
  } cases[] = {
      {"a key's number doubled", "ramp 1  0 1 1 0.8 0.5 1  0.5 1 0.5 0.4 0.3 0.8  1 0 0.5 0.4 0.3 0",
       "five numbers (time, alpha, red, green, blue); 18 numbers"},
      {"a key's alpha missing", "ramp 1  0 1 1 0.8 0.5  0.5 0.5 0.4 0.3  1 0 0.5 0.4 0.3",
       "five numbers (time, alpha, red, green, blue); 14 numbers"},
      {"one number over a whole key", "ramp 1  0 1 1 1 1 0", "6 numbers make no whole keys"},
      {"a word among the keys", "ramp 1  0 1 1 1 1  x 1 1 1 1", "\"x\" is left over"},
      {"a constant with a second value", "float 1 2", "\"2\" is left over after the words of \"float\""},
      {"a child that is not a module number", "children 1 two", "\"two\" is left over"},
      {"a frame that is not a whole number", "quads textures/spark.tga 1 0 50 0 1.5", "\".5\" is left over"},
      {"a line's words short", "range 0.1", "cannot read \"range\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szCase);
    SLxbEffect effect;
    std::string error;
    // The comment and the system line come first, so the bad line is the third: comment lines
    // count too.
    EXPECT_FALSE(read(std::string("# an effect\nsystem 0 30 0 0\n") + c.szLine + "\nroot 0\n", effect, error));
    // With a start position of 0, rfind can match only at the very beginning, so this demands that
    // the error opens with the path and line.
    EXPECT_EQ(error.rfind(m_path.string() + ":3: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.szReason), std::string::npos) << error;
  }
}

}  // namespace

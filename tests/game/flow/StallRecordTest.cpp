// The record of play standing still: the longest spell of each kind, in the frames' own
// time, from the frame it began on; a fighter's spell is his own, not another's after it; a
// spell still running at the end counts to the end; and the closing report's line.
#include "game/flow/StallRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const float kStallFrame = 1.0f / 30.0f;

// One frame: the hero dead, paused with nothing up, and the fighters seen in S_INVALID
// (by letter, one fighter a letter).
struct SStallFrame {
  bool bDead, bPaused;
  const char* szInvalid;
};

void playStallFrames(CStallRecord& record, const SStallFrame* frames, int count) {
  static const char kNames[][2] = {"A", "B", "C"};
  for (int i = 0; i < count; ++i) {
    record.vBeginFrame(i + 1, kStallFrame, frames[i].bDead, frames[i].bPaused);
    for (const char* at = frames[i].szInvalid; *at != '\0'; ++at)
      record.vNoteInvalid(kNames[*at - 'A'], kNames[*at - 'A']);
    record.vEndFrame();
  }
}

TEST(StallRecord, TheLongestSpellOfEachFromItsFirstFrame) {
  const SStallFrame frames[] = {
      {false, false, "A"},  // 1: A in S_INVALID
      {true, false, "AB"},  // 2: the hero dies
      {true, false, "B"},   // 3: A is out, B goes on
      {true, false, "BA"},  // 4: A again, a new spell of his
      {false, false, "B"},  // 5: the hero is back
      {true, true, ""},     // 6: dead again, for a frame; paused
      {false, true, ""},    // 7: paused to the end
      {false, true, ""},    // 8
  };
  CStallRecord record;
  playStallFrames(record, frames, 8);
  EXPECT_NEAR(record.fLongest(CStallRecord::eHeroDead), 3 * kStallFrame, 1e-5f);
  EXPECT_EQ(record.nLongestFrom(CStallRecord::eHeroDead), 2);
  EXPECT_NEAR(record.fLongest(CStallRecord::eInvalid), 4 * kStallFrame, 1e-5f);
  EXPECT_EQ(record.nLongestFrom(CStallRecord::eInvalid), 2);
  EXPECT_STREQ(record.szLongestInvalid(), "B");
  EXPECT_NEAR(record.fLongest(CStallRecord::ePausedWithoutMenu), 3 * kStallFrame, 1e-5f);
  EXPECT_EQ(record.nLongestFrom(CStallRecord::ePausedWithoutMenu), 6);
  char line[256];
  record.vFormat(line, sizeof line);
  EXPECT_STREQ(line, "Stood still longest: hero dead 0.10 s from frame 2; a fighter in S_INVALID 0.13 s from frame 2 (B); "
                     "paused with no menu up 0.10 s from frame 6");
  // A new run starts with nothing.
  record.vReset();
  playStallFrames(record, frames, 1);
  record.vFormat(line, sizeof line);
  EXPECT_STREQ(line, "Stood still longest: hero dead 0.00 s; a fighter in S_INVALID 0.03 s from frame 1 (A); "
                     "paused with no menu up 0.00 s");
  // A line cut short stays a line.
  record.vFormat(line, 24);
  EXPECT_EQ(std::string(line), std::string("Stood still longest: he"));
}

}  // namespace

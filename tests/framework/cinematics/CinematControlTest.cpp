// The game base runs the level's cinematics by name: at most five at once, in start order,
// stopped, advanced and skipped as a whole.
#include "framework/cinematics/Cinemat.h"
#include "framework/cinematics/CinematEvents.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"
#include "tools/LevelWriter.h"

#include <string>
#include <vector>

namespace {

// Checks how the game base keeps its list of running cinematics when they are played, stopped,
// processed and skipped. SetUp writes a level with cinematics A to F as text and loads it, so the
// tests work on loaded objects, with A at index 0 and D at index 3. running() joins the active
// names in list order, and play() and stop() return the error text or an empty string on success.
// A test can therefore compare both the outcome and the list as plain strings after each step.
class CCinematControlTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    OstrelVirtualMachine::init();
    initCinematBaseClasses();
    SLevelWriterText level;
    for (const char* name : {"A", "B", "C", "D", "E", "F"}) {
      SLevelWriterCinemat cinemat(name);
      // B lasts 0.5 s and the others 1 s, so B can end while the rest run on. C alone gets no skip
      // subroutine, which the skipping test relies on.
      cinemat.properties = {{"duration", name[0] == 'B' ? "0.5" : "1"}, {"numEvents", "0"}};
      if (name[0] != 'C') cinemat.properties.push_back({"skipSubroutine", "\"void skip()\""});
      level.cinemats.push_back(cinemat);
    }
    m_disc.write("world/control.lvl", writeLevelText(level));
    DynamicString error;
    ASSERT_TRUE(game().loadLevel("control.lvl", error)) << error;
  }
  void TearDown() override {
    // The level is unloaded while the virtual machine is still up, the reverse of the order in
    // SetUp.
    game().unloadLevel();
    OstrelVirtualMachine::kill();
    CLevelFixture::TearDown();
  }
  std::string running() {
    std::string names;
    for (int i = 0; i < game().getActiveCinematCount(); ++i) names += game().getActiveCinemat(i)->getName();
    return names;
  }
  std::string play(const char* name) {
    DynamicString error;
    return game().playCinemat(name, error) ? "" : static_cast<const char*>(error);
  }
  std::string stop(const char* name) {
    DynamicString error;
    return game().stopCinemat(name, error) ? "" : static_cast<const char*>(error);
  }
};

TEST_F(CCinematControlTest, PlayAndStopKeepTheRunningListInStartOrder) {
  // The steps build on each other, so their order matters. Names match whatever their case: "a"
  // starts A. A cinematic played again joins at the end, which turns AC into ACB, and a refused
  // step leaves the list as it was, as with F when five already run.
  const struct {
    bool bPlay;
    const char* name;
    const char* error;
    const char* after;
  } steps[] = {
      {true, "a", "", "A"},
      {true, "nope", "CGameBase::playCinemat() failed - cinemat \"nope\" not found", "A"},
      {true, "B", "", "AB"},
      {true, "A", "CGameBase::playCinemat() failed - cinemat \"A\" already active", "AB"},
      {true, "c", "", "ABC"},
      {false, "b", "", "AC"},
      {false, "B", "CGameBase::endCinemat() failed - cinemat \"B\" not active", "AC"},
      {false, "nope", "CGameBase::endCinemat() failed - cinemat \"nope\" not found", "AC"},
      {true, "B", "", "ACB"},
      {true, "D", "", "ACBD"},
      {true, "E", "", "ACBDE"},
      {true, "F", "CGameBase::playCinemat() failed - Too Many active cinemats, max is 5.", "ACBDE"},
      {false, "A", "", "CBDE"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(std::string(s.bPlay ? "play " : "stop ") + s.name);
    EXPECT_EQ(s.bPlay ? play(s.name) : stop(s.name), s.error);
    EXPECT_EQ(running(), s.after);
  }
}

TEST_F(CCinematControlTest, ACinematicWhoseSetUpFailedDoesNotPlay) {
  game().getCinemat(0)->m_setupFailed = true;
  DynamicString error;
  // The text put in beforehand must survive: this refusal returns false without writing an error.
  error = "kept";
  EXPECT_FALSE(game().playCinemat("A", error));
  EXPECT_STREQ(static_cast<const char*>(error), "kept");
  EXPECT_EQ(running(), "");
}

// A cinematic that ends leaves the list and the next one moves up and runs in the same call.
TEST_F(CCinematControlTest, ProcessingDropsTheCinematicsThatEnded) {
  // After 0.4 s all three still run. The next step brings the clocks to 0.6 s, past B's 0.5 s, and
  // the last one to 1.1 s, past the 1 s of A and D.
  for (const char* name : {"B", "A", "D"}) EXPECT_EQ(play(name), "");
  game().processCinemats(0.4f);
  EXPECT_EQ(running(), "BAD");
  game().processCinemats(0.2f);
  EXPECT_EQ(running(), "AD");
  EXPECT_FLOAT_EQ(game().getCinemat(3)->getTime(), 0.6f) << "D moved up and still ran";
  game().processCinemats(0.5f);
  EXPECT_EQ(running(), "");
}

// Only a started cinematic with a skip subroutine can be skipped; skipping ends them all.
TEST_F(CCinematControlTest, SkippingNeedsAStartedClockAndASkipSubroutine) {
  EXPECT_EQ(play("A"), "");
  EXPECT_FALSE(game().canSkipCinematic()) << "the clock is still at 0";
  EXPECT_FALSE(game().skipCinematic());
  EXPECT_EQ(running(), "A");
  EXPECT_EQ(stop("A"), "");
  EXPECT_EQ(play("C"), "");
  game().processCinemats(0.1f);
  EXPECT_FALSE(game().canSkipCinematic()) << "C has no skip subroutine";
  // A has only just been started, so its clock is at 0, and C cannot be skipped at all; no running
  // cinematic qualifies yet. One more step starts A's clock, and that one is enough for the skip
  // to end C as well.
  EXPECT_EQ(play("A"), "");
  EXPECT_FALSE(game().canSkipCinematic());
  game().processCinemats(0.1f);
  EXPECT_TRUE(game().canSkipCinematic());
  EXPECT_TRUE(game().skipCinematic());
  EXPECT_EQ(running(), "");
  EXPECT_EQ(game().getCinemat(0)->getTime(), 0.0f) << "skipped: the clock back to 0";
}

}  // namespace

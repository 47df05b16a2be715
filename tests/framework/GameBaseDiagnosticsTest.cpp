// The developer marker files and the memory report's shape.
#include "io/FileInfo.h"
#include "io/MemoryStream.h"
#include "tests/framework/LevelFixture.h"

namespace {

// Puts marker files on the fixture's disc and checks which global switches they set, then asks the
// game object for its memory reports and reads them back as text. The switches and the file info
// hooks are global and outlive a test, so TearDown restores them before the base fixture closes.
// The reports go into zero-filled buffers, and each stream is told one byte less than its buffer
// holds, so the text stays terminated and can be searched.
class CDiagnosticsTest : public CLevelFixture {
 protected:
  void TearDown() override {
    resetGetFileInfoHooks();
    gUseStagingArea = 0;
    gUsePods = true;
    gForceSkipFirstMIP = false;
    gDebugPrintPerformanceStatistics = true;
    CLevelFixture::TearDown();
  }
};

TEST_F(CDiagnosticsTest, MarkerFilesSwitchTheStagingAreaMipsAndStatistics) {
  // The first round runs without markers, so the changed answers further down come from the three
  // files written in between.
  EXPECT_FALSE(game().checkUseStagingArea());
  game().checkDebugPrintPerformanceStatistics();
  EXPECT_TRUE(gDebugPrintPerformanceStatistics);
  m_disc.write("staging.yes", "");
  m_disc.write("skipmip.yes", "");
  m_disc.write("hidestats.yes", "");
  EXPECT_TRUE(game().checkUseStagingArea());
  game().checkDebugPrintPerformanceStatistics();
  EXPECT_FALSE(gDebugPrintPerformanceStatistics);
  game().initFileSystem();
  EXPECT_TRUE(gForceSkipFirstMIP);
  EXPECT_FALSE(gUsePods);
  EXPECT_EQ(gUseStagingArea, 1);
  EXPECT_EQ(getFileInfoHookCount(), 2);
}

TEST_F(CDiagnosticsTest, TheSummaryReportHasOneActorLineAndNoHeadingOfItsOwn) {
  addActor("a");
  addActor("b");
  char buffer[16384] = {};
  COutStreamMemory stream(buffer, sizeof buffer - 1);
  game().getActorMemoryUsageReport(stream, false);
  // rfind from position 0 can match only at the very start, so this demands a prefix and not just
  // a mention.
  EXPECT_EQ(std::string(buffer).rfind("2 actors: ", 0), 0u) << buffer;
  EXPECT_EQ(std::string(buffer).find("Memory usage"), std::string::npos);
}

// Each subsystem's report follows its own heading; the texture list comes only with detail.
TEST_F(CDiagnosticsTest, TheFullReportPutsEachSubsystemReportUnderItsHeading) {
  struct SCase {
    bool bDetail;
    const char* heading;
    const char* next;
    const char* expected;  // null: the section holds its heading alone
  };
  const SCase cases[] = {
      {true, "-- Textures", "-- Skeletal", "Width"},
      {false, "-- Textures", "-- Skeletal", nullptr},
      {true, "-- Simple models", "-- Actors", "model"},
      {true, "-- Particle FX effects", "-- POD", "Total for 0 Lumivex (.LXA) particle effects"},
      {true, "-- Fonts", "-- Scaleform", "font"},
  };
  for (const SCase& c : cases) {
    std::string text(1 << 16, '\0');
    COutStreamMemory stream(&text[0], static_cast<int>(text.size()) - 1);
    game().getMemoryUsageReport(stream, c.bDetail);
    // Cut at the first zero byte, so the searches cover only what the report wrote and not the
    // rest of the 65536 bytes.
    text.resize(strlen(text.c_str()));
    const size_t at = text.find(c.heading);
    const size_t end = text.find(c.next);
    ASSERT_NE(at, std::string::npos) << c.heading;
    ASSERT_NE(end, std::string::npos) << c.next;
    const std::string section = text.substr(at, end - at);
    if (c.expected != nullptr) {
      EXPECT_NE(section.find(c.expected), std::string::npos) << c.heading << ":\n" << section;
    } else {
      EXPECT_EQ(section.find("Width"), std::string::npos) << section;
    }
  }
}

}  // namespace

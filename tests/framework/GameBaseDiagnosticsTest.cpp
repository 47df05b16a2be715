// The developer marker files and the memory report's shape.
#include "io/FileInfo.h"
#include "io/MemoryStream.h"
#include "tests/framework/LevelFixture.h"

namespace {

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
  EXPECT_EQ(std::string(buffer).rfind("2 actors: ", 0), 0u) << buffer;
  EXPECT_EQ(std::string(buffer).find("Memory usage"), std::string::npos);
}

}  // namespace

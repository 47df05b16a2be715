// A level played in the test process by runLevelAsItsCheck plays as its check in the suite
// plays it: the game's own program, started on the same disc with the check's command line,
// prints the same report from its first level's load to its last line. The picture tests
// that play a level this way so show frames its check (and a player with the same pad
// script) sees. The levels whose runs went apart before: a level loaded directly, with no
// title level first, on another random seed and with the level's first frame on a clock
// started again; the arena's run in the test process, which loaded it from a command file
// where its check names it on the command line, parted from the check's at its second wave.
#include "tests/TestPaths.h"
#include "tests/game/flow/GameRunFixture.h"
#include "tests/programs/HarbourClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct SLevelCheckRun {
  const char* szLevel;
  const char* szPad;
  int nFrames;
  // The program its check runs (in the build folder), and the classes it registers beside
  // the game's (null: none).
  const char* szProgram;
  void (*pfnRegister)();
};

const SLevelCheckRun kLevelCheckRuns[] = {
    {"Level7.lvl", "submarine_pens.pad", 850, "game", nullptr},
    {"Level9.lvl", "laser_works.pad", 910, "game", nullptr},
    {"Harbour.lvl", "harbour.pad", 330, "tests/harbour_game", registerHarbourClasses},
    {"Level2.lvl", "arena.pad", 2600, "game", nullptr},
};

// The lines of a run's output from the sound engine's start on (before it, the host's own
// start-up lines, which only the program prints). The tallies by class are left out: they
// list the registry the game's program registers in, which a test program moves elsewhere.
std::vector<std::string> levelCheckReport(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  bool bStarted = false;
  while (std::getline(in, line)) {
    bStarted = bStarted || line == "Sound engine started";
    if (bStarted && line.rfind("Class ", 0) != 0) lines.push_back(line);
  }
  return lines;
}

std::string levelCheckProgramOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  size_t read;
  while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
  pclose(pipe);
  return output;
}

class LevelCheckRunTest : public CGameRunTest, public ::testing::WithParamInterface<SLevelCheckRun> {};

TEST_P(LevelCheckRunTest, TheRunInTheTestProcessEndsAsTheChecksRun) {
  const SLevelCheckRun& run = GetParam();
  const std::vector<std::string> inProcess =
      levelCheckReport(runLevelAsItsCheck(run.szLevel, run.szPad, run.nFrames, run.pfnRegister));

  // The check's command line (cmake/CheckBossLevel.cmake, or cmake/CheckArena.cmake for a level
  // it names) on the disc the run above played.
  const std::string folder = levelCheckRunFolder(run.szLevel);
  const bool bDirect = levelCheckLoadsDirectly(run.szLevel);
  const std::string disc = bDirect ? std::string(GAME_BINARY_DIR) + "/disc" : folder + "/disc";
  const std::string nand = folder + "/nand";
  std::filesystem::remove_all(nand);
  std::filesystem::create_directories(nand);
  const std::string command = std::string(GAME_BINARY_DIR) + "/" + run.szProgram + " --disc=" + disc +
                              " --output=" + folder + " --nand=" + nand + " --clock=manual --frames=" +
                              std::to_string(run.nFrames) + (bDirect ? std::string(" --autorun=0 --level=") + run.szLevel : "") +
                              " --padscript=" + disc + "/automation/" + run.szPad + " --warnings 2>/dev/null";
  const std::vector<std::string> checks = levelCheckReport(levelCheckProgramOutput(command));

  ASSERT_GT(checks.size(), 10u) << command;
  for (size_t i = 0; i < checks.size() && i < inProcess.size(); ++i)
    ASSERT_EQ(inProcess[i], checks[i]) << run.szLevel << ": line " << i << " of the report; the check's run: " << command;
  EXPECT_EQ(inProcess.size(), checks.size()) << run.szLevel;
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelCheckRunTest, ::testing::ValuesIn(kLevelCheckRuns),
                         [](const ::testing::TestParamInfo<SLevelCheckRun>& info) {
                           std::string name = info.param.szPad;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

}  // namespace

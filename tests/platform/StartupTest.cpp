#include "platform/Startup.h"

#include "framework/GameBase.h"
#include "sdk/os/OSHost.h"
#include "sdk/vi/VI.h"
#include "tests/TestGameBase.h"
#include "tests/TestPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

TEST(Startup, ClockRunsAt1180000TicksASecondAndWraps) {
  OSHostUseManualClock(0);
  EXPECT_EQ(getTime(), 0u);
  OSHostAdvanceClock(OS_TIMER_CLOCK);
  EXPECT_EQ(getTime(), static_cast<uint32_t>(OS_TIMER_CLOCK / 51));  // 1,191,176 a second
  OSHostUseManualClock(int64_t(51) * 0xFFFFFFFFu);
  EXPECT_EQ(getTime(), 0xFFFFFFFFu);
  OSHostAdvanceClock(51 * 2);
  EXPECT_EQ(getTime(), 1u);
  OSHostSetClock(nullptr);
}

// The options a table of a page names: every `--name` in the first cell of a row that
// starts "| `--", with the form of its value the row gives (`--disc=DIR`: "DIR"; empty for
// none).
std::map<std::string, std::string> optionsListedIn(const char* page) {
  std::ifstream text(std::string(GAME_SOURCE_DIR) + "/" + page);
  EXPECT_TRUE(text.good()) << page;
  std::map<std::string, std::string> listed;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("| `--", 0) != 0) continue;
    const std::string cell = line.substr(0, line.find(" |", 2));
    for (size_t at = cell.find("`--"); at != std::string::npos; at = cell.find("`--", at + 1)) {
      const size_t end = cell.find_first_of("=`", at + 3);
      const size_t close = cell.find('`', end);
      listed[cell.substr(at + 3, end - at - 3)] = cell[end] == '=' ? cell.substr(end + 1, close - end - 1) : "";
    }
  }
  return listed;
}

std::set<std::string> namesOf(const std::map<std::string, std::string>& options) {
  std::set<std::string> names;
  for (const auto& option : options) names.insert(option.first);
  return names;
}

// The command line takes the options the full reference lists and no others, and the
// README's short table names none that is not taken. Where a page shows an option's value
// by its form (FILE, DIR, N), it is the form the option takes, as --help gives it.
TEST(Startup, TheKnownHostOptionsAreTheDocumentedOptions) {
  std::set<std::string> known;
  for (int k = 0; k < kHostOptionCount; ++k) known.insert(kHostOptions[k].szName);
  const std::map<std::string, std::string> reference = optionsListedIn("docs/running.md");
  const std::map<std::string, std::string> readme = optionsListedIn("README.md");
  EXPECT_EQ(namesOf(reference), known);
  EXPECT_EQ(known.size(), static_cast<size_t>(kHostOptionCount)) << "a name listed twice";
  for (const auto& option : readme) EXPECT_TRUE(known.count(option.first)) << option.first;
  for (int k = 0; k < kHostOptionCount; ++k) {
    const char* form = kHostOptions[k].szValue;
    if (!form || !std::isupper(static_cast<unsigned char>(form[0]))) continue;  // a switch, or values by name
    for (const auto* page : {&reference, &readme}) {
      const auto listed = page->find(kHostOptions[k].szName);
      if (listed != page->end()) {
        EXPECT_EQ(listed->second, form) << "--" << kHostOptions[k].szName;
      }
    }
  }
}

TEST(Startup, ArgumentVectorIsEmpty) {
  EXPECT_EQ(argc, 0);
  for (char* arg : argv) EXPECT_EQ(arg, nullptr);
}

struct SLanguageCase {
  const char* console;
  int game;
};

class StartupLanguageDeathTest : public ::testing::TestWithParam<SLanguageCase> {};

// The language is read once, possibly while static objects are built, and cached: each
// case runs in a fresh process that finds the console setting in its environment.
TEST_P(StartupLanguageDeathTest, ConsoleLanguageMapsToGameLanguage) {
  SLanguageCase c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("GAME_LANGUAGE", c.console, 1);
  EXPECT_EXIT(
      {
        int first = getInitialLanguage();
        OSHostSetOption("language", "3");
        _exit(getInitialLanguage() == first ? first : 99);
      },
      ::testing::ExitedWithCode(c.game), "");
  unsetenv("GAME_LANGUAGE");
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, StartupLanguageDeathTest,
                         ::testing::Values(SLanguageCase{"0", 5}, SLanguageCase{"1", 0}, SLanguageCase{"2", 4},
                                           SLanguageCase{"3", 1}, SLanguageCase{"4", 3}, SLanguageCase{"5", 2},
                                           SLanguageCase{"6", 7}, SLanguageCase{"7", 0}, SLanguageCase{"9", 0}));

// A game that is saving for a while: it refuses a reset the first few times it is asked.
class CSavingGame : public CTestGameBase {
 public:
  explicit CSavingGame(int refusals) : m_nRefusals(refusals) {}
  bool canReset() override { return m_nRefusals-- <= 0; }
  int m_nRefusals;
};

OSTime s_askedFrom = 0;

void expectWaitedForTheSave(EOSHostExit kind, const char*) {
  // Three refusals, 100 ms apart, and one retrace to blank the screen.
  OSTime waited = OSGetTime() - s_askedFrom;
  bool ok = waited == 3 * (OS_TIMER_CLOCK / 1000 * 100) + OS_TIMER_CLOCK / 60 && VIIsBlack();
  _exit(ok ? (kind == kOSHostExitRestart ? 40 : kind == kOSHostExitShutdown ? 41 : 43) : 44);
}

TEST(StartupDeathTest, ResetWaitsForTheSaveWithTheScreenBlack) {
  EXPECT_EXIT(
      {
        CSavingGame game(3);
        OSHostUseManualClock(0);
        s_askedFrom = 0;
        OSHostSetExitHook(expectWaitedForTheSave);
        OSHostSetResetButton(true);
        checkTheDamnResetButton2();
        _exit(45);
      },
      ::testing::ExitedWithCode(40), "");
}

TEST(StartupDeathTest, PowerOffWaitsForTheSave) {
  EXPECT_EXIT(
      {
        CSavingGame game(3);
        OSHostUseManualClock(0);
        s_askedFrom = 0;
        OSHostSetExitHook(expectWaitedForTheSave);
        OSSetPowerCallback(powerButtonPressedCallback);
        OSHostPressPowerButton();
        checkTheDamnResetButton2();
        _exit(45);
      },
      ::testing::ExitedWithCode(41), "");
}

TEST(Startup, PollReturnsAtOnceWithNoButton) {
  CSavingGame game(1000);
  checkTheDamnResetButton2();
  checkTheDamnResetButton();
  EXPECT_EQ(game.m_nRefusals, 1000);  // the game was not even asked
}

}  // namespace

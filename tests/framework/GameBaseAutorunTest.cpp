// Automation: the command-line parser, each command's result and log, the stepping through
// a command file, the recovery file, and the output folder that every written name stays in.
#include "core/StrList.h"
#include "framework/DevOutput.h"
#include "framework/GlobalVarTable.h"
#include "sdk/os/OSHost.h"
#include "tests/framework/LevelFixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Exercises the game's command automation from a single line up to whole command files, and reads
// the results back from the log, the recovery file and the reports. The fixture points the host's
// "output" option at a folder under the test disc, while command files go on the disc itself as
// autorun.txt. The run helper parses and executes one line directly, without a command file;
// stepAll advances a file already entered with enterAutorunMode. The level to load and the MIP
// flag are globals that outlive a test, so they are reset on both sides of it.
class CAutorunTest : public CLevelFixture {
 protected:
  void SetUp() override {
    CLevelFixture::SetUp();
    m_szOutput = m_disc.root() + "/out";
    // The folder has to exist before anything is written: the memory report test shows a dump into
    // a missing folder failing.
    std::filesystem::create_directories(m_szOutput);
    OSHostSetOption("output", m_szOutput.c_str());
    gForceSkipFirstMIP = false;
    gLevelToLoad[0] = 0;
  }
  void TearDown() override {
    OSHostSetOption("output", nullptr);
    gForceSkipFirstMIP = false;
    gLevelToLoad[0] = 0;
    CLevelFixture::TearDown();
  }
  // A file that is missing reads as an empty string, just like an empty one, so comparing with ""
  // covers both "nothing was logged" and "the file was emptied".
  std::string output(const std::string& name) const {
    std::ifstream file(m_szOutput + "/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // Text files are written with carriage return and line feed.
    std::string content = text.str();
    content.erase(std::remove(content.begin(), content.end(), '\r'), content.end());
    return content;
  }
  void writeOutput(const std::string& name, const std::string& text) const {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(m_szOutput + "/" + name, std::ios::binary) << text;
  }
  // Parses and runs one command line.
  int run(const std::string& line) { return run(line.c_str()); }
  int run(const char* line) {
    char name[64];
    CStrList tags;
    CStrList values;
    EXPECT_TRUE(CGameBase::parseBatchCommandLine(line, name, tags, values)) << line;
    return game().executeAutorunCommand(name, tags, values);
  }
  // Steps until automation stops (at most a bound of frames); the results in order.
  std::vector<int> stepAll(int bound) {
    // The mode is tested before each step, so the result of the step that ends automation is still
    // in the list. The bound stops a run that never ends.
    std::vector<int> results;
    while (game().isInAutorunMode() && static_cast<int>(results.size()) < bound)
      results.push_back(game().processAutorunFile());
    return results;
  }

  std::string m_szOutput;
};

TEST_F(CAutorunTest, CommandLinesParseIntoNameTagsAndValues) {
  struct SCase {
    const char* line;
    bool bOk;
    const char* name;
    std::vector<std::string> tags;
    std::vector<std::string> values;
  };
  // Both are one step too long: a name of 64 characters leaves no room for the terminator in the
  // 64-byte buffer, and a value of 256 characters is refused as well.
  const std::string longName = std::string(64, 'n') + "()";
  const std::string longValue = "f(v=" + std::string(256, 'x') + ")";
  // Quotes keep spaces and commas inside one value, as in "Field, of view". A tag without a value
  // gets an empty one, which keeps the two lists in step. Without an opening bracket the whole
  // text is the name, so "wait)" parses, but an opened bracket has to be closed.
  const SCase cases[] = {
      {"exitGame", true, "exitGame", {}, {}},
      {"exitGame ( )", true, "exitGame", {}, {}},
      {"loadLevel(levelname=\"my level.lvl\")", true, "loadLevel", {"levelname"}, {"my level.lvl"}},
      {"wait( time = 2.5 )", true, "wait", {"time"}, {"2.5"}},
      {"setGlobalVariable(category=Cam, label=\"Field, of view\", value=60)", true, "setGlobalVariable",
       {"category", "label", "value"}, {"Cam", "Field, of view", "60"}},
      {"f(flag, x=)", true, "f", {"flag", "x"}, {"", ""}},
      {"wait(time=1", false, "", {}, {}},
      {"wait)", true, "wait)", {}, {}},
      {"(time=1)", false, "", {}, {}},
      {"f(=1)", false, "", {}, {}},
      {"f(a=\"b\" c)", false, "", {}, {}},
      {"f(a=\"unclosed)", false, "", {}, {}},
      {longName.c_str(), false, "", {}, {}},
      {longValue.c_str(), false, "", {}, {}},
  };
  for (const SCase& c : cases) {
    char name[64];
    CStrList tags;
    CStrList values;
    // Shows that the parser empties the lists it is given: if this entry survived, "exitGame"
    // would come back with one tag instead of none.
    tags.add("left over");
    ASSERT_EQ(CGameBase::parseBatchCommandLine(c.line, name, tags, values), c.bOk) << c.line;
    // A refused line promises nothing about the name and lists, so they are not looked at.
    if (!c.bOk) continue;
    EXPECT_STREQ(name, c.name) << c.line;
    ASSERT_EQ(tags.getCount(), static_cast<int>(c.tags.size())) << c.line;
    ASSERT_EQ(values.getCount(), tags.getCount()) << c.line;
    for (int i = 0; i < tags.getCount(); ++i) {
      EXPECT_EQ(tags.get(i), c.tags[static_cast<size_t>(i)]) << c.line;
      EXPECT_EQ(values.get(i), c.values[static_cast<size_t>(i)]) << c.line;
    }
  }
}

TEST_F(CAutorunTest, EachCommandGivesItsResultAndLogsItsComplaint) {
  struct SCase {
    const char* line;
    int result;
    const char* logged;  // "" when nothing is logged
  };
  // A logged complaint does not always mean a refusal. Results of -1 are refusals, but the dump
  // commands and setGlobalVariable complain and still return 0, and exitGame with a parameter
  // complains and still returns 8. The first line also shows that command names match without
  // regard to case.
  const SCase cases[] = {
      {"LOADLEVEL(levelname=\"a b.lvl\")", 2, "\tLoading level->a b.lvl\n"},
      {"loadLevel()", -1, "Expecting 1 parameter for command 'loadLevel'.\n"},
      {"loadLevel(name=x)", -1, "Invalid tag. Syntax is 'loadLevel(levelname=<filename>'.\n"},
      {"unloadLevel", 3, "\tLevel Unloaded\n\n"},
      {"unloadLevel(x)", -1, "Expecting no parameter for command 'unloadLevel'.\n"},
      {"wait(time=2.5)", 1, ""},
      {"wait(seconds=2)", -1, "Invalid tag. Syntax is 'wait(time=<seconds>'.\n"},
      {"wait(time=soon)", -1, "Invalid value parameter (soon): a number of seconds, 0 or more."},
      {"wait(time=nan)", -1, "Invalid value parameter (nan): a number of seconds, 0 or more."},
      {"wait(time=-5)", -1, "Invalid value parameter (-5): a number of seconds, 0 or more."},
      {"wait(time=inf)", -1, "Invalid value parameter (inf): a number of seconds, 0 or more."},
      {"wait(time=2s)", -1, "Invalid value parameter (2s): a number of seconds, 0 or more."},
      {"wait(time=0)", 1, ""},
      {"loadLevel(levelname=\"\")", -1, "No level named. Syntax is 'loadLevel(levelname=<filename>'.\n"},
      {"skipFirstMIP(value=1)", 0, ""},
      {"skipFirstMIP(value=x)", -1, "Invalid value parameter. Syntax is 'skipFirstMIP(value=<0|1>)'.\n"},
      {"call(signature=int f())", -1, "Function prototype needs to match 'void *(@* *)'.\n"},
      {"call(function=void f())", -1, "Invalid token 'function' in command 'call'.\n"},
      {"call(signature=void nowhere())", -1, "Failed to function 'void nowhere()' in script.\n"},
      {"dumpProfile(any)", 0, "dumpProfile requested, but ENABLE_PROFILE is not defined!\n"},
      {"setGlobalVariable(category=Cam, label=Nothing, value=1)", 0,
       "Failed to find global variable by name 'Nothing'.\n"},
      {"setGlobalVariable(category=Cam, value=1, label=Fov)", 0, "Parse error. Possibly a spelling mistake.\n"},
      {"exitGame(now)", 8, "Expecting no parameters for command 'exitGame'.\n"},
      {"dumpMemoryUsageSummary(a, b)", 0, "Expecting no more than 1 parameter for command 'dumpMemoryUsageSummary'.\n"},
      {"dumpMemoryUsageDetail(file=x)", 0, "Invalid token 'file' in command 'dumpMemoryUsageDetail'.\n"},
      {"setReportTime", 0, "setReportTime command is only supported on XBOX2 or W32 platforms."},
      {"dumpMemoryReport(filename=\"..\\escape.txt\")", 0, "Refused file name '..\\escape.txt'"},
      {"noSuchCommand(x=1)", -1, "Unknown command 'noSuchCommand'.\n"},
  };
  for (const SCase& c : cases) {
    std::filesystem::remove(m_szOutput + "/autorun.log");
    // Clearing the fault along with the log makes sure that what is found below comes from this
    // line alone.
    game().m_szAutorunFault[0] = 0;
    EXPECT_EQ(run(c.line), c.result) << c.line;
    const std::string log = output("autorun.log");
    if (*c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.line << "\n" << log;
    } else {
      EXPECT_EQ(log, "") << c.line;
    }
    // A refusal is the reason the command file fails, as logged.
    if (c.result == -1) {
      // The match includes the line end where the logged text has one, so a fault from a directly
      // run command keeps it. Through a command file the line ends become spaces and the place is
      // added, as the stepping test expects.
      EXPECT_NE(std::string(game().getAutorunFault()).find(c.logged), std::string::npos) << c.line;
    }
  }
  // Still the name from the first case: the later loadLevel lines were refused, and a refused line
  // leaves the earlier name alone. The same holds for the MIP flag, set by value=1 and untouched
  // by value=x.
  EXPECT_STREQ(gLevelToLoad, "a b.lvl");
  EXPECT_TRUE(gForceSkipFirstMIP);
  // From the output folder, "..\escape.txt" would land in the disc root, so that is where a stray
  // file is looked for.
  EXPECT_FALSE(std::filesystem::exists(m_disc.root() + "/escape.txt"));
}

TEST_F(CAutorunTest, SetGlobalVariableSetsEachTypeByItsOwnRule) {
  // Leaves only the three variables below in the table. They point at locals of this test, so the
  // table is emptied again before the function returns.
  gGVars->kill();
  int count = 0;
  float speed = 0.0f;
  bool bFlag = false;
  gGVars->insertInt("Cam", "Count", &count, 0, 1 << 30, 1);
  gGVars->insertFloat("Cam", "Speed", &speed, 0.0f, 10.0f, 0.5f, eUnitDimensionNone);
  gGVars->insertBool("Cam", "Flag", &bFlag);
  // Category and label match without regard to case, but the tags have to come in this order; the
  // command table above has a parse error for value before label. 16777217 is 2^24 + 1, which a
  // 32-bit float would round to 16777216.
  EXPECT_EQ(run("setGlobalVariable(category=cam, label=count, value=16777217)"), 0);
  EXPECT_EQ(count, 16777217);  // not through a float
  EXPECT_EQ(run("setGlobalVariable(category=Cam, label=Speed, value=2.5)"), 0);
  EXPECT_FLOAT_EQ(speed, 2.5f);
  EXPECT_EQ(run("setGlobalVariable(category=Cam, label=Flag, value=YES)"), 0);
  EXPECT_TRUE(bFlag);
  // A word that is neither yes nor no is logged and leaves the variable as it was, yet the command
  // still returns 0, so a script goes on past it.
  EXPECT_EQ(run("setGlobalVariable(category=Cam, label=Flag, value=maybe)"), 0);
  EXPECT_TRUE(bFlag);
  EXPECT_NE(output("autorun.log").find("Failed to parse value parameter Flag='maybe'. Required to be either 'yes' or 'no'."),
            std::string::npos);
  gGVars->kill();
}

TEST_F(CAutorunTest, AWaitRunsForItsSimulationTimeThenTheFileEnds) {
  m_disc.write("autorun.txt", "// only a comment\n\nwait(time=2.5)\n");
  ASSERT_TRUE(game().enterAutorunMode());
  EXPECT_EQ(game().m_bAutorunActive, 1);
  // The wait only spreads over steps while the game loop runs. In the recovery test the flag is
  // off and a wait of one second is passed within a single step.
  game().m_bGameLoopRunning = true;
  const std::vector<int> results = stepAll(200);
  // Fatal on purpose, since back() on an empty list is undefined.
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results.back(), 0);
  for (size_t i = 0; i + 1 < results.size(); ++i) EXPECT_EQ(results[i], 1) << i;
  // One step reads the wait, then each step takes 1/30 s off it.
  EXPECT_NEAR((results.size() - 1) / 30.0, 2.5, 1.0 / 30.0 + 1e-6);
  EXPECT_EQ(game().m_bAutorunActive, 0);
  // An empty recovery file makes the next start begin at the first line, so a finished run must
  // leave no count behind.
  EXPECT_EQ(output("auto_recovery.log"), "");
  const std::string log = output("autorun.log");
  EXPECT_NE(log.find("autorun.txt(3) : Processing command 'wait'\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Autorun log closed "), std::string::npos);
}

TEST_F(CAutorunTest, LoadAndExitEndTheStepAndARefusedCommandStopsAutomation) {
  m_disc.write("autorun.txt", "loadLevel(levelname=\"two words.lvl\") // the level\nexitGame()\n");
  ASSERT_TRUE(game().enterAutorunMode());
  // The step returns as soon as a level is asked for, without going on to exitGame, so the caller
  // can load the level before the next command runs.
  EXPECT_EQ(game().processAutorunFile(), 2);
  EXPECT_STREQ(gLevelToLoad, "two words.lvl");
  EXPECT_EQ(stepAll(10), (std::vector<int>{8}));
  EXPECT_STREQ(gLevelToLoad, "");  // each step starts without a level to load

  // A command refused in play stops automation; the fault names the file and its line.
  m_disc.write("autorun.txt", "wait(time=0)\n\nwait(time=nan)\nexitGame()\n");
  ASSERT_TRUE(game().enterAutorunMode());
  EXPECT_EQ(stepAll(10), (std::vector<int>{-1}));
  EXPECT_FALSE(game().isInAutorunMode());
  EXPECT_STREQ(game().getAutorunFault(),
               "Invalid value parameter (nan): a number of seconds, 0 or more. Syntax is 'wait(time=<seconds>'. "
               "(in autorun.txt, line 3)");
  m_disc.write("autorun.txt", "call(signature=int f())\n");
  ASSERT_TRUE(game().enterAutorunMode());
  EXPECT_EQ(stepAll(10), (std::vector<int>{-1}));
  EXPECT_STREQ(game().getAutorunFault(),
               "Function prototype needs to match 'void *(@* *)'. Syntax is call(signature=void *()). "
               "(in autorun.txt, line 1)");
}

TEST_F(CAutorunTest, TheRecoveryFileSkipsWhatACutOffRunConsumed) {
  m_disc.write("autorun.txt", "dumpProfile\nwait(time=1)\nexitGame\n");
  struct SCase {
    const char* recovery;
    bool bEnters;
    int line;
    const char* logged;
  };
  // The number in the file is the count of lines already consumed. With three lines, 2 resumes at
  // the last one, 3 means that the last line was the one cut off, and 4 or a negative number
  // cannot be a place in the file. Refused starts leave the line at -1.
  const SCase cases[] = {
      {"Please do not delete this file\n3", false, -1, "autorun.txt(3) : Failed to execute autorun file.\n"},
      {"Please do not delete this file\n4", false, -1, "autorun.txt(4) : Failed to recover. Skipping autorun.\n"},
      {"Please do not delete this file\n-2", false, -1, "Failed to recover. Skipping autorun."},
      {"", true, 0, ""},
      {"Please do not delete this file\n2", true, 2, ""},
  };
  for (const SCase& c : cases) {
    std::filesystem::remove(m_szOutput + "/autorun.log");
    // Has to be in place before entering, because entering both reads the count and rewrites it.
    writeOutput("auto_recovery.log", c.recovery);
    EXPECT_EQ(game().enterAutorunMode(), c.bEnters) << c.recovery;
    EXPECT_EQ(game().m_nAutorunLine, c.line) << c.recovery;
    if (*c.logged) {
      EXPECT_NE(output("autorun.log").find(c.logged), std::string::npos) << c.recovery;
    }
    // A refused start also clears the count, so the start after it begins from the top instead of
    // being refused again.
    if (!c.bEnters) {
      EXPECT_EQ(output("auto_recovery.log"), "") << c.recovery;
    }
    if (c.bEnters) {
      // The count is moved past the next line before that line runs: resuming at 2 writes 3. If
      // that line brings the run down, the next start does not repeat it.
      EXPECT_EQ(output("auto_recovery.log"), "Please do not delete this file\n" + std::to_string(c.line + 1));
      game().exitAutorunMode();
    }
  }
  // A run cut off after entering leaves the count: the next start skips the first line.
  writeOutput("auto_recovery.log", "");
  ASSERT_TRUE(game().enterAutorunMode());
  // Entering again without leaving stands for the cut-off run: the first entry wrote a count of 1,
  // and the second picks it up.
  ASSERT_TRUE(game().enterAutorunMode());
  EXPECT_EQ(game().m_nAutorunLine, 1);
  // With the old log gone, a mention of dumpProfile could only come from the steps below.
  std::filesystem::remove(m_szOutput + "/autorun.log");
  game().m_bGameLoopRunning = false;
  EXPECT_EQ(stepAll(10), (std::vector<int>{8}));
  EXPECT_EQ(output("autorun.log").find("'dumpProfile'"), std::string::npos);
}

// A command file that does not check out never starts: its fault names the file and the
// line (the file alone where no line holds a command), and the log says the same.
TEST_F(CAutorunTest, AFileThatDoesNotCheckOutNeverStarts) {
  EXPECT_FALSE(game().enterAutorunMode());  // no command file
  // A missing command file is no fault, so log and fault text stay empty. A file that exists but
  // holds no command is one, as the first case below shows.
  EXPECT_EQ(output("autorun.log"), "");
  EXPECT_STREQ(game().getAutorunFault(), "");
  struct SCase {
    const char* label;
    std::string text;
    const char* fault;
  };
  const SCase cases[] = {
      {"empty", "", "No command in the file, only blank lines and comments. (in autorun.txt)"},
      {"comments only", "// nothing\n\n   \n", "No command in the file, only blank lines and comments. (in autorun.txt)"},
      {"unclosed", "exitGame\nwait(time=1\n", "Syntax error. (in autorun.txt, line 2)"},
      {"unterminated string", "loadLevel(levelname=\"sample.lvl)\n", "Syntax error. (in autorun.txt, line 1)"},
      {"unknown command", "wait(time=1)\nfrobnicate(x=1)\nexitGame()\n",
       "Unknown command 'frobnicate'. (in autorun.txt, line 2)"},
      {"too long", std::string(2000, 'x') + "\n",
       "Failed to read line (longer than 1023 characters, or holding a NUL byte). (in autorun.txt, line 1)"},
      {"NUL byte", std::string("exitGame()\nwait(time=1)\0frobnicate\n", 35),
       "Failed to read line (longer than 1023 characters, or holding a NUL byte). (in autorun.txt, line 2)"},
      {"CR LF ends", "wait(time=1)\r\n\r\nbogus()\r\n", "Unknown command 'bogus'. (in autorun.txt, line 3)"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(m_szOutput + "/autorun.log");
    m_disc.write("autorun.txt", c.text);
    EXPECT_FALSE(game().enterAutorunMode());
    EXPECT_FALSE(game().isInAutorunMode());
    EXPECT_STREQ(game().getAutorunFault(), c.fault);
    const std::string fault = c.fault;
    const size_t place = fault.rfind(" (in autorun.txt");
    const std::string line = fault.find(", line ") != std::string::npos
                                 ? fault.substr(fault.rfind(' ') + 1, fault.size() - fault.rfind(' ') - 2)
                                 : "0";
    EXPECT_NE(output("autorun.log").find("autorun.txt(" + line + ") : " + fault.substr(0, place) + "\n"),
              std::string::npos)
        << output("autorun.log");
  }
  // A file that checks out starts with no fault left from the last.
  m_disc.write("autorun.txt", "exitGame()\n");
  EXPECT_TRUE(game().enterAutorunMode());
  EXPECT_STREQ(game().getAutorunFault(), "");
  game().exitAutorunMode();
}

TEST_F(CAutorunTest, WrittenNamesStayInsideTheOutputFolder) {
  struct SCase {
    const char* name;
    bool bOk;
  };
  // What counts is where the name ends up: "a/../b.txt" climbs but stays inside, while
  // "a/../../b.txt" leaves. Backslashes separate folders like slashes do. Absolute names and drive
  // letters are refused, and so is "a/..", which names the folder itself rather than a file in it.
  const SCase cases[] = {
      {"report.txt", true},      {"automation\\mem_x.txt", true}, {"a/../b.txt", true},
      {"../b.txt", false},       {"a/../../b.txt", false},        {"/etc/passwd", false},
      {"\\abs.txt", false},      {"C:report.txt", false},         {"a/..", false},
      {"", false},
  };
  for (const SCase& c : cases) {
    char path[kMaxPath];
    EXPECT_EQ(makeDevOutputPath(path, c.name), c.bOk) << c.name;
    if (c.bOk) {
      // Searching backwards from position 0 can only match at the start, so this tests the prefix.
      // The slash after the folder keeps a sibling whose name merely begins the same from passing.
      EXPECT_EQ(std::string(path).rfind(m_szOutput + "/", 0), 0u) << c.name << " " << path;
    }
  }
}

TEST_F(CAutorunTest, ALevelNamedByTheCommandFileIsReadOnlyFromTheDisc) {
  // A valid level file just outside the disc root: the disc's own checks refuse the climb.
  m_disc.write("world/inside.lvl", "");
  // The process id keeps test processes running at the same time from sharing, and deleting, one
  // another's file.
  const std::string outside = m_disc.root() + "/../outside-" + std::to_string(getpid()) + ".lvl";
  std::ofstream(outside) << "version = 19\n";
  // The command only records the name and asks for a load, so it succeeds even for this path. The
  // refusal comes when the level is read.
  EXPECT_EQ(run("loadLevel(levelname=\"..\\..\\outside-" + std::to_string(getpid()) + ".lvl\")"), 2);
  DynamicString error;
  EXPECT_FALSE(game().loadLevel(gLevelToLoad, error));
  // The message matters as much as the failure: it shows that the load stopped at opening the
  // file, not at its contents.
  EXPECT_NE(std::string(error).find("Can't open"), std::string::npos) << static_cast<const char*>(error);
  std::filesystem::remove(outside);
}

TEST_F(CAutorunTest, MemoryReportsGoWhereTheyAreNamed) {
  // The level name becomes part of the report names: mem_lvl.txt and level_mem_WII_lvl.txt.
  strcpy(game().m_szLevelName, "lvl");
  EXPECT_EQ(run("dumpMemoryReport"), 0);
  const std::string report = output("automation/mem_lvl.txt");
  EXPECT_NE(report.find("-- Memory 1 Stats"), std::string::npos);
  EXPECT_NE(report.find("0 actors: 0.0K"), std::string::npos) << report;            // the summary
  EXPECT_NE(report.find("Memory usage for actors by type"), std::string::npos);  // then the detail
  // Added after the first report, so that one counts no actors and the dumps below count one.
  addActor("one");
  EXPECT_TRUE(game().dumpMemoryReports(nullptr));
  // The argument is appended to the file name, so this dump lands beside the one before it instead
  // of replacing it.
  EXPECT_TRUE(game().dumpMemoryReports("late"));
  const std::string detail = output("level_mem_WII_lvl.txt");
  EXPECT_NE(detail.find("TOTAL                             1"), std::string::npos) << detail;
  EXPECT_NE(output("level_mem_WII_lvl_late.txt").find("-- Cinemat ---"), std::string::npos);
  // An output folder that does not exist makes the dump report failure to its caller. The
  // tear-down clears the option again.
  OSHostSetOption("output", (m_szOutput + "/missing").c_str());
  EXPECT_FALSE(game().dumpMemoryReports(nullptr));
}

}  // namespace

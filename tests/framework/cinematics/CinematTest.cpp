// Cinematic timelines: their text inside the level file with every refusal, their set-up,
// the clock with its running list, holds and skips.
#include "core/StrList.h"
#include "framework/cinematics/Cinemat.h"
#include "framework/cinematics/CinematEvents.h"
#include "io/MemoryStream.h"
#include "script/OstrelOpcodes.h"
#include "script/OstrelVirtualMachine.h"
#include "tests/framework/LevelFixture.h"
#include "tools/LevelWriter.h"
#include "tools/OstrelWriter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What the recording events were told, in order.
std::vector<std::string> s_cinematLog;

// Callers hand over a name and two floats whatever the format uses; snprintf ignores the surplus
// arguments. %g drops trailing zeros, so 0.75 logs as "0.75" and 1.0f as "1", which the expected
// strings below depend on. A line over 127 characters would be cut.
void logCinemat(const char* format, const char* name, float a, float b) {
  char line[128];
  snprintf(line, sizeof(line), format, name, a, b);
  s_cinematLog.push_back(line);
}

// An event that logs every call; execute answers executeResult and process answers
// processResult until its local time plus the step reaches its duration, then 3.
class CTestCinematEvent : public CCinematEventBase {
 public:
  static CEntity* create() { return new CTestCinematEvent; }
  // The static is built on the first call, which also calls the parent's registryEntry, and the
  // same object is returned from then on. The registry, the properties and getClassType therefore
  // refer to one type.
  static CEntityClassType& registryEntry() {
    static CEntityClassType type("CTestCinematEvent", create, &fileVersion, 1, &CCinematEventBase::registryEntry(),
                                 sizeof(CTestCinematEvent), nullptr);
    return type;
  }
  static void initClass() {
    typedef CEntityProperty P;
    CEntityClassType& type = registryEntry();
    // SetUp calls this before each test while the static type lives for the whole run. When
    // registerClass answers false the function leaves before the properties are added a second
    // time.
    if (!type.registerClass(gCinematEventRegistry)) return;
    // The property names are the keys testEvent writes into the level text, and the offsets carry
    // the values into the members. The last argument matches the member's size, 4 for the two ints
    // and 1 for the bool.
    type.add(P::kTypeInt, "", "executeResult", ENTITY_MEMBER_OFFSET(CTestCinematEvent, executeResult), true, 4);
    type.add(P::kTypeInt, "", "processResult", ENTITY_MEMBER_OFFSET(CTestCinematEvent, processResult), true, 4);
    type.add(P::kTypeBool, "", "setupOk", ENTITY_MEMBER_OFFSET(CTestCinematEvent, setupOk), true, 1);
  }
  CEntityClassType* getClassType() const override { return &registryEntry(); }

  int execute() override {
    logCinemat("%s execute %g", eventName, m_localTime, 0.0f);
    return executeResult;
  }
  // Logs the local time from before the step, then decides. With a duration of 2, local time 0.5
  // and step 0.5 give 1.0 and the event answers processResult; local time 1.0 and step 1.0 give
  // exactly 2.0, which already counts as done.
  int process(float step) override {
    logCinemat("%s process %g %g", eventName, m_localTime, step);
    return m_localTime + step >= duration ? eDone : processResult;
  }
  void preExecute() override { logCinemat("%s preExecute", eventName, 0.0f, 0.0f); }
  // Ignores its arguments and answers from the setupOk property, so a timeline's text alone can
  // make one chosen event fail its set-up.
  bool setup(CCinemat* cinemat, int index) override { return setupOk; }
  // The reason must be empty when the set-up succeeds. When it fails, this text ends up after
  // "Error setting up cinemat Intro: " in the errors and warnings of the game.
  const char* getSetupFailure() const override { return setupOk ? "" : "'b.cinemat' cannot be read"; }
  void onSkip() override { logCinemat("%s onSkip", eventName, 0.0f, 0.0f); }
  void startup() override { logCinemat("%s startup", eventName, 0.0f, 0.0f); }

  static int fileVersion;
  int executeResult = eRunning;
  int processResult = eRunning;
  bool setupOk = true;
};
// The class type is given the address of this member, so it needs a definition outside the class.
int CTestCinematEvent::fileVersion = 1;

// The results go into the text as plain numbers: 2 lets the clock run on and 1 holds it.
// std::to_string writes six decimals, so a start of 0.5f becomes "0.500000" and reads back
// unchanged.
SLevelWriterEvent testEvent(const char* name, float start, float length, int executeResult = 2, int processResult = 2) {
  return {"CTestCinematEvent",
          {{"eventName", name},
           {"startTime", std::to_string(start)},
           {"duration", std::to_string(length)},
           {"executeResult", std::to_string(executeResult)},
           {"processResult", std::to_string(processResult)}}};
}

// Keeps duration at properties[0] and numEvents at properties[1]. The tests overwrite these
// entries by index to make broken timelines, so the order must stay, and further properties go
// behind them.
SLevelWriterCinemat cinematWith(float duration, std::vector<SLevelWriterEvent> events) {
  SLevelWriterCinemat cinemat("Intro");
  cinemat.properties = {{"duration", std::to_string(duration)}, {"numEvents", std::to_string(events.size())}};
  // The move has to follow the line that writes numEvents, because the parameter can no longer be
  // relied on for its size afterwards.
  cinemat.events = std::move(events);
  return cinemat;
}

class CTestCinematGame : public CLevelTestGame {
 public:
  // Opens up the base's flag, which is how the script test sees that a script function was called
  // and failed.
  bool scriptExceptionReported() const { return m_bScriptExceptionReported; }
};

class CCinematTest : public CLevelFixture {
 protected:
  // The fixture's own set-up runs first and its game is then replaced by the test game. The base
  // event classes are initialised before the test event, whose type names CCinematEventBase as its
  // parent. Clearing the log drops lines left by an earlier test.
  void SetUp() override {
    CLevelFixture::SetUp();
    m_poGame.reset(new CTestCinematGame);
    OstrelVirtualMachine::init();
    initCinematBaseClasses();
    CTestCinematEvent::initClass();
    s_cinematLog.clear();
  }
  // Takes things down in the reverse order of SetUp: the level goes while the virtual machine and
  // the game still exist, then the machine, then the fixture.
  void TearDown() override {
    game().unloadLevel();
    OstrelVirtualMachine::kill();
    CLevelFixture::TearDown();
  }
  // Puts an actor and a group into the level next to the cinematic, so a refused cinematic can be
  // checked for leaving neither behind. Each call overwrites the same test.lvl.
  bool load(const SLevelWriterCinemat& cinemat, DynamicString& error) {
    SLevelWriterText level;
    level.actors.push_back({"Door", "CRecordingActor", {}});
    level.groups.push_back({"Doors", {"Door"}});
    level.cinemats.push_back(cinemat);
    m_disc.write("world/test.lvl", writeLevelText(level));
    return game().loadLevel("test.lvl", error);
  }
  // The cinematic of the level loaded from it; fails the test when it does not load.
  CCinemat* loaded(const SLevelWriterCinemat& cinemat) {
    DynamicString error;
    // EXPECT is used because ASSERT needs a function returning void. The test goes on after a
    // failure, so callers check the pointer themselves before using it.
    EXPECT_TRUE(load(cinemat, error)) << error;
    return game().getCinematCount() == 1 ? game().getCinemat(0) : nullptr;
  }
  // The swap leaves the shared log empty, so an expectation sees just the calls made since the
  // last take. Calling it without using the result throws away lines a test does not care about.
  std::vector<std::string> takeLog() {
    std::vector<std::string> log;
    log.swap(s_cinematLog);
    return log;
  }
};

// The error is a bare pointer that the case does not own, so its text has to outlive the vector of
// cases: a literal or a static string.
struct SCinematCase {
  const char* label;
  SLevelWriterCinemat cinemat;
  const char* error;  // null: the level loads
};

// Most cases begin with a timeline that would load and spoil one thing in it, so the expected
// message can be traced to that one change.
std::vector<SCinematCase> cinematCases() {
  std::vector<SCinematCase> cases;
  SLevelWriterCinemat full = cinematWith(3.0f, {testEvent("a", 0, 1), {"CCinematEventScript", {}}});
  full.properties.push_back({"skipSubroutine", "\"void skipIntro()\""});
  full.properties.push_back({"previewSetupSubroutine", "\"void preview()\""});
  full.properties.push_back({"autoComputeDurationBasedOnLastEvent", "1"});
  cases.push_back({"every property and two events", full, nullptr});
  SLevelWriterCinemat outside("Intro");
  // duration is a known property, but raw text puts it outside a properties block, where it is
  // refused as unknown.
  outside.rawText = "duration = 2\n";
  cases.push_back({"property outside the properties block", outside,
                   "Failed to read cinemat (Intro). Unknown Cinemat Property"});
  SLevelWriterCinemat unknown = cinematWith(1.0f, {});
  unknown.properties.push_back({"speed", "2"});
  cases.push_back({"unknown property", unknown, "Failed to read cinemat (Intro). Unknown Cinemat Property"});
  SLevelWriterCinemat longSkip = cinematWith(1.0f, {});
  // One character more than the 63 the message allows.
  longSkip.properties.push_back({"skipSubroutine", std::string(64, 's')});
  cases.push_back({"64-character skip subroutine", longSkip,
                   "Failed to read cinemat (Intro). Input value is too long. 63 characters allowed"});
  SLevelWriterCinemat pastCount = cinematWith(1.0f, {testEvent("a", 0, 1), testEvent("b", 0, 1)});
  // properties[1] is numEvents. It now promises one event while two blocks are written, so the
  // block of "b" is the one too many.
  pastCount.properties[1].second = "1";
  cases.push_back({"event block past numEvents", pastCount,
                   "Failed to read cinemat (Intro). More event blocks than numEvents (1) in cinemat Intro"});
  // Built by hand because cinematWith would write a numEvents line. Without it the count stands at
  // 0 and the first event block is already past it.
  SLevelWriterCinemat noCount("Intro");
  noCount.events.push_back(testEvent("a", 0, 1));
  cases.push_back({"event block before numEvents", noCount,
                   "Failed to read cinemat (Intro). More event blocks than numEvents (0) in cinemat Intro"});
  SLevelWriterCinemat negative = cinematWith(1.0f, {});
  negative.properties[1].second = "-1";
  cases.push_back({"negative numEvents", negative,
                   "Failed to read cinemat (Intro). numEvents (-1) out of range in cinemat Intro: 0 to 7999 allowed"});
  SLevelWriterCinemat huge = cinematWith(1.0f, {});
  // Still fits a 32-bit int, whose largest value is 2147483647, so the number reads correctly and
  // it is the range check that refuses it.
  huge.properties[1].second = "2000000000";
  cases.push_back({"numEvents beyond the live entities", huge,
                   "Failed to read cinemat (Intro). numEvents (2000000000) out of range in cinemat Intro: 0 to 7999 "
                   "allowed"});
  SLevelWriterCinemat recount = cinematWith(1.0f, {testEvent("a", 0, 1)});
  // A second properties block that comes after the event. Five lies within 0 to 7999, so the order
  // alone is the reason for the refusal.
  recount.rawText = "<properties>\nnumEvents = 5\n</properties>\n";
  cases.push_back({"numEvents after an event", recount,
                   "Failed to read cinemat (Intro). numEvents after the first event in cinemat Intro"});
  SLevelWriterCinemat unknownClass = cinematWith(1.0f, {{"CNoSuchEvent", {}}});
  cases.push_back({"unknown event class", unknownClass,
                   "Failed to read cinemat (Intro). Can't create entity of unknown class type: CNoSuchEvent"});
  SLevelWriterCinemat abstractClass = cinematWith(1.0f, {{"CCinematEventSound", {}}});
  cases.push_back({"abstract event class", abstractClass,
                   "Failed to read cinemat (Intro). Can't create instance of abstract type CCinematEventSound"});
  // The message speaks of the tag and not of an unknown class: a name of 65 characters is stopped
  // while its tag is read, before a class is looked up.
  SLevelWriterCinemat longClass = cinematWith(1.0f, {{std::string(65, 'C'), {}}});
  // Static because the case keeps only c_str(); a local string would be gone when the function
  // returns and the pointer would dangle.
  static const std::string longClassError =
      "Failed to read cinemat (Intro). Invalid character in tag (" + std::string(65, 'C') + ").";
  cases.push_back({"event class name over 64 characters", longClass, longClassError.c_str()});
  SLevelWriterCinemat badEvent = cinematWith(1.0f, {{"CTestCinematEvent", {{"startTime", "soon"}}}});
  cases.push_back({"event property that does not read", badEvent,
                   "Failed to read cinemat (Intro). Failed to read from input stream"});
  SLevelWriterCinemat badDuration = cinematWith(1.0f, {});
  // properties[0] is duration.
  badDuration.properties[0].second = "long";
  cases.push_back({"duration that does not read", badDuration,
                   "Failed to read cinemat (Intro). Failed to read from input stream"});
  SLevelWriterCinemat foreignEnd = cinematWith(1.0f, {});
  foreignEnd.rawText = "</Outro>\n";
  cases.push_back({"foreign block end", foreignEnd,
                   "Failed to read cinemat (Intro). Unexpected block end (Outro) in cinemat Intro"});
  SLevelWriterCinemat openProperties("Intro");
  // The block is opened and never closed, so the cinematic's own end tag arrives while the
  // properties are still being read and is reported as unexpected.
  openProperties.rawText = "<properties>\nduration = 1\n";
  cases.push_back({"properties block left open", openProperties,
                   "Failed to read cinemat (Intro). Unexpected block end (Intro) in cinemat Intro"});
  return cases;
}

// One game object goes through the whole list, so a refused text must also leave the game able to
// load the next one. The checks are EXPECTs, so a failing case does not hide those after it.
TEST_F(CCinematTest, EachTimelineTextLoadsOrIsRefusedWithItsMessageAndLeavesNothing) {
  for (const SCinematCase& c : cinematCases()) {
    SCOPED_TRACE(c.label);
    DynamicString error;
    bool bOk = load(c.cinemat, error);
    EXPECT_EQ(bOk, c.error == nullptr);
    int line = 0;
    // levelFileReason gives back the message without its place in the file and stores the line
    // number. For a level that loads the reason is empty and line keeps its 0, which the next
    // check uses.
    EXPECT_EQ(levelFileReason(static_cast<const char*>(error), &line), c.error ? c.error : "");
    EXPECT_EQ(line > 0, c.error != nullptr);
    EXPECT_EQ(game().getCinematCount(), bOk ? 1 : 0);
    // "Door" and "Doors" are well formed in every case, so a count of 0 shows that a bad cinematic
    // takes the rest of the level with it.
    EXPECT_EQ(game().getActorCount(), bOk ? 1 : 0);
    EXPECT_EQ(game().getActorGroupCount(), bOk ? 1 : 0);
    game().unloadLevel();
  }
}

// The game base's memory report sums what the level's cinematics report of their events.
TEST_F(CCinematTest, TheMemoryReportSumsTheCinematicsEvents) {
  CCinemat* cinemat = loaded(cinematWith(3.0f, {testEvent("a", 0, 1), testEvent("b", 1, 1)}));
  ASSERT_NE(cinemat, nullptr);
  char scratch[256] = {};
  // The buffers are zeroed and the stream gets one byte less, so a terminator remains behind
  // whatever is written.
  COutStreamMemory own(scratch, sizeof scratch - 1);
  const int bytes = cinemat->getMemoryUsageReport(own, true);
  // Without this a report of nothing on both sides would satisfy the comparison below.
  ASSERT_GT(bytes, 0);
  char buffer[512] = {};
  COutStreamMemory stream(buffer, sizeof buffer - 1);
  game().getCinematMemoryUsageReport(stream, true);
  char expected[128];
  // With one cinematic in the level the total must equal that cinematic's own figure. The column
  // widths are part of the check: the name fills 30 characters, the count 5 and the bytes 7.
  snprintf(expected, sizeof expected, "%-30s%5d              %7d bytes\n", "TOTAL", 1, bytes);
  EXPECT_NE(std::string(buffer).find(expected), std::string::npos) << buffer;
}

TEST_F(CCinematTest, TheTextFillsTheTableInOrderAndAutoComputeLeavesTheDuration) {
  SLevelWriterCinemat text = cinematWith(3.0f, {testEvent("a", 0.5f, 1), {"CCinematEventScript", {}}});
  text.properties.push_back({"skipSubroutine", "\"void skipIntro()\""});
  text.properties.push_back({"autoComputeDurationBasedOnLastEvent", "1"});
  CCinemat* cinemat = loaded(text);
  ASSERT_NE(cinemat, nullptr);
  // "a" ends at 0.5 + 1 = 1.5 seconds, yet the duration stays at the 3.0 of the text although the
  // auto-compute property is set.
  EXPECT_FLOAT_EQ(cinemat->getDuration(), 3.0f);
  // The quotes in the level text only delimit the value and are not stored with it.
  EXPECT_STREQ(cinemat->getSkipSubroutine(), "void skipIntro()");
  ASSERT_EQ(cinemat->getEventCount(), 2);
  EXPECT_STREQ(cinemat->getEvent(0)->eventName, "a");
  EXPECT_FLOAT_EQ(cinemat->getEvent(0)->startTime, 0.5f);
  EXPECT_STREQ(cinemat->getEvent(1)->getClassName(), "CCinematEventScript");
  // An event without a name of its own keeps its counter name.
  EXPECT_EQ(std::string(cinemat->getEvent(1)->eventName).compare(0, 2, "CE"), 0);
}

TEST_F(CCinematTest, AnEmptyEntryOrAFailingEventFailsTheSetUp) {
  SLevelWriterCinemat empty = cinematWith(1.0f, {testEvent("a", 0, 1)});
  // Promises two events with one block written, so the second entry of the table stays empty. The
  // text still loads; it is the set-up that refuses it.
  empty.properties[1].second = "2";
  SLevelWriterCinemat failing = cinematWith(1.0f, {testEvent("a", 0, 1), testEvent("b", 0, 1)});
  failing.events[1].properties.push_back({"setupOk", "0"});
  // The level plays without the cinematic: its list of warnings names it, with the event's
  // reason where it gives one, and a restart in place does not name it again.
  const struct {
    const SLevelWriterCinemat& text;
    const char* szError;
  } cases[] = {
      {empty, "Error setting up cinemat Intro"},
      {failing, "Error setting up cinemat Intro: 'b.cinemat' cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szError);
    ASSERT_NE(loaded(c.text), nullptr);
    CStrList errors, warnings;
    EXPECT_FALSE(game().setupCinemats(errors, warnings));
    ASSERT_EQ(errors.getCount(), 1);
    EXPECT_STREQ(errors.get(0), c.szError);
    ASSERT_EQ(warnings.getCount(), 1);
    // A tab separates the cinematic's name from the explanation.
    EXPECT_EQ(std::string(warnings.get(0)), std::string("Cinemat Intro\t") + c.szError + ": it cannot play");
    EXPECT_TRUE(game().getCinemat(0)->m_setupFailed);
    // A restart in place fails it again without warning of it twice.
    game().m_bRestartInPlace = true;
    CStrList restartErrors, restartWarnings;
    EXPECT_FALSE(game().setupCinemats(restartErrors, restartWarnings));
    // The flag is put back because the next case uses the same game and expects its warning.
    game().m_bRestartInPlace = false;
    EXPECT_EQ(restartErrors.getCount(), 1);
    // The streamed warning is evaluated only when the check fails, so get(0) is not reached on an
    // empty list.
    EXPECT_EQ(restartWarnings.getCount(), 0) << restartWarnings.get(0);
    game().unloadLevel();
  }
  // The counterpart to the failing cases: the same event with a matching count sets up and leaves
  // the failed mark clear.
  ASSERT_NE(loaded(cinematWith(1.0f, {testEvent("a", 0, 1)})), nullptr);
  CStrList errors, warnings;
  EXPECT_TRUE(game().setupCinemats(errors, warnings));
  EXPECT_FALSE(game().getCinemat(0)->m_setupFailed);
}

TEST_F(CCinematTest, AFramePassingTwoStartsExecutesBothInOrderWithTheirLocalTimes) {
  CCinemat* cinemat = loaded(cinematWith(10.0f, {testEvent("a", 1.0f, 5), testEvent("b", 1.5f, 5)}));
  ASSERT_NE(cinemat, nullptr);
  DynamicString error;
  cinemat->begin(error);
  EXPECT_TRUE(cinemat->process(0.75f));
  // Drops the startup and preExecute lines. The clock stands at 0.75, before both starts.
  takeLog();
  EXPECT_TRUE(cinemat->process(1.0f));
  // An event's first local time is the clock at that moment plus the whole frame, less its start:
  // 0.75 + 1.0 - 1.0 = 0.75 for "a", then 1.0 + 1.0 - 1.5 = 0.5 for "b". Before "b" starts, "a" is
  // stepped the 0.5 from 1.0 to 1.5; both then take the remaining 0.25 up to 1.75.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"a execute 0.75", "a process 0.75 0.5", "b execute 0.5",
                                                 "a process 1.25 0.25", "b process 0.5 0.25"}));
  EXPECT_FLOAT_EQ(cinemat->getTime(), 1.75f);
  // Equal to the event count: nothing is left to start.
  EXPECT_EQ(cinemat->getNextEvent(), 2);
}

TEST_F(CCinematTest, AHoldingEventStopsTheClockUntilItLetsGo) {
  // "a" holds on execute and in process until its two seconds are over; "b" waits.
  CCinemat* cinemat =
      loaded(cinematWith(10.0f, {testEvent("a", 0.5f, 2.0f, 1, 1), testEvent("b", 1.0f, 1.0f)}));
  ASSERT_NE(cinemat, nullptr);
  DynamicString error;
  cinemat->begin(error);
  takeLog();
  // The pass that starts "a" stops the clock before it takes the step to a's start; the
  // rest of the frame still steps the running event.
  cinemat->process(1.0f);
  // The hold comes from execute answering 1. This frame leaves "a" at local time 0.5 + 0.5 = 1.0,
  // where the next one picks it up.
  EXPECT_TRUE(cinemat->isHeld());
  EXPECT_FLOAT_EQ(cinemat->getTime(), 0.0f);
  EXPECT_EQ(takeLog(),
            (std::vector<std::string>{"a preExecute", "b preExecute", "a execute 0.5", "a process 0.5 0.5"}));
  EXPECT_EQ(cinemat->getNextEvent(), 1) << "later events do not start while the clock is held";
  // Local time 1.0 + 1.0 reaches the duration: the hold ends and the clock takes the frame.
  cinemat->process(1.0f);
  EXPECT_FALSE(cinemat->isHeld());
  EXPECT_FLOAT_EQ(cinemat->getTime(), 1.0f);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"a process 1 1"}));
  // The finished event has left the running list in the same frame that ended the hold.
  EXPECT_EQ(cinemat->getActiveEvents(), nullptr);
  EXPECT_EQ(cinemat->getNextEvent(), 1);
  // "b" starts at the next frame, which begins at its start time.
  cinemat->process(0.25f);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"b execute 0.25", "b process 0.25 0.25"}));
  EXPECT_FLOAT_EQ(cinemat->getTime(), 1.25f);
}

TEST_F(CCinematTest, AnEarlierEventLaterInTheTableStepsTheClockBack) {
  // Events start in table order, not in order of start time, so "a" at 2.0 is handled before "b"
  // at 1.0.
  CCinemat* cinemat = loaded(cinematWith(10.0f, {testEvent("a", 2.0f, 5), testEvent("b", 1.0f, 5)}));
  ASSERT_NE(cinemat, nullptr);
  DynamicString error;
  cinemat->begin(error);
  // "a" starts with 0 + 2.5 - 2.0 = 0.5 and moves the clock to 2.0, so "b" gets 2.0 + 2.5 - 1.0 =
  // 3.5. The step back does not process "a", whose local time is still 0.5. From 1.0 both take the
  // 1.5 seconds left of the frame, which ends at 2.5.
  cinemat->process(2.5f);
  // b's local time counts the whole frame from its start; the clock goes back to 1.0 for
  // it and the rest of the frame grows by the same second.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"a startup", "b startup", "a preExecute", "b preExecute",
                                                 "a execute 0.5", "b execute 3.5", "a process 0.5 1.5",
                                                 "b process 3.5 1.5"}));
  EXPECT_FLOAT_EQ(cinemat->getTime(), 2.5f);
}

TEST_F(CCinematTest, EventsAreToldTwoSecondsAheadAndAZeroDurationEndsAtOnce) {
  CCinemat* cinemat = loaded(cinematWith(0.0f, {testEvent("near", 3.0f, 1), testEvent("far", 10.0f, 1)}));
  ASSERT_NE(cinemat, nullptr);
  DynamicString error;
  cinemat->begin(error);
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"near startup", "far startup"}));
  EXPECT_FALSE(cinemat->process(0.5f)) << "a cinematic of no duration is over at its first frame";
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"near preExecute"}));
  int toldFar = 0;
  // Twenty frames of 0.5 add ten seconds to the first half second, which carries the clock past
  // the start of "far" at 10.0. process is called on although it has reported the end, and
  // counting the lines catches a repeated announcement.
  for (int frame = 0; frame < 20; ++frame) {
    cinemat->process(0.5f);
    for (const std::string& line : takeLog()) toldFar += line == "far preExecute";
  }
  EXPECT_EQ(toldFar, 1);
}

TEST_F(CCinematTest, ASkipResetsTheClockHoldsItAndRunsTheSkipSubroutineEachTime) {
  SLevelWriterCinemat text = cinematWith(10.0f, {testEvent("a", 0.0f, 5)});
  text.properties.push_back({"skipSubroutine", "\"void skipIntro()\""});
  CCinemat* cinemat = loaded(text);
  ASSERT_NE(cinemat, nullptr);
  DynamicString error;
  cinemat->begin(error);
  // "a" starts at 0 and lasts five seconds, so it is still running when the skips come.
  cinemat->process(1.0f);
  takeLog();
  // The second skip comes with the clock already reset and held, and must behave like the first.
  for (int skip = 0; skip < 2; ++skip) {
    DynamicString skipError;
    // No level script is loaded here, so the subroutine cannot be found. The skip still answers
    // true and the error text merely names the function.
    EXPECT_TRUE(cinemat->onSkip(skipError));
    EXPECT_NE(std::string(skipError).find("skipIntro"), std::string::npos) << "the missing function is named";
    EXPECT_FLOAT_EQ(cinemat->getTime(), 0.0f);
    EXPECT_TRUE(cinemat->isHeld());
    EXPECT_EQ(cinemat->getNextEvent(), 0);
  }
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"a onSkip", "a onSkip"}));
  // A new run starts from nothing running.
  cinemat->begin(error);
  EXPECT_EQ(cinemat->getActiveEvents(), nullptr);
  EXPECT_FALSE(cinemat->isHeld());
}

TEST_F(CCinematTest, AScriptEventCallsItsLevelScriptFunction) {
  // The function divides by zero: the failed run reaches the game's script error report.
  COstrelWriter writer;
  // emit gives the address of the instruction, and the export below ties that address to the
  // signature the event calls.
  int address = writer.emit(eOpDIVI, ostrelFrame16(8), ostrelOne(), ostrelZero());
  writer.addExport('C', static_cast<uint32_t>(address), "void openGate()");
  writer.addInitFunction("test");
  m_disc.write("world/test.ostrel", writer.text());
  // The level script is loaded together with a global one, whose main does nothing but return.
  COstrelWriter global;
  global.addExport('C', static_cast<uint32_t>(global.emit(eOpRET)), "void main()");
  global.addInitFunction("global");
  m_disc.write("world/global.ostrel", global.text());
  // The command has to carry the same signature text as the export, "void openGate()".
  SLevelWriterCinemat text = cinematWith(5.0f, {{"CCinematEventScript", {{"startTime", "1"}, {"command", "\"void openGate()\""}}}});
  CCinemat* cinemat = loaded(text);
  ASSERT_NE(cinemat, nullptr);
  DynamicString error;
  // The script must be in place before the clock reaches the event, as the function is looked up
  // by its signature.
  ASSERT_TRUE(game().loadLevelScript(error)) << error;
  cinemat->begin(error);
  // The cast is valid because SetUp put a CTestCinematGame in place of the fixture's game.
  auto& scriptGame = static_cast<CTestCinematGame&>(game());
  cinemat->process(0.5f);
  EXPECT_FALSE(scriptGame.scriptExceptionReported());
  // 0.5 + 0.75 = 1.25 passes the event's start at 1.0. The frame before stopped at 0.5, so the
  // flag had to be clear until now.
  cinemat->process(0.75f);
  EXPECT_TRUE(scriptGame.scriptExceptionReported());
  EXPECT_EQ(cinemat->getActiveEvents(), nullptr) << "the script event is done once it has called";
}

}  // namespace

#include "tests/platform/HomeButtonFixture.h"

#include "core/Heap.h"
#include "io/FileInfo.h"
#include "render/Mini3D.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/KPAD.h"
#include "sdk/pad/PAD.h"
#include "sdk/vi/VI.h"
#include "tests/sdk/dvd/TempDisc.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Adds nothing to the fixture; the name gives these tests a suite apart from the death tests,
// which derive from the same base and change its SetUp.
class HomeButtonTest : public CHomeButtonTest {};

// Draws pile up in the current frame, since the handler presents none while it shows the icon. A
// test that checks one call therefore compares with a count taken just before it.
size_t drawCount() { return GXHostCurrentFrame().oDraws.size(); }

// The HOME-button directory of a test disc, every file holding its own name.
void writeHomeButtonFiles(const CTempDisc& disc, const std::vector<std::string>& names) {
  for (const std::string& name : names) disc.write("HomeButton2/" + name, "contents of " + name);
}

// Comparing size() + 1 bytes takes in the terminating zero, so the loaded buffer must also end in
// a zero right after the file's text. A null buffer counts as not holding the file.
bool holds(const void* buffer, const std::string& name) {
  std::string expected = "contents of " + name;
  return buffer && std::memcmp(buffer, expected.c_str(), expected.size() + 1) == 0;
}

// homeDisableAlpha serves as both state and counter here. The press moves it from
// kHomeMenuNotAllowed to 0 without drawing, each later call draws one sprite and adds one, and the
// call after the last icon frame draws nothing more, puts kHomeMenuNotAllowed back and gives up
// the texture.
TEST_F(HomeButtonTest, ProhibitedMenuShowsTheIconFor44FramesAndIgnoresPressesMeanwhile) {
  wiiProhibitHomeMenu();
  ASSERT_EQ(homeDisableAlpha, kHomeMenuNotAllowed);
  uint32_t colour = CMini3D::constantColorARGB;
  poll(kWPADButtonHome);
  EXPECT_FALSE(wiiHandleHomeButton());
  EXPECT_EQ(homeDisableAlpha, 0);
  EXPECT_STREQ(homeiconTextureRecord.getName(), "nohome.tif");
  EXPECT_EQ(drawCount(), 0u);  // drawn from the next frame on

  for (int frame = 0; frame < kHomeIconFrames; ++frame) {
    SCOPED_TRACE(frame);
    // Releasing and pressing again while the icon runs neither restarts it nor opens the menu.
    if (frame == 10) poll(0);
    // This press stays held to the end of the loop, as no later frame polls. The call after the
    // loop must still end the icon rather than take the held button as a reason to start over.
    if (frame == 11) poll(kWPADButtonHome);
    size_t before = drawCount();
    EXPECT_FALSE(wiiHandleHomeButton());
    // An assertion rather than an expectation, because oDraws.back() on the next line needs at
    // least one draw to exist.
    ASSERT_EQ(drawCount(), before + 1);
    const SGXDrawRecord& sprite = GXHostCurrentFrame().oDraws.back();
    EXPECT_EQ(sprite.fMinX, 550.0f);
    EXPECT_EQ(sprite.fMaxX, 608.0f);
    EXPECT_EQ(sprite.fMinY, 388.0f);
    EXPECT_EQ(sprite.fMaxY, 446.0f);
    EXPECT_EQ(homeDisableAlpha, frame + 1);
    EXPECT_EQ(CMini3D::constantColorARGB, colour);
  }
  EXPECT_FALSE(wiiHandleHomeButton());
  EXPECT_EQ(homeDisableAlpha, kHomeMenuNotAllowed);
  EXPECT_STREQ(homeiconTextureRecord.getName(), "");
  EXPECT_FALSE(CMini3D::isTextureInCache(&homeiconTextureRecord));
  EXPECT_EQ(HBMHostRecord().nCreates, 0);

  // A new press shows it again.
  poll(0);
  // The handler has to run once with HOME up; polling the release alone would leave it comparing
  // the next press with the one it saw last.
  EXPECT_FALSE(wiiHandleHomeButton());
  poll(kWPADButtonHome);
  EXPECT_FALSE(wiiHandleHomeButton());
  EXPECT_EQ(homeDisableAlpha, 0);
}

TEST_F(HomeButtonTest, IconIsNarrowerOnAWideScreen) {
  CMini3D::wideScreenFlag = 1;
  wiiProhibitHomeMenu();
  poll(kWPADButtonHome);
  wiiHandleHomeButton();
  // The first call only starts the icon; this second one draws it, hence exactly one draw.
  wiiHandleHomeButton();
  ASSERT_EQ(drawCount(), 1u);
  // The division is done in integers: 58 * 640 / 854 is 37120 / 854, which gives 43, so the right
  // edge must be exactly 593 and not 593.47.
  EXPECT_EQ(GXHostCurrentFrame().oDraws[0].fMaxX, 550.0f + 58 * 640 / 854);
}

TEST_F(HomeButtonTest, ProhibitAndEnable) {
  struct SCase {
    int nFrom;
    bool bProhibit;
    int nTo;
  };
  // The value 12 stands for an icon in the middle of its run. Prohibiting leaves the count alone
  // so that the icon can finish, while enabling drops it and allows the menu at once.
  const SCase cases[] = {
      {kHomeMenuAllowed, true, kHomeMenuNotAllowed}, {kHomeMenuNotAllowed, true, kHomeMenuNotAllowed},
      {12, true, 12},                                {kHomeMenuNotAllowed, false, kHomeMenuAllowed},
      {12, false, kHomeMenuAllowed},
  };
  for (const SCase& c : cases) {
    homeDisableAlpha = c.nFrom;
    if (c.bProhibit) wiiProhibitHomeMenu();
    else wiiEnableHomeMenu();
    EXPECT_EQ(homeDisableAlpha, c.nTo) << c.nFrom << (c.bProhibit ? " prohibit" : " enable");
  }
  homeDisableAlpha = kHomeMenuAllowed;
  EXPECT_EQ(wiiEndThreadedLoadIndicator(), -1);
}

// Kept outside the test because the two callbacks are lambdas without captures and can reach only
// static storage.
std::vector<std::string> s_calls;

// Every setting gets a value unlike the one the menu uses or the fixture starts with, so that a
// missing restore shows up. The pointer is off both in wiiUsePointer and on all four channels, and
// has to be off again afterwards.
TEST_F(HomeButtonTest, BackToTheGameGivesBackWhatTheMenuChanged) {
  CMini3D::setWindow(10.0f, 20.0f, 300.0f, 200.0f);
  CMini3D::setAlphaRef(7);
  CMini3D::polyFlag = 0x40;
  wiiUsePointer = 0;
  for (int channel = 0; channel < 4; ++channel) KPADDisableDPD(channel);
  gShouldNotHitTheDisk = 1;
  setAudioMasterVolume(0x7123);
  cacheHomeButtonAssets();
  // The second argument is the number of menu frames that pass before the choice is made: 3 gives
  // three frames without an answer and a fourth with it, hence the four calculations, draws and
  // sound steps expected below.
  HBMHostQueueChoice(kHBMSelectBackToGame, 3);
  s_calls.clear();
  auto before = [] { s_calls.push_back(HBMHostMenuActive() ? "before, menu up" : "before"); };
  auto after = [] { s_calls.push_back(HBMHostMenuActive() ? "after, menu up" : "after"); };

  poll(kWPADButtonHome);
  EXPECT_TRUE(wiiHandleHomeButton(false, before, after));

  // Neither entry says "menu up": the first callback runs before the menu library is started and
  // the second after it has been shut down.
  EXPECT_EQ(s_calls, (std::vector<std::string>{"before", "after"}));
  const SHBMHostRecord& record = HBMHostRecord();
  EXPECT_EQ(record.nCreates, 1);
  EXPECT_EQ(record.nCalcs, 4);
  EXPECT_EQ(record.nDraws, 4);
  EXPECT_EQ(record.nAdjustFlag, 1);
  EXPECT_EQ(record.nSoundDeletes, 1);
  EXPECT_EQ(record.nDeletes, 1);
  EXPECT_EQ(record.oInfo.workMemory, gHomeButtonMem);
  EXPECT_EQ(record.oInfo.workMemorySize, 524288u);
  EXPECT_EQ(record.poSoundBuffer, sbuf);
  EXPECT_EQ(record.nSoundBufferSize, 100096u);
  EXPECT_EQ(VIHostGamma(), 10);  // the game's postHBMFunction sets its own

  float x, y, w, h;
  CMini3D::getWindow(&x, &y, &w, &h);
  EXPECT_EQ(x, 10.0f);
  EXPECT_EQ(y, 20.0f);
  EXPECT_EQ(w, 300.0f);
  EXPECT_EQ(h, 200.0f);
  EXPECT_EQ(CMini3D::alphaRef, 7);
  EXPECT_EQ(CMini3D::polyFlag, 0x40);
  EXPECT_EQ(wiiUsePointer, 0);
  for (int channel = 0; channel < 4; ++channel) EXPECT_FALSE(PADHostDPDEnabled(channel)) << channel;
  EXPECT_EQ(game().m_nPostHBMCalls, 1);
  EXPECT_EQ(gShouldNotHitTheDisk, 1);
  // Sound paused for the menu, stepped once a menu frame with the mixer lowered, resumed.
  EXPECT_EQ(sound().m_oCalls,
            (std::vector<std::string>{"pause", "process", "process", "process", "process", "resume"}));
  // One reading per menu frame, each at the lowered volume 0x6000; the 0x7123 set above must be
  // back once the handler returns.
  EXPECT_EQ(sound().m_oVolumes, std::vector<uint16_t>(4, 0x6000));
  EXPECT_EQ(getAudioMasterVolume(), 0x7123);
  // The fixture does not restore the master volume or gShouldNotHitTheDisk, so the test puts both
  // back itself for the tests that follow in the same process.
  setAudioMasterVolume(0x8000);
  // The cached assets stay for the next menu.
  EXPECT_TRUE(keepHomeButtonCached);
  EXPECT_NE(sbuf, nullptr);
  gShouldNotHitTheDisk = 0;
}

TEST_F(HomeButtonTest, SoundOfAPausedGameStaysPaused) {
  game().m_bPaused = true;
  cacheHomeButtonAssets();
  HBMHostQueueChoice(kHBMSelectBackToGame, 0);
  poll(kWPADButtonHome);
  EXPECT_TRUE(wiiHandleHomeButton());
  // There is no "resume" after the single menu frame, because the game was already paused when the
  // menu opened. The mixer volume is still restored.
  EXPECT_EQ(sound().m_oCalls, (std::vector<std::string>{"pause", "process"}));
  EXPECT_EQ(getAudioMasterVolume(), 0x8000);
}

TEST_F(HomeButtonTest, PointerThatWasOnStaysOn) {
  cacheHomeButtonAssets();
  HBMHostQueueChoice(kHBMSelectBackToGame, 0);
  poll(kWPADButtonHome);
  // Read after the controllers are set up and the press is polled, so that only resets made while
  // the handler runs are counted.
  int resets = PADHostResets();
  EXPECT_TRUE(wiiHandleHomeButton());
  EXPECT_EQ(wiiUsePointer, 1);
  EXPECT_TRUE(PADHostDPDEnabled(0));
  EXPECT_EQ(PADHostResets(), resets + 1);  // only when the menu switched the pointer on
}

// The menu opens on the change from up to down, not on the button being down. HOME stays held for
// five polls after the menu has closed, and only a release that the handler has seen makes the
// next press count.
TEST_F(HomeButtonTest, HomeHeldAcrossFramesOpensTheMenuOnce) {
  cacheHomeButtonAssets();
  poll(kWPADButtonHome);
  HBMHostQueueChoice(kHBMSelectBackToGame, 0);
  EXPECT_TRUE(wiiHandleHomeButton());
  for (int frame = 0; frame < 5; ++frame) {
    poll(kWPADButtonHome);
    EXPECT_FALSE(wiiHandleHomeButton());
  }
  poll(0);
  EXPECT_FALSE(wiiHandleHomeButton());
  poll(kWPADButtonHome);
  HBMHostQueueChoice(kHBMSelectBackToGame, 0);
  EXPECT_TRUE(wiiHandleHomeButton());
  EXPECT_EQ(HBMHostRecord().nCreates, 2);
  // Forced, the menu runs without a press.
  HBMHostQueueChoice(kHBMSelectBackToGame, 0);
  EXPECT_TRUE(wiiHandleHomeButton(true));
  EXPECT_EQ(HBMHostRecord().nCreates, 3);
}

// A run that ended in the menu leaves its press seen; the next game start (controllers
// and assets afresh) still opens the menu on its first press.
TEST_F(HomeButtonTest, APressSeenInAnEarlierRunOpensTheMenuInTheNext) {
  // SetUp clears homeButtonLast just once, before the loop, so the second run begins with what the
  // first left there. No test disc is made here; with a layout archive on the disc, the same order
  // of poll and caching uses up the press, as APressMadeBeforeTheFilesWereLoadedDoesNotOpenTheMenu
  // shows.
  for (int run = 0; run < 2; ++run) {
    if (run > 0) {
      killControls();
      releaseHomeButtonAssets();
      initControls();
    }
    poll(kWPADButtonHome);
    cacheHomeButtonAssets();
    HBMHostQueueChoice(kHBMSelectBackToGame, 0);
    EXPECT_TRUE(wiiHandleHomeButton()) << "run " << run;
    EXPECT_EQ(HBMHostRecord().nCreates, run + 1);
  }
}

// No choice is queued, so the scripted remote frames alone must end the menu. HOME still being
// down from the opening press must not close it.
TEST_F(HomeButtonTest, TheRemoteClosesTheMenu) {
  cacheHomeButtonAssets();
  poll(kWPADButtonHome);
  // The menu's frames: HOME still held, released, then B.
  SPadHostFrame held, rest, b;
  held.nButtons = kWPADButtonHome;
  b.nButtons = kWPADButtonB;
  // Two presented frames before the menu opens take two frames of the script.
  PADHostQueueFrame(rest, 2);
  PADHostQueueFrame(held, 3);
  PADHostQueueFrame(rest, 2);
  PADHostQueueFrame(b);
  EXPECT_TRUE(wiiHandleHomeButton());
  // Three frames with HOME held, two at rest and one with B make six; the two frames queued first
  // are used up before the menu starts.
  EXPECT_EQ(HBMHostRecord().nCalcs, 6);
  EXPECT_TRUE(HBMHostRecord().bLastController0);
}

TEST_F(HomeButtonTest, MenuWithoutCachedAssetsLoadsAndFreesThemItself) {
  CTempDisc disc;
  writeHomeButtonFiles(disc, {"homeBtn_ENG.arc", "SpeakerSe.arc", "home.csv", "config.txt", "homeBtnIcon.tpl",
                              "HomeButtonSe.arc"});
  OSHostSetOption("language", "1");
  // Guards the premise of the test: with assets cached by an earlier test, the handler would not
  // take the path that loads and frees its own.
  ASSERT_FALSE(keepHomeButtonCached);
  HBMHostQueueChoice(kHBMSelectBackToGame, 1);
  poll(kWPADButtonHome);
  EXPECT_TRUE(wiiHandleHomeButton());
  const SHBMHostRecord& record = HBMHostRecord();
  // The recorded pointers are only compared with null and never read, since the memory behind them
  // has been released by this point.
  EXPECT_NE(record.oInfo.workMemory, nullptr);
  // What the menu was given; all of it freed by now.
  EXPECT_NE(record.oInfo.layoutArchive, nullptr);
  EXPECT_NE(record.poSoundArchive, nullptr);
  EXPECT_EQ(record.nSoundBufferSize, 100096u);
  EXPECT_EQ(hbmDataInfo.layoutArchive, nullptr);
  EXPECT_EQ(hbmDataInfo.workMemory, nullptr);
  EXPECT_EQ(sbuf, nullptr);
  EXPECT_EQ(sdatabuf, nullptr);
}

struct SLayoutCase {
  const char* szLanguage;
  const char* szArchive;
};

// Languages 1 to 6 each have an archive of their own. Anything above falls back to the plain one
// and is reported to the menu as language 0: "7" and "9" both load homeBtn.arc.
TEST_F(HomeButtonTest, LayoutArchiveByConsoleLanguage) {
  const SLayoutCase cases[] = {
      {"0", "homeBtn.arc"},     {"1", "homeBtn_ENG.arc"}, {"2", "homeBtn_GER.arc"}, {"3", "homeBtn_FRA.arc"},
      {"4", "homeBtn_SPA.arc"}, {"5", "homeBtn_ITA.arc"}, {"6", "homeBtn_NED.arc"}, {"7", "homeBtn.arc"},
      {"9", "homeBtn.arc"},
  };
  CTempDisc disc;
  std::vector<std::string> files;
  for (const SLayoutCase& c : cases) files.push_back(c.szArchive);
  writeHomeButtonFiles(disc, files);
  for (const SLayoutCase& c : cases) {
    SCOPED_TRACE(c.szLanguage);
    OSHostSetOption("language", c.szLanguage);
    HBMDataInfo info;
    std::memset(&info, 0, sizeof info);
    wiiHomeButtonInitInfo(&info);
    EXPECT_TRUE(holds(info.layoutArchive, c.szArchive));
    EXPECT_EQ(info.language, atoi(c.szLanguage) > 6 ? 0 : atoi(c.szLanguage));
    wiiHomeButtonKillInfo(&info);
    EXPECT_EQ(info.layoutArchive, nullptr);
  }
  // The console language outlives the test, so the last case, "9", must not be left set.
  OSHostSetOption("language", "1");
}

TEST_F(HomeButtonTest, RecordHoldsTheFilesAndTheScreenSettings) {
  CTempDisc disc;
  writeHomeButtonFiles(disc, {"homeBtn_ENG.arc", "SpeakerSe.arc", "home.csv", "config.txt", "homeBtnIcon.tpl"});
  OSHostSetOption("language", "1");
  struct SAspectCase {
    const char* szAspect;
    float fAdjustX, fAdjustY;
  };
  for (const SAspectCase& c : {SAspectCase{"0", 1.0415f, 1.015f}, SAspectCase{"1", 1.3684211f, 1.0f}}) {
    SCOPED_TRACE(c.szAspect);
    OSHostSetOption("aspect-ratio", c.szAspect);
    HBMDataInfo info;
    std::memset(&info, 0, sizeof info);
    // Taken anew for each aspect ratio, so that the check below sees just the one icon binding
    // made by this call.
    int binds = HBMHostRecord().nTPLBinds;
    wiiHomeButtonInitInfo(&info);
    EXPECT_TRUE(holds(info.speakerSoundArchive, "SpeakerSe.arc"));
    EXPECT_TRUE(holds(info.messageTable, "home.csv"));
    EXPECT_TRUE(holds(info.configText, "config.txt"));
    // The length leaves out the terminating zero that the loaded buffer also holds: 12 characters
    // of "contents of " and 10 of the file name make 22.
    EXPECT_EQ(info.configTextLength, std::strlen("contents of config.txt"));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.layoutArchive) % 64, 0u);
    EXPECT_EQ(info.adjustX, c.fAdjustX);
    EXPECT_EQ(info.adjustY, c.fAdjustY);
    EXPECT_EQ(info.frameStep, 1.0f);
    EXPECT_EQ(info.enabledFlag, 1);
    EXPECT_EQ(HBMHostRecord().nTPLBinds, binds + 1);
    wiiHomeButtonKillInfo(&info);
    EXPECT_EQ(info.speakerSoundArchive, nullptr);
    EXPECT_EQ(info.messageTable, nullptr);
    EXPECT_EQ(info.configText, nullptr);
  }
  OSHostSetOption("aspect-ratio", "0");

  // Without a configuration text the length is taken as 4096; without the layout archive
  // nothing else is loaded.
  disc.remove("HomeButton2/config.txt");
  HBMDataInfo info;
  std::memset(&info, 0, sizeof info);
  wiiHomeButtonInitInfo(&info);
  EXPECT_EQ(info.configText, nullptr);
  EXPECT_EQ(info.configTextLength, 4096u);
  wiiHomeButtonKillInfo(&info);
  // The speaker archive and message table are still on the disc, so their null pointers below show
  // that loading stopped at the missing layout archive and not that the files were absent.
  disc.remove("HomeButton2/homeBtn_ENG.arc");
  int binds = HBMHostRecord().nTPLBinds;
  wiiHomeButtonInitInfo(&info);
  EXPECT_EQ(info.layoutArchive, nullptr);
  EXPECT_EQ(info.speakerSoundArchive, nullptr);
  EXPECT_EQ(info.messageTable, nullptr);
  EXPECT_EQ(HBMHostRecord().nTPLBinds, binds);
}

TEST_F(HomeButtonTest, APressMadeBeforeTheFilesWereLoadedDoesNotOpenTheMenu) {
  CTempDisc disc;
  writeHomeButtonFiles(disc, {"homeBtn_ENG.arc"});
  OSHostSetOption("language", "1");
  poll(kWPADButtonHome);
  cacheHomeButtonAssets();
  // Caching has recorded the held button as already seen, so the handler finds no change from up
  // to down and leaves the menu closed.
  EXPECT_EQ(homeButtonLast[0], 1);
  EXPECT_FALSE(wiiHandleHomeButton());
  EXPECT_EQ(HBMHostRecord().nCreates, 0);
}

TEST_F(HomeButtonTest, ReleasingTheCachedAssetsFreesEverything) {
  CTempDisc disc;
  writeHomeButtonFiles(disc, {"homeBtn_ENG.arc", "SpeakerSe.arc", "HomeButtonSe.arc"});
  OSHostSetOption("language", "1");
  cacheHomeButtonAssets();
  EXPECT_TRUE(keepHomeButtonCached);
  EXPECT_NE(gHomeButtonMem, nullptr);
  EXPECT_TRUE(holds(sdatabuf, "HomeButtonSe.arc"));
  EXPECT_TRUE(holds(hbmDataInfo.layoutArchive, "homeBtn_ENG.arc"));
  releaseHomeButtonAssets();
  EXPECT_FALSE(keepHomeButtonCached);
  EXPECT_EQ(gHomeButtonMem, nullptr);
  EXPECT_EQ(sbuf, nullptr);
  EXPECT_EQ(sdatabuf, nullptr);
  EXPECT_EQ(hbmDataInfo.layoutArchive, nullptr);
  EXPECT_EQ(hbmDataInfo.speakerSoundArchive, nullptr);
}

TEST_F(HomeButtonTest, CachingAgainLoadsAfreshWithoutKeepingTheFirstSet) {
  CTempDisc disc;
  writeHomeButtonFiles(disc, {"homeBtn_ENG.arc", "SpeakerSe.arc", "HomeButtonSe.arc"});
  OSHostSetOption("language", "1");
  cacheHomeButtonAssets();
  // The number of used blocks after one full set is the yardstick: if the second call kept any
  // block of the first set, the count would rise.
  const uint32_t blocks = gOurMem2Heap.m_nUsedBlocks;
  cacheHomeButtonAssets();
  EXPECT_EQ(gOurMem2Heap.m_nUsedBlocks, blocks);
  EXPECT_TRUE(holds(sdatabuf, "HomeButtonSe.arc"));
  EXPECT_TRUE(holds(hbmDataInfo.layoutArchive, "homeBtn_ENG.arc"));
}

TEST_F(HomeButtonTest, UnreadableFilesLeaveTheirBuffersEmpty) {
  CTempDisc disc;
  writeHomeButtonFiles(disc, {"homeBtn_ENG.arc", "SpeakerSe.arc"});
  disc.write("HomeButton2/home.csv", "");
  OSHostSetOption("language", "1");
  // The fault hits the first initialisation, whose layout read comes back short and must leave a
  // null pointer rather than a partly filled buffer. The second initialisation reads normally,
  // which shows that the failure leaves nothing behind.
  DVDHostInjectReadFault(kDVDHostFaultShort, 0, 1);
  HBMDataInfo info;
  std::memset(&info, 0, sizeof info);
  wiiHomeButtonInitInfo(&info);
  EXPECT_EQ(info.layoutArchive, nullptr);
  wiiHomeButtonKillInfo(&info);
  wiiHomeButtonInitInfo(&info);
  EXPECT_TRUE(holds(info.layoutArchive, "homeBtn_ENG.arc"));
  EXPECT_EQ(info.messageTable, nullptr);  // empty
  wiiHomeButtonKillInfo(&info);
}

// Three states of remote 0 are run through the same record: a fresh sample, a poll without a new
// sample, and a lost connection. Only the last makes the kpad pointer null; a stale sample keeps
// the pointer and is marked by its error field.
TEST_F(HomeButtonTest, MenuControllerDataUsesRemoteZeroAlone) {
  PADHostConnect(2, kWPADDevRemote);
  SPadHostFrame frame;
  frame.nButtons = kWPADButtonA;
  PADHostQueueFrame(frame);
  HBMControllerData data;
  std::memset(&data, 0, sizeof data);
  wiiHomeButtonProcessControllerData(&data);
  // Remote 2 was connected and is dropped once; channel 1 had nothing connected, so no disconnect
  // may be issued for it.
  EXPECT_EQ(PADHostDisconnects(2), 1);
  EXPECT_EQ(PADHostDisconnects(1), 0);
  ASSERT_NE(data.wiiCon[0].kpad, nullptr);
  EXPECT_EQ(data.wiiCon[0].kpad->hold, kWPADButtonA);
  EXPECT_EQ(data.wiiCon[1].kpad, nullptr);
  // The sample handed to the menu also updates the game's own controller record.
  EXPECT_EQ(gController[0].m_nButtons[kButtonA], 1);

  // No new sample: marked, so neither the menu nor the record takes the old one again.
  frame.bReport = false;
  PADHostQueueFrame(frame);
  wiiHomeButtonProcessControllerData(&data);
  ASSERT_NE(data.wiiCon[0].kpad, nullptr);
  EXPECT_NE(data.wiiCon[0].kpad->err, kWPADErrNone);

  frame = SPadHostFrame();
  frame.bConnected = false;
  PADHostSetHoldFrame(frame);
  pollControls();  // the stand-in reports the remote gone from the next probe on
  wiiHomeButtonProcessControllerData(&data);
  EXPECT_EQ(data.wiiCon[0].kpad, nullptr);
}

// The menu's endings that leave the program: each death test checks, in the exit hook,
// how the program ended and what it did first.
class HomeButtonDeathTest : public CHomeButtonTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CHomeButtonTest::SetUp();
  }
};

// Exit hooks report by exit code: 40 when the program ended as expected, 41 when it ended
// otherwise. The test bodies use 42 for a handler that returned instead of leaving. _exit skips
// destructors and exit handlers, so nothing can replace the code.
void expectResetAfterRecalibrating(EOSHostExit kind, const char* text) {
  bool ok = kind == kOSHostExitRestart && std::strcmp(text, "reset code 0") == 0 &&
            PADHostRecalibrations() == 1 && PADHostRecalibrateMask() == 0xF0000000u && VIIsBlack();
  _exit(ok ? 40 : 41);
}

// With m_nRefusals at 3, canReset answers false to the first three calls and true to the fourth,
// so asking the game once is not enough to get to the restart.
TEST_F(HomeButtonDeathTest, ResetRecalibratesBlanksAndRestartsOnceTheGameAllowsIt) {
  EXPECT_EXIT(
      {
        cacheHomeButtonAssets();
        game().m_nRefusals = 3;  // a save being written
        OSHostSetExitHook(expectResetAfterRecalibrating);
        HBMHostQueueChoice(kHBMSelectReset, 2);
        poll(kWPADButtonHome);
        wiiHandleHomeButton();
        _exit(42);
      },
      ::testing::ExitedWithCode(40), "");
}

void expectReturnToMenu(EOSHostExit kind, const char*) { _exit(kind == kOSHostExitMenu && VIIsBlack() ? 40 : 41); }

TEST_F(HomeButtonDeathTest, ReturnToTheConsoleMenuBlanksFirst) {
  EXPECT_EXIT(
      {
        cacheHomeButtonAssets();
        OSHostSetExitHook(expectReturnToMenu);
        HBMHostQueueChoice(kHBMSelectReturnToMenu, 0);
        poll(kWPADButtonHome);
        wiiHandleHomeButton();
        _exit(42);
      },
      ::testing::ExitedWithCode(40), "");
}

// One calculation means that the menu had started and that power was acted on in its very first
// frame.
void expectPowerOff(EOSHostExit kind, const char*) {
  _exit(kind == kOSHostExitShutdown && HBMHostRecord().nCalcs == 1 ? 40 : 41);
}

// A million refusals keep canReset false for practical purposes, so a shutdown that waited for the
// game's consent would not come at once. No menu choice is queued either, which leaves the power
// request as the only way out.
TEST_F(HomeButtonDeathTest, PowerDuringTheMenuTurnsOffAtOnceWithoutAskingTheGame) {
  EXPECT_EXIT(
      {
        cacheHomeButtonAssets();
        game().m_nRefusals = 1000000;
        OSHostSetExitHook(expectPowerOff);
        poll(kWPADButtonHome);
        mainProgramStarted = true;
        // Pressed once the menu is up (the frames before it would handle it themselves).
        wiiHandleHomeButton(false, [] { shouldPowerOff = true; });
        _exit(42);
      },
      ::testing::ExitedWithCode(40), "");
}

// Counts the fade requested from the menu library, which must have happened exactly once before
// the restart.
void expectResetAfterBlackOut(EOSHostExit kind, const char*) {
  _exit(kind == kOSHostExitRestart && HBMHostRecord().nBlackOuts == 1 ? 40 : 41);
}

TEST_F(HomeButtonDeathTest, ResetButtonDuringTheMenuFadesToBlackAndRestarts) {
  EXPECT_EXIT(
      {
        cacheHomeButtonAssets();
        OSHostSetExitHook(expectResetAfterBlackOut);
        poll(kWPADButtonHome);
        wiiHandleHomeButton(false, [] { OSHostSetResetButton(true); });
        _exit(42);
      },
      ::testing::ExitedWithCode(40), "");
}

// Takes blocks of 1 MiB until none fits, then fills the remaining gaps with blocks of 4 KiB, so
// that neither the 100096-byte sound buffer nor the 524288-byte work memory can be had. The blocks
// are never given back, so call this only in a death test's child process.
void exhaustSecondBank() {
  while (ourMalloc2(1 << 20)) {
  }
  while (ourMalloc2(1 << 12)) {
  }
}

// A plain TEST without the fixture: caching needs no controllers or graphics set up to reach its
// first failed allocation, and nothing has to be torn down in the parent.
TEST(HomeButtonMemoryDeathTest, NoSoundBufferIsFatal) {
  EXPECT_EXIT(
      {
        exhaustSecondBank();
        cacheHomeButtonAssets();
      },
      ::testing::ExitedWithCode(1), "Well, crap.");
}

// Nothing is cached, so the handler has to allocate the work memory itself. The press is polled
// before the bank is filled, so the failure can come only from opening the menu.
TEST_F(HomeButtonDeathTest, NoWorkMemoryForAMenuWithoutCachedAssetsIsFatal) {
  EXPECT_EXIT(
      {
        poll(kWPADButtonHome);
        exhaustSecondBank();
        wiiHandleHomeButton();
      },
      ::testing::ExitedWithCode(1), "Couldn't allocate memory for home button menu!!!!");
}

}  // namespace

/*
 * Brings the program up on the host, runs it and turns its result into an exit status, and also
 * holds the clock, language, restart and power-off services the game calls meanwhile. runOnHost
 * applies the options, notes the start time and free memory, starts the system libraries and the
 * screen, registers the button callbacks and then calls the program. A power press only raises a
 * flag; the game has to poll checkTheDamnResetButton2 for that flag or the reset button to have
 * any effect. Restarting waits for the game's consent and for a disc check that reports back
 * through two shared flags.
 */
#include "platform/Startup.h"

#include "core/Heap.h"
#include "core/math/MathUtil.h"
#include "framework/DevOutput.h"
#include "framework/GameBase.h"
#include "platform/gx/GXDevice.h"
#include "platform/sound/SoundEngineBase.h"
#include "sdk/dvd/DVD.h"
#include "sdk/font/Font.h"
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/pad/PADHost.h"
#include "sdk/sc/SC.h"
#include "sdk/vi/VI.h"

bool gIsStaticDataValid = false;
uint32_t gcStartTime = 0;
OSThread* mainThreadHandle = nullptr;
int gLargestAvailableMemoryBlockAtProgramStartup = 0;
int gLargestAvailableMemoryBlockAtProgramStartupMem2 = 0;
bool mainProgramStarted = false;
// Volatile because callbacks set these flags while ordinary code polls them.
volatile bool shouldPowerOff = false;
volatile bool dvdCheckDisk = false;
volatile bool dvdCheckDiskFlag = false;
int gFramesPresented = 0;
int gFrameLimit = INT32_MAX;
int argc = 0;
char* argv[kMaxArgs] = {};

// The options runOnHost hands to the host layer together with their help texts; a null second
// entry means no value name is shown.
const SOSHostOption kHostOptions[] = {
    {"aspect-ratio", "N", "the console's aspect ratio: 0 for 4:3 (the default), 1 for 16:9"},
    {"autorun", nullptr, "0 ignores the disc's command file autorun.txt (default 1)"},
    {"clock", "real|manual", "manual: the game's time moves only by its own frames; real (the default) paces it as the console"},
    {"disc", "DIR", "the disc's root folder (default: the assembled sample disc)"},
    {"disc-rate", "N", "the drive delivers N bytes a second (default: at once)"},
    {"dtv", "N", "1 when a digital cable allows progressive scan (default 0)"},
    {"font-encode", "N", "the console's font encoding (0 ANSI, the default; 1 Shift JIS); give it as GAME_FONT_ENCODE"},
    {"frames", "N", "stop after N presented frames (default 60)"},
    {"gx-record", "FILE", "a recording of what the rasteriser draws, for its benchmark"},
    {"gx-threads", "N", "threads that fill the pictures' pixels, 1 to 16 (default: every processor)"},
    {"gx-trace", "FILE", "what the graphics processor was asked, a line a frame"},
    {"language", "N", "the console's language, 0 to 9 (default 1, English)"},
    {"level", "NAME", "with --autorun=0, the level of the disc's world folder to play (default sample.lvl)"},
    {"logos", nullptr, "1 shows the reminder screens and logo movies before the title"},
    {"nand", "DIR", "the flash memory holding the save (default $XDG_DATA_HOME/game/nand, else ~/.local/share/game/nand)"},
    {"output", "DIR", "development output: autorun.log, memory reports (default: the working folder)"},
    {"padscript", "FILE[,FILE]", "remote input, one frame a line"},
    {"progressive", "N", "1 when the console is set to progressive scan (default 0)"},
    {"scan-mode", "N", "the console's scan mode (0 interlaced, the default; 1 non-interlaced, 2 progressive)"},
    {"shot-every", "N", "with --shots, keep every Nth frame (default 1)"},
    {"shots", "DIR", "draw frames and write them as DIR/frame-NNNNN.png"},
    {"sound-mode", "N", "the console's sound setting (0 mono, 1 stereo, the default; 2 surround)"},
    {"tv-format", "N", "the console's video standard (0 NTSC, the default; 1 PAL, 2 MPAL, 5 EURGB60)"},
    {"warnings", nullptr, "1 sends the warning channel to stderr"}};
const int kHostOptionCount = static_cast<int>(sizeof kHostOptions / sizeof kHostOptions[0]);
const char* const kHostHelpNotes =
    "Read from the environment only, before the game starts:\n"
    "  GAME_MEM1_MIB=N          the first memory bank, in MiB, 24 (the default) to 256\n"
    "  GAME_MEM2_MIB=N          the second memory bank, in MiB, 64 (the default) to 256\n"
    "  GAME_FONT_ENCODE=N       the font encoding, as --font-encode\n"
    "The run ends with status 0 when it is over (its frames played, or the game ended), 1 on a\n"
    "fatal stop, 2 over an option it cannot use or a picture or recording that cannot be\n"
    "written, and 3 when a level it was asked for could not load or the disc's command file\n"
    "(autorun.txt) is at fault.\n";

// Before a game object exists nothing can object, so the answer is yes.
bool gameAllowsReset() { return !gGameBase || gGameBase->canReset(); }

// The answers are dropped here; the calls count only for what the getters do themselves. They must
// come after the options are set, so that they see the command line.
void readConsoleSettings() {
  SCGetLanguage();
  SCGetAspectRatio();
  SCGetProgressiveMode();
  SCGetSoundMode();
  VIGetTvFormat();
  VIGetDTVStatus();
  VIGetScanMode();
  OSGetFontEncode();
}

namespace {

int s_initialLanguage = -1;  // an ELanguage once read
// Static because the drive uses the block until the asynchronous check has finished.
DVDCommandBlock s_checkDiskBlock;

void stopSound() {
  if (gSoundBase) gSoundBase->stop();
}

// The black setting is only queued until VIFlush and takes effect at a retrace, so the wait makes
// sure the picture is gone before the caller goes on.
void blankScreen() {
  VISetBlack(1);
  VIFlush();
  VIWaitForRetrace();
}

// Ticks per millisecond, times 100.
void sleep100ms() { OSSleepTicks(OS_TIMER_CLOCK / 1000 * 100); }

// Blanks the screen at once, then waits for both the game's consent and the end of the disc check,
// looking every 100 ms. Only the check's completion is awaited; its result does not hold up the
// restart.
[[noreturn]] void restartWhenAllowed() {
  // Cleared before the request goes out: a flag left over from an earlier check would end the wait
  // too soon.
  dvdCheckDisk = false;
  dvdCheckDiskFlag = false;
  DVDCheckDiskAsync(&s_checkDiskBlock, DVDCheckDiskAsyncCallback);
  blankScreen();
  while (!gameAllowsReset() || !dvdCheckDiskFlag) sleep100ms();
  OSRestart(0);
}

}  // namespace

// Counts at roughly 1.18 million a second, so the 32-bit result wraps after about an hour.
// Subtract two readings as unsigned values, as the reminder screens' clock does: from 0xFFFFFFF0
// to 0x10 is still 0x20 ticks. Comparing readings directly fails across a wrap.
uint32_t getTime() {
  const int64_t divisor = OS_TIMER_CLOCK / 1180000;
  return static_cast<uint32_t>(OSGetTime() / divisor);
}

// Reads the console's setting once and keeps it, so a later change is not noticed. Languages
// without a case of their own become English.
ELanguage getInitialLanguage() {
  if (s_initialLanguage == -1) {
    switch (SCGetLanguage() & 0xFF) {
      case SC_LANG_JAPANESE: s_initialLanguage = eLanguageJapanese; break;
      case SC_LANG_ENGLISH: s_initialLanguage = eLanguageEnglish; break;
      case SC_LANG_GERMAN: s_initialLanguage = eLanguageGerman; break;
      case SC_LANG_FRENCH: s_initialLanguage = eLanguageFrench; break;
      case SC_LANG_SPANISH: s_initialLanguage = eLanguageSpanish; break;
      case SC_LANG_ITALIAN: s_initialLanguage = eLanguageItalian; break;
      case SC_LANG_DUTCH: s_initialLanguage = eLanguageDutch; break;
      default: s_initialLanguage = eLanguageEnglish; break;
    }
  }
  return static_cast<ELanguage>(s_initialLanguage);
}

// Deliberately does nothing when called: checkTheDamnResetButton2 reads the button's state itself.
void resetButtonPressedCallback() {}

// Only raises the flag, since waiting for the game and shutting down are too slow for a callback.
void powerButtonPressedCallback() { shouldPowerOff = true; }

// Reset is looked at first and restartWhenAllowed does not return, so it wins when both are
// pending. On reset the sound stops before the wait for the game's consent; on power-off the game
// keeps its sound until it has agreed.
void checkTheDamnResetButton2() {
  if (OSGetResetButtonState()) {
    stopSound();
    restartWhenAllowed();
  }
  if (shouldPowerOff) {
    while (!gameAllowsReset()) sleep100ms();
    stopSound();
    blankScreen();
    OSShutdownSystem();
  }
}

void checkTheDamnResetButton() {}

void gameCubeReset() { restartWhenAllowed(); }

// Shuts down at once, without asking gameAllowsReset; a caller that needs the game's consent has
// to get it first.
void wiiPowerOff() {
  stopSound();
  blankScreen();
  OSShutdownSystem();
}

// Any completion raises the flag and so releases restartWhenAllowed, but only a result of 1 counts
// as a good disc.
void DVDCheckDiskAsyncCallback(int32_t result, DVDCommandBlock*) {
  dvdCheckDiskFlag = true;
  dvdCheckDisk = (result == 1);
}

void getDateTime(tm* out) {
  OSCalendarTime calendar;
  OSTicksToCalendarTime(OSGetTime(), &calendar);
  *out = tm{};
  out->tm_sec = calendar.sec;
  out->tm_min = calendar.min;
  out->tm_hour = calendar.hour;
  out->tm_mday = calendar.mday;
  out->tm_mon = calendar.mon;
  // tm counts years from 1900, so 2010 becomes 110. Months are zero-based on both sides and need
  // no change.
  out->tm_year = calendar.year - 1900;
  out->tm_wday = calendar.wday;
  out->tm_yday = calendar.yday;
  out->tm_isdst = 0;
}

void initInt() {}
void killInt() {}

// The order matters: options come before everything that reads them, and the libraries before the
// screen and callbacks that use them. Returns the process's exit status.
int runOnHost(int hostArgc, char** hostArgv, int (*pfnProgram)(int, char**)) {
  // True only between here and the program's return, which lies after static construction and
  // before static destruction.
  gIsStaticDataValid = true;
  // The one place where the host differs: its command line carries the stand-ins'
  // options. The game itself still receives no arguments.
  OSHostSetHelpNotes(kHostHelpNotes);
  OSHostSetOptions(hostArgc, hostArgv, kHostOptions, kHostOptionCount);
  readConsoleSettings();
  checkDevOutputFolder();
  // A script the run cannot follow is refused before the game writes anything (its save
  // file into the flash memory); the remotes' library plays what this read at its start.
  PADHostCheckScriptOption();

  OSReport("Starting up the application...\n");
  gcStartTime = getTime();
  mainThreadHandle = OSGetCurrentThread();

  // Measured before the system libraries and the screen are set up, so whatever those allocate is
  // not yet missing from the figures.
  gLargestAvailableMemoryBlockAtProgramStartup = getLargestAvailableMemoryBlock(0x8000);
  gLargestAvailableMemoryBlockAtProgramStartupMem2 = getLargestAvailableMemoryBlockOnMem2(0x8000);

  OSInit();
  DVDInit();
  VIInit();
  // The console sets its quantisation registers here for paired 8- and 16-bit loads;
  // the host converts those values in plain code, so there is nothing to set.
  setupScreen();
  // Seeds the random number from the clock.
  gRandomNumber = getTime();
  OSSetResetCallback(resetButtonPressedCallback);
  OSSetPowerCallback(powerButtonPressedCallback);

  argc = 0;
  mainProgramStarted = true;
  // The program gets a count of 0 and an array of null pointers, so it must not expect its own
  // name in argv[0].
  const int status = pfnProgram(0, argv);

  gIsStaticDataValid = false;
  // A program that could not start says so by its result; a run that failed at what it was
  // asked (a level that would not load) by the host's run status.
  return status != 0 ? status : OSHostRunStatus();
}

// Program entry facts, the engine clock and the console's RESET and POWER buttons.
#pragma once

#include "core/Language.h"

#include <cstdint>
#include <ctime>

struct OSThread;

extern bool gIsStaticDataValid;
extern uint32_t gcStartTime;
extern OSThread* mainThreadHandle;
extern int gLargestAvailableMemoryBlockAtProgramStartup;
extern int gLargestAvailableMemoryBlockAtProgramStartupMem2;
extern bool mainProgramStarted;
extern volatile bool shouldPowerOff;
extern volatile bool dvdCheckDisk;
extern volatile bool dvdCheckDiskFlag;

// Frames presented by the running game in every state that presents them (its own loop
// and the HOME-button menu), and the most it may present: with no player to quit, a run
// on the host ends after that many. The run sets both; INT32_MAX (no limit) otherwise.
extern int gFramesPresented;
extern int gFrameLimit;
inline bool frameLimitReached() { return gFramesPresented >= gFrameLimit; }

// The host options some part of the program reads (README lists them), each with its line
// of --help: the command line may give these and no others.
struct SOSHostOption;
extern const SOSHostOption kHostOptions[];
extern const int kHostOptionCount;
// Asks once for every console setting the stand-ins take from those options. The game asks
// for some of them only in some runs (the scan mode only with a digital cable, the font's
// encoding only when text is drawn in it), so without this a value the run cannot use could
// pass unnoticed; asked at start, it ends the run whatever else is given.
void readConsoleSettings();

// The program on the host: takes the stand-ins' options from the host's command line,
// starts the console's libraries and the screen as the console's start-up does, and runs
// the program (the game's mainProgram) with no arguments. Every program that plays the game
// starts through here, so that none of them starts the console differently. The result is
// the process's exit status: the program's own when not 0, else the host's run status (3
// when a level the run was asked for would not load, OSHost.h).
int runOnHost(int hostArgc, char** hostArgv, int (*pfnProgram)(int, char**));

// The argument vector handed to mainProgram: no arguments.
const int kMaxArgs = 256;
extern int argc;
extern char* argv[kMaxArgs];

// The engine clock: about 1.18 million ticks a second; wraps after 2^32 ticks.
uint32_t getTime();

// The game language from the console's setting, read once.
ELanguage getInitialLanguage();

// Whether the game lets a reset or a return to the console's menu happen now (no game
// yet counts as yes): a save being written holds it back.
bool gameAllowsReset();

void resetButtonPressedCallback();
void powerButtonPressedCallback();

// Polls the RESET button and the power request and carries them out once the game
// allows it; returns only when neither is pending.
void checkTheDamnResetButton2();
// The poll of the flash-storage and disc-status waits: nothing to do on this console.
void checkTheDamnResetButton();

[[noreturn]] void gameCubeReset();
[[noreturn]] void wiiPowerOff();

struct DVDCommandBlock;
void DVDCheckDiskAsyncCallback(int32_t result, DVDCommandBlock* block);

// Fills the record from the console clock; daylight saving is always 0.
void getDateTime(tm* out);

void initInt();
void killInt();

// What the host adds to the operating-system stand-in: options from the command line,
// a clock that tests can drive, injectable buttons and a hook on the calls that end the
// process. The game's own code calls none of this except the one option hand-over in main.
#pragma once

#include "sdk/os/OS.h"

// Host options, given on the command line as --name=value (or --name for "1"), or in the
// environment as GAME_NAME=value (the only way for what is read before main runs).
// Stand-ins read them by name; unknown names are kept and ignored.
void OSHostSetOptions(int argc, char** argv);
const char* OSHostGetOption(const char* name, const char* fallback);
int OSHostGetOptionInt(const char* name, int fallback);
void OSHostSetOption(const char* name, const char* value);

// The clock. By default it is the host's monotonic clock scaled to the console's timer
// rate. A test may install its own source; null restores the default.
typedef OSTime (*OSHostClock)();
void OSHostSetClock(OSHostClock clock);
// A manual clock for tests: time moves only when advanced (sleeps advance it too).
void OSHostUseManualClock(OSTime start);
void OSHostAdvanceClock(OSTime ticks);

// Buttons. The reset button state is what OSGetResetButtonState answers; pressing power
// calls the installed power callback as the console would.
void OSHostSetResetButton(bool held);
void OSHostPressPowerButton();

// The calls that never return end the process with a report on stderr and this exit
// code: 0 for restart and shutdown, 1 for the fatal screen. A test may install a hook
// that runs first (it may record, print or end the process itself).
enum EOSHostExit { kOSHostExitFatal, kOSHostExitRestart, kOSHostExitShutdown, kOSHostExitMenu };
typedef void (*OSHostExitHook)(EOSHostExit kind, const char* text);
void OSHostSetExitHook(OSHostExitHook hook);

// Arena sizes in bytes (the console's by default; GAME_MEM1_MIB and GAME_MEM2_MIB in the
// environment enlarge them, since the arenas exist before main reads the command line).
uint32_t OSHostGetMEM1Size();
uint32_t OSHostGetMEM2Size();

// The memory bank holding an address: true with its first and one-past-last byte, false
// for an address in neither bank (host memory the console could not see).
bool OSHostBankOf(const void* address, const uint8_t** lo, const uint8_t** hi);

// What the host adds to the operating-system stand-in: options from the command line,
// a clock that tests can drive, injectable buttons and a hook on the calls that end the
// process. The game's own code calls none of this except the one option hand-over in main.
#pragma once

#include "sdk/os/OS.h"

#include <functional>
#include <string>

// Host options, given on the command line as --name=value, or in the environment as
// GAME_NAME=value (the only way for what is read before main runs). Stand-ins read them by
// name. Each option the command line may give is one of the known options (knownCount of
// them): any other argument ends the run through OSHostRefuseOption, naming the options
// there are. An option with no value form is a switch, 0 or 1: given bare (--name) it is 1,
// and it is read at once, so a value it cannot take ends the run before anything starts,
// not at the first use. Any other option needs its value: a bare --frames is refused, not
// taken for 1, and so is an empty one (--disc=), from the command line or the environment.
// --help prints the options, a line each, and ends the run with status 0.
struct SOSHostOption {
  const char* szName;
  const char* szValue;  // the value's form as --help shows it ("N", "DIR"); null for a switch
  const char* szWhat;   // what it does, in a line
};
void OSHostSetOptions(int argc, char** argv, const SOSHostOption* known, int knownCount);
// Text --help prints after the options (settings read elsewhere, exit statuses); none by default.
void OSHostSetHelpNotes(const char* szNotes);
// What a reader takes of an option's value: true, or false with what the option needs (the
// refusal's reason).
using OSHostOptionRule = std::function<bool(const char* value, std::string& need)>;
// The option's value in use, or the fallback when it is not given. Every value given goes
// through the reader's rule, not only the one in use: first those another value stands in
// front of (an earlier one of an option the command line gives again, the environment's of
// one the command line gives), then the one in use; the first it refuses ends the run through
// OSHostRefuseOption, so a bad value ends it whatever stands in front of it. Each reader
// names its rule here, so none can leave the values behind unchecked; an empty rule takes
// any text, for a reader whose check makes something (a folder, a file) and so can be made
// only of the value in use.
const char* OSHostGetOption(const char* name, const char* fallback, const OSHostOptionRule& rule);
// The option as a whole number written in decimal, 0 to 2147483647 (no sign, no leading
// zero, nothing after it); the fallback when the option is not given. Any other value ends
// the run through OSHostRefuseOption.
int OSHostGetOptionInt(const char* name, int fallback);
// The same from lowest to highest: any other value, a number or not, ends the run with that
// range as what the option needs.
int OSHostGetOptionIntInRange(const char* name, int fallback, int lowest, int highest);
// Text that is a whole number in decimal from 0 to highest, as the options are written: true
// and the number in value, or false.
bool OSHostReadDecimal(const char* text, int64_t highest, int64_t* value);
// A null value forgets the option: the environment answers for it again.
void OSHostSetOption(const char* name, const char* value);
// A count that changes whenever an option is set or forgotten: an answer read at one count
// stands until the count changes. (The environment is for what is read before main; a
// change to it later is not counted.)
uint32_t OSHostOptionsGeneration();
// Ends the run over an option it cannot use: "host option --name=value: need" on stderr,
// exit status 2 (the exit hook sees kOSHostExitOption first).
[[noreturn]] void OSHostRefuseOption(const char* name, const char* value, const char* need);
// The same over a setting only the environment gives: "host setting NAME=value: need".
[[noreturn]] void OSHostRefuseSetting(const char* name, const char* value, const char* need);

// The stand-ins' records of what they were asked (the sound kit's call log, the graphics
// processor's per-frame call and draw lists) grow with every call, so they are kept only
// while a test asks for them; a run keeps none. Counters and the trace need no record.
void OSHostKeepRecords(bool keep);
bool OSHostRecordsKept();

// The clock. By default it is the host's monotonic clock scaled to the console's timer
// rate. A test may install its own source; null restores the default.
typedef OSTime (*OSHostClock)();
void OSHostSetClock(OSHostClock clock);
// A manual clock: time moves only when advanced (sleeps advance it too), so frames run as
// fast as they are made. Tests use it; a run chooses it with the host option
// --clock=manual (read by OSInit, which starts it at 0; the default, "real", keeps the
// monotonic clock).
// Under it the thread that chose it and every thread it starts through OSCreateThread
// (the loading screen's, the save's) take turns: one runs at a time, and the turn passes
// only where the running one waits (a sleep, a yield, a join, a mutex another one holds,
// its end), to the one whose wait ends first on the clock. A thread's sleep therefore moves
// the clock only as far as the next wait that ends, and the threads meet at the same
// points of the game's timeline on every run, whatever the host's speed or load. A
// stand-in's own thread takes no turns: it works only while a thread of the game waits for
// it (OSHostAddWaitHook), and its sleeps move the clock at once.
void OSHostUseManualClock(OSTime start);
void OSHostAdvanceClock(OSTime ticks);
bool OSHostClockIsManual();

// Buttons. The reset button state is what OSGetResetButtonState answers; pressing power
// calls the installed power callback as the console would.
void OSHostSetResetButton(bool held);
void OSHostPressPowerButton();

// A run that could not do what it was asked (a level it was asked to play that would not
// load, a command file at fault): the reason goes to stderr at once, under "*** run failed (status 3) ***", the run
// goes on as the game goes on, and the process ends with status 3 where it would have ended
// with 0. OSHostRunStatus is that status, 0 or 3: what the program's main returns.
const int kOSHostRunFailedStatus = 3;
void OSHostFailRun(const char* format, ...) __attribute__((format(printf, 1, 2)));
int OSHostRunStatus();

// The calls that never return end the process with a report on stderr and this exit
// code: 0 for restart and shutdown (3 once the run failed), 1 for the fatal screen, 2 for a
// refused host option.
// A test may install a hook that runs first (it may record, print or end the process
// itself).
enum EOSHostExit { kOSHostExitFatal, kOSHostExitRestart, kOSHostExitShutdown, kOSHostExitMenu, kOSHostExitOption };
typedef void (*OSHostExitHook)(EOSHostExit kind, const char* text);
void OSHostSetExitHook(OSHostExitHook hook);

// Arena sizes in bytes (the console's by default; GAME_MEM1_MIB and GAME_MEM2_MIB in the
// environment enlarge them, since the arenas exist before main reads the command line).
uint32_t OSHostGetMEM1Size();
uint32_t OSHostGetMEM2Size();

// The memory bank holding an address: true with its first and one-past-last byte, false
// for an address in neither bank (host memory the console could not see).
bool OSHostBankOf(const void* address, const uint8_t** lo, const uint8_t** hi);

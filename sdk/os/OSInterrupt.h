// Interrupts on the host. The console's interrupt handlers (the graphics processor's
// breakpoint, the video retrace, the disc drive's completions) are the stand-ins'
// "interrupt sources": each is a poll that looks at the clock and runs whatever handlers
// are due. They run whenever time is seen to pass: in every sleep and yield of the
// operating-system stand-in and in the stand-ins' own waits. So with the manual clock a
// test decides exactly when each handler runs.
#pragma once

#include "sdk/os/OS.h"

// Handlers never run on a thread while it has interrupts disabled, and never on two
// threads at once. Disable answers whether interrupts were enabled before; restore with
// that answer. Nested pairs are allowed.
BOOL OSDisableInterrupts();
BOOL OSRestoreInterrupts(BOOL enabled);

// Host side ------------------------------------------------------------------------------
typedef void (*OSHostInterruptSource)();
// The earliest clock time at which the source will have something to run, or -1 when it
// waits for nothing. A thread of the game that yields under the manual clock, with no
// other thread to run, lets the clock move on to it (a spin on the drive's status ends).
typedef OSTime (*OSHostInterruptDue)();
// Adds a poll to run at every interrupt point, with its due time when it knows one;
// adding the same poll again does nothing. At most eight sources.
void OSHostAddInterruptSource(OSHostInterruptSource source, OSHostInterruptDue due = nullptr);
// An interrupt point: runs every source now (interrupts disabled meanwhile), unless this
// thread has them disabled or is already inside a handler.
void OSHostRunInterrupts();

// Under the manual clock, a stand-in whose own thread works for the game (the sound kit's)
// lets it work only inside its wait hook, which runs wherever a thread of the game is about
// to wait (a sleep, a yield, a join, a mutex held by another) and returns once that work is
// done. So what the thread does lands at the same point of the game's timeline on every
// run. At most eight hooks; adding the same hook again does nothing.
typedef void (*OSHostWaitHook)();
void OSHostAddWaitHook(OSHostWaitHook hook);

// Interrupts on the host. The console's interrupt handlers (the graphics processor's
// breakpoint, the video retrace) are the stand-ins' "interrupt sources": each is a poll
// that looks at the clock and runs whatever handlers are due. They run whenever time is
// seen to pass: in every sleep of the operating-system stand-in and in the stand-ins'
// own waits. So with the manual clock a test decides exactly when each handler runs.
#pragma once

#include "sdk/os/OS.h"

// Handlers never run on a thread while it has interrupts disabled, and never on two
// threads at once. Disable answers whether interrupts were enabled before; restore with
// that answer. Nested pairs are allowed.
BOOL OSDisableInterrupts();
BOOL OSRestoreInterrupts(BOOL enabled);

// Host side ------------------------------------------------------------------------------
typedef void (*OSHostInterruptSource)();
// Adds a poll to run at every interrupt point; adding the same poll again does nothing.
// At most eight sources.
void OSHostAddInterruptSource(OSHostInterruptSource source);
// An interrupt point: runs every source now (interrupts disabled meanwhile), unless this
// thread has them disabled or is already inside a handler.
void OSHostRunInterrupts();

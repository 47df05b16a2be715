// Inside the operating-system stand-in: the turns the game's threads take under the
// manual clock (see OSHost.h). Only OSTime.cpp, OSThread.cpp and OSInterrupt.cpp use this.
//
// Under the manual clock the main thread and every thread it starts through OSCreateThread
// are "players". Exactly one player runs at a time; it hands the turn on only where it
// waits: a sleep, a yield, a join, a mutex another player holds, or its end. The next turn
// goes to the waiting player whose wait ends first on the clock (the clock moves to that
// time), ties to the one that began waiting first. So the threads meet at the same points
// of the game's timeline on every run, however the host schedules them.
#pragma once

#include "sdk/os/OS.h"

// The manual clock is on: the caller becomes a player (it keeps the turn, or waits for it
// when another player has it). Off: every player runs freely again.
void osTurnsBegin();
void osTurnsEnd();
// The caller is a player of the current turns.
bool osTurnsPlaying();
// The caller's player number (0 when it is none).
uint64_t osTurnsSelf();
// A player about to start a thread makes it a player, ready to run as from now; the
// number goes to the thread, which enters with it before it does anything. 0 when the
// caller is no player (the thread then runs freely).
uint64_t osTurnsAdd();
void osTurnsEnter(uint64_t player);
// A player added for a thread that could not be started.
void osTurnsDrop(uint64_t player);
// The entered thread ends: whoever joins it may go on, and the turn passes.
void osTurnsLeave();
// The player waits until the clock reads when (it may read more when its turn comes).
void osTurnsWaitUntil(OSTime when);
// The player waits until that player has ended (at once when it is none).
void osTurnsJoin(uint64_t player);
// The player waits until that player no longer holds the mutex (its own bookkeeping tells).
void osTurnsWaitForMutex(const void* mutex, uint64_t holder);
// The mutex was let go: the players waiting for it may take their turns again.
void osTurnsMutexReleased(const void* mutex);

// The manual clock: set by OSTime.cpp, moved forward by the turns.
void osManualClockRaise(OSTime when);

// Interrupts and wait hooks (OSInterrupt.cpp).
// The earliest time an interrupt source has something due, or -1.
OSTime osNextInterruptDue();
// Runs the wait hooks (a player about to wait, with interrupts enabled).
void osRunWaitHooks();

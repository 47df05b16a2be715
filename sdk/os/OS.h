// Host stand-in for the console operating system: memory arenas, time, mutexes, threads,
// reports, the reset and power buttons and the calls that never return.
//
// The game calls these exactly as it would call the console's library. Everything the
// host adds for tests and the command line is in OSHost.h.
#pragma once

#include <cstdint>

typedef int BOOL;
typedef int64_t OSTime;
typedef uint32_t OSTick;

// The console's bus runs at 243 MHz; its time base counts at a quarter of that.
enum : int64_t {
  OS_BUS_CLOCK = 243000000,
  OS_TIMER_CLOCK = OS_BUS_CLOCK / 4,
};

inline OSTime OSMillisecondsToTicks(int64_t ms) { return ms * (OS_TIMER_CLOCK / 1000); }
inline OSTime OSSecondsToTicks(int64_t s) { return s * OS_TIMER_CLOCK; }

void OSInit();
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Time ------------------------------------------------------------------------------------

OSTime OSGetTime();
OSTick OSGetTick();
void OSSleepTicks(OSTime ticks);

struct OSCalendarTime {
  int sec, min, hour;
  int mday;  // 1..31
  int mon;   // 0..11
  int year;  // full year
  int wday;  // 0..6, Sunday first
  int yday;  // 0..365
  int msec, usec;
};
void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* out);

// Memory arenas ---------------------------------------------------------------------------
// The two banks: MEM1 (24 MiB) and MEM2 (64 MiB), both mapped below 4 GiB.

void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void OSSetMEM1ArenaLo(void* lo);
void OSSetMEM1ArenaHi(void* hi);
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
void OSSetMEM2ArenaLo(void* lo);
void OSSetMEM2ArenaHi(void* hi);

// Writes the processor's data cache over the range back to memory, so that the graphics
// processor reads what was written. The host's memory is coherent: nothing to write back,
// but the range must lie in memory the caller owns.
void DCFlushRange(void* start, uint32_t length);

// The console's own small heap manager, used once at start-up to carve the first bank.
typedef int OSHeapHandle;
void* OSInitAlloc(void* arenaStart, void* arenaEnd, int maxHeaps);
OSHeapHandle OSCreateHeap(void* start, void* end);
OSHeapHandle OSSetCurrentHeap(OSHeapHandle heap);
long OSCheckHeap(OSHeapHandle heap);  // free bytes, or -1 for a bad heap
void* OSAllocFromHeap(OSHeapHandle heap, uint32_t size);

// Mutexes (recursive, as on the console) --------------------------------------------------

struct OSMutex {
  alignas(16) unsigned char opaque[64];
};
void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
void OSUnlockMutex(OSMutex* mutex);
BOOL OSTryLockMutex(OSMutex* mutex);

// Threads ---------------------------------------------------------------------------------
// Host threads; priorities (0 highest .. 31 lowest) are recorded, not enforced.

struct OSThread {
  uint64_t nativeThread;  // the host thread, once started
  bool started;
  bool detached;
  int priority;
  void* (*func)(void*);
  void* param;
  void* result;
  void* stack;  // the top of the stack the game gave; recorded only
  uint32_t stackSize;
  // See OSThreadState. Written by the thread itself and read by others: only through
  // the atomic accesses in OSThread.cpp, so that a thread seen ended has finished with
  // everything it was given (its stack included).
  int state;
  // Under the manual clock, the thread's place in the turns the game's threads take
  // (OSHost.h); 0 when it runs freely. Host only.
  uint64_t hostTurn;
};
enum OSThreadState { OS_THREAD_STATE_READY = 1, OS_THREAD_STATE_RUNNING = 2, OS_THREAD_STATE_MORIBUND = 8 };

BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack, uint32_t stackSize,
                    int priority, uint16_t attr);
int32_t OSResumeThread(OSThread* thread);
BOOL OSJoinThread(OSThread* thread, void** result);
BOOL OSIsThreadTerminated(OSThread* thread);
void OSDetachThread(OSThread* thread);
OSThread* OSGetCurrentThread();
void OSYieldThread();
int32_t OSGetThreadPriority(OSThread* thread);
BOOL OSSetThreadPriority(OSThread* thread, int32_t priority);
// The console's consistency test of its thread list; answers the number of threads alive
// (the main thread included).
int32_t OSCheckActiveThreads();

// Reset, power and the calls that never return --------------------------------------------

typedef void (*OSResetCallback)();
typedef void (*OSPowerCallback)();
OSResetCallback OSSetResetCallback(OSResetCallback callback);
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);
uint32_t OSGetResetButtonState();

struct GXColor {
  uint8_t r, g, b, a;
};
[[noreturn]] void OSFatal(GXColor foreground, GXColor background, const char* message);
[[noreturn]] void OSRestart(uint32_t resetCode);
[[noreturn]] void OSShutdownSystem();
[[noreturn]] void OSReturnToMenu();
// Leaves for the console's data-management screen (after a storage error).
[[noreturn]] void OSReturnToDataManager();

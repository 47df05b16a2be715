// Mutexes and threads on host threads. Priorities are recorded, not enforced.
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"
#include "sdk/os/OSHostThread.h"
#include "sdk/os/OSInterrupt.h"
#include "sdk/os/OSTurns.h"

#include <atomic>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace {

// The host mutex, then who holds it and how often: under the manual clock a thread of the
// game that finds the mutex held by another one waits for its turn instead of blocking.
struct SMutexState {
  pthread_mutex_t oNative;
  std::atomic<uint64_t> nHolder;  // the holder's turn, 0 when free or held by a free thread
  int32_t nDepth;                 // written by the holder only
};
static_assert(sizeof(SMutexState) <= sizeof(OSMutex::opaque), "OSMutex too small");
static_assert(alignof(SMutexState) <= alignof(OSMutex), "OSMutex misaligned");
static_assert(sizeof(pthread_t) <= sizeof(OSThread::nativeThread), "OSThread too small");

pthread_t nativeOf(const OSThread* thread) { return static_cast<pthread_t>(thread->nativeThread); }

SMutexState* stateOf(OSMutex* mutex) { return reinterpret_cast<SMutexState*>(mutex->opaque); }
pthread_mutex_t* native(OSMutex* mutex) { return &stateOf(mutex)->oNative; }

void noteLocked(OSMutex* mutex) {
  SMutexState* state = stateOf(mutex);
  if (state->nDepth++ == 0) state->nHolder.store(OSHostClockIsManual() ? osTurnsSelf() : 0);
}

thread_local OSThread* t_current = nullptr;
std::atomic<int32_t> s_liveThreads{1};  // the main thread

OSThread& mainThread() {
  static OSThread s_main{0, true, true, 16, nullptr, nullptr, nullptr, nullptr, 0, OS_THREAD_STATE_RUNNING, 0};
  return s_main;
}

void setState(OSThread* thread, int state) { __atomic_store_n(&thread->state, state, __ATOMIC_RELEASE); }

void* threadEntry(void* argument) {
  OSThread* thread = static_cast<OSThread*>(argument);
  t_current = thread;
  const uint64_t turn = thread->hostTurn;
  if (turn != 0) osTurnsEnter(turn);
  setState(thread, OS_THREAD_STATE_RUNNING);
  thread->result = thread->func(thread->param);
  void* result = thread->result;
  s_liveThreads.fetch_sub(1);
  // Last touch of the record: whoever sees it ended may reuse the record and free the
  // stack, and everything the thread did before is visible to them.
  setState(thread, OS_THREAD_STATE_MORIBUND);
  // Only then does the turn pass: the next thread sees this one ended, on every run.
  if (turn != 0) osTurnsLeave();
  return result;
}

}  // namespace

void OSInitMutex(OSMutex* mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(native(mutex), &attributes);
  pthread_mutexattr_destroy(&attributes);
  new (&stateOf(mutex)->nHolder) std::atomic<uint64_t>(0);
  stateOf(mutex)->nDepth = 0;
}

void OSLockMutex(OSMutex* mutex) {
  if (OSHostClockIsManual()) {
    // The holder can only be a thread of the game that waits (only one runs at a time):
    // it lets go in one of its turns. A free thread's hold ends by itself.
    while (pthread_mutex_trylock(native(mutex)) != 0) {
      const uint64_t holder = stateOf(mutex)->nHolder.load();
      if (holder == 0 || !osTurnsPlaying()) {
        pthread_mutex_lock(native(mutex));
        break;
      }
      osRunWaitHooks();
      osTurnsWaitForMutex(mutex, holder);
    }
  } else {
    pthread_mutex_lock(native(mutex));
  }
  noteLocked(mutex);
}

void OSUnlockMutex(OSMutex* mutex) {
  SMutexState* state = stateOf(mutex);
  const bool bReleased = --state->nDepth == 0;
  const bool bHeldInTurn = bReleased && state->nHolder.exchange(0) != 0;
  pthread_mutex_unlock(native(mutex));
  if (bHeldInTurn) osTurnsMutexReleased(mutex);
}

BOOL OSTryLockMutex(OSMutex* mutex) {
  if (pthread_mutex_trylock(native(mutex)) != 0) return 0;
  noteLocked(mutex);
  return 1;
}

BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack, uint32_t stackSize,
                    int priority, uint16_t attr) {
  if (!thread || !func || priority < 0 || priority > 31) return 0;
  *thread = OSThread{0, false, (attr & 1) != 0, priority, func, param, nullptr, stack, stackSize,
                     OS_THREAD_STATE_READY, 0};
  return 1;
}

int32_t OSResumeThread(OSThread* thread) {
  if (thread->started) return 0;
  // Decided before the thread exists: a short thread may end before pthread_create returns.
  bool detached = thread->detached;
  thread->started = true;
  s_liveThreads.fetch_add(1);
  // Under the manual clock it takes turns with its creator, ready to run from now on.
  thread->hostTurn = OSHostClockIsManual() ? osTurnsAdd() : 0;
  pthread_t native;
  if (!OSHostStartThread(&native, threadEntry, thread, detached)) {
    if (thread->hostTurn != 0) osTurnsDrop(thread->hostTurn);
    s_liveThreads.fetch_sub(1);
    thread->started = false;
    return 0;
  }
  if (!detached) thread->nativeThread = static_cast<uint64_t>(native);
  return 1;
}

BOOL OSJoinThread(OSThread* thread, void** result) {
  if (!thread->started || thread->detached) return 0;
  if (thread->hostTurn != 0 && OSHostClockIsManual() && osTurnsPlaying()) {
    osRunWaitHooks();
    osTurnsJoin(thread->hostTurn);
  }
  pthread_join(nativeOf(thread), nullptr);
  if (result) *result = thread->result;
  thread->started = false;
  thread->detached = true;  // joined once; a second join is refused
  return 1;
}

BOOL OSIsThreadTerminated(OSThread* thread) {
  return __atomic_load_n(&thread->state, __ATOMIC_ACQUIRE) == OS_THREAD_STATE_MORIBUND;
}

void OSDetachThread(OSThread* thread) {
  if (thread->detached) return;
  thread->detached = true;
  if (thread->started) pthread_detach(nativeOf(thread));
}

OSThread* OSGetCurrentThread() { return t_current ? t_current : &mainThread(); }

void OSYieldThread() {
  if (OSHostClockIsManual() && osTurnsPlaying()) {
    // Under the manual clock nothing the game waits for comes while the clock stands: the
    // other threads due now go first, else the clock moves on to the next handler due
    // (the drive's completion a spin on its status waits for).
    osRunWaitHooks();
    const OSTime now = OSGetTime();
    const OSTime due = osNextInterruptDue();
    osTurnsWaitUntil(due > now ? due : now);
    OSHostRunInterrupts();
    if (due >= 0) return;
  }
  sched_yield();
}
int32_t OSGetThreadPriority(OSThread* thread) { return thread->priority; }

BOOL OSSetThreadPriority(OSThread* thread, int32_t priority) {
  if (priority < 0 || priority > 31) return 0;
  thread->priority = priority;
  return 1;
}

int32_t OSCheckActiveThreads() { return s_liveThreads.load(); }

// Mutexes and threads on host threads. Priorities are recorded, not enforced.
#include "sdk/os/OS.h"

#include <atomic>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>

struct OSThreadHost {
  pthread_t thread;
  bool started;
  bool detached;
};

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(OSMutex::opaque), "OSMutex too small");

pthread_mutex_t* native(OSMutex* mutex) { return reinterpret_cast<pthread_mutex_t*>(mutex->opaque); }

thread_local OSThread* t_current = nullptr;
std::atomic<int32_t> s_liveThreads{1};  // the main thread

OSThread& mainThread() {
  static OSThread s_main{nullptr, 16, nullptr, nullptr, nullptr, nullptr, 0, OS_THREAD_STATE_RUNNING};
  return s_main;
}

void* threadEntry(void* argument) {
  OSThread* thread = static_cast<OSThread*>(argument);
  t_current = thread;
  thread->state = OS_THREAD_STATE_RUNNING;
  thread->result = thread->func(thread->param);
  void* result = thread->result;
  s_liveThreads.fetch_sub(1);
  thread->state = OS_THREAD_STATE_MORIBUND;
  return result;
}

}  // namespace

void OSInitMutex(OSMutex* mutex) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(native(mutex), &attributes);
  pthread_mutexattr_destroy(&attributes);
}

void OSLockMutex(OSMutex* mutex) { pthread_mutex_lock(native(mutex)); }
void OSUnlockMutex(OSMutex* mutex) { pthread_mutex_unlock(native(mutex)); }
BOOL OSTryLockMutex(OSMutex* mutex) { return pthread_mutex_trylock(native(mutex)) == 0; }

BOOL OSCreateThread(OSThread* thread, void* (*func)(void*), void* param, void* stack, uint32_t stackSize,
                    int priority, uint16_t attr) {
  if (!thread || !func || priority < 0 || priority > 31) return 0;
  OSThreadHost* host = static_cast<OSThreadHost*>(std::calloc(1, sizeof(OSThreadHost)));
  if (!host) return 0;
  *thread = OSThread{host, priority, func, param, nullptr, stack, stackSize, OS_THREAD_STATE_READY};
  host->detached = (attr & 1) != 0;
  return 1;
}

int32_t OSResumeThread(OSThread* thread) {
  OSThreadHost* host = thread->host;
  if (!host || host->started) return 0;
  host->started = true;
  s_liveThreads.fetch_add(1);
  if (pthread_create(&host->thread, nullptr, threadEntry, thread) != 0) {
    s_liveThreads.fetch_sub(1);
    host->started = false;
    return 0;
  }
  if (host->detached) pthread_detach(host->thread);
  return 1;
}

BOOL OSJoinThread(OSThread* thread, void** result) {
  OSThreadHost* host = thread->host;
  if (!host || !host->started || host->detached) return 0;
  pthread_join(host->thread, nullptr);
  if (result) *result = thread->result;
  std::free(host);
  thread->host = nullptr;
  return 1;
}

BOOL OSIsThreadTerminated(OSThread* thread) { return thread->state == OS_THREAD_STATE_MORIBUND; }

void OSDetachThread(OSThread* thread) {
  OSThreadHost* host = thread->host;
  if (!host || host->detached) return;
  host->detached = true;
  if (host->started) pthread_detach(host->thread);
}

OSThread* OSGetCurrentThread() { return t_current ? t_current : &mainThread(); }
void OSYieldThread() { sched_yield(); }
int32_t OSGetThreadPriority(OSThread* thread) { return thread->priority; }

BOOL OSSetThreadPriority(OSThread* thread, int32_t priority) {
  if (priority < 0 || priority > 31) return 0;
  thread->priority = priority;
  return 1;
}

int32_t OSCheckActiveThreads() { return s_liveThreads.load(); }

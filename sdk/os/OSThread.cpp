// Mutexes and threads on host threads. Priorities are recorded, not enforced.
#include "sdk/os/OS.h"
#include "sdk/os/OSHost.h"

#include <atomic>
#include <pthread.h>
#include <sched.h>

namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(OSMutex::opaque), "OSMutex too small");
static_assert(sizeof(pthread_t) <= sizeof(OSThread::nativeThread), "OSThread too small");

pthread_t nativeOf(const OSThread* thread) { return static_cast<pthread_t>(thread->nativeThread); }

pthread_mutex_t* native(OSMutex* mutex) { return reinterpret_cast<pthread_mutex_t*>(mutex->opaque); }

thread_local OSThread* t_current = nullptr;
std::atomic<int32_t> s_liveThreads{1};  // the main thread

OSThread& mainThread() {
  static OSThread s_main{0, true, true, 16, nullptr, nullptr, nullptr, nullptr, 0, OS_THREAD_STATE_RUNNING};
  return s_main;
}

void setState(OSThread* thread, int state) { __atomic_store_n(&thread->state, state, __ATOMIC_RELEASE); }

void* threadEntry(void* argument) {
  OSThread* thread = static_cast<OSThread*>(argument);
  t_current = thread;
  setState(thread, OS_THREAD_STATE_RUNNING);
  thread->result = thread->func(thread->param);
  void* result = thread->result;
  s_liveThreads.fetch_sub(1);
  // Last touch of the record: whoever sees it ended may reuse the record and free the
  // stack, and everything the thread did before is visible to them.
  setState(thread, OS_THREAD_STATE_MORIBUND);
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
  *thread = OSThread{0, false, (attr & 1) != 0, priority, func, param, nullptr, stack, stackSize,
                     OS_THREAD_STATE_READY};
  return 1;
}

int32_t OSResumeThread(OSThread* thread) {
  if (thread->started) return 0;
  // Decided before the thread exists: a short thread may end before pthread_create returns.
  bool detached = thread->detached;
  thread->started = true;
  s_liveThreads.fetch_add(1);
  pthread_t native;
  if (pthread_create(&native, nullptr, threadEntry, thread) != 0) {
    s_liveThreads.fetch_sub(1);
    thread->started = false;
    return 0;
  }
  if (detached)
    pthread_detach(native);
  else
    thread->nativeThread = static_cast<uint64_t>(native);
  return 1;
}

BOOL OSJoinThread(OSThread* thread, void** result) {
  if (!thread->started || thread->detached) return 0;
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

bool OSHostOnCreatedThread() { return t_current != nullptr; }
void OSYieldThread() { sched_yield(); }
int32_t OSGetThreadPriority(OSThread* thread) { return thread->priority; }

BOOL OSSetThreadPriority(OSThread* thread, int32_t priority) {
  if (priority < 0 || priority > 31) return 0;
  thread->priority = priority;
  return 1;
}

int32_t OSCheckActiveThreads() { return s_liveThreads.load(); }

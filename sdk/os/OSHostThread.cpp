/*
 * Starts host threads through a handshake that holds the starter until the new thread has copied
 * its arguments, and keeps a table of workers for three fork handlers to walk. Before a fork,
 * every registered worker's lock is taken with none of them busy; afterwards parent and child each
 * release their copies. Registration takes no lock, so calls to it must not overlap one another or
 * a fork.
 */
#include "sdk/os/OSHostThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sched.h>

namespace {

struct SHostStart {
  void* (*pfnEntry)(void*);
  void* poArgument;
  std::atomic<bool> bRunning{false};
};

void* hostStartEntry(void* argument) {
  SHostStart* start = static_cast<SHostStart*>(argument);
  void* (*entry)(void*) = start->pfnEntry;
  void* entryArgument = start->poArgument;
  // The record lives on the starting thread's stack, which may be gone once it is told.
  start->bRunning.store(true, std::memory_order_release);
  return entry(entryArgument);
}

}  // namespace

bool OSHostStartThread(pthread_t* thread, void* (*entry)(void*), void* argument, bool detached) {
  SHostStart start;
  start.pfnEntry = entry;
  start.poArgument = argument;
  if (pthread_create(thread, nullptr, hostStartEntry, &start) != 0) return false;
  // The thread is created joinable, so its handle stays valid here even if the entry has already
  // returned.
  if (detached) pthread_detach(*thread);
  while (!start.bRunning.load(std::memory_order_acquire)) sched_yield();
  return true;
}

namespace {

const int kMaxGuardedWorkers = 4;
const SOSHostWorker* s_guardedWorkers[kMaxGuardedWorkers];
int s_guardedWorkerCount = 0;

// Every worker's lock held, each worker idle. A busy one is waited for holding no other
// worker's lock, as its work may take one (a callback reading the flash in a disc read).
void lockWorkersForFork() {
  // Each pass starts again from index 0, since another worker may have turned busy during the
  // wait. With three workers and the second busy, locked reaches 2, both locks are released and
  // only the second is waited for.
  for (;;) {
    const SOSHostWorker* busy = nullptr;
    int locked = 0;
    while (locked < s_guardedWorkerCount && busy == nullptr) {
      const SOSHostWorker* worker = s_guardedWorkers[locked++];
      worker->poLock->lock();
      if (*worker->pbBusy) busy = worker;
    }
    if (busy == nullptr) return;
    while (locked > 0) s_guardedWorkers[--locked]->poLock->unlock();
    std::unique_lock<std::mutex> lock(*busy->poLock);
    busy->poChanged->wait(lock, [busy] { return !*busy->pbBusy; });
  }
}

void unlockWorkersInParent() {
  for (int i = s_guardedWorkerCount - 1; i >= 0; --i) s_guardedWorkers[i]->poLock->unlock();
}

void unlockWorkersInChild() {
  for (int i = s_guardedWorkerCount - 1; i >= 0; --i) {
    const SOSHostWorker* worker = s_guardedWorkers[i];
    // Must precede the unlock, so that no thread of the child can use the inherited condition.
    new (worker->poChanged) std::condition_variable;
    *worker->pbStarted = false;
    worker->poLock->unlock();
  }
}

}  // namespace

bool OSHostGuardWorkerAcrossForks(const SOSHostWorker* worker) {
  if (s_guardedWorkerCount == kMaxGuardedWorkers) {
    std::fprintf(stderr, "OS: more than %d host workers to guard across forks\n", kMaxGuardedWorkers);
    std::abort();
  }
  // Registered with the first worker only: pthread_atfork adds handlers on every call, and a
  // second set would lock each mutex twice in one fork.
  if (s_guardedWorkerCount == 0) pthread_atfork(lockWorkersForFork, unlockWorkersInParent, unlockWorkersInChild);
  s_guardedWorkers[s_guardedWorkerCount++] = worker;
  return true;
}

void OSHostStartWorker(void* (*entry)(void*), const char* szWhat) {
  pthread_t worker;
  if (OSHostStartThread(&worker, entry, nullptr, true)) return;
  std::fprintf(stderr, "%s: the host would not start its thread\n", szWhat);
  std::abort();
}

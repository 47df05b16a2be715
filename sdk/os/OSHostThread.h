// Host threads of the stand-ins' own (the disc's and the flash memory's workers, the
// rasteriser's fill threads, the picture writers, the sound kit's thread), started and
// guarded so that a fork of the program (a death test's child) finds none of them in the
// middle of its work.
#pragma once

#include <condition_variable>
#include <mutex>
#include <pthread.h>

// Starts a host thread (detached when asked) and returns once it runs its entry. A new
// thread's first steps take the sanitizers' allocator locks: a fork made meanwhile would
// inherit them held by a thread it does not have, and hang at its first allocation. False
// when the host will not start it.
bool OSHostStartThread(pthread_t* thread, void* (*entry)(void*), void* argument, bool detached);

// A stand-in's worker thread, started on demand, that waits on a condition under a lock and
// works without the lock while *busy is set, telling the condition when it clears it. A
// fork waits for it to be out of its work, which allocates as it goes. The child has no
// worker (*started is cleared: the next request starts one), and the parent's worker
// waiting on the condition would be a waiter the child's copy counts for good: the child
// makes the condition anew. Up to four; the records live for the process.
struct SOSHostWorker {
  std::mutex* poLock;
  std::condition_variable* poChanged;  // never destroyed: made anew in place in a child
  const bool* pbBusy;
  bool* pbStarted;
};
// Guards the worker across forks; true, so that a stand-in can guard its worker as it
// defines a constant.
bool OSHostGuardWorkerAcrossForks(const SOSHostWorker* worker);
// Starts a guarded worker's thread, detached. A host that will not start it ends the
// program, naming what the worker is: the stand-in cannot do its work without it.
void OSHostStartWorker(void* (*entry)(void*), const char* szWhat);

#include "sdk/gx/GXFillThreads.h"

#include "sdk/os/OSHostThread.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <sched.h>

namespace gxraster {

namespace {

int processorsToRunOn() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int count = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return count < 1 ? 1 : count > kMaxFillThreads ? kMaxFillThreads : count;
}

class CFillPool;
CFillPool& fillPool();

// The workers wait for a round of jobs, take indices from one counter until none are left,
// and report when they leave it. A worker out of a round watches for the next one a short
// while before it sleeps: rounds follow each other closely while a frame is filled, and
// waking a sleeping thread is a system call, slow to be answered in a virtual machine, so
// the next round starts on every thread at once. A round opened while some sleep wakes
// them all with one call.
//
// The queued commands are run by a thread of their own, the conductor, which asks for the
// rounds of the fill as the drawing thread did: the drawing thread queues them and goes on.
// Plain host primitives: a forked child (a death test) makes them anew, as it inherits them
// in whatever state the parent's threads had them, and has no workers and no conductor until
// its first round; every queued command has run before the fork.
class CFillPool {
 public:
  CFillPool() {
    initPrimitives();
    pthread_atfork([] {
                     CFillPool& pool = fillPool();
                     pool.waitFor(0);
                     pthread_mutex_lock(&pool.m_oAsking);
                     pthread_mutex_lock(&pool.m_oMutex);
                     pthread_mutex_lock(&pool.m_oQueueMutex);
                   },
                   [] {
                     CFillPool& pool = fillPool();
                     pthread_mutex_unlock(&pool.m_oQueueMutex);
                     pthread_mutex_unlock(&pool.m_oMutex);
                     pthread_mutex_unlock(&pool.m_oAsking);
                   },
                   [] {
                     CFillPool& pool = fillPool();
                     pool.initPrimitives();
                     pool.m_nStarted = 0;
                     pool.m_nActive.store(0);
                     pool.m_nOpenRound.store(0);
                     pool.m_nSleeping = 0;
                     pool.m_bAskerWaits = false;
                     pool.m_bStopping = false;
                     pool.m_bConductor = false;
                     pool.m_bConductorWaits = false;
                     pool.m_nRanWaiters = 0;
                   });
  }
  ~CFillPool() { stop(); }

  int threads() {
    if (m_nWanted == 0) m_nWanted = processorsToRunOn();
    return m_nWanted;
  }

  void setThreads(int threads) {
    stop();
    m_nWanted = threads < 1 ? 1 : threads > kMaxFillThreads ? kMaxFillThreads : threads;
  }

  // One asking thread at a time hands out a round and takes its share of it. One that will
  // not wait for another's round runs its jobs alone instead.
  void run(int count, FillJob job, void* context, bool waitForRound = true) {
    if (count <= 0) return;
    if (!waitForRound && (count == 1 || pthread_mutex_trylock(&m_oAsking) != 0)) {
      for (int i = 0; i < count; ++i) job(i, 0, context);
      return;
    }
    if (waitForRound) pthread_mutex_lock(&m_oAsking);
    if (threads() > 1 && count > 1) start();
    if (m_nStarted == 0 || count == 1) {
      for (int i = 0; i < count; ++i) job(i, 0, context);
    } else {
      begin(count, job, context);
      // The asking thread is in the round from its start, the workers only once they have
      // woken: were it to take jobs until none are left, it would fill most of a short
      // round alone. It takes its share and leaves the rest to them.
      const int threads = m_nStarted + 1;
      takeJobs(0, job, context, count, (count + threads - 1) / threads);
      waitUntil([this, count] { return m_nFinished.load() >= count; });
      // Closed: a worker that has not joined by now stays out; those in it are waited for.
      m_nOpenRound.store(0);
      waitUntil([this] { return m_nActive.load() == 0; });
    }
    pthread_mutex_unlock(&m_oAsking);
  }

  uint64_t queue(FillCommand command, const void* context, int bytes) {
    if (bytes < 0 || bytes > kFillCommandBytes) std::abort();
    // In order on the one thread, or where the host will not start the conductor.
    if (threads() == 1) return runAtOnce(command, context, bytes);
    pthread_mutex_lock(&m_oQueueMutex);
    if (!m_bConductor) startConductor();
    if (!m_bConductor) {
      pthread_mutex_unlock(&m_oQueueMutex);
      return runAtOnce(command, context, bytes);
    }
    while (m_nQueued - m_nRan.load(std::memory_order_relaxed) >= kQueueSlots) {
      ++m_nRanWaiters;
      pthread_cond_wait(&m_oRanCond, &m_oQueueMutex);
      --m_nRanWaiters;
    }
    SQueued& slot = m_aoQueue[m_nQueued % kQueueSlots];
    slot.pfnCommand = command;
    if (bytes > 0) memcpy(slot.acContext, context, size_t(bytes));
    const uint64_t ticket = ++m_nQueued;
    if (m_bConductorWaits) pthread_cond_signal(&m_oQueuedCond);
    pthread_mutex_unlock(&m_oQueueMutex);
    return ticket;
  }

  // Nothing is queued meanwhile: the conductor is stopped or was never started.
  uint64_t runAtOnce(FillCommand command, const void* context, int bytes) {
    alignas(16) unsigned char copy[kFillCommandBytes];
    if (bytes > 0) memcpy(copy, context, size_t(bytes));
    const uint64_t ticket = ++m_nQueued;
    command(copy);
    m_nRan.store(ticket, std::memory_order_release);
    return ticket;
  }

  bool ran(uint64_t ticket) const { return m_nRan.load(std::memory_order_acquire) >= ticket; }

  void waitFor(uint64_t ticket) {
    if (ticket == 0) ticket = m_nQueued;
    if (ran(ticket)) return;
    pthread_mutex_lock(&m_oQueueMutex);
    while (m_nRan.load(std::memory_order_acquire) < ticket) {
      ++m_nRanWaiters;
      pthread_cond_wait(&m_oRanCond, &m_oQueueMutex);
      --m_nRanWaiters;
    }
    pthread_mutex_unlock(&m_oQueueMutex);
  }

 private:
  static const uint64_t kQueueSlots = 64;
  struct SQueued {
    FillCommand pfnCommand;
    alignas(16) unsigned char acContext[kFillCommandBytes];
  };

  // How long a thread watches for what it waits for before it sleeps: some tens of
  // microseconds, about what a wake-up costs.
  static const int kSpins = 2000;
  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  // Hands a round to the workers (the asking lock held): the job, then the round opened.
  void begin(int count, FillJob job, void* context) {
    m_pfnJob = job;
    m_poContext = context;
    m_nCount = count;
    m_nNext.store(0, std::memory_order_relaxed);
    m_nFinished.store(0, std::memory_order_relaxed);
    m_nOpenRound.store(++m_nRound);
    pthread_mutex_lock(&m_oMutex);
    if (m_nSleeping > 0) pthread_cond_broadcast(&m_oWork);
    pthread_mutex_unlock(&m_oMutex);
  }

  void initPrimitives() {
    pthread_mutex_init(&m_oAsking, nullptr);
    pthread_mutex_init(&m_oMutex, nullptr);
    pthread_cond_init(&m_oWork, nullptr);
    pthread_cond_init(&m_oDone, nullptr);
    pthread_mutex_init(&m_oQueueMutex, nullptr);
    pthread_cond_init(&m_oQueuedCond, nullptr);
    pthread_cond_init(&m_oRanCond, nullptr);
  }

  // Jobs from the round's counter, at most most of them; the one that finishes the round's
  // last job tells the asking thread.
  void takeJobs(int thread, FillJob job, void* context, int count, int most) {
    for (int taken = 0; taken < most; ++taken) {
      const int i = m_nNext.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) break;
      job(i, thread, context);
      if (m_nFinished.fetch_add(1) + 1 == count) tellAsker();
    }
  }

  void tellAsker() {
    pthread_mutex_lock(&m_oMutex);
    if (m_bAskerWaits) pthread_cond_signal(&m_oDone);
    pthread_mutex_unlock(&m_oMutex);
  }

  // The asking thread watches a short while for what it waits for, then sleeps until a
  // worker tells it.
  template <typename Done>
  void waitUntil(Done done) {
    for (int spin = 0; spin < kSpins && !done(); ++spin) pause();
    if (done()) return;
    pthread_mutex_lock(&m_oMutex);
    m_bAskerWaits = true;
    while (!done()) pthread_cond_wait(&m_oDone, &m_oMutex);
    m_bAskerWaits = false;
    pthread_mutex_unlock(&m_oMutex);
  }

  // The workers the wanted count asks for, beside the asking thread; fewer when the host
  // will not start more (the asking thread then does a larger share).
  void start() {
    while (m_nStarted + 1 < m_nWanted) {
      const intptr_t thread = m_nStarted + 1;
      if (!OSHostStartThread(&m_aoThread[m_nStarted], &CFillPool::entry, reinterpret_cast<void*>(thread), false)) {
        break;
      }
      ++m_nStarted;
    }
  }

  // The queue's lock held; where the host will not start it, the commands run at once.
  void startConductor() {
    m_bConductorStopping = false;
    m_bConductor = OSHostStartThread(&m_oConductor, &CFillPool::conductorEntry, this, false);
  }

  // Every queued command run, then the conductor and the workers stopped.
  void stop() {
    waitFor(0);
    pthread_mutex_lock(&m_oQueueMutex);
    const bool conductor = m_bConductor;
    m_bConductorStopping = true;
    pthread_cond_signal(&m_oQueuedCond);
    pthread_mutex_unlock(&m_oQueueMutex);
    if (conductor) pthread_join(m_oConductor, nullptr);
    m_bConductor = false;
    pthread_mutex_lock(&m_oMutex);
    m_bStopping = true;
    m_bStopWatch.store(true);
    pthread_cond_broadcast(&m_oWork);
    pthread_mutex_unlock(&m_oMutex);
    for (int i = 0; i < m_nStarted; ++i) pthread_join(m_aoThread[i], nullptr);
    m_nStarted = 0;
    m_bStopping = false;
    m_bStopWatch.store(false);
  }

  static void* entry(void* thread) {
    fillPool().work(static_cast<int>(reinterpret_cast<intptr_t>(thread)));
    return nullptr;
  }

  static void* conductorEntry(void* pool) {
    static_cast<CFillPool*>(pool)->conduct();
    return nullptr;
  }

  // Runs the queued commands in order; a slot is the queuing thread's again once it has run.
  void conduct() {
    pthread_mutex_lock(&m_oQueueMutex);
    for (;;) {
      while (m_nRan.load(std::memory_order_relaxed) == m_nQueued && !m_bConductorStopping) {
        m_bConductorWaits = true;
        pthread_cond_wait(&m_oQueuedCond, &m_oQueueMutex);
        m_bConductorWaits = false;
      }
      const uint64_t next = m_nRan.load(std::memory_order_relaxed);
      if (next == m_nQueued) break;
      SQueued& slot = m_aoQueue[next % kQueueSlots];
      pthread_mutex_unlock(&m_oQueueMutex);
      slot.pfnCommand(slot.acContext);
      pthread_mutex_lock(&m_oQueueMutex);
      m_nRan.store(next + 1, std::memory_order_release);
      if (m_nRanWaiters > 0) pthread_cond_broadcast(&m_oRanCond);
    }
    pthread_mutex_unlock(&m_oQueueMutex);
  }

  // A worker joins each open round it has not been in. It counts itself in before it looks
  // at the round again, and the asking thread closes the round before it counts the workers
  // in it: either the worker sees the round closed and leaves it, or it is waited for.
  void work(int thread) {
    uint64_t seen = 0;
    for (;;) {
      uint64_t round = m_nOpenRound.load();
      for (int spin = 0; spin < kSpins && (round == 0 || round == seen) && !m_bStopWatch.load(); ++spin) {
        pause();
        round = m_nOpenRound.load();
      }
      if (round == 0 || round == seen) {
        pthread_mutex_lock(&m_oMutex);
        ++m_nSleeping;
        while (((round = m_nOpenRound.load()) == 0 || round == seen) && !m_bStopping) {
          pthread_cond_wait(&m_oWork, &m_oMutex);
        }
        --m_nSleeping;
        const bool stopping = m_bStopping;
        pthread_mutex_unlock(&m_oMutex);
        if (stopping) break;
      }
      m_nActive.fetch_add(1);
      if (m_nOpenRound.load() == round) {
        seen = round;
        takeJobs(thread, m_pfnJob, m_poContext, m_nCount, m_nCount);
      }
      if (m_nActive.fetch_sub(1) == 1) tellAsker();
    }
  }

  pthread_mutex_t m_oAsking;  // held by the thread whose round runs
  pthread_mutex_t m_oMutex;
  pthread_cond_t m_oWork;  // a round was handed out, a worker is to join it, or all are to stop
  pthread_cond_t m_oDone;  // the last worker in the round left it
  pthread_t m_aoThread[kMaxFillThreads] = {};
  int m_nStarted = 0;
  int m_nWanted = 0;  // 0 until first asked
  uint64_t m_nRound = 0;                 // rounds handed out (the asking thread's)
  std::atomic<uint64_t> m_nOpenRound{0};  // the round workers may join; 0 while none is open
  std::atomic<int> m_nActive{0};          // workers counted in a round
  int m_nSleeping = 0;                    // workers asleep on m_oWork (under the mutex)
  bool m_bAskerWaits = false;             // the asking thread sleeps on m_oDone (under the mutex)
  bool m_bStopping = false;
  std::atomic<bool> m_bStopWatch{false};  // m_bStopping, for the workers watching
  FillJob m_pfnJob = nullptr;
  void* m_poContext = nullptr;
  int m_nCount = 0;
  std::atomic<int> m_nNext{0};
  std::atomic<int> m_nFinished{0};  // jobs of the round done

  // The queue: commands m_nRan to m_nQueued - 1 wait in their slots (the one at m_nRan
  // while it runs).
  pthread_mutex_t m_oQueueMutex;
  pthread_cond_t m_oQueuedCond;  // a command was queued, or the conductor is to stop
  pthread_cond_t m_oRanCond;     // a command has run
  pthread_t m_oConductor = {};
  bool m_bConductor = false;
  bool m_bConductorStopping = false;
  bool m_bConductorWaits = false;
  int m_nRanWaiters = 0;
  uint64_t m_nQueued = 0;  // written by the queuing thread alone
  std::atomic<uint64_t> m_nRan{0};
  SQueued m_aoQueue[kQueueSlots];
};

CFillPool& fillPool() {
  static CFillPool s_oPool;
  return s_oPool;
}

}  // namespace

void runFillJobs(int count, FillJob job, void* context) { fillPool().run(count, job, context); }

void runFillJobsUnlessBusy(int count, FillJob job, void* context) { fillPool().run(count, job, context, false); }

uint64_t queueFill(FillCommand command, const void* context, int bytes) {
  return fillPool().queue(command, context, bytes);
}

bool fillRan(uint64_t ticket) { return fillPool().ran(ticket); }

void waitForFill(uint64_t ticket) { fillPool().waitFor(ticket); }

int fillThreads() { return fillPool().threads(); }

void setFillThreads(int threads) { fillPool().setThreads(threads); }

}  // namespace gxraster

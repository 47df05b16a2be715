#include "sdk/gx/GXFillThreads.h"

#include <atomic>
#include <cstdint>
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
// and report the round done. Plain host primitives: a forked child (a death test) makes them
// anew, as it inherits them in whatever state the parent's threads had them, and has no
// workers until its first round.
class CFillPool {
 public:
  CFillPool() {
    initPrimitives();
    pthread_atfork([] { pthread_mutex_lock(&fillPool().m_oMutex); },
                   [] { pthread_mutex_unlock(&fillPool().m_oMutex); },
                   [] {
                     CFillPool& pool = fillPool();
                     pool.initPrimitives();
                     pool.m_nStarted = 0;
                     pool.m_nBusy = 0;
                     pool.m_bStopping = false;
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

  void run(int count, FillJob job, void* context) {
    if (count <= 0) return;
    if (threads() == 1 || count == 1) {
      for (int i = 0; i < count; ++i) job(i, 0, context);
      return;
    }
    start();
    pthread_mutex_lock(&m_oMutex);
    m_pfnJob = job;
    m_poContext = context;
    m_nCount = count;
    m_nNext.store(0, std::memory_order_relaxed);
    m_nBusy = m_nStarted;
    ++m_nRound;
    pthread_cond_broadcast(&m_oWork);
    pthread_mutex_unlock(&m_oMutex);
    takeJobs(0, job, context, count);
    pthread_mutex_lock(&m_oMutex);
    while (m_nBusy > 0) pthread_cond_wait(&m_oDone, &m_oMutex);
    pthread_mutex_unlock(&m_oMutex);
  }

 private:
  void initPrimitives() {
    pthread_mutex_init(&m_oMutex, nullptr);
    pthread_cond_init(&m_oWork, nullptr);
    pthread_cond_init(&m_oDone, nullptr);
  }

  void takeJobs(int thread, FillJob job, void* context, int count) {
    for (int i = m_nNext.fetch_add(1, std::memory_order_relaxed); i < count;
         i = m_nNext.fetch_add(1, std::memory_order_relaxed)) {
      job(i, thread, context);
    }
  }

  // The workers the wanted count asks for, beside the asking thread; fewer when the host
  // will not start more (the asking thread then does a larger share).
  void start() {
    // A new worker waits for the rounds after this one, even when it first looks after
    // the next is handed out.
    m_nRoundAtStart = m_nRound;
    while (m_nStarted + 1 < m_nWanted) {
      const intptr_t thread = m_nStarted + 1;
      if (pthread_create(&m_aoThread[m_nStarted], nullptr, &CFillPool::entry, reinterpret_cast<void*>(thread)) != 0) {
        break;
      }
      ++m_nStarted;
    }
  }

  void stop() {
    pthread_mutex_lock(&m_oMutex);
    m_bStopping = true;
    pthread_cond_broadcast(&m_oWork);
    pthread_mutex_unlock(&m_oMutex);
    for (int i = 0; i < m_nStarted; ++i) pthread_join(m_aoThread[i], nullptr);
    m_nStarted = 0;
    m_bStopping = false;
  }

  static void* entry(void* thread) {
    fillPool().work(static_cast<int>(reinterpret_cast<intptr_t>(thread)));
    return nullptr;
  }

  void work(int thread) {
    pthread_mutex_lock(&m_oMutex);
    uint64_t seen = m_nRoundAtStart;
    for (;;) {
      while (m_nRound == seen && !m_bStopping) pthread_cond_wait(&m_oWork, &m_oMutex);
      if (m_bStopping) break;
      seen = m_nRound;
      const FillJob job = m_pfnJob;
      void* const context = m_poContext;
      const int count = m_nCount;
      pthread_mutex_unlock(&m_oMutex);
      takeJobs(thread, job, context, count);
      pthread_mutex_lock(&m_oMutex);
      if (--m_nBusy == 0) pthread_cond_signal(&m_oDone);
    }
    pthread_mutex_unlock(&m_oMutex);
  }

  pthread_mutex_t m_oMutex;
  pthread_cond_t m_oWork;  // a round was handed out, or the workers are to stop
  pthread_cond_t m_oDone;  // the last worker of a round is done
  pthread_t m_aoThread[kMaxFillThreads] = {};
  int m_nStarted = 0;
  int m_nWanted = 0;  // 0 until first asked
  uint64_t m_nRound = 0;
  uint64_t m_nRoundAtStart = 0;
  int m_nBusy = 0;  // workers still in the current round
  bool m_bStopping = false;
  FillJob m_pfnJob = nullptr;
  void* m_poContext = nullptr;
  int m_nCount = 0;
  std::atomic<int> m_nNext{0};
};

CFillPool& fillPool() {
  static CFillPool s_oPool;
  return s_oPool;
}

}  // namespace

void runFillJobs(int count, FillJob job, void* context) { fillPool().run(count, job, context); }

int fillThreads() { return fillPool().threads(); }

void setFillThreads(int threads) { fillPool().setThreads(threads); }

}  // namespace gxraster

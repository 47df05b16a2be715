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
// and report when they leave it. A round wakes one worker, and each worker that joins wakes
// the next while jobs are left for it: waking is a system call, and the thread that hands
// out the rounds (the drawing thread) would otherwise pay one for every worker, many times
// a frame. Plain host primitives: a forked child (a death test) makes them anew, as it
// inherits them in whatever state the parent's threads had them, and has no workers until
// its first round.
class CFillPool {
 public:
  CFillPool() {
    initPrimitives();
    // A child has no workers to finish a round begun before the fork: it is finished first.
    pthread_atfork([] {
                     CFillPool& pool = fillPool();
                     pool.finish();
                     pthread_mutex_lock(&pool.m_oMutex);
                   },
                   [] { pthread_mutex_unlock(&fillPool().m_oMutex); },
                   [] {
                     CFillPool& pool = fillPool();
                     pool.initPrimitives();
                     pool.m_nStarted = 0;
                     pool.m_nActive = 0;
                     pool.m_nToWake = 0;
                     pool.m_bOpen = false;
                     pool.m_bStopping = false;
                     pool.m_bRunning = false;
                   });
  }
  ~CFillPool() {
    finish();
    stop();
  }

  int threads() {
    if (m_nWanted == 0) m_nWanted = processorsToRunOn();
    return m_nWanted;
  }

  void setThreads(int threads) {
    finish();
    stop();
    m_nWanted = threads < 1 ? 1 : threads > kMaxFillThreads ? kMaxFillThreads : threads;
  }

  void run(int count, FillJob job, void* context) {
    begin(count, job, context, false);
    finish();
  }

  void runLater(int count, FillJob job, void* context) { begin(count, job, context, true); }

  // Whether a round begun with runLater has jobs untaken or a worker still in them.
  bool busy() const {
    return m_bRunning && (m_nNext.load(std::memory_order_relaxed) < m_nCount ||
                          m_nWorking.load(std::memory_order_relaxed) > 0);
  }

  // The asking thread takes the jobs the workers have not, closes the round to workers
  // still waking, and waits for those in it.
  void finish() {
    if (!m_bRunning) return;
    m_bRunning = false;
    takeJobs(0, m_pfnJob, m_poContext, m_nCount);
    pthread_mutex_lock(&m_oMutex);
    m_bOpen = false;
    while (m_nActive > 0) pthread_cond_wait(&m_oDone, &m_oMutex);
    pthread_mutex_unlock(&m_oMutex);
  }

 private:
  // Hands a round to the workers, or does it at once where there are none.
  void begin(int count, FillJob job, void* context, bool later) {
    finish();
    if (count <= 0) return;
    if (threads() > 1 && count > 1) start();
    if (m_nStarted == 0 || count == 1) {
      for (int i = 0; i < count; ++i) job(i, 0, context);
      return;
    }
    const int helpers = later ? count : count - 1;
    pthread_mutex_lock(&m_oMutex);
    m_pfnJob = job;
    m_poContext = context;
    m_nCount = count;
    m_nNext.store(0, std::memory_order_relaxed);
    ++m_nRound;
    m_bOpen = true;
    m_nToWake = (helpers < m_nStarted ? helpers : m_nStarted) - 1;
    pthread_cond_signal(&m_oWork);
    pthread_mutex_unlock(&m_oMutex);
    m_bRunning = true;
  }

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

  // A worker joins each open round it has not been in (a new worker only those handed out
  // after it started).
  void work(int thread) {
    pthread_mutex_lock(&m_oMutex);
    uint64_t seen = m_nRound;
    for (;;) {
      while ((m_nRound == seen || !m_bOpen) && !m_bStopping) pthread_cond_wait(&m_oWork, &m_oMutex);
      if (m_bStopping) break;
      seen = m_nRound;
      const FillJob job = m_pfnJob;
      void* const context = m_poContext;
      const int count = m_nCount;
      ++m_nActive;
      if (m_nToWake > 0 && m_nNext.load(std::memory_order_relaxed) < count) {
        --m_nToWake;
        pthread_cond_signal(&m_oWork);
      }
      m_nWorking.fetch_add(1, std::memory_order_relaxed);
      pthread_mutex_unlock(&m_oMutex);
      takeJobs(thread, job, context, count);
      m_nWorking.fetch_sub(1, std::memory_order_relaxed);
      pthread_mutex_lock(&m_oMutex);
      if (--m_nActive == 0) pthread_cond_signal(&m_oDone);
    }
    pthread_mutex_unlock(&m_oMutex);
  }

  pthread_mutex_t m_oMutex;
  pthread_cond_t m_oWork;  // a round was handed out, a worker is to join it, or all are to stop
  pthread_cond_t m_oDone;  // the last worker in the round left it
  pthread_t m_aoThread[kMaxFillThreads] = {};
  int m_nStarted = 0;
  int m_nWanted = 0;  // 0 until first asked
  uint64_t m_nRound = 0;
  bool m_bOpen = false;  // workers may still join the current round
  int m_nActive = 0;     // workers in the current round
  int m_nToWake = 0;     // workers still to be woken for it
  bool m_bStopping = false;
  bool m_bRunning = false;  // a round was handed out and the asking thread has not finished it
  FillJob m_pfnJob = nullptr;
  void* m_poContext = nullptr;
  int m_nCount = 0;
  std::atomic<int> m_nNext{0};
  std::atomic<int> m_nWorking{0};  // workers taking jobs (read without the mutex by busy)
};

CFillPool& fillPool() {
  static CFillPool s_oPool;
  return s_oPool;
}

}  // namespace

void runFillJobs(int count, FillJob job, void* context) { fillPool().run(count, job, context); }

void startFillJobs(int count, FillJob job, void* context) { fillPool().runLater(count, job, context); }

void finishFillJobs() { fillPool().finish(); }

bool fillJobsBusy() { return fillPool().busy(); }

int fillThreads() { return fillPool().threads(); }

void setFillThreads(int threads) { fillPool().setThreads(threads); }

}  // namespace gxraster

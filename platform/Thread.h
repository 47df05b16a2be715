// The engine's own threads, run from a fixed table of eight slots, and thin wrappers for
// the operating system's mutexes, sleeping and the current thread.
//
// A thread's stack comes from the second memory bank. A slot stays taken after its thread
// ends until the next idle check, which frees the stack; only then can it be reused.
#pragma once

#include "sdk/os/OS.h"

#include <atomic>
#include <cstdint>

enum EThreadPriority : int {
  kThreadPriorityLow = 0,
  kThreadPriorityNormal = 1,
  kThreadPriorityHigh = 2,
  kThreadPriorityHighest = 3,
};

// Start settings of one thread. The creator may drop the record as soon as createThread
// returns: the new thread has copied what it needs by then.
struct SCreateThreadInfo {
  int (*m_poFunction)(void*);
  void* m_poArgument;
  int m_nStackSize;  // bytes; 0 or less means 16 KB
  char m_szName[32];
  EThreadPriority m_ePriority;
  uint32_t m_nFlags;  // not read by the thread table

  // Clears the record; priority class 1.
  void setDefaults();
};

// One slot of the table. Free exactly when m_poStack is null.
struct SThreadData {
  OSThread m_oThread;
  void* m_poStack;
  // Set from creation until the new thread has read its start data.
  std::atomic<const SCreateThreadInfo*> m_poStartInfo;
};

const int kMaxThreads = 8;
extern SThreadData threadList[kMaxThreads];

// Starts a thread in the first free slot and returns the slot's thread. Fatal when no
// slot is free, when the stack cannot be had or when the thread cannot be created.
OSThread* createThread(const SCreateThreadInfo& info);
// Priority class 1, a 128 KB stack, no name.
OSThread* createThread(int (*function)(void*), void* argument);
// The entry of every thread started here; slot is its SThreadData.
void* wiiThreadFunc(void* slot);
// Nudges a running thread's priority around the normal one (17, 16, 15, 14 by class).
void setThreadPriority(void* thread, EThreadPriority priority);

// The idle work of every presented frame: polls the controllers, checks the thread list
// and frees the stacks of threads that have ended.
void idleCheck();

// A new recursive mutex from global new (null when memory is out); never destroyed.
void* createMutex();
// True once locked; false, doing nothing, for a null mutex.
bool lockMutex(void* mutex);
void unlockMutex(void* mutex);
OSThread* getCurrentThread();
void sleepThread(double seconds);

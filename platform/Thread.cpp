/*
 * Runs threads out of the fixed slot table and frees their stacks once they end. createThread
 * claims a slot by storing a stack in it, hands over the start record through m_poStartInfo and
 * waits; wiiThreadFunc, on the new thread, copies the record and clears that pointer, which lets
 * the creator go on. Slots of ended threads come back only through idleCheck, so without it the
 * table fills up after eight threads.
 */
#include "platform/Thread.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "io/AsyncLoadManager.h"
#include "platform/input/ControllerReader.h"

#include <cstring>

SThreadData threadList[kMaxThreads];

namespace {

const int kDefaultStackSize = 0x4000;
const int kSimpleThreadStackSize = 0x20000;
const uint16_t kThreadAttrDetach = 1;
const OSTime kStartWaitTicks = 10;

// On the console a smaller number is a higher priority. Creation spreads the classes
// widely; a later change only nudges a running thread around the normal 16.
int creationPriority(EThreadPriority priority) {
  switch (priority) {
    case kThreadPriorityLow: return 24;
    case kThreadPriorityNormal: return 16;
    case kThreadPriorityHigh: return 8;
    case kThreadPriorityHighest: return 0;
  }
  return 16;
}

int runningPriority(EThreadPriority priority) {
  switch (priority) {
    case kThreadPriorityLow: return 17;
    case kThreadPriorityNormal: return 16;
    case kThreadPriorityHigh: return 15;
    case kThreadPriorityHighest: return 14;
  }
  return 16;
}

SThreadData* findFreeSlot() {
  for (SThreadData& slot : threadList)
    if (!slot.m_poStack) return &slot;
  return nullptr;
}

void freeEndedThreadStacks() {
  for (SThreadData& slot : threadList) {
    // The null test comes first because m_oThread means nothing in a slot without a stack. A
    // thread that has not terminated still runs on its stack, so its slot is left alone.
    if (!slot.m_poStack || !OSIsThreadTerminated(&slot.m_oThread)) continue;
    ourFree(slot.m_poStack);
    slot.m_poStack = nullptr;
  }
}

}  // namespace

void SCreateThreadInfo::setDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  m_ePriority = kThreadPriorityNormal;
}

OSThread* createThread(const SCreateThreadInfo& info) {
  SThreadData* slot = findFreeSlot();
  if (!slot) GTFO("No free threads! Incrase kMaxThreads in gcrun!");

  int stackSize = info.m_nStackSize > 0 ? info.m_nStackSize : kDefaultStackSize;
  char* stack = static_cast<char*>(ourMalloc2(stackSize));
  if (!stack) GTFO("Out of memory allocating stack for thread");
  slot->m_poStack = stack;
  // Must be set before the thread is resumed: wiiThreadFunc reads its start record from here.
  slot->m_poStartInfo.store(&info);

  // Stacks grow downward, so the thread gets the address just past the block: 0x4000 bytes at
  // 0x1000 start from 0x5000. The thread is created suspended and runs only from OSResumeThread
  // on.
  if (!OSCreateThread(&slot->m_oThread, wiiThreadFunc, slot, stack + stackSize, static_cast<uint32_t>(stackSize),
                      creationPriority(info.m_ePriority), kThreadAttrDetach))
    GTFO("Failed to create thread");
  OSResumeThread(&slot->m_oThread);

  // The caller's record usually lives on its stack: wait until the new thread has read it.
  while (slot->m_poStartInfo.load()) OSSleepTicks(kStartWaitTicks);
  return &slot->m_oThread;
}

OSThread* createThread(int (*function)(void*), void* argument) {
  SCreateThreadInfo info;
  info.setDefaults();
  info.m_poFunction = function;
  info.m_poArgument = argument;
  info.m_nStackSize = kSimpleThreadStackSize;
  return createThread(info);
}

void* wiiThreadFunc(void* slot) {
  SThreadData* data = static_cast<SThreadData*>(slot);
  const SCreateThreadInfo* info = data->m_poStartInfo.load();
  int (*function)(void*) = info->m_poFunction;
  void* argument = info->m_poArgument;
  // From here on the creator may return and its record may be gone, so both fields are copied
  // before this store.
  data->m_poStartInfo.store(nullptr);
  // The result is dropped: the thread is detached, so it cannot be joined to collect one.
  function(argument);
  return nullptr;
}

void setThreadPriority(void* thread, EThreadPriority priority) {
  if (!thread) return;
  OSSetThreadPriority(static_cast<OSThread*>(thread), runningPriority(priority));
}

void idleCheck() {
  pollControls();
  gAsyncLoadManager->process();
  OSCheckActiveThreads();
  freeEndedThreadStacks();
}

void* createMutex() {
  OSMutex* mutex = new OSMutex;
  if (mutex) OSInitMutex(mutex);
  return mutex;
}

bool lockMutex(void* mutex) {
  if (!mutex) return false;
  OSLockMutex(static_cast<OSMutex*>(mutex));
  return true;
}

void unlockMutex(void* mutex) {
  if (mutex) OSUnlockMutex(static_cast<OSMutex*>(mutex));
}

OSThread* getCurrentThread() { return OSGetCurrentThread(); }

void sleepThread(double seconds) {
  // A negative, not-a-number or enormous time has no tick count; converting it would be
  // undefined, so such a sleep returns at once or is cut to the longest one.
  double ticks = seconds * static_cast<double>(OS_TIMER_CLOCK);
  if (!(ticks >= 1.0)) return;
  // Lies below the signed 64-bit limit of about 9.22e18, so the conversion to OSTime cannot
  // overflow.
  const double kLongestSleep = 9.0e18;
  if (ticks > kLongestSleep) ticks = kLongestSleep;
  OSSleepTicks(static_cast<OSTime>(static_cast<uint64_t>(ticks)));
}

// The turns of the game's threads under the manual clock; see OSTurns.h.
//
// Host bookkeeping only: nothing here allocates, since the program's allocator is the
// game's own heap, whose lock is a mutex that reports back here.
#include "sdk/os/OSTurns.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>

namespace {

enum ETurnWait { kTurnFree, kTurnRunning, kTurnTimed, kTurnJoin, kTurnMutex };

struct STurnPlayer {
  std::atomic<uint64_t> nId{0};  // 0 while the slot is free; written under the lock
  ETurnWait eWait = kTurnFree;
  OSTime nWake = 0;
  uint64_t nOrder = 0;
  uint64_t nJoin = 0;
  const void* poMutex = nullptr;
  std::condition_variable oGo;
};

// More than the game's thread table holds.
const int kMaxTurnPlayers = 64;

// Never destroyed: a thread may still wait on them while the process ends.
struct STurnTable {
  std::mutex oLock;
  STurnPlayer aPlayers[kMaxTurnPlayers];
};
alignas(STurnTable) unsigned char s_turnTableStorage[sizeof(STurnTable)];
STurnTable& turnTable() {
  static STurnTable* s_table = new (s_turnTableStorage) STurnTable;
  return *s_table;
}

// Guarded by the table's lock. Player numbers are never reused: a number names one thread
// in one round of turns, and a thread whose turns ended finds its number gone.
STurnPlayer* s_running = nullptr;
bool s_turnsOn = false;
uint64_t s_nextPlayer = 1;
uint64_t s_nextOrder = 1;
std::atomic<int> s_mutexWaiters{0};
thread_local uint64_t t_player = 0;
thread_local STurnPlayer* t_slot = nullptr;
// Whether the turns are on, for the questions answered without the lock.
std::atomic<bool> s_turnsOnCopy{false};

STurnPlayer* findLocked(uint64_t id) {
  if (id == 0) return nullptr;
  for (STurnPlayer& player : turnTable().aPlayers)
    if (player.nId == id) return &player;
  return nullptr;
}

STurnPlayer* selfLocked() { return s_turnsOn ? findLocked(t_player) : nullptr; }

// Ready to run from when on; a player that may go on at once is ready from the clock's now.
void readyLocked(STurnPlayer* player, OSTime when) {
  player->eWait = kTurnTimed;
  player->nWake = when;
  player->nOrder = s_nextOrder++;
}

STurnPlayer* addLocked(std::unique_lock<std::mutex>& lock) {
  for (STurnPlayer& player : turnTable().aPlayers) {
    if (player.nId != 0) continue;
    player.nId = s_nextPlayer++;
    return &player;
  }
  lock.unlock();
  OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255}, "OS: too many threads take turns\n");
}

void freeLocked(STurnPlayer* player) {
  player->nId = 0;
  player->eWait = kTurnFree;
}

// Gives the turn to the waiting player whose wait ends first. When none can go on, every
// player waits for another: the game would hang on the console too, so it stops here.
void passTurnLocked(std::unique_lock<std::mutex>& lock) {
  STurnPlayer* next = nullptr;
  for (STurnPlayer& player : turnTable().aPlayers) {
    if (player.eWait != kTurnTimed) continue;
    if (!next || player.nWake < next->nWake || (player.nWake == next->nWake && player.nOrder < next->nOrder))
      next = &player;
  }
  s_running = next;
  if (!next) {
    lock.unlock();
    OSFatal(GXColor{255, 255, 255, 255}, GXColor{0, 0, 0, 255},
            "OS: every thread of the game waits for another one (a deadlock)\n");
  }
  next->eWait = kTurnRunning;
  osManualClockRaise(next->nWake);
  next->oGo.notify_one();
}

// Waits for the player's turn, or for the turns to end (it runs freely then).
void awaitTurnLocked(std::unique_lock<std::mutex>& lock, STurnPlayer* player, uint64_t id) {
  while (s_turnsOn && player->nId == id && s_running != player) player->oGo.wait(lock);
}

void waitLocked(std::unique_lock<std::mutex>& lock, STurnPlayer* self) {
  passTurnLocked(lock);
  awaitTurnLocked(lock, self, self->nId);
}

// A child made by fork has only the thread that forked: it alone plays on. That thread
// took the table's lock before the fork and lets go of it here, as its owner (a mutex made
// anew over a held one would still count as held to the race checker).
void turnsAfterFork() {
  STurnTable& table = turnTable();
  for (STurnPlayer& player : table.aPlayers) {
    if (player.nId == 0 || player.nId == t_player) continue;
    freeLocked(&player);
    new (&player.oGo) std::condition_variable;
  }
  s_running = findLocked(t_player);
  if (s_running) s_running->eWait = kTurnRunning;
  table.oLock.unlock();
}

void registerForkHandlers() {
  static bool s_registered = [] {
    pthread_atfork([] { turnTable().oLock.lock(); }, [] { turnTable().oLock.unlock(); }, turnsAfterFork);
    return true;
  }();
  (void)s_registered;
}

}  // namespace

void osTurnsBegin() {
  registerForkHandlers();
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  s_turnsOn = true;
  s_turnsOnCopy.store(true);
  if (selfLocked()) return;
  STurnPlayer* self = addLocked(lock);
  t_player = self->nId;
  t_slot = self;
  if (!s_running) {
    s_running = self;
    self->eWait = kTurnRunning;
    return;
  }
  readyLocked(self, OSGetTime());
  awaitTurnLocked(lock, self, self->nId);
}

void osTurnsEnd() {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  if (!s_turnsOn) return;
  s_turnsOn = false;
  s_turnsOnCopy.store(false);
  // Every waiting player wakes, finds its turns over and goes on by itself.
  for (STurnPlayer& player : turnTable().aPlayers) {
    if (player.nId == 0) continue;
    freeLocked(&player);
    player.oGo.notify_all();
  }
  s_running = nullptr;
}

bool osTurnsPlaying() { return osTurnsSelf() != 0; }

// Asked at every mutex and sleep: answered without the lock, from the thread's own slot.
uint64_t osTurnsSelf() {
  if (t_player == 0 || !s_turnsOnCopy.load() || t_slot->nId.load() != t_player) return 0;
  return t_player;
}

uint64_t osTurnsAdd() {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  if (!selfLocked()) return 0;
  STurnPlayer* player = addLocked(lock);
  readyLocked(player, OSGetTime());
  return player->nId;
}

void osTurnsEnter(uint64_t id) {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  STurnPlayer* player = s_turnsOn ? findLocked(id) : nullptr;
  if (!player) return;
  t_player = id;
  t_slot = player;
  awaitTurnLocked(lock, player, id);
}

void osTurnsDrop(uint64_t id) {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  if (STurnPlayer* player = findLocked(id)) freeLocked(player);
}

void osTurnsLeave() {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  STurnPlayer* self = selfLocked();
  t_player = 0;
  t_slot = nullptr;
  if (!self) return;
  for (STurnPlayer& player : turnTable().aPlayers)
    if (player.eWait == kTurnJoin && player.nJoin == self->nId) readyLocked(&player, OSGetTime());
  const bool bRunning = s_running == self;
  freeLocked(self);
  if (bRunning) passTurnLocked(lock);
}

void osTurnsWaitUntil(OSTime when) {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  STurnPlayer* self = selfLocked();
  if (!self) return;
  readyLocked(self, when);
  waitLocked(lock, self);
}

void osTurnsJoin(uint64_t id) {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  STurnPlayer* self = selfLocked();
  if (!self || !findLocked(id)) return;
  self->eWait = kTurnJoin;
  self->nJoin = id;
  waitLocked(lock, self);
}

void osTurnsWaitForMutex(const void* mutex, uint64_t holder) {
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  STurnPlayer* self = selfLocked();
  // A holder that is no player (any more) lets go by itself: the caller blocks on the mutex.
  if (!self || !findLocked(holder)) return;
  self->eWait = kTurnMutex;
  self->poMutex = mutex;
  s_mutexWaiters.fetch_add(1);
  waitLocked(lock, self);
  s_mutexWaiters.fetch_sub(1);
}

void osTurnsMutexReleased(const void* mutex) {
  if (s_mutexWaiters.load() == 0) return;
  std::unique_lock<std::mutex> lock(turnTable().oLock);
  for (STurnPlayer& player : turnTable().aPlayers)
    if (player.eWait == kTurnMutex && player.poMutex == mutex) readyLocked(&player, OSGetTime());
}

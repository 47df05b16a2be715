/*
 * Passes queued events to listeners through a ring of pointers in which null marks a free entry.
 * post fills the write position and broadcastOne empties the read position, both under the mutex.
 * Delivery and deletion follow after unlocking.
 */
#include "entity/net/NetEventManager.h"

#include "entity/net/NetworkBase.h"

CNetEventManager theNetEventManager;

CNetEventManager::CNetEventManager() : m_nRead(0), m_nWrite(-1), m_nListeners(0) {
  OSInitMutex(&m_mutex);
  for (CNetEvent*& event : m_apEvents) event = nullptr;
  for (INetEventListener*& listener : m_apListeners) listener = nullptr;
}

CNetEventManager::~CNetEventManager() {
  // Listeners still registered at this point are called, so they must outlive the manager or be
  // removed first.
  while (broadcastOne()) {
  }
}

bool CNetEventManager::post(CNetEvent* event) {
  if (!event) return false;
  OSLockMutex(&m_mutex);
  // With 24 events waiting, the write position has wrapped from 23 to 0 and onto the oldest event,
  // whose non-null entry refuses the new one.
  const int slot = m_nWrite < 0 ? m_nRead : m_nWrite;
  const bool bFree = m_apEvents[slot] == nullptr;
  if (bFree) {
    m_apEvents[slot] = event;
    m_nWrite = (slot + 1) % kMaxEvents;
  }
  OSUnlockMutex(&m_mutex);
  return bFree;
}

bool CNetEventManager::broadcastOne() {
  OSLockMutex(&m_mutex);
  CNetEvent* event = m_apEvents[m_nRead];
  if (event) {
    m_apEvents[m_nRead] = nullptr;
    m_nRead = (m_nRead + 1) % kMaxEvents;
  }
  OSUnlockMutex(&m_mutex);
  if (!event) return false;
  // The event's entry is already cleared, so deliver can post a new event even if the ring was
  // full.
  for (int i = 0; i < m_nListeners; ++i) event->deliver(m_apListeners[i]);
  delete event;
  return true;
}

bool CNetEventManager::addListener(INetEventListener* listener) {
  if (!listener || m_nListeners >= kMaxListeners) return false;
  for (int i = 0; i < m_nListeners; ++i)
    if (m_apListeners[i] == listener) return false;
  m_apListeners[m_nListeners++] = listener;
  return true;
}

bool CNetEventManager::removeListener(INetEventListener* listener) {
  for (int i = 0; i < m_nListeners; ++i) {
    if (m_apListeners[i] != listener) continue;
    for (int j = i + 1; j < m_nListeners; ++j) m_apListeners[j - 1] = m_apListeners[j];
    m_apListeners[--m_nListeners] = nullptr;
    return true;
  }
  return false;
}

int CNetEventManager::getPendingCount() {
  OSLockMutex(&m_mutex);
  int count = 0;
  for (CNetEvent* event : m_apEvents) count += event != nullptr;
  OSUnlockMutex(&m_mutex);
  return count;
}

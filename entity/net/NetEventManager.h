// The queue of network events and their listeners. Nothing in this system posts events
// (there is no transport); the ring and its listeners exist so that the state machine can
// listen. The ring is guarded by its own mutex; listeners are called outside it.
#pragma once

#include "sdk/os/OS.h"

class INetEventListener;

// One pending event: it delivers itself to one listener at a time.
class CNetEvent {
 public:
  virtual ~CNetEvent() {}
  virtual void deliver(INetEventListener* listener) = 0;
};

class CNetEventManager {
 public:
  static constexpr int kMaxEvents = 24;
  static constexpr int kMaxListeners = 4;

  CNetEventManager();
  // Delivers every event still queued.
  ~CNetEventManager();
  CNetEventManager(const CNetEventManager&) = delete;
  CNetEventManager& operator=(const CNetEventManager&) = delete;

  // Queues an event (the manager then owns it); false, the event left to the caller, when
  // the ring is full or the event is null: a full ring never overwrites a pending event.
  bool post(CNetEvent* event);
  // Takes the oldest event, delivers it to every listener and destroys it; false when none.
  bool broadcastOne();
  // False for null, a full list and a listener already present.
  bool addListener(INetEventListener* listener);
  // False when the listener is not in the list.
  bool removeListener(INetEventListener* listener);
  int getListenerCount() const { return m_nListeners; }
  int getPendingCount();

 private:
  OSMutex m_mutex;
  CNetEvent* m_apEvents[kMaxEvents];
  int m_nRead;
  int m_nWrite;  // -1 until the first event
  INetEventListener* m_apListeners[kMaxListeners];
  int m_nListeners;
};

extern CNetEventManager theNetEventManager;

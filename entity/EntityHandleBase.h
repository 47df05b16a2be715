// A weak reference to an entity: a 16-bit slot and a 16-bit serial into one table of
// kMaxEntities slots. Slot 0 is never handed out and is the null handle, so at most 7,999
// entities live at once. A handle yields null once its entity is gone, because a freed
// slot's next owner gets another serial.
#pragma once

#include "entity/net/NetHandleBase.h"

#include <cstdint>

class CEntity;

// The table of entity slots. Each slot word holds its entity's address (even) or, for a
// free slot, the next free slot shifted left by one with bit 0 set; -1 ends the free list.
// The words are pointer-wide so that any entity address fits. Beside them the table keeps
// each slot's serial (0 for a free slot), so that checking a handle reads two dense arrays
// and not the entity itself: a crowd's frame checks handles to many entities whose own
// memory it would not otherwise touch.
class CEntityHandleFactory {
 public:
  explicit CEntityHandleFactory(int capacity);
  ~CEntityHandleFactory();
  CEntityHandleFactory(const CEntityHandleFactory&) = delete;
  CEntityHandleFactory& operator=(const CEntityHandleFactory&) = delete;

  // Takes the first free slot for the entity. Running out of slots is fatal. Freed slots
  // are reused last in, first out; serials count up over the run and skip 0.
  void allocate(CEntity* entity, uint16_t& slot, uint16_t& serial);
  // Gives the slot back when it is the entity's, then zeroes slot and serial, so a second
  // release of the same entity changes nothing.
  void release(const CEntity* entity, uint16_t& slot, uint16_t& serial);
  // The entity in the slot when the serial the table gave it matches, else null.
  CEntity* resolve(uint16_t slot, uint16_t serial) const;
  // The entity in a slot, or null when the slot is free or out of range.
  CEntity* getEntityInSlot(int slot) const;

  int getCapacity() const { return m_capacity; }
  uint16_t getFirstFree() const { return m_firstFree; }
  uint16_t getNextSerial() const { return m_nextSerial; }

 private:
  int m_capacity;
  intptr_t* m_slots;
  uint16_t* m_serials;
  uint16_t m_firstFree;
  uint16_t m_nextSerial;
};

class CEntityHandleBase {
 public:
  static const int kMaxEntities = 8000;

  // The entity's slot and serial; null gives the null handle. The network part is invalid.
  explicit CEntityHandleBase(CEntity* entity = nullptr);

  // The entity, or null for the null handle and once the entity is gone.
  CEntity* ptr() const;
  bool useNetworkHandle() const { return m_netHandle.isValid(); }
  uint16_t getSlot() const { return m_slot; }
  uint16_t getSerial() const { return m_serial; }

  // The entity a slot and serial name, or null; as ptr does.
  static CEntity* resolve(uint16_t slot, uint16_t serial);
  // The table, made on first use.
  static CEntityHandleFactory* getFactory();
  // The entity in a table slot, or null when the slot is free (for walking live entities).
  static CEntity* getEntityInSlot(int slot);

  // For CEntity's constructor, destructor and unregisterMe.
  static void allocateSlot(CEntity* entity, uint16_t& slot, uint16_t& serial);
  static void releaseSlot(const CEntity* entity, uint16_t& slot, uint16_t& serial);

 protected:
  uint16_t m_slot;
  uint16_t m_serial;
  CNetHandleBase m_netHandle;

 private:
  static CEntityHandleFactory* myHandleFactory;
};

// A weak reference to an entity: a 16-bit slot and a 16-bit serial into one table of
// kMaxEntities slots. Slot 0 is never handed out and is the null handle; a handle yields
// null once its entity is gone, because a freed slot's next owner gets another serial.
#pragma once

#include <cstdint>

class CEntity;

class CEntityHandleBase {
 public:
  static const int kMaxEntities = 8000;

  // The entity's slot and serial; null gives the null handle. No failure.
  explicit CEntityHandleBase(CEntity* entity = nullptr);

  // The entity, or null for the null handle and once the entity is gone.
  CEntity* ptr() const;
  uint16_t getSlot() const { return m_slot; }
  uint16_t getSerial() const { return m_serial; }

  // The entity in a table slot, or null when the slot is free (for walking live entities).
  static CEntity* getEntityInSlot(int slot);

  // For CEntity's constructor and destructor. Running out of slots is fatal; freed slots
  // are reused last in, first out, and serials skip 0.
  static void allocateSlot(CEntity* entity, uint16_t& slot, uint16_t& serial);
  static void releaseSlot(uint16_t& slot, uint16_t& serial);

 protected:
  uint16_t m_slot;
  uint16_t m_serial;
};

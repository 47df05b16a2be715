#include "entity/EntityHandleBase.h"

#include "core/Fatal.h"
#include "entity/Entity.h"

namespace {

// Each slot holds its entity, or for a free slot the next free slot (-1 ends the list).
struct SHandleTable {
  CEntity* entities[CEntityHandleBase::kMaxEntities] = {};
  int nextFree[CEntityHandleBase::kMaxEntities];
  int firstFree = 1;
  uint16_t nextSerial = 1;

  SHandleTable() {
    for (int i = 0; i < CEntityHandleBase::kMaxEntities; ++i) nextFree[i] = i + 1;
    nextFree[0] = -1;
    nextFree[CEntityHandleBase::kMaxEntities - 1] = -1;
  }
};

// Made on first use, since entities may be constructed during static initialisation.
SHandleTable& getTable() {
  static SHandleTable table;
  return table;
}

}  // namespace

CEntityHandleBase::CEntityHandleBase(CEntity* entity)
    : m_slot(entity ? entity->getSlot() : 0), m_serial(entity ? entity->getSerial() : 0) {}

CEntity* CEntityHandleBase::ptr() const {
  if (m_slot == 0 || m_slot >= kMaxEntities) return nullptr;
  CEntity* entity = getTable().entities[m_slot];
  return entity && entity->getSerial() == m_serial ? entity : nullptr;
}

CEntity* CEntityHandleBase::getEntityInSlot(int slot) {
  if (slot <= 0 || slot >= kMaxEntities) return nullptr;
  return getTable().entities[slot];
}

void CEntityHandleBase::allocateSlot(CEntity* entity, uint16_t& slot, uint16_t& serial) {
  SHandleTable& table = getTable();
  if (table.firstFree < 0) GTFO("Out of handle slots - increase kMaxEntities");
  slot = static_cast<uint16_t>(table.firstFree);
  serial = table.nextSerial++;
  if (table.nextSerial == 0) table.nextSerial = 1;
  table.firstFree = table.nextFree[slot];
  table.entities[slot] = entity;
}

void CEntityHandleBase::releaseSlot(uint16_t& slot, uint16_t& serial) {
  SHandleTable& table = getTable();
  if (slot != 0 && slot < kMaxEntities) {
    table.entities[slot] = nullptr;
    table.nextFree[slot] = table.firstFree;
    table.firstFree = slot;
  }
  slot = 0;
  serial = 0;
}

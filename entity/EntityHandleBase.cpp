#include "entity/EntityHandleBase.h"

#include "core/Fatal.h"
#include "core/Heap.h"
#include "entity/Entity.h"

namespace {

const intptr_t kEndOfFreeList = -1;

intptr_t freeLink(int nextSlot) { return (static_cast<intptr_t>(nextSlot) << 1) | 1; }

// Deletes the table at program exit; set up when the table is made.
class CKludgeDeleteMyStatic {
 public:
  explicit CKludgeDeleteMyStatic(CEntityHandleFactory*& factory) : m_factory(factory) {}
  ~CKludgeDeleteMyStatic() {
    delete m_factory;
    // Entities destroyed later find no table and release nothing.
    m_factory = nullptr;
  }

 private:
  CEntityHandleFactory*& m_factory;
};

}  // namespace

CEntityHandleFactory* CEntityHandleBase::myHandleFactory = nullptr;

CEntityHandleFactory::CEntityHandleFactory(int capacity)
    : m_capacity(capacity), m_slots(nullptr), m_serials(nullptr), m_firstFree(1), m_nextSerial(1) {
  m_slots = static_cast<intptr_t*>(ourMalloc2(capacity * static_cast<int>(sizeof(intptr_t))));
  m_serials = static_cast<uint16_t*>(ourMalloc2(capacity * static_cast<int>(sizeof(uint16_t))));
  if (!m_slots || !m_serials) GTFO("Out of memory creating the entity handle table");
  for (int i = 0; i < capacity; ++i) m_serials[i] = 0;
  for (int i = 1; i < capacity - 1; ++i) m_slots[i] = freeLink(i + 1);
  m_slots[0] = kEndOfFreeList;
  m_slots[capacity - 1] = kEndOfFreeList;
}

CEntityHandleFactory::~CEntityHandleFactory() {
  ourFree(m_serials);
  ourFree(m_slots);
}

void CEntityHandleFactory::allocate(CEntity* entity, uint16_t& slot, uint16_t& serial) {
  if (m_firstFree >= m_capacity) GTFO("Out of handle slots - increase kMaxEntities");
  slot = m_firstFree;
  serial = m_nextSerial++;
  if (m_nextSerial == 0) m_nextSerial = 1;
  m_firstFree = static_cast<uint16_t>(m_slots[slot] >> 1);
  m_slots[slot] = reinterpret_cast<intptr_t>(entity);
  m_serials[slot] = serial;
}

void CEntityHandleFactory::release(const CEntity* entity, uint16_t& slot, uint16_t& serial) {
  // Only a slot that still holds this entity goes back on the free list: releasing twice,
  // or a slot the entity no longer owns, would link a slot in twice and hand it out to two
  // entities (or hand out slot 0).
  if (slot != 0 && slot < m_capacity && m_slots[slot] == reinterpret_cast<intptr_t>(entity)) {
    m_slots[slot] = freeLink(m_firstFree);
    m_serials[slot] = 0;
    m_firstFree = slot;
  }
  slot = 0;
  serial = 0;
}

CEntity* CEntityHandleFactory::resolve(uint16_t slot, uint16_t serial) const {
  // A free slot's serial is 0, which no handle to a live entity holds.
  if (slot == 0 || slot >= m_capacity || serial == 0 || m_serials[slot] != serial) return nullptr;
  return reinterpret_cast<CEntity*>(m_slots[slot]);
}

CEntity* CEntityHandleFactory::getEntityInSlot(int slot) const {
  if (slot <= 0 || slot >= m_capacity || (m_slots[slot] & 1)) return nullptr;
  return reinterpret_cast<CEntity*>(m_slots[slot]);
}

CEntityHandleFactory* CEntityHandleBase::getFactory() {
  if (!myHandleFactory) {
    myHandleFactory = new CEntityHandleFactory(kMaxEntities);
    if (!myHandleFactory) GTFO("Out of memory creating the entity handle table");
    static CKludgeDeleteMyStatic kludge(myHandleFactory);
  }
  return myHandleFactory;
}

CEntityHandleBase::CEntityHandleBase(CEntity* entity)
    : m_slot(entity ? entity->getSlot() : 0), m_serial(entity ? entity->getSerial() : 0) {}

CEntity* CEntityHandleBase::ptr() const { return resolve(m_slot, m_serial); }

CEntity* CEntityHandleBase::resolve(uint16_t slot, uint16_t serial) {
  return myHandleFactory ? myHandleFactory->resolve(slot, serial) : nullptr;
}

CEntity* CEntityHandleBase::getEntityInSlot(int slot) {
  return myHandleFactory ? myHandleFactory->getEntityInSlot(slot) : nullptr;
}

void CEntityHandleBase::allocateSlot(CEntity* entity, uint16_t& slot, uint16_t& serial) {
  getFactory()->allocate(entity, slot, serial);
}

void CEntityHandleBase::releaseSlot(const CEntity* entity, uint16_t& slot, uint16_t& serial) {
  if (myHandleFactory)
    myHandleFactory->release(entity, slot, serial);
  else
    slot = serial = 0;
}

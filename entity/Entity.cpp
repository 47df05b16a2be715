#include "entity/Entity.h"

#include "entity/EntityHandleBase.h"

CEntity::CEntity() : m_slot(0), m_serial(0) { CEntityHandleBase::allocateSlot(this, m_slot, m_serial); }

CEntity::~CEntity() {
  if (m_slot != 0 || m_serial != 0) CEntityHandleBase::releaseSlot(m_slot, m_serial);
}

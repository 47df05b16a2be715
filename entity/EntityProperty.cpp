/*
 * Resets property records and turns each record's offset into the address where its value lives.
 */
#include "entity/EntityProperty.h"

#include "entity/Entity.h"

void CEntityProperty::setDefaults() {
  m_type = kTypeUnset;
  m_size = -1;
  m_flags = 0;
  m_index = 0;
  m_tag = nullptr;
  m_tagHash = 0;
  m_offset = 0;
}

void CEntityProperty::setFlag(int flag, bool bOn) {
  if (bOn)
    m_flags |= flag;
  else
    m_flags &= ~flag;
}

void* CEntityProperty::getAs_void(const CEntity* entity) const {
  // Tested before the flag, so these types give -1, not null, even with kFlagMember set.
  if (m_type >= kTypeNoStorage21 && m_type <= kTypeNoStorage25) return reinterpret_cast<void*>(intptr_t(-1));
  // The offset already is the address here; entity is not used.
  if (m_type == kTypeStaticAddress || !hasFlag(kFlagMember)) return reinterpret_cast<void*>(m_offset);
  const char* base = reinterpret_cast<const char*>(entity);
  return const_cast<char*>(base + m_offset);
}

bool CEntityProperty::isSkippedByWriteText(int type) {
  return type == kTypeRemoteCall || type == kTypeNetData ||
         (type >= kTypeNoStorage21 && type <= kTypeStaticAddress);
}

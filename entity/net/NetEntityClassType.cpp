/*
 * Fills a class's fixed table of synchronized properties in order of adding and hands out pointers
 * into it.
 */
#include "entity/net/NetEntityClassType.h"

#include "entity/EntityProperty.h"

void CSynchronizedProperty::init(const CEntityProperty* property, CEntityClassType* classType) {
  *this = CSynchronizedProperty();
  m_nPropertyIndex = property->m_index;
  m_nTagHash = property->m_tagHash;
  m_poClassType = classType;
}

CSynchronizedProperty* CNetEntityClassType::add(const CEntityProperty* property, CEntityClassType* classType,
                                                bool bReliable) {
  if (m_nProperties >= kMaxSynchronizedProperties) return nullptr;
  CSynchronizedProperty* record = &m_aProperties[m_nProperties++];
  // init resets the whole record, so the reliable flag must be set after it.
  record->init(property, classType);
  record->setReliable(bReliable);
  // Records never move, so the pointer holds as long as this object does.
  return record;
}

CSynchronizedProperty* CNetEntityClassType::getSynchronizedPropertyByIndex(int index) {
  return index >= 0 && index < m_nProperties ? &m_aProperties[index] : nullptr;
}

/*
 * Builds the property list of one entity class and answers lookups in it by index, tag and offset.
 * registerClass first copies the parent's list, then the class appends its own properties with
 * add, so an inherited property has the same index in a subclass as in its parent. A parent must
 * therefore have added all its properties before a child registers.
 */
#include "entity/EntityClassType.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "entity/EntityClassTypeRegistry.h"
#include "entity/net/NetEntityClassType.h"
#include "io/text/RWBase.h"

CEntityClassType::CEntityClassType(const char* name, CreateFunc factory, int* fileVersion, int latestVersion,
                                   CEntityClassType* parent, int instanceSize, CNetEntityClassType* netClassType)
    : m_name(name),
      m_instanceSize(instanceSize),
      m_factory(factory),
      m_hash(CEntityClassTypeRegistry::computeHash(name)),
      m_parent(parent),
      m_numProperties(0),
      m_fileVersion(fileVersion),
      m_latestVersion(latestVersion),
      m_netClassType(netClassType),
      m_netPropertyBase(0),
      m_bPropertiesSet(false) {}

CEntityClassType::~CEntityClassType() {}

bool CEntityClassType::registerClass(CEntityClassTypeRegistry* registry) {
  // Runs on every call, so a second registry gets the class too, while the properties below are
  // taken over only once.
  if (registry) registry->registerEntityClassType(this);
  if (m_bPropertiesSet) return false;
  // The class takes over its parent's properties once, for the life of the process: a parent
  // not registered yet has none to give, and the class would go on without them for good.
  if (m_parent && !m_parent->m_bPropertiesSet)
    GTFO("CEntityClassType::registerClass - %s registered before its parent %s", m_name, m_parent->m_name);
  m_bPropertiesSet = true;
  if (m_parent) {
    int count = m_parent->m_numProperties;
    m_properties.n(count);
    for (int i = 0; i < count; ++i) m_properties[i] = m_parent->m_properties[i];
    m_numProperties = count;
    m_netPropertyBase = m_parent->getNumNetworkProperties();
  }
  return true;
}

CEntityProperty* CEntityClassType::add(int type, const char* label, const char* tag, uintptr_t offset,
                                       bool bIsMember, int size) {
  // The limit of 128 matches the one bit per property in CEntity's sync sets, 4 words of 32 bits.
  if (m_numProperties >= kMaxProperties) GTFO("CEntityClassType::addMember - Too many entity properties!");
  // Every tag must survive a trip through level text; a bad one would fail every save.
  if (!CRWBase::isValidTag(tag)) GTFO("%s: invalid entity property tag (%s)", m_name, tag ? tag : "(null)");
  if (m_properties.n() < m_numProperties + 1) m_properties.n(m_numProperties + 1);
  CEntityProperty& property = m_properties[m_numProperties];
  property.setDefaults();
  property.m_type = type;
  property.m_size = size;
  property.m_flags = bIsMember ? CEntityProperty::kFlagMember : 0;
  property.m_index = m_numProperties;
  property.m_tag = tag;
  property.m_tagHash = computeStringHashIgnoreCase(tag, 0);
  property.m_offset = offset;
  ++m_numProperties;
  return &property;
}

CEntityProperty* CEntityClassType::findPropertyByOffset(uintptr_t offset) {
  for (int i = 0; i < m_numProperties; ++i)
    if (m_properties[i].m_offset == offset) return &m_properties[i];
  return nullptr;
}

CEntityProperty* CEntityClassType::getPropertyByIndex(int index) {
  if (index < 0 || index >= m_numProperties) GTFO("%s Property Index %d Out of Bounds", m_name, index);
  return &m_properties[index];
}

CEntityProperty* CEntityClassType::findPropertyByTag(const char* tag) {
  if (!tag) return nullptr;
  // The hash folds case as the comparison does, so it only spares comparisons.
  uint32_t hash = computeStringHashIgnoreCase(tag, 0);
  // Inherited properties stand first, so a parent's property wins over one the class adds with the
  // same tag.
  for (int i = 0; i < m_numProperties; ++i) {
    CEntityProperty& property = m_properties[i];
    if (property.m_tagHash == hash && __qev_stricmp(property.m_tag, tag) == 0) return &property;
  }
  return nullptr;
}

int CEntityClassType::getNumNetworkProperties() const {
  // The base already holds the sum for all ancestors. With 7 from them and 4 in the class's own
  // network type the total is 11, which a child takes as its base.
  return m_netPropertyBase + (m_netClassType ? m_netClassType->getNumProperties() : 0);
}

bool CEntityClassType::isOfTypeHash(int hash) const {
  // Starts at the class itself and climbs to the root. Only hashes are compared, so names that
  // differ just in case or underscores count as one.
  for (const CEntityClassType* type = this; type; type = type->m_parent)
    if (type->m_hash == hash) return true;
  return false;
}

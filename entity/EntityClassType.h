// The class type of an entity class: its name and name hash, its factory, its parent, its
// instance size, its property list, its file version and its network class type.
//
// Every entity class has one, reached through the class's static registryEntry(), a
// function-local static, so that a class type is built on first use and always after its
// parent's. A class fills its property list once, at registration (registerClass), after
// which the list does not change.
#pragma once

#include "core/Array.h"
#include "entity/EntityProperty.h"

#include <cstddef>
#include <cstdint>

class CEntity;
class CEntityClassTypeRegistry;
class CNetEntityClassType;

// The byte offset of a data member in an entity class, for CEntityClassType::add. Entity
// classes are polymorphic, where offsetof is only conditionally supported; the compilers
// this project builds with lay single-inheritance classes out plainly, so the warning is
// silenced here, in the one place that takes such offsets.
#define ENTITY_MEMBER_OFFSET(Class, member)                                              \
  __extension__({                                                                        \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
    uintptr_t entityMemberOffset_ = offsetof(Class, member);                              \
    _Pragma("GCC diagnostic pop") entityMemberOffset_;                                   \
  })

class CEntityClassType {
 public:
  // Creates one instance with operator new; null when memory is short.
  typedef CEntity* (*CreateFunc)();

  static const int kMaxProperties = 128;

  // A null factory makes the class abstract. fileVersion is the class's static version
  // variable, which starts at latestVersion.
  CEntityClassType(const char* name, CreateFunc factory, int* fileVersion, int latestVersion,
                   CEntityClassType* parent, int instanceSize, CNetEntityClassType* netClassType);
  ~CEntityClassType();
  CEntityClassType(const CEntityClassType&) = delete;
  CEntityClassType& operator=(const CEntityClassType&) = delete;

  // Registers the class in the registry. The first time, the class also takes over its
  // parent's properties (keeping their indices) and network property base, and true
  // tells the caller to add the class's own properties; later calls (another registry)
  // return false. The parent must have been registered first: a class registered before
  // its parent is fatal.
  bool registerClass(CEntityClassTypeRegistry* registry);

  // Appends a property and returns it, for further flags. A 129th property, or a tag the
  // block text cannot carry, is fatal: class tables are fixed at start-up. The label is
  // for editors and not kept.
  CEntityProperty* add(int type, const char* label, const char* tag, uintptr_t offset, bool bIsMember, int size);
  // The first property with that offset, or null.
  CEntityProperty* findPropertyByOffset(uintptr_t offset);
  // The property at the index; an index outside the list is fatal.
  CEntityProperty* getPropertyByIndex(int index);
  // The first property whose tag equals the text ignoring case, or null.
  CEntityProperty* findPropertyByTag(const char* tag);

  // The ancestors' synchronized properties plus this class's own.
  int getNumNetworkProperties() const;

  // True when this class or one of its ancestors has the name hash.
  bool isOfTypeHash(int hash) const;

  const char* getName() const { return m_name; }
  int getHash() const { return m_hash; }
  int getInstanceSize() const { return m_instanceSize; }
  CreateFunc getFactory() const { return m_factory; }
  void setFactory(CreateFunc factory) { m_factory = factory; }
  CEntityClassType* getParent() const { return m_parent; }
  int getNumProperties() const { return m_numProperties; }
  // A class without a version variable reads and writes its latest version.
  int getFileVersion() const { return m_fileVersion ? *m_fileVersion : m_latestVersion; }
  void setFileVersion(int version) {
    if (m_fileVersion) *m_fileVersion = version;
  }
  int getLatestVersion() const { return m_latestVersion; }
  CNetEntityClassType* getNetClassType() const { return m_netClassType; }
  // Instances the class's factory has made in this run, for the closing report's census.
  int getCreatedCount() const { return m_nCreated; }
  void noteCreated() const { ++m_nCreated; }
  int getNetPropertyBase() const { return m_netPropertyBase; }

 private:
  const char* m_name;
  int m_instanceSize;
  CreateFunc m_factory;
  int m_hash;
  CEntityClassType* m_parent;
  int m_numProperties;
  Array<CEntityProperty> m_properties;
  int* m_fileVersion;
  int m_latestVersion;
  CNetEntityClassType* m_netClassType;
  int m_netPropertyBase;
  bool m_bPropertiesSet;
  mutable int m_nCreated = 0;
};

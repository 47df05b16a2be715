// One exposed data member of an entity class: its data type, size, flags, index and tag,
// and where its value lives. A class type keeps one record per property (CEntityClassType);
// entities read and write their properties as level text through these records.
#pragma once

#include <cstdint>

class CEntity;

class CEntityProperty {
 public:
  // The stored value numbers are part of the class tables; keep them.
  enum EDataType {
    kTypeUnset = -1,
    kTypeInt = 0,
    kTypeUnsigned = 1,
    kTypeFloat = 2,
    kTypeBool = 3,
    kTypeCString = 4,          // a character array of m_size bytes, terminator included
    kTypeHActor = 5,
    kTypeString = 6,
    kTypeVector = 7,
    kTypeEulerAngles = 8,
    kTypeEventCommand = 9,
    kTypeEventCondition = 10,
    kTypeModelInstance = 11,
    kTypeDFMInstance = 12,
    kTypeTextureStruct = 13,
    kTypeTextureStruct2 = 14,
    kTypeKeyFramedARGB = 15,
    kTypeUnused16 = 16,        // declared; no text form
    kTypeNetModelState = 17,   // opaque network data; no text form
    kTypeRemoteCall = 18,      // remote procedure call proxy; no text form
    kTypeNetData = 19,         // network-only record; no text form
    kTypeTextDepotTag = 20,
    kTypeNoStorage21 = 21,     // 21 to 25: declared, without storage
    kTypeNoStorage22 = 22,
    kTypeNoStorage23 = 23,
    kTypeNoStorage24 = 24,
    kTypeNoStorage25 = 25,
    kTypeStaticAddress = 26    // a static at an absolute address
  };

  enum EFlags {
    kFlagMember = 0x1,        // m_offset is relative to the entity; clear: an address
    kFlagNotWritten = 0x2,    // skipped by CEntity::writeText
    kFlagSynchronized = 0x4,
    kFlagRemoteCall = 0x10
  };

  CEntityProperty() { setDefaults(); }

  // Type and size unset (-1), no flags, hash and offset 0.
  void setDefaults();
  // Sets the flag's bits when bOn, clears them otherwise.
  void setFlag(int flag, bool bOn);
  bool hasFlag(int flag) const { return (m_flags & flag) != 0; }

  // The address of the property's value in the entity: the entity plus the offset for a
  // member, the offset itself for a static. Types 21 to 25 have no storage and give
  // (void*)-1; type 26 gives the offset as an address.
  void* getAs_void(const CEntity* entity) const;

  // Whether writeText skips properties of this type.
  static bool isSkippedByWriteText(int type);
  // Whether properties of this type are event bindings: a command or a condition.
  static bool isEventBinding(int type) { return type == kTypeEventCommand || type == kTypeEventCondition; }

  int m_type;
  int m_size;
  int m_flags;
  int m_index;
  const char* m_tag;
  uint32_t m_tagHash;
  // Pointer-wide, so that a static's address fits on any host.
  uintptr_t m_offset;
};

// A native's view of its argument block: 4-byte slots at byte offsets (a vector takes
// three). Reads never follow a word: references are resolved against the live entities
// or the memory scripts may address, so a forged or stale word reads as null.
#pragma once

#include "core/Address32.h"
#include "core/String.h"
#include "core/math/Vector.h"
#include "script/OstrelCast.h"
#include "script/OstrelVirtualMachine.h"

#include <cstdint>
#include <cstring>

class COstrelArguments {
 public:
  explicit COstrelArguments(void* block) : m_block(static_cast<uint8_t*>(block)) {}

  bool hasBlock() const { return m_block != nullptr; }
  uint32_t word(int offset) const {
    uint32_t value = 0;
    if (m_block) std::memcpy(&value, m_block + offset, 4);
    return value;
  }
  int32_t integer(int offset) const { return static_cast<int32_t>(word(offset)); }
  // A bool parameter is true for any word but 0.
  bool flag(int offset) const { return word(offset) != 0; }
  float number(int offset) const {
    float value = 0.0f;
    if (m_block) std::memcpy(&value, m_block + offset, 4);
    return value;
  }
  CVector vector(int offset) const {
    float xyz[3] = {0.0f, 0.0f, 0.0f};
    if (m_block) std::memcpy(xyz, m_block + offset, 12);
    return CVector(xyz[0], xyz[1], xyz[2]);
  }
  // A string parameter's text; null when the word names no string.
  const char* text(int offset) const { return OstrelVirtualMachine::getStringText(word(offset)); }
  // The live entity of that type a reference names, or null.
  template <class T>
  T* entity(int offset) const {
    return dynamic_cast<T*>(findEntityByReference(word(offset)));
  }
  // A plain object the word addresses for its full size within script-addressable
  // memory, or null.
  template <class T>
  T* object(int offset) const {
    return static_cast<T*>(OstrelVirtualMachine::resolveAddress(word(offset), static_cast<int>(sizeof(T))));
  }

  void setWord(int offset, uint32_t value) const {
    if (m_block) std::memcpy(m_block + offset, &value, 4);
  }
  void setBool(int offset, bool value) const { setWord(offset, value ? 1u : 0u); }
  void setNumber(int offset, float value) const {
    if (m_block) std::memcpy(m_block + offset, &value, 4);
  }
  void setVector(int offset, const CVector& v) const {
    const float xyz[3] = {v.x, v.y, v.z};
    if (m_block) std::memcpy(m_block + offset, xyz, 12);
  }
  // A reference result: the object's address, 0 for null.
  void setPointer(int offset, const void* pointer) const { setWord(offset, pointer ? pointerToAddress32(pointer) : 0u); }
  void setString(int offset, const char* text) const {
    if (m_block) OstrelVirtualMachine::assignString(m_block + offset, text);
  }

  // The object a method was called on (the word at offset), or null after the script
  // error "<className>::<method> - called on NULL object". Entities are found among the
  // live ones, other objects within script-addressable memory.
  template <class T>
  T* thisEntity(int offset, const char* className, const char* method) const {
    return orNullObjectError(entity<T>(offset), className, method);
  }
  template <class T>
  T* thisObject(int offset, const char* className, const char* method) const {
    return orNullObjectError(object<T>(offset), className, method);
  }

  // Fails the calling script thread with the message and -10.
  static void fail(const char* message) { OstrelVirtualMachine::nativeFunctionException(message, -10); }

 private:
  template <class T>
  static T* orNullObjectError(T* object, const char* className, const char* method) {
    if (!object) {
      FastString message("%s::%s - called on NULL object", className, method);
      fail(message);
    }
    return object;
  }

  uint8_t* m_block;
};

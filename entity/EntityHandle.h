// A typed entity handle: the base's weak reference with the conversion to its class,
// taken without a class check.
#pragma once

#include "entity/EntityHandleBase.h"

template <class T>
class CEntityHandle : public CEntityHandleBase {
 public:
  // The null handle; it does not need T's definition, so a class can hold handles of a
  // class it only declares.
  CEntityHandle() : CEntityHandleBase(nullptr) {}
  CEntityHandle(T* entity) : CEntityHandleBase(entity) {}
  ~CEntityHandle() {
    m_slot = 0;
    m_serial = 0;
  }
  CEntityHandle(const CEntityHandle& other) = default;
  CEntityHandle& operator=(const CEntityHandle& other) = default;

  T* ptr() const { return static_cast<T*>(CEntityHandleBase::ptr()); }
  operator T*() const { return ptr(); }
};

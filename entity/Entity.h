// The root of every object the engine creates by class name. Every entity holds a slot of
// the entity handle table from construction to destruction, so handles to it can tell
// when it is gone, and carries the name it is known by in the level.
#pragma once

#include "core/String.h"

#include <cstdint>

class CEntity {
 public:
  CEntity();
  virtual ~CEntity();
  CEntity(const CEntity&) = delete;
  CEntity& operator=(const CEntity&) = delete;

  const char* getName() const { return m_name; }
  void setName(const char* name) { m_name = name; }
  uint16_t getSlot() const { return m_slot; }
  uint16_t getSerial() const { return m_serial; }

 private:
  uint16_t m_slot;
  uint16_t m_serial;
  FastString m_name;
};

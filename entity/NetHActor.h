// An actor handle packed into one 32-bit word for the replication layer: the handle's slot
// in the high half and its serial in the low half, or a network handle when flagged.
#pragma once

#include <cstdint>

class CActor;

class NetHActor {
 public:
  NetHActor() : m_packed(0), m_isNetHandle(0) {}
  explicit NetHActor(CActor* actor);

  // The actor, or null for an empty word and once the actor is gone.
  CActor* getPtr() const;
  uint32_t getPacked() const { return m_packed; }

 private:
  uint32_t m_packed;
  uint8_t m_isNetHandle;
};

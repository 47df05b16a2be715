#include "entity/NetHActor.h"

#include "entity/EntityHandle.h"
#include "game/actors/Actor.h"

NetHActor::NetHActor(CActor* actor) : m_packed(0), m_isNetHandle(0) {
  if (!actor) return;
  CEntityHandle<CActor> handle(actor);
  if (handle.useNetworkHandle()) {
    // Only a transport makes network handles valid; none exists in this system.
    CNetHandleBase netHandle;
    m_packed = static_cast<uint32_t>(netHandle.pack());
    m_isNetHandle = 1;
    return;
  }
  m_packed = (static_cast<uint32_t>(handle.getSlot()) << 16) | handle.getSerial();
}

CActor* NetHActor::getPtr() const {
  // A network handle resolves through the transport, which does not exist: nothing.
  if (m_packed == 0 || m_isNetHandle) return nullptr;
  return static_cast<CActor*>(CEntityHandleBase::resolve(static_cast<uint16_t>(m_packed >> 16),
                                                         static_cast<uint16_t>(m_packed & 0xFFFF)));
}

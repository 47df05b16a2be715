/*
 * Hands a probe's textures, packet memory and heap block back, each behind a zero or null check.
 * The helpers take the handle or pointer by reference and clear it, so a repeated freeMemory finds
 * nothing left.
 */
#include "render/DynamicLightProbe.h"

#include "core/Heap.h"
#include "render/BackEndTable.h"
#include "render/RenderPacket.h"

void CDynamicLightProbe::freeProbeTexture(int& handle) {
  if (handle == 0) return;
  callBackEndAlways(gBackEnd.pAPIDLLunregisterTexture, handle);
  callBackEndAlways(gBackEnd.pAPIDLLfreeTexture, handle);
  handle = 0;
}

void CDynamicLightProbe::freeProbePacketMemory(uint8_t*& memory) {
  if (memory == nullptr) return;
  CRenderPacket::freePacketMemory(memory);
  memory = nullptr;
}

void CDynamicLightProbe::freeMemory() {
  // Cleared first, so getProbe returns null before any resource goes.
  m_bValid = false;
  freeProbeTexture(m_hTexture0);
  freeProbePacketMemory(m_apoPacketMemory[0]);
  freeProbePacketMemory(m_apoPacketMemory[1]);
  freeProbeTexture(m_hTexture1);
  freeProbePacketMemory(m_apoPacketMemory[2]);
  if (m_poHeapBlock != nullptr) {
    ourFree(m_poHeapBlock);
    m_poHeapBlock = nullptr;
  }
}

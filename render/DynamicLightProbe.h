// The render resources of one dynamic light probe: two back-end textures, three blocks
// of render-packet memory and one heap block, filled by the probe's builder. The level
// set hands its backdrop probe to the display list with each backdrop node.
#pragma once

#include <cstdint>

class CDynamicLightProbe {
 public:
  int m_hTexture0 = 0;  // back-end texture handles; 0 when there is none
  int m_hTexture1 = 0;
  uint8_t* m_apoPacketMemory[3] = {nullptr, nullptr, nullptr};  // CRenderPacket::allocPacketMemory
  void* m_poHeapBlock = nullptr;                                 // ourMalloc or ourMalloc2
  bool m_bValid = false;  // set by the builder once the probe can be drawn

  CDynamicLightProbe() = default;
  ~CDynamicLightProbe() { freeMemory(); }
  CDynamicLightProbe(const CDynamicLightProbe&) = delete;
  CDynamicLightProbe& operator=(const CDynamicLightProbe&) = delete;

  // The probe when it is valid, otherwise null.
  CDynamicLightProbe* getProbe() { return m_bValid ? this : nullptr; }
  // Releases every resource present and forgets it, so that a second call releases
  // nothing: the first texture (unregistered, then freed), the first two packet blocks,
  // the second texture, the third packet block, the heap block. A freed probe is no
  // longer valid, so that nothing draws with what it released.
  void freeMemory();

 private:
  static void freeProbeTexture(int& handle);
  static void freeProbePacketMemory(uint8_t*& memory);
};

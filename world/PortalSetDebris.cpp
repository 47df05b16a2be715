// The level's debris slots that move the renderer's model chunks. A slot flies its chunk
// under gravity and writes the chunk's position each step; the chunk's own list ages it
// and gives it back, detaching it from its slot first.
#include "world/PortalSet.h"

#include "render/ChunkList.h"

namespace {

const CVector kDebrisGravity(0.0f, -32.0f, 0.0f);

}  // namespace

void CPortalSet::createChunkFromModel(CModelChunk* chunk, const CVector& position, const CEulerAngles& angles,
                                      const CVector& velocity, const CVector& size) {
  SDebrisSlot& slot = m_aoDebrisSlots[m_nNextDebrisSlot];
  m_nNextDebrisSlot = (m_nNextDebrisSlot + 1) % kMaxDebrisSlots;
  slot.poChunk = chunk;
  slot.vVelocity = velocity;
  if (chunk != nullptr) {
    chunk->m_vPosition = position;
    chunk->m_oAngles = angles;
  }
}

void CPortalSet::detachModelChunk(const CModelChunk* chunk) {
  if (chunk == nullptr) return;
  for (SDebrisSlot& slot : m_aoDebrisSlots)
    if (slot.poChunk == chunk) slot.poChunk = nullptr;
}

void CPortalSet::processChunks(float dt) {
  for (SDebrisSlot& slot : m_aoDebrisSlots) {
    if (slot.poChunk == nullptr) continue;
    slot.poChunk->m_vPosition = slot.poChunk->m_vPosition + slot.vVelocity * dt + kDebrisGravity * (0.5f * dt * dt);
    slot.vVelocity = slot.vVelocity + kDebrisGravity * dt;
  }
}

void CPortalSet::resetChunks() {
  for (SDebrisSlot& slot : m_aoDebrisSlots) slot.poChunk = nullptr;
  m_nNextDebrisSlot = 0;
}

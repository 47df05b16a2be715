// Drawing skinned models: directly for a set of bone matrices, or from the draw data a
// model instance left in a display-list node. Packets sharing a bone palette are drawn in
// one call after one palette upload.
#include "anim/DeformableModel.h"
#include "core/Fatal.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/RenderContext.h"

namespace {

// The batch lists of direct drawing: a level holds at most this many packets.
CBonePacket* packetPtr[CDeformableModel::kMaxPacketsPerLod];
CMaterial* materialPtr[CDeformableModel::kMaxPacketsPerLod];

}  // namespace

void SDeformableModelRenderOptions::setDefaults() {
  m_renderOpaque = true;
  m_renderTranslucent = true;
  m_lod = -1;
  m_materialPalette = nullptr;
}

void SDeformableModelDisplayListData::render(SDisplayListCallbackInfo* info) {
  m_model->renderDisplayListData(info, this);
}

bool CDeformableModel::isPacketDrawn(const CBonePacket& packet, const bool* partFlags,
                                     const SDeformableModelRenderOptions& options, CMaterial** palette) const {
  if (!packet.isSelected(partFlags)) return false;
  const CMaterial* material = palette[packet.m_materialIndex];
  if (!material) GTFO("Bogus material palette");
  return material->getBlendClass() > 1 ? options.m_renderTranslucent : options.m_renderOpaque;
}

void CDeformableModel::render(const CXForm* matrices, const bool* partFlags, const SRenderContext& context,
                              const SDeformableModelRenderOptions& options) {
  renderCommon(matrices, partFlags, context, options);
}

void CDeformableModel::renderCommon(const CXForm* matrices, const bool* partFlags, const SRenderContext& context,
                                    const SDeformableModelRenderOptions& options) {
  const CSkeleton* skeleton = getSkeletonPtr();
  const int lodIndex = options.m_lod < 0 ? 0 : options.m_lod;
  if (context.m_eRenderMode == eRenderModeNone13 || lodIndex >= m_lodCount) return;
  const SDeformableModelLod& lod = m_lods[lodIndex];
  CMaterial** palette = options.m_materialPalette ? options.m_materialPalette : m_materials;
  int lastLoaded = -1;
  int batchPalette = -1;
  int count = 0;
  for (int p = 0; p <= lod.m_packetCount; ++p) {
    CBonePacket* packet = p < lod.m_packetCount ? &lod.m_packets[p] : nullptr;
    if (packet && !isPacketDrawn(*packet, partFlags, options, palette)) continue;
    // The batch ends at the last packet, and where an accepted packet needs another palette.
    if (count > 0 && (!packet || packet->m_paletteIndex != batchPalette)) {
      if (batchPalette != lastLoaded) {
        CMini3D::boneCacheID = 0;
        if (batchPalette >= 0)
          CMini3D::setBoneMatrixPalette(matrices, skeleton->getBoneCount(), &m_bonePalettes[batchPalette],
                                        m_boneBodyPositions);
        lastLoaded = batchPalette;
      }
      context.renderBoneMesh(packetPtr, materialPtr, count);
      count = 0;
    }
    if (!packet) break;
    if (count == 0) batchPalette = packet->m_paletteIndex;
    packetPtr[count] = packet;
    materialPtr[count] = palette[packet->m_materialIndex];
    ++count;
  }
}

void CDeformableModel::renderDisplayListData(SDisplayListCallbackInfo* info, SDeformableModelDisplayListData* data) {
  const CSkeleton* skeleton = getSkeletonPtr();
  // The node's second word is the instance that built it: the identity of its matrices.
  const uintptr_t owner = reinterpret_cast<uintptr_t>(info->poNode ? info->poNode->m_pUserData2 : nullptr);
  const int cacheKey = static_cast<int>(static_cast<uint32_t>(owner ^ (owner >> 32)));
  int last = -1;
  for (int s = 0; s < data->m_packetCount;) {
    const int palette = data->m_packets[s]->m_paletteIndex;
    if (palette != last) {
      CMini3D::boneCacheID = cacheKey != 0 ? cacheKey : 1;
      if (palette >= 0) {
        CMini3D::setBoneMatrixPalette(data->m_matrices, skeleton->getBoneCount(), &m_bonePalettes[palette],
                                      m_boneBodyPositions);
        if (info->oContext.m_eRenderMode == eRenderModeMotionBlur)
          CMini3D::setLastBoneMatrixPalette(data->m_prevMatrices, skeleton->getBoneCount(), &m_bonePalettes[palette],
                                            m_boneBodyPositions);
      }
      last = palette;
    }
    int end = s + 1;
    while (end < data->m_packetCount && data->m_packets[end]->m_paletteIndex == palette) ++end;
    info->oContext.renderBoneMesh(data->m_packets + s, data->m_materials + s, end - s);
    s = end;
  }
}

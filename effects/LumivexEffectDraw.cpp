// An effect instance's way into the display list: its renderers grouped by render order,
// sorted back to front inside each group, one node for the transparent ones and one for
// the opaque ones; and the node callback that draws them.
#include "effects/LumivexEffect.h"
#include "effects/QuadRenderer.h"
#include "effects/StripRenderer.h"
#include "render/BaseView.h"
#include "render/DisplayList.h"
#include "render/Mini3D.h"

namespace {
// Flag 0x2 stands for the transparent node and is exchanged for 0x1 on the opaque one. 0x40 stays
// only while every renderer kept in the nodes has it too.
const uint32_t kEffectNodeFlags = 0x2042;
const uint32_t kEffectRequestNode = 0x80000000u;

// One inverted axis is enough. A box with min equal to max is a point and does not count as empty.
bool lumivexBoxIsEmpty(const CBoundingBox3D& box) {
  return box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z;
}

// Looks one level up only: a disabled grandparent does not hide the module.
bool lumivexModuleDrawable(const CLumivexModule* module) {
  return module->m_enabled && (!module->m_parent || module->m_parent->m_enabled);
}

// Quad and strip renderers may ask their effect's node for the flag 0x80000000.
bool lumivexRequestsNodeFlag(const CLumivexModule* renderer) {
  switch (renderer->getType()) {
    case kLumivexModuleQuadRenderer:
      return static_cast<const CQuadRendererModule*>(renderer)->m_requestNodeFlag;
    case kLumivexModuleStripRenderer:
      return static_cast<const CStripRendererModule*>(renderer)->m_requestNodeFlag;
    default:
      return false;
  }
}

CVector lumivexViewPosition(const CDisplayList& list) {
  return list.m_poView ? list.m_poView->m_vPosition : CVector(CMini3D::vx, CMini3D::vy, CMini3D::vz);
}

// Inserts the module before the first entry nearer than it, so the group runs from the
// farthest renderer to the nearest.
void lumivexInsertByDistance(SRenderGroup& group, int module, float distanceSq) {
  // With 100 and 25 stored, 49 goes between them; an equal distance goes after the existing entry.
  // Distances are kept as raw float bits in the integer slots, hence the byte copies. Source
  // groups hold at most sixteen renderers, so the shift stays inside the 32 slots.
  int at = 0;
  while (at < group.m_count) {
    float stored;
    __builtin_memcpy(&stored, &group.m_slots[16 + at], 4);
    if (stored < distanceSq) break;
    ++at;
  }
  for (int i = group.m_count; i > at; --i) {
    group.m_slots[i] = group.m_slots[i - 1];
    group.m_slots[16 + i] = group.m_slots[16 + i - 1];
  }
  group.m_slots[at] = module;
  __builtin_memcpy(&group.m_slots[16 + at], &distanceSq, 4);
  ++group.m_count;
}
}  // namespace

// Filters m_renderGroups into the caller's groups and returns whether any renderer was kept. Boxes
// and flags accumulate across both passes.
bool CEffect::addToDisplayListPass(CDisplayList& list, CEffectInstance* instance, bool opaque, SRenderGroup* groups,
                                   CBoundingBox3D& nodeBox, uint32_t& nodeFlags, bool& needOpaque) {
  const CVector view = lumivexViewPosition(list);
  bool content = false;
  for (int g = 0; g < kLumivexMaxRenderGroups; ++g) {
    const SRenderGroup& group = m_renderGroups[g];
    // Copies the end mark of -1 before leaving the loop. Later groups stay unset, so readers must
    // stop at the first negative count.
    groups[g].m_count = group.m_count;
    if (group.m_count < 0) break;
    groups[g].m_count = 0;
    for (int k = 0; k < group.m_count; ++k) {
      CLumivexModule* renderer = m_modules[group.m_slots[k]];
      if (!lumivexModuleDrawable(renderer)) continue;
      const uint32_t flags = renderer->getDisplayListFlags();
      // A renderer without 0x2 is skipped by the transparent pass; if it has 0x1, needOpaque tells
      // the caller that a second pass is needed.
      if (opaque ? !(flags & 0x1) : !(flags & 0x2)) {
        if (!opaque) needOpaque = needOpaque || (flags & 0x1);
        continue;
      }
      if (!opaque && lumivexRequestsNodeFlag(renderer)) nodeFlags |= kEffectRequestNode;
      CBoundingBox3D box;
      renderer->calculateBoundingBox(box, instance);
      if (lumivexBoxIsEmpty(box)) continue;
      // Added before the view test, so the instance's box also covers renderers out of view,
      // unlike the node's box.
      instance->m_boundingBox.add(box);
      if (!(list.checkBox(box, static_cast<int>(flags)) & 0x807)) continue;
      nodeBox.add(box);
      if (!(flags & 0x40)) nodeFlags &= ~0x40u;
      if (flags & 0x80) nodeFlags |= 0x80u;
      lumivexInsertByDistance(groups[g], group.m_slots[k], box.distanceSqToPoint(view));
      content = true;
    }
  }
  return content;
}

void CEffect::addToDisplayList(CDisplayList& list, CEffectInstance* instance) {
  if (!m_enabled || instance->m_state == INSTANCE_QUEUED) return;
  if (instance->m_state == INSTANCE_HIBERNATING) {
    // Tests the box left by the last active pass, so this has to happen before the box is emptied
    // below.
    if (!(list.checkBox(instance->m_boundingBox, 2) & 0x2)) return;
    instance->m_state = INSTANCE_ACTIVE;
  }
  instance->m_boundingBox.setToEmpty();
  CBoundingBox3D nodeBox;
  nodeBox.setToEmpty();
  uint32_t nodeFlags = kEffectNodeFlags;
  bool needOpaque = false;
  SEffectRenderData transparent;
  transparent.m_effect = this;
  transparent.m_instance = instance;
  const bool transparentContent =
      addToDisplayListPass(list, instance, false, transparent.m_groups, nodeBox, nodeFlags, needOpaque);
  SEffectRenderData opaque;
  opaque.m_effect = this;
  opaque.m_instance = instance;
  if (needOpaque) {
    bool unused = false;
    addToDisplayListPass(list, instance, true, opaque.m_groups, nodeBox, nodeFlags, unused);
  }
  if (lumivexBoxIsEmpty(nodeBox)) {
    // Sleep is allowed only where nothing shown here would end or move the effect: no duration, no
    // attachment, no code inputs, and its position out of view. While asleep, process returns at
    // once and the age stands still.
    if (instance->m_duration == 0.0f && m_duration == 0.0f && instance->m_state == INSTANCE_ACTIVE &&
        !list.checkSphere(instance->m_position, 1.0f, 2) && instance->m_attachKind == ATTACH_NONE &&
        m_codeInputCount <= 0)
      instance->m_state = INSTANCE_HIBERNATING;
    return;
  }
  CDisplayListNode* nodes[2] = {nullptr, nullptr};
  if (transparentContent)
    nodes[0] = list.addNodeNoTrivialReject(nodeBox, effectRenderCallback, static_cast<int>(nodeFlags), nullptr,
                                           sizeof(transparent), &transparent);
  // Starting from 0x2042, the opaque node gets 0x2041. It is added even if its pass kept no
  // renderer, in which case the callback finds empty groups.
  if (needOpaque)
    nodes[1] = list.addNodeNoTrivialReject(nodeBox, effectRenderCallback,
                                           static_cast<int>((nodeFlags & ~0x2u) | 0x1u),
                                           nullptr, sizeof(opaque), &opaque);
  for (CDisplayListNode* node : nodes) {
    if (!node) continue;
    node->m_fSortBias = m_sortBias;
    // Called once for each node, so twice when both exist, and after the bias is set, which lets
    // the callback change it.
    if (instance->m_chainCallback) instance->m_chainCallback(list, node, instance->m_chainCallbackData);
  }
}

void effectRenderCallback(SDisplayListCallbackInfo* info) {
  SEffectRenderData* data = static_cast<SEffectRenderData*>(info->poNode->m_pUserData);
  CEffect* effect = data->m_effect;
  CEffectInstance* instance = data->m_instance;
  // Frames are brought up to date for the instance's current age before any renderer runs.
  effect->m_frames.computeAllXForms(instance->m_age, instance);
  for (int g = 0; g < kLumivexMaxRenderGroups && data->m_groups[g].m_count >= 0; ++g) {
    for (int k = 0; k < data->m_groups[g].m_count; ++k) {
      CLumivexModule* renderer = effect->getModuleFromIndex(data->m_groups[g].m_slots[k]);
      // Tested again because a module may have been disabled since the node was added.
      if (renderer && lumivexModuleDrawable(renderer)) renderer->render(info, instance);
    }
  }
}

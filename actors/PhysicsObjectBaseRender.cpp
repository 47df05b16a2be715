// How a physics object is drawn (its shown parts grouped into at most two nodes, faded
// while it dies or appears) and how it answers collision queries part by part.
#include "actors/PhysicsObjectBase.h"

#include "collision/CollisionInfo.h"
#include "collision/ScratchCollisionInfo.h"
#include "framework/GameBase.h"
#include "game/actors/PhysicsObjectProperties.h"
#include "physics/GeomContainer.h"
#include "physics/PhysicsObjectDef.h"
#include "physics/core/CollisionKernel.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mini3D.h"
#include "render/Model.h"
#include "render/ModelInstance.h"

namespace {

const int kDrawOpaque = 0x1;
const int kDrawTranslucent = 0x2;
const int kDrawShadow = 0x4;
// Equals kDrawSceneMask plus the kDrawShadow bit (0x803 | 0x4 = 0x807), so choosing between the
// two masks decides whether addToDisplayList asks about shadows.
const int kDrawScenes = 0x807;
const int kDrawSceneMask = 0x803;
const int kDrawFarShadow = 0x4000;
const int kDrawFadePolygonFlag = 0x40;
const int kDrawTranslucentPass = 8;
const int kQueryLineOfSight = 1;
const int kQueryCamera = 4;

// The fade wrapped around a node's own callback.
struct SPhysicsObjectFadeData {
  // The callback and user data the node had before the fade was put around it.
  SDisplayListChainData chain;
  // Factor multiplied into the opacity that is current at draw time, not a replacement for it.
  float opacity;
};

// Runs when the node is drawn, well after addToDisplayList has returned, which is why its data
// sits in the list's own user data. It scales the current opacity, calls the node's earlier
// callback and puts both global settings back, so the next node is not faded too. With a current
// opacity of 0.8 and a fade of 0.5 the parts draw at 0.4.
void physicsObjectBaseChainCallback(SDisplayListCallbackInfo* info) {
  const SPhysicsObjectFadeData* fade = static_cast<const SPhysicsObjectFadeData*>(info->poNode->m_pUserData);
  const int savedPolyFlag = CMini3D::polyFlag;
  float a, r, g, b;
  CMini3D::getARGB(&a, &r, &g, &b);
  CMini3D::polyFlag = kDrawFadePolygonFlag;
  CMini3D::setOpacity(a * fade->opacity);
  fade->chain.chain(info);
  CMini3D::setOpacity(a);
  CMini3D::polyFlag = savedPolyFlag;
}

}  // namespace

// Wraps the node's callback in the fade while the object is dying or appearing. A null node is
// accepted, so the caller can pass both of its slots without checking them.
void CPhysicsObjectBase::setupDisplayListChainData(CDisplayList& list, CDisplayListNode* node) {
  // A timer of 0 or of 1 and above does not count as dying, so no fade is added for it.
  const bool bDying = m_fDeathTimer > 0.0f && m_fDeathTimer < 1.0f;
  const bool bFadingIn = m_fFadeAlpha < 1.0f;
  if (!node || !(bDying || bFadingIn)) return;
  SPhysicsObjectFadeData* fade = static_cast<SPhysicsObjectFadeData*>(list.allocUserData(sizeof(SPhysicsObjectFadeData)));
  // The old pair must be copied before it is overwritten below, or the fade callback would chain
  // to itself.
  fade->chain.pfnCallback = node->m_pfnCallback;
  fade->chain.pUserData = node->m_pUserData;
  // Appearing wins when both apply: a fade alpha of 0.3 with a death timer of 0.6 gives 0.3.
  fade->opacity = bFadingIn ? m_fFadeAlpha : m_fDeathTimer;
  node->m_pfnCallback = physicsObjectBaseChainCallback;
  node->m_pUserData = fade;
}

// Returns the opaque node if there is one, otherwise the translucent one, or null when nothing is
// to be drawn. The parts are sorted by classify, and the fade is added to the finished nodes at
// the end.
CDisplayListNode* CPhysicsObjectBase::addToDisplayList(CDisplayList& list) {
  if (!m_poDefinition || !m_poDefinition->file) return nullptr;
  const CPhysicsObjectDefinition& def = *m_poDefinition;
  CPhysicsFile& file = *def.file;
  // Counts the transforms pushed on the list, one or two, so that popAll restores as many on each
  // way out.
  int pushed = 1;
  list.instance(m_vecWorldPosition, m_orientationMatrix);
  if (m_fDisplayRoll != 0.0f) {
    CXForm roll;
    roll.setupRotZ(m_fDisplayRoll);
    list.instance(roll);
    ++pushed;
  }
  const CPhysicsObjectProperties* r = getProperties();
  int mask = kDrawSceneMask;
  if (r && (SPhysicsObjectRecordView::flags(*r) & SPhysicsObjectRecordView::kFlagShadowCaster)) mask = kDrawScenes;
  if (m_bRenderInFarShadowMap) mask |= kDrawFarShadow;
  const int visible = list.checkBox(m_localBounds, mask);
  auto popAll = [&]() {
    for (int i = 0; i < pushed; ++i) list.instanceRestore();
  };
  // A result with the shadow bit alone is not enough; the opaque or translucent bit must be set
  // for nodes to be built.
  if (!(visible & kDrawScenes) || !(visible & (kDrawOpaque | kDrawTranslucent))) {
    popAll();
    return nullptr;
  }
  setLastVisibleFrame(gFrameNumber);
  const bool bTransparent = m_fFadeAlpha < 1.0f;
  const bool bDying = m_fDeathTimer > 0.0f && m_fDeathTimer < 1.0f;

  // Two passes over the parts: count each group, then fill the arena blocks.
  int counts[2] = {0, 0};
  // Collects pass bits over both groups; the bits that don't belong to a group are taken out again
  // when its node is added.
  int passWord = 0;
  const int nParts = def.renderParts.n();
  // Returns -1 for a part to skip, 0 for opaque and 1 for translucent. It runs in both passes and
  // must answer the same in each, because the first pass sizes the arrays the second one fills.
  auto classify = [&](int i, CMesh** mesh, CMaterial** material) -> int {
    *mesh = nullptr;
    *material = nullptr;
    const CPhysicsObjectRenderPart& part = def.renderParts[i];
    if (part.logicalPartIndex < 0 || part.logicalPartIndex >= m_aLogicalPartStatus.n()) return -1;
    if (!(m_aLogicalPartStatus[part.logicalPartIndex] & kPartDrawn)) return -1;
    if (part.modelIndex < 0 || part.modelIndex >= file.getModelCount()) return -1;
    CModel* model = file.getModel(part.modelIndex).model;
    if (!model || part.modelPartIndex < 0 || part.modelPartIndex >= model->getRenderPartCount()) return -1;
    const SPart& modelPart = model->renderParts[part.modelPartIndex];
    CMaterial* m = (modelPart.materialIndex >= 0 && modelPart.materialIndex < model->materialCount && model->materialPal)
                       ? model->materialPal[modelPart.materialIndex]
                       : nullptr;
    *mesh = modelPart.mesh;
    *material = m;
    const bool bOwnTranslucent = m && (m->getBlendClass() == kDrawTranslucentPass || (m->blendMode >= 1 && m->blendMode <= 3));
    // Fading needs blending, so a dying or appearing object sends its opaque parts to the
    // translucent group as well.
    return (bOwnTranslucent || bDying || bTransparent) ? 1 : 0;
  };
  for (int i = 0; i < nParts; ++i) {
    CMesh* mesh;
    CMaterial* material;
    const int group = classify(i, &mesh, &material);
    if (group < 0) continue;
    ++counts[group];
    passWord |= group == 1 ? kDrawTranslucent : kDrawOpaque;
    // True for a part that is translucent just because of the fade. Such a part keeps its shadow,
    // while one with a translucent material of its own adds no shadow bit.
    const bool bFadeOnly = group == 1 && !(material && (material->getBlendClass() == kDrawTranslucentPass ||
                                                         (material->blendMode >= 1 && material->blendMode <= 3)));
    if ((group == 0 || bFadeOnly) && getCastShadows()) passWord |= kDrawShadow;
  }
  CDisplayListNode* nodes[2] = {nullptr, nullptr};
  for (int group = 0; group < 2; ++group) {
    if (counts[group] == 0) continue;
    SModelDisplayListData* data = static_cast<SModelDisplayListData*>(list.allocUserData(sizeof(SModelDisplayListData)));
    data->count = 0;
    data->meshes = static_cast<CMesh**>(list.allocUserData(static_cast<int>(sizeof(CMesh*)) * counts[group]));
    data->materials = static_cast<CMaterial**>(list.allocUserData(static_cast<int>(sizeof(CMaterial*)) * counts[group]));
    data->transforms = nullptr;
    for (int i = 0; i < nParts; ++i) {
      CMesh* mesh;
      CMaterial* material;
      if (classify(i, &mesh, &material) != group) continue;
      data->meshes[data->count] = mesh;
      data->materials[data->count] = material;
      ++data->count;
    }
    // With passWord 0x7 the opaque node gets 0x5 and the translucent one 0x6; the shadow bit stays
    // on both.
    const int flags = group == 0 ? (passWord & ~kDrawTranslucent) : (passWord & ~kDrawOpaque);
    CDisplayListNode* node =
        list.addNodeNoTrivialReject(m_localBounds, SModelDisplayListData::displayListCallback, flags, this, 0, data);
    if (!node) {
      popAll();
      return nullptr;
    }
    nodes[group] = node;
  }
  for (CDisplayListNode* node : nodes) setupDisplayListChainData(list, node);
  popAll();
  return nodes[0] ? nodes[0] : nodes[1];
}

// Camera queries pass through the object, sight queries depend on blocksLineOfSight, and other
// purposes collide.
bool CPhysicsObjectBase::bCollideWithMeFilter(CCollisionInfo& query) {
  if (query.m_nPurpose == kQueryCamera) return false;
  if (query.m_nPurpose == kQueryLineOfSight) return blocksLineOfSight();
  return true;
}

// Rejects cheaply first, then tests the colliding parts one by one against the query in world
// space.
bool CPhysicsObjectBase::collideWithMe(CCollisionInfo& query) {
  // What the object is attached to must not be blocked by it.
  if (getAttachParent() && query.m_poSourceActor == reinterpret_cast<CActor*>(getAttachParent())) return false;
  if (!bCollideWithMeFilter(query) || !m_poDefinition) return false;
  {
    // The local copy of the query serves the box test alone; the scope ends before the parts are
    // tested.
    CScratchCollisionInfo local;
    query.instance(m_vecWorldPosition, m_orientationMatrix, local.get());
    if (local->trivialRejectBox(m_localBounds)) return false;
  }
  SCollisionContext& context = query.m_context;
  // The loop overwrites these three context fields for each part it tests, so they are kept here
  // and restored after it.
  const int savedPart = context.m_entity.m_nIndex2;
  const int savedSurface = context.m_nSurface;
  dxGeom* savedGeom = context.m_poGeom;
  bool bHit = false;
  for (int i = 0; i < m_apoChildGeoms.n(); ++i) {
    dxGeom* g = m_apoChildGeoms[i];
    // Geoms and collision parts share one index, so the two arrays must stay in the same order.
    const CPhysicsObjectCollisionPart& part = m_poDefinition->collisionParts[i];
    const int logical = part.logicalPartIndex;
    if (!g || logical < 0 || logical >= m_aLogicalPartStatus.n() || !(m_aLogicalPartStatus[logical] & kPartCollides))
      continue;
    context.m_entity.m_nIndex2 = i;
    context.m_nSurface = GeomGetGroundType(g);
    context.m_poGeom = g;
    // The box is centred on the geom: a size of (2, 4, 6) gives corners (-1, -2, -3) and (1, 2,
    // 3).
    const CVector half = part.geom.m_vSize * 0.5f;
    if (collideGeom(g, GeomGetPosition(g), GeomGetRotation(g), query, CBoundingBox3D(-half, half))) {
      bHit = true;
      // A query content with one hit stops here; others go on through the remaining parts.
      if (query.m_bAnyHit) break;
    }
  }
  context.m_entity.m_nIndex2 = savedPart;
  context.m_nSurface = savedSurface;
  context.m_poGeom = savedGeom;
  return bHit;
}

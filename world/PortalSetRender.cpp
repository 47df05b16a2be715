// The level's side of rendering: the visible actors and the level's nodes into the frame's
// display list, and the passes that draw the rooms' parts.
#include "world/PortalSet.h"

#include "core/Array.h"
#include "core/Fatal.h"
#include "entity/ActorBase.h"
#include "framework/GameBase.h"
#include "game/actors/Actor.h"
#include "render/BasicLightInfo.h"
#include "render/DisplayList.h"
#include "render/DynamicLightQueue.h"
#include "render/Gen2SimpleLightContext.h"
#include "render/Material.h"
#include "render/ModelInstance.h"
#include "render/SkyBox.h"
#include "render/Water.h"
#include "world/BoundingVolumeTree.h"
#include "world/Room.h"

#include <cstdlib>
#include <cstring>

// These switches are read each time the list is built or a pass runs, so a change takes effect
// without a reload. gRenderSet gates both the opaque node and the transparent nodes; gRenderActors
// and the collision display are handled before it and do not depend on it.
bool gRenderActors = true;
bool gRenderSet = true;
bool gRenderOpaqueSet = true;
bool gRenderTransparentSet = true;
bool gRenderLightMappedSetGeometry = true;
bool gRenderVertexLitSetGeometry = true;
bool gRenderDynamicLightsOnSetGeometry = true;
// A debug switch kept for the tweak page: the set's shadows are drawn with its geometry.
bool gRenderSetShadows = true;
// Transparent pieces of the set cast shadows into shadow maps too.
bool gRenderSetTransparentShadowPieces = false;

namespace {

// Size of the first dimension of the chain table. The main opaque pass leaves out a part whose
// material index is 768 or more, since it would write past the table.
const int kSetMaterialSlots = 768;
const int kSetLightingModels = 3;
const int kSetVariants = 3;
const int kSetBatchSize = 2048;
const int kSetSortedPartsMax = 256;
const int kSetTouchedRooms = 512;
const int kLightMapStage = 3;
const uint32_t kMaterialVertexAlphaFlag = 0x80000;
const uint32_t kMaterialSelfLitFlag = 0x1;
const int kSetShadowCullNone = 2;

// The lighting model and the variant index the chain table directly and the draw loops count
// through them from 0, so the values must stay dense and below kSetLightingModels and
// kSetVariants.
enum : int { kModelDynamic = 0, kModelLightMapped = 1, kModelVertexLit = 2 };
enum : int { kVariantPlain = 0, kVariantTransform = 1, kVariantBrush = 2 };

// Heads of chains linked through the parts' own m_poNextPart. That single link means a part can
// sit in one chain at a time, so a pass must place each part under exactly one material, model and
// variant.
CRenderPart* materialRenderList[kSetMaterialSlots][kSetLightingModels][kSetVariants];
// One batch shared by the passes below. Each user sets the count to 0 before filling it and
// flushes at its end; a part left waiting would be lost or drawn under another pass's states.
CRenderPacket* renderPacketList[kSetBatchSize];
int renderPacketCount = 0;
// Tells whether a part of the current light-mapped or vertex-lit batch crosses the clip bounds. It
// is cleared at the start of the opaque pass and when the light-mapped room changes; otherwise it
// carries over a flush, so later batches may be drawn clipped without needing it.
bool needsClipping = false;
// Slots are handed out in rising order by m_nLightContextCount, and parts keep raw pointers into
// the array. A slot must not be given to another part while the first still points at it.
SGen2SimpleLightContext portalGen2LightContextCache[CPortalSet::kMaxLightContexts];

// Lighting model of a part: 0 dynamically lit, 1 light-mapped, 2 vertex-lit, -1 not drawn.
int partLightingModel(const CRenderPart& part, const SRenderOptions& options) {
  // These two checks come before the part type, so they also take in types that the switch
  // refuses. A part of type 5 without a brush index gives -1, but under basic lighting or with a
  // brush index it gives 0 and is drawn.
  if (options.m_bBasicLighting) return kModelDynamic;
  if (part.m_nBrushIndex >= 0) return kModelDynamic;
  switch (part.m_nPartType) {
    case 1:
    case 6:
      return kModelLightMapped;
    case 2:
    case 3:
    case 4:
    case 8:
      return kModelVertexLit;
    case 7:
      return kModelDynamic;
    default:
      return -1;
  }
}

// Opaque and transparent are not complements. A material of blend class 4 without the vertex-alpha
// flag passes neither test, so it enters neither the main opaque pass nor the transparent nodes;
// with the flag it counts as transparent whatever its class.
bool isOpaqueMaterial(const CMaterial& m) {
  return m.getBlendClass() <= 1 && (m.flags & kMaterialVertexAlphaFlag) == 0;
}

bool isTransparentMaterial(const CMaterial& m) {
  return m.getBlendClass() >= 8 || (m.flags & kMaterialVertexAlphaFlag) != 0;
}

// A detailed material takes its parts out of batching: they are drawn one at a time with their own
// light context. A named specular or bump texture counts only while its global flag is on, so
// turning the flags off brings the parts back into batches.
bool isDetailedMaterial(const CMaterial& m) {
  return (m.specularTexture[0].getName()[0] != '\0' && gSpecMapFlag) ||
         (m.bumpTexture[0].getName()[0] != '\0' && gBumpMapFlag);
}

// True when the box lies wholly beyond one slab of the volume (null: nothing is culled).
bool outsideClipVolume(const CClipVolume* volume, const CBoundingBox3D& box) {
  // Each slab limits the distance along its normal to the range fMin to fMax. Taking the smaller
  // and larger product per axis gives the box's extent along the normal without visiting eight
  // corners. For normal (0.5, -1, 0) and a box from (2, 1, 0) to (4, 3, 5), lo is 1 - 3 = -2 and
  // hi is 2 - 1 = 1.
  if (volume == nullptr) return false;
  for (int i = 0; i < volume->m_nSlabs; ++i) {
    const SClipSlab& s = volume->m_slabs[i];
    float lo = 0.0f, hi = 0.0f;
    for (int k = 0; k < 3; ++k) {
      // Indexing from the address of x relies on the three components lying next to each other in
      // memory as floats.
      const float n = (&s.vecNormal.x)[k];
      const float a = (&box.min.x)[k] * n, b = (&box.max.x)[k] * n;
      lo += a < b ? a : b;
      hi += a < b ? b : a;
    }
    // Touching counts as outside: an extent of -2 to 1 is rejected by a slab whose fMin is 1. A
    // box outside the volume as a whole but not beyond any single slab is kept, which costs a draw
    // but loses nothing visible.
    if (lo >= s.fMax || hi <= s.fMin) return true;
  }
  return false;
}

void flushBatch(bool clipping) {
  // An empty batch returns before the clip state is touched, so callers may flush freely before a
  // state change. The clip setting holds for the whole batch, hence one part that needs clipping
  // turns it on for all of them.
  if (renderPacketCount == 0) return;
  if (clipping) CMini3D::enableClipping();
  else CMini3D::disableClipping();
  CRenderPacket::renderPacketList(renderPacketList, renderPacketCount);
  renderPacketCount = 0;
}

void addToBatch(CRenderPart* part, bool clipping) {
  // The flush comes before the store, so the index stays below kSetBatchSize. The last parts
  // remain waiting until the caller flushes.
  if (renderPacketCount >= kSetBatchSize) flushBatch(clipping);
  renderPacketList[renderPacketCount++] = part;
}

// The part's light context, taken from the cache and set up on its first use.
SGen2SimpleLightContext* lightContextFor(CRenderPart* part, CDisplayList& list) {
  // The context stays on the part, so later passes and frames reuse it while the pointer is set.
  // The part's m_nRenderIndex must hold its room before the first call, because setup() receives
  // it; the walks below write it before they draw.
  if (part->m_poLightContext != nullptr) return part->m_poLightContext;
  if (gPortalSet.m_nLightContextCount >= CPortalSet::kMaxLightContexts)
    GTFO("Need to add and increase MAX_PORTAL_GEN2_LIGHT_CONTEXTS in your global!");
  SGen2SimpleLightContext* context = &portalGen2LightContextCache[gPortalSet.m_nLightContextCount++];
  const CBoundingBox3D& box = part->m_oWorldBox;
  // The context gets the sphere around the world box. A box from (0, 0, 0) to (6, 8, 0) has a
  // diagonal of 10, giving centre (3, 4, 0) and radius 5.
  context->setup((box.min + box.max) * 0.5f, (box.max - box.min).length() * 0.5f, part->m_nRenderIndex, list, true,
                 false);
  part->m_poLightContext = context;
  return context;
}

void applyPartLightContext(CRenderPart* part, CDisplayList& list) {
  const CBoundingBox3D& box = part->m_oWorldBox;
  lightContextFor(part, list)->setRenderState((box.min + box.max) * 0.5f, false);
}

// One part by its variant: under its transform, as its brush's mesh, or as it is.
void drawPartAlone(CRenderPart* part, int variant) {
  // The variant must come from partVariant(), which has checked the brush index against
  // m_nBrushCount; the lookup below relies on that. Each instance() is paired with
  // instanceRestore(), otherwise the next part would inherit this one's transform.
  if (variant == kVariantTransform) {
    CMini3D::instance(*part->m_poBreakerXForm);
    part->render();
    CMini3D::instanceRestore();
  } else if (variant == kVariantBrush) {
    const CPortalSet::SHardwareBrush& brush = gPortalSet.m_aoBrushes[part->m_nBrushIndex];
    CMini3D::instance(brush.oMatrix, brush.vPosition, false);
    // A brush is drawn from its shared mesh, not from the part's own geometry. Without a mesh
    // nothing is drawn, but the transform is still taken off again.
    if (brush.poMesh != nullptr) brush.poMesh->render();
    CMini3D::instanceRestore();
  } else {
    part->render();
  }
}

int partVariant(const CRenderPart& part) {
  // A breaker transform wins over a brush. A part flagged as a brush instance whose index is
  // outside the table falls back to plain here, so a caller that wants no such parts must test the
  // flag itself, as walkSetParts() does.
  if (part.m_poBreakerXForm != nullptr) return kVariantTransform;
  if ((part.m_nFlags & kRoomPartBrushInstance) && part.m_nBrushIndex >= 0 &&
      part.m_nBrushIndex < gPortalSet.m_nBrushCount)
    return kVariantBrush;
  return kVariantPlain;
}

void selectLightMap(CRoom& room) {
  // The white texture stands in for an absent light map. Without it the stage would keep the map
  // of the room drawn before.
  if (room.m_oLightmap.isPresent()) CMini3D::texture(&room.m_oLightmap.m_oTexture, kLightMapStage);
  else CMini3D::selectWhiteTexture(kLightMapStage);
}

// Draws one model's chains of a material: dynamically lit parts one by one with their
// light contexts, the others in batches.
void drawModelChains(int materialIndex, int model, bool detailed, SDisplayListCallbackInfo* info) {
  CDisplayList& list = *info->poDisplayList;
  // Starting at -1 makes the first light-mapped part select its room's map. The value lives across
  // the variants, so a map already in place is not selected again.
  int currentRoom = -1;
  for (int variant = 0; variant < kSetVariants; ++variant) {
    for (CRenderPart* part = materialRenderList[materialIndex][model][variant]; part; part = part->m_poNextPart) {
      const CBoundingBox3D& box = part->m_oWorldBox;
      if (model == kModelDynamic) {
        if (!CMini3D::setClipping(box.min, box.max)) continue;
        applyPartLightContext(part, list);
        drawPartAlone(part, variant);
        continue;
      }
      // The light map is one device texture for the whole batch, so the waiting parts must go out
      // before it changes. With parts of rooms 8, 8 and 5 in the chain, the two parts of room 8
      // are flushed together when the part of room 5 comes up.
      if (model == kModelLightMapped && part->m_nRenderIndex != currentRoom) {
        flushBatch(needsClipping);
        needsClipping = false;
        currentRoom = part->m_nRenderIndex;
        CRoom* room = gPortalSet.getRoom(currentRoom);
        if (room != nullptr) selectLightMap(*room);
      }
      // These parts cannot share a batch, as each needs its own light context or transform. Unlike
      // the batched ones below, a part that fails setClipping() is dropped here.
      if (detailed || variant != kVariantPlain) {
        if (!CMini3D::setClipping(box.min, box.max)) continue;
        if (detailed) applyPartLightContext(part, list);
        drawPartAlone(part, variant);
        continue;
      }
      if (renderPacketCount >= kSetBatchSize) flushBatch(needsClipping);
      // Here setClipping() only finds out whether the batch needs clipping; a part that fails it
      // is still added. Once the flag is up, further boxes are not tested.
      if (!needsClipping && CMini3D::setClipping(box.min, box.max)) needsClipping = CMini3D::getClipEnable() != 0;
      renderPacketList[renderPacketCount++] = part;
    }
    // The batch ends with each variant's chain, because the caller changes the blend or the
    // material after this method returns.
    flushBatch(needsClipping);
  }
}

// One queued light added onto the set's opaque geometry inside its reach. A light drawn with
// the parts' materials selects each of them while material state changes are allowed, and a
// plain material puts back the device's save slots: those must hold the light's own blend,
// lighting and polygon flag, or the light's pass would replace the lit set with the light
// alone (black wherever the light does not reach) instead of adding to it.
void addDynamicLightToSet(CDynamicLightInfo& light) {
  // The blend mode picks the destination blend and the materials: mode 0 gives destination 5 and
  // mode 1 gives 1, both with one white diffuse material, while mode 2 gives 1 and lets every part
  // use its own material.
  int destination = 0;
  if (light.m_nBlendMode == 0) destination = 5;
  else if (light.m_nBlendMode == 1 || light.m_nBlendMode == 2) destination = 1;
  else GTFO("Invalid lighting mode for dynamic light: %d", light.m_nBlendMode);
  const int savedBlend = CMini3D::blendFlag, savedFog = CMini3D::fogFlag, savedDest = CMini3D::destBlendFlag,
            savedPoly = CMini3D::polyFlag, savedLight = CMini3D::useLighting;
  const ESourceBlend savedSrc = CMini3D::srcBlend;
  const uint32_t savedColor = CMini3D::constantColorARGB;
  const EMultiTextureBlend savedLightMtb = CMini3D::mtb;
  // The save slots are kept apart from the live states: opaqueDisplayListCallback() has filled
  // them for the whole pass, and materials selected after this light rely on those values again.
  const int slotLight = CMini3D::saveLightEnable, slotPoly = CMini3D::savePolyType, slotSrc = CMini3D::saveSrcBlend,
            slotDest = CMini3D::saveDestBlend;
  CMini3D::setLightEnable(1);
  CMini3D::blendFlag = 1;
  CMini3D::fogFlag = 0;
  CMini3D::setSrcBlend(eSrcBlendDefault);
  CMini3D::setARGB(0xFFFFFFFFu);
  if (light.m_nBlendMode != 2) CMini3D::selectWhiteDiffuseMaterial();
  CMini3D::setDestBlend(destination);
  light.setRenderState();
  CMini3D::setMultiTextureBlend(static_cast<EMultiTextureBlend>(0x1E));
  CMini3D::polyFlag = 0x40;
  CMini3D::saveLightEnable = 1;
  // This copies the live flag, so polyFlag must already hold 0x40 when the line runs.
  CMini3D::savePolyType = CMini3D::polyFlag;
  CMini3D::saveSrcBlend = eSrcBlendDefault;
  CMini3D::saveDestBlend = destination;
  // This call reuses and resets the shared batch, so the caller must have flushed its own parts
  // first. The opaque pass has, since lights come after all its chains.
  gPortalSet.renderSetWithinBox(light.m_oWorldBox, light.m_nBlendMode == 2);
  CMini3D::saveLightEnable = slotLight;
  CMini3D::savePolyType = slotPoly;
  CMini3D::saveSrcBlend = slotSrc;
  CMini3D::saveDestBlend = slotDest;
  CMini3D::setMultiTextureBlend(savedLightMtb);
  CMini3D::polyFlag = savedPoly;
  CMini3D::setDestBlend(savedDest);
  CMini3D::setSrcBlend(savedSrc);
  CMini3D::setARGB(savedColor);
  CMini3D::fogFlag = savedFog;
  CMini3D::blendFlag = savedBlend;
  CMini3D::setLightEnable(savedLight);
}

void opaqueGen2DisplayListCallback(SDisplayListCallbackInfo* info) {
  // The table outlives the pass, so it is emptied before parts are linked in. Otherwise heads from
  // the previous run would still be walked, through links that are being rewritten.
  std::memset(materialRenderList, 0, sizeof materialRenderList);
  const SRenderOptions& options = info->oContext.m_oOptions;
  const CPortalVisibility& vis = info->poScene->m_oVisibility;
  for (int r = 0; r < vis.m_nVisibleRoomCount; ++r) {
    CRoom* room = gPortalSet.getRoom(vis.m_anVisibleRooms[r]);
    if (room == nullptr || !room->isStreamingGeometryLoaded()) continue;
    for (int p = 0; p < room->m_nRenderPartCount; ++p) {
      CRenderPart* part = &room->m_aoRenderParts[p];
      if ((part->m_nFlags & kRoomPartDisabled) || outsideClipVolume(info->poClipVolume, part->m_oWorldBox))
        continue;
      if (part->m_nPartType == kRenderPartTypeSky) continue;
      // The room number is written on the part for later steps: drawModelChains() uses it to find
      // the light map and lightContextFor() passes it to setup().
      part->m_nRenderIndex = static_cast<int16_t>(vis.m_anVisibleRooms[r]);
      const int model = partLightingModel(*part, options);
      if (model < 0) continue;
      // renderSetWithinBox() skips rooms whose stamp is below 3, so this mark is what lets queued
      // lights reach a room. It is set before the material test, so a room counts even if none of
      // its drawable parts is opaque.
      room->m_nRenderStamp = 3;
      // Material indices come from the set's file: one outside the table draws nothing.
      const CMaterial* material = gPortalSet.getPartMaterial(part->m_nMaterialIndex);
      if (material == nullptr || part->m_nMaterialIndex >= kSetMaterialSlots || !isOpaqueMaterial(*material))
        continue;
      CRenderPart*& head = materialRenderList[part->m_nMaterialIndex][model][partVariant(*part)];
      // Pushing at the front reverses the order: parts met as 1, 2, 3 are drawn as 3, 2, 1. Parts
      // of one room still lie next to each other in a chain, which keeps light-map changes few.
      part->m_poNextPart = head;
      head = part;
    }
  }
  CMini3D::setDefaultMaterialStates();
  const int savedLighting = CMini3D::useLighting;
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  needsClipping = false;
  renderPacketCount = 0;
  const EMultiTextureBlend* blends = info->oContext.m_aeGeometryBlendModes;
  for (int m = 0; m < kSetMaterialSlots && m < gPortalSet.m_nMaterialCount; ++m) {
    // A material without any chained part is passed over before select(), so unused materials cost
    // no state changes.
    bool any = false;
    for (int model = 0; model < kSetLightingModels && !any; ++model)
      for (int v = 0; v < kSetVariants && !any; ++v) any = materialRenderList[m][model][v] != nullptr;
    if (!any) continue;
    CMaterial* material = gPortalSet.m_apoMaterials[m];
    material->select();
    // This comes after select(), so that whatever the material set for blending, class 0 is drawn
    // unblended.
    if (material->getBlendClass() == 0) CMini3D::blendFlag = 0;
    const bool detailed = isDetailedMaterial(*material);
    // The multi-texture blend belongs to the lighting model: entry 4 for dynamic parts, 0 for
    // light-mapped and 2 for vertex-lit ones. The transparent callback uses the same entries 0 and
    // 2, and the two must stay in step.
    CMini3D::setMultiTextureBlend(blends[4]);
    drawModelChains(m, kModelDynamic, detailed, info);
    if (gRenderLightMappedSetGeometry) {
      CMini3D::setMultiTextureBlend(blends[0]);
      drawModelChains(m, kModelLightMapped, detailed, info);
    }
    if (gRenderVertexLitSetGeometry) {
      CMini3D::setMultiTextureBlend(blends[2]);
      drawModelChains(m, kModelVertexLit, detailed, info);
    }
  }
  // The lights are added onto surfaces already in the frame, so they must wait until the chains of
  // all materials are drawn.
  if (gRenderDynamicLightsOnSetGeometry) {
    const int queued = gDynamicLightQueue->getCount();
    for (int i = 0; i < queued; ++i) {
      CDynamicLightInfo& light = *gDynamicLightQueue->getLight(i);
      if (light.m_nLightSetFlag) addDynamicLightToSet(light);
    }
  }
  CMini3D::setLightEnable(savedLighting);
  CMini3D::setMultiTextureBlend(savedMtb);
}

// The walk of the passes that draw the set without its lighting: visible rooms with their
// geometry, parts that are not hidden, sky or transformed and that lie in the clip volume,
// in batches. Hardware brushes are drawn one by one under their transforms when asked,
// skipped otherwise.
void walkSetParts(SDisplayListCallbackInfo* info, bool withMaterials, bool opaqueOnly, bool withBrushes) {
  const SRenderOptions& options = info->oContext.m_oOptions;
  const CPortalVisibility& vis = info->poScene->m_oVisibility;
  renderPacketCount = 0;
  // A null start makes the first part with a material select it. Parts are not sorted, so a
  // material that comes up again after another one is selected again.
  const CMaterial* current = nullptr;
  for (int r = 0; r < vis.m_nVisibleRoomCount; ++r) {
    CRoom* room = gPortalSet.getRoom(vis.m_anVisibleRooms[r]);
    if (room == nullptr || !room->isStreamingGeometryLoaded()) continue;
    for (int p = 0; p < room->m_nRenderPartCount; ++p) {
      CRenderPart* part = &room->m_aoRenderParts[p];
      if ((part->m_nFlags & kRoomPartDisabled) || part->m_poBreakerXForm != nullptr ||
          part->m_nPartType == kRenderPartTypeSky || outsideClipVolume(info->poClipVolume, part->m_oWorldBox))
        continue;
      const int variant = partVariant(*part);
      // With brushes asked for, a brush instance whose index is outside the table is still
      // skipped: partVariant() calls it plain, and it would otherwise be batched as ordinary
      // geometry.
      if ((part->m_nFlags & kRoomPartBrushInstance) && (!withBrushes || variant != kVariantBrush)) continue;
      part->m_nRenderIndex = static_cast<int16_t>(vis.m_anVisibleRooms[r]);
      if (partLightingModel(*part, options) < 0) continue;
      CMaterial* material = gPortalSet.getPartMaterial(part->m_nMaterialIndex);
      // This is stricter than isOpaqueMaterial(): class 1 is left out here, though the main opaque
      // pass draws it.
      if (opaqueOnly && (material == nullptr || material->getBlendClass() != 0)) continue;
      if (withMaterials && material != nullptr && material != current) {
        // The batch is drawn with whatever material is current at the flush, so the waiting parts
        // go out before the next select().
        flushBatch(true);
        material->select();
        current = material;
      }
      if (variant == kVariantBrush) {
        drawPartAlone(part, variant);
        continue;
      }
      addToBatch(part, true);
    }
  }
  flushBatch(true);
}

// The wrappers differ in the three switches alone. The z pass selects materials and keeps blend
// class 0; the normal-depth and motion-blur passes add the hardware brushes; the others draw bare
// geometry without brushes.
void rawDisplayListCallback(SDisplayListCallbackInfo* info) { walkSetParts(info, false, false, false); }
void zPrepareDisplayListCallback(SDisplayListCallbackInfo* info) { walkSetParts(info, true, true, false); }
void opaqueCheapShadowDisplayListCallback(SDisplayListCallbackInfo* info) { walkSetParts(info, false, false, false); }
void opaqueAmbientOcclusionDisplayListCallback(SDisplayListCallbackInfo* info) {
  walkSetParts(info, false, false, false);
}
void opaqueNormalDepthDisplayListCallback(SDisplayListCallbackInfo* info) { walkSetParts(info, false, false, true); }
void opaqueMotionBlurDisplayListCallback(SDisplayListCallbackInfo* info) { walkSetParts(info, false, false, true); }

// Parts drawn into a shadow map: two-sided materials are drawn without culling.
struct SShadowPart {
  // Borrowed from the room's part array. The pointer is good for the pass that gathered it, and
  // the lists are emptied before the next gather.
  CRenderPart* poPart;
  bool bTwoSided;
};

// The shadow-map gathers keep their capacity from frame to frame, so a frame allocates only
// when the level shows more parts than any frame before it.
Array<SShadowPart>& shadowMapOpaqueParts() {
  // The same array comes back on every call with the last contents still in it, so the user must
  // set its size to 0 before appending.
  static Array<SShadowPart> s_oParts(0, Array<SShadowPart>::kUnbounded);
  return s_oParts;
}

Array<SShadowPart>& shadowMapTransparentParts() {
  static Array<SShadowPart> s_oParts(0, Array<SShadowPart>::kUnbounded);
  return s_oParts;
}

void appendShadowPart(Array<SShadowPart>& parts, CRenderPart* part, const CMaterial& material) {
  // The array is grown first and the new element reached by index afterwards, because growing may
  // move the storage.
  const int at = parts.n();
  parts.n(at + 1);
  parts[at].poPart = part;
  parts[at].bTwoSided = (material.flags & CMaterial::kTwoSided) != 0;
}

// One-sided parts first under the device's cull mode, then two-sided ones without culling.
void drawShadowParts(const Array<SShadowPart>& parts) {
  const int savedCull = CMini3D::cullMode;
  // Cull mode is a device state that applies to a whole batch, so the two kinds are drawn in
  // separate passes, each with its own flush, before the mode changes.
  for (int pass = 0; pass < 2; ++pass) {
    const bool bTwoSided = pass == 1;
    if (bTwoSided) CMini3D::setCullMode(kSetShadowCullNone);
    for (int i = 0; i < parts.n(); ++i)
      if (parts[i].bTwoSided == bTwoSided) addToBatch(parts[i].poPart, true);
    flushBatch(true);
  }
  int cull = savedCull;
  if (g_bInvertCullMode && (cull == 0 || cull == 1)) cull = 1 - cull;
  CMini3D::setCullMode(cull);
}

void opaqueShadowMapDisplayListCallback(SDisplayListCallbackInfo* info) {
  const SRenderOptions& options = info->oContext.m_oOptions;
  const CPortalVisibility& vis = info->poScene->m_oVisibility;
  Array<SShadowPart>& opaque = shadowMapOpaqueParts();
  Array<SShadowPart>& transparent = shadowMapTransparentParts();
  // Without these resets the parts of the previous shadow map would be drawn again, including ones
  // whose rooms are no longer visible.
  opaque.n(0);
  transparent.n(0);
  for (int r = 0; r < vis.m_nVisibleRoomCount; ++r) {
    CRoom* room = gPortalSet.getRoom(vis.m_anVisibleRooms[r]);
    if (room == nullptr || !room->isStreamingGeometryLoaded()) continue;
    for (int p = 0; p < room->m_nRenderPartCount; ++p) {
      CRenderPart* part = &room->m_aoRenderParts[p];
      // The gathered parts are batched without a transform, so brush instances and parts with a
      // breaker transform are kept out; they would land in the wrong place.
      if ((part->m_nFlags & (kRoomPartDisabled | kRoomPartBrushInstance)) || part->m_poBreakerXForm != nullptr ||
          part->m_nPartType == kRenderPartTypeSky || outsideClipVolume(info->poClipVolume, part->m_oWorldBox))
        continue;
      part->m_nRenderIndex = static_cast<int16_t>(vis.m_anVisibleRooms[r]);
      if (partLightingModel(*part, options) < 0) continue;
      const CMaterial* material = gPortalSet.getPartMaterial(part->m_nMaterialIndex);
      if (material == nullptr) continue;
      if (isOpaqueMaterial(*material)) appendShadowPart(opaque, part, *material);
      else if (gRenderSetTransparentShadowPieces && isTransparentMaterial(*material))
        appendShadowPart(transparent, part, *material);
    }
  }
  renderPacketCount = 0;
  drawShadowParts(opaque);
  drawShadowParts(transparent);
}

// The parts of the visible rooms that the pass's light reaches, each with its light
// context; the slow form selects each part's material.
void accumulateLightOnSet(SDisplayListCallbackInfo* info, bool withMaterials) {
  const CBasicLightInfo* light = info->oContext.m_poLight;
  // Without a light in the context there is nothing to add, so the pass ends before any state is
  // touched.
  if (light == nullptr) return;
  const SRenderOptions& options = info->oContext.m_oOptions;
  const CPortalVisibility& vis = info->poScene->m_oVisibility;
  CDisplayList& list = *info->poDisplayList;
  for (int r = 0; r < vis.m_nVisibleRoomCount; ++r) {
    CRoom* room = gPortalSet.getRoom(vis.m_anVisibleRooms[r]);
    if (room == nullptr || !room->isStreamingGeometryLoaded()) continue;
    for (int p = 0; p < room->m_nRenderPartCount; ++p) {
      CRenderPart* part = &room->m_aoRenderParts[p];
      if ((part->m_nFlags & kRoomPartDisabled) || part->m_nPartType == kRenderPartTypeSky ||
          outsideClipVolume(info->poClipVolume, part->m_oWorldBox) || !light->isBoxVisible(part->m_oWorldBox))
        continue;
      part->m_nRenderIndex = static_cast<int16_t>(vis.m_anVisibleRooms[r]);
      if (partLightingModel(*part, options) < 0) continue;
      CMaterial* material = gPortalSet.getPartMaterial(part->m_nMaterialIndex);
      if (material == nullptr || !isOpaqueMaterial(*material)) continue;
      // The material is selected for each part, even if the one before had the same, since parts
      // are walked in room order. The fast form skips this and draws with the material already in
      // force.
      if (withMaterials) material->select();
      applyPartLightContext(part, list);
      drawPartAlone(part, partVariant(*part));
    }
  }
}

void opaqueAccumulateLightDisplayListCallback(SDisplayListCallbackInfo* info) { accumulateLightOnSet(info, true); }
void opaqueAccumulateFastLightDisplayListCallback(SDisplayListCallbackInfo* info) {
  accumulateLightOnSet(info, false);
}

void opaqueDispatch(SDisplayListCallbackInfo* info) {
  // Modes not listed draw nothing. Mode 17 walks the set twice, normal and depth first and then
  // the z pass; each walk resets and flushes the shared batch, so the two do not mix.
  switch (info->oContext.m_eRenderMode) {
    case 0:
    case 3:
      opaqueGen2DisplayListCallback(info);
      break;
    case 4:
    case 9:
      opaqueAccumulateLightDisplayListCallback(info);
      break;
    case 8:
      opaqueShadowMapDisplayListCallback(info);
      break;
    case 11:
      rawDisplayListCallback(info);
      break;
    case 12:
      zPrepareDisplayListCallback(info);
      break;
    case 14:
    case 15:
      opaqueCheapShadowDisplayListCallback(info);
      break;
    case 16:
      opaqueAmbientOcclusionDisplayListCallback(info);
      break;
    case 17:
      opaqueNormalDepthDisplayListCallback(info);
      zPrepareDisplayListCallback(info);
      break;
    case 18:
      opaqueMotionBlurDisplayListCallback(info);
      break;
    case 19:
      opaqueAccumulateFastLightDisplayListCallback(info);
      break;
    default:
      break;
  }
}

struct SSetSavedStates {
  int nLighting, nPoly, nCull, nDest, nAlphaCmp;
  ESourceBlend eSrc;
  float fFogMin, fFogMax, fFogMaxValue;
  uint32_t nFogColor;
  EMultiTextureBlend eMtb;

  // Call this before material changes are allowed: it fills the device's slots as well as this
  // copy, and a select() in between would fall back on older values. restore() puts back the live
  // states and leaves the slots as they are.
  void save() {
    nLighting = CMini3D::useLighting;
    nPoly = CMini3D::polyFlag;
    nCull = CMini3D::cullMode;
    eSrc = CMini3D::srcBlend;
    nDest = CMini3D::destBlendFlag;
    nAlphaCmp = CMini3D::alphaCmpFunc;
    fFogMin = CMini3D::fogMin;
    fFogMax = CMini3D::fogMax;
    fFogMaxValue = CMini3D::fogMaxValue;
    nFogColor = CMini3D::getFogColor();
    eMtb = CMini3D::mtb;
    // The device's save slots too: a material selected while changes are allowed goes back
    // to these, and without them it would take whatever an earlier pass left there.
    CMini3D::saveLightEnable = nLighting;
    CMini3D::savePolyType = nPoly;
    CMini3D::saveCullMode = nCull;
    CMini3D::saveSrcBlend = eSrc;
    CMini3D::saveDestBlend = nDest;
    CMini3D::saveAlphaCompareFunc = nAlphaCmp;
    CMini3D::saveFogMin = fFogMin;
    CMini3D::saveFogMax = fFogMax;
    CMini3D::saveFogMaxValue = fFogMaxValue;
    CMini3D::saveFogColor = nFogColor;
  }
  void restore() const {
    CMini3D::setMultiTextureBlend(eMtb);
    CMini3D::setLightEnable(nLighting);
    CMini3D::polyFlag = nPoly;
    CMini3D::setCullMode(nCull);
    CMini3D::setSrcBlend(eSrc);
    CMini3D::setDestBlend(nDest);
    CMini3D::setAlphaCompareFunc(static_cast<EAlphaCmpFunc>(nAlphaCmp));
    // The packed colour is split into its red, green and blue bytes because setFog() takes them
    // apart: 0x336699 becomes 51, 102 and 153.
    CMini3D::setFog(static_cast<int>(nFogColor >> 16 & 0xFF), static_cast<int>(nFogColor >> 8 & 0xFF),
                    static_cast<int>(nFogColor & 0xFF), fFogMin, fFogMax, fFogMaxValue);
  }
};

}  // namespace

// Nodes -------------------------------------------------------------------------------------------

bool CPortalSet::shouldRenderGlobalWater() const { return gRenderGlobalWater != 0 && getWaterEnable(); }

// Actors go in first, then collision geometry, then the set: one opaque node for the whole level,
// whose parts are culled in the callback, and one node for each transparent part so that they can
// be sorted singly.
void CPortalSet::addToDisplayList(CDisplayList& list) {
  static bool s_abActorRooms[CDisplayList::kMaxRooms];
  std::memset(s_abActorRooms, 0, sizeof s_abActorRooms);
  const CPortalVisibility& vis = list.m_aoScenes[0].m_oVisibility;
  for (int i = 0; i < vis.m_nPvsRoomCount; ++i) {
    const int room = vis.m_anPvsRooms[i];
    // The marks cover kMaxRooms rooms, so numbers outside that range or the level are ignored
    // rather than written past the array.
    if (room >= 0 && room < CDisplayList::kMaxRooms && room < m_nRoomCount) s_abActorRooms[room] = true;
  }
  if (gRenderActors && gGameBase != nullptr) {
    CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
    const CVector camera = vis.m_vPosition;
    for (int i = 0; i < gGameBase->getRenderActorCount(); ++i) {
      CActor* actor = gGameBase->getRenderActor(i);
      CActorBase* base = actor;
      const uint32_t flags = base->getActorFlags();
      if ((flags & CActorBase::kFlagListedForRendering) == 0) continue;
      const int room = base->getRoom();
      // An actor in no valid room, such as room -1, shows up only through kFlagVisibleAnyRoom.
      const bool visible = (room >= 0 && room < CDisplayList::kMaxRooms && s_abActorRooms[room]) ||
                           (flags & CActorBase::kFlagVisibleAnyRoom) != 0;
      // prepareRender() is called on a change, not every frame. This comes before the sphere test,
      // so an actor in a visible room but out of view stays recorded as visible.
      if (visible != base->getWasVisible()) {
        base->setWasVisible(visible);
        base->prepareRender(visible);
      }
      if (!visible) continue;
      const CVector& centre = base->getBoundsCenter();
      const float radius = base->getBoundingSphereRadius();
      if ((flags & CActorBase::kFlagNotCulled) == 0 && !list.checkSphere(centre, radius, 0x807)) continue;
      // The distance is measured to the surface of the bounding sphere: a centre 12 units away
      // with radius 3 gives 9 and raises the demand, while 15 units away gives 12 and does not.
      if ((camera - centre).length() - radius < 10.0f) base->setMipDemand(static_cast<EMipDemand>(2));
      base->addToDisplayList(list);
      // Each actor must take off the transforms it pushed; one left behind would move the nodes of
      // everything added after it.
      if (list.m_nInstanceDepth != 0) GTFO("Actor '%s' left display list stack unbalanced", base->getName());
    }
  }
  // The collision geometry of the visible rooms: instead of the level's own geometry at
  // display value 1, beside it at any other.
  const int collisionDisplay = list.m_oRenderOptions.m_nCollisionDisplay;
  if (collisionDisplay != 0) {
    for (int r = 0; r < m_nRoomCount && r < CDisplayList::kMaxRooms; ++r)
      if ((list.m_anRoomMarks[r] & 3) != 0 && m_aoRooms[r].m_poTree != nullptr)
        m_aoRooms[r].m_poTree->addToDisplayList(list);
    // Leaving here keeps out both the opaque node and the transparent ones, while the actors are
    // already in the list.
    if (collisionDisplay == 1) return;
  }
  if (!gRenderSet) return;
  if (gRenderOpaqueSet) {
    CDisplayListNode* node = list.addNodeNoTrivialReject(m_oBoundingBox, opaqueDisplayListCallback, 0x5025, nullptr,
                                                         0, nullptr);
    if (node != nullptr) node->m_fPriority = -10000.0f;
  }
  if (gRenderTransparentSet) {
    for (int r = 0; r < m_nRoomCount && r < CDisplayList::kMaxRooms; ++r) {
      if ((list.m_anRoomMarks[r] & 3) == 0 || !m_aoRooms[r].isStreamingGeometryLoaded()) continue;
      CRoom& room = m_aoRooms[r];
      for (int p = 0; p < room.m_nRenderPartCount; ++p) {
        CRenderPart& part = room.m_aoRenderParts[p];
        const CMaterial* material = getPartMaterial(part.m_nMaterialIndex);
        if ((part.m_nFlags & kRoomPartDisabled) || material == nullptr || !isTransparentMaterial(*material))
          continue;
        // transparentDisplayListCallback() finds the light map through this room number.
        part.m_nRenderIndex = static_cast<uint16_t>(r);
        bool pushed = false;
        // The transform is pushed while the node is added, as the node takes the part's local box
        // and the callback sets no transform of its own.
        if (part.m_poBreakerXForm != nullptr) {
          list.instance(*part.m_poBreakerXForm);
          pushed = true;
        } else if (partVariant(part) == kVariantBrush) {
          const SHardwareBrush& brush = m_aoBrushes[part.m_nBrushIndex];
          list.instance(brush.vPosition, brush.oMatrix);
          pushed = true;
        }
        CDisplayListNode* node = list.addNode(part.boundingBox, transparentDisplayListCallback, 0x22, nullptr, 0,
                                              nullptr);
        if (node != nullptr) {
          // With sort value 0 the priority is minus half the box's diagonal, so larger parts get
          // lower values: a box of 6 by 8 by 0 gives -5. Any other sort value gives 0 and is
          // passed on through m_nSortType.
          node->m_fPriority = part.m_nSortValue == 0 ? -(part.boundingBox.max - part.boundingBox.min).length() * 0.5f
                                                     : 0.0f;
          // The node holds a pointer into the room's part array, so the parts must stay where they
          // are until the list has been drawn.
          node->m_pUserData = &part;
          node->m_pUserData2 = part.m_pNodeUserData;
          node->m_nRoom = r;
          node->m_fSortBias = part.m_fDepthBias;
          node->m_nSortType = part.m_nSortValue;
        }
        // The transform comes off even if no node was returned, otherwise the following parts
        // would be placed under it.
        if (pushed) list.instanceRestore();
      }
    }
  }
}

void CPortalSet::opaqueDisplayListCallback(SDisplayListCallbackInfo* info) {
  SSetSavedStates saved;
  saved.save();
  CMini3D::allowMaterialRenderStateChanges = true;
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  opaqueDispatch(info);
  saved.restore();
  CMini3D::allowMaterialRenderStateChanges = false;
  // After restore() the device no longer matches the last selected material, so the record of it
  // is dropped and the next selection starts afresh.
  gLastMaterial = nullptr;
}

void CPortalSet::transparentDisplayListCallback(SDisplayListCallbackInfo* info) {
  CRenderPart* part = static_cast<CRenderPart*>(info->poNode->m_pUserData);
  if (part == nullptr || !part->isStreamingDataLoaded()) return;
  // The clip test uses the part's local box, to match the transform the node was added under. The
  // light test further down uses the world box, which takes no account of that transform.
  if (!CMini3D::setClipping(part->boundingBox.min, part->boundingBox.max)) return;
  const SRenderOptions& options = info->oContext.m_oOptions;
  const int model = partLightingModel(*part, options);
  if (model < 0) return;
  if (model == kModelLightMapped && !gRenderLightMappedSetGeometry) return;
  if (model == kModelVertexLit && !gRenderVertexLitSetGeometry) return;
  CMaterial* material = gPortalSet.getPartMaterial(part->m_nMaterialIndex);
  if (material == nullptr) return;
  const int pass = info->oContext.m_eRenderMode;
  // These two are read before the callback changes them. The fuller save below comes later and
  // already holds the pass's own blend and polygon flag, so it cannot give back the caller's.
  const int savedPoly = CMini3D::polyFlag;
  const EMultiTextureBlend savedMtb = CMini3D::mtb;
  if (pass == 0 || pass == 3) {
    const EMultiTextureBlend* blends = info->oContext.m_aeGeometryBlendModes;
    if (model == kModelLightMapped) {
      CMini3D::setMultiTextureBlend(blends[0]);
      CRoom* room = gPortalSet.getRoom(part->m_nRenderIndex);
      if (room != nullptr) selectLightMap(*room);
    } else if (model == kModelVertexLit) {
      CMini3D::setMultiTextureBlend(blends[2]);
    }
    if (isDetailedMaterial(*material)) applyPartLightContext(part, *info->poDisplayList);
  } else if (pass == 4) {
    const CBasicLightInfo* light = info->oContext.m_poLight;
    if (light != nullptr) {
      // Both returns come before the polygon flag or the blend is changed, so nothing needs
      // restoring. With m_nRenderSwitchA set the light reaches dynamic parts alone.
      if (light->m_nRenderSwitchA && model != kModelDynamic) return;
      if (light->m_nLowPriority || !light->isBoxVisible(part->m_oWorldBox)) return;
    }
  }
  // This must come before save(), which copies polyFlag into the device's slot; the material
  // selected below falls back on that slot.
  if (part->m_nFlags & kRenderPartPolyFlag40) CMini3D::polyFlag = 0x40;
  SSetSavedStates saved;
  saved.save();
  CMini3D::allowMaterialRenderStateChanges = true;
  // Pass 11 draws bare geometry, like the raw walk of the opaque set.
  if (pass != 11) material->select();
  part->render();
  saved.restore();
  CMini3D::allowMaterialRenderStateChanges = false;
  gLastMaterial = nullptr;
  CMini3D::polyFlag = savedPoly;
  CMini3D::setMultiTextureBlend(savedMtb);
}

void CPortalSet::backdropDisplayListCallback(SDisplayListCallbackInfo* info) {
  // Backdrops come with the set's file; their parts draw as brushes.
  const int pass = info->oContext.m_eRenderMode;
  CRenderPart* part = static_cast<CRenderPart*>(info->poNode->m_pUserData);
  // The light passes 4 and 9 add nothing to backdrops. The variant test also guards the brush
  // lookup in drawPartAlone().
  if (pass == 4 || pass == 9 || part == nullptr || partVariant(*part) != kVariantBrush) return;
  SSetSavedStates saved;
  saved.save();
  // The blend and the material are set in pass 3 alone; other passes draw the mesh under the
  // states they have already set.
  if (pass == 3) {
    CMini3D::setMultiTextureBlend(info->oContext.m_aeGeometryBlendModes[4]);
    CMaterial* material = gPortalSet.getPartMaterial(part->m_nMaterialIndex);
    if (material != nullptr) material->select();
  }
  drawPartAlone(part, kVariantBrush);
  saved.restore();
}

namespace {

int renderPartSortByMaterial(const void* a, const void* b) {
  // qsort() hands over pointers to the array's elements, which are themselves part pointers, hence
  // the double indirection. Parts of equal material compare as 0 and may come out in any order.
  const int ma = (*static_cast<CRenderPart* const*>(a))->m_nMaterialIndex;
  const int mb = (*static_cast<CRenderPart* const*>(b))->m_nMaterialIndex;
  return ma < mb ? -1 : (ma > mb ? 1 : 0);
}

}  // namespace

// The parts a light's box touches, drawn under the states the caller has set. Plain parts are
// batched as they are found; with materials they are gathered and sorted first, so that each
// material is selected once.
void CPortalSet::renderSetWithinBox(const CBoundingBox3D& box, bool withMaterials) {
  CMini3D::setOrigin(CVector(0.0f, 0.0f, 0.0f));
  if (!CMini3D::setClipping(box.min, box.max)) return;
  renderPacketCount = 0;
  int rooms[kSetTouchedRooms];
  const int roomCount = findRoomsForBoundingBox(box, rooms, kSetTouchedRooms);
  CRenderPart* sorted[kSetSortedPartsMax];
  int sortedCount = 0;
  bool full = false;
  for (int r = 0; r < roomCount && !full; ++r) {
    CRoom& room = m_aoRooms[rooms[r]];
    // Only rooms stamped by the opaque pass take part, so light is not added where the set has not
    // been drawn.
    if (room.m_nRenderStamp < 3 || !room.isStreamingGeometryLoaded()) continue;
    for (int p = 0; p < room.m_nRenderPartCount; ++p) {
      CRenderPart* part = &room.m_aoRenderParts[p];
      if ((part->m_nFlags & (kRoomPartDisabled | kRoomPartBrushInstance)) || part->m_poBreakerXForm != nullptr)
        continue;
      const CMaterial* material = getPartMaterial(part->m_nMaterialIndex);
      if (material == nullptr || (material->flags & (kMaterialSelfLitFlag | kMaterialVertexAlphaFlag)) != 0) continue;
      const int blendClass = material->getBlendClass();
      // With materials classes 0 and 1 are lit; without them only class 0 is, as every part is
      // then drawn with the caller's single material.
      if (withMaterials ? blendClass > 1 : blendClass != 0) continue;
      if (!part->m_oWorldBox.overlaps(box) || !CMini3D::setClipping(part->m_oWorldBox.min, part->m_oWorldBox.max))
        continue;
      if (withMaterials) {
        // The array holds 256 parts. When another one comes up, full ends the room loop as well,
        // and the parts gathered so far are still drawn.
        if (sortedCount >= kSetSortedPartsMax) {
          full = true;
          break;
        }
        sorted[sortedCount++] = part;
      } else {
        addToBatch(part, true);
      }
    }
  }
  if (withMaterials) {
    std::qsort(sorted, static_cast<size_t>(sortedCount), sizeof sorted[0], renderPartSortByMaterial);
    // The indices are sorted, so a change marks a new group: 4, 4, 9 selects material 4 once and
    // then 9. The flush must precede the selection, since waiting parts are drawn with the current
    // material.
    int current = -1;
    for (int i = 0; i < sortedCount; ++i) {
      if (sorted[i]->m_nMaterialIndex != current) {
        flushBatch(true);
        current = sorted[i]->m_nMaterialIndex;
        m_apoMaterials[current]->select();
      }
      addToBatch(sorted[i], true);
    }
  }
  flushBatch(true);
}

// The sky or a plain colour goes behind the frame. clear(2) runs in either case; the colour clears
// further down are skipped once a sky has been drawn.
void CPortalSet::clearDisplayList(SDisplayListCallbackInfo* info, bool drawSky) {
  CMini3D::clear(2);
  bool drawn = false;
  if (drawSky && gSkyBox != nullptr && !gSkyBox->isEmpty()) {
    const CPortalVisibility& vis = info->poScene->m_oVisibility;
    for (int i = 0; i < vis.m_nVisibleRoomCount; ++i) {
      const CRoom* room = getRoom(vis.m_anVisibleRooms[i]);
      // The first visible room that shows sky decides the sky index and whether the water is drawn
      // over it; the loop ends there, so the sky is drawn at most once.
      if (room == nullptr || !room->m_bShowSky) continue;
      CMini3D::traceNote("pass sky");
      gSkyBox->draw(room->m_nSkyIndex);
      drawn = true;
      if (room->m_bOutdoor && getWaterEnable() && m_oWater.fOpacity < 1.0f) gWater->renderOverSkyBox();
      break;
    }
  }
  if (drawn) return;
  // Without a sky the frame is cleared to the fog colour, or to black without fog.
  if (m_nFogFlag) {
    CMini3D::clear(0x29);
    return;
  }
  const uint32_t saved = CMini3D::constantColorARGB;
  // The mask keeps the alpha byte and zeroes the colour, so 0xFF336699 becomes 0xFF000000. The old
  // constant colour is put back afterwards for whatever is drawn next.
  CMini3D::setARGB(saved & 0xFF000000u);
  CMini3D::clear(0x19);
  CMini3D::setARGB(saved);
}

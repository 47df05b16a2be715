/*
 * Draws static meshes and skinned packets for the render mode a context carries, and fills in that
 * context's blend modes and fixed lights. A static draw turns the mode into a rule, then runs one
 * of two loops: one mesh per transform, or batches handed to the back end together. A skinned draw
 * switches on the mode itself and sends runs of neighbouring packets that share a material. Lit
 * and accumulate passes wrap either kind of draw in a save and restore of device state kept in
 * CMini3D statics, so such draws can't nest.
 */
#include "render/RenderContext.h"

#include "anim/BonePacket.h"
#include "anim/Morph.h"
#include "core/Fatal.h"
#include "core/math/XForm.h"
#include "render/Material.h"
#include "render/Mesh.h"

#include <cstring>

namespace {

// Set while the batch being gathered needs the clip planes. Shared by every call, which is
// why the loops are not re-entrant.
bool needsClipping = false;

[[noreturn]] void renderContextFatal(const char* format, int value) {
  gtfoSourceFile = "render_context";
  gtfoSourceLine = 0;
  reallyGTFO(format, value);
}

// What the static mesh loop does in one render mode.
struct SMeshPassRule {
  bool bDraws;
  bool bSaveState;          // lit and accumulate passes: save, allow material states, restore
  bool bSelectMaterials;    // select each material when it changes
  bool bWhiteMaterial;      // select the white diffuse material first
  bool bClipPlacedMeshes;   // clip test with transforms
  bool bClipBatchedMeshes;  // clip test without transforms
  int nKeepAlpha;           // -1 every mesh; 0 only plain opaque; 8 all but transparent
  bool bSplitOnAlphaChange; // a change of alpha class from the last kept mesh ends a batch
};

// Modes without a row, 13 and 15 among them, get the default rule and draw nothing, so a new mode
// needs a row before static meshes appear in it. Shadow map and depth prepass, for example, keep
// every class but 8, select no material and split batches when the class changes.
SMeshPassRule meshPassRule(int mode) {
  //                          draws save   select white  clipT  clipB  keep split
  switch (mode) {
    case eRenderModeLit:
    case eRenderModeBasicLit:
      return {true, true, true, false, true, true, -1, false};
    case eRenderModeLightAccumulate:
    case eRenderModeLightAccumulate2:
    case eRenderModeFastLightAccumulate:
      return {true, true, true, false, false, false, -1, false};
    case eRenderModeShadowCasters:
      return {true, false, false, true, true, true, 8, false};
    case eRenderModeShadowMap:
    case eRenderModeDepthPrepass:
      return {true, false, false, false, true, true, 8, true};
    case eRenderModeRaw:
      return {true, false, false, false, true, true, -1, false};
    case eRenderModeCheapShadow:
      return {true, false, false, false, false, false, -1, false};
    case eRenderModeAmbientOcclusion:
      return {true, false, false, false, true, false, 0, false};
    case eRenderModeNormalsAndDepth:
    case eRenderModeMotionBlur:
      return {true, false, false, false, true, false, 8, true};
    default:
      return {false, false, false, false, false, false, -1, false};
  }
}

int renderContextAlphaClass(const CMaterial* material) { return material != nullptr ? material->getBlendClass() : 0; }

// With a filter of 8, classes 0 and 3 pass and 8 does not; with a filter of 0 only class 0 passes.
// A mesh without a material counts as class 0, so both filters keep it.
bool renderContextKeepsMesh(const SMeshPassRule& rule, const CMaterial* material) {
  if (rule.nKeepAlpha < 0) return true;
  const int alpha = renderContextAlphaClass(material);
  return rule.nKeepAlpha == 0 ? alpha == 0 : alpha != 8;
}

// There is one set of save slots, so a second save before the restore would overwrite the first.
// Material state changes are allowed only once the copies are taken, so that the restore brings
// back the caller's state and not a material's.
void saveRenderContextDeviceState() {
  CMini3D::saveLightEnable = CMini3D::useLighting;
  CMini3D::savePolyType = CMini3D::polyFlag;
  CMini3D::saveCullMode = CMini3D::cullMode;
  CMini3D::saveSrcBlend = CMini3D::srcBlend;
  CMini3D::saveDestBlend = CMini3D::destBlendFlag;
  CMini3D::saveAlphaCompareFunc = CMini3D::alphaCmpFunc;
  CMini3D::saveFogMin = CMini3D::fogMin;
  CMini3D::saveFogMax = CMini3D::fogMax;
  CMini3D::saveFogMaxValue = CMini3D::fogMaxValue;
  CMini3D::saveFogColor = CMini3D::getFogColor();
  CMini3D::allowMaterialRenderStateChanges = true;
}

void restoreRenderContextDeviceState() {
  CMini3D::setLightEnable(CMini3D::saveLightEnable);
  CMini3D::polyFlag = CMini3D::savePolyType;
  // The saved mode is already the one in force, mirrored or not: undo the swap that
  // setCullMode applies in mirrored views so that the same mode comes back.
  int cull = CMini3D::saveCullMode;
  // With a saved mode of 1 in a mirrored view, 0 is passed and setCullMode turns it back into 1.
  // Modes other than 0 and 1 pass through unchanged.
  if (g_bInvertCullMode && (cull == 0 || cull == 1)) cull = 1 - cull;
  CMini3D::setCullMode(cull);
  CMini3D::setSrcBlend(static_cast<ESourceBlend>(CMini3D::saveSrcBlend));
  CMini3D::setDestBlend(CMini3D::saveDestBlend);
  CMini3D::setAlphaCompareFunc(static_cast<EAlphaCmpFunc>(CMini3D::saveAlphaCompareFunc));
  // The first channel sits in bits 16 to 23 of the packed colour: 0x204060 comes apart as 32, 64
  // and 96.
  const uint32_t fog = CMini3D::saveFogColor;
  CMini3D::setFog(static_cast<int>(fog >> 16 & 0xFF), static_cast<int>(fog >> 8 & 0xFF), static_cast<int>(fog & 0xFF),
                  CMini3D::saveFogMin, CMini3D::saveFogMax, CMini3D::saveFogMaxValue);
  CMini3D::allowMaterialRenderStateChanges = false;
  gLastMaterial = nullptr;
}

// The batch of the static mesh loop, on the caller's stack.
class CMeshBatch {
 public:
  explicit CMeshBatch(bool useClipPlanes) : m_nCount(0), m_bUseClipPlanes(useClipPlanes) {}
  bool isFull() const { return m_nCount == SRenderContext::kMeshBatchSize; }
  void add(CMesh* mesh) { m_apoPackets[m_nCount++] = mesh; }
  // One back-end call for the whole batch, with all clip planes on when a member crosses
  // the view volume.
  void draw() {
    // An empty batch has no state to undo, as needsClipping is set just before a mesh is added.
    // The loop can therefore call draw at every boundary without counting first.
    if (m_nCount == 0) return;
    if (m_bUseClipPlanes) {
      if (needsClipping)
        CMini3D::enableClipping();
      else
        CMini3D::disableClipping();
    }
    CRenderPacket::renderPacketList(m_apoPackets, m_nCount);
    m_nCount = 0;
    if (m_bUseClipPlanes) CMini3D::disableClipping();
    // The flag belongs to the batch just drawn. Left set, it would make the next batch skip its
    // clip tests and draw with the planes on.
    needsClipping = false;
  }

 private:
  CRenderPacket* m_apoPackets[SRenderContext::kMeshBatchSize];
  int m_nCount;
  bool m_bUseClipPlanes;
};

void renderPlacedMeshes(const SMeshPassRule& rule, CMesh** meshes, CMaterial** materials, int count,
                        const CXForm* transforms) {
  const CMaterial* last = nullptr;
  for (int i = 0; i < count; ++i) {
    if (!renderContextKeepsMesh(rule, materials[i])) continue;
    CMini3D::instance(transforms[i]);
    if (rule.bSelectMaterials && materials[i] != last) {
      last = materials[i];
      materials[i]->select();
    }
    if (rule.bClipPlacedMeshes) {
      // The transform is already in force here, so the box is tested where the mesh will be drawn.
      // Clipping goes off again after each mesh, drawn or not.
      const CBoundingBox3D& box = meshes[i]->boundingBox;
      if (CMini3D::setClipping(box.min, box.max)) meshes[i]->render();
      CMini3D::disableClipping();
    } else {
      meshes[i]->render();
    }
    CMini3D::instanceRestore();
  }
}

// A batch is drawn with one material and one clip setting, so whatever has been gathered goes out
// before a new mesh changes either. With 600 visible meshes of one material, the back end gets
// batches of 256, 256 and 88.
void renderBatchedMeshes(const SMeshPassRule& rule, CMesh** meshes, CMaterial** materials, int count) {
  CMeshBatch batch(rule.bClipBatchedMeshes);
  const CMaterial* last = nullptr;
  int lastAlpha = -1;
  for (int i = 0; i < count; ++i) {
    CMaterial* material = materials[i];
    if (!renderContextKeepsMesh(rule, material)) continue;
    if (rule.bSelectMaterials && material != last) {
      batch.draw();
      last = material;
      material->select();
    }
    if (rule.bSplitOnAlphaChange) {
      const int alpha = renderContextAlphaClass(material);
      // -1 means no mesh has been kept yet, so the first one only records its class. Classes 0, 0,
      // 3, 0 give three batches when none is clipped away.
      if (lastAlpha >= 0 && alpha != lastAlpha) batch.draw();
      lastAlpha = alpha;
    }
    // Must precede the clip test: draw clears needsClipping and would lose what the test finds for
    // the new mesh.
    if (batch.isFull()) batch.draw();
    // Once one member needs the planes the whole batch is drawn with them, so later members are
    // added untested, even ones outside the view. Until then a mesh whose box is rejected is left
    // out.
    if (rule.bClipBatchedMeshes && !needsClipping) {
      const CBoundingBox3D& box = meshes[i]->boundingBox;
      if (!CMini3D::setClipping(box.min, box.max)) continue;
      needsClipping = CMini3D::getClipEnable() != 0;
    }
    batch.add(meshes[i]);
  }
  batch.draw();
}

// Draws packets [begin, end) of the caller's array in one back-end call.
void renderPacketRun(CBonePacket** packets, int begin, int end) {
  // A bone packet is a render packet; the list is handed over as one.
  CRenderPacket* const* run = reinterpret_cast<CRenderPacket* const*>(packets + begin);
  // The cast reuses the array as it is and adjusts no pointer, so it holds only while the
  // CRenderPacket part sits at the very start of a CBonePacket.
  CRenderPacket::renderPacketList(const_cast<CRenderPacket**>(run), end - begin);
}

}  // namespace

// Options and blend modes ------------------------------------------------------------------

void SRenderContext::reset() {
  // The struct is cleared as raw bytes, so it must stay plain data. Zero also makes the render
  // mode eRenderModeLit. The blend modes come last because they are worked out from the options.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  m_oOptions.setDefaults();
  determineMultiTextureBlendModes();
}

void SRenderContext::setRenderOptions(const SRenderOptions& options) {
  m_oOptions = options;
  determineMultiTextureBlendModes();
}

// When lighting is not basic and the generation is not 2, the six geometry modes keep their
// earlier values and only the strip mode is written.
void SRenderContext::determineMultiTextureBlendModes() {
  if (m_oOptions.m_bBasicLighting) {
    for (EMultiTextureBlend& mode : m_aeGeometryBlendModes) mode = kMultiTextureBlendBasicLit;
  } else if (m_oOptions.m_nRenderGeneration == 2) {
    const EMultiTextureBlend gen2[kGeometryBlendModes] = {
        kMultiTextureBlendGen2Group0, kMultiTextureBlendGen2Group0, kMultiTextureBlendGen2Group1,
        kMultiTextureBlendGen2Group1, kMultiTextureBlendBasicLit,   kMultiTextureBlendBasicLit};
    for (int i = 0; i < kGeometryBlendModes; ++i) m_aeGeometryBlendModes[i] = gen2[i];
  }
  m_eEffectStripBlendMode = kMultiTextureBlendEffectStrip;
}

void SRenderContext::applyBasicLightingState() const {
  CMini3D::setLightEnable(1);
  const ELightingMode mode = m_oOptions.m_eLightingMode;
  if (mode == eLightingUnlit) CMini3D::setLightEnable(0);
  if (mode != eLightingBasicDirectional && mode != eLightingUnlit) return;
  CMini3D::setLightVector(CVector(0.5f, -1.0f, 1.0f), 0);
  CMini3D::setLightColor(0.48f, 0.48f, 0.5f, 0);
  CMini3D::setLightVector(CVector(-1.0f, 0.8f, 0.5f), 1);
  // Together with light 0 this adds up to 1.0 in each channel: 0.48 + 0.52 twice, then 0.5 + 0.5.
  CMini3D::setLightColor(0.52f, 0.52f, 0.5f, 1);
  for (int n = 2; n < CMini3D::kMaxLights; ++n) {
    CMini3D::setLightColor(0.0f, 0.0f, 0.0f, n);
    CMini3D::setLightVector(CVector(0.0f, 0.0f, 0.0f), n);
  }
  CMini3D::setAmbientLight(0.4f, 0.4f, 0.4f);
}

// Static meshes ---------------------------------------------------------------------------

void SRenderContext::renderMesh(CMesh** meshes, CMaterial** materials, int count, const CXForm* transforms) const {
  CMini3D::disableClipping();
  needsClipping = false;
  const SMeshPassRule rule = meshPassRule(m_eRenderMode);
  // Returning ahead of the save keeps save and restore in pairs.
  if (!rule.bDraws || count <= 0) return;
  if (rule.bSaveState) saveRenderContextDeviceState();
  if (rule.bWhiteMaterial) CMini3D::selectWhiteDiffuseMaterial();
  if (transforms != nullptr)
    renderPlacedMeshes(rule, meshes, materials, count, transforms);
  else
    renderBatchedMeshes(rule, meshes, materials, count);
  if (rule.bSaveState) restoreRenderContextDeviceState();
}

// Skinned packets -------------------------------------------------------------------------

void SRenderContext::renderBoneMesh(CBonePacket** packets, CMaterial** materials, int count) const {
  renderBoneMeshCommon(packets, materials, count, nullptr);
}

void SRenderContext::renderBoneMeshMorph(CBonePacket* packet, CMaterial* material, const SMorph* morph) const {
  CBonePacket* packets[1] = {packet};
  CMaterial* materials[1] = {material};
  renderBoneMeshCommon(packets, materials, 1, morph);
}

void SRenderContext::renderBoneMeshCommon(CBonePacket** packets, CMaterial** materials, int count,
                                          const SMorph* morph) const {
  if (morph != nullptr) {
    gtfoSourceFile = "render_context";
    gtfoSourceLine = 0;
    reallyGTFO("Morph targets not enabled.  Define ENABLE_DFM_MORPH_TARGETS");
  }
  const EMultiTextureBlend savedBlend = CMini3D::mtb;
  const int mode = m_eRenderMode;
  switch (mode) {
    case eRenderModeLit:
    case eRenderModeBasicLit:
    case eRenderModeLightAccumulate:
    case eRenderModeLightAccumulate2:
    case eRenderModeFastLightAccumulate: {
      saveRenderContextDeviceState();
      for (int begin = 0, end; begin < count; begin = end) {
        // Only neighbours are grouped: materials A, A, B, A give the runs [0, 2), [2, 3) and [3,
        // 4), and A is selected twice. A list sorted by material therefore needs the fewest calls.
        for (end = begin + 1; end < count && materials[end] == materials[begin];) ++end;
        materials[begin]->select();
        renderPacketRun(packets, begin, end);
      }
      restoreRenderContextDeviceState();
      break;
    }
    case eRenderModeShadowCasters:
    case eRenderModeShadowMap:
    case eRenderModeNormalsAndDepth:
    case eRenderModeMotionBlur:
    case eRenderModeDepthPrepass: {
      if (mode == eRenderModeShadowCasters) CMini3D::selectWhiteDiffuseMaterial();
      for (int begin = 0, end; begin < count; begin = end) {
        for (end = begin + 1; end < count && materials[end] == materials[begin];) ++end;
        // The loop step still runs on continue, so begin jumps past the whole run.
        if (renderContextAlphaClass(materials[begin]) == 8) continue;
        if (mode == eRenderModeDepthPrepass) materials[begin]->selectTransparent();
        renderPacketRun(packets, begin, end);
      }
      break;
    }
    case eRenderModeRaw:
      if (count > 0) renderPacketRun(packets, 0, count);
      break;
    // These modes are accepted but draw no skinned packets, although cheap shadow and ambient
    // occlusion do draw static meshes in renderMesh.
    case eRenderModeNone13:
    case eRenderModeCheapShadow:
    case eRenderModeCheapShadow2:
    case eRenderModeAmbientOcclusion:
      break;
    default:
      renderContextFatal("FIXME! unhandled render mode = %d", mode);
  }
  CMini3D::setMultiTextureBlend(savedBlend);
}

// What one draw needs beyond the render options: the pass being drawn, its lights and
// the multi-texture blend modes the level passes select. A scene pass builds one on the
// stack; every display-list node callback receives one (the callback record begins with
// it). The two draw loops, for static meshes and for skinned packet lists, decide per pass
// what is drawn, with which material and with which clip planes.
#pragma once

#include "render/Mini3D.h"
#include "render/RenderOptions.h"

class CBasicLightInfo;
class CBonePacket;
class CMaterial;
class CMesh;
class CMirrorGizmo;
class CXForm;
struct SMorph;

// The pass a context draws for. The values are fixed: the level's pass callbacks switch on
// the same numbers.
enum ERenderMode : int {
  eRenderModeLit = 0,
  eRenderModeShadowCasters = 1,
  eRenderModeBasicLit = 3,
  eRenderModeLightAccumulate = 4,
  eRenderModeShadowMap = 8,
  eRenderModeLightAccumulate2 = 9,
  eRenderModeRaw = 11,
  eRenderModeDepthPrepass = 12,
  eRenderModeNone13 = 13,
  eRenderModeCheapShadow = 14,
  eRenderModeCheapShadow2 = 15,
  eRenderModeAmbientOcclusion = 16,
  eRenderModeNormalsAndDepth = 17,
  eRenderModeMotionBlur = 18,
  eRenderModeFastLightAccumulate = 19,
};

// The multi-texture blends the context stores for the passes that select them.
const EMultiTextureBlend kMultiTextureBlendBasicLit = static_cast<EMultiTextureBlend>(41);
const EMultiTextureBlend kMultiTextureBlendEffectStrip = static_cast<EMultiTextureBlend>(55);
const EMultiTextureBlend kMultiTextureBlendGen2Group0 = static_cast<EMultiTextureBlend>(59);
const EMultiTextureBlend kMultiTextureBlendGen2Group1 = static_cast<EMultiTextureBlend>(60);

struct SRenderContext {
  // A batch of the static mesh loop: meshes drawn by one back-end call.
  static constexpr int kMeshBatchSize = 256;
  static constexpr int kGeometryBlendModes = 6;

  ERenderMode m_eRenderMode;
  // The light of a shadow-map or light-accumulation pass; the main light in the basic
  // set-up; null otherwise.
  CBasicLightInfo* m_poLight;
  CMirrorGizmo* m_poMirrorGizmo;
  CBasicLightInfo* m_poMainLight;
  // Three pairs: the level's pass draws its three geometry groups with the first member of
  // the third, first and second pair; effect quads take the third pair's second member
  // with a main light and its first otherwise.
  EMultiTextureBlend m_aeGeometryBlendModes[kGeometryBlendModes];
  EMultiTextureBlend m_eShadowMapBlendMode;
  EMultiTextureBlend m_eLightAccumulateBlendMode;
  EMultiTextureBlend m_eEffectStripBlendMode;  // always 55
  SRenderOptions m_oOptions;

  // Every field zero, the default options, then the blend modes they imply.
  void reset();
  void setRenderOptions(const SRenderOptions& options);
  // Basic lighting: all six geometry modes 41; otherwise on the second-generation path
  // 59, 59, 60, 60, 41, 41. The strip mode is 55 in every case.
  void determineMultiTextureBlendModes();
  // Programs the device lights of lighting modes 1 and 2 (two fixed lights and an
  // ambient); mode 2 leaves lighting off. Any other mode only turns lighting on.
  void applyBasicLightingState() const;

  // Draws count static meshes, mesh i with material i. Without transforms the meshes are
  // in the current instance frame and are drawn in batches of up to 256 per back-end call;
  // with transforms, transform i places mesh i. What is drawn depends on the render mode;
  // modes without static geometry draw nothing. Not re-entrant.
  void renderMesh(CMesh** meshes, CMaterial** materials, int count, const CXForm* transforms) const;
  // Skinned packets, drawn in runs of equal material.
  void renderBoneMesh(CBonePacket** packets, CMaterial** materials, int count) const;
  void renderBoneMeshMorph(CBonePacket* packet, CMaterial* material, const SMorph* morph) const;
  // Fatal for morph data and for a render mode that has no skinned pass.
  void renderBoneMeshCommon(CBonePacket** packets, CMaterial** materials, int count, const SMorph* morph) const;
};

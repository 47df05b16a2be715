// The quad renderer: draws every live particle of its particle system as one quad around
// the particle's position, spanned by its size and turned by its world orientation, with
// a texture (lit vertices) or a material (vertices with a tangent basis, optionally with
// two effect inputs in extra texture coordinates). It sorts by depth on request, fades
// quads near the camera, thins alpha by the emitter's level of detail, animates texture
// frames and mirrors textures at random.
#pragma once

#include "core/math/Matrix.h"
#include "effects/ParticleSystem.h"
#include "render/Mini3D.h"
#include "render/TextureStruct.h"

class CAnimatedTextureModule;
class CMaterial;
class CVectorBase;
struct SDisplayListCallbackInfo;

enum EBillboardAxis : int { kBillboardNone = 0, kBillboardKeepX = 1, kBillboardKeepY = 2 };
enum EBillboardStyle : int { kBillboardScreenZ = 0, kBillboardFromView = 1 };

// 1 for the variable kinds that draw random numbers, by type code.
extern const unsigned char kIsLumivexVarRandom[35];

// The world rotation of a particle: its orientation (or the module frame's) scaled, turned
// along its velocity or toward the camera when asked, and locked to a billboard axis.
CMatrix getParticleToWorld(const char* particle, const SLxaFrameInstance* moduleFrame,
                           const SLxaFrameInstance* systemFrame, const CParticleSystemModule* module,
                           const CParticleSystem* owner, bool alongVelocity, bool faceCamera, int axis, int style,
                           const CVector& scale);
// A frame transform's rotation as a matrix (the transpose of its rows).
CMatrix lxaFrameRotation(const SLxaFrameInstance* frame);

// What a renderer's draw changes of the render device, saved when made and put back in
// reverse order when it ends: fog, destination blend, polygon flags, cull mode,
// multi-texture blend.
struct SLxaRendererStates {
  CSaveMultiTextureBlend m_blend;
  CSaveCullMode m_cull;
  CSavePolyType m_poly;
  CSaveDestBlend m_dest;
  CSaveFogEnable m_fog;
};

// 6 for a renderer whose frame follows the velocity frame, 7 the face-camera frame, else 0.
int lxaRendererFrameKind(const CLumivexModule* module);
// Drops the held material, then caches the material (when asked and named without a '.')
// or the named texture.
void lxaCacheRendererSurface(bool useMaterial, const DynamicString& materialName, textureStruct* texture,
                             CMaterial** material);
// A box with nothing in it, or wider than 1,000,000, becomes the point at the origin.
void lxaFinishRendererBox(CBoundingBox3D& box);
// Display-list flags of a renderer: by its material's blend (2 without one) or 2 for
// textures, with 0x40 unless it draws in every pass.
unsigned int lxaRendererDisplayListFlags(bool useMaterial, const CMaterial* material, int renderInAllPasses);

// Whether an effect input feeds anything: its vector entry, or with scalars entries 1 to 3.
bool lxaRendererInputUsed(bool asScalars, const SLXAGeneralParam* input);
bool isFirstPass(int renderMode);
uint32_t blendAlpha(uint32_t color, float k);
// The level-of-detail alpha of an alpha byte for a factor k, from the manager's table.
int getLodAlpha(float k, int alpha);
inline CVector rot180AboutY(const CVector& v) { return CVector(-v.x, v.y, -v.z); }

struct SParticleDepth {
  float m_depth;
  int32_t m_index;
};
// Orders the entries back to front (larger depth first) or front to back; equal depths
// keep their pool order, so the order is a strict weak one and the same on every run.
void sortParticleDepths(SParticleDepth* entries, int count, bool backToFront);

class CQuadRendererModule : public CParticleSystemModule {
 public:
  struct SRenderData {
    CEffectInstance* m_instance;
    CParticleSystem* m_system;
    SParticleSystemInstance* m_pool;
    CQuadRendererModule* m_module;
    SLxaFrameInstance* m_moduleFrame;
    SLxaFrameInstance* m_systemFrame;
  };
  struct SCornerBasis {
    CVector m_normal, m_du, m_dv;
  };

  CQuadRendererModule();
  ~CQuadRendererModule() override;
  int getType() const override { return kLumivexModuleQuadRenderer; }
  void cache() override;
  void render(SDisplayListCallbackInfo* info, CEffectInstance* instance) override;
  void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) override;
  unsigned int getDisplayListFlags() override;
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  void sortParticleList(SParticleSystemInstance* pool);
  void calculateRoundNormals();
  int getMaterialInputsUsed() const;
  // The pivot offset of a particle in size units (zero without a pivot).
  CVector pivotOf(const CEffectInstance* instance, const char* particle) const;
  bool hasPivot() const;

  int m_billboardAxis = 0;
  int m_billboardStyle = 0;
  int m_destBlend = 0;
  int m_sortMode = 0;
  bool m_depthWrite = false;
  bool m_depthTest = true;
  textureStruct m_texture;
  bool m_useMaterial = false;
  bool m_requestNodeFlag = false;
  CMaterial* m_material = nullptr;
  DynamicString m_materialName;
  bool m_roundNormals = false;
  float m_roundNormalAngle = 0.7853982f;
  SCornerBasis m_cornerBasis[4];
  bool m_input1AsScalars = false;
  SLXAGeneralParam m_input1[4];
  bool m_input2AsScalars = false;
  SLXAGeneralParam m_input2[4];
  float m_flipUChance = 0.0f;
  float m_flipVChance = 0.0f;
  CVectorBase* m_pivot;
  int m_renderInAllPasses = 0;
  float m_nearFadeFar = 0.0f;
  float m_nearFadeNear = 0.0f;
  int m_lodAlphaMax = 255;
  bool m_twoSidedLighting = false;
  bool m_facePosZ = false;
  CAnimatedTextureModule* m_animatedTextureModule = nullptr;
};

// The draw of one pass of a quad renderer's particles; pass 2 draws the next animation
// frame of the cross-fade.
void quadRendererRenderCallback_texture(SDisplayListCallbackInfo* info, int pass, bool blendFrames);
void quadRendererRenderCallback_texture_facePosZ(SDisplayListCallbackInfo* info, int pass, bool blendFrames);
void quadRendererRenderCallback_material(SDisplayListCallbackInfo* info, int pass, bool blendFrames);
void quadRendererRenderCallback_material_facePosZ(SDisplayListCallbackInfo* info, int pass, bool blendFrames);
void quadRendererRenderCallback_material_inputs(SDisplayListCallbackInfo* info, int pass, bool blendFrames);
void quadRendererRenderCallback_material_inputs_facePosZ(SDisplayListCallbackInfo* info, int pass, bool blendFrames);

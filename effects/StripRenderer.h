// The strip renderer: all live particles of its particle system drawn as one ribbon along
// a Catmull-Rom spline through their positions, oldest first, its width from the
// particles' sizes, its texture across the ribbon in u and along it in v. Both ends are
// trimmed smoothly as the oldest particle runs out of life and the newest one ages.
#pragma once

#include "effects/ParticleSystem.h"
#include "effects/QuadRenderer.h"
#include "render/TextureStruct.h"

class CAnimatedTextureModule;
class CFloatBase;
class CMaterial;

class CStripRendererModule : public CParticleSystemModule {
 public:
  struct SRenderData {
    CEffectInstance* m_instance;
    CParticleSystem* m_system;
    SParticleSystemInstance* m_pool;
    CStripRendererModule* m_module;
    SLxaFrameInstance* m_moduleFrame;
    SLxaFrameInstance* m_systemFrame;
  };

  CStripRendererModule();
  ~CStripRendererModule() override;
  int getType() const override { return kLumivexModuleStripRenderer; }
  void cache() override;
  void render(SDisplayListCallbackInfo* info, CEffectInstance* instance) override;
  void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance) override;
  unsigned int getDisplayListFlags() override;
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;

  int m_widthMode = 0;
  int m_destBlend = 0;
  textureStruct m_texture;
  bool m_useMaterial = false;
  CMaterial* m_material = nullptr;
  DynamicString m_materialName;
  float m_vRepeat = 1.0f;
  CFloatBase* m_vOffset;
  CFloatBase* m_boundsGrowth;
  int m_renderInAllPasses = 0;
  CAnimatedTextureModule* m_animatedTextureModule = nullptr;
  bool m_extendHead = false;
  bool m_requestNodeFlag = false;
  int m_subdivisions = 1;
};

// The trimmed ends of the ribbon and the spacing of v between particles; false (nothing
// written) when the ribbon has no length to space over.
bool getStripEndPositions(const CStripRendererModule::SRenderData* data, CVector* head, CVector* tail, float* vStart,
                          float* vStep);
// The point at t of the Catmull-Rom segment from p1 to p2.
CVector getSplinePoint(const CVector& p0, const CVector& p1, const CVector& p2, const CVector& p3, float t);

void stripRendererRenderCallback_texture(SDisplayListCallbackInfo* info);
void stripRendererRenderCallback_material(SDisplayListCallbackInfo* info, bool unused);

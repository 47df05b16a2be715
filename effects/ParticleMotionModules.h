// Particle behaviour modules that change live particles every frame, before the frame's
// integration: acceleration, angular acceleration, drag, angular drag, attraction, the
// size multiplier, the colour ramp and the animated texture.
#pragma once

#include "effects/ParticleSystem.h"
#include "render/KeyFramedARGB.h"

class CFloatBase;
class COrientBase;
class CVectorBase;

// A colour as four floats, alpha first.
struct ARGBFloat {
  ARGBFloat() {}
  ARGBFloat(float alpha, float red, float green, float blue) : a(alpha), r(red), g(green), b(blue) {}
  float a, r, g, b;
};

// The base of the behaviour modules whose linked region limits them to particles inside.
class CRegionalParticleModule : public CParticleSystemModule {
 protected:
  // False when a linked region exists and does not hold the particle.
  bool inRegion(CEffectInstance* instance, const char* particle) const;
};

class CAccelerationModule : public CRegionalParticleModule {
 public:
  CAccelerationModule();
  int getType() const override { return kLumivexModuleAcceleration; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;

  CVectorBase* m_acceleration;
};

class CDragModule : public CRegionalParticleModule {
 public:
  CDragModule();
  int getType() const override { return kLumivexModuleDrag; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;

  CFloatBase* m_drag;
  int m_quadratic = 0;
};

// The factor a drag of k applies over a step (0 when it would reverse the motion).
float lxaDragFactor(float k, float speed, float step, bool quadratic);

class CAttractionModule : public CParticleSystemModule {
 public:
  CAttractionModule();
  int getType() const override { return kLumivexModuleAttraction; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;

  CFloatBase* m_strength;
  int m_falloff = 0;
};

class CSizeMultiplierModule : public CParticleSystemModule {
 public:
  CSizeMultiplierModule();
  int getType() const override { return kLumivexModuleSizeMultiplier; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;

  CFloatBase* m_scaleX;
  CFloatBase* m_scaleY;
  CFloatBase* m_scaleZ;
};

class CColorModule : public CParticleSystemModule {
 public:
  CColorModule();
  // For duplicates: the key track is copied.
  CColorModule& operator=(const CColorModule& source);
  int getType() const override { return kLumivexModuleColor; }
  int getMemorySizeInBytes() const override { return sizeof(*this) + m_track.getMemorySizeInBytes(); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  // The track's colour at a normalised age (white for a track without keys).
  ARGBFloat evaluate(float t) const;

  CKeyFramedARGB m_track;
  bool m_modulate = false;
};

class CAnimatedTextureModule : public CParticleSystemModule {
 public:
  CAnimatedTextureModule();
  int getType() const override { return kLumivexModuleAnimatedTexture; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processNew(CEffectInstance* instance, SParticleSystemInstance* pool, float dt, char* particle) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;
  // The frame at x frames from the start, by the play mode (-1 for a mode that sets none).
  float frameAt(float x) const;

  int m_playMode = 0;  // 0 clamp, 1 loop, 2 ping-pong
  float m_frameRate = 1.0f;
  int m_frameCount = 4;
  bool m_blendFrames = false;
  CFloatBase* m_startFrame;
};

class COrientWithVelocityModule : public CParticleSystemModule {
 public:
  int getType() const override { return kLumivexModuleOrientWithVelocity; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
};

class CRotationalAccelerationModule : public CRegionalParticleModule {
 public:
  CRotationalAccelerationModule();
  int getType() const override { return kLumivexModuleRotationalAcceleration; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;

  COrientBase* m_angularAcceleration;
};

class CRotationalDragModule : public CRegionalParticleModule {
 public:
  CRotationalDragModule();
  int getType() const override { return kLumivexModuleRotationalDrag; }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;
  void processParticles(CEffectInstance* instance, SParticleSystemInstance* pool, float* steps, float* ages,
                        char* first) override;

  CFloatBase* m_drag;
};

// The base of every part of an effect definition (the definition itself, particle systems,
// emitters, renderers, shapes, sound and camera shake): the module tree, the module's
// reference frame, its slot of per-instance memory, the enabled switch and the render
// order, and the common record every module's file record starts with.
#pragma once

#include "core/String.h"
#include "platform/sound/HSound.h"
#include "platform/sound/HSoundInstance.h"

#include <cstdint>

class CBoundingBox3D;
class CEffect;
class CEffectInstance;
class CLumivexRefFrame;
class CLumivexShape;
class CLumivexVariable;
class CLxbReader;
struct SDisplayListCallbackInfo;

enum ELumivexModuleType : int {
  kLumivexModuleEffect = 0,
  kLumivexModuleParticleSystem = 1,
  kLumivexModuleEmitter = 2,
  kLumivexModuleInitialVelocity = 3,
  kLumivexModuleInitialSize = 4,
  kLumivexModuleInitialOrientation = 5,
  kLumivexModuleInitialRotationRate = 6,
  kLumivexModuleInitialColor = 7,
  kLumivexModuleLifetime = 8,
  kLumivexModuleAcceleration = 9,
  kLumivexModuleDrag = 10,
  kLumivexModuleAttraction = 11,
  kLumivexModuleSizeMultiplier = 12,
  kLumivexModuleColor = 13,
  kLumivexModuleAnimatedTexture = 14,
  kLumivexModuleOrientWithVelocity = 15,
  kLumivexModuleQuadRenderer = 16,
  kLumivexModuleStripRenderer = 17,
  kLumivexModuleMetaEffect = 18,
  kLumivexModuleCollisionPlane = 19,
  kLumivexModuleModelRenderer = 20,
  kLumivexModuleDeformableModelRenderer = 21,
  kLumivexModuleSound = 22,
  kLumivexModuleCollision = 23,
  kLumivexModuleSkeletalEmitter = 24,
  kLumivexModuleRegion = 25,
  kLumivexModuleSphereShape = 26,
  kLumivexModuleBoxShape = 27,
  kLumivexModuleCylinderShape = 28,
  kLumivexModuleConeShape = 29,
  kLumivexModuleOrderedMeshEmitter = 30,
  kLumivexModuleRotationalAcceleration = 31,
  kLumivexModuleRotationalDrag = 32,
  kLumivexModuleCameraShake = 33,
  kLumivexModuleTypeCount = 34,
};

const int kLumivexMaxChildren = 32;

// Class bits of m_flags.
enum : uint32_t { kLumivexModuleOwnsInstances = 0x02, kLumivexModuleRenderer = 0x10, kLumivexModuleDraws = 0x20 };

class CLumivexModule {
 public:
  CLumivexModule() {}
  // Deletes the children, then the shape.
  virtual ~CLumivexModule();
  CLumivexModule(const CLumivexModule&) = delete;

  virtual int getType() const { return -1; }
  virtual void cache();
  virtual void process(float dt, CEffectInstance* instance);
  virtual void render(SDisplayListCallbackInfo* info, CEffectInstance* instance);
  virtual void calculateBoundingBox(CBoundingBox3D& box, CEffectInstance* instance);
  virtual unsigned int getDisplayListFlags() { return 0; }
  virtual bool setupInstance(CEffectInstance* instance);
  virtual void killInstance(CEffectInstance* instance);
  virtual int getInstanceMemoryUsed(CEffectInstance* instance) { return 0; }
  virtual int getMemorySizeInBytes() const { return sizeof(*this); }
  // The common record: frame, shape, linked module, enabled, render order, children.
  virtual bool loadBinary(CLxbReader& in);
  virtual void removeVariablePointer(CLumivexVariable* variable) {}

  // This module's block of the instance's per-module memory (null before set-up).
  void* getInstanceMemory(const CEffectInstance* instance) const;

  DynamicString m_name;
  uint32_t m_flags = 0;
  CLumivexRefFrame* m_frame = nullptr;
  // The emission shape of emitters (owned; null when the record names none).
  CLumivexShape* m_shape = nullptr;
  CLumivexModule* m_linkedModule = nullptr;
  int m_index = -1;
  bool m_enabled = true;
  int m_renderOrder = 1;
  CEffect* m_effect = nullptr;
  CLumivexModule* m_parent = nullptr;
  int m_childCount = 0;
  CLumivexModule* m_children[kLumivexMaxChildren] = {};
  // A duplicate (CEffect::createNewDuplicateModule) shares the frame, shape, linked
  // module, parent, children, variables and resources of the module it was copied from
  // and releases none of them: it must not outlive its source.
  bool m_bDuplicate = false;

 protected:
  // Member by member for duplicates: pointers are copied as pointers; whether the module
  // is a duplicate is not copied.
  CLumivexModule& operator=(const CLumivexModule& source);
};

// Plays a sound where the effect is while it runs, and another when it is released.
class CLumivexSoundEffect : public CLumivexModule {
 public:
  struct SSoundEffectInstance {
    int32_t m_stage;  // 0 nothing started, 1 start sound started, 2 release sound started too
    HSoundInstance m_playing;
  };

  int getType() const override { return kLumivexModuleSound; }
  void cache() override;
  void process(float dt, CEffectInstance* instance) override;
  bool setupInstance(CEffectInstance* instance) override;
  void killInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance* instance) override { return sizeof(SSoundEffectInstance); }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;

  DynamicString m_startSoundName;
  HSound m_startSound;
  DynamicString m_releaseSoundName;
  HSound m_releaseSound;

 private:
  void startReleaseSound(SSoundEffectInstance* memory, CEffectInstance* instance);
};

// Shakes every game camera once, when the first instance of its effect passes the trigger
// time.
class CLumivexCameraShake : public CLumivexModule {
 public:
  struct SCameraShakeInstance {
    float m_strength, m_shakeDuration, m_rampUp, m_rampDown, m_speed;
  };

  int getType() const override { return kLumivexModuleCameraShake; }
  void process(float dt, CEffectInstance* instance) override;
  bool setupInstance(CEffectInstance* instance) override;
  int getInstanceMemoryUsed(CEffectInstance* instance) override { return sizeof(SCameraShakeInstance); }
  int getMemorySizeInBytes() const override { return sizeof(*this); }
  bool loadBinary(CLxbReader& in) override;

  float m_triggerTime = 0.0f;
  bool m_fired = false;
  float m_strength = 0.0f;
  float m_shakeDuration = 0.0f;
  float m_rampUp = 0.0f;
  float m_rampDown = 0.0f;
  float m_speed = 0.0f;
};

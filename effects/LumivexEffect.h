// Effect definitions and their running copies. A CEffect is what one ".lxb" file holds:
// header values, variables, reference frames and the module tree; one is cached per name
// and shared by every CEffectInstance started from it, which keeps its own state in
// per-instance memory hanging off the instance.
#pragma once

#include "core/Array.h"
#include "core/String.h"
#include "core/math/BoundingBox3D.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "effects/LumivexFrame.h"
#include "effects/LumivexModule.h"

#include <cstdint>

class CColorCodeInput;
class CDeformableModelInstance;
class CDisplayList;
class CDisplayListNode;
class CFloatCodeInput;
class CInStream;
class COrientCodeInput;
class CVectorCodeInput;
struct SDisplayListCallbackInfo;

const int kCurrentLumivexBinaryVersion = 34;
const int kLumivexMaxModules = 96;
const int kLumivexMaxRenderGroups = 16;
const int kLumivexMaxGroupRenderers = 16;
const float kLumivexPrerunDT = 1.0f / 30.0f;
const float kLumivexMaxPreRoll = 60.0f;  // seconds

enum EEffectInstanceState : int {
  INSTANCE_INACTIVE = 0,
  INSTANCE_QUEUED = 1,
  INSTANCE_RELEASED = 2,
  INSTANCE_ACTIVE = 3,
  INSTANCE_HIBERNATING = 4,
};

enum EAttachKind : int { ATTACH_NONE = 0, ATTACH_POINTERS = 1, ATTACH_MODEL = 3, ATTACH_SKELETAL_EMITTER = 4 };

// Module indices of one render group (slots 0-15); the display-list copy keeps the
// renderers' squared view distances in slots 16-31. A count of -1 ends the groups.
struct SRenderGroup {
  int32_t m_slots[32];
  int32_t m_count;
};

struct SEffectRenderData {
  CEffect* m_effect;
  CEffectInstance* m_instance;
  SRenderGroup m_groups[kLumivexMaxRenderGroups];
};

// The value game code gives one code-input variable of an instance.
struct SCodeInputValue {
  const CLumivexVariable* m_variable;
  union {
    float m_float;
    float m_vector[3];
    uint32_t m_color;
  } m_value;
  const void* m_source;  // copied into m_value at each attachment step when set
};

class CEffectInstance {
 public:
  CEffectInstance();
  // Removes the modules' per-instance state and frees every block the instance owns.
  ~CEffectInstance();
  CEffectInstance(const CEffectInstance&) = delete;
  CEffectInstance& operator=(const CEffectInstance&) = delete;

  void reset();
  SLxaFrameInstance* getFrameInstance(const CLumivexModule* module) const;
  // From the effect heap (null when it is full) or, without it, from MEM2 (fatal when
  // that is full).
  void* allocInstanceMemory(int bytes);
  void freeInstanceMemory(void* block);
  void* reallocInstanceMemory(void* block, int oldBytes, int newBytes);
  int getInstanceMemoryUsed() const;
  float getCodeInputValue(const CFloatCodeInput* variable) const;
  CVector getCodeInputValue(const CVectorCodeInput* variable) const;
  CEulerAngles getCodeInputValue(const COrientCodeInput* variable) const;
  uint32_t getCodeInputValue(const CColorCodeInput* variable) const;

  uint32_t m_serial;
  int m_group;
  CEffect* m_effect;
  void* m_moduleMemory[kLumivexMaxModules];
  CVector m_position;
  CMatrix m_orientation;
  float m_age;
  float m_duration;
  int m_state;
  float m_startDelay;
  SLxaFrameInstanceArray m_frameInstances;
  CVector m_cachedViewPos;
  CEulerAngles m_cachedViewOrient;
  float m_cachedFrameTime;
  int m_attachKind;
  const void* m_attachFirst;
  const void* m_attachSecond;
  const CMatrix* m_attachThird;
  int m_attachBone;
  char m_attachTag[24];
  CBoundingBox3D m_boundingBox;
  void (*m_chainCallback)(CDisplayList&, CDisplayListNode*, void*);
  void* m_chainCallbackData;
  bool m_useEffectHeap;
  SCodeInputValue* m_codeInputs;
  int m_codeInputCount;

 private:
  const SCodeInputValue* findCodeInput(const CLumivexVariable* variable) const;
  void freeCodeInputs();
};

class CEffect : public CLumivexModule {
 public:
  CEffect();
  ~CEffect() override;

  int getType() const override { return kLumivexModuleEffect; }
  void cache() override;
  void process(float dt, CEffectInstance* instance) override;
  int getMemorySizeInBytes() const override;
  // The whole file; false with the reason in the reader when it is not a definition this
  // build can represent (wrong version, a count past its limit, an unknown code, a bad
  // reference, a module named as a child twice or by itself, a short file).
  bool loadBinary(CLxbReader& in) override;
  bool loadBinary(CInStream& stream, String& error);
  void removeVariablePointer(CLumivexVariable* variable) override;
  virtual void addToDisplayList(CDisplayList& list, CEffectInstance* instance);

  CLumivexModule* getModuleFromIndex(int index) const;
  void calculateRenderOrder();
  // A new module of the code's class with its defaults, or null where this build has none.
  CLumivexModule* createNewModule(int type);
  // A module of the source's type holding a copy of it, member by member: it shares the
  // source's frame, shape, linked module, parent, children, variables and loaded
  // resources (pointers are copied as pointers) and copies its strings, sound handles and
  // arrays; it releases nothing it shares and must not outlive the source. Null for a
  // module with no copy (the orient-with-velocity module) and for a null source.
  CLumivexModule* createNewDuplicateModule(const CLumivexModule* source);
  bool setupEffectInstance(CEffectInstance* instance);
  void processWithTimeSlice(float time, float slice, CEffectInstance* instance);
  void processAttachment(CEffectInstance* instance);
  bool releasedInstanceLives(CEffectInstance* instance);

  DynamicString m_name;
  bool m_cached = false;
  bool m_caching = false;  // set while cache runs, so an effect that leads back to itself stops
  float m_duration = 0.0f;
  float m_sortBias = 0.0f;
  float m_startDelay = 0.0f;
  float m_preRoll = 0.0f;
  int m_moduleCount = 0;
  CLumivexModule* m_modules[kLumivexMaxModules] = {};
  Array<CLumivexVariable*> m_variables;
  int m_codeInputCount = -1;
  CLumivexRefFrameArray m_frames;
  SRenderGroup m_renderGroups[kLumivexMaxRenderGroups];

 private:
  bool readModules(CLxbReader& in);
  bool addToDisplayListPass(CDisplayList& list, CEffectInstance* instance, bool opaque, SRenderGroup* groups,
                            CBoundingBox3D& nodeBox, uint32_t& nodeFlags, bool& needOpaque);
};

// A new particle system, particle module, shape module or region of the code with its
// defaults; null for a code this build has no class for.
CLumivexModule* createParticleModule(int type);

// Draws the renderers of one display-list node of an effect instance.
void effectRenderCallback(SDisplayListCallbackInfo* info);

// The particle effect system as the engine's other subsystems reach it: effect
// definitions cached by name, effect instances started from them and known by handle,
// moved, attached, processed each frame and added to the display list.
//
// The least form: the effect files and their modules arrive with the effect system
// itself, so no definition can be cached yet. Every query answers as for an effect that
// is not there: caching fails with a message, starting gives the null handle 0, and the
// operations on a handle do nothing and report false.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

class CDeformableModelInstance;
class CDisplayList;
class CInStream;
class COutStream;
class CStrList;
class String;

typedef unsigned int LumivexHandle;  // 0: no instance

// One module of an effect definition.
class CLumivexModule {
 public:
  enum : int { kSkeletalEmitter = 24 };
  virtual ~CLumivexModule() {}
  virtual int getType() const = 0;
};

// A cached effect definition.
class CLumivexEffect {
 public:
  float duration = 0.0f;  // seconds; 0 for none
  int moduleCount = 0;
  CLumivexModule** modules = nullptr;
};

class CLumivex {
 public:
  void resetEffectInstances() {}
  void resetEffectCache() {}
  void addToDisplayList(CDisplayList& list, int group) {}
  void addDebugToDisplayList(CDisplayList& list) {}
  void setViewForProcess(const CVector& position, const CEulerAngles& angles) {}
  void process(float dt, int group) {}
  // "%d effects: %.1fK\n" with the number of cached definitions and their size.
  void getMemoryUsageReport(COutStream& out, bool verbose);
  // False with "Effect '%s' is not in the effect cache" (the name).
  bool cacheEffect(const char* name, String& error, CStrList& warnings);
  const CLumivexEffect* getEffect(const char* name) { return nullptr; }
  LumivexHandle startEffect(const char* name, int group, bool useEffectHeap) { return 0; }
  bool killEffect(LumivexHandle handle) { return false; }
  void releaseEffect(LumivexHandle handle) {}
  bool isEffectActive(LumivexHandle handle) { return false; }
  bool setEffectPosition(LumivexHandle handle, const CVector& position) { return false; }
  void setEffectOrientation(LumivexHandle handle, const CEulerAngles& angles) {}
  void setEffectOrientation(LumivexHandle handle, const CMatrix& orientation) {}
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CXForm& placement) { return false; }
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position, const CEulerAngles& angles) {
    return false;
  }
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position, const CMatrix& orientation) {
    return false;
  }
  void setEffectDuration(LumivexHandle handle, float seconds) {}
  void attachEffectPositionAndOrientation(LumivexHandle handle, const CVector* position, const CMatrix* orientation) {}
  void attachEffectToDeformableModelTag(LumivexHandle handle, const CDeformableModelInstance* model,
                                        const CVector* offset, const CMatrix* rotation, const char* tagName) {}
  void attachEffectToDeformableModelBone(LumivexHandle handle, const CDeformableModelInstance* model,
                                         const CVector* offset, const CMatrix* rotation, int bone) {}
  // Emits from the model's skin, placed by the position and orientation pointed to.
  void attachEffectSkeletalEmitterToDeformableModel(LumivexHandle handle, const CDeformableModelInstance* model,
                                                    const CVector* position, const CMatrix* orientation) {}
  void detachEffect(LumivexHandle handle) {}
  // Loader of "_lxa" package chunks (effect definitions): their data is left unread until
  // the effect files can be read.
  static void packageHandler_lxa(int tag, const char* name, CInStream& stream) {}
};

extern CLumivex gLumivex;

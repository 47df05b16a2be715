// The one doorway through which the engine and the game start and steer particle effects.
// The effect manager does the work; the facade keeps no state of its own and hands every
// call, with its arguments, to the one manager, returning what it returns. Effects are
// known by the manager's handles (0 for none); where the facade picks the effect group
// itself it uses group 0.
#pragma once

#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"

class CDeformableModelInstance;
class CDisplayList;
class COutStream;
class CStrList;
class String;

typedef int LumivexHandle;  // 0: no instance (see effects/Lumivex.h)

class CParticleFx {
 public:
  void resetEffectInstances();
  void resetEffectCache();
  // Adds the effects of group 0.
  void addToDisplayList(CDisplayList& list);
  void addDebugToDisplayList(CDisplayList& list);
  // The camera the effects face and sort by while they are processed.
  void setViewForProcess(const CVector& position, const CEulerAngles& angles);
  void process(float dt, int group);
  void getMemoryUsageReport(COutStream& out, bool verbose);
  bool cacheEffect(const char* name, String& error, CStrList& warnings);
  LumivexHandle startEffect(const char* name, int group, bool useEffectHeap);
  bool killEffect(LumivexHandle handle);
  void releaseEffect(LumivexHandle handle);
  bool isEffectActive(LumivexHandle handle);
  bool setEffectPosition(LumivexHandle handle, const CVector& position);
  void setEffectOrientation(LumivexHandle handle, const CEulerAngles& angles);
  void setEffectOrientation(LumivexHandle handle, const CMatrix& orientation);
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CXForm& placement);
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position, const CEulerAngles& angles);
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position, const CMatrix& orientation);
  void setEffectDuration(LumivexHandle handle, float seconds);
  // The effect follows the pointed-to placement until it is detached.
  void attachEffectPositionAndOrientation(LumivexHandle handle, const CVector* position, const CMatrix* orientation);
  void attachEffectToDeformableModelTag(LumivexHandle handle, const CDeformableModelInstance* model,
                                        const CVector* offset, const CMatrix* rotation, const char* tagName);
  void attachEffectToDeformableModelBone(LumivexHandle handle, const CDeformableModelInstance* model,
                                         const CVector* offset, const CMatrix* rotation, int bone);
  void detachEffect(LumivexHandle handle);
  // Registers the effect manager's loader of "_lxa" package chunks.
  void addPackageLoadHandlers();
};

extern CParticleFx gFx;

// The effect functions of level scripts: "void cacheEffect(string effectName)", "int
// startEffect(string effectName, vector position, vector orientation)" and "void
// killEffect(int handle)". Starting an effect that was never cached raises the script
// exception "Cannot find effect '%s', did you cache it?" and yields 0.
class ParticleFxGlobals {
 public:
  static void initClass();
};

// The particle effect system's one entry point: effect definitions cached by name (from
// ".lxb" files in "fx" or from "_lxa" package chunks), a pool of 256 effect instances known
// by handle, the effect heap their memory comes from, and the view the shared screen
// frame is built for.
//
// A handle is a signed 32-bit int: bits 16-30 the pool slot, bits 0-15 the instance's
// serial (1-65535); 0 means no effect and is what every failing start gives. A handle
// resolves while its slot holds the instance of that serial, also after a kill made while
// the display list was in use (state INSTANCE_INACTIVE) until the next processing pass
// frees it. Operations on a handle that does not resolve do nothing and answer false.
#pragma once

#include "core/Array.h"
#include "core/GarbageHeap.h"
#include "core/math/EulerAngles.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "core/math/XForm.h"
#include "effects/LumivexEffect.h"

#include <cstdint>

class CBitFont;
class CDeformableModelInstance;
class CDisplayList;
class CDisplayListNode;
class CInStream;
class COutStream;
class CStrList;
class String;

typedef int LumivexHandle;  // 0: no instance

const int kLumivexMaxInstances = 256;
const int kLumivexMaxCachedEffects = 256;
const int kLumivexHeapBytes = 1024000;
extern const char* const kEffectDirectory;
extern const char* const DEBUG_CHANNEL_LUMIVEX;

extern CGarbageHeap gLumivexHeap;
extern CVector gLXACurrentViewPos;
extern CEulerAngles gLXACurrentViewOrient;
extern bool gProcessVFX;
extern bool gRenderVFX;

class CLumivex {
 public:
  CLumivex() {}
  ~CLumivex() { kill(); }
  CLumivex(const CLumivex&) = delete;
  CLumivex& operator=(const CLumivex&) = delete;

  // The effect heap, the pool, the shared constants' names and the alpha table. Fatal
  // when the memory cannot be had.
  void init();
  // Everything init made, the instances and the definitions; harmless when not started.
  void kill();
  bool isInitialized() const { return m_poPool != nullptr; }
  void resetEffectInstances();
  void resetEffectCache();
  void setViewForProcess(const CVector& position, const CEulerAngles& angles);
  // Advances the instances of the group; frees the dead instances of every group.
  void process(float dt, int group);
  void addToDisplayList(CDisplayList& list, int group);
  void addDebugToDisplayList(CDisplayList& list);
  void renderText(CDisplayList* list, int x, int y, CBitFont* font, unsigned int colour, unsigned int outline,
                  const char* format, ...) __attribute__((format(printf, 8, 9)));
  // Detailed: a table of every definition with its size. Always the closing line
  // "Total for %d Lumivex (.LXA) particle effects" with the total.
  void getMemoryUsageReport(COutStream& out, bool detailed);
  // The one line the run prints once a level is ready: "%d effects: %.1fK\n".
  void getMemoryUsageSummary(COutStream& out);
  // Caches the definition of the name (extension ignored). A file that is missing or
  // cannot be read is replaced by "placeholder.lxb" with a warning; false with the error
  // when the cache is full or no placeholder can be read either. ".wsp" names are retired:
  // a warning and true.
  bool cacheEffect(const char* name, String& error, CStrList& warnings);
  void cacheEffectUngracefully(const char* name);
  // 0 when processing is off, the pool or the heap is full, or the name is not cached.
  LumivexHandle startEffect(const char* name, int group, bool useEffectHeap);
  bool killEffect(LumivexHandle handle);
  bool releaseEffect(LumivexHandle handle);
  bool isEffectActive(LumivexHandle handle);
  CEffect* getEffect(const char* name) const;
  int getCachedEffectCount() const { return m_cachedEffects.n(); }
  // The instances the pool holds, whatever their state or group: those started and not yet
  // ended.
  int getInstanceCount() const;
  // Positions outside +-32767 on any axis are not written (the call still answers true).
  bool setEffectPosition(LumivexHandle handle, const CVector& position);
  bool setEffectOrientation(LumivexHandle handle, const CEulerAngles& angles);
  bool setEffectOrientation(LumivexHandle handle, const CMatrix& orientation);
  // Neither is written when the position is out of range.
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CXForm& placement);
  // The orientation is written even when the position is out of range.
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position, const CEulerAngles& angles);
  bool setEffectPositionAndOrientation(LumivexHandle handle, const CVector& position, const CMatrix& orientation);
  bool setEffectDuration(LumivexHandle handle, float seconds);
  bool setEffectSetupDisplayListChainDataCallback(LumivexHandle handle,
                                                  void (*callback)(CDisplayList&, CDisplayListNode*, void*),
                                                  void* data);
  // Attachments keep the pointers: the caller keeps what they point to alive while the
  // attachment lasts. The model placements must not be null.
  bool attachEffectPositionAndOrientation(LumivexHandle handle, const CVector* position, const CMatrix* orientation);
  bool attachEffectToDeformableModelTag(LumivexHandle handle, const CDeformableModelInstance* model,
                                        const CVector* modelPosition, const CMatrix* modelOrientation,
                                        const char* tag);
  bool attachEffectToDeformableModelBone(LumivexHandle handle, const CDeformableModelInstance* model,
                                         const CVector* modelPosition, const CMatrix* modelOrientation, int bone);
  bool attachEffectSkeletalEmitterToDeformableModel(LumivexHandle handle, const CDeformableModelInstance* model,
                                                    const CVector* modelPosition, const CMatrix* modelOrientation);
  bool detachEffect(LumivexHandle handle);
  CEffectInstance* getEffectInstanceFromHandle(LumivexHandle handle) const;

  // Loader of "_lxa" package chunks: the definition is read and listed under the name the
  // package gives; a later cacheEffect of that name caches it.
  static void packageHandler_lxa(int tag, const char* name, CInStream& stream);

  static uint8_t lodAlpha[256][256];

  bool m_showDebug = false;
  float m_processTime = -1.0f;
  float m_renderTime = -1.0f;
  int m_lastSerial = 65535;

 private:
  struct SPoolNode {
    CEffectInstance m_instance;
    SPoolNode* m_next;
    SPoolNode* m_prev;
  };

  void freeNode(SPoolNode* node);
  int slotOf(const SPoolNode* node) const { return static_cast<int>(node - m_poPool); }
  uint32_t nextSerial();
  CEffectInstance* wake(LumivexHandle handle);
  CEffect* findEffect(const char* baseName) const;
  // Reads a definition; null with the reason when the file cannot be represented.
  CEffect* readEffect(CInStream& stream, const char* name, String& error) const;
  bool openAndRead(const char* baseName, CEffect** out, String& error, CStrList& warnings);
  void rebuildScreenFrame(const CVector& position, const CEulerAngles& angles);

  SPoolNode* m_poPool = nullptr;
  SPoolNode* m_poFree = nullptr;
  SPoolNode* m_poUsed = nullptr;
  void* m_pHeapBlock = nullptr;
  Array<CEffect*> m_cachedEffects;
};

extern CLumivex gLumivex;

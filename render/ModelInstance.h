// The model cache and model instances.
//
// The cache shares loaded models by name (case ignored) with a reference count each and
// holds at most 256. A model instance is what an entity holds to show a model: its name,
// one counted reference to the cached model, a shown flag per part, an animation frame
// with the part transforms at that frame, and the box of the shown parts at that frame.
#pragma once

#include "core/math/BoundingBox3D.h"
#include "core/math/XForm.h"

class CActorBase;
class CDisplayList;
class CDisplayListNode;
class CMaterial;
class CMesh;
class CModel;
class COutStream;
class CInStream;
class CStrList;
class String;
struct SDisplayListCallbackInfo;
struct SRenderContext;

enum EMipDemand : int { eMipDemandDefault = 0 };

struct SModelRenderOptions {
  bool renderOpaque = true;
  bool renderTransparent = true;
  CMaterial** materialPal = nullptr;  // null: the model's own palette

  void setDefaults() {
    renderOpaque = renderTransparent = true;
    materialPal = nullptr;
  }
};

// What a model's display-list node draws: one block of the list's arena.
struct SModelDisplayListData {
  int count;
  CMesh** meshes;
  CMaterial** materials;
  CXForm* transforms;  // null: drawn untransformed

  static void displayListCallback(SDisplayListCallbackInfo* info);
};

class CModelCache {
 public:
  static constexpr int kMaxModels = 256;

  static void init();
  // Fatal when models remain referenced.
  static void kill();
  // The cached model with one more reference, loaded first when needed; null with the
  // error. A failed load's entry is never handed out: it waits, unnamed, for removeUnused.
  static CModel* load(const char* modelName, String& error, CStrList& warnings);
  static void addReference(CModel* model);
  static void removeReference(CModel* model);
  static void removeUnused(bool unused);
  // A new empty model in the next entry; a full cache first frees what nobody uses.
  static CModel* allocFromCache(String& error);
  static void memoryUsageReport(COutStream& out, bool verbose);
  static void packageHandler__smf(int tag, const char* chunkName, CInStream& stream);
  static void packageHandler__ssmf(int tag, const char* chunkName, CInStream& stream);
  static int sortModelByName(CModel* const* a, CModel* const* b);

  static int getUsedCount();
  static CModel* getEntry(int index);
};

class CModelInstance {
 public:
  static constexpr int kModelNameSize = 64;  // 63 characters and the terminator

  CModelInstance();
  ~CModelInstance();
  CModelInstance(const CModelInstance&) = delete;
  CModelInstance& operator=(const CModelInstance&) = delete;

  // Copies the name (a longer one is cut to the field) and drops the model; the model of
  // the new name is looked up at the next cache.
  void setModelName(const char* name);
  const char* getModelName() const { return modelName; }
  // Looks the model up and prepares the instance; the instance ends holding exactly one
  // reference to its model.
  bool cache(String& error, CStrList& warnings, bool);
  void releaseAssets();
  CModel* getModelPtr() const { return modelPtr; }

  bool getPartStatus(int part) const;
  void setPartStatus(int part, bool shown);
  int findPartByName(const char* name) const;
  int enablePartsByNamePattern(const char* pattern, bool shown);
  bool getTagToBodyMatrix(const char* tag, CXForm* out);
  void setToFrame(float frame);
  void setToPercent(float percent);
  float getCurrentPercent() const;
  float getEndFrame() const;
  float getCurrentFrame() const { return currentFrame; }
  const CBoundingBox3D& getBoundingBox();
  int getDisplayListFlags() const;
  CDisplayListNode* addToDisplayList(CDisplayList& list, CActorBase* owner, const SModelRenderOptions& options);
  CDisplayListNode* addToDisplayListNoTrivialReject(CDisplayList& list, int flags, CActorBase* owner,
                                                    const SModelRenderOptions& options);
  void render();
  void render(const SRenderContext& context, const SModelRenderOptions& options);
  void prepareRender(bool) {}
  void setMipDemand(EMipDemand) {}

 private:
  const CModel& model() const;
  void updateTransforms();

  bool* partStatus;
  bool boxDirty;
  CBoundingBox3D boundingBox;
  bool matricesDirty;
  float currentFrame;
  CXForm* partMatrices;
  char modelName[kModelNameSize];
  CModel* modelPtr;
};

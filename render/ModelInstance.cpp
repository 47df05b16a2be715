/*
 * Shares loaded models through one table with a reference count per entry, and gives each instance
 * its own frame, part flags and box on top of the shared model. An entry comes from a load by name
 * or from a package chunk, and leaves in a sweep that frees entries whose count is 0. An instance
 * needs a name and then a successful cache call before the calls that read its model, which
 * otherwise stop the program. Changing the frame or a part flag only marks derived data as stale;
 * transforms and box are recomputed when a later call needs them.
 */
#include "render/ModelInstance.h"

#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "io/OutStream.h"
#include "render/DisplayList.h"
#include "render/Material.h"
#include "render/Mesh.h"
#include "render/Model.h"
#include "render/RenderContext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

bool s_bModelCacheInitted = false;
// Slots below this count are filled without gaps, and each entry's cacheIndex equals its slot:
// allocFromCache appends and removeUnused closes the holes.
int s_nModelCacheUsedCount = 0;
CModel* s_apoModelCacheList[CModelCache::kMaxModels];

// Only models that loaded keep a name, so a failed entry is never found again.
CModel* findCachedModel(const char* modelName) {
  for (int i = 0; i < s_nModelCacheUsedCount; ++i)
    if (s_apoModelCacheList[i]->name[0] != 0 && __qev_stricmp(s_apoModelCacheList[i]->name, modelName) == 0)
      return s_apoModelCacheList[i];
  return nullptr;
}

// Caches every palette entry's textures; the first failure is the error.
bool cacheModelMaterials(CModel& model, String& error, CStrList& warnings) {
  // Entries cached before a failing one stay cached; nothing is undone here.
  for (int i = 0; i < model.materialCount; ++i) {
    if (model.materialPal[i] == nullptr) {
      error.printf("materialPal[%d] == NULL, materialCount = %d", i, model.materialCount);
      return false;
    }
    if (!model.materialPal[i]->cache(error, warnings)) return false;
  }
  return true;
}

void setModelChunkName(CModel& model, const char* chunkName) {
  std::snprintf(model.name, sizeof model.name, "%s", chunkName ? chunkName : "");
}

// Reads a model (or its header alone) from a package chunk; anything corrupt is fatal, as
// a package cannot be partly loaded.
void readModelChunk(CModel& model, const char* chunkName, CInStream& stream, bool withData) {
  DynamicString error;
  if (!model.loadHeader(stream, error))
    GTFO("Model '%s' in package is corrupt.  %s", chunkName, static_cast<const char*>(error));
  // A header-only read ends with neither mesh data nor textures; packageHandler__ssmf marks such a
  // model as pending.
  if (!withData) return;
  // loadHeader has already created the render parts and the palette. The mesh data follows in the
  // same stream in part order, so this loop must neither skip nor reorder parts.
  for (int i = 0; i < model.getRenderPartCount(); ++i)
    if (!model.renderParts[i].mesh->loadData(stream, error))
      GTFO("Model '%s' in package is corrupt.  %s", chunkName, static_cast<const char*>(error));
  CStrList warnings;
  if (!cacheModelMaterials(model, error, warnings))
    GTFO("Error caching model %s.  %s", chunkName, static_cast<const char*>(error));
}

// Stops the program rather than returning null, so the package handlers use the result unchecked.
// The entry starts without references, so a sweep can free it until somebody takes one.
CModel* allocModelForChunk(const char* chunkName) {
  DynamicString error;
  CModel* model = CModelCache::allocFromCache(error);
  if (model == nullptr)
    GTFO("Can't load %s because model manager is full.  (Size is %d)", chunkName, CModelCache::kMaxModels);
  return model;
}

}  // namespace

// CModelCache -------------------------------------------------------------------------------------------

void CModelCache::init() { s_bModelCacheInitted = true; }

// The sweep runs first, so whatever is still counted afterwards has a nonzero reference count. The
// flag is cleared last because removeUnused does nothing once it is false.
void CModelCache::kill() {
  if (!s_bModelCacheInitted) return;
  removeUnused(true);
  if (s_nModelCacheUsedCount > 0)
    GTFO("%d model left in the smf cache.  See debug output for more info.", s_nModelCacheUsedCount);
  s_bModelCacheInitted = false;
}

// The caller owns the reference it gets, on a hit as well as after a fresh load, and gives it back
// with removeReference.
CModel* CModelCache::load(const char* modelName, String& error, CStrList& warnings) {
  if (CModel* found = findCachedModel(modelName)) {
    ++found->referenceCount;
    return found;
  }
  CModel* model = allocFromCache(error);
  if (model == nullptr) return nullptr;
  // Counted before loading, so the entry is not at 0 while it is being filled. Both failure paths
  // take the reference back, which leaves the entry at 0 for the next sweep.
  ++model->referenceCount;
  if (!model->load(modelName, error, warnings)) {
    model->name[0] = 0;
    --model->referenceCount;
    return nullptr;
  }
  if (!cacheModelMaterials(*model, error, warnings)) {
    // Loaded but unusable: it keeps no name, so nobody is handed it before it is freed.
    model->name[0] = 0;
    --model->referenceCount;
    return nullptr;
  }
  return model;
}

void CModelCache::addReference(CModel* model) {
  if (model != nullptr) ++model->referenceCount;
}

// Reaching 0 frees nothing: the model stays findable by name, and can be taken again without
// loading, until removeUnused runs.
void CModelCache::removeReference(CModel* model) {
  if (model != nullptr) --model->referenceCount;
}

// Compacts the table in place. Counts of 1, 0 and 2 in slots 0 to 2 free the second model and move
// the third to slot 1 with cacheIndex 1. The write position never passes the read position, and
// each slot is emptied before a survivor is stored, so no unread entry is overwritten. Indices
// held from before a sweep may name another model; pointers to surviving models stay valid.
void CModelCache::removeUnused(bool) {
  if (!s_bModelCacheInitted) return;
  s_nModelCacheUsedCount = 0;
  for (int i = 0; i < kMaxModels; ++i) {
    CModel* model = s_apoModelCacheList[i];
    s_apoModelCacheList[i] = nullptr;
    if (model == nullptr) continue;
    if (model->referenceCount == 0) {
      model->freeMemory();
      delete model;
      continue;
    }
    model->cacheIndex = s_nModelCacheUsedCount;
    s_apoModelCacheList[s_nModelCacheUsedCount++] = model;
  }
}

// Sweeps only when all slots are taken, so unused models otherwise remain available for reuse. The
// caller must take a reference itself, as the entry is returned with a count of 0.
CModel* CModelCache::allocFromCache(String& error) {
  if (s_nModelCacheUsedCount == kMaxModels) removeUnused(false);
  CModel* model = s_nModelCacheUsedCount < kMaxModels ? new (std::nothrow) CModel : nullptr;
  if (model == nullptr) {
    error.printf("Model cache full. The cache can store a maximum of %d files.", kMaxModels);
    return nullptr;
  }
  s_apoModelCacheList[s_nModelCacheUsedCount] = model;
  model->cacheIndex = s_nModelCacheUsedCount;
  model->referenceCount = 0;
  ++s_nModelCacheUsedCount;
  return model;
}

int CModelCache::sortModelByName(CModel* const* a, CModel* const* b) { return __qev_stricmp((*a)->name, (*b)->name); }

void CModelCache::memoryUsageReport(COutStream& out, bool verbose) {
  CModel* sorted[kMaxModels];
  int count = s_nModelCacheUsedCount;
  // Sorts a copy, because reordering the table itself would break the match between cacheIndex and
  // slot.
  std::copy(s_apoModelCacheList, s_apoModelCacheList + count, sorted);
  if (count > 1)
    std::sort(sorted, sorted + count, [](CModel* a, CModel* b) { return sortModelByName(&a, &b) < 0; });
  if (verbose) {
    out.printf("%-45s%10s%8s%8s\n", "model", "bytes", "parts", "frames");
    out.printf("%-45s%10s%8s%8s\n", "-----------", "-----", "-----", "------");
  }
  int total = 0;
  for (int i = 0; i < count; ++i) {
    int bytes = sorted[i]->getMemoryUsage(-1, false);
    if (verbose) out.printf("%-45s%10d%8d%8d\n", sorted[i]->name, bytes, sorted[i]->getPartCount(), sorted[i]->frameCount);
    total += bytes;
  }
  if (verbose) {
    char label[64];
    std::snprintf(label, sizeof label, "TOTAL for %d models", count);
    out.printf("--------------\n");
    out.printf("%-45s%10d\n", label, total);
  } else {
    out.printf("%d simple models: %.1fK\n", count, total / 1024.0);
  }
}

// A complete model of this name makes the chunk redundant, and its stream is left unread. A
// pending one is filled in the same object, so pointers handed out since the header was read
// remain valid. Otherwise a new entry is made. The whole chunk is read in both of the last two
// cases, header included.
void CModelCache::packageHandler__smf(int, const char* chunkName, CInStream& stream) {
  CModel* model = findCachedModel(chunkName);
  if (model != nullptr && !model->streamingPending) return;
  if (model != nullptr) model->streamingPending = false;
  else model = allocModelForChunk(chunkName);
  readModelChunk(*model, chunkName, stream, true);
  setModelChunkName(*model, chunkName);
}

// Registers a model by its header alone. Any entry of that name, pending or complete, wins over
// the chunk, so a complete model is never turned back into a pending one.
void CModelCache::packageHandler__ssmf(int, const char* chunkName, CInStream& stream) {
  if (findCachedModel(chunkName) != nullptr) return;
  CModel* model = allocModelForChunk(chunkName);
  readModelChunk(*model, chunkName, stream, false);
  model->streamingPending = true;
  setModelChunkName(*model, chunkName);
}

int CModelCache::getUsedCount() { return s_nModelCacheUsedCount; }

CModel* CModelCache::getEntry(int index) {
  return index >= 0 && index < s_nModelCacheUsedCount ? s_apoModelCacheList[index] : nullptr;
}

// CModelInstance ------------------------------------------------------------------------------------------

CModelInstance::CModelInstance()
    : partStatus(nullptr), boxDirty(true), matricesDirty(true), currentFrame(0.0f), partMatrices(nullptr),
      modelPtr(nullptr) {
  modelName[0] = 0;
  boundingBox.setToEmpty();
}

CModelInstance::~CModelInstance() {
  ourFree(partStatus);
  ourFree(partMatrices);
  CModelCache::removeReference(modelPtr);
}

static_assert(CModelInstance::kModelNameSize > CModel::kNameSize, "an instance's name field holds any model's name");

void CModelInstance::setModelName(const char* name) {
  // A name cut to the field is still longer than any model's (CModel::kNameSize): the cache
  // refuses it as too long, as it would the whole name.
  const char* from = name ? name : "";
  const size_t length = strnlen(from, sizeof modelName - 1);
  std::memcpy(modelName, from, length);
  modelName[length] = 0;
  releaseAssets();
}

// Clearing the pointer keeps the destructor from giving the same reference back twice. The part
// arrays stay allocated until the next successful load in cache or the destructor.
void CModelInstance::releaseAssets() {
  CModelCache::removeReference(modelPtr);
  modelPtr = nullptr;
}

const CModel& CModelInstance::model() const {
  if (modelPtr == nullptr)
    GTFO("Tried to do something with model %s, but modelPtr not set.  (CModelInstance::cache not called.)",
         modelName);
  return *modelPtr;
}

// A missing name or a failed load returns before anything changes, so the instance keeps its
// previous model and arrays.
bool CModelInstance::cache(String& error, CStrList& warnings, bool) {
  if (modelName[0] == 0) {
    error = "No model name specified";
    return false;
  }
  CModel* loaded = CModelCache::load(modelName, error, warnings);
  if (loaded == nullptr) return false;
  // The new model is counted before the old one is dropped, as both may be the same. Recaching a
  // model held once goes 1, 2 in load, 3 here, 2 after the old reference goes, and 1 at the end.
  CModelCache::addReference(loaded);
  CModelCache::removeReference(modelPtr);
  modelPtr = loaded;
  ourFree(partStatus);
  partStatus = nullptr;
  ourFree(partMatrices);
  partMatrices = nullptr;
  int parts = loaded->getPartCount();
  if (parts > 0) {
    // One byte per part, for render, collision and tag parts alike, so part indices need no
    // conversion. Every part starts shown.
    partStatus = static_cast<bool*>(ourMalloc2(parts));
    if (partStatus == nullptr) GTFO("Out of memory");
    std::memset(partStatus, 1, parts);
  }
  // Only models with more than one frame get matrices; elsewhere a null partMatrices is what marks
  // the instance as static. The memory is unset until updateTransforms fills it, hence the dirty
  // flag below.
  if (loaded->frameCount > 1 && parts > 0) {
    partMatrices = static_cast<CXForm*>(ourMalloc2(parts * static_cast<int>(sizeof(CXForm))));
    if (partMatrices == nullptr) GTFO("Out of memory");
  }
  boxDirty = matricesDirty = true;
  CModelCache::removeReference(loaded);
  // A model found in the cache comes back from load without its materials being cached again, so
  // it is done here. On failure the instance still holds the model.
  return cacheModelMaterials(*loaded, error, warnings);
}

bool CModelInstance::getPartStatus(int part) const {
  const CModel& m = model();
  if (part < 0 || part >= m.getPartCount())
    GTFO("Invalid part index %d.\nModel %s only has %d parts.", part, modelName, m.getPartCount());
  return partStatus[part];
}

void CModelInstance::setPartStatus(int part, bool shown) {
  const CModel& m = model();
  if (partStatus == nullptr) GTFO("Part status list for model %s not yet allocated.", modelName);
  // A negative index is ignored, unlike in getPartStatus, so the -1 of findPartByName can be
  // passed straight in.
  if (part < 0) return;
  if (part >= m.getPartCount())
    GTFO("Invalid part index %d.\nModel %s only has %d parts.", part, modelName, m.getPartCount());
  partStatus[part] = shown;
  // Only the box depends on the flags; the transforms cover hidden parts too and stay valid.
  boxDirty = true;
}

// Looks at render parts only. They are numbered first, so the loop index is already the part
// index.
int CModelInstance::findPartByName(const char* name) const {
  const CModel& m = model();
  for (int i = 0; i < m.getRenderPartCount(); ++i)
    if (__qev_stricmp(m.partNames[i], name) == 0) return i;
  return -1;
}

// Covers collision and tag parts as well as render parts. The result counts matches, including
// parts that already had the requested state.
int CModelInstance::enablePartsByNamePattern(const char* pattern, bool shown) {
  const CModel& m = model();
  int matched = 0;
  for (int i = 0; i < m.getPartCount(); ++i)
    if (simplePatternMatch(pattern, m.partNames[i], false)) {
      setPartStatus(i, shown);
      ++matched;
    }
  return matched;
}

void CModelInstance::updateTransforms() {
  if (partMatrices == nullptr || !matricesDirty) return;
  const CModel& m = model();
  for (int part = 0; part < m.getPartCount(); ++part) partMatrices[part] = m.getPartToWorldMatrix(part, currentFrame);
  matricesDirty = false;
}

bool CModelInstance::getTagToBodyMatrix(const char* tag, CXForm* out) {
  const CModel& m = model();
  int part = m.findTagPart(tag);
  if (part < 0) return false;
  // With stale matrices only the tag's own transform is computed, leaving the full refresh to
  // updateTransforms. Static models use frame 0.
  if (partMatrices != nullptr) *out = matricesDirty ? m.getPartToWorldMatrix(part, currentFrame) : partMatrices[part];
  else *out = m.getPartToWorldMatrix(part, 0);
  return true;
}

// Clamps to the first and last frame: with 10 frames, 12.5 becomes 9 and -1 becomes 0. Fractions
// are kept for the transform lookup. Without matrices the call has no effect.
void CModelInstance::setToFrame(float frame) {
  const CModel& m = model();
  if (partMatrices == nullptr) return;
  matricesDirty = boxDirty = true;
  float last = static_cast<float>(m.frameCount - 1);
  currentFrame = frame < 0.0f ? 0.0f : (frame > last ? last : frame);
}

// Takes a fraction, not a value up to 100: 0.5 of an 11-frame model is frame 5. getCurrentPercent
// is the inverse.
void CModelInstance::setToPercent(float percent) {
  const CModel& m = model();
  if (m.frameCount > 1 && partMatrices != nullptr) setToFrame(percent * (m.frameCount - 1));
}

float CModelInstance::getCurrentPercent() const {
  const CModel& m = model();
  return m.frameCount <= 1 ? 0.0f : currentFrame / (m.frameCount - 1);
}

float CModelInstance::getEndFrame() const { return static_cast<float>(model().frameCount - 1); }

const CBoundingBox3D& CModelInstance::getBoundingBox() {
  const CModel& m = model();
  if (boxDirty) {
    // The transforms must be current first, since the box is built from them and from the shown
    // flags.
    updateTransforms();
    m.calcBoundingBox(&boundingBox, partMatrices, partStatus);
    boxDirty = false;
  }
  return boundingBox;
}

int CModelInstance::getDisplayListFlags() const {
  const CModel& m = model();
  return CDisplayList::getFlagsForMaterials(m.materialCount, m.materialPal);
}

CDisplayListNode* CModelInstance::addToDisplayList(CDisplayList& list, CActorBase* owner,
                                                   const SModelRenderOptions& options) {
  model();
  updateTransforms();
  // Called for its side effect: it refreshes the boundingBox member passed on the next line.
  getBoundingBox();
  return modelPtr->addToDisplayList(list, owner, partStatus, partMatrices, boundingBox, options);
}

CDisplayListNode* CModelInstance::addToDisplayListNoTrivialReject(CDisplayList& list, int flags, CActorBase* owner,
                                                                  const SModelRenderOptions& options) {
  model();
  updateTransforms();
  SModelDisplayListData* data = modelPtr->setupDisplayListData(list, partStatus, partMatrices, options);
  // Without draw data no node is added, and the box is not computed either.
  if (data == nullptr) return nullptr;
  getBoundingBox();
  return list.addNodeNoTrivialReject(boundingBox, SModelDisplayListData::displayListCallback, flags, owner, 0, data);
}

void CModelInstance::render(const SRenderContext& context, const SModelRenderOptions& options) {
  model();
  updateTransforms();
  modelPtr->render(partStatus, partMatrices, context, options, nullptr, 0);
}

void CModelInstance::render() {
  SRenderContext context;
  context.reset();
  SModelRenderOptions options;
  render(context, options);
}

/*
 * Gives one use of a shared model its own pose, bone matrices, part visibility, blend channels and
 * material palette. setModelName records a name and drops the old binding, cache loads the model,
 * and setModelPtr sizes the buffers, creates the base channel and sets the home pose. Drawing and
 * queries bring the matrices up to date, then pass them to the model with the part flags. The
 * bounding box is recomputed lazily, when a dirty flag says it is stale. The instance holds its
 * own references on the model, the skeleton and the palette's materials, and gives them back on
 * rebinding or destruction.
 */
#include "anim/DeformableModelInstance.h"

#include "anim/DeformableModel.h"
#include "anim/DeformableModelCache.h"
#include "anim/DeformableModelPoser.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/Heap.h"
#include "core/StrList.h"
#include "core/String.h"
#include "render/DisplayList.h"
#include "render/Material.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The packets and materials one display-list set-up chooses (set-ups do not overlap).
CBonePacket* s_apoInstancePackets[CDeformableModel::kMaxPacketsPerLod];
// Entry i is the material for entry i of the packet array, so both are filled with the same index.
CMaterial* s_apoInstanceMaterials[CDeformableModel::kMaxPacketsPerLod];

// A unit cube about the origin, reported as the bounding box while no model is bound.
const CBoundingBox3D kNoModelBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));

}  // namespace

// Starts unbound, with no buffers: those come with setModelPtr. The poser is set from the start
// because binding calls through it without a null check.
CDeformableModelInstance::CDeformableModelInstance()
    : m_headLookChannel(-1),
      m_eyeLookChannel(-1),
      m_eyeHeadingMin(0.0f),
      m_eyeHeadingMinFrame(0.0f),
      m_eyeHeadingMax(0.0f),
      m_eyeHeadingMaxFrame(0.0f),
      m_eyePitchMin(0.0f),
      m_eyePitchMinFrame(0.0f),
      m_eyePitchMax(0.0f),
      m_eyePitchMaxFrame(0.0f),
      m_bindBoundingBox(kNoModelBox),
      m_externalPose(nullptr),
      m_canceledMovement(0.0f, 0.0f, 0.0f),
      m_canceledRotation(1.0f, 0.0f, 0.0f, 0.0f),
      m_model(nullptr),
      m_boneCount(0),
      m_boundingBox(kNoModelBox),
      m_boundingBoxDirty(true),
      m_materialCount(0),
      m_materialPalette(nullptr),
      m_pose(nullptr),
      m_matrices(nullptr),
      m_prevMatricesFrame(0xFFFFFFFFu),
      m_prevMatrices(nullptr),
      m_matrixState(-1),
      m_poser(gDefaultDeformableModelPoser),
      m_channelCount(0),
      m_skeleton(nullptr) {
  for (int i = 0; i < 3; ++i) m_headLookVars[i] = m_eyeLookVars[i] = nullptr;
  m_modelName[0] = 0;
  for (bool& shown : m_partStatus) shown = true;
  std::memset(m_boneMatrixInvalid, 0, sizeof m_boneMatrixInvalid);
  // Position i names channel i at first; addChannel then keeps the first m_channelCount positions
  // sorted by priority.
  for (int i = 0; i < kMaxChannels; ++i) m_channelOrder[i] = static_cast<int8_t>(i);
}

CDeformableModelInstance::~CDeformableModelInstance() {
  // Works from the instance's own pointers and material count, so it does not depend on the model
  // still being bound.
  freeMemory();
  if (m_model) m_model->removeRef();
  if (m_skeleton) m_skeleton->removeRef();
}

CSkeleton* CDeformableModelInstance::getSkeletonPtr() const {
  if (!m_skeleton) GTFO("CDeformableModelInstance::getSkeletonPtr - Invalid skeleton pointer");
  return m_skeleton;
}

// Null selects the default poser, so callers can undo a custom one without knowing the default.
// The current pose is not recomputed here.
void CDeformableModelInstance::setPoser(IDeformableModelPoser* poser) {
  m_poser = poser ? poser : gDefaultDeformableModelPoser;
}

// Binding --------------------------------------------------------------------------------------

void CDeformableModelInstance::allocMemory() {
  // Rebinding can change the bone and material counts, so the old buffers and material references
  // go first.
  freeMemory();
  const int bones = m_model->getSkeletonPtr()->getBoneCount();
  if (bones > MAX_BONES)
    GTFO("CDeformableModelInstance boneCount of %d exceeds MAX_BONES limit of %d", bones, MAX_BONES);
  // At least one record each, so that a skeleton without bones still has buffers.
  const int records = bones > 0 ? bones : 1;
  m_pose = static_cast<SPoseBone*>(ourMalloc2(records * static_cast<int>(sizeof(SPoseBone))));
  m_matrices = static_cast<CXForm*>(ourMalloc2(records * static_cast<int>(sizeof(CXForm))));
  m_prevMatrices = static_cast<CXForm*>(ourMalloc2(records * static_cast<int>(sizeof(CXForm))));
  if (!m_pose || !m_matrices || !m_prevMatrices) GTFO("Out of memory");
  std::memset(static_cast<void*>(m_pose), 0, records * sizeof(SPoseBone));
  std::memset(static_cast<void*>(m_matrices), 0, records * sizeof(CXForm));
  std::memset(static_cast<void*>(m_prevMatrices), 0, records * sizeof(CXForm));
  const int materials = m_model->getMaterialCount();
  if (materials > 0) {
    m_materialPalette = new (std::nothrow) CMaterial*[materials];
    if (!m_materialPalette) GTFO("Out of memory");
    // resetMaterialPalette and freeMemory walk every entry to release it, so the entries must be
    // null and not uninitialised memory.
    for (int i = 0; i < materials; ++i) m_materialPalette[i] = nullptr;
  }
  m_materialCount = materials;
}

// Releases the materials before deleting the array that names them, then clears the pointers and
// the count. A second call therefore finds nothing to release, which matters because both
// allocMemory and the destructor call it. The model and skeleton references are not touched.
void CDeformableModelInstance::freeMemory() {
  ourFree(m_pose);
  ourFree(m_matrices);
  ourFree(m_prevMatrices);
  m_pose = nullptr;
  m_matrices = m_prevMatrices = nullptr;
  for (int i = 0; i < m_materialCount; ++i) CMaterialCache::removeReference(m_materialPalette[i]);
  delete[] m_materialPalette;
  m_materialPalette = nullptr;
  m_materialCount = 0;
}

// Only records the name and unbinds; nothing is loaded until cache(). The pose and matrix buffers
// stay allocated until the next setModelPtr or the destructor. All parts become visible again, and
// since setModelPtr leaves the part flags alone, parts hidden between this call and cache() stay
// hidden once the model is bound.
void CDeformableModelInstance::setModelName(const char* name) {
  std::snprintf(m_modelName, sizeof m_modelName, "%s", name ? name : "");
  if (m_model) m_model->removeRef();
  if (m_skeleton) m_skeleton->removeRef();
  m_model = nullptr;
  m_skeleton = nullptr;
  for (bool& shown : m_partStatus) shown = true;
  invalidateMatrices(nullptr);
  m_boundingBoxDirty = true;
}

// Loads the named model, binds it, then caches each material of the palette. When the load fails,
// the current binding is left as it was. When a material fails, the result is false but the new
// model stays bound.
bool CDeformableModelInstance::cache(String& error, CStrList& dependencies, bool) {
  CDeformableModel* model = CDeformableModelCache::load(m_modelName, true, error, dependencies);
  if (!model) return false;
  setModelPtr(model);
  // Gives back the reference that load() counted, since setModelPtr has taken the instance's own.
  // For a newly loaded model the count goes 1, 2, 1.
  CDeformableModelCache::removeReference(model, true);
  for (int i = 0; i < m_materialCount; ++i)
    if (m_materialPalette[i] && !m_materialPalette[i]->cache(error, dependencies)) return false;
  return true;
}

// Binds a model and rebuilds everything that depends on its skeleton: channels, buffers, home
// pose, bind box and palette. The model must already have a skeleton, as getSkeletonPtr is fatal
// otherwise. Null unbinds and frees the buffers.
void CDeformableModelInstance::setModelPtr(CDeformableModel* model) {
  // The new reference is taken before the old one is dropped, so rebinding the same model never
  // brings its count to zero in between. The skeleton is handled the same way below.
  if (model) model->addRef();
  if (m_model) m_model->removeRef();
  m_model = model;
  if (!model) {
    if (m_skeleton) m_skeleton->removeRef();
    m_skeleton = nullptr;
    freeMemory();
    return;
  }
  CSkeleton* skeleton = model->getSkeletonPtr();
  skeleton->addRef();
  if (m_skeleton) m_skeleton->removeRef();
  m_skeleton = skeleton;
  m_varContext.reset();
  m_varContext.setParent(nullptr);
  // The old channels were built for the previous skeleton's bones, so all of them are discarded.
  // Callers must add their extra channels again after binding.
  m_channelCount = 0;
  for (CBlendChannel& channel : m_channels) channel.reset();
  // Needs m_skeleton to be set already, because addChannel builds the bone weights from it. With
  // the count just cleared, this channel gets index 0.
  addChannel(0.0f, -1, "Full Model", CHANNEL_BLEND);
  m_boneCount = skeleton->getBoneCount();
  allocMemory();
  invalidateMatrices(&skeleton->getAllBones());
  ::poseToHome(m_pose, skeleton->getAllBones(), model->getBoneOffsets());
  // Goes through the order table, so channels are applied from lowest to highest priority on top
  // of the home pose.
  for (int i = 0; i < m_channelCount; ++i)
    if (m_channels[m_channelOrder[i]].isActive()) m_poser->applyChannelToModel(*this, m_channelOrder[i]);
  // Kept apart from the current box: render picks its level of detail from this one, so the choice
  // does not vary as the animation stretches or shrinks the model.
  m_bindBoundingBox = *getGoodBoundingBox();
  // allocMemory has already made a palette of the right size filled with nulls, so this only
  // copies in the model's materials and counts a reference on each.
  resetMaterialPalette();
}

// Appends a channel and returns its index, which stays fixed while later channels are added; only
// m_channelOrder is rearranged. Returns -1 when the table is full or when a second head look, eye
// look or external pose is requested. The two looks are recognised by the existing channel's name,
// the external pose by its type.
int CDeformableModelInstance::addChannel(float priority, int rootBone, const char* name, EChannelType type) {
  if (m_channelCount >= kMaxChannels) return -1;
  for (int i = 0; i < m_channelCount; ++i) {
    const CBlendChannel& channel = m_channels[i];
    if ((type == CHANNEL_HEAD_LOOK && __qev_stricmp(channel.m_name, "HeadLook") == 0) ||
        (type == CHANNEL_EYE_LOOK && __qev_stricmp(channel.m_name, "EyeLook") == 0) ||
        (type == CHANNEL_EXTERNAL_POSE && channel.m_type == CHANNEL_EXTERNAL_POSE))
      return -1;
  }
  const int index = m_channelCount;
  // Finds the first position with a higher priority, so channels of equal priority keep the order
  // they were added in. If channels 0 and 1 have priorities 0 and 2, adding channel 2 with
  // priority 1 stops at position 1 and the order becomes 0, 2, 1.
  int at = 0;
  while (at < index && m_channels[m_channelOrder[at]].m_priority <= priority) ++at;
  // Shifts from the end downwards, so that no entry is overwritten before it has been copied.
  for (int i = index; i > at; --i) m_channelOrder[i] = m_channelOrder[i - 1];
  m_channelOrder[at] = static_cast<int8_t>(index);
  CBlendChannel& channel = m_channels[index];
  channel.reset();
  channel.m_priority = priority;
  channel.m_bones.reset(getSkeletonPtr(), rootBone, 1.0f);
  channel.m_varContext.reset();
  // Both of the channel's variable contexts have the instance's context as parent, so that one
  // must outlive them.
  channel.m_varContext.setParent(&m_varContext);
  channel.m_prevVarContext.reset();
  channel.m_prevVarContext.setParent(&m_varContext);
  std::snprintf(channel.m_name, sizeof channel.m_name, "%s", name ? name : "");
  channel.m_type = type;
  m_channelCount = index + 1;
  return index;
}

// Parts and materials --------------------------------------------------------------------------

int CDeformableModelInstance::getPartCount() const {
  if (!m_model) GTFO("CDeformableModelInstance::getPartCount - no model");
  return m_model->getPartCount();
}

int CDeformableModelInstance::findPartByName(const char* name, char* message) const {
  if (!m_model) GTFO("CDeformableModelInstance::findPartByName - no model");
  return m_model->findPartByName(name, message);
}

// Any index out of range reads as hidden instead of being fatal. Without a model only the
// kMaxParts limit applies, so flags can be read before binding.
bool CDeformableModelInstance::getPartStatus(int part) const {
  if (part < 0 || part >= kMaxParts || (m_model && part >= m_model->getPartCount())) return false;
  return m_partStatus[part];
}

// A negative index is ignored, so the -1 of a failed findPartByName can be passed straight in; an
// index that is too high is fatal.
void CDeformableModelInstance::setPartStatus(int part, bool bShown) {
  if (part < 0) return;
  if (part >= kMaxParts || (m_model && part >= m_model->getPartCount()))
    GTFO("CDeformableModel::setPartStatus - bogus part number %d for model %s", part, m_modelName);
  // An unchanged flag returns early and spares recomputing the box.
  if (m_partStatus[part] == bShown) return;
  m_partStatus[part] = bShown;
  // The box covers shown parts only, so hiding or showing one can change it.
  m_boundingBoxDirty = true;
}

// The part's stored box is in its bone's frame; it is carried to body space with that bone's
// current transform. Hidden parts are answered too, since the part flags are not consulted.
CBoundingBox3D CDeformableModelInstance::getPartBoundingBox(int part) {
  if (part < 0 || part >= kMaxParts || !m_model || part >= m_model->getPartCount())
    GTFO("CDeformableModel::setPartStatus - bogus part number %d for model %s", part, m_modelName);
  const SDeformableModelPart* record = m_model->part(part);
  CXForm toBody;
  toBody.identity();
  getBoneCanonicalToBodyMatrix(record->m_bone, &toBody);
  CBoundingBox3D box;
  box.setToTransformedBox(record->m_box, toBody);
  return box;
}

// Undoes every swapMaterial by returning to the model's own materials. The old references are
// released under the old count before the array is resized, and the array is reallocated only when
// the count differs.
void CDeformableModelInstance::resetMaterialPalette() {
  for (int i = 0; i < m_materialCount; ++i) {
    CMaterialCache::removeReference(m_materialPalette[i]);
    m_materialPalette[i] = nullptr;
  }
  const int count = m_model ? m_model->getMaterialCount() : 0;
  if (count != m_materialCount) {
    delete[] m_materialPalette;
    m_materialPalette = nullptr;
    if (count > 0) {
      m_materialPalette = new (std::nothrow) CMaterial*[count];
      if (!m_materialPalette) GTFO("Can't allocate material palette");
    }
  }
  for (int i = 0; i < count; ++i) {
    m_materialPalette[i] = m_model->getMaterial(i);
    if (m_materialPalette[i]) CMaterialCache::addReference(m_materialPalette[i]);
  }
  m_materialCount = count;
}

// Replaces only the first palette slot whose material has the old name, ignoring case. The change
// belongs to this instance; the model's own material list is untouched.
void CDeformableModelInstance::swapMaterial(const char* oldName, const char* newName) {
  if (!m_model || !oldName) return;
  int slot = -1;
  for (int i = 0; i < m_materialCount && slot < 0; ++i)
    if (m_materialPalette[i] && __qev_stricmp(m_materialPalette[i]->name, oldName) == 0) slot = i;
  if (slot < 0) return;
  char error[256];
  // Loaded before the old material is released, so a failed load leaves the slot as it was; the
  // error text is dropped.
  CMaterial* material = CMaterialCache::loadByName(newName, m_model->getMaterialGeometryTypes(), error);
  if (!material) return;
  CMaterialCache::removeReference(m_materialPalette[slot]);
  m_materialPalette[slot] = material;
}

int CDeformableModelInstance::getDisplayListFlags() const {
  return CDisplayList::getFlagsForMaterials(m_materialCount, m_materialPalette);
}

// Boxes, drawing and queries -------------------------------------------------------------------

const CBoundingBox3D* CDeformableModelInstance::getGoodBoundingBox() {
  if (!m_model) {
    m_boundingBox = kNoModelBox;
    return &m_boundingBox;
  }
  // The matrices must be current before the box is measured from them, and the flag is cleared
  // only after that. The returned pointer refers to a member, so its contents change with later
  // calls.
  if (m_boundingBoxDirty) {
    updateMatrices();
    m_model->calcBoundingBox(&m_boundingBox, m_matrices, m_partStatus);
    m_boundingBoxDirty = false;
  }
  return &m_boundingBox;
}

void CDeformableModelInstance::render(const SRenderContext& context, const SDeformableModelRenderOptions& options) {
  if (!m_model) return;
  // Works on a copy, because the level and palette are filled in below and the caller's options
  // are const.
  SDeformableModelRenderOptions chosen = options;
  if (chosen.m_lod < 0) chosen.m_lod = m_model->determineLod(m_bindBoundingBox);
  updateMatrices();
  if (!chosen.m_materialPalette) chosen.m_materialPalette = m_materialPalette;
  m_model->render(m_matrices, m_partStatus, context, chosen);
}

CDisplayListNode* CDeformableModelInstance::addToDisplayListNoTrivialReject(CDisplayList& list, int flags,
                                                                            CActorBase* actor,
                                                                            const SDeformableModelRenderOptions& options) {
  // Called for its side effect: it refreshes m_boundingBox, which is handed to the list below.
  getGoodBoundingBox();
  // The data is built before the node, so an instance with nothing to draw adds no node.
  SDeformableModelDisplayListData* data = setupDisplayListData(list, actor, options);
  if (!data) return nullptr;
  CDisplayListNode* node = list.addNodeNoTrivialReject(m_boundingBox, displayListCallback, flags, actor, 0, data);
  if (node) node->m_pUserData2 = this;
  return node;
}

// Chooses the packets to draw and packs everything the callback needs into one block from the
// list. Returns null when there is no model, the level does not exist, no packet passes or the
// list has no room. The block stores plain pointers to the model, packets and materials and takes
// no references, so these must stay alive until the list has been drawn.
SDeformableModelDisplayListData* CDeformableModelInstance::setupDisplayListData(
    CDisplayList& list, CActorBase* actor, const SDeformableModelRenderOptions& options) {
  if (!m_model) return nullptr;
  // The results are unused; both calls are there because they are fatal when a skeleton is not
  // bound.
  m_model->getSkeletonPtr();
  getSkeletonPtr();
  // An explicit level wins; otherwise the actor decides, unlike render, which uses the bind box.
  const int lod = options.m_lod >= 0 ? options.m_lod : m_model->determineLod(actor);
  if (lod >= m_model->getLodCount()) return nullptr;
  CMaterial** palette = options.m_materialPalette ? options.m_materialPalette : m_materialPalette;
  const SDeformableModelLod& record = m_model->getLod(lod);
  int count = 0;
  for (int p = 0; p < record.m_packetCount; ++p) {
    CBonePacket& packet = record.m_packets[p];
    if (!m_model->isPacketDrawn(packet, m_partStatus, options, palette)) continue;
    s_apoInstancePackets[count] = &packet;
    s_apoInstanceMaterials[count] = palette[packet.m_materialIndex];
    ++count;
  }
  if (count == 0) return nullptr;
  const int matrixBytes = m_boneCount * static_cast<int>(sizeof(CXForm));
  // Block layout: the structure, the current matrices, the previous matrices, the packet pointers,
  // then the material pointers. Adding 7 and masking rounds the size up to a multiple of 8, so
  // 1004 becomes 1008. The pointer steps below must follow the same order and sizes.
  const int size = (static_cast<int>(sizeof(SDeformableModelDisplayListData)) + 2 * matrixBytes +
                    count * static_cast<int>(sizeof(CBonePacket*) + sizeof(CMaterial*)) + 7) &
                   ~7;
  uint8_t* block = static_cast<uint8_t*>(list.allocUserData(size));
  if (!block) return nullptr;
  updateMatrices();
  SDeformableModelDisplayListData* data = reinterpret_cast<SDeformableModelDisplayListData*>(block);
  uint8_t* at = block + sizeof(SDeformableModelDisplayListData);
  data->m_model = m_model;
  data->m_matrices = reinterpret_cast<CXForm*>(at);
  // Copied, not referenced, so posing the instance again before the list is drawn does not change
  // what this node shows.
  std::memcpy(static_cast<void*>(data->m_matrices), m_matrices, matrixBytes);
  at += matrixBytes;
  data->m_prevMatrices = reinterpret_cast<CXForm*>(at);
  std::memcpy(static_cast<void*>(data->m_prevMatrices), m_prevMatrices, matrixBytes);
  at += matrixBytes;
  data->m_packetCount = count;
  data->m_packets = reinterpret_cast<CBonePacket**>(at);
  std::memcpy(static_cast<void*>(data->m_packets), s_apoInstancePackets, count * sizeof(CBonePacket*));
  at += count * sizeof(CBonePacket*);
  data->m_materials = reinterpret_cast<CMaterial**>(at);
  std::memcpy(static_cast<void*>(data->m_materials), s_apoInstanceMaterials, count * sizeof(CMaterial*));
  data->m_morph = nullptr;
  return data;
}

// The node carries the packed block as its user data, so drawing goes through the copied matrices
// and not the instance.
void CDeformableModelInstance::displayListCallback(SDisplayListCallbackInfo* info) {
  static_cast<SDeformableModelDisplayListData*>(info->poNode->m_pUserData)->render(info);
}

float CDeformableModelInstance::approxRayTrace(const CVector* start, const CVector* delta) {
  if (!m_model) GTFO("CDeformableModelInstance::approxRayTrace - no model");
  // Brings the matrices up to date first, so that the ray meets the part boxes in the current
  // pose.
  updateMatrices();
  return m_model->approxRayTrace(start, delta, m_matrices, m_partStatus);
}

float CDeformableModelInstance::approxFindDistanceToPoint(const CVector& point, CVector* closest) {
  if (!m_model) GTFO("CDeformableModelInstance::approxFindDistanceToPoint - no model");
  updateMatrices();
  return m_model->approxFindDistanceToPoint(point, m_matrices, m_partStatus, closest);
}

// Counts one pose record and two matrices per bone, for the three buffers made in allocMemory. The
// shared model is not included, as the cache's report covers it.
int CDeformableModelInstance::getMemoryUsage() const {
  return static_cast<int>(sizeof(CDeformableModelInstance)) +
         m_boneCount * static_cast<int>(sizeof(SPoseBone) + 2 * sizeof(CXForm));
}

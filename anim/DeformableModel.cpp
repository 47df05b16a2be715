/*
 * Holds a skinned model's levels of detail, materials, parts and tags, ties them to a
 * reference-counted skeleton, and answers queries against a posed instance. allocMemory sizes the
 * tables, and cache then loads the skeleton, checks the stored bone numbers against it and caches
 * the materials. The spatial queries take the caller's bone matrices and part flags and
 * approximate each part by its box, carried from bone space into body space. Ray and point queries
 * leave their extra results in static members shared by all models, so read them before the next
 * query.
 */
#include "anim/DeformableModel.h"

#include "anim/SkeletalAnimation.h"
#include "anim/SkeletonCache.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "render/Material.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

const char* const kDeformableModelDirectory = "skeletal";

// A ray that misses leaves both values as they were, so check its return value before reading
// them; the point query sets the part to -1 first and does not touch the normal.
int CDeformableModel::intersectedPart = -1;
CVector CDeformableModel::intersectionNormal(0.0f, 0.0f, 0.0f);

namespace {

// A screen size as the level thresholds compare it: truncated toward zero, and held inside
// an int where the projection gives something no int can hold.
int deformableModelScreenSize(float size) {
  // Negated so that NaN lands in this branch too, where it gives 0. Sizes beyond the range are
  // replaced before the cast, because converting a float that no int can hold is undefined. 49.9
  // gives 49.
  if (!(size > -2.0e9f)) return size != size ? 0 : INT_MIN;
  if (!(size < 2.0e9f)) return INT_MAX;
  return static_cast<int>(size);
}

}  // namespace

CDeformableModel::CDeformableModel()
    : m_headerOnly(false),
      m_lodCount(0),
      m_materialCount(0),
      m_materials(nullptr),
      m_partCount(0),
      m_bonePaletteCount(0),
      m_bonePalettes(nullptr),
      m_morphCount(0),
      m_morphNames(nullptr),
      m_tagCount(0),
      m_tags(nullptr),
      m_skeleton(nullptr),
      m_boneCount(0),
      m_headerSize(0) {
  for (SDeformableModelLod& lod : m_lods) lod = {0, 0, 0, nullptr};
  for (SDeformableModelPart& part : m_parts) {
    std::memset(part.m_name, 0, sizeof part.m_name);
    part.m_bone = 0;
    part.m_box = CBoundingBox3D(kZeroVector, kZeroVector);
  }
  m_skeletonName[0] = 0;
  m_name[0] = 0;
  freeMemory();
}

CDeformableModel::~CDeformableModel() { freeMemory(); }

void CDeformableModel::freeBonePackets() {
  for (SDeformableModelLod& lod : m_lods) {
    for (int i = 0; i < lod.m_packetCount; ++i) lod.m_packets[i].freeMemory();
    delete[] lod.m_packets;
    lod.m_packets = nullptr;
    lod.m_packetCount = 0;
  }
  delete[] m_bonePalettes;
  m_bonePalettes = nullptr;
  m_bonePaletteCount = 0;
}

void CDeformableModel::freeMemory() {
  freeBonePackets();
  for (int i = 0; i < m_materialCount; ++i) CMaterialCache::removeReference(m_materials[i]);
  delete[] m_materials;
  m_materials = nullptr;
  m_materialCount = 0;
  // All the names lie in one block that the first entry points to, so one delete frees them,
  // before the pointer array goes.
  if (m_morphNames) delete[] m_morphNames[0];
  delete[] m_morphNames;
  m_morphNames = nullptr;
  m_morphCount = 0;
  if (m_skeleton) m_skeleton->removeRef();
  m_skeleton = nullptr;
  delete[] m_tags;
  m_tags = nullptr;
  m_tagCount = 0;
  m_lodCount = 0;
  m_partCount = 0;
  m_boneCount = 0;
  m_name[0] = 0;
  m_skeletonName[0] = 0;
  for (int i = 0; i < kMaxBones; ++i) {
    m_boneOffsets[i] = m_boneBodyPositions[i] = CVector(0.0f, 0.0f, 0.0f);
    m_boneBoxes[i].setToEmpty();
    m_boneValues[i] = 0;
    m_boneOrientChild[i] = 0;
  }
  for (int i = 0; i < kMaxParts; ++i) m_partFlags[i] = 1;
}

void CDeformableModel::allocMemory(int lodCount, int materialCount, int partCount, int tagCount, int morphCount) {
  freeMemory();
  if (lodCount > 0 && materialCount < 1) GTFO("CDeformableModel::allocMemory - must have one texture");
  if (partCount > kMaxParts)
    GTFO("Too many parts in CDeformableModel::allocMemory.  Max is %d, requested %d.", kMaxParts, partCount);
  if (lodCount > kMaxLods)
    GTFO("Too many LODs in CDeformableModel::allocMemory.  Max is %d, requested %d.", kMaxLods, lodCount);
  m_lodCount = lodCount;
  m_partCount = partCount;
  for (int i = 0; i < kMaxLods; ++i) {
    // Default thresholds halve from level to level, rounded down: 100, 50, 25, 12 and so on.
    m_lods[i].m_threshold = 100 >> i;
    m_lods[i].m_disabled = 0;
  }
  if (materialCount > 0) {
    m_materials = new (std::nothrow) CMaterial*[materialCount];
    if (!m_materials) GTFO("Out of memory");
    for (int i = 0; i < materialCount; ++i) m_materials[i] = nullptr;
  }
  m_materialCount = materialCount;
  if (tagCount > 0) {
    m_tags = new (std::nothrow) SDeformableModelTag[tagCount];
    if (!m_tags) GTFO("CDeformableModel::allocMemory - Out of memory for %d tags", tagCount);
    std::memset(static_cast<void*>(m_tags), 0, sizeof(SDeformableModelTag) * tagCount);
  }
  m_tagCount = tagCount;
  if (morphCount > 0) {
    m_morphNames = new (std::nothrow) char*[morphCount];
    if (!m_morphNames) GTFO("CDeformableModel::allocMemory - Out of memory for %d morph names", morphCount);
    char* block = new (std::nothrow) char[static_cast<size_t>(morphCount) * kMorphNameSize];
    if (!block) {
      delete[] m_morphNames;
      m_morphNames = nullptr;
      GTFO("CDeformableModel::allocMemory - Out of memory for morph names");
    }
    std::memset(block, 0, static_cast<size_t>(morphCount) * kMorphNameSize);
    for (int i = 0; i < morphCount; ++i) m_morphNames[i] = block + i * kMorphNameSize;
  }
  m_morphCount = morphCount;
}

CSkeleton* CDeformableModel::getSkeletonPtr() const {
  if (!m_skeleton) GTFO("Tried to do something with the skeleton, but skeleton ptr not set!");
  return m_skeleton;
}

bool CDeformableModel::setSkeletonPtr(CSkeleton* skeleton, String& error) {
  if (!skeleton) GTFO("Tried to do something with the skeleton, but skeleton ptr not set!");
  // Taken before the old one is dropped, so setting the same skeleton again cannot release its
  // last reference.
  skeleton->addRef();
  if (m_skeleton) m_skeleton->removeRef();
  m_skeleton = skeleton;
  computeBoneBodyPositions();
  return true;
}

// Adds offsets down the parent chain with no rotation: a root at (0, 0, 10) and a child offset of
// (0, 5, 0) put the child at (0, 5, 10). The offsets must be filled in before the skeleton is set,
// or these positions come from the zeroes left by freeMemory.
void CDeformableModel::computeBoneBodyPositions() {
  // Parents come first, so each parent's position is final when its children need it.
  for (int i = 0; i < m_skeleton->getBoneCount(); ++i) {
    const int parent = m_skeleton->getBone(i).m_parent;
    m_boneBodyPositions[i] = m_boneOffsets[i];
    if (parent >= 0) m_boneBodyPositions[i] += m_boneBodyPositions[parent];
  }
}

// The model's own bone numbers later index the skeleton's bones, so parts, tags and palettes are
// all compared with its count. bad holds the first number that is too high and also stops the
// loops. With 40 bones, 39 passes and 40 is refused.
bool CDeformableModel::checkSkeletonBones(String& error) const {
  const int bones = m_skeleton->getBoneCount();
  int bad = -1;
  for (int i = 0; i < m_partCount && bad < 0; ++i)
    if (m_parts[i].m_bone >= bones) bad = m_parts[i].m_bone;
  for (int i = 0; i < m_tagCount && bad < 0; ++i)
    if (m_tags[i].m_bone >= bones) bad = m_tags[i].m_bone;
  for (int p = 0; p < m_bonePaletteCount && bad < 0; ++p)
    for (int i = 0; i < m_bonePalettes[p].m_count && bad < 0; ++i)
      if (m_bonePalettes[p].m_bones[i] >= bones) bad = m_bonePalettes[p].m_bones[i];
  if (bad < 0) return true;
  error.printf("Model %s names bone %d, but skeleton %s has %d bones", m_name, bad, m_skeleton->getName(), bones);
  return false;
}

bool CDeformableModel::cache(String& error, CStrList& dependencies) { return cache(true, error, dependencies); }

bool CDeformableModel::cache(bool, String& error, CStrList& dependencies) {
  if (!m_skeleton) {
    DynamicString cacheError;
    CSkeleton* skeleton = CSkeletonCache::load(m_skeletonName, cacheError, dependencies);
    if (!skeleton) {
      error.printf("Can't cache skeleton %s.  %s", m_skeletonName, static_cast<const char*>(cacheError));
      return false;
    }
    setSkeletonPtr(skeleton, error);
    // The model keeps its own reference; the cache's load reference goes back.
    skeleton->removeRef();
  }
  if (!checkSkeletonBones(error)) return false;
  for (int i = 0; i < m_materialCount; ++i)
    if (m_materials[i] && !m_materials[i]->cache(error, dependencies)) return false;
  return m_skeleton->cache(error, dependencies);
}

int CDeformableModel::findPartByName(const char* name, char* message) const {
  for (int i = 0; i < m_partCount && name; ++i) {
    // The stored field need not end inside itself.
    char partName[SDeformableModelPart::kNameSize + 1];
    std::memcpy(partName, m_parts[i].m_name, SDeformableModelPart::kNameSize);
    partName[SDeformableModelPart::kNameSize] = 0;
    if (__qev_stricmp(partName, name) == 0) return i;
  }
  if (message) std::snprintf(message, CSkeleton::kMessageSize, "Can't find part %s in model %s", name ? name : "", m_name);
  return -1;
}

int CDeformableModel::findTagByName(const char* name) const {
  for (int i = 0; i < m_tagCount && name; ++i)
    if (__qev_stricmp(m_tags[i].m_name, name) == 0) return i;
  return -1;
}

// Queries ------------------------------------------------------------------------------------

bool CDeformableModel::isPartQueried(int part, const bool* partFlags) const {
  // Both must agree: the caller's flag for the part and bit 0 of the model's own flags, which
  // freeMemory sets to 1.
  return partFlags[part] && (m_partFlags[part] & 1);
}

CXForm CDeformableModel::getPartCanonicalToBody(int part, const CXForm* matrices) const {
  const int bone = m_parts[part].m_bone;
  return boneCanonicalToBody(getSkeletonPtr()->getBone(bone).m_axisMatrix, matrices[bone]);
}

// Multiplies the transposed axis matrix by the body rotation. For a pure rotation the transpose is
// the inverse, so the bone's axes are undone before the pose is applied; an identity axis leaves
// the rotation of body as it is. The position is taken from body unchanged.
CXForm boneCanonicalToBody(const CMatrix& axis, const CXForm& body) {
  CXForm out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      out.m[i][j] = axis.m[0][i] * body.m[0][j] + axis.m[1][i] * body.m[1][j] + axis.m[2][i] * body.m[2][j];
    out.m[i][3] = 0.0f;
  }
  out.setRow(3, body.extractTrans());
  return out;
}

void CDeformableModel::calcBoundingBox(CBoundingBox3D* out, const CXForm* matrices, const bool* partFlags) const {
  out->setToEmpty();
  for (int i = 0; i < m_partCount; ++i) {
    if (!isPartQueried(i, partFlags)) continue;
    CBoundingBox3D posed;
    posed.setToTransformedBox(m_parts[i].m_box, getPartCanonicalToBody(i, matrices));
    out->add(posed);
  }
  // With no queried part the box is still empty, min above max; callers get a box from -1 to 1
  // instead.
  if (out->min.x > out->max.x || out->min.y > out->max.y || out->min.z > out->max.z)
    *out = CBoundingBox3D(CVector(-1.0f, -1.0f, -1.0f), CVector(1.0f, 1.0f, 1.0f));
}

float CDeformableModel::approxRayTrace(const CVector* start, const CVector* delta, const CXForm* matrices,
                                       const bool* partFlags) {
  // Just above 1, the end of the ray, so a return over 1 means no hit.
  float best = 1.01f;
  for (int i = 0; i < m_partCount; ++i) {
    if (!isPartQueried(i, partFlags)) continue;
    const CXForm toBody = getPartCanonicalToBody(i, matrices);
    // The ray is moved into the box's space so the box test stays axis-aligned. t is a fraction of
    // delta, and the transform keeps it, so hits on different parts compare directly.
    const CXForm toBox = inverse(toBody);
    const CVector from = *start * toBox;
    const CVector to = (*start + *delta) * toBox;
    CVector normal(0.0f, 0.0f, 0.0f);
    const float t = m_parts[i].m_box.rayIntersect(from, to - from, &normal);
    if (!(t > 0.0f && t <= 1.0f && t < best)) continue;
    best = t;
    intersectionNormal = toBody.rotate(normal);
    intersectionNormal.normalize();
    intersectedPart = i;
  }
  return best;
}

// Clamps the point into each part's box in the box's own space and keeps the smallest squared gap;
// the root is taken once at the end. In a box from 0 to 10, x = 12 clamps to 10, a gap of 4 and a
// distance of 2; inside a box the distance is 0. With no queried part it returns about 1e15,
// leaves closest alone and the part at -1.
float CDeformableModel::approxFindDistanceToPoint(const CVector& point, const CXForm* matrices,
                                                  const bool* partFlags, CVector* closest) {
  intersectedPart = -1;
  float best = 1e30f;
  for (int i = 0; i < m_partCount; ++i) {
    if (!isPartQueried(i, partFlags)) continue;
    const CXForm toBody = getPartCanonicalToBody(i, matrices);
    const CVector local = point * inverse(toBody);
    const CBoundingBox3D& box = m_parts[i].m_box;
    const CVector clamped(limit(local.x, box.min.x, box.max.x), limit(local.y, box.min.y, box.max.y),
                          limit(local.z, box.min.z, box.max.z));
    const float gap = local.distanceSqTo(clamped);
    if (!(gap < best)) continue;
    best = gap;
    if (closest) *closest = clamped * toBody;
    intersectedPart = i;
  }
  return std::sqrt(best);
}

int CDeformableModel::determineLod(const CBoundingBox3D& box) const {
  if (m_lodCount <= 1) return 0;
  const CVector centre = (box.min + box.max) * 0.5f;
  const int size = deformableModelScreenSize(CMini3D::getPixelHeight(box.max.y - box.min.y, &centre.x));
  // Runs from the last level down and takes the first enabled one whose threshold is above the
  // size. With four levels at 100, 50, 25 and 12, size 30 gives level 1 and size 10 level 3; level
  // 0 is the fallback and its threshold is not looked at.
  for (int i = m_lodCount - 1; i >= 1; --i)
    if (m_lods[i].m_disabled == 0 && m_lods[i].m_threshold > size) return i;
  return 0;
}

int CDeformableModel::determineLod(const CActorBase* actor) const {
  if (m_lodCount <= 1 || !actor) return 0;
  const int size = deformableModelScreenSize(CMini3D::getScreenHeightPercent(actor));
  for (int i = m_lodCount - 1; i >= 1; --i)
    if (m_lods[i].m_disabled == 0 && m_lods[i].m_threshold > size) return i;
  return 0;
}

int CDeformableModel::getMemoryUsage(int mode, bool bExcludeStreaming) const {
  int bytes = static_cast<int>(sizeof(CDeformableModel)) + m_partCount * static_cast<int>(sizeof(SDeformableModelPart));
  for (int l = 0; l < m_lodCount; ++l) {
    for (int p = 0; p < m_lods[l].m_packetCount; ++p) {
      int resident = 0, streaming = 0;
      m_lods[l].m_packets[p].getMemoryUsage(&resident, &streaming, mode);
      bytes += static_cast<int>(sizeof(CBonePacket)) + resident + (bExcludeStreaming ? 0 : streaming);
    }
  }
  return bytes;
}

SPoseBone* CDeformableModel::getPoseFrame(const SGetPoseInfo& request) const {
  const CSkeleton* skeleton = getSkeletonPtr();
  skeleton->getPoseFrame(request);
  // The skeleton fills the pose first, then this model's own bone offsets go in for the same
  // bones; a request without a bone set covers them all.
  addDefaultBoneOrgToPose(request.m_pose, m_boneOffsets, request.m_boneSet ? request.m_boneSet : &skeleton->getAllBones());
  return request.m_pose;
}

/*
 * Holds a rig's bones, trees and definitions, finds them by linear scan, and poses by passing a
 * request to the tree of that index. The resulting parent-relative bones become body-space
 * matrices in computeMatricesForPose. That step relies on parents being stored before their
 * children. The skeleton owns its trees and variable definitions through plain pointers, and
 * freeMemory, which the destructor also runs, deletes them.
 */
#include "anim/Skeleton.h"

#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimation.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

const char* const DEBUG_CHANNEL_SKELETON = "Skeleton";

// Compares instead of subtracting: 2000000000 minus -2000000000 does not fit in 32 bits, and the
// wrapped sign would break the order that merging by hash depends on.
int sortBoneMatchupByHash(const void* a, const void* b) {
  const int32_t ha = static_cast<const SBoneMatchup*>(a)->m_hash;
  const int32_t hb = static_cast<const SBoneMatchup*>(b)->m_hash;
  return ha < hb ? -1 : ha > hb ? 1 : 0;
}

CSkeleton::CSkeleton()
    : m_boneCount(0),
      m_hasTransitions(false),
      m_headBone(-1),
      m_headHasNeck(false),
      m_leftEyeBone(-1),
      m_rightEyeBone(-1),
      m_nodeListDepth(0) {
  m_name[0] = 0;
  std::memset(m_bones, 0, sizeof m_bones);
  std::memset(m_boneMatchup, 0, sizeof m_boneMatchup);
  std::memset(m_mirroredBoneMatchup, 0, sizeof m_mirroredBoneMatchup);
}

CSkeleton::~CSkeleton() { freeMemory(); }

void CSkeleton::freeMemory() {
  m_rangeDefs.n(0);
  // The trees go before the variable definitions, because their nodes keep pointers to those.
  freeAnimationList();
  m_boneCount = 0;
  m_name[0] = 0;
  m_allBones.removeAll();
  for (int i = 0; i < m_variableDefs.n(); ++i) delete m_variableDefs[i];
  m_variableDefs.n(0);
  m_headBone = m_leftEyeBone = m_rightEyeBone = -1;
  m_headHasNeck = false;
  m_droppedAnimation.empty();
}

void CSkeleton::freeAnimationList() {
  for (int i = 0; i < m_animations.n(); ++i) delete m_animations[i];
  for (int i = 0; i < m_library.n(); ++i) delete m_library[i];
  m_animations.n(0);
  m_library.n(0);
}

// The first match wins. A null name matches nothing and shows as an empty name in the message.
int CSkeleton::findBoneByName(const char* name, char* message) const {
  for (int i = 0; i < m_boneCount; ++i)
    if (name && __qev_stricmp(m_bones[i].m_name, name) == 0) return i;
  if (message) std::snprintf(message, kMessageSize, "Can't find bone %s in skeleton %s!", name ? name : "", m_name);
  return -1;
}

int CSkeleton::findBoneByNameHash(int hash, char* message) const {
  for (int i = 0; i < m_boneCount; ++i)
    if (m_bones[i].m_nameHash == hash) return i;
  if (message) std::snprintf(message, kMessageSize, "Can't find bone with hash %x in skeleton %s!", hash, m_name);
  return -1;
}

int CSkeleton::findAnimationByName(const char* name, char* message) const {
  for (int i = 0; i < m_animations.n(); ++i)
    if (name && __qev_stricmp(m_animations[i]->getName(), name) == 0) return i;
  if (message)
    std::snprintf(message, kMessageSize, "Can't find animation \"%s\" in skeleton \"%s\"", name ? name : "", m_name);
  return -1;
}

int CSkeleton::findRangeByName(const char* name, char* message) const {
  // Gives the stored id, not the position in the list, so the result suits getRangeDefByValue and
  // not getRangeDefinition.
  for (int i = 0; i < m_rangeDefs.n(); ++i)
    if (name && __qev_stricmp(m_rangeDefs[i].m_name, name) == 0) return m_rangeDefs[i].m_id;
  if (message) std::snprintf(message, kMessageSize, "Can't find range \"%s\" in skeleton '%s'", name ? name : "", m_name);
  return 0;
}

int CSkeleton::boneBranchLevel(int bone, int ancestor) const {
  if (bone < 0 || bone >= m_boneCount) return -1;
  // Parents always come earlier (the loader holds to it), so the walk ends.
  int steps = 0;
  // With bone 2 under 1 under 0, asking for ancestor 0 from bone 2 returns 2. Ancestor -1 matches
  // no bone, so the walk runs off the root and returns 3, the number of bones on the chain.
  for (int at = bone; at >= 0; at = m_bones[at].m_parent, ++steps)
    if (at == ancestor) return steps;
  return ancestor < 0 ? steps : -1;
}

const CSkeleton::RangeDef* CSkeleton::getRangeDefByValue(int id) const {
  for (int i = 0; i < m_rangeDefs.n(); ++i)
    if (m_rangeDefs[i].m_id == id) return &m_rangeDefs[i];
  return nullptr;
}

SAnimationVarDef* CSkeleton::getVariableDefByName(const char* name) const {
  if (!name || !*name) return nullptr;
  for (int i = 0; i < m_variableDefs.n(); ++i)
    if (__qev_stricmp(m_variableDefs[i]->m_name, name) == 0) return m_variableDefs[i];
  return nullptr;
}

SAnimationVarDef* CSkeleton::addVariableDef(String& error) {
  SAnimationVarDef* definition = new (std::nothrow) SAnimationVarDef;
  if (!definition) GTFO("Out of memory");
  const int count = m_variableDefs.n();
  m_variableDefs.n(count + 1);
  m_variableDefs[count] = definition;
  return definition;
}

// Needs the bones' hashes, axes and mirror links in place, and must run again if any of them
// change.
void CSkeleton::computeBoneMatchupLists() {
  for (int i = 0; i < m_boneCount; ++i) {
    const SSkeletonBone& bone = m_bones[i];
    const SSkeletonBone& mirror = bone.m_mirrorBone >= 0 ? m_bones[bone.m_mirrorBone] : bone;
    m_boneMatchup[i] = {bone.m_nameHash, i, bone.m_axisMatrix};
    // The mirrored entry takes hash and axis from the opposite bone but still drives bone i. If
    // bone 3 mirrors bone 7, the entry is bone 7's hash, 3, bone 7's axis, so bone 3 plays bone
    // 7's track. A bone without a mirror plays its own.
    m_mirroredBoneMatchup[i] = {mirror.m_nameHash, i, mirror.m_axisMatrix};
  }
  std::qsort(m_boneMatchup, m_boneCount, sizeof(SBoneMatchup), sortBoneMatchupByHash);
  std::qsort(m_mirroredBoneMatchup, m_boneCount, sizeof(SBoneMatchup), sortBoneMatchupByHash);
}

bool CSkeleton::cache(String& error, CStrList& messages) {
  if (!m_droppedAnimation.isEmpty() && messages.find(m_droppedAnimation) < 0) messages.add(m_droppedAnimation);
  const int count = m_animations.n();
  // A failure returns without undoing the trees handled before it.
  for (int i = 0; i < count; ++i)
    if (m_animations[i] && !m_animations[i]->cacheSoundsAndEffects(error, messages)) return false;
  return true;
}

void CSkeleton::getPoseFrame(const SGetPoseInfo& request) const {
  if (request.m_animation < 0 || request.m_animation >= m_animations.n())
    GTFO("CSkeleton::getPoseFrame - bogus animation %d requested from skeleton '%s'", request.m_animation, m_name);
  m_animations[request.m_animation]->getPose(request, this);
}

// The caller gives out room for one matrix per bone. Each product is finished before any child
// needs it: for a chain 0, 1, 2, out[2] is local 2 times out[1], which already holds local 1 times
// local 0.
void CSkeleton::computeMatricesForPose(CXForm* out, const SPoseBone* pose) const {
  // One scratch matrix serves every bone. The pop below must match this push in size, so the loop
  // must not return early.
  CXForm* local = static_cast<CXForm*>(pushScratchMemoryFunction(sizeof(CXForm), __FILE__, __LINE__));
  for (int i = 0; i < m_boneCount; ++i) {
    pose[i].computeBoneToParentMatrix(local);
    const int parent = m_bones[i].m_parent;
    out[i] = parent < 0 ? *local : *local * out[parent];
  }
  popScratchMemoryFunction(sizeof(CXForm), __FILE__, __LINE__);
}

void CSkeleton::getStats(SStats* stats) const {
  std::memset(stats, 0, sizeof *stats);
  // Counts the bone and match-up arrays at their full 200 entries whatever the bone count: 200 x
  // 76 = 15200 bytes for the bones alone. Storage the growing lists allocate is not included.
  stats->m_skeletonBytes = static_cast<int>(sizeof(CSkeleton));
  for (int i = 0; i < m_animations.n(); ++i) {
    SAnimationStats one;
    // Cleared for each tree, so that a figure the tree leaves unset adds nothing.
    std::memset(&one, 0, sizeof one);
    m_animations[i]->getStats(&one);
    stats->m_fileBytes += one.m_objectBytes;
    stats->m_keyCount += one.m_keyCount;
    stats->m_keyBytes += one.m_keyDataBytes;
    stats->m_nodeBytes += one.m_nodeBytes;
    stats->m_seconds += one.m_seconds;
  }
}

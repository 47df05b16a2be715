/*
 * Builds, owns and caches the node tree of one hierarchy. Loading reads the base record, then
 * creates each node and lets it read its own record, and only then turns the stored input indices
 * into pointers and picks the output. A node may itself be a hierarchy, so loading can recurse,
 * with the depth counted on the skeleton. A failed load can leave null slots in the list; deletion
 * skips them, but caching, statistics and file binding call each node unchecked and need a list
 * that loaded whole.
 */
#include "anim/SkeletalAnimationHierarchyOutput.h"

#include "anim/SkeletalAnimationFile.h"
#include "anim/SkeletalFileRead.h"
#include "core/CString.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "io/FixBytes.h"

SKELETAL_ANIMATION_CLASS_TYPE(CSkeletalAnimationHierarchyOutput, CSkeletalAnimation, 1)

namespace {

// A node in a list: its class hash, then a base record with every count zero.
const int kLeastStoredNodeBytes = 4 + 8 + CSkeletalAnimation::kNameSize + CSkeletalAnimation::kFileNameSize + 28 + 20;

}  // namespace

CSkeletalAnimationHierarchyOutput::CSkeletalAnimationHierarchyOutput() : m_output(nullptr) { m_name = "Unnamed State"; }

CSkeletalAnimationHierarchyOutput::~CSkeletalAnimationHierarchyOutput() { deleteNodes(); }

void CSkeletalAnimationHierarchyOutput::deleteNodes() {
  for (int i = 0; i < m_nodes.n(); ++i) {
    if (!m_nodes[i]) continue;
    // The owner link is cut before the delete, so a node that reports its destruction through
    // removeNode cannot shift the list while this loop walks it.
    m_nodes[i]->setOwnerHierarchy(nullptr);
    delete m_nodes[i];
  }
  m_nodes.n(0);
  m_output = nullptr;
}

void CSkeletalAnimationHierarchyOutput::removeNode(CSkeletalAnimation* node) {
  for (int i = 0; i < m_nodes.n(); ++i) {
    if (m_nodes[i] != node) continue;
    // Closes the gap and keeps the order of the rest: removing B from A, B, C leaves A, C. The
    // node itself is not deleted here.
    for (int j = i; j < m_nodes.n() - 1; ++j) m_nodes[j] = m_nodes[j + 1];
    m_nodes.n(m_nodes.n() - 1);
    break;
  }
  if (m_output == node) m_output = nullptr;
}

bool CSkeletalAnimationHierarchyOutput::loadStreamBinary(CInStream& stream, CSkeleton* skeleton, String& error) {
  // Loading again replaces the former tree, so pointers to its nodes are dead from here on, even
  // when the load then fails.
  deleteNodes();
  if (!CSkeletalAnimation::loadStreamBinary(stream, skeleton, error)) return false;
  if (getStoredInputIndices().n() > 0) {
    error.printf("Error loading skeleton %s, hierarchy %s takes no animation inputs", skeleton->getName(),
                 static_cast<const char*>(m_name));
    return false;
  }
  // A node list is entered at depths 0 to 7 and refused at 8, which bounds the recursion through
  // readNodes.
  if (skeleton->m_nodeListDepth >= kMaxNesting) {
    error.printf("Error loading skeleton %s, hierarchies nested more than %d deep", skeleton->getName(), kMaxNesting);
    return false;
  }
  ++skeleton->m_nodeListDepth;
  const bool bRead = readNodes(stream, skeleton, error);
  // The depth is restored whether or not the read succeeded, so a failed hierarchy does not count
  // against ones loaded later.
  --skeleton->m_nodeListDepth;
  return bRead;
}

bool CSkeletalAnimationHierarchyOutput::readNodes(CInStream& stream, CSkeleton* skeleton, String& error) {
  uint32_t count = 0;
  // The count is held against the least size of a stored node before the array is sized by it, so
  // a damaged count fails here and not in the allocation.
  if (!readBinary(stream, &count) || !storedCountFits(stream, count, kLeastStoredNodeBytes)) {
    error.printf("Error loading skeleton %s, the node list of %s is cut short", skeleton->getName(),
                 static_cast<const char*>(m_name));
    return false;
  }
  m_nodes.n(static_cast<int>(count));
  // All slots are cleared first because a failure part way leaves the later ones unread, and
  // deleteNodes must be able to tell them from real nodes.
  for (int i = 0; i < m_nodes.n(); ++i) m_nodes[i] = nullptr;
  for (int i = 0; i < m_nodes.n(); ++i) {
    uint32_t hash = 0;
    if (!readBinary(stream, &hash)) {
      error.printf("Error loading skeleton %s, the node list of %s is cut short", skeleton->getName(),
                   static_cast<const char*>(m_name));
      return false;
    }
    CEntityClassType* type = gSkeletalBlendClassTypeRegistry->findByHash(static_cast<int>(hash));
    if (!type) {
      error.printf("Error loading skeleton %s, Unknown class hash %x", skeleton->getName(), hash);
      return false;
    }
    DynamicString createError;
    CSkeletalAnimation* node =
        static_cast<CSkeletalAnimation*>(gSkeletalBlendClassTypeRegistry->createByClassType(type, createError));
    if (!node) {
      error.printf("Out of memory allocating animation %s for skeleton %s", static_cast<const char*>(m_name),
                   skeleton->getName());
      return false;
    }
    // The node enters the list before it reads its record, so if that read fails deleteNodes still
    // frees it.
    m_nodes[i] = node;
    node->setOwnerHierarchy(this);
    if (!node->loadStreamBinary(stream, skeleton, error)) return false;
  }
  // Inputs are resolved only after the whole list is read, since a node may name one that stands
  // later in the list.
  if (!resolveNodeInputs(skeleton, error)) return false;
  int32_t output = -1;
  if (!readBinary(stream, &output)) {
    error.printf("Error loading skeleton %s, the output of %s is cut short", skeleton->getName(),
                 static_cast<const char*>(m_name));
    return false;
  }
  // An index of -1 means the tree has no output; the load succeeds and m_output stays null.
  if (output == -1) return true;
  if (output < 0 || output >= m_nodes.n()) {
    error.printf("Error loading skeleton %s, output %d of %s is not one of its %d nodes", skeleton->getName(), output,
                 static_cast<const char*>(m_name), m_nodes.n());
    return false;
  }
  m_output = m_nodes[output];
  return true;
}

bool CSkeletalAnimationHierarchyOutput::resolveNodeInputs(const CSkeleton* skeleton, String& error) {
  // No node kind may report a maximum above kMaxAnimationInputs, since the count check against
  // that maximum is what bounds this array.
  CSkeletalAnimation* inputs[kMaxAnimationInputs];
  for (int i = 0; i < m_nodes.n(); ++i) {
    CSkeletalAnimation* node = m_nodes[i];
    const Array<int>& indices = node->getStoredInputIndices();
    const int count = indices.n();
    // The maximum can depend on the node's own record: a layer takes 2 inputs for type 0 and 3
    // otherwise. The check therefore has to follow the node's load.
    if (count > node->getMaxAnimationInputCount()) {
      error.printf("Error loading skeleton %s, node %d of %s takes at most %d animation inputs, not %d",
                   skeleton->getName(), i, static_cast<const char*>(m_name), node->getMaxAnimationInputCount(), count);
      return false;
    }
    for (int k = 0; k < count; ++k) {
      if (indices[k] < 0 || indices[k] >= m_nodes.n()) {
        error.printf("Error loading skeleton %s, input %d of node %d of %s is not one of its %d nodes",
                     skeleton->getName(), indices[k], i, static_cast<const char*>(m_name), m_nodes.n());
        return false;
      }
      // Stored order is kept, because an input's position gives it its role: indices 2, 0 make
      // node 2 the first input and node 0 the second.
      inputs[k] = m_nodes[indices[k]];
    }
    if (count > 0) node->initAnimationInputList(count, inputs);
    node->forgetStoredInputIndices();
  }
  return true;
}

bool CSkeletalAnimationHierarchyOutput::cacheAnimations(const CSkeleton* skeleton, String& error,
                                                        CStrList& messages) {
  for (int i = 0; i < m_nodes.n(); ++i)
    if (m_nodes[i]->cacheAnimations(skeleton, error, messages)) return true;
  // Read after the loop, because caching the nodes can change the output's frame count.
  if (m_output) m_frameCount = m_output->getFrameCount();
  return false;
}

void CSkeletalAnimationHierarchyOutput::getStats(SAnimationStats* stats) const {
  for (int i = 0; i < m_nodes.n(); ++i) m_nodes[i]->getStats(stats);
}

void CSkeletalAnimationHierarchyOutput::notifyAnimationFileCached(const CSkeleton* skeleton,
                                                                  CSkeletalAnimationFile* file) {
  // An empty name would match nodes that name no file, so it binds nothing.
  if (!file || file->getName()[0] == 0) return;
  for (int i = 0; i < m_nodes.n(); ++i) {
    CSkeletalAnimation* node = m_nodes[i];
    if (!node->getAnimFile() && __qev_stricmp(node->getRawFileName(skeleton), file->getName()) == 0)
      node->bindAnimationFile(skeleton, file);
  }
}

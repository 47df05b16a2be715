// Reading skeletons (".skb") and their transition tables (".atb"), and binding the trees'
// references once they are read.
#include "anim/AnimationVarDef.h"
#include "anim/SkeletalAnimationCrossfade.h"
#include "anim/SkeletalAnimationHierarchyInstance.h"
#include "anim/SkeletalAnimationHierarchyOutput.h"
#include "anim/SkeletalAnimationInstance.h"
#include "anim/SkeletalAnimationLayer.h"
#include "anim/SkeletalAnimationLibraryOutput.h"
#include "anim/SkeletalFileRead.h"
#include "anim/Skeleton.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "core/ScratchMemory.h"
#include "core/StrList.h"
#include "entity/EntityClassType.h"
#include "entity/EntityClassTypeRegistry.h"
#include "framework/GameBase.h"
#include "io/FixBytes.h"
#include "io/InStreamFile.h"
#include "io/Path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* const kSkeletalDirectory = "skeletal";
const char* const kPlaceholderSkeleton = "placeholder.skb";
// A range: its name and id; a variable: its name and three floats.
const int kStoredRangeBytes = CSkeleton::kRangeNameSize + 4;
// The 12 is the default, minimum and maximum, in the order readRangesAndVariables reads them. The
// stored count is checked against this size before a definition is added.
const int kStoredVariableBytes = SAnimationVarDef::kNameSize + 12;
// A tree record with every count zero and no nodes.
const int kLeastStoredTreeBytes = 8 + CSkeletalAnimation::kNameSize + CSkeletalAnimation::kFileNameSize + 28 + 20 + 8;

// The result is false in every case, so a caller can return it directly or chain it after a failed
// read with ||, filling the error and failing in one expression.
bool skeletonFileCut(String& error, const char* name, const char* field) {
  error.printf("CSkeleton::loadStreamBinary - skeleton %s ends inside %s", name, field);
  return false;
}

// An index from the file that must name a bone, or be -1 where none is allowed.
bool storedBoneIndexFits(int index, int count, bool bNoneAllowed) {
  // The caller picks the limit. A bone's parent is checked with the bone's own index as count, so
  // bone 4 may have parent -1 to 3, while a mirror bone is checked against the whole table.
  return (bNoneAllowed && index == -1) || (index >= 0 && index < count);
}

// The nodes a node's posing, caching and flag passing can reach: its inputs, a
// hierarchy's nodes, and what an instance names.
int treeReferences(CSkeletalAnimation* node, CSkeletalAnimation** out, int room) {
  // The list stops at room entries, so the caller must size the array for the node's kind. Null
  // inputs are skipped, and a node reached twice is listed twice.
  int count = 0;
  for (int i = 0; i < node->getAnimationInputCount() && count < room; ++i)
    if (node->getAnimationInput(i)) out[count++] = node->getAnimationInput(i);
  if (CEntity::cast(node, CSkeletalAnimationHierarchyOutput::registryEntry().getHash())) {
    CSkeletalAnimationHierarchyOutput* hierarchy = static_cast<CSkeletalAnimationHierarchyOutput*>(node);
    for (int i = 0; i < hierarchy->getNodeCount() && count < room; ++i) out[count++] = hierarchy->getNode(i);
  } else if (CEntity::cast(node, CSkeletalAnimationInstance::registryEntry().getHash())) {
    // An instance leads to the whole library tree, not just to its output node, so measuring
    // passes through every node of that tree. An unbound instance adds nothing here.
    CSkeletalAnimationLibraryOutput* reference = static_cast<CSkeletalAnimationInstance*>(node)->getReference();
    if (reference && reference->getLibrary() && count < room) out[count++] = reference->getLibrary();
  } else if (CEntity::cast(node, CSkeletalAnimationHierarchyInstance::registryEntry().getHash())) {
    CSkeletalAnimationHierarchyOutput* reference = static_cast<CSkeletalAnimationHierarchyInstance*>(node)->getReference();
    if (reference && count < room) out[count++] = reference;
  }
  return count;
}

// Both marks are negative, so a height of zero or more means the node is already measured.
const int kTreeUnmeasured = -1;
// Set while a node's references are being followed. Meeting it again means the path has come back
// to a node it started from, which is a loop.
const int kTreeMeasuring = -2;

// Descends through hierarchy nodes only and does not follow inputs or instance references, so a
// loop made by references cannot trap it. It has to run before measureTree, which trusts any
// height of zero or more that it finds.
void markTreeUnmeasured(CSkeletalAnimation* node) {
  node->setTreeMeasure(kTreeUnmeasured, 0);
  if (!CEntity::cast(node, CSkeletalAnimationHierarchyOutput::registryEntry().getHash())) return;
  CSkeletalAnimationHierarchyOutput* hierarchy = static_cast<CSkeletalAnimationHierarchyOutput*>(node);
  for (int i = 0; i < hierarchy->getNodeCount(); ++i) markTreeUnmeasured(hierarchy->getNode(i));
}

// The scratch poses a node holds while its inputs pose: a crossfade one (its second input
// poses into it), a layer two (its frame-zero poses).
int scratchPosesHeld(CSkeletalAnimation* node) {
  if (CEntity::cast(node, CSkeletalAnimationCrossfade::registryEntry().getHash())) return 1;
  if (CEntity::cast(node, CSkeletalAnimationLayer::registryEntry().getHash())) return 2;
  return 0;
}

// Measures the longest reference chain from the node and the scratch poses posing through
// it can hold at once; false when the node loops or the chain passes the limit.
bool measureTree(CSkeletalAnimation* node, int depth) {
  // Works depth first and keeps each result in the node, so a subtree shared by several trees is
  // measured once. A node without references gets height 0; in a chain a to b to c, c gets 0, b
  // gets 1 and a gets 2.
  const int known = node->getTreeHeight();
  // The depth test bounds the recursion itself. It does not count what lies below an already
  // measured node, so the height is tested again once the references are done.
  if (known == kTreeMeasuring || depth > CSkeleton::kMaxTreeDepth) return false;
  if (known >= 0) return true;
  // The mark must be set before the references are followed, or a loop would only be stopped by
  // the depth limit. After a failure the marks stay behind; checkTreeDepth resets them all before
  // it measures.
  node->setTreeMeasure(kTreeMeasuring, 0);
  // A hierarchy reaches all its nodes, which may be more than any node's inputs.
  const int room = CSkeletalAnimation::kMaxAnimationInputs + 1 +
                   (CEntity::cast(node, CSkeletalAnimationHierarchyOutput::registryEntry().getHash())
                        ? static_cast<CSkeletalAnimationHierarchyOutput*>(node)->getNodeCount()
                        : 0);
  // Each level of the recursion has its own list, sized for its node and taken from the heap,
  // which keeps the stack frames small.
  CSkeletalAnimation** references = new (std::nothrow) CSkeletalAnimation*[room];
  if (!references) GTFO("Out of memory");
  const int count = treeReferences(node, references, room);
  int height = 0, poses = 0;
  bool bMeasured = true;
  for (int i = 0; i < count && bMeasured; ++i) {
    bMeasured = measureTree(references[i], depth + 1);
    // Leaves the loop rather than the function, so that the list is deleted on failure too.
    if (!bMeasured) break;
    height = std::max(height, references[i]->getTreeHeight() + 1);
    // The references' needs are not added up: the largest one counts, and the node's own held
    // poses go on top. A crossfade over a layer over plain nodes gives 0, then 0 + 2 = 2, then 2 +
    // 1 = 3.
    poses = std::max(poses, references[i]->getTreePoses());
  }
  delete[] references;
  // Catches a chain that became too long by joining a subtree measured earlier from a shallower
  // place, which the depth test on entry cannot see.
  if (!bMeasured || height > CSkeleton::kMaxTreeDepth) return false;
  node->setTreeMeasure(height, poses + scratchPosesHeld(node));
  return true;
}

}  // namespace

// Opens the skeleton's file or the placeholder, reads it through loadStreamBinary, then reads the
// transition table of the same name. The return value decides success, not the error text: a table
// that cannot be opened leaves a message in error and still returns true.
bool CSkeleton::load(const char* name, String& error, CStrList& messages) {
  if (!name) name = "";
  char path[kMaxPath];
  std::snprintf(path, sizeof path, "%.*s", kNameSize - 1, name);
  changeExtension(path, ".skb");
  // The path was built from a name cut to kNameSize - 1 characters, so a longer name could
  // otherwise open some other file. A name that does not fit skips both its skeleton file and its
  // table.
  const bool bFits = std::strlen(name) < static_cast<size_t>(kNameSize) && isNameInsideFolder(path);
  CInStreamFile file;
  if (!bFits || !file.open(kSkeletalDirectory, path, eFileModeBinary)) {
    // Even when the placeholder is opened, path keeps the requested name. The skeleton is
    // therefore named after what was asked for, and the table looked up later is the requested
    // one.
    if (!file.open(kSkeletalDirectory, kPlaceholderSkeleton, eFileModeBinary)) {
      error.printf("Can't open '%s\\%s'", kSkeletalDirectory, path);
      return false;
    }
    REDTEXT(DEBUG_CHANNEL_SKELETON, "SKELETON: *ERROR* '%s' was NOT FOUND! - using placeholder.\n", name);
  }
  // A damaged file refuses what asked for it (the level), naming the file, as a damaged
  // model does: it is no reason to stop the game.
  DynamicString why;
  const bool bRead = loadStreamBinary(file, path, why);
  // Closed before the result is looked at, so success and failure both leave the file closed.
  file.close();
  if (!bRead) {
    error.printf("Can't load skeleton %s\\%s.  %s", kSkeletalDirectory, path, static_cast<const char*>(why));
    return false;
  }
  changeExtension(path, ".atb");
  CInStreamFile table;
  if (!bFits || !table.open(kSkeletalDirectory, path, eFileModeBinary)) {
    error.printf("Can't open '%s\\%s'", kSkeletalDirectory, path);
    return true;
  }
  const bool bTable = loadStreamBinary_ATB(table, path, why);
  table.close();
  if (!bTable) {
    error.printf("Can't load transition table %s\\%s.  %s", kSkeletalDirectory, path, static_cast<const char*>(why));
    return false;
  }
  return true;
}

// A refusal that stops the game names the file, whatever the reason says.
void CSkeleton::loadStreamBinary(CInStream& stream, const char* name) {
  // The form for callers that cannot go on without the skeleton: it runs the reading overload and
  // turns its false into a fatal error.
  DynamicString error;
  if (!loadStreamBinary(stream, name, error))
    GTFO("Can't load skeleton %s.  %s", name ? name : "", static_cast<const char*>(error));
}

// Reads the sections in file order, binds the trees' references, checks the trees' depth and
// scratch needs, and last caches their animations. A failure before the caching frees everything
// read so far and returns false; nothing that happens in the caching changes the result.
bool CSkeleton::loadStreamBinary(CInStream& stream, const char* name, String& error) {
  // Drops whatever the object held, so that reading into a used skeleton does not mix old and new
  // data.
  freeMemory();
  // Named from the start, so that every message names the skeleton being read.
  std::snprintf(m_name, sizeof m_name, "%s", name ? name : "");
  // The stored name has the \".skl\" form whichever extension was passed in, which is the form the
  // cache compares names in.
  changeExtension(m_name, ".skl");
  m_nodeListDepth = 0;
  int32_t version = 0;
  bool bRead = readBinary(stream, &version) || skeletonFileCut(error, m_name, "the version");
  if (bRead && version != kVersion) {
    error.printf("CSkeleton::loadStreamBinary - Bad version %d must be %d", version, kVersion);
    bRead = false;
  }
  // The chain stops at the first section that fails, so error keeps that section's message. The
  // order is the file's, and later sections rely on earlier ones: the head and eye bones are
  // checked against the bone count that readBones sets.
  bRead = bRead && readClassTable(stream, error) && skipAssetBuildDependencyList(stream, error) &&
          readBones(stream, error) && readRangesAndVariables(stream, error) &&
          readTrees(stream, m_library, "library", error) && readTrees(stream, m_animations, "outputs", error);
  // An unbound reference is listed first: what it leaves out is never cached, so nothing
  // later names it.
  CStrList cacheMessages;
  if (bRead) {
    // Both tree arrays must be complete before either is bound, because a node in one can name a
    // tree in the other. Binding also has to precede checkTreeDepth, which follows the bound
    // references to find loops.
    resolveReferences(m_library, true, cacheMessages);
    resolveReferences(m_animations, false, cacheMessages);
    bRead = checkTreeDepth(error);
  }
  if (!bRead) {
    freeMemory();
    return false;
  }
  // References are bound and the trees measured above: only the caching is left.
  DynamicString cacheError;
  // A true from cacheTrees means stop, so the library is walked only when the output trees ran to
  // their end.
  if (!cacheTrees(m_animations, cacheError, cacheMessages)) cacheTrees(m_library, cacheError, cacheMessages);
  // Several nodes may name one file: the first drop stands for them all.
  if (cacheMessages.getCount() > 0) m_droppedAnimation = cacheMessages.get(0);
  return true;
}

// The file's classes must match the registry in number, order, hash and version. Registering
// another class, changing the order or raising a class version therefore makes skeleton files
// written before it fail here.
bool CSkeleton::readClassTable(CInStream& stream, String& error) {
  CEntityClassTypeRegistry* registry = gSkeletalBlendClassTypeRegistry;
  registry->goLatestFileVersions();
  int32_t count = 0;
  if (!readBinary(stream, &count)) return skeletonFileCut(error, m_name, "the class table");
  if (count != registry->getCount()) {
    error.printf("CSkeleton::loadStreamBinary - class registry count mismatch.  %d must be %d", count,
                 registry->getCount());
    return false;
  }
  // The counts are known to be equal by now, so each index is valid in the registry as well as in
  // the file.
  for (int i = 0; i < count; ++i) {
    int32_t hash = 0, version = 0;
    if (!readBinary(stream, &hash) || !readBinary(stream, &version))
      return skeletonFileCut(error, m_name, "the class table");
    const CEntityClassType* type = registry->findByIndex(i);
    if (hash != type->getHash() || version != type->getLatestVersion()) {
      error = "CSkeleton::loadStreamBinary - class registry data mismatch.";
      return false;
    }
  }
  return true;
}

bool CSkeleton::readBones(CInStream& stream, String& error) {
  // Read as unsigned so that one comparison covers both ends: a stored -1 becomes 4294967295 and
  // is refused as too many bones.
  uint32_t count = 0;
  if (!readBinary(stream, &count)) return skeletonFileCut(error, m_name, "the bone count");
  if (count > static_cast<uint32_t>(kMaxBones)) {
    error.printf("CSkeleton::loadStreamBinary - skeleton %s has %u bones, at most %d", m_name, count, kMaxBones);
    return false;
  }
  for (int i = 0; i < static_cast<int>(count); ++i) {
    SSkeletonBone& bone = m_bones[i];
    bool bRead = readStoredName(stream, bone.m_name, SSkeletonBone::kNameSize) && readBinary(stream, &bone.m_nameHash) &&
                 readBinary(stream, &bone.m_parent) && readBinary(stream, &bone.m_mirrorBone);
    // Nine floats fill the matrix row by row: k = 5 goes to row 5 / 3 = 1, column 5 % 3 = 2.
    for (int k = 0; k < 9 && bRead; ++k) bRead = readBinary(stream, &bone.m_axisMatrix.m[k / 3][k % 3]);
    if (!bRead || !readBinary(stream, &bone.m_lastDescendant)) {
      std::memset(m_bones, 0, sizeof m_bones);
      return skeletonFileCut(error, m_name, "a bone, or a bone name is not ended,");
    }
    // Parents come first and subtrees stay inside the skeleton: posing and bone sets index
    // by these.
    if (!storedBoneIndexFits(bone.m_parent, i, true) || !storedBoneIndexFits(bone.m_mirrorBone, static_cast<int>(count), true) ||
        bone.m_lastDescendant < i || bone.m_lastDescendant >= static_cast<int>(count)) {
      // A bone's last descendant lies between its own index and the last bone. In a table of 10,
      // bone 4 may store 4 (nothing below it) up to 9; a stored 3 or 10 ends here.
      error.printf("CSkeleton::loadStreamBinary - bone %d of skeleton %s names a bone outside its table", i, m_name);
      std::memset(m_bones, 0, sizeof m_bones);
      return false;
    }
  }
  // Set only after every bone has passed its checks, so a refused table never shows a count for
  // bones that were wiped. The steps below work on the finished table and must stay after it.
  m_boneCount = static_cast<int>(count);
  computeBoneMatchupLists();
  m_allBones.reset(this, -1, 1.0f);
  return true;
}

bool CSkeleton::readRangesAndVariables(CInStream& stream, String& error) {
  int32_t count = 0;
  if (!readBinary(stream, &count)) return skeletonFileCut(error, m_name, "the range count");
  // Tested before the array is sized, so a damaged count is refused instead of asking for a huge
  // block of memory.
  if (count > 0 && !storedCountFits(stream, count, kStoredRangeBytes)) return skeletonFileCut(error, m_name, "a range");
  m_rangeDefs.n(count);
  for (int i = 0; i < m_rangeDefs.n(); ++i) {
    char name[kRangeNameSize];
    if (!readStoredNameForced(stream, name, kRangeNameSize) || !readBinary(stream, &m_rangeDefs[i].m_id))
      return skeletonFileCut(error, m_name, "a range");
    m_rangeDefs[i].m_name = name;
  }
  if (!readBinary(stream, &count)) return skeletonFileCut(error, m_name, "the variable count");
  if (count > 0 && !storedCountFits(stream, count, kStoredVariableBytes))
    return skeletonFileCut(error, m_name, "a variable");
  for (int i = 0; i < count; ++i) {
    SAnimationVarDef* definition = addVariableDef(error);
    float minimum = 0.0f, maximum = 0.0f;
    if (!readStoredNameForced(stream, definition->m_name, SAnimationVarDef::kNameSize) ||
        !readBinary(stream, &definition->m_default.m_value) || !readBinary(stream, &minimum) ||
        !readBinary(stream, &maximum))
      return skeletonFileCut(error, m_name, "a variable");
    definition->setRange(minimum, maximum);
  }
  // All three are read into locals and checked before any member is set, so no member receives an
  // index outside the table. The order is head, left eye, right eye, and -1 stands for none.
  int32_t bones[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i)
    if (!readBinary(stream, &bones[i])) return skeletonFileCut(error, m_name, "the head and eye bones");
  for (int i = 0; i < 3; ++i) {
    if (!storedBoneIndexFits(bones[i], m_boneCount, true)) {
      error.printf("CSkeleton::loadStreamBinary - look-at bone %d of skeleton %s is outside its table", bones[i],
                   m_name);
      return false;
    }
  }
  m_headBone = bones[0];
  m_leftEyeBone = bones[1];
  m_rightEyeBone = bones[2];
  // Has to follow the assignment of m_headBone, which findHeadNeck starts from.
  m_headHasNeck = findHeadNeck();
  return true;
}

// The head's parent counts as a neck only when the head is its sole child. With head 7 under bone
// 6, another bone under 6 makes this false, while a bone under 7 does not matter.
bool CSkeleton::findHeadNeck() const {
  if (m_headBone < 0) return false;
  const int neck = m_bones[m_headBone].m_parent;
  if (neck < 0) return false;
  for (int bone = 0; bone < m_boneCount; ++bone)
    if (bone != m_headBone && m_bones[bone].m_parent == neck) return false;
  return true;
}

bool CSkeleton::readTrees(CInStream& stream, Array<CSkeletalAnimationHierarchyOutput*>& trees, const char* what,
                          String& error) {
  int32_t count = 0;
  if (!readBinary(stream, &count)) return skeletonFileCut(error, m_name, "a tree count");
  if (count > 0 && !storedCountFits(stream, count, kLeastStoredTreeBytes))
    return skeletonFileCut(error, m_name, "the trees");
  trees.n(count);
  // Clears every slot first, so that if creating a tree fails halfway, the cleanup by the caller
  // finds either a tree or null in each slot.
  for (int i = 0; i < trees.n(); ++i) trees[i] = nullptr;
  for (int i = 0; i < trees.n(); ++i) {
    trees[i] = static_cast<CSkeletalAnimationHierarchyOutput*>(CSkeletalAnimationHierarchyOutput::CreateFunc());
    if (!trees[i]) {
      error.printf("Out of Memory allocating animation %s for skeleton %s", what, m_name);
      return false;
    }
  }
  for (int i = 0; i < trees.n(); ++i)
    if (!trees[i]->loadStreamBinary(stream, this, error)) return false;
  return true;
}

// Gives each node its owning tree and binds the instance nodes to the trees they name. A node that
// finds no match does not fail the load: it stays unbound and is reported in messages.
void CSkeleton::resolveReferences(Array<CSkeletalAnimationHierarchyOutput*>& trees, bool bLibrary,
                                  CStrList& messages) {
  const int libraryOutputHash = CSkeletalAnimationLibraryOutput::registryEntry().getHash();
  for (int t = 0; t < trees.n(); ++t) {
    CSkeletalAnimationHierarchyOutput* tree = trees[t];
    // The library output has to know its own tree, since treeReferences goes from an instance to
    // its reference and from there to the library. Without this link the library would be left out
    // of the measuring.
    if (bLibrary && CEntity::cast(tree->getOutput(), libraryOutputHash))
      static_cast<CSkeletalAnimationLibraryOutput*>(tree->getOutput())->setLibrary(tree);
    for (int i = 0; i < tree->getNodeCount(); ++i) {
      CSkeletalAnimation* node = tree->getNode(i);
      node->setOwnerHierarchy(tree);
      if (CEntity::cast(node, CSkeletalAnimationHierarchyInstance::registryEntry().getHash())) {
        if (!bindHierarchyInstance(static_cast<CSkeletalAnimationHierarchyInstance*>(node)))
          reportUnboundNode(*tree, *node, "the skeleton has no animation tree of that name", messages);
      } else if (CEntity::cast(node, CSkeletalAnimationInstance::registryEntry().getHash())) {
        if (const char* reason = bindLibraryInstance(static_cast<CSkeletalAnimationInstance*>(node)))
          reportUnboundNode(*tree, *node, reason, messages);
      }
    }
  }
}

// The node's own name is the name of the tree it plays, compared without case; the first match
// wins. A tree may end up bound to itself this way, and checkTreeDepth refuses that as a loop.
bool CSkeleton::bindHierarchyInstance(CSkeletalAnimationHierarchyInstance* node) {
  for (int a = 0; a < m_animations.n(); ++a) {
    if (__qev_stricmp(m_animations[a]->getName(), node->getName()) != 0) continue;
    node->setHierarchy(m_animations[a]);
    return true;
  }
  return false;
}

// Null means bound; any other result is the reason it was not. The first library tree of the name
// decides, so one without a library output ends the search even if a later tree has the same name.
const char* CSkeleton::bindLibraryInstance(CSkeletalAnimationInstance* node) {
  const int libraryOutputHash = CSkeletalAnimationLibraryOutput::registryEntry().getHash();
  for (int l = 0; l < m_library.n(); ++l) {
    if (__qev_stricmp(m_library[l]->getName(), node->getName()) != 0) continue;
    // Only a library whose output is a library output can be named.
    if (!CEntity::cast(m_library[l]->getOutput(), libraryOutputHash))
      return "the skeleton's library tree of that name has no library output";
    node->setReference(static_cast<CSkeletalAnimationLibraryOutput*>(m_library[l]->getOutput()));
    return nullptr;
  }
  return "the skeleton has no library tree of that name";
}

// An instance left unbound plays nothing, and nothing below it is ever cached: the moves that
// reach it are lost as a dropped animation file's are, and named the same way.
void CSkeleton::reportUnboundNode(const CSkeletalAnimationHierarchyOutput& tree, const CSkeletalAnimation& node,
                                  const char* reason, CStrList& messages) const {
  // The message gives the \".skb\" file while m_name must keep its \".skl\" form, so the extension
  // is changed on a copy.
  char file[kNameSize + 8];
  std::snprintf(file, sizeof file, "%s", m_name);
  changeExtension(file, ".skb");
  DynamicString message;
  message.printf("Skeleton %s cannot play its node '%s' of tree '%s': %s", m_name, node.getName(), tree.getName(),
                 reason);
  appendRefusedFileName(message, kSkeletalDirectory, file);
  messages.add(message);
  REDTEXT(DEBUG_CHANNEL_SKELETON, "SKELETON: *ERROR* node '%s' of tree '%s' in skeleton %s is unbound: %s",
          node.getName(), tree.getName(), m_name, reason);
}

bool CSkeleton::checkTreeDepth(String& error) {
  // Each scratch pose is a pose of every bone, rounded up and guarded as the stack does.
  const int poseBytes = ((m_boneCount * static_cast<int>(sizeof(SPoseBone)) + 15) & ~15) + 16;
  // Every tree of both arrays is reset before any is measured, because measuring crosses from one
  // array into the other. A height left from an earlier run would be taken as final.
  for (int i = 0; i < m_library.n(); ++i) markTreeUnmeasured(m_library[i]);
  for (int i = 0; i < m_animations.n(); ++i) markTreeUnmeasured(m_animations[i]);
  for (int pass = 0; pass < 2; ++pass) {
    Array<CSkeletalAnimationHierarchyOutput*>& trees = pass == 0 ? m_library : m_animations;
    for (int i = 0; i < trees.n(); ++i) {
      if (!measureTree(trees[i], 0)) {
        error.printf("CSkeleton::loadStreamBinary - the tree of %s in skeleton %s loops or is deeper than %d",
                     trees[i]->getName(), m_name, kMaxTreeDepth);
        return false;
      }
      // With 1000 bytes of bones, a pose rounds up to 1008 and takes 1024 with its guard, so a
      // tree holding 3 poses needs 3072 bytes. Refusing it here keeps posing from running out of
      // scratch memory later.
      if (trees[i]->getTreePoses() * poseBytes > kScratchMemorySize) {
        error.printf("CSkeleton::loadStreamBinary - posing the tree of %s in skeleton %s needs %d poses of scratch "
                     "memory",
                     trees[i]->getName(), m_name, trees[i]->getTreePoses());
        return false;
      }
    }
  }
  return true;
}

// Each tree is marked for manual caching before its animations are cached. The first tree whose
// caching returns true ends the walk, and the trees after it are not visited.
bool CSkeleton::cacheTrees(Array<CSkeletalAnimationHierarchyOutput*>& trees, String& error, CStrList& messages) {
  for (int i = 0; i < trees.n(); ++i) {
    trees[i]->markManualCacheAnimations(this);
    if (trees[i]->cacheAnimations(this, error, messages)) return true;
  }
  return false;
}

namespace {

// A row or cell: the name (forced to end in its field) and the two floats, each keeping
// its 0.2 when the file ends before it. False when the name is cut short.
bool readTransitionNode(CInStream& stream, CAnimTransitionNode& node) {
  char name[CSkeleton::kTransitionNameSize];
  if (!readStoredNameForced(stream, name, CSkeleton::kTransitionNameSize)) return false;
  node.m_name = name;
  // Reading goes through a local, so a float that is missing leaves the node's preset value alone.
  // Such a node still counts as read; the cut then shows at the next name.
  float value = 0.0f;
  if (readBinary(stream, &value)) node.m_valueA = value;
  if (readBinary(stream, &value)) node.m_valueB = value;
  return true;
}

}  // namespace

void CSkeleton::loadStreamBinary_ATB(CInStream& stream, const char* name) {
  DynamicString error;
  if (!loadStreamBinary_ATB(stream, name, error))
    GTFO("Can't load transition table %s.  %s", name ? name : "", static_cast<const char*>(error));
}

// The table is square: the row count is also the number of cells in each row. With 3 rows the file
// holds 3 row records and 9 cells, each row followed by its own cells. Only a missing or wrong
// version fails.
bool CSkeleton::loadStreamBinary_ATB(CInStream& stream, const char* name, String& error) {
  uint32_t version = 0, rows = 0;
  if (!readBinary(stream, &version) || version != static_cast<uint32_t>(kTransitionVersion)) {
    error.printf("CSkeleton::loadStreamBinary_ATB - Bad version %d must be %d", static_cast<int>(version),
                 kTransitionVersion);
    return false;
  }
  // A table cut short keeps the rows and cells read before the cut.
  readBinary(stream, &rows);
  // If the row count itself is missing, rows stays 0 and the result is an empty table that still
  // counts as present.
  bool bWhole = true;
  for (uint32_t r = 0; r < rows && bWhole; ++r) {
    const int at = m_transitions.n();
    // Grows by one row at a time, so a damaged row count costs no memory beyond the rows really in
    // the file.
    m_transitions.n(at + 1);
    // This reference is good only until m_transitions grows again; the cell loop adds to the row,
    // not to the table.
    CAnimTransitionNode& row = m_transitions[at];
    if (!readTransitionNode(stream, row)) {
      // A row without a full name is taken out again, so the table ends with the last row that has
      // one.
      m_transitions.n(at);
      break;
    }
    for (uint32_t c = 0; c < rows && bWhole; ++c) {
      bWhole = readTransitionNode(stream, row.addChild());
      // Only the cell whose name was cut is removed; the row keeps its earlier cells and may
      // therefore have fewer cells than there are rows.
      if (!bWhole) row.removeLastChild();
    }
  }
  m_hasTransitions = true;
  return true;
}

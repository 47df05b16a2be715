// A skinned character's rig, shared and read-only once loaded ("skeletal" folder: a ".skb"
// file and a ".atb" transition table of the same name, or an "_skl" package chunk).
//
// Up to 200 bones in parent-first, depth-first order (a bone's subtree is the range from
// the bone to its last descendant); the lists that pair animation tracks with bones, plain
// and mirrored, sorted by name hash so a raw node merges them with a file's tracks in one
// pass; the animations (trees, each rooted in a hierarchy output; an animation's index is
// its number everywhere, 0 the rest animation) and the library of sub-trees they
// reference; named frame ranges (by id, 0 = none); animation variable definitions; the
// head and eye bones; and the transition table, kept but not looked up.
//
// Data errors in a skeleton file are fatal; the loader's checks are recoverable inside
// (the loadStreamBinary forms with an error text), and the fatal forms wrap them.
#pragma once

#include "anim/AnimTransitionNode.h"
#include "anim/BoneSet.h"
#include "core/Array.h"
#include "core/String.h"
#include "core/math/Matrix.h"
#include "core/math/XForm.h"

#include <cstdint>

class CInStream;
class CStrList;
class CSkeletalAnimation;
class CSkeletalAnimationHierarchyInstance;
class CSkeletalAnimationHierarchyOutput;
class CSkeletalAnimationInstance;
struct SAnimationVarDef;
struct SGetPoseInfo;

extern const char* const DEBUG_CHANNEL_SKELETON;

// One bone as the file stores it (76 bytes, read field by field).
struct SSkeletonBone {
  static const int kNameSize = 24;  // 23 characters and the terminator

  char m_name[kNameSize];
  int32_t m_nameHash;  // computeStringHashIgnoreCase(name, 0), as stored
  int32_t m_parent;    // -1 at a root; always an earlier bone
  int32_t m_mirrorBone;  // the bone mirroring this one left to right, -1 for none
  // Rows in order; the raw node turns the vector part of every rotation sampled for the
  // bone by it, and it is the bone's canonical frame.
  CMatrix m_axisMatrix;
  int32_t m_lastDescendant;  // the last bone of this bone's subtree
};
const int kStoredSkeletonBoneBytes = SSkeletonBone::kNameSize + 3 * 4 + 9 * 4 + 4;
static_assert(kStoredSkeletonBoneBytes == 76, "a stored skeleton bone");
static_assert(sizeof(SSkeletonBone) == kStoredSkeletonBoneBytes, "bones are kept as stored");

// One pairing of an animation track (by bone name hash) with the pose bone it drives.
struct SBoneMatchup {
  int32_t m_hash;
  int32_t m_bone;
  CMatrix m_axisMatrix;
};

// The qsort order of match-up lists: by hash as a signed 32-bit integer, ascending.
int sortBoneMatchupByHash(const void* a, const void* b);

class CSkeleton {
 public:
  static const int kMaxBones = 200;
  static const int kVersion = 36;
  static const int kTransitionVersion = 1;
  static const int kNameSize = 128;
  // Lookup messages are written into caller buffers of at least this many bytes.
  static const int kMessageSize = 256;
  // The longest chain of references a tree may have (each node to its inputs, a
  // hierarchy to its nodes, an instance to what it names): posing recurses along it.
  static const int kMaxTreeDepth = 64;
  static const int kRangeNameSize = 32;
  static const int kTransitionNameSize = 128;

  struct RangeDef {
    DynamicString m_name;
    int m_id = 0;
  };

  struct SStats {
    int m_fileBytes;
    int m_keyCount;
    int m_keyBytes;
    int m_nodeBytes;
    float m_seconds;
    int m_skeletonBytes;
  };

  CSkeleton();
  virtual ~CSkeleton();
  CSkeleton(const CSkeleton&) = delete;
  CSkeleton& operator=(const CSkeleton&) = delete;
  // Reference counting belongs to the skeleton cache's entries; a plain skeleton ignores it.
  virtual void addRef() {}
  virtual void removeRef() {}

  // Reads "skeletal" / name as ".skb" (or "placeholder.skb", with a warning, when it is
  // missing) and then name as ".atb". False with "Can't open '%s\\%s'" when neither skeleton
  // opens (or the name does not fit or leaves the folder); a missing ".atb" only sets the
  // error text. Data errors in either file are fatal.
  bool load(const char* name, String& error, CStrList& messages);
  // A ".skb" stream; the skeleton is named name with the extension ".skl". Fatal on any
  // data error.
  void loadStreamBinary(CInStream& stream, const char* name);
  // The same, false with the reason in error and the skeleton emptied.
  bool loadStreamBinary(CInStream& stream, const char* name, String& error);
  // A ".atb" stream: rows appended to the transition table. Fatal on a bad version.
  void loadStreamBinary_ATB(CInStream& stream, const char* name);
  bool loadStreamBinary_ATB(CInStream& stream, const char* name, String& error);
  void computeBoneMatchupLists();
  // Caches every animation's sounds and effects; false at the first that fails. An
  // animation file loading dropped is added to the messages (once), naming the file: the
  // move plays as nothing, and the level that caches the model reports it.
  bool cache(String& error, CStrList& messages);
  // The first animation file loading dropped, with its reason; empty when none was.
  const char* getDroppedAnimation() const { return m_droppedAnimation; }
  // Empties bones, ranges, variables, animations and the name; the transition table stays.
  void freeMemory();
  // Deletes every animation and library tree.
  void freeAnimationList();

  // Lookups, ignoring case. message may be null; otherwise it receives the reason for a
  // miss (at most kMessageSize bytes with the terminator).
  int findBoneByName(const char* name, char* message = nullptr) const;
  int findBoneByNameHash(int hash, char* message = nullptr) const;
  int findAnimationByName(const char* name, char* message = nullptr) const;
  // The id of the range (0: none).
  int findRangeByName(const char* name, char* message = nullptr) const;
  // Parent steps from bone up to ancestor; 0 when equal. Past the root: the steps when
  // ancestor is negative, else -1. A bone outside the skeleton gives -1.
  int boneBranchLevel(int bone, int ancestor) const;

  int getBoneCount() const { return m_boneCount; }
  // The caller keeps the bone below the count.
  const SSkeletonBone& getBone(int bone) const { return m_bones[bone]; }
  const SBoneMatchup* getBoneMatchup(bool mirrored) const { return mirrored ? m_mirroredBoneMatchup : m_boneMatchup; }
  const CBoneSet& getAllBones() const { return m_allBones; }
  int getHeadBone() const { return m_headBone; }
  // Whether the head's parent is a neck, carrying the head alone; a head standing on the
  // spine has none, and its look-at leaves the spine (and the arms on it) as posed.
  bool headHasNeck() const { return m_headHasNeck; }
  int getLeftEyeBone() const { return m_leftEyeBone; }
  int getRightEyeBone() const { return m_rightEyeBone; }
  const char* getName() const { return m_name; }

  int getAnimationCount() const { return m_animations.n(); }
  // The caller keeps the index below the count.
  CSkeletalAnimationHierarchyOutput* getAnimation(int index) const { return m_animations[index]; }
  int getLibraryCount() const { return m_library.n(); }
  CSkeletalAnimationHierarchyOutput* getLibrary(int index) const { return m_library[index]; }

  int getRangeDefinitionCount() const { return m_rangeDefs.n(); }
  const RangeDef& getRangeDefinition(int index) const { return m_rangeDefs[index]; }
  // The definition with that id, or null.
  const RangeDef* getRangeDefByValue(int id) const;
  int getVariableDefinitionCount() const { return m_variableDefs.n(); }
  // Null for a null or empty name or one not defined.
  SAnimationVarDef* getVariableDefByName(const char* name) const;
  // The caller keeps the index below the count (the loader checks every stored one).
  SAnimationVarDef* getVariableDefByIndex(int index) const { return m_variableDefs[index]; }
  // Appends a definition (empty name, default 0, range 0 to 1) for the caller to fill.
  SAnimationVarDef* addVariableDef(String& error);

  int getTransitionCount() const { return m_transitions.n(); }
  const CAnimTransitionNode& getTransition(int index) const { return m_transitions[index]; }
  bool hasTransitions() const { return m_hasTransitions; }

  // Poses the request's animation through its tree; an index outside the animations is
  // fatal.
  void getPoseFrame(const SGetPoseInfo& request) const;
  // One body-space matrix per bone: each bone's bone-to-parent matrix, then its parent's.
  void computeMatricesForPose(CXForm* out, const SPoseBone* pose) const;
  void getStats(SStats* stats) const;

 private:
  friend class CSkeletalAnimationHierarchyOutput;

  bool readClassTable(CInStream& stream, String& error);
  bool readBones(CInStream& stream, String& error);
  bool readRangesAndVariables(CInStream& stream, String& error);
  // Whether the head bone's parent carries no bone but the head.
  bool findHeadNeck() const;
  bool readTrees(CInStream& stream, Array<CSkeletalAnimationHierarchyOutput*>& trees, const char* what,
                 String& error);
  // Binds every instance node of the trees to the tree it names; one left unbound is listed
  // in messages with the reason, naming the skeleton's file and the node.
  void resolveReferences(Array<CSkeletalAnimationHierarchyOutput*>& trees, bool bLibrary, CStrList& messages);
  bool bindHierarchyInstance(CSkeletalAnimationHierarchyInstance* node);
  // Null once bound; else why the node stays unbound.
  const char* bindLibraryInstance(CSkeletalAnimationInstance* node);
  void reportUnboundNode(const CSkeletalAnimationHierarchyOutput& tree, const CSkeletalAnimation& node,
                         const char* reason, CStrList& messages) const;
  bool checkTreeDepth(String& error);
  bool cacheTrees(Array<CSkeletalAnimationHierarchyOutput*>& trees, String& error, CStrList& messages);

  char m_name[kNameSize];
  int m_boneCount;
  SSkeletonBone m_bones[kMaxBones];
  CBoneSet m_allBones;
  SBoneMatchup m_boneMatchup[kMaxBones];
  SBoneMatchup m_mirroredBoneMatchup[kMaxBones];
  Array<RangeDef> m_rangeDefs;
  Array<CAnimTransitionNode> m_transitions;
  bool m_hasTransitions;
  DynamicString m_droppedAnimation;
  // Each definition allocated on its own: nodes keep pointers to them while more are added.
  Array<SAnimationVarDef*> m_variableDefs;
  int m_headBone;
  bool m_headHasNeck;
  int m_leftEyeBone;
  int m_rightEyeBone;
  Array<CSkeletalAnimationHierarchyOutput*> m_animations;
  Array<CSkeletalAnimationHierarchyOutput*> m_library;
  // How deep the hierarchy records being read are nested.
  int m_nodeListDepth;
};

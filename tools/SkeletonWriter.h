// Writes skeletons (".skb", "_skl" package chunks) and their transition tables (".atb").
//
// A skeleton: the version (36), the class table (count, then each class's name hash and
// version), the asset build dependency list, the bones (76 bytes each), the range and
// variable definitions, the head and eye bones, then the library trees and the animation
// trees. A tree is a hierarchy output's node record: the base record every node has (class
// hash and version, name, file name, rate, frames, tweens, entry frame, what follows, flags,
// sound and effect records, events, ranges, input and variable indices), then the node
// count, each node as its class hash followed by its own record, and the output index.
// A layer's record ends with its layer type.
//
// A transition table: version 1, the row count N, then each row's name (128 bytes) and two
// floats followed by its N cells of the same layout.
#pragma once
#include "tools/BinaryWriter.h"
#include "tools/PackageWriter.h"
#include "tools/UserDataWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SSkeletonBoneDesc {
  std::string name;
  int parent = -1;
  int mirror = -1;
  float axis[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  int lastDescendant = -1;  // -1: the last bone of its subtree, worked out from the parents
};

struct SAnimSoundEventDesc {
  std::string name;
  float floatParam = 0.0f;
  int bone = -1;
  std::string tag;
  int intParam = 0;
};

struct SAnimEffectEventDesc {
  std::string name;
  float floatParam = 0.0f;
  int bone = -1;
  std::string tag;
};

struct SAnimEventDesc {
  int frame = 0;
  int kind = 0;  // 1 sound, 2 effect
  int index = 0;
  std::vector<SUserDataWriterItem> userData;
};

struct SAnimRangeDesc {
  int id = 0;
  float start = 0.0f;
  float end = 0.0f;
  std::vector<SUserDataWriterItem> userData;
};

struct SAnimNodeDesc {
  std::string className = "CSkeletalAnimationRaw";
  uint32_t hashOverride = 0;  // written instead of the class hash when not 0
  int versionOverride = -1;   // written instead of the class's latest version when 0 or more
  std::string name;
  std::string fileName;
  float fps = 30.0f;
  int frameCount = 0;
  float entryTween = -1.0f;  // negative: the default
  float exitTween = 0.0f;
  float entryFrame = 0.0f;
  int nextAnimation = -3;
  uint32_t flags = 0;
  std::vector<SAnimSoundEventDesc> sounds;
  std::vector<SAnimEffectEventDesc> effects;
  std::vector<SAnimEventDesc> events;
  std::vector<SAnimRangeDesc> ranges;
  std::vector<int> inputs;     // node indices within the enclosing hierarchy
  std::vector<int> variables;  // skeleton variable indices
  uint32_t layerType = 0;      // layers only
  std::vector<SAnimNodeDesc> nodes;  // hierarchy outputs only
  int output = -1;                   // hierarchy outputs only
};

struct SSkeletonRangeDesc {
  std::string name;
  int id = 0;
};

struct SSkeletonVariableDesc {
  std::string name;
  float defaultValue = 0.0f;
  float minimum = 0.0f;
  float maximum = 1.0f;
};

struct SSkeletonFileDesc {
  int version = 36;
  // Class names and versions in registry order; empty: the ten node classes at their
  // latest versions.
  std::vector<std::pair<std::string, int>> classes;
  int64_t classCountOverride = -1;
  std::vector<std::string> dependencies;
  std::vector<SSkeletonBoneDesc> bones;
  int64_t boneCountOverride = -1;
  std::vector<SSkeletonRangeDesc> ranges;
  std::vector<SSkeletonVariableDesc> variables;
  int headBone = -1;
  int leftEyeBone = -1;
  int rightEyeBone = -1;
  std::vector<SAnimNodeDesc> library;     // hierarchy outputs
  std::vector<SAnimNodeDesc> animations;  // hierarchy outputs
};

struct STransitionCellDesc {
  std::string name;
  float a = 0.2f;
  float b = 0.2f;
};

struct STransitionRowDesc {
  STransitionCellDesc head;
  std::vector<STransitionCellDesc> cells;  // one per row of the table
};

struct STransitionTableDesc {
  int version = 1;
  std::vector<STransitionRowDesc> rows;
};

// The skeletal blend classes in registry order, each at its latest version.
std::vector<std::pair<std::string, int>> skeletalBlendClassTable();
// The latest version of a node class (1 for an unknown name).
int skeletalBlendClassVersion(const std::string& className);

Bytes writeSkeletonFile(const SSkeletonFileDesc& desc);
// The skeleton as an "_skl" package chunk of that name.
SPackageWriterChunk skeletonChunk(const std::string& name, const SSkeletonFileDesc& desc);
Bytes writeTransitionTable(const STransitionTableDesc& desc);
// One node record as a hierarchy's node list holds it (class hash, then the record).
Bytes writeAnimNodeRecord(const SAnimNodeDesc& node);

// Bones of these names with these parents (earlier bones), each bone's last descendant
// worked out.
SSkeletonFileDesc skeletonOfBones(const std::vector<std::string>& names, const std::vector<int>& parents);
// Three bones "b0" to "b2" (the last two mirrored), two variables and a range, a library
// tree and animations using every node kind, with sound and effect events and ranges; the
// raw nodes play the file of that name: seeds and fixtures.
SSkeletonFileDesc everyNodeKindSkeletonFile(const std::string& animationFile);

// Node descriptions of each kind.
SAnimNodeDesc hierarchyNode(const std::string& name, const std::vector<SAnimNodeDesc>& nodes, int output);
SAnimNodeDesc rawNode(const std::string& name, const std::string& fileName);
SAnimNodeDesc nodeOfClass(const std::string& className, const std::string& name, const std::vector<int>& inputs);

/*
 * Serializes skeleton files and transition tables, and builds descriptions to feed them. A
 * skeleton file runs from the class list and dependencies through bones, ranges and variables to
 * two lists of node trees, the library and the animations. Each tree is written by putNodeRecord,
 * which calls itself for the children of a hierarchy node. A node's class name drives its record:
 * it gives the hash and version, unless overridden, and decides which extra fields close the
 * record.
 */
#include "tools/SkeletonWriter.h"

#include "core/CString.h"
#include "entity/EntityClassTypeRegistry.h"
#include "tools/MaterialWriter.h"

namespace {

// Parents given out of order may loop: the walk stops after as many steps as there are bones.
bool isBoneBelow(const std::vector<SSkeletonBoneDesc>& bones, int bone, int ancestor) {
  // A bone counts as below itself, since the first step compares bone with ancestor. The walk ends
  // with false at a parent outside the list, such as the root's -1.
  int at = bone;
  for (size_t steps = 0; steps <= bones.size() && at >= 0 && at < static_cast<int>(bones.size()); ++steps) {
    if (at == ancestor) return true;
    at = bones[static_cast<size_t>(at)].parent;
  }
  return false;
}

// Relies on a bone's descendants following it without a gap, because the scan stops at the first
// bone that is not below it. With parents -1, 0, 1, 0, bone 1 gives 2 and bone 0 gives 3; a bone
// with none below gives its own index.
int lastDescendantOf(const std::vector<SSkeletonBoneDesc>& bones, int bone) {
  int last = bone;
  for (int j = bone + 1; j < static_cast<int>(bones.size()) && isBoneBelow(bones, j, bone); ++j) last = j;
  return last;
}

// An override of 0 means none, so a hash of 0 cannot be forced.
uint32_t nodeClassHash(const SAnimNodeDesc& node) {
  return node.hashOverride ? node.hashOverride
                           : static_cast<uint32_t>(CEntityClassTypeRegistry::computeHash(node.className.c_str()));
}

void putNodeRecord(CBinaryWriter& out, const SAnimNodeDesc& node) {
  out.put32(nodeClassHash(node));
  out.put32(static_cast<uint32_t>(node.versionOverride >= 0 ? node.versionOverride
                                                            : skeletalBlendClassVersion(node.className)));
  out.putFixedText(node.name, 64);
  out.putFixedText(node.fileName, 128);
  out.putFloat(node.fps);
  out.put32(static_cast<uint32_t>(node.frameCount));
  out.putFloat(node.entryTween);
  out.putFloat(node.exitTween);
  out.putFloat(node.entryFrame);
  out.put32(static_cast<uint32_t>(node.nextAnimation));
  out.put32(node.flags);
  out.put32(static_cast<uint32_t>(node.sounds.size()));
  for (const SAnimSoundEventDesc& sound : node.sounds) {
    out.putFixedText(sound.name, 64);
    out.putFloat(sound.floatParam);
    out.put32(static_cast<uint32_t>(sound.bone));
    out.putFixedText(sound.tag, 24);
    out.put32(static_cast<uint32_t>(sound.intParam));
  }
  out.put32(static_cast<uint32_t>(node.effects.size()));
  for (const SAnimEffectEventDesc& effect : node.effects) {
    out.putFixedText(effect.name, 44);
    out.putFloat(effect.floatParam);
    out.put32(static_cast<uint32_t>(effect.bone));
    out.putFixedText(effect.tag, 28);
  }
  out.put32(static_cast<uint32_t>(node.events.size()));
  for (const SAnimEventDesc& event : node.events) {
    out.put16(static_cast<uint16_t>(event.frame));
    out.put16(static_cast<uint16_t>(event.kind));
    out.put32(static_cast<uint32_t>(event.index));
    out.putBytes(writeUserData(event.userData));
  }
  out.put32(static_cast<uint32_t>(node.ranges.size()));
  for (const SAnimRangeDesc& range : node.ranges) {
    out.put32(static_cast<uint32_t>(range.id));
    out.putFloat(range.start);
    out.putFloat(range.end);
    out.putBytes(writeUserData(range.userData));
  }
  out.put32(static_cast<uint32_t>(node.inputs.size()));
  for (int input : node.inputs) out.put32(static_cast<uint32_t>(input));
  out.put32(static_cast<uint32_t>(node.variables.size()));
  for (int variable : node.variables) out.put32(static_cast<uint32_t>(variable));
  // The tail is chosen by className alone, so a node with an overridden hash or version still gets
  // the tail of its named class. Classes other than these two end after the variables.
  if (node.className == "CSkeletalAnimationLayer") out.put32(node.layerType);
  if (node.className != "CSkeletalAnimationHierarchyOutput") return;
  out.put32(static_cast<uint32_t>(node.nodes.size()));
  for (const SAnimNodeDesc& child : node.nodes) {
    // The child's hash goes out twice, here and as the first word of its own record, so a reader
    // can pick the class before it reads the record. Top-level trees in writeSkeletonFile have no
    // such extra word.
    out.put32(nodeClassHash(child));
    putNodeRecord(out, child);
  }
  out.put32(static_cast<uint32_t>(node.output));
}

void putTransitionCell(CBinaryWriter& out, const STransitionCellDesc& cell) {
  out.putFixedText(cell.name, 128);
  out.putFloat(cell.a);
  out.putFloat(cell.b);
}

}  // namespace

std::vector<std::pair<std::string, int>> skeletalBlendClassTable() {
  return {{"CSkeletalAnimation", 3},
          {"CSkeletalAnimationHierarchyOutput", 1},
          {"CSkeletalAnimationOutput", 1},
          {"CSkeletalAnimationRaw", 1},
          {"CSkeletalAnimationCrossfade", 1},
          {"CSkeletalAnimationLayer", 2},
          {"CSkeletalAnimationSingleFrame", 1},
          {"CSkeletalAnimationLibraryOutput", 1},
          {"CSkeletalAnimationInstance", 1},
          {"CSkeletalAnimationHierarchyInstance", 1}};
}

// A class that the table does not list gets version 1.
int skeletalBlendClassVersion(const std::string& className) {
  for (const auto& entry : skeletalBlendClassTable())
    if (entry.first == className) return entry.second;
  return 1;
}

Bytes writeAnimNodeRecord(const SAnimNodeDesc& node) {
  CBinaryWriter out;
  putNodeRecord(out, node);
  return out.bytes();
}

Bytes writeSkeletonFile(const SSkeletonFileDesc& desc) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.version));
  // An empty list stands for the whole built-in table. A list given here changes only the file's
  // class list: node records still take their versions from the built-in table, so a matching
  // change there needs versionOverride.
  const std::vector<std::pair<std::string, int>> classes = desc.classes.empty() ? skeletalBlendClassTable() : desc.classes;
  out.put32(static_cast<uint32_t>(desc.classCountOverride >= 0 ? desc.classCountOverride
                                                               : static_cast<int64_t>(classes.size())));
  for (const auto& entry : classes) {
    out.put32(static_cast<uint32_t>(CEntityClassTypeRegistry::computeHash(entry.first.c_str())));
    out.put32(static_cast<uint32_t>(entry.second));
  }
  writeDependencyList(out, desc.dependencies);
  out.put32(static_cast<uint32_t>(desc.boneCountOverride >= 0 ? desc.boneCountOverride
                                                              : static_cast<int64_t>(desc.bones.size())));
  for (size_t i = 0; i < desc.bones.size(); ++i) {
    const SSkeletonBoneDesc& bone = desc.bones[i];
    out.putFixedText(bone.name, 24);
    // The hash is taken from the bone's name string, not from the 24-byte field, and ignores case.
    out.put32(computeStringHashIgnoreCase(bone.name.c_str(), 0));
    out.put32(static_cast<uint32_t>(bone.parent));
    out.put32(static_cast<uint32_t>(bone.mirror));
    for (float value : bone.axis) out.putFloat(value);
    const int last = bone.lastDescendant >= 0 ? bone.lastDescendant : lastDescendantOf(desc.bones, static_cast<int>(i));
    out.put32(static_cast<uint32_t>(last));
  }
  out.put32(static_cast<uint32_t>(desc.ranges.size()));
  for (const SSkeletonRangeDesc& range : desc.ranges) {
    out.putFixedText(range.name, 32);
    out.put32(static_cast<uint32_t>(range.id));
  }
  out.put32(static_cast<uint32_t>(desc.variables.size()));
  for (const SSkeletonVariableDesc& variable : desc.variables) {
    out.putFixedText(variable.name, 24);
    out.putFloat(variable.defaultValue);
    out.putFloat(variable.minimum);
    out.putFloat(variable.maximum);
  }
  out.put32(static_cast<uint32_t>(desc.headBone));
  out.put32(static_cast<uint32_t>(desc.leftEyeBone));
  out.put32(static_cast<uint32_t>(desc.rightEyeBone));
  // Both lists share one form, a count and then the records, with the library first.
  for (const std::vector<SAnimNodeDesc>* trees : {&desc.library, &desc.animations}) {
    out.put32(static_cast<uint32_t>(trees->size()));
    for (const SAnimNodeDesc& tree : *trees) putNodeRecord(out, tree);
  }
  return out.bytes();
}

SPackageWriterChunk skeletonChunk(const std::string& name, const SSkeletonFileDesc& desc) {
  return {"_skl", name, writeSkeletonFile(desc)};
}

// Only the number of rows is stored, not the cells per row, so a reader has to know the width some
// other way. A cell takes 136 bytes; two rows of a head and two cells make 8 + 6 * 136 = 824
// bytes.
Bytes writeTransitionTable(const STransitionTableDesc& desc) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.version));
  out.put32(static_cast<uint32_t>(desc.rows.size()));
  for (const STransitionRowDesc& row : desc.rows) {
    putTransitionCell(out, row.head);
    for (const STransitionCellDesc& cell : row.cells) putTransitionCell(out, cell);
  }
  return out.bytes();
}

// Bones without an entry in parents become roots with parent -1; surplus parents are ignored.
SSkeletonFileDesc skeletonOfBones(const std::vector<std::string>& names, const std::vector<int>& parents) {
  SSkeletonFileDesc desc;
  for (size_t i = 0; i < names.size(); ++i) {
    SSkeletonBoneDesc bone;
    bone.name = names[i];
    bone.parent = i < parents.size() ? parents[i] : -1;
    desc.bones.push_back(bone);
  }
  return desc;
}

SAnimNodeDesc hierarchyNode(const std::string& name, const std::vector<SAnimNodeDesc>& nodes, int output) {
  SAnimNodeDesc node = nodeOfClass("CSkeletalAnimationHierarchyOutput", name, {});
  node.nodes = nodes;
  node.output = output;
  return node;
}

SAnimNodeDesc rawNode(const std::string& name, const std::string& fileName) {
  SAnimNodeDesc node = nodeOfClass("CSkeletalAnimationRaw", name, {});
  node.fileName = fileName;
  return node;
}

SAnimNodeDesc nodeOfClass(const std::string& className, const std::string& name, const std::vector<int>& inputs) {
  SAnimNodeDesc node;
  node.className = className;
  node.name = name;
  node.inputs = inputs;
  return node;
}

// A small skeleton whose trees use each class of skeletalBlendClassTable except
// CSkeletalAnimation, with sounds, effects, events, ranges and user data on one raw node.
SSkeletonFileDesc everyNodeKindSkeletonFile(const std::string& animationFile) {
  // The last descendants come out as 2, 1 and 2: both other bones lie below b0, and neither of
  // them has any below it.
  SSkeletonFileDesc desc = skeletonOfBones({"b0", "b1", "b2"}, {-1, 0, 0});
  desc.bones[1].mirror = 2;
  desc.bones[2].mirror = 1;
  desc.dependencies = {"every.ma"};
  desc.ranges = {{"strike", 3}};
  desc.variables = {{"speed", 0.5f, 0.0f, 1.0f}, {"lean", 0.0f, -1.0f, 1.0f}};
  desc.headBone = 0;
  SAnimNodeDesc raw = rawNode("raw", animationFile);
  raw.sounds = {{"step", 1.0f, 1, "", 2}};
  raw.effects = {{"dust", 0.5f, -1, "hand"}};
  raw.events = {{2, 1, 0, {userDataInt("foot", 1)}}, {4, 2, 0, {}}, {6, 7, 0, {userDataText("say", "hup")}}};
  raw.ranges = {{3, 1.0f, 4.0f, {userDataFloat("speed", 2.0f)}}};
  SAnimNodeDesc mirrored = rawNode("mirrored", animationFile);
  mirrored.flags = 0x01 | 0x02;
  SAnimNodeDesc fade = nodeOfClass("CSkeletalAnimationCrossfade", "fade", {0, 1});
  fade.variables = {0};
  SAnimNodeDesc layer = nodeOfClass("CSkeletalAnimationLayer", "layer", {2, 0, 1});
  layer.layerType = 1;
  layer.variables = {1};
  SAnimNodeDesc frame = nodeOfClass("CSkeletalAnimationSingleFrame", "frame", {3});
  frame.variables = {1};
  // Inputs are positions in this list, so its order matters: fade (2) takes raw and mirrored,
  // layer (3) takes 2, 0 and 1, frame (4) takes the layer, and "out" (5) takes the frame and is
  // the tree's output.
  desc.library = {hierarchyNode("moves", {raw, mirrored, fade, layer, frame,
                                          nodeOfClass("CSkeletalAnimationLibraryOutput", "out", {4})}, 5)};
  SAnimNodeDesc held = nodeOfClass("CSkeletalAnimationOutput", "held", {0});
  held.flags = 0x20;
  held.exitTween = -1.0f;
  // These trees cover an empty hierarchy with output -1, a library instance feeding "held", a
  // hierarchy instance and a lone raw node. The name "moves" is shared by the library tree, the
  // second animation and the two instance nodes, so renaming one means renaming the others.
  desc.animations = {hierarchyNode("rest", {}, -1),
                     hierarchyNode("moves", {nodeOfClass("CSkeletalAnimationInstance", "moves", {}), held}, 1),
                     hierarchyNode("again", {nodeOfClass("CSkeletalAnimationHierarchyInstance", "moves", {})}, 0),
                     hierarchyNode("plain", {rawNode("plain", animationFile)}, 0)};
  return desc;
}

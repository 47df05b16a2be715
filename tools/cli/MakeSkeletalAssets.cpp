// Makes the skeletons, transition tables and animation files of a disc from their
// descriptions:
//   make_skeletal_assets <disc folder>
// Every "<name>.skb.txt" becomes "<name>.skb" beside it (and "<name>.atb" when it has
// transitions), every "<name>.ani.txt" "<name>.ani"; the descriptions leave the disc.
// "#" starts a comment; each other line is a keyword and its words, options as name=value.
//   skeleton:  bone <name> [<parent>] [mirror=<bone>] [axis=<9 numbers, by rows>] (the bone's
//              fixed frame; the identity when not given) | head <bone> | eyes <left> <right> |
//              variable <name> <default> <minimum> <maximum> | range <name> <id> |
//              library <tree> [options] | animation <tree> [options]  (a tree: the nodes and
//              output that follow; its options as a node's)
//              node <kind> <name> [file=<animation file>] [inputs=<node>,<node>..]
//                   [variable=<variable>] [flags=<n>] [layer=<n>] [frames=<n>] [exit=<seconds>]
//                   [enter=<seconds>] [next=<n>]
//                (kinds: raw crossfade layer singleframe output libraryoutput instance
//                 hierarchyinstance)
//              span <range> <start> <end> | signal <frame> <id>  (on the tree: the
//                animation's ranges by the skeleton's range names, and its signals) |
//              output <node> | sound <frame> <event> [bone=<bone>] [tag=<tag>] |
//              effect <frame> <effect> [bone=<bone>] [tag=<tag>]  (on the last node, or the
//              tree before its first node) | transition <row> <a> <b> | cell <column> <a> <b>
//   animation: the readable animation of tools/AnimationDescription.h.
//   model:     skeleton <name> | material [name] (the named material, or
//              one plain material embedded) | offset <x y z> (the next bone's
//              offset from its parent) | part <name> <bone> <min x y z> <max x y z> (the box in
//              the bone's frame) | tag <name> <bone or -> <x y z> [heading [pitch]] (degrees) |
//              palette <bone>... |
//              lod <threshold> [disabled] | packet <palette> <part>,<part>.. [hiding=<part>,..]
//              (in the last lod) | box <palette slot> <min x y z> <max x y z> (body space, home
//              pose; to the last packet)
// Every "<name>.bfm.txt" becomes "<name>.bfm".
//   character info: name <name> | variant <name> <model> | part <name> shown|hidden |
//              material <material> <replaced material> | rule <kind> <reference part or
//              -1> <part>,<part>..  (parts, materials and rules to the last variant)
// Every "<name>.cib.txt" becomes "<name>.cib".
//   cinematic: the readable cinematic of tools/CinematWriter.h (rate, frames, element, part,
//              focal, key). Every "<name>.cinemat.txt" becomes "<name>.cinemat".
#include "tools/AnimationDescription.h"
#include "tools/AnimationFileWriter.h"
#include "tools/CharacterInfoWriter.h"
#include "tools/CinematWriter.h"
#include "tools/DeformableModelWriter.h"
#include "tools/DescriptionFile.h"
#include "tools/SkeletonWriter.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {


const std::map<std::string, std::string> kNodeClasses = {
    {"raw", "CSkeletalAnimationRaw"},
    {"crossfade", "CSkeletalAnimationCrossfade"},
    {"layer", "CSkeletalAnimationLayer"},
    {"singleframe", "CSkeletalAnimationSingleFrame"},
    {"output", "CSkeletalAnimationOutput"},
    {"libraryoutput", "CSkeletalAnimationLibraryOutput"},
    {"instance", "CSkeletalAnimationInstance"},
    {"hierarchyinstance", "CSkeletalAnimationHierarchyInstance"}};

// The options after a line's fixed words.
std::map<std::string, std::string> readOptions(std::istringstream& words) {
  std::map<std::string, std::string> options;
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals != std::string::npos) options[word.substr(0, equals)] = word.substr(equals + 1);
  }
  return options;
}

int indexOf(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

struct SSkeletonDescription {
  SSkeletonFileDesc file;
  STransitionTableDesc table;
  std::vector<std::string> boneNames;
  std::vector<std::string> variableNames;
  SAnimNodeDesc* tree = nullptr;
  std::vector<std::string> nodeNames;

  // The node events go on: the last node, or the tree before its first node.
  SAnimNodeDesc* eventTarget() { return tree && !tree->nodes.empty() ? &tree->nodes.back() : tree; }

  bool readBone(std::istringstream& words) {
    SSkeletonBoneDesc bone;
    if (!(words >> bone.name)) return false;
    const int index = static_cast<int>(file.bones.size());
    std::string word;
    while (words >> word) {
      const size_t equals = word.find('=');
      if (equals == std::string::npos) {
        bone.parent = indexOf(boneNames, word);
        if (bone.parent < 0) return false;
      } else if (word.substr(0, equals) == "mirror") {
        mirrors.push_back({index, word.substr(equals + 1)});
      } else if (word.substr(0, equals) == "axis") {
        std::istringstream values(word.substr(equals + 1));
        std::string value;
        int n = 0;
        for (; n < 9 && std::getline(values, value, ','); ++n) bone.axis[n] = std::strtof(value.c_str(), nullptr);
        if (n != 9 || std::getline(values, value, ',')) return false;
      } else {
        return false;
      }
    }
    file.bones.push_back(bone);
    boneNames.push_back(bone.name);
    return true;
  }

  // One name=value option of a node or tree line.
  bool applyOption(SAnimNodeDesc& node, const std::string& name, const std::string& value) {
    if (name == "file") {
      node.fileName = value;
    } else if (name == "inputs") {
      std::istringstream inputs(value);
      std::string input;
      while (std::getline(inputs, input, ',')) {
        node.inputs.push_back(indexOf(nodeNames, input));
        if (node.inputs.back() < 0) return false;
      }
    } else if (name == "variable") {
      node.variables = {indexOf(variableNames, value)};
      if (node.variables[0] < 0) return false;
    } else if (name == "flags") {
      node.flags = static_cast<uint32_t>(std::stoul(value));
    } else if (name == "layer") {
      node.layerType = static_cast<uint32_t>(std::stoul(value));
    } else if (name == "frames") {
      node.frameCount = std::stoi(value);
    } else if (name == "next") {
      node.nextAnimation = std::stoi(value);
    } else if (name == "exit" || name == "enter") {
      (name == "exit" ? node.exitTween : node.entryTween) = std::stof(value);
    } else {
      return false;
    }
    return true;
  }

  bool applyOptions(SAnimNodeDesc& node, std::istringstream& words) {
    for (const auto& option : readOptions(words))
      if (!applyOption(node, option.first, option.second)) return false;
    return true;
  }

  bool readNode(std::istringstream& words) {
    std::string kind;
    SAnimNodeDesc node;
    if (!tree || !(words >> kind >> node.name) || !kNodeClasses.count(kind)) return false;
    node.className = kNodeClasses.at(kind);
    if (!applyOptions(node, words)) return false;
    tree->nodes.push_back(node);
    nodeNames.push_back(node.name);
    return true;
  }

  bool readEvent(std::istringstream& words, int kind) {
    SAnimNodeDesc* target = eventTarget();
    SAnimEventDesc event;
    std::string name;
    if (!target || !(words >> event.frame >> name)) return false;
    const std::map<std::string, std::string> options = readOptions(words);
    const int bone = options.count("bone") ? indexOf(boneNames, options.at("bone")) : -1;
    const std::string tag = options.count("tag") ? options.at("tag") : "";
    event.kind = kind;
    if (kind == 1) {
      event.index = static_cast<int>(target->sounds.size());
      target->sounds.push_back({name, 0.0f, bone, tag, 0});
    } else {
      event.index = static_cast<int>(target->effects.size());
      target->effects.push_back({name, 0.0f, bone, tag});
    }
    target->events.push_back(event);
    return true;
  }

  // A range of the animation, named as the skeleton declared it.
  bool readSpan(std::istringstream& words) {
    std::string name;
    SAnimRangeDesc range;
    if (!tree || !(words >> name >> range.start >> range.end) || range.end < range.start) return false;
    for (const SSkeletonRangeDesc& known : file.ranges)
      if (known.name == name) range.id = known.id;
    return range.id != 0 && (tree->ranges.push_back(range), true);
  }

  bool readLine(std::istringstream& words, const std::string& keyword) {
    if (keyword == "bone") return readBone(words);
    if (keyword == "head") return readBoneName(words, file.headBone);
    if (keyword == "eyes") return readBoneName(words, file.leftEyeBone) && readBoneName(words, file.rightEyeBone);
    if (keyword == "variable") {
      SSkeletonVariableDesc variable;
      if (!(words >> variable.name >> variable.defaultValue >> variable.minimum >> variable.maximum)) return false;
      file.variables.push_back(variable);
      variableNames.push_back(variable.name);
      return true;
    }
    if (keyword == "range") {
      SSkeletonRangeDesc range;
      return words >> range.name >> range.id && (file.ranges.push_back(range), true);
    }
    if (keyword == "library" || keyword == "animation") {
      std::string name;
      if (!(words >> name)) return false;
      std::vector<SAnimNodeDesc>& trees = keyword == "library" ? file.library : file.animations;
      trees.push_back(hierarchyNode(name, {}, -1));
      tree = &trees.back();
      nodeNames.clear();
      return applyOptions(*tree, words);
    }
    if (keyword == "node") return readNode(words);
    if (keyword == "output") {
      std::string name;
      return tree && words >> name && (tree->output = indexOf(nodeNames, name)) >= 0;
    }
    if (keyword == "sound" || keyword == "effect") return readEvent(words, keyword == "sound" ? 1 : 2);
    if (keyword == "span") return readSpan(words);
    if (keyword == "signal") {
      SAnimEventDesc signal;
      return tree && words >> signal.frame >> signal.index && (tree->events.push_back(signal), true);
    }
    if (keyword == "transition" || keyword == "cell") {
      STransitionCellDesc cell;
      if (!(words >> cell.name >> cell.a >> cell.b)) return false;
      if (keyword == "transition") {
        table.rows.push_back({cell, {}});
        return true;
      }
      return !table.rows.empty() && (table.rows.back().cells.push_back(cell), true);
    }
    return false;
  }

  bool readBoneName(std::istringstream& words, int& bone) {
    std::string name;
    return words >> name && (bone = indexOf(boneNames, name)) >= 0;
  }

  // Mirrors may name bones that come later: they are bound once every bone is known.
  bool finish() {
    for (const auto& mirror : mirrors) {
      file.bones[static_cast<size_t>(mirror.first)].mirror = indexOf(boneNames, mirror.second);
      if (file.bones[static_cast<size_t>(mirror.first)].mirror < 0) return false;
    }
    for (const STransitionRowDesc& row : table.rows)
      if (row.cells.size() != table.rows.size()) return false;
    return true;
  }

  std::vector<std::pair<int, std::string>> mirrors;
};

// The parts of a list "a,b,c" as numbers.
bool readIndexList(const std::string& text, std::vector<int16_t>& out) {
  std::istringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    try {
      out.push_back(static_cast<int16_t>(std::stoi(item)));
    } catch (...) {
      return false;
    }
  }
  return !out.empty();
}

struct SModelDescription {
  SDeformableModelDesc file;

  template <size_t N>
  static bool readFloats(std::istringstream& words, std::array<float, N>& out) {
    for (float& value : out)
      if (!(words >> value)) return false;
    return true;
  }

  bool readPacket(std::istringstream& words) {
    SBonePacketWriterDesc packet;
    std::string parts;
    packet.parts.clear();
    packet.boxes.clear();
    if (file.lods.empty() || !(words >> packet.paletteIndex >> parts) || !readIndexList(parts, packet.parts)) return false;
    const std::map<std::string, std::string> options = readOptions(words);
    const auto hiding = options.find("hiding");
    if (hiding != options.end() && !readIndexList(hiding->second, packet.hidingParts)) return false;
    file.lods.back().packets.push_back(packet);
    return true;
  }

  bool readLine(std::istringstream& words, const std::string& keyword) {
    if (keyword == "skeleton") return static_cast<bool>(words >> file.skeletonName);
    if (keyword == "material") {
      // A name loads that material; none embeds a plain one.
      std::string name;
      words >> name;
      file.materials.push_back(plainModelMaterial(name));
      return true;
    }
    if (keyword == "offset") {
      std::array<float, 3> offset;
      return readFloats(words, offset) && (file.boneOffsets.push_back(offset), true);
    }
    if (keyword == "part") {
      SDeformableModelPartDesc part;
      return words >> part.name >> part.bone && readFloats(words, part.box) && (file.parts.push_back(part), true);
    }
    if (keyword == "tag") {
      SDeformableModelTagDesc tag;
      std::string bone;
      std::array<float, 3> at;
      if (!(words >> tag.name >> bone) || !readFloats(words, at)) return false;
      for (int i = 0; i < 3; ++i) tag.tagToBone[12 + i] = at[i];
      // An optional heading in degrees turns the tag about the bone's up axis (a shield
      // hung flat across the back), then an optional pitch tips its forward axis down (a
      // gun's muzzle looking along a barrel that runs down the bone's -y).
      float heading = 0.0f;
      float pitch = 0.0f;
      if (words >> heading) {
        words >> pitch;
        const float h = heading * 3.14159265f / 180.0f;
        const float p = pitch * 3.14159265f / 180.0f;
        const float ch = std::cos(h), sh = std::sin(h), cp = std::cos(p), sp = std::sin(p);
        // The rows are the tag's axes in the bone's frame.
        const float rows[9] = {ch, 0.0f, -sh, sh * sp, cp, ch * sp, sh * cp, -sp, ch * cp};
        for (int i = 0; i < 9; ++i) tag.tagToBone[(i / 3) * 4 + i % 3] = rows[i];
      }
      tag.bone = bone == "-" ? -1 : std::atoi(bone.c_str());
      file.tags.push_back(tag);
      return true;
    }
    if (keyword == "palette") {
      std::vector<int> bones;
      int bone = 0;
      while (words >> bone) bones.push_back(bone);
      return !bones.empty() && (file.palettes.push_back(bones), true);
    }
    if (keyword == "lod") {
      SDeformableModelLodDesc lod;
      std::string disabled;
      if (!(words >> lod.threshold)) return false;
      lod.disabled = (words >> disabled) && disabled == "disabled";
      file.lods.push_back(lod);
      return true;
    }
    if (keyword == "packet") return readPacket(words);
    if (keyword == "box") {
      SSkinnedBoxDesc box;
      if (file.lods.empty() || file.lods.back().packets.empty() || !(words >> box.paletteSlot) ||
          !readFloats(words, box.box))
        return false;
      file.lods.back().packets.back().boxes.push_back(box);
      return true;
    }
    return false;
  }
};

bool makeModel(const std::filesystem::path& description, const std::filesystem::path& out) {
  SModelDescription model;
  return readDescriptionLines(description,
                              [&](std::istringstream& words, const std::string& keyword) {
                                return model.readLine(words, keyword);
                              }) &&
         writeDescribedFile(out, writeDeformableModel(model.file));
}

bool makeSkeleton(const std::filesystem::path& description, const std::filesystem::path& out) {
  SSkeletonDescription skeleton;
  if (!readDescriptionLines(description, [&](std::istringstream& words, const std::string& keyword) {
        return skeleton.readLine(words, keyword);
      }))
    return false;
  if (!skeleton.finish()) {
    fprintf(stderr, "%s: a mirror bone or the transition table does not fit\n", description.string().c_str());
    return false;
  }
  if (!writeDescribedFile(out, writeSkeletonFile(skeleton.file))) return false;
  if (skeleton.table.rows.empty()) return true;
  std::filesystem::path table = out;
  return writeDescribedFile(table.replace_extension(".atb"), writeTransitionTable(skeleton.table));
}

bool makeCharacterInfo(const std::filesystem::path& description, const std::filesystem::path& out) {
  SCharacterInfoDesc info;
  return readCharacterInfoDescription(description, info) && writeDescribedFile(out, writeCharacterInfo(info));
}

bool makeCinemat(const std::filesystem::path& description, const std::filesystem::path& out) {
  SCinematFileDesc cinemat;
  return readCinematDescription(description, cinemat) && writeDescribedFile(out, writeCinematFile(cinemat));
}

bool makeAnimation(const std::filesystem::path& description, const std::filesystem::path& out) {
  SAnimationFileDesc animation;
  std::string error;
  if (!readAnimationDescription(description, animation, error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return writeDescribedFile(out, writeAnimationFile(animation));
}

}  // namespace

int main(int argc, char** argv) {
  return makeDescribedFiles(argc, argv, {".skb.txt", ".ani.txt", ".bfm.txt", ".cib.txt", ".cinemat.txt"},
                            [](const std::filesystem::path& description, const std::filesystem::path& out) {
                              const std::string name = description.filename().string();
                              if (hasSuffix(name, ".skb.txt")) return makeSkeleton(description, out);
                              if (hasSuffix(name, ".bfm.txt")) return makeModel(description, out);
                              if (hasSuffix(name, ".cib.txt")) return makeCharacterInfo(description, out);
                              if (hasSuffix(name, ".cinemat.txt")) return makeCinemat(description, out);
                              return makeAnimation(description, out);
                            });
}

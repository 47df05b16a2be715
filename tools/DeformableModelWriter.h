// Writes skinned models (".bfm" files, "_dfm" chunks holding a whole file and "sdfm"
// chunks holding its header part).
//
// A model: four version words (model 23, material, render packet 9, bone packet 6), the
// asset build dependency list, seven counts (LODs, parts, bones, materials, tags, bone
// palettes, morph names), 200 part flags, each LOD's threshold and disabled flag, the
// skeleton name (128 bytes), the parts (30-byte name, bone, box: 58 bytes), the tags
// (24-byte name, bone, sixteen floats: 92 bytes), the material references, per bone its
// offset, a box, a value and a child, the palettes (a count and bones), the morph names
// (64 bytes), then per LOD its packet count and bone packet headers (version, material,
// palette, parts, hiding parts, render packet header), zero padding to 16 bytes, and
// every packet's data block.
//
// Packet blocks hold skinned boxes: eight corners each, twelve triangles, every corner
// bound to one palette slot with full weight, corners given in body space at the home pose.
#pragma once
#include "tools/ModelWriter.h"
#include "tools/PackageWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SSkinnedBoxDesc {
  std::array<float, 6> box = {{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}};
  int paletteSlot = 0;
};

struct SBonePacketWriterDesc {
  int version = 6;
  int materialIndex = 0;
  int paletteIndex = 0;
  std::vector<int16_t> parts = {0};
  std::vector<int16_t> hidingParts;
  int renderPacketVersion = 9;
  int dataLengthOverride = -1;  // written instead of the block's length when 0 or more
  std::vector<SSkinnedBoxDesc> boxes = {SSkinnedBoxDesc()};
};

struct SDeformableModelPartDesc {
  std::string name;
  int bone = 0;
  std::array<float, 6> box = {{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}};
};

struct SDeformableModelTagDesc {
  std::string name;
  int bone = -1;
  std::array<float, 16> tagToBone = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};

struct SDeformableModelLodDesc {
  int threshold = 100;
  int disabled = 0;
  std::vector<SBonePacketWriterDesc> packets;
};

struct SDeformableModelDesc {
  std::array<uint32_t, 4> versions = {{23, 0x0006001A, 9, 6}};
  std::vector<std::string> dependencies;
  std::string skeletonName;
  std::vector<SDeformableModelPartDesc> parts;
  std::vector<int32_t> partFlags;  // 200 written; missing entries are 1
  std::vector<SDeformableModelTagDesc> tags;
  std::vector<SModelMaterialRef> materials;
  std::vector<std::array<float, 3>> boneOffsets;  // one per bone
  std::vector<int32_t> orientChildren;             // the child orienting each bone; missing: -1
  std::vector<std::vector<int>> palettes;
  std::vector<std::string> morphNames;
  std::vector<SDeformableModelLodDesc> lods;
  // Counts written in place of the real ones, in file order (LODs, parts, bones,
  // materials, tags, palettes, morph names).
  static constexpr int kRealCount = -0x7FFFFFFF;
  std::array<int, 7> countOverrides = {{kRealCount, kRealCount, kRealCount, kRealCount, kRealCount, kRealCount,
                                        kRealCount}};
};

// A skinned packet block of the boxes (big-endian, as the graphics processor reads it).
Bytes writeSkinnedBoxBlock(const std::vector<SSkinnedBoxDesc>& boxes);
Bytes writeDeformableModel(const SDeformableModelDesc& model);
// Everything up to and including the padding: an "sdfm" chunk's bytes.
Bytes writeDeformableModelHeader(const SDeformableModelDesc& model);
SPackageWriterChunk deformableModelChunk(const std::string& name, const SDeformableModelDesc& model);
SPackageWriterChunk deformableModelHeaderChunk(const std::string& name, const SDeformableModelDesc& model);
// A model of no geometry on a skeleton: its bone offsets, no LOD, material or part.
SDeformableModelDesc boneOffsetsModel(const std::string& skeletonName, const std::vector<std::array<float, 3>>& offsets);
// A material by name, or (empty name) one embedded plain material: no texture, opaque.
SModelMaterialRef plainModelMaterial(const std::string& name);
// A small figure on the skeleton "figure.skl" (bones root, spine on root, arm on spine, leg
// on root): one plain material, each bone's home offset, parts "torso", "arm" and "leg" on
// bones 1 to 3, the tag "grip" on the arm, palettes (0: every bone; 1: the arm alone in
// slot 0) and one LOD of one packet over every part.
SDeformableModelDesc figureDeformableModelFile();
// Fuzz seeds and fixtures: the figure, the figure in three levels with hiding parts and
// morph names, and a model of bone offsets alone.
std::vector<std::pair<std::string, Bytes>> deformableModelSeeds();

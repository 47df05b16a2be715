// Writes ".cib" character info files ("data" folder, "_cib" package chunks): version 15,
// the variant version 12, the asset build dependency list, the name (80 bytes), the
// variant count and the variant records (version 12, four counts, the parts, the model and
// variant names, the cloth flag, four voice strings, the materials and decals, the part
// rules); strings are zero-terminated.
#pragma once
#include "tools/BinaryWriter.h"
#include "tools/PackageWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct SCharacterPartDesc {
  uint32_t flags = 3;  // defined and shown
  uint32_t value = 0;
  int parent = -1;
  int fxType = 0;
  int bleedType = 0;
  std::string name;
};

struct SCharacterMaterialDesc {
  std::string material;
  std::string replaces;
};

struct SCharacterRuleDesc {
  int kind = 1;
  std::vector<int16_t> parts;
  int16_t referencePart = -1;
};

struct SCharacterVariantDesc {
  int version = 12;
  std::string modelName;
  std::string name;
  std::vector<SCharacterPartDesc> parts;
  uint32_t clothFlag = 0;
  std::string voice, voice2, voiceBone, lipSync;
  std::vector<SCharacterMaterialDesc> materials, decals;
  std::vector<SCharacterRuleDesc> rules;
};

struct SCharacterInfoDesc {
  int version = 15;
  int variantVersion = 12;
  std::vector<std::string> dependencies;
  std::string name;
  std::vector<SCharacterVariantDesc> variants;
};

Bytes writeCharacterInfo(const SCharacterInfoDesc& desc);
// One variant record as it stands inside a ".cib" file.
Bytes writeCharacterVariant(const SCharacterVariantDesc& variant);
SPackageWriterChunk characterInfoChunk(const std::string& name, const SCharacterInfoDesc& desc);
// A variant with every field in use: parts "body", "head" (on the body, effect type 2,
// bleed type 3) and a shown but undefined "cape"; the voice strings and the cloth flag; the
// material "skin_red" replacing "skin", an empty replacement of "eyes", the decal "scar"
// on "face"; one rule of kind 1.
SCharacterVariantDesc dressedCharacterVariant();
// The keeper: one variant on "keeper.bfm" with three parts and rules of kinds 1 to 4.
SCharacterInfoDesc keeperCharacterInfo();
// Reads a readable character info (one keyword a line, "#" comments):
//   name <name>
//   variant <name> <model>
//   part <name> shown|hidden                            (to the last variant)
//   material <material> <material it replaces>          (to the last variant)
//   rule <kind> <reference part> <part>,<part>..        (to the last variant)
// False, with the line on stderr, for a line it does not know.
bool readCharacterInfoDescription(const std::filesystem::path& path, SCharacterInfoDesc& info);

// Writes ".phys2b" physics definition files: the three versions, the asset build
// dependency list, the model names, the gib sets, the definition records (in file order:
// the last record written becomes definition 0), then the property records (the engine's
// common record followed by the game's).
#pragma once
#include "tools/BinaryWriter.h"
#include "tools/GeomInfoWriter.h"

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct SPhysMassDesc {
  float mass = 1.0f;
  std::array<float, 3> centre = {{0.0f, 0.0f, 0.0f}};
  std::array<float, 3> inertia = {{1.0f, 1.0f, 1.0f}};  // the diagonal
};

struct SPhysComponentDesc {
  int kind = 0;
  std::string subDefinition;  // empty: none
  int flags = 0;
  float hitPoints = 10.0f;
  int componentPropertiesIndex = -1;
  int extraValue1 = -1;
  int extraValue2 = 1;
  int gibSetIndex = -1;
  std::vector<int> neighbours;
  int neighbourCountOverride = -1;  // written instead of the neighbour count when 0 or more
};

struct SPhysLogicalPartDesc {
  int kind = 0;
  int componentIndex = 0;
  int partValue = -1;
  SPhysMassDesc mass;
};

struct SPhysRenderPartDesc {
  int logicalPartIndex = 0;
  int modelIndex = 0;
  int modelPartIndex = 0;
};

struct SPhysCollisionPartDesc {
  int logicalPartIndex = 0;
  int modelIndex = -1;
  int collisionPartHandle = -1;
  SGeomInfoDesc geom;
};

struct SPhysDefinitionDesc {
  std::string name;
  int propertiesIndex = 0;
  std::vector<SPhysComponentDesc> components;
  std::vector<SPhysLogicalPartDesc> logicalParts;
  std::vector<SPhysRenderPartDesc> renderParts;
  std::vector<SPhysCollisionPartDesc> collisionParts;
  float defValue = 0.0f;
  SPhysMassDesc mass;
  int defValue2 = -1;
};

struct SPhysPropertiesDesc {
  // The common record.
  float baseValue1 = 0.0f;
  float gibChance = 0.0f;
  // soundName1, effectName1, soundName2 .. soundName6, effectName2, in file order.
  std::array<std::string, 8> names;
  float limitValue = 1e30f;
  float baseValue3 = 0.0f;
  float gravityScale = 1.0f;
  int propertyFlags = 10;
  float baseValue4 = 0.0f;
  std::string soundName7;
  std::string effectName3;
  // The game's record.
  float damageThreshold = 0.0f;
  float value2 = 0.0f;
  uint32_t flags = 1;
  std::string effectName1;
  float value4 = 0.0f;
  std::string name5;
  float value6 = -1.0f;
  std::array<float, 9> explosionValues = {};  // radii, four values, three more
  std::string effectName2, burnEffectName, explosionEffectName;
  std::array<float, 6> shakeValues = {};  // explosive value, shake strength .. speed
};

struct SPhysFileDesc {
  std::array<int, 3> versions = {{7, 4, 5}};
  std::vector<std::string> dependencies;
  std::vector<std::string> models;
  std::vector<std::vector<std::pair<int, int>>> gibSets;  // model index, part index
  std::vector<SPhysDefinitionDesc> records;                // file order
  std::vector<SPhysPropertiesDesc> properties;
};

Bytes writePhysicsDefFile(const SPhysFileDesc& desc);
// One property record alone (the common record, then the game's), as it lies in the file.
Bytes writePhysicsProperties(const SPhysPropertiesDesc& desc);
// One definition "crate" of one component, one logical part, a render part of model 0 and
// a box collision part, with one properties record and the model "crate".
SPhysFileDesc crateFileDesc();

// Reads a physics definition from its description (tools/DescriptionFile.h), one keyword a
// line; a definition's lines follow its "definition" line, and the last definition written
// is the file's definition 0:
//   model <name>                                   (the file's models, in order)
//   properties                                     (a property record with the defaults)
//   flags <hex>                                    (the last record's property flags)
//   definition <name> <property record index>
//   mass <mass>                                    (the definition's)
//   component <kind> <hit points> <sub-definition or -> [neighbour ...]
//   logical <kind> <component index> <mass>
//   render <logical part> <model index> <model part>
//   box <logical part> <size x y z> <offset x y z> (a box collision part)
// A definition's value is the sum of its components' hit points. False, with the line on
// stderr, for a line it does not know or cannot read.
bool readPhysicsDescription(const std::filesystem::path& path, SPhysFileDesc& desc);

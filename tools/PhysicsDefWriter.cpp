/*
 * Turns a physics description into the bytes of a definition file, and fills the same description
 * from text lines or with a ready-made crate. Writing goes from the file's outer lists down to the
 * parts of each definition, and the order of the put calls is the file layout. Reading is
 * stateful: a line that belongs to a definition or a property record changes the last one added,
 * so that one must already exist.
 */
#include "tools/PhysicsDefWriter.h"

#include "tools/DescriptionFile.h"
#include "tools/MaterialWriter.h"

#include <cstdlib>
#include <sstream>

namespace {

// Writes twenty floats: the mass, three zeros, the centre and a zero, then three rows of four. The
// rows hold the inertia on their diagonal and zero elsewhere, so {1, 2, 3} becomes 1 0 0 0, 0 2 0
// 0, 0 0 3 0.
void putPhysMass(CBinaryWriter& out, const SPhysMassDesc& mass) {
  out.putFloat(mass.mass);
  for (int i = 0; i < 3; ++i) out.putFloat(0.0f);
  for (float value : mass.centre) out.putFloat(value);
  out.putFloat(0.0f);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) out.putFloat(row == column ? mass.inertia[row] : 0.0f);
}

void putPhysDefinition(CBinaryWriter& out, const SPhysDefinitionDesc& def) {
  out.putString(def.name, 4);
  out.put32(static_cast<uint32_t>(def.propertiesIndex));
  out.put32(static_cast<uint32_t>(def.components.size()));
  for (const SPhysComponentDesc& c : def.components) {
    out.put32(static_cast<uint32_t>(c.kind));
    out.putString(c.subDefinition, 1);
    out.put32(static_cast<uint32_t>(c.flags));
    out.putFloat(c.hitPoints);
    out.put32(static_cast<uint32_t>(c.componentPropertiesIndex));
    out.put32(static_cast<uint32_t>(c.extraValue1));
    out.put32(static_cast<uint32_t>(c.extraValue2));
    out.put32(static_cast<uint32_t>(c.gibSetIndex));
    // The override replaces only the number, not the list: two neighbours with an override of 5
    // write 5 and then two indices, while -1 writes 2 and the same two.
    const int count = c.neighbourCountOverride >= 0 ? c.neighbourCountOverride : static_cast<int>(c.neighbours.size());
    out.put32(static_cast<uint32_t>(count));
    for (int neighbour : c.neighbours) out.put32(static_cast<uint32_t>(neighbour));
  }
  out.put32(static_cast<uint32_t>(def.logicalParts.size()));
  for (const SPhysLogicalPartDesc& p : def.logicalParts) {
    out.put32(static_cast<uint32_t>(p.kind));
    out.put32(static_cast<uint32_t>(p.componentIndex));
    out.put32(static_cast<uint32_t>(p.partValue));
    putPhysMass(out, p.mass);
  }
  out.put32(static_cast<uint32_t>(def.renderParts.size()));
  for (const SPhysRenderPartDesc& p : def.renderParts) {
    out.put32(static_cast<uint32_t>(p.logicalPartIndex));
    out.put32(static_cast<uint32_t>(p.modelIndex));
    out.put32(static_cast<uint32_t>(p.modelPartIndex));
  }
  out.put32(static_cast<uint32_t>(def.collisionParts.size()));
  for (const SPhysCollisionPartDesc& p : def.collisionParts) {
    out.put32(static_cast<uint32_t>(p.logicalPartIndex));
    out.put32(static_cast<uint32_t>(p.modelIndex));
    out.put32(static_cast<uint32_t>(p.collisionPartHandle));
    putGeomInfo(out, p.geom);
  }
  out.putFloat(def.defValue);
  putPhysMass(out, def.mass);
  out.put32(static_cast<uint32_t>(def.defValue2));
}

void putPhysProperties(CBinaryWriter& out, const SPhysPropertiesDesc& p) {
  out.putFloat(p.baseValue1);
  out.putFloat(p.gibChance);
  for (const std::string& name : p.names) out.putString(name, 4);
  out.putFloat(p.limitValue);
  out.putFloat(p.baseValue3);
  out.putFloat(p.gravityScale);
  out.put32(static_cast<uint32_t>(p.propertyFlags));
  out.putFloat(p.baseValue4);
  out.putString(p.soundName7, 4);
  out.putString(p.effectName3, 4);
  out.putFloat(p.damageThreshold);
  out.putFloat(p.value2);
  out.put32(p.flags);
  out.putString(p.effectName1, 4);
  out.putFloat(p.value4);
  out.putString(p.name5, 4);
  out.putFloat(p.value6);
  for (float value : p.explosionValues) out.putFloat(value);
  out.putString(p.effectName2, 4);
  out.putString(p.burnEffectName, 4);
  out.putString(p.explosionEffectName, 4);
  for (float value : p.shakeValues) out.putFloat(value);
}

}  // namespace

Bytes writePhysicsProperties(const SPhysPropertiesDesc& desc) {
  CBinaryWriter out;
  putPhysProperties(out, desc);
  return out.bytes();
}

Bytes writePhysicsDefFile(const SPhysFileDesc& desc) {
  CBinaryWriter out;
  for (int version : desc.versions) out.put32(static_cast<uint32_t>(version));
  writeDependencyList(out, desc.dependencies);
  out.put32(static_cast<uint32_t>(desc.models.size()));
  for (const std::string& model : desc.models) out.putString(model, 4);
  out.put32(static_cast<uint32_t>(desc.gibSets.size()));
  // Each set carries its own count ahead of its pairs, so an empty set still takes up a word and
  // the sets after it keep their index.
  for (const auto& gibs : desc.gibSets) {
    out.put32(static_cast<uint32_t>(gibs.size()));
    for (const auto& gib : gibs) {
      out.put32(static_cast<uint32_t>(gib.first));
      out.put32(static_cast<uint32_t>(gib.second));
    }
  }
  out.put32(static_cast<uint32_t>(desc.records.size()));
  for (const SPhysDefinitionDesc& def : desc.records) putPhysDefinition(out, def);
  out.put32(static_cast<uint32_t>(desc.properties.size()));
  for (const SPhysPropertiesDesc& p : desc.properties) putPhysProperties(out, p);
  return out.bytes();
}

// Only what differs from the defaults is set; resize(1) gives each list one default element. The
// component keeps 10 hit points but defValue stays 0, because the sum is made only when a
// description is read.
SPhysFileDesc crateFileDesc() {
  SPhysFileDesc desc;
  desc.models = {"crate"};
  SPhysDefinitionDesc crate;
  crate.name = "crate";
  crate.components.resize(1);
  crate.logicalParts.resize(1);
  crate.renderParts.resize(1);
  crate.collisionParts.resize(1);
  crate.collisionParts[0].geom.size[0] = 2.0f;
  crate.collisionParts[0].geom.offset[1] = 1.0f;
  desc.records = {crate};
  desc.properties.resize(1);
  return desc;
}

namespace {

bool readPhysicsDefinitionLine(SPhysDefinitionDesc& def, std::istringstream& words, const std::string& keyword) {
  if (keyword == "mass") return static_cast<bool>(words >> def.mass.mass);
  if (keyword == "component") {
    SPhysComponentDesc c;
    std::string sub;
    if (!(words >> c.kind >> c.hitPoints >> sub)) return false;
    // A word read with >> cannot be empty, so "-" stands for no sub-definition.
    c.subDefinition = sub == "-" ? "" : sub;
    int neighbour = 0;
    while (words >> neighbour) c.neighbours.push_back(neighbour);
    // The loop ends on the first word that is not a number. At the end of the line eof is set and
    // the neighbours are complete; for "1 2 x" it stops before x with eof clear, and the line is
    // refused.
    if (!words.eof()) return false;
    def.components.push_back(c);
    // Components of 10 and 25 hit points leave 35 here, counted up from the default 0.
    def.defValue += c.hitPoints;
    return true;
  }
  if (keyword == "logical") {
    SPhysLogicalPartDesc part;
    if (!(words >> part.kind >> part.componentIndex >> part.mass.mass)) return false;
    def.logicalParts.push_back(part);
    return true;
  }
  if (keyword == "render") {
    SPhysRenderPartDesc part;
    if (!(words >> part.logicalPartIndex >> part.modelIndex >> part.modelPartIndex)) return false;
    def.renderParts.push_back(part);
    return true;
  }
  if (keyword == "box") {
    SPhysCollisionPartDesc part;
    SGeomInfoDesc& g = part.geom;
    if (!(words >> part.logicalPartIndex >> g.size[0] >> g.size[1] >> g.size[2] >> g.offset[0] >> g.offset[1] >>
          g.offset[2]))
      return false;
    def.collisionParts.push_back(part);
    return true;
  }
  return false;
}

// Tries the file-wide keywords first and hands the rest to the latest definition. The property
// index in a definition line is only stored, so the record it names may come later in the file.
bool readPhysicsLine(SPhysFileDesc& desc, std::istringstream& words, const std::string& keyword) {
  if (keyword == "model") {
    std::string name;
    if (!(words >> name)) return false;
    desc.models.push_back(name);
    return true;
  }
  if (keyword == "properties") {
    desc.properties.emplace_back();
    return true;
  }
  if (keyword == "flags") {
    std::string hex;
    if (desc.properties.empty() || !(words >> hex)) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    // The whole word must be hexadecimal: "1g" stops at g and is refused. "flags 10" stores 16,
    // whereas the default propertyFlags is decimal 10.
    if (end == hex.c_str() || *end != '\0') return false;
    desc.properties.back().propertyFlags = static_cast<int>(value);
    return true;
  }
  if (keyword == "definition") {
    SPhysDefinitionDesc def;
    if (!(words >> def.name >> def.propertiesIndex)) return false;
    desc.records.push_back(def);
    return true;
  }
  // The empty test must come first, as back() on an empty vector is undefined; a definition's line
  // before any definition is refused.
  return !desc.records.empty() && readPhysicsDefinitionLine(desc.records.back(), words, keyword);
}

}  // namespace

bool readPhysicsDescription(const std::filesystem::path& path, SPhysFileDesc& desc) {
  // Starting afresh keeps a reused desc from mixing two files; after a failure it may hold the
  // lines read so far.
  desc = SPhysFileDesc();
  return readDescriptionLines(path, [&](std::istringstream& words, const std::string& keyword) {
    return readPhysicsLine(desc, words, keyword);
  });
}

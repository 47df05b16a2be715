/*
 * Writes character info files and single variant records, reads the text form of a character, and
 * supplies two ready-made samples. The whole-file writer and the single-variant writer share
 * putCharacterVariant, so a variant has the same bytes alone as inside a file. In the text form, a
 * variant line opens a variant and the part, material and rule lines after it fill that one until
 * the next opens.
 */
#include "tools/CharacterInfoWriter.h"

#include "tools/DescriptionFile.h"
#include "tools/MaterialWriter.h"

#include <cstdlib>
#include <sstream>

namespace {

bool readCharacterInfoLine(SCharacterInfoDesc& info, std::istringstream& words, const std::string& keyword) {
  if (keyword == "name") return static_cast<bool>(words >> info.name);
  if (keyword == "variant") {
    SCharacterVariantDesc variant;
    // The text gives the variant's name before its model, while the record stores the model first.
    if (!(words >> variant.name >> variant.modelName)) return false;
    info.variants.push_back(variant);
    return true;
  }
  // Apart from the name, everything else belongs to a variant, so back() below needs one to exist.
  if (info.variants.empty()) return false;
  SCharacterVariantDesc& variant = info.variants.back();
  if (keyword == "part") {
    SCharacterPartDesc part;
    std::string state;
    if (!(words >> part.name >> state) || (state != "shown" && state != "hidden")) return false;
    // Bit 0 marks the part as defined and bit 1 as shown, so a hidden part is still defined.
    part.flags = state == "shown" ? 3 : 1;
    variant.parts.push_back(part);
    return true;
  }
  if (keyword == "material") {
    SCharacterMaterialDesc material;
    if (!(words >> material.material >> material.replaces)) return false;
    variant.materials.push_back(material);
    return true;
  }
  if (keyword == "rule") {
    SCharacterRuleDesc rule;
    int reference = -1;
    std::string parts;
    if (!(words >> rule.kind >> reference >> parts)) return false;
    rule.referencePart = static_cast<int16_t>(reference);
    // The part list is a single word, so it holds no spaces: "0,1" gives parts 0 and 1. The
    // numbers are indices in the order of the variant's part lines and are not compared with the
    // part count.
    std::istringstream list(parts);
    std::string part;
    while (std::getline(list, part, ',')) rule.parts.push_back(static_cast<int16_t>(std::atoi(part.c_str())));
    variant.rules.push_back(rule);
    return true;
  }
  return false;
}

void putCharacterVariant(CBinaryWriter& out, const SCharacterVariantDesc& v) {
  out.put32(static_cast<uint32_t>(v.version));
  // The four counts stand together ahead of the lists, so a reader knows every length before the
  // first part.
  out.put32(static_cast<uint32_t>(v.parts.size()));
  out.put32(static_cast<uint32_t>(v.materials.size()));
  out.put32(static_cast<uint32_t>(v.decals.size()));
  out.put32(static_cast<uint32_t>(v.rules.size()));
  for (const SCharacterPartDesc& part : v.parts) {
    out.put32(part.flags);
    out.put32(part.value);
    out.put32(static_cast<uint32_t>(part.parent));
    out.put32(static_cast<uint32_t>(part.fxType));
    out.put32(static_cast<uint32_t>(part.bleedType));
    out.putString(part.name, 1);
  }
  out.putString(v.modelName, 1);
  out.putString(v.name, 1);
  out.put32(v.clothFlag);
  out.putString(v.voice, 1);
  out.putString(v.voice2, 1);
  out.putString(v.voiceBone, 1);
  out.putString(v.lipSync, 1);
  // Materials and decals share one layout and follow each other without a mark between them; just
  // their two counts above tell where the decals begin.
  for (const std::vector<SCharacterMaterialDesc>* list : {&v.materials, &v.decals}) {
    for (const SCharacterMaterialDesc& material : *list) {
      out.putString(material.material, 1);
      out.putString(material.replaces, 1);
    }
  }
  for (const SCharacterRuleDesc& rule : v.rules) {
    // The reference part comes after the list, unlike in the text form. A rule with two parts
    // takes 4 + 4 + 2 * 2 + 2 = 14 bytes, and a reference of -1 is stored as 0xFFFF.
    out.put32(static_cast<uint32_t>(rule.kind));
    out.put32(static_cast<uint32_t>(rule.parts.size()));
    for (int16_t part : rule.parts) out.put16(static_cast<uint16_t>(part));
    out.put16(static_cast<uint16_t>(rule.referencePart));
  }
}

}  // namespace

Bytes writeCharacterVariant(const SCharacterVariantDesc& variant) {
  CBinaryWriter out;
  putCharacterVariant(out, variant);
  return out.bytes();
}

Bytes writeCharacterInfo(const SCharacterInfoDesc& desc) {
  CBinaryWriter out;
  out.put32(static_cast<uint32_t>(desc.version));
  // This is separate from the version each variant record carries; changing one does not change
  // the other.
  out.put32(static_cast<uint32_t>(desc.variantVersion));
  writeDependencyList(out, desc.dependencies);
  out.putFixedText(desc.name, 80);
  out.put32(static_cast<uint32_t>(desc.variants.size()));
  for (const SCharacterVariantDesc& variant : desc.variants) putCharacterVariant(out, variant);
  return out.bytes();
}

SPackageWriterChunk characterInfoChunk(const std::string& name, const SCharacterInfoDesc& desc) {
  // The chunk's name is the caller's and may differ from the name inside the record.
  return {"_cib", name, writeCharacterInfo(desc)};
}

SCharacterInfoDesc keeperCharacterInfo() {
  SCharacterInfoDesc desc;
  desc.name = "keeper";
  SCharacterVariantDesc variant;
  variant.modelName = "keeper.bfm";
  variant.name = "plain";
  variant.parts = {{3, 0, -1, 0, 0, "body"}, {3, 0, -1, 0, 0, "head"}, {3, 0, -1, 0, 0, "blade"}};
  // Rule parts and references are indices into the list above: the third rule names the blade (2)
  // with the head (1) as its reference. Reordering the parts would change what the rules mean.
  variant.rules = {{1, {0, 1}, -1}, {2, {2}, -1}, {3, {2}, 1}, {4, {0}, 1}};
  desc.variants.push_back(variant);
  return desc;
}

SCharacterVariantDesc dressedCharacterVariant() {
  SCharacterVariantDesc variant;
  variant.modelName = "figure.bfm";
  variant.name = "dressed";
  // The values follow the member order of SCharacterPartDesc: flags, value, parent, effect type,
  // bleed type, name. Head and cape both have part 0, the body, as parent.
  variant.parts = {{3, 7, -1, 0, 0, "body"}, {3, 0, 0, 2, 3, "head"}, {2, 0, 0, 0, 0, "cape"}};
  variant.clothFlag = 1;
  variant.voice = "keeper";
  variant.voice2 = "unused";
  variant.voiceBone = "head";
  variant.lipSync = "yes";
  // The empty material still counts as an entry and is written as an empty string followed by
  // "eyes".
  variant.materials = {{"skin_red", "skin"}, {"", "eyes"}};
  variant.decals = {{"scar", "face"}};
  variant.rules = {{1, {0, 1}, -1}};
  return variant;
}

bool readCharacterInfoDescription(const std::filesystem::path& path, SCharacterInfoDesc& info) {
  // Clears variants from an earlier read, since variant lines append.
  info = SCharacterInfoDesc();
  return readDescriptionLines(path, [&](std::istringstream& words, const std::string& keyword) {
    return readCharacterInfoLine(info, words, keyword);
  });
}

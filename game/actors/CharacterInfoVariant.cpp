/*
 * Reads one variant record from a binary stream and later dresses a model instance with it.
 * loadBinary checks the version and counts, has allocMemory drop the old contents and make the
 * arrays, then fills them in file order; loadMaterials also takes a cache reference for each named
 * material, which freeMemory gives back. setupModelInstance sets part visibility, swaps materials
 * and applies the rules, in that order. bSetupCharacterInfoVariant serves callers that start from
 * a file name: it gets the info, picks a variant and caches its materials.
 */
#include "game/actors/CharacterInfoVariant.h"

#include "anim/CharacterInfo.h"
#include "anim/CharacterInfoManager.h"
#include "anim/DeformableModelInstance.h"
#include "core/CString.h"
#include "core/Fatal.h"
#include "io/FixBytes.h"
#include "io/InStream.h"
#include "render/Material.h"

#include <new>

namespace {

const int kVariantStringSize = 256;
// The least bytes of a part entry, a material entry and a rule record.
const int kLeastPartBytes = 21;
// A material entry is two strings, so at least two terminators; a part entry is five 32-bit values
// and a name, 5 * 4 + 1 = 21.
const int kLeastMaterialBytes = 2;
const int kLeastRuleBytes = 10;

// The geometry types the replacement materials are loaded for.
const int kVariantMaterialGeometryTypes = 2;

// A zero-terminated string of at most kVariantStringSize - 1 characters.
bool readVariantString(CInStream& stream, DynamicString& out) {
  // The text is gathered locally so that out changes only once the terminator is found; the end of
  // the stream, or 256 characters without a zero, returns false with out untouched.
  char text[kVariantStringSize];
  for (int i = 0; i < kVariantStringSize; ++i) {
    const int c = stream.getChar();
    if (c < 0) return false;
    text[i] = static_cast<char>(c);
    if (c == 0) {
      out = text;
      return true;
    }
  }
  return false;
}

// A record that the file ends inside, or a name that does not end within its room.
bool variantCut(String& error, const char* what) {
  error.printf("CCharacterInfoVariant::loadBinary - %s is cut short or too long", what);
  return false;
}

bool variantEnds(String& error, const char* what) {
  error.printf("CCharacterInfoVariant::loadBinary - the file ends inside %s", what);
  return false;
}

}  // namespace

void CCharacterInfoVariant::freeMemory() {
  // One index runs through both arrays: with 3 materials and 2 decals, i = 3 and 4 reach
  // m_decals[0] and m_decals[1]. The references must go back before delete[], since destroying an
  // SMaterial does not release its pointer.
  for (int i = 0; i < m_materialCount + m_decalCount; ++i) {
    SMaterial& material = i < m_materialCount ? m_materials[i] : m_decals[i - m_materialCount];
    CMaterialCache::removeReference(material.m_poMaterial);
    material.m_poMaterial = nullptr;
  }
  delete[] m_parts;
  delete[] m_materials;
  delete[] m_decals;
  delete[] m_rules;
  m_parts = nullptr;
  m_materials = m_decals = nullptr;
  m_rules = nullptr;
  // With the counts at zero, getPart answers null and a second call finds nothing to release.
  m_partCount = m_materialCount = m_decalCount = m_ruleCount = 0;
  m_modelName = "";
  m_variantName = "";
  m_clothFlag = 0;
  m_voiceName = "";
  m_voiceName2 = "";
  m_voiceBone = "";
  m_lipSync = "";
}

// Starts from an empty variant, so a second load does not leak the first record. The counts are
// stored last, once the arrays exist, because freeMemory walks the materials by them; a count of
// zero leaves its pointer null.
void CCharacterInfoVariant::allocMemory(int parts, int materials, int decals, int rules) {
  freeMemory();
  if (parts > 0) m_parts = new (std::nothrow) SPartInfo[parts];
  if (materials > 0) m_materials = new (std::nothrow) SMaterial[materials];
  if (decals > 0) m_decals = new (std::nothrow) SMaterial[decals];
  if (rules > 0) m_rules = new (std::nothrow) CCharacterInfoRule[rules];
  if ((parts > 0 && !m_parts) || (materials > 0 && !m_materials) || (decals > 0 && !m_decals) ||
      (rules > 0 && !m_rules))
    GTFO("CCharacterInfoVariant::allocMemory - Out of memory");
  m_partCount = parts;
  m_materialCount = materials;
  m_decalCount = decals;
  m_ruleCount = rules;
}

// A false before allocMemory leaves the earlier contents in place. A false after it leaves a
// partly filled record, whose material references freeMemory still gives back.
bool CCharacterInfoVariant::loadBinary(CInStream& stream, String& error) {
  uint32_t version = 0;
  if (!readBinary(stream, &version)) return variantEnds(error, "the version");
  // Reported like the info's own checks, so that a bad file refuses its info (and a bad
  // package chunk stops through the manager's fatal message).
  if (version != static_cast<uint32_t>(kCharacterInfoVariantVersionBinary)) {
    error.printf("CCharacterInfoVariant::loadBinary - Bad version %d should be %d", static_cast<int>(version),
                 kCharacterInfoVariantVersionBinary);
    return false;
  }
  uint32_t counts[4] = {0, 0, 0, 0};
  for (uint32_t& count : counts)
    if (!readBinary(stream, &count)) return variantEnds(error, "the counts");
  // The sum is made in 64 bits so that large counts cannot wrap round to a small one. For example
  // 2 parts, 1 material, 1 decal and 3 rules need at least 2 * 21 + 2 * 2 + 3 * 10 = 76 bytes.
  const long long least = static_cast<long long>(counts[0]) * kLeastPartBytes +
                          static_cast<long long>(counts[1] + static_cast<long long>(counts[2])) * kLeastMaterialBytes +
                          static_cast<long long>(counts[3]) * kLeastRuleBytes;
  const int left = streamBytesLeft(stream);
  // A negative left skips the comparison with the stream, and then only the fixed limit holds.
  // That limit also keeps each count within an int for the casts below. Checking here means a
  // damaged count is refused before anything is allocated for it.
  if (least > 0x7FFFFFFF || (left >= 0 && least > left)) {
    error.printf("CCharacterInfoVariant::loadBinary - counts of %u parts, %u materials, %u decals and %u rules do not "
                 "fit the file",
                 counts[0], counts[1], counts[2], counts[3]);
    return false;
  }
  allocMemory(static_cast<int>(counts[0]), static_cast<int>(counts[1]), static_cast<int>(counts[2]),
              static_cast<int>(counts[3]));
  for (int i = 0; i < m_partCount; ++i) {
    SPartInfo& part = m_parts[i];
    uint32_t parent = 0, fx = 0, bleed = 0;
    // The reads follow the stored order and stop at the first failure, so changing their order
    // changes the file format.
    if (!readBinary(stream, &part.m_flags) || !readBinary(stream, &part.m_value) || !readBinary(stream, &parent) ||
        !readBinary(stream, &fx) || !readBinary(stream, &bleed) || !readVariantString(stream, part.m_name))
      return variantCut(error, "a part");
    // The three values are read unsigned and reinterpreted, so a stored 0xFFFFFFFF becomes a
    // parent of -1.
    part.m_parent = static_cast<int32_t>(parent);
    part.m_fxType = static_cast<int32_t>(fx);
    part.m_bleedType = static_cast<int32_t>(bleed);
  }
  if (!readVariantString(stream, m_modelName) || !readVariantString(stream, m_variantName) ||
      !readBinary(stream, &m_clothFlag) || !readVariantString(stream, m_voiceName) ||
      !readVariantString(stream, m_voiceName2) || !readVariantString(stream, m_voiceBone) ||
      !readVariantString(stream, m_lipSync))
    return variantCut(error, "a name");
  if (!loadMaterials(stream, m_materials, m_materialCount, "material", error) ||
      !loadMaterials(stream, m_decals, m_decalCount, "decal", error))
    return false;
  // Rules are read from where the decals ended, so each rule must consume exactly its own record.
  for (int i = 0; i < m_ruleCount; ++i)
    if (!m_rules[i].loadBinary(stream, error)) return false;
  return true;
}

bool CCharacterInfoVariant::loadMaterials(CInStream& stream, SMaterial* materials, int count, const char* kind,
                                          String& error) {
  for (int i = 0; i < count; ++i) {
    SMaterial& material = materials[i];
    if (!readVariantString(stream, material.m_material)) return variantCut(error, kind);
    // An empty name is allowed and leaves the entry without a material; its second string is still
    // read below to keep the stream in step.
    if (material.m_material[0]) {
      // Any reference already held is given back before the pointer is overwritten, or it would be
      // lost.
      CMaterialCache::removeReference(material.m_poMaterial);
      DynamicString loadError;
      material.m_poMaterial = CMaterialCache::loadByName(material.m_material, kVariantMaterialGeometryTypes, loadError);
      if (!material.m_poMaterial) {
        error.printf("Can't load %s %s.  %s", kind, static_cast<const char*>(material.m_material),
                     static_cast<const char*>(loadError));
        return false;
      }
    }
    if (!readVariantString(stream, material.m_replaces)) return variantCut(error, kind);
  }
  return true;
}

bool CCharacterInfoVariant::cache(String& error, CStrList& warnings) {
  // Materials come first, then decals, through the same joint index as in freeMemory; entries
  // without a material are skipped.
  for (int i = 0; i < m_materialCount + m_decalCount; ++i) {
    SMaterial& material = i < m_materialCount ? m_materials[i] : m_decals[i - m_materialCount];
    if (material.m_poMaterial && !material.m_poMaterial->cache(error, warnings)) return false;
  }
  return true;
}

int CCharacterInfoVariant::getKeyPart(const char* name, String& error) const {
  if (m_partCount <= 0) {
    error.printf("Variant %s has no parts!", static_cast<const char*>(m_variantName));
    return -1;
  }
  // A null name matches nothing and ends in the error below, printed as an empty name. With
  // duplicate names the lowest index wins.
  for (int i = 0; i < m_partCount; ++i)
    if (name && __qev_stricmp(m_parts[i].m_name, name) == 0) return i;
  error.printf("Can't find key part %s in variant %s", name ? name : "", static_cast<const char*>(m_variantName));
  return -1;
}

int CCharacterInfoVariant::getParent(int part) const {
  const SPartInfo* info = getPart(part);
  // The parent is handed over as stored, without a check against m_partCount.
  return info && (info->m_flags & 1) ? info->m_parent : -1;
}

// Unlike getParent, this and the bleed type answer for parts whose defined bit is clear as well.
int CCharacterInfoVariant::getPartFxType(int part) const {
  const SPartInfo* info = getPart(part);
  return info ? info->m_fxType : 0;
}

int CCharacterInfoVariant::getPartBleedType(int part) const {
  const SPartInfo* info = getPart(part);
  return info ? info->m_bleedType : 0;
}

bool CCharacterInfoVariant::isDefinedPart(int part) const {
  const SPartInfo* info = getPart(part);
  return info && (info->m_flags & 1) != 0;
}

// The palette is reset first, because a reset after the loop would undo the swaps. An entry takes
// part only with both a loaded material and a name to replace; decals are not applied here. The
// instance must not be null, which both callers check.
void CCharacterInfoVariant::swapMaterials(CDeformableModelInstance* instance) const {
  instance->resetMaterialPalette();
  for (int i = 0; i < m_materialCount; ++i) {
    const SMaterial& material = m_materials[i];
    if (material.m_poMaterial && material.m_replaces[0]) instance->swapMaterial(material.m_replaces, material.m_material);
  }
}

bool CCharacterInfoVariant::setupModelInstanceForMtrlsOnly(CDeformableModelInstance* instance) const {
  if (instance) swapMaterials(instance);
  return true;
}

bool CCharacterInfoVariant::setupModelInstance(CDeformableModelInstance* instance, String& error) const {
  if (!instance || m_partCount <= 0) {
    error = "No model or parts";
    return false;
  }
  // Parts are matched by index alone further down, so a variant made for another model would show
  // and hide the wrong ones.
  if (__qev_stricmp(instance->getModelName(), m_modelName) != 0) {
    error.printf("Model name mismatch %s - %s", instance->getModelName(), static_cast<const char*>(m_modelName));
    return false;
  }
  // An instance without a model counts as having no parts. The loop stops at the shorter list:
  // with 5 instance parts and 3 variant parts, parts 3 and 4 keep their status. Flags of 2 or 3
  // show a part, 0 or 1 hide it.
  const int parts = instance->getModelPtr() ? instance->getPartCount() : 0;
  for (int i = 0; i < parts && i < m_partCount; ++i) instance->setPartStatus(i, (m_parts[i].m_flags & 2) != 0);
  swapMaterials(instance);
  // Rules come last, in file order, so that they act on the visibility and materials set above.
  for (int i = 0; i < m_ruleCount; ++i) m_rules[i].apply(instance);
  return true;
}

// Both out pointers are written on every path. After a failed cache they still point at the info
// and variant found, so callers must go by the result and not by the pointers.
bool bSetupCharacterInfoVariant(const char* file, const char* variantName, CCharacterInfo** info,
                                const CCharacterInfoVariant** variant, String& error, CStrList& warnings) {
  *variant = nullptr;
  *info = CCharacterInfoManager::getCharacterInfo(file, nullptr, 0, error, warnings);
  if (!*info) return false;
  // A null name counts as unnamed too, and an unnamed request asks getVariant for index -1.
  const bool bNamed = variantName && variantName[0] != 0 && __qev_stricmp(variantName, "Random") != 0;
  *variant = bNamed ? (*info)->getVariant(variantName) : (*info)->getVariant(-1);
  if (!*variant) {
    if (bNamed) {
      error.printf("Error finding variant '%s' in cit file '%s'", variantName, file);
    } else {
      error.printf("Error finding valid variant in cit file '%s'", file);
    }
    return false;
  }
  // The info owns its variants; caching their materials is the only change made to them.
  return const_cast<CCharacterInfoVariant*>(*variant)->cache(error, warnings);
}

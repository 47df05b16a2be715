// One variant of a character info: the model it is made for, which of its parts are
// shown, the materials that replace the model's own and the part rules applied on top.
//
// Stored record (little-endian; strings zero-terminated): version 12, the part, material,
// decal and rule counts, the parts (flags, a kept value, parent, effect and bleed types,
// name), the model and variant names, the cloth flag, four voice strings, the materials
// and decals (replacement name, replaced name), then the rules.
//
// The file is outside input: a record of another version, counts or strings longer than
// the bytes left, a record cut short or a replacement material the cache cannot load
// refuses the variant with its message (and so its character info) instead of stopping.
#pragma once

#include "anim/CharacterInfoRule.h"
#include "core/String.h"

#include <cstdint>

class CCharacterInfo;
class CDeformableModelInstance;
class CInStream;
class CMaterial;
class CStrList;

const int kCharacterInfoVariantVersionBinary = 12;
// The level-text property that names the variant a placed character wears (any case).
inline const char* const kCharInfoVariantNameProperty = "charInfoVariantName";

class CCharacterInfoVariant {
 public:
  struct SPartInfo {
    uint32_t m_flags = 2;  // bit 0 defined by the variant, bit 1 shown
    uint32_t m_value = static_cast<uint32_t>(-1);
    int32_t m_parent = -1;
    int32_t m_fxType = 0;
    int32_t m_bleedType = 0;
    DynamicString m_name;
  };
  struct SMaterial {
    CMaterial* m_poMaterial = nullptr;  // the replacement, one reference held; null: none
    DynamicString m_material;           // its name
    DynamicString m_replaces;           // the model's material it replaces
  };

  CCharacterInfoVariant() = default;
  ~CCharacterInfoVariant() { freeMemory(); }
  CCharacterInfoVariant(const CCharacterInfoVariant&) = delete;
  CCharacterInfoVariant& operator=(const CCharacterInfoVariant&) = delete;

  // One variant record; another version, a record cut short or counts beyond the stream
  // are false with the reason.
  bool loadBinary(CInStream& stream, String& error);
  // Shows and hides the instance's parts, swaps the materials and applies the rules.
  // False with "No model or parts" or "Model name mismatch %s - %s".
  bool setupModelInstance(CDeformableModelInstance* instance, String& error) const;
  // Only the material swaps (a null instance is left alone); true.
  bool setupModelInstanceForMtrlsOnly(CDeformableModelInstance* instance) const;
  // Caches the textures of every material, then of every decal; false at the first failure.
  bool cache(String& error, CStrList& warnings);
  // Empties the names and parts and gives back every material reference.
  void freeMemory();

  // The first part of that name (any case); -1 with "Variant %s has no parts!" or "Can't
  // find key part %s in variant %s".
  int getKeyPart(const char* name, String& error) const;
  // The parent of a defined part; -1 outside the parts or for a part the variant does not
  // define. The type queries answer 0 outside the parts, isDefinedPart false.
  int getParent(int part) const;
  int getPartFxType(int part) const;
  int getPartBleedType(int part) const;
  bool isDefinedPart(int part) const;

  const char* getModelName() const { return m_modelName; }
  const char* getName() const { return m_variantName; }
  const char* getVoiceName() const { return m_voiceName; }
  const char* getVoiceBone() const { return m_voiceBone; }
  bool hasLipsync() const { return m_lipSync[0] != 0; }
  bool hasCloth() const { return m_clothFlag != 0; }
  // The cloth flag read as how finely the cloth is stepped (0 none, 1 to 3).
  int getClothFidelity() const { return static_cast<int>(m_clothFlag); }
  int getPartCount() const { return m_partCount; }
  const SPartInfo* getPart(int part) const { return part >= 0 && part < m_partCount ? &m_parts[part] : nullptr; }
  int getMaterialCount() const { return m_materialCount; }
  const SMaterial& getMaterial(int index) const { return m_materials[index]; }
  int getDecalCount() const { return m_decalCount; }
  const SMaterial& getDecal(int index) const { return m_decals[index]; }
  int getRuleCount() const { return m_ruleCount; }
  const CCharacterInfoRule& getRule(int index) const { return m_rules[index]; }

 private:
  void allocMemory(int parts, int materials, int decals, int rules);
  bool loadMaterials(CInStream& stream, SMaterial* materials, int count, const char* kind, String& error);
  void swapMaterials(CDeformableModelInstance* instance) const;

  int m_partCount = 0;
  SPartInfo* m_parts = nullptr;
  DynamicString m_modelName;
  DynamicString m_variantName;
  uint32_t m_clothFlag = 0;
  DynamicString m_voiceName;
  DynamicString m_voiceName2;
  DynamicString m_voiceBone;
  DynamicString m_lipSync;
  int m_materialCount = 0;
  SMaterial* m_materials = nullptr;
  int m_decalCount = 0;
  SMaterial* m_decals = nullptr;
  int m_ruleCount = 0;
  CCharacterInfoRule* m_rules = nullptr;
};

// The character info of the file and one of its variants: by name, or at random when the
// name is empty or "Random" (any case); the variant's assets are cached. False with
// "Error finding variant '%s' in cit file '%s'" or "Error finding valid variant in cit
// file '%s'", or with the reason the info or the cache failed.
bool bSetupCharacterInfoVariant(const char* file, const char* variantName, CCharacterInfo** info,
                                const CCharacterInfoVariant** variant, String& error, CStrList& warnings);

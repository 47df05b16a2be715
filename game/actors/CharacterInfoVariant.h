// One variant of a character info: the model it is made for, which of its parts are
// shown, the materials that replace the model's own and the part rules applied on top.
//
// Stored record (little-endian; strings zero-terminated): version 12, the part, material,
// decal and rule counts, the parts (flags, a kept value, parent, effect and bleed types,
// name), the model and variant names, the cloth flag, four voice strings, the materials
// and decals (replacement name, replaced name), then the rules.
//
// Least form: the variant keeps the replacement materials by name and swaps them on the
// model instance when applied; caching the materials, the part queries and the voice use
// come with the game's characters.
#pragma once

#include "anim/CharacterInfoRule.h"
#include "core/String.h"

#include <cstdint>

class CDeformableModelInstance;
class CInStream;

const int kCharacterInfoVariantVersionBinary = 12;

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
    DynamicString m_material;  // the replacement; empty: none
    DynamicString m_replaces;  // the model's material it replaces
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
  void freeMemory();

  const char* getModelName() const { return m_modelName; }
  const char* getName() const { return m_variantName; }
  int getPartCount() const { return m_partCount; }
  int getRuleCount() const { return m_ruleCount; }
  const CCharacterInfoRule& getRule(int index) const { return m_rules[index]; }

 private:
  void allocMemory(int parts, int materials, int decals, int rules);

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

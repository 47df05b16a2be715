// One kind of character: its variants (each a model with shown parts, materials and part
// rules) and the table from the game's animation slots to its skeleton's animations. The
// infos live in CCharacterInfoManager, which loads them from "data" or package chunks.
//
// A ".cib" file (little-endian): version 15, the variant version 12, the asset build
// dependency list, the name (80 bytes), the variant count, then the variant records.
#pragma once

#include <cstdint>

class CCharacterInfoVariant;
class CDeformableModelInstance;
class CInStream;
class String;

const int kCharacterInfoVersionBinary = 15;

class CCharacterInfo {
 public:
  static const int kNameSize = 80;

  CCharacterInfo();
  ~CCharacterInfo();
  CCharacterInfo(const CCharacterInfo&) = delete;
  CCharacterInfo& operator=(const CCharacterInfo&) = delete;

  // Reads a ".cib" stream (variants and animation table replaced); false with the reason.
  bool loadBinary(CInStream& stream, String& error);
  // Index -1 (or any negative) picks one at random; null past the variants or with none.
  const CCharacterInfoVariant* getVariant(int index) const;
  // "random" (any case) picks one at random; else the first of that name (any case).
  const CCharacterInfoVariant* getVariant(const char* name) const;
  // The skeleton animation of the slot; -1 outside the table or when the skeleton lacks it.
  int getAnimation(int slot) const;
  // The table for the names, from the first variant's model's skeleton. False with the
  // reason when there are no variants or the model or its skeleton cannot be had.
  bool setupAnimations(const char** names, int count, String& error);
  // False when either is null; else the variant's own set-up of the instance.
  bool setupVariantModelInstance(const CCharacterInfoVariant* variant, CDeformableModelInstance* instance,
                                 String& error) const;
  const char* getName() const { return m_name; }
  int getVariantCount() const { return m_variantCount; }
  int getAnimationCount() const { return m_animationCount; }

 private:
  void freeMemory();

  char m_name[kNameSize];
  int m_variantCount;
  CCharacterInfoVariant* m_variants;
  int m_animationCount;
  int16_t* m_animationTable;
};

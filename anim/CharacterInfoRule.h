// A part rule of a character info variant: random or dependent visibility of model parts.
// Kinds: 1 show one listed part at random; 2 show one or none at random; 3 listed parts
// follow the reference part; 4 a shown reference part hides the listed ones.
//
// Stored record (little-endian, no padding): u32 kind, u32 count, count signed 16-bit
// part numbers, signed 16-bit reference part.
#pragma once

#include <cstdint>

class CDeformableModelInstance;
class CInStream;
class String;

class CCharacterInfoRule {
 public:
  CCharacterInfoRule() = default;
  ~CCharacterInfoRule() { delete[] m_parts; }
  CCharacterInfoRule(const CCharacterInfoRule&) = delete;
  CCharacterInfoRule& operator=(const CCharacterInfoRule&) = delete;

  // The kind's effect on the instance's parts (random draws from the engine's generator).
  void apply(CDeformableModelInstance* instance) const;
  // Replaces the rule with the record; false with the reason for a record cut short or
  // longer than the stream.
  bool loadBinary(CInStream& stream, String& error);

  int m_kind = 0;
  int m_count = 0;
  int16_t* m_parts = nullptr;
  int16_t m_referencePart = -1;
};

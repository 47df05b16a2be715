/*
 * Chooses which parts of a model instance are visible by one of four rules, read from a stored
 * record. loadBinary fills the rule and apply then writes part statuses on the instance; kinds 3
 * and 4 also read a status, so their outcome depends on what was applied before them. A rule never
 * loaded has kind 0 and changes nothing.
 */
#include "anim/CharacterInfoRule.h"

#include "anim/DeformableModelInstance.h"
#include "core/Fatal.h"
#include "core/String.h"
#include "core/math/MathUtil.h"
#include "io/FixBytes.h"
#include "io/InStream.h"

#include <new>

void CCharacterInfoRule::apply(CDeformableModelInstance* instance) const {
  switch (m_kind) {
    case 1:
      if (m_count <= 0) return;  // nothing to choose from
      for (int i = 0; i < m_count; ++i) instance->setPartStatus(m_parts[i], false);
      instance->setPartStatus(m_parts[iRand(0, m_count - 1)], true);
      return;
    case 2: {
      for (int i = 0; i < m_count; ++i) instance->setPartStatus(m_parts[i], false);
      // The draw covers one value more than there are parts: with 3 parts, 0 to 2 show that part
      // and 3 leaves them all hidden.
      const int r = iRand(0, m_count);
      if (r < m_count) instance->setPartStatus(m_parts[r], true);
      return;
    }
    case 3: {
      const bool bShown = instance->getPartStatus(m_referencePart);
      for (int i = 0; i < m_count; ++i) instance->setPartStatus(m_parts[i], bShown);
      return;
    }
    case 4:
      if (!instance->getPartStatus(m_referencePart)) return;
      for (int i = 0; i < m_count; ++i) instance->setPartStatus(m_parts[i], false);
      return;
    default:
      return;
  }
}

bool CCharacterInfoRule::loadBinary(CInStream& stream, String& error) {
  uint32_t kind = 0, count = 0;
  if (!readBinary(stream, &kind) || !readBinary(stream, &count)) {
    error = "CCharacterInfoRule::loadBinary - the rule is cut short";
    return false;
  }
  const int left = streamBytesLeft(stream);
  // The limit of 0x7FFF is tested first so the doubling cannot overflow; 10 bytes left admit at
  // most 5 parts.
  if (count > 0x7FFFu || (left >= 0 && static_cast<int>(count) * 2 > left)) {
    error.printf("CCharacterInfoRule::loadBinary - %u parts do not fit in the file", count);
    return false;
  }
  delete[] m_parts;
  m_parts = nullptr;
  // Stays 0 until every part number is read, so a record cut short among them leaves a rule that
  // lists no parts.
  m_count = 0;
  if (count > 0) {
    m_parts = new (std::nothrow) int16_t[count];
    if (!m_parts) GTFO("CCharacterInfoRule::allocMemory - out of it.");
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (!readBinary(stream, &m_parts[i])) {
      error = "CCharacterInfoRule::loadBinary - the rule is cut short";
      return false;
    }
  }
  m_kind = static_cast<int>(kind);
  m_count = static_cast<int>(count);
  if (!readBinary(stream, &m_referencePart)) {
    error = "CCharacterInfoRule::loadBinary - the rule is cut short";
    return false;
  }
  return true;
}

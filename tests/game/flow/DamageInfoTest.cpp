// Damage records: every record draws an attack id from one counter that never hands out
// 0, and a copy carries the attack id of the record it copies.
#include "game/flow/DamageInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(DamageInfo, AttackIdsAreFreshNeverZeroAndCopiesKeepTheirs) {
  SDamageInfo first;
  SDamageInfo second;
  EXPECT_NE(first.m_nAttackId, 0u);
  EXPECT_EQ(second.m_nAttackId, first.m_nAttackId + 1);
  EXPECT_EQ(first.m_nDamageKind, 101);
  EXPECT_EQ(first.m_fStrength, 0.0f);
  EXPECT_FALSE(first.m_bHasContact);
  first.m_fStrength = 12.5f;
  first.m_nDamageKind = 3;
  const uint32_t before = SDamageInfo::peekNextAttackId();
  SDamageInfo copy(first);
  EXPECT_EQ(copy.m_nAttackId, first.m_nAttackId);
  EXPECT_EQ(copy.m_fStrength, 12.5f);
  EXPECT_EQ(copy.m_nDamageKind, 3);
  EXPECT_EQ(SDamageInfo::peekNextAttackId(), before + 1) << "the copy drew an id before it took the original's";
  // The counter wraps past 0.
  const uint32_t kept = nextAttackId;
  nextAttackId = 0xFFFFFFFFu;
  first.reset();
  EXPECT_EQ(first.m_nAttackId, 0xFFFFFFFFu);
  EXPECT_EQ(first.m_nDamageKind, 101);
  EXPECT_EQ(first.m_fStrength, 0.0f);
  second.reset();
  EXPECT_EQ(second.m_nAttackId, 1u);
  nextAttackId = kept;
}

}  // namespace

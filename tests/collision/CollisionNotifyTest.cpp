// The notification record's defaults: what reset writes and the valid flag only the
// constructor sets.
#include "collision/CollisionNotify.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(CollisionNotify, ResetKeepsTheValidFlag) {
  SCollisionNotify notify;
  EXPECT_TRUE(notify.isValid());
  EXPECT_EQ(notify.m_nFlags[SCollisionNotify::kFlagResponse], 1);
  EXPECT_EQ(notify.m_nFlags[SCollisionNotify::kFlagQueue], 1);
  EXPECT_FLOAT_EQ(notify.m_fRestitution, 0.5f);
  EXPECT_EQ(notify.m_partner.m_nIndex1, -1);
  EXPECT_EQ(notify.m_result.m_vecPoint, CVector(FLT_MAX, FLT_MAX, FLT_MAX)) << "no known point";
  // The flag is cleared first because with it still at 1, a reset that wrote 1 again would pass
  // unnoticed.
  notify.m_nFlags[SCollisionNotify::kFlagValid] = 0;
  // Values other than the defaults, so the zeros checked after the reset must have been written by
  // it.
  notify.m_fInvEffectiveMass = 3.0f;
  notify.m_vecImpulse = CVector(1, 2, 3);
  notify.reset();
  EXPECT_FALSE(notify.isValid());
  EXPECT_EQ(notify.m_fInvEffectiveMass, 0.0f);
  EXPECT_EQ(notify.m_vecImpulse, kZeroVector);

  SCollisionResult hit;
  // Gives defined values to the fields this test leaves alone before setResult reads the record.
  hit.reset();
  hit.m_vecPoint = CVector(4, 5, 6);
  hit.m_context.m_nSurface = 7;
  notify.setResult(hit);
  EXPECT_EQ(notify.m_result.m_vecPoint, CVector(4, 5, 6));
  EXPECT_EQ(notify.m_result.m_context.m_nSurface, 7);
}

}  // namespace

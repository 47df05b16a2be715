// The physics-contact gate: refusals, merging, the few-contacts rules and the reduction of
// a patch at capacity; result and context resets.
#include "collision/CollisionInfo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

class ContactResults : public ::testing::Test {
 protected:
  void SetUp() override {
    const float sides[3] = {1, 1, 1};
    const float rotation[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    const float origin[3] = {0, 0, 0};
    m_query.setupBoxODE(origin, rotation, sides);
    // Only 4 of the 16 slots are opened, so a few contacts are enough to reach capacity; the rest
    // serve the candidate list test.
    m_query.setResultList(m_results, 0, 4);
  }
  // Passes the address of x, which relies on a vector's three floats lying side by side. The
  // result tells whether the contact was dealt with, not whether a slot was added: merged and
  // absorbed contacts also return true.
  bool offer(const CVector& p, const CVector& n, float depth, const SCollisionTri* tri = nullptr) {
    return m_query.createResult(&p.x, &n.x, depth, tri, 0.0f, 1.0f, "test");
  }

  CCollisionInfo m_query;
  SCollisionResult m_results[16];
  const CVector m_up = CVector(0, 1, 0);
};

TEST_F(ContactResults, BrokenContactsAreRefused) {
  struct {
    const char* name;
    // The normal's squared length is checked, with an allowance between 0.0005 and 0.002 above 1.
    // NaN needs care: it compares false with everything, so a plain check for exceeding the limit
    // would let it through.
    CVector p, n;
    bool bStored;
  } const cases[] = {
      {"squared length 1.002", CVector(0, 0, 0), CVector(0, std::sqrt(1.002f), 0), false},
      {"squared length 1.0005", CVector(0, 0, 0), CVector(0, std::sqrt(1.0005f), 0), true},
      {"x at the limit", CVector(32767.0f, 0, 5), m_up, true},
      {"x beyond it", CVector(32767.5f, 0, 9), m_up, false},
      {"z below minus the limit", CVector(0, 0, -32768.0f), m_up, false},
      {"a NaN coordinate", CVector(NAN, 0, 0), m_up, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the list for every row; otherwise a stored contact could merge with the next one and
    // the count would no longer show what the gate decided.
    m_query.setResultList(m_results, 0, 4);
    EXPECT_EQ(offer(c.p, c.n, 0.1f), c.bStored);
    EXPECT_EQ(m_query.getResultCount(), c.bStored ? 1 : 0);
  }
}

TEST_F(ContactResults, AContactFillsItsSlotFromTheQuery) {
  m_query.m_context.m_nSurface = 12;
  SCollisionTri tri{};
  tri.m_vecP1 = CVector(1, 0, 0);
  tri.m_vecP2 = CVector(0, 0, -1);
  tri.m_nFlags = kTriEdge1;
  ASSERT_TRUE(offer(CVector(1, 2, 3), m_up, 0.25f, &tri));
  const SCollisionResult& r = m_results[0];
  EXPECT_EQ(r.m_vecPoint, CVector(1, 2, 3));
  EXPECT_EQ(r.m_fDepth, 0.25f);
  EXPECT_EQ(r.m_context.m_nSurface, 12);
  // The result keeps the pointer and also a copy of the triangle. The pointer is borrowed, so it
  // is good only while the caller's triangle lives; the copy below does not depend on it.
  EXPECT_EQ(r.m_pHitTriangle, &tri);
  EXPECT_EQ(r.m_resultTri.m_tri.m_vecP1, CVector(1, 0, 0));
  EXPECT_EQ(r.m_resultTri.m_tri.m_nFlags, kTriEdge1);
  EXPECT_EQ(r.m_resultTri.m_nExtra, 0u);
  EXPECT_EQ(r.m_fExitTime, 1.0f);
}

TEST_F(ContactResults, NearbyContactsMergeKeepingTheDeeper) {
  ASSERT_TRUE(offer(CVector(0, 0, 0), m_up, 0.1f));
  // 0.005 apart is near enough to merge. The shallower contact is swallowed and still reported as
  // true.
  EXPECT_TRUE(offer(CVector(0.005f, 0, 0), m_up, 0.05f));
  EXPECT_FLOAT_EQ(m_results[0].m_fDepth, 0.1f);
  EXPECT_TRUE(offer(CVector(0.005f, 0, 0), m_up, 0.3f));
  EXPECT_EQ(m_query.getResultCount(), 1);
  EXPECT_FLOAT_EQ(m_results[0].m_fDepth, 0.3f);
  EXPECT_EQ(m_results[0].m_vecPoint, CVector(0, 0, 0)) << "the stored point stays";
}

TEST_F(ContactResults, FewContactsOfOtherNormals) {
  // Three perpendicular normals and points 1 apart, so nothing can merge and no two form a patch.
  ASSERT_TRUE(offer(CVector(0, 0, 0), CVector(1, 0, 0), 0.1f));
  ASSERT_TRUE(offer(CVector(1, 0, 0), CVector(0, 0, 1), 0.1f));
  EXPECT_TRUE(offer(CVector(2, 0, 0), m_up, 0.1f));
  EXPECT_EQ(m_query.getResultCount(), 3) << "appended while there is room";

  // With room for one, an unrelated contact can only get in by replacing, and must be deeper: 0.1
  // against 0.2 is refused with false, 0.3 takes the slot.
  m_query.setResultList(m_results, 0, 1);
  ASSERT_TRUE(offer(CVector(0, 0, 0), CVector(1, 0, 0), 0.2f));
  EXPECT_FALSE(offer(CVector(3, 0, 0), m_up, 0.1f)) << "shallower than the one it would replace";
  EXPECT_TRUE(offer(CVector(3, 0, 0), m_up, 0.3f));
  EXPECT_EQ(m_query.getResultCount(), 1);
  EXPECT_EQ(m_results[0].m_vecPoint, CVector(3, 0, 0));
}

TEST_F(ContactResults, ATightPatchKeepsItsDeepest) {
  // Three points 0.008 from their centroid, too far apart to merge.
  ASSERT_TRUE(offer(CVector(0.008f, 0, 0), m_up, 0.3f));
  // 0.006928 is 0.008 * sin 60°, which makes an even triangle around the origin. Its sides are
  // about 0.0139, well over the 0.005 that merges.
  ASSERT_TRUE(offer(CVector(-0.004f, 0, 0.006928f), m_up, 0.2f));
  // Shallower than the deepest stored: absorbed.
  EXPECT_TRUE(offer(CVector(-0.004f, 0, -0.006928f), m_up, 0.1f));
  EXPECT_EQ(m_query.getResultCount(), 2);
  // The deepest is the new contact: it takes the second deepest's place.
  EXPECT_TRUE(offer(CVector(-0.004f, 0, -0.006928f), CVector(0, 0.99999f, 0.0045f), 0.5f));
  EXPECT_EQ(m_query.getResultCount(), 2);
  // Of 0.5, 0.3 and 0.2 the one dropped is 0.3, which sat in slot 0; the shallowest stays where it
  // was. The slightly tilted normal still counts as the same patch.
  EXPECT_EQ(m_results[0].m_fDepth, 0.5f);
  EXPECT_EQ(m_results[1].m_fDepth, 0.2f);
}

TEST_F(ContactResults, AtCapacityAWiderContactReplacesARedundantOne) {
  const CVector corners[4] = {CVector(1, 0, 1), CVector(1, 0, -1), CVector(-1, 0, 1), CVector(-1, 0, -1)};
  // All depths are equal, so from here on only the positions decide which contact is kept.
  for (const CVector& corner : corners) ASSERT_TRUE(offer(corner, m_up, 0.1f));
  ASSERT_EQ(m_query.getResultCount(), 4);
  // Inside the square: it widens nothing and is absorbed.
  EXPECT_TRUE(offer(CVector(0.2f, 0, 0.1f), m_up, 0.1f));
  // Not only the count but every slot must be untouched by an absorbed contact.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_results[i].m_vecPoint, corners[i]);
  // Far out along x: it spans the patch, and (1, 0, -1) is the corner no longer needed.
  EXPECT_TRUE(offer(CVector(5, 0, 0), m_up, 0.1f));
  EXPECT_EQ(m_query.getResultCount(), 4);
  // The newcomer is written into the slot of the corner it replaces; the neighbours checked below
  // are not moved.
  EXPECT_EQ(m_results[1].m_vecPoint, CVector(5, 0, 0));
  EXPECT_EQ(m_results[0].m_vecPoint, corners[0]);
  EXPECT_EQ(m_results[3].m_vecPoint, corners[3]);
}

TEST_F(ContactResults, AGroupBeyondTheCandidateListIsRefused) {
  // More stored contacts of one normal than the candidate list can hold.
  for (int i = 0; i < 13; ++i) {
    // Written straight into the array, as offering them would run the merging and patch rules and
    // might not store all of them.
    m_results[i].reset();
    m_results[i].m_vecPoint = CVector(static_cast<float>(i), 0, 0);
    m_results[i].m_vecNormal = m_up;
    m_results[i].m_fDepth = 0.1f;
  }
  // The used count of 13 declares those slots filled. Three more are free, so the refusal comes
  // from the candidate list and not from a lack of room.
  m_query.setResultList(m_results, 13, 16);
  EXPECT_FALSE(offer(CVector(0, 0, 5), m_up, 0.1f));
  EXPECT_EQ(m_query.getResultCount(), 13);
  // Twelve fit.
  m_query.setResultList(m_results, 12, 16);
  EXPECT_TRUE(offer(CVector(0, 0, 5), m_up, 0.1f));
}

TEST(CollisionResult, ResetsAndEntityTypes) {
  SCollisionResult result;
  result.m_fT = 0.25f;
  result.reset();
  EXPECT_EQ(result.m_vecPoint, CVector(FLT_MAX, FLT_MAX, FLT_MAX));
  // Entry and exit start as an inverted interval, so any real entry time is earlier and any real
  // exit time is later.
  EXPECT_EQ(result.m_fEntryTime, FLT_MAX);
  EXPECT_EQ(result.m_fExitTime, -FLT_MAX);
  EXPECT_EQ(result.m_nFaceIndex, -1);
  EXPECT_TRUE(result.m_bValid);
  // Whoever reuses a record must set T again, or it carries the value of the previous contact.
  EXPECT_EQ(result.m_fT, 0.25f) << "T is not reset";
  SCollisionEntity& entity = result.m_context.m_entity;
  EXPECT_EQ(entity.getType(), SCollisionEntity::kTypeNone);
  // The type is worked out from which indices are set. Zero is a real index, so setting the second
  // one to 0 is enough to turn a room into a room part.
  entity.m_nIndex1 = 3;
  EXPECT_EQ(entity.getType(), SCollisionEntity::kTypeRoom);
  entity.m_nIndex2 = 0;
  EXPECT_EQ(entity.getType(), SCollisionEntity::kTypeRoomPart);
  EXPECT_FALSE(entity.canGetNotified());
}

}  // namespace

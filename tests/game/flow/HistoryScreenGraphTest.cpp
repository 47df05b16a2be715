// The history graph: a ring of 300 values with extremes, sum and count, and a reset that
// keeps the owner's settings.
#include <gtest/gtest.h>

#include <cfloat>

#include "game/flow/HistoryScreenGraph.h"

namespace {

// The minimum starts at the largest float and the maximum at the most negative one, so the first
// value added replaces both.
TEST(HistoryScreenGraph, TheRingWrapsAndCountsEveryValue) {
  CHistoryScreenGraph graph;
  EXPECT_EQ(graph.m_fMinimum, FLT_MAX);
  EXPECT_EQ(graph.m_fMaximum, -FLT_MAX);
  // One value more than the 300 slots, so 301 lands in slot 0 and the write index ends at 1.
  for (int i = 1; i <= 301; ++i) graph.addToHistory(static_cast<float>(i));
  EXPECT_EQ(graph.m_afHistory[0], 301.0f) << "the 301st value overwrote the first";
  EXPECT_EQ(graph.m_afHistory[1], 2.0f);
  EXPECT_EQ(graph.m_nCount, 301);
  EXPECT_EQ(graph.m_nWriteIndex, 1);
  // The extremes and the sum cover every value added, not just those still in the ring: 1 stays
  // the minimum after its slot is overwritten, and the sum is 45451, small enough for a float to
  // hold exactly.
  EXPECT_EQ(graph.m_fMinimum, 1.0f);
  EXPECT_EQ(graph.m_fMaximum, 301.0f);
  EXPECT_EQ(graph.m_fSum, 301.0f * 302.0f / 2.0f);
}

TEST(HistoryScreenGraph, ResetForgetsTheValuesAndKeepsTheSettings) {
  CHistoryScreenGraph graph;
  graph.m_nX = 40;
  graph.m_fTopValue = 60.0f;
  graph.addToHistory(-4.0f);
  graph.addToHistory(12.0f);
  graph.reset();
  EXPECT_EQ(graph.m_nCount, 0);
  EXPECT_EQ(graph.m_fSum, 0.0f);
  EXPECT_EQ(graph.m_afHistory[0], 0.0f);
  // Two values were added before the reset, so the next one goes into slot 2.
  EXPECT_EQ(graph.m_nWriteIndex, 2) << "the write index stays";
  EXPECT_EQ(graph.m_nX, 40);
  EXPECT_EQ(graph.m_fTopValue, 60.0f);
  graph.addToHistory(7.0f);
  EXPECT_EQ(graph.m_fMinimum, 7.0f);
  EXPECT_EQ(graph.m_fMaximum, 7.0f);
}

}  // namespace

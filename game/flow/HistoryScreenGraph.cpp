/*
 * Keeps a ring of recent measurements with running totals, and draws the caption of each graph.
 */
#include "game/flow/HistoryScreenGraph.h"

#include "game/flow/Game.h"
#include "render/BitFont.h"

#include <cfloat>

CHistoryScreenGraph gFpsGraph;
CHistoryScreenGraph gMem1UsageGraph;
CHistoryScreenGraph gMem2UsageGraph;

CHistoryScreenGraph::CHistoryScreenGraph()
    : m_nWriteIndex(0),
      m_fTopValue(10.0f),
      m_fMarkValue(5.0f),
      m_fBottomValue(0.0f),
      m_nX(0),
      m_nY(0),
      m_nHeight(100),
      m_nWidth(100),
      m_nStep(5),
      m_fTitleScale(0.0f) {
  // An empty caption makes render draw nothing.
  m_szTitle[0] = 0;
  reset();
}

void CHistoryScreenGraph::addToHistory(float value) {
  m_afHistory[m_nWriteIndex] = value;
  m_fSum += value;
  // Sum and count are never reduced when the ring overwrites a value: after 301 values the count
  // is 301, though 300 are held.
  m_nCount += 1;
  // Wraps from 299 to 0.
  m_nWriteIndex = (m_nWriteIndex + 1) % kHistorySize;
  if (value < m_fMinimum) m_fMinimum = value;
  if (value > m_fMaximum) m_fMaximum = value;
}

void CHistoryScreenGraph::reset() {
  // The extremes start reversed, so the first ordinary value sets both.
  m_fMinimum = FLT_MAX;
  m_fMaximum = -FLT_MAX;
  for (float& value : m_afHistory) value = 0.0f;
  m_fSum = 0.0f;
  m_nCount = 0;
}

void CHistoryScreenGraph::render() {
  if (m_szTitle[0] == 0 || !gDebugFont) return;
  const float savedScale = gDebugFont->getScale();
  if (m_fTitleScale > 0.0f) gDebugFont->setScale(m_fTitleScale);
  gDebugFont->drawTextC(m_szTitle, m_nX + m_nWidth / 2, m_nY + 5, 0xFFFFFFFFu, 0);
  // Restores the shared font's scale for its other users.
  if (m_fTitleScale > 0.0f) gDebugFont->setScale(savedScale);
}

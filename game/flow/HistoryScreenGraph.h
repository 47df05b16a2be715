// The last 300 values of a measured quantity (frame rate, memory use) with their extremes,
// sum and count, for the performance meters to draw. The owner sets the range, position,
// size and step; the graph's own operations keep the history and draw the caption.
#pragma once

class CHistoryScreenGraph {
 public:
  static constexpr int kHistorySize = 300;
  static constexpr int kTitleSize = 512;

  CHistoryScreenGraph();

  // Stores the value in the ring and counts it into the extremes, sum and count.
  void addToHistory(float value);
  // Forgets the values: extremes to their start, history, sum and count to 0. The write
  // index, range, position, size, step and caption stay.
  void reset();
  // The caption (when there is one) in white with the debug font, centred over the graph.
  void render();

  int m_nWriteIndex;
  float m_afHistory[kHistorySize];
  float m_fMinimum;
  float m_fMaximum;
  float m_fTopValue;
  float m_fMarkValue;
  float m_fBottomValue;
  float m_fSum;
  int m_nCount;
  int m_nX, m_nY;
  int m_nHeight;
  int m_nWidth;
  int m_nStep;
  char m_szTitle[kTitleSize];
  float m_fTitleScale;  // 0 or less keeps the font's scale
};

// The game's three graphs: frames per second and the use of each memory bank.
extern CHistoryScreenGraph gFpsGraph;
extern CHistoryScreenGraph gMem1UsageGraph;
extern CHistoryScreenGraph gMem2UsageGraph;

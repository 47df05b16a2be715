#pragma once

// Render statistics: the drawing calls add the first three, the texture system the next
// two, the skinning the bone palettes loaded. The device keeps one record for the frame;
// views and actors keep their own.
struct SRenderStats {
  int m_nPolygons;
  int m_nVertices;
  int m_nDrawCalls;
  int m_nTextureSelections;
  int m_nTexelsSelected;
  int m_nBonePalettes;

  void reset() {
    m_nPolygons = m_nVertices = m_nDrawCalls = m_nTextureSelections = m_nTexelsSelected = m_nBonePalettes = 0;
  }
};
